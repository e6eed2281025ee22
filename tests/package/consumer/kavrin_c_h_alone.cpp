#include <kavrin/kavrin_c.h>
