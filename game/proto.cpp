/*
 * Serves the shared records, called prototypes, that describe kinds of items, critters, scenery,
 * walls, tiles and misc objects, looked up by pid. proto_ptr is the way in: it searches a block
 * cache kept for each type and, on a miss, takes a file name from the type's list file and reads
 * the record through a table of fields. Saving walks the same tables, and a second table, built
 * for the object at hand, reads and writes the data that placed objects keep for themselves. The
 * player's prototype is a static record outside the cache, set up by proto_dude_init. proto_init
 * has to run before critter records or object data can be initialised. A new prototype goes
 * through proto_new, then proto_list_append, then proto_save_pid, because saving looks up the file
 * name in the list.
 */
#include "game/proto.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/editor.h"
#include "game/gconfig.h"
#include "game/gmovie.h"
#include "game/inven.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "platform/plat_file.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"
#include "plib/xfile.h"

namespace {

// One link of a type's cache. Blocks are filled in order, so each block before the last one is
// full; cached_count and proto_remove rely on this. The block owns the records it points to, and
// free_block releases both.
struct ProtoCacheBlock {
    Proto* entries[kProtoCacheBlockSize];
    int count;
    ProtoCacheBlock* next;
};

// The cache chain and the numbering of one type. Both block pointers are null when nothing is
// cached, and blocks is then 0.
struct ProtoTypeInfo {
    ProtoCacheBlock* first;
    ProtoCacheBlock* last;
    int blocks;
    // The index the next new prototype gets, one more than the number of lines in the list file.
    // It belongs to the numbering and not to the cache, so emptying the cache leaves it alone.
    int next_index;
};

ProtoTypeInfo g_types[kProtoTypeCount];
// Gates proto_critter_init and proto_init_object_data, which fail until proto_init or proto_reset
// has counted the lists.
bool g_initialised = false;
// Set once proto_dude_init has run through. From then on a further run releases the player's old
// inventory before the object's data is wiped.
bool g_dude_initialised = false;

// The player's prototype is the module's own, found by pid without a file.
Proto g_dude_proto = [] {
    // Filled during static initialisation, so the record has usable values before proto_init runs.
    // The fid is put together by hand here: the art type in the bits from 24 up, the list index in
    // the low bits.
    Proto p;
    std::memset(&p, 0, sizeof p);
    p.critter.pid = kPidPlayer;
    p.critter.message_id = -1;
    p.critter.fid = (kArtTypeCritters << 24) | 1;
    p.critter.flags = kObjectLightPasses;
    p.critter.script_index = -1;
    p.critter.head_fid = -1;
    return p;
}();
// The critter art list index the player is drawn with.
int g_dude_base_art = -1;

MessageList g_type_messages[kProtoTypeCount];
MessageList g_main_messages;
char g_no_text[] = "";
// Returned where a prototype has no text of its own. It points at g_no_text until proto_init takes
// a message from the main list, and free_message_lists sets it back so that it does not outlive
// that list.
char* g_fallback_text = g_no_text;

// What proto_data_member hands out for a member a type lacks: never an unset
// pointer, and rewritten on every use so that a caller writing through it
// changes nothing that lasts.
int32_t g_zero_word = 0;

// Indexed by pid type, so the order must match the type numbers. The names build the list and
// record paths, and their first four letters build the message file names.
constexpr const char* kTypeFolders[kProtoTypeCount] = {"items", "critters", "scenery",
                                                       "walls", "tiles",    "misc"};
// A stored flag word with this pattern counts as never set and is read as 0 by
// proto_read_object_data.
constexpr uint32_t kUnsetWord = 0xCCCCCCCC;
constexpr int kDudeStatForcedTo100 = 29;
constexpr int kDudeGenderStat = kStatGender;
constexpr int kMovieOfNewLook = 3;
// Stored inventories beyond this are not believed: no container holds that
// many stacks, and the count sizes an allocation.
constexpr int kMaxInventoryCapacity = 10000;

// Guards the tables that are indexed by type. A pid can carry a type number outside them, so
// callers test it before they touch g_types or kTypeFolders.
bool type_ok(int type) { return type >= 0 && type < kProtoTypeCount; }

// ---- File layout tables

// One field of a ".pro" file: where it lands in the record and its width.
struct ProtoField {
    // Byte offset into the Proto union. The width is 1 for a single byte; read_field and
    // write_field treat other widths as a 32-bit word.
    uint16_t offset;
    uint8_t bytes;
};

// Takes offset and width from the struct itself, so a changed member type also changes how many
// bytes the file is expected to hold.
#define PF(T, f) ProtoField{static_cast<uint16_t>(offsetof(T, f)), static_cast<uint8_t>(sizeof(T::f))}
#define PF_AT(T, f, i) ProtoField{static_cast<uint16_t>(offsetof(T, f) + (i) * 4), 4}

// The entries stand in file order, which need not be the order of the struct. The pid must stay
// first, since proto_read_record checks it after the first field, and the type must be here
// because it decides how many data words follow.
constexpr ProtoField kItemFields[] = {
    PF(ItemProto, pid),          PF(ItemProto, message_id),      PF(ItemProto, fid),
    PF(ItemProto, light_radius), PF(ItemProto, light_intensity), PF(ItemProto, flags),
    PF(ItemProto, action_flags), PF(ItemProto, script_index),    PF(ItemProto, type),
    PF(ItemProto, material),     PF(ItemProto, size),            PF(ItemProto, weight),
    PF(ItemProto, cost),         PF(ItemProto, inventory_fid),   PF(ItemProto, sound_code),
};
// Subtype data words in the file, by item subtype.
constexpr int kItemDataWords[] = {18, 2, 17, 16, 6, 3, 1};
// The weapon's sound code is a single byte behind the data words, so it cannot be counted among
// the words and is read and written as a separate last step.
constexpr ProtoField kWeaponSoundField = {
    static_cast<uint16_t>(offsetof(ItemProto, data) + offsetof(WeaponProtoData, sound_code)), 1};

// Only the head of a critter record is listed. The stats and skills behind it go through
// critter_data_from_file and critter_data_to_file.
constexpr ProtoField kCritterFields[] = {
    PF(CritterProto, pid),          PF(CritterProto, message_id),      PF(CritterProto, fid),
    PF(CritterProto, light_radius), PF(CritterProto, light_intensity), PF(CritterProto, flags),
    PF(CritterProto, action_flags), PF(CritterProto, script_index),    PF(CritterProto, head_fid),
    PF(CritterProto, ai_packet),    PF(CritterProto, team),
};

constexpr ProtoField kSceneryFields[] = {
    PF(SceneryProto, pid),          PF(SceneryProto, message_id),      PF(SceneryProto, fid),
    PF(SceneryProto, light_radius), PF(SceneryProto, light_intensity), PF(SceneryProto, flags),
    PF(SceneryProto, action_flags), PF(SceneryProto, script_index),    PF(SceneryProto, type),
    PF(SceneryProto, material),     PF(SceneryProto, sound_code),
};
// Subtype data words in the file, by scenery subtype.
constexpr int kSceneryDataWords[] = {2, 2, 2, 1, 1, 1};

constexpr ProtoField kWallFields[] = {
    PF(WallProto, pid),          PF(WallProto, message_id),      PF(WallProto, fid),
    PF(WallProto, light_radius), PF(WallProto, light_intensity), PF(WallProto, flags),
    PF(WallProto, action_flags), PF(WallProto, script_index),    PF(WallProto, material),
};

// Tiles have no light fields, so the members after fid lie at other offsets than in the other
// types. Code that reads flags through the item view must treat tiles apart, as action_flags_of
// does.
constexpr ProtoField kTileFields[] = {
    PF(TileProto, pid),          PF(TileProto, message_id),   PF(TileProto, fid),
    PF(TileProto, flags),        PF(TileProto, action_flags), PF(TileProto, script_index),
    PF(TileProto, material),
};

// Misc prototypes store no script index, which is why proto_data_member refuses member 8 for them.
constexpr ProtoField kMiscFields[] = {
    PF(MiscProto, pid),   PF(MiscProto, message_id),   PF(MiscProto, fid),
    PF(MiscProto, light_radius), PF(MiscProto, light_intensity), PF(MiscProto, flags),
    PF(MiscProto, action_flags),
};

struct FieldTable {
    const ProtoField* fields;
    int count;
};

// Indexed by pid type, in the same order as kTypeFolders. A new field belongs in the table of its
// type and then takes part in both reading and writing.
constexpr FieldTable kTypeFields[kProtoTypeCount] = {
    {kItemFields, static_cast<int>(std::size(kItemFields))},
    {kCritterFields, static_cast<int>(std::size(kCritterFields))},
    {kSceneryFields, static_cast<int>(std::size(kSceneryFields))},
    {kWallFields, static_cast<int>(std::size(kWallFields))},
    {kTileFields, static_cast<int>(std::size(kTileFields))},
    {kMiscFields, static_cast<int>(std::size(kMiscFields))},
};

// Words are big-endian in the file and in host order in the record. The copy goes through memcpy
// because the target is known only as a byte offset. Returns -1 on a short read and leaves the
// field as it was.
int read_field(XFile* file, unsigned char* record, const ProtoField& field) {
    if (field.bytes == 1) {
        uint8_t v;
        if (db_read_u8(file, &v) == -1) return -1;
        record[field.offset] = v;
        return 0;
    }
    int32_t v;
    if (db_read_i32_be(file, &v) == -1) return -1;
    std::memcpy(record + field.offset, &v, sizeof v);
    return 0;
}

int write_field(XFile* file, const unsigned char* record, const ProtoField& field) {
    if (field.bytes == 1) return db_write_u8(file, record[field.offset]);
    int32_t v;
    std::memcpy(&v, record + field.offset, sizeof v);
    return db_write_i32_be(file, v);
}

int read_words(XFile* file, int32_t* words, int count) {
    for (int i = 0; i < count; i++) {
        if (db_read_i32_be(file, &words[i]) == -1) return -1;
    }
    return 0;
}

// The subtype data after the fields of items and scenery; -1 for a subtype
// whose data has no known layout.
int subtype_words(int type, const Proto* proto) {
    // The subtype has come from a file or an editor, so it is checked against the table before it
    // is used as an index. Types other than items and scenery have no such data and give 0, which
    // is a success and not an error.
    if (type == kPidTypeItem) {
        int subtype = proto->item.type;
        return subtype >= 0 && subtype < static_cast<int>(std::size(kItemDataWords))
                   ? kItemDataWords[subtype]
                   : -1;
    }
    if (type == kPidTypeScenery) {
        int subtype = proto->scenery.type;
        return subtype >= 0 && subtype < static_cast<int>(std::size(kSceneryDataWords))
                   ? kSceneryDataWords[subtype]
                   : -1;
    }
    return 0;
}

// Meaningful for items and scenery. For the other types the pointer is formed as well, but
// subtype_words gives 0 for them and nothing is read through it.
int32_t* subtype_data(int type, Proto* proto) {
    return type == kPidTypeItem ? proto->item.data.words : proto->scenery.data.words;
}

// ---- Lists and paths

bool is_name_end(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == -1; }

// For type 0 this gives proto\items\items.lst. A path that would be cut short is reported as -1
// instead of being opened under a wrong name.
int list_path(char* out, int size, int type) {
    int n = std::snprintf(out, size, "proto\\%s\\%s.lst", kTypeFolders[type], kTypeFolders[type]);
    return n > 0 && n < size ? 0 : -1;
}

int proto_file_path(char* out, int size, int pid) {
    char name[kProtoFileNameSize];
    // This call also rejects a bad type and index 0, so the folder table can be indexed by the
    // pid's type on the next line.
    if (proto_get_file_name(pid, name, sizeof name) == -1) return -1;
    int n = std::snprintf(out, size, "proto\\%s\\%s", kTypeFolders[pid_type(pid)], name);
    return n > 0 && n < size ? 0 : -1;
}

// Lines of the list, a last line without a newline included; -1 when the
// list does not open.
int count_list_lines(int type) {
    char path[kProtoPathSize];
    if (list_path(path, sizeof path, type) == -1) return -1;
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return -1;
    int lines = 0;
    // Starting with a newline makes an empty file count as 0 lines. With the content "a", newline,
    // "b", the loop counts one line, last ends as 'b', and the unfinished line brings the result
    // to 2.
    int last = '\n';
    int c;
    while ((c = db_fgetc(file)) != -1) {
        if (c == '\n') lines++;
        last = c;
    }
    if (last != '\n') lines++;
    db_fclose(file);
    return lines;
}

int count_lists() {
    for (int type = 0; type < kProtoTypeCount; type++) {
        int lines = count_list_lines(type);
        if (lines == -1) {
            debug_printf("\nError: Can't open the prototype list of %s!", kTypeFolders[type]);
            return -1;
        }
        // Indices start at 1, so a list of 5 lines uses 1 to 5 and the next new prototype gets 6.
        g_types[type].next_index = lines + 1;
    }
    return 0;
}

// ---- The cache

int cached_count(const ProtoTypeInfo& info) {
    // Works without a walk because only the last block may be partly filled. Three blocks with 5
    // records in the last make two full blocks plus 5.
    return info.last == nullptr ? 0 : (info.blocks - 1) * kProtoCacheBlockSize + info.last->count;
}

// Releases the records along with the block, so pointers that proto_ptr handed out for them are no
// longer valid.
void free_block(ProtoCacheBlock* block) {
    for (int i = 0; i < block->count; i++) internal_free(block->entries[i]);
    internal_free(block);
}

void clear_type(ProtoTypeInfo& info) {
    ProtoCacheBlock* block = info.first;
    while (block != nullptr) {
        // The link is read before the block is freed, since it lives inside that block.
        ProtoCacheBlock* next = block->next;
        free_block(block);
        block = next;
    }
    info.first = info.last = nullptr;
    info.blocks = 0;
}

// Drops a whole block and not a single record, which keeps the rule that blocks before the last
// are full. Pointers into the dropped block die with it, so a caller should not hold a prototype
// across lookups of other pids of the same type. Changes that were not saved are lost too.
void evict_oldest_block(ProtoTypeInfo& info) {
    ProtoCacheBlock* oldest = info.first;
    if (oldest == nullptr) return;
    info.first = oldest->next;
    if (info.first == nullptr) info.last = nullptr;
    info.blocks--;
    free_block(oldest);
}

// The pid is read through the item view for each type, which works because it is the first of the
// leading fields that the types share. A record whose pid is altered in place can no longer be
// found under its old one.
Proto* find_cached(const ProtoTypeInfo& info, int pid) {
    for (ProtoCacheBlock* block = info.first; block != nullptr; block = block->next) {
        for (int i = 0; i < block->count; i++) {
            if (block->entries[i]->item.pid == pid) return block->entries[i];
        }
    }
    return nullptr;
}

// Appends a record to the end of the type's cache: 0 or -1.
int cache_append(ProtoTypeInfo& info, Proto* record) {
    // A new block is started when there is none or the last is full. On success the cache owns the
    // record; on -1 it stays with the caller, and both proto_load and proto_new free it.
    // Duplicates are not looked for, so the caller must know that the pid is not cached yet.
    if (info.last == nullptr || info.last->count == kProtoCacheBlockSize) {
        auto* block = static_cast<ProtoCacheBlock*>(internal_malloc(sizeof(ProtoCacheBlock)));
        if (block == nullptr) return -1;
        // Zeroing sets count to 0 and next to null, which marks the block as the empty end of the
        // chain.
        std::memset(block, 0, sizeof *block);
        if (info.last == nullptr) {
            info.first = block;
        } else {
            info.last->next = block;
        }
        info.last = block;
        info.blocks++;
    }
    info.last->entries[info.last->count++] = record;
    return 0;
}

// A zeroed record, or NULL. Every record has the room of the largest type,
// so that reading one through the union never leaves its block.
Proto* allocate_record() {
    auto* record = static_cast<Proto*>(internal_malloc(sizeof(Proto)));
    if (record != nullptr) std::memset(record, 0, sizeof(Proto));
    return record;
}

int proto_load(int pid, Proto** out) {
    char path[kProtoPathSize];
    // Besides building the path this proves the type valid, so the pid's type can index g_types
    // further down.
    if (proto_file_path(path, sizeof path, pid) == -1) return -1;
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) {
        debug_printf("\nError: Can't fopen proto!\n");
        return -1;
    }
    int type = pid_type(pid);
    Proto* record = allocate_record();
    // A record that does not read completely is not kept: the next request
    // tries the file again instead of finding half a prototype.
    int result = record == nullptr ? -1 : proto_read_record(record, file, pid);
    // The file is closed at one place for a complete read, a failed read and a failed allocation
    // alike, before the result is looked at.
    db_fclose(file);
    if (result == 0 && cache_append(g_types[type], record) == 0) {
        *out = record;
        return 0;
    }
    internal_free(record);
    return -1;
}

// ---- Messages

int message_file_name(char* out, int size, int type) {
    // The precision keeps four letters of the folder name: "items" gives game\pro_item.msg and
    // "critters" gives game\pro_crit.msg.
    int n = std::snprintf(out, size, "%spro_%.4s%s", "game\\", kTypeFolders[type], ".msg");
    return n > 0 && n < size ? 0 : -1;
}

// Releases the lists of the types but not g_main_messages, which its callers handle themselves
// because it may not have been set up yet.
void free_message_lists() {
    for (MessageList& list : g_type_messages) message_exit(&list);
    g_fallback_text = g_no_text;
}

// ---- Records

uint32_t action_flags_of(int type, const Proto* proto) {
    // Tile records hold the action flags at another offset. The remaining types share the item's
    // leading layout, so the item view serves them.
    return type == kPidTypeTile ? proto->tile.action_flags : proto->item.action_flags;
}

// Fills in what the types have in common. Index 5 gets message number 500, which leaves room for a
// hundred texts per prototype, of which 0 is the name and 1 the description.
void common_defaults(Proto* proto, int pid) {
    int type = pid_type(pid);
    int index = pid & kPidIndexMask;
    proto->item.pid = pid;
    proto->item.message_id = index * 100;
    // Pid indices start at 1 and art indices at 0, so prototype 5 tries art 4. When that picture
    // does not exist, the first of the type is used, so a new prototype has a fid to start with.
    int fid = art_id(type, index > 0 ? index - 1 : 0, 0, 0, 0);
    if (!art_exists(fid)) fid = art_id(type, 0, 0, 0, 0);
    proto->item.fid = fid;
}

int object_has_hand_item(const Object* obj) {
    for (int i = 0; i < obj->inventory.count; i++) {
        const Object* item = obj->inventory.items[i].item;
        if (item != nullptr && (item->flags & (kObjectInLeftHand | kObjectInRightHand)) != 0) return 1;
    }
    return 0;
}

int type_block_words_read(XFile* file, int32_t* const* words, int count) {
    for (int i = 0; i < count; i++) {
        if (db_read_i32_be(file, words[i]) == -1) return -1;
    }
    return 0;
}

int type_block_words_write(XFile* file, const int32_t* const* words, int count) {
    for (int i = 0; i < count; i++) {
        if (db_write_i32_be(file, *words[i]) == -1) return -1;
    }
    return 0;
}

// The type words an object stores after its flag word, in file order, as
// pointers into its data: the one table that both directions walk. -1 when
// the object's kind cannot be laid out (a missing prototype).
int type_block_layout(Object* obj, int32_t** words, int* count, bool writing) {
    // Fills words with pointers into obj->data and sets count to their number. The array must hold
    // 10 entries, the number a critter uses, so an eleventh critter word means enlarging the
    // arrays in both callers. Walls, tiles and misc objects other than exit grids yield no words,
    // which is a success.
    ObjectData& d = obj->data;
    int type = pid_type(obj->pid);
    *count = 0;
    auto add = [&](int32_t* w) { words[(*count)++] = w; };
    // The words are stored as plain 32 bits, so unsigned members can share the list through a cast
    // to the signed type of the same width.
    auto add_u = [&](uint32_t* w) { words[(*count)++] = reinterpret_cast<int32_t*>(w); };
    if (type == kPidTypeCritter) {
        CombatData& c = d.critter.combat;
        add(&c.damage_last_turn);
        add_u(&c.combat_flags);
        add(&c.action_points);
        add_u(&c.damage_flags);
        add(&c.ai_packet);
        add(&c.team);
        add(&c.who_hit_me_cid);
        add(&d.critter.hp);
        add(&d.critter.radiation);
        add(&d.critter.poison);
        return 0;
    }
    if (type == kPidTypeItem || type == kPidTypeScenery) {
        Proto* proto;
        // Which words an item or a piece of scenery stores depends on its subtype, and that is
        // known only to the prototype. Reading a map can therefore load prototype files.
        if (proto_ptr(obj->pid, &proto) == -1) return -1;
        if (type == kPidTypeItem) {
            switch (proto->item.type) {
                case kItemTypeWeapon:
                    add(&d.item.weapon.ammo_quantity);
                    add(&d.item.weapon.ammo_type_pid);
                    break;
                case kItemTypeAmmo: add(&d.item.ammo.quantity); break;
                case kItemTypeMisc: add(&d.item.misc.charges); break;
                case kItemTypeKey: add(&d.item.key.key_code); break;
                default: break;
            }
            return 0;
        }
        switch (proto->scenery.type) {
            case kSceneryTypeDoor: add_u(&d.scenery.door.open_flags); break;
            case kSceneryTypeStairs:
                add(&d.scenery.stairs.destination_built_tile);
                add(&d.scenery.stairs.destination_map);
                break;
            case kSceneryTypeElevator:
                add(&d.scenery.elevator.type);
                add(&d.scenery.elevator.level);
                break;
            case kSceneryTypeLadderDown:
            case kSceneryTypeLadderUp:
                // Maps of the older version kept only the destination.
                if (writing || map_header.version != kMapVersionOld) add(&d.scenery.ladder.destination_map);
                add(&d.scenery.ladder.destination_built_tile);
                break;
            default: break;
        }
        return 0;
    }
    if (type == kPidTypeMisc && pid_is_exit_grid(obj->pid)) {
        add(&d.misc.exit_grid.destination_map);
        add(&d.misc.exit_grid.destination_tile);
        add(&d.misc.exit_grid.destination_elevation);
        add(&d.misc.exit_grid.destination_rotation);
    }
    return 0;
}

}  // namespace

// ---- Start-up and shut-down

int proto_init() {
    // Without the patches folder from the configuration nothing is set up at all, and the call
    // fails.
    char* patches;
    if (!config_get_string(&game_config, "system", "master_patches", &patches)) return -1;
    // The parent folder comes first because the other two are made inside it. Results are not
    // checked, as the folders usually exist already.
    const char* folders[] = {"\\proto", "\\proto\\critters", "\\proto\\items"};
    for (const char* folder : folders) {
        char path[kProtoPathSize];
        int n = std::snprintf(path, sizeof path, "%s%s", patches, folder);
        if (n > 0 && n < static_cast<int>(sizeof path)) plat_mkdir(path);
    }

    // Before the module is marked initialised this keeps the static defaults.
    proto_critter_init(&g_dude_proto, kPidPlayer);
    g_dude_proto.critter.pid = kPidPlayer;
    g_dude_proto.critter.fid = art_id(kArtTypeCritters, 1, 0, 0, 0);
    if (obj_dude != nullptr) {
        obj_dude->pid = kPidPlayer;
        obj_dude->script_id = -1;
    }

    // The cache is emptied before the lists are counted, so records and numbering start from the
    // same state.
    proto_cache_clear_all();
    if (count_lists() == -1) return -1;
    // Must be set before proto_dude_init, which calls proto_init_object_data and would otherwise
    // find it refusing to work.
    g_initialised = true;

    proto_dude_init("premade\\player.gcd");

    for (MessageList& list : g_type_messages) {
        if (!message_init(&list)) {
            debug_printf("\nError: Initing proto message files!");
            return -1;
        }
    }
    for (int type = 0; type < kProtoTypeCount; type++) {
        char name[kProtoPathSize];
        if (message_file_name(name, sizeof name, type) == -1 ||
            !message_load(&g_type_messages[type], name)) {
            debug_printf("\nError: Loading proto message files!");
            free_message_lists();
            return -1;
        }
    }

    // Start-up fails when a stat name is missing, and the perk names are tested in the same way
    // below. The main message list has not been set up at this point, so only the lists of the
    // types are released.
    for (int stat = 0; stat < kStatCount; stat++) {
        if (stat_name(stat) == nullptr) {
            debug_printf("\nError: Finding stat names!");
            free_message_lists();
            return -1;
        }
    }
    for (int perk = 0; perk < 119; perk++) {
        if (perk_name(perk) == nullptr) {
            debug_printf("\nError: Finding perk names!");
            free_message_lists();
            return -1;
        }
    }

    if (!message_init(&g_main_messages)) {
        debug_printf("\nError: Initing main proto message file!");
        free_message_lists();
        return -1;
    }
    if (!message_load(&g_main_messages, "game\\proto.msg")) {
        debug_printf("\nError: Loading main proto message file!");
        // Setting up the list succeeded and only loading failed, so this list has to be released
        // as well as those of the types.
        message_exit(&g_main_messages);
        free_message_lists();
        return -1;
    }
    MessageListItem item;
    // From here on proto_get_message answers with text 10 of the main list where a prototype has
    // no text.
    g_fallback_text = getmsg(&g_main_messages, &item, 10);
    return 0;
}

// Puts the module back to the state for a new game without reloading the messages. Unlike the same
// call in proto_init, proto_critter_init really refills the player's record here once the module
// is initialised.
int proto_reset() {
    proto_critter_init(&g_dude_proto, kPidPlayer);
    g_dude_proto.critter.fid = art_id(kArtTypeCritters, 1, 0, 0, 0);
    if (obj_dude != nullptr) {
        obj_dude->pid = kPidPlayer;
        obj_dude->script_id = -1;
        obj_dude->flags &= ~static_cast<uint32_t>(kObjectRenderKinds);
    }
    proto_cache_clear_all();
    count_lists();
    g_initialised = true;
    proto_dude_init("premade\\player.gcd");
    return 0;
}

int proto_exit() {
    proto_cache_clear_all();
    g_initialised = false;
    // Cleared so that a later proto_dude_init does not release an inventory that belonged to the
    // session just ended.
    g_dude_initialised = false;
    // Comes before the main list is released, because g_fallback_text may point at a text of that
    // list and is set back here.
    free_message_lists();
    return message_exit(&g_main_messages) ? 0 : -1;
}

// Prototypes changed or made in memory and not saved are lost, and pointers to cached records
// become invalid. The player's record is not cached and stays.
void proto_cache_clear_all() {
    for (ProtoTypeInfo& info : g_types) clear_type(info);
}

// ---- Finding records

int proto_ptr(int pid, Proto** out) {
    // On failure the caller's pointer is null, so an old value cannot be used by mistake. On
    // success it points at the cached record itself, so a change made through it is seen by later
    // lookups.
    if (out == nullptr) return -1;
    *out = nullptr;
    if (pid == -1) return -1;
    // Tested before the type is looked at, so the player's record needs neither a list line nor a
    // file and cannot be evicted.
    if (pid == kPidPlayer) {
        *out = &g_dude_proto;
        return 0;
    }
    int type = pid_type(pid);
    if (!type_ok(type)) return -1;
    ProtoTypeInfo& info = g_types[type];
    Proto* record = find_cached(info, pid);
    if (record != nullptr) {
        *out = record;
        return 0;
    }
    // Room is made before the load, so the record about to be returned is not among those dropped.
    // The limit is tested here and not in cache_append, so records from proto_new can go beyond it
    // until the next miss.
    if (cached_count(info) >= kProtoCacheLimit) {
        debug_printf("^");
        evict_oldest_block(info);
    }
    return proto_load(pid, out);
}

int proto_size_of_type(int type) {
    switch (type) {
        case kPidTypeItem: return kProtoSizeItem;
        case kPidTypeCritter: return kProtoSizeCritter;
        case kPidTypeScenery: return kProtoSizeScenery;
        case kPidTypeWall: return kProtoSizeWall;
        case kPidTypeTile: return kProtoSizeTile;
        case kPidTypeMisc: return kProtoSizeMisc;
        default: return 0;
    }
}

// The pid's index is the line number in the list, counted from 1. The name ends at the first
// blank, tab or line end, so further text on the line is ignored. On failure out holds an empty
// string, unless out itself was unusable.
int proto_get_file_name(int pid, char* out, int size) {
    if (out == nullptr || size <= 0) return -1;
    out[0] = '\0';
    int type = pid_type(pid);
    int index = pid & kPidIndexMask;
    if (!type_ok(type) || index == 0) return -1;
    char path[kProtoPathSize];
    if (list_path(path, sizeof path, type) == -1) return -1;
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return -1;
    int line = 1;
    int c = 0;
    // Skips to the start of the wanted line. For index 1 nothing is read, and when the list is too
    // short the loop ends at the end of the file with line below index, which gives -1.
    while (line < index && (c = db_fgetc(file)) != -1) {
        if (c == '\n') line++;
    }
    int result = -1;
    if (line == index) {
        int length = 0;
        bool fits = true;
        while (!is_name_end(c = db_fgetc(file))) {
            // A name cut to fit could be the name of another prototype.
            if (length + 1 >= size) {
                fits = false;
                break;
            }
            out[length++] = static_cast<char>(c);
        }
        out[fits ? length : 0] = '\0';
        if (fits && length > 0) result = 0;
    }
    db_fclose(file);
    return result;
}

// Gives the folder of the pid's type without a file name, for example proto\walls.
int proto_make_path(char* out, int size, int pid) {
    if (out == nullptr || size <= 0) return -1;
    int type = pid_type(pid);
    if (!type_ok(type)) return -1;
    int n = std::snprintf(out, size, "proto\\%s", kTypeFolders[type]);
    return n > 0 && n < size ? 0 : -1;
}

// Returns the next free index, so a list of 5 lines answers 6. A loop over the prototypes runs
// from 1 to below this value.
int proto_list_count(int type) { return type_ok(type) ? g_types[type].next_index : -1; }

// ---- Texts

char* proto_main_message(int number) {
    MessageListItem item = {};
    item.number = number;
    return message_search(&g_main_messages, &item) == 1 ? item.text : nullptr;
}

// The player's name belongs to the character and not to a message file, so it is taken from the
// critter instead.
char* proto_get_name(int pid) {
    if (pid == kPidPlayer) return critter_display_name(obj_dude);
    return proto_get_message(pid, 0);
}

char* proto_get_description(int pid) { return proto_get_message(pid, 1); }

// The number searched for is the prototype's base number plus offset, so base 500 with offset 1
// finds text 501. Failures end in g_fallback_text and not in null, so callers can print the result
// directly.
char* proto_get_message(int pid, int offset) {
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1 || pid == kPidPlayer) return g_fallback_text;
    if (proto->item.message_id == -1) return g_fallback_text;
    MessageListItem item;
    item.number = proto->item.message_id + offset;
    if (!message_search(&g_type_messages[pid_type(pid)], &item)) return g_fallback_text;
    return item.text;
}

// ---- Actions

int proto_action_can_use(int pid) {
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1) return 0;
    int type = pid_type(pid);
    if ((action_flags_of(type, proto) & kProtoCanUse) != 0) return 1;
    // A container can be opened even when its flag is not set. proto_action_can_use_on makes the
    // same exception for drugs.
    return type == kPidTypeItem && proto->item.type == kItemTypeContainer ? 1 : 0;
}

int proto_action_can_use_on(int pid) {
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1) return 0;
    int type = pid_type(pid);
    if ((action_flags_of(type, proto) & kProtoCanUseOn) != 0) return 1;
    return type == kPidTypeItem && proto->item.type == kItemTypeDrug ? 1 : 0;
}

// Critters can be talked to whatever their flags say; for the other types the flag decides.
int proto_action_can_talk_to(int pid) {
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1) return 0;
    int type = pid_type(pid);
    if (type == kPidTypeCritter) return 1;
    return (action_flags_of(type, proto) & kProtoCanTalkTo) != 0 ? 1 : 0;
}

// Items can be picked up by default. Containers are the exception and need the flag, so that fixed
// ones stay in place.
int proto_action_can_pick_up(int pid) {
    if (pid_type(pid) != kPidTypeItem) return 0;
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1) return 0;
    if (proto->item.type == kItemTypeContainer) return (proto->item.action_flags & kProtoCanPickUp) != 0 ? 1 : 0;
    return 1;
}

// Subtype -1 means no restriction and matches before the record is looked at, even when it is
// null. Walls, tiles, critters and misc prototypes have no subtype and match nothing else.
int proto_is_subtype(const Proto* proto, int subtype) {
    if (subtype == -1) return 1;
    if (proto == nullptr) return 0;
    switch (pid_type(proto->item.pid)) {
        case kPidTypeItem: return proto->item.type == subtype ? 1 : 0;
        case kPidTypeScenery: return proto->scenery.type == subtype ? 1 : 0;
        default: return 0;
    }
}

// The return value tells how to read out. For kProtoMemberInt it points at a 32-bit word, and for
// kProtoMemberText it is the text itself, not a pointer to one. An integer pointer leads into the
// live cached record, so writing through it changes the prototype for its other users.
int proto_data_member(int pid, int member, void** out) {
    if (out == nullptr) return -1;
    g_zero_word = 0;
    *out = &g_zero_word;
    if (pid == -1) return -1;
    int type = pid_type(pid);
    // A pid of unknown type answers as an integer of 0, while pid -1 and a prototype that cannot
    // be loaded give -1.
    if (!type_ok(type)) return kProtoMemberInt;
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1) return -1;

    if (member == 1 || member == 2) {
        if (type == kPidTypeTile) {
            debug_printf("\n\tError: Unimp'd data member in proto_data_member!");
            return kProtoMemberInt;
        }
        *out = member == 1 ? proto_get_name(pid) : proto_get_description(pid);
        return kProtoMemberText;
    }

    int32_t* field = nullptr;
    // Tiles are left out because their fields lie elsewhere. No tile member is supported further
    // down either, so a tile gets the zero word.
    if (type != kPidTypeTile) {
        ItemProto& head = proto->item;  // the leading fields agree
        switch (member) {
            case 0: field = &head.pid; break;
            case 3: field = &head.fid; break;
            case 4: field = &head.light_radius; break;
            case 5: field = &head.light_intensity; break;
            case 6: field = reinterpret_cast<int32_t*>(&head.flags); break;
            case 7: field = reinterpret_cast<int32_t*>(&head.action_flags); break;
            case 8:
                if (type != kPidTypeMisc) field = &head.script_index;
                break;
            default: break;
        }
    }
    // The member numbers are reused between types: 9 is the subtype of items and scenery but the
    // material of walls, and 11 is the material of items and scenery but the body type of
    // critters.
    if (field == nullptr) {
        switch (type) {
            case kPidTypeItem:
                switch (member) {
                    case 9: field = &proto->item.type; break;
                    case 11: field = &proto->item.material; break;
                    case 12: field = &proto->item.size; break;
                    case 13: field = &proto->item.weight; break;
                    case 14: field = &proto->item.cost; break;
                    case 15: field = &proto->item.inventory_fid; break;
                    case 555:
                        if (proto->item.type == kItemTypeWeapon) {
                            field = &proto->item.data.weapon.max_range_primary;
                        } else {
                            // Asking a non-weapon for its range is answered with 0 and without the
                            // error note that unsupported members get.
                            return kProtoMemberInt;
                        }
                        break;
                    default: break;
                }
                break;
            case kPidTypeCritter:
                if (member == 10) field = &proto->critter.head_fid;
                if (member == 11) field = &proto->critter.data.body_type;
                break;
            case kPidTypeScenery:
                if (member == 9) field = &proto->scenery.type;
                if (member == 11) field = &proto->scenery.material;
                break;
            case kPidTypeWall:
                if (member == 9) field = &proto->wall.material;
                break;
            default: break;
        }
    }
    if (field == nullptr) {
        debug_printf("\n\tError: Unimp'd data member in proto_data_member!");
        return kProtoMemberInt;
    }
    *out = field;
    return kProtoMemberInt;
}

// ---- Object data

int proto_init_object_data(Object* obj) {
    if (!g_initialised || obj == nullptr || obj->pid == -1) return -1;
    // The inventory is overwritten and not released, so whoever owns one must free it first, as
    // proto_dude_init does for the player.
    obj->inventory = {};
    std::memset(&obj->data, 0, sizeof obj->data);
    Proto* proto;
    if (proto_ptr(obj->pid, &proto) == -1) return -1;
    ObjectData& d = obj->data;
    switch (pid_type(obj->pid)) {
        case kPidTypeCritter:
            // Critters take their hit points and action points from the computed stats, not
            // directly from the record. Only the AI packet and the team are copied from the
            // prototype.
            combat_clear_results(obj);
            d.critter.hp = stat_value(obj, kStatMaxHitPoints);
            d.critter.combat.action_points = stat_value(obj, kStatMaxActionPoints);
            stat_derived_update(obj);
            d.critter.combat.who_hit_me = kObjectHandleNone;
            d.critter.combat.who_hit_me_cid = -1;
            d.critter.combat.ai_packet = proto->critter.ai_packet;
            d.critter.combat.team = proto->critter.team;
            break;
        case kPidTypeItem:
            switch (proto->item.type) {
                case kItemTypeWeapon:
                    d.item.weapon.ammo_quantity = proto->item.data.weapon.ammo_capacity;
                    d.item.weapon.ammo_type_pid = proto->item.data.weapon.ammo_type_pid;
                    break;
                case kItemTypeAmmo: d.item.ammo.quantity = proto->item.data.ammo.quantity; break;
                case kItemTypeMisc: d.item.misc.charges = proto->item.data.misc.charges; break;
                case kItemTypeKey: d.item.key.key_code = proto->item.data.key.key_code; break;
                default: break;
            }
            break;
        case kPidTypeScenery: {
            const SceneryProtoData& s = proto->scenery.data;
            switch (proto->scenery.type) {
                case kSceneryTypeDoor: d.scenery.door.open_flags = s.door.open_flags; break;
                case kSceneryTypeStairs:
                    d.scenery.stairs.destination_built_tile = s.stairs.destination_built_tile;
                    d.scenery.stairs.destination_map = s.stairs.destination_map;
                    break;
                case kSceneryTypeElevator:
                    d.scenery.elevator.type = s.elevator.type;
                    d.scenery.elevator.level = s.elevator.level;
                    break;
                case kSceneryTypeLadderDown:
                case kSceneryTypeLadderUp:
                    d.scenery.ladder.destination_built_tile = s.ladder.destination_built_tile;
                    break;
                default: break;
            }
            break;
        }
        case kPidTypeMisc:
            if (pid_is_exit_grid(obj->pid)) {
                // -1 marks an exit without a destination, since 0 could be a real map or tile. The
                // elevation and rotation keep the 0 from the wipe above.
                d.misc.exit_grid.destination_map = -1;
                d.misc.exit_grid.destination_tile = -1;
            }
            break;
        default: break;
    }
    return 0;
}

// Reads four header words and then the words named by type_block_layout. obj->pid must already be
// set, because it decides the layout, and for ladders map_header.version must be known. A critter
// takes 4 + 10 words, 56 bytes in all.
int proto_read_object_data(Object* obj, XFile* file) {
    if (obj == nullptr || file == nullptr) return -1;
    int32_t count, capacity, ignored, word0;
    if (db_read_i32_be(file, &count) == -1 || db_read_i32_be(file, &capacity) == -1 ||
        db_read_i32_be(file, &ignored) == -1 || db_read_i32_be(file, &word0) == -1) {
        return -1;
    }
    // The counts size the inventory the caller allocates and fills.
    if (count < 0 || capacity < 0 || count > capacity || capacity > kMaxInventoryCapacity) {
        debug_printf("\nError: stored inventory of %d stacks in %d places!", count, capacity);
        return -1;
    }
    obj->inventory.count = count;
    obj->inventory.capacity = capacity;
    // Only the counts are known here. The pointer stays null until the caller has allocated room
    // and read the items.
    obj->inventory.items = nullptr;
    if (pid_type(obj->pid) == kPidTypeCritter) {
        obj->data.critter.critter_word = word0;
    } else {
        if (static_cast<uint32_t>(word0) == kUnsetWord) {
            debug_printf("\nNote: Reading pud: updated_flags was un-Set!");
            word0 = 0;
        }
        obj->data.plain.updated_flags = static_cast<uint32_t>(word0);
    }
    int32_t* words[10];
    int n;
    if (type_block_layout(obj, words, &n, false) == -1) return -1;
    if (type_block_words_read(file, words, n) == -1) return -1;
    // Handles have no meaning in a file, so the attacker is known only by the combat id that was
    // just read.
    if (pid_type(obj->pid) == kPidTypeCritter) obj->data.critter.combat.who_hit_me = kObjectHandleNone;
    return 0;
}

// The counterpart of proto_read_object_data. The third header word is written as 0 because the
// reader skips it, but it has to be there to keep the words behind it in place.
int proto_write_object_data(Object* obj, XFile* file) {
    if (obj == nullptr || file == nullptr) return -1;
    bool critter = pid_type(obj->pid) == kPidTypeCritter;
    int32_t word0 = critter ? obj->data.critter.critter_word
                            : static_cast<int32_t>(obj->data.plain.updated_flags);
    if (db_write_i32_be(file, obj->inventory.count) == -1 ||
        db_write_i32_be(file, obj->inventory.capacity) == -1 || db_write_i32_be(file, 0) == -1 ||
        db_write_i32_be(file, word0) == -1) {
        return -1;
    }
    int32_t* words[10];
    int n;
    if (type_block_layout(obj, words, &n, true) == -1) return -1;
    // The attacker is stored by combat id; the object itself stays as it is.
    int32_t attacker_cid = -1;
    if (critter) {
        const CombatData& c = obj->data.critter.combat;
        const Object* attacker = obj_from_handle(c.who_hit_me);
        // An attacker that still exists supplies its current combat id. When the handle no longer
        // leads to an object, the id kept in the data is written instead.
        attacker_cid = attacker != nullptr ? attacker->cid : c.who_hit_me_cid;
        for (int i = 0; i < n; i++) {
            // Swaps the pointer in the list for one to the local value, so the file gets the fresh
            // id at the right position while the object is left unchanged.
            if (words[i] == &obj->data.critter.combat.who_hit_me_cid) words[i] = &attacker_cid;
        }
    }
    return type_block_words_write(file, words, n);
}

// ---- Files

int proto_read_record(Proto* proto, XFile* file, int pid) {
    if (proto == nullptr || file == nullptr) return -1;
    int type = pid_type(pid);
    if (!type_ok(type)) return -1;
    auto* bytes = reinterpret_cast<unsigned char*>(proto);
    const FieldTable& table = kTypeFields[type];
    for (int i = 0; i < table.count; i++) {
        if (read_field(file, bytes, table.fields[i]) == -1) return -1;
        // A file that holds another prototype would be cached under a pid
        // nobody asks for.
        if (i == 0 && proto->item.pid != pid) {
            debug_printf("\nError: proto file of pid 0x%08X holds pid 0x%08X!", static_cast<unsigned>(pid),
                         static_cast<unsigned>(proto->item.pid));
            return -1;
        }
    }
    if (type == kPidTypeCritter) return critter_data_from_file(file, &proto->critter.data);
    // Can be worked out only now, because the subtype is among the fields just read. An unknown
    // subtype fails the load, since the length of its data is not known.
    int words = subtype_words(type, proto);
    if (words == -1) return -1;
    if (read_words(file, subtype_data(type, proto), words) == -1) return -1;
    if (type == kPidTypeItem && proto->item.type == kItemTypeWeapon) {
        return read_field(file, bytes, kWeaponSoundField);
    }
    return 0;
}

// Writes the same layout that proto_read_record reads, so a change to one needs the same change in
// the other. The type comes from the pid stored in the record.
int proto_write_record(const Proto* proto, XFile* file) {
    if (proto == nullptr || file == nullptr) return -1;
    int type = pid_type(proto->item.pid);
    if (!type_ok(type)) return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(proto);
    const FieldTable& table = kTypeFields[type];
    for (int i = 0; i < table.count; i++) {
        if (write_field(file, bytes, table.fields[i]) == -1) return -1;
    }
    if (type == kPidTypeCritter) return critter_data_to_file(file, &proto->critter.data);
    int words = subtype_words(type, proto);
    if (words == -1) return -1;
    const int32_t* data = type == kPidTypeItem ? proto->item.data.words : proto->scenery.data.words;
    if (db_write_i32_be_array(file, data, words) == -1) return -1;
    if (type == kPidTypeItem && proto->item.type == kItemTypeWeapon) {
        return write_field(file, bytes, kWeaponSoundField);
    }
    return 0;
}

namespace {

// Where a relative name written through the file layer landed: the first
// directory of the search path holding it, else the name itself.
std::string g_found_path;
const char* g_looked_for = nullptr;

// Called for the directories of the search path. Returns 0 after storing the path when the file
// can be opened there, and 1 when it cannot. The name comes in through g_looked_for because the
// callback receives nothing but the directory.
int look_in_directory(const char* dir) {
    std::string candidate = std::string(dir) + "\\" + g_looked_for;
    PlatFile* f = plat_fopen(candidate.c_str(), "rb");
    if (f == nullptr) return 1;
    plat_fclose(f);
    g_found_path = candidate;
    return 0;
}

// The plain name is stored first and stays the answer if no directory holds the file. The result
// is kept in shared variables between the calls, so searches must not overlap.
std::string written_path(const char* name) {
    g_found_path = name;
    g_looked_for = name;
    xfile_enum_paths(look_in_directory);
    return g_found_path;
}

}  // namespace

int proto_save_pid(int pid) {
    Proto* proto;
    if (proto_ptr(pid, &proto) == -1) return -1;
    char path[kProtoPathSize];
    if (proto_file_path(path, sizeof path, pid) == -1) return -1;
    // A write cut short must not leave the only copy unreadable: the new
    // record goes to a file of its own that replaces the old one when whole.
    std::string temp = std::string(path) + ".new";
    XFile* file = db_fopen(temp.c_str(), "wb");
    if (file == nullptr) return -1;
    int result = proto_write_record(proto, file);
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed
    // write. The file must also be closed before it is looked for and renamed.
    if (db_fclose(file) != 0) result = -1;
    std::string written = written_path(temp.c_str());
    if (result == 0) {
        // Cuts the four characters of ".new" from the place where the file really landed, so the
        // finished record ends up in the same directory under its proper name.
        std::string target = written.substr(0, written.size() - 4);
        if (plat_rename(written.c_str(), target.c_str()) != 0) result = -1;
    }
    if (result != 0) plat_remove(written.c_str());
    return result;
}

// ---- The player

int proto_dude_init(const char* path) {
    // The default art number is taken on the first call and not at static initialisation, when -1
    // stands for "not chosen yet".
    if (g_dude_base_art == -1) g_dude_base_art = art_default_critter;
    g_dude_proto.critter.fid = art_id(kArtTypeCritters, g_dude_base_art, 0, 0, 0);
    // Must happen before proto_init_object_data, which overwrites the inventory and would lose the
    // items.
    if (g_dude_initialised && obj_dude != nullptr) obj_free_inventory(&obj_dude->inventory);

    Proto* proto;
    if (proto_ptr(kPidPlayer, &proto) == -1) return -1;
    if (obj_dude != nullptr) {
        proto_init_object_data(obj_dude);
        // The object has just received the AI packet and team of the prototype; the player uses 0
        // for both.
        obj_dude->data.critter.combat.ai_packet = 0;
        obj_dude->data.critter.combat.team = 0;
    }
    proto_dude_reset_character();

    // Runs after the reset, so the loaded character replaces blank values and nothing of the
    // previous one is left. A failure is kept for the return value, and the set-up goes on with
    // the blank character.
    int result = critter_load_dude_file(path) == -1 ? -1 : 0;

    CritterData& data = proto->critter.data;
    // Set after the load so that these values hold whatever the character file contained.
    data.base_stats[kDudeStatForcedTo100] = 100;
    data.body_type = 0;
    data.experience = 0;
    data.kill_type = 0;
    data.damage_type = 0;

    // Has to follow the load, because the art depends on the character's gender.
    proto_dude_update_base_art();
    inven_owner_to_dude();
    if (obj_dude != nullptr) {
        // The call toggles, so it is made only when the player is flat; without the test it would
        // flatten a standing player.
        if ((obj_dude->flags & kObjectFlat) != 0) obj_toggle_flat(obj_dude, nullptr);
        obj_dude->flags &= ~static_cast<uint32_t>(kObjectNoBlock);
        // The derived stats are worked out again before the hit points are raised, because the
        // loaded character may have another maximum.
        stat_derived_update(obj_dude);
        critter_change_hp(obj_dude, 10000);
    }
    g_dude_initialised = true;
    if (result == -1) debug_printf("\n ** Error in proto_dude_init()! **\n");
    return result;
}

// Sets stats, skills, perks and traits back to a blank character in the player's own record. The
// derived stats come last, as they depend on the values reset before them.
int proto_dude_reset_character() {
    CritterData* data = &g_dude_proto.critter.data;
    stat_pc_defaults();
    stat_data_defaults(data);
    critter_reset();
    CharEditResetPoints();
    skill_points_zero(data);
    skill_reset();
    perk_reset();
    trait_reset();
    stat_derived_update(obj_dude);
    // The blank character is whole: the hit points of the character it
    // replaces are not its own.
    if (obj_dude != nullptr) critter_change_hp(obj_dude, 10000);
    return 0;
}

int proto_dude_update_base_art() {
    int female = obj_dude != nullptr ? stat_value(obj_dude, kDudeGenderStat) : 0;
    int played = gmovie_has_played(kMovieOfNewLook);
    if (!played) {
        g_dude_base_art = female ? art_critter_hfprim : art_default_critter;
    } else {
        g_dude_base_art = female ? art_critter_hfjmps : art_critter_hmjmps;
    }
    // A player who wears armor is drawn with the armor's art, so the object's fid is changed only
    // when none is worn. The prototype's fid is updated in both cases.
    if (obj_dude != nullptr && inven_item_worn(obj_dude) == nullptr) {
        // Bits 12 to 15 of the fid hold the weapon code: 0x01005001 gives 5. The code is kept only
        // if an item is in hand, so the player is not drawn with a weapon that is gone.
        int weapon = object_has_hand_item(obj_dude) ? (obj_dude->fid >> 12) & 0xF : 0;
        obj_dude->fid = art_id(kArtTypeCritters, g_dude_base_art, 0, weapon, 0);
    }
    g_dude_proto.critter.fid = art_id(kArtTypeCritters, g_dude_base_art, 0, 0, 0);
    return 0;
}

// ---- Making and editing prototypes

int proto_item_init(Proto* proto, int pid) {
    if (proto == nullptr) return -1;
    common_defaults(proto, pid);
    ItemProto& p = proto->item;
    p.light_radius = 0;
    p.light_intensity = 0;
    p.flags = 0xA0000008;
    // Set before the subtype is initialised, because that step adds its own bits to these flags.
    p.action_flags = 0xA000;
    p.script_index = -1;
    p.material = 1;
    p.size = 1;
    p.weight = 10;
    p.cost = 0;
    p.inventory_fid = -1;
    p.sound_code = '0';
    return proto_item_subtype_init(proto, kItemTypeMisc);
}

// Changes the subtype of an item and gives its data fresh defaults. The subtypes share the same
// storage, so it is wiped first; otherwise words of the old subtype would be read as fields of the
// new one. An unknown subtype returns -1 after the type and data have already been changed.
int proto_item_subtype_init(Proto* proto, int subtype) {
    if (proto == nullptr) return -1;
    ItemProto& p = proto->item;
    std::memset(&p.data, 0, sizeof p.data);
    p.type = subtype;
    switch (subtype) {
        case kItemTypeArmor:
            p.data.armor.perk = -1;
            p.data.armor.male_art_index = -1;
            p.data.armor.female_art_index = -1;
            break;
        case kItemTypeContainer:
            p.data.container.max_size = 250;
            p.action_flags |= kProtoCanUse;
            break;
        case kItemTypeDrug:
            p.data.drug.stat[0] = 0;
            p.data.drug.stat[1] = -1;
            p.data.drug.stat[2] = -1;
            p.action_flags |= kProtoCanUseOn;
            break;
        case kItemTypeWeapon:
            p.data.weapon.projectile_pid = -1;
            p.data.weapon.perk = -1;
            p.data.weapon.ammo_type_pid = -1;
            break;
        case kItemTypeAmmo:
            p.data.ammo.quantity = 20;
            // Multiplier and divisor of 1 leave the damage unchanged, and the divisor does not
            // stay at the 0 left by the wipe.
            p.data.ammo.damage_multiplier = 1;
            p.data.ammo.damage_divisor = 1;
            break;
        case kItemTypeMisc:
            p.data.misc.power_type_pid = -1;
            p.data.misc.power_type = 20;
            break;
        case kItemTypeKey:
            p.data.key.key_code = -1;
            p.action_flags |= kProtoCanUseOn;
            break;
        default: return -1;
    }
    return 0;
}

// Refuses to work before the module is initialised; proto_init makes use of this to keep the
// player's static defaults.
int proto_critter_init(Proto* proto, int pid) {
    if (!g_initialised || proto == nullptr) return -1;
    common_defaults(proto, pid);
    CritterProto& p = proto->critter;
    p.light_radius = 0;
    p.light_intensity = 0;
    p.flags = 0x20000000;
    p.action_flags = 0x6000;
    p.script_index = -1;
    p.head_fid = -1;
    p.ai_packet = 1;
    p.team = 1;
    p.data.flags = 0;
    p.data.body_type = 0;
    p.data.experience = 60;
    p.data.kill_type = 0;
    p.data.damage_type = 0;
    stat_data_defaults(&p.data);
    skill_points_zero(&p.data);
    return 0;
}

// Action flags are not assigned here. A record from proto_new starts zeroed, and the subtype step
// adds to what is there.
int proto_scenery_init(Proto* proto, int pid) {
    if (proto == nullptr) return -1;
    common_defaults(proto, pid);
    SceneryProto& p = proto->scenery;
    p.light_radius = 0;
    p.light_intensity = 0;
    p.flags = 0x2000;
    p.script_index = -1;
    p.material = 1;
    p.sound_code = '0';
    return proto_scenery_subtype_init(proto, kSceneryTypeGeneric);
}

int proto_scenery_subtype_init(Proto* proto, int subtype) {
    if (proto == nullptr) return -1;
    SceneryProto& p = proto->scenery;
    std::memset(&p.data, 0, sizeof p.data);
    p.type = subtype;
    switch (subtype) {
        case kSceneryTypeDoor: p.data.door.open_flags = 0; break;
        case kSceneryTypeStairs:
        case kSceneryTypeElevator:
            // Both destination words, or the type and level of an elevator, start as -1 for "not
            // set". They are written through the word view because the two subtypes differ only in
            // the names of the fields.
            p.data.words[0] = -1;
            p.data.words[1] = -1;
            break;
        case kSceneryTypeLadderDown:
        case kSceneryTypeLadderUp: p.data.words[0] = -1; break;
        // Plain scenery returns early and so does not get the flag that makes doors, stairs,
        // elevators and ladders usable.
        case kSceneryTypeGeneric: return 0;
        default: return -1;
    }
    p.action_flags |= kProtoCanUse;
    return 0;
}

// The light fields and action flags are not touched, so the record should come in zeroed, as
// proto_new provides it.
int proto_wall_init(Proto* proto, int pid) {
    if (proto == nullptr) return -1;
    common_defaults(proto, pid);
    proto->wall.flags = 0x2000;
    proto->wall.script_index = -1;
    proto->wall.material = 1;
    return 0;
}

int proto_tile_init(Proto* proto, int pid) {
    if (proto == nullptr) return -1;
    common_defaults(proto, pid);
    proto->tile.flags = 1;
    proto->tile.script_index = -1;
    proto->tile.material = -1;
    return 0;
}

int proto_misc_init(Proto* proto, int pid) {
    if (proto == nullptr) return -1;
    common_defaults(proto, pid);
    return 0;
}

// Makes a record that exists only in the cache. It must be listed with proto_list_append and
// written with proto_save_pid before it is evicted, or a later proto_ptr finds no file for it.
int proto_new(int* pid, int type) {
    if (pid == nullptr || !type_ok(type)) return -1;
    ProtoTypeInfo& info = g_types[type];
    Proto* record = allocate_record();
    if (record == nullptr) return -1;
    int new_pid = (type << kPidTypeShift) | info.next_index;
    int result = -1;
    switch (type) {
        case kPidTypeItem: result = proto_item_init(record, new_pid); break;
        case kPidTypeCritter: result = proto_critter_init(record, new_pid); break;
        case kPidTypeScenery: result = proto_scenery_init(record, new_pid); break;
        case kPidTypeWall: result = proto_wall_init(record, new_pid); break;
        case kPidTypeTile: result = proto_tile_init(record, new_pid); break;
        default: result = proto_misc_init(record, new_pid); break;
    }
    if (result == -1 || cache_append(info, record) == -1) {
        internal_free(record);
        return -1;
    }
    // The index moves on only after the record is cached, so a failed attempt uses up no number.
    info.next_index++;
    *pid = new_pid;
    return 0;
}

// Adds a line for the pid to its type's list. The line's position is what ties the name to the
// pid, so new pids have to be appended in the order proto_new gave them out.
int proto_list_append(int pid, const char* name) {
    int type = pid_type(pid);
    if (!type_ok(type) || name == nullptr) return -1;
    char path[kProtoPathSize];
    if (list_path(path, sizeof path, type) == -1) return -1;

    std::vector<std::string> names;
    // Remembers the last character read. A list that is missing or empty counts as ending in a
    // newline, so no blank line is put in front of the first name.
    int last = '\n';
    if (XFile* in = db_fopen(path, "rt")) {
        std::string line;
        int c;
        while ((c = db_fgetc(in)) != -1) {
            last = c;
            if (c == '\n') {
                names.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(std::toupper(c));
            }
        }
        if (!line.empty()) names.push_back(line);
        db_fclose(in);
    }
    // Names are compared in upper case and must end where the candidate ends, so "ABC" does not
    // match a line "ABCD.PRO". The cast to unsigned char keeps a byte of 0xFF from being taken for
    // the end-of-file value -1.
    auto listed = [&](const std::string& candidate) {
        std::string upper;
        for (char ch : candidate) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        upper += ".PRO";
        for (const std::string& line : names) {
            if (line.compare(0, upper.size(), upper) == 0 &&
                (line.size() == upper.size() || is_name_end(static_cast<unsigned char>(line[upper.size()])))) {
                return true;
            }
        }
        return false;
    };
    std::string chosen = name;
    // Two pids with the same name would share one record file. If the wanted name is taken,
    // numbers above the pid's index are tried: index 12 tries 00000013, then 00000014, until one
    // is free.
    for (int k = 1; listed(chosen); k++) {
        char numbered[16];
        std::snprintf(numbered, sizeof numbered, "%08d", (pid & kPidIndexMask) + k);
        chosen = numbered;
    }
    // Four characters for ".pro" and one for the terminator must fit, or proto_file_path could not
    // read the name back.
    if (chosen.size() + 4 >= kProtoFileNameSize) return -1;
    XFile* out = db_fopen(path, "at");
    if (out == nullptr) return -1;
    int result = 0;
    // Without this newline the new name would be joined to an unfinished last line, and both
    // prototypes would lose their names.
    if (last != '\n' && db_fputc('\n', out) == -1) result = -1;
    if (result == 0 && db_fprintf(out, "%s.pro\n", chosen.c_str()) < 0) result = -1;
    if (db_fclose(out) != 0) result = -1;
    return result;
}

// Removes the record from memory only; the list line, the file and next_index stay. Returns -1
// when the pid is not cached.
int proto_remove(int pid) {
    int type = pid_type(pid);
    if (!type_ok(type)) return -1;
    ProtoTypeInfo& info = g_types[type];
    for (ProtoCacheBlock* block = info.first; block != nullptr; block = block->next) {
        for (int i = 0; i < block->count; i++) {
            if (block->entries[i]->item.pid != pid) continue;
            internal_free(block->entries[i]);
            ProtoCacheBlock* last = info.last;
            // The last record of the whole cache fills the gap, so the blocks before the last stay
            // full. If the removed record was itself the last, the count has already dropped below
            // its place.
            block->entries[i] = last->entries[--last->count];
            if (last->count == 0) {
                // The emptied last block goes, and the one before it is last.
                ProtoCacheBlock* prev = nullptr;
                // The chain has no backward links, so the block before the last is found by
                // walking from the front. With a single block prev stays null and the type becomes
                // empty.
                for (ProtoCacheBlock* b = info.first; b != last; b = b->next) prev = b;
                internal_free(last);
                info.blocks--;
                info.last = prev;
                if (prev == nullptr) {
                    info.first = nullptr;
                } else {
                    prev->next = nullptr;
                }
            }
            return 0;
        }
    }
    return -1;
}

int proto_copy(int source_pid, int target_pid) {
    if (pid_type(source_pid) != pid_type(target_pid)) return -1;
    Proto* source;
    Proto* target;
    if (proto_ptr(source_pid, &source) == -1 || proto_ptr(target_pid, &target) == -1) return -1;
    // Copies the size of the type and not the whole union. The message number goes along, so the
    // copy shows the same name and description as its source.
    std::memcpy(target, source, proto_size_of_type(pid_type(source_pid)));
    // The copy has overwritten the target's pid, and without this line the cache could not find
    // the target any more.
    target->item.pid = target_pid;
    return 0;
}

// Finds the first prototype drawn with the given fid. The type sits in bits 24 to 27: 0x02000005
// gives 2, scenery. The search loads the whole list through the cache, so it is slow and can evict
// records that callers still point to.
int proto_find_art_match(int fid) {
    int type = (fid >> 24) & 0x0F;
    if (!type_ok(type)) return -1;
    int found = -1;
    for (int index = 1; index < g_types[type].next_index; index++) {
        int pid = (type << kPidTypeShift) | index;
        Proto* proto;
        if (proto_ptr(pid, &proto) == -1) {
            debug_printf("\nError: proto_find_art_match: proto_ptr failed!");
            return -1;
        }
        if (proto->item.fid != fid) continue;
        if (found == -1) {
            found = pid;
        } else {
            // A second match is only reported, and the lower pid stays the answer.
            debug_printf("\nError: Found duplicate fid in second prototype!");
        }
    }
    return found;
}

// Takes back the index given out last, for a new prototype that is dropped again. The cached
// record is left alone and needs proto_remove. Index 1 is the lower bound, since numbering starts
// there.
int proto_list_release_index(int type) {
    if (!type_ok(type) || g_types[type].next_index <= 1) return -1;
    g_types[type].next_index--;
    return 0;
}

// The size is in bytes and must be 16, four 32-bit words; other sizes are refused before the file
// is touched.
int proto_read_four_words(XFile* file, int32_t* words, int size) {
    if (size != 16 || words == nullptr) return -1;
    return db_read_i32_be_array(file, words, 4);
}

int proto_write_four_words(XFile* file, const int32_t* words, int size) {
    if (size != 16 || words == nullptr) return -1;
    return db_write_i32_be_array(file, words, 4);
}

int proto_always_one() { return 1; }

// Hands out the module's own list, which stays under its control: it is loaded by proto_init and
// released by proto_exit.
MessageList* proto_main_message_list() { return &g_main_messages; }
