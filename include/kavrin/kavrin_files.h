/* kavrin's conversion of one file into another as the kavrin program makes it, for tools
 * that write files: the KV file is written beside the target and takes its place only
 * when complete, the target's permissions kept, nothing left behind on a failure; and a
 * target the programs never replace is refused before anything is written: a folder, a
 * device, FIFO or socket (named directly or through a symbolic link), a symbolic link to
 * nothing, the file standard output or error goes to, a MOD module (the source itself
 * among them). A symbolic link to a file is written through.
 *
 * In libkavrin_files (CMake: kavrin::files), beside libkavrin: the part of kavrin that
 * knows files, built for POSIX systems and Windows. It links the static libkavrin.
 * Names are UTF-8 on every system. The calls may be made from several threads at once
 * for different targets. No signal handler is installed: a process ended by a signal
 * while converting leaves the target as it was, and, only where the system cannot make
 * an unnamed file (no O_TMPFILE, or Windows), a hidden ".kavrin-XXXXXX" beside it.
 */
#ifndef KAVRIN_KAVRIN_FILES_H
#define KAVRIN_KAVRIN_FILES_H

#include "kavrin_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Converts the module at `source` into the KV file `target`; `options` may be NULL.
 * `replace` 1: an existing regular file (a KV file, or any that is no MOD module) is
 * replaced, as kavrin --force does; 0: it is refused with KAVRIN_TARGET_REFUSED.
 * KAVRIN_OK: the target holds the whole KV file and *conversion the notes (no KV bytes).
 * Otherwise *conversion is NULL, the target is as it was (or absent), and
 * kavrin_last_error() names the file and the reason ("tune.mod: no such file"):
 * KAVRIN_READ_FAILED (the source is missing, a folder, not a regular file, unreadable),
 * KAVRIN_NOT_A_MODULE, KAVRIN_REFUSED (also by the options), KAVRIN_TARGET_REFUSED,
 * KAVRIN_WRITE_FAILED (the target's folder, a full disk, ...). No target is looked at
 * for a source that does not convert. */
KAVRIN_API kavrin_status kavrin_convert_file(const char *source, const char *target, const kavrin_options *options,
                                             int replace, kavrin_conversion **conversion);

#ifdef __cplusplus
}

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) >= 201709L
#include "kavrin.h"

namespace kavrin {

// The same from C++: the outcome (Converted, ReadFailed, NotAModule, Refused,
// TargetRefused, WriteFailed), its reason naming the file, and the notes; `kv` stays
// empty. Throws only std::invalid_argument for options out of range and std::bad_alloc.
KAVRIN_API Conversion convertFile(const std::string& source, const std::string& target,
                                  const ConvertOptions& options = {}, bool replace = false);

}  // namespace kavrin
#endif
#endif

#endif /* KAVRIN_KAVRIN_FILES_H */
