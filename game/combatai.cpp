/*
 * Keeps a table of AI packets that critters refer to by number, so a setter called for one critter
 * changes the packet for others sharing that number. Option getters go from the critter to
 * packet_mut, which finds the packet through g_index, and then range-check the word. Saving and
 * loading go through the party's prototypes to reach their custom packets. The combat half holds a
 * borrowed list of combatants, pairs the two sides of an encounter and decides who fights.
 * combatai_init must run before lookups find real packets, and combatai_combat_begin before
 * combatai_pair_encounter, which searches the list.
 */
#include "game/combatai.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/message.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"

namespace {

// Indexed by run-away mode, 0 to 5. The values must stay in ascending order, because
// ai_get_run_away_mode keeps the last one that does not exceed the critter's percentage.
constexpr int kRunAwayPercent[kAiRunAwayModes] = {0, 25, 40, 60, 75, 100};

// The procedure a critter's script runs in combat, and what combat tells it.
constexpr int kProcCombat = 13;
constexpr int kFixedParamWouldJoin = 5;

// packet_mut hands out pointers into this vector, so they hold until combatai_init replaces the
// table or combatai_exit clears it.
std::vector<AiPacket> g_packets;
// packet_num -> the first packet of the table with it.
std::unordered_map<int, int> g_index;
// Stands in for a packet while the table is empty, which lets packet_mut return a usable pointer
// even then.
AiPacket g_builtin;
MessageList g_messages;
// True from the moment message_init succeeds, even if the texts then fail to load, so that
// free_messages knows there is a list to release.
bool g_messages_loaded = false;
// The filter setting last acted on. -1 equals neither 0 nor 1, so the first change check after
// combatai_init does its work with either setting.
int g_language_filter = -1;

// Borrowed pointers: nothing here frees the objects, and combatai_forget has to be called for a
// critter that should no longer be considered.
std::vector<Object*> g_combatants;
// The two sides wait here between combatai_setup_encounter_fight and combatai_pair_encounter. Both
// null means no encounter is pending.
Object* g_side_a = nullptr;
Object* g_side_b = nullptr;

// Zeroes the packet first, then sets the option words to -1, because 0 is a real choice in their
// tables and would not read as unset.
AiPacket blank_packet() {
    AiPacket p{};
    p.area_attack_mode = -1;
    p.run_away_mode = -1;
    p.best_weapon = -1;
    p.distance = -1;
    p.attack_who = -1;
    p.chem_use = -1;
    for (int32_t& d : p.chem_primary_desire) d = -1;
    p.disposition = -1;
    return p;
}

// emplace leaves an existing entry alone, so the first of several packets with one number wins:
// with number 7 at positions 2 and 9, the index says 2. Run this again whenever the table or a
// packet_num changes, or lookups go to the wrong position.
void rebuild_index() {
    g_index.clear();
    g_index.reserve(g_packets.size() * 2);
    for (size_t i = 0; i < g_packets.size(); ++i) g_index.emplace(g_packets[i].packet_num, static_cast<int>(i));
}

// Falls back to the first packet, then to g_builtin, so callers need no null check. A write made
// through a fallback lands in that fallback packet.
AiPacket* packet_mut(int packet_num) {
    const auto it = g_index.find(packet_num);
    if (it != g_index.end()) return &g_packets[static_cast<size_t>(it->second)];
    debug_printf("Missing AI Packet\n");
    return g_packets.empty() ? &g_builtin : &g_packets[0];
}

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// ---- data\ai.txt ----

struct WordTable {
    const char* key;
    const char* const* words;
    int count;
    int first;  // the value of the first word
};

// In this and the following tables a word's position decides its value, so the order has to match
// the enum values in the header.
constexpr const char* kAreaWords[] = {"always", "sometimes", "be_sure", "be_careful", "be_absolutely_sure"};
// Read with a first value of -1: "none" becomes -1, "coward" 0 and "never" 5, which lines the
// named modes up with kRunAwayPercent.
constexpr const char* kRunAwayWords[] = {"none",     "coward",           "finger_hurts", "bleeding",
                                         "not_feeling_good", "tourniquet", "never"};
constexpr const char* kWeaponWords[] = {"no_pref", "melee",   "melee_over_ranged",   "ranged_over_melee",
                                        "ranged",  "unarmed", "unarmed_over_thrown", "random"};
constexpr const char* kDistanceWords[] = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
constexpr const char* kAttackWhoWords[] = {"whomever_attacking_me", "strongest", "weakest", "whomever", "closest"};
constexpr const char* kChemWords[] = {"clean",     "stims_when_hurt_little", "stims_when_hurt_lots",
                                      "sometimes", "anytime",                "always"};
// Also starts at -1, so "none" is -1, "custom" 0 and "berserk" 4.
constexpr const char* kDispositionWords[] = {"none", "custom", "coward", "defensive", "aggressive", "berserk"};

// Compares without regard to case. The casts to unsigned char matter because tolower is undefined
// for negative char values other than EOF.
bool same_word(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    // At least one string has ended here, so equality means both have. "stay" therefore does not
    // match "stay_close".
    return *a == *b;
}

// Returns the word's position plus first, or unknown when nothing matches. For the run-away table,
// "bleeding" is at position 3 and first is -1, giving 2, which is kAiRunAwayBleeding.
int word_value(const char* text, const char* const* words, int count, int first, int unknown) {
    for (int i = 0; i < count; ++i) {
        if (same_word(text, words[i])) return first + i;
    }
    return unknown;
}

// Reads a comma-separated list in either case and joins the bits of the words it knows: "Blind,
// crippled_legs" gives the blinded bit and both leg bits. An unknown word is logged and adds
// nothing, and empty text gives 0. Blanks are skipped before a word but count as part of it after.
uint32_t hurt_flags(const char* text) {
    struct Flag {
        const char* word;
        uint32_t bits;
    };
    static const Flag kFlags[] = {
        {"blind", kDamageBlinded},
        {"crippled", kDamageCrippled},
        {"crippled_legs", kDamageCrippledLeftLeg | kDamageCrippledRightLeg},
        {"crippled_arms", kDamageCrippledLeftArm | kDamageCrippledRightArm},
    };
    uint32_t bits = 0;
    const char* at = text;
    while (*at != '\0') {
        while (*at == ' ' || *at == '\t') ++at;
        const char* end = std::strchr(at, ',');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        std::string word(at, length);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool known = false;
        for (const Flag& f : kFlags) {
            if (word == f.word) {
                bits |= f.bits;
                known = true;
            }
        }
        if (!known) debug_printf("Unrecognized flag: %s\n", word.c_str());
        if (end == nullptr) break;
        // Steps past the comma. If the text ends there, the loop condition stops before an empty
        // last word is looked up.
        at = end + 1;
    }
    return bits;
}

// The integer keys are required, and the first one missing fails the section. The words, lists and
// type names are optional and have defaults. On failure *p may be partly filled, so the caller
// must drop it.
bool read_section(Config* config, const char* section, AiPacket* p) {
    struct IntKey {
        const char* key;
        int32_t* out;
    };
    static const char* const kHitKeys[kAiHitLocations] = {"head",      "left_arm",  "right_arm", "torso",
                                                          "right_leg", "left_leg", "eyes",      "groin"};
    // Pairs each key with the address of its field, so one loop can read and check them.
    std::vector<IntKey> keys = {
        {"packet_num", &p->packet_num},     {"max_dist", &p->max_dist},
        {"min_to_hit", &p->min_to_hit},     {"min_hp", &p->min_hp},
        {"aggression", &p->aggression},     {"secondary_freq", &p->secondary_freq},
        {"called_freq", &p->called_freq},   {"font", &p->font},
        {"color", &p->color},               {"outline_color", &p->outline_color},
        {"chance", &p->chance},             {"run_start", &p->run_start},
        {"run_end", &p->run_end},           {"move_start", &p->move_start},
        {"move_end", &p->move_end},         {"attack_start", &p->attack_start},
        {"attack_end", &p->attack_end},     {"miss_start", &p->miss_start},
        {"miss_end", &p->miss_end},
    };
    // A fixed array, because keys stores c_str() pointers into these strings. In a vector that
    // grew, short strings would move and leave those pointers dangling.
    std::string hit_names[kAiHitLocations * 2];
    for (int i = 0; i < kAiHitLocations; ++i) {
        hit_names[i * 2] = std::string("hit_") + kHitKeys[i] + "_start";
        hit_names[i * 2 + 1] = std::string("hit_") + kHitKeys[i] + "_end";
        keys.push_back({hit_names[i * 2].c_str(), &p->hit_start[i]});
        keys.push_back({hit_names[i * 2 + 1].c_str(), &p->hit_end[i]});
    }
    for (const IntKey& k : keys) {
        int value = 0;
        if (config_get_int(config, section, k.key, &value) != 1) {
            debug_printf("Error processing ai.txt: [%s] has no %s\n", section, k.key);
            return false;
        }
        *k.out = value;
    }
    // The last range's end is exclusive; the largest end stays as it is
    // rather than wrap round to the smallest.
    if (p->hit_end[kAiHitLocations - 1] < INT32_MAX) p->hit_end[kAiHitLocations - 1] += 1;

    char* text = nullptr;
    p->hurt_too_much = config_get_string(config, section, "hurt_too_much", &text) == 1 ? hurt_flags(text) : 0;

    // The counts must equal the lengths of the word tables, since word_value has no other bound.
    const WordTable kWords[] = {
        {"area_attack_mode", kAreaWords, 5, 0},  {"run_away_mode", kRunAwayWords, 7, -1},
        {"best_weapon", kWeaponWords, 8, 0},      {"distance", kDistanceWords, 5, 0},
        {"attack_who", kAttackWhoWords, 5, 0},    {"chem_use", kChemWords, 6, 0},
    };
    // Matched to kWords by position, so an entry added or moved in one must be added or moved in
    // the other.
    int32_t* const outs[] = {&p->area_attack_mode, &p->run_away_mode, &p->best_weapon,
                             &p->distance,         &p->attack_who,    &p->chem_use};
    for (size_t i = 0; i < std::size(kWords); ++i) {
        *outs[i] = -1;
        // A missing key and an unrecognized word both end as -1, the unset value.
        if (config_get_string(config, section, kWords[i].key, &text) == 1) {
            *outs[i] = word_value(text, kWords[i].words, kWords[i].count, kWords[i].first, -1);
        }
    }
    for (int32_t& d : p->chem_primary_desire) d = -1;
    // Takes up to kAiChemDesires numbers separated by commas, leaving the remaining slots at -1:
    // "10,20" gives 10, 20, -1.
    if (config_get_string(config, section, "chem_primary_desire", &text) == 1) {
        const char* at = text;
        for (int i = 0; i < kAiChemDesires && at != nullptr && *at != '\0'; ++i) {
            char* end = nullptr;
            const long value = std::strtol(at, &end, 10);
            // strtol consumed nothing, so there is no number here; the rest of the list is
            // dropped.
            if (end == at) break;
            // long can be wider than 32 bits. A number that does not fit leaves its own slot at
            // -1, and the next number still goes to the next slot.
            if (value >= INT32_MIN && value <= INT32_MAX) p->chem_primary_desire[i] = static_cast<int32_t>(value);
            at = std::strchr(end, ',');
            if (at != nullptr) ++at;
        }
    }
    p->disposition = -1;
    if (config_get_string(config, section, "disposition", &text) == 1) {
        // An unrecognized word becomes -2 here rather than -1, which keeps it apart from "none"
        // and from a missing key.
        p->disposition = word_value(text, kDispositionWords, 6, -1, kAiDispositionUnknown);
    }
    // The flag tells a key that is present but empty from one that is absent.
    p->has_body_type = config_get_string(config, section, "body_type", &text) == 1;
    if (p->has_body_type) p->body_type = text;
    p->has_general_type = config_get_string(config, section, "general_type", &text) == 1;
    if (p->has_general_type) p->general_type = text;
    return true;
}

// Builds the new table in a local vector and moves it into g_packets only after the last section
// has been read. One bad section rejects the whole file and leaves the current table and index as
// they were.
bool read_packets() {
    Config config;
    if (config_init(&config) != 1) return false;
    bool ok = config_load(&config, "data\\ai.txt", 1) == 1;
    std::vector<AiPacket> packets;
    if (ok) {
        for (int i = 0; i < config.count && ok; ++i) {
            const char* section = config.entries[i].key;
            AiPacket p = blank_packet();
            // The name is copied into a std::string because section points into the config, which
            // is released before this function returns.
            p.name = section;
            ok = read_section(&config, section, &p);
            if (ok) packets.push_back(std::move(p));
        }
        if (packets.empty()) {
            debug_printf("Error processing ai.txt: no packets\n");
            ok = false;
        }
    }
    // Reached on success and failure alike once config_init has succeeded.
    config_exit(&config);
    if (!ok) return false;
    g_packets = std::move(packets);
    rebuild_index();
    return true;
}

bool load_messages() {
    char path[kMessagePathSize];
    std::snprintf(path, sizeof(path), "%s%s", "game\\", "combatai.msg");
    if (message_init(&g_messages) != 1) return false;
    // Set before message_load so that a failed load still leaves the list marked for release.
    g_messages_loaded = true;
    if (message_load(&g_messages, path) != 1) return false;
    int filter = 0;
    config_get_int(&game_config, "preferences", "language_filter", &filter);
    if (filter == 1) message_filter_bad_words(&g_messages);
    return true;
}

// May be called repeatedly: once the flag is cleared, a further call does nothing.
void free_messages() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
}

// A word that a table of n entries indexes, or -1.
int table_word(int32_t value, int n) { return value >= 0 && value < n ? value : -1; }

// The field is passed as a pointer to member, so one body serves the six option setters. Only the
// upper bound is checked; a negative value is stored, and table_word later reads it as -1. The
// null test comes first because the packet number is read from the critter.
int set_word(Object* critter, int value, int highest, int32_t AiPacket::*field) {
    if (critter == nullptr || value > highest) return -1;
    packet_mut(critter->data.critter.combat.ai_packet)->*field = value;
    return 0;
}

// The save order of a custom packet's words.
std::vector<int32_t*> saved_words(AiPacket* p) {
    // Both combatai_save and combatai_load walk this list, so its order and length are the saved
    // format: 20 single fields, 16 hit range ends, 6 option words and 3 desires make 45 words, or
    // 180 bytes. The name, disposition and type names are not part of it.
    std::vector<int32_t*> w = {&p->packet_num,   &p->max_dist,     &p->min_to_hit,
                               &p->min_hp,       &p->aggression,   reinterpret_cast<int32_t*>(&p->hurt_too_much),
                               &p->secondary_freq, &p->called_freq, &p->font,
                               &p->color,        &p->outline_color, &p->chance,
                               &p->run_start,    &p->run_end,      &p->move_start,
                               &p->move_end,     &p->attack_start, &p->attack_end,
                               &p->miss_start,   &p->miss_end};
    for (int i = 0; i < kAiHitLocations; ++i) {
        w.push_back(&p->hit_start[i]);
        w.push_back(&p->hit_end[i]);
    }
    // run_away_mode comes last here, unlike its place in the struct. Sorting this to match the
    // struct would misread existing saves.
    for (int32_t* f : {&p->area_attack_mode, &p->best_weapon, &p->distance, &p->attack_who, &p->chem_use,
                       &p->run_away_mode}) {
        w.push_back(f);
    }
    for (int32_t& d : p->chem_primary_desire) w.push_back(&d);
    return w;
}

// The custom packets of the party's prototypes, in party order; false when a
// prototype cannot be had.
bool party_custom_packets(std::vector<AiPacket*>* out) {
    // Entry 0 is left out. No count is stored with the saved packets, so when a game is loaded the
    // prototypes must already name the same custom packets as at saving, or the words would be
    // read into the wrong ones.
    const int count = partyMemberEntryCount();
    for (int i = 1; i < count; ++i) {
        const int pid = partyMemberEntryPid(i);
        if (pid_type(pid) != kPidTypeCritter) continue;
        Proto* proto = nullptr;
        if (proto_ptr(pid, &proto) != 0 || proto == nullptr) return false;
        AiPacket* p = packet_mut(proto->critter.ai_packet);
        if (p->disposition == kAiDispositionCustom) out->push_back(p);
    }
    return true;
}

int distance_between(Object* a, Object* b) { return obj_distance(a, b); }

}  // namespace

int combatai_init() {
    // Done before anything can fail, because the static object starts zeroed and its option words
    // would otherwise read as real choices.
    g_builtin = blank_packet();
    if (!load_messages() || !read_packets()) {
        // Undoes both halves, whichever failed; free_messages copes with a list that was not set
        // up.
        free_messages();
        g_packets.clear();
        g_index.clear();
        debug_printf("Error processing ai.txt");
        return -1;
    }
    g_language_filter = -1;
    return 0;
}

int combatai_reset() { return 0; }

int combatai_exit() {
    g_packets.clear();
    g_index.clear();
    g_builtin = blank_packet();
    // The flag is cleared before message_exit is tried, so a second call does not release the list
    // again.
    const bool loaded = g_messages_loaded;
    g_messages_loaded = false;
    if (loaded && message_exit(&g_messages) != 1) return -1;
    return 0;
}

// Does nothing while the preference equals the value last acted on. Turning the filter on works on
// the texts already loaded.
int combatai_language_filter_changed() {
    int filter = 0;
    config_get_int(&game_config, "preferences", "language_filter", &filter);
    if (filter == g_language_filter) return 0;
    g_language_filter = filter;
    if (filter == 1) {
        message_filter_bad_words(&g_messages);
        return 0;
    }
    // Filtering alters the loaded list itself, so getting the unfiltered texts back means reading
    // the file again.
    free_messages();
    return load_messages() ? 0 : -1;
}

const AiPacket* ai_packet_by_number(int packet_num) { return packet_mut(packet_num); }

// A null critter is looked up as number -1, which goes to packet_mut's fallback unless a packet
// has that number.
const AiPacket* ai_packet_of(Object* critter) {
    return packet_mut(critter != nullptr ? critter->data.critter.combat.ai_packet : -1);
}

int ai_packet_count() { return static_cast<int>(g_packets.size()); }

// Gives null outside the table, unlike the lookup by number, which falls back to another packet.
const AiPacket* ai_packet_at(int index) {
    return index >= 0 && index < ai_packet_count() ? &g_packets[static_cast<size_t>(index)] : nullptr;
}

MessageList* combatai_messages() { return &g_messages; }

// The number passed here and in the next getters is the count of words in the matching table.
int ai_get_area_attack_mode(Object* critter) { return table_word(ai_packet_of(critter)->area_attack_mode, 5); }
int ai_get_best_weapon(Object* critter) { return table_word(ai_packet_of(critter)->best_weapon, 8); }
int ai_get_distance(Object* critter) { return table_word(ai_packet_of(critter)->distance, 5); }
int ai_get_attack_who(Object* critter) { return table_word(ai_packet_of(critter)->attack_who, 5); }
int ai_get_chem_use(Object* critter) { return table_word(ai_packet_of(critter)->chem_use, 6); }

// Returned without a range check, so -1 and kAiDispositionUnknown can both come out. A null
// critter gives 0, the same value as custom.
int ai_get_disposition(Object* critter) {
    if (critter == nullptr) return 0;
    return ai_packet_of(critter)->disposition;
}

// A mode set in the packet wins. Otherwise the mode is worked out from min_hp as a share of the
// critter's maximum: 20 of 50 is 40 percent, the last table value not above 40 is at index 2, so
// the result is 2. A negative percentage matches no entry and gives -1.
int ai_get_run_away_mode(Object* critter) {
    const AiPacket* p = ai_packet_of(critter);
    const int mode = table_word(p->run_away_mode, kAiRunAwayModes);
    if (mode != -1) return mode;
    // A critter whose maximum is 0 has no share of it to flee at.
    const int max_hp = critter != nullptr ? stat_value(critter, kStatMaxHitPoints) : 0;
    if (max_hp <= 0) return -1;
    // Widened to 64 bits before multiplying, so a large min_hp from the file cannot overflow.
    const int64_t percent = static_cast<int64_t>(p->min_hp) * 100 / max_hp;
    int found = -1;
    for (int i = 0; i < kAiRunAwayModes; ++i) {
        if (kRunAwayPercent[i] <= percent) found = i;
    }
    return found;
}

int ai_set_area_attack_mode(Object* critter, int value) {
    return set_word(critter, value, kAiAreaBeAbsolutelySure, &AiPacket::area_attack_mode);
}
int ai_set_best_weapon(Object* critter, int value) {
    return set_word(critter, value, kAiWeaponRandom, &AiPacket::best_weapon);
}
int ai_set_distance(Object* critter, int value) { return set_word(critter, value, kAiDistanceStay, &AiPacket::distance); }
int ai_set_attack_who(Object* critter, int value) {
    return set_word(critter, value, kAiAttackClosest, &AiPacket::attack_who);
}
int ai_set_chem_use(Object* critter, int value) { return set_word(critter, value, kAiChemAlways, &AiPacket::chem_use); }

int ai_set_run_away_mode(Object* critter, int value) {
    // This also guards what follows: it refuses a null critter and a value above 5, which would
    // index past the end of kRunAwayPercent.
    if (set_word(critter, value, kAiRunAwayNever, &AiPacket::run_away_mode) != 0) return -1;
    // A negative mode has no percentage: min_hp stays as it was.
    if (value < 0) return 0;
    AiPacket* p = packet_mut(critter->data.critter.combat.ai_packet);
    const int max_hp = stat_value(critter, kStatMaxHitPoints);
    // Multiplies before dividing to keep the precision of whole numbers. With a maximum of 50 and
    // mode 1, 50 * 25 / 100 is 12, so min_hp becomes 38; mode 5 gives 0. The result goes into the
    // shared packet, though it comes from this critter's maximum.
    p->min_hp = max_hp - max_hp * kRunAwayPercent[value] / 100;
    debug_printf("\n%s minHp = %d; curHp = %d", critter_display_name(critter), p->min_hp,
                 critter->data.critter.hp);
    return 0;
}

// Relies on sibling packets being numbered downward as the disposition rises, so that packet_num
// plus disposition is the same for the whole family. From packet 50 with disposition 1, asking for
// 3 gives 50 + 1 - 3 = 48. Only the critter's number changes, not a packet or the prototype, and
// the new number is not checked against the table.
int ai_set_disposition(Object* critter, int disposition) {
    if (critter == nullptr || disposition > kAiDispositionBerserk || disposition == -1) return -1;
    const AiPacket* p = ai_packet_of(critter);
    critter->data.critter.combat.ai_packet = p->packet_num + p->disposition - disposition;
    return 0;
}

// A party member's prototype gets the number too, because party_custom_packets finds the packets
// to save through prototypes. The critter is changed first, so it keeps the new number even when
// the prototype lookup then returns -1.
int combatai_set_ai_packet(Object* critter, int packet_num) {
    if (!is_critter(critter)) return -1;
    critter->data.critter.combat.ai_packet = packet_num;
    if (partyMemberHasObject(critter) == 1) {
        Proto* proto = nullptr;
        if (proto_ptr(critter->pid, &proto) != 0 || proto == nullptr) return -1;
        proto->critter.ai_packet = packet_num;
    }
    return 0;
}

// Writes the packets' words back to back as big-endian 32-bit values, with no count or marker
// between them.
int combatai_save(XFile* file) {
    std::vector<AiPacket*> packets;
    if (!party_custom_packets(&packets)) return -1;
    for (AiPacket* p : packets) {
        for (int32_t* w : saved_words(p)) {
            if (db_write_i32_be(file, *w) != 0) return -1;
        }
    }
    return 0;
}

int combatai_load(XFile* file) {
    std::vector<AiPacket*> packets;
    if (!party_custom_packets(&packets)) return -1;
    for (AiPacket* p : packets) {
        // Read whole before storing, so that a cut block changes no packet.
        AiPacket read = *p;
        // The list is built from the copy, so these pointers lead into read and not into the
        // table.
        for (int32_t* w : saved_words(&read)) {
            if (db_read_i32_be(file, w) != 0) return -1;
        }
        *p = std::move(read);
    }
    // packet_num is among the words just read, so the index may no longer match the table.
    rebuild_index();
    return 0;
}

// ---- What combat shares with the AI ----

void combatai_combat_begin(Object** list, int count) {
    // A null list or a count of 0 or less adds nothing to the start pointer, which makes the range
    // empty and clears the old list.
    g_combatants.assign(list, list + (count > 0 && list != nullptr ? count : 0));
}

void combatai_combat_over() {
    g_combatants.clear();
    // clear alone keeps the vector's capacity; this asks for the memory to be given back.
    g_combatants.shrink_to_fit();
}

void combatai_forget(Object* critter) {
    for (size_t i = 0; i < g_combatants.size(); ++i) {
        if (g_combatants[i] == critter) {
            // Filling the gap with the last entry avoids shifting the others, at the cost of the
            // list's order. If the critter is itself last, it is copied onto itself and then
            // popped.
            g_combatants[i] = g_combatants.back();
            g_combatants.pop_back();
            return;
        }
    }
}

// The pointer leads into the live vector: combatai_combat_begin or combatai_combat_over can
// invalidate it, and combatai_forget makes the count stale. For an empty list, go by the count and
// not by the pointer.
Object** combatai_combatants(int* count) {
    if (count != nullptr) *count = static_cast<int>(g_combatants.size());
    return g_combatants.data();
}

// With melee damage 5, a held weapon of at most 12 and armour class 10, the result is 12 + 10 =
// 22. A held item whose damage range cannot be had is passed over.
int combatai_strength(Object* critter) {
    if (!is_critter(critter)) return 0;
    if ((critter->data.critter.combat.damage_flags & (kDamageDead | kDamageKnockedOut)) != 0) return 0;
    int damage = stat_value(critter, kStatMeleeDamage);
    for (Object* weapon : {inven_item_in_left_hand(critter), inven_item_in_right_hand(critter)}) {
        int min = 0;
        int max = 0;
        if (weapon != nullptr && item_weapon_damage_range(weapon, &min, &max) == 0) damage = std::max(damage, max);
    }
    return damage + stat_value(critter, kStatArmorClass);
}

int combatai_setup_encounter_fight(Object* a, Object* b) {
    if (a != nullptr) {
        for (Object* obj = obj_find_first_at_elevation(a->elevation); obj != nullptr; obj = obj_find_next_at_elevation()) {
            // The mark makes combatai_would_join answer 1 for a critter that passes its earlier
            // checks, without looking for a source of danger.
            if (is_critter(obj) && obj != obj_dude) obj->data.critter.combat.combat_flags |= kCombatJoin;
        }
    }
    g_side_a = a;
    g_side_b = b;
    return 0;
}

// Goes by team, not by the two stored critters alone, so team-mates of either side in the
// combatant list are given an opponent as well.
void combatai_pair_encounter() {
    if (g_side_a != nullptr && g_side_b != nullptr) {
        const int team_a = g_side_a->data.critter.combat.team;
        const int team_b = g_side_b->data.critter.combat.team;
        auto nearest_of = [](Object* from, int team) -> Object* {
            Object* best = nullptr;
            int best_distance = INT_MAX;
            for (Object* c : g_combatants) {
                // Skipping the critter itself matters when both sides have the same team, since it
                // would otherwise be its own nearest opponent at distance 0.
                if (c == nullptr || c == from || c->data.critter.combat.team != team) continue;
                if ((c->data.critter.combat.damage_flags & kDamageDead) != 0) continue;
                const int d = distance_between(from, c);
                // The strict comparison leaves a tie with the critter that comes first in the
                // list.
                if (d < best_distance) {
                    best = c;
                    best_distance = d;
                }
            }
            return best;
        };
        for (Object* c : g_combatants) {
            if (c == nullptr) continue;
            const int team = c->data.critter.combat.team;
            if (team == team_a) {
                c->data.critter.combat.who_hit_me = obj_handle(nearest_of(c, team_b));
            } else if (team == team_b) {
                c->data.critter.combat.who_hit_me = obj_handle(nearest_of(c, team_a));
            }
        }
    }
    // Done even when one side was null, so that a later fight does not pick up stale critters.
    combatai_clear_encounter();
}

void combatai_clear_encounter() {
    g_side_a = nullptr;
    g_side_b = nullptr;
}

// The order of the checks is the rule: being hidden, on another elevation, dead or knocked out
// rules a critter out; recent damage brings it in without asking its script; then the script runs,
// and its flags are read afterwards.
int combatai_would_join(Object* critter) {
    input_poll();
    if (!is_critter(critter) || obj_dude == nullptr) return 0;
    if ((critter->flags & kObjectHidden) != 0) return 0;
    if (critter->elevation != obj_dude->elevation) return 0;
    const CombatData* combat = &critter->data.critter.combat;
    if ((combat->damage_flags & (kDamageDead | kDamageKnockedOut)) != 0) return 0;
    if (combat->damage_last_turn > 0) return 1;
    if (critter->script_id != -1) {
        // A handle is taken before the script runs, because the raw pointer could not show whether
        // the object still exists.
        const ObjectHandle handle = obj_handle(critter);
        scr_set_source_target(critter->script_id, nullptr, nullptr);
        scr_set_fixed_param(critter->script_id, kFixedParamWouldJoin);
        exec_script_proc(critter->script_id, kProcCombat);
        // The script may have destroyed its own critter: gone, it joins nothing.
        critter = obj_from_handle(handle);
        if (critter == nullptr) return 0;
        // Has to be taken again from the critter just looked up; the earlier pointer belongs to
        // the one from before the script ran.
        combat = &critter->data.critter.combat;
    }
    // Tested after the script, so a flag set by it counts, and before the next line, so joining
    // outweighs having disengaged or fleeing.
    if ((combat->combat_flags & kCombatJoin) != 0) return 1;
    if ((combat->combat_flags & (kCombatDisengaged | kCombatFleeing)) != 0) return 0;
    return ai_danger_source(critter) != nullptr ? 1 : 0;
}

// The counterpart for critters already fighting: it runs no script and ignores the join mark.
// Something that is not a critter counts as unwilling, as does a critter that finds no source of
// danger.
int combatai_wont_fight(Object* critter) {
    if (!is_critter(critter)) return 1;
    const CombatData& combat = critter->data.critter.combat;
    if ((combat.combat_flags & (kCombatDisengaged | kCombatFleeing)) != 0) return 1;
    if ((combat.damage_flags & (kDamageDead | kDamageKnockedOut)) != 0) return 1;
    return ai_danger_source(critter) == nullptr ? 1 : 0;
}
