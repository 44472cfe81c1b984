// The writer of the effect list "SNDLIST.LST": for each compressed effect
// its name, its decoded length (the header's sample count x 2) and its file
// size, in the list's text form and name order (letter case ignored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SndListEntry {
    std::string name;
    int32_t decoded_length = 0;
    int32_t file_size = 0;
};

// The entry of an effect file's bytes; false when its header is not one of
// compressed audio.
bool sndlist_entry(const std::string& name, const std::vector<uint8_t>& bytes, SndListEntry* out);
// The list file's text: the count, then name, decoded length, file size and
// 0, a line each, sorted by name without regard to case.
std::string sndlist_text(std::vector<SndListEntry> entries);
// Writes SNDLIST.LST into the host folder for its ".ACM" files: 0, or -1
// with *error.
int sndlist_write_folder(const std::string& host_folder, std::string* error);
