/*
 * Builds the text of a palette-fade list and hands it to the host file writer. One pass over the
 * effects fills the comma-separated frame list and the sections side by side, so both keep the
 * caller's order, and the [info] part goes in front once both are complete.
 */
#include "tools/lib/moviefxfile.h"

#include <set>

#include "tools/lib/hostfile.h"

bool moviefxfile_build(const std::vector<MovieFxEffect>& effects, std::string* out) {
    if (effects.empty()) return false;
    std::set<int> frames;
    std::string list;
    std::string sections;
    for (const MovieFxEffect& e : effects) {
        // insert() reports false for a frame already seen, and *out is still untouched then.
        if (!frames.insert(e.frame).second) return false;
        list += (list.empty() ? "" : ",") + std::to_string(e.frame);
        sections += "\n[" + std::to_string(e.frame) + "]\n";
        sections += std::string("fade_type=") + (e.fade_in ? "in" : "out") + "\n";
        sections += "fade_color=" + std::to_string(e.red) + "," + std::to_string(e.green) + "," +
                    std::to_string(e.blue) + "\n";
        sections += "fade_steps=" + std::to_string(e.steps) + "\n";
    }
    *out = "[info]\ntotal_effects=" + std::to_string(effects.size()) + "\neffect_frames=" + list +
           "\n" + sections;
    return true;
}

int moviefxfile_write_file(const std::string& host_path, const std::vector<MovieFxEffect>& effects) {
    std::string text;
    if (!moviefxfile_build(effects, &text)) return -1;
    return hostfile_write(host_path.c_str(), std::vector<uint8_t>(text.begin(), text.end())) ? 0
                                                                                            : -1;
}
