/*
 * Turns prototype records made in memory into prototype files under the current folder and has the
 * prototype module read them back. The records gather in a map kept for the whole process, and
 * adding one rewrites the complete file tree from that map. The first add also starts the stat,
 * perk and prototype modules, while later adds only drop the cached prototypes. Because this state
 * outlives a single test, proto_fixture_clear has to run at the end of a test, or its records turn
 * up in the next one's files.
 */
#include "tests/support/proto_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <map>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/stat.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/protofile.h"

namespace {

struct Added {
    Proto record;
    std::string name;
    std::string description;
};

std::map<int, Added> g_added;
std::map<int, std::string> g_main_messages;
// Set once proto_init has succeeded; it decides whether an add starts the module or clears its
// cache, and whether there is anything to stop.
bool g_started = false;

// The writer's description of a record: every field by the name the writer
// gives it, in the writer's own file order.
ProtoFileDesc desc_of(const Added& added) {
    const Proto& r = added.record;
    ProtoFileDesc s;
    // The pid, message and art ids are read through the item member for every type, which relies
    // on all kinds of record beginning with the same fields.
    s.type = pid_type(r.item.pid);
    s.index = r.item.pid & kPidIndexMask;
    s.name = added.name;
    s.description = added.description;
    std::map<std::string, int64_t>& v = s.values;
    v["message_id"] = r.item.message_id;
    v["fid"] = r.item.fid;
    switch (s.type) {
        // Tiles leave early because they carry no light values and keep flags and script in
        // members of their own.
        case kPidTypeTile:
            v["flags"] = r.tile.flags;
            v["action_flags"] = r.tile.action_flags;
            v["script"] = r.tile.script_index;
            v["material"] = r.tile.material;
            return s;
        default:
            v["light_radius"] = r.item.light_radius;
            v["light_intensity"] = r.item.light_intensity;
            v["flags"] = r.item.flags;
            v["action_flags"] = r.item.action_flags;
            if (s.type != kPidTypeMisc) v["script"] = r.item.script_index;
            break;
    }
    if (s.type == kPidTypeItem || s.type == kPidTypeScenery) {
        const bool item = s.type == kPidTypeItem;
        s.subtype = item ? r.item.type : r.scenery.type;
        const int32_t* words = item ? r.item.data.words : r.scenery.data.words;
        v["material"] = item ? r.item.material : r.scenery.material;
        // The cast keeps the code within 0 to 255, so a byte of 0xFF is stored as 255 and not
        // sign-extended to -1.
        v["sound"] = static_cast<unsigned char>(item ? r.item.sound_code : r.scenery.sound_code);
        if (item) {
            v["size"] = r.item.size;
            v["weight"] = r.item.weight;
            v["cost"] = r.item.cost;
            v["inventory_fid"] = r.item.inventory_fid;
        }
        // The subtype words follow the sound byte in the writer's order.
        std::vector<ProtoFileField> fields = protofile_fields(s.type, s.subtype);
        size_t first = 0;
        while (first < fields.size() && fields[first].name != "sound") first++;
        // Only the wider fields use up a word; a one-byte field takes the weapon sound code and
        // leaves w alone. With a wide, a one-byte and a wide field after the sound, the values are
        // words[0], the sound code and words[1].
        for (size_t i = first + 1, w = 0; i < fields.size(); i++) {
            if (fields[i].bytes == 1) {
                v[fields[i].name] = static_cast<unsigned char>(r.item.data.weapon.sound_code);
            } else {
                v[fields[i].name] = words[w++];
            }
        }
    } else if (s.type == kPidTypeCritter) {
        const CritterProto& c = r.critter;
        v["head_fid"] = c.head_fid;
        v["ai_packet"] = c.ai_packet;
        v["team"] = c.team;
        v["critter_flags"] = c.data.flags;
        for (int i = 0; i < kCritterDataStats; i++) {
            v["base" + std::to_string(i)] = c.data.base_stats[i];
            v["bonus" + std::to_string(i)] = c.data.bonus_stats[i];
        }
        for (int i = 0; i < kCritterDataSkills; i++) v["skill" + std::to_string(i)] = c.data.skills[i];
        v["body_type"] = c.data.body_type;
        v["kill_experience"] = c.data.experience;
        v["kill_type"] = c.data.kill_type;
        v["damage_type"] = c.data.damage_type;
    } else if (s.type == kPidTypeWall) {
        v["material"] = r.wall.material;
    }
    return s;
}

}  // namespace

// Zeroes the whole record first, then sets to -1 the ids for which 0 would be a real value.
Proto proto_fixture_record(int pid, int fid) {
    Proto record;
    std::memset(&record, 0, sizeof record);
    record.item.pid = pid;
    record.item.message_id = -1;
    record.item.fid = fid;
    switch (pid_type(pid)) {
        case kPidTypeItem: record.item.script_index = -1; break;
        case kPidTypeCritter:
            record.critter.script_index = -1;
            record.critter.head_fid = -1;
            break;
        case kPidTypeScenery: record.scenery.script_index = -1; break;
        case kPidTypeWall: record.wall.script_index = -1; break;
        case kPidTypeTile: record.tile.script_index = -1; break;
        default: break;
    }
    return record;
}

// Replaces the whole earlier set; nothing reaches the disk until the next proto_fixture_add.
void proto_fixture_main_messages(const std::map<int, std::string>& messages) { g_main_messages = messages; }

void proto_fixture_add(const Proto& record, const std::string& name, const std::string& description) {
    g_added[record.item.pid] = {record, name, description};
    ProtoFileTree tree;
    tree.main_messages = g_main_messages;
    // Every write covers all records so far, in ascending pid order, so earlier prototypes stay in
    // the lists.
    for (const auto& [pid, added] : g_added) tree.protos.push_back(desc_of(added));
    std::string error;
    ASSERT_EQ(protofile_write_tree(".", tree, &error), 0) << error;
    if (g_started) {
        proto_cache_clear_all();
    } else {
        // The module reads where changed prototypes go and the language of
        // its message files; a test's configuration may hold neither.
        char* value;
        // Values the test has already configured are kept; only absent ones get a default.
        if (!config_get_string(&game_config, "system", "master_patches", &value)) {
            config_set_string(&game_config, "system", "master_patches", "data");
        }
        if (!config_get_string(&game_config, "system", "language", &value)) {
            config_set_string(&game_config, "system", "language", tree.language.c_str());
        }
        // Must come before proto_init, which asks the stat and perk modules for names.
        proto_fixture_rules_texts(tree.language);
        ASSERT_EQ(proto_init(), 0);
        g_started = true;
    }
}

void proto_fixture_rules_texts(const std::string& language) {
    const std::string folder = "text/" + language + "/game";
    std::string stats;
    // Stat names are numbered from 100 and perk names from 101, so stat 0 becomes {100}{}{stat}
    // and perk 0 becomes {101}{}{perk}.
    for (int stat = 0; stat < kStatCount; stat++) stats += "{" + std::to_string(100 + stat) + "}{}{stat}\n";
    std::string perks;
    for (int perk = 0; perk < kPerkCount; perk++) perks += "{" + std::to_string(101 + perk) + "}{}{perk}\n";
    hostfile_make_dirs(folder);
    ASSERT_TRUE(hostfile_write((folder + "/stat.msg").c_str(), std::vector<uint8_t>(stats.begin(), stats.end())));
    ASSERT_TRUE(hostfile_write((folder + "/perk.msg").c_str(), std::vector<uint8_t>(perks.begin(), perks.end())));
    // The modules start only after both files exist, since they load their texts from them.
    ASSERT_EQ(stat_init(), 0);
    ASSERT_EQ(perk_init(), 0);
}

void proto_fixture_rules_texts_stop() {
    perk_exit();
    stat_exit();
}

// Safe to call when nothing was added: the maps are emptied and no module is stopped. Otherwise
// the prototype module goes first, as it was started last.
void proto_fixture_clear() {
    g_added.clear();
    g_main_messages.clear();
    if (g_started) {
        proto_exit();
        proto_fixture_rules_texts_stop();
    }
    g_started = false;
}
