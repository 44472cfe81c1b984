/*
 * Runs branching dialogues for scripts on a stack of levels, each holding replies and their
 * options. Building calls work on the top level and on the reply added last, so dialogStart comes
 * first, then dialogReply, then that reply's options. dialogGo then loops: it shows the current
 * reply in one window, lets the player pick an option in a second one, and acts on the pick by
 * moving to another reply or by running a script procedure that may do so. Ending a level records
 * the exit point and frees what the level owned. Window places, colours, borders and callbacks are
 * shared by all levels and last until they are set again or dialogClose resets them.
 */
#include "int/dialog.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "game/main.h"
#include "int/datafile.h"
#include "int/intlib.h"
#include "int/intrpret.h"
#include "int/memdbg.h"
#include "int/mousemgr.h"
#include "int/window.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

constexpr const char* kSource = "..\\int\\DIALOG";

// Stay on top, transparent, inheriting the system's flags.
constexpr int kDialogWindowFlags = 0x25;
constexpr int kEscape = 27;

struct DialogReplyOption {
    // Owned copy, never NULL: add_option stores an empty string for a missing text, so the
    // wrapping code needs no check.
    char* text;
    // Kind 1: the procedure index; kind 2: the reply name (owned).
    int32_t procedure;
    // Owned copy, NULL for procedure options and for a goto option that ends the dialogue.
    char* replyName;
    int32_t kind;
    // Where the option stood when the list was last drawn.
    int32_t y;
    // Filled in by draw_options from the first visible option on; option_at relies on it to find
    // the option under the mouse.
    int32_t height;
    int32_t value;
    // The font that was current when the option was added; measuring and drawing both switch to
    // it, so the two agree.
    uint16_t font;
    uint16_t justification;
};

struct DialogReply {
    // Copy of the title in force when the reply was added; a later dialogSetTitle does not change
    // it.
    char* title;
    // NULL for an unnamed reply, which find_reply can never match.
    char* name;
    char* text;
    DialogReplyOption* options;
    // Index of the option drawn at the top. It is kept when the reply closes, so the reply opens
    // again at the same scroll position.
    int32_t firstVisible;
    int32_t optionCount;
    uint16_t font;
    uint16_t justification;
};

struct DialogLevel {
    // Becomes NULL when the program is deleted while the level is still on the stack.
    Program* owner;
    DialogReply* replies;
    int32_t replyCount;
    // Index of the reply that receives new options, -1 before the first reply.
    int32_t building;
    // Index of the reply to show next, -1 until an unnamed reply or a goto sets it. Going through
    // current_reply keeps a bad index from being used.
    int32_t current;
    int32_t spare;
    // 1 at start; raised while an option's procedure runs.
    int32_t depth;
};

// A 0 in x, y, width or height means unset, and the window code then works out a value from the
// screen and the text. The image name is owned.
struct WindowSetting {
    int x;
    int y;
    int width;
    int height;
    char* image;
};

// Components run from 0 to 31. While set is false the windows use grey and, if no image loads, a
// frame.
struct DialogColour {
    int r;
    int g;
    int b;
    bool set;
};

// The image names are owned: set_scroll frees the old ones before it stores new ones.
struct ScrollSetup {
    int x;
    int y;
    char* images[4];
    int value;
};

// Entries 0 to g_level are in use. The array itself never moves, but the replies and options
// inside a level are reallocated as they grow, so pointers to those must not be kept across calls
// that may add some.
DialogLevel g_levels[kDialogMaxLevels];
int g_level = -1;

WindowSetting g_reply_window_setting;
WindowSetting g_option_window_setting;
DialogColour g_reply_colour;
DialogColour g_option_colour;
int g_border_x = 7;
int g_border_y = 7;
int g_spacing = 5;
int g_reply_justification = 0;
int g_option_justification = 0;
char* g_title = nullptr;
DialogOptionCallback g_option_callback = nullptr;
DialogWindowCallback g_reply_window_callback = nullptr;
DialogWindowCallback g_option_window_callback = nullptr;
ScrollSetup g_scroll_up;
ScrollSetup g_scroll_down;
int g_options_word = 2;

// Number of run_replies calls in progress, more than 1 when an option's procedure runs a dialogue
// of its own. dialogQuit uses it to tell a running dialogue from one still being built.
int g_running = 0;
// Raised by dialogQuit and cleared by choose_option on its way out, so one request ends one wait
// and does not leak into the next reply.
int g_quit = 0;
// Above 0 a real window, 0 when the reply had nothing to show, -1 when there is none or it could
// not be made.
int g_reply_window = -1;
// Scroll position of the reply shown last; dialogEndLevel stores it as the option half of the exit
// point.
int g_first_visible = 0;
int g_exit_reply = 0;
int g_exit_option = 0;

char* copy(const char* text) {
    return text != nullptr ? checkedStrdup(text, kSource, __LINE__) : nullptr;
}

// Takes the address so that the pointer can be cleared, which makes a second release of the same
// field harmless.
void release(char** text) {
    if (*text != nullptr) checkedFree(*text, kSource, __LINE__);
    *text = nullptr;
}

// Compares without regard to case. Two NULL names count as different, so an unnamed reply is not
// found by a NULL name.
bool names_equal(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (;; ++a, ++b) {
        // tolower is undefined for negative values, hence the casts for characters above 127.
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
        // Both characters are known to match here, so testing one for the terminator covers both
        // strings.
        if (*a == '\0') return true;
    }
}

DialogLevel* top_level() { return g_level >= 0 ? &g_levels[g_level] : nullptr; }

DialogReply* reply_being_built() {
    DialogLevel* level = top_level();
    if (level == nullptr || level->building < 0 || level->building >= level->replyCount)
        return nullptr;
    return &level->replies[level->building];
}

DialogReply* current_reply(DialogLevel* level) {
    if (level == nullptr || level->current < 0 || level->current >= level->replyCount)
        return nullptr;
    return &level->replies[level->current];
}

// With duplicate names the reply added first wins.
int find_reply(const DialogLevel* level, const char* name) {
    for (int i = 0; i < level->replyCount; ++i) {
        if (names_equal(level->replies[i].name, name)) return i;
    }
    return -1;
}

// Appends to the reply being built and returns 0, or 1 when there is no level or no reply yet. The
// current font and option justification are captured now, so a script sets them before it adds the
// option.
int add_option(const char* text, int kind, int procedure, const char* reply_name, int value) {
    DialogReply* reply = reply_being_built();
    if (reply == nullptr) return 1;
    // The array grows by one and may move, so references to earlier options are stale after this.
    reply->options = static_cast<DialogReplyOption*>(
        checkedRealloc(reply->options, sizeof(DialogReplyOption) * size_t(reply->optionCount + 1),
                       kSource, __LINE__));
    DialogReplyOption& option = reply->options[reply->optionCount++];
    option.text = copy(text != nullptr ? text : "");
    option.procedure = procedure;
    option.replyName = copy(reply_name);
    option.kind = kind;
    option.y = 0;
    option.height = 0;
    option.value = value;
    option.font = static_cast<uint16_t>(windowGetFont());
    option.justification = static_cast<uint16_t>(g_option_justification);
    return 0;
}

// Frees the strings before the arrays that hold them, then clears the level, so the slot holds no
// dangling pointers when dialogStart uses it again.
void free_level(DialogLevel* level) {
    for (int i = 0; i < level->replyCount; ++i) {
        DialogReply& reply = level->replies[i];
        for (int k = 0; k < reply.optionCount; ++k) {
            release(&reply.options[k].text);
            release(&reply.options[k].replyName);
        }
        if (reply.options != nullptr) checkedFree(reply.options, kSource, __LINE__);
        release(&reply.text);
        release(&reply.name);
        release(&reply.title);
    }
    if (level->replies != nullptr) checkedFree(level->replies, kSource, __LINE__);
    *level = DialogLevel{};
}

// A level whose program went away keeps its replies; its procedure options
// then end the dialogue instead of running.
void forget_program(Program* program) {
    for (int i = 0; i <= g_level; ++i) {
        if (g_levels[i].owner == program) g_levels[i].owner = nullptr;
    }
}

int colour_index(const DialogColour& colour) {
    // Packs the components as 5-5-5 bits, red highest: 31, 0, 0 gives index 31744. Components
    // above 31 would spill into the neighbouring field, which is why component clamps them.
    return color_index_of_rgb555[(colour.r << 10) | (colour.g << 5) | colour.b];
}

int grey() { return color_index_of_rgb555[(8 << 10) | (8 << 5) | 8]; }

// Clamped before the conversion: a script's float can be far outside an int,
// or not a number at all.
int component(float value) {
    const float scaled = 31.0f * value;
    // Written as a negated comparison so that a NaN, for which every ordering test is false, also
    // ends up as 0.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 31.0f) return 31;
    // Only values strictly between 0 and 31 get here, and they are cut off, not rounded: 0.5
    // becomes 15.5 and then 15.
    return static_cast<int>(scaled);
}

void set_colour(DialogColour* colour, float r, float g, float b) {
    colour->r = component(r);
    colour->g = component(g);
    colour->b = component(b);
    colour->set = true;
}

int text_colour() { return windowGetTextColor() | windowGetTextFlags(); }
int highlight_colour() { return windowGetHighlightColor() | windowGetTextFlags(); }

// Fills the window with the image when it loads: 1, else 0.
int fill_with_image(int window, const char* image, int width, int height) {
    if (image == nullptr) return 0;
    unsigned image_width = 0;
    int image_height = 0;
    unsigned char* pixels = loadDataFile(image, &image_width, &image_height);
    if (pixels == nullptr) return 0;
    // The pixels belong to this function once loaded, so they are freed as soon as the window's
    // buffer has been filled.
    fillBuf3x3(pixels, static_cast<int>(image_width), image_height, win_get_buf(window), width,
               height);
    checkedFree(pixels, kSource, __LINE__);
    return 1;
}

// Makes the window and paints its background but does not show it. For the option window this is
// only a first coat, since draw_options paints the whole area again before the window appears.
int create_window(int x, int y, int width, int height, int colour, const char* image) {
    int window = win_add(x, y, width, height, colour, kDialogWindowFlags);
    if (window == -1) return -1;
    if (!fill_with_image(window, image, width, height)) {
        win_fill_rect(window, 0, 0, width, height, colour);
        if (!g_reply_colour.set) win_draw_frame(window);
    }
    return window;
}

// 0 when there is nothing to show, -1 when the window cannot be made.
int make_reply_window(const char* title, const char* text, int hint, int show, int justification) {
    if (title == nullptr && text == nullptr) return 0;
    int screen_width = windowGetScreenWidth();
    int screen_height = windowGetScreenHeight();
    // The default width scales with the screen: 300 on a 640 wide screen, 600 on one of 1280.
    int width = g_reply_window_setting.width != 0 ? g_reply_window_setting.width
                                                  : screen_width * 300 / 640;
    int line_height = text_line_height();
    int height = g_reply_window_setting.height;
    if (height == 0) {
        if (text != nullptr) {
            // With a line height of 10, three wrapped lines and a border of 7 the text needs 44; a
            // title adds two more lines, making 64.
            height = line_height * windowCountWrappedLines(text, width - 2 * g_border_x, 0) +
                     2 * g_border_y;
        }
        if (title != nullptr) height += 2 * line_height;
    }
    if (height == 0) return 0;
    int y;
    if (g_reply_window_setting.y != 0) {
        y = g_reply_window_setting.y;
    } else if (hint == -1) {
        y = screen_height / 2 - height / 2;
        if (y < 0) y = 0;
    } else {
        // The hint is a row on a 480 line screen, scaled to the real one: 50 becomes 100 when the
        // screen has 960 lines. A hint of -1 centres the window instead.
        y = hint * screen_height / 480;
    }
    // A window taller than the screen could never be made.
    if (height > screen_height) {
        height = screen_height;
        y = 0;
    }
    int x = g_reply_window_setting.x;
    if (x == 0) {
        x = screen_width / 2 - width / 2;
        if (x < 0) x = 0;
    }
    int background = g_reply_colour.set ? colour_index(g_reply_colour) : grey();
    int window = create_window(x, y, width, height, background, g_reply_window_setting.image);
    if (window == -1) return -1;
    // Called after the background and before the text, so whatever the callback draws in the
    // window lies beneath the text.
    if (g_reply_window_callback != nullptr) g_reply_window_callback(window);
    int colour = text_colour();
    if (title != nullptr) {
        win_print_text(window, title, 0, (width - text_string_width(title)) / 2, g_border_y,
                       colour);
    }
    if (text != nullptr) {
        // The text starts two line heights lower when there is a title, the same room that the
        // computed height set aside for it.
        windowPrintTextBox(window, text, width - 2 * g_border_x, height, g_border_x,
                           g_border_y + (title != nullptr ? 2 * line_height : 0), colour,
                           justification);
    }
    // dialogMessage asks for the window to be shown here; show_reply passes 0 and shows it itself.
    if (show) {
        win_show(window);
        win_refresh(window);
    }
    return window;
}

void close_reply_window() {
    // Neither 0 nor -1 stands for a window, so only positive values are removed.
    if (g_reply_window > 0) win_remove(g_reply_window);
    g_reply_window = -1;
}

bool over_window(int window) {
    Rect rect;
    if (window <= 0 || win_get_rect(window, &rect) != 0) return false;
    return mouse_hotspot_in_rect(rect.left, rect.top, rect.right, rect.bottom) != 0;
}

bool left_released_over(int window) {
    // Reacts to the release of the button, and only while the pointer is over the window.
    return (mouse_get_buttons() & kMouseLeftUp) != 0 && over_window(window);
}

void drain_input() {
    // Reads until -1, which means no input is waiting, so a leftover key or click does not act on
    // the next window.
    while (windowGetInput() != -1) {
    }
}

// The height of the option's text wrapped to the width, in its own font.
int option_height(const DialogReplyOption& option, int width) {
    int old_font = windowGetFont();
    // Both the line height and the wrapping depend on the font, so it is switched before either is
    // asked for and put back for the caller.
    windowSetFont(option.font);
    int height = text_line_height() * windowCountWrappedLines(option.text, width, 0);
    windowSetFont(old_font);
    return height;
}

void draw_option_text(int window, const DialogReplyOption& option, int width, int bottom,
                      int colour) {
    // Needs option.y, so draw_options must have laid the option out first. The line list is
    // released with the same count that the wrapping returned.
    int old_font = windowGetFont();
    windowSetFont(option.font);
    int count = 0;
    char** lines = windowWordWrap(option.text, width, 0, &count);
    int line_height = text_line_height();
    for (int i = 0; i < count; ++i) {
        windowDrawTextLine(window, lines[i], static_cast<int>(std::strlen(lines[i])), width, bottom,
                           g_border_x, option.y + i * line_height, colour, option.justification);
    }
    windowFreeWordList(lines, count);
    windowSetFont(old_font);
}

// Repaints the whole window, lays the options out from first on and returns how many fitted
// completely. It does not refresh the screen; the caller does.
int draw_options(int window, DialogReply* reply, int first, int width, int height, int colour) {
    if (!fill_with_image(window, g_option_window_setting.image, width, height)) {
        win_fill_rect(window, 0, 0, width, height,
                      g_option_colour.set ? colour_index(g_option_colour) : grey());
        if (!g_option_colour.set) win_draw_frame(window);
    }
    if (g_option_window_callback != nullptr) g_option_window_callback(window);
    int text_width = width - 2 * g_border_x;
    int y = g_border_y;
    int drawn = 0;
    // first is -1 for a reply without options and is then taken as 0.
    for (int i = first < 0 ? 0 : first; i < reply->optionCount; ++i) {
        DialogReplyOption& option = reply->options[i];
        option.y = y;
        option.height = option_height(option, text_width);
        // An option is drawn only if it fits whole above the lower border. With height 60, border
        // 7, spacing 5 and options 20, 10 and 10 high, they start at 7, 32 and 47; the first two
        // end at 27 and 42, while the third would end at 57, past the limit of 53, and is left
        // out.
        if (height - g_border_y >= y + option.height) {
            draw_option_text(window, option, text_width, height, colour);
            ++drawn;
        }
        y += option.height + g_spacing;
    }
    return drawn;
}

void redraw_option(int window, const DialogReplyOption& option, int width, int height,
                   int colour) {
    // Same limit as in draw_options: an option that was not drawn there must not appear through
    // highlighting.
    if (option.y + option.height > height - g_border_y) return;
    int text_width = width - 2 * g_border_x;
    draw_option_text(window, option, text_width, height, colour);
    // Only the option's own rectangle is refreshed, so moving the highlight does not redraw the
    // whole window.
    Rect rect{g_border_x, option.y, g_border_x + text_width, option.y + option.height};
    win_refresh_rect(window, &rect);
}

// The option under the mouse (window-relative y), or -1.
int option_at(const DialogReply* reply, int first, int height, int mouse_y) {
    // Walks the same layout as draw_options, so first must be the value last drawn with. With
    // border 7, spacing 5 and heights of 20, rows 7 to 27 are the first option, 28 to 31 the gap,
    // which gives -1, and 32 to 52 the second.
    int y = g_border_y;
    for (int i = first < 0 ? 0 : first; i < reply->optionCount; ++i) {
        int h = reply->options[i].height;
        if (y + h > height - g_border_y) return -1;
        if (y <= mouse_y && mouse_y <= y + h) return i;
        y += h + g_spacing;
    }
    return -1;
}

void show_reply(const DialogReply* reply) {
    g_reply_window = make_reply_window(reply->title, reply->text, 50, 0, reply->justification);
    if (g_reply_window > 0) {
        win_show(g_reply_window);
        win_refresh(g_reply_window);
    }
    // dialogGo hid the pointer before running, so it has to be brought back here for the player to
    // click.
    mousemgrResetMouse();
    mouseShow();
}

// The level's current reply shown until an option is chosen: its index, or -1.
int choose_option(int level_index, int first) {
    DialogLevel* level = &g_levels[level_index];
    DialogReply* reply = current_reply(level);
    int count = reply->optionCount;
    // A reply without options yields -1, and run_replies ends the dialogue on that.
    int first_visible = count > 0 ? first : -1;
    g_first_visible = first_visible;
    show_reply(reply);
    if (g_reply_window == -1) return -1;

    // One option or none needs no option window: a click on the reply itself takes the single
    // option, index 0, or ends the dialogue when there is none.
    if (count <= 1) {
        debug_printf("reply has only one option, waiting for dialog to end\n");
        int result = first_visible;
        if (g_reply_window == 0) {
            // With nothing shown there is nothing to click.
            result = -1;
        } else {
            for (;;) {
                windowGetInput();
                // Asked to stop, the game leaves the dialogue even when a quit
                // came with it: the quit alone takes the single option, and a
                // reply whose option leads back to itself would never end.
                if (game_loop_exit != 0) {
                    result = -1;
                    break;
                }
                if (g_quit) break;
                if (left_released_over(g_reply_window)) break;
            }
        }
        debug_printf("Ended\n");
        // Without this the input that closed this reply could act on the next one straight away.
        drain_input();
        close_reply_window();
        g_quit = 0;
        // Looked up again by index, because a pointer taken before the wait would be stale if the
        // replies array had grown meanwhile.
        reply = current_reply(&g_levels[level_index]);
        if (count == 1 && reply != nullptr) reply->firstVisible = first_visible;
        return result;
    }

    windowGetInput();
    debug_printf("waiting for reply to end\n");
    debug_printf("reply ended\n");

    int screen_width = windowGetScreenWidth();
    int screen_height = windowGetScreenHeight();
    int width = g_option_window_setting.width != 0 ? g_option_window_setting.width
                                                   : screen_width * 300 / 640;
    int height = g_option_window_setting.height;
    if (height == 0) {
        // Borders, gaps and wrapped texts added up: three options of 10 with border 7 and spacing
        // 5 give 14 + 10 + 30 = 54. The last option then ends at 47, exactly the limit that
        // draw_options allows.
        height = 2 * g_border_y + (count - 1) * g_spacing;
        for (int i = 0; i < count; ++i) {
            height += option_height(reply->options[i], width - 2 * g_border_x);
        }
    }
    if (height > screen_height) height = screen_height;
    int x = g_option_window_setting.x != 0 ? g_option_window_setting.x
                                           : (screen_width - width) / 2;
    int y = g_option_window_setting.y != 0 ? g_option_window_setting.y : screen_height * 320 / 480;
    // Moves the window up when it would run off the bottom: on a 480 line screen the default row
    // is 320, and a height of 200 brings it to 280.
    if (y + height > screen_height) y = screen_height - height;

    int normal = text_colour();
    int highlight = highlight_colour();
    int background = g_option_colour.set ? colour_index(g_option_colour) : grey();
    int window = create_window(x, y, width, height, background, g_option_window_setting.image);
    int result = -1;
    if (window != -1) {
        // A single button covers the whole window and reports kDialogCodeChoose; which option is
        // meant comes from the mouse position, not from the code.
        button_add(window, 0, 0, width, height, -1, -1, -1, kDialogCodeChoose, nullptr, nullptr,
                   nullptr, 0);
        int drawn = draw_options(window, reply, first_visible, width, height, normal);
        win_show(window);
        win_refresh(window);
        mousemgrResetMouse();
        mouseShow();
        int highlighted = -1;
        for (;;) {
            int code = windowGetInput();
            // Leaving this way keeps result at -1, so the dialogue stops without an option being
            // taken.
            if (g_quit || code == kEscape || game_loop_exit != 0) break;
            reply = current_reply(&g_levels[level_index]);
            if (reply == nullptr) break;
            // Worked out afresh on each pass, so a choose code counts only if the pointer is on an
            // option at that moment.
            int under = -1;
            if (!over_window(window)) {
                if (highlighted != -1) {
                    redraw_option(window, reply->options[highlighted], width, height, normal);
                    highlighted = -1;
                }
            } else {
                Rect rect;
                win_get_rect(window, &rect);
                int mouse_x = 0;
                int mouse_y = 0;
                mouse_get_position(&mouse_x, &mouse_y);
                // The mouse position is in screen coordinates; subtracting the window's top makes
                // it relative to the window, as option_at expects.
                under = option_at(reply, first_visible, height, mouse_y - rect.top);
                if (under == -1) {
                    if (highlighted != -1) {
                        redraw_option(window, reply->options[highlighted], width, height, normal);
                        highlighted = -1;
                    }
                    continue;
                }
                // Repaints only when the pointer reaches another option: the old one goes back to
                // the normal colour, then the new one is highlighted.
                if (under != highlighted) {
                    if (highlighted != -1) {
                        redraw_option(window, reply->options[highlighted], width, height, normal);
                    }
                    redraw_option(window, reply->options[under], width, height, highlight);
                    highlighted = under;
                }
            }
            if (code == kDialogCodeChoose && under != -1) {
                result = under;
            } else if (code == kDialogCodeScrollUp) {
                if (--first_visible < 0) first_visible = 0;
                drawn = draw_options(window, reply, first_visible, width, height, normal);
                win_refresh(window);
                // The redraw painted every option in the normal colour, so nothing is highlighted
                // any more and the next pass starts over.
                highlighted = -1;
            } else if (code == kDialogCodeScrollDown) {
                // Scrolls only while options remain below the last drawn one. With 5 options and 3
                // drawn, the top moves from 0 to 1 and to 2, where 3 + 2 + 1 exceeds 5 and it
                // stops.
                if (drawn + first_visible + 1 <= count) {
                    ++first_visible;
                    drawn = draw_options(window, reply, first_visible, width, height, normal);
                    win_refresh(window);
                    highlighted = -1;
                }
            }
            g_first_visible = first_visible;
            if (result != -1) {
                // Empties the waiting input before the windows close, but gives up as soon as a
                // quit is requested.
                while (!g_quit && windowGetInput() != -1) {
                }
                break;
            }
        }
    }
    close_reply_window();
    if (window != -1) win_remove(window);
    g_quit = 0;
    reply = current_reply(&g_levels[level_index]);
    // Remembers the scroll position in the reply, so coming back to it shows the same options.
    if (reply != nullptr) reply->firstVisible = first_visible;
    g_first_visible = first_visible;
    drain_input();
    return result;
}

int show_current_reply(int level_index) {
    DialogReply* reply = current_reply(&g_levels[level_index]);
    if (reply == nullptr) return -1;
    int old_font = windowGetFont();
    // The reply's own font is in force while its window is measured and drawn; the caller's font
    // is restored afterwards.
    windowSetFont(reply->font);
    int result = choose_option(level_index, reply->firstVisible);
    windowSetFont(old_font);
    return result;
}

// 0 when the dialogue goes on, 1 when it stops.
int do_option(int level_index, int index) {
    DialogLevel* level = &g_levels[level_index];
    DialogReply* reply = current_reply(level);
    if (reply == nullptr || index < 0 || index >= reply->optionCount) return 1;
    // A copy, because the callback or a procedure may add options or replies and so move the
    // arrays this entry lives in. Its strings still belong to the level.
    DialogReplyOption option = reply->options[index];
    if (g_option_callback != nullptr) g_option_callback(reply->name, index, option.value);
    level = &g_levels[level_index];
    if (option.kind == kDialogOptionProc) {
        if (level->owner == nullptr) return 1;
        int before = level->current;
        // While depth is above 1 dialogGo refuses to run this level again. A procedure can still
        // hold a dialogue of its own by calling dialogStart, since the new level begins with depth
        // 1.
        ++level->depth;
        executeProcedure(level->owner, option.procedure);
        level = &g_levels[level_index];
        --level->depth;
        // The procedure continues the dialogue by choosing another reply. If current is 2 before
        // and 4 after, the result is 0; if it is still 2, the dialogue ends.
        return level->current == before ? 1 : 0;
    }
    if (option.kind == kDialogOptionGoto) {
        // A goto option without a reply name is the plain way to end a dialogue; an unknown name
        // ends it too.
        if (option.replyName == nullptr) return 1;
        int target = find_reply(level, option.replyName);
        if (target == -1) return 1;
        // Unlike a procedure option, a goto may lead back to the same reply, which is then shown
        // again.
        level->current = target;
        return 0;
    }
    return 1;
}

int run_replies(int level_index) {
    ++g_running;
    int result = -1;
    // The level may have been ended by an option's procedure; the stack is then lower than
    // level_index and there is nothing left to show.
    while (g_level >= level_index) {
        int choice = show_current_reply(level_index);
        if (choice == -1) {
            result = -1;
            break;
        }
        result = do_option(level_index, choice);
        if (result == 1) break;
        if (game_loop_exit != 0) {
            result = -1;
            break;
        }
    }
    --g_running;
    return result;
}

void set_window(WindowSetting* setting, int x, int y, int width, int height, const char* image) {
    // Copied before the old name is released, so the caller may pass the stored name itself.
    char* name = copy(image);
    release(&setting->image);
    *setting = WindowSetting{x, y, width, height, name};
}

void set_scroll(ScrollSetup* setup, int x, int y, char* image1, char* image2, char* image3,
                char* image4, int value) {
    // Takes the strings over without copying them: they must come from the checked allocator, and
    // the caller must not free them. Passing NULLs just frees the old ones.
    for (char*& image : setup->images) release(&image);
    *setup = ScrollSetup{x, y, {image1, image2, image3, image4}, value};
}

}  // namespace

// ---- Building

int dialogStart(Program* program) {
    // Returns 1 when all kDialogMaxLevels slots are taken, leaving the stack as it was.
    if (g_level + 1 >= kDialogMaxLevels) return 1;
    DialogLevel& level = g_levels[++g_level];
    level = DialogLevel{};
    level.owner = program;
    level.building = -1;
    level.current = -1;
    level.spare = 1;
    level.depth = 1;
    g_first_visible = 0;
    g_exit_reply = 0;
    return 0;
}

int dialogReply(const char* name, const char* text) {
    DialogLevel* level = top_level();
    if (level == nullptr) return 1;
    // Growing the array may move every reply, so pointers into it from before this call are stale.
    level->replies = static_cast<DialogReply*>(checkedRealloc(
        level->replies, sizeof(DialogReply) * size_t(level->replyCount + 1), kSource, __LINE__));
    int index = level->replyCount++;
    DialogReply& reply = level->replies[index];
    reply.title = copy(g_title);
    reply.name = copy(name);
    reply.text = copy(text);
    reply.options = nullptr;
    reply.firstVisible = 0;
    reply.optionCount = 0;
    reply.font = static_cast<uint16_t>(windowGetFont());
    reply.justification = static_cast<uint16_t>(g_reply_justification);
    level->building = index;
    // An unnamed reply becomes the one to show first; a later unnamed one replaces it. When all
    // replies are named, the script has to pick the start with a goto or pass a start point to
    // dialogGo.
    if (name == nullptr) level->current = index;
    return 0;
}

int dialogOption(const char* text, const char* reply_name) {
    return add_option(text, kDialogOptionGoto, 0, reply_name, 0);
}

// The value plays no part in the choice; it is only handed to the option callback.
int dialogOptionGotoValue(const char* text, const char* reply_name, int value) {
    return add_option(text, kDialogOptionGoto, 0, reply_name, value);
}

int dialogOptionProc(const char* text, int procedure) {
    return add_option(text, kDialogOptionProc, procedure, nullptr, 0);
}

int dialogOptionProcValue(const char* text, int procedure, int value) {
    return add_option(text, kDialogOptionProc, procedure, nullptr, value);
}

int dialogGotoFirstReply() {
    DialogLevel* level = top_level();
    if (level == nullptr) return 1;
    // Accepted even while the level has no replies: current_reply checks the range and finds
    // nothing until one is added.
    level->current = 0;
    return 0;
}

int dialogGotoReply(const char* name) {
    DialogLevel* level = top_level();
    if (level == nullptr) return 1;
    if (name == nullptr) {
        level->current = 0;
        return 0;
    }
    int index = find_reply(level, name);
    // An unknown name leaves the current reply unchanged.
    if (index == -1) return 1;
    level->current = index;
    return 0;
}

int dialogRestart() {
    DialogReply* reply = current_reply(top_level());
    if (reply == nullptr) return 1;
    // Only scrolls the current reply back to its first option; it does not go to another reply.
    reply->firstVisible = 0;
    return 0;
}

int dialogSetTitle(const char* title) {
    // Copied before the old title is released, so passing the stored title is harmless. NULL
    // clears the title for replies added later.
    char* text = copy(title);
    release(&g_title);
    g_title = text;
    return 0;
}

// ---- Running

int dialogGo(int start) {
    DialogLevel* level = top_level();
    if (level == nullptr) return -1;
    int was_hidden = mouse_is_hidden();
    mouseHide();
    int result;
    // The top level is already running and one of its option procedures is calling, so the call is
    // turned down and the level is left alone.
    if (level->depth != 1) {
        win_debug_print("Error, can't call sayEnd inside of option target procedure");
        result = -1;
    } else {
        int level_index = g_level;
        bool refused = false;
        if (start != -1) {
            // Same packing as dialogGetExitPoint: 131075 means reply 2 with option 3 on top. With
            // -1 the current reply is used as it stands.
            int reply_index = start >> 16;
            int option_index = start & 0xFFFF;
            if (reply_index < 0 || reply_index >= level->replyCount) {
                refused = true;
            } else {
                DialogReply& reply = level->replies[reply_index];
                // For a reply without options the option half is not checked, since choose_option
                // ignores it there.
                if (reply.optionCount > 0 && option_index >= reply.optionCount) refused = true;
                if (!refused) {
                    level->current = reply_index;
                    reply.firstVisible = option_index;
                }
            }
        }
        if (refused) {
            // A refused start still uses up the level, so the script has to build it again before
            // another try.
            dialogEndLevel();
            result = -1;
        } else {
            result = run_replies(level_index);
            // A level an option left open above this one goes with it.
            int ended = 0;
            while (g_level >= level_index) ended = dialogEndLevel();
            if (ended != 0) result = -1;
        }
    }
    if (was_hidden) mouseHide();
    return result;
}

int dialogQuit() {
    if (g_running > 0) {
        // A running dialogue is only flagged, since its loops still use the level; choose_option
        // sees the flag and leaves in order. With nothing running, the top level is ended at once.
        g_quit = 1;
    } else {
        dialogEndLevel();
    }
    return 0;
}

int dialogEndLevel() {
    DialogLevel* level = top_level();
    if (level == nullptr) return -1;
    // The exit point must be saved before free_level clears the level.
    g_exit_reply = level->current;
    g_exit_option = g_first_visible;
    free_level(level);
    // The title goes with the level, so the next dialogue sets its own.
    release(&g_title);
    --g_level;
    return 0;
}

// The reply index goes in the upper 16 bits and the top option in the lower: reply 2 and option 3
// give 131075, which dialogGo accepts as its start.
int dialogGetExitPoint() { return (g_exit_reply << 16) + g_exit_option; }

int dialogGetCurrentLevel() { return g_level; }

// -1 without any level, 0 while one is being built, and the number of nested runs while dialogues
// play.
int dialogGetState() { return g_level == -1 ? -1 : g_running; }

// Shows a centred message until it is clicked, the game stops or the timeout passes. It needs no
// level and returns 0 even when no window could be made.
int dialogMessage(const char* title, const char* text, int timeout) {
    win_set_buffering(1);
    int window = make_reply_window(title, text, -1, 1, g_reply_justification);
    if (window > 0) {
        unsigned start = timer_get_ticks() / 1000;
        for (;;) {
            windowGetInput();
            if (game_loop_exit != 0) break;
            // Time is counted in whole units of 1000 ticks, and the difference must exceed the
            // timeout: with 3 the message closes once it reaches 4. A timeout of 0 waits for the
            // click.
            if (timeout != 0 && timer_get_ticks() / 1000 - start > unsigned(timeout)) {
                windowGetInput();
                break;
            }
            if (left_released_over(window)) {
                drain_input();
                break;
            }
        }
        win_remove(window);
    }
    win_set_buffering(0);
    return 0;
}

// ---- Settings

int dialogSetReplyWindow(int x, int y, int width, int height, const char* image) {
    set_window(&g_reply_window_setting, x, y, width, height, image);
    return 0;
}

int dialogSetOptionWindow(int x, int y, int width, int height, const char* image) {
    set_window(&g_option_window_setting, x, y, width, height, image);
    return 0;
}

int dialogSetReplyColor(float r, float g, float b) {
    set_colour(&g_reply_colour, r, g, b);
    return 0;
}

int dialogSetOptionColor(float r, float g, float b) {
    set_colour(&g_option_colour, r, g, b);
    return 0;
}

int dialogSetBorder(int x, int y) {
    g_border_x = x;
    g_border_y = y;
    return 0;
}

int dialogSetSpacing(int spacing) {
    g_spacing = spacing;
    return 0;
}

int dialogSetOptionFlags(int flags) {
    // Applies to options added from now on, as each one stores the value when it is created. This
    // setter returns 1, where its neighbours return 0.
    g_option_justification = flags;
    return 1;
}

void dialogSetCallback(DialogOptionCallback callback) { g_option_callback = callback; }

void dialogSetWindowCallbacks(DialogWindowCallback reply, DialogWindowCallback option) {
    g_reply_window_callback = reply;
    g_option_window_callback = option;
}

// Ownership of the four image names passes to this module, as with dialogSetScrollDown; they are
// freed on the next call or by dialogClose.
int dialogSetScrollUp(int x, int y, char* image1, char* image2, char* image3, char* image4,
                      int value) {
    set_scroll(&g_scroll_up, x, y, image1, image2, image3, image4, value);
    return 0;
}

int dialogSetScrollDown(int x, int y, char* image1, char* image2, char* image3, char* image4,
                        int value) {
    set_scroll(&g_scroll_down, x, y, image1, image2, image3, image4, value);
    return 0;
}

int dialogToggleOption(int bits) {
    // Clears the bits only if all of them are set, otherwise sets them all: from 2, toggling 3
    // gives 3, and toggling 3 again gives 0.
    if ((g_options_word & bits) == bits) {
        g_options_word &= ~bits;
    } else {
        g_options_word |= bits;
    }
    return g_options_word;
}

int dialogGetOptions() { return g_options_word; }

// Finds where to break a line: drops characters from the end until the rest fits the width, then
// steps back to the given character. For "one two three" at 6 per character and width 50, 8
// characters fit and the space at 7 is returned. The result is 0 when the character does not
// occur.
int dialogFindBreak(const char* text, int character, int width) {
    if (text == nullptr) return 0;
    int position = static_cast<int>(std::strlen(text));
    int spacing = text_letter_spacing();
    int total = 0;
    for (int i = 0; i < position; ++i) total += text_glyph_width(text[i]) + spacing;
    while (position > 0 && total > width) {
        --position;
        total -= text_glyph_width(text[position]) + spacing;
    }
    while (position > 0 && text[position] != character) --position;
    return position;
}

char** dialogWordWrap(const char* text, int width, int* count, int* count2) {
    char** lines = windowWordWrap(text, width, 0, count);
    *count2 = *count;
    return lines;
}

// Must run before dialogues are built: without the callback, a level would keep pointing to its
// program after that was deleted.
void dialogInit() { intlibRegisterProgramDeleteCallback(forget_program); }

// Levels are popped through dialogEndLevel so that their strings are freed, and the settings
// return to their starting values. The exit point is cleared last, because ending the levels
// writes to it.
void dialogClose() {
    while (g_level >= 0) dialogEndLevel();
    release(&g_title);
    release(&g_reply_window_setting.image);
    release(&g_option_window_setting.image);
    set_scroll(&g_scroll_up, 0, 0, nullptr, nullptr, nullptr, nullptr, 0);
    set_scroll(&g_scroll_down, 0, 0, nullptr, nullptr, nullptr, nullptr, 0);
    // The image names were released above, so overwriting the whole struct loses no memory.
    g_reply_window_setting = WindowSetting{};
    g_option_window_setting = WindowSetting{};
    g_reply_colour = DialogColour{};
    g_option_colour = DialogColour{};
    g_border_x = 7;
    g_border_y = 7;
    g_spacing = 5;
    g_reply_justification = 0;
    g_option_justification = 0;
    g_option_callback = nullptr;
    g_reply_window_callback = nullptr;
    g_option_window_callback = nullptr;
    g_options_word = 2;
    g_running = 0;
    g_quit = 0;
    g_exit_reply = 0;
    g_exit_option = 0;
}
