/*
 * Runs an elevator ride from the panel opening to the destination being handed back. A kind number
 * picks a row of artwork, floor count and keys, and a block of four destination slots.
 * elevator_choose_floor drives it all: it opens the panel, works out the current floor, waits for
 * a button or key, moves the indicator with a matching sound, closes the panel and writes the
 * chosen slot to its caller. The window, locked pictures and saved run states are file-wide, so
 * one panel can be open at a time, and a successful elevator_start must be matched by
 * elevator_end, which restarts what was paused.
 */
#include "game/elevator.h"

#include <algorithm>
#include <cmath>

#include "game/art.h"
#include "game/cycle.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/map.h"
#include "game/scripts.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

// Fills the slots a kind doesn't use; the tile of -1 is what elevator_start_level tests for.
constexpr ElevatorDestination kEmpty = {0, 0, -1};

// Each row holds the background art, a second picture or -1, the floor count and the floors' keys,
// ended by 0 when fewer than four. Kind 7 has three floors, reached by 3, 4 and 6. Rows pair by
// position with the blocks of kSlots.
constexpr ElevatorPanel kPanels[kElevatorKindCount] = {
    {143, -1, 4, {'1', '2', '3', '4'}},  {143, 150, 2, {'G', '1', 0, 0}},   {144, -1, 3, {'1', '2', '3', 0}},
    {144, 145, 2, {'3', '4', 0, 0}},     {146, -1, 3, {'1', '2', '3', 0}},  {146, 147, 2, {'3', '4', 0, 0}},
    {146, -1, 3, {'1', '2', '3', 0}},    {146, 151, 3, {'3', '4', '6', 0}}, {148, -1, 3, {'1', '2', '3', 0}},
    {146, -1, 3, {'1', '2', '3', 0}},    {146, -1, 3, {'1', '2', '3', 0}},  {146, 147, 2, {'3', '4', 0, 0}},
    {388, -1, 4, {'1', '2', '3', '4'}},  {143, 150, 2, {'1', '2', 0, 0}},   {148, -1, 3, {'1', '2', '3', 0}},
    {148, -1, 3, {'1', '2', '3', 0}},    {148, -1, 3, {'1', '2', '3', 0}},  {143, 150, 2, {'1', '2', 0, 0}},
    {143, 150, 2, {'1', '2', 0, 0}},     {143, 150, 2, {'1', '2', 0, 0}},   {143, 150, 2, {'1', '2', 0, 0}},
    {143, 150, 2, {'1', '2', 0, 0}},     {143, 150, 2, {'1', '2', 0, 0}},   {143, 150, 2, {'1', '2', 0, 0}},
};

// Kind k's floors are slots k * 4 .. k * 4 + 3.
constexpr ElevatorDestination kSlots[kElevatorKindCount * kElevatorMaxFloors] = {
    {14, 0, 18940},  {14, 1, 18936},  {15, 0, 21340},  {15, 1, 21340},   // 0
    {13, 0, 20502},  {14, 0, 14912},  kEmpty,          kEmpty,           // 1
    {33, 0, 12498},  {33, 1, 20094},  {34, 0, 17312},  kEmpty,           // 2
    {34, 0, 16140},  {34, 1, 16140},  kEmpty,          kEmpty,           // 3
    {49, 0, 14920},  {49, 1, 15120},  {50, 0, 12944},  kEmpty,           // 4
    {50, 0, 24520},  {50, 1, 25316},  kEmpty,          kEmpty,           // 5
    {42, 0, 22526},  {42, 1, 22526},  {42, 2, 22526},  kEmpty,           // 6
    {42, 2, 14086},  {43, 0, 14086},  {43, 2, 14086},  kEmpty,           // 7
    {40, 0, 14104},  {40, 1, 22504},  {40, 2, 17312},  kEmpty,           // 8
    {9, 0, 13704},   {9, 1, 23302},   {9, 2, 17308},   kEmpty,           // 9
    {28, 0, 19300},  {28, 1, 19300},  {28, 2, 20110},  kEmpty,           // 10
    {28, 2, 20118},  {29, 0, 21710},  kEmpty,          kEmpty,           // 11
    {28, 0, 20122},  {28, 1, 20124},  {28, 2, 20940},  {29, 0, 22540},   // 12
    {12, 1, 16052},  {12, 2, 14480},  kEmpty,          kEmpty,           // 13
    {6, 0, 14104},   {6, 1, 22504},   {6, 2, 17312},   kEmpty,           // 14
    {30, 0, 14104},  {30, 1, 22504},  {30, 2, 17312},  kEmpty,           // 15
    {36, 0, 13704},  {36, 1, 23302},  {36, 2, 17308},  kEmpty,           // 16
    {39, 0, 17285},  {36, 0, 19472},  kEmpty,          kEmpty,           // 17
    {109, 2, 10701}, {109, 1, 10705}, kEmpty,          kEmpty,           // 18
    {109, 2, 14697}, {109, 1, 15099}, kEmpty,          kEmpty,           // 19
    {109, 2, 23877}, {109, 1, 25481}, kEmpty,          kEmpty,           // 20
    {109, 2, 26130}, {109, 1, 24721}, kEmpty,          kEmpty,           // 21
    {137, 0, 23953}, {148, 1, 16526}, kEmpty,          kEmpty,           // 22
    {62, 0, 13901},  {63, 1, 17923},  kEmpty,          kEmpty,           // 23
};

// The travel sound by floor count (2..4) and floors travelled (1..3).
constexpr const char* kTravelSounds[3][3] = {
    {"ELV1_1", nullptr, nullptr},
    {"ELV1_2", "ELV1_1", nullptr},
    {"ELV1_3", "ELV2_3", "ELV1_1"},
};

// Images 0 to 12 give twelve steps, which divide evenly for every floor count in use: stops at 0
// and 12 for two floors, 0, 6 and 12 for three, and 0, 4, 8 and 12 for four.
constexpr int kIndicatorImages = 13;
constexpr int kIndicatorX = 121;
constexpr int kIndicatorY = 41;
constexpr int kButtonX = 13;
constexpr int kButtonY = 40;
constexpr int kButtonStep = 60;
constexpr int kButtonFlags = 0x20;
constexpr int kWindowFlags = 0x12;
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 379;
// Floor buttons send 500 and up, clear of the 1 to 499 read as keys.
constexpr int kCodeFirstFloor = 500;
constexpr int kCursorArrow = 1;
constexpr unsigned int kCloseDelay = 200;

enum { kArtPressed, kArtNormal, kArtIndicator, kArtBackground, kArtSecond, kArtCount };

// data is usable while handle is locked; release_art clears both together.
struct Picture {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

Picture g_art[kArtCount];
// -1 means that no panel is open; elevator_start and elevator_end both test it.
int g_window = -1;
unsigned char* g_buffer = nullptr;
int g_width = 0;
int g_height = 0;
// What elevator_start found running, so that resume doesn't start something that was already
// stopped.
int g_map_was_running = 0;
int g_scripts_were_running = 0;

// Copies a picture's rectangle into the panel, clipped to the panel.
void copy_clipped(const unsigned char* source, int width, int height, int pitch, int x, int y) {
    if (source == nullptr || g_buffer == nullptr) return;
    // left and top count the source columns and rows that fall outside the panel: at x -10 the
    // copy skips ten columns and starts at panel column 0. A rectangle wholly outside leaves
    // nothing to copy.
    int left = std::max(0, -x);
    int top = std::max(0, -y);
    const int right = std::min(width, g_width - x);
    const int bottom = std::min(height, g_height - y);
    if (right <= left || bottom <= top) return;
    buf_copy(source + top * pitch + left, right - left, bottom - top, pitch,
             g_buffer + (y + top) * g_width + x + left, g_width);
}

// The images are stacked in one tall picture. In a 40 by 260 one, each is 20 rows or 800 bytes, so
// image 6 starts at byte 4800.
void draw_indicator(int image) {
    const Picture& art = g_art[kArtIndicator];
    image = std::clamp(image, 0, kIndicatorImages - 1);
    const int image_height = art.height / kIndicatorImages;
    const long start = static_cast<long>(image) * (static_cast<long>(art.width) * art.height / kIndicatorImages);
    copy_clipped(art.data + start, art.width, image_height, art.width, kIndicatorX, kIndicatorY);
    win_refresh(g_window);
}

// Handles a partly loaded set and repeated calls, because empty entries are skipped and released
// ones reset.
void release_art() {
    for (Picture& picture : g_art) {
        if (picture.handle != nullptr) art_unlock(picture.handle);
        picture = Picture{};
    }
}

// A picture with no area counts as a failure, though its handle may be set; release_art still
// unlocks it.
bool lock(Picture* picture, int index) {
    picture->data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &picture->handle,
                                                 &picture->width, &picture->height);
    return picture->data != nullptr && picture->width > 0 && picture->height > 0;
}

// Scripts and the map restart just if they were running before; colour cycling and the arrow
// cursor are set regardless. The flags are cleared so that they can't carry over to the next
// panel.
void resume() {
    if (g_scripts_were_running) scr_enable();
    if (g_map_was_running) map_resume_processing();
    cycle_enable();
    gmouse_set_cursor_shape(kCursorArrow);
    g_scripts_were_running = 0;
    g_map_was_running = 0;
}

// Busy-waits until ms have passed since start, as the indicator's pace is
// its own; the game's exit ends the wait.
void wait_since(unsigned int start, unsigned int ms) {
    while (timer_elapsed_since(start) < ms && game_loop_exit == 0) {
    }
}

}  // namespace

// The range check the other functions lean on: a null result stops them before they index either
// table.
const ElevatorPanel* elevator_panel(int kind) {
    return kind >= 0 && kind < kElevatorKindCount ? &kPanels[kind] : nullptr;
}

const ElevatorDestination* elevator_destinations(int kind) {
    return kind >= 0 && kind < kElevatorKindCount ? &kSlots[kind * kElevatorMaxFloors] : nullptr;
}

// Floors count from 1 here so that 0 can mean no match. Small letters are folded first: on kind 1,
// g becomes G and gives floor 1.
int elevator_floor_for_key(int kind, int key) {
    const ElevatorPanel* panel = elevator_panel(kind);
    if (panel == nullptr) return 0;
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    for (int i = 0; i < kElevatorMaxFloors && panel->keys[i] != 0; ++i) {
        if (panel->keys[i] == key) return i + 1;
    }
    return 0;
}

// Finds the first slot of the kind on this map and adds the level to it. For kind 0, map 15 starts
// at slot 2, so level 1 gives floor 3. If the map isn't listed or the slot reached is empty, the
// bare level is used.
int elevator_start_level(int kind, int map, int level) {
    const ElevatorPanel* panel = elevator_panel(kind);
    if (panel == nullptr) return 0;
    int i = 0;
    while (i < kElevatorMaxFloors && kSlots[kind * kElevatorMaxFloors + i].map != map) ++i;
    // The marker's level comes from map data: the sums are taken wide.
    int64_t value = level;
    if (i < kElevatorMaxFloors) {
        const int64_t slot = int64_t{kind} * kElevatorMaxFloors + i + level;
        if (slot >= 0 && slot < kElevatorKindCount * kElevatorMaxFloors && kSlots[slot].tile != -1) {
            value = int64_t{i} + level;
        }
    }
    // Corrections for kinds whose levels don't line up with their slots. On kind 11, map 28 at
    // level 2 lands on an empty slot, keeps the value 2 and becomes floor 0, which is that very
    // place.
    if (kind == 11) value = value > 2 ? value - 3 : value - 2;
    else if (kind == 5 && value >= 2) value -= 2;
    else if (kind == 4 && value == 4) value = 2;
    if (value > 3) value -= 3;
    // Whatever level came in, the result is a floor that the panel has.
    return static_cast<int>(std::clamp<int64_t>(value, 0, panel->floor_count - 1));
}

// Fills images with the indicator's frames and returns the milliseconds to show each. Fewer floors
// mean smaller moves and shorter delays: two floors move 1/12 of an image every 23 ms, four move
// 1/4 every 69 ms. The early return also keeps a single floor from dividing by zero.
int elevator_indicator_path(int floor_count, int from, int to, std::vector<int>* images) {
    images->clear();
    if (floor_count < 2 || from == to) return 0;
    const float step = 12.0f / static_cast<float>(floor_count - 1);
    const float target = static_cast<float>(to) * step;
    const float speed = static_cast<float>(floor_count - 1) * 0.083333336f;
    const float move = to < from ? -speed : speed;
    float position = static_cast<float>(from) * step;
    // Truncation toward zero, as the position's image.
    do {
        position += move;
        // The last move can overshoot the target slightly, and the clamp keeps the image in range.
        images->push_back(std::clamp(static_cast<int>(position), 0, kIndicatorImages - 1));
    } while ((move > 0 && position < target) || (move < 0 && position > target));
    return static_cast<int>(speed * 276.92307f);
}

// Pauses the game first and then loads, so a failure has one way back: release_art, resume and -1.
// A second call while a panel is open is refused before anything is touched.
int elevator_start(int kind) {
    const ElevatorPanel* panel = elevator_panel(kind);
    if (panel == nullptr || g_window != -1) return -1;
    g_map_was_running = map_pause_processing();
    cycle_disable();
    gmouse_set_cursor_shape(kCursorArrow);
    gmouse_hide_hex_cursor();
    g_scripts_were_running = scr_running();
    scr_disable();
    // Stops at the first picture that fails; the ones already locked are released below.
    bool ok = lock(&g_art[kArtPressed], 141) && lock(&g_art[kArtNormal], 142) &&
              lock(&g_art[kArtIndicator], 149) && lock(&g_art[kArtBackground], panel->background) &&
              (panel->second == -1 || lock(&g_art[kArtSecond], panel->second));
    if (ok) {
        const Picture& back = g_art[kArtBackground];
        g_window = win_add((kViewWidth - back.width) / 2, (kViewHeight - back.height) / 2, back.width,
                           back.height, kColorWindowBackground, kWindowFlags);
        ok = g_window != -1;
    }
    if (!ok) {
        g_window = -1;
        release_art();
        resume();
        return -1;
    }
    g_buffer = win_get_buf(g_window);
    g_width = win_get_width(g_window);
    g_height = win_get_height(g_window);
    const Picture& back = g_art[kArtBackground];
    copy_clipped(back.data, back.width, back.height, back.width, 0, 0);
    if (panel->second != -1) {
        const Picture& second = g_art[kArtSecond];
        // The second picture covers the bottom of the background, flush with its left edge.
        copy_clipped(second.data, second.width, second.height, second.width, 0, back.height - second.height);
    }
    const Picture& normal = g_art[kArtNormal];
    const Picture& pressed = g_art[kArtPressed];
    // A button takes the size of art 141 and shows both pictures at it, so
    // a normal picture of another size shows none.
    const bool same_size = normal.width == pressed.width && normal.height == pressed.height;
    // Buttons sit 60 pixels apart from y 40, and floor i sends 500 + i on release.
    for (int i = 0; i < panel->floor_count; ++i) {
        const int id = button_add(g_window, kButtonX, kButtonY + kButtonStep * i, pressed.width, pressed.height, -1,
                                  -1, -1, kCodeFirstFloor + i, same_size ? normal.data : nullptr,
                                  same_size ? pressed.data : nullptr, nullptr, kButtonFlags);
        if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
    }
    return 0;
}

void elevator_end() {
    if (g_window == -1) return;
    // The window goes before the pictures, as its buttons were given pointers into them.
    win_remove(g_window);
    g_window = -1;
    g_buffer = nullptr;
    release_art();
    resume();
}

// map and level are read as the starting place and overwritten with the destination; tile is just
// written. All three are left alone when -1 is returned.
int elevator_choose_floor(int kind, int* map, int* level, int* tile) {
    const ElevatorPanel* panel = elevator_panel(kind);
    if (panel == nullptr || map == nullptr || level == nullptr || tile == nullptr) return -1;
    if (elevator_start(kind) != 0) return -1;
    int current = elevator_start_level(kind, *map, *level);
    debug_printf("\n the start elev level %d\n", current);
    // The same scale as in elevator_indicator_path, so the ride starts from the image shown here:
    // floor 1 of three is image 6.
    const float step = 12.0f / static_cast<float>(panel->floor_count - 1);
    float position = static_cast<float>(current) * step;
    draw_indicator(static_cast<int>(position));

    int chosen = -1;
    while (chosen == -1 && game_loop_exit == 0) {
        const int code = input_get_event();
        if (code >= kCodeFirstFloor && code < kCodeFirstFloor + panel->floor_count) {
            chosen = code - kCodeFirstFloor;
        } else if (code >= 1 && code <= 499) {
            const int floor = elevator_floor_for_key(kind, code);
            if (floor != 0) chosen = floor - 1;
        }
    }
    if (chosen == -1) {
        // The game is ending: the panel gives no floor.
        elevator_end();
        return -1;
    }
    if (chosen != current) {
        std::vector<int> images;
        const auto delay = static_cast<unsigned int>(elevator_indicator_path(panel->floor_count, current, chosen, &images));
        // Row by floor count, column by distance: one floor on a three-floor panel plays ELV1_2. A
        // distance is below the floor count, so it stays within the filled part of its row.
        const char* sound = kTravelSounds[panel->floor_count - 2][std::abs(chosen - current) - 1];
        if (sound != nullptr) gsound_play_sfx_file(sound);
        for (int image : images) {
            // Taken before drawing, so the time spent drawing counts towards the delay.
            const unsigned int start = timer_get_ticks();
            draw_indicator(image);
            wait_since(start, delay);
            if (game_loop_exit != 0) break;
        }
    }
    // Leaves the panel up briefly after the choice, even when the floor is the current one.
    const unsigned int start = timer_get_ticks();
    while (timer_elapsed_since(start) < kCloseDelay && game_loop_exit == 0) timer_wait_with_input(1);
    elevator_end();
    const ElevatorDestination& slot = kSlots[kind * kElevatorMaxFloors + chosen];
    *map = slot.map;
    *level = slot.elevation;
    *tile = slot.tile;
    return 0;
}
