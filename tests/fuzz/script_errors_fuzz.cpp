// The sample game's scripts in the places where engine code that a handler
// or a script's call started runs other scripts or loads programs, with
// loads and runs that fail at random. The sample is booted once; each input
// damages some of its scripts in the patch folder (a file that is no script,
// an empty one, one cut short or whose tables run past its end, one whose
// start-up or one of whose procedures opens with a bad opcode), caps every
// run at an instruction count of its own (so that runs fail part-way, in any
// script), starts a new game on the temple, and goes through a list of
// places: the temple's first enter (its map script's movie loop beside the
// critters' scripts), the keeper's conversation with its barter and his
// vision, a fight, the lift, the world map, frames of the game loop, the use
// of the chest, the door, the panel and the stone, and a script of the
// target's own whose handlers advance the clock, play a movie, fade with the
// input polled, hurt and kill critters and destroy objects. The input also
// gives the keys and choices fed to each place's loop.
//
// After each place: no program is current (an error said there only
// reports; one that would leave a run throws out of the target), no movie,
// conversation, fight or animation being registered is left, no window of
// the engine's is left or gone, the map's processing runs, and the world is
// whole. Where the game ended (a quit, the player's death), it is ended as
// the program ends it and a new one begun, as the main menu's new game does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/combat.h"
#include "game/game.h"
#include "game/gameinput.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "game/gmovie.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "int/intrpret.h"
#include "int/movie.h"
#include "int/window.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_world_check.h"
#include "tools/lib/intasm.h"
#include "tools/lib/sample.h"

namespace {

constexpr size_t kMaxPlaces = 10;
// Polls a place may take before the feeder quits the game, which every loop
// answers.
constexpr int kQuitPolls = 3000;
constexpr uint32_t kClockStep = 10;
constexpr int kBadOpcode = 0x1234;
// The stone by the altar, the first item.
constexpr int32_t kStonePid = 0x00000001;

std::string g_folder;
char g_start[kPlatMaxPath * 4];
int g_instance_tag;

// ---- The sample's scripts and how they are damaged

struct SampleScript {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<SampleScript> g_scripts;

enum Damage {
    kNotAScript,
    kEmpty,
    kCutInHalf,
    kTableRunsPast,
    kStartUpFails,
    kProcedureFails,
    kDamageKinds,
};

uint32_t load_be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void store_be16(std::vector<uint8_t>* b, size_t at, uint16_t v) {
    (*b)[at] = uint8_t(v >> 8);
    (*b)[at + 1] = uint8_t(v);
}

std::string patch_path(const std::string& name) { return "data/scripts/" + name + ".int"; }

void damage(const SampleScript& script, int kind, uint8_t which) {
    std::vector<uint8_t> b = script.bytes;
    switch (kind) {
        case kNotAScript: {
            const char text[] = "damaged";
            b.assign(text, text + sizeof text - 1);
            break;
        }
        case kEmpty:
            b.clear();
            break;
        case kCutInHalf:
            b.resize(b.size() / 2);
            break;
        case kTableRunsPast:
            b[42] = 0x7F;
            break;
        case kStartUpFails:
            store_be16(&b, 0, kBadOpcode);
            break;
        case kProcedureFails: {
            const uint32_t count = load_be32(b, 42);
            if (count == 0) break;
            const size_t entry = 46 + 24 * (which % count);
            store_be16(&b, load_be32(b, entry + 16), kBadOpcode);
            break;
        }
        default:
            break;
    }
    if (plat_test_write_file(patch_path(script.name).c_str(), b.data(), b.size()) != 0)
        std::abort();
}

// ---- The target's own script, whose handlers start engine code that runs
// the sample's scripts

enum DriverProcedure {
    kDriverWait,
    kDriverMovie,
    kDriverFade,
    kDriverHurt,
    kDriverKill,
    kDriverDestroy
};

const char kDriverSource[] =
    ".proc advance args=1\npop\npush_base 1\nfetch 0\ngame_time_advance\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n"
    ".proc show args=1\npop\npush_base 1\nfetch 0\nplay_gmovie\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n"
    ".proc dim args=1\npop\npush_base 1\nfetch 0\nfadeout\nfetch 0\nfadein\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n"
    ".proc hurt args=2\npop\npush_base 2\nfetch 0\nfetch 1\npush 0\ncritter_damage\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n"
    ".proc kill args=1\npop\npush_base 1\nfetch 0\npush 0\nkill_critter\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n"
    ".proc destroy args=1\npop\npush_base 1\nfetch 0\ndestroy_object\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
constexpr const char* kDriverFile = "fuzzdrv.int";

// Runs one of the driver's procedures with its arguments, as a screen or a
// timer of the host would.
void run_driver(int procedure, std::vector<int32_t> values) {
    Program* driver = loadProgram(kDriverFile);
    if (driver == nullptr) std::abort();
    executeProgram(driver, -1);
    std::vector<HostArg> args(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        args[i].kind = kHostArgInt;
        args[i].integerValue = values[i];
    }
    executeProcedureWithArgs(driver, procedure, args.data(), static_cast<int>(args.size()));
    freeProgram(driver);
}

// ---- What stands on the temple's map

struct Temple {
    ObjectHandle keeper = kObjectHandleNone;
    ObjectHandle raider = kObjectHandleNone;
    ObjectHandle acolyte = kObjectHandleNone;
    ObjectHandle novice = kObjectHandleNone;
    ObjectHandle chest = kObjectHandleNone;
    ObjectHandle door = kObjectHandleNone;
    ObjectHandle panel = kObjectHandleNone;
    ObjectHandle stone = kObjectHandleNone;
};
Temple g_temple;

void find_temple() {
    g_temple = Temple{};
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr;
         o = obj_find_next_at_elevation()) {
        const ObjectHandle h = obj_handle(o);
        if (o->pid == kSamplePidKeeper) g_temple.keeper = h;
        if (o->pid == kSamplePidNovice) g_temple.novice = h;
        if (o->pid == kSamplePidCallPanel) g_temple.panel = h;
        if (o->tile == kSampleRaiderTile && pid_type(o->pid) == kPidTypeCritter)
            g_temple.raider = h;
        if (o->tile == kSampleAcolyteTile && pid_type(o->pid) == kPidTypeCritter)
            g_temple.acolyte = h;
        if (o->tile == kSampleChestTile) g_temple.chest = h;
        if (o->tile == kSampleDoorTile) g_temple.door = h;
        if (o->pid == kStonePid) g_temple.stone = h;
    }
}

Object* pick(uint8_t which) {
    const ObjectHandle handles[] = {g_temple.raider, g_temple.acolyte, g_temple.keeper,
                                    g_temple.novice, g_temple.chest,   g_temple.door,
                                    g_temple.panel,  g_temple.stone};
    return obj_from_handle(handles[which % std::size(handles)]);
}

// ---- The feeder: the player at each place's loop

// What the input gives the loops of the place under way.
std::vector<uint8_t> g_feed;
size_t g_feed_next = 0;
int g_polls = 0;
int g_quiet_polls = 0;
int g_movie_polls = 0;
int g_movie_length = 0;
int g_turns = 0;
// While a map loads no loop but a movie's reads the input.
bool g_loading = false;

uint8_t next_feed() { return g_feed_next < g_feed.size() ? g_feed[g_feed_next++] : 0; }

// The engine's own windows: every one but the windows scripts made.
std::set<int> engine_windows() {
    int ids[128];
    const int count = win_ids_top_down(ids, 128);
    std::set<int> windows(ids, ids + (count > 0 ? count : 0));
    for (int slot = 0; slot < kManagedWindowCount; ++slot) {
        ManagedWindow* w = windowGetManagedWindow(slot);
        if (w != nullptr && w->windowId != -1) windows.erase(w->windowId);
    }
    return windows;
}

// The engine's windows over the map between two places.
std::set<int> g_windows;

bool options_up() {
    return gdialog_is_active() != 0 && gdialog_option_count > 0 &&
           gdialog_options[0].button != -1 && gdialog_state.panel_request == kGdialogRequestNone;
}

bool players_turn() {
    return (combat_state & kCombatStateRunning) != 0 && combat_current_critter() == obj_dude &&
           (combat_state & kCombatStatePlayerMayAct) != 0 && combat_running_sequences() == 0;
}

void click(int x, int y) {
    mouse_set_position(x, y);
    plat_test_post_mouse_button(0, 1);
    plat_test_post_mouse_button(0, 0);
}

// A click on the party on the world map, which enters where it stands.
void click_party() {
    click(wm_state.x - wm_state.view_x + kWmViewX, wm_state.y - wm_state.view_y + kWmViewY);
}

void act_in_fight() {
    ++g_turns;
    if (g_feed_next >= g_feed.size()) {
        // Past the input's acts, Enter ends the fight when it may end, and
        // the game's quitting when it may not.
        if (g_turns > static_cast<int>(g_feed.size()) + 2) {
            game_loop_exit = 1;
            return;
        }
        input_post_event(13);
        input_post_event(' ');
        return;
    }
    const uint8_t act = next_feed();
    Object* foe = pick(act >> 4);
    if (act % 4 == 0 && foe != nullptr && foe != obj_dude) {
        combat_attack(obj_dude, foe, kHitModePunch, kHitLocationUncalled);
        --g_turns;
        return;
    }
    if (act % 4 == 3) input_post_event(13);
    input_post_event(' ');
}

// Once a poll: a key or an act for whatever loop is up, from the input while
// it lasts, then the ways out each loop has; at last the game's quitting,
// which every loop answers.
void feed() {
    ++g_polls;
    if (g_polls > kQuitPolls) {
        game_loop_exit = 1;
        return;
    }
    if (isMoviePlaying() != 0 || gmovie_is_playing() != 0) {
        if (++g_movie_polls >= g_movie_length) input_post_event(' ');
        return;
    }
    if (options_up()) {
        const uint8_t pick = next_feed();
        input_post_event(pick == 0 ? '6' : '1' + pick % 7);
        return;
    }
    if (gdialog_is_active() != 0 && gdialog_state.mode == kGdialogModeBarter &&
        (gdialog_state.panel_request == kGdialogRequestNone ||
         gdialog_state.panel_request == kGdialogRequestBarterUp)) {
        if (g_polls % 10 == 0) input_post_event(next_feed() % 3 == 0 ? 'm' : 't');
        return;
    }
    if (players_turn()) {
        act_in_fight();
        return;
    }
    // Any other screen over the map (the lift, the world map and its town
    // maps, a box, the loot screen, the end slides): now and then the
    // input's next key or click; past them the ways out.
    if (g_loading || gdialog_is_active() != 0 || (combat_state & kCombatStateRunning) != 0) return;
    if (engine_windows() == g_windows || ++g_quiet_polls % 25 != 0) return;
    static const int kKeys[] = {'1', '2', '3', 500, 501, 502, 350, 351,
                                352, 't', 'y', 'n', 13,  27,  ' '};
    const uint8_t key =
        g_feed_next < g_feed.size() ? next_feed() : static_cast<uint8_t>(g_quiet_polls / 25);
    if (key % 8 == 7) {
        click(320 + key % 40, 200 + key % 30);
    } else if (key % 8 == 6) {
        click_party();
    } else if (g_feed_next >= g_feed.size()) {
        static const int kWaysOut[] = {27, 500, '1', 13};
        input_post_event(kWaysOut[(g_quiet_polls / 25) % std::size(kWaysOut)]);
    } else {
        input_post_event(kKeys[key % std::size(kKeys)]);
    }
}

void begin_place(std::vector<uint8_t> feed_bytes, int movie_length) {
    g_feed = std::move(feed_bytes);
    g_feed_next = 0;
    g_polls = 0;
    g_quiet_polls = 0;
    g_movie_polls = 0;
    g_movie_length = movie_length % 64;
    g_turns = 0;
}

// ---- The checks

void check_after_place() {
    // No program is current: with one, this would leave its run, out of here.
    executionError("between two places");
    if (isMoviePlaying() != 0 || gmovie_is_playing() != 0) __builtin_trap();
    if (gdialog_is_active() != 0) __builtin_trap();
    if ((combat_state & kCombatStateRunning) != 0) __builtin_trap();
    if (map_processing_paused() != 0) __builtin_trap();
    // No animation is left being registered, which would refuse every
    // animation after it (the player's walk among them). The call sets a
    // flag only on a registration that is open.
    if (anim_set_uninterruptible(1) == 0) __builtin_trap();
    if (engine_windows() != g_windows) __builtin_trap();
    fuzz_check_world();
    input_flush_events();
}

// ---- The places

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> bytes(size_t most) {
        const size_t count = next() % (most + 1);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) out.push_back(next());
        return out;
    }
};

int cap_of(uint8_t byte) { return byte < 64 ? 0 : (byte - 63) * 2; }

void first_enter(int movie_length) {
    game_set_global_var(kSampleDeviceMovieVar, 0);
    begin_place({}, movie_length);
    g_loading = true;
    main_load_new_map("artemple.map");
    g_loading = false;
}

// The end of the game as the game loop sees it: a quit asked for (by a
// script, a screen's quitting, or the feeder's), or a player who can play
// no more.
bool game_over() {
    return game_loop_exit != 0 ||
           (obj_dude != nullptr &&
            (obj_dude->data.critter.combat.damage_flags & (kDamageKnockedOut | kDamageDead)) != 0);
}

// Frames of the game loop as it runs between the player's acts.
void frames(int count) {
    for (int i = 0; i < count && !game_over(); ++i) {
        const int code = input_get_event();
        game_handle_input(code, 0);
        scripts_process_requests();
        map_process_transition();
    }
}

enum Place {
    kEnterAgain,
    kTalk,
    kFight,
    kLift,
    kWorldMap,
    kFrames,
    kUse,
    kWait,
    kMovie,
    kFade,
    kHurt,
    kKill,
    kDestroy,
    kPlaces,
};

void go_through(Input& in, int place) {
    switch (place) {
        case kEnterAgain:
            // The temple entered again, as a map change enters it, its movie
            // shown once more.
            game_set_global_var(kSampleDeviceMovieVar, 0);
            begin_place({}, in.next());
            g_loading = true;
            map_load("artemple.map");
            g_loading = false;
            break;
        case kTalk:
            begin_place(in.bytes(12), in.next());
            if (Object* keeper = pick(2)) {
                scripts_post_dialog_request(keeper);
                scripts_process_requests();
            }
            break;
        case kFight:
            begin_place(in.bytes(12), in.next());
            if (Object* foe = pick(in.next() % 2)) {
                CombatRequest request{};
                request.attacker = foe;
                request.defender = obj_dude;
                request.max_damage = 2147483647;
                scripts_post_combat_request(&request);
                scripts_process_requests();
            }
            break;
        case kLift:
            begin_place(in.bytes(4), 0);
            if (Object* panel = pick(6)) {
                scripts_request_elevator(panel, kSampleElevatorKind);
                scripts_process_requests();
                map_process_transition();
            }
            break;
        case kWorldMap:
            begin_place(in.bytes(8), in.next());
            scripts_post_worldmap_request();
            scripts_process_requests();
            map_process_transition();
            break;
        case kFrames:
            begin_place({}, in.next());
            frames(1 + in.next());
            break;
        case kUse: {
            const uint8_t which = in.next();
            begin_place(in.bytes(4), in.next());
            if (Object* target = pick(4 + which % 4)) {
                action_use_object(obj_dude, target);
                frames(200);
            }
            break;
        }
        case kWait: {
            static const int32_t kTicks[] = {1,      600,        36000,       863999,
                                             864000, 3 * 864000, 100 * 864000};
            begin_place(in.bytes(4), in.next());
            run_driver(kDriverWait, {kTicks[in.next() % std::size(kTicks)]});
            break;
        }
        case kMovie: {
            const int movie = in.next() % 18;
            begin_place(in.bytes(4), in.next());
            run_driver(kDriverMovie, {movie});
            break;
        }
        case kFade:
            begin_place(in.bytes(4), 0);
            run_driver(kDriverFade, {in.next() * 4});
            break;
        case kHurt: {
            Object* victim = pick(in.next());
            const int amount = in.next();
            begin_place(in.bytes(4), in.next());
            run_driver(kDriverHurt, {victim != nullptr ? obj_handle(victim) : 0, amount});
            break;
        }
        case kKill: {
            Object* victim = pick(in.next());
            begin_place(in.bytes(4), in.next());
            run_driver(kDriverKill, {victim != nullptr ? obj_handle(victim) : 0});
            break;
        }
        case kDestroy: {
            Object* victim = pick(in.next());
            begin_place(in.bytes(4), in.next());
            run_driver(kDriverDestroy, {victim != nullptr ? obj_handle(victim) : 0});
            break;
        }
        default:
            break;
    }
}

// The end of a game as the game loop and the main menu leave it.
void end_game() {
    setInstructionLimit(0);
    begin_place({}, 0);
    scr_exec_map_exit_scripts();
    scr_disable();
    if (obj_dude != nullptr) obj_hide(obj_dude, nullptr);
    map_exit();
    game_reset();
    game_loop_exit = 0;
    input_flush_events();
}

// The game's exit at the target's, in its folder, so that nothing it holds
// is taken for a leak.
void exit_game() {
    if (plat_chdir(g_folder.c_str()) == 0) game_exit();
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    // A real audio or video back end would load system libraries whose own
    // allocations the leak check at exit reports.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) plat_test_set_env("SDL_AUDIODRIVER", "dummy");
    g_folder = fuzz_enter_temporary_folder();
    plat_test_set_mutex_namespace(g_folder.c_str());
    plat_test_capture_message_boxes(1);
    std::string error;
    if (sample_write(".", &error) != 0) return false;
    std::vector<uint8_t> driver;
    if (intasm_assemble(kDriverSource, &driver, &error) != 0) return false;
    if (plat_test_write_file(kDriverFile, driver.data(), driver.size()) != 0) return false;
    plat_mkdir("data");
    plat_mkdir("data/scripts");

    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
    if (winmain_register_class(instance) == 0) return false;
    winmain_instance = instance;
    if (winmain_load_directx() != 1) return false;
    winmain_active = 1;
    plat_test_set_clock(100000);
    // Without sound: decoding the music and the movies' sound was most of
    // an input's time, and the scripts' sounds are no part of what is
    // checked.
    char program[] = "dunmarl2";
    char silent[] = "[sound]initialize=0";
    char* argv[] = {program, silent};
    if (game_init("DUNMARL II", 0, 0, 0, 2, argv) != 0) return false;
    std::atexit(exit_game);
    // The game's start-up installs no sink of its own.
    debug_register_func([](const char*) { return 0; });

    for (const ScriptListLine& line : sample_scripts()) {
        SampleScript script;
        script.name = line.name.substr(0, line.name.find('.'));
        const std::string path = "scripts\\" + script.name + ".int";
        XFile* file = db_fopen(path.c_str(), "rb");
        if (file == nullptr) return false;
        script.bytes.resize(static_cast<size_t>(db_file_length(file)));
        const size_t got = db_fread(script.bytes.data(), 1, script.bytes.size(), file);
        db_fclose(file);
        if (got != script.bytes.size() || script.bytes.size() < 50) return false;
        g_scripts.push_back(script);
    }
    // Each read of the clock some milliseconds: movies, animations and
    // timers pace by it.
    plat_test_step_clock(kClockStep);
    input_add_background_process(feed);
    return plat_chdir(g_start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) std::abort();
    if (plat_chdir(g_folder.c_str()) != 0) std::abort();
    Input in{data, size};

    const uint32_t damaged = uint32_t(in.next()) | uint32_t(in.next()) << 8;
    for (size_t i = 0; i < g_scripts.size(); ++i) {
        if ((damaged >> i & 1) != 0) {
            const uint8_t how = in.next();
            damage(g_scripts[i], how % kDamageKinds, static_cast<uint8_t>(how / kDamageKinds));
        } else {
            plat_remove(patch_path(g_scripts[i].name).c_str());
        }
    }

    setInstructionLimit(cap_of(in.next()));
    first_enter(in.next());
    find_temple();
    g_windows = engine_windows();
    check_after_place();
    for (size_t n = 0; n < kMaxPlaces && in.at < in.size; ++n) {
        const int place = in.next() % kPlaces;
        setInstructionLimit(cap_of(in.next()));
        go_through(in, place);
        setInstructionLimit(0);
        // Where the game ended, the program goes back to its main menu, where
        // the player starts a new one; what the ended game left is no longer
        // played.
        if (game_over()) {
            end_game();
            setInstructionLimit(cap_of(in.next()));
            first_enter(in.next());
            setInstructionLimit(0);
        }
        find_temple();
        check_after_place();
    }
    end_game();
    if (plat_chdir(g_start) != 0) std::abort();
    return 0;
}
