#include <kavrin/kavrin.h>
