/*
 * Turns a system error number into a thrown ConversionError with strerror's text.
 */
#include "common/conversion_error.h"

#include <cstring>

void throwIoError(ErrorSide side, int errorNumber) {
    throw ConversionError(side, std::strerror(errorNumber));
}
