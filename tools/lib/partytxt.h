// The party table writer: "data\party.txt" from entry descriptions, one
// "Party Member %d" section per entry in order (the player's first), the
// allowed words of each list comma-separated, lists and level keys left out
// when unset.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct PartyTxtEntry {
    int pid = -1;
    // Allowed words; empty: key left out.
    std::vector<std::string> area_attack_mode, run_away_mode, best_weapon, distance, attack_who, chem_use,
        disposition;
    // The level keys; level_up_every unset leaves all three out, level_pids
    // unset leaves that key out.
    std::optional<int> level_up_every;
    std::optional<int> level_minimum;
    std::optional<std::vector<int>> level_pids;
};

// Every word of every list allowed.
PartyTxtEntry partytxt_all_allowed(int pid);
// The file's text.
std::string partytxt_text(const std::vector<PartyTxtEntry>& entries);
// Writes it to the host path: true, or false when it cannot be written.
bool partytxt_write(const std::string& host_path, const std::vector<PartyTxtEntry>& entries);
