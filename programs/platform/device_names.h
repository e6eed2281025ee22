#pragma once
// The names Windows gives to devices rather than files, in any folder and with any
// extension: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (also COM0, LPT0 and the
// superscript digits ¹ ² ³ that newer versions take), spelt in any case, with blanks
// or dots after the name (`nul .txt`, `CON.`); and every path in the device namespace,
// `\\.\` or `//./` followed by anything (`\\.\pipe\x`, `\\.\COM12`, `\\.\PhysicalDrive0`).
// Writing a KV file to one of them would send it to the device, so the programs treat
// such a name as a device, never as a file.
//
// Plain string logic, so that it is tested on every system; only Windows uses it.
#include <string_view>

bool isWindowsDeviceName(std::string_view path);
