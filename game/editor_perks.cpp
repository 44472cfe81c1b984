// The character editor's perk choice dialog, with the extra tag and the trait
// exchange that two perks lead into, and the karma and reputation tables the
// sheet's karma folder is drawn from.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/critter.h"
#include "game/editor.h"
#include "game/editor_internal.h"
#include "game/game.h"
#include "game/graph.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/strparse.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

// Perks with a follow-up once taken: the first two open a second list, the other two raise a
// number at once. They also index perk_ranks_at_entry, so they must agree with the numbering that
// perk_rank uses.
constexpr int kPerkTag = 51;
constexpr int kPerkExchange = 52;
constexpr int kPerkLife = 28;
constexpr int kPerkSkillPoints = 18;

// A decimal field, clamped to int32: an optional sign, then digits up to
// the first other character.
int32_t table_field(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    // Steps past either sign but records just the minus. Digits must follow at once: "- 5" stops
    // at the space and gives 0.
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Holds the magnitude at 2147483648, one past INT32_MAX, so value * 10 stays far inside
        // long long however many digits come, while -2147483648 remains reachable. The final clamp
        // turns "3000000000" into 2147483647.
        if (value > static_cast<long long>(INT32_MAX) + 1) value = static_cast<long long>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Every row of the table with at least count fields, each row's first count.
int read_rows(const char* path, int count, std::vector<std::vector<int32_t>>* rows) {
    XFile* file = db_fopen(path, "rt");
    // Failing to open is the one error reported; a table with no usable rows still returns 0 and
    // adds nothing.
    if (file == nullptr) return -1;
    char line[kStrTableLineMax + 1];
    while (strReadTableLine(file, line) == 1) {
        // Room for eight fields, so count must not exceed 8.
        char* fields[8];
        if (strSplitTableFields(line, fields, 8) < count) continue;
        std::vector<int32_t> row;
        for (int i = 0; i < count; ++i) row.push_back(table_field(fields[i]));
        rows->push_back(std::move(row));
    }
    db_fclose(file);
    return 0;
}

}  // namespace

// Clears first, so a failed load leaves an empty table instead of the previous one. Rows end up by
// rising variable number, the order editor_draw_karma_folder shows them in, and rows sharing a
// variable keep their file order.
int editor_load_karma_table(const char* path) {
    g_edit.karma.clear();
    std::vector<std::vector<int32_t>> rows;
    if (read_rows(path, 4, &rows) != 0) return -1;
    for (const auto& row : rows) g_edit.karma.push_back({row[0], row[1], row[2], row[3]});
    std::stable_sort(g_edit.karma.begin(), g_edit.karma.end(),
                     [](const KarmaVarEntry& a, const KarmaVarEntry& b) { return a.global_var < b.global_var; });
    return 0;
}

// The falling threshold order is what editor_karma_title relies on; sorting any other way would
// make it return the wrong title.
int editor_load_rep_table(const char* path) {
    g_edit.titles.clear();
    std::vector<std::vector<int32_t>> rows;
    if (read_rows(path, 2, &rows) != 0) return -1;
    for (const auto& row : rows) g_edit.titles.push_back({row[0], row[1]});
    std::stable_sort(g_edit.titles.begin(), g_edit.titles.end(),
                     [](const GenRepEntry& a, const GenRepEntry& b) { return a.threshold > b.threshold; });
    return 0;
}

int CharEditLoadKarmaTable() { return editor_load_karma_table("data\\karmavar.txt"); }
int CharEditLoadRepTable() { return editor_load_rep_table("data\\genrep.txt"); }
// Swapping with an empty temporary gives the storage back, where clear would keep the capacity.
void CharEditFreeKarmaTable() { std::vector<KarmaVarEntry>().swap(g_edit.karma); }
void CharEditFreeRepTable() { std::vector<GenRepEntry>().swap(g_edit.titles); }

// Takes the first threshold at or below value, which is the highest one reached because the table
// falls. With rows at 500, 100 and 0, a value of 250 gets the name of the 100 row. An empty table,
// or a value under the lowest row, gives -1.
int editor_karma_title(int value) {
    for (const GenRepEntry& entry : g_edit.titles) {
        if (entry.threshold <= value) return entry.name;
    }
    return -1;
}

// Lower bounds are inclusive and tried from the top: 15 to 29 gives 2001, 0 alone gives 2003, and
// -16 misses -15 but passes -30, giving 2005. The INT_MIN row catches the rest, so it has to stay
// last. art may be null when just the word is wanted.
int editor_reputation_word(int value, int* art) {
    struct Word {
        int low, message, art;
    };
    static const Word kWords[] = {{30, 2000, 135}, {15, 2001, 137},  {1, 2002, 137},       {0, 2003, 141},
                                  {-15, 2004, 153}, {-30, 2005, 153}, {INT_MIN, 2006, 150}};
    for (const Word& word : kWords) {
        if (value >= word.low) {
            if (art != nullptr) *art = word.art;
            return word.message;
        }
    }
    return 2006;
}

// Adds the karma rows, then the towns, then the addictions. Whenever editor_folder_row returns
// true for a row, that row's picture and texts become the card.
void editor_draw_karma_folder() {
    char text[160];
    for (const KarmaVarEntry& entry : g_edit.karma) {
        if (entry.global_var == 0) {
            const int value = game_get_global_var(0);
            const int title = editor_karma_title(value);
            // A value below the lowest threshold has no title, and its row is left out altogether.
            if (title == -1) continue;
            std::snprintf(text, sizeof text, "%s: %d (%s)", editor_text(125) != nullptr ? editor_text(125) : "", value,
                          editor_text(title) != nullptr ? editor_text(title) : "");
            if (editor_folder_row(text)) editor_set_card(entry.art, editor_text(125), editor_text(entry.description));
        } else if (game_get_global_var(entry.global_var) != 0) {
            if (editor_folder_row(editor_text(entry.name))) {
                editor_set_card(entry.art, editor_text(entry.name), editor_text(entry.description));
            }
        }
    }
    bool heading = false;
    for (const TownReputation& town : kEditTowns) {
        if (wmAreaIsKnown(town.area) == 0) continue;
        if (!heading) {
            // The row count less the folder's first row is the position the heading is about to
            // take. It is compared before the heading is drawn, so a selected heading gets a card
            // of its own.
            if (g_edit.folder_row_count - g_edit.folder_first[kEditFolderKarma] == g_edit.folder_selected) {
                editor_set_card(48, editor_text(4000), editor_text(4100));
            }
            editor_folder_heading(editor_text(4000));
            heading = true;
        }
        // Zeroed so that the name reads as an empty string if nothing is written to it.
        char area[40] = {};
        wmAreaName(town.area, area);
        int art = 0;
        const int word = editor_reputation_word(game_get_global_var(town.global_var), &art);
        std::snprintf(text, sizeof text, "%s: %s", area, editor_text(word) != nullptr ? editor_text(word) : "");
        // The description sits 100 above the word's message: 2003 goes with 2103.
        if (editor_folder_row(text)) editor_set_card(art, editor_text(word), editor_text(word + 100));
    }
    heading = false;
    // Message numbers run parallel to kEditAddictions: entry 2 is named by 1006 and described by
    // 1106. The heading waits for the first nonzero variable, so a character without addictions
    // gets none.
    for (int i = 0; i < 8; ++i) {
        if (game_get_global_var(kEditAddictions[i].global_var) == 0) continue;
        if (!heading) {
            if (g_edit.folder_row_count - g_edit.folder_first[kEditFolderKarma] == g_edit.folder_selected) {
                editor_set_card(53, editor_text(4001), editor_text(4101));
            }
            editor_folder_heading(editor_text(4001));
            heading = true;
        }
        if (editor_folder_row(editor_text(1004 + i))) {
            editor_set_card(kEditAddictions[i].art, editor_text(1004 + i), editor_text(1104 + i));
        }
    }
}

// ---- the perk dialog

namespace {

constexpr int kDialogX = 33;
constexpr int kDialogY = 91;
constexpr int kDialogWidth = 573;
constexpr int kDialogHeight = 230;
// Rows shown at once, and also the number of steps that a page key takes.
constexpr int kListRows = 11;
constexpr int kFontNormal = 101;
constexpr int kFontLarge = 104;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyHome = 327;
constexpr int kKeyUp = 328;
constexpr int kKeyPageUp = 329;
constexpr int kKeyEnd = 335;
constexpr int kKeyDown = 336;
constexpr int kKeyPageDown = 337;
// A second press on the same entry chooses it if it comes within this time.
constexpr unsigned int kPressMemoryMs = 700;

enum ListKind { kListPerks, kListSkills, kListTraits };

// The number travels with the name through sorting, so run_list can return it whatever row the
// entry lands on.
struct ListEntry {
    int number;
    std::string name;
};

// State shared by the drawing and input helpers, reset whenever the dialog opens. The selected
// entry is first + cursor, with first the top visible entry and cursor the row on screen.
// background is usable just while background_handle is locked, and buffer while the window exists.
// The card fields remember the last card drawn.
struct PerkDialog {
    int window = -1;
    unsigned char* buffer = nullptr;
    CacheEntry* background_handle = nullptr;
    unsigned char* background = nullptr;
    int background_width = 0;
    int background_height = 0;
    int first = 0;
    int cursor = 0;
    int card_art = -1;
    std::string card_title;
    bool card_shown = false;
};
PerkDialog g_dialog;

// Draws in whatever font is current, so callers set the font first. A line that would cross the
// bottom edge is dropped whole, and a width of 0 means up to the right edge.
void dialog_text(int x, int y, const char* text, int colour, int width = 0) {
    if (text == nullptr || g_dialog.buffer == nullptr || x < 0 || y < 0 || y + text_line_height() > kDialogHeight) return;
    const int room = width > 0 ? std::min(width, kDialogWidth - x) : kDialogWidth - x;
    text_draw_string(g_dialog.buffer + y * kDialogWidth + x, text, room, kDialogWidth, colour);
}

// Erases by copying the same rectangle back from the background art, cut to both the art and the
// window so neither is overrun.
void dialog_restore(int x, int y, int width, int height) {
    if (g_dialog.background == nullptr) return;
    width = std::min({width, g_dialog.background_width - x, kDialogWidth - x});
    height = std::min({height, g_dialog.background_height - y, kDialogHeight - y});
    if (width <= 0 || height <= 0) return;
    buf_copy(g_dialog.background + y * g_dialog.background_width + x, width, height, g_dialog.background_width,
             g_dialog.buffer + y * kDialogWidth + x, kDialogWidth);
}

void card_of(ListKind kind, int number, int* art, const char** title, const char** text) {
    if (kind == kListPerks) {
        *art = perk_picture(number);
        *title = perk_name(number);
        *text = perk_description(number);
    } else if (kind == kListSkills) {
        *art = skill_picture(number);
        *title = skill_name(number);
        *text = skill_description(number);
    } else {
        *art = trait_picture(number);
        *title = trait_name(number);
        *text = trait_description(number);
    }
}

// Redraws the right half for one entry: picture first, since its left edge decides how wide the
// description may run, then title, rank, rule lines and wrapped text.
void draw_dialog_card(ListKind kind, int number) {
    int art = -1;
    const char* title = nullptr;
    const char* text = nullptr;
    card_of(kind, number, &art, &title, &text);
    const std::string title_text = title != nullptr ? title : "";
    // The sound marks a change of card, so the first card and a redraw of the same one are silent.
    // The title is kept as a copy for this comparison.
    if (g_dialog.card_shown && (art != g_dialog.card_art || title_text != g_dialog.card_title)) {
        gsound_play_sfx_file("isdxxxx1");
    }
    g_dialog.card_shown = true;
    g_dialog.card_art = art;
    g_dialog.card_title = title_text;
    dialog_restore(270, 20, 290, 200);
    int edge = -1;
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* data = art_lock_frame_data_and_size(art_id(kArtTypeSkilldex, art, 0, 0, 0), &handle, &width, &height);
    if (data != nullptr) {
        const int w = std::min(width, kDialogWidth - 413);
        const int h = std::min(height, kDialogHeight - 64);
        if (w > 0 && h > 0) buf_copy(data, w, h, width, g_dialog.buffer + 64 * kDialogWidth + 413, kDialogWidth);
        // Finds the leftmost dark pixel within the first 150 columns, over all rows of the
        // picture. With no dark pixel, edge stays at the searched width.
        edge = std::min(width, 150);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < std::min(width, 150); ++x) {
                if (graph_color_intensity(data[y * width + x]) < 2) {
                    edge = std::min(edge, x);
                    break;
                }
            }
        }
        art_unlock(handle);
    }
    text_set_font(kFontLarge);
    const int colour = editor_colour(kEditColourTitle);
    const int title_height = text_line_height();
    dialog_text(280, 27, title, colour, 265);
    // Measured while the large font is still set; after the switch below, the width would be that
    // of the small font.
    int rank_x = 280 + text_string_width(title_text.c_str()) + 8;
    text_set_font(kFontNormal);
    if (kind == kListPerks && obj_dude != nullptr && perk_rank(obj_dude, number) > 0) {
        char rank[16];
        std::snprintf(rank, sizeof rank, "(%d)", perk_rank(obj_dude, number));
        // Lines up the bottoms of the two fonts: with a 20-pixel title and 10-pixel text, the rank
        // is drawn at y 37.
        dialog_text(rank_x, 27 + title_height - text_line_height(), rank, colour);
    }
    buf_draw_line(g_dialog.buffer, kDialogWidth, 280, 27 + title_height, 545, 27 + title_height, colour);
    buf_draw_line(g_dialog.buffer, kDialogWidth, 280, 28 + title_height, 545, 28 + title_height, colour);
    // Text starts at x 280 and the picture at 413, which leaves 133 pixels. A picture with a blank
    // left margin lends some of it: an edge of 20 gives 145, so lines end at 425, 8 pixels short
    // of the dark part at 433. Without a picture, edge is -1 and the width is 133.
    const int wrap = edge < 8 ? 133 : edge + 125;
    const std::string description = text != nullptr ? text : "";
    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    if (word_wrap(description.c_str(), wrap, offsets, &count) == -1) return;
    int y = 70;
    // Each line lies between two neighbouring offsets, so count offsets make count - 1 lines.
    // Lines that would pass 4 pixels above the bottom are not drawn.
    for (int i = 0; i + 1 < count && y + text_line_height() <= kDialogHeight - 4; ++i) {
        std::string line = description.substr(offsets[i], offsets[i + 1] - offsets[i]);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
        dialog_text(280, y, line.c_str(), editor_colour(kEditColourNormal));
        y += text_line_height() + 1;
    }
}

// Repaints the whole list and the card of the selected entry, then refreshes the window. An empty
// list shows just its title and leaves the card area alone.
void draw_list(ListKind kind, const std::vector<ListEntry>& entries, int title) {
    text_set_font(kFontNormal);
    dialog_restore(40, 8, 220, 168);
    text_set_font(kFontLarge);
    dialog_text(45, 12, editor_text(title), editor_colour(kEditColourTitle));
    text_set_font(kFontNormal);
    // run_list turns a mouse position back into a row with this same step and the same top of 43,
    // so the two places must change together.
    const int step = text_line_height() + 2;
    for (int row = 0; row < kListRows && g_dialog.first + row < static_cast<int>(entries.size()); ++row) {
        const ListEntry& entry = entries[size_t(g_dialog.first + row)];
        const int colour = editor_colour(row == g_dialog.cursor ? kEditColourHighlight : kEditColourNormal);
        // The name is held to 160 pixels and so ends by x 205, clear of the rank at 207.
        dialog_text(45, 43 + row * step, entry.name.c_str(), colour, 160);
        if (kind == kListPerks && obj_dude != nullptr && perk_rank(obj_dude, entry.number) > 0) {
            char rank[16];
            std::snprintf(rank, sizeof rank, "(%d)", perk_rank(obj_dude, entry.number));
            dialog_text(207, 43 + row * step, rank, colour);
        }
    }
    if (!entries.empty()) {
        draw_dialog_card(kind, entries[size_t(std::min<int>(g_dialog.first + g_dialog.cursor, int(entries.size()) - 1))].number);
    }
    win_refresh(g_dialog.window);
}

// Scrolls before it moves the cursor. Either way first + cursor drops by one, until it reaches 0.
void list_up(int count) {
    if (g_dialog.first > 0) --g_dialog.first;
    else if (g_dialog.cursor > 0) --g_dialog.cursor;
    (void)count;
}

// Scrolls until the last page shows, then walks the cursor down it. With 15 entries, four calls
// bring first to 4 and ten more bring the cursor to 10, entry 14; further calls do nothing. A list
// that fits on one page moves just the cursor.
void list_down(int count) {
    if (count > kListRows) {
        if (g_dialog.first + kListRows < count) ++g_dialog.first;
        else if (g_dialog.cursor + g_dialog.first + 1 < count && g_dialog.cursor + 1 < kListRows) ++g_dialog.cursor;
    } else if (g_dialog.cursor + 1 < count) {
        ++g_dialog.cursor;
    }
}

// A held arrow button: a step at once, one per frame of 41 ms once more than
// 14.4 frames have passed, then faster, until the button's release.
void hold_arrow(ListKind kind, const std::vector<ListEntry>& entries, int title, bool up) {
    const int count = static_cast<int>(entries.size());
    // The arrow buttons send 572 and 573 when pressed and these codes when let go.
    const int release = up ? 574 : 575;
    auto step = [&] {
        if (up) list_up(count);
        else list_down(count);
        draw_list(kind, entries, title);
    };
    step();
    int frames = 0;
    // Steps per second: the first repeats are 200 ms apart, and each step raises the rate by one
    // up to 24, about 41 ms.
    int rate = 5;
    unsigned int last = timer_get_ticks();
    for (;;) {
        const unsigned int start = timer_get_ticks();
        // Other events read here are dropped while the button is held.
        if (input_get_event() == release || game_loop_exit != 0) return;
        // frames is whole, so this first holds at 15, about 615 ms after the press. By then last
        // is already more than 200 ms old, and the first repeat follows at once.
        if (frames > 14.4) {
            if (timer_elapsed_since(last) >= static_cast<unsigned int>(1000 / rate)) {
                step();
                last = timer_get_ticks();
                rate = std::min(rate + 1, 24);
            }
        } else {
            ++frames;
        }
        // Pads each pass to 41 ms, which is what makes frames a measure of time.
        while (timer_elapsed_since(start) < 41) {
            if (game_loop_exit != 0) return;
        }
    }
}

// The list loop: 1 with *chosen the entry's number, or 0 when cancelled.
int run_list(ListKind kind, const std::vector<ListEntry>& entries, int title, int* chosen) {
    g_dialog.first = 0;
    g_dialog.cursor = 0;
    const int count = static_cast<int>(entries.size());
    int last_pressed = -1;
    unsigned int pressed_at = timer_get_ticks();
    draw_list(kind, entries, title);
    for (;;) {
        const int code = input_get_event();
        // Checked before idle passes are skipped, so an old press expires even when no input
        // arrives.
        if (last_pressed != -1 && timer_elapsed_since(pressed_at) >= kPressMemoryMs) last_pressed = -1;
        if (code == -1) continue;
        if (code == 500 || code == kKeyEnter) {
            if (code == kKeyEnter) gsound_play_sfx_file("ib1p1xx1");
            const int at = g_dialog.first + g_dialog.cursor;
            // Accepting an empty list counts as cancelling, so *chosen is written just when 1 is
            // returned.
            if (at >= count) return 0;
            *chosen = entries[size_t(at)].number;
            return 1;
        }
        if (code == 502 || code == kKeyEsc || game_loop_exit != 0) return 0;
        if (code == 501) {
            int x = 0;
            int y = 0;
            mouse_get_position(&x, &y);
            // Row height depends on the font, and drawing the card may have left another one set.
            text_set_font(kFontNormal);
            // The mouse is in screen coordinates, hence the dialog's own y. With 10-pixel text the
            // step is 12, so a press at y 160 is 26 below the first row and hits row 2. A press
            // under the last entry is pulled up to that entry.
            int row = (y - (kDialogY + 43)) / (text_line_height() + 2);
            row = std::max(0, std::min(row, count - 1 - g_dialog.first));
            row = std::max(0, row);
            g_dialog.cursor = row;
            const int at = g_dialog.first + row;
            // Compares entry indexes, not rows. Scrolling also clears last_pressed, so presses on
            // either side of a scroll never pair up.
            if (at == last_pressed && at < count) {
                gsound_play_sfx_file("ib1p1xx1");
                *chosen = entries[size_t(at)].number;
                return 1;
            }
            last_pressed = at;
            pressed_at = timer_get_ticks();
        } else if (code == kKeyUp || code == kKeyDown) {
            last_pressed = -1;
            if (code == kKeyUp) list_up(count);
            else list_down(count);
        } else if (code == 572 || code == 573) {
            last_pressed = -1;
            hold_arrow(kind, entries, title, code == 572);
        } else if (code == kKeyPageUp || code == kKeyPageDown) {
            last_pressed = -1;
            // A page is 11 single steps, so near the end it turns from scrolling into cursor
            // movement: from the top of 15 entries it scrolls 4 and moves the cursor 7, reaching
            // entry 11.
            for (int i = 0; i < kListRows; ++i) {
                if (code == kKeyPageUp) list_up(count);
                else list_down(count);
            }
        } else if (code == kKeyHome) {
            last_pressed = -1;
            g_dialog.first = 0;
            g_dialog.cursor = 0;
        } else if (code == kKeyEnd) {
            last_pressed = -1;
            // Shows the last full page with its bottom row selected: 15 entries give first 4 and
            // cursor 10.
            if (count > kListRows) {
                g_dialog.first = count - kListRows;
                g_dialog.cursor = kListRows - 1;
            } else {
                g_dialog.first = 0;
                g_dialog.cursor = std::max(0, count - 1);
            }
        } else {
            continue;
        }
        draw_list(kind, entries, title);
    }
}

// Plain byte order, so capitals come before small letters; equal names keep the order they were
// added in.
void sort_by_name(std::vector<ListEntry>* entries) {
    std::stable_sort(entries->begin(), entries->end(),
                     [](const ListEntry& a, const ListEntry& b) { return a.name < b.name; });
}

// The fourth tag: 1 chosen, 0 cancelled (the tags as the editor found them).
int tag_choice() {
    std::vector<ListEntry> entries;
    for (int skill = 0; skill < kEditSkillCount; ++skill) {
        bool tagged = false;
        // Skills already tagged are left out, so the same skill can't fill two slots.
        for (int tag : g_edit.tags) tagged = tagged || tag == skill;
        if (!tagged) entries.push_back({skill, skill_name(skill) != nullptr ? skill_name(skill) : ""});
    }
    sort_by_name(&entries);
    int chosen = -1;
    if (run_list(kListSkills, entries, 155, &chosen) == 1) {
        // The new tag goes into the last slot, and skill_tagged_set then passes the whole set on
        // to the skill code.
        g_edit.tags[kEditTagSlots - 1] = chosen;
        skill_tagged_set(g_edit.tags, kEditTagSlots);
        return 1;
    }
    // Copies every slot from the backup, not just the last, and passes the set on again so that
    // the editor and the skill code agree.
    std::copy(g_edit.backup.tags, g_edit.backup.tags + kEditTagSlots, g_edit.tags);
    skill_tagged_set(g_edit.tags, kEditTagSlots);
    return 0;
}

// The trait exchange: 1 done, 0 cancelled (the traits as the editor found them).
int trait_exchange() {
    int chosen = -1;
    // With no trait held there is nothing to give up, and the first list is skipped.
    const bool had = g_edit.traits[0] != -1 || g_edit.traits[1] != -1;
    bool ok = true;
    bool kept = false;
    if (had) {
        std::vector<ListEntry> held;
        for (int trait : g_edit.traits) {
            if (trait != -1) held.push_back({trait, trait_name(trait) != nullptr ? trait_name(trait) : ""});
        }
        sort_by_name(&held);
        ok = run_list(kListTraits, held, 154, &chosen) == 1;
        if (ok) {
            // The trait that stays moves to slot 0, leaving slot 1 free. Giving up 3 from {3, 7}
            // leaves {7, -1} and the new trait goes into slot 1; giving up 3 from {3, -1} leaves
            // both empty and it goes into slot 0.
            const int other = g_edit.traits[0] == chosen ? g_edit.traits[1] : g_edit.traits[0];
            g_edit.traits[0] = other;
            g_edit.traits[1] = -1;
            kept = other != -1;
        }
    }
    if (ok) {
        std::vector<ListEntry> offered;
        for (int trait = 0; trait < kEditTraitCount; ++trait) {
            // Tested against the backup, since g_edit.traits has lost the trait just given up.
            // That keeps both the surrendered trait and the remaining one off the list.
            if (trait == g_edit.backup.traits[0] || trait == g_edit.backup.traits[1]) continue;
            offered.push_back({trait, trait_name(trait) != nullptr ? trait_name(trait) : ""});
        }
        sort_by_name(&offered);
        ok = run_list(kListTraits, offered, 153, &chosen) == 1;
        if (ok) g_edit.traits[kept ? 1 : 0] = chosen;
    }
    // Cancelling either list undoes the whole exchange, including a trait already given up in the
    // first.
    if (!ok) {
        g_edit.traits[0] = g_edit.backup.traits[0];
        g_edit.traits[1] = g_edit.backup.traits[1];
    }
    trait_set_selected(g_edit.traits[0], g_edit.traits[1]);
    editor_count_free();
    return ok ? 1 : 0;
}

// Works on a half-opened dialog too, as each resource is tested before it is released and marked
// gone afterwards.
void close_dialog() {
    if (g_dialog.window != -1) win_remove(g_dialog.window);
    g_dialog.window = -1;
    g_dialog.buffer = nullptr;
    if (g_dialog.background_handle != nullptr) art_unlock(g_dialog.background_handle);
    g_dialog.background_handle = nullptr;
    g_dialog.background = nullptr;
}

// press and release are the event codes sent at each end of a click, with -1 for none. If the
// normal picture isn't loaded, no button is made.
void add_dialog_button(int x, int y, int up, int down, int press, int release) {
    EditorPicture& normal = g_edit.frames[up];
    if (normal.data == nullptr) return;
    const int id = button_add(g_dialog.window, x, y, normal.width, normal.height, -1, -1, press, release,
                              normal.pixels(), g_edit.frames[down].pixels(), nullptr, 0x20);
    if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
}

}  // namespace

// Returns 1 when a perk was taken, 0 when the choice or its follow-up was cancelled or the perk
// couldn't be added, and -1 when the background or window failed. The follow-up lists reuse this
// window, so it closes after them.
int editor_perk_dialog() {
    const char kError[] = "\n *** Error running perks dialog window ***\n";
    g_dialog = PerkDialog{};
    g_dialog.background = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 86, 0, 0, 0), &g_dialog.background_handle,
                                                       &g_dialog.background_width, &g_dialog.background_height);
    if (g_dialog.background == nullptr) {
        debug_printf(kError);
        return -1;
    }
    g_dialog.window = win_add(kDialogX, kDialogY, kDialogWidth, kDialogHeight, 256, kWinDontRaise | kWinModal);
    if (g_dialog.window == -1) {
        close_dialog();
        debug_printf(kError);
        return -1;
    }
    g_dialog.buffer = win_get_buf(g_dialog.window);
    dialog_restore(0, 0, kDialogWidth, kDialogHeight);
    // Accept and cancel fire on release. The arrows below fire on both press and release, which
    // hold_arrow needs to know when to stop.
    add_dialog_button(48, 186, kFrameButtonUp, kFrameButtonDown, -1, 500);
    add_dialog_button(153, 186, kFrameButtonUp, kFrameButtonDown, -1, 502);
    add_dialog_button(25, 46, kFrameFolderUpUp, kFrameFolderUpDown, 572, 574);
    add_dialog_button(25, 46 + g_edit.frames[kFrameFolderUpUp].height, kFrameFolderDownUp, kFrameFolderDownDown, 573,
                      575);
    // A button without pictures laid over the list; it sends 501 on press, and run_list works out
    // the row from the mouse.
    button_add(g_dialog.window, 45, 43, 192, 129, -1, -1, 501, -1, nullptr, nullptr, nullptr, 0);
    text_set_font(kFontNormal);
    dialog_text(69, 190, editor_text(100), editor_colour(kEditColourNormal));
    dialog_text(174, 190, editor_text(102), editor_colour(kEditColourNormal));

    std::vector<ListEntry> entries;
    if (obj_dude != nullptr) {
        int perks[kEditPerkCount];
        const int count = perk_list_available(obj_dude, perks);
        for (int i = 0; i < count && i < kEditPerkCount; ++i) {
            entries.push_back({perks[i], perk_name(perks[i]) != nullptr ? perk_name(perks[i]) : ""});
        }
    }
    sort_by_name(&entries);
    int chosen = -1;
    int result = run_list(kListPerks, entries, 152, &chosen);
    // Without a player object the list is empty and run_list can't return 1, so perk_add isn't
    // reached with a null pointer.
    if (result == 1 && perk_add(obj_dude, chosen) != 0) {
        debug_printf("\n*** Unable to add perk! ***\n");
        result = 0;
    }
    if (result == 1) {
        // Compares the present rank with the one recorded in perk_ranks_at_entry.
        const auto newly = [](int perk) { return perk_rank(obj_dude, perk) != g_edit.perk_ranks_at_entry[perk]; };
        if (newly(kPerkTag) && perk_rank(obj_dude, kPerkTag) > 0) {
            if (tag_choice() == 0) {
                // The perk is taken back when its second list is cancelled, so it isn't kept
                // without its effect.
                perk_sub(obj_dude, kPerkTag);
                result = 0;
            }
        } else if (newly(kPerkExchange) && perk_rank(obj_dude, kPerkExchange) > 0) {
            if (trait_exchange() == 0) {
                perk_sub(obj_dude, kPerkExchange);
                result = 0;
            }
        } else if (newly(kPerkLife)) {
            // The maximum rises before the current hit points, so the four added points have room.
            stat_bonus_store(obj_dude, kStatMaxHitPoints, stat_bonus_value(obj_dude, kStatMaxHitPoints) + 4);
            critter_change_hp(obj_dude, 4);
        } else if (newly(kPerkSkillPoints)) {
            stat_pc_set(kPcStatUnspentSkillPoints, stat_pc_get(kPcStatUnspentSkillPoints) + 2);
        }
    }
    close_dialog();
    // The sheet is redrawn after a cancel as well, since the tags and traits may have been changed
    // and put back.
    g_edit.card_set = false;
    editor_draw_stats();
    editor_draw_folder();
    editor_draw_derived();
    editor_draw_skills(-1);
    editor_draw_card();
    if (g_edit.window != -1) win_refresh(g_edit.window);
    return result;
}

int CharEditPerkDialog() { return editor_perk_dialog(); }
