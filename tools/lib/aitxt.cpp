/*
 * Turns AI packets into sections of key=value lines and writes the text to a file in one go. The
 * order of the keys is the order of the calls in the packet loop. Three local helpers there decide
 * the form of a line: numbers are written even when zero, option words vanish when empty, and
 * lists are first joined with commas.
 */
#include "tools/lib/aitxt.h"

#include <fstream>
#include <type_traits>
#include <utility>

namespace {

// The order is that of AiTxtPacket::hit; index 0 yields hit_head_start and hit_head_end.
const char* const kHitNames[8] = {"head", "left_arm", "right_arm", "torso", "right_leg", "left_leg", "eyes", "groin"};

template <typename T>
std::string joined(const std::vector<T>& values) {
    std::string text;
    for (const T& v : values) {
        if (!text.empty()) text += ",";
        // The choice has to be made at compile time: std::to_string takes no std::string, so a
        // plain if would not compile for lists of words.
        if constexpr (std::is_same_v<T, std::string>) {
            text += v;
        } else {
            text += std::to_string(v);
        }
    }
    return text;
}

}  // namespace

std::string aitxt_text(const std::vector<AiTxtPacket>& packets) {
    std::string out;
    for (const AiTxtPacket& p : packets) {
        out += "[" + p.name + "]\n";
        auto key = [&](const std::string& name, const std::string& value) { out += name + "=" + value + "\n"; };
        auto num = [&](const std::string& name, int value) { key(name, std::to_string(value)); };
        auto word = [&](const std::string& name, const std::string& value) {
            if (!value.empty()) key(name, value);
        };
        num("packet_num", p.packet_num);
        num("max_dist", p.max_dist);
        num("min_to_hit", p.min_to_hit);
        num("min_hp", p.min_hp);
        num("aggression", p.aggression);
        if (!p.hurt_too_much.empty()) key("hurt_too_much", joined(p.hurt_too_much));
        num("secondary_freq", p.secondary_freq);
        num("called_freq", p.called_freq);
        num("font", p.font);
        num("color", p.color);
        num("outline_color", p.outline_color);
        num("chance", p.chance);
        // Pairs each key prefix with a pointer into the packet, so the loop below writes
        // run_start, run_end, move_start and so on.
        const std::pair<const char*, const AiTxtRange*> ranges[] = {
            {"run", &p.run}, {"move", &p.move}, {"attack", &p.attack}, {"miss", &p.miss}};
        for (const auto& [name, range] : ranges) {
            num(std::string(name) + "_start", range->start);
            num(std::string(name) + "_end", range->end);
        }
        for (int i = 0; i < 8; ++i) {
            num(std::string("hit_") + kHitNames[i] + "_start", p.hit[i].start);
            num(std::string("hit_") + kHitNames[i] + "_end", p.hit[i].end);
        }
        word("area_attack_mode", p.area_attack_mode);
        word("run_away_mode", p.run_away_mode);
        word("best_weapon", p.best_weapon);
        word("distance", p.distance);
        word("attack_who", p.attack_who);
        word("chem_use", p.chem_use);
        if (!p.chem_primary_desire.empty()) key("chem_primary_desire", joined(p.chem_primary_desire));
        word("disposition", p.disposition);
        // Unlike the option words, a value that is set but empty is still written, as
        // "body_type=".
        if (p.body_type) key("body_type", *p.body_type);
        if (p.general_type) key("general_type", *p.general_type);
        out += "\n";
    }
    return out;
}

int aitxt_write_file(const std::string& path, const std::vector<AiTxtPacket>& packets) {
    // Binary mode keeps line ends as a bare \n on Windows too; an existing file is replaced.
    std::ofstream file(path, std::ios::binary);
    if (!file) return -1;
    file << aitxt_text(packets);
    return file.good() ? 0 : -1;
}
