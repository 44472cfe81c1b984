#include "game/lsgame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/art.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/xfile.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/sample_start.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/sample.h"
#include "tools/lib/savefile.h"

namespace {

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kBackspace = 8;
constexpr int kHome = 327;
constexpr int kEnd = 335;
constexpr int kUp = 328;
constexpr int kDown = 336;
constexpr int kListClick = 502;
constexpr int kIdle = 'x';  // a key the screens ignore: one pass

// What the watcher saw on top, one entry per change: "screen" (640 x 480),
// "comment" (the comment window's art), "box" for any other window above
// the map, and the first full picture of the screen.
std::vector<std::string> g_tops;
std::vector<uint8_t> g_screen;
// The screen's latest picture, and the comment window's first.
std::vector<uint8_t> g_last_screen;
std::vector<uint8_t> g_comment;
int g_comment_width = 0;
int g_comment_height = 0;

int g_polls = 0;
bool g_runaway = false;

// Moves the test clock one pass on at every poll and notes the top window.
// A screen still open after many passes has run out of the test's keys: it
// is sent Esc until it closes, and the test fails.
void watch() {
    plat_test_advance_clock(41);
    if (++g_polls > 5000) {
        g_runaway = true;
        input_post_event(27);
    }
    int ids[64];
    if (win_ids_top_down(ids, 64) <= 0) return;
    const int width = win_get_width(ids[0]);
    const int height = win_get_height(ids[0]);
    std::string top = "other";
    if (width == 640 && height == 480) top = "screen";
    else if (width == g_comment_width && height == g_comment_height) top = "comment";
    else if (width < 640) top = "box";
    if (top == "screen") {
        const unsigned char* buffer = win_get_buf(ids[0]);
        if (g_screen.empty()) g_screen.assign(buffer, buffer + 640 * 480);
        g_last_screen.assign(buffer, buffer + 640 * 480);
    }
    if (top == "comment" && g_comment.empty()) {
        const unsigned char* buffer = win_get_buf(ids[0]);
        g_comment.assign(buffer, buffer + width * height);
    }
    if (g_tops.empty() || g_tops.back() != top) g_tops.push_back(top);
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

void post(const std::vector<int>& codes) {
    for (int code : codes) input_post_event(code);
}

int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }

// The sample game started as the program starts it, on its first map, with
// a watcher moving the clock.
class LsGame : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        add_files();
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        plat_test_set_clock(100000);
        char program[] = "dunmarl2";
        // Game sound names each effect it loads in its log.
        char sound_log[] = "[sound]debug=1";
        char* argv[] = {program, sound_log};
        ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 2, argv), 0) << debug_captured();
        started_ = true;
        ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
        CacheEntry* handle = nullptr;
        ASSERT_NE(art_lock_frame_data_and_size(art_id(kArtTypeInterface, 238, 0, 0, 0), &handle,
                                               &g_comment_width, &g_comment_height),
                  nullptr);
        art_unlock(handle);
        ASSERT_EQ(message_init(&messages_), 1);
        ASSERT_EQ(message_load(&messages_, "game\\lsgame.msg"), 1);
        reset_watch();
        input_add_background_process(watch);
    }
    void TearDown() override {
        reset_watch();
        input_remove_background_process(watch);
        message_exit(&messages_);
        while (input_get_event() != -1) {
        }
        game_loop_exit = 0;
        // The steps after a game, then the way out.
        if (started_) {
            map_exit();
            game_exit();
        }
        plat_test_use_real_clock();
        debug_capture_stop();
    }
    virtual void add_files() {}

    static void reset_watch() {
        EXPECT_FALSE(g_runaway) << "a screen waited for keys the test did not give";
        g_runaway = false;
        g_polls = 0;
        g_tops.clear();
        g_screen.clear();
        g_last_screen.clear();
        g_comment.clear();
    }

    // A real save of the running game into the slot, with the comment.
    static void save_real(int slot, const std::string& comment) {
        loadsave_current_slot = slot;
        std::snprintf(loadsave_slot(slot)->comment, sizeof loadsave_slot(slot)->comment, "%s",
                      comment.c_str());
        ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    }

    // A slot written by our own writer.
    static void write_slot(int slot, const SaveFileDesc& save) {
        SaveSlotDesc desc;
        desc.slot = slot + 1;
        desc.save = save;
        std::string error;
        ASSERT_EQ(savefile_write_slot(loadsave_root(), desc, &error), 0) << error;
    }

    static std::string comment_of(int slot) {
        EXPECT_EQ(loadsave_scan_slots(), 10);
        return loadsave_slot(slot)->comment;
    }

    static bool sound_played(const std::string& name) {
        return debug_captured().find("Loading sound file " + name + ".ACM") != std::string::npos;
    }

    // The list's line height in the screens' text font.
    static int line_height() {
        const int font = text_get_font();
        text_set_font(101);
        const int h = text_line_height();
        text_set_font(font);
        return h;
    }

    const char* message(int number) {
        MessageListItem item;
        item.number = number;
        return message_search(&messages_, &item) == 1 ? item.text : "";
    }

    // The screen's background with the text drawn at (x, y) in the font
    // and colour, as the screen should show it.
    static std::vector<uint8_t> background_with(int font, int x, int y, const std::string& text,
                                                int colour) {
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        unsigned char* art = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 237, 0, 0, 0),
                                                          &handle, &width, &height);
        std::vector<uint8_t> picture(640 * 480, 0);
        if (art != nullptr) {
            buf_copy(art, std::min(width, 640), std::min(height, 480), width, picture.data(), 640);
            art_unlock(handle);
        }
        const int old = text_get_font();
        text_set_font(font);
        text_draw_string(picture.data() + y * 640 + x, text.c_str(), text_string_width(text.c_str()), 640,
                         colour);
        text_set_font(old);
        return picture;
    }

    // Whether the rectangle of the two pictures is the same.
    static bool same_area(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y,
                          int width, int height) {
        if (a.size() != 640u * 480 || b.size() != 640u * 480) return false;
        for (int row = y; row < y + height; ++row) {
            if (std::memcmp(a.data() + row * 640 + x, b.data() + row * 640 + x, size_t(width)) != 0) {
                return false;
            }
        }
        return true;
    }

    MessageList messages_{};
    bool started_ = false;
};

TEST_F(LsGame, ASecondClickWithinTwentyFourPassesLoadsLaterOnesOnlySelect) {
    save_real(2, "clicked");
    const int h = line_height();
    const struct Case {
        int passes_between;
        int result;
    } cases[] = {{0, 1}, {22, 1}, {23, 0}, {30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes_between);
        debug_captured().clear();
        loadsave_current_slot = 0;
        mouse_set_position(100, 79 + 2 * (3 * h + 4) + 2);
        input_post_event(kListClick);
        for (int i = 0; i < c.passes_between; ++i) input_post_event(kIdle);
        post({kListClick, kEsc});
        EXPECT_EQ(LoadGame(1), c.result) << debug_captured();
        EXPECT_EQ(sound_played("ib1p1xx1"), c.result == 1);
        if (c.result == 1) {
            EXPECT_EQ(loadsave_current_slot, 2);
        }
        EXPECT_EQ(game_loop_exit, 0);
        while (input_get_event() != -1) {
        }
        reset_watch();
    }
}

TEST_F(LsGame, KeysMoveTheSelectionWithinTheListAndEnterLoadsIt) {
    for (int slot : {0, 6, 9}) save_real(slot, "slot " + std::to_string(slot));
    const struct Case {
        std::vector<int> keys;
        int slot;
    } cases[] = {
        {{kHome, kUp, kEnter}, 0},
        {{kEnd, kDown, kEnter}, 9},
        {{kEnd, kUp, kUp, kUp, kUp, kDown, kEnter}, 6},
        {{kHome, kDown, kEnter, kEnd, kEnter}, 9},  // an empty slot loads nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined({std::to_string(c.keys.size()), std::to_string(c.slot)}));
        loadsave_current_slot = 3;
        post(c.keys);
        EXPECT_EQ(LoadGame(1), 1) << debug_captured();
        EXPECT_EQ(loadsave_current_slot, c.slot);
        EXPECT_EQ(comment_of(c.slot), "slot " + std::to_string(c.slot));
    }
}

TEST_F(LsGame, AnArrowHeldMovesOnceWaitsThenRepeats) {
    for (int slot : {5, 7, 8}) save_real(slot, "held " + std::to_string(slot));
    const struct Case {
        int passes_held;  // passes that read no release
        int slot;
    } cases[] = {{0, 8}, {13, 8}, {14, 7}, {16, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes_held);
        loadsave_current_slot = 9;
        input_post_event(506);
        for (int i = 0; i < c.passes_held; ++i) input_post_event(kIdle);
        post({505, kEnter});
        EXPECT_EQ(LoadGame(1), 1);
        EXPECT_EQ(loadsave_current_slot, c.slot);
        reset_watch();
    }
}

TEST_F(LsGame, TheQuitQuestionEndsTheScreenOnlyWhenAnswered) {
    post({17, 'n', kEsc});
    EXPECT_EQ(LoadGame(1), 0);
    EXPECT_EQ(joined(g_tops), "screen box screen");
    EXPECT_EQ(game_loop_exit, 0);
    reset_watch();
    post({24, 'y'});
    EXPECT_EQ(SaveGame(1), 0);
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_EQ(input_get_event(), -1);
}

TEST_F(LsGame, ADamagedOrOlderSlotShowsItsBoxAndKeepsTheScreenOpen) {
    SaveFileDesc older;
    older.version_minor = 1;
    older.comment = "older";
    write_slot(4, older);
    SaveFileDesc damaged;
    damaged.signature = "NOT A SAVE";
    write_slot(5, damaged);
    for (int slot : {4, 5}) {
        SCOPED_TRACE(slot);
        loadsave_current_slot = slot;
        post({kEnter, kEsc, kEsc});
        EXPECT_EQ(LoadGame(1), 0);
        EXPECT_EQ(joined(g_tops), "screen box screen");
        EXPECT_TRUE(sound_played("iisxxxx1"));
        EXPECT_EQ(game_loop_exit, 0);
        EXPECT_STREQ(map_header.name, "ARTEMPLE.MAP") << "nothing was loaded";
        reset_watch();
    }
}

TEST_F(LsGame, AFailedLoadLeavesAnEmptyMapAndGoesBackToTheMenu) {
    // A header the screen takes as valid, but the map copy it names is not
    // in the slot.
    SaveFileDesc broken;
    broken.comment = "broken";
    broken.map_file_name = "ARTEMPLE.sav";
    broken.map_names = {"ARTEMPLE.SAV"};
    write_slot(1, broken);

    loadsave_current_slot = 1;
    post({kEnter, kEsc});
    EXPECT_EQ(LoadGame(1), 0);
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_EQ(map_header.name[0], '\0');
    EXPECT_EQ(joined(g_tops), "screen box screen");
    EXPECT_EQ(loadsave_quick_slot_valid, 0);

    // Back at the menu, a new game.
    map_exit();
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0);
    game_loop_exit = 0;
    reset_watch();
    loadsave_quick_slot_valid = 1;
    loadsave_current_slot = 1;
    input_post_event(kEsc);
    EXPECT_EQ(LoadGame(2), -1);
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_EQ(map_header.name[0], '\0');
    EXPECT_TRUE(sound_played("iisxxxx1"));
    EXPECT_NE(joined(g_tops).find("box"), std::string::npos) << joined(g_tops);
}

TEST_F(LsGame, QuickLoadOfAChosenSlotNeedsNoScreen) {
    save_real(3, "quick");
    input_post_event(kEnter);
    loadsave_current_slot = 3;
    EXPECT_EQ(LoadGame(2), 1) << "no slot was chosen yet: the screen opens";
    EXPECT_EQ(loadsave_quick_slot_valid, 1);
    reset_watch();
    EXPECT_EQ(LoadGame(2), 1);
    EXPECT_EQ(loadsave_current_slot, 3);
    // A black window covers the loading; nothing waits for a key.
    EXPECT_EQ(input_get_event(), -1);
}

TEST_F(LsGame, QuickSaveOpensItsScreenFirstThenWritesSilently) {
    loadsave_current_slot = 0;
    post({kEnter, 'q', kEnter});
    EXPECT_EQ(SaveGame(2), 1) << debug_captured();
    EXPECT_EQ(joined(g_tops), "screen comment");
    EXPECT_TRUE(same_area(g_screen, background_with(103, 48, 27, message(103), rgb(18, 17, 3)), 48, 27,
                          200, 12))
        << "the quick save's title";
    EXPECT_EQ(loadsave_quick_slot_valid, 1);
    EXPECT_EQ(comment_of(0), "q");

    reset_watch();
    EXPECT_EQ(SaveGame(2), 1);
    EXPECT_EQ(joined(g_tops), "") << "no window";
    EXPECT_EQ(comment_of(0), "q") << "the slot keeps its comment";
    // The picture stored is the map view, scaled.
    tile_refresh_display();
    std::vector<uint8_t> expected(224 * 133);
    buf_copy_scaled(map_window_buffer, 640, 380, 640, expected.data(), 224, 133, 224);
    const std::vector<uint8_t> file = read_host_file(loadsave_root() + std::string("/SAVEGAME/SLOT01/SAVE.DAT"));
    ASSERT_GT(file.size(), 131u + expected.size());
    EXPECT_EQ(std::memcmp(file.data() + 131, expected.data(), expected.size()), 0);

    // The normal screen forgets the quick slot.
    reset_watch();
    input_post_event(kEsc);
    EXPECT_EQ(SaveGame(1), 0);
    EXPECT_EQ(loadsave_quick_slot_valid, 0);
    EXPECT_FALSE(same_area(g_screen, background_with(103, 48, 27, message(103), rgb(18, 17, 3)), 48,
                           27, 200, 12))
        << "the save screen's own title";
}

TEST_F(LsGame, OverwritingAsksOnlyForAValidSlot) {
    save_real(1, "kept");
    const struct Case {
        std::vector<int> keys;
        int result;
        const char* windows;
        const char* comment0;
        const char* comment1;
    } cases[] = {
        {{kHome, kEnter, 'a', kEnter}, 1, "screen comment", "a", "kept"},
        {{kHome, kDown, kEnter, 'n', kEsc}, 0, "screen box screen", "a", "kept"},
        {{kHome, kDown, kEnter, 'y', '!', kEnter}, 1, "screen box comment", "a", "kept!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        reset_watch();
        post(c.keys);
        EXPECT_EQ(SaveGame(1), c.result) << debug_captured();
        EXPECT_EQ(joined(g_tops), c.windows);
        EXPECT_EQ(comment_of(0), c.comment0);
        EXPECT_EQ(comment_of(1), c.comment1);
    }
}

TEST_F(LsGame, TheFirstBackspaceClearsTheComment) {
    const std::string brim(30, 'C');
    const struct Case {
        std::string old_comment;
        std::vector<int> keys;
        int result;
        std::string comment;
    } cases[] = {
        {"old comment", {kBackspace, 'n', 'e', 'w'}, 1, "new"},
        {"old comment", {'!', kBackspace, kBackspace}, 1, "old commen"},
        {"old comment", {339}, 1, ""},
        {"old comment", {kEsc, kEsc}, 0, "old comment"},
        {brim, {}, 1, brim},  // a full comment stays whole
        {brim, {'z'}, 1, brim},
        {"", {'a', '{', 'b'}, 1, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_comment + " -> " + c.comment);
        save_real(1, c.old_comment);
        loadsave_current_slot = 1;
        post({kEnter, 'y'});
        post(c.keys);
        if (c.result == 1) input_post_event(kEnter);
        EXPECT_EQ(SaveGame(1), c.result) << debug_captured();
        EXPECT_EQ(comment_of(1), c.comment);
        while (input_get_event() != -1) {
        }
    }
}

TEST_F(LsGame, ThePictureIsTheSlotsOwnTheStandInOrTheGamesSnapshot) {
    SaveFileDesc pictured;
    pictured.comment = "pictured";
    for (int i = 0; i < 224 * 133; ++i) pictured.thumbnail.push_back(uint8_t(i * 7 % 200 + 20));
    write_slot(0, pictured);
    const std::vector<uint8_t> background = background_with(101, 0, 0, "", 0);
    // The picture's place holds 223 x 132 of the stored 224 x 133.
    auto shows = [&](const std::vector<uint8_t>& picture, int pitch) {
        for (int y = 0; y < 132; ++y) {
            if (std::memcmp(g_screen.data() + (58 + y) * 640 + 366, picture.data() + y * pitch, 223) != 0) {
                return false;
            }
        }
        return true;
    };

    loadsave_current_slot = 0;
    input_post_event(kEsc);
    EXPECT_EQ(LoadGame(1), 0);
    EXPECT_TRUE(shows(pictured.thumbnail, 224)) << "the stored picture";

    reset_watch();
    loadsave_current_slot = 1;
    input_post_event(kEsc);
    EXPECT_EQ(LoadGame(1), 0);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* none =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, 239, 0, 0, 0), &handle, &width, &height);
    ASSERT_NE(none, nullptr);
    bool same = true;
    for (int y = 0; y < height; ++y) {
        same &= std::memcmp(g_screen.data() + (39 + y) * 640 + 340, none + y * width, size_t(width)) == 0;
    }
    art_unlock(handle);
    EXPECT_TRUE(same) << "an empty slot shows the stand-in picture when loading";

    reset_watch();
    input_post_event(kEsc);
    EXPECT_EQ(SaveGame(1), 0);
    tile_refresh_display();
    std::vector<uint8_t> snapshot(224 * 133);
    buf_copy_scaled(map_window_buffer, 640, 380, 640, snapshot.data(), 224, 133, 224);
    EXPECT_TRUE(shows(snapshot, 224)) << "an empty slot shows the game when saving";
}

// Text fields that fill their whole field in the file: the list shows the
// comment, the info box the name, and nothing more.
TEST_F(LsGame, SlotTextsFillingTheirFieldsAreShownWithinThem) {
    SaveFileDesc brim;
    brim.character_name = std::string(32, 'N');
    brim.comment = std::string(30, 'C');
    brim.map_file_name = std::string(16, 'M');
    write_slot(0, brim);
    loadsave_current_slot = 0;
    input_post_event(kEsc);
    EXPECT_EQ(LoadGame(1), 0);
    ASSERT_EQ(g_screen.size(), 640u * 480);
    const int h = line_height();
    // The slot's second line: the comment, in the selected colour, over the
    // list's background.
    std::vector<uint8_t> expected = g_screen;
    buf_fill(expected.data() + (87 + h) * 640 + 55, 230, h, 640, g_screen[86 * 640 + 55]);
    const int font = text_get_font();
    text_set_font(101);
    const std::string comment(30, 'C');
    text_draw_string(expected.data() + (87 + h) * 640 + 55, comment.c_str(),
                     text_string_width(comment.c_str()), 640, rgb(31, 31, 11));
    text_set_font(font);
    EXPECT_TRUE(same_area(g_screen, expected, 55, 87 + h, 230, h));
}

// The save screen's picture is the map as it lies, without the pointer
// that stood over it when the screen opened.
TEST_F(LsGame, TheSavedPictureHoldsTheMapWithoutThePointer) {
    gmouse_enable();
    gmouse_set_mode(kGmouseModeInteract);
    mouse_set_position(300, 200);
    gmouse_background_update();
    tile_refresh_display();
    ASSERT_EQ(gmouse_hex_cursor_visible(), 1);
    // The map without the pointer, as the picture must show it.
    gmouse_hide_hex_cursor();
    tile_refresh_display();
    std::vector<uint8_t> bare(224 * 133);
    buf_copy_scaled(map_window_buffer, 640, 380, 640, bare.data(), 224, 133, 224);
    gmouse_show_hex_cursor();
    tile_refresh_display();
    std::vector<uint8_t> pointed(224 * 133);
    buf_copy_scaled(map_window_buffer, 640, 380, 640, pointed.data(), 224, 133, 224);
    ASSERT_NE(bare, pointed) << "the pointer shows on the map";
    loadsave_current_slot = 0;
    input_post_event(kEsc);
    EXPECT_EQ(SaveGame(1), 0);
    ASSERT_EQ(g_screen.size(), 640u * 480);
    bool same = true;
    for (int y = 0; y < 132; ++y) same &= std::memcmp(g_screen.data() + (58 + y) * 640 + 366, bare.data() + y * 224, 223) == 0;
    EXPECT_TRUE(same) << "the picture without the pointer";
}

// Going from a slot without a picture to one with: the stand-in for none,
// larger and further up and left than a stored picture, leaves nothing of
// itself around the picture.
TEST_F(LsGame, APictureAfterTheStandInForNoneShowsAloneOnTheBackground) {
    SaveFileDesc pictured;
    pictured.comment = "pictured";
    for (int i = 0; i < 224 * 133; ++i) pictured.thumbnail.push_back(uint8_t(i * 7 % 200 + 20));
    write_slot(1, pictured);
    loadsave_current_slot = 0;
    post({kIdle, kDown, kIdle, kIdle, kEsc});
    EXPECT_EQ(LoadGame(1), 0);
    ASSERT_EQ(g_last_screen.size(), 640u * 480);
    const std::vector<uint8_t> background = background_with(101, 0, 0, "", 0);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_NE(art_lock_frame_data_and_size(art_id(kArtTypeInterface, 239, 0, 0, 0), &handle, &width, &height),
              nullptr);
    art_unlock(handle);
    // The stand-in's place, row by row, left and above the stored picture.
    EXPECT_TRUE(same_area(g_last_screen, background, 340, 39, width, 58 - 39)) << "above the picture";
    EXPECT_TRUE(same_area(g_last_screen, background, 340, 58, 366 - 340, height - (58 - 39))) << "left of it";
}

// The place of a save in the info box: the area's name, then the level's,
// reading as one name; a map that no area enters (the wastes) is named by
// its level alone, not as a part of the first area.
class LsGamePlace : public LsGame {
 protected:
    void names_the_place(bool in_area, const char* place) {
        ASSERT_TRUE(worldmap_fixture_load({{"artemple", false, false, 0}}));
        save_real(0, "hall");
        std::vector<WmArea> areas = wm_tables.areas;
        if (!in_area) {
            for (WmArea& area : wm_tables.areas) {
                for (int e = 0; e < area.entrance_count; ++e) {
                    if (area.entrances[e].map == map_header.index) area.entrances[e].map = -1;
                }
            }
        }
        loadsave_current_slot = 0;
        input_post_event(kEsc);
        EXPECT_EQ(LoadGame(1), 0);
        wm_tables.areas = areas;
        worldmap_fixture_clear();
        const int h = line_height();
        const std::vector<uint8_t> expected =
            background_with(101, 399, 259 + 2 * h, place, rgb(0, 31, 0));
        EXPECT_TRUE(same_area(g_screen, expected, 396, 259 + 2 * h, 164, h));
    }
};

TEST_F(LsGamePlace, TheInfoBoxNamesThePlaceAsTheAreaAndItsLevel) {
    names_the_place(true, "The Old Temple Hall");
}

TEST_F(LsGamePlace, TheInfoBoxNamesAMapOfNoAreaByItsLevelAlone) { names_the_place(false, "Hall"); }

// The comment window's field shows its cursor from the start, an empty
// comment's as an old one's.
TEST_F(LsGame, TheCommentFieldShowsItsCursorAtOnce) {
    for (const std::string& old_comment : {std::string(""), std::string("old")}) {
        SCOPED_TRACE("comment '" + old_comment + "'");
        reset_watch();
        if (old_comment.empty()) {
            loadsave_current_slot = 2;
            post({kEnter, kEsc, kEsc});
        } else {
            save_real(2, old_comment);
            loadsave_current_slot = 2;
            post({kEnter, 'y', kEsc, kEsc});
        }
        EXPECT_EQ(SaveGame(1), 0);
        ASSERT_EQ(g_comment.size(), size_t(g_comment_width) * size_t(g_comment_height));
        const int font = text_get_font();
        text_set_font(101);
        const int text_width = text_string_width(old_comment.c_str());
        text_set_font(font);
        // The cursor's block right after the text, in the text's colour, wide
        // enough to be seen: columns lit from top to bottom.
        int columns = 0;
        for (int x = 24 + text_width; x < 24 + text_width + 12; ++x) {
            bool whole = true;
            for (int y = 35; y < 35 + line_height(); ++y) whole &= g_comment[size_t(y) * g_comment_width + x] == rgb(0, 31, 0);
            columns += whole;
        }
        EXPECT_GE(columns, 3) << "the cursor's block is drawn";
        while (input_get_event() != -1) {
        }
    }
}

// A long area name from the map messages wraps into a staircase of lines;
// those that would leave the window are not drawn.
class LsGameLongPlace : public LsGame {
 protected:
    void add_files() override {
        std::string words;
        for (int i = 0; i < 40; ++i) words += "Longwinded ";
        make_host_dirs("data/text/english/game");
        write_host_file("data/text/english/game/map.msg",
                        "{200}{}{" + words + "}\n{1500}{}{" + words + "}\n");
    }
};

TEST_F(LsGameLongPlace, InfoBoxLinesThatLeaveTheWindowAreNotDrawn) {
    ASSERT_TRUE(worldmap_fixture_load({{"artemple", false, false, 0}}));
    save_real(0, "long");
    loadsave_current_slot = 0;
    input_post_event(kEsc);
    EXPECT_EQ(LoadGame(1), 0);
    worldmap_fixture_clear();
    ASSERT_EQ(g_screen.size(), 640u * 480);
    const std::vector<uint8_t> background = background_with(101, 0, 0, "", 0);
    const int h = line_height();
    // The first lines are drawn where they belong ...
    EXPECT_FALSE(same_area(g_screen, background, 399, 259 + 2 * h, 164, h));
    // ... and none spills over the right edge into the rows' starts.
    EXPECT_TRUE(same_area(g_screen, background, 0, 254, 30, 480 - 254));
}

}  // namespace
