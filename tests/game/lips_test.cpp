// Speech with lip sync over the stand-in's DirectSound, on the test clock: a
// memory sound of 22050 16-bit mono samples a second plays 44100 bytes a
// second of the clock.
#include "game/lips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/gsound.h"
#include "int/sound.h"
#include "platform/dsound.h"
#include "platform/plat_test.h"
#include "platform/win32.h"
#include "plib/debug.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/audioenc.h"
#include "tools/lib/lipfile.h"

namespace {

constexpr int kBytesPerMs = 44;  // 44.1, rounded down: positions stay inside

LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// The 22050 Hz rate is what ties marker positions to time: at 44100 bytes a second, tone(1000)
// holds 44100 bytes of samples and tone(400) holds 17640.
std::vector<uint8_t> tone(int ms) {
    AudioEncPcmOptions options;
    options.rows = 256;
    return audioenc_write_pcm(audioenc_tone(22050, 1, 300, 500, ms, 5000), options);
}

// Eight markers 100 ms apart over a 1000 ms sound.
LipFile eight_markers() {
    LipFile lip;
    lip.name = "greet";
    lip.phonemes = {2, 23, 9, 17, 1, 25, 8, 19};
    // Marker i pairs with phoneme i. A step of 4410 bytes is 100 ms, so the last marker stands at
    // 30870, or 700 ms, and leaves 300 ms of sound after it.
    for (int i = 0; i < 8; ++i) lip.markers.push_back({0, i * 4410});
    return lip;
}

// Gives each test a world, a window, a sound system and a speech "greet" in the folder "keeper"
// whose sound exists but whose lip file does not. A test writes the lip file with write_lip, loads
// and plays the speech, then moves the clock and calls lips_step by hand. Nothing advances by
// itself, so the reports come out the same on every run.
class Lips : public testing::Test {
 protected:
    // gsound_init comes last because it needs what is set up before it: the configuration, the
    // window and the DirectSound creator. The capture starts just ahead of it so that a failure
    // can print its log. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        plat_test_set_clock(100000);
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        config_set_string(&game_config, "sound", "music_path1", "sound\\music\\");
        config_set_string(&game_config, "sound", "music_path2", "sound\\music\\");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "Lips";
        RegisterClassA(&wc);
        winmain_window = CreateWindowExA(0, "Lips", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        winmain_direct_sound_create = DirectSoundCreate;
        make_host_dirs("sound/speech/keeper");
        make_host_dirs("sound/sfx");
        write_host_file("sound/speech/keeper/greet.ACM", tone(1000));
        write_host_file("sound/sfx/censor.ACM", tone(100));
        debug_capture_start();
        ASSERT_EQ(gsound_init(), 0) << debug_captured();
    }
    // Undoes SetUp from the inside out: the speech first, then the sound system, then the world
    // and the window. The two winmain globals go back to null so that no later test sees a
    // destroyed window or this DirectSound creator.
    void TearDown() override {
        gdialog_end_lipsync();
        lips_load_file("none", "none");  // frees what a test left loaded
        gsound_exit();
        // A leak check, which holds only once the speech has been freed and gsound_exit has run;
        // placed earlier it would count objects still rightly in use.
        EXPECT_EQ(plat_test_sound_objects(), 0);
        world_stop();
        winmain_direct_sound_create = nullptr;
        DestroyWindow(winmain_window);
        winmain_window = nullptr;
        debug_capture_stop();
        plat_test_use_real_clock();
    }
    // The name and folder must match the sound written in SetUp, and the write must come before
    // lips_load_file, which reads the file.
    static void write_lip(const std::vector<uint8_t>& bytes) {
        write_host_file("sound/speech/keeper/greet.LIP", bytes);
    }
    static bool logged(const std::string& text) { return debug_captured().find(text) != std::string::npos; }

    // Steps every 20 ms until the sound stops (at most limit_ms); the mouth
    // frames reported, in order.
    static std::vector<int> frames_until_silent(int limit_ms = 3000) {
        // At most one report is taken per step, so the 20 ms step has to stay below the 100 ms
        // between markers or phonemes would be missed. The list does not tell whether silence or
        // the limit ended the loop, so callers that care check lips_sound_playing afterwards.
        std::vector<int> frames;
        for (int ms = 0; ms < limit_ms && lips_sound_playing() == 1; ms += 20) {
            plat_test_advance_clock(20);
            lips_step();
            int phoneme = -1;
            if (lips_take_report(&phoneme) == 1) frames.push_back(lips_mouth_frame(phoneme));
        }
        return frames;
    }
};

TEST_F(Lips, TheMouthTableCoversEveryPhonemeAndClosesOutsideIt) {
    const int expected[kLipsPhonemeCount] = {0, 3, 1, 1, 3, 1, 1, 1, 7, 8, 7, 3, 1, 8, 1, 7, 7, 6, 6, 2, 2,
                                             2, 2, 4, 4, 5, 5, 2, 2, 2, 2, 2, 6, 2, 2, 5, 8, 2, 2, 2, 2, 8};
    for (int p = 0; p < kLipsPhonemeCount; ++p) EXPECT_EQ(lips_mouth_frame(p), expected[p]) << p;
    // Valid phonemes run from 0 to 41. 42 is the first past the table, 255 the largest a byte from
    // a lip file can hold, and -1 lies below it; each gives frame 0, the closed mouth.
    EXPECT_EQ(lips_mouth_frame(42), 0);
    EXPECT_EQ(lips_mouth_frame(255), 0);
    EXPECT_EQ(lips_mouth_frame(-1), 0);
}

// The names are given with extensions and in another case, and still reach keeper/greet.LIP and
// its sound. Eight reports are expected for eight markers, but phoneme 19 is not among them:
// reaching its marker ends the speech and reports the first phoneme, 2, instead.
TEST_F(Lips, TheMouthFollowsTheSoundThroughTheMarkers) {
    write_lip(lipfile_build(eight_markers()));
    ASSERT_EQ(lips_load_file("GREET.TXT", "keeper.frm"), 0);
    EXPECT_STREQ(lips_speech().name, "greet");
    ASSERT_NE(lips_speech().sound, nullptr);
    lips_play();
    EXPECT_EQ(lips_sound_playing(), 1);
    std::vector<int> seen;
    int phoneme = -1;
    // Twenty steps of 50 ms cover the whole 1000 ms sound, two steps to a marker. A phoneme that
    // lasts over both steps is reported only in one of them.
    for (int step = 0; step < 20 && lips_sound_playing() == 1; ++step) {
        plat_test_advance_clock(50);
        lips_step();
        if (lips_take_report(&phoneme) == 1) seen.push_back(phoneme);
        EXPECT_EQ(lips_take_report(&phoneme), 0) << "a report is taken once";
    }
    // Each phoneme from its marker to the next; the last marker ends the
    // speech: the mouth starts from phoneme 0 and the sound is stopped.
    EXPECT_EQ(seen, (std::vector<int>{2, 23, 9, 17, 1, 25, 8, 2}));
    EXPECT_EQ(lips_sound_playing(), 0);
    EXPECT_EQ(lips_speech().flags & (kLipsSpeaking | kLipsKeepPlaying), 0);
    EXPECT_FALSE(logged("Too few markers"));
}

// With four markers the last stands at 300 ms. Phonemes 2, 23 and 9 show frames 1, 4 and 8; the
// fourth, 17, would show frame 6 but ends the speech, and the mouth returns to phoneme 2, frame 1.
TEST_F(Lips, FewMarkersLogAndEndOnMarkerZero) {
    LipFile lip = eight_markers();
    lip.phonemes.resize(4);
    lip.markers.resize(4);
    write_lip(lipfile_build(lip));
    ASSERT_EQ(lips_load_file("greet", "keeper"), 0);
    lips_play();
    std::vector<int> frames = frames_until_silent();
    EXPECT_EQ(frames, (std::vector<int>{1, 4, 8, 1}));
    EXPECT_TRUE(logged("Error: Too few markers to stop speech!"));
    EXPECT_EQ(lips_sound_playing(), 0);
}

TEST_F(Lips, FlagBitZeroKeepsTheSoundPlayingFromPhonemeZero) {
    LipFile lip = eight_markers();
    lip.flags = kLipsKeepPlaying;
    write_lip(lipfile_build(lip));
    ASSERT_EQ(lips_load_file("greet", "keeper"), 0);
    lips_play();
    // 800 ms is 35280 bytes, between the last marker at 30870 and the sound's end at 44100. The
    // single step therefore has to pass all eight markers at once.
    plat_test_advance_clock(800);  // past the last marker, before the end
    lips_step();
    EXPECT_EQ(lips_sound_playing(), 1);
    EXPECT_EQ(lips_speech().phoneme, 2);
    EXPECT_EQ(lips_speech().marker, 0);
}

// The same speech written by hand from the format's tables in both versions.
TEST_F(Lips, VersionOneLoadsAsVersionTwo) {
    // Both versions share this tail. Each marker is two big-endian words, type then position:
    // 0x113A is 4410, 0x2274 is 8820 and 0x33AE is 13230. Phoneme 41 is the highest valid one.
    const std::vector<uint8_t> phonemes_and_markers = {
        0x02, 0x17, 0x09, 0x29,                          // phonemes 2, 23, 9, 41
        0, 0, 0, 0, 0, 0, 0x00, 0x00,                    // marker 0: type 0 at 0
        0, 0, 0, 1, 0, 0, 0x11, 0x3A,                    // marker 1: type 1 at 4410
        0, 0, 0, 0, 0, 0, 0x22, 0x74,                    // marker 2: type 0 at 8820
        0, 0, 0, 1, 0, 0, 0x33, 0xAE,                    // marker 3: type 1 at 13230
    };
    // Eight words make 32 bytes, then come the name's 8 and "ACM" with its zero, 4, which gives
    // the 44 checked below. The name fills its field, so a reader must add the terminator itself.
    std::vector<uint8_t> v2 = {
        0, 0, 0, 2,  0, 0, 0, 0,  0, 0, 0, 1,  0, 0, 0, 0,  0, 0, 0, 0,  // version, -, flags 1, -, -
        0, 0, 0, 4,  0, 0, 0, 0,  0, 0, 0, 4,                            // P 4, -, M 4
        'G', 'R', 'E', 'E', 'T', 'I', 'N', 'G',                          // name, no terminator
        'A', 'C', 'M', 0,
    };
    ASSERT_EQ(v2.size(), 44u);
    v2.insert(v2.end(), phonemes_and_markers.begin(), phonemes_and_markers.end());
    // Twenty big-endian words, so a small value goes into the last byte of its word, at offset 4 *
    // word + 3. With 20 bytes of name and extensions and 260 of path the header comes to 360
    // bytes.
    std::vector<uint8_t> v1(80, 0);
    v1[3] = 1;       // word 0: version
    v1[4 + 3] = 7;   // word 1: overwritten after loading
    v1[8 + 3] = 1;   // word 2: flags
    v1[36 + 3] = 4;  // word 9: P
    v1[44 + 3] = 4;  // word 11: M
    v1[16 + 3] = 9;  // word 4, a sound handle when written: ignored
    const char name_and_rest[8 + 12] = {'G', 'R', 'E', 'E', 'T', 'I', 'N', 'G', 'A', 'C', 'M', 0,
                                        'L', 'I', 'P', 0,   'T', 'X', 'T', 0};
    v1.insert(v1.end(), name_and_rest, name_and_rest + sizeof name_and_rest);
    // The path's terminator is not copied; the zeros already in the vector end the string and pad
    // the field. The folder it names is not where the test keeps the speech, and the load must
    // succeed all the same.
    std::vector<uint8_t> path(260, 0);
    const char old_path[] = "C:\\SPEECH\\GREETING.LIP";
    std::copy(old_path, old_path + sizeof old_path - 1, path.begin());
    v1.insert(v1.end(), path.begin(), path.end());
    ASSERT_EQ(v1.size(), 360u);
    v1.insert(v1.end(), phonemes_and_markers.begin(), phonemes_and_markers.end());

    // The writer makes the same bytes.
    LipFile lip;
    lip.flags = 1;
    lip.name = "GREETING";
    lip.phonemes = {2, 23, 9, 41};
    lip.markers = {{0, 0}, {1, 4410}, {0, 8820}, {1, 13230}};
    EXPECT_EQ(lipfile_build(lip), v2);

    // 400 ms is 17640 bytes, enough to reach past the last marker at 13230.
    write_host_file("sound/speech/keeper/GREETING.ACM", tone(400));
    std::vector<std::vector<uint8_t>> loaded_phonemes;
    std::vector<std::vector<std::pair<int, int>>> loaded_markers;
    // Both versions go through the same file name in turn, and a load replaces what lips_speech()
    // holds, so phonemes and markers are copied out before the next pass. The name in capitals
    // comes from the lip file, not from the lowercase argument.
    for (const auto* bytes : {&v2, &v1}) {
        write_host_file("sound/speech/keeper/greeting.LIP", *bytes);
        ASSERT_EQ(lips_load_file("greeting", "keeper"), 0);
        EXPECT_STREQ(lips_speech().name, "GREETING");
        EXPECT_EQ(lips_speech().flags, 1);
        EXPECT_NE(lips_speech().sound, nullptr);
        loaded_phonemes.push_back(lips_speech().phonemes);
        std::vector<std::pair<int, int>> m;
        for (const LipsMarker& k : lips_speech().markers) m.push_back({k.type, k.position});
        loaded_markers.push_back(m);
    }
    // Version 1 was the last one loaded in the loop above.
    EXPECT_EQ(lips_speech().version, 1);
    EXPECT_EQ(loaded_phonemes[0], (std::vector<uint8_t>{2, 23, 9, 41}));
    EXPECT_EQ(loaded_phonemes[0], loaded_phonemes[1]);
    EXPECT_EQ(loaded_markers[0], (std::vector<std::pair<int, int>>{{0, 0}, {1, 4410}, {0, 8820}, {1, 13230}}));
    EXPECT_EQ(loaded_markers[0], loaded_markers[1]);
}

// Lip data that cannot be trusted is dropped: the speech plays to its end
// with the mouth closed.
TEST_F(Lips, MalformedLipFilesPlayTheSpeechWithTheMouthClosed) {
    // A null log means that no message is checked for the case; write false leaves the speech
    // without a lip file.
    struct Case {
        const char* what;
        LipFile lip;
        const char* log;
        bool write;
    };
    // Each case starts from a fresh good file and changes one thing, so a failure points to that
    // change alone.
    auto with = [](auto change) {
        LipFile lip = eight_markers();
        change(lip);
        return lip;
    };
    // The cuts count from the file's start: 30 falls inside the 44-byte header, 47 after three of
    // eight phonemes, and 44 + 8 + 8 * 5 + 3 three bytes into the sixth marker. A count of 200
    // phonemes runs out of file because only 8 + 64 bytes follow the header.
    const Case cases[] = {
        {"missing", eight_markers(), nullptr, false},
        {"unknown version", with([](LipFile& l) { l.version = 3; }), "Lips file WRONG version", true},
        {"negative phonemes", with([](LipFile& l) { l.phoneme_count = -2; }), "phonemes and", true},
        {"negative markers", with([](LipFile& l) { l.marker_count = -1 - 0x7FFFFFF; }), "markers!", true},
        {"huge phonemes", with([](LipFile& l) { l.phoneme_count = 0x10001; }), "phonemes and", true},
        {"huge markers", with([](LipFile& l) { l.marker_count = 0x7FFFFFFF; }), "markers!", true},
        {"cut header", with([](LipFile& l) { l.cut = 30; }), nullptr, true},
        {"cut phonemes", with([](LipFile& l) { l.cut = 47; }), "Error reading phoneme type", true},
        {"cut markers", with([](LipFile& l) { l.cut = 44 + 8 + 8 * 5 + 3; }), "Error reading marker type", true},
        {"more phonemes counted", with([](LipFile& l) { l.phoneme_count = 200; }), "Error reading phoneme type", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        debug_capture_stop();
        debug_capture_start();
        // Removed first so that the case that writes nothing finds no file, wherever it stands in
        // the table.
        std::remove("sound/speech/keeper/greet.LIP");
        if (c.write) write_lip(lipfile_build(c.lip));
        ASSERT_EQ(lips_load_file("greet", "keeper"), 0);
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log)) << debug_captured();
        }
        // Both lists must be empty even when only one part was bad: in "cut markers" the phonemes
        // could be read whole and are dropped too.
        EXPECT_TRUE(lips_speech().phonemes.empty());
        EXPECT_TRUE(lips_speech().markers.empty());
        lips_play();
        EXPECT_EQ(lips_sound_playing(), 1);
        std::vector<int> frames = frames_until_silent();
        // One report of the closed mouth at the start and no other until the sound runs out.
        EXPECT_EQ(frames, std::vector<int>{0});
        EXPECT_EQ(lips_sound_playing(), 0) << "the speech ends with its sound";
    }
}

// Unlike a file of the wrong size or version, bad values only log a line each: the data stays
// loaded and is played. A phoneme outside the table shows frame 0.
TEST_F(Lips, BadPhonemesAndPositionsLogAndShowTheClosedMouth) {
    LipFile lip = eight_markers();
    lip.phonemes = {42, 23, 200};  // markers 3..7 have no phoneme
    lip.markers[0] = {2, 5};
    // Marker 3 stands at 13230, so position 100 has already been passed when marker 4 comes up.
    lip.markers[4].position = 100;  // out of order: followed as it stands
    write_lip(lipfile_build(lip));
    ASSERT_EQ(lips_load_file("greet", "keeper"), 0);
    EXPECT_TRUE(logged("\nLoad error: Speech phoneme 0 is invalid (42)!"));
    EXPECT_TRUE(logged("\nLoad error: Speech phoneme 2 is invalid (200)!"));
    EXPECT_TRUE(logged("\nLoad error: Speech marker 0 is invalid (2)!"));
    EXPECT_TRUE(logged("\nLoad error: Speech marker 0 has invalid position(5)!"));
    EXPECT_TRUE(logged("\nLoad error: Speech marker 4 has invalid position(100)!"));
    // Reported by phoneme: 42, 23, 200, none (0), and 42 again at the end.
    lips_play();
    // Markers 3 to 6 all give phoneme 0 and yield a single report, since the phoneme does not
    // change between them.
    EXPECT_EQ(frames_until_silent(), (std::vector<int>{0, 4, 0, 0, 0}));
}

TEST_F(Lips, AMissingSoundFailsToPlayAndStepsBearIt) {
    write_lip(lipfile_build(eight_markers()));
    std::remove("sound/speech/keeper/greet.ACM");
    // The load still returns 0 without the sound; a caller learns of it from the null sound or the
    // log. lips_play, lips_step and lips_stop must then all cope with that null.
    ASSERT_EQ(lips_load_file("greet", "keeper"), 0);
    EXPECT_TRUE(logged("lips_make_speech: soundLoad failed with path "));
    EXPECT_EQ(lips_speech().sound, nullptr);
    lips_play();
    EXPECT_TRUE(logged("Failed play!\n"));
    plat_test_advance_clock(100);
    lips_step();
    lips_stop();
    EXPECT_EQ(lips_sound_playing(), 0);
}

TEST_F(Lips, AFilteredTextPlaysCensor) {
    // Counted before the call because only the growth matters: a new buffer shows that a sound was
    // made, while lips_is_on stays 0 as no lip-synced speech began.
    const int before = plat_test_sound_buffer_count();
    GDialog(nullptr);
    EXPECT_TRUE(logged("\nGDialog: Bleep!"));
    EXPECT_GT(plat_test_sound_buffer_count(), before);
    EXPECT_EQ(lips_is_on(), 0);
}

}  // namespace
