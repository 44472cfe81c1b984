// The automap window and the drawing of saved automaps, watched through the
// window on top while the window's own loop runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/art.h"
#include "game/automap.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/zeb/win.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/artlst.h"
#include "tools/lib/automapdb.h"
#include "tools/lib/frmfile.h"

namespace {

// Opens the automap window with its keys already queued and judges it by the pixels it leaves.
// watch runs as a background process inside automap_view's own loop, stores the picture whenever
// it has changed and closes boxes with Esc; the tests read g_pictures and g_boxes once the view
// returns. The last two tests go another way: they write an automap database with the automapdb
// tools and let automap_draw_saved draw it into a plain 640x480 window. The pictures and counters
// are globals that outlive a test, so the fixture clears them before it registers watch.
constexpr char kDbPath[] = "data/MAPS/AUTOMAP.DB";
constexpr int32_t kPidWall = 0x03000001;
constexpr int32_t kPidScenery = 0x02000001;
constexpr int32_t kPidScanner = 59;
constexpr int kWidth = 519;
constexpr int kHeight = 480;

// Each component runs from 0 to 31, five bits in the index; a larger one would spill into its
// neighbour's bits. The table gives the palette index that a window buffer holds, so tests compare
// buffer bytes with it directly.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }
int wall_colour() { return rgb(17, 31, 17); }
int scenery_colour() { return rgb(0, 18, 0); }
int player_colour() { return rgb(31, 31, 31); }

// The automap's pictures while it was on top, one per change, and the boxes
// that came over it (each closed at once).
std::vector<std::vector<uint8_t>> g_pictures;
int g_boxes = 0;
// Set while a counted box is still on top, so that the passes until it closes neither count it
// again nor post another Esc. It drops back once the automap is on top again.
bool g_box_open = false;

// Tells windows apart by size alone: 519x480 is the automap, anything else narrower than 640 is
// taken for a box. A picture equal to the last stored one is dropped, so the length of g_pictures
// counts visible changes, not passes of the loop.
void watch() {
    plat_test_advance_clock(20);
    int ids[64];
    if (win_ids_top_down(ids, 64) <= 0) return;
    if (win_get_width(ids[0]) == kWidth && win_get_height(ids[0]) == kHeight) {
        g_box_open = false;
        // The window's buffer is drawn over by later redraws, so the picture is copied out here.
        const unsigned char* buffer = win_get_buf(ids[0]);
        std::vector<uint8_t> picture(buffer, buffer + kWidth * kHeight);
        if (g_pictures.empty() || g_pictures.back() != picture) g_pictures.push_back(picture);
    } else if (win_get_width(ids[0]) < 640 && !g_box_open) {
        g_box_open = true;
        ++g_boxes;
        // Without this Esc the box would wait for a key and could swallow one meant for the
        // automap.
        input_post_event(27);
    }
}

uint8_t pixel(const std::vector<uint8_t>& picture, int x, int y) { return picture[size_t(y) * kWidth + x]; }

class AutomapViewTest : public testing::Test {
 protected:
    void SetUp() override {
        ui_start();
        std::vector<WorldArt> art;
        // Each picture is one solid colour, so a single pixel tells which one was drawn: 3 stands
        // for frame 172 and 4 for frame 173. The background is colour 0, distinct from the
        // buttons' 1 and 2.
        const std::pair<int, FrmFrameDesc> frames[] = {
            {171, frmfile_solid_frame(kWidth, kHeight, 0)}, {8, frmfile_solid_frame(15, 16, 1)},
            {9, frmfile_solid_frame(15, 16, 2)},            {172, frmfile_solid_frame(42, 74, 3)},
            {173, frmfile_solid_frame(42, 74, 4)},
        };
        // The world's interface list holds three entries; the automap's art
        // follows at its own numbers.
        // The dialog boxes' art (209, 217, 218) and labels come too.
        for (int i = 3; i <= 218; ++i) {
            // Numbers without a picture of their own get a 1x1 filler. An entry's place in the
            // list is its art number, so leaving one out would shift those behind it.
            FrmFrameDesc frame = frmfile_solid_frame(1, 1, 1);
            for (const auto& [index, f] : frames) {
                if (index == i) frame = f;
            }
            art.push_back({kArtTypeInterface, "if" + std::to_string(i) + ".frm", frmfile_single(frame)});
        }
        std::string error;
        ASSERT_TRUE(world_start(art, &error)) << error;
        ASSERT_EQ(config_set_string(&game_config, "system", "master_patches", "data"), 1);
        plat_mkdir("data");
        make_host_dirs("data/text/english/game");
        write_host_file("data/text/english/game/DBOX.MSG", "{100}{}{DONE}\n");
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "english"), 1);
        ASSERT_EQ(db_init(nullptr, nullptr, "data", 1), 0);
        ASSERT_EQ(automap_init(), 0);
        // Map 3 at elevation 0 is also what the saved entries below are filed under and asked for.
        map_header.index = 3;
        map_header.name[0] = 0;
        map_elevation = 0;
        ASSERT_EQ(message_init(&misc_message_file), 1);
        g_pictures.clear();
        g_boxes = 0;
        g_box_open = false;
        // Registered last, when the windows, the art and the cleared globals that it touches are
        // ready; TearDown removes it before anything else goes.
        input_add_background_process(watch);
    }
    void TearDown() override {
        input_remove_background_process(watch);
        message_exit(&misc_message_file);
        automap_exit();
        db_exit();
        world_stop();
        ui_stop();
    }

    // Puts an object on elevation 0 with the given pid, whose type picks the wall or the scenery
    // art. Passing false for seen leaves out the flag that lets the automap show the object.
    static Object* place(int32_t pid, int tile, bool seen = true) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, pid_type(pid) == kPidTypeWall ? kWorldFidWall : kWorldFidScenery, -1), 0);
        obj->pid = pid;
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        if (seen) obj->flags |= kObjectSeen;
        return obj;
    }

    // The whole input is queued before the window opens, because automap_view does not return
    // until it is closed. The closing Esc comes last, so the keys before it are handled first.
    static void view(const std::vector<int>& keys, int in_game = 1, int scanner = 0) {
        for (int key : keys) input_post_event(key);
        input_post_event(27);
        automap_view(in_game, scanner);
    }
};

TEST_F(AutomapViewTest, TabEscAndAClose) {
    for (int key : {9, 27, int('a'), int('A')}) {
        g_pictures.clear();
        input_post_event(key);
        // Had the window stayed open, this key would switch the detail and add a second picture.
        input_post_event('h');  // not reached: the window closed before
        automap_view(1, 0);
        EXPECT_EQ(g_pictures.size(), 1u) << key;
        int ids[64];
        EXPECT_EQ(win_ids_top_down(ids, 64), 0) << key;
        // The unread 'h' is still queued; left there, it would reach the next round's window
        // before that round's own key.
        while (input_get_event() != -1) {
        }
    }
}

// With row 10 and column 20 the tile is 2020 and its dot lies at x = 449 - 40 = 409, y = 8 + 20 =
// 28. Columns run right to left, so tile + 2 lands four pixels further left, at 405. A dot is two
// pixels wide. Low detail shows the walls without the scenery; high detail adds it.
TEST_F(AutomapViewTest, DotsSitAtTheirTilesAndWallsKeepTheirPixels) {
    const int row = 10;
    const int column = 20;
    const int tile = row * 200 + column;
    place(kPidWall, tile);
    // Shares the wall's tile, so the high detail picture shows which of the two wins the pixels.
    place(kPidScenery, tile);
    place(kPidScenery, tile + 2);
    place(kPidWall, 30000 + 90, false);  // far from where the player walked
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile + 400, 0, nullptr), 0);
    obj_dude->flags |= kObjectSeen;
    view({'h'});
    ASSERT_EQ(g_pictures.size(), 2u);
    const int x = 449 - 2 * column;
    const int y = 8 + 2 * row;
    const std::vector<uint8_t>& low = g_pictures[0];
    const std::vector<uint8_t>& high = g_pictures[1];
    EXPECT_EQ(pixel(low, x, y), wall_colour());
    EXPECT_EQ(pixel(low, x + 1, y), wall_colour());
    EXPECT_NE(pixel(low, x - 4, y), scenery_colour());
    EXPECT_EQ(pixel(high, x, y), wall_colour());  // the wall's pixels stay
    EXPECT_EQ(pixel(high, x - 4, y), scenery_colour());
    EXPECT_EQ(pixel(high, x - 3, y), scenery_colour());
    // Tile 30090 is row 150, column 90, hence x = 449 - 180 and y = 8 + 300.
    EXPECT_NE(pixel(high, 449 - 180, 8 + 300), wall_colour());  // not seen
    // The player's cross, two rows down.
    const int py = y + 4;
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}}) {
        EXPECT_EQ(pixel(low, x + dx, py + dy), player_colour()) << dx << "," << dy;
    }
}

// Six keys give three pictures: the first 'l' asks for the detail already set, the second 'h' and
// the 'H' repeat the first 'h', and 'L' repeats the last 'l'. The detail outlives the window,
// which the two later viewings check by their first picture.
TEST_F(AutomapViewTest, DetailKeysRedrawOnlyOnAChange) {
    place(kPidScenery, 4020);
    view({'l', 'h', 'h', 'H', 'l', 'L'});
    // Low, then high once, then low once; the switch shows each: down (173)
    // while low, up (172) while high.
    ASSERT_EQ(g_pictures.size(), 3u);
    // The point lies inside the switch's picture, whose solid colour is 4 for 173 and 3 for 172.
    EXPECT_EQ(pixel(g_pictures[0], 470, 370), 4);
    EXPECT_EQ(pixel(g_pictures[1], 470, 370), 3);
    EXPECT_EQ(pixel(g_pictures[2], 470, 370), 4);
    g_pictures.clear();
    view({'h'});  // the detail it was left at, then high
    ASSERT_EQ(g_pictures.size(), 2u);
    EXPECT_EQ(pixel(g_pictures[0], 470, 370), 4);
    EXPECT_EQ(pixel(g_pictures[1], 470, 370), 3);
    g_pictures.clear();
    view({});  // opened at high detail: the switch up
    ASSERT_EQ(g_pictures.size(), 1u);
    EXPECT_EQ(pixel(g_pictures[0], 470, 370), 3);
}

TEST_F(AutomapViewTest, TheScannerShowsCrittersForOneViewingAndSpendsOneCharge) {
    Object* critter = nullptr;
    ASSERT_EQ(obj_create(&critter, kWorldFidCritter, -1), 0);
    critter->pid = 0x01000005;
    critter->data.critter.hp = 10;
    ASSERT_EQ(obj_move_to_tile(critter, 5050, 0, nullptr), 0);
    // Tile 5050 is row 25, column 50, so the critter's dot is expected at x = 349, y = 58, in the
    // same colour as the player's cross.
    const int cx = 449 - 2 * 50;
    const int cy = 8 + 2 * 25;
    // No scanner in either hand: message 17.
    view({'s'});
    EXPECT_EQ(g_boxes, 1);
    // One picture although a box came up: the automap looked the same after it closed, and watch
    // stores no repeats.
    EXPECT_EQ(g_pictures.size(), 1u);

    Object* scanner = nullptr;
    ASSERT_EQ(obj_create(&scanner, kWorldFidItem, -1), 0);
    scanner->pid = kPidScanner;
    scanner->flags |= kObjectInLeftHand;
    scanner->data.item.misc.charges = 2;
    ASSERT_EQ(obj_unlink_from_tile(scanner, nullptr), 0);  // the inventory holds it
    ASSERT_EQ(item_add(obj_dude, scanner, 1), 0);
    g_pictures.clear();
    // The second 's' must cost nothing: two charges go down to one, and the critter appears in the
    // second picture.
    view({'s', 's'});
    ASSERT_EQ(g_pictures.size(), 2u);
    EXPECT_NE(pixel(g_pictures[0], cx, cy), player_colour());
    EXPECT_EQ(pixel(g_pictures[1], cx, cy), player_colour());
    EXPECT_EQ(scanner->data.item.misc.charges, 1);

    g_pictures.clear();
    // A new viewing starts without the critters, so the earlier scan has not carried over.
    view({});
    ASSERT_EQ(g_pictures.size(), 1u);
    EXPECT_NE(pixel(g_pictures[0], cx, cy), player_colour());

    // Without charges: the error sound and message 18.
    scanner->data.item.misc.charges = 0;
    g_boxes = 0;
    view({'s'});
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(scanner->data.item.misc.charges, 0);
}

TEST_F(AutomapViewTest, ASavedAutomapIsDrawnFromItsCornerAndClippedToTheWindow) {
    AutomapDbDesc desc;
    AutomapDbEntryDesc entry;
    entry.map = 3;
    entry.compressed = true;
    // Field i * 200 + j lands at (238 + 2j, 105 + 2i); rows from 188 on lie
    // below a 480-row window.
    const int fields[][3] = {{0, 0, 1}, {5, 7, 2}, {187, 199, 1}, {199, 199, 1}};
    for (const auto& f : fields) {
        const int field = f[0] * 200 + f[1];
        // Four fields share a byte, the first in its top two bits. Row 5, column 7 is field 1007:
        // byte 251, remainder 3, shift 0. Field 0 is shifted by 6 instead. Value 1 is a wall, 2 is
        // scenery.
        entry.bitmap[size_t(field / 4)] |= uint8_t(f[2] << (6 - 2 * (field % 4)));
    }
    desc.entries = {entry};
    ASSERT_EQ(automapdb_write_file(kDbPath, desc), 0);
    const int window = win_add(0, 0, 640, 480, 0, 0);
    ASSERT_NE(window, -1);
    ASSERT_EQ(automap_draw_saved(window, 0, 3), 0);
    const unsigned char* buffer = win_get_buf(window);
    auto at = [&](int x, int y) { return buffer[y * 640 + x]; };
    EXPECT_EQ(at(238, 105), wall_colour());
    EXPECT_EQ(at(239, 105), wall_colour());
    EXPECT_EQ(at(238, 106), 0);
    EXPECT_EQ(at(238 + 14, 105 + 10), scenery_colour());
    // Field {187, 199} is the last that fits: x = 636 with its second pixel at 637, y = 479. Field
    // {199, 199} would fall on row 503, beyond the end of the buffer, and must be skipped.
    EXPECT_EQ(at(238 + 398, 105 + 374), wall_colour());
    EXPECT_EQ(at(238 + 399, 105 + 374), wall_colour());
    EXPECT_EQ(automap_draw_saved(window, 1, 3), -1);  // nothing saved there
    win_remove(window);
}

// Raw data must be 10000 bytes exactly, 200 x 200 fields at four to a byte, so one byte fewer or
// more is refused. The bytes of 0x55 hold 1 in each of their four fields: had such an entry been
// drawn, walls would cover the window.
TEST_F(AutomapViewTest, DamagedEntriesDrawNothing) {
    struct Case {
        const char* name;
        bool compressed;
        int32_t size;
        int cut;  // bytes of data taken off the file's end
        std::vector<uint8_t> data;
    };
    const std::vector<uint8_t> short_stream = {0x01, 0x00, 0xEE, 0xFF};  // 19 bytes of 10000
    const Case cases[] = {
        {"raw size 9999", false, 9999, 0, std::vector<uint8_t>(9999, 0x55)},
        {"raw size 10001", false, 10001, 0, std::vector<uint8_t>(10001, 0x55)},
        {"compressed size 0", true, 0, 0, {}},
        {"compressed size 10001", true, 10001, 0, std::vector<uint8_t>(10001, 0xFF)},
        {"stream ends early", true, 4, 0, short_stream},
        {"entry past the file", false, 10000, 100, std::vector<uint8_t>(10000, 0x55)},
    };
    const int window = win_add(0, 0, 640, 480, 0, 0);
    ASSERT_NE(window, -1);
    const unsigned char* buffer = win_get_buf(window);
    // One window serves all the cases, so this copy of its untouched pixels catches even a partly
    // drawn entry.
    const std::vector<uint8_t> blank(buffer, buffer + 640 * 480);
    for (const Case& c : cases) {
        AutomapDbDesc desc;
        AutomapDbEntryDesc entry;
        entry.map = 3;
        entry.compressed = c.compressed;
        entry.size = c.size;
        entry.data = c.data;
        desc.entries = {entry};
        std::vector<uint8_t> bytes = automapdb_build(desc);
        // Cuts the file after it is built, so the entry still claims 10000 bytes while 100 of them
        // are gone.
        bytes.resize(bytes.size() - size_t(c.cut));
        write_host_file(kDbPath, bytes);
        EXPECT_EQ(automap_draw_saved(window, 0, 3), -1) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 640 * 480), blank) << c.name;
        // Reading a damaged file must not rewrite it either.
        EXPECT_EQ(read_host_file(kDbPath), bytes) << c.name;
    }
    win_remove(window);
}

}  // namespace
