/* kavrin's version and export macros, shared by kavrin.h (C++) and kavrin_c.h (C): a
 * program compiled against the headers tests KAVRIN_VERSION_NUMBER; kavrin_version() and
 * kavrin::version() give those of the library it runs with. */
#ifndef KAVRIN_KAVRIN_CONFIG_H
#define KAVRIN_KAVRIN_CONFIG_H

#define KAVRIN_VERSION_MAJOR 1
#define KAVRIN_VERSION_MINOR 0
#define KAVRIN_VERSION_PATCH 0
/* 10000 x major + 100 x minor + patch, as kavrin_version_number() gives it. */
#define KAVRIN_VERSION_NUMBER (KAVRIN_VERSION_MAJOR * 10000 + KAVRIN_VERSION_MINOR * 100 + KAVRIN_VERSION_PATCH)
#define KAVRIN_VERSION_TEXT_OF(x) #x
#define KAVRIN_VERSION_JOIN(a, b, c) KAVRIN_VERSION_TEXT_OF(a) "." KAVRIN_VERSION_TEXT_OF(b) "." KAVRIN_VERSION_TEXT_OF(c)
/* "1.0.0" */
#define KAVRIN_VERSION_STRING KAVRIN_VERSION_JOIN(KAVRIN_VERSION_MAJOR, KAVRIN_VERSION_MINOR, KAVRIN_VERSION_PATCH)

/* What the library exports; everything else in it stays hidden in the shared library.
 * A program may define KAVRIN_API itself (to __declspec(dllimport) for a DLL, say). */
#ifndef KAVRIN_API
#if defined(_WIN32)
#if defined(KAVRIN_BUILDING_DLL)
#define KAVRIN_API __declspec(dllexport)
#else
#define KAVRIN_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define KAVRIN_API __attribute__((visibility("default")))
#else
#define KAVRIN_API
#endif
#endif

#endif /* KAVRIN_KAVRIN_CONFIG_H */
