/*
 * Runs a modal handheld device with four screens: quests and holodisks, saved automaps, played
 * movies, and an alarm clock for resting. kor_run_screen opens the window, turns input codes into
 * events for the current screen's handler, and closes everything at the end. The handlers redraw
 * the display and replace its row buttons, whose codes come back as row numbers. Resting moves the
 * game clock in steps, processes queued events on the way and can ask the loop to close. Window,
 * pictures, tables and lists are shared globals that last for one opening.
 */
#include "game/kor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "game/art.h"
#include "game/automap.h"
#include "game/critter.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/party.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/strparse.h"
#include "game/worldmap.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The display is the part of the window that changes between screens. Text lines, row buttons, the
// automap rows and the screen saver are all placed relative to this corner.
constexpr int kDisplayX = 254;
constexpr int kDisplayY = 46;
constexpr int kDisplayWidth = 374;
constexpr int kDisplayHeight = 410;
constexpr int kTextWidth = 350;
constexpr int kRightColumn = 175;
// The two part edges are right edges, counted from the display's left side: text with those flags
// ends there and grows to the left.
constexpr int kLeftPartEdge = 110;
constexpr int kRightPartEdge = 268;
// Keeps the last row code below kCodeBack: the codes from 505 to 527 are what the main loop takes
// for rows.
constexpr int kMaxRowButtons = 22;
constexpr int kFont = 101;
constexpr int kCursorArrow = 1;
constexpr int kCursorWait = 26;
constexpr int kButtonFlags = 0x20;
constexpr unsigned int kSaverIdleMs = 120000;
constexpr int kBoxX = 192;
constexpr int kBoxY = 135;

// Event codes.
enum {
    // The screen to open is the code less kCodeStatus, so the kKorScreen numbers have to follow
    // these codes: 501 gives screen 1 and 504 gives screen 4.
    kCodeStatus = 500,
    kCodeAutomaps = 501,
    kCodeArchives = 502,
    kCodeClose = 503,
    kCodeAlarm = 504,
    kCodeFirstRow = 505,
    kCodeBack = 528,
    // Handler events share one integer with row numbers. They begin at 1024, well above the
    // largest row event, which is 527 - 506 = 21.
    kHandlerOpen = 1024,
    kHandlerBack = 1025,
    kHandlerPageDown = 1026,
    kHandlerPageUp = 1027,
    kKeyEnter = 13,
    kKeyCtrlQ = 17,
    kKeyCtrlX = 24,
    kKeyEsc = 27,
    kKeyF10 = 324,
    kKeyPageDown = 337,
    kKeyPageUp = 329,
    kKeyScreenshot = 390,
};

// Messages of korvex.msg.
enum {
    kMsgBack = 201,
    kMsgStatusTitle = 202,
    kMsgNoLocations = 203,
    kMsgAutomapsTitle = 205,
    kMsgArchivesTitle = 206,
    kMsgQuestsOf = 210,
    kMsgHolodisks = 211,
    kMsgPageOf = 212,
    kMsgMore = 200,
    kMsgDone = 214,
    kMsgHostile = 215,
    kMsgAlarmTitle = 300,
    kMsgHitPoints = 301,
    kMsgFirstRest = 302,
    kMsgFirstMovie = 500,
    kMsgNotAvailable = 7000,  // misc.msg
};

// The frames the device locks, and what each is in the device's layout:
// 127 its background, 128 and 130 the alarm clock button up and down, 8 and
// 9 the menu buttons up and down, 82 the digit strip, 129 the month strip,
// 226 the screen saver's sprite. 131 to 133 are locked with the rest and
// drawn nowhere in this layout.
enum {
    kArtMenuUp,
    kArtMenuDown,
    kArtDigits,
    kArtBackground,
    kArtAlarmUp,
    kArtMonths,
    kArtAlarmDown,
    kArtSpare1,
    kArtSpare2,
    kArtSpare3,
    kArtSprite,
    kArtCount
};
// Entries run parallel to the enum above, since lock_art stores the frame of kArtIndex[i] in
// g_art[i]; a new picture needs an entry in both at the same place.
constexpr int kArtIndex[kArtCount] = {8, 9, 82, 127, 128, 129, 130, 131, 132, 133, 226};

struct Holiday {
    int month;
    int day;
    int message;
};
constexpr Holiday kHolidays[] = {{1, 1, 100},  {2, 14, 101}, {4, 1, 102},   {7, 4, 104},
                                 {10, 6, 103}, {10, 31, 105}, {11, 28, 106}, {12, 25, 107}};

// One locked frame. The handle is what unlocks it, and the data pointer may be used just as long
// as the lock is held.
struct ArtLock {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// ---- State of one opening ----

int g_window = -1;
// The window's own pixels, kWidth bytes to a row. Drawing goes here and becomes visible with
// refresh.
unsigned char* g_buffer = nullptr;
ArtLock g_art[kArtCount];
MessageList g_korvex;
MessageList g_quest_messages;
bool g_korvex_loaded = false;
bool g_quest_messages_loaded = false;
// Sorted by location when read, which draw_status_lists relies on to list a place once.
std::vector<QuestEntry> g_quests;
std::vector<HolodiskEntry> g_disks;
int g_screen = kKorScreenStatus;
// The display line that kor_print_line writes next; it moves on after each print.
int g_cursor = 0;
// How many text lines the display offers. The last one, g_lines - 1, carries the label that leads
// back.
int g_lines = 0;
int g_line_height = 0;
std::vector<int> g_row_buttons;
// Set when an event processed during a rest asks for the device to close. The main loop looks at
// it after a handler returns, so handlers must not start new work once it is set.
bool g_close_request = false;
unsigned int g_saver_timer = 0;
int g_rest_choices = 13;
// Rested minutes not yet turned into healing. They carry over from one rest to the next until the
// device is opened again.
int g_heal_minutes = 0;
int g_old_font = -1;
int g_map_was_running = 0;
int g_indicators_were_on = 0;

// The status screen: what it shows and its lists.
enum StatusView { kStatusList, kStatusQuests, kStatusDisk };
StatusView g_status_view = kStatusList;
std::vector<size_t> g_locations;  // quest entry of each location listed
std::vector<size_t> g_owned;      // holodisk entry of each disk listed
size_t g_disk = 0;
int g_page = 0;
int g_page_count = 0;

// The automaps screen.
std::vector<int> g_places;  // maps listed
bool g_place_view = false;
std::vector<std::pair<int, int>> g_place_rows;  // map and elevation of each row

// The archives screen.
std::vector<int> g_movies;

// Each part is 0 to 31 and takes five bits of the table index: rgb(0, 31, 0) looks up entry 31 *
// 32 = 992.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }
int normal_colour() { return rgb(0, 31, 0); }
int highlight_colour() { return rgb(31, 31, 0); }
int done_colour() { return rgb(14, 14, 14); }
int error_colour() { return rgb(31, 18, 8); }

// Gives an empty string for a missing entry or an unloaded list, so callers can print the result
// without a test. The pointer is used after the local item is gone, so the text has to live in the
// list.
const char* korvex_text(int number) {
    MessageListItem item;
    item.number = number;
    if (!g_korvex_loaded || message_search(&g_korvex, &item) != 1) return "";
    return item.text;
}

const char* message_text(MessageList* list, int number) {
    MessageListItem item;
    item.number = number;
    if (message_search(list, &item) != 1) return "";
    return item.text;
}

void play(const char* name) { gsound_play_sfx_file(name); }

// Spins until ms have passed since start, not since the call, so work already done in a step
// counts towards its length. It leaves early when the game is to exit.
void pace(unsigned int start, unsigned int ms) {
    while (timer_elapsed_since(start) < ms && game_loop_exit == 0) {
    }
}

// Unlike pace, this hands the waiting to timer_wait_with_input, and it is used for the short
// highlight after a click.
void wait_with_input(unsigned int ms) {
    const unsigned int start = timer_get_ticks();
    while (timer_elapsed_since(start) < ms && game_loop_exit == 0) timer_wait_with_input(1);
}

// ---- Drawing ----

void blit(const ArtLock& art, int sx, int sy, int width, int height, int x, int y) {
    if (art.data == nullptr || g_buffer == nullptr) return;
    // Inside the picture and inside the window.
    width = std::min({width, art.width - sx, kWidth - x});
    // Width and height are cut to what remains of both the picture and the window. Negative
    // origins are refused on the next line and not clipped.
    height = std::min({height, art.height - sy, kHeight - y});
    if (sx < 0 || sy < 0 || x < 0 || y < 0 || width <= 0 || height <= 0) return;
    buf_copy(art.data + sy * art.width + sx, width, height, art.width, g_buffer + y * kWidth + x, kWidth);
}

// Works from the last digit to the first, each cell being 9 pixels wide. The value 930 in four
// places at x 155 puts 0 at 182, 3 at 173, 9 at 164 and 0 at 155; digits beyond count are dropped.
void draw_digits(int value, int count, int x, int y) {
    for (int i = count - 1; i >= 0; --i) {
        blit(g_art[kArtDigits], (value % 10) * 9, 0, 9, 17, x + 9 * i, y);
        value /= 10;
    }
}

void draw_time_and_date() {
    int month = 1;
    int day = 1;
    int year = 0;
    game_clock_date(&month, &day, &year);
    draw_digits(game_clock_hhmm(), 4, 155, 17);
    draw_digits(day, 2, 20, 17);
    // The strip holds one month every 15 rows, so month 3 starts at row 30. A month outside 1 to
    // 12 would address no cell and is left undrawn.
    if (month >= 1 && month <= 12) blit(g_art[kArtMonths], 0, (month - 1) * 15, 29, 14, 46, 18);
    draw_digits(year, 4, 83, 17);
}

void clear_display() {
    const ArtLock& back = g_art[kArtBackground];
    // The fill clears the old text even where the background picture does not cover the display,
    // since blit copies no more than the picture has.
    buf_fill(g_buffer + kDisplayY * kWidth + kDisplayX, kDisplayWidth, kDisplayHeight, kWidth, 0);
    blit(back, kDisplayX, kDisplayY, kDisplayWidth, kDisplayHeight, kDisplayX, kDisplayY);
    g_cursor = 0;
}

void refresh() { win_refresh(g_window); }

void print_at(int line, const char* text, int flags, int colour) {
    g_cursor = line;
    kor_print_line(text, flags, colour);
}

// ---- Tables ----

void free_tables() {
    g_quests.clear();
    g_disks.clear();
    // The flags record which lists were set up, so this can run after a partly failed opening, and
    // a second run does not release a list twice.
    if (g_korvex_loaded) message_exit(&g_korvex);
    if (g_quest_messages_loaded) message_exit(&g_quest_messages);
    g_korvex_loaded = false;
    g_quest_messages_loaded = false;
}

// The page count and the page text both divide by this, and must keep doing so, or the count would
// not match the pages that can be shown.
constexpr int kPageLines = 26;

// ---- Row buttons ----

void row_pointer(int* x) {
    int y;
    mouse_get_position(x, &y);
}

// ---- Screens ----

// ---- Status screen ----

bool owns(const HolodiskEntry& disk) { return game_get_global_var(disk.variable) != 0; }

// A quest appears once its global variable reaches the display threshold. Reaching the completed
// threshold as well makes show_location_quests strike it out.
bool quest_listed(const QuestEntry& quest) {
    return game_get_global_var(quest.variable) >= quest.display_threshold;
}

void draw_status_lists(int highlight_location, int highlight_disk) {
    clear_display();
    g_locations.clear();
    g_owned.clear();
    for (size_t i = 0; i < g_disks.size(); ++i) {
        if (owns(g_disks[i])) g_owned.push_back(i);
    }
    print_at(0, korvex_text(kMsgStatusTitle),
             kKorLineUnderline | (g_owned.empty() ? kKorLineCentred : kKorLineLeftPart), normal_colour());
    for (size_t i = 0; i < g_quests.size(); ++i) {
        if (!quest_listed(g_quests[i])) continue;
        // Comparing with the last listed location is enough, because quests of one location are
        // neighbours in the sorted table.
        if (!g_locations.empty() && g_quests[g_locations.back()].location == g_quests[i].location) continue;
        const int row = int(g_locations.size());
        g_locations.push_back(i);
        print_at(2 + 2 * row, map_message_text(g_quests[i].location), 0,
                 row == highlight_location ? highlight_colour() : normal_colour());
    }
    if (g_locations.empty()) print_at(2, korvex_text(kMsgNoLocations), 0, normal_colour());
    for (size_t k = 0; k < g_owned.size(); ++k) {
        print_at(2 + 2 * int(k), korvex_text(g_disks[g_owned[k]].name), kKorLineRightColumn,
                 int(k) == highlight_disk ? highlight_colour() : normal_colour());
    }
    if (!g_owned.empty()) {
        print_at(0, korvex_text(kMsgHolodisks), kKorLineUnderline | kKorLineRightPart, normal_colour());
    }
    refresh();
}

void status_open() {
    kor_remove_row_buttons();
    g_status_view = kStatusList;
    draw_status_lists(-1, -1);
    // One set of buttons serves both columns, and the pointer's x tells them apart later. The sum
    // of both lists is at least as long as the longer one; the handler ignores rows past the end
    // of a list.
    kor_add_row_buttons(2, int(g_owned.size() + g_locations.size() + 1), 0);
}

// Takes a row of g_locations, which must be in range. Each listed quest of that location is
// numbered from 1 in table order and wrapped to the text width, with a blank line after it.
void show_location_quests(size_t row) {
    kor_remove_row_buttons();
    clear_display();
    const int location = g_quests[g_locations[row]].location;
    char title[512];
    std::snprintf(title, sizeof title, "%s %s", map_message_text(location), korvex_text(kMsgQuestsOf));
    print_at(1, title, kKorLineUnderline, normal_colour());
    g_cursor = 3;
    int number = 1;
    for (const QuestEntry& quest : g_quests) {
        if (quest.location != location || !quest_listed(quest)) continue;
        const bool done = game_get_global_var(quest.variable) >= quest.completed_threshold;
        char text[1024];
        std::snprintf(text, sizeof text, "%d. %s", number++, message_text(&g_quest_messages, quest.description));
        uint16_t offsets[kWordWrapMaxOffsets];
        uint16_t count = 0;
        if (word_wrap(text, kTextWidth, offsets, &count) != 0) {
            debug_printf("\n ** Word wrap error in korvex! **\n");
            continue;
        }
        // The offsets mark line starts plus the end of the text, so count offsets make count - 1
        // lines. Trailing blanks are cut so that the strike line does not run past the words.
        for (int i = 0; i + 1 < count; ++i) {
            std::string line(text + offsets[i], text + offsets[i + 1]);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
            kor_print_line(line.c_str(), done ? kKorLineStruck : 0, done ? done_colour() : normal_colour());
        }
        ++g_cursor;
    }
    print_at(g_lines - 1, korvex_text(kMsgBack), kKorLineCentred, normal_colour());
    refresh();
    kor_add_row_buttons(0, 0, 1);
    g_status_view = kStatusQuests;
}

// Shows g_page and refreshes g_page_count, which turn_page and the handler depend on. The labels
// on the last line are a way back on the left and, on the right, more or done by whether a page
// follows.
void draw_disk_page(bool highlight_label) {
    const HolodiskEntry& disk = g_disks[g_disk];
    g_page_count = kor_holodisk_page_count(&g_korvex, disk.first_message);
    std::vector<const char*> lines;
    kor_holodisk_page(&g_korvex, disk.first_message, g_page, &lines);
    clear_display();
    if (g_page == 0) print_at(0, korvex_text(disk.name), kKorLineCentred | kKorLineUnderline, normal_colour());
    if (g_page_count > 1) {
        char label[256];
        std::snprintf(label, sizeof label, "%d %s %d", g_page + 1, korvex_text(kMsgPageOf), g_page_count);
        print_at(0, label, kKorLineRightPart, normal_colour());
    }
    g_cursor = g_page == 0 ? 2 : 1;
    for (const char* line : lines) {
        // This marker line in the text stands for an empty line and is not printed itself.
        if (std::strcmp(line, "**END-PAR**") == 0) {
            kor_print_line("", 0, normal_colour());
        } else {
            kor_print_line(line, kKorLineNarrowMargin, normal_colour());
        }
    }
    const int label_colour = highlight_label ? highlight_colour() : normal_colour();
    print_at(g_lines - 1, korvex_text(kMsgBack), kKorLineLeftPart, label_colour);
    print_at(g_lines - 1, korvex_text(g_page + 1 < g_page_count ? kMsgMore : kMsgDone), kKorLineRightPart,
             label_colour);
    refresh();
}

void open_disk(size_t owned_row) {
    kor_remove_row_buttons();
    g_disk = g_owned[owned_row];
    g_page = 0;
    g_status_view = kStatusDisk;
    draw_disk_page(false);
    kor_add_row_buttons(0, 0, 1);
}

// Draws the labels highlighted first, as an answer to the click, and then moves. Leaving either
// end returns to the lists: with 3 pages, going on from page index 2 gives 3 and ends the reading.
void turn_page(int by) {
    draw_disk_page(true);
    g_page += by;
    if (g_page < 0 || g_page >= g_page_count) {
        status_open();
        return;
    }
    draw_disk_page(false);
}

void status_handler(int event) {
    if (event == kHandlerOpen) {
        status_open();
        return;
    }
    if (g_status_view == kStatusQuests) {
        if (event == kHandlerBack) {
            play("ib1p1xx1");
            status_open();
        }
        return;
    }
    if (g_status_view == kStatusDisk) {
        int x;
        row_pointer(&x);
        // The back button covers the whole last line, so the pointer decides: from 460 on goes
        // forward, below 396 goes back, and the gap between does nothing.
        if ((event == kHandlerBack && x >= 460) || event == kHandlerPageDown) {
            // The page-down key stops at the last page, while a click on the done label there goes
            // on into turn_page and closes the disk.
            if (event == kHandlerPageDown && g_page + 1 >= g_page_count) return;
            turn_page(1);
        } else if ((event == kHandlerBack && x < 396) || event == kHandlerPageUp) {
            turn_page(-1);
        }
        return;
    }
    if (event < 1 || event >= kHandlerOpen) return;
    const size_t row = size_t(event - 1);
    int x;
    row_pointer(&x);
    // The right column starts at 254 + 175 = 429, so smaller x values belong to locations and
    // those from 430 on to holodisks.
    if (x < 429 && !g_locations.empty()) {
        if (row >= g_locations.size()) return;
        play("ib1p1xx1");
        draw_status_lists(int(row), -1);
        wait_with_input(200);
        show_location_quests(row);
    } else if (x >= 430) {
        if (row >= g_owned.size()) return;
        play("ib1p1xx1");
        draw_status_lists(-1, int(row));
        wait_with_input(200);
        open_disk(row);
    }
}

// ---- Automaps screen ----

void automaps_list(int highlight) {
    // Lists the areas that have at least one saved automap, and leaves the place view if it was
    // open. The buttons go first, because their codes refer to the rows about to be replaced.
    kor_remove_row_buttons();
    clear_display();
    g_place_view = false;
    print_at(0, korvex_text(kMsgAutomapsTitle), kKorLineCentred | kKorLineUnderline, normal_colour());
    g_places.clear();
    AutomapDbHeader header;
    if (automap_read_header(&header) == 0) {
        const int count = std::min(wmMapCount(), int(kAutomapMapCount));
        for (int map = 0; map < count; ++map) {
            bool saved = false;
            // An offset above 0 marks an elevation that has a saved map.
            for (int e = 0; e < kAutomapElevationCount; ++e) saved = saved || header.offsets[map][e] > 0;
            if (!saved || automap_map_hidden(map) != 0) continue;
            bool shared = false;
            // Of several maps that share a saved area, just the first by map number is listed;
            // open_place gathers the others again.
            for (int listed : g_places) shared = shared || map_same_saved_area(listed, map) != 0;
            if (!shared) g_places.push_back(map);
        }
        std::stable_sort(g_places.begin(), g_places.end(), [](int a, int b) {
            return std::strcmp(map_get_area_name(a), map_get_area_name(b)) < 0;
        });
    }
    for (size_t i = 0; i < g_places.size(); ++i) {
        print_at(2 + 2 * int(i), map_get_area_name(g_places[i]), 0,
                 int(i) == highlight ? highlight_colour() : normal_colour());
    }
    refresh();
    kor_add_row_buttons(2, int(g_places.size()), 0);
}

void draw_place(int map, int highlight) {
    clear_display();
    print_at(0, korvex_text(kMsgAutomapsTitle), kKorLineCentred | kKorLineUnderline, normal_colour());
    print_at(2, map_get_area_name(map), 0, normal_colour());
    for (size_t i = 0; i < g_place_rows.size(); ++i) {
        print_at(4 + 2 * int(i), map_get_elevation_name(g_place_rows[i].first, g_place_rows[i].second), 0,
                 int(i) == highlight ? highlight_colour() : normal_colour());
    }
    print_at(g_lines - 1, korvex_text(kMsgBack), kKorLineCentred, normal_colour());
    if (highlight >= 0 && size_t(highlight) < g_place_rows.size()) {
        automap_draw_saved(g_window, g_place_rows[size_t(highlight)].second, g_place_rows[size_t(highlight)].first);
    }
    refresh();
}

// Collects the rows of the chosen map first and then those of other maps with a common area, and
// shows the first row at once.
void open_place(int map) {
    kor_remove_row_buttons();
    g_place_view = true;
    g_place_rows.clear();
    AutomapDbHeader header;
    if (automap_read_header(&header) == 0) {
        auto add = [&](int m) {
            for (int e = 0; e < kAutomapElevationCount; ++e) {
                if (header.offsets[m][e] > 0) g_place_rows.emplace_back(m, e);
            }
        };
        add(map);
        const int count = std::min(wmMapCount(), int(kAutomapMapCount));
        // The common area is -1 when the two lie apart; area 0 is an area.
        for (int other = 0; other < count; ++other) {
            if (other != map && map_common_area(map, other) >= 0) add(other);
        }
    }
    // Reduces the list to the open place, which the handler reads back with front() when another
    // row is chosen.
    g_places = {map};
    draw_place(map, 0);
    // The rows from line 2: the first is the area's name, which goes back.
    kor_add_row_buttons(2, int(g_place_rows.size()) + 1, 1);
}

void automaps_handler(int event) {
    if (event == kHandlerOpen) {
        automaps_list(-1);
        return;
    }
    if (!g_place_view) {
        if (event < 1 || size_t(event) > g_places.size()) return;
        play("ib1p1xx1");
        // Read before automaps_list, which clears g_places and fills it again.
        const int map = g_places[size_t(event - 1)];
        automaps_list(event - 1);
        open_place(map);
        return;
    }
    if (event == kHandlerBack || event == 1) {
        play("ib1p1xx1");
        automaps_list(-1);
        return;
    }
    if (event >= 2 && size_t(event - 2) < g_place_rows.size()) {
        play("ib1p1xx1");
        draw_place(g_places.front(), event - 2);
    }
}

// ---- Archives screen ----

void archives_list() {
    kor_remove_row_buttons();
    clear_display();
    print_at(0, korvex_text(kMsgArchivesTitle), kKorLineCentred | kKorLineUnderline, normal_colour());
    g_movies.clear();
    // Of movies 2 to 15, those already played are listed. The title's number is 500 plus the
    // movie's, so movie 3 uses message 503.
    for (int movie = 2; movie <= 15; ++movie) {
        if (gmovie_has_played(movie) != 0) g_movies.push_back(movie);
    }
    for (size_t i = 0; i < g_movies.size(); ++i) {
        print_at(2 + 2 * int(i), korvex_text(kMsgFirstMovie + g_movies[i]), 0, normal_colour());
    }
    refresh();
    kor_add_row_buttons(2, int(g_movies.size()), 0);
}

void archives_handler(int event) {
    if (event == kHandlerOpen) {
        archives_list();
        return;
    }
    if (event < 1 || size_t(event) > g_movies.size()) return;
    gmovie_play(g_movies[size_t(event - 1)], 11);
    // The font is set again in case the movie changed it, and the idle timer starts over so that
    // the playing time does not count towards the screen saver.
    text_set_font(kFont);
    g_saver_timer = timer_get_ticks();
    archives_list();
}

// ---- Alarm clock ----

int player_hp() { return obj_dude != nullptr ? obj_dude->data.critter.hp : 0; }
int player_max_hp() { return obj_dude != nullptr ? stat_value(obj_dude, kStatMaxHitPoints) : 0; }

// Repaints its own strip of background first, because a rest calls it again and again without
// clearing the display.
void draw_hit_points() {
    char text[256];
    std::snprintf(text, sizeof text, "%s %d/%d", korvex_text(kMsgHitPoints), player_hp(), player_max_hp());
    const int y = 66;
    buf_fill(g_buffer + y * kWidth + kDisplayX, kDisplayWidth, g_line_height, kWidth, 0);
    blit(g_art[kArtBackground], kDisplayX, y, kDisplayWidth, g_line_height, kDisplayX, y);
    const int width = text_string_width(text);
    // Centres the text in the 350 pixels that start 8 into the display: a width of 150 gives 254 +
    // 8 + 100 = 362. A wider text starts at the left margin and is cut by the length passed below.
    const int x = kDisplayX + 8 + std::max(0, (kTextWidth - width) / 2);
    text_draw_string(g_buffer + y * kWidth + x, text, kDisplayX + 8 + kTextWidth - x, kWidth, normal_colour());
}

void draw_alarm_menu(int highlight) {
    clear_display();
    print_at(0, korvex_text(kMsgAlarmTitle), kKorLineCentred | kKorLineUnderline, normal_colour());
    draw_hit_points();
    for (int i = 0; i < g_rest_choices; ++i) {
        print_at(5 + 2 * i, korvex_text(kMsgFirstRest + i), 0, i == highlight ? highlight_colour() : normal_colour());
    }
    refresh();
}

void show_korvex_box(int number) {
    const int colour = error_colour();
    dialog_out(korvex_text(number), nullptr, 0, kBoxX, kBoxY, colour, nullptr, colour, 0);
}

// Where resting is not allowed, it plays a sound, shows a message box and returns without drawing
// the menu.
void alarm_open() {
    if (critter_can_rest() == 0) {
        play("iisxxxx1");
        show_korvex_box(kMsgHostile);
        return;
    }
    kor_remove_row_buttons();
    draw_alarm_menu(-1);
    kor_add_row_buttons(5, g_rest_choices, 0);
}

// Choices 1 and 2 rest 10 and 30 minutes, 3 to 8 rest 1 to 6 hours, 9 to 12 rest until 8, 12, 18
// and 0 o'clock. The last two rest until healed: 13 for the player and 14 for the party as well.
void rest_choice(int choice) {
    static const int kTargetHours[] = {8, 12, 18, 0};
    if (choice == 1) {
        kor_rest(0, 10, 0);
    } else if (choice == 2) {
        kor_rest(0, 30, 0);
    } else if (choice >= 3 && choice <= 8) {
        kor_rest(choice - 2, 0, 0);
    } else if (choice >= 9 && choice <= 12) {
        int hours = 0;
        int minutes = 0;
        kor_time_until(&hours, &minutes, kTargetHours[choice - 9]);
        if (kor_rest(hours, minutes, 0) == 0 && choice == 12) draw_digits(0, 4, 155, 17);
    } else if (choice == 13) {
        kor_rest(0, 0, 12);
    } else if (choice == 14) {
        kor_rest(0, 0, 13);
    }
}

void alarm_handler(int event) {
    if (event == kHandlerOpen) {
        alarm_open();
        return;
    }
    // The list starts on display line 5: its row k reports 4 + k.
    const int choice = event - 3;
    if (choice < 1 || choice > g_rest_choices) return;
    play("ib1p1xx1");
    draw_alarm_menu(choice - 1);
    rest_choice(choice);
    // The window may be gone after a rest, and then nothing may be drawn. With a close request
    // pending the menu is not drawn again either, as the main loop is about to close the device.
    if (g_window == -1) return;
    play("ib2lu1x1");
    if (!g_close_request) draw_alarm_menu(-1);
}

void run_handler(int event) {
    switch (g_screen) {
        case kKorScreenStatus: status_handler(event); break;
        case kKorScreenAutomaps: automaps_handler(event); break;
        case kKorScreenArchives: archives_handler(event); break;
        case kKorScreenAlarm: alarm_handler(event); break;
        default: break;
    }
}

// ---- Opening and closing ----

void unlock_art() {
    // Each lock is reset after its release, so a later call finds no handle and does not unlock it
    // twice.
    for (ArtLock& lock : g_art) {
        if (lock.handle != nullptr) art_unlock(lock.handle);
        lock = ArtLock{};
    }
}

// All pictures or none: the first frame that fails, or has no size, releases those locked before
// it.
bool lock_art() {
    for (int i = 0; i < kArtCount; ++i) {
        ArtLock& lock = g_art[i];
        lock.data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, kArtIndex[i], 0, 0, 0), &lock.handle,
                                                 &lock.width, &lock.height);
        if (lock.data == nullptr || lock.width <= 0 || lock.height <= 0) {
            unlock_art();
            return false;
        }
    }
    return true;
}

// Undoes the first step of opening.
void resume_game() {
    // Map processing and the indicators are brought back just when opening had stopped or hidden
    // them. A map that was already paused stays paused.
    if (g_map_was_running) map_resume_processing();
    g_map_was_running = 0;
    cycle_enable();
    if (g_indicators_were_on) intface_indicators_show();
    gmouse_set_cursor_shape(kCursorArrow);
}

// Used for a failure at any step of kor_open; each part it undoes is skipped when that step was
// not reached. The window is not its business, so kor_open removes that first.
void fail_open() {
    unlock_art();
    free_tables();
    if (g_old_font != -1) text_set_font(g_old_font);
    g_old_font = -1;
    resume_game();
}

void draw_holiday_line() {
    int month = 0;
    int day = 0;
    int year = 0;
    game_clock_date(&month, &day, &year);
    const int message = kor_holiday_message(month, day);
    if (message != 0) print_at(0, korvex_text(message), kKorLineCentred, normal_colour());
}

void add_button(int x, int y, const ArtLock& up, const ArtLock& down, int code) {
    // A button has one width and height for both pictures, so a down picture of another size is
    // not passed.
    const bool same = up.width == down.width && up.height == down.height;
    const int id = button_add(g_window, x, y, up.width, up.height, -1, -1, -1, code, up.data,
                              same ? down.data : nullptr, nullptr, kButtonFlags);
    if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
}

// Returns -1 on failure, otherwise the mode to start in, which falls from 1 to 0 when the player
// may not rest. The font is set before its height is read, and the pictures are locked before the
// window draws them and gives them to its buttons.
int kor_open(int mode) {
    g_map_was_running = map_pause_processing();
    cycle_disable();
    gmouse_hide_hex_cursor();
    g_indicators_were_on = intface_indicators_hide();
    gmouse_set_cursor_shape(kCursorArrow);
    // The fourteenth choice, resting until the party is healed, is offered just when there is a
    // party and someone in it is hurt.
    g_rest_choices = partyMemberCountActive() > 1 && partyMemberAnyoneHurt() != 0 ? 14 : 13;
    g_heal_minutes = 0;
    g_close_request = false;
    g_old_font = text_get_font();
    text_set_font(kFont);
    g_line_height = text_line_height();
    // Keeps the division below from dividing by 0.
    if (g_line_height < 1) {
        debug_printf("\n** Error loading korvex graphics! **\n");
        fail_open();
        return -1;
    }
    // One line is held back from the full count: a height of 10 gives 410 / 10 - 1 = 40 lines,
    // numbered 0 to 39.
    g_lines = kDisplayHeight / g_line_height - 1;
    if (kor_read_holodisks("data\\holodisk.txt", &g_disks) != 0 || message_init(&g_korvex) != 1) {
        fail_open();
        return -1;
    }
    g_korvex_loaded = true;
    if (message_load(&g_korvex, "game\\korvex.msg") != 1 || !lock_art()) {
        debug_printf("\n** Error loading korvex graphics! **\n");
        fail_open();
        return -1;
    }
    g_window = win_add(0, 0, kWidth, kHeight, kColorWindowBackground, kWinStayOnTop | kWinModal);
    if (g_window == -1) {
        debug_printf("\n** Error opening korvex window! **\n");
        fail_open();
        return -1;
    }
    g_buffer = win_get_buf(g_window);
    blit(g_art[kArtBackground], 0, 0, kWidth, kHeight, 0, 0);
    draw_time_and_date();
    add_button(124, 13, g_art[kArtAlarmUp], g_art[kArtAlarmDown], kCodeAlarm);
    const int codes[] = {kCodeStatus, kCodeAutomaps, kCodeArchives, kCodeClose};
    const int ys[] = {341, 395, 422, 449};
    for (int i = 0; i < 4; ++i) add_button(53, ys[i], g_art[kArtMenuUp], g_art[kArtMenuDown], codes[i]);
    if (mode == 0) {
        draw_holiday_line();
    } else if (critter_can_rest() == 0) {
        draw_holiday_line();
        refresh();
        play("iisxxxx1");
        show_korvex_box(kMsgHostile);
        mode = 0;
    }
    if (kor_read_quests("data\\quests.txt", &g_quests) != 0 || message_init(&g_quest_messages) != 1) {
        win_remove(g_window);
        g_window = -1;
        fail_open();
        return -1;
    }
    g_quest_messages_loaded = true;
    if (message_load(&g_quest_messages, "game\\quests.msg") != 1) {
        win_remove(g_window);
        g_window = -1;
        fail_open();
        return -1;
    }
    play("koron");
    refresh();
    return mode;
}

// Undoes kor_open in reverse: buttons and window go before unlock_art, because the buttons were
// given pointers into the locked pictures. The player's font and the game's processing come back
// last.
void kor_close() {
    int show = 0;
    if (config_get_int(&game_config, "debug", "show_script_messages", &show) == 1 && show != 0) {
        debug_printf("\nScript <Map Update>");
    }
    // Runs the map's update scripts while the device is still open, so they see the clock that a
    // rest has moved.
    scr_exec_map_update();
    kor_remove_row_buttons();
    win_remove(g_window);
    g_window = -1;
    g_buffer = nullptr;
    free_tables();
    unlock_art();
    if (g_old_font != -1) text_set_font(g_old_font);
    g_old_font = -1;
    resume_game();
    intface_redraw();
}

// One rest phase of count units of unit ticks (600 a minute, 36000 an
// hour) in steps; minutes_per_step go to the healing accumulator at every
// step, or total_minutes once at its end. True when it was cut short.
bool rest_phase(int count, uint32_t unit, int steps, bool input_first, int minutes_per_step, int total_minutes);

// Gives healing for three hours at a time: 400 minutes heal twice and leave 40. The hit points
// line is redrawn after each healing while the window exists.
void heal_if_due() {
    while (g_heal_minutes >= 180) {
        debug_printf("\n health added!\n");
        // The minutes past the three hours count towards the next healing.
        g_heal_minutes -= 180;
        partyMemberHealOverTime(3);
        if (g_window != -1) draw_hit_points();
    }
}

// Each step that meets no event lasts at least 50 ms. With input_first the Esc key is read before
// the clock moves in a step, otherwise after it. The clock is set to the exact end once the loop
// has run through, and stays where it was when the phase is cut short.
bool rest_phase(int count, uint32_t unit, int steps, bool input_first, int minutes_per_step, int total_minutes) {
    const uint32_t start = game_clock_ticks();
    const double span = double(count) * unit;
    bool stopped = false;
    for (int n = 0; n < steps && !stopped; ++n) {
        const unsigned int step_start = timer_get_ticks();
        if (input_first) {
            const int code = input_get_event();
            if (code == kKeyEsc || game_loop_exit != 0) {
                stopped = true;
                break;
            }
        }
        // Computed from the start and not added up step by step, so rounding does not build up.
        // For one hour in 7 steps, step 1 stands at start + 5142 of 36000 ticks.
        const auto t = static_cast<uint32_t>(double(n) / steps * span + start);
        const uint32_t next = queue_next_event_time();
        // A time of 0 means that nothing is queued. An event on the way gets the clock placed one
        // tick past its time, so that it is due when the queue runs, before the rest passes over
        // it.
        if (next != 0 && t >= next) {
            game_clock_set_ticks(next + 1);
            if (queue_process_due_events() != 0) {
                debug_printf("KORVEX: Returning from Queue trigger...\n");
                g_close_request = true;
                stopped = true;
            }
            if (game_loop_exit != 0) stopped = true;
        } else {
            game_clock_set_ticks(t);
            if (!input_first) {
                const int code = input_get_event();
                if (code == kKeyEsc || game_loop_exit != 0) stopped = true;
            }
            if (g_window != -1) {
                draw_time_and_date();
                refresh();
            }
            pace(step_start, 50);
        }
        if (!stopped && minutes_per_step > 0) {
            // Credited step by step, so an hours phase that is cut short keeps the minutes of its
            // finished steps. A phase with total_minutes credits them just when it reaches the
            // end.
            g_heal_minutes += minutes_per_step;
            heal_if_due();
        }
    }
    if (!stopped) {
        game_clock_set_ticks(static_cast<uint32_t>(start + span));
        if (total_minutes > 0) {
            g_heal_minutes += total_minutes;
            heal_if_due();
        }
    }
    if (g_window != -1) {
        draw_time_and_date();
        draw_hit_points();
        refresh();
    }
    return stopped;
}

// Rests the minutes first and then the hours; returns 1 when cut short by a key, an event or the
// game's exit, and 0 otherwise. A rest of no length returns 0 at once.
int rest_fixed(int hours, int minutes) {
    const int total = minutes + 60 * hours;
    if (total <= 0) return 0;
    gmouse_set_cursor_shape(kCursorWait);
    // The real time of the rest in seconds, from a quarter second up to 3.75 for a full day. It is
    // divided between minutes and hours by their share of the total.
    const double duration = 0.25 + 3.5 * total / 1440.0;
    const double minutes_share = duration * minutes / total;
    const double hours_share = duration - minutes_share;
    bool stopped = false;
    if (minutes > 0) {
        // Twenty steps a second match the 50 ms of a step: 30 minutes last about 0.32 seconds and
        // make 6 steps. A very small share gives 0 steps, and the clock then jumps straight to the
        // end.
        const int steps = static_cast<int>(minutes_share * 20);
        stopped = rest_phase(minutes, 600, steps, false, 0, minutes);
    }
    if (hours > 0 && !stopped) {
        const int steps = static_cast<int>(hours_share * 20);
        stopped = rest_phase(hours, 36000, steps, true, steps > 0 ? hours * 60 / steps : 0, 0);
    }
    if (!stopped) {
        const uint32_t next = queue_next_event_time();
        // The final jump of the clock can pass an event that no step reached, so the queue is
        // looked at once more.
        if (next != 0 && next < game_clock_ticks() && queue_process_due_events() != 0) {
            debug_printf("KORVEX: Returning from Queue trigger...\n");
            g_close_request = true;
            stopped = true;
        }
    }
    if (g_window != -1) {
        draw_time_and_date();
        refresh();
    }
    gmouse_set_cursor_shape(kCursorArrow);
    return stopped || game_loop_exit != 0 ? 1 : 0;
}

// In mode 13 the worst hurt of player and party decides, so that the rest goes on until nobody
// lacks hit points.
int missing_hp(int mode) {
    int missing = player_max_hp() - player_hp();
    if (mode == 13) missing = std::max(missing, partyMemberMostHpMissing());
    return missing;
}

}  // namespace

int kor_holiday_message(int month, int day) {
    for (const Holiday& holiday : kHolidays) {
        if (holiday.month == month && holiday.day == day) return holiday.message;
    }
    return 0;
}

// Returns -1 and leaves the caller's table alone when the file cannot be read. Each five values
// fill one entry, so the columns must be in the order of QuestEntry's fields.
int kor_read_quests(const char* path, std::vector<QuestEntry>* out) {
    std::vector<int> values;
    if (strparse_read_table(path, 5, &values) != 0) return -1;
    out->clear();
    for (size_t i = 0; i + 5 <= values.size(); i += 5) {
        out->push_back({values[i], values[i + 1], values[i + 2], values[i + 3], values[i + 4]});
    }
    // Entries of one location follow each other.
    std::stable_sort(out->begin(), out->end(),
                     [](const QuestEntry& a, const QuestEntry& b) { return a.location < b.location; });
    return 0;
}

// Works as kor_read_quests with three values to an entry, but keeps the file's order, which is
// also the order of the disks on the status screen.
int kor_read_holodisks(const char* path, std::vector<HolodiskEntry>* out) {
    std::vector<int> values;
    if (strparse_read_table(path, 3, &values) != 0) return -1;
    out->clear();
    for (size_t i = 0; i + 3 <= values.size(); i += 3) out->push_back({values[i], values[i + 1], values[i + 2]});
    return 0;
}

void kor_init() {}

// Prints on line g_cursor and moves it on, stopping at the last line. Positions are relative to
// the display, and centred, left part and right part exclude each other in that order. A text 130
// wide in the left part would start at 110 - 130 = -20; it starts at 8 instead and is cut to 102
// pixels.
void kor_print_line(const char* text, int flags, int colour) {
    if (g_buffer == nullptr || text == nullptr || g_line_height < 1) return;
    const int start = (flags & kKorLineNarrowMargin) != 0 ? 1 : 8;
    int left = start + ((flags & kKorLineRightColumn) != 0 ? kRightColumn : 0);
    int right = kDisplayWidth;
    const int width = text_string_width(text);
    int x = left;
    if ((flags & kKorLineCentred) != 0) {
        right = std::min(kDisplayWidth, left + kTextWidth);
        x = left + (kTextWidth - width) / 2;
    } else if ((flags & kKorLineLeftPart) != 0) {
        right = kLeftPartEdge;
        x = kLeftPartEdge - width;
    } else if ((flags & kKorLineRightPart) != 0) {
        right = kRightPartEdge;
        x = kRightPartEdge - width;
    }
    // A text wider than its room starts at the room's left edge and is cut
    // at its right one.
    x = std::max(x, std::min(left, right));
    const int room = right - x;
    const int y = kDisplayY + g_cursor * g_line_height;
    // A line that would cross the display's lower edge is not drawn, though the cursor still moves
    // on.
    if (room > 0 && y + g_line_height <= kDisplayY + kDisplayHeight) {
        unsigned char* at = g_buffer + y * kWidth + kDisplayX + x;
        const int drawn = std::min(width, room);
        const int style = (flags & kKorLineUnderline) != 0 ? kTextUnderline : 0;
        text_draw_string(at, text, room, kWidth, colour | style);
        if ((flags & kKorLineStruck) != 0 && drawn > 0) {
            const int mid = y + g_line_height / 2;
            buf_draw_line(g_buffer, kWidth, kDisplayX + x, mid, kDisplayX + x + drawn - 1, mid, colour);
        }
    }
    // The cursor stays on the last line once there, so further prints land on that line and not
    // below the display.
    if (g_cursor < g_lines - 1) ++g_cursor;
}

// Lays invisible buttons over every second line, as the lists are printed. They add to those
// already there, so a screen calls kor_remove_row_buttons before it builds its own.
void kor_add_row_buttons(int first_line, int count, int with_back) {
    if (g_window == -1 || g_line_height < 1) return;
    for (int k = 0; k < std::min(count, kMaxRowButtons); ++k) {
        const int line = first_line + 2 * k;
        const int code = kCodeFirstRow + first_line + k;
        if (code >= kCodeBack || line >= g_lines) break;
        const int id = button_add(g_window, kDisplayX, kDisplayY + line * g_line_height, kTextWidth, g_line_height,
                                  -1, -1, -1, code, nullptr, nullptr, nullptr, kButtonFlags);
        if (id != -1) g_row_buttons.push_back(id);
    }
    if (with_back) {
        const int id = button_add(g_window, kDisplayX, kDisplayY + (g_lines - 1) * g_line_height, kTextWidth,
                                  g_line_height, -1, -1, -1, kCodeBack, nullptr, nullptr, nullptr, kButtonFlags);
        if (id != -1) g_row_buttons.push_back(id);
    }
}

void kor_remove_row_buttons() {
    for (int id : g_row_buttons) button_remove(id);
    g_row_buttons.clear();
}

// Gives the time from now to the next full hour given. From 22:30 to 8 it is 9 hours 30 minutes,
// from 7:15 to 12 it is 4 hours 45. When it is exactly that hour now, the answer is a whole day
// and not 0.
void kor_time_until(int* hours, int* minutes, int hour) {
    const int now = game_clock_hhmm();
    const int h = now / 100;
    const int m = now % 100;
    *minutes = 0;
    if (h == hour && m == 0) {
        *hours = 24;
        return;
    }
    // Minutes past the hour borrow one hour from the difference. Within the target hour itself the
    // borrowing gives -1, which becomes 23: 0:20 to 0 o'clock is 23 hours 40 minutes.
    int d = hour - h;
    if (d < 0) {
        if (m > 0) {
            *hours = d + 23;
            *minutes = 60 - m;
        } else {
            *hours = d + 24;
        }
    } else if (m > 0) {
        *hours = d - 1 == -1 ? 23 : d - 1;
        *minutes = 60 - m;
    } else {
        *hours = d;
    }
}

// Mode 0 rests the given time; modes 12 and 13 ignore it and rest until healed. Returns 1 when the
// rest was cut short, and 0 when it ended, when there was nothing to heal or when the mode is
// unknown.
int kor_rest(int hours, int minutes, int mode) {
    if (mode == 0) return rest_fixed(hours, minutes);
    if (mode != 12 && mode != 13) return 0;
    const bool player_full = player_hp() >= player_max_hp();
    if (player_full && (mode == 12 || partyMemberAnyoneHurt() == 0)) return 0;
    const int rate = std::max(1, obj_dude != nullptr ? stat_value(obj_dude, 14) : 1);
    // A first estimate of three hours for each rate points missing: 50 hit points at rate 4 give
    // 37.5, cut to 37 hours, rested as 24 and 13. The max above keeps the rate from being 0.
    int total = static_cast<int>(double(player_max_hp() - player_hp()) / rate * 3.0);
    while (total > 0) {
        const int block = std::min(total, 24);
        if (rest_fixed(block, 0) != 0) return 1;
        total -= block;
    }
    // Tops up in blocks of three hours, for what the estimate left and, in mode 13, for party
    // members hurt worse than the player.
    for (;;) {
        const int missing = missing_hp(mode);
        if (missing <= 0) return 0;
        if (rest_fixed(3, 0) != 0) return 1;
        // A rest that heals nothing would never end.
        if (missing_hp(mode) >= missing) return 0;
    }
}

// Runs until a key, a button, a mouse movement or the game's exit, then puts the display back from
// a copy. Returns -1 without changing the display when no buffer exists or the copy cannot be
// allocated.
int kor_screen_saver() {
    if (g_buffer == nullptr) return -1;
    std::unique_ptr<unsigned char[]> saved(new (std::nothrow) unsigned char[kDisplayWidth * kDisplayHeight]);
    if (saved == nullptr) return -1;
    unsigned char* area = g_buffer + kDisplayY * kWidth + kDisplayX;
    buf_copy(area, kDisplayWidth, kDisplayHeight, kWidth, saved.get(), kDisplayWidth);
    buf_fill(area, kDisplayWidth, kDisplayHeight, kWidth, 0);
    gmouse_disable(0);
    struct Sprite {
        int x;
        int y;
        float speed;
        float fraction;
        bool active;
    };
    Sprite sprites[16] = {};
    const ArtLock& art = g_art[kArtSprite];
    int mouse_x;
    int mouse_y;
    mouse_get_position(&mouse_x, &mouse_y);
    for (int frame = 0;; ++frame) {
        const unsigned int frame_start = timer_get_ticks();
        // The event that ends the saver is used up here, so the main loop does not act on it.
        if (input_get_event() != -1 || game_loop_exit != 0) break;
        int x;
        int y;
        mouse_get_position(&x, &y);
        if (x != mouse_x || y != mouse_y) break;
        // About 9 frames in 100 start a sprite, close to two a second, in the first free of the 16
        // places. With no place free nothing starts.
        if (roll_random_range(0, 32767) < 3047.33) {
            for (Sprite& s : sprites) {
                if (s.active) continue;
                // One random number runs along the right side and then the top. For a 40 by 40
                // sprite b is 736: up to 400 it starts at x 602 with y from 48, and above that
                // over the top edge, from x 265 for 401 to 600 for 736.
                const int b = 756 - art.height / 4 - art.width / 4;
                const int o = static_cast<int>(roll_random_range(0, 32767) / 32767.0 * b);
                if (o > kDisplayHeight - art.height / 4) {
                    s.x = art.width / 4 + o + art.height / 4 - 156;
                    s.y = 48 - art.height;
                } else {
                    s.x = 602;
                    s.y = o + 48;
                }
                s.speed = static_cast<float>(roll_random_range(0, 32767) * 0.0000839 + 0.15);
                s.fraction = 0;
                s.active = true;
                break;
            }
        }
        // During the first 50 frames, about 2.5 seconds, sprites start and move but nothing is
        // drawn or refreshed, so they are already spread out when the saver appears.
        if (frame >= 50) buf_fill(area, kDisplayWidth, kDisplayHeight, kWidth, 0);
        for (Sprite& s : sprites) {
            if (!s.active) continue;
            if (frame >= 50) {
                // Clipped to the display area, so that no sprite reaches past it.
                const int left = std::max(s.x, kDisplayX);
                const int top = std::max(s.y, kDisplayY);
                const int right = std::min(s.x + art.width, kDisplayX + kDisplayWidth);
                const int bottom = std::min(s.y + art.height, kDisplayY + kDisplayHeight);
                if (right > left && bottom > top) {
                    buf_copy_transparent(art.data + (top - s.y) * art.width + (left - s.x), right - left, bottom - top,
                                         art.width, g_buffer + top * kWidth + left, kWidth);
                }
            }
            // A sprite that has left by the left or lower edge frees its place for a new one.
            // Movement goes left and down, so it cannot come back.
            if (s.x + art.width < kDisplayX || s.y >= kDisplayY + kDisplayHeight) {
                s.active = false;
                continue;
            }
            // Speeds are fractions of a pixel, from 0.15 to about 2.9 a frame, gathered until they
            // pass 1. At 0.4 the sum reaches 1.2 in the third frame, the sprite moves one pixel,
            // and the sum starts again at 0.
            s.fraction += s.speed;
            if (s.fraction > 1.0f) {
                const int step = static_cast<int>(s.fraction);
                s.x -= step;
                s.y += step;
                s.fraction = 0;
            }
        }
        if (frame >= 50) refresh();
        pace(frame_start, 50);
    }
    buf_copy(saved.get(), kDisplayWidth, kDisplayHeight, kDisplayWidth, area, kWidth);
    gmouse_enable();
    refresh();
    return 0;
}

// Blocks until the device is closed. Returns 0 after a normal close and also when the device is
// not available, which is told in a box; -1 means that it was already open or could not be opened.
int kor_run_screen(int mode) {
    if (wmDeviceAvailable() == 0) {
        MessageListItem item;
        item.number = kMsgNotAvailable;
        const char* text = message_search(&misc_message_file, &item) == 1 ? item.text : "";
        const int colour = error_colour();
        dialog_out(text, nullptr, 0, kBoxX, kBoxY, colour, nullptr, colour, kDialogOutLarge);
        return 0;
    }
    if (g_window != -1) return -1;
    const int opened = kor_open(mode);
    if (opened == -1) return -1;
    g_screen = kKorScreenStatus;
    bool first = true;
    g_saver_timer = timer_get_ticks();
    int mouse_x;
    int mouse_y;
    mouse_get_position(&mouse_x, &mouse_y);
    for (;;) {
        int code = input_get_event();
        // Acts as if the alarm button had been pressed, once, when kor_open confirmed mode 1.
        if (first && opened == 1) code = kCodeAlarm;
        first = false;
        int x;
        int y;
        mouse_get_position(&x, &y);
        // Idle means neither an input code nor a moved pointer. Either one restarts the two
        // minutes, and so does the end of the screen saver.
        if (code == -1 && x == mouse_x && y == mouse_y) {
            if (timer_elapsed_since(g_saver_timer) > kSaverIdleMs) {
                kor_screen_saver();
                g_saver_timer = timer_get_ticks();
            }
        } else {
            g_saver_timer = timer_get_ticks();
        }
        mouse_x = x;
        mouse_y = y;
        // The device closes after this question whatever the answer was.
        if (code == kKeyCtrlQ || code == kKeyCtrlX || code == kKeyF10) {
            game_quit_with_confirm();
            break;
        }
        if (game_loop_exit != 0) break;
        if (code == kKeyEnter || code == kKeyEsc || code == 'P' || code == 'p' || code == kCodeClose) break;
        if (code == kKeyScreenshot) {
            input_take_screenshot(0);
        } else if (code == kCodeStatus || code == kCodeAutomaps || code == kCodeArchives || code == kCodeAlarm) {
            g_screen = code - kCodeStatus;
            run_handler(kHandlerOpen);
        } else if (code >= kCodeFirstRow && code < kCodeBack) {
            run_handler(code - 506);
        } else if (code == kCodeBack) {
            run_handler(kHandlerBack);
        } else if (code == kKeyPageDown) {
            run_handler(kHandlerPageDown);
        } else if (code == kKeyPageUp) {
            run_handler(kHandlerPageUp);
        }
        if (g_close_request) break;
    }
    kor_close();
    return 0;
}

namespace {

constexpr int kDiskSearchLimit = 500;
constexpr const char* kDiskEnd = "**END-DISK**";

// Walks a disk's messages from its first one, at most 500 numbers on (in 64
// bits, so that a first message near the largest number cannot wrap),
// skipping numbers the list lacks, while each text is taken: true when the
// walk stopped there, false when it ran out.
template <typename Take>
bool walk_disk(MessageList* list, int first_message, Take take) {
    for (int64_t n = first_message; n < int64_t{first_message} + kDiskSearchLimit && n <= INT32_MAX; ++n) {
        MessageListItem item;
        item.number = static_cast<int>(n);
        if (list == nullptr || message_search(list, &item) != 1) continue;
        if (!take(item.text)) return true;
    }
    return false;
}

}  // namespace

// Counts the lines before the end marker and rounds up: 52 lines make 2 pages and 53 make 3. An
// empty disk still has one page, so the reader has something to show.
int kor_holodisk_page_count(MessageList* list, int first_message) {
    int64_t lines = 0;
    const bool ended = walk_disk(list, first_message, [&](const char* text) {
        if (std::strcmp(text, kDiskEnd) == 0) return false;
        ++lines;
        return true;
    });
    if (!ended) debug_printf("\nKORVEX: #1 Holodisk text end not found!\n");
    return std::max(1, static_cast<int>((lines + kPageLines - 1) / kPageLines));
}

// Fills out with pointers to the texts of one page, valid as long as the list keeps them. Returns
// -1 for a negative page or one past the end; page 0 succeeds even when empty.
int kor_holodisk_page(MessageList* list, int first_message, int page, std::vector<const char*>* out) {
    out->clear();
    if (page < 0) return -1;
    const int64_t start = int64_t{page} * kPageLines;
    int64_t index = 0;
    bool premature = false;
    const bool stopped = walk_disk(list, first_message, [&](const char* text) {
        if (std::strcmp(text, kDiskEnd) == 0) {
            // The end marker came before the page's first line, so the page does not exist. When
            // the text ends exactly at that line this stays false, and the empty result gives -1
            // at the end.
            premature = index < start;
            return false;
        }
        // Lines of earlier pages are counted but not kept. A full page stops the walk, which
        // therefore does not count as a missing end marker.
        if (index++ >= start) out->push_back(text);
        return out->size() < static_cast<size_t>(kPageLines);
    });
    if (premature) {
        debug_printf("\nKORVEX: Premature page end in holodisk page search!\n");
        return -1;
    }
    if (!stopped) debug_printf("\nKORVEX: #2 Holodisk text end not found!\n");
    return page == 0 || !out->empty() ? 0 : -1;
}
