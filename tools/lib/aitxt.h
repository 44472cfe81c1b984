// The AI packet writer: "data\ai.txt" from packet descriptions, one section
// per packet with every key, option words as words, lists comma-separated,
// optional keys left out when unset.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct AiTxtRange {
    int start = 0;
    int end = 0;
};

struct AiTxtPacket {
    std::string name;
    int packet_num = 0;
    int max_dist = 10;
    int min_to_hit = 0;
    int min_hp = 0;
    int aggression = 0;
    std::vector<std::string> hurt_too_much;  // empty: key left out
    int secondary_freq = 1;
    int called_freq = 1;
    int font = 101;
    int color = 0;
    int outline_color = 0;
    int chance = 0;
    AiTxtRange run, move, attack, miss;
    // By hit location: head, left arm, right arm, torso, right leg, left
    // leg, eyes, groin. The groin's end is written as given.
    AiTxtRange hit[8];
    // Option words; empty: key left out.
    std::string area_attack_mode, run_away_mode, best_weapon, distance, attack_who, chem_use;
    std::vector<int> chem_primary_desire;  // empty: key left out
    std::string disposition;
    std::optional<std::string> body_type, general_type;
};

// The file's text.
std::string aitxt_text(const std::vector<AiTxtPacket>& packets);
// Writes the text to the host path: 0 or -1.
int aitxt_write_file(const std::string& path, const std::vector<AiTxtPacket>& packets);
