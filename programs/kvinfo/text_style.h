#pragma once
// The report's emphasis on standard output: a terminal's colours when it is one and
// NO_COLOR is not set, plain text anywhere else.
#include "report/text_style.h"

TextStyle styleForStandardOutput();
