// The demo description writer: .sdf files of 30 bytes, the recording's file
// name and the map's in 13 zero-padded bytes each, then the stop key as a
// big-endian int32. Reading them is the demo module's business (game/selfrun).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum { kSdfNameField = 13, kSdfFileSize = 30, kSdfDefaultStopKey = 18 };

struct SdfDesc {
    std::string recording;  // e.g. "demo1.vcr"
    std::string map;        // e.g. "arena.map"
    int32_t stop_key = kSdfDefaultStopKey;
};

// The file's bytes. false (out untouched) when a name does not fit its field
// with a terminator.
bool sdffile_build(const SdfDesc& desc, std::vector<uint8_t>* out);
// sdffile_build written to a host file; 0 or -1.
int sdffile_write_file(const std::string& host_path, const SdfDesc& desc);
