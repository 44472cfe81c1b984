// The encounter tables of data\worldmap.txt and their conditions, and the
// random encounters that travel meets: the check, the choice of entry and
// map, and the critters that the encounter map gets once it has loaded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/combat.h"
#include "game/combatai.h"
#include "game/critter.h"
#include "game/dbox.h"
#include "game/game.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/strparse.h"
#include "game/tile.h"
#include "game/anim.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"

namespace {

// The position of a word here is the frequency level: wm_encounters_load_frequencies stores each
// value at that index, and wmRandomEncounterCheck uses a sub-tile's level as an index into the
// same array. Reordering the words changes the chance of the sub-tiles.
const char* kFrequencyKeys[] = {"none", "rare", "uncommon", "common", "frequent", "forced"};
// The index becomes an entry's scenery. parse_entry starts from 2, "normal", and
// wmSetupRandomEncounter accepts 0 to 3 only, so a new word needs changes in both places.
const char* kSceneryWords[] = {"none", "light", "normal", "heavy"};
// The index is kept as a group's action, and wmSetupRandomEncounter tests 1 and 2 as bare numbers.
// The other two words start no fight.
const char* kActionWords[] = {"nothing", "ambush", "fighting", "and"};
// The index is stored as the type's formation and later compared with the kWmSurrounding family of
// constants, so both must keep the same order.
const char* kFormationWords[] = {"surrounding", "straight_line", "double_line",
                                 "wedge",       "cone",          "huddle"};

enum {
    kPerkPathfinder = 43,
    kPerkScout = 45,
    kPerkRanger = 47,
    kPerkExplorer = 41,
    kPerkFortuneFinder = 20,
    kPerkCautiousNature = 80,
    kSkillOutdoorsman = 17,
    kPidMotionSensor = 59,
    kPidMoneyItem = 41,
    kSpecialMap = 149,
    kSpecialDays = 35,
    kCheckIntervalMs = 1500,
    kBlinkWaitMs = 200,
    kMaxTileAttempts = 26,
    kMaxFormationDistance = 25,
};

// Folds only A to Z, whatever the locale, so names compare the same on each machine. Other bytes
// pass unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop stops at the first difference or at the end of a. The last comparison then tells the
// two cases apart: "Rat" and "rats" stop at '\0' against 's' and are unequal.
bool same_folded(const char* a, const char* b) {
    for (; *a != '\0' && fold(*a) == fold(*b); ++a, ++b) {
    }
    return fold(*a) == fold(*b);
}

void lower(char* p) {
    for (; *p != '\0'; ++p) *p = fold(*p);
}

char* skip_blanks(char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The comparison is exact as to case, which is why the row and entry parsers lower-case their text
// before they use it.
bool starts_with(const char* p, const char* prefix) {
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

// A decimal number at p (sign allowed), clamped to the int range; p moves
// past it.
int read_number(char** p) {
    char* end = nullptr;
    // Reading through a 64-bit value lets the clamp work on both sides: "99999999999" becomes
    // 2147483647 instead of wrapping.
    long long value = std::strtoll(*p, &end, 10);
    // With no digits the result is 0 and p stays where it was, so a caller that loops must move p
    // by other means.
    if (end == *p) return 0;
    *p = end;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}


// The configuration being read, set only while wm_encounters_load_tables runs. load_type needs it
// to fetch a type's section on demand, and gives -1 when it is NULL.
Config* g_loading = nullptr;

// ---- Conditions

// One "if(...)" clause at *cursor: false (cursor unchanged) when there is none.
bool parse_clause(char** cursor, WmCondition* out) {
    char* p = skip_blanks(*cursor);
    while (*p == ',' || *p == ' ') ++p;
    if (!starts_with(p, "if")) return false;
    char* open = std::strchr(p, '(');
    if (open == nullptr) return false;
    // Only blanks may stand between "if" and its bracket. Otherwise a bracket further along the
    // text would be taken for the one of this clause.
    for (char* q = p + 2; q < open; ++q) {
        if (*q != ' ' && *q != '\t') return false;
    }
    p = skip_blanks(open + 1);
    *out = {kWmCondNone, 0, 0, 0};
    // One kind of clause: the text it begins with, whether a number in brackets follows, and
    // whether a comparison follows. Texts with a parameter end in "(" so that the number is next
    // to be read.
    struct Form {
        const char* text;
        int kind;
        bool has_param;
        bool has_op;
    };
    static const Form forms[] = {
        {"rand(", kWmCondRand, true, false},
        {"global(", kWmCondGlobal, true, true},
        {"player(level)", kWmCondLevel, false, true},
        {"days_played", kWmCondDays, false, true},
        {"time_of_day", kWmCondHour, false, true},
        {"enctr(num_critters)", kWmCondCritters, false, true},
    };
    // For "if(global(12)==3)" the text left is "global(12)==3)": the form matches, param becomes
    // 12, its bracket is skipped, op becomes 1 and value 3. A text that fits no form keeps
    // kWmCondNone, which wmConditionsHold counts as true.
    for (const Form& form : forms) {
        if (!starts_with(p, form.text)) continue;
        out->kind = form.kind;
        p += std::strlen(form.text);
        if (form.has_param) {
            out->param = read_number(&p);
            p = skip_blanks(p);
            if (*p == ')') ++p;
        }
        if (form.has_op) {
            p = skip_blanks(p);
            // The positions are the op numbers that wmCompare switches on. When no operator is
            // found op stays 0, and such a comparison does not hold.
            static const char* ops[] = {"_", "==", "!=", "<", ">"};
            out->op = 0;
            for (int i = 4; i >= 0; --i) {
                if (starts_with(p, ops[i])) {
                    out->op = i;
                    p += std::strlen(ops[i]);
                    break;
                }
            }
            p = skip_blanks(p);
            out->value = read_number(&p);
        }
        break;
    }
    // Goes on behind the clause's closing bracket, or to the end of the text when there is none,
    // so the cursor stays inside the string.
    char* close = std::strchr(p, ')');
    p = close != nullptr ? close + 1 : p + std::strlen(p);
    p = skip_blanks(p);
    if (*p == ',') ++p;
    *cursor = p;
    return true;
}

// Reads the first clause and then pairs of a joining word and a clause. The cursor moves only past
// clauses that were stored, so text that does not parse as one stays in front of the caller.
void parse_conditions(char** cursor, WmConditionList* list) {
    *list = {};
    WmCondition clause;
    if (!parse_clause(cursor, &clause)) return;
    list->conditions[list->count++] = clause;
    for (;;) {
        char* rest = *cursor;
        char* and_at = std::strstr(rest, "and");
        char* or_at = std::strstr(rest, "or");
        int joiner = 0;
        char* after = nullptr;
        if (and_at != nullptr) {
            joiner = 1;
            after = and_at + 3;
        } else if (or_at != nullptr) {
            joiner = 2;
            after = or_at + 2;
        } else {
            return;
        }
        if (!parse_clause(&after, &clause)) return;
        // Tested after the clause has parsed, so the message appears only when a real clause is
        // lost. The cursor stays in front of the dropped one.
        if (list->count == kWmMaxConditions) {
            debug_printf("\nwmConfigInit: more than %d conditions; the rest are dropped",
                         kWmMaxConditions);
            return;
        }
        // joiners[i] stands between conditions i and i + 1, so a list of three conditions uses two
        // joiners. It must be written before count goes up.
        list->joiners[list->count - 1] = joiner;
        list->conditions[list->count++] = clause;
        *cursor = after;
    }
}

// ---- Critter types

bool parse_item(char** cursor, WmEncounterItem* item) {
    char* p = skip_blanks(*cursor);
    *item = {-1, 1, 1, 0};
    if (*p == '(') {
        ++p;
        item->min = read_number(&p);
        // A single number fixes the quantity: "(3)41" gives 3 to 3, "(2-5)41" gives 2 to 5, and a
        // plain "41" keeps the default of 1 to 1.
        item->max = item->min;
        p = skip_blanks(p);
        if (*p == '-') {
            ++p;
            item->max = read_number(&p);
        }
        char* close = std::strchr(p, ')');
        if (close != nullptr) p = close + 1;
    }
    p = skip_blanks(p);
    item->pid = read_number(&p);
    char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    // The text is cut at the comma for a moment so that the search for the wielded marks sees this
    // item alone. Without the cut, a mark on a later item of the row would count for this one. The
    // character is put back before the cursor moves on.
    const char saved = *end;
    *end = '\0';
    if (std::strstr(p, "{wielded}") != nullptr || std::strstr(p, "(wielded)") != nullptr ||
        std::strstr(p, "{worn}") != nullptr || std::strstr(p, "(worn)") != nullptr) {
        item->wielded = 1;
    }
    *end = saved;
    *cursor = saved == ',' ? end + 1 : end;
    return true;
}

// Reads one "type_NN" row in a fixed order: ratio, dead, pid, distance, tilenum, items, script,
// conditions. Each step goes on from where the one before left the cursor. The text is lower-cased
// in place, so the caller's string changes.
void parse_critter_row(char* value, WmEncounterCritter* row) {
    *row = {};
    // Mode 1 stands for a single critter whatever the size of the group. A "ratio:" key switches
    // to mode 0, where wmSetupCritterObjs takes ratio as a percentage of that size.
    row->ratio_mode = 1;
    row->ratio = 100;
    row->pid = -1;
    row->tile = -1;
    row->team = -1;
    row->script = -1;
    lower(value);
    char* c = value;
    if (strParseIntWithKey(&c, "ratio", &row->ratio, ":") == 0) row->ratio_mode = 0;
    c = skip_blanks(c);
    while (*c == ',') c = skip_blanks(c + 1);
    if (starts_with(c, "dead")) {
        row->flags |= kWmCritterDead;
        c += 4;
        c = skip_blanks(c);
        if (*c == ',') ++c;
    }
    int pid = -1;
    // A pid of 0 is stored as -1, and wmSetupCritterObjs skips rows with -1.
    if (strParseIntWithKey(&c, "pid", &pid, ":") == 0) row->pid = pid == 0 ? -1 : pid;
    strParseIntWithKey(&c, "distance", &row->distance, ":");
    strParseIntWithKey(&c, "tilenum", &row->tile, ":");
    for (;;) {
        char* p = skip_blanks(c);
        while (*p == ',') p = skip_blanks(p + 1);
        if (!starts_with(p, "item:")) break;
        p += 5;
        if (row->item_count == kWmMaxItems) {
            debug_printf("\nwmConfigInit: more than %d items on a critter row; the rest are dropped",
                         kWmMaxItems);
            // An item over the limit is still parsed, into a throw-away record, so that the cursor
            // gets past it and the script and conditions behind it are still read.
            WmEncounterItem ignored;
            parse_item(&p, &ignored);
            c = p;
            continue;
        }
        parse_item(&p, &row->items[row->item_count++]);
        c = p;
    }
    int script = -1;
    if (strParseIntWithKey(&c, "script", &script, ":") == 0) row->script = script;
    parse_conditions(&c, &row->conditions);
}

// Loads the type's section on first use: the type's index, or -1 when the
// section has no first row.
int load_type(const char* name) {
    if (g_loading == nullptr) return -1;
    char section[80];
    std::snprintf(section, sizeof section, "Encounter: %s", name);
    char* first = nullptr;
    // The first row decides whether the type exists. This comes before anything is stored, so an
    // unknown name leaves the list of types as it was.
    if (config_get_string(g_loading, section, "type_00", &first) != 1) return -1;
    WmEncounterType type = {};
    std::snprintf(type.name, kWmNameSize, "%s", name);
    // These values hold when the section has no "position" key: formation 0, "surrounding", with a
    // spacing of 1.
    type.formation = 0;
    type.spacing = 1;
    type.distance = -1;
    char* position = nullptr;
    if (config_get_string(g_loading, section, "position", &position) == 1) {
        int formation = 0;
        if (strParseStrFromList(&position, &formation, kFormationWords, 6) == 0) {
            type.formation = formation;
        } else {
            // An unknown formation word is kept as -1 and does not stop the loading.
            // wmSetupCritterObjs refuses the type when it is about to be placed.
            type.formation = -1;
        }
        strParseIntWithKey(&position, "spacing", &type.spacing, ":");
        strParseIntWithKey(&position, "distance", &type.distance, ":");
    }
    // Rows must be numbered without a gap: the first missing key ends the list, so with type_00,
    // type_01 and type_03 only two rows are read.
    for (int k = 0;; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "type_%02d", k);
        char* value = nullptr;
        if (config_get_string(g_loading, section, key, &value) != 1) break;
        if (type.row_count == kWmMaxCritterRows) {
            debug_printf("\nwmConfigInit: more than %d rows in %s; the rest are dropped",
                         kWmMaxCritterRows, section);
            break;
        }
        parse_critter_row(value, &type.rows[type.row_count++]);
    }
    int team = 0;
    if (config_get_int(g_loading, section, "team_num", &team) == 1) {
        for (int r = 0; r < type.row_count; ++r) {
            // The team is given to critters only. Other rows keep -1, which wmSetupCritterObjs
            // takes as no team to set.
            if (type.rows[r].pid != -1 && pid_type(type.rows[r].pid) == kPidTypeCritter) {
                type.rows[r].team = team;
            }
        }
    }
    // Groups refer to a type by this index and not by address, since the vector may move its
    // elements as it grows. Types must therefore not be removed or reordered while entries use
    // them.
    wm_tables.types.push_back(type);
    return static_cast<int>(wm_tables.types.size()) - 1;
}

// Finds a type by name regardless of case, and loads its section when it is not there yet. Each
// type is thus stored once however many groups name it, and types that no encounter names are not
// loaded at all.
int find_type(const char* token, int* out) {
    for (size_t i = 0; i < wm_tables.types.size(); ++i) {
        if (same_folded(wm_tables.types[i].name, token)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    *out = load_type(token);
    return *out == -1 ? -1 : 0;
}

// ---- Entries

// The groups text (cut at its comma): false when a type name is unknown.
bool parse_groups(char* text, WmEncounterEntry* entry) {
    char* p = text;
    // Set at the first group over the limit, so the message is printed once per text and not for
    // each further group.
    bool refused = false;
    for (;;) {
        p = skip_blanks(p);
        if (*p == '\0') return true;
        // The defaults of a group without a range: a count of exactly 1 and no action. A type of
        // -1 stands for the player.
        WmEncounterGroup group = {1, 1, -1, 0};
        if (*p == '(') {
            ++p;
            group.min = read_number(&p);
            group.max = group.min;
            p = skip_blanks(p);
            if (*p == '-') {
                ++p;
                group.max = read_number(&p);
            }
            char* close = std::strchr(p, ')');
            p = close != nullptr ? close + 1 : p + std::strlen(p);
            p = skip_blanks(p);
        }
        char word[kWmNameSize * 2];
        int n = 0;
        while (*p != '\0' && *p != ' ' && *p != '\t') {
            // A name too long for the buffer is cut, but p still runs to its end, so the rest is
            // not taken for the next word.
            if (n < static_cast<int>(sizeof word) - 1) word[n++] = *p;
            ++p;
        }
        word[n] = '\0';
        if (n == 0) return true;
        if (std::strcmp(word, "player") == 0) {
            group.type = -1;
        } else {
            int type = -1;
            if (find_type(word, &type) == -1) {
                debug_printf("\nstrParseStrFromFunc Error: Couldn't find match for string: %s!", word);
                return false;
            }
            group.type = type;
        }
        p = skip_blanks(p);
        // A word behind the type name that does not open a bracket is the action towards the next
        // group. "(2-4) raiders fighting (1-3) dogs" gives one group of 2 to 4 with action 2, then
        // one of 1 to 3 with action 0.
        if (*p != '\0' && *p != '(') {
            char action[kWmNameSize];
            int m = 0;
            while (*p != '\0' && *p != ' ' && *p != '\t') {
                if (m < kWmNameSize - 1) action[m++] = *p;
                ++p;
            }
            action[m] = '\0';
            char* cursor = action;
            int index = 0;
            if (strParseStrFromList(&cursor, &index, kActionWords, 4) == 0) group.action = index;
        }
        if (entry->group_count == kWmMaxGroups) {
            if (!refused) {
                debug_printf("\nwmConfigInit: more than %d groups in an encounter; the rest are dropped",
                             kWmMaxGroups);
            }
            refused = true;
            continue;
        }
        entry->groups[entry->group_count++] = group;
    }
}

// Reads one "enc_NN" value. The defaults mean: map -1, let wmPickEncounter choose one; scenery 2,
// normal; counter -1, no limit on how often the entry may come up.
void parse_entry(char* value, WmEncounterEntry* entry) {
    *entry = {};
    entry->map = -1;
    entry->scenery = 2;
    entry->counter = -1;
    lower(value);
    char* c = value;
    char* const end = value + std::strlen(value);
    // A further pass is made while text is left behind the conditions, and its groups are added to
    // those already stored. A pass without "enc:" returns, so the loop ends.
    for (;;) {
        strParseIntWithKey(&c, "chance", &entry->chance, ":");
        strParseIntWithKey(&c, "counter", &entry->counter, ":");
        if (std::strstr(c, "special") != nullptr) {
            entry->flags |= kWmEntrySpecial;
            // The step of 8 is capped at end, so c cannot run past the terminator when little text
            // is left.
            c = end - c > 8 ? c + 8 : end;
        }
        char* map = std::strstr(c, "map:");
        if (map != nullptr) {
            c = map + 4;
            int index = -1;
            if (strParseStrFromFunc(&c, &index, wm_find_map_by_lookup) == -1) {
                debug_printf("\nWorldMap Error: Couldn't find match for Map Index!");
            }
            entry->map = index;
        }
        c = skip_blanks(c);
        while (*c == ',') c = skip_blanks(c + 1);
        if (!starts_with(c, "enc:")) return;
        c += 4;
        char* comma = std::strchr(c, ',');
        // parse_groups runs to the end of its string, so the text is cut at the comma for the
        // call. The comma is restored before the check of the result, so the value is whole again
        // on both ways out.
        if (comma != nullptr) *comma = '\0';
        const bool known = parse_groups(c, entry);
        if (comma != nullptr) *comma = ',';
        if (!known) return;
        c = comma != nullptr ? comma + 1 : end;
        char* scenery = std::strstr(c, "scenery:");
        if (scenery != nullptr) {
            c = scenery + 8;
            int word = 2;
            // A missing "scenery:" keeps normal, while an unknown word gives -1, with which
            // wmSetupRandomEncounter returns -1 before it places a critter.
            if (strParseStrFromList(&c, &word, kSceneryWords, 4) == 0) entry->scenery = word;
            else entry->scenery = -1;
        }
        parse_conditions(&c, &entry->conditions);
        c = skip_blanks(c);
        if (*c == '\0') return;
    }
}

}  // namespace

void wm_encounters_load_frequencies(Config* config) {
    for (int i = 0; i < kWmFrequencyCount; ++i) {
        int value = 0;
        // The first missing key ends the reading, and the levels from there on keep the values
        // they had.
        if (config_get_int(config, "data", kFrequencyKeys[i], &value) != 1) break;
        wm_tables.frequencies[i] = value;
    }
}

// Reads the sections "Encounter Table 0", 1, 2 and so on until one has no lookup_name. The maps
// must be loaded before, since map names are looked up here. Encounter types are loaded on the
// way, as entries name them.
int wm_encounters_load_tables(Config* config) {
    g_loading = config;
    for (int n = 0;; ++n) {
        char section[40];
        std::snprintf(section, sizeof section, "Encounter Table %d", n);
        char* lookup = nullptr;
        if (config_get_string(config, section, "lookup_name", &lookup) != 1) break;
        wm_tables.tables.emplace_back();
        // The reference stays good through the loop body because parsing an entry adds to the list
        // of types, not to the list of tables. Adding a table in there would leave it dangling.
        WmEncounterTable& table = wm_tables.tables.back();
        table = {};
        std::snprintf(table.lookup_name, kWmNameSize, "%s", lookup);
        table.index = n;
        char* maps = nullptr;
        if (config_get_string(config, section, "maps", &maps) == 1) {
            while (*skip_blanks(maps) != '\0') {
                if (table.map_count == kWmMaxTableMaps) {
                    debug_printf("\nwmConfigInit: more than %d maps in %s; the rest are dropped", kWmMaxTableMaps,
                                 section);
                    break;
                }
                int map = -1;
                if (strParseStrFromFunc(&maps, &map, wm_find_map_by_lookup) == -1) {
                    debug_printf("\nWorldMap Error: Couldn't find match for Map Index!");
                    break;
                }
                table.maps[table.map_count++] = map;
            }
        }
        for (int e = 0;; ++e) {
            char key[16];
            std::snprintf(key, sizeof key, "enc_%02d", e);
            char* value = nullptr;
            if (config_get_string(config, section, key, &value) != 1) break;
            if (e == kWmMaxEntries) {
                // Cleared before wm_fatal, because with a hook set that call comes back and the
                // pointer must not outlive this load.
                g_loading = nullptr;
                wm_fatal("\nwmConfigInit::Error: Encounter Table: Too many table indexes!!");
                return -1;
            }
            // The slot is counted before the outcome of the parsing is known, and parse_entry
            // reports none. An entry read in part keeps its place, so entry numbers stay equal to
            // the enc_NN numbers that the message numbers are built on.
            parse_entry(value, &table.entries[table.entry_count++]);
        }
    }
    g_loading = nullptr;
    return 0;
}

// Gives the first table whose lookup name matches regardless of case; *out is -1 when there is
// none.
int wm_find_table_by_name(const char* name, int* out) {
    for (size_t i = 0; i < wm_tables.tables.size(); ++i) {
        if (same_folded(wm_tables.tables[i].lookup_name, name)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    *out = -1;
    return -1;
}

// The op numbers are the positions in the ops list of parse_clause. 0 or an unknown number gives
// 0, so a clause without a readable operator does not hold.
int wmCompare(int a, int op, int b) {
    switch (op) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a < b;
    case 4: return a > b;
    default: return 0;
    }
}

// A NULL or empty list holds. Clauses are judged anew on each call, so a list with a rand clause
// can answer differently from one call to the next.
int wmConditionsHold(const WmConditionList* list, const int* critters) {
    if (list == nullptr) return 1;
    int result = 1;
    for (int i = 0; i < list->count && i < kWmMaxConditions; ++i) {
        const WmCondition& c = list->conditions[i];
        int truth = 1;
        switch (c.kind) {
        case kWmCondGlobal: truth = wmCompare(game_get_global_var(c.param), c.op, c.value); break;
        case kWmCondCritters:
            // Without a critter count, as when wmPickEncounter weighs whole entries, a clause on
            // the number of critters counts as true. The count is known only once
            // wmSetupCritterObjs places a group.
            truth = critters != nullptr ? wmCompare(*critters, c.op, c.value) : 1;
            break;
        // The draw runs from 0 to 100 with both ends included, so rand(30) holds for 31 of the 101
        // values, and rand(0) still holds for the draw 0.
        case kWmCondRand: truth = roll_random_range(0, 100) <= c.param; break;
        case kWmCondLevel: truth = wmCompare(stat_pc_get(kPcStatLevel), c.op, c.value); break;
        case kWmCondDays:
            // A game day has 864000 ticks, and the division drops the part of the day that has
            // begun.
            truth = wmCompare(static_cast<int>(game_clock_ticks() / 864000u), c.op, c.value);
            break;
        // The clock reads as hours times 100 plus minutes, so 1435 gives hour 14.
        case kWmCondHour: truth = wmCompare(game_clock_hhmm() / 100, c.op, c.value); break;
        default: truth = 1; break;
        }
        if (!truth && i < list->count - 1 && list->joiners[i] == 1) return 0;
        result = truth;
    }
    return result;
}

// ---- Choosing an encounter

void wmPickEncounter() {
    WmState& s = wm_state;
    // Cleared first, so that each early return below leaves the map at -1, which
    // wmRandomEncounterCheck reads as no encounter.
    s.encounter_table = -1;
    s.encounter_entry = -1;
    s.encounter_map = -1;
    int tile_index = -1;
    const WmSubtile* sub = wm_subtile_at(s.x, s.y, &tile_index);
    if (sub == nullptr || !wm_table_ok(sub->table)) return;
    WmEncounterTable& table = wm_tables.tables[static_cast<size_t>(sub->table)];
    int candidates[kWmMaxEntries];
    int count = 0;
    int total = 0;
    for (int e = 0; e < table.entry_count; ++e) {
        const WmEncounterEntry& entry = table.entries[e];
        // A counter of 0 marks an entry that is used up. A negative one has no limit.
        if (entry.counter == 0 || !wmConditionsHold(&entry.conditions, nullptr)) continue;
        candidates[count++] = e;
        total += entry.chance;
    }
    if (count == 0) return;
    int r = roll_random_range(0, total);
    // Luck above 5 (above 3 with the Explorer perk) moves the draw towards the later entries, so
    // their order in the table matters. With chances 40, 30 and 30, a draw of 60 and Luck 7 give
    // 62; less 40 leaves 22, which is under 30, so the second entry is chosen.
    r += stat_value(obj_dude, kStatLuck) - (perk_rank(obj_dude, kPerkExplorer) != 0 ? 3 : 5);
    if (perk_rank(obj_dude, kPerkScout) != 0) r += 1;
    if (perk_rank(obj_dude, kPerkRanger) != 0) r += 1;
    const int difficulty = wm_preference_difficulty();
    if (difficulty == 0) r = std::min(total, r + 5);
    if (difficulty == 2) r = std::max(0, r - 5);
    // The last candidate stands in when the adjusted draw reaches or passes the sum of the
    // chances. A draw below zero falls to the first candidate with a chance of 0 or more.
    int chosen = candidates[count - 1];
    for (int i = 0; i < count; ++i) {
        const int chance = table.entries[candidates[i]].chance;
        if (r < chance) {
            chosen = candidates[i];
            break;
        }
        r -= chance;
    }
    WmEncounterEntry& entry = table.entries[chosen];
    int map = entry.map;
    // The map comes from the entry, else from the table's own list, else from the terrain of the
    // sub-tile. When none gives a valid map, the function returns before the counter is touched.
    if (map == -1) {
        if (table.map_count > 0) {
            map = table.maps[roll_random_range(0, table.map_count - 1)];
        } else if (sub->terrain >= 0 && sub->terrain < static_cast<int>(wm_tables.terrains.size())) {
            const WmTerrain& terrain = wm_tables.terrains[static_cast<size_t>(sub->terrain)];
            if (terrain.map_count > 0) map = terrain.maps[roll_random_range(0, terrain.map_count - 1)];
        }
    }
    if (!wm_map_ok(map)) return;
    // The use is counted at the moment of choice, before the player is asked whether to take the
    // encounter.
    if (entry.counter > 0) --entry.counter;
    s.encounter_table = sub->table;
    s.encounter_entry = chosen;
    s.encounter_map = map;
}

namespace {

// Prints misc.msg 8500 with the experience, only when its one conversion is
// a single %d: the text is data and must not steer the formatting.
void print_experience(int xp) {
    const char* text = message_text(&misc_message_file, 8500);
    if (text == nullptr) return;
    char line[160];
    if (message_format(line, sizeof line, text, "d", xp) != 0) {
        debug_printf("\nWorldMap: Error: Rnd Encounter string is not a single number!");
        return;
    }
    if (std::strlen(text) >= 110) {
        debug_printf("WorldMap: Error: Rnd Encounter string too long!");
        return;
    }
    monitor_print(line);
}

bool player_carries_sensor() {
    Object* item = inven_find_pid(obj_dude, kPidMotionSensor);
    // The owner test accepts only a sensor held by the player directly, not one that has another
    // object as its owner.
    return item != nullptr && item->owner == obj_dude;
}

// The special encounter's area comes to the party, as a car with no fuel
// would, with its own circle size.
void move_area_to_party(int area) {
    if (!wm_area_ok(area)) return;
    WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    int mw = 0;
    int mh = 0;
    wm_party_marker_size(&mw, &mh);
    int cw = 0;
    int ch = 0;
    wm_circle_size(record.size, &cw, &ch);
    wmAreaSetPosition(area, wm_state.x + mw / 2 + cw / 2, wm_state.y + mh / 2 + ch / 2);
    // A lock_state of 1 keeps the area's start state as it is; the area is moved all the same.
    if (record.lock_state != 1) record.start_state = 1;
}

}  // namespace

// Runs the cheap refusals first, then the one-time special map, then the chance roll. Only after a
// hit does it choose an entry, blink the marker and settle whether the player may decline. On 1
// after a normal encounter, wm_state holds the table, entry and map that wmSetupRandomEncounter
// reads later.
int wmRandomEncounterCheck() {
    WmState& s = wm_state;
    const uint32_t now = timer_get_ticks();
    if (timer_elapsed_between(now, s.last_check_ms) < kCheckIntervalMs) return 0;
    // Stamped before the other tests, so a refusal further down also uses up the interval and the
    // next try comes 1500 ms later at the earliest.
    s.last_check_ms = now;
    if (std::abs(s.x - s.last_encounter_x) < 3 || std::abs(s.y - s.last_encounter_y) < 3) return 0;
    if (wmAreaAt(s.x, s.y) != -1) return 0;
    int tile_index = -1;
    WmSubtile* sub = wm_subtile_at(s.x, s.y, &tile_index);
    if (sub == nullptr) return 0;
    // The days are whole days and the test is "greater than", so this first applies when 36 days
    // are full. The flag is set before the map loads, so the visit is not repeated even if the
    // load fails.
    if (s.special_done == 0 && game_clock_ticks() / 864000u > kSpecialDays) {
        s.special_done = 1;
        // With no encounter map set, wmSetupRandomEncounter returns at once and places no critters
        // on the special map.
        s.encounter_map = -1;
        if (s.in_car) {
            int area = -1;
            wmFindAreaOfMap(kSpecialMap, &area);
            s.car_area = area;
        }
        return wm_screen_load_map(kSpecialMap) ? 1 : 0;
    }
    const int time = wm_time_of_day();
    const int level = sub->frequency[time];
    int p = level >= 0 && level < kWmFrequencyCount ? wm_tables.frequencies[level] : 0;
    // Chances of 0 and 100 are left alone by the difficulty. The division is in whole numbers: 30
    // becomes 28 or 32, and a chance below 15 does not change.
    if (p > 0 && p < 100) {
        const int difficulty = wm_preference_difficulty();
        if (difficulty == 0) p -= p / 15;
        if (difficulty == 2) p += p / 15;
    }
    const int roll = roll_random_range(0, 100);
    // The roll has 101 values, so a chance of 0 never hits, and a chance of 100 misses only on a
    // roll of 100.
    if (roll >= p) return 0;

    wmPickEncounter();
    if (s.encounter_map == -1) return 0;
    s.pending = 1;
    s.blink = 0;
    int bound = 1;
    const WmEncounterEntry& entry =
        wm_tables.tables[static_cast<size_t>(s.encounter_table)].entries[s.encounter_entry];
    if ((entry.flags & kWmEntrySpecial) != 0) {
        s.blink = 2;
        bound = 3;
        int area = -1;
        if (wmFindAreaOfMap(s.encounter_map, &area) == 0) move_area_to_party(area);
    }
    for (int i = 0; i < 7; ++i) {
        // Switches between two values that add up to bound: 1 and 0 for a normal encounter, 1 and
        // 2 for a special one. Seven rounds of 200 ms end on 1 in both cases.
        s.blink = bound - s.blink;
        wm_screen_redraw();
        timer_busy_wait(kBlinkWaitMs);
    }

    int ask = 0;
    if (s.in_car) {
        if (time == 0) p -= 40;
        else if (time == 1) p -= 30;
    }
    // On foot this is true here, since the roll has already hit, so noticing the encounter takes
    // the skill test. In the car the lowered chance may fall to the roll or below: 50 becomes 10
    // against a roll of 20, and the player may choose without a test.
    if (p > roll) {
        int skill = partyMemberHighestSkillValue(kSkillOutdoorsman);
        if (player_carries_sensor()) skill += 20;
        // The cap comes before the tile's modifier is added. A skill of 80 with the sensor is 100,
        // capped to 95; a modifier of -10 leaves 85, so draws of 1 to 84 succeed and bring 100 -
        // 95 + 10 = 15 experience.
        skill = std::min(skill, 95);
        const int e = wm_tables.tiles[static_cast<size_t>(tile_index)].encounter_difficulty;
        debug_printf("\nEncounter Difficulty Mod: %d", e);
        if (roll_random_range(1, 100) < skill + e) {
            ask = 1;
            // At 100 or more the reward would be zero or negative, so none is given.
            if (skill + e < 100) {
                const int xp = 100 - skill - e;
                print_experience(xp);
                debug_printf("WorldMap: Giving Player [%d] Experience For Catching Rnd Encounter!", xp);
                stat_pc_gain_experience(xp);
            }
        }
    } else {
        ask = 1;
    }
    // Noted whether the encounter is then taken or declined, so that the next one is measured from
    // here in both cases.
    s.last_encounter_x = s.x;
    s.last_encounter_y = s.y;
    if (!ask) return 1;
    const char* title = wmMessageText(2999);
    // Each table has a block of 50 messages: table 2, entry 7 reads number 3107.
    // wmSetupRandomEncounter builds the same number, so the two must change together.
    const char* body = wmMessageText(3000 + 50 * s.encounter_table + s.encounter_entry);
    const char* lines[] = {body != nullptr ? body : ""};
    const int colour = color_rgb555_to_index(kWmDialogTextRgb);
    if (dialog_out(title != nullptr ? title : "", lines, 1, 169, 116, colour, nullptr, colour,
                   kDialogOutLarge | kDialogOutYesNo) == 1) {
        return 1;
    }
    // Declined: the whole choice is wiped, so that wmSetupRandomEncounter finds no encounter to
    // build on a map entered later.
    s.pending = 0;
    s.encounter_map = -1;
    s.encounter_table = -1;
    s.encounter_entry = -1;
    return 0;
}

// ---- Placing the critters

namespace {

// One arm of a formation: the way it faces, the tile it has reached, and the turn added to the
// direction for each step. Turns of 1 and 5 are mirror images, since 5 is one step back among six
// directions.
struct FormationLine {
    int direction;
    int tile;
    int turn;
};

// The progress of one placement. attempts counts failed tries as well as good ones, next_line
// tells which arm grows next, and centre keeps the starting tile for the distance limit.
struct Formation {
    FormationLine lines[2];
    int next_line;
    int attempts;
    int centre;
};

// Shared by formation_start and wmSetupRndNextTileNum. It must be started afresh for each group of
// critters, or tiles and attempts of the group before carry over.
Formation g_formation;

int player_tile() { return obj_dude != nullptr ? obj_dude->tile : -1; }

void formation_start(const WmEncounterType& type) {
    g_formation = {};
    g_formation.lines[0] = {0, -1, 1};
    g_formation.lines[1] = {0, -1, 5};
    const int dude = player_tile();
    // Surrounding works round the player from a random first direction. The other formations begin
    // at a random start point of the current map, or at the player's tile when the map lists none,
    // and face the player.
    if (type.formation == kWmSurrounding) {
        g_formation.lines[0].tile = dude;
        g_formation.lines[0].direction = roll_random_range(0, 5);
    } else {
        int start = dude;
        const int map = map_get_current_index();
        if (wm_map_ok(map)) {
            const WmMapInfo& info = wm_tables.maps[static_cast<size_t>(map)];
            if (info.start_point_count > 0) {
                start = info.start_points[roll_random_range(0, info.start_point_count - 1)].tile;
            }
        }
        for (FormationLine& line : g_formation.lines) {
            line.tile = start;
            line.direction = tile_direction_to(start, dude);
        }
    }
    g_formation.centre = g_formation.lines[0].tile;
}

// Brings any direction into 0 to 5 before stepping: 8 becomes 2, and -1 becomes 5.
int step(int tile, int direction, int count) {
    return tile_step_in_direction(tile, ((direction % 6) + 6) % 6, count);
}

}  // namespace

// Gives the next free tile of the formation, trying on until one passes wmEvalTileNum or a limit
// is reached. formation_start must have run first. The state moves on with each try, so successive
// calls spread the critters out.
int wmSetupRndNextTileNum(const WmEncounterType* type, const WmEncounterCritter* row, int* out) {
    if (type == nullptr || row == nullptr || out == nullptr) return -1;
    const int dude = player_tile();
    for (;;) {
        int tile = -1;
        FormationLine* line = &g_formation.lines[g_formation.next_line];
        switch (type->formation) {
        case kWmSurrounding: {
            FormationLine& l0 = g_formation.lines[0];
            line = &l0;
            int d = row->distance;
            if (d == 0) {
                // A row without a distance uses the player's Perception, give or take 2, so a
                // keener player meets the critters further off.
                d = stat_value(obj_dude, kStatPerception) + roll_random_range(-2, 2);
                if (perk_rank(obj_dude, kPerkCautiousNature) != 0) d += 3;
            }
            d = std::max(d, 0);
            // A tile named in the row takes the place of the point d steps from the player. Either
            // is then scattered by up to d / 2 steps in a random direction: with d = 8, by 0 to 4.
            const int base = row->tile != -1 ? row->tile : step(dude, l0.direction, d);
            l0.direction = (l0.direction + 1) % 6;
            // The two draws in a fixed order: as arguments of one call they
            // would come in the order the compiler picks.
            const int count = roll_random_range(0, d / 2);
            const int turn = roll_random_range(0, 5);
            tile = step(base, l0.direction + turn, count);
            break;
        }
        case kWmStraightLine:
        case kWmDoubleLine:
            // The first try takes the starting tile itself. After that the two arms grow in turn,
            // each by two moves: facing 0, one arm goes in directions 1 and 2, the other in 5 and
            // 4.
            if (g_formation.attempts > 0) {
                line->tile = step(line->tile, line->direction + line->turn, type->spacing);
                line->tile = step(line->tile, line->direction + 2 * line->turn, type->spacing);
                g_formation.next_line = 1 - g_formation.next_line;
            }
            tile = line->tile;
            break;
        case kWmWedge:
            // One move to either side of the facing direction: facing 0, the arms run in
            // directions 1 and 5, forward past the starting tile.
            if (g_formation.attempts > 0) {
                line->tile = step(line->tile, line->direction + line->turn, type->spacing);
                g_formation.next_line = 1 - g_formation.next_line;
            }
            tile = line->tile;
            break;
        case kWmCone:
            if (g_formation.attempts > 0) {
                // The extra 3 turns the arms about: facing 0, they run in directions 4 and 2, so
                // the formation opens away from the player.
                line->tile = step(line->tile, line->direction + line->turn + 3, type->spacing);
                g_formation.next_line = 1 - g_formation.next_line;
            }
            tile = line->tile;
            break;
        case kWmHuddle: {
            FormationLine& l0 = g_formation.lines[0];
            line = &l0;
            // Turning by one before each step makes the tiles go round in a ring of six. Unlike
            // the lines, this moves before the first try.
            l0.direction = (l0.direction + 1) % 6;
            l0.tile = step(l0.tile, l0.direction, type->spacing);
            tile = l0.tile;
            break;
        }
        default: return -1;
        }
        ++g_formation.attempts;
        if (tile >= 0 && wmEvalTileNum(tile) == 1) {
            debug_printf("\nwmSetupRndNextTileNum:TileNum: %d", tile);
            *out = tile;
            return 0;
        }
        debug_printf("\nWARNING: EVAL-TILE-NUM FAILED!");
        // The attempts run over the whole group, not per critter. Once 26 are used, each later
        // call gets a single try before it gives up. For surrounding the tile compared is the
        // centre itself, so only the count of attempts limits it.
        if (tile_hex_distance(g_formation.centre, line->tile) > kMaxFormationDistance ||
            g_formation.attempts >= kMaxTileAttempts) {
            return -1;
        }
    }
}

// The player's own tile is no place for another: no path leads to it.
int wmEvalTileNum(int tile) {
    // Tile numbers run from 0 to 39999. Without a player there is no place to measure a path from,
    // so no tile is accepted.
    if (obj_dude == nullptr || tile < 0 || tile >= 40000 || tile == obj_dude->tile) return 0;
    if (obj_blocking_at(obj_dude, tile, obj_dude->elevation) != nullptr) return 0;
    // The tile must be reachable on foot from the player, so no critter is put behind a wall
    // without a way round.
    return anim_find_path(obj_dude, obj_dude->tile, tile, nullptr, 0) > 0 ? 1 : 0;
}

// Creates one group of about n critters by the rows of its type. *out gets the first critter made,
// which stands for the group when a fight is set up, or NULL when none was. On -1, objects already
// created stay on the map.
int wmSetupCritterObjs(int type_index, Object** out, int n) {
    if (type_index == -1) return 0;
    if (out == nullptr) return -1;
    *out = nullptr;
    if (type_index < 0 || type_index >= static_cast<int>(wm_tables.types.size())) return -1;
    const WmEncounterType& type = wm_tables.types[static_cast<size_t>(type_index)];
    const char* formation = type.formation >= 0 && type.formation < 6 ? kFormationWords[type.formation] : "";
    debug_printf("\nwmSetupCritterObjs: typeIdx: %d, Formation: %s", type_index, formation);
    if (type.formation < 0 || type.formation > 5) {
        debug_printf("\nERROR: wmSetupCritterObjs: invalid Formation Type!");
        return -1;
    }
    formation_start(type);
    for (int r = 0; r < type.row_count; ++r) {
        const WmEncounterCritter& row = type.rows[r];
        // The rolled size of the group is passed on, so rows can depend on it through
        // enctr(num_critters).
        if (row.pid == -1 || !wmConditionsHold(&row.conditions, &n)) continue;
        int count = row.ratio_mode == 0 ? n * row.ratio / 100 : 1;
        // Each row that applies tries at least one critter: 30 percent of 2 is 0 and is raised to
        // 1. The rows together can thus exceed n.
        count = std::max(count, 1);
        for (int i = 0; i < count; ++i) {
            int tile = -1;
            if (wmSetupRndNextTileNum(&type, &row, &tile) == -1) {
                debug_printf("\nERROR: wmSetupCritterObjs: wmSetupRndNextTileNum:");
                // A critter without a free tile is left out and the rest go on, unlike a failed
                // creation, which ends the whole setup.
                continue;
            }
            Object* critter = nullptr;
            if (obj_create_from_pid(&critter, row.pid) == -1 || critter == nullptr) return -1;
            if (*out == nullptr && pid_type(row.pid) == kPidTypeCritter) *out = critter;
            if (row.team != -1 && pid_type(row.pid) == kPidTypeCritter) critter->data.critter.combat.team = row.team;
            if (row.script != -1) {
                // A script the new critter already has is removed first, so that the row's script
                // replaces it. Script numbers in the rows count from 1, hence the minus one below.
                if (critter->script_id != -1) {
                    scr_remove(critter->script_id);
                    critter->script_id = -1;
                }
                obj_create_script(critter, kScriptTypeCritter, row.script - 1);
            }
            if (type.formation == kWmSurrounding) {
                obj_place_near(critter, tile, 0, 0);
            } else {
                obj_move_to_tile(critter, tile, map_elevation, nullptr);
            }
            obj_set_rotation(critter, tile_direction_to(tile, player_tile()), nullptr);
            for (int k = 0; k < row.item_count; ++k) {
                const WmEncounterItem& want = row.items[k];
                int quantity = want.min == want.max ? want.max : roll_random_range(want.min, want.max);
                // A range that begins at 0 may draw nothing; the check comes before the item is
                // created, so none is left without an owner.
                if (quantity <= 0) continue;
                Object* item = nullptr;
                if (obj_create_from_pid(&item, want.pid) == -1 || item == nullptr) return -1;
                if (want.pid == kPidMoneyItem && perk_rank(obj_dude, kPerkFortuneFinder) != 0) quantity *= 2;
                if (item_add(critter, item, quantity) == -1) return -1;
                obj_unlink_from_tile(item, nullptr);
                // Wielding comes after item_add, when the item is in the inventory. A failure is
                // only logged, and the critter keeps the item.
                if (want.wielded && inven_wield(critter, item, 1) == -1) {
                    debug_printf("\nERROR: wmSetupCritterObjs: Inven Wield Failed: %d on %s: Critter Fid: %d",
                                 item->pid, critter_display_name(critter), critter->fid);
                }
            }
            // Killed last, once it is placed, turned and equipped, so the body holds its items.
            if ((row.flags & kWmCritterDead) != 0) critter_kill(critter, -1, 0);
        }
    }
    return 0;
}

// Builds the encounter that wmRandomEncounterCheck left in wm_state, on the map now loaded. With
// no encounter chosen it returns 0 and does nothing.
int wmSetupRandomEncounter() {
    WmState& s = wm_state;
    if (s.encounter_map == -1 || !wm_table_ok(s.encounter_table)) return 0;
    const WmEncounterTable& table = wm_tables.tables[static_cast<size_t>(s.encounter_table)];
    if (s.encounter_entry < 0 || s.encounter_entry >= table.entry_count) return 0;
    const WmEncounterEntry& entry = table.entries[s.encounter_entry];
    const char* first = wmMessageText(2998);
    if (first != nullptr) monitor_print(first);
    const char* second = wmMessageText(3000 + 50 * s.encounter_table + s.encounter_entry);
    if (second != nullptr) monitor_print(second);
    if (entry.scenery < 0 || entry.scenery > 3) {
        debug_printf("\nERROR: wmSetupRandomEncounter: invalid Scenery Type!");
        return -1;
    }
    debug_printf("\nwmSetupRandomEncounter: Scenery Type: %s", kSceneryWords[entry.scenery]);
    const int difficulty = wm_preference_difficulty();
    Object* previous = nullptr;
    int previous_action = 0;
    for (int g = 0; g < entry.group_count; ++g) {
        const WmEncounterGroup& group = entry.groups[g];
        int n = roll_random_range(group.min, group.max);
        // For a range of 2 to 4, a draw of 3 on difficulty 0 gives 2, as the group does not shrink
        // below its minimum. A draw of 4 on difficulty 2 with more than two active party members
        // gives 8, above the range.
        if (difficulty == 0) n = std::max(group.min, n - 2);
        if (difficulty == 2) n += 2;
        if (partyMemberCountActive() > 2) n += 2;
        Object* critter = previous;
        if (n != 0 && group.type != -1) {
            Object* made = nullptr;
            if (wmSetupCritterObjs(group.type, &made, n) == -1) {
                scripts_post_worldmap_request();
                return -1;
            }
            critter = made;
        }
        // A fight needs two different groups that each produced a critter, and is not requested
        // while combat already runs.
        if (g > 0 && previous != nullptr && critter != nullptr && critter != previous &&
            (combat_state & kCombatStateRunning) == 0) {
            CombatRequest request = {};
            request.min_damage = 0;
            request.max_damage = 500;
            request.apply_flags = 0;
            if (previous_action == 1) {
                previous->data.critter.combat.who_hit_me = obj_handle(obj_dude);
                combatai_setup_encounter_fight(obj_dude, previous);
                request.attacker = previous;
                request.defender = obj_dude;
                scripts_post_combat_request_exclusive(&request);
            } else if (previous_action == 2) {
                // Each side's first critter is marked as hit by the other, so both have an
                // opponent when the requested combat begins.
                previous->data.critter.combat.who_hit_me = obj_handle(critter);
                critter->data.critter.combat.who_hit_me = obj_handle(previous);
                combatai_setup_encounter_fight(critter, previous);
                request.attacker = previous;
                request.defender = critter;
                scripts_post_combat_request_exclusive(&request);
            }
        }
        previous = critter;
        // The action word stands behind the earlier group, so it is kept for the next pass, when
        // the critter of the group it is aimed at exists.
        previous_action = group.action;
    }
    return 0;
}
