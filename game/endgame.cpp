/*
 * Plays the table-driven ending slides, runs the credits and picks a death narration by weighted
 * roll. endgameShowSlides reads the whole table, opens one window and hands each slide whose
 * global variable matches to show_pan or show_still. Both draw into the shared g_screen and drive
 * the narration helpers, which keep speech and subtitle state in the g_ variables: narration_start
 * prepares a slide's speech and text, narration_begin_clock sets them going. The death half stands
 * apart: endgameDeathEndingInit must fill g_deaths before a setup call can put a picked name into
 * g_death_name.
 */
#include "game/endgame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/credits.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/map.h"
#include "game/palette.h"
#include "game/roll.h"
#include "game/stat.h"
#include "game/strparse.h"
#include "game/worldmap.h"
#include "int/sound.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kWindowFlags = kWinStayOnTop | kWinModal;
constexpr int kPanningArt = 327;
// Four pixels more than the view, so that a quarter of the pan, the length of each fade, is at
// least 1. At 643 the quarter would be 3 / 4 = 0 and the fade would divide by zero.
constexpr int kMinPanWidth = 644;
constexpr int kSlideNameMax = 11;
constexpr int kDeathNameMax = 15;
constexpr int kSubtitleLinesMax = 50;
constexpr int kSubtitleWidth = 540;
constexpr int kDeathSpecialVar = 491;
constexpr int kDeathSpecialRow = 12;
constexpr int kTimeLimitMovie = 8;
constexpr int kTimeLimitMovieFlags = 11;
constexpr int kMiscQuestion = 30;
constexpr int kCursorArrow = 1;
constexpr unsigned int kStillMs = 3000;
// Waited twice on a still slide: before the narration starts, and after it unless the player cut
// the slide short.
constexpr unsigned int kSettleMs = 500;
constexpr unsigned int kCreditsDelayMs = 3000;
// Reading speed for subtitles without speech: a line of 25 characters stays for 2000 ms.
constexpr double kSecondsPerCharacter = 0.08;
constexpr int kNameSize = 32;

// A row of the slide table. The slide is shown only while the global variable equals the value
// exactly, and rows are shown in file order.
struct EndgameSlide {
    int gvar;
    int value;
    int art;
    char narrator[kSlideNameMax + 1];
    // -1 moves the view from the right edge to the left; other values, and a row without the
    // field, move it to the right. Only the panning slide uses it.
    int direction;
};

// A row of the death table. Its conditions must all hold for the row to take part in the roll; -1
// in the variable or in either area field drops that condition.
struct EndgameDeathEnding {
    int gvar;
    int value;
    int area_known;
    int area_unknown;
    int min_level;
    int weight;
    char narrator[kDeathNameMax + 1];
    // Worked out afresh by mark_rows at each pick, not read from the file.
    int enabled;
};

// Kept in file order without the rejected rows, so an index counts accepted rows, not lines of the
// file.
std::vector<EndgameDeathEnding> g_deaths;
// Holds the 9 characters of "narrator\", a row's name of up to 15 and the terminator, 25 in all.
char g_death_name[kNameSize] = "narrator\\nar_5";

// One show's state.
int g_window = -1;
// The window's own buffer, 640 bytes a row, null outside a show. The slide functions write to it
// unchecked, so they may run only once the window has opened.
unsigned char* g_screen = nullptr;
bool g_subtitles_on = false;
std::string g_subtitle_folder;
std::vector<std::string> g_subtitles;
// Runs parallel to g_subtitles: the time, in milliseconds from g_subtitle_start, after which the
// line of the same index gives way to the next.
std::vector<unsigned int> g_subtitle_ends;
size_t g_subtitle_current = 0;
unsigned int g_subtitle_start = 0;
// Set only when there are lines to show; show_still relies on this to tell a slide with subtitles
// from a silent one.
bool g_subtitles_started = false;
bool g_subtitles_done = false;
bool g_has_speech = false;
bool g_speech_done = false;
bool g_music_ended = false;

// Text that does not start with a number gives 0, which is a real variable or area number and not
// the -1 that means no condition.
int parse_int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// Copies the name when it fits; a longer one would not fit its field.
bool copy_name(char* out, size_t size, const char* name, const char* table, int line) {
    if (std::strlen(name) >= size) {
        debug_printf("\n%s: line %d: name \"%s\" longer than %d characters, row skipped",
                     table, line, name, static_cast<int>(size - 1));
        return false;
    }
    std::strcpy(out, name);
    return true;
}

// Returns -1 only when the file cannot be opened. Rows with fewer than four fields or too long a
// name are passed over, so an empty list still counts as success.
int read_slides(std::vector<EndgameSlide>* slides) {
    XFile* file = db_fopen("data\\endgame.txt", "rt");
    if (file == nullptr) return -1;
    char line[kStrTableLineMax + 1];
    int number = 0;
    while (strReadTableLine(file, line)) {
        ++number;
        char* fields[5];
        const int count = strSplitTableFields(line, fields, 5);
        if (count < 4) continue;
        EndgameSlide slide{};
        slide.gvar = parse_int(fields[0]);
        slide.value = parse_int(fields[1]);
        slide.art = parse_int(fields[2]);
        if (!copy_name(slide.narrator, sizeof slide.narrator, fields[3], "data\\endgame.txt", number)) {
            continue;
        }
        slide.direction = count >= 5 ? parse_int(fields[4]) : 1;
        slides->push_back(slide);
    }
    db_fclose(file);
    return 0;
}

// Subtitles

void subtitles_clear() {
    g_subtitles.clear();
    g_subtitle_ends.clear();
    g_subtitle_current = 0;
    g_subtitles_started = false;
    g_subtitles_done = false;
}

// Appends to g_subtitles, so the list must have been cleared first, as narration_start does. A
// missing file just leaves the slide without subtitles.
void subtitles_load(const char* name) {
    if (!g_subtitles_on) return;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s.txt", g_subtitle_folder.c_str(), name);
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return;
    char line[kStrTableLineMax + 1];
    while (g_subtitles.size() < kSubtitleLinesMax && strReadTableLine(file, line)) {
        // The text is what follows the first colon; a line without a colon is dropped.
        const char* colon = std::strchr(line, ':');
        if (colon != nullptr) g_subtitles.emplace_back(colon + 1);
    }
    db_fclose(file);
}

// The end time of each line from the characters before it.
void subtitles_time(double speech_seconds) {
    size_t total = 0;
    for (const std::string& line : g_subtitles) total += line.size();
    if (g_has_speech && total == 0) {
        // Lines without characters would divide by zero; nothing to show.
        g_subtitles.clear();
        return;
    }
    // Speech is shared out by length: 10 seconds over lines of 20 and 30 characters is 0.2 seconds
    // a character, so the lines end at 4000 and 10000 ms.
    const double per_character =
        g_has_speech ? speech_seconds / static_cast<double>(total) : kSecondsPerCharacter;
    double sum = 0;
    for (const std::string& line : g_subtitles) {
        sum += static_cast<double>(line.size()) * per_character * 1000.0;
        g_subtitle_ends.push_back(static_cast<unsigned int>(sum));
    }
}

// Draws the current line into g_screen and leaves the refresh to the caller. Running past the last
// end time sets g_subtitles_done, which ends a still slide that has no speech still to wait for or
// whose subtitles finish first.
void subtitles_draw() {
    if (!g_subtitles_started || g_subtitles_done || g_screen == nullptr) return;
    const unsigned int elapsed = timer_elapsed_since(g_subtitle_start);
    // A loop, not a single step, so that after a slow frame the lines whose time has wholly passed
    // are skipped.
    while (g_subtitle_current < g_subtitles.size() && elapsed > g_subtitle_ends[g_subtitle_current]) {
        ++g_subtitle_current;
    }
    if (g_subtitle_current >= g_subtitles.size()) {
        g_subtitles_done = true;
        return;
    }
    const std::string& text = g_subtitles[g_subtitle_current];
    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    // The offsets are the starts of the wrapped pieces plus the end of the text, so n pieces need
    // n + 1 offsets and fewer than two means nothing to draw.
    if (word_wrap(text.c_str(), kSubtitleWidth, offsets, &count) != 0 || count < 2) return;
    const int line_height = text_line_height();
    const int colour = color_index_of_rgb555[(18 << 10) | (17 << 5) | 3];
    const int box = color_index_of_rgb555[0];
    // The block sits on the bottom edge: three offsets are two pieces, and with a line height of
    // 10 the first starts at 460.
    int y = kHeight - (count - 1) * line_height;
    for (int i = 0; i + 1 < count; ++i, y += line_height) {
        std::string piece = text.substr(offsets[i], offsets[i + 1] - offsets[i]);
        // The blank at the wrap would otherwise count towards the width and push the piece off
        // centre.
        if (!piece.empty() && piece.back() == ' ') piece.pop_back();
        const int width = std::min(text_string_width(piece.c_str()), kWidth);
        if (y < 0 || width <= 0) continue;
        const int x = (kWidth - width) / 2;
        for (int row = 0; row < line_height; ++row) {
            std::memset(g_screen + static_cast<size_t>(y + row) * kWidth + x, box, width);
        }
        text_draw_string(g_screen + static_cast<size_t>(y) * kWidth + x, piece.c_str(), width, kWidth,
                         colour);
    }
}

void on_speech_end() { g_speech_done = true; }

// Also serves as the reset before a new narration, since it empties the subtitle lists and flags.
void narration_stop() {
    gsound_speech_stop();
    subtitles_clear();
}

// Loads speech and subtitles without starting the clock. The speech must come first, because
// g_has_speech and its length decide how subtitles_time spreads the lines.
void narration_start(const char* name) {
    narration_stop();
    g_speech_done = false;
    const std::string speech = std::string("narrator\\") + name;
    g_has_speech = gsound_speech_play(speech.c_str(), 10, 14, 15) == 0;
    subtitles_load(name);
    subtitles_time(g_has_speech ? gsound_speech_length() : 0);
}

// Starts speech and subtitle clock together, so that the end times, counted from g_subtitle_start,
// match the voice.
void narration_begin_clock() {
    if (g_has_speech) gsound_speech_play_preloaded();
    g_subtitle_start = timer_get_ticks();
    g_subtitles_started = !g_subtitles.empty();
}

// Spins without reading input; a request to leave the game cuts it short.
void wait_ms(unsigned int ms) {
    const unsigned int start = timer_get_ticks();
    while (timer_elapsed_since(start) < ms && game_loop_exit == 0) {
    }
}

// Waits until the mouse buttons are released and discards the events meanwhile, so that the click
// that ended one slide does not skip the next.
void drain_held_buttons() {
    while (mouse_get_buttons() != 0 && game_loop_exit == 0) input_get_event();
}

// The picture's palette "art\intrface\<base name>.pal", when the base name
// is short enough.
void load_picture_palette(int art) {
    char name[64] = {0};
    if (art_get_base_name(kArtTypeInterface, art, name) != 0) return;
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    if (std::strlen(name) > 8) return;
    char path[96];
    std::snprintf(path, sizeof path, "%s\\%s.pal", "art\\intrface", name);
    color_load_table(path);
}

// Copies the picture at its top-left corner, cut to the screen.
void blit_clipped(const unsigned char* pixels, int width, int height, int src_x) {
    // Limits the copy to what is left of the row from src_x: with a width of 700 and src_x at 60
    // exactly 640 columns remain, while at 100 only 600 would be copied.
    const int columns = std::min(kWidth, width - src_x);
    const int rows = std::min(kHeight, height);
    if (columns <= 0 || rows <= 0) return;
    for (int y = 0; y < rows; ++y) {
        std::memcpy(g_screen + static_cast<size_t>(y) * kWidth,
                    pixels + static_cast<size_t>(y) * width + src_x, columns);
    }
}

bool art_in_list(int art) { return art >= 0 && art < art_type_count(kArtTypeInterface); }

// Expects a black palette, which endgameShowSlides and the end of each slide leave behind; the
// picture is drawn unseen and then faded in. The art stays locked until the last copy from it.
void show_still(const EndgameSlide& slide) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, slide.art, 0, 0, 0), &handle, &width, &height);
    if (pixels == nullptr) return;
    std::memset(g_screen, 0, static_cast<size_t>(kWidth) * kHeight);
    blit_clipped(pixels, width, height, 0);
    win_refresh(g_window);
    load_picture_palette(slide.art);
    narration_start(slide.narrator);
    palette_fade_to(color_get_palette());
    wait_ms(kSettleMs);
    narration_begin_clock();
    const unsigned int start = timer_get_ticks();
    bool event = false;
    for (;;) {
        if (input_get_event() != -1) {
            event = true;
            break;
        }
        if (game_loop_exit != 0) break;
        // With both speech and subtitles, whichever finishes first ends the slide. With neither,
        // the next tests let it stand for kStillMs.
        if (g_has_speech && g_speech_done) break;
        if (g_subtitles_started && g_subtitles_done) break;
        if (!g_has_speech && !g_subtitles_started && timer_elapsed_since(start) >= kStillMs) break;
        // The picture is copied again each round because the subtitles are drawn over it in the
        // same buffer, and the previous line has to go.
        blit_clipped(pixels, width, height, 0);
        subtitles_draw();
        win_refresh(g_window);
        soundContinueAll();
    }
    narration_stop();
    art_unlock(handle);
    // A slide the player skipped fades at once.
    if (!event) wait_ms(kSettleMs);
    palette_fade_to(palette_black);
    drain_held_buttons();
}

// Scales the 256 colours' three components each, rounding down; the scale must lie within 0 to 1
// to stay in a byte.
void scaled_palette(const unsigned char* source, double scale, unsigned char* out) {
    for (int i = 0; i < 768; ++i) out[i] = static_cast<unsigned char>(source[i] * scale);
}

}  // namespace

unsigned int endgamePanStepMs(int speech_seconds, int d) {
    constexpr unsigned int kStepMs = 16;
    if (speech_seconds <= 0 || d <= 0) return kStepMs;
    const unsigned int speech_ms = static_cast<unsigned int>(speech_seconds) * 1000;
    // Speech longer than the pan at half speed stretches the steps over it.
    if (speech_ms <= static_cast<unsigned int>(d) * 8) return kStepMs;
    // Half the pan, the part between the two fades, is matched to the speech, and the other half
    // is added at 16 ms a step. For 20 seconds over 1000 pixels: (20000 + 16 * 500) / 1000 = 28
    // ms. At the limit of 8000 ms the formula gives 16, so there is no jump.
    return (speech_ms + kStepMs * static_cast<unsigned int>(d / 2)) / static_cast<unsigned int>(d);
}

namespace {

// Moves a 640-pixel view across the picture one pixel a step, fading in over the first quarter and
// out over the last. The narration starts when the fade-in is complete.
void show_pan(const EndgameSlide& slide) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, slide.art, 0, 0, 0), &handle, &width, &height);
    if (pixels == nullptr) return;
    if (width < kMinPanWidth || height < kHeight) {
        // A narrower or lower picture has no room for the fades or the view.
        debug_printf("\nendgame: panning picture %d is %dx%d, slide skipped", slide.art, width, height);
        art_unlock(handle);
        return;
    }
    const int d = width - kWidth;
    const int q = d / 4;
    std::memset(g_screen, 0, static_cast<size_t>(kWidth) * kHeight);
    win_refresh(g_window);
    load_picture_palette(slide.art);
    unsigned char palette[768];
    // Each step scales this full-brightness copy, not the result of the step before, so the
    // rounding does not add up.
    std::memcpy(palette, color_get_palette(), sizeof palette);
    palette_set_to(palette_black);
    narration_start(slide.narrator);

    const unsigned int step_ms = endgamePanStepMs(g_has_speech ? gsound_speech_length() : 0, d);
    const bool rightwards = slide.direction != -1;
    int x = rightwards ? 0 : d;
    const int end = rightwards ? d : 0;
    // With d = 200 the quarter is 50: going right the fade-in ends at x = 50, going left at x =
    // 150. As x moves by 1, it meets this value exactly.
    const int fade_in_end = rightwards ? q : d - q;
    bool clock_started = false;
    unsigned char scaled[768];
    input_disable_background_processes();
    for (;;) {
        const unsigned int step_start = timer_get_ticks();
        blit_clipped(pixels, width, height, x);
        if (clock_started) subtitles_draw();
        win_refresh(g_window);
        double scale = 1.0;
        // Brightness depends on the position alone, so one formula serves both directions: 0 at
        // either end and full from q to d - q.
        if (x <= q) scale = static_cast<double>(x) / q;
        else if (x >= d - q) scale = static_cast<double>(d - x) / q;
        scaled_palette(palette, scale, scaled);
        palette_set_to(scaled);
        if (!clock_started && x == fade_in_end) {
            narration_begin_clock();
            clock_started = true;
        }
        if (input_get_event() != -1 || game_loop_exit != 0) break;
        // Tested after drawing, so the end position is shown too, by then fully black.
        if (x == end) break;
        x += rightwards ? 1 : -1;
        // Measured from the start of the step, so the time spent drawing counts towards it.
        while (timer_elapsed_since(step_start) < step_ms && game_loop_exit == 0) {
        }
    }
    narration_stop();
    input_enable_background_processes();
    art_unlock(handle);
    palette_fade_to(palette_black);
    std::memset(g_screen, 0, static_cast<size_t>(kWidth) * kHeight);
    win_refresh(g_window);
    drain_held_buttons();
}

// The death table

int read_deaths() {
    XFile* file = db_fopen("data\\enddeath.txt", "rt");
    if (file == nullptr) return -1;
    // Cleared only once the file is open; a failed read leaves the earlier table as it was.
    g_deaths.clear();
    char line[kStrTableLineMax + 1];
    int number = 0;
    while (strReadTableLine(file, line)) {
        ++number;
        char* fields[7];
        if (strSplitTableFields(line, fields, 7) < 7) continue;
        EndgameDeathEnding row{};
        row.gvar = parse_int(fields[0]);
        row.value = parse_int(fields[1]);
        row.area_known = parse_int(fields[2]);
        row.area_unknown = parse_int(fields[3]);
        row.min_level = parse_int(fields[4]);
        row.weight = parse_int(fields[5]);
        if (!copy_name(row.narrator, sizeof row.narrator, fields[6], "data\\enddeath.txt", number)) {
            continue;
        }
        g_deaths.push_back(row);
    }
    db_fclose(file);
    return 0;
}

// The enabled rows and their total weight (a weight below 0 counts as 0).
int mark_rows() {
    int total = 0;
    const int level = stat_pc_get(1);
    for (EndgameDeathEnding& row : g_deaths) {
        // The variable must be strictly below the row's value, unlike the slides, which ask for
        // equality.
        row.enabled = (row.gvar == -1 || game_get_global_var(row.gvar) < row.value) &&
                      (row.area_known == -1 || wmAreaIsKnown(row.area_known) != 0) &&
                      (row.area_unknown == -1 || wmAreaIsKnown(row.area_unknown) == 0) &&
                      level >= row.min_level;
        if (row.enabled) total += std::max(0, row.weight);
    }
    return total;
}

// Takes the first enabled row at which the running sum of weights reaches the roll. With weights
// 10 and 20, rolls 0 to 10 give the first and 11 to 30 the second. Negative weights count as 0
// here as in mark_rows, or the sum would not agree with the total. A roll above the total falls
// back to row 0, enabled or not.
size_t pick_row(int roll) {
    int sum = 0;
    for (size_t i = 0; i < g_deaths.size(); ++i) {
        if (!g_deaths[i].enabled) continue;
        sum += std::max(0, g_deaths[i].weight);
        if (sum >= roll) return i;
    }
    return 0;
}

// With an empty table it leaves g_death_name alone and plays no movie. The roll argument counts
// only when drawn is false.
void setup_death(int reason, bool drawn, int roll) {
    if (g_deaths.empty()) {
        debug_printf("\nError: endgameSetupDeathEnding: No endgame death info!");
        return;
    }
    // Must come before pick_row, which reads the enabled marks set here.
    const int total = mark_rows();
    size_t row = 0;
    // This variable overrides the roll for reason 0 only, and its row is taken whatever its
    // conditions say.
    if (reason == 0 && game_get_global_var(kDeathSpecialVar) != 0) {
        // A table too short for the row takes the first one.
        row = g_deaths.size() > kDeathSpecialRow ? kDeathSpecialRow : 0;
    } else {
        if (reason == 2) gmovie_play(kTimeLimitMovie, kTimeLimitMovieFlags);
        row = pick_row(drawn ? roll_random_range(0, total) : roll);
    }
    std::snprintf(g_death_name, sizeof g_death_name, "narrator\\%s", g_deaths[row].narrator);
    debug_printf("\nendgameSetupDeathEnding: Death Filename Picked: %s", g_death_name);
}

void music_ended() { g_music_ended = true; }

// Runs as a background process during the credits, waits for the flag set by music_ended and then
// removes itself, so the second piece is started once.
void play_second_piece() {
    if (!g_music_ended) return;
    gsound_background_play("10labone", 11, 14, 16);
    input_remove_background_process(play_second_piece);
}

}  // namespace

int endgameShowSlides() {
    std::vector<EndgameSlide> slides;
    // Done before anything is stopped or changed, so on -1 there is nothing to restore.
    if (read_slides(&slides) == -1) return -1;
    gsound_background_stop();
    // Remembered so that a map that was already paused is not set running at the end.
    const bool map_ran = map_pause_processing() != 0;
    cycle_disable();
    gmouse_set_cursor_shape(kGmouseShapeMap);
    const bool cursor_was_hidden = mouse_is_hidden() != 0;
    if (cursor_was_hidden) mouse_show_cursor();
    const int font = text_get_font();
    palette_fade_to(palette_black);
    g_window = win_add(0, 0, kWidth, kHeight, color_index_of_rgb555[0], kWindowFlags);
    g_screen = g_window != -1 ? win_get_buf(g_window) : nullptr;
    gsound_set_speech_callback(on_speech_end);

    int subtitles = 0;
    char* language = nullptr;
    // Subtitles need the preference set and a language as well, since the language names the
    // folder: "english" gives "text\english\cuts\".
    g_subtitles_on = config_get_int(&game_config, "preferences", "subtitles", &subtitles) == 1 &&
                     subtitles != 0 &&
                     config_get_string(&game_config, "system", "language", &language) == 1;
    if (g_subtitles_on) g_subtitle_folder = std::string("text\\") + language + "\\cuts\\";
    text_set_font(101);

    // Without a window the slides are skipped, but everything below still runs and the result is
    // 0.
    if (g_screen != nullptr) {
        for (const EndgameSlide& slide : slides) {
            if (game_loop_exit != 0) break;
            if (game_get_global_var(slide.gvar) != slide.value) continue;
            // art_id keeps 12 bits of an index: a number past the list
            // would name another picture.
            if (!art_in_list(slide.art)) continue;
            // The panning is tied to this one picture number; the table cannot ask for it.
            if (slide.art == kPanningArt) show_pan(slide);
            else show_still(slide);
        }
    }

    subtitles_clear();
    gsound_set_speech_callback(nullptr);
    text_set_font(font);
    if (g_window != -1) win_remove(g_window);
    g_window = -1;
    g_screen = nullptr;
    if (cursor_was_hidden) mouse_hide_cursor();
    gmouse_set_cursor_shape(kCursorArrow);
    // The slides loaded their own palettes, so the game's colours must be back before the fade-in.
    color_load_table("color.pal");
    palette_fade_to(color_get_palette());
    cycle_enable();
    if (map_ran) map_resume_processing();
    return 0;
}

void endgamePlayCredits() {
    gsound_background_stop();
    bool map_ran = map_pause_processing() != 0;
    palette_fade_to(palette_black);
    // Cleared before the first piece starts; a flag left from an earlier run would bring in the
    // second piece at once.
    g_music_ended = false;
    gsound_set_background_callback(music_ended);
    input_add_background_process(play_second_piece);
    gsound_background_play("akiss", 12, 14, 15);
    wait_ms(kCreditsDelayMs);
    credits_scroll("credits.txt", -1, 0);
    // Detached before the stop, so that stopping the music cannot set the flag.
    gsound_set_background_callback(nullptr);
    gsound_background_stop();
    // Needed when the credits end before the first piece does, as the process is then still
    // waiting.
    input_remove_background_process(play_second_piece);
    color_load_table("color.pal");
    palette_fade_to(color_get_palette());
    if (map_ran) map_resume_processing();

    // The credits' own pause has been undone by now, so the question takes a new one and keeps its
    // own record of whether the map ran.
    map_ran = map_pause_processing() != 0;
    const bool hex_shown = gmouse_hex_cursor_visible() != 0;
    if (hex_shown) gmouse_hide_hex_cursor();
    const bool cursor_was_hidden = mouse_is_hidden() != 0;
    if (cursor_was_hidden) mouse_show_cursor();
    const int shape = gmouse_get_cursor_shape();
    gmouse_set_cursor_shape(kCursorArrow);
    MessageListItem item;
    item.number = kMiscQuestion;
    // If the message is not found, no question is asked and game_loop_exit keeps its value.
    if (message_search(&misc_message_file, &item) == 1) {
        const int colour = color_index_of_rgb555[(18 << 10) | (17 << 5) | 3];
        // An answer of 0 asks the game loop to leave; any other lets play go on.
        if (dialog_out(item.text, nullptr, 0, 169, 117, colour, nullptr, colour, kDialogOutYesNo) == 0) {
            game_loop_exit = 2;
        }
    }
    gmouse_set_cursor_shape(shape);
    if (cursor_was_hidden) mouse_hide_cursor();
    if (hex_shown) gmouse_show_hex_cursor();
    if (map_ran) map_resume_processing();
}

int endgameDeathEndingInit() {
    // Gives a usable name until the first pick, even when the table then fails to load.
    std::snprintf(g_death_name, sizeof g_death_name, "narrator\\nar_5");
    return read_deaths();
}

void endgameDeathEndingFree() { g_deaths.clear(); }

void endgameSetupDeathEnding(int reason) { setup_death(reason, true, 0); }

void endgameSetupDeathEndingWithRoll(int reason, int roll) { setup_death(reason, false, roll); }

const char* endgameDeathNarratorFile() {
    if (g_deaths.empty()) {
        debug_printf("\nError: endgameSetupDeathEnding: No endgame death info!");
        // An empty table overrides whatever name was held. With a loaded table but no pick made
        // yet, the result is still "narrator\nar_5".
        std::snprintf(g_death_name, sizeof g_death_name, "narrator\\nar_4");
    }
    debug_printf("\nendgameSetupDeathEnding: Death Filename: %s", g_death_name);
    // Points at the shared buffer, whose text changes with the next pick; a caller that needs it
    // longer must copy it.
    return g_death_name;
}
