/*
 * Formats the version numbers, the minor one padded to two digits.
 */
#include "game/version.h"

#include <cstdio>

char* version_string(char* buffer) {
    std::snprintf(buffer, kVersionStringSize, "DUNMARL II %d.%02d ", kVersionMajor, kVersionMinor);
    return buffer;
}
