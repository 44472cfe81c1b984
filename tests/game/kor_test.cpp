// The hand-held device, watched through the window on top while its own loop
// runs: its refusal before movie 3, the alarm clock's rests and healing on
// the stepping clock, the holodisk pages and the screen saver.
#include "game/kor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmovie.h"
#include "game/gmouse.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/party.h"
#include "game/queue.h"
#include "game/stat.h"
#include "game/scripts.h"
#include "game/critter.h"
#include "platform/plat_file.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/xfile.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/frmfile.h"

namespace {

constexpr int kBackground = 77;
constexpr uint32_t kHour = 36000;

// What the watcher saw: the clock at every poll while the device was on
// top, the device's pictures one per change, and boxes over it.
std::set<uint32_t> g_clock_values;
std::vector<std::vector<uint8_t>> g_pictures;
int g_boxes = 0;
int g_saver_polls = 0;
bool g_box_open = false;
bool g_close_after_saver = false;
// Keys given to the device one at a time while it is not resting (a rest
// reads the keys itself).
std::vector<int> g_pending;

// A rest shows the waiting pointer until it is over.
bool resting() { return gmouse_get_cursor_shape() == kGmouseShapeWait; }

void watch() {
    int ids[64];
    if (win_ids_top_down(ids, 64) <= 0) return;
    const int width = win_get_width(ids[0]);
    if (width == 640) {
        g_box_open = false;
        g_clock_values.insert(game_clock_ticks());
        if (!g_pending.empty() && !resting()) {
            input_post_event(g_pending.front());
            g_pending.erase(g_pending.begin());
        }
        const unsigned char* buffer = win_get_buf(ids[0]);
        std::vector<uint8_t> picture(buffer, buffer + 640 * 480);
        if (g_pictures.empty() || g_pictures.back() != picture) g_pictures.push_back(picture);
        // The screen saver clears the display area; a key ends it.
        if (buffer[60 * 640 + 300] == 0) {
            if (++g_saver_polls == 60) input_post_event('x');
        } else if (g_saver_polls >= 60 && g_close_after_saver) {
            g_close_after_saver = false;
            input_post_event(27);
        }
    } else if (!g_box_open) {
        g_box_open = true;
        ++g_boxes;
        input_post_event(27);
    }
}

void write_message_file(const std::string& name, const std::string& text) {
    make_host_dirs("text/english/game");
    write_host_file("text/english/game/" + name, text);
}

std::string holodisk_messages(int first, int count, bool end = true) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "{" + std::to_string(first + i) + "}{}{" + (i == 5 ? "**END-PAR**" : "line " + std::to_string(i)) + "}\n";
    }
    if (end) text += "{" + std::to_string(first + count) + "}{}{**END-DISK**}\n";
    return text;
}

void set_played(const std::vector<int>& movies) {
    std::vector<uint8_t> flags(17, 0);
    for (int movie : movies) flags[size_t(movie)] = 1;
    write_host_file("played.bin", flags);
    XFile* file = db_fopen("played.bin", "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gmovie_load(file), 0);
    db_fclose(file);
}

int32_t g_vars[8];

class KorTest : public testing::Test {
 protected:
    void SetUp() override {
        ui_start();
        std::vector<WorldArt> art;
        // The device's pictures to 226; the game mouse's pointers after them.
        for (int i = 3; i <= 335; ++i) {
            FrmFrameDesc frame = frmfile_solid_frame(1, 1, 1);
            if (i == 8 || i == 9) frame = frmfile_solid_frame(15, 16, uint8_t(20 + i));
            if (i == 82) {
                frame = frmfile_solid_frame(90, 17, 0);
                for (int p = 0; p < 90 * 17; ++p) frame.pixels[size_t(p)] = uint8_t(30 + (p % 90) / 9);
            }
            if (i == 127) frame = frmfile_solid_frame(640, 480, kBackground);
            if (i == 128 || i == 130) frame = frmfile_solid_frame(20, 20, uint8_t(i - 100));
            if (i == 129) frame = frmfile_solid_frame(29, 180, 50);
            if (i == 226) frame = frmfile_solid_frame(500, 600, 90);  // larger than the display area
            art.push_back({kArtTypeInterface, "if" + std::to_string(i) + ".frm", frmfile_single(frame)});
        }
        std::string error;
        ASSERT_TRUE(world_start(art, &error)) << error;
        ASSERT_EQ(gmouse_init(), 0);
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "english"), 1);
        ASSERT_EQ(message_init(&misc_message_file), 1);
        write_message_file("misc.msg", "{7000}{}{Not yet.}\n");
        write_message_file("DBOX.MSG", "{100}{}{DONE}\n");
        ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
        std::string korvex =
            "{200}{}{More}\n{201}{}{Back}\n{202}{}{Status}\n{203}{}{None}\n{205}{}{Maps}\n{206}{}{Archives}\n"
            "{210}{}{Quests}\n{211}{}{Disks}\n{212}{}{of}\n{214}{}{Done}\n{215}{}{Not here.}\n"
            "{300}{}{Alarm}\n{301}{}{HP}\n{700}{}{The disk}\n";
        for (int m = 302; m <= 315; ++m) korvex += "{" + std::to_string(m) + "}{}{rest " + std::to_string(m) + "}\n";
        korvex += holodisk_messages(1000, 27);
        write_message_file("korvex.msg", korvex);
        write_message_file("quests.msg", "{1}{}{Find the well.}\n{2}{}{Hidden.}\n");
        make_host_dirs("data");
        write_host_file("data/quests.txt", "# location, description, variable, shown, done\n100, 1, 0, 1, 5\n101 2 1 9 9\n");
        write_host_file("data/holodisk.txt", "\t# variable, name, first text\n2,700,1000\n");
        for (int32_t& v : g_vars) v = 0;
        g_vars[0] = 5;
        g_vars[2] = 1;
        game_global_vars = g_vars;
        game_global_vars_count = 8;

        Proto dude = proto_fixture_record(0x01000001, kWorldFidCritter);
        dude.critter.data.base_stats[7] = 30;  // maximum hit points
        dude.critter.data.base_stats[14] = 2;  // healing rate
        proto_fixture_add(dude);
        obj_dude->pid = 0x01000001;
        obj_dude->data.critter.hp = 10;
        game_clock_set_ticks(1000000);
        set_played({3, 5});
        g_clock_values.clear();
        g_pictures.clear();
        g_boxes = 0;
        g_saver_polls = 0;
        g_box_open = false;
        g_close_after_saver = false;
        g_pending.clear();
        input_add_background_process(watch);
        plat_test_step_clock(1);
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(watch);
        game_global_vars = nullptr;
        game_global_vars_count = 0;
        set_played({});
        message_exit(&misc_message_file);
        gmouse_exit();
        world_stop();
        ui_stop();
    }

    // In mode 1 the device takes its first event for the alarm clock.
    static int run(int mode, const std::vector<int>& codes) {
        if (mode == 1) input_post_event('x');
        for (int code : codes) input_post_event(code);
        input_post_event(27);
        return kor_run_screen(mode);
    }
};

constexpr int kRestTenMinutes = 510;  // row 0 of the list on line 5
constexpr int kRestThirtyMinutes = 511;
constexpr int kRestSixHours = 517;
constexpr int kRestUntilHealed = 522;

TEST_F(KorTest, RefusedBeforeMovieThree) {
    set_played({});
    input_post_event(27);
    EXPECT_EQ(kor_run_screen(0), 0);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_TRUE(g_pictures.empty());
}

TEST_F(KorTest, HolidaysByDate) {
    struct Case {
        int month;
        int day;
        int message;
    } const cases[] = {{10, 31, 105}, {1, 1, 100}, {12, 25, 107}, {12, 5, 0}, {10, 30, 0}, {2, 14, 101}};
    for (const Case& c : cases) EXPECT_EQ(kor_holiday_message(c.month, c.day), c.message) << c.month << "/" << c.day;
}

TEST_F(KorTest, TimeUntilAnHour) {
    struct Case {
        int hhmm;
        int hour;
        int hours;
        int minutes;
    } const cases[] = {
        {800, 8, 24, 0}, {830, 8, 23, 30}, {715, 8, 0, 45}, {0, 0, 24, 0},  {2330, 0, 0, 30},
        {1200, 18, 6, 0}, {1201, 12, 23, 59}, {1900, 8, 13, 0}, {1759, 18, 0, 1},
    };
    for (const Case& c : cases) {
        game_clock_set_ticks(uint32_t((c.hhmm / 100) * 60 + c.hhmm % 100) * 600 + 864000);
        int hours = -1;
        int minutes = -1;
        kor_time_until(&hours, &minutes, c.hour);
        EXPECT_EQ(hours, c.hours) << c.hhmm << " to " << c.hour;
        EXPECT_EQ(minutes, c.minutes) << c.hhmm << " to " << c.hour;
    }
}

TEST_F(KorTest, TheAlarmClockRestsInStepsAndHealsEveryThreeHours) {
    const uint32_t start = game_clock_ticks();
    g_pending = {'x', kRestTenMinutes, 27};
    EXPECT_EQ(kor_run_screen(1), 0);
    EXPECT_EQ(game_clock_ticks(), start + 6000);
    // Five steps from the start, and the end.
    std::set<uint32_t> during;
    for (uint32_t t : g_clock_values) {
        if (t > start && t < start + 6000) during.insert(t);
    }
    EXPECT_EQ(during.size(), 4u);  // steps 1-4; step 0 is the start itself

    // Six hours: 22 steps of 16 minutes, one healing and 172 minutes kept,
    // which the next 30 minutes of the same opening bring to a healing.
    g_clock_values.clear();
    const uint32_t six = game_clock_ticks();
    g_pending = {'x', kRestSixHours, kRestThirtyMinutes, 27};
    EXPECT_EQ(kor_run_screen(1), 0);
    EXPECT_EQ(game_clock_ticks(), six + 6 * kHour + 18000);
    std::set<uint32_t> steps;
    for (uint32_t t : g_clock_values) {
        if (t > six && t < six + 6 * kHour) steps.insert(t);
    }
    // Each step reads its key before it moves the clock: the watcher sees
    // the times of steps 1 to 20 in between (step 21's is followed by the end).
    EXPECT_EQ(steps.size(), 20u);
    EXPECT_EQ(obj_dude->data.critter.hp, 14);  // twice the healing rate of 2
}

TEST_F(KorTest, EscStopsTheRestWhereItWas) {
    const uint32_t start = game_clock_ticks();
    // The hours' steps read a key first: Esc ends the rest at once.
    EXPECT_EQ(run(1, {kRestSixHours, 27}), 0);
    EXPECT_LT(game_clock_ticks(), start + kHour);
}

TEST_F(KorTest, RestingUntilHealed) {
    // Full hit points: nothing happens.
    obj_dude->data.critter.hp = 30;
    uint32_t start = game_clock_ticks();
    EXPECT_EQ(kor_rest(0, 0, 12), 0);
    EXPECT_EQ(game_clock_ticks(), start);
    // A hurt companion and the party choice: the party waits a block of
    // three hours, and no longer once it heals nothing.
    // The companion's healing rate of 0 heals it nothing.
    proto_fixture_add(proto_fixture_record(0x01000005, kWorldFidCritter));
    party_table_start({0x01000001, 0x01000005});
    Object* companion = nullptr;
    ASSERT_EQ(obj_create(&companion, kWorldFidCritter, 0x01000005), 0);
    companion->data.critter.hp = stat_value(companion, 7) - 12;
    ASSERT_EQ(partyMemberAdd(companion), 0);
    EXPECT_EQ(kor_rest(0, 0, 13), 0);
    EXPECT_EQ(game_clock_ticks(), start + 3 * kHour);
    EXPECT_EQ(companion->data.critter.hp, stat_value(companion, 7) - 12);
    ASSERT_EQ(partyMemberRemove(companion), 0);
    // A healing rate of 0: counted as 1 for the estimate, and the repeat
    // stops since resting heals nothing.
    Proto dude = proto_fixture_record(0x01000001, kWorldFidCritter);
    dude.critter.data.base_stats[7] = 30;
    dude.critter.data.base_stats[14] = 0;
    proto_fixture_add(dude);
    obj_dude->data.critter.hp = 26;
    start = game_clock_ticks();
    EXPECT_EQ(kor_rest(0, 0, 12), 0);
    EXPECT_EQ(game_clock_ticks(), start + 12 * kHour + 3 * kHour);
    EXPECT_EQ(obj_dude->data.critter.hp, 26);
}

TEST_F(KorTest, EventsQueuedForTheMiddleOfARestRunThenAndOneAskingToStopClosesTheDevice) {
    constexpr int kRestOneHour = 512;
    // A script's timed event, which asks nothing, half an hour into an
    // hour's rest: it runs and the rest goes on to its end.
    uint32_t start = game_clock_ticks();
    ASSERT_EQ(queue_add_event(kHour / 2, nullptr, nullptr, kQueueScriptTimer), 0);
    g_pending = {'x', kRestOneHour, 27};
    EXPECT_EQ(kor_run_screen(1), 0);
    EXPECT_EQ(queue_next_event_time(), 0u) << "the event ran";
    EXPECT_EQ(game_clock_ticks(), start + kHour);
    EXPECT_TRUE(g_pending.empty());
    // An object's disposal answers that the rest must stop: it runs, the
    // clock stays just past its time and the device closes before its Esc.
    proto_fixture_add(proto_fixture_record(0x00000009, kWorldFidItem));
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, 0x00000009), 0);
    ASSERT_EQ(obj_move_to_tile(item, obj_dude->tile + 4, obj_dude->elevation, nullptr), 0);
    start = game_clock_ticks();
    ASSERT_EQ(queue_add_event(kHour / 2, item, nullptr, kQueueDispose), 0);
    g_pending = {'x', kRestOneHour, 27};
    EXPECT_EQ(kor_run_screen(1), 0);
    EXPECT_EQ(game_clock_ticks(), start + kHour / 2 + 1);
    EXPECT_EQ(g_pending, std::vector<int>{27}) << "the device closed by itself";
    EXPECT_EQ(queue_next_event_time(), 0u);
    bool found = false;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) found = found || obj == item;
    EXPECT_FALSE(found) << "the item was disposed of";
}

TEST_F(KorTest, HostileCrittersRefuseTheAlarmClock) {
    // A critter beside the player that has hit it.
    proto_fixture_add(proto_fixture_record(0x01000002, kWorldFidCritter));
    Object* foe = nullptr;
    ASSERT_EQ(obj_create(&foe, kWorldFidCritter, 0x01000002), 0);
    ASSERT_EQ(obj_move_to_tile(foe, obj_dude->tile + 2, obj_dude->elevation, nullptr), 0);
    foe->data.critter.hp = 10;
    foe->data.critter.combat.who_hit_me = obj_handle(obj_dude);
    ASSERT_EQ(critter_can_rest(), 0);
    const uint32_t start = game_clock_ticks();
    EXPECT_EQ(run(1, {kRestTenMinutes}), 0);
    EXPECT_EQ(g_boxes, 1);  // message 215, once: the device then opened in mode 0
    EXPECT_EQ(game_clock_ticks(), start);
}

TEST_F(KorTest, AHolodiskOfTwentySevenLinesHasTwoPages) {
    // The disk on row 1 of the right column.
    mouse_set_position(500, 100);
    constexpr int kFirstRow = 507;  // line 2: handler row 1
    EXPECT_EQ(run(0, {500, kFirstRow, 337, 337, 329, 329, 329}), 0);
    // Opened, the status screen, page 1, page 2 (the second Page Down does
    // nothing there), page 1, and the status screen again (Page Up there
    // does nothing either).
    ASSERT_EQ(g_pictures.size(), 6u);
    EXPECT_NE(g_pictures[2], g_pictures[3]);
    EXPECT_EQ(g_pictures[4], g_pictures[2]);
    EXPECT_EQ(g_pictures[5], g_pictures[1]);
}

TEST_F(KorTest, ClosingRestoresWhatTheDeviceChanged) {
    map_resume_processing();
    const int font = text_get_font();
    EXPECT_EQ(run(0, {500}), 0);
    EXPECT_EQ(map_processing_paused(), 0);
    EXPECT_EQ(text_get_font(), font);
    int ids[64];
    EXPECT_EQ(win_ids_top_down(ids, 64), 0);
    EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeArrow);
    map_pause_processing();
}

TEST_F(KorTest, TheScreenSaverRestoresTheDisplay) {
    // No Esc waits: the watcher ends the saver with a key after 60 of its
    // frames, and closes the device once the display is back.
    plat_test_step_clock(20);
    g_close_after_saver = true;
    EXPECT_EQ(kor_run_screen(0), 0);
    EXPECT_GE(g_saver_polls, 60);
    ASSERT_GE(g_pictures.size(), 3u);
    EXPECT_EQ(g_pictures.back(), g_pictures.front());
}

std::string g_kor_log;
int capture_kor_log(const char* text) {
    g_kor_log += text;
    return 0;
}

// What a search of a disk of its own list logs: the disk's texts from
// message 2000 (the sixth a paragraph's end), with or without the end
// marker after them; the search sees the list while it is loaded.
std::string disk_search_log(int lines, bool end, const std::function<void(MessageList*)>& search) {
    write_message_file("disk.msg", holodisk_messages(2000, lines, end));
    MessageList list;
    if (message_init(&list) != 1 || message_load(&list, "game\\disk.msg") != 1) {
        ADD_FAILURE() << "disk.msg";
        return "";
    }
    g_kor_log.clear();
    debug_register_func(capture_kor_log);
    search(&list);
    debug_register_func(nullptr);
    message_exit(&list);
    return g_kor_log;
}

// A disk's pages: the texts of each page, the return, and what the search
// logs.
TEST_F(KorTest, HolodiskPagesAndTheirSearchLogs) {
    struct Case {
        const char* name;
        int lines;
        bool end;
        int page;
        int result;
        size_t texts;
        const char* log;  // searched for in the log, "" when nothing is logged
    };
    const Case cases[] = {
        {"a page with its end", 27, true, 1, 0, 1, ""},
        {"a full first page", 27, true, 0, 0, 26, ""},
        {"a page past the end", 27, true, 2, -1, 0, "\nKORVEX: Premature page end in holodisk page search!\n"},
        {"a disk without an end", 27, false, 1, 0, 1, "\nKORVEX: #2 Holodisk text end not found!\n"},
        {"a negative page", 27, true, -1, -1, 0, ""},
        {"an empty disk", 0, true, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = disk_search_log(c.lines, c.end, [&](MessageList* list) {
            std::vector<const char*> texts;
            EXPECT_EQ(kor_holodisk_page(list, 2000, c.page, &texts), c.result);
            ASSERT_EQ(texts.size(), c.texts);
            if (c.texts > 0 && c.page >= 0) {
                EXPECT_EQ(std::string(texts[0]), "line " + std::to_string(c.page * 26));
            }
        });
        if (*c.log == '\0') {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

TEST_F(KorTest, HolodiskPageCountsAndTheMissingEndLog) {
    struct Case {
        int lines;
        bool end;
        int pages;
        bool logged;
    };
    const Case cases[] = {
        {0, true, 1, false}, {26, true, 1, false}, {27, true, 2, false}, {53, true, 3, false}, {27, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + (c.end ? " with an end" : " without an end"));
        const std::string log = disk_search_log(
            c.lines, c.end, [&](MessageList* list) { EXPECT_EQ(kor_holodisk_page_count(list, 2000), c.pages); });
        const bool logged = log.find("\nKORVEX: #1 Holodisk text end not found!\n") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << log;
    }
}

}  // namespace
