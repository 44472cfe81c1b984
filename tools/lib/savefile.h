// Writes saved games with no help from the game's own code: a SAVE.DAT
// (the header with every field settable, then the blocks in file order) and
// a slot folder around it with the compressed copies a slot holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum {
    kSaveFileHeaderSize = 30051,
    kSaveFileThumbnailSize = 224 * 133,
};

struct SaveFileDesc {
    // Texts are written zero-filled to their field's size; one as long as
    // its field is written without a zero.
    std::string signature = "DUNMARL SAVE FILE";  // 24 bytes
    uint16_t version_major = 1;
    uint16_t version_minor = 2;
    char version_letter = 'R';
    std::string character_name;  // 32 bytes
    std::string comment;         // 30 bytes
    uint16_t real_day = 1, real_month = 1, real_year = 2000;
    int32_t real_time = 0;  // hour plus minute, as the game stores it
    uint16_t game_month = 1, game_day = 1, game_year = 2241;
    uint32_t game_time = 0;
    uint16_t elevation = 0;
    uint16_t map = 0;
    std::string map_file_name;  // 16 bytes, the saved map's ".sav" name
    std::vector<uint8_t> thumbnail;  // empty: zeros; else kSaveFileThumbnailSize bytes

    // Block 1, the player's combat id.
    int32_t player_cid = -1;
    // Blocks 2 and 4, the game's global variables (no count in front).
    std::vector<int32_t> global_vars;
    // Block 3: the count (the names' count unless set), each name with its
    // zero byte, then the automap database's length.
    std::vector<std::string> map_names;
    std::optional<int32_t> map_count;
    int32_t automap_length = 0;
    // The blocks after block 4, as bytes.
    std::vector<uint8_t> rest;
};

// The whole file; false (with the reason) when a text is longer than its
// field or the thumbnail has the wrong size.
bool savefile_build(const SaveFileDesc& desc, std::vector<uint8_t>* out, std::string* error);

// A slot folder: SAVE.DAT, each file gzip-compressed under its name (the
// maps' ".SAV" copies, "AUTOMAP.SAV"), and the proto folders a save makes.
struct SaveSlotDesc {
    int slot = 1;  // 1-10: "SLOT01" to "SLOT10"
    SaveFileDesc save;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// The slot's folder under save_root ("<save_root>/SAVEGAME/SLOTnn").
std::string savefile_slot_dir(const std::string& save_root, int slot);
// Writes the slot under save_root (made as needed): 0, or -1 with the reason.
int savefile_write_slot(const std::string& save_root, const SaveSlotDesc& desc, std::string* error = nullptr);
// The bytes as a gzip stream (deflate at the default level); empty on failure.
std::vector<uint8_t> savefile_gzip(const std::vector<uint8_t>& bytes);

// Block 11, the combat state. With bit 0 of flags clear only the flags are
// written. total defaults to the number of combat ids; records default to
// one unnamed record (-1, -1, -1, 0) per combat id.
struct SaveCombatRecord {
    int32_t run_from = -1;
    int32_t target = -1;
    int32_t held_item = -1;
    int32_t spare = 0;
};
struct SaveCombatDesc {
    uint32_t flags = 2;
    int32_t running_animations = 0;
    int32_t free_move = 0;
    int32_t experience = 0;
    int32_t in_sequence = 0;
    int32_t waiting = 0;
    std::optional<int32_t> total;
    int32_t player_cid = 0;
    std::vector<int32_t> cids;
    std::optional<std::vector<SaveCombatRecord>> records;
};
std::vector<uint8_t> savefile_combat_block(const SaveCombatDesc& desc);

// Block 12: one custom AI packet's words, in the block's order.
struct SaveAiPacketDesc {
    int32_t packet_num = 0, max_dist = 0, min_to_hit = 0, min_hp = 0, aggression = 0;
    int32_t hurt_too_much = 0, secondary_freq = 0, called_freq = 0;
    int32_t font = 0, color = 0, outline_color = 0, chance = 0;
    int32_t run_start = 0, run_end = 0, move_start = 0, move_end = 0;
    int32_t attack_start = 0, attack_end = 0, miss_start = 0, miss_end = 0;
    int32_t hit_start[8] = {}, hit_end[8] = {};
    int32_t area_attack_mode = -1, best_weapon = -1, distance = -1, attack_who = -1, chem_use = -1;
    int32_t run_away_mode = -1;
    int32_t chem_primary_desire[3] = {-1, -1, -1};
};
std::vector<uint8_t> savefile_ai_block(const std::vector<SaveAiPacketDesc>& packets);
