// The program's version and its text, as the main menu and the version key show it.
#pragma once

enum {
    kVersionMajor = 1,
    kVersionMinor = 2,
    // The text and its terminator.
    kVersionStringSize = 17,
};

// Writes "DUNMARL II 1.02 " (with its trailing blank) into a buffer of at
// least kVersionStringSize bytes; returns the buffer.
char* version_string(char* buffer);
