// The subtitle file writer: a movie's .SVE, one subtitle a line: the frame
// from which it shows, a colon and its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SubtitleLine {
    uint32_t frame;
    std::string text;
};

// The file's text; false (nothing written) for a text holding a line end or
// longer than the 259 characters a line may hold with its frame.
bool subtitlefile_build(const std::vector<SubtitleLine>& lines, std::string* out);
int subtitlefile_write_file(const std::string& host_path, const std::vector<SubtitleLine>& lines);
// The lines of a file's text as the player reads them: the number before the
// first colon, the text after it; lines without a colon are left out.
std::vector<SubtitleLine> subtitlefile_parse(const std::string& text);
