/*
 * Runs the game's sound module on a simulated DirectSound and a clock that the tests move by hand.
 * The fixture prepares a small world, settings, a window and sound files, but does not start
 * sound, so a test can still change settings or add protos before it calls start(). Results are
 * read from the buffers that are playing, from the captured log, from the event queue and from
 * files on disk. Time has to be advanced explicitly, and an ended effect gives up its slot once
 * the sound library has been polled. Tear-down closes sound and checks that no DirectSound object
 * remains.
 */
#include "game/gsound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/stat.h"
#include "game/worldmap.h"
#include "int/movie.h"
#include "int/sound.h"
#include "platform/dsound.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "platform/win32.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/zeb/winmain.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/audioenc.h"

namespace {

// The window class must name a procedure; this window has no behaviour of its own.
LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// The channel count goes to both the encoder's options and the tone, which have to agree. The
// tests use one channel for effects and two for music, and playing() relies on that to tell them
// apart.
std::vector<uint8_t> tone(int ms, int channels = 1) {
    AudioEncPcmOptions options;
    options.channels = channels;
    options.rows = 256;
    return audioenc_write_pcm(audioenc_tone(22050, channels, 440, 660, ms, 5000), options);
}

// The top byte is the object's type: 0 for items, 1 for critters, 2 for scenery and 3 for walls.
// The art id given to obj_create is chosen to match it.
enum : int32_t {
    kFemalePid = 0x01000002,
    kMalePid = 0x01000003,
    kWeaponPid = 0x00000001,
    kFirePid = 0x00000002,
    kBoxPid = 0x00000003,
    kDoorPid = 0x02000001,
    kWallPid = 0x03000001,
};

// Game sound over the stand-in's DirectSound in a tiny world, with the
// music's second folder "cd\music\", and its log kept.
class Gsound : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_clock(100000);
        std::string error;
        // When this fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(world_start({}, &error)) << error;
        config_set_string(&game_config, "sound", "music_path1", "sound\\music\\");
        // Given without the closing backslash, unlike the first folder. Tests that find music here
        // count on the separator being supplied.
        config_set_string(&game_config, "sound", "music_path2", "cd\\music");
        config_set_int(&game_config, "sound", "debug", 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "Gsound";
        RegisterClassA(&wc);
        winmain_window = CreateWindowExA(0, "Gsound", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                         nullptr);
        // The module gets at DirectSound through this pointer and the window above, so both must
        // be set before start().
        winmain_direct_sound_create = DirectSoundCreate;
        make_host_dirs("sound/sfx");
        make_host_dirs("cd/music");
        for (const char* name : {"ib1p1xx1", "nmselec1", "HMXXXX12", "MAMTNT99", "ABREEZE1"}) {
            write_host_file(std::string("sound/sfx/") + name + ".ACM", tone(100));
        }
        // Music is placed in the second folder alone, so a copy found in the first one must have
        // been made by the module.
        write_host_file("cd/music/tune.ACM", tone(500, 2));
        write_host_file("cd/music/other.ACM", tone(300, 2));
        // Begins last, so that the log holds nothing from the preparation.
        debug_capture_start();
    }
    void TearDown() override {
        // Sound has to close before the objects are counted and before the window and the world
        // go. A test that never started sound gets -1 here, which does not matter.
        gsound_exit();
        EXPECT_EQ(plat_test_sound_objects(), 0) << "every DirectSound object released";
        queue_reset();
        worldmap_fixture_clear();
        combat_state = 0;
        // Right and bottom lie before left and top, so the rectangle is empty.
        map_window_rect = {0, 0, -1, -1};
        world_stop();
        winmain_direct_sound_create = nullptr;
        DestroyWindow(winmain_window);
        winmain_window = nullptr;
        debug_capture_stop();
        // Also lifted here, because a failed ASSERT can leave a test before it restores writing
        // itself.
        plat_test_fail_writes_after(-1);
        plat_test_use_real_clock();
    }
    // Apart from SetUp so that a test can prepare settings first. As in any helper, a failed
    // ASSERT here does not stop the calling test.
    void start() { ASSERT_EQ(gsound_init(), 0) << debug_captured(); }

    // Secondary buffers playing with that many channels.
    static int playing(int channels) {
        int n = 0;
        for (int i = 0; i < plat_test_sound_buffer_count(); ++i) {
            PlatTestSoundBuffer b;
            // The primary buffer is left out, since it is the mixer's output and not a sound of
            // its own.
            if (plat_test_sound_buffer(i, &b) == 0 && !b.primary && b.playing && b.channels == channels) ++n;
        }
        return n;
    }
    // The log grows through the whole test, so a match may stem from an earlier step unless the
    // test clears it in between.
    static bool logged(const std::string& text) { return debug_captured().find(text) != std::string::npos; }
    // The clock moves on and the library notices what ended.
    static void later(unsigned int ms) {
        plat_test_advance_clock(ms);
        // Advancing the clock alone tells the library nothing; this poll is where it finds that a
        // sound has ended and lets it go.
        soundContinueAll();
    }
};

TEST_F(Gsound, InitializeZeroLeavesEverythingOff) {
    config_set_int(&game_config, "sound", "initialize", 0);
    // Start-up without sound counts as success. The calls after it, gsound_exit() included, report
    // -1 because nothing was started.
    ASSERT_EQ(gsound_init(), 0);
    EXPECT_EQ(gsound_play_sfx_file("ib1p1xx1"), -1);
    EXPECT_EQ(gsound_set_master_volume(100), -1);
    EXPECT_EQ(plat_test_sound_objects(), 0);
    EXPECT_EQ(gsound_exit(), -1);
}

TEST_F(Gsound, ACacheSizeOfAQuarterGigabyteStopsStartUpWithAdvice) {
    config_set_int(&game_config, "sound", "debug", 0);
    // The setting is in K: 0x40000 is 262144 K, or 256 MB. That is the first value refused, and
    // 0x3FFFF below is the largest accepted. Debug is off here, yet the advice has to reach the
    // log.
    config_set_int(&game_config, "sound", "cache_size", 0x40000);
    EXPECT_EQ(gsound_init(), -1);
    EXPECT_TRUE(logged("\n!!! Config file needs adustment.  Please remove the "
                       "cache_size line and run dunmarl again.  This will reset "
                       "cache_size to the new default, which is expressed in K.\n"))
        << debug_captured();
    EXPECT_EQ(plat_test_sound_objects(), 0) << "what start-up took is given back";
    config_set_int(&game_config, "sound", "cache_size", 0x3FFFF);
    start();
    // The refused second start must leave the first one working, as TearDown still has to close
    // it.
    EXPECT_EQ(gsound_init(), -1) << "not twice";
    EXPECT_TRUE(logged("Trying to initialize gsound twice.\n"));
}

TEST_F(Gsound, MusicFollowsTheMasterAndMusicVolumes) {
    start();
    ASSERT_EQ(gsound_background_play("tune", kGsoundPlay, kGsoundInMemory, kGsoundLoop), 0) << debug_captured();
    ASSERT_EQ(playing(2), 1);
    // Movies play at 0.94 of the music volume, rounded down: 22281 after start-up gives 20944. The
    // master volume does not scale this figure; it only silences it at zero.
    EXPECT_EQ(movieGetVolume(), int(22281 * 0.94));
    // Music plays while both volumes are above zero, so raising one does nothing as long as the
    // other is 0. After master 0 and music 0, music 1000 stays silent, and master 10000 then
    // starts it. The last two values are out of range: they are refused and the music goes on.
    const struct Step {
        const char* what;
        int value;
        int music;  // playing afterwards
    } steps[] = {
        {"master", 0, 0},     {"master", 0x7FFF, 1}, {"music", 0, 0},     {"music", 20000, 1},
        {"master", 0, 0},     {"music", 0, 0},       {"music", 1000, 0},  {"master", 10000, 1},
        {"music", 0, 0},      {"master", 0, 0},      {"master", 500, 0},  {"music", 300, 1},
        {"master", 0x8000, 1}, {"music", -1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " " + std::to_string(s.value));
        if (std::string(s.what) == "master") {
            gsound_set_master_volume(s.value);
        } else {
            gsound_set_background_volume(s.value);
        }
        EXPECT_EQ(playing(2), s.music);
        EXPECT_EQ(gsound_background_is_enabled(), s.music);
        EXPECT_EQ(movieGetVolume(), s.music ? int(gsound_get_background_volume() * 0.94) : 0);
        if (s.music) {
            PlatTestSoundBuffer b;
            // No effects are loaded in this test, so the newest buffer is the one the music was
            // restarted in.
            ASSERT_EQ(plat_test_sound_buffer(plat_test_sound_buffer_count() - 1, &b), 0);
            EXPECT_EQ(b.play, 0u) << "from its start";
        }
    }
    EXPECT_TRUE(logged("Requested master volume out of range.\n"));
    EXPECT_TRUE(logged("Requested background volume out of range.\n"));
    // The swap hands back the old volume. It is still 300, since the -1 in the last step was
    // refused.
    EXPECT_EQ(gsound_swap_background_volume(7000), 300);
    EXPECT_EQ(gsound_get_background_volume(), 7000);
}

TEST_F(Gsound, AFifthEffectWaitsUntilOneEnds) {
    start();
    // Loading alone takes a slot, whether or not the effect is ever played.
    Sound* sounds[4];
    for (Sound*& s : sounds) {
        s = gsound_load_sfx("ib1p1xx1", nullptr);
        ASSERT_NE(s, nullptr) << debug_captured();
    }
    EXPECT_EQ(gsound_load_sfx("nmselec1", nullptr), nullptr);
    EXPECT_TRUE(logged("failed because there are already 4 active effects.\n"));
    EXPECT_EQ(gsound_play_sfx(sounds[0]), 0);
    // The effect lasts 100 ms, so a second is ample. The library frees it at its end, which leaves
    // sounds[0] dangling; that is why the clean-up below omits it.
    later(1000);
    EXPECT_EQ(gsound_active_effect_count(), 3);
    Sound* next = gsound_load_sfx("nmselec1", nullptr);
    EXPECT_NE(next, nullptr);
    for (Sound* s : {sounds[1], sounds[2], sounds[3], next}) gsound_delete_sfx(s);
    EXPECT_EQ(gsound_active_effect_count(), 0);
}

TEST_F(Gsound, EveryWayAnEffectGoesFreesItsSlotOnce) {
    start();
    const struct Case {
        const char* how;
        // A plain function pointer is enough, as these lambdas capture nothing. A case has to
        // dispose of the sound it is given.
        void (*end)(Sound*);
    } cases[] = {
        {"deleted before playing", [](Sound* s) { gsound_delete_sfx(s); }},
        {"played to its end",
         [](Sound* s) {
             EXPECT_EQ(gsound_play_sfx(s), 0);
             later(1000);
         }},
        {"failed to play",
         [](Sound* s) {
             plat_test_fail_dsound("secondary:Play", DSERR_GENERIC);
             // A failed play frees the sound itself, so the caller must not delete it afterwards.
             EXPECT_EQ(gsound_play_sfx(s), -1);
         }},
        {"cleared by a reset", [](Sound*) { gsound_reset(); }},
        {"switched off and deleted by its sequence",
         [](Sound* s) {
             gsound_sfx_disable();
             // With effects switched off the callback reports success without playing or freeing
             // the sound, so the delete that follows is still needed.
             EXPECT_EQ(gsound_play_sfx_callback(s), 0);
             gsound_delete_sfx(s);
             gsound_sfx_enable();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A second effect stays loaded beside the one under test. If a slot were given back twice,
        // the count would fall from 2 to 0 instead of 1.
        Sound* kept = gsound_load_sfx("nmselec1", nullptr);
        Sound* s = gsound_load_sfx("ib1p1xx1", nullptr);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(gsound_active_effect_count(), 2);
        c.end(s);
        if (std::string(c.how) == "cleared by a reset") {
            EXPECT_EQ(gsound_active_effect_count(), 0);
            // The reset freed both effects, so deleting the kept one would touch a dead pointer.
            continue;
        }
        EXPECT_EQ(gsound_active_effect_count(), 1);
        gsound_delete_sfx(kept);
        EXPECT_EQ(gsound_active_effect_count(), 0);
    }
    // Four failed plays leave effects working.
    for (int i = 0; i < 4; ++i) {
        // Set again on every pass because one failed Play uses it up; the play after the loop
        // works without switching anything off. Four passes match the number of slots, so a slot
        // lost each time would leave none.
        plat_test_fail_dsound("secondary:Play", DSERR_GENERIC);
        EXPECT_EQ(gsound_play_sfx_file("ib1p1xx1"), -1);
    }
    EXPECT_EQ(gsound_play_sfx_file("ib1p1xx1"), 0);
    // A missing effect and one whose path cannot be made count nothing.
    EXPECT_EQ(gsound_load_sfx("missing", nullptr), nullptr);
    EXPECT_EQ(gsound_load_sfx(std::string(300, 'x').c_str(), nullptr), nullptr);
    // The one left is the effect just played: the clock has not moved since.
    EXPECT_EQ(gsound_active_effect_count(), 1);
}

TEST_F(Gsound, CritterEffectsFallBackToTheirAliases) {
    Proto female = proto_fixture_record(kFemalePid, kWorldFidCritter);
    // Gender 1 is female and makes the first alias start with HF; the other proto is left as the
    // fixture makes it and leads to HM.
    female.critter.data.base_stats[kStatGender] = 1;
    proto_fixture_add(female);
    proto_fixture_add(proto_fixture_record(kMalePid, kWorldFidCritter));
    // Gives the female alias a file for ending 34 but not for 12. The woman therefore stops at
    // HFXXXX34 in one case and goes on to HMXXXX12 in the other.
    write_host_file("sound/sfx/HFXXXX34.ACM", tone(50));
    start();
    Object* woman = nullptr;
    Object* man = nullptr;
    ASSERT_EQ(obj_create(&woman, kWorldFidCritter, kFemalePid), 0);
    ASSERT_EQ(obj_create(&man, kWorldFidCritter, kMalePid), 0);
    // An alias keeps the last two characters of the name. For NA names the critter decides between
    // HF and HM, so without one nothing is tried, while HF in the name itself counts even for the
    // man. The MA names lead to MAMTNT99 and need no object. Names that are too short or start
    // otherwise get no alias.
    const struct Case {
        const char* name;
        Object* obj;
        std::vector<std::string> tried;  // the aliases, in order
        bool found;
    } cases[] = {
        {"NADEAD12", woman, {"tyring HFXXXX12.ACM ", "tyring HMXXXX12.ACM "}, true},
        {"NADEAD34", woman, {"tyring HFXXXX34.ACM "}, true},
        {"NADEAD12", man, {"tyring HMXXXX12.ACM "}, true},
        {"HFDEAD12", man, {"tyring HFXXXX12.ACM ", "tyring HMXXXX12.ACM "}, true},
        {"NADEAD12", nullptr, {}, false},
        {"MALIEU99", nullptr, {"trying MAMTNT99.ACM "}, true},
        {"MAMTN299", man, {"trying MAMTNT99.ACM "}, true},
        {"NAXYZ", woman, {}, false},
        {"NA", woman, {}, false},
        {"XADEAD12", woman, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each name, so that attempts logged for the previous one do not count.
        debug_captured().clear();
        Sound* s = gsound_load_sfx(c.name, c.obj);
        EXPECT_EQ(s != nullptr, c.found) << debug_captured();
        size_t at = 0;
        for (const std::string& t : c.tried) {
            // The search goes on from the last hit, which checks the order of the attempts as well
            // as their presence.
            at = debug_captured().find(t, at);
            EXPECT_NE(at, std::string::npos) << t << "\n" << debug_captured();
        }
        if (c.tried.empty()) {
            EXPECT_FALSE(logged("tyring") || logged("trying")) << debug_captured();
        }
        // The pointer is null for the names that were not found; the count must be 0 either way.
        gsound_delete_sfx(s);
        EXPECT_EQ(gsound_active_effect_count(), 0);
    }
}

TEST_F(Gsound, DistantSoundsOffScreenAreQuieter) {
    proto_fixture_add(proto_fixture_record(kMalePid, kWorldFidCritter));
    proto_fixture_add(proto_fixture_record(kWeaponPid, kWorldFidItem));
    Proto* player = nullptr;
    ASSERT_EQ(proto_ptr(kPidPlayer, &player), 0);
    // Perception sets the reach of full volume, so it is fixed at 5 to make the distances below
    // predictable.
    player->critter.data.base_stats[kStatPerception] = 5;
    start();
    obj_dude->pid = kPidPlayer;
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    Object* critter = nullptr;
    Object* held = nullptr;
    ASSERT_EQ(obj_create(&critter, kWorldFidCritter, kMalePid), 0);
    ASSERT_EQ(obj_create(&held, kWorldFidItem, kWeaponPid), 0);
    // The item has to leave its tile before it goes into the critter's inventory. From then on it
    // has no place of its own.
    ASSERT_EQ(obj_unlink_from_tile(held, nullptr), 0);
    ASSERT_EQ(item_add(critter, held, 1), 0);
    // Up to the Perception of 5 the volume is full. Beyond that it drops by a fifth of 21844 per
    // hex, and from twice Perception on it stays at 10922. Distance 6 gives 32767 - 4368 = 28399,
    // and distance 9 gives 32767 - 17475 = 15292. On screen, distance does not count at all.
    const struct Case {
        int distance;
        bool on_screen;
        int volume;
    } cases[] = {
        {3, false, 0x7FFF},  {5, false, 0x7FFF}, {6, false, 0x7FFF - 21844 / 5}, {9, false, 0x7FFF - 4 * 21844 / 5},
        {10, false, 10922},  {30, false, 10922}, {30, true, 0x7FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // One rectangle takes in everything, the other is a two-pixel spot far from the critter.
        map_window_rect = c.on_screen ? Rect{-99999, -99999, 99999, 99999} : Rect{9000, 9000, 9001, 9001};
        ASSERT_EQ(obj_move_to_tile(critter, kWorldCentre + c.distance, 0, nullptr), 0);
        // Adding to a tile number is assumed to move the critter that many hexes; this confirms it
        // before the volume is judged.
        ASSERT_EQ(obj_distance(critter, obj_dude), c.distance);
        EXPECT_EQ(gsound_compute_relative_volume(critter), c.volume);
        EXPECT_EQ(gsound_compute_relative_volume(held), c.volume) << "heard where its holder is";
    }
    EXPECT_EQ(gsound_compute_relative_volume(nullptr), 0x7FFF);
    player->critter.data.base_stats[kStatPerception] = 0;
}

TEST_F(Gsound, AmbientSoundsKeepFiveSecondsApartAndRestInCombat) {
    WorldmapFixtureMap here{"here", false, false, 0};
    here.ambient = {"breeze"};
    ASSERT_TRUE(worldmap_fixture_load({here}));
    map_header.index = 0;
    start();
    // The map lists "breeze"; the A in front and the 1 behind come from the module's naming and
    // lead to the file made in SetUp.
    const std::string played = "\nGsound: playing ambient map sfx: ABREEZE1";
    auto plays = [&]() {
        size_t n = 0;
        for (size_t at = debug_captured().find(played); at != std::string::npos;
             at = debug_captured().find(played, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(gsound_map_ambient_start(), 0);
    EXPECT_EQ(plays(), 1u) << debug_captured();
    EXPECT_EQ(queue_has_object_event(nullptr, kQueueAmbientSound), 1) << "the next is queued";
    // The wait counts from the previous attempt, even one that played nothing. The second step
    // comes 6000 ms after the first sound but 3000 ms after the last attempt, so it stays silent,
    // and so does 4999. The next step, at exactly 5000, plays.
    const struct Step {
        unsigned int after;
        size_t plays;
    } steps[] = {{3000, 1}, {3000, 1}, {4999, 1}, {5000, 2}, {6000, 3}};
    for (const Step& s : steps) {
        plat_test_advance_clock(s.after);
        int* data = static_cast<int*>(internal_malloc(sizeof(int)));
        *data = 0;
        gsound_map_ambient_event(nullptr, data);
        // The event handler leaves its data to the caller, so the test frees what it allocated.
        internal_free(data);
        EXPECT_EQ(plays(), s.plays) << s.after;
    }
    combat_state = 1;
    // Longer than the five seconds, so that combat alone can explain the silence.
    plat_test_advance_clock(10000);
    EXPECT_EQ(gsound_map_ambient_start(), 0);
    EXPECT_EQ(plays(), 3u) << "none in combat";
    here.ambient.clear();
    // Clearing the list changes just the local description; the world map sees it once it is
    // loaded again.
    ASSERT_TRUE(worldmap_fixture_load({here}));
    combat_state = 0;
    plat_test_advance_clock(10000);
    EXPECT_EQ(gsound_map_ambient_start(), 0);
    // An event was queued earlier and the queue was never run, so this start must also have
    // removed it.
    EXPECT_EQ(queue_has_object_event(nullptr, kQueueAmbientSound), 0) << "a map without sounds queues none";
}

TEST_F(Gsound, StreamedMusicIsCopiedToTheFirstFolderOnce) {
    start();
    ASSERT_EQ(gsound_background_play_looped("tune", kGsoundPlay), 0) << debug_captured();
    EXPECT_EQ(read_host_file("sound/music/tune.ACM"), read_host_file("cd/music/tune.ACM"));
    EXPECT_EQ(playing(2), 1);
    ASSERT_EQ(gsound_background_play_looped("other", kGsoundPlay), 0);
    PlatFile* old = plat_fopen("sound\\music\\tune.ACM", "rb");
    EXPECT_EQ(old, nullptr) << "the earlier copy is deleted";
    // Closes the file in case the check failed and it did open.
    if (old != nullptr) plat_fclose(old);
    // Still one: the new tune takes the place of the old rather than playing beside it.
    EXPECT_EQ(playing(2), 1);

    write_host_file("cd/music/big.ACM", tone(3000, 2));
    // Writing breaks off part of the way through the copy, so there is an unfinished file to clean
    // up.
    plat_test_fail_writes_after(1000);
    EXPECT_EQ(gsound_background_play_looped("big", kGsoundPlay), -1);
    plat_test_fail_writes_after(-1);
    PlatFile* partial = plat_fopen("sound\\music\\big.ACM", "rb");
    EXPECT_EQ(partial, nullptr) << "the partial copy is deleted";
    if (partial != nullptr) plat_fclose(partial);
    EXPECT_TRUE(logged("Background sound file copy failed on write -- likely out of disc space.\n"));

    // A music name with no file is said once, naming the file looked for.
    said_capture_start();
    EXPECT_EQ(gsound_background_play_looped("23world", kGsoundPlay), -1);
    EXPECT_EQ(gsound_background_play_looped("23world", kGsoundPlay), -1);
    EXPECT_EQ(said_captured(),
              (std::vector<std::string>{"The music 23world has no file sound\\music\\23world.ACM: it is not played.\n"}));

    // Lies one level above the second music folder, where "..\secret" would reach it if names
    // could leave the folder.
    write_host_file("cd/secret.ACM", tone(100, 2));
    for (const char* name : {"..\\secret", "../secret", "c:secret", "music\\tune", ""}) {
        SCOPED_TRACE(name);
        debug_captured().clear();
        EXPECT_EQ(gsound_background_play_looped(name, kGsoundPlay), -1);
        EXPECT_EQ(gsound_background_play(name, kGsoundPlay, kGsoundInMemory, kGsoundLoop), -1);
        EXPECT_TRUE(logged("failed because the file could not be found.\n"));
    }
    // The place a streamed copy would have landed, one level above the first folder.
    PlatFile* escaped = plat_fopen("sound\\secret.ACM", "rb");
    EXPECT_EQ(escaped, nullptr);
    if (escaped != nullptr) plat_fclose(escaped);
}

// ---- Names ----

TEST_F(Gsound, EffectNamesFollowTheirPatterns) {
    Proto weapon = proto_fixture_record(kWeaponPid, kWorldFidItem);
    weapon.item.type = kItemTypeWeapon;
    weapon.item.data.weapon.sound_code = 'k';
    weapon.item.data.weapon.damage_type = 0;
    proto_fixture_add(weapon);
    Proto fire = proto_fixture_record(kFirePid, kWorldFidItem);
    fire.item.type = kItemTypeWeapon;
    fire.item.data.weapon.sound_code = 'f';
    // This damage type keeps the target out of the name. Against the same door the gun gives
    // WHK1WXX1, with W for the door's material, but this weapon gives WHF1XXX1.
    fire.item.data.weapon.damage_type = 3;
    proto_fixture_add(fire);
    Proto box = proto_fixture_record(kBoxPid, kWorldFidItem);
    box.item.material = 1;
    box.item.sound_code = 'c';
    proto_fixture_add(box);
    Proto door = proto_fixture_record(kDoorPid, kWorldFidScenery);
    door.scenery.material = 3;
    door.scenery.sound_code = 'd';
    proto_fixture_add(door);
    Proto wall = proto_fixture_record(kWallPid, kWorldFidWall);
    wall.wall.material = 5;
    proto_fixture_add(wall);
    proto_fixture_add(proto_fixture_record(kMalePid, kWorldFidCritter));
    Object* objs[6] = {};
    const int32_t pids[6] = {kWeaponPid, kFirePid, kBoxPid, kDoorPid, kWallPid, kMalePid};
    // Runs parallel to the pids. The two weapons and the box share one picture, since the names
    // depend on their protos.
    const int32_t fids[6] = {kWorldFidItem, kWorldFidItem, kWorldFidItem, kWorldFidScenery, kWorldFidWall,
                             kWorldFidCritter};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(obj_create(&objs[i], fids[i], pids[i]), 0);
    Object* gun = objs[0];
    Object* torch = objs[1];
    Object* chest = objs[2];
    Object* wooden_door = objs[3];
    Object* stone_wall = objs[4];
    Object* man = objs[5];
    // Building a string from a null pointer is undefined, so null gets a text of its own. The copy
    // also frees the cases from how long the returned pointer stays valid.
    auto text = [](const char* name) { return std::string(name != nullptr ? name : "(null)"); };
    // Short names are padded with blanks on the left and get a closing 1: "wind" is filled to six
    // places in A  WIND1, "ab" to four in SPL  AB1. Longer ones are not cut to that width, as
    // ABREEZES1 shows, but the whole name stops at twelve characters, which can cost the 1:
    // NAVERYVERYVE. In weapon names the letter after the digit is the target's material, F for a
    // critter and X for none. Door and container names end in the proto's sound code in capitals.
    const struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {text(gsound_build_char_sfx_name(man, 0, 0)), "HMWARRAA"},
        {text(gsound_build_char_sfx_name(man, 16, 4)), "HMWARRZA"},
        {text(gsound_build_char_sfx_name(man, 17, 3)), "HMWARRRA"},
        {text(gsound_build_char_sfx_name(man, 20, 2)), "HMWARRYB"},
        {text(gsound_build_char_sfx_name(man, 21, 3)), "HMWARRZB"},
        {text(gsound_build_char_sfx_name(man, 38, 3)), "HMWARRCF"},
        {text(gsound_build_char_sfx_name(man, 38, 0)), "(null)"},
        {text(gsound_build_char_sfx_name(nullptr, 0, 0)), "(null)"},
        {text(gsound_build_ambient_sfx_name("wind")), "A  WIND1"},
        {text(gsound_build_ambient_sfx_name("breezes")), "ABREEZES1"},
        {text(gsound_build_interface_sfx_name("click")), "N CLICK1"},
        {text(gsound_build_interface_sfx_name("averyveryverylongname")), "NAVERYVERYVE"},
        {text(gsound_build_interface_sfx_name(nullptr)), "(null)"},
        {text(gsound_build_weapon_sfx_name(0, gun, 3, nullptr)), "WRK1XXX1"},
        {text(gsound_build_weapon_sfx_name(1, gun, 3, nullptr)), "WAK2XXX1"},
        {text(gsound_build_weapon_sfx_name(3, gun, 4, nullptr)), "WFK1XXX1"},
        {text(gsound_build_weapon_sfx_name(4, gun, 0, wooden_door)), "WHK1WXX1"},
        {text(gsound_build_weapon_sfx_name(4, torch, 0, wooden_door)), "WHF1XXX1"},
        {text(gsound_build_weapon_sfx_name(4, gun, 1, stone_wall)), "WHK2SXX1"},
        {text(gsound_build_weapon_sfx_name(4, gun, 0, chest)), "WHK1MXX1"},
        {text(gsound_build_weapon_sfx_name(4, gun, 0, man)), "WHK1FXX1"},
        {text(gsound_build_weapon_sfx_name(5, gun, 0, nullptr)), "(null)"},
        {text(gsound_build_weapon_sfx_name(-1, gun, 0, nullptr)), "(null)"},
        {text(gsound_build_weapon_sfx_name(0, nullptr, 0, nullptr)), "(null)"},
        {text(gsound_build_scenery_sfx_name(1, 2, "ab")), "SPL  AB1"},
        {text(gsound_build_scenery_sfx_name(0, 4, "gates")), "SAUGATES1"},
        {text(gsound_build_scenery_sfx_name(0, 4, "longgatename")), "SAULONGGATEN"},
        {text(gsound_build_scenery_sfx_name(0, 5, "ab")), "(null)"},
        {text(gsound_build_scenery_sfx_name(0, 0, nullptr)), "(null)"},
        {text(gsound_build_open_sfx_name(wooden_door, 0)), "SODOORSD"},
        {text(gsound_build_open_sfx_name(chest, 1)), "ICCNTNRC"},
        {text(gsound_build_open_sfx_name(chest, 7)), "(null)"},
        {text(gsound_build_open_sfx_name(nullptr, 0)), "(null)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
