/*
 * Turns party member entries into one text in memory, then hands its bytes to the host file layer.
 * The text builder passes each word list to a helper and writes the level keys itself, so entries
 * share one key order. Words and numbers go out just as the entry holds them, without a check.
 */
#include "tools/lib/partytxt.h"

#include <cstdio>

#include "tools/lib/hostfile.h"

namespace {

// The separator goes before each word but the first: charge and snipe under distance give
// "distance=charge, snipe".
void list_line(std::string& out, const char* key, const std::vector<std::string>& words) {
    if (words.empty()) return;
    out += key;
    out += "=";
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0) out += ", ";
        out += words[i];
    }
    out += "\n";
}

}  // namespace

// The level keys stay unset, so the text of such an entry ends with its disposition line.
PartyTxtEntry partytxt_all_allowed(int pid) {
    PartyTxtEntry entry;
    entry.pid = pid;
    entry.area_attack_mode = {"always", "sometimes", "be_sure", "be_careful", "be_absolutely_sure"};
    entry.run_away_mode = {"none", "coward", "finger_hurts", "bleeding", "not_feeling_good", "tourniquet", "never"};
    entry.best_weapon = {"no_pref", "melee",   "melee_over_ranged",   "ranged_over_melee",
                         "ranged",  "unarmed", "unarmed_over_thrown", "random"};
    entry.distance = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
    entry.attack_who = {"whomever_attacking_me", "strongest", "weakest", "whomever", "closest"};
    entry.chem_use = {"clean", "stims_when_hurt_little", "stims_when_hurt_lots", "sometimes", "anytime", "always"};
    entry.disposition = {"none", "custom", "coward", "defensive", "aggressive", "berserk"};
    return entry;
}

std::string partytxt_text(const std::vector<PartyTxtEntry>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); i++) {
        const PartyTxtEntry& e = entries[i];
        // Even a 20-digit index makes a section line of just 36 characters plus the terminator.
        // Word lists have no such bound and are appended to the string directly.
        char line[64];
        std::snprintf(line, sizeof line, "[Party Member %zu]\n", i);
        out += line;
        std::snprintf(line, sizeof line, "party_member_pid=%d\n", e.pid);
        out += line;
        list_line(out, "area_attack_mode", e.area_attack_mode);
        list_line(out, "run_away_mode", e.run_away_mode);
        list_line(out, "best_weapon", e.best_weapon);
        list_line(out, "distance", e.distance);
        list_line(out, "attack_who", e.attack_who);
        list_line(out, "chem_use", e.chem_use);
        list_line(out, "disposition", e.disposition);
        if (e.level_up_every.has_value()) {
            out += "level_up_every=" + std::to_string(*e.level_up_every) + "\n";
            if (e.level_minimum.has_value()) out += "level_minimum=" + std::to_string(*e.level_minimum) + "\n";
            // A list that is set but empty still writes its key with nothing after it, unlike the
            // word lists above.
            if (e.level_pids.has_value()) {
                out += "level_pids=";
                for (size_t k = 0; k < e.level_pids->size(); k++) {
                    if (k > 0) out += ", ";
                    out += std::to_string((*e.level_pids)[k]);
                }
                out += "\n";
            }
        }
        out += "\n";
    }
    return out;
}

bool partytxt_write(const std::string& host_path, const std::vector<PartyTxtEntry>& entries) {
    const std::string text = partytxt_text(entries);
    return hostfile_write(host_path.c_str(), std::vector<uint8_t>(text.begin(), text.end()));
}
