// The requests scripts, actions and the world map defer to a safe point of
// the game loop (combat, the world map, elevators, explosions, dialogue, the
// end slides, the loot and steal screens), and carrying them out.
#include <cstdint>
#include <cstring>

#include "game/actions.h"
#include "game/anim.h"
#include "game/automap.h"
#include "game/combat.h"
#include "game/elevator.h"
#include "game/endgame.h"
#include "game/gdialog.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/scripts_internal.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "plib/debug.h"
#include "plib/zeb/rect.h"

namespace {

// Bits of g_flags, one for each kind of deferred request. A post function stores its arguments in
// the globals below and sets its bit; scripts_process_requests clears the bit before it calls the
// handler, so a request of the same kind posted by the handler itself is not wiped afterwards.
// 0x0040 and 0x0400 are no requests of their own: they qualify the combat bit.
enum : uint32_t {
    kRequestCombat = 0x0001,
    kRequestWorldMapDirect = 0x0002,
    kRequestWorldMap = 0x0004,
    kRequestElevator = 0x0008,
    kRequestExplosion = 0x0010,
    kRequestDialogue = 0x0020,
    kRequestCombatWithoutRecord = 0x0040,
    kRequestEndgame = 0x0080,
    kRequestLoot = 0x0100,
    kRequestSteal = 0x0200,
    kRequestExclusive = 0x0400,
};

constexpr int kElevatorMarkerPid = 0x200050d;
constexpr int kElevatorDoorPids[] = {0x2000099, 0x20001a5, 0x20001d6};
constexpr int kElevatorDoorReach = 4;
constexpr int kElevatorRotation = 2;
constexpr uint32_t kOpenDoorFlags = kObjectNoBlock | kObjectLightPasses | kObjectShotPasses;
constexpr uint32_t kDoorOpenBit = 0x1;

// The arguments below have one slot per kind, so a second explosion posted before processing
// overwrites the first.
uint16_t g_flags = 0;
CombatRequest g_combat = {};
// The copy combat_run works on, so that a request posted into g_combat during the fight does not
// change the record in use.
CombatRequest g_combat_working = {};
int g_elevator_kind = 0;
int g_elevator_level = 0;
int g_explosion_tile = 0;
int g_explosion_elevation = 0;
int g_explosion_min = 0;
int g_explosion_max = 0;
Object* g_dialog_critter = nullptr;
Object* g_looter = nullptr;
Object* g_loot_target = nullptr;
Object* g_thief = nullptr;
Object* g_victim = nullptr;

bool pending(uint32_t bit) { return (g_flags & bit) != 0; }
void clear(uint32_t bits) { g_flags = static_cast<uint16_t>(g_flags & ~bits); }
void set(uint32_t bits) { g_flags = static_cast<uint16_t>(g_flags | bits); }

bool is_elevator_door(const Object* obj) {
    if (pid_type(obj->pid) != kPidTypeScenery) return false;
    for (int pid : kElevatorDoorPids) {
        if (obj->pid == pid) return true;
    }
    return false;
}

// Returns the first elevator door met on the dude's elevation within reach, not the nearest one.
// Both the floor searched and the distance come from the dude, so it has to run before he is
// moved.
Object* find_old_doors() {
    if (obj_dude == nullptr) return nullptr;
    for (Object* obj = obj_find_first_at_elevation(obj_dude->elevation); obj != nullptr;
         obj = obj_find_next_at_elevation()) {
        if (is_elevator_door(obj) && obj_distance(obj_dude, obj) <= kElevatorDoorReach) return obj;
    }
    debug_printf("\nWarning: Elevator: Couldn't find old elevator doors!");
    return nullptr;
}

// Shuts the door left behind. The light is rebuilt because one of the flags taken away lets light
// through. Null is accepted, so the result of find_old_doors can be passed straight on.
void reset_doors(Object* door) {
    if (door == nullptr) return;
    Rect dirty;
    obj_set_frame(door, 0, &dirty);
    obj_move_to_tile(door, door->tile, door->elevation, &dirty);
    door->flags &= ~kOpenDoorFlags;
    door->data.scenery.door.open_flags &= ~kDoorOpenBit;
    obj_rebuild_all_light();
    tile_refresh_display();
}

void place_dude(int tile, int elevation) {
    if (obj_dude == nullptr) return;
    // Cleared before the move, as an animation begun on the old floor has no meaning at the new
    // tile.
    anim_clear_object(obj_dude);
    obj_set_rotation(obj_dude, kElevatorRotation, nullptr);
    obj_place_near(obj_dude, tile, elevation, 0);
}

// The elevator ride: from inside combat another map is changed to at once,
// without looking for the doors of the floor left.
void ride_elevator(bool in_combat) {
    int map = map_header.index;
    int elevation = g_elevator_level;
    int tile = -1;
    // The choice comes back through the three pointers, which start as the current map, the
    // requested level and no tile. On -1 nothing has been touched yet, so the ride simply does not
    // happen.
    if (elevator_choose_floor(g_elevator_kind, &map, &elevation, &tile) == -1) return;
    automap_kor_save();
    // Another map goes through a transition record and the dude is not placed here; within the
    // same map he is moved directly.
    if (map != map_header.index) {
        if (!in_combat) reset_doors(find_old_doors());
        const MapTransition transition = {map, elevation, tile, kElevatorRotation};
        map_set_transition(&transition);
    } else if (obj_dude != nullptr && elevation != obj_dude->elevation) {
        // Looked up before place_dude and shut after it. Riding from elevation 0 to 2, the search
        // must still see the dude on 0, or it would look for doors on floor 2.
        Object* doors = find_old_doors();
        place_dude(tile, elevation);
        reset_doors(doors);
    } else {
        // Same map and same floor, so no doors are left behind. A missing dude also ends up here,
        // and place_dude then does nothing.
        place_dude(tile, elevation);
    }
}

bool names(const Object* who, Object* obj) { return who != nullptr && who == obj; }

}  // namespace

// Refused with -1 while an exclusive request waits, which protects that request's record. A null
// request leaves g_combat as it is and sets the bit that makes processing call combat_run with
// nullptr.
int scripts_post_combat_request(const CombatRequest* request) {
    if (pending(kRequestExclusive)) return -1;
    if (request != nullptr) {
        g_combat = *request;
    } else {
        set(kRequestCombatWithoutRecord);
    }
    set(kRequestCombat);
    return 0;
}

// Goes in over a request already waiting, exclusive or not, and from then on
// scripts_post_combat_request is refused until the combat request is processed or dropped.
int scripts_post_combat_request_exclusive(const CombatRequest* request) {
    if (request != nullptr) {
        g_combat = *request;
    } else {
        set(kRequestCombatWithoutRecord);
    }
    set(kRequestCombat | kRequestExclusive);
    return 0;
}

int scripts_post_worldmap_request_direct() {
    set(kRequestWorldMapDirect);
    // The world map is opened by scripts_process_requests and not by its in-combat counterpart, so
    // while bit 0 of combat_state is set the loops watching game_loop_exit are told to end.
    if ((combat_state & 1) != 0) game_loop_exit = 1;
    return 0;
}

// Differs from the direct request in its bit: processing calls wmEnterWorldMapMode0, and
// scr_pending_worldmap_request reports this kind only.
int scripts_post_worldmap_request() {
    set(kRequestWorldMap);
    if ((combat_state & 1) != 0) game_loop_exit = 1;
    return 0;
}

// Books a ride for the panel. A marker object near the panel overrides both the kind passed in and
// the default level, which is the current map elevation; without a marker those two stand.
int scripts_request_elevator(Object* panel, int kind) {
    int level = map_elevation;
    if (panel == nullptr || panel->tile == -1) {
        debug_printf("\nError: scripts_request_elevator! Bad tile num");
        return -1;
    }
    // Tiles are numbered row by row: with a grid width W, tile 3 * W + 7 is row 3, column 7.
    const int row0 = panel->tile / kTileGridWidth;
    const int column0 = panel->tile % kTileGridWidth;
    // The first marker found wins. The search runs from five before the panel to four after it, so
    // a panel in row 20 covers rows 15 to 24. Both outer loops test this pointer because the break
    // leaves only the innermost one.
    Object* marker = nullptr;
    // The square around the panel, cut at the grid's edges: a column past
    // either side would wrap into the next row.
    for (int row = row0 - 5; row < row0 + 5 && marker == nullptr; ++row) {
        if (row < 0 || row >= kTileGridHeight) continue;
        for (int column = column0 - 5; column < column0 + 5 && marker == nullptr; ++column) {
            if (column < 0 || column >= kTileGridWidth) continue;
            for (Object* obj = obj_find_first_at_tile(panel->elevation, row * kTileGridWidth + column);
                 obj != nullptr; obj = obj_find_next_at_tile()) {
                if (obj->pid == kElevatorMarkerPid) {
                    marker = obj;
                    break;
                }
            }
        }
    }
    if (marker != nullptr) {
        kind = marker->data.scenery.elevator.type;
        level = marker->data.scenery.elevator.level;
    }
    // Tested before anything is stored, so a refused call leaves a ride already waiting as it was.
    if (kind == -1) return -1;
    set(kRequestElevator);
    g_elevator_kind = kind;
    g_elevator_level = level;
    return 0;
}

int scripts_post_explosion_request(int tile, int elevation, int min_damage, int max_damage) {
    g_explosion_tile = tile;
    g_explosion_elevation = elevation;
    g_explosion_min = min_damage;
    g_explosion_max = max_damage;
    set(kRequestExplosion);
    return 0;
}

// Only the pointer is kept. Whoever destroys the critter before the request is processed has to
// report it through scr_requests_forget_object, or gdialogEnter is handed a dead pointer; loot,
// steal and combat requests depend on the same call.
int scripts_post_dialog_request(Object* critter) {
    g_dialog_critter = critter;
    set(kRequestDialogue);
    return 0;
}

int scripts_post_endgame_request() {
    set(kRequestEndgame);
    return 0;
}

int scripts_post_loot_request(Object* looter, Object* target) {
    g_looter = looter;
    g_loot_target = target;
    set(kRequestLoot);
    return 0;
}

int scripts_post_steal_request(Object* thief, Object* victim) {
    g_thief = thief;
    g_victim = victim;
    set(kRequestSteal);
    return 0;
}

void scripts_clear_requests() { g_flags = 0; }

// Drops the waiting combat only when the script's own object is the attacker; being the defender
// is not enough. The exclusive bit goes too, so that ordinary posts are accepted again.
void scripts_cancel_combat_request_for(ScriptRecord* record) {
    if (record == nullptr || !pending(kRequestCombat)) return;
    if (record->self != nullptr && g_combat.attacker == record->self) clear(kRequestCombat | kRequestExclusive);
}

// Drops each waiting request that names an object about to vanish. Elevator, explosion, world map
// and endgame requests hold no object pointers and need no check.
void scr_requests_forget_object(Object* obj) {
    if (obj == nullptr) return;
    if (pending(kRequestDialogue) && names(g_dialog_critter, obj)) {
        debug_printf("\nScripts: dialogue request dropped, its critter is gone");
        clear(kRequestDialogue);
        g_dialog_critter = nullptr;
    }
    if (pending(kRequestLoot) && (names(g_looter, obj) || names(g_loot_target, obj))) {
        debug_printf("\nScripts: loot request dropped, an object of it is gone");
        clear(kRequestLoot);
        g_looter = g_loot_target = nullptr;
    }
    if (pending(kRequestSteal) && (names(g_thief, obj) || names(g_victim, obj))) {
        debug_printf("\nScripts: steal request dropped, an object of it is gone");
        clear(kRequestSteal);
        g_thief = g_victim = nullptr;
    }
    // A request without a record runs on nullptr, so the critters in g_combat do not matter to it.
    if (pending(kRequestCombat) && !pending(kRequestCombatWithoutRecord) &&
        (names(g_combat.attacker, obj) || names(g_combat.defender, obj))) {
        debug_printf("\nScripts: combat request dropped, a critter of it is gone");
        clear(kRequestCombat | kRequestExclusive);
        g_combat = CombatRequest{};
    }
    // A fight may be under way on this record, so it is kept and loses only the pointer to the
    // vanished object.
    if (g_combat_working.attacker == obj) g_combat_working.attacker = nullptr;
    if (g_combat_working.defender == obj) g_combat_working.defender = nullptr;
}

// Works through the kinds in a fixed order, whatever order they were posted in. Each bit is tested
// when its turn comes, so a dialogue requested during the combat run is carried out in this same
// call, while a combat requested by that dialogue waits for the next one.
int scripts_process_requests() {
    if (g_flags == 0) return 0;
    // While an explosion is still running the combat bits stay set and the other kinds go ahead;
    // combat gets its next chance on the next call.
    if (pending(kRequestCombat) && action_explosion_running() == 0) {
        clear(kRequestCombat | kRequestExclusive);
        g_combat_working = g_combat;
        if (pending(kRequestCombatWithoutRecord)) {
            clear(kRequestCombatWithoutRecord);
            combat_run(nullptr);
        } else {
            combat_run(&g_combat_working);
            // Emptied so that no critter pointers stay behind once the fight is over.
            g_combat_working = CombatRequest{};
        }
    }
    if (pending(kRequestWorldMapDirect)) {
        clear(kRequestWorldMapDirect);
        wmEnterWorldMap();
    }
    if (pending(kRequestWorldMap)) {
        clear(kRequestWorldMap);
        wmEnterWorldMapMode0();
    }
    if (pending(kRequestElevator)) {
        clear(kRequestElevator);
        ride_elevator(false);
    }
    if (pending(kRequestExplosion)) {
        clear(kRequestExplosion);
        action_explode(g_explosion_tile, g_explosion_elevation, g_explosion_min, g_explosion_max, nullptr, 1);
    }
    if (pending(kRequestDialogue)) {
        clear(kRequestDialogue);
        gdialogEnter(g_dialog_critter, 0);
    }
    if (pending(kRequestEndgame)) {
        clear(kRequestEndgame);
        endgameShowSlides();
        endgamePlayCredits();
    }
    if (pending(kRequestLoot)) {
        clear(kRequestLoot);
        inven_loot_screen(g_looter, g_loot_target);
    }
    if (pending(kRequestSteal)) {
        clear(kRequestSteal);
        inven_steal_screen(g_thief, g_victim);
    }
    return 0;
}

// Carries out elevator and loot requests only. The zeroing at the end discards whatever else is
// waiting, a dialogue or steal request for instance, along with anything these two handlers
// posted.
int scripts_process_requests_in_combat() {
    if (pending(kRequestElevator)) {
        clear(kRequestElevator);
        ride_elevator(true);
    }
    if (pending(kRequestLoot)) {
        clear(kRequestLoot);
        inven_loot_screen(g_looter, g_loot_target);
    }
    g_flags = 0;
    return 0;
}

// Looks without consuming: the bit stays set, and out is written only when the result is 1.
int scr_pending_combat_request(CombatRequest* out) {
    if (!pending(kRequestCombat)) return 0;
    *out = g_combat;
    return 1;
}

int scr_pending_worldmap_request() { return pending(kRequestWorldMap) ? 1 : 0; }

// Also leaves the request waiting; on 0 the four outputs keep their old values.
int scr_pending_explosion_request(int* tile, int* elevation, int* min_damage, int* max_damage) {
    if (!pending(kRequestExplosion)) return 0;
    *tile = g_explosion_tile;
    *elevation = g_explosion_elevation;
    *min_damage = g_explosion_min;
    *max_damage = g_explosion_max;
    return 1;
}
