/*
 * Converts between subtitle lines and their "frame:text" file form. subtitlefile_build makes the
 * text, subtitlefile_write_file stores it, and subtitlefile_parse goes the other way.
 */
#include "tools/lib/subtitlefile.h"

#include <cstdlib>

#include "tools/lib/hostfile.h"

namespace {
constexpr size_t kMaxLine = 259;
}  // namespace

bool subtitlefile_build(const std::vector<SubtitleLine>& lines, std::string* out) {
    std::string text;
    for (const SubtitleLine& l : lines) {
        std::string line = std::to_string(l.frame) + ":" + l.text;
        // The limit counts the frame digits and the colon but not the line end: frame 100 uses 4
        // characters and leaves 255 for the text.
        if (l.text.find_first_of("\r\n") != std::string::npos || line.size() > kMaxLine) {
            return false;
        }
        text += line + "\n";
    }
    *out = text;
    return true;
}

int subtitlefile_write_file(const std::string& host_path, const std::vector<SubtitleLine>& lines) {
    std::string text;
    if (!subtitlefile_build(lines, &text)) return -1;
    return hostfile_write(host_path.c_str(), std::vector<uint8_t>(text.begin(), text.end())) ? 0
                                                                                            : -1;
}

std::vector<SubtitleLine> subtitlefile_parse(const std::string& text) {
    std::vector<SubtitleLine> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line end still counts.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Only the first colon splits, so "12:Wait: stop" gives frame 12 and "Wait: stop". A
        // prefix without a number gives frame 0.
        lines.push_back({uint32_t(std::strtoul(line.substr(0, colon).c_str(), nullptr, 10)),
                         line.substr(colon + 1)});
    }
    return lines;
}
