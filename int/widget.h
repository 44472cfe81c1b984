// Widgets of the script UI library inside window-manager windows: text
// widgets (one justified line in their own font and colours), text-input
// regions with the modal line editor, the non-modal editor run as a
// background process, update items reprinted every frame from a value, and
// the one status bar. The managed windows offer wrappers for their current
// window.
#pragma once

#include <cstdint>

struct UpdateItem;

// (the edited buffer, the data given with it).
typedef void (*TextInputDeleteFunc)(char* buffer, int32_t data);
// Called once per pass of an editing loop; the value carries no meaning.
typedef void (*TextInputPollFunc)(int value);
// Prints the item itself; its result is not used.
typedef int (*UpdateOutputFunc)(void* value, UpdateItem* item);
typedef void (*UpdateNotifyFunc)(void* value);

enum {
    kUpdateItemCount = 32,
    // Release codes of the text-input regions' buttons: this plus the index.
    kTextInputCodeBase = 0x400,
};

// Update item types: the input type in the low byte, the output type above.
enum {
    kUpdateInputInt = 0x01,
    kUpdateInputFloat = 0x02,
    kUpdateInputFixed = 0x04,  // int32 with 16 fraction bits
    kUpdateInputString = 0x08,
    kUpdateInputNone = 0x10,
    kUpdateOutputInt = 0x100,
    kUpdateOutputFloat = 0x200,
    kUpdateOutputPercent = 0x400,
    kUpdateOutputCustom = 0x800,
};

struct TextWidget {
    int32_t windowId;
    int32_t inUse;
    int32_t x;
    int32_t y;
    int32_t width;   // +1 with the shadow flag
    int32_t height;  // the font's line height, +1 with the shadow flag
    int32_t justification;
    int32_t colour;  // palette index and text flags
    int32_t background;
    int32_t font;
};

struct TextInput {
    int32_t textRegion;
    int32_t inUse;
    int32_t maxLength;  // the buffer holds max length + 1 bytes
    int32_t cursor;
    int32_t textLength;
    char* buffer;  // the caller's
    char* firstVisible;
    int32_t visibleLength;
    int32_t buttonId;      // the invisible button that opens the editor
    int32_t buttonWindow;  // its window, so that a reused id is never taken for it
    TextInputDeleteFunc deleteFunc;
    TextInputPollFunc pollFunc;
    int32_t deleteData;
};

struct UpdateItem {
    int32_t windowId;
    int32_t x;
    int32_t y;
    int32_t type;
    int32_t colour;
    void* value;
    UpdateOutputFunc output;
    UpdateNotifyFunc notify;
};

struct StatusBar {
    unsigned char* background;
    unsigned char* foreground;
    int32_t windowId;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t fill;
    int32_t start;
    int32_t end;
    int32_t active;
};

// ---- Text widgets (indexes from 1; a free or invalid index gives 0)

int win_add_text_region(int window, int x, int y, int width, int font, int justification,
                        int colour, int background);
int win_print_text_region(int index, const char* text);
int win_print_substr_region(int index, const char* text, int length);
int win_update_text_region(int index);
int win_delete_text_region(int index);
int win_text_region_style(int index, int font, int justification, int colour, int background);
// Deletes the window's text-input regions, text widgets and update items.
void win_delete_widgets(int window);

// ---- Text-input regions

// An invisible button over the widget opens the editor on a click; the
// buffer (max length + 1 bytes) stays the caller's. The index, or 0.
int win_add_text_input_region(int text_region, char* buffer, int max_length,
                              TextInputPollFunc poll);
int win_delete_text_input_region(int index);
void win_delete_all_text_input_regions(int window);
int win_set_text_input_delete_func(int index, TextInputDeleteFunc func, int32_t data);
// Runs the modal editor at once, until Enter or Esc.
int win_edit_text_input_region(int index);
// The invisible buttons' release callback: (button id, release code).
void textInputRegionEdit(int button_id, int code);

// ---- The non-modal editor

void win_start_text_input(int text_region, char* buffer, int max_length, TextInputPollFunc poll,
                          int background);
// Handles one key; run as a background process when started so.
void textInputProcess();
void win_stop_text_input();

// ---- Update items

// The slot 0-31, or -1 when all are used.
int win_register_update(int window, int x, int y, UpdateOutputFunc output, UpdateNotifyFunc notify,
                        void* value, int type, int colour);
int win_delete_update_item(int slot);
void win_delete_all_update_items(int window);
void win_draw_update_item(UpdateItem* item);
void win_do_update_items();
void win_notify_update_funcs();

// ---- The status bar

int win_add_status_bar(int window, int unused, const char* foreground, const char* background,
                       int x, int y);
int win_set_status_bar(int unused, int value, int end);
int win_update_status_bar(float start, float end);
int win_increment_status_bar(float fraction);
int win_get_status_info(int unused, int* fill, int* start, int* end);
int win_modify_status_info(int unused, int fill, int start, int end);
void win_free_status_bar();

void win_widgets_init();
void win_widgets_exit();
// Moves the characters from the position on one place right and stores the
// character there; nothing when the position lies beyond the length.
void insertCharAt(char* buffer, int character, int position, int length);
// Moves the characters after the position one place left.
void deleteCharAt(char* buffer, int position, int length);
