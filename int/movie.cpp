/*
 * Plays one movie at a time inside a window of the script UI, on top of the movie library.
 * initMovie hands the library its callbacks for memory, file reading and palette; setMovieFlags
 * then chooses direct or buffered drawing, widening and subtitles, and playMovie or playMovieRect
 * checks the area and opens the file. After that updateMovie has to be called again and again: it
 * steps the library, which calls back into the frame functions here, then draws the subtitles that
 * are due. All state is file-wide, and closing a movie clears the flags, so they must be set again
 * before the next one.
 */
#include "int/movie.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "int/memdbg.h"
#include "int/sound.h"
#include "int/window.h"
#include "movie/movielib.h"
#include "platform/ddraw.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

constexpr const char* kSourceName = "..\\int\\MOVIE";

// Bits of the status byte.
enum {
    // Set by the wide blitters while the library is stepping; the movie is closed at the following
    // updateMovie.
    kStatusError = 0x1,
    kStatusAbort = 0x2,
    kStatusDirect = 0x4,
    // Looked at by movieShowFrameDirect alone; buffered frames go to the movie area.
    kStatusCentred = 0x8,
    kStatusSubtitles = 0x10,
};

// Subtitle paths and lines as the subtitle files were written for: a path of
// at most 259 characters, lines of at most 259.
constexpr size_t kSubtitlePathSize = 260;
constexpr int kSubtitleLineSize = 260;

struct MovieSubtitle {
    std::string text;
    // The subtitle is due once the library's frame count reaches this number.
    uint32_t frame;
};

int g_window = -1;
int g_open = 0;
unsigned g_status = 0;
// Nonzero widens every three pixels of a row to four.
int g_scaled = 0;
// Chooses between the two wide blitters, so it matters only while g_scaled is set.
int g_rect_mode = 0;
// The area is relative to the window. start_in_area has checked that it lies inside, and the wide
// blitters rely on that for their writes.
int g_area_x = 0;
int g_area_y = 0;
int g_area_width = 0;
int g_area_height = 0;
Rect g_movie_rect = {0, 0, 0, 0};
// Read once when a direct movie opens, so a window moved later does not take the picture with it.
Rect g_window_rect = {0, 0, 0, 0};
// Where the last frame was put; drawSubtitles places its band below it.
int g_picture_top = 0;
int g_picture_height = 0;
// Owned from openMovie until closeMovie.
XFile* g_file = nullptr;
// Kept in file order, not sorted. Only the front is tested, so a line for frame 500 holds back a
// line for frame 300 that follows it.
std::deque<MovieSubtitle> g_subtitles;
int g_band_width = 0;
int g_band_height = 0;

MoviePaletteSetter g_palette_setter = color_set_system_palette_range;
MovieFrameCallback g_frame_callback = nullptr;
MovieSubtitleNameFunc g_subtitle_name = nullptr;

int g_sound_enabled = 0;
int g_volume = 32767;

// ---- What the movie library is given

void* movieMalloc(size_t size) { return checkedMalloc(size, kSourceName, __LINE__); }
void movieFree(void* block) { checkedFree(block, kSourceName, __LINE__); }

// All or nothing: a read cut short by the end of the file is reported as a failure.
int movieRead(void* file, void* buffer, uint32_t count) {
    return db_fread(buffer, 1, count, static_cast<XFile*>(file)) == count ? 1 : 0;
}

// rgb starts at colour 0 whatever first is, and the setter wants the last index, not a count:
// first 16 and count 32 become rgb + 48, 16, 47.
void movieSetPalette(const uint8_t* rgb, int first, int count) {
    if (count == 0 || g_palette_setter == nullptr) return;
    g_palette_setter(rgb + static_cast<ptrdiff_t>(first) * 3, first, first + count - 1);
}

// Three pixels become four (the last one twice); the one or two left over at
// the end are copied as they are. Nothing is written at or past limit.
// Eight threes at a time where the processor has 32-byte byte shuffles: a
// frame is widened at every step, and one pixel at a time it costs many
// times the copy of the frame.
void widen_groups(uint8_t* dst, const uint8_t* src, int groups) {
    for (int k = 0; k < groups; ++k, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = src[2];
    }
}

#if defined(__x86_64__)
#define MOVIE_WIDEN_AVX2 1
// Reads 4 bytes past the last group it widens (8 groups: 28 bytes).
__attribute__((target("avx2"))) int widen_groups_avx2(uint8_t* dst, const uint8_t* src,
                                                      int groups, int readable) {
    // The shuffle works on each 16-byte half by itself, so the pattern appears twice. Each half
    // turns its first 12 bytes into 16 by naming the third byte of every group two times.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11, 0,
                                            1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11);
    int k = 0;
    // Eight groups use 24 bytes, but the second load starts at 12 and takes 16, hence 28. A row of
    // 320 pixels has 106 groups: the loop runs up to k = 96, where 316 bytes are needed, and
    // returns 104. A row of 24 pixels is left wholly to widen_groups.
    for (; k + 8 <= groups && 3 * k + 28 <= readable; k += 8) {
        const uint8_t* s = src + 3 * k;
        __m256i pair = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * k), _mm256_shuffle_epi8(pair, spread));
    }
    return k;
}
#endif

// limit is the room in the target row, and both it and the source width bound the groups. Width
// 320 with limit 640 gives 106 groups, 318 pixels becoming 424, and the last two make 426. The max
// keeps a negative size from giving a negative count.
void widen_row(uint8_t* dst, int limit, const uint8_t* src, int width) {
    int groups = std::max(0, std::min(width / 3, limit / 4));
    int done = 0;
#ifdef MOVIE_WIDEN_AVX2
    // Static, so the processor is asked once and not for every row.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) done = widen_groups_avx2(dst, src, groups, width);
#endif
    widen_groups(dst + 4 * done, src + 3 * done, groups - done);
    // Also runs when the limit stopped the groups: width 9 and limit 10 give two groups, then
    // pixels 6 and 7 fill places 8 and 9.
    for (int x = 3 * groups, out = 4 * groups; x < width && out < limit; ++x, ++out) dst[out] = src[x];
}

// The blitters draw into the movie area of the window buffer and give 1 when
// they drew; a frame the area cannot take sets the error bit.
uint8_t* area_origin(Window* w) {
    // The buffer holds one byte per pixel and its rows are the window's width apart, not the
    // area's.
    return w->buffer + static_cast<ptrdiff_t>(g_area_y) * w->width + g_area_x;
}

// Has no frame size that it refuses, so it never sets the error bit.
int movieBlitUnscaled(Window* w, const uint8_t* src, int width, int height, int pitch) {
    drawScaledBuf(area_origin(w), g_area_width, g_area_height, w->width, src, width, height, pitch);
    return 1;
}

int movieBlitWide(Window* w, const uint8_t* src, int width, int height, int pitch) {
    // The widened row must fill the window exactly: a window 640 wide takes only frames 480 wide.
    if (width != w->width * 3 / 4) {
        g_status |= kStatusError;
        return 0;
    }
    uint8_t* dst = area_origin(w);
    // A frame taller than the area loses its lower rows; that is not an error.
    int rows = std::min(height, g_area_height);
    for (int y = 0; y < rows; ++y) {
        widen_row(dst + static_cast<ptrdiff_t>(y) * w->width, g_area_width,
                  src + static_cast<ptrdiff_t>(y) * pitch, width);
    }
    return 1;
}

int movieBlitWideRect(Window* w, const uint8_t* src, int width, int height, int pitch) {
    // Here the widened row only has to fit: a frame 320 wide needs an area of at least 426, and
    // columns beyond the widened row are left as they were.
    if (g_area_width < width * 4 / 3) {
        g_status |= kStatusError;
        return 0;
    }
    uint8_t* dst = area_origin(w);
    int rows = std::min(height, g_area_height);
    for (int y = 0; y < rows; ++y) {
        widen_row(dst + static_cast<ptrdiff_t>(y) * w->width, g_area_width,
                  src + static_cast<ptrdiff_t>(y) * pitch, width);
    }
    return 1;
}

// Copies from the library's surface straight to the screen, so the window's buffer never sees the
// picture.
void movieShowFrameDirect(DirectDrawSurface* surface, int width, int height, int src_x, int src_y,
                          int display_width, int display_height, int, int) {
    if (g_window == -1 || screen_primary_surface == nullptr) return;
    RECT source;
    int dest_width = 0;
    if (g_scaled != 0) {
        // The library's display width is already the widened one: the whole
        // buffer width is what is widened.
        source = {0, src_y, width, src_y + display_height};
        dest_width = width * 4 / 3;
    } else {
        source = {src_x, src_y, src_x + display_width, src_y + display_height};
        dest_width = display_width;
    }
    source.right = std::min<LONG>(source.right, width);
    source.bottom = std::min<LONG>(source.bottom, height);
    int left = 0;
    int top = 0;
    // Centring uses the widened width: a 480 pixel frame scaled to 640 starts at 0 in a window 640
    // wide.
    if ((g_status & kStatusCentred) != 0) {
        left = (win_get_width(g_window) - dest_width) / 2;
        top = (win_get_height(g_window) - display_height) / 2;
    } else {
        // The primary surface is the screen, so the window's own position has to be added to the
        // area's.
        left = g_window_rect.left + g_area_x;
        top = g_window_rect.top + g_area_y;
    }
    RECT dest = {left, top, left + dest_width, top + display_height};
    HRESULT result;
    // Blt may answer that the previous copy is still running, so it is asked again. Any other
    // result, failures included, ends the loop.
    do {
        result = screen_primary_surface->Blt(&dest, surface, &source, 0, nullptr);
    } while (result == DDERR_WASSTILLDRAWING);
    g_picture_top = top;
    g_picture_height = display_height;
}

void movieShowFrameBuffered(DirectDrawSurface* surface, int, int, int src_x, int src_y,
                            int display_width, int display_height, int, int) {
    if (g_window == -1) return;
    g_picture_top = src_y;
    g_picture_height = display_height;
    Window* w = win_get(g_window);
    if (w == nullptr || w->buffer == nullptr) return;
    DDSURFACEDESC desc = {};
    // DirectDraw requires the structure's size to be filled in before the call.
    desc.dwSize = sizeof desc;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
    // Rows are lPitch bytes apart, which may be more than the picture's width.
    const uint8_t* src = static_cast<const uint8_t*>(desc.lpSurface) +
                         static_cast<ptrdiff_t>(desc.lPitch) * src_y + src_x;
    // The shown part must lie inside the surface whatever the record said.
    int width = std::min<int>(display_width, int(desc.dwWidth) - src_x);
    int height = std::min<int>(display_height, int(desc.dwHeight) - src_y);
    int drew = 0;
    // A start beyond the surface makes one of these zero or negative; nothing is drawn then, but
    // the surface must still be unlocked below.
    if (width > 0 && height > 0) {
        if (g_scaled == 0) {
            drew = movieBlitUnscaled(w, src, width, height, int(desc.lPitch));
        } else if (g_rect_mode == 0) {
            drew = movieBlitWide(w, src, width, height, int(desc.lPitch));
        } else {
            drew = movieBlitWideRect(w, src, width, height, int(desc.lPitch));
        }
    }
    if (drew != 0) win_refresh_rect(g_window, &g_movie_rect);
    surface->Unlock(nullptr);
}

// ---- Subtitles

// Digits after optional spaces and a sign; no digits is 0. A frame before
// the first one is the first one, and a number too large for a frame count
// stays the last frame there is.
uint32_t subtitle_frame(const char* text) {
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    uint64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        // Capping at every digit keeps the 64-bit product from overflowing, however long the
        // number is.
        value = std::min<uint64_t>(value * 10 + uint64_t(*text - '0'), UINT32_MAX);
        ++text;
    }
    return negative ? 0 : uint32_t(value);
}

// Fills the queue from lines of the form frame:text. Any failure to open the file only clears the
// subtitle bit, and openMovie goes on with the movie.
void loadSubtitles(const char* movie_path) {
    g_band_width = windowGetScreenWidth();
    g_band_height = text_line_height() + 4;
    const char* path = g_subtitle_name != nullptr ? g_subtitle_name(movie_path) : movie_path;
    if (path == nullptr || path[0] == 0 || std::strlen(path) >= kSubtitlePathSize) {
        debug_printf("Couldn't open subtitle file %s\n", path != nullptr ? path : "");
        g_status &= ~unsigned(kStatusSubtitles);
        return;
    }
    std::string name = path;
    debug_printf("Opening subtitle file %s\n", name.c_str());
    XFile* file = db_fopen(name.c_str(), "r");
    if (file == nullptr) {
        debug_printf("Couldn't open subtitle file %s\n", name.c_str());
        debug_say_once("The subtitles %s could not be found: the movie plays without them.", name.c_str());
        g_status &= ~unsigned(kStatusSubtitles);
        return;
    }
    int count = 0;
    char line[kSubtitleLineSize];
    while (db_feof(file) == 0) {
        if (db_fgets(line, sizeof line, file) == nullptr || line[0] == 0) break;
        // The rest of a line too long for the buffer belongs to that line.
        if (std::strchr(line, '\n') == nullptr) {
            char rest[kSubtitleLineSize];
            while (db_fgets(rest, sizeof rest, file) != nullptr && rest[0] != 0 &&
                   std::strchr(rest, '\n') == nullptr) {
            }
        }
        ++count;
        // Cuts the line feed first, then a carriage return, so files with either kind of line end
        // read alike.
        line[std::strcspn(line, "\n")] = 0;
        line[std::strcspn(line, "\r")] = 0;
        // The first colon divides the line, so "120:Note: run" gives frame 120 and the text "Note:
        // run". A line without one, such as an empty line, is skipped.
        char* colon = std::strchr(line, ':');
        if (colon == nullptr) {
            debug_printf("subtitle: couldn't parse %s\n", line);
            continue;
        }
        *colon = 0;
        g_subtitles.push_back({colon + 1, subtitle_frame(line)});
    }
    db_fclose(file);
    debug_printf("Read %d subtitles\n", count);
}

void drawSubtitles() {
    if (g_subtitles.empty() || (g_status & kStatusSubtitles) == 0) return;
    int32_t met = 0;
    int32_t dropped = 0;
    GetFrameCounts(&met, &dropped);
    int64_t bottom = int64_t(g_picture_top) + g_picture_height;
    // Centres one text line between the picture's bottom and row 480: a bottom of 420 and a line
    // height of 10 give 445. A picture reaching down to 480 gives 475, which overlaps it.
    int64_t y = (480 - bottom - text_line_height()) / 2 + bottom;
    // The band lies inside the movie window, or is not drawn.
    int64_t width = std::min<int64_t>(g_band_width, win_get_width(g_window));
    // Trimmed to what is left below y: a band of 14 at 475 in a window 480 high becomes 5.
    int64_t height = std::min<int64_t>(
        {int64_t(g_band_height), int64_t(windowGetScreenHeight()) - y,
         int64_t(win_get_height(g_window)) - y});
    bool visible = y >= 0 && width > 0 && height > 0;
    // White, as five bits each of red, green and blue, looked up in the current palette's table.
    int colour = color_index_of_rgb555[(31 << 10) | (31 << 5) | 31] | kTextNoFill;
    // When several are due at once, each is painted over the one before and the last stays. They
    // leave the queue even when the band cannot be shown, so later ones are not held up.
    while (!g_subtitles.empty() && int64_t(g_subtitles.front().frame) <= int64_t(met)) {
        if (visible) {
            win_fill_rect(g_window, 0, int(y), int(width), int(height), 0);
            windowPrintTextBox(g_window, g_subtitles.front().text.c_str(), int(width), int(height),
                               0, int(y), colour, kJustifyCentre);
            Rect band = {0, int(y), int(width), int(y + height)};
            win_refresh_rect(g_window, &band);
        }
        g_subtitles.pop_front();
    }
}

// ---- Opening and closing

void closeMovie(bool stop_library) {
    // Makes closing twice harmless, which exitMovie relies on when no movie is open.
    if (g_open == 0) return;
    int32_t met = 0;
    int32_t dropped = 0;
    // Asked for before the library lets go of the movie.
    GetFrameCounts(&met, &dropped);
    debug_printf("Frames %d, dropped %d\n", met, dropped);
    if (stop_library) EndMovie();
    // The library reads through g_file, so it releases the movie before the file is closed.
    ReleaseMovie();
    if (g_file != nullptr) db_fclose(g_file);
    g_file = nullptr;
    g_subtitles.clear();
    g_open = 0;
    g_rect_mode = 0;
    g_scaled = 0;
    g_status = 0;
    g_window = -1;
}

// Gives 0 when the movie is open and 1 when it is not. A missing file leaves the flags set; a file
// the library refuses goes through closeMovie, which clears them.
int openMovie(int window, const char* path) {
    g_file = db_fopen(path, "rb");
    if (g_file == nullptr) {
        debug_printf("Couldn't find movie file %s\n", path);
        return 1;
    }
    g_window = window;
    // Must be set before PrepMovie, since closeMovie does nothing for a movie not marked open.
    g_open = 1;
    g_status &= ~unsigned(kStatusError);
    if ((g_status & kStatusSubtitles) != 0) loadSubtitles(path);
    int result;
    if ((g_status & kStatusDirect) != 0) {
        debug_printf("Direct ");
        win_get_rect(window, &g_window_rect);
        int x = g_window_rect.left + g_area_x;
        int y = g_window_rect.top + g_area_y;
        debug_printf("Playing at (%d, %d)  ", x, y);
        SetShowFrameFunc(movieShowFrameDirect);
        result = PrepMovie(g_file, x, y, 0);
    } else {
        debug_printf("Buffered ");
        SetShowFrameFunc(movieShowFrameBuffered);
        // Position 0, 0, because the frame function adds the area's place in the window itself.
        result = PrepMovie(g_file, 0, 0, 0);
    }
    debug_printf(g_scaled != 0 ? "scaled\n" : "not scaled\n");
    // A file the library refuses would stay open without a frame, and a
    // caller waiting for its end would wait for ever.
    if (result != kMovieOk) {
        closeMovie(true);
        return 1;
    }
    g_movie_rect = {g_area_x, g_area_y, g_area_x + g_area_width, g_area_y + g_area_height};
    return 0;
}

int start_in_area(int window, const char* path, int x, int y, int width, int height,
                  int rect_mode) {
    if (g_open != 0) return 1;
    if (path == nullptr || win_get(window) == nullptr) return 1;
    // The area comes from scripts: the blitters may only write inside the
    // window.
    int64_t right = int64_t(x) + width;
    // Sums in 64 bits, so a huge x or width from a script cannot wrap round and pass the test.
    int64_t bottom = int64_t(y) + height;
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || right > win_get_width(window) ||
        bottom > win_get_height(window)) {
        return 1;
    }
    // Stored only after every check, so a refused call does not disturb the area of a movie
    // already playing.
    g_area_x = x;
    g_area_y = y;
    g_area_width = width;
    g_area_height = height;
    g_rect_mode = rect_mode;
    return openMovie(window, path);
}

}  // namespace

int playMovie(int window, const char* name) {
    return start_in_area(window, name, 0, 0, win_get_width(window), win_get_height(window), 0);
}

int playMovieRect(int window, const char* name, int x, int y, int width, int height) {
    return start_in_area(window, name, x, y, width, height, 1);
}

// Every call replaces all the settings. It belongs before the movie is opened, because openMovie
// picks the frame function and loads the subtitles by these bits.
int setMovieFlags(int flags) {
    if ((flags & kMovieDirectCentred) != 0) {
        g_status |= kStatusDirect | kStatusCentred;
    } else {
        g_status &= ~unsigned(kStatusCentred);
        if ((flags & kMovieDirect) != 0) {
            g_status |= kStatusDirect;
        } else {
            g_status &= ~unsigned(kStatusDirect);
        }
    }
    if ((flags & kMovieScaled) != 0) {
        g_scaled = 1;
        // The library is told of scaling only for direct drawing; buffered frames are widened by
        // the blitters here. The direct bit must therefore be settled first, as it is above.
        if ((g_status & kStatusDirect) != 0) SetScaleMode(3);
    } else {
        g_scaled = 0;
        if ((g_status & kStatusDirect) != 0) {
            SetScaleMode(4);
        } else {
            g_status &= ~unsigned(kStatusCentred);
        }
    }
    if ((flags & kMovieSubtitles) != 0) {
        g_status |= kStatusSubtitles;
    } else {
        g_status &= ~unsigned(kStatusSubtitles);
    }
    return 0;
}

int isMoviePlaying() { return g_open; }

void stopMovie() {
    // Only a mark: updateMovie does the closing. Without an open movie nothing is marked, so the
    // next one is not aborted by mistake.
    if (g_open != 0) g_status |= kStatusAbort;
}

int updateMovie(int) {
    if (g_open == 0) return 0;
    if ((g_status & kStatusAbort) != 0) {
        debug_printf("Movie aborted\n");
        closeMovie(true);
        return 0;
    }
    if ((g_status & kStatusError) != 0) {
        debug_printf("Movie error\n");
        closeMovie(true);
        return 0;
    }
    // The frame functions run inside this call. An error bit they set is acted on at the next
    // update.
    int result = StepMovie();
    if (result == kMovieEnded) {
        closeMovie(true);
        return 0;
    }
    // The library has stopped itself; the movie would stay open, frozen.
    if (result < 0) {
        debug_printf("Movie error\n");
        closeMovie(true);
        return 0;
    }
    // Comes after the step, so that the band is painted over the new frame and not under it.
    drawSubtitles();
    // Not reached in the call that closes the movie, so the callback is not told of the end;
    // isMoviePlaying shows it.
    if (g_frame_callback != nullptr) {
        int32_t met = 0;
        int32_t dropped = 0;
        GetFrameCounts(&met, &dropped);
        g_frame_callback(met);
    }
    return 0;
}

void movieSetPaletteFunc(MoviePaletteSetter setter) {
    // The default comes back for a null setter, so the palette is never left without one.
    g_palette_setter = setter != nullptr ? setter : color_set_system_palette_range;
}

void movieSetFrameCallback(MovieFrameCallback callback) { g_frame_callback = callback; }

// With null, the movie's own path is opened as the subtitle file.
void movieSetSubtitleFunc(MovieSubtitleNameFunc name_func) { g_subtitle_name = name_func; }

void movieSetVolume(int volume) {
    // Remembered even without sound, so movieGetVolume gives back what was set.
    g_volume = volume;
    if (g_sound_enabled != 0) SetSoundVolume(soundVolumeToAttenuation(volume));
}

int movieGetVolume() { return g_volume; }

int initMovie() {
    SetMemoryFuncs(movieMalloc, movieFree);
    DirectSound* sound = soundGetDirectSound();
    SetSoundObject(sound);
    // Without a sound object, movieSetVolume leaves the library's volume alone.
    g_sound_enabled = sound != nullptr ? 1 : 0;
    // The DirectDraw object is handed over as it is now, so the screen has to be set up before
    // this call.
    SetDrawObject(screen_dd_object);
    SetPaletteFunc(movieSetPalette);
    SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, 0);
    SetReadFunc(movieRead);
    return 0;
}

void exitMovie() { closeMovie(true); }
