// What the character editor's sources share: the run state, the info card,
// the interface frames it locks and the helpers its three parts call in one
// another. Nothing outside the editor includes it (its tests do).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/message.h"
#include "game/object_types.h"

struct CacheEntry;

enum {
    kEditSelStatFirst = 0,
    kEditSelPoints = 7,  // creation: the character points; sheet: the level
    kEditSelExperience = 8,
    kEditSelNextLevel = 9,
    kEditSelFolderFirst = 10,
    kEditSelFolderLast = 42,
    kEditSelHealthFirst = 43,
    kEditSelHealthLast = 50,
    kEditSelDerivedFirst = 51,
    kEditSelDerivedLast = 60,
    kEditSelSkillFirst = 61,
    kEditSelSkillLast = 78,
    kEditSelSkillCounter = 79,
    kEditSelSkillHeading = 80,
    kEditSelTraitHeading = 81,
    kEditSelTraitFirst = 82,
    kEditSelTraitLast = 97,
};

enum { kEditFolderPerks = 0, kEditFolderKarma = 1, kEditFolderKills = 2 };
enum { kEditSkillCount = 18, kEditTraitCount = 16, kEditPerkCount = 119, kEditTagSlots = 4, kEditTraitSlots = 2 };
enum { kEditFolderVisibleRows = 9, kEditFolderTop = 364 };

// The interface frames the editor locks, by their place in the frame table.
enum EditorFrame {
    kFrameDigits,  // 14 x 24 cells: digits 0-9, the roll cell at 154, then the same in red
    kFrameStatPlusUp,
    kFrameStatPlusDown,
    kFrameStatMinusUp,
    kFrameStatMinusDown,
    kFrameTagUp,
    kFrameTagDown,
    kFrameTraitUp,
    kFrameTraitDown,
    kFrameSlider,
    kFrameSkillPlusUp,
    kFrameSkillPlusDown,
    kFrameSkillMinusUp,
    kFrameSkillMinusDown,
    kFrameTabPerks,
    kFrameTabKarma,
    kFrameTabKills,
    kFrameNameUp,
    kFrameNameDown,
    kFrameAgeUp,
    kFrameAgeDown,
    kFrameSexUp,
    kFrameSexDown,
    kFrameNamePicture,
    kFrameAgePicture,
    kFrameSexPicture,
    kFrameNameWindow,
    kFrameAgeWindow,
    kFrameSexWindow,
    kFrameOptionsWindow,
    kFrameRadioOff,
    kFrameRadioOn,
    kFrameAgePlusUp,
    kFrameAgePlusDown,
    kFrameAgeMinusUp,
    kFrameAgeMinusDown,
    kFrameFolderUpUp,
    kFrameFolderUpDown,
    kFrameFolderDownUp,
    kFrameFolderDownDown,
    kFrameOptionUp,
    kFrameOptionDown,
    kFrameButtonUp,
    kFrameButtonDown,
    kFrameSmallDoneUp,
    kFrameSmallDoneDown,
    kFramePointsBack,
    kFrameSkillsBack,
    kFrameFolderBack,
    kFrameCardBack,
    kEditorFrameCount,
};

// Each frame's interface art number, and whether the editor draws on a
// private copy of it (the pictures that texts are written on).
struct EditorFrameInfo {
    int art;
    bool copied;
};
constexpr int kEditorFrameArtBase = 450;
inline constexpr EditorFrameInfo kEditorFrames[kEditorFrameCount] = {
    {450, false}, {451, false}, {452, false}, {453, false}, {454, false}, {455, false}, {456, false},
    {457, false}, {458, false}, {459, false}, {460, false}, {461, false}, {462, false}, {463, false},
    {464, false}, {465, false}, {466, false}, {467, true},  {468, true},  {469, true},  {470, true},
    {471, true},  {472, true},  {473, false}, {474, false}, {475, false}, {476, true},  {477, true},
    {478, true},  {479, true},  {480, false}, {481, false}, {482, false}, {483, false}, {484, false},
    {485, false}, {486, false}, {487, false}, {488, false}, {489, false}, {490, false}, {491, false},
    {492, false}, {493, false}, {494, false}, {495, false}, {496, false}, {497, false}, {498, false},
    {499, false},
};
enum { kEditorDigitWidth = 14, kEditorDigitHeight = 24, kEditorRollCell = 154, kEditorRedHalf = 168 };

struct EditorPicture {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> copy;  // the private copy of a copied frame
    unsigned char* pixels() { return copy.empty() ? data : copy.data(); }
};

struct EditorCard {
    int art = -1;
    std::string title;
    std::string second;
    std::string text;
};

struct KarmaVarEntry {
    int32_t global_var;
    int32_t art;
    int32_t name;
    int32_t description;
};
struct GenRepEntry {
    int32_t threshold;
    int32_t name;
};

// A player as the editor found it; the restore writes it back.
struct EditorBackup {
    CritterData data{};
    int hit_points = 0;
    std::string name;
    int last_level = 1;
    int perk_ranks[kEditPerkCount] = {};
    uint8_t free_perk = 0;
    int unspent_skill_points = 0;
    int tags[kEditTagSlots] = {-1, -1, -1, -1};
    int traits[kEditTraitSlots] = {-1, -1};
    int skills[kEditSkillCount] = {};
};

// State kept across runs and in saved games.
struct EditorLasting {
    int character_points = 5;
    int last_level = 1;
    uint8_t free_perk = 0;
    int folder = kEditFolderPerks;
    int skill_cursor = 0;
    int selection = 0;
};

// One run of the editor.
struct EditorRun {
    int mode = 0;  // 1 creation, 0 the character sheet
    int window = -1;
    unsigned char* buffer = nullptr;
    int font = 0;
    bool messages_loaded = false;
    MessageList messages{};
    EditorPicture background;
    EditorPicture frames[kEditorFrameCount];
    int tags[kEditTagSlots] = {-1, -1, -1, -1};
    int traits[kEditTraitSlots] = {-1, -1};
    int free_tags = 0;
    int free_traits = 0;
    EditorCard card;
    EditorCard shown_card;
    bool card_shown = false;
    bool card_set = false;
    int folder_first[3] = {};
    // While a folder is drawn.
    int folder_rows = 0;
    int folder_y = kEditFolderTop;
    int folder_selected = -1;
    int folder_row_count = 0;
    EditorBackup backup;
    bool map_was_running = false;
    int cursor_was_hidden = 0;
    int shown_counters[4] = {};  // the points, tags and skill-point counters as last drawn
    int skill_buttons[2] = {-1, -1};
    std::vector<KarmaVarEntry> karma;
    std::vector<GenRepEntry> titles;
    int perk_ranks_at_entry[kEditPerkCount] = {};
    int result = -1;
};

extern EditorLasting g_edit_lasting;
extern EditorRun g_edit;

// Colours of the editor's texts, through the colour table.
enum EditorColour {
    kEditColourNormal,
    kEditColourDim,
    kEditColourHighlight,
    kEditColourDimHighlight,
    kEditColourWarning,
    kEditColourError,
    kEditColourTitle,
};
int editor_colour(EditorColour colour);

// editor.cpp
const char* editor_text(int number);
void editor_text_at(int x, int y, const char* text, int colour, int width = 0);
void editor_restore_background(int x, int y, int width, int height);
void editor_set_card(int art, const char* title, const char* text, const char* second = nullptr);
void editor_draw_card();
void editor_draw_counter(int x, int y, int value, int previous, bool red, bool animate);
void editor_draw_all();
void editor_draw_skills(int previous_counter);
void editor_draw_stats();
void editor_draw_derived();
void editor_draw_points(bool animate);
void editor_place_skill_buttons();
void editor_error_box(int title, int body, bool large = false);
void editor_error_box_text(const char* title, const char* body, bool large = false);
void editor_wait(unsigned int ms);
// The value with "," after its millions and thousands digits, any int32.
void editor_format_number(char* out, int size, int value);
// The whole printed sheet: 0, or -1 when the file cannot be written.
int editor_print_sheet_to(const char* path);
// Pointer positions of the mouse regions to the selection they choose; -1 none.
int editor_region_selection(int code, int x, int y);

// editor_folders.cpp
void editor_backup_player();
void editor_restore_player();
void editor_read_tags_and_traits();
void editor_store_tags_and_traits(int tag_count);
void editor_count_free();
void editor_draw_traits();
void editor_draw_folder();
void editor_draw_folder_tabs();
void editor_folder_heading(const char* text);
bool editor_folder_row(const char* text);
bool editor_folder_count_row(const char* text, int count);
void editor_choose_folder(int x);
void editor_scroll_folder(int direction);
void editor_toggle_tag(int skill);
void editor_toggle_trait(int trait);
// One skill point bought or sold: false when refused (a box was shown).
bool editor_skill_step(bool buy);
// A held skill-point button: steps until its release.
void editor_adjust_skill(int event);
int editor_level_up();

// editor_perks.cpp
int editor_load_karma_table(const char* path);
int editor_load_rep_table(const char* path);
// The title message of the karma value, or -1 when no row qualifies.
int editor_karma_title(int value);
// The reputation message of a town's value, and its card art.
int editor_reputation_word(int value, int* art);
void editor_draw_karma_folder();
int editor_perk_dialog();
// The town table: {global variable, area}.
struct TownReputation {
    int global_var;
    int area;
};
inline constexpr TownReputation kEditTowns[19] = {
    {47, 0},  {48, 2},  {49, 1},  {50, 4},  {51, 5},  {52, 3},  {53, 8},  {54, 6},  {55, 7},  {56, 13},
    {57, 10}, {59, 11}, {61, 14}, {63, 17}, {64, 19}, {65, 18}, {66, 25}, {294, 9}, {308, 20},
};
struct Addiction {
    int global_var;
    int art;
};
inline constexpr Addiction kEditAddictions[8] = {{21, 142}, {22, 126}, {23, 140}, {24, 144},
                                                 {25, 145}, {26, 52},  {296, 136}, {295, 149}};
