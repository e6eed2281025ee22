#pragma once
// Names as the console shows them. A file name may hold any byte but "/" and NUL; an ESC,
// a BEL or a line end printed as it stands would move the cursor, retitle the terminal or
// fake a line of output. Such names are shown quoted the way GNU tools show them:
// 'a'$'\n''b', 'x'$'\033''[2J'.
#include <string>
#include <string_view>

// The name itself when it holds no control byte (codes 0 to 31 and 127, but for the tab,
// which is shown as it stands), else the quoted form. Bytes from 128 up are left alone: they are the letters of other alphabets.
std::string shownName(std::string_view name);

// The name as a shell command line takes it: itself when it holds only letters, digits
// and -_./+,:=@%^, else the quoted form (on Windows, in double quotes, as cmd and
// PowerShell take it).
std::string shellWord(std::string_view name);
