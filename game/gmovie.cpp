/*
 * Finds a movie's file by number, plays it in a 640 by 480 window and then puts the pointer,
 * colour cycling, text settings and palette back. gmovie_play drives it all: it looks for the
 * configured language's copy, prepares fades, music and subtitles, and steps the movie by polling
 * input. The played flags, the playing mark and the faded mark are module state; gmovie_init and
 * gmovie_reset clear them, and save and load carry only the played flags. gmovie_init also hands
 * gmovie_subtitle_path to the movie library, so that function serves both the library and
 * gmovie_play.
 */
#include "game/gmovie.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/config.h"
#include "game/cycle.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/moviefx.h"
#include "game/palette.h"
#include "int/movie.h"
#include "int/window.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/win.h"

namespace {

// The paths were held in buffers of 260 bytes: a longer one is refused.
constexpr size_t kPathSize = 260;

// A null subtitle_palette selects kDefaultSubtitlePalette; it does not mean that the movie has no
// subtitles.
struct GmovieEntry {
    const char* file;
    const char* subtitle_palette;
};

// The position is the movie number callers pass and also the byte in the save block, so reordering
// rows changes what existing saves mean.
const GmovieEntry kMovies[kGmovieCount] = {
    {"bwlogo.mve", nullptr},
    {"intro.mve", "art\\cuts\\introsub.pal"},
    {"elder.mve", "art\\cuts\\eldersub.pal"},
    {"vsuit.mve", nullptr},
    {"afailed.mve", "art\\cuts\\artmrsub.pal"},
    {"adestroy.mve", nullptr},
    {"car.mve", nullptr},
    {"casino.mve", nullptr},
    {"timeout.mve", "art\\cuts\\artmrsub.pal"},
    {"tanker.mve", nullptr},
    {"citadel.mve", nullptr},
    {"derrick.mve", nullptr},
    {"artimer1.mve", "art\\cuts\\artmrsub.pal"},
    {"artimer2.mve", "art\\cuts\\artmrsub.pal"},
    {"artimer3.mve", "art\\cuts\\artmrsub.pal"},
    {"artimer4.mve", "art\\cuts\\artmrsub.pal"},
    {"credits.mve", "art\\cuts\\crdtssub.pal"},
};
constexpr const char* kDefaultSubtitlePalette = "art\\cuts\\subtitle.pal";
constexpr int kSubtitleFont = 102;
constexpr int kMovieWindowFlags = 0x10;

unsigned char g_played[kGmovieCount];
int g_playing = 0;
// 1 from the fade to black before a movie until a fade back in.
int g_faded = 0;
char g_subtitle_path[kPathSize];

// Only the argument is lowered, so the constant must stay lower case. Both strings must end
// together: "English" matches, "eng" does not.
bool is_english(const char* language) {
    const char* english = "english";
    for (; *language != 0 && *english != 0; ++language, ++english) {
        if (std::tolower(static_cast<unsigned char>(*language)) != *english) return false;
    }
    return *language == 0 && *english == 0;
}

// The path, or empty when it does not fit the old buffers.
std::string fitted(const std::string& path) { return path.size() < kPathSize ? path : std::string(); }

// The size query serves as the test for existence. With "german", intro.mve is tried as
// art\german\cuts\intro.mve, then as art\cuts\intro.mve; English goes straight to the second.
std::string find_movie(const char* language, const char* file) {
    if (!is_english(language)) {
        std::string path = fitted(std::string("art\\") + language + "\\cuts\\" + file);
        int size = 0;
        if (!path.empty() && db_get_file_size(path.c_str(), &size) == 0) return path;
    }
    std::string path = fitted(std::string("art\\cuts\\") + file);
    int size = 0;
    if (!path.empty() && db_get_file_size(path.c_str(), &size) == 0) return path;
    return std::string();
}

void clear_state() {
    std::memset(g_played, 0, sizeof g_played);
    g_playing = 0;
    g_faded = 0;
}

// The script window system's text colour back from a palette index of the
// game's colour table.
void restore_text_colour(int index) {
    // Each component has 5 bits, 0 to 31, and is scaled to 0.0 to 1.0: 0x7FFF gives 1.0 three
    // times.
    int rgb = color_index_to_rgb555(index);
    const float step = 1.0f / 31.0f;
    windowSetTextColor(float((rgb >> 10) & 31) * step, float((rgb >> 5) & 31) * step,
                       float(rgb & 31) * step);
}

}  // namespace

int gmovie_init() {
    int volume = gsound_background_is_enabled() != 0 ? gsound_get_background_volume() : 0;
    movieSetVolume(volume);
    movieSetSubtitleFunc(gmovie_subtitle_path);
    clear_state();
    return 0;
}

void gmovie_reset() { clear_state(); }

void gmovie_exit() {}

int gmovie_save(XFile* file) {
    return db_fwrite(g_played, 1, kGmovieCount, file) == kGmovieCount ? 0 : -1;
}

int gmovie_load(XFile* file) {
    return db_fread(g_played, 1, kGmovieCount, file) == kGmovieCount ? 0 : -1;
}

// A number out of range answers 0, and only a byte of exactly 1 counts as played.
int gmovie_has_played(int movie) {
    return movie >= 0 && movie < kGmovieCount && g_played[movie] == 1 ? 1 : 0;
}

int gmovie_is_playing() { return g_playing; }

void gmovie_fade_in() {
    if (g_faded == 0) return;
    palette_fade_to(color_palette);
    g_faded = 0;
}

const char* gmovie_subtitle_path(const char* movie_path) {
    g_subtitle_path[0] = 0;
    char* language = nullptr;
    if (movie_path == nullptr ||
        config_get_string(&game_config, "system", "language", &language) == 0) {
        return g_subtitle_path;
    }
    // The folder goes first, so the search for the last dot cannot hit one in a folder's name. A
    // path without a backslash is taken whole.
    const char* slash = std::strrchr(movie_path, '\\');
    std::string name = slash != nullptr ? slash + 1 : movie_path;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    std::string path = fitted(std::string("text\\") + language + "\\cuts\\" + name + ".SVE");
    // fitted keeps the path under 260 characters, so the terminator always fits; a refused path
    // copies the terminator alone.
    std::memcpy(g_subtitle_path, path.c_str(), path.size() + 1);
    return g_subtitle_path;
}

int gmovie_play(int movie, int flags) {
    if (movie < 0 || movie >= kGmovieCount) return -1;
    const GmovieEntry& entry = kMovies[movie];
    // Every return from here on must clear this mark again.
    g_playing = 1;
    debug_printf("\nPlaying movie: %s\n", entry.file);

    char* language = nullptr;
    if (config_get_string(&game_config, "system", "language", &language) == 0) {
        debug_printf("\ngmovie_play() - Error: Unable to determine language!\n");
        g_playing = 0;
        return -1;
    }
    std::string path = find_movie(language, entry.file);
    if (path.empty()) {
        debug_printf("\ngmovie_play() - Error: Unable to open %s\n", entry.file);
        debug_say_once("The movie %s could not be found: it is not played.", entry.file);
        g_playing = 0;
        return -1;
    }

    // The fade waits until the file is found, so a missing movie leaves the screen as it was.
    if ((flags & kGmovieFadeBefore) != 0) {
        palette_fade_to(palette_black);
        g_faded = 1;
    }
    int window = win_add(0, 0, 640, 480, 0, kMovieWindowFlags);
    if (window == -1) {
        g_playing = 0;
        return -1;
    }
    // Stopping wins when both music flags are given.
    if ((flags & kGmovieStopMusic) != 0) {
        gsound_background_stop();
    } else if ((flags & kGmoviePauseMusic) != 0) {
        gsound_background_pause();
    }
    win_refresh(window);

    int movie_flags = kMovieDirectCentred;
    int subtitles_wanted = 0;
    config_get_int(&game_config, "preferences", "subtitles", &subtitles_wanted);
    if (subtitles_wanted == 1) {
        const char* subtitles = gmovie_subtitle_path(path.c_str());
        int size = 0;
        // Subtitles need the setting at exactly 1 and an existing file; otherwise the movie plays
        // without them.
        if (subtitles[0] != 0 && db_get_file_size(subtitles, &size) == 0) {
            movie_flags = kMovieDirectCentred | kMovieSubtitles;
        }
    }
    setMovieFlags(movie_flags);
    const bool subtitled = (movie_flags & kMovieSubtitles) != 0;

    int old_text_colour = 0;
    int old_font = 0;
    if (subtitled) {
        color_load_table(entry.subtitle_palette != nullptr ? entry.subtitle_palette
                                                           : kDefaultSubtitlePalette);
        old_text_colour = windowGetTextColor();
        windowSetTextColor(1.0f, 1.0f, 1.0f);
        old_font = text_get_font();
        windowSetFont(kSubtitleFont);
    }

    const bool pointer_was_hidden = mouse_is_hidden() != 0;
    // The wait below runs only while the pointer is visible, so a hidden one is shown first;
    // otherwise a held button would not be waited for.
    if (pointer_was_hidden) {
        gmouse_set_cursor_shape(0);
        mouse_show_cursor();
    }
    // A button held at the call must not end the movie.
    while (mouse_is_initialised() != 0 && mouse_is_hidden() == 0) {
        mouse_poll();
        if (mouse_get_buttons() == 0) break;
    }
    mouse_hide_cursor();

    // A screen that paused the cycling (a conversation) keeps it paused.
    const bool cycling = cycle_is_enabled() != 0;
    cycle_disable();
    moviefx_start(path.c_str());
    screen_clear();
    playMovie(window, path.c_str());

    // Collects the buttons seen down, so a click ends the movie on release: a read of 1 sets held
    // and goes on, and the next read of 0 breaks out.
    int held = 0;
    while (isMoviePlaying() != 0 && game_loop_exit == 0) {
        // The background processes in here step the movie.
        if (input_get_event() != -1) break;
        int buttons = 0;
        mouse_read_raw(nullptr, nullptr, &buttons);
        held |= buttons & 3;
        if (held != 0 && (buttons & 3) == 0) break;
    }

    stopMovie();
    moviefx_stop();
    updateMovie(0);

    // Black comes before the window is removed, so the screen beneath does not show in the movie's
    // colours.
    palette_set_to(palette_black);
    // A movie cut short counts as played too; the early failures above do not reach this.
    g_played[movie] = 1;
    if (cycling) cycle_enable();
    gmouse_set_cursor_shape(1);
    if (!pointer_was_hidden) mouse_show_cursor();

    if (subtitled) {
        // The game's table must be back before restore_text_colour, which looks the old index up
        // in it.
        color_load_table("color.pal");
        windowSetFont(old_font);
        restore_text_colour(old_text_colour);
    }
    win_remove(window);
    if ((flags & kGmoviePauseMusic) != 0) gsound_background_unpause();
    if ((flags & kGmovieFadeAfter) != 0) {
        // With subtitles color.pal has already been reloaded above.
        if (!subtitled) color_load_table("color.pal");
        palette_fade_to(color_palette);
        g_faded = 0;
    }
    g_playing = 0;
    return 0;
}
