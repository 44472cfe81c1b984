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
inline constexpr int32_t kInvenCodeLeftList = 1000;  // + row
inline constexpr int32_t kInvenCodeRightHand = 1006;
inline constexpr int32_t kInvenCodeLeftHand = 1007;
inline constexpr int32_t kInvenCodeArmor = 1008;
inline constexpr int32_t kInvenCodeRightList = 2000;     // + row
inline constexpr int32_t kInvenCodePlayerTable = 2300;   // + row
inline constexpr int32_t kInvenCodePartnerTable = 2400;  // + row
inline constexpr int32_t kInvenCodeLeftParent = 2500;
inline constexpr int32_t kInvenCodeRightParent = 2501;
inline constexpr int32_t kInvenCodeLeftUp = 328;
inline constexpr int32_t kInvenCodeLeftDown = 336;
inline constexpr int32_t kInvenCodeRightUp = 397;
inline constexpr int32_t kInvenCodeRightDown = 401;
inline constexpr int32_t kInvenCodePlayerTableUp = 329;
inline constexpr int32_t kInvenCodePlayerTableDown = 337;
inline constexpr int32_t kInvenCodePartnerTableUp = 388;
inline constexpr int32_t kInvenCodePartnerTableDown = 374;
inline constexpr int32_t kInvenCodeFirst = 327;
inline constexpr int32_t kInvenCodeLast = 335;
inline constexpr int32_t kInvenCodeAll = 5000;
inline constexpr int32_t kInvenCodeMore = 6000;
inline constexpr int32_t kInvenCodeLess = 7000;
inline constexpr int32_t kInvenCodeDone = 13;
inline constexpr int32_t kInvenCodeClose = 27;

inline constexpr int32_t kInvenLevels = 10;
inline constexpr int32_t kInvenVisibleSlots = 6;
inline constexpr int32_t kInvenVisibleSlotsBarter = 3;
inline constexpr int32_t kInvenCursorMove = 0;
inline constexpr int32_t kInvenCursorExamine = 1;
// The most a quantity shows and the quantity dialog counts to.
inline constexpr int32_t kInvenQuantityMax = 99999;

// Prototypes the screens know by number.
inline constexpr int32_t kInvenPidLitFlare = 205;
inline constexpr int32_t kInvenPidArmedDynamite = 206;
inline constexpr int32_t kInvenPidArmedPlastic = 209;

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
typedef void (*InvenMessageFunc)(const char* text);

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
    // Whether the map ran, the game mouse and the interface were enabled,
    // before opening.
    int32_t map_was_running;
    int32_t mouse_was_enabled;
    int32_t interface_was_enabled;
    // Set while inven_open_resources holds what it took.
    int32_t resources_open;
};
extern InvenState inven_state;
// inventry.msg while a screen (or the timer dialog) has it loaded.
extern MessageList inven_messages;

// Where a screen mode draws, in its window's coordinates (the barter
// pictures: in the dialogue's panel window). -1 for what a mode lacks.
struct InvenLayout {
    int32_t left_list_x;
    int32_t right_list_x;
    int32_t list_y;  // the lists' first row; rows are 48 apart
    int32_t left_picture_x;
    int32_t left_picture_y;
    int32_t right_picture_x;
    int32_t right_picture_y;
    int32_t done_x;
    int32_t done_y;
};
extern const InvenLayout inven_layout[kInvenWindowBarter + 1];

inline constexpr int32_t kInvenRowHeight = 48;
inline constexpr int32_t kInvenStackWidth = 56;  // a list row's picture box
inline constexpr int32_t kInvenStackHeight = 40;
inline constexpr int32_t kInvenSlotWidth = 90;
inline constexpr int32_t kInvenSlotHeight = 61;
inline constexpr int32_t kInvenPictureWidth = 60;
inline constexpr int32_t kInvenPictureHeight = 100;
inline constexpr int32_t kInvenPanelWidth = 152;
inline constexpr int32_t kInvenPanelMaxLines = 17;
// Milliseconds between two steps of the turning picture.
inline constexpr int32_t kInvenTurnInterval = 166;

// The cursors of the screens.
inline constexpr int32_t kInvenCursorArrow = 0;     // art 286
inline constexpr int32_t kInvenCursorHand = 1;      // art 250, examine mode
inline constexpr int32_t kInvenCursorMenu = 2;      // the action menu's picture (art 283)
inline constexpr int32_t kInvenCursorHover = 3;     // the hover icon's picture (art 282)
inline constexpr int32_t kInvenCursorItem = 4;      // the dragged item's picture

// ---- Resources, setup and teardown

// Loads inventry.msg, disables the interface bar, hides the hex cursor and
// locks the cursor arts: 0, or -1 with everything undone.
int inven_open_resources();
// Gives back what inven_open_resources took; harmless when it holds nothing.
void inven_close_resources();
// Opens the screen of the mode over inven_state.owner (and, for the loot and
// barter modes, the right list over right_owner): the window and its
// buttons, the held items moved into the slots, the picture, the map paused
// and the game mouse off. The barter mode draws over inven_state.barter_panel
// and keeps the message function its caller set. 0, or -1 with everything
// it did undone.
int inven_setup(int mode, Object* right_owner);
// Puts the slot items back with their marks, clears every slot, resumes the
// map when it ran, enables the game mouse and removes the window; then, when
// an armed explosive was dropped, lets the critters that notice it go for
// the player.
void inven_teardown();
// A button of the open screen's window giving the release code, with the
// interface arts as its images (-1 none; a picture smaller than the button
// is left out): its id, or -1.
int inven_add_button(int x, int y, int width, int height, int release, int normal_art, int pressed_art);
// The text of inventry.msg's message, or NULL.
char* inven_message(int number);
// Through the screen's message function (the monitor when none is set).
void inven_print(const char* text);

// ---- Drawing

// The container the list shows now (NULL for an unused list).
Object* inven_list_container(const InvenStack* stack);
// The left (right) list of the open screen from the current level's first
// visible index; the stack at the dragged index shows one less (-1: none).
// The inventory mode also draws the hand and armour slots.
void inven_draw_list(int dragged_index);
void inven_draw_right_list(int dragged_index);
// One column of stacks of the container from the first index, newest first,
// each picture in 56 x 40 with its quantity, at (x, y) of the buffer.
void inven_draw_column(unsigned char* buffer, int pitch, Object* container, int first, int rows, int x, int y,
                       int dragged_index);
// The quantity a list row shows ("x%d", at most 99999) into out; an empty
// text for a single item.
void inven_quantity_text(Object* item, int quantity, int dragging, char* out, int size);
// The item's picture scaled into the box at (x, y) of the buffer.
void inven_draw_item_picture(unsigned char* buffer, int pitch, Object* item, int x, int y, int width,
                             int height);
// One step of the turning picture when 166 ms have passed; the right picture
// (loot and barter) shows the object's art, last frame, its own rotation.
void inven_turn_picture(Object* right_object);
// The barter screen's pictures lie over the dialogue panel, on what the
// panel showed when the screen opened. When the panel changes under them
// (the purse after a deal), paint draws the change with the pictures lifted
// off, what lies under them is taken anew, and they are drawn again on it.
void inven_barter_panel_changed(Object* partner, void (*paint)());
// The text panel with the root critter's statistics.
void inven_draw_stats();

// ---- The cursor, the action menu and dialogs

// 0 moves (drags), 1 examines.
void inven_set_cursor_mode(int mode);
// The cursor of the screens, one of kInvenCursor*.
void inven_set_cursor(int cursor);
// In examine mode, prints the look text of the item under the pointer once
// per item and shows the hover icon over it.
void inven_hover();
// The action menu of the item behind the code, held open while the left
// button is down, and the action chosen.
void inven_action_menu(int code, int mode);
// The move-quantity (mode 4) or timer (mode 5) dialog: the number chosen,
// or -1 when cancelled.
int inven_quantity_dialog(int mode, Object* item, int max);

// The action menu's icons for the item behind the code in the mode (look 3,
// use 6, drop 1, unload 7, cancel 0): their count, 0 without an item.
int inven_action_icons(int code, int mode, int* icons);
// Carries out the icon's action on the item behind the code, then redraws.
void inven_do_action(int code, int icon, int mode);

// ---- Lists

// Scrolls the list by the key (327 first, 328 up, 329 page up, 335 last page,
// 336 down, 337 page down) and redraws it: 1 when it moved, else 0.
int inven_scroll(InvenStack* stack, int key);
// Opens the container as the list's next level (at most 10): 0, or -1 when
// the list is at its deepest.
int inven_open_container(InvenStack* stack, Object* container);
// Back to the parent level: 0, or -1 at level 0.
int inven_close_container(InvenStack* stack);
// The pick-up feedback of a drag: the cursor shows the item, "ipickup1"
// plays; then waits for the left button's release while the picture turns
// and plays "iputdown". The pointer where it was released, in screen
// coordinates.
void inven_drag_wait(Object* item, Object* right_object, int* x, int* y);
// The inventory screen's drop of the item behind the code (a list row or a
// slot) at the screen point: into a bag, onto a weapon as ammunition, into
// or out of the slots, or up to the parent bag.
void inven_drop_at(int code, int x, int y);
// Puts the item (from the list when source is NULL, else from that slot) in
// the slot, the slot's item going back to the inventory or to the source.
void inven_set_slot(Object* item, Object** slot, Object** source);
// The item (from the list, or from the source slot) into the container; the
// quantity dialog asks for stacks: 0, or -1 with the items where they were.
int inven_put_in_container(Object* container, Object* item, Object** source, int quantity);
// Loads the ammunition into the weapon, box after box: 0 when some was
// loaded, else -1.
int inven_reload_by_drag(Object* weapon, Object* ammo, Object** source, int quantity);
