// The background pattern writer: a chunky 8-bit IFF image ("FORM" of type
// "PBM " with "BMHD", "CMAP" and "BODY"), its body raw or run-length coded,
// and the sample pattern the build's sample data uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IffPatternDesc {
    int width = 0;
    int height = 0;
    // width x height colour numbers, row by row.
    std::vector<uint8_t> pixels;
    // 256 x (red, green, blue), 8-bit components.
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
    // Run-length (each row coded on its own) instead of raw.
    bool compressed = false;
};

// The whole file, every number big-endian, odd chunks padded to an even
// length. false (out untouched) when a side lies outside 1-32767 or the pixels
// or palette have the wrong size.
bool iffpattern_build(const IffPatternDesc& desc, std::vector<uint8_t>* out);
// iffpattern_build written to a host file; 0 or -1.
int iffpattern_write_file(const std::string& host_path, const IffPatternDesc& desc);

// The run-length code of one row: a control byte n below 128 and n + 1 bytes
// as they are, or 257 - n (n from 129) and one byte repeated that many times.
void iffpattern_encode_row(const uint8_t* row, int count, std::vector<uint8_t>* out);

enum { kIffSamplePatternSide = 32 };
// A 32 x 32 stone-wall pattern in muted blue-greys and browns, run-length coded.
IffPatternDesc iffpattern_sample();
