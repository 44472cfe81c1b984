/*
 * Produces the text of a window scheme and can write it to a host file. scheme_build checks a
 * SchemeDesc and formats it, and scheme_write_file stores that text. scheme_sample fills a
 * description from 5-bit colour components, which scheme_percent_for converts to percentages.
 */
#include "tools/lib/scheme.h"

#include <cstdio>
#include <utility>

#include "platform/plat_test.h"

namespace {

constexpr size_t kMaxNameLength = 79;

}  // namespace

bool scheme_build(const SchemeDesc& desc, std::string* out) {
    if (desc.pattern_file.size() > kMaxNameLength ||
        desc.pattern_file.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    std::string text = desc.pattern_file + "\n";
    for (const auto& colour : desc.percent) {
        for (int p : colour) {
            // Checked before formatting, so the longest line is "100 100 100", well within the 48
            // bytes.
            if (p < 0 || p > 100) return false;
        }
        char line[48];
        std::snprintf(line, sizeof line, "%d %d %d\n", colour[0], colour[1], colour[2]);
        text += line;
    }
    *out = std::move(text);
    return true;
}

int scheme_write_file(const std::string& host_path, const SchemeDesc& desc) {
    std::string text;
    if (!scheme_build(desc, &text)) return -1;
    return plat_test_write_file(host_path.c_str(), text.data(), text.size());
}

int scheme_percent_for(int component) {
    if (component < 0 || component > 31) return -1;
    for (int p = 0; p <= 100; ++p) {
        // Searching upward finds the smallest match. For component 8, 25 gives 799 / 100 = 7 and
        // 26 gives 831 / 100 = 8, so the result is 26.
        if ((p * 32 - 1) / 100 == component) return p;
    }
    return -1;
}

SchemeDesc scheme_sample(const std::string& pattern_file) {
    SchemeDesc desc;
    desc.pattern_file = pattern_file;
    const int components[6][3] = {
        {8, 9, 12},    // background
        {18, 18, 22},  // light edge
        {4, 4, 6},     // dark edge
        {28, 26, 18},  // labels
        {31, 31, 11},  // prompts
        {31, 4, 4},    // alerts
    };
    for (int k = 0; k < 6; ++k) {
        for (int c = 0; c < 3; ++c)
            desc.percent[size_t(k)][size_t(c)] = scheme_percent_for(components[k][c]);
    }
    return desc;
}
