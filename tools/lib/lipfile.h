// The lip file writer: a speech's .LIP, version 2 (a 44-byte header) or
// version 1 (the whole 20-word speech record with its name, extensions and
// path), then the phonemes (one byte each) and the markers ({type, position},
// big-endian words). Counts and the cut can be set apart from the data, to
// write malformed files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LipFileMarker {
    int32_t type = 0;
    int32_t position = 0;
};

struct LipFile {
    int32_t version = 2;
    int32_t flags = 0;
    std::string name;  // at most 8 characters are kept, without a terminator when 8
    std::vector<uint8_t> phonemes;
    std::vector<LipFileMarker> markers;
    // -1: the data's own counts.
    int32_t phoneme_count = -1;
    int32_t marker_count = -1;
    // -1: the whole file; else only that many bytes.
    long cut = -1;
};

std::vector<uint8_t> lipfile_build(const LipFile& lip);
int lipfile_write_file(const std::string& host_path, const LipFile& lip);
// A description, one setting a line ('#' comments): "version N", "flags N",
// "name TEXT", "phonemes N N ...", "marker TYPE POSITION", "phoneme_count N",
// "marker_count N", "cut N". False with a message for a line it cannot read.
bool lipfile_parse(const std::string& text, LipFile* out, std::string* error);
