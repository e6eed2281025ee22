#pragma once
// The calls of the Windows staged file that a test replaces, to see each failure path
// remove the temporary file and leave the target as it was. The program never changes
// them.
#include <string>

#include "platform/windows/windows_calls.h"

namespace staged_calls {

using FlushFn = BOOL(WINAPI*)(HANDLE file);
using MoveFn = BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, DWORD flags);
using RandomLettersFn = std::string (*)();  // the six letters of a temporary name

extern FlushFn flush;    // FlushFileBuffers
extern MoveFn move;      // MoveFileExW
extern RandomLettersFn randomLetters;

std::string systemRandomLetters();

}  // namespace staged_calls
