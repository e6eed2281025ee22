#pragma once
// What the Windows side of the platform layer shares: names converted for the wide API,
// a Windows error turned into the program's message, and the file handle behind a C
// runtime descriptor. Included only by programs/platform/windows/.
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/platform_error.h"

// The name for the wide-character calls, and back.
std::wstring widePath(const std::string& path);
std::string narrowText(const std::wstring& text);

// The errno that says the same as the Windows error, so that a message reads as on
// Linux ("No space left on device"); 0 when there is none.
int errnoOfWindowsError(DWORD error);

// A PlatformError for the Windows error: OPEN_ELSEWHERE for a file another program holds,
// the errno's text where there is one, else the system's own message, in English.
PlatformError windowsError(const std::string& name, DWORD error);

inline constexpr const char* OPEN_ELSEWHERE = "is open in another program";

// How often, and how long apart, an open or move that another program's hold on the file
// refuses is tried again: about a second in all.
inline constexpr int SHARING_ATTEMPTS = 20;
inline constexpr DWORD SHARING_PAUSE_MS = 50;

// The wait between two tries: Sleep, or a test's stand-in that lets the file go.
using PauseFn = void(WINAPI*)(DWORD milliseconds);
extern PauseFn sharingPause;

// ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION: a hold another program has.
bool isSharingError(DWORD error);

// The file handle behind a descriptor of the C runtime, INVALID_HANDLE_VALUE for none.
HANDLE handleOf(int fd);
// A descriptor (binary mode) that owns `handle`; closes the handle and throws on failure.
int descriptorOf(HANDLE handle, int flags, const std::string& name);
