// The character editor's bookkeeping around its screen: the sheet's folders,
// tags and traits while a character is made, skill points on the sheet, the
// level-up, the backup of the player and the save block.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/critter.h"
#include "game/dbox.h"
#include "game/editor.h"
#include "game/editor_internal.h"
#include "game/gsound.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "game/main.h"

namespace {

constexpr int kFontNormal = 101;
constexpr int kPerkSkillPoints = 18;  // two more skill points a level per rank
// Used twice in the level-up: it adds 5 points a level and widens the gap between perks from 3
// levels to 4.
constexpr int kTraitSkilled = 14;     // more skill points, perks more rarely
constexpr int kTraitGifted = 15;      // fewer skill points
// Compared with the number of different perks held, not with the sum of their ranks.
constexpr int kPerkCountCap = 37;
constexpr int kLastLevel = 99;

// The pointer leads into the player's prototype, so a write through it changes the prototype
// itself. Null when there is no player or its prototype cannot be had; both callers test for that.
CritterData* dude_data() {
    Proto* proto = nullptr;
    if (obj_dude == nullptr || proto_ptr(obj_dude->pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->critter.data;
}

// Measured in the font now set, so text_set_font must come before it.
int line_height() { return text_line_height() + 1; }

}  // namespace

// ---- lasting state and the save block

void CharEditInit() {
    g_edit_lasting.selection = 0;
    g_edit_lasting.folder = kEditFolderPerks;
    g_edit_lasting.skill_cursor = 0;
    g_edit.traits[0] = g_edit.traits[1] = -1;
    g_edit_lasting.character_points = 5;
    g_edit_lasting.last_level = 1;
    g_edit_lasting.free_perk = 0;
}

// Unlike CharEditInit this leaves the pending perk, the selection, the folder and the traits
// alone.
void CharEditResetPoints() {
    g_edit_lasting.character_points = 5;
    g_edit_lasting.last_level = 1;
}

int CharEditCharacterPoints() { return g_edit_lasting.character_points; }
void CharEditSetCharacterPoints(int points) { g_edit_lasting.character_points = points; }

// CharEditLoad reads in the same order, level and then flag; a change to the order or the widths
// here must be made there too.
int CharEditSave(XFile* file) {
    if (db_write_i32_be(file, g_edit_lasting.last_level) != 0) return -1;
    return db_write_u8(file, g_edit_lasting.free_perk) == 0 ? 0 : -1;
}

int CharEditLoad(XFile* file) {
    // Both values go into locals first and reach the lasting state after every check has passed,
    // so a short read or a bad level leaves the state as it was.
    int32_t level = 0;
    uint8_t flag = 0;
    if (db_read_i32_be(file, &level) != 0 || db_read_u8(file, &flag) != 0) return -1;
    // The level bounds the level-up loop; a game stores only 1..99.
    if (level < 1 || level > kLastLevel) return -1;
    g_edit_lasting.last_level = level;
    // Any byte other than zero becomes 1, so the flag in memory is 0 or 1 after a load.
    g_edit_lasting.free_perk = flag != 0 ? 1 : 0;
    return 0;
}

// ---- the backup of the player

void editor_backup_player() {
    EditorBackup& b = g_edit.backup;
    // Back to the defaults first, so nothing from an earlier run stays in fields that are not
    // filled below, such as the data when there is no player.
    b = EditorBackup{};
    if (CritterData* data = dude_data()) critter_data_copy(&b.data, data);
    // Current hit points are kept as a plain number because the restore applies them as a
    // difference.
    b.hit_points = obj_dude != nullptr ? critter_current_hp(obj_dude) : 0;
    const char* name = obj_dude != nullptr ? critter_display_name(obj_dude) : nullptr;
    b.name = name != nullptr ? name : "";
    b.last_level = g_edit_lasting.last_level;
    for (int perk = 0; perk < kEditPerkCount; ++perk) {
        b.perk_ranks[perk] = obj_dude != nullptr ? perk_rank(obj_dude, perk) : 0;
        g_edit.perk_ranks_at_entry[perk] = b.perk_ranks[perk];
    }
    b.free_perk = g_edit_lasting.free_perk;
    b.unspent_skill_points = stat_pc_get(kPcStatUnspentSkillPoints);
    skill_tagged_get(b.tags, kEditTagSlots);
    trait_get_selected(&b.traits[0], &b.traits[1]);
    for (int skill = 0; skill < kEditSkillCount; ++skill) {
        // Read on the sheet, where editor_skill_step uses these values as the floor for selling
        // points back; while a character is made they stay 0.
        b.skills[skill] = obj_dude != nullptr && g_edit.mode == 0 ? skill_value(obj_dude, skill) : 0;
    }
}

// The order matters. Perk ranks are put back first, then the data copy overwrites whatever those
// calls changed in the player's data. Derived stats are worked out again once data, tags and
// traits are back, and hit points come last.
void editor_restore_player() {
    const EditorBackup& b = g_edit.backup;
    if (obj_dude != nullptr) {
        for (int perk = 0; perk < kEditPerkCount; ++perk) {
            // Ranks move one call at a time: a perk at rank 3 with 1 in the backup takes two
            // perk_sub calls. A failed call leaves the loop, which would otherwise never end.
            while (perk_rank(obj_dude, perk) > b.perk_ranks[perk]) {
                if (perk_sub(obj_dude, perk) != 0) break;
            }
            while (perk_rank(obj_dude, perk) < b.perk_ranks[perk]) {
                if (perk_add_force(obj_dude, perk) != 0) break;
            }
        }
    }
    if (CritterData* data = dude_data()) critter_data_copy(data, &b.data);
    // An empty name means there was none to save, so the present one stays.
    if (!b.name.empty()) critter_set_dude_name(b.name.c_str());
    g_edit_lasting.last_level = b.last_level;
    g_edit_lasting.free_perk = b.free_perk;
    stat_pc_set(kPcStatUnspentSkillPoints, b.unspent_skill_points);
    skill_tagged_set(b.tags, kEditTagSlots);
    trait_set_selected(b.traits[0], b.traits[1]);
    // The run's own tag and trait slots and their free counts still hold the cancelled choices;
    // this reads them again from the values just set.
    editor_read_tags_and_traits();
    if (obj_dude != nullptr) {
        stat_derived_update(obj_dude);
        // Takes a change, not a value: 30 in the backup and 24 now gives +6. It follows the
        // derived update so that the hit points are corrected last.
        critter_change_hp(obj_dude, b.hit_points - critter_current_hp(obj_dude));
    }
}

// ---- tags and traits

void editor_count_free() {
    int tags = 0;
    // Counts empty slots from the end and stops at the first filled one, so it relies on the tags
    // being packed to the front. {5, -1, -1, -1} gives 3, and while a character is made 2.
    for (int i = kEditTagSlots - 1; i >= 0 && g_edit.tags[i] == -1; --i) ++tags;
    // Creation tags three; the fourth slot belongs to the perk of one more.
    if (g_edit.mode == 1) --tags;
    // With all four slots filled during creation the count would be -1; it is held at 0.
    g_edit.free_tags = std::max(0, tags);
    int traits = 0;
    for (int i = kEditTraitSlots - 1; i >= 0 && g_edit.traits[i] == -1; --i) ++traits;
    g_edit.free_traits = std::max(0, traits);
}

void editor_read_tags_and_traits() {
    // Cleared beforehand so that a slot the call below does not fill counts as empty.
    for (int& tag : g_edit.tags) tag = -1;
    skill_tagged_get(g_edit.tags, kEditTagSlots);
    trait_get_selected(&g_edit.traits[0], &g_edit.traits[1]);
    editor_count_free();
}

void editor_store_tags_and_traits(int tag_count) {
    skill_tagged_set(g_edit.tags, tag_count);
    trait_set_selected(g_edit.traits[0], g_edit.traits[1]);
}

void editor_toggle_tag(int skill) {
    if (skill < 0 || skill >= kEditSkillCount) return;
    // The old count goes to editor_draw_skills as the previous value of its counter.
    const int before = g_edit.free_tags;
    int found = -1;
    for (int i = 0; i < kEditTagSlots; ++i) {
        if (g_edit.tags[i] == skill) found = i;
    }
    if (found != -1) {
        // Closes the gap, since editor_count_free needs the empty slots at the end: taking 7 out
        // of {3, 7, 9, -1} leaves {3, 9, -1, -1}.
        for (int i = found; i + 1 < kEditTagSlots; ++i) g_edit.tags[i] = g_edit.tags[i + 1];
        g_edit.tags[kEditTagSlots - 1] = -1;
    } else if (g_edit.free_tags <= 0) {
        // Refused before anything has changed, so there is nothing to store or redraw.
        editor_error_box(140, 141);
        return;
    } else {
        for (int& tag : g_edit.tags) {
            if (tag == -1) {
                tag = skill;
                break;
            }
        }
    }
    skill_tagged_set(g_edit.tags, kEditTagSlots);
    editor_count_free();
    g_edit_lasting.selection = kEditSelSkillFirst + skill;
    g_edit_lasting.skill_cursor = skill;
    g_edit.card_set = false;
    editor_draw_stats();
    editor_draw_derived();
    editor_draw_skills(before);
    editor_draw_card();
}

void editor_toggle_trait(int trait) {
    if (trait < 0 || trait >= kEditTraitCount) return;
    if (g_edit.traits[0] == trait) {
        // The second trait moves up, so an empty first slot means that both are empty: {4, 9}
        // without 4 becomes {9, -1}. The free count depends on this.
        g_edit.traits[0] = g_edit.traits[1];
        g_edit.traits[1] = -1;
    } else if (g_edit.traits[1] == trait) {
        g_edit.traits[1] = -1;
    } else if (g_edit.free_traits <= 0) {
        editor_error_box(148, 149);
        return;
    } else if (g_edit.traits[0] == -1) {
        g_edit.traits[0] = trait;
    } else {
        g_edit.traits[1] = trait;
    }
    editor_count_free();
    g_edit_lasting.selection = kEditSelTraitFirst + trait;
    // The choice must reach the trait module before the derived stats are updated and the panels
    // redrawn below, or they would work from the old traits.
    trait_set_selected(g_edit.traits[0], g_edit.traits[1]);
    g_edit.card_set = false;
    editor_draw_traits();
    editor_draw_skills(-1);
    if (obj_dude != nullptr) stat_derived_update(obj_dude);
    editor_draw_points(false);
    editor_draw_stats();
    editor_draw_derived();
    editor_draw_card();
}

void editor_draw_traits() {
    if (g_edit.mode != 1) return;
    editor_restore_background(44, 350, 254, 105);
    text_set_font(kFontNormal);
    const double step = text_line_height() + 3.56;
    for (int trait = 0; trait < kEditTraitCount; ++trait) {
        const int x = trait < 8 ? 47 : 199;
        // Two columns of eight. The fraction is cut after multiplying, so it adds up down the
        // column: with a text height of 10 the step is 13.56, and trait 11 is row 3 of the right
        // column at y 353 + 40 = 393.
        const int y = 353 + static_cast<int>((trait % 8) * step);
        const bool selected = g_edit_lasting.selection == kEditSelTraitFirst + trait;
        const bool chosen = g_edit.traits[0] == trait || g_edit.traits[1] == trait;
        const EditorColour colour = selected ? (chosen ? kEditColourTitle : kEditColourHighlight)
                                             : (chosen ? kEditColourWarning : kEditColourNormal);
        editor_text_at(x, y, trait_name(trait), editor_colour(colour), 110);
        // Drawing the selected row also sets the info card, so editor_draw_card has to come after
        // this function.
        if (selected) editor_set_card(trait_picture(trait), trait_name(trait), trait_description(trait));
    }
}

// ---- skill points on the sheet

namespace {

void skill_box(int skill, int first, int second) {
    gsound_play_sfx_file("iisxxxx1");
    char title[64];
    std::snprintf(title, sizeof title, "%s:", skill_name(skill) != nullptr ? skill_name(skill) : "");
    const char* lines[2] = {editor_text(first), editor_text(second)};
    dialog_out(title, lines, 2, 192, 126, editor_colour(kEditColourError), nullptr, editor_colour(kEditColourError), 0);
}

}  // namespace

// Works on the skill under the cursor. The unspent points from before the step are handed to
// editor_draw_skills as the counter's previous value.
bool editor_skill_step(bool buy) {
    const int skill = g_edit_lasting.skill_cursor;
    if (obj_dude == nullptr) return false;
    const int before = stat_pc_get(kPcStatUnspentSkillPoints);
    if (buy) {
        if (before <= 0) {
            editor_error_box(136, -1, true);
            return false;
        }
        if (skill_point_buy(obj_dude, skill) == -3) {
            skill_box(skill, 132, 133);
            return false;
        }
    } else {
        // A skill cannot be sold below its value on entry: with 45 in the backup, a skill at 45 is
        // refused without calling skill_point_sell, and at 47 the sale is tried.
        if (skill_value(obj_dude, skill) <= g_edit.backup.skills[skill] || skill_point_sell(obj_dude, skill) == -2) {
            skill_box(skill, 134, 135);
            return false;
        }
    }
    g_edit_lasting.selection = kEditSelSkillFirst + skill;
    g_edit.card_set = false;
    editor_draw_skills(before);
    editor_draw_card();
    // Shown at once, because editor_adjust_skill may make many steps before it returns to its
    // caller.
    if (g_edit.window != -1) win_refresh(g_edit.window);
    return true;
}

// Event 521 buys and any other sells. The first step happens at once, and a refusal there ends the
// call before any waiting.
void editor_adjust_skill(int event) {
    const bool buy = event == 521;
    if (!editor_skill_step(buy)) return;
    // A held button repeats until its release; a key gives one step.
    const int release = buy ? 522 : 524;
    int frames = 0;
    int rate = 5;
    unsigned int last = timer_get_ticks();
    for (;;) {
        const unsigned int start = timer_get_ticks();
        if (input_get_event() == release || game_loop_exit != 0) return;
        // Frames is a whole number, so this holds from 20 on. At 41 ms or more a pass, that is a
        // delay of about 0.8 seconds before the repeats begin.
        if (frames > 19.2) {
            if (timer_elapsed_since(last) >= static_cast<unsigned int>(1000 / rate)) {
                // A refused step ends the hold, or its message box would come up again on every
                // repeat.
                if (!editor_skill_step(buy)) return;
                last = timer_get_ticks();
                // Repeats speed up: 200 ms before the first, then 166, down to 41 ms at the top
                // rate of 24 a second.
                rate = std::min(rate + 1, 24);
            }
        } else {
            ++frames;
        }
        // Pads each pass to 41 ms, which sets the pace of the frame count above and matches the
        // fastest repeat rate.
        while (timer_elapsed_since(start) < 41) {
        }
    }
}

// ---- the level-up

int editor_level_up() {
    const int level = stat_pc_get(kPcStatLevel);
    if (level != g_edit_lasting.last_level && level <= kLastLevel && obj_dude != nullptr) {
        // One pass for each level gained since the last visit, so several levels are paid in one
        // call. When the level is below the last one handled, the loop does not run.
        for (int i = g_edit_lasting.last_level + 1; i <= level; ++i) {
            // Starts from the unspent points, so each pass adds to the one before. With none
            // unspent, Intelligence 6 and perk rank 2 this is 5 + 12 + 4 = 21; the skilled trait
            // makes it 26, the gifted one 16.
            int points = stat_pc_get(kPcStatUnspentSkillPoints) + 5 + 2 * stat_base_value(obj_dude, kStatIntelligence) +
                         2 * perk_rank(obj_dude, kPerkSkillPoints);
            if (trait_is_selected(kTraitSkilled)) points += 5;
            if (trait_is_selected(kTraitGifted)) points = std::max(0, points - 5);
            // Points above 99 are lost, and the next pass goes on from the capped figure.
            stat_pc_set(kPcStatUnspentSkillPoints, std::min(points, 99));
            int held = 0;
            for (int perk = 0; perk < kEditPerkCount && held < kPerkCountCap; ++perk) {
                if (perk_rank(obj_dude, perk) > 0) ++held;
            }
            const int every = trait_is_selected(kTraitSkilled) ? 4 : 3;
            // A flag, not a count: going from level 2 to 7 passes both 3 and 6 but leaves one perk
            // to choose.
            if (held < kPerkCountCap && i % every == 0) g_edit_lasting.free_perk = 1;
        }
    }
    // Outside the level check, so a perk left unchosen on an earlier visit is offered again even
    // when no level was gained.
    if (g_edit_lasting.free_perk != 0) {
        g_edit_lasting.folder = kEditFolderPerks;
        editor_draw_folder();
        const int result = CharEditPerkDialog();
        if (result == -1) {
            debug_printf("\n *** Error running perks dialog! ***\n");
            return -1;
        }
        // A cancelled dialog returns 0 and keeps the flag, so the perk stays pending and is saved
        // with the game.
        if (result == 1) g_edit_lasting.free_perk = 0;
    }
    // Marks the levels as paid; without it the next call would grant their skill points again.
    g_edit_lasting.last_level = level;
    return 1;
}

int CharEditLevelUp() { return editor_level_up(); }

// ---- the folders

void editor_draw_folder_tabs() {
    if (g_edit.mode != 0) return;
    // Relies on the three tab frames standing in the same order as the folder numbers. The clamp
    // keeps the index on those three.
    EditorPicture& tab = g_edit.frames[kFrameTabPerks + std::clamp(g_edit_lasting.folder, 0, 2)];
    if (tab.data != nullptr && g_edit.buffer != nullptr) {
        // The picture goes to (12, 326) in a buffer 640 bytes wide; the size is cut so that the
        // copy stays inside 640 by 480.
        buf_copy(tab.pixels(), std::min(tab.width, 640 - 12), std::min(tab.height, 480 - 326), tab.width,
                 g_edit.buffer + 326 * 640 + 12, 640);
    }
    text_set_font(kFontNormal);
    const int centres[3] = {61, 159, 257};
    for (int i = 0; i < 3; ++i) {
        const char* label = editor_text(109 + i);
        if (label == nullptr) continue;
        editor_text_at(centres[i] - text_string_width(label) / 2, 336, label,
                       editor_colour(i == g_edit_lasting.folder ? kEditColourHighlight : kEditColourNormal));
    }
}

namespace {

bool row_visible() {
    // folder_row_count is the number of rows passed so far, so this is the place of the row about
    // to be drawn: with 5 passed and the folder scrolled by 3, it is 2.
    const int index = g_edit.folder_row_count - g_edit.folder_first[g_edit_lasting.folder];
    return index >= 0 && index < kEditFolderVisibleRows;
}

// The row's place among the visible rows, or -1.
int visible_index() { return row_visible() ? g_edit.folder_row_count - g_edit.folder_first[g_edit_lasting.folder] : -1; }

void folder_line(int x0, int x1, int y) {
    // A long text can leave no room for its line; such an empty or reversed span is skipped.
    if (g_edit.buffer == nullptr || x1 <= x0) return;
    buf_draw_line(g_edit.buffer, 640, x0, y, x1, y, editor_colour(kEditColourNormal));
}

}  // namespace

void editor_folder_heading(const char* text) {
    text_set_font(kFontNormal);
    if (row_visible()) {
        const int y = g_edit.folder_y;
        const int mid = y + text_line_height() / 2;
        if (text != nullptr) {
            const int width = text_string_width(text);
            // Centred in the 280 pixels from 34 to 314. A text 100 wide starts at 124, with lines
            // from 34 to 120 and from 228 to 314.
            const int x = 34 + (280 - width) / 2;
            folder_line(34, x - 4, mid);
            editor_text_at(x, y, text, editor_colour(kEditColourNormal));
            folder_line(x + width + 4, 314, mid);
        } else {
            folder_line(34, 314, mid);
        }
        g_edit.folder_y += line_height();
        ++g_edit.folder_rows;
    }
    // Counts rows that are scrolled out of view too, while folder_y and folder_rows move on for
    // drawn ones. The visibility test and editor_scroll_folder both need the full count.
    ++g_edit.folder_row_count;
}

// Draws the row if it is in view and returns true when it is the selected one, leaving the caller
// to set the card for it.
bool editor_folder_row(const char* text) {
    text_set_font(kFontNormal);
    const int index = visible_index();
    // The test for -1 is needed because folder_selected is also -1 when nothing is selected, and
    // every hidden row would then match.
    const bool selected = index != -1 && index == g_edit.folder_selected;
    if (index != -1) {
        editor_text_at(34, g_edit.folder_y, text,
                       editor_colour(selected ? kEditColourHighlight : kEditColourNormal), 280);
        g_edit.folder_y += line_height();
        ++g_edit.folder_rows;
    }
    ++g_edit.folder_row_count;
    return selected;
}

bool editor_folder_count_row(const char* text, int count) {
    text_set_font(kFontNormal);
    const int index = visible_index();
    const bool selected = index != -1 && index == g_edit.folder_selected;
    if (index != -1) {
        const int colour = editor_colour(selected ? kEditColourHighlight : kEditColourNormal);
        const int y = g_edit.folder_y;
        editor_text_at(34, y, text, colour, 200);
        char number[16];
        std::snprintf(number, sizeof number, "%d", count);
        const int width = text_string_width(number);
        // The number ends at the right edge, 314, whatever its length, and the line fills the
        // space between it and the name.
        editor_text_at(314 - width, y, number, colour);
        folder_line(34 + text_string_width(text != nullptr ? text : "") + 4, 314 - width - 4, y + text_line_height() / 2);
        g_edit.folder_y += line_height();
        ++g_edit.folder_rows;
    }
    ++g_edit.folder_row_count;
    return selected;
}

namespace {

void draw_perks_folder() {
    int trait1 = -1;
    int trait2 = -1;
    trait_get_selected(&trait1, &trait2);
    if (trait1 != -1 || trait2 != -1) {
        // Tested before the heading is drawn, because editor_folder_heading does not report a
        // selection and moves the row count on.
        if (g_edit.folder_row_count - g_edit.folder_first[0] == g_edit.folder_selected) {
            editor_set_card(54, editor_text(146), editor_text(147));
        }
        editor_folder_heading(editor_text(156));
        for (int trait : {trait1, trait2}) {
            if (trait == -1) continue;
            if (editor_folder_row(trait_name(trait))) {
                editor_set_card(trait_picture(trait), trait_name(trait), trait_description(trait));
            }
        }
    }
    bool any = false;
    // Looks ahead so that the heading is left out when there is no perk to list under it.
    for (int perk = 0; perk < kEditPerkCount; ++perk) any = any || perk_rank(obj_dude, perk) > 0;
    if (!any) return;
    editor_folder_heading(editor_text(109));
    for (int perk = 0; perk < kEditPerkCount; ++perk) {
        const int rank = perk_rank(obj_dude, perk);
        if (rank <= 0) continue;
        char text[96];
        if (rank >= 2) std::snprintf(text, sizeof text, "%s (%d)", perk_name(perk) != nullptr ? perk_name(perk) : "", rank);
        else std::snprintf(text, sizeof text, "%s", perk_name(perk) != nullptr ? perk_name(perk) : "");
        if (editor_folder_row(text)) editor_set_card(perk_picture(perk), perk_name(perk), perk_description(perk));
    }
}

void draw_kills_folder() {
    std::vector<int> kinds;
    for (int kind = 0; kind < kKillTypeCount; ++kind) {
        if (critter_kills_of_type(kind) > 0) kinds.push_back(kind);
    }
    // By name without regard to case; a missing name sorts as an empty one.
    std::sort(kinds.begin(), kinds.end(), [](int a, int b) {
        const char* na = critter_kill_type_name(a);
        const char* nb = critter_kill_type_name(b);
        return strcasecmp(na != nullptr ? na : "", nb != nullptr ? nb : "") < 0;
    });
    for (int kind : kinds) {
        if (editor_folder_count_row(critter_kill_type_name(kind), critter_kills_of_type(kind))) {
            char title[96];
            std::snprintf(title, sizeof title, "%s %s", critter_kill_type_name(kind) != nullptr ? critter_kill_type_name(kind) : "",
                          editor_text(126) != nullptr ? editor_text(126) : "");
            editor_set_card(46, title, critter_kill_type_desc(kind));
        }
    }
}

}  // namespace

void editor_draw_folder() {
    if (g_edit.mode != 0) return;
    editor_restore_background(28, 360, 288, 110);
    const int sel = g_edit_lasting.selection;
    g_edit.folder_rows = 0;
    g_edit.folder_row_count = 0;
    g_edit.folder_y = kEditFolderTop;
    // Turns the selection into a place among the visible rows: 12 becomes 2. Selections outside 10
    // to 42 belong to other parts of the screen and give -1.
    g_edit.folder_selected = sel >= kEditSelFolderFirst && sel <= kEditSelFolderLast ? sel - kEditSelFolderFirst : -1;
    const bool was_set = g_edit.card_set;
    // Kept because the flag is cleared next so that the rows can show whether one of them set a
    // card. If the selection lies outside the folder, the old card and flag are put back below.
    const EditorCard before = g_edit.card;
    g_edit.card_set = false;
    if (obj_dude != nullptr) {
        switch (g_edit_lasting.folder) {
            case kEditFolderPerks:
                draw_perks_folder();
                break;
            case kEditFolderKarma:
                editor_draw_karma_folder();
                break;
            case kEditFolderKills:
                draw_kills_folder();
                break;
            default:
                debug_printf("\n ** Unknown folder type! **\n");
                break;
        }
    }
    // The selection is in the folder's range but no row claimed it, as with the numbers
    // editor_choose_folder sets or a place past the last row; the folder's general card is shown.
    if (g_edit.folder_selected != -1 && !g_edit.card_set) {
        switch (g_edit_lasting.folder) {
            case kEditFolderPerks:
                editor_set_card(71, editor_text(124), editor_text(127));
                break;
            case kEditFolderKarma:
                editor_set_card(47, editor_text(125), editor_text(128));
                break;
            default:
                editor_set_card(46, editor_text(126), editor_text(129));
                break;
        }
    } else if (g_edit.folder_selected == -1 && !g_edit.card_set) {
        g_edit.card = before;
        g_edit.card_set = was_set;
    }
}

// Up to 110 is perks, 111 to 207 karma, and from 208 on kills. This changes state without drawing,
// so the caller has to redraw the tabs, folder and card.
void editor_choose_folder(int x) {
    int& folder = g_edit_lasting.folder;
    if (x <= 110) folder = kEditFolderPerks;
    else if (x < 208) folder = kEditFolderKarma;
    else folder = kEditFolderKills;
    gsound_play_sfx_file("ib3p1xx1");
    // Indexed by folder. These selections lie beyond the nine visible rows, which use 10 to 18, so
    // no row is highlighted and the folder's general card appears.
    static const int kOwnCard[3] = {40, 42, 41};
    g_edit_lasting.selection = kOwnCard[folder];
}

void editor_scroll_folder(int direction) {
    // Each folder has its own scroll position, so changing folders does not disturb the others.
    int& first = g_edit.folder_first[g_edit_lasting.folder];
    int& sel = g_edit_lasting.selection;
    if (direction < 0) {
        if (first <= 0) return;
        --first;
        // Keeps the highlight on the same entry: scrolled by 3 with selection 12 it is entry 5,
        // and scrolled by 2 with 13 it is still entry 5. At 18, the bottom row, the selection
        // stays and the entry under it changes.
        if (sel >= 10 && sel <= 17) ++sel;
    } else {
        // Uses the row total left by the last editor_draw_folder, so the folder must have been
        // drawn since it was chosen.
        if (g_edit.folder_row_count < first + kEditFolderVisibleRows) return;
        ++first;
        // The reverse of scrolling up; a selection of 10 stays on the top row and takes the entry
        // that moves into it.
        if (sel >= 11 && sel <= 42) --sel;
    }
    g_edit.card_set = false;
    editor_draw_folder();
    editor_draw_card();
}
