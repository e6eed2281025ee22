#pragma once
// The calls of the Windows staged file that a test replaces, to see each failure path
// remove the temporary file and leave the target as it was; the program never changes
// them. (The close and the temporary names are StagingCalls' as on POSIX systems; its
// rename() stand-in has no part here, where MoveFileExW moves the file.)
#include <string>

#include "platform/windows/windows_calls.h"

namespace staged_calls {

using FlushFn = BOOL(WINAPI*)(HANDLE file);
using MoveFn = BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, DWORD flags);

extern FlushFn flush;  // FlushFileBuffers
extern MoveFn move;    // MoveFileExW


}  // namespace staged_calls
