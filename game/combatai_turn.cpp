// The combat AI's turn: fleeing, choosing and perceiving foes, closing in,
// keeping position out of friends' lines of fire, taunts, and the alerting
// of witnesses and team-mates.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/combatai_internal.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/roll.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "plib/debug.h"

using namespace combatai_detail;

namespace {

// Indexed by the packet's run_away_mode, and read just for the debug line in combatai_turn: with
// 80 maximum hit points and mode 2 it prints 80 - 80 * 40 / 100 = 48. The decision to flee
// compares against the packet's min_hp instead, so changing this table changes no behaviour.
constexpr int kRunAwayPercent[kAiRunAwayModes] = {0, 25, 40, 60, 75, 100};
// How near a follower keeps to its leader, by the distance preference.
constexpr int kStayCloseDistance[] = {5, 7, 7, 7, 50000};
constexpr int kSneakSkill = 8;
constexpr int kAnimUse = 11;
constexpr int kTauntMax = 259;

// A preference outside the table falls back to 5. The last entry, 50000, is so large that the
// follower is in effect never called back to its leader.
int stay_close_distance(Object* critter) {
    const int d = ai_get_distance(critter);
    return d >= 0 && d < static_cast<int>(std::size(kStayCloseDistance)) ? kStayCloseDistance[d] : 5;
}

bool is_party_member(Object* critter) { return partyMemberHasObject(critter) != 0; }

// The fallback is loaded before the lookup and the lookup's result is ignored, so a key that
// writes nothing yields the fallback.
int preference(const char* key, int fallback) {
    int value = fallback;
    config_get_int(&game_config, "preferences", key, &value);
    return value;
}

// Sorts keeping equal items in their order, as std::stable_sort does, without
// the scratch buffer it asks the heap for at every call: the AI's lists are
// a fight's combatants, and its candidates four.
template <typename T, typename Less>
void stable_sort_small(T* first, T* last, Less less) {
    // Insertion sort is quadratic, about 2000 comparisons at worst for 64 items, so longer ranges
    // go to the library sort and accept its buffer.
    if (last - first > 64) {
        std::stable_sort(first, last, less);
        return;
    }
    for (T* i = first + 1; i < last; ++i) {
        T item = *i;
        T* j = i;
        // The shift stops at the first item that is not strictly greater, which keeps equal items
        // in order: in 3, 5, 3 the last 3 passes the 5 and halts behind the first 3. A comparison
        // that returned true for equals would break this.
        for (; j > first && less(item, *(j - 1)); --j) *j = *(j - 1);
        *j = item;
    }
}

// The AI's list sorted in place by distance from the critter, empty entries
// last; later searches see this order.
void sort_nearest(Object* from, Object*** out, int* count) {
    Object** list = combatai_combatants(count);
    if (list != nullptr && *count > 1) {
        // Each distance is worked out once, not at every comparison; an
        // empty entry weighs more than any distance.
        struct Keyed {
            // The distance is widened to 64 bits so that INT64_MAX, given to empty entries, lies
            // beyond anything an int distance can reach.
            int64_t distance;
            Object* critter;
        };
        // Static so that its capacity survives between calls and the heap is touched only when a
        // larger fight comes along. Its contents mean nothing once the call returns, and two sorts
        // must not overlap.
        static std::vector<Keyed> keyed;
        keyed.resize(static_cast<size_t>(*count));
        for (int i = 0; i < *count; ++i) {
            Object* c = list[i];
            keyed[static_cast<size_t>(i)] = {c != nullptr ? int64_t{obj_distance(from, c)} : INT64_MAX, c};
        }
        stable_sort_small(keyed.data(), keyed.data() + keyed.size(),
                          [](const Keyed& a, const Keyed& b) { return a.distance < b.distance; });
        for (int i = 0; i < *count; ++i) list[i] = keyed[static_cast<size_t>(i)].critter;
    }
    *out = list;
}

// Waits for a reserved sequence the caller has registered (anim_end's result).
int finish_sequence(int ended) {
    // A failed registration is passed on without waiting. The 0 below means that the sequence was
    // registered and waited for, not that the critter reached its tile.
    if (ended == -1) return -1;
    combat_wait_for_sequences();
    return 0;
}

// The taunt is registered inside the same reserved sequence and ahead of the movement, so
// anim_begin must come first. A taunt_kind of -1 means silence, and a taunt that fails does not
// stop the move.
int move_to_tile(Object* critter, int tile, bool run, int taunt_kind) {
    if (anim_begin(kAnimBeginReserved) == -1) return -1;
    if (taunt_kind >= 0) combatai_msg(critter, nullptr, taunt_kind, 0);
    const int ap = action_points(critter);
    const int registered = run ? anim_register_run_to_tile(critter, tile, critter->elevation, ap, 0)
                               : anim_register_move_to_tile(critter, tile, critter->elevation, ap, 0);
    if (registered == -1) return -1;
    return finish_sequence(anim_end());
}

// The tile n hexes away from the source, in its direction to the critter or
// one off it, with the longest reach first: -1 when none has a path.
int tile_away_from(Object* critter, Object* from, int n) {
    // Turns 0, 1 and 5 are straight away, one direction to one side and one to the other, since
    // adding 5 modulo 6 is stepping back by 1. With direction 4 the order is 4, 5, 3. All three
    // are tried at reach n before n shrinks, and an n of 0 or less gives -1 without a search.
    const int direction = tile_direction_to(from->tile, critter->tile);
    for (; n > 0; --n) {
        for (int turn : {0, 1, 5}) {
            const int tile = tile_step_in_direction(critter->tile, (direction + turn) % 6, n);
            // A step that yields no tile, or the tile the critter already stands on, would not be
            // a retreat.
            if (tile == -1 || tile == critter->tile) continue;
            if (anim_find_path(critter, critter->tile, tile, nullptr, 1) > 0) return tile;
        }
    }
    return -1;
}

// The path search's note of the first critter in its way.
Object* g_mover = nullptr;
// These are globals because the search's callback receives just the mover, a tile and an
// elevation. ai_move_steps_closer sets them right before its search and clears them right after,
// so they hold no pointers between searches.
Object* g_goal = nullptr;
Object* g_in_way = nullptr;
// Returns what obj_blocking_at returned, so the search runs as it would without the note. "First"
// is the order in which the search asks about tiles, not the nearest critter. The goal and the
// mover are left out because neither is an obstacle on the way.
Object* note_blocker(const Object* mover, int tile, int elevation) {
    Object* blocker = obj_blocking_at(mover, tile, elevation);
    if (blocker != nullptr && g_in_way == nullptr && blocker != g_goal && blocker != g_mover &&
        is_critter(blocker)) {
        g_in_way = blocker;
    }
    return blocker;
}

// Hides a target on several hexes while paths are searched, so that the
// search may reach it; the flag comes back however the search ends.
struct HiddenWhileSearching {
    Object* obj = nullptr;
    explicit HiddenWhileSearching(Object* target) {
        // A target that is already hidden is left alone and not remembered; otherwise the
        // destructor would reveal an object that somebody else had hidden.
        if ((target->flags & kObjectMultiHex) != 0 && (target->flags & kObjectHidden) == 0) {
            obj = target;
            obj->flags |= kObjectHidden;
        }
    }
    ~HiddenWhileSearching() {
        if (obj != nullptr) obj->flags &= ~static_cast<uint32_t>(kObjectHidden);
    }
    // A copy would clear the flag when it died, while the original was still relying on it.
    HiddenWhileSearching(const HiddenWhileSearching&) = delete;
    HiddenWhileSearching& operator=(const HiddenWhileSearching&) = delete;
};

// Whether the shooter's shot at the target would meet the critter standing
// on the tile first, or hurt it.
bool in_line_of_fire(Object* shooter, Object* critter, int tile, Object* target) {
    int hit_mode = kHitModeRightPrimary, aimed = 0;
    // The player's hit mode comes from the interface; other shooters are judged by the right-hand
    // primary attack. It is set again on failure in case the call wrote something before failing.
    if (shooter == obj_dude && intface_get_hit_mode(&hit_mode, &aimed) == -1) hit_mode = kHitModeRightPrimary;
    if (item_weapon_range(shooter, hit_mode) <= 0) return false;
    int line[kAnimPathMax];
    const int count = tile_screen_line_tiles(shooter->tile, target->tile, line, kAnimPathMax);
    for (int i = 0; i < count; ++i) {
        const int at = line[i];
        if (at == shooter->tile) continue;
        // Tested before the target and blocker checks, and against the tile rather than the
        // critter's present place, so that a tile the critter is merely thinking of moving to can
        // be judged.
        if (at == tile) return true;
        if (at == target->tile) break;
        Object* blocker = obj_blocking_at(shooter, at, shooter->elevation);
        // Another object stops the shot, so tiles behind it are not in the line. The critter
        // itself is skipped over because the question is about the given tile, which may not be
        // where it stands now.
        if (blocker != nullptr && blocker != critter && blocker != target) break;
    }
    // Leaving the loop does not settle the matter: the friendly-fire test still decides whether
    // this weapon, used on the target, would hurt the critter.
    Object* weapon = item_hit_mode_item(shooter, hit_mode);
    return combat_friendly_fire_with(shooter, weapon, target, critter) != 0;
}

// The firing-line rule: the tile, or a free neighbour of it out of the line
// of a stronger team-mate attacking the same target.
int out_of_line_of_fire(Object* critter, Object* target, int tile) {
    if (target == nullptr) return tile;
    Object** list = nullptr;
    int count = 0;
    sort_nearest(critter, &list, &count);
    const int strength = combatai_strength(critter);
    for (int i = 0; i < count; ++i) {
        Object* mate = list[i];
        if (!alive(mate) || mate == critter || cd(mate).team != cd(critter).team) continue;
        // Equal strength also counts: a critter of strength 12 yields to mates of 12 or more and
        // ignores one of 11. Weaker mates are expected to yield themselves when they run this same
        // rule.
        if (combat_get_target(mate) != target || combatai_strength(mate) < strength) continue;
        if (!in_line_of_fire(mate, critter, tile, target)) continue;
        debug_printf("In the way!");
        int best = tile;
        int best_distance = 0;
        for (int turn : {1, 5}) {
            // The two sidesteps are taken relative to the way the mate faces, so with rotation 2
            // they are directions 3 and 1. The free one nearer to the critter wins, and a tie
            // keeps the first. If neither is free the original tile is returned, which callers
            // take as "stay with it".
            const int offered = tile_step_in_direction(tile, (mate->rotation + turn) % 6, 1);
            if (offered == -1 || offered == tile) continue;
            if (obj_blocking_at(critter, offered, critter->elevation) != nullptr) continue;
            const int d = tile_hex_distance(critter->tile, offered);
            if (best == tile || d < best_distance) {
                best = offered;
                best_distance = d;
            }
        }
        return best;
    }
    return tile;
}

// Applies the distance preference first and the firing-line rule second, with whatever action
// points are left. combatai_turn calls it before the attack and may call it again at the end to
// use up the rest.
void position(Object* critter, Object* target) {
    if (action_points(critter) <= 0) return;
    if (target != nullptr && is_dead(target)) target = nullptr;
    switch (ai_get_distance(critter)) {
        case kAiDistanceStayClose:
            // A critter that was last hit by the player does not gather round the player.
            // Otherwise it closes to 5 hexes: at distance 9 it asks for 4 steps.
            if (obj_dude != nullptr && who_hit_me(critter) != obj_dude) {
                const int d = obj_distance(critter, obj_dude);
                if (d > 5) ai_move_steps_closer(critter, obj_dude, d - 5, 0);
            }
            break;
        case kAiDistanceCharge:
            if (target != nullptr) ai_move_steps_closer(critter, target, action_points(critter), 1);
            break;
        case kAiDistanceSnipe:
            if (target != nullptr && obj_distance(critter, target) < 10) ai_move_away(critter, target, 10);
            break;
        default:
            break;
    }
    // Checked again because the moves above may have used up the action points.
    if (target == nullptr || action_points(critter) <= 0) return;
    const int tile = out_of_line_of_fire(critter, target, critter->tile);
    if (tile != critter->tile) move_to_tile(critter, tile, false, -1);
}

// The nearest living critter of the team other than the critter.
Object* nearest_of_team(Object* critter, int team) {
    Object** list = nullptr;
    int count = 0;
    sort_nearest(critter, &list, &count);
    // The list has just been sorted by distance, so the first match is the nearest.
    for (int i = 0; i < count; ++i) {
        if (list[i] != critter && alive(list[i]) && cd(list[i]).team == team) return list[i];
    }
    return nullptr;
}

bool can_attack_from_here(Object* critter, Object* target) {
    return combat_check_attack(critter, target, kHitModeRightPrimary, 0) == kAttackCheckOk;
}

bool has_path(Object* critter, int tile) {
    return tile != -1 && anim_find_path(critter, critter->tile, tile, nullptr, 0) > 0;
}

// The taunts waiting for their call step: kinds 3 and 4 share one.
struct Taunt {
    // Kept as a handle because the call step runs later, when the speaker may no longer exist;
    // show_taunt then finds nothing and stays quiet.
    ObjectHandle speaker;
    int font, colour, outline;
    char text[kTauntMax + 1];
};
// Static storage is needed because anim_register_call is given the address of an entry and uses it
// after combatai_msg has returned. A new taunt of the same group overwrites one still waiting.
Taunt g_taunts[2];

int show_taunt(void* a, void*) {
    const Taunt* taunt = static_cast<const Taunt*>(a);
    Object* speaker = obj_from_handle(taunt->speaker);
    // A taunt is dropped, not queued, while any text object is on show. Each path returns 0, so a
    // dropped taunt is not reported as a failure of the call step.
    if (speaker == nullptr || text_object_count() != 0) return 0;
    Rect dirty{};
    if (text_object_create(speaker, taunt->text, taunt->font, taunt->colour, taunt->outline, &dirty) == 0)
        tile_refresh_rect(&dirty, speaker->elevation);
    return 0;
}

// The items the searches tried this turn without obtaining them.
std::vector<ObjectHandle> g_tried;

}  // namespace

// ---- Perception ----

int combatai_can_perceive(Object* looker, Object* target) {
    if (looker == nullptr || target == nullptr) return 0;
    const int distance = obj_distance(looker, target);
    const int perception = stat_value(looker, kStatPerception);
    // Shortens a range just for the player. A range of 30 becomes 7 when sneaking works, 6 if the
    // skill is also above 120, and 20 when the sneaking state is on without working.
    auto sneaking = [target](int range) {
        if (target != obj_dude) return range;
        if (critter_sneak_working() != 0) {
            range /= 4;
            if (skill_value(obj_dude, kSneakSkill) > 120) --range;
        } else if (critter_dude_flag_test(kDudeStateSneaking) != 0) {
            range = range * 2 / 3;
        }
        return range;
    };
    // Facing the target gives five times perception, halved for kObjectRenderCyan: perception 6
    // reaches 30 or 15 hexes. A failure here is not final, as the shorter range below is still
    // tried.
    if (action_faces(looker, target) != 0) {
        int range = perception * 5;
        if ((target->flags & kObjectRenderCyan) != 0) range /= 2;
        if (distance <= sneaking(range)) return 1;
    }
    // This range ignores facing: perception 6 gives 6 hexes, or 12 while combat runs. The sneaking
    // cuts apply to it as well.
    int range = perception;
    if (in_combat()) range *= 2;
    return distance <= sneaking(range) ? 1 : 0;
}

// ---- Movement ----

int ai_run_away(Object* critter, Object* from) {
    if (!is_critter(critter)) return -1;
    if (from == nullptr) from = obj_dude;
    if (from == nullptr) return -1;
    // Far enough away, the critter leaves the fight instead of running on, and the call counts as
    // a success though nothing moved.
    if (obj_distance(critter, from) > ai_packet_of(critter)->max_dist) {
        cd(critter).combat_flags |= kCombatDisengaged;
        return 0;
    }
    // The flag is set before a tile is sought, so it stays even if no way out is found.
    // combatai_turn tests it first, so the critter goes on fleeing in later turns while it is set.
    cd(critter).combat_flags |= kCombatFleeing;
    const int tile = tile_away_from(critter, from, action_points(critter));
    if (tile == -1) return -1;
    return move_to_tile(critter, tile, true, 0);
}

int ai_move_away(Object* critter, Object* from, int max_hexes) {
    if (!is_critter(critter) || from == nullptr) return -1;
    if (ai_get_distance(critter) == kAiDistanceStay) return -1;
    // At exactly max_hexes the critter still moves; beyond it there is nothing to do and 0 is
    // returned. The reach tried is the smaller of action points and max_hexes, so 7 points with a
    // limit of 10 starts at 7.
    if (obj_distance(critter, from) > max_hexes) return 0;
    const int tile = tile_away_from(critter, from, std::min(action_points(critter), max_hexes));
    if (tile == -1) return -1;
    return move_to_tile(critter, tile, false, -1);
}

int ai_move_steps_closer(Object* critter, Object* target, int steps, int announce) {
    if (!is_critter(critter) || target == nullptr || steps <= 0) return -1;
    const int distance_pref = ai_get_distance(critter);
    if (distance_pref == kAiDistanceStay) return -1;
    if (obj_distance(critter, target) <= 1) return -1;
    // A close-staying critter must not be led away from the player. If it stands 3 hexes off and
    // the target is 7 from the player, 2 steps are allowed (2 + 3 = 5) but 3 are refused. Going to
    // the player is exempt, or it could not come back.
    if (distance_pref == kAiDistanceStayClose && obj_dude != nullptr && target != obj_dude) {
        const int to_player = obj_distance(critter, obj_dude);
        if (to_player > 5) return -1;
        if (obj_distance(target, obj_dude) > 5 && steps + to_player > 5) return -1;
    }
    Object* goal = target;
    int tile = target->tile;
    const bool several = (target->flags & kObjectMultiHex) != 0;
    {
        // The inner block ends the hiding before the line-of-fire rule and the movement run, since
        // both need to see the target again.
        HiddenWhileSearching hidden(target);
        if (anim_find_path(critter, critter->tile, tile, nullptr, 0) == 0) {
            g_mover = critter;
            g_goal = target;
            g_in_way = nullptr;
            // The second search runs when the first finds no path, and it notes who stands in the
            // way. If it fails too, the critter heads for that blocker, which at least brings it
            // nearer; with no critter noted it gives up.
            const int found = anim_find_path_blocking(critter, critter->tile, tile, nullptr, 0, note_blocker);
            Object* in_way = g_in_way;
            g_mover = g_goal = g_in_way = nullptr;
            if (found == 0) {
                if (in_way == nullptr) return -1;
                goal = in_way;
                tile = in_way->tile;
            }
        }
    }
    if (goal == target) tile = out_of_line_of_fire(critter, target, tile);
    // Runs when the steps make up at least half the maximum action points, rounded down: with 9
    // points, from 4 steps on. The art must allow running too.
    const bool run = steps >= stat_value(critter, kStatMaxActionPoints) / 2 && art_critter_fid_should_run(critter->fid) != 0;
    if (anim_begin(kAnimBeginReserved) == -1) return -1;
    if (announce != 0) combatai_msg(critter, nullptr, 1, 0);
    int registered;
    // A target on several hexes is approached as an object, not as a tile, so the tile chosen
    // above is not used for it. When a blocker has become the goal, its tile is used even if the
    // target is large.
    if (several && goal == target) {
        registered = run ? anim_register_run_to_object(critter, target, steps, 0)
                         : anim_register_move_to_object(critter, target, steps, 0);
    } else {
        registered = run ? anim_register_run_to_tile(critter, tile, critter->elevation, steps, 0)
                         : anim_register_move_to_tile(critter, tile, critter->elevation, steps, 0);
    }
    if (registered == -1) return -1;
    return finish_sequence(anim_end());
}

int ai_print_msg(Object* critter, int message, Object* item) {
    if (critter == nullptr) return -1;
    // The names are taken first: waiting runs what falls due, scripts among
    // it, which may take either away. A critter gone meanwhile says nothing.
    char who[160];
    std::snprintf(who, sizeof who, "%s", name_of(critter));
    char what[160];
    std::snprintf(what, sizeof what, "%s", item != nullptr ? name_of(item) : "");
    const ObjectHandle self = obj_handle(critter);
    if (anim_begin(kAnimBeginReserved) == 0) {
        anim_register_animate(critter, kAnimUse, 0);
        // The wait happens in combat alone; outside it the message is printed without waiting for
        // the gesture. A failed animation does not suppress the message.
        if (anim_end() == 0 && in_combat()) combat_wait_for_sequences();
    }
    if (obj_from_handle(self) == nullptr) return -1;
    const char* text = message_text(&misc_message_file, message);
    if (text == nullptr) return -1;
    char line[512];
    if (item != nullptr)
        std::snprintf(line, sizeof(line), "%s %s %s.", who, text, what);
    else
        std::snprintf(line, sizeof(line), "%s %s.", who, text);
    monitor_print(line);
    return 0;
}

void ai_forget_tried_items() { g_tried.clear(); }

bool ai_item_was_tried(Object* item) {
    // Handles are compared rather than pointers, because an item may vanish during the turn while
    // its entry remains. combatai_turn empties the list at the start of each critter's turn.
    const ObjectHandle handle = obj_handle(item);
    return std::find(g_tried.begin(), g_tried.end(), handle) != g_tried.end();
}

void ai_note_tried_item(Object* item) {
    if (item != nullptr && !ai_item_was_tried(item)) g_tried.push_back(obj_handle(item));
}

// ---- Taunts ----

int combatai_msg(Object* critter, Attack* attack, int kind, int delay) {
    if (!is_critter(critter) || critter == obj_dude) return -1;
    if ((cd(critter).damage_flags & (kDamageDead | kDamageKnockedOut)) != 0) return -1;
    if (kind < 0 || kind > 4) return -1;
    if (preference("combat_taunts", 1) == 0) return 0;
    const AiPacket* packet = ai_packet_of(critter);
    debug_printf("%s is using %s packet with a %d%% chance to taunt\n", name_of(critter), packet->name.c_str(),
                 packet->chance);
    // With a chance of 25 the rolls 1 to 25 speak; 0 silences the critter and 100 lets it speak at
    // each call.
    if (roll_random_range(1, 100) > packet->chance) return 0;
    int start = 0, end = -1;
    switch (kind) {
        case 0: start = packet->run_start; end = packet->run_end; break;
        case 1: start = packet->move_start; end = packet->move_end; break;
        case 2: start = packet->attack_start; end = packet->attack_end; break;
        case 3: start = packet->miss_start; end = packet->miss_end; break;
        default: {
            // Without an attack, or with a location outside the packet's arrays, the torso lines
            // are used, which also keeps the index in range.
            int location = attack != nullptr ? attack->defender_hit_location : kHitLocationTorso;
            if (location < 0 || location >= kAiHitLocations) location = kHitLocationTorso;
            start = packet->hit_start[location];
            end = packet->hit_end[location];
            break;
        }
    }
    if (end < start) return 0;
    const int number = roll_random_range(start, end);
    const char* text = message_text(combatai_messages(), number);
    if (text == nullptr) {
        debug_printf("\nERROR: combatai_msg: Couldn't find message # %d for %s", number, name_of(critter));
        return -1;
    }
    debug_printf("%s said message %d\n", name_of(critter), number);
    Taunt& taunt = g_taunts[kind >= 3 ? 1 : 0];
    taunt.speaker = obj_handle(critter);
    taunt.font = packet->font;
    taunt.colour = packet->color;
    taunt.outline = packet->outline_color;
    std::snprintf(taunt.text, sizeof(taunt.text), "%s", text);
    return anim_register_call(&taunt, nullptr, show_taunt, delay);
}

// ---- Alerting ----

void combatai_witnesses(Object* victim) {
    if (victim == nullptr) return;
    int count = 0;
    Object** list = combatai_combatants(&count);
    for (int i = 0; i < count; ++i) {
        Object* witness = list[i];
        // Witnesses already marked to join are passed over entirely, so they are not given
        // anything to run from either.
        if (!alive(witness) || witness == victim || (cd(witness).combat_flags & kCombatJoin) != 0) continue;
        if (combatai_can_perceive(witness, victim) == 0) continue;
        cd(witness).combat_flags |= kCombatJoin;
        if (!is_critter(victim) || !is_dead(victim)) continue;
        Object* killer = who_hit_me(victim);
        // A witness who sees the body but not the killer is told to run from the victim, the one
        // place it knows of. combatai_turn later moves it away from there.
        if (killer == nullptr || combatai_can_perceive(witness, killer) == 0) {
            debug_printf("\nSomebody Died and I don't know why!  Run!!!");
            combat_set_run_from(witness, victim);
        }
    }
}

void combatai_call_team(Object* leader) {
    if (!is_critter(leader)) return;
    int count = 0;
    Object** list = combatai_combatants(&count);
    for (int i = 0; i < count; ++i) {
        Object* mate = list[i];
        if (!is_critter(mate) || mate == leader || cd(mate).team != cd(leader).team) continue;
        if ((cd(mate).combat_flags & kCombatJoin) != 0) continue;
        // Mates are judged by whether they perceive the leader, not the leader's foe. The call
        // does not spread further: a mate that joins here does not call others in turn.
        if (combatai_can_perceive(mate, leader) != 0) cd(mate).combat_flags |= kCombatJoin;
    }
}

int combatai_change_team(Object* critter, int team) {
    if (!is_critter(critter)) return -1;
    CombatData& combat = cd(critter);
    combat.team = team;
    // -1 is not the empty handle, so it is replaced before anything looks it up. This path returns
    // early: the team is already changed, but the target and the outline stay as they were.
    if (combat.who_hit_me == -1) {
        combat.who_hit_me = kObjectHandleNone;
        debug_printf("\nError: CombatData found with invalid who_hit_me!");
        return 0;
    }
    Object* attacker = who_hit_me(critter);
    // An attacker who is now on the same team is forgotten, or ai_danger_source could return it as
    // the foe. The target is dropped for the same reason.
    if (is_critter(attacker) && cd(attacker).team == team) combat.who_hit_me = kObjectHandleNone;
    combat_set_target(critter, nullptr);
    if (in_combat()) {
        // Noted before the outline is replaced, so that a hidden outline is still hidden
        // afterwards with its new colour.
        const bool shown = critter->outline != 0 && (critter->outline & kOutlineOff) == 0;
        const int colour = obj_dude != nullptr && team == cd(obj_dude).team ? 8 : 1;
        Rect dirty{};
        obj_set_outline(critter, colour, &dirty);
        if (shown) obj_turn_on_outline(critter, nullptr);
        else obj_turn_off_outline(critter, nullptr);
        tile_refresh_rect(&dirty, critter->elevation);
    }
    return 0;
}

// ---- Choosing the foe ----

Object* ai_danger_source(Object* critter) {
    if (!is_critter(critter)) return nullptr;
    const int team = cd(critter).team;
    int prefer = -1;
    bool cautious = false;
    // Critters outside the party keep prefer at -1 and cautious at false, so they answer their
    // attacker directly and also chase foes that flee.
    if (is_party_member(critter)) {
        const int disposition = ai_get_disposition(critter);
        cautious = disposition >= kAiDispositionCustom && disposition <= kAiDispositionAggressive &&
                   ai_get_distance(critter) != kAiDistanceCharge;
        prefer = ai_get_attack_who(critter);
        switch (prefer) {
            case kAiAttackWhomeverAttackingMe: {
                Object* aimed = obj_dude != nullptr ? combat_get_target(obj_dude) : nullptr;
                if (alive(aimed) && cd(aimed).team != team) {
                    Object* player_attacker = obj_dude != nullptr ? who_hit_me(obj_dude) : nullptr;
                    const bool reachable = player_attacker != nullptr && has_path(critter, player_attacker->tile);
                    if (!reachable && !can_attack_from_here(critter, aimed)) {
                        debug_printf("\nai_danger_source: %s couldn't attack at target!  Picking alternate!",
                                     name_of(critter));
                    } else if (!cautious || (cd(aimed).combat_flags & kCombatFleeing) == 0) {
                        return aimed;
                    }
                }
                break;
            }
            case kAiAttackStrongest:
            case kAiAttackWeakest:
            case kAiAttackClosest:
                // Forgetting the attacker keeps the block below from returning it, so the ranking
                // decides. The record itself is changed, so this lasts beyond the call.
                cd(critter).who_hit_me = kObjectHandleNone;
                break;
            default:
                break;
        }
    }

    // In order: the nearest of a dead attacker's team, the nearest living critter that hit this
    // one, the foe of a team-mate, and the nearest enemy hit by this team. The same critter may
    // fill several places without harm.
    Object* candidates[4] = {};
    Object* attacker = who_hit_me(critter);
    if (attacker != nullptr && attacker != critter) {
        if (is_critter(attacker) && is_dead(attacker)) {
            // A dead attacker is replaced by the nearest living member of its team, unless that is
            // the critter's own. A living one is returned at once when the preference allows, with
            // no test of sight or path.
            if (cd(attacker).team != team) candidates[0] = nearest_of_team(critter, cd(attacker).team);
        } else if (prefer == kAiAttackWhomever || prefer == -1) {
            return attacker;
        }
    }
    Object** list = nullptr;
    int count = 0;
    sort_nearest(critter, &list, &count);
    for (int i = 0; i < count; ++i) {
        Object* c = list[i];
        if (!is_critter(c) || c == critter) continue;
        Object* foe = who_hit_me(c);
        if (candidates[1] == nullptr && !is_dead(c) && foe == critter) candidates[1] = c;
        if (candidates[2] == nullptr && cd(c).team == team) {
            if (alive(foe) && foe != critter && cd(foe).team != team) candidates[2] = foe;
        }
        if (candidates[3] == nullptr && !is_dead(c) && cd(c).team != team) {
            if (is_critter(foe) && cd(foe).team == team) candidates[3] = c;
        }
    }
    if (cautious) {
        for (Object*& c : candidates) {
            if (c != nullptr && (cd(c).combat_flags & kCombatFleeing) != 0) c = nullptr;
        }
    }
    stable_sort_small(std::begin(candidates), std::end(candidates), [&](Object* a, Object* b) {
        // Empty places sort behind filled ones, and two empty ones compare equal, as a strict
        // ordering requires. Beyond that the order is by strength, either way, or else by
        // distance.
        if (a == nullptr || b == nullptr) return a != nullptr;
        if (prefer == kAiAttackStrongest) return combatai_strength(a) > combatai_strength(b);
        if (prefer == kAiAttackWeakest) return combatai_strength(a) < combatai_strength(b);
        return obj_distance(critter, a) < obj_distance(critter, b);
    });
    for (Object* c : candidates) {
        // The best-ranked candidate that is perceived and can be either walked to or attacked from
        // here wins. A better one that fails gives way to the next.
        if (c == nullptr || combatai_can_perceive(critter, c) == 0) continue;
        if (has_path(critter, c->tile) || can_attack_from_here(critter, c)) return c;
        debug_printf("\nai_danger_source: I couldn't get at my target!  Picking alternate!");
    }
    return nullptr;
}

// ---- The turn ----

Object* combatai_turn(Object* critter, Object* target) {
    if (!is_critter(critter)) return target;
    ai_forget_tried_items();
    // Drugs, moves and attacks wait for sequences, during which scripts may remove objects.
    // Critter and target are therefore held as handles and looked up again after such steps, and
    // nullptr is returned if the critter is gone.
    const ObjectHandle self = obj_handle(critter);
    const AiPacket* packet = ai_packet_of(critter);
    const int max_hp = stat_value(critter, kStatMaxHitPoints);
    if (packet->run_away_mode >= 0 && packet->run_away_mode < kAiRunAwayModes) {
        debug_printf("\n%s minHp = %d; curHp = %d", name_of(critter),
                     max_hp - max_hp * kRunAwayPercent[packet->run_away_mode] / 100, critter_current_hp(critter));
    }
    CombatData& combat = cd(critter);
    // Any one of three reasons is enough: already fleeing, an injury listed in hurt_too_much, or
    // hit points below min_hp. Fleeing takes the whole turn, and the target is handed back
    // unchanged.
    if ((combat.combat_flags & kCombatFleeing) != 0 || (combat.damage_flags & packet->hurt_too_much) != 0 ||
        critter_current_hp(critter) < packet->min_hp) {
        debug_printf("%s: FLEEING: I'm Hurt!", name_of(critter));
        ai_run_away(critter, target);
        return target;
    }

    ai_check_drugs(critter);
    if (obj_from_handle(self) == nullptr) return nullptr;
    if (target == nullptr) target = ai_danger_source(critter);
    ObjectHandle aimed = obj_handle(target);
    position(critter, target);
    target = obj_from_handle(aimed);
    if (target != nullptr) {
        ai_try_attack(critter, target);
        if (obj_from_handle(self) == nullptr) return nullptr;
        target = obj_from_handle(aimed);
    }

    // The target is still out of reach after the attack step. A critter with something to run from
    // backs off; otherwise it regroups with a mate within twice its perception, 12 hexes at
    // perception 6, and with none that near it leaves the fight.
    if (target != nullptr && !is_dead(target) && action_points(critter) > 0 &&
        obj_distance(critter, target) > packet->max_dist) {
        Object* from = combat_get_run_from(critter);
        if (from != nullptr) {
            ai_move_away(critter, from, 10);
            combat_set_run_from(critter, nullptr);
        } else {
            Object* mate = nearest_of_team(critter, combat.team);
            if (mate != nullptr && obj_distance(critter, mate) <= 2 * stat_value(critter, kStatPerception)) {
                const int d = obj_distance(critter, mate);
                if (d > 5) ai_move_steps_closer(critter, mate, d - 5, 0);
            } else {
                combat.combat_flags |= kCombatDisengaged;
            }
        }
    }

    if (target == nullptr && !is_party_member(critter)) {
        Object* attacker = who_hit_me(critter);
        // Being hurt last turn by a living attacker while having no target means the shooter is
        // out of sight. With nothing noted to run from, passing null makes ai_run_away flee from
        // the player.
        if (alive(attacker) && combat.damage_last_turn > 0) {
            Object* from = combat_get_run_from(critter);
            if (from != nullptr) {
                ai_move_away(critter, from, 10);
                combat_set_run_from(critter, nullptr);
            } else {
                debug_printf("%s: FLEEING: Somebody is shooting at me that I can't see!", name_of(critter));
                ai_run_away(critter, nullptr);
            }
        }
    }

    if (Object* from = combat_get_run_from(critter); from != nullptr) {
        ai_move_away(critter, from, 10);
        // The note is dropped once the critter is 10 or more hexes away; until then it stays and
        // drives the next turn as well.
        if (obj_distance(critter, from) > 9) combat_set_run_from(critter, nullptr);
    }

    Object* leader = nullptr;
    int keep = 5;
    if (combat.team != 0) {
        Object** list = nullptr;
        int count = 0;
        sort_nearest(critter, &list, &count);
        for (int i = 0; i < count && leader == nullptr; ++i) {
            Object* c = list[i];
            // The leader is the nearest living mate that somebody has hit, which draws idle
            // critters towards the fighting. Team 0 follows the player instead.
            if (c != critter && alive(c) && cd(c).team == combat.team && who_hit_me(c) != nullptr) leader = c;
        }
    } else {
        leader = obj_dude;
        if (is_party_member(critter)) keep = stay_close_distance(critter);
    }
    target = obj_from_handle(aimed);
    // Following happens just when no target remains. A critter with a target, or near enough to
    // its leader, spends its leftover points on taking position.
    if (leader != nullptr && leader != critter && target == nullptr && obj_distance(critter, leader) > keep) {
        ai_move_steps_closer(critter, leader, obj_distance(critter, leader) - keep, 0);
    } else if (action_points(critter) > 0) {
        debug_printf("\n>>>NOTE: %s had extra AP's to use!<<<", name_of(critter));
        position(critter, target);
    }
    return obj_from_handle(aimed);
}
