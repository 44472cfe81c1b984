// What the inventory's sources share: the screen state (owner, the two
// container stacks, the slots, the cursor mode, the picture), the window
// table of the six screen modes, setup and teardown, drawing the lists, the
// picture and the panel, the cursor modes, the action menu, the quantity
// dialog, container navigation and the drag feedback. Nothing outside
// game/inven*.cpp includes it.
#pragma once

#include <cstdint>

#include "game/inven.h"
#include "game/message.h"

struct Object;

// The screen modes, rows of inven_window_table.
enum InvenWindowType : int32_t {
    kInvenWindowInventory = 0,
    kInvenWindowUseOn = 1,
    kInvenWindowLoot = 2,
    kInvenWindowBarter = 3,
    kInvenWindowMoveQuantity = 4,
    kInvenWindowTimer = 5,
    kInvenWindowCount = 6,
};

struct InvenWindowDesc {
    int32_t art;  // interface art of the background
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
};
extern const InvenWindowDesc inven_window_table[kInvenWindowCount];

// Button codes and keys of the screens.
enum : int32_t {
    kInvenCodeLeftList = 1000,  // + row
    kInvenCodeRightHand = 1006,
    kInvenCodeLeftHand = 1007,
    kInvenCodeArmor = 1008,
    kInvenCodeRightList = 2000,     // + row
    kInvenCodePlayerTable = 2300,   // + row
    kInvenCodePartnerTable = 2400,  // + row
    kInvenCodeLeftParent = 2500,
    kInvenCodeRightParent = 2501,
    kInvenCodeLeftUp = 328,
    kInvenCodeLeftDown = 336,
    kInvenCodeRightUp = 397,
    kInvenCodeRightDown = 401,
    kInvenCodePlayerTableUp = 329,
    kInvenCodePlayerTableDown = 337,
    kInvenCodePartnerTableUp = 388,
    kInvenCodePartnerTableDown = 374,
    kInvenCodeFirst = 327,
    kInvenCodeLast = 335,
    kInvenCodeAll = 5000,
    kInvenCodeMore = 6000,
    kInvenCodeLess = 7000,
    kInvenCodeDone = 13,
    kInvenCodeClose = 27,
};

enum : int32_t {
    kInvenLevels = 10,
    kInvenVisibleSlots = 6,
    kInvenVisibleSlotsBarter = 3,
    kInvenCursorMove = 0,
    kInvenCursorExamine = 1,
    // The most a quantity shows and the quantity dialog counts to.
    kInvenQuantityMax = 99999,
};

// Prototypes the screens know by number.
enum : int32_t {
    kInvenPidLitFlare = 205,
    kInvenPidArmedDynamite = 206,
    kInvenPidArmedPlastic = 209,
};

// One level of a list: the container shown and its first visible index.
struct InvenLevel {
    Object* container;
    int32_t first;
};

// A list's levels: 0 is the screen's owner (left) or target (right), each
// deeper one a bag opened from the list above it.
struct InvenStack {
    InvenLevel levels[kInvenLevels];
    int32_t current;  // the level shown, -1 while the list is unused
};

// The screen's message function: the monitor, or the dialogue's reply window.
typedef void (*InvenMessageFunc)(char* text);

struct InvenState {
    Object* owner;  // the critter whose inventory the screen shows
    int32_t owner_pid;
    Object* root;  // the owner the screen was opened for
    InvenStack left;
    InvenStack right;
    // The barter screen's offer tables and their first visible indexes.
    Object* player_table;
    int32_t player_table_first;
    Object* partner_table;
    int32_t partner_table_first;
    int32_t visible_slots;
    // The held items, out of the inventory while a screen is open; NULL
    // otherwise. A two-handed item (or any with both hand bits) fills both
    // hand slots.
    Object* right_hand;
    Object* left_hand;
    Object* armor;
    int32_t cursor_mode;
    int32_t displayed_fid;
    InvenMessageFunc message;
    int32_t mode;    // the open screen's InvenWindowType, -1 when none is open
    int32_t window;  // -1 when none
    int32_t barter_panel;  // the dialogue's panel window in barter, else -1
    int32_t explosive_dropped;
    // The turning picture: its rotation and when it last turned.
    int32_t rotation;
    uint32_t turn_time;
    // The panel's line counter of inven_display_msg.
    int32_t panel_line;
    // The last item whose look text examine mode printed, by handle.
    int32_t hover_item;
    // Whether the map ran, and the interface was enabled, before opening.
    int32_t map_was_running;
    int32_t interface_was_enabled;
};
extern InvenState inven_state;
// inventry.msg while a screen (or the timer dialog) has it loaded.
extern MessageList inven_messages;
