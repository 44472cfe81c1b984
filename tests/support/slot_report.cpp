// Reports what a saved game holds, as the game reads it: starts the game
// headless in FOLDER as the program starts it (the Windows start-up steps,
// then the game's own), loads slot SLOT (1-10) and prints one line per fact:
// the player's name, level, experience and points, tagged skills, traits,
// perk ranks, the skills' use times, kill counters, body and kill type,
// gender, every effective stat and skill, the party (its table's entries and
// the members' object ids, the player first, then their prototypes), the
// player's money and the drugs it is addicted to; where the game stands (the
// map, the player's tile, the world map's area and position), the global
// variables that are not 0, what the player carries and holds. Then, for
// each MAP named after the slot, that map as the game loads it on a map
// change (its saved copy from the slot) and each critter on it but the
// party: prototype, tile, elevation, dead or alive. Exits 0, or 1 when the
// game does not start or a load fails; the script tests compare its lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/config.h"
#include "game/critter.h"
#include "game/inven.h"
#include "game/map.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/game.h"
#include "game/loadsave.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "platform/plat_internal.h"
#include "platform/win32.h"
#include "plib/db.h"
#include "plib/xfile.h"
#include "plib/zeb/winmain.h"

namespace {

const char kUseTimesFile[] = "slot_report_uses.bin";

// The use times through the game's own block writer, which is how the game
// hands them out.
bool print_use_times() {
    XFile* out = db_fopen(kUseTimesFile, "wb");
    if (out == nullptr) return false;
    const int written = skill_use_times_save(out);
    db_fclose(out);
    int32_t times[kSkillCount * kSkillUseTimeSlots];
    XFile* in = db_fopen(kUseTimesFile, "rb");
    const int read = in != nullptr ? db_read_i32_be_array(in, times, kSkillCount * kSkillUseTimeSlots) : -1;
    if (in != nullptr) db_fclose(in);
    if (written != 0 || read != 0) return false;
    for (int skill = 0; skill < kSkillCount; skill++) {
        const auto* t = reinterpret_cast<const uint32_t*>(times + kSkillUseTimeSlots * skill);
        std::printf("uses %d %u %u %u\n", skill, t[0], t[1], t[2]);
    }
    return true;
}

void print_item(const char* what, Object* item) {
    if (item != nullptr) std::printf("%s 0x%08X\n", what, unsigned(item->pid));
    else std::printf("%s none\n", what);
}

// Where the game stands and what the player has with him.
void print_place() {
    std::printf("party pids");
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj != obj_dude && partyMemberHasObject(obj)) std::printf(" 0x%08X", unsigned(obj->pid));
    }
    std::printf("\n");
    std::printf("map %s elevation %d\n", map_header.name, obj_dude->elevation);
    std::printf("tile %d\n", obj_dude->tile);
    int area = -1;
    int x = 0;
    int y = 0;
    wmGetCurrentArea(&area);
    wmGetPartyPosition(&x, &y);
    std::printf("worldmap area %d at %d %d\n", area, x, y);
    for (int var = 0; var < game_global_vars_count; var++) {
        const int value = game_get_global_var(var);
        if (value != 0) std::printf("gvar %d %d\n", var, value);
    }
    const Inventory& carried = obj_dude->inventory;
    for (int i = 0; i < carried.count; i++) {
        std::printf("carried 0x%08X %d\n", unsigned(carried.items[i].item->pid), carried.items[i].quantity);
    }
    print_item("left hand", inven_item_in_left_hand(obj_dude));
    print_item("right hand", inven_item_in_right_hand(obj_dude));
    print_item("worn", inven_item_worn(obj_dude));
}

// The critters of a map as a map change finds it, but for the party.
bool print_map(const char* name) {
    if (map_load(name) != 0) {
        std::fprintf(stderr, "slot_report: map %s does not load\n", name);
        return false;
    }
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if ((obj->pid >> 24) != 1 || obj == obj_dude || partyMemberHasObject(obj)) continue;
        std::printf("map %s critter 0x%08X tile %d elevation %d %s\n", name, unsigned(obj->pid), obj->tile,
                    obj->elevation, critter_check_dead(obj) ? "dead" : "alive");
    }
    return true;
}

bool print_facts() {
    const char* name = critter_display_name(obj_dude);
    std::printf("name %s\n", name != nullptr ? name : "");
    std::printf("level %d\n", stat_pc_get(kPcStatLevel));
    std::printf("experience %d\n", stat_pc_get(kPcStatExperience));
    std::printf("skill_points %d\n", stat_pc_get(kPcStatUnspentSkillPoints));
    int tags[kSkillTagSlots] = {-1, -1, -1, -1};
    skill_tagged_get(tags, kSkillTagSlots);
    std::printf("tags %d %d %d %d\n", tags[0], tags[1], tags[2], tags[3]);
    int trait1 = -1;
    int trait2 = -1;
    trait_get_selected(&trait1, &trait2);
    std::printf("traits %d %d\n", trait1, trait2);
    for (int perk = 0; perk < kPerkCount; perk++) {
        const int rank = perk_rank(obj_dude, perk);
        if (rank != 0) std::printf("perk %d %d\n", perk, rank);
    }
    const bool uses = print_use_times();
    std::printf("kills");
    for (int type = 0; type < kKillTypeCount; type++) std::printf(" %d", critter_kills_of_type(type));
    std::printf("\n");
    std::printf("body %d\n", critter_body_type(obj_dude));
    std::printf("kill_type %d\n", critter_kill_type(obj_dude));
    std::printf("gender %d\n", stat_value(obj_dude, kStatGender));
    for (int stat = 0; stat < kStatCount; stat++) std::printf("stat %d %d\n", stat, stat_value(obj_dude, stat));
    for (int skill = 0; skill < kSkillCount; skill++) std::printf("skill %d %d\n", skill, skill_value(obj_dude, skill));
    std::printf("party entries %d\n", partyMemberEntryCount());
    std::printf("party members %d", obj_dude->id);
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj != obj_dude && partyMemberHasObject(obj)) std::printf(" %d", obj->id);
    }
    std::printf("\n");
    std::printf("money %d\n", item_money_total(obj_dude));
    // Drug prototype ids lie far below this.
    constexpr int kDrugPidLimit = 1000;
    std::printf("addictions");
    bool any = false;
    for (int pid = 1; pid < kDrugPidLimit; pid++) {
        if (item_drug_is_addicted(pid)) {
            std::printf(" %d", pid);
            any = true;
        }
    }
    std::printf(any ? "\n" : " none\n");
    print_place();
    return uses;
}

int report(const char* folder, int slot, char** maps, int map_count) {
    if (plat_chdir(folder) != 0) {
        std::fprintf(stderr, "slot_report: cannot enter %s\n", folder);
        return 1;
    }
    // The program's name as the game sees it: its configuration is the one
    // in FOLDER, beside the program's copy there.
    char program[] = "dunmarl2";
    char* argv[] = {program};
    if (game_init("DUNMARL II", 0, 0, 0, 1, argv) != 0) {
        std::fprintf(stderr, "slot_report: the game does not start in %s\n", folder);
        return 1;
    }
    loadsave_scan_slots();
    if (loadsave_load_slot(slot - 1) != 0 || obj_dude == nullptr) {
        std::fprintf(stderr, "slot_report: slot %d does not load\n", slot);
        game_exit();
        return 1;
    }
    bool uses = print_facts();
    for (int i = 0; i < map_count; i++) uses = print_map(maps[i]) && uses;
    // The file layer wrote it into the patches folder.
    char* patches = nullptr;
    if (config_get_string(&game_config, "system", "master_patches", &patches) && patches != nullptr) {
        xfile_remove((std::string(patches) + "\\" + kUseTimesFile).c_str());
    }
    std::fflush(stdout);
    // The game ends as the program ends it, leaving nothing behind.
    game_exit();
    return uses ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: slot_report FOLDER SLOT [MAP...]\n");
        return 2;
    }
    const int slot = std::atoi(argv[2]);
    if (slot < 1 || slot > kLoadSaveSlotCount) {
        std::fprintf(stderr, "slot_report: SLOT is 1 to %d\n", kLoadSaveSlotCount);
        return 2;
    }
    // What WinMain does before it hands over to the game.
    ShowCursor(FALSE);
    const HINSTANCE instance = plat_program_instance();
    if (winmain_register_class(instance) == 0 || winmain_check_windows_version() == 0 ||
        winmain_load_directx() != 1) {
        return 1;
    }
    winmain_instance = instance;
    winmain_active = 1;
    return report(argv[1], slot, argv + 3, argc - 3);
}
