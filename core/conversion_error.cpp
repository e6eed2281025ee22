/*
 * Turns an errno into a ConversionError that carries the system's message text.
 */
#include "core/conversion_error.h"

#include <cstring>

void throwIoError(ErrorSide side, int errorNumber) {
    throw ConversionError(side, errorNumber, std::strerror(errorNumber));
}
