// The window-scheme file writer: the background pattern's file name on the
// first line, then the six scheme colours as "red green blue" percentages.
#pragma once

#include <array>
#include <string>

struct SchemeDesc {
    // As the file layer will look it up; at most 79 characters, one line.
    std::string pattern_file;
    // Scheme colours 257-262: red, green and blue, each 0-100.
    std::array<std::array<int, 3>, 6> percent = {};
};

// The file's text, lines ended by "\n". false (out untouched) when the
// pattern name is too long or holds a line end, or a percentage lies outside 0-100.
bool scheme_build(const SchemeDesc& desc, std::string* out);
// scheme_build written to a host file; 0 or -1.
int scheme_write_file(const std::string& host_path, const SchemeDesc& desc);

// The smallest percentage that the scheme reader turns into the 5-bit
// component (0-31), or -1 outside that range.
int scheme_percent_for(int component);

// The sample scheme: the given pattern with warmer text colours than the defaults.
SchemeDesc scheme_sample(const std::string& pattern_file);
