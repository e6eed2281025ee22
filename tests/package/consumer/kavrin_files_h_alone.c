#include <kavrin/kavrin_files.h>
