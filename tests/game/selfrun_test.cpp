/*
 * Checks the demo runner from description bytes up to full recording and playback. A description
 * is 30 bytes naming a recording, a map and a stop key; the recorded input lies in a .vcr of its
 * own. A prepare call fills a SelfrunInfo and moves selfrun_state off idle, and the same info then
 * goes to selfrun_record or selfrun_playback, which end with the state idle again. Preparing is
 * refused while selfrun_state or the recorder is busy, so both have to be idle before the next
 * demo. Results are read from shared globals such as game_loop_exit and from the brightness that a
 * '=' key changes.
 */
#include "game/selfrun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dinput.h"
#include "plib/vcr.h"
#include "plib/xfile.h"
#include "tests/game/game_test_util.h"
#include "tools/lib/sdffile.h"
#include "tools/lib/vcrfile.h"

namespace {

// demo1.vcr on arena.map, stopped by Ctrl+R, written from the format's table.
const std::vector<uint8_t> kHandWritten = {
    'd', 'e', 'm', 'o', '1', '.', 'v', 'c', 'r', 0,   0,   0,   0,  //
    'a', 'r', 'e', 'n', 'a', '.', 'm', 'a', 'p', 0,   0,   0,   0,  //
    0,   0,   0,   18,
};

// Gives each test a running game shell and a selfrun folder, and clears whatever demo or recorder
// state the test leaves behind.
class Selfrun : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        make_host_dirs("selfrun");
    }
    void TearDown() override {
        // Some tests end with a recording prepared but never run, or with the recorder still
        // writing. Both states outlive the test object, and either would make the next prepare
        // call fail.
        selfrun_state = kSelfrunIdle;
        if (vcr_get_state() != kVcrIdle) {
            // The stop is just a request; vcr_update carries it out, so it has to follow before
            // the shell goes down.
            vcr_stop();
            vcr_update();
        }
        game_shell_stop();
    }

    // A recording of key bytes of the scan stream, all in the first polls.
    void write_recording(const std::string& name, const std::vector<int>& bytes) {
        // The start record comes first, then one key record per byte with frames 1, 2, 3 and so
        // on, all at time 0, which keeps the keys in order without any waiting.
        std::vector<VcrRecord> records = {{kVcrRecordStart, 0, 0, 320, 240, 0}};
        uint32_t frame = 1;
        for (int byte : bytes) records.push_back({kVcrRecordKey, 0, frame++, byte, 0, 0});
        ASSERT_EQ(vcrfile_write_file("selfrun/" + name, records), 0);
    }
};

// Holds the tool library and the game to the same hand-written bytes, so an error shared by writer
// and reader can't cancel out. The stop key isn't set here, so the 18 in the built bytes is
// SdfDesc's default.
TEST_F(Selfrun, TheDescriptionHasItsFixedLayout) {
    SdfDesc desc;
    desc.recording = "demo1.vcr";
    desc.map = "arena.map";
    std::vector<uint8_t> built;
    ASSERT_TRUE(sdffile_build(desc, &built));
    EXPECT_EQ(built, kHandWritten);

    write_host_file("selfrun/hand.sdf", kHandWritten);
    SelfrunInfo info = {};
    ASSERT_EQ(selfrun_read("selfrun\\hand.sdf", &info), 0);
    EXPECT_STREQ(info.recording, "demo1.vcr");
    EXPECT_STREQ(info.map, "arena.map");
    EXPECT_EQ(info.stop_key, 18);

    ASSERT_EQ(selfrun_write("selfrun\\copy.sdf", &info), 0);
    EXPECT_EQ(read_host_file("selfrun/copy.sdf"), kHandWritten);

    // A name field has 13 bytes including its terminating zero, so 12 characters are the limit;
    // this name has 15.
    desc.map = "a-long-name.map";
    EXPECT_FALSE(sdffile_build(desc, &built)) << "a name that does not fit";
}

TEST_F(Selfrun, FilesThatAreNoDemoAreRefused) {
    // Replaces one name field of the good description: offset 0 is the recording, 13 the map. The
    // text may be at most 13 characters, and exactly 13 fill the field and leave no terminator.
    auto with = [](size_t at, const std::string& text) {
        std::vector<uint8_t> bytes = kHandWritten;
        std::fill(bytes.begin() + at, bytes.begin() + at + 13, 0);
        std::memcpy(bytes.data() + at, text.data(), text.size());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"cut short", std::vector<uint8_t>(kHandWritten.begin(), kHandWritten.end() - 1)},
        {"empty", {}},
        {"recording without terminator", with(0, "abcdefghijklm")},
        {"map without terminator", with(13, "abcdefghijklm")},
        {"recording up a folder", with(0, "..\\x.vcr")},
        {"recording in a folder", with(0, "a/b.vcr")},
        {"recording on a drive", with(0, "c:b.vcr")},
        {"empty recording", with(0, "")},
        {"map up a folder", with(13, "..")},
        {"map in a folder", with(13, "maps\\a.map")},
    };
    for (const Case& c : cases) {
        write_host_file("selfrun/bad.sdf", c.bytes);
        SelfrunInfo info = {};
        // A marker that must survive: a refused read leaves the caller's info untouched.
        std::strcpy(info.map, "kept");
        EXPECT_EQ(selfrun_read("selfrun\\bad.sdf", &info), -1) << c.what;
        EXPECT_STREQ(info.map, "kept") << c.what;
        // The prepare call takes the bare name, while selfrun_read takes the path with its folder.
        EXPECT_EQ(selfrun_prep_playback("bad.sdf", &info), -1) << c.what;
        EXPECT_EQ(selfrun_state, kSelfrunIdle) << c.what;
    }
    SelfrunInfo info = {};
    EXPECT_EQ(selfrun_prep_playback("missing.sdf", &info), -1);
    EXPECT_EQ(selfrun_prep_playback(nullptr, &info), -1);
    EXPECT_EQ(selfrun_read(nullptr, &info), -1);
}

TEST_F(Selfrun, ARecordingNeedsAShortPlainNameAndAMapThatFits) {
    struct Case {
        const char* name;
        const char* map;
    };
    // The base name may have 8 characters, since \".vcr\" brings it to 12 and the terminator to
    // 13; \"123456789\" is one too long. \"1234567890.map\" has 14 characters and misses the same
    // field.
    const Case refused[] = {
        {"", "arena.map"},          {"123456789", "arena.map"}, {"a.b", "arena.map"},
        {"a\\b", "arena.map"},      {"a/b", "arena.map"},       {"a:b", "arena.map"},
        {"demo", "1234567890.map"}, {"demo", ""},               {"demo", "..\\x.map"},
    };
    SelfrunInfo info = {};
    for (const Case& c : refused) {
        EXPECT_EQ(selfrun_prep_recording(c.name, c.map, &info), -1) << c.name << " " << c.map;
        EXPECT_EQ(selfrun_state, kSelfrunIdle);
    }
    char** names = nullptr;
    int count = -1;
    ASSERT_EQ(selfrun_list(&names, &count), 0);
    EXPECT_EQ(count, 0) << "nothing written";
    selfrun_list_free(&names);

    // The longest names that fit. Nothing runs the prepared recording, so the state stays at
    // recording and the two calls at the end are refused.
    ASSERT_EQ(selfrun_prep_recording("12345678", "12345678.map", &info), 0);
    EXPECT_STREQ(info.recording, "12345678.vcr");
    EXPECT_STREQ(info.map, "12345678.map");
    EXPECT_EQ(info.stop_key, 18);
    EXPECT_EQ(selfrun_state, kSelfrunRecording);
    EXPECT_EQ(read_host_file("selfrun/12345678.sdf").size(), 30u);
    EXPECT_EQ(selfrun_prep_recording("other", "arena.map", &info), -1) << "busy";
    EXPECT_EQ(selfrun_prep_playback("12345678.sdf", &info), -1) << "busy";
}

// A fresh game folder has a patch folder but no demo folder in it: the
// recording makes it there, once, and the description is written into it.
TEST_F(Selfrun, ARecordingMakesTheDemoFolderInTheFreshPatchFolder) {
    make_host_dirs("data");
    xfile_add_path("data");
    SelfrunInfo info = {};
    EXPECT_EQ(selfrun_prep_recording("tour", "artemple.map", &info), 0);
    // Taken off the search path before the results are checked. The prepare call above uses
    // EXPECT, so this is reached even if it fails.
    xfile_remove_path("data");
    EXPECT_EQ(read_host_file("data/selfrun/tour.sdf").size(), 30u);
    PlatFile* doubled = plat_fopen("data/data", "rb");
    EXPECT_EQ(doubled, nullptr) << "the patch folder was put in front twice";
    if (doubled != nullptr) plat_fclose(doubled);
}

TEST_F(Selfrun, NothingIsPreparedWhileTheRecorderIsBusy) {
    // Starts the recorder directly, which leaves selfrun_state idle. Name, map and description are
    // all valid, so the refusals come from the recorder's state.
    ASSERT_EQ(vcr_record("busy.vcr"), 1);
    write_host_file("selfrun/hand.sdf", kHandWritten);
    SelfrunInfo info = {};
    EXPECT_EQ(selfrun_prep_playback("hand.sdf", &info), -1);
    EXPECT_EQ(selfrun_prep_recording("demo", "arena.map", &info), -1);
    EXPECT_EQ(selfrun_state, kSelfrunIdle);
}

TEST_F(Selfrun, TheListIsSortedAndEmptyWithoutDemos) {
    char** names = nullptr;
    int count = -1;
    ASSERT_EQ(selfrun_list(&names, &count), 0);
    EXPECT_EQ(count, 0);
    selfrun_list_free(&names);
    write_host_file("selfrun/b.sdf", kHandWritten);
    write_host_file("selfrun/a.sdf", kHandWritten);
    // Same bytes under another extension: the list goes by .sdf names, so this one stays out.
    write_host_file("selfrun/c.vcr", kHandWritten);
    ASSERT_EQ(selfrun_list(&names, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "a.sdf");
    EXPECT_STREQ(names[1], "b.sdf");
    EXPECT_EQ(selfrun_list_free(&names), 0);
    EXPECT_EQ(selfrun_list(nullptr, &count), -1);
    EXPECT_EQ(selfrun_list_free(nullptr), -1);
}

TEST_F(Selfrun, PlaybackFeedsTheHandlerAndSwallowsTheStopKey) {
    // '=' and 'm' pressed and released; 'm' is this demo's stop key.
    write_recording("demo1.vcr", {DIK_EQUALS, DIK_EQUALS | 0x80, DIK_M, DIK_M | 0x80});
    // A stop key other than the usual 18 shows that playback obeys the description. A scan byte
    // with 0x80 added is a release, so DIK_EQUALS, 0x0D, is released by 0x8D.
    SdfDesc desc;
    desc.recording = "demo1.vcr";
    desc.map = "arena.map";
    desc.stop_key = 'm';
    ASSERT_EQ(sdffile_write_file("selfrun/demo1.sdf", desc), 0);
    SelfrunInfo info = {};
    ASSERT_EQ(selfrun_prep_playback("demo1.sdf", &info), 0);
    EXPECT_EQ(selfrun_state, kSelfrunPlaying);
    selfrun_playback(&info);
    EXPECT_EQ(selfrun_state, kSelfrunIdle);
    EXPECT_EQ(game_loop_exit, 2);
    // No sound was played, as a sign that 'm' ended the demo without reaching the game's key
    // handler.
    EXPECT_EQ(game_joined(g_game_sounds), "");
    EXPECT_NEAR(game_configured_brightness(), 1.01125, 1e-6) << "'=' reached the handler";
}

// Preparing succeeds because it needs just the description; the missing .vcr shows up in
// selfrun_playback, which returns to idle without setting game_loop_exit to 2.
TEST_F(Selfrun, APlaybackWithoutItsRecordingPlaysNothing) {
    write_host_file("selfrun/hand.sdf", kHandWritten);
    SelfrunInfo info = {};
    ASSERT_EQ(selfrun_prep_playback("hand.sdf", &info), 0);
    selfrun_playback(&info);
    EXPECT_EQ(selfrun_state, kSelfrunIdle);
    EXPECT_EQ(game_loop_exit, 0);
}

// Index of the next change to type; the test sets it to 0 before adding the process.
int g_typed = 0;

// Types '=' and then Ctrl+R once the recorder runs, one change a poll.
void type_then_stop() {
    struct Change {
        int key;
        int state;
    };
    static const Change kChanges[] = {
        {DIK_EQUALS, 1}, {DIK_EQUALS, 0}, {DIK_LCONTROL, 1}, {DIK_R, 1}};
    // After the fourth change nothing more is typed, and Ctrl and R are left down for the test to
    // release.
    if (g_typed < 4) {
        plat_test_post_key(kChanges[g_typed].key, kChanges[g_typed].state);
        ++g_typed;
    }
}

TEST_F(Selfrun, CtrlREndsARecordingThatPlaysBack) {
    SelfrunInfo info = {};
    ASSERT_EQ(selfrun_prep_recording("demo2", "arena.map", &info), 0);
    g_typed = 0;
    input_add_background_process(type_then_stop);
    selfrun_record(&info);
    input_remove_background_process(type_then_stop);
    EXPECT_EQ(selfrun_state, kSelfrunIdle);
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_NEAR(game_configured_brightness(), 1.01125, 1e-6) << "'=' reached the handler";
    for (int key : {DIK_R, DIK_LCONTROL}) ASSERT_EQ(plat_test_post_key(key, 0), 0);
    // The stop is carried out at the next poll, which writes the file.
    input_get_event();
    // The recorder must be idle here, or the prepare call for playback below would be refused.
    ASSERT_EQ(vcr_get_state(), kVcrIdle);

    char** names = nullptr;
    int count = 0;
    ASSERT_EQ(selfrun_list(&names, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "demo2.sdf");
    selfrun_list_free(&names);

    // The recording already left 2 here; without the reset the check after playback would pass
    // even if the demo never stopped. Brightness is not reset, so a second step of 0.01125 takes
    // 1.01125 to 1.0225.
    game_loop_exit = 0;
    g_game_sounds.clear();
    ASSERT_EQ(selfrun_prep_playback("demo2.sdf", &info), 0);
    selfrun_playback(&info);
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_NEAR(game_configured_brightness(), 1.0225, 1e-6) << "the recorded '=' played back";
}

}  // namespace
