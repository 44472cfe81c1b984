/*
 * Turns cursor names into mouse shapes, still or animated, and keeps what it loads in a fixed
 * cache. A request looks its name up there, or else loads a picture or a description file and
 * inserts an entry. The mouse gets a palette-remapped copy, while the entry keeps the unremapped
 * pixels from which such copies are made again. Repeated calls of mousemgrUpdate then move an
 * animation frame by frame to its stop frame. The mouse goes on drawing from the buffer it was
 * given, so g_shown records that buffer and freeing has to respect it.
 */
#include "int/mousemgr.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "int/datafile.h"
#include "int/memdbg.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"

namespace {

constexpr const char* kSource = "..\\int\\MOUSEMGR";
constexpr int kNameLength = kMouseCacheNameSize - 1;
constexpr int kLineSize = 80;
constexpr int kFirstLineSize = 79;
constexpr int kMaxFrames = 255;
// Mapped names are copied out of the mapper's buffer at once: the next
// mapping may overwrite it.
constexpr int kPathSize = 260;

const char* default_mapper(const char* name) { return name; }
unsigned default_rate() { return 1000; }
unsigned default_time() { return timer_get_ticks(); }

MouseCacheEntry g_cache[kMouseCacheSize];
// Stamp for the next entry. It grows with each insertion, so the lowest stamp in the cache marks
// the oldest entry.
int g_counter = 0;
// Index of the entry last found or inserted, -1 for none. cache_find sets it as a side effect,
// before its caller has shown anything.
int g_current_entry = -1;
// Stays true after the stop frame is reached: the animation then stands still but can be given a
// new stop frame.
bool g_animating = false;
AnimatedCursor* g_current_anim = nullptr;
unsigned char g_current_palette[kMousePaletteSize];
// The picture the mouse shows while the cursor is static; kept until the
// next shape is set, since the mouse draws from it.
unsigned char* g_static_buffer = nullptr;
// What the mouse draws from now; nothing it draws from is freed.
const unsigned char* g_shown = nullptr;
MouseNameMapper g_mapper = default_mapper;
// Ticks of g_time that make up one unit of cycleTime. The two callbacks must agree on the tick,
// which is why they are set together.
MouseRateFunc g_rate = default_rate;
MouseTimeFunc g_time = default_time;

// checkedFree ends the process on null, so pointers that may be unset go through here.
void free_block(void* block) {
    if (block != nullptr) checkedFree(block, kSource, __LINE__);
}

int lower_ascii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Ignores ASCII case and compares no more than kNameLength characters, the part copy_name stores.
// A longer name therefore still finds its own shortened entry, and two names that differ only
// beyond that length count as the same.
bool names_equal(const char* a, const char* b) {
    for (int i = 0; i < kNameLength; ++i) {
        int ca = lower_ascii(static_cast<unsigned char>(a[i]));
        int cb = lower_ascii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
    return true;
}

void copy_name(char* field, const char* name) {
    std::strncpy(field, name, kNameLength);
    field[kNameLength] = 0;
}

// The room at out must be kPathSize bytes; a longer path is cut. A mapper that returns null leaves
// the name as it is.
void map_name(const char* name, char* out) {
    const char* mapped = g_mapper(name);
    std::snprintf(out, kPathSize, "%s", mapped != nullptr ? mapped : name);
}

size_t image_size(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

unsigned char* copy_image(const unsigned char* pixels, int width, int height) {
    unsigned char* copy =
        static_cast<unsigned char*>(checkedMalloc(image_size(width, height), kSource, __LINE__));
    std::memcpy(copy, pixels, image_size(width, height));
    return copy;
}

void free_animation(AnimatedCursor* a) {
    for (int i = 0; i < a->frameCount; ++i) {
        free_block(a->displayBuffers[i]);
        free_block(a->sourcePixels[i]);
    }
    free_block(a->displayBuffers);
    free_block(a->sourcePixels);
    free_block(a->hotX);
    free_block(a->hotY);
    free_block(a->width);
    free_block(a->height);
    free_block(a);
}

// Static pixels can go at once because the mouse draws from g_static_buffer, a separate copy. An
// animation's display buffers are drawn from directly, so both the running animation and the shown
// frame are checked before they are freed. On a slot that is already free this does nothing
// harmful, which lets callers run it over the whole cache.
void free_entry(int index) {
    MouseCacheEntry& e = g_cache[index];
    if (e.type == M_STATIC) {
        StaticCursor* s = static_cast<StaticCursor*>(e.cursor);
        free_block(s->pixels);
        free_block(s);
    } else if (e.type == M_ANIMATED) {
        AnimatedCursor* a = static_cast<AnimatedCursor*>(e.cursor);
        if (a == g_current_anim) {
            g_current_anim = nullptr;
            g_animating = false;
        }
        for (int i = 0; i < a->frameCount; ++i) {
            if (a->displayBuffers[i] == g_shown) {
                // The mouse draws from this frame: give it the built-in cursor first.
                mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0);
                g_shown = nullptr;
            }
        }
        free_animation(a);
    }
    e.cursor = nullptr;
    e.type = M_FREE;
    e.name[0] = 0;
    e.secondName[0] = 0;
    if (g_current_entry == index) g_current_entry = -1;
}

int cache_find(const char* name) {
    for (int i = 0; i < kMouseCacheSize; ++i) {
        MouseCacheEntry& e = g_cache[i];
        if (e.type == M_FREE) continue;
        if (names_equal(e.name, name) || names_equal(e.secondName, name)) {
            g_current_entry = i;
            return i;
        }
    }
    return -1;
}

// Takes ownership of the cursor and returns its slot. An entry of the same name is replaced, so a
// name is stored once; otherwise the first free slot is used, and only a full cache gives up an
// entry. With stamps 7, 3 and 5 in a full cache, the entry stamped 3 goes.
int cache_insert(void* cursor, int type, const unsigned char* palette, const char* name) {
    int slot = -1;
    for (int i = 0; i < kMouseCacheSize; ++i) {
        if (g_cache[i].type == M_FREE) {
            if (slot == -1) slot = i;
        } else if (names_equal(g_cache[i].name, name)) {
            free_entry(i);
            slot = i;
            break;
        }
    }
    if (slot == -1) {
        // The entry filled longest ago; using a cursor does not renew it.
        for (int i = 0; i < kMouseCacheSize; ++i) {
            if (g_cache[i].type != M_FREE && (slot == -1 || g_cache[i].stamp < g_cache[slot].stamp))
                slot = i;
        }
        if (slot == -1) {
            debug_printf("Mouse cache overflow!!!!\n");
            std::exit(1);
        }
        free_entry(slot);
    }
    MouseCacheEntry& e = g_cache[slot];
    e.type = type;
    std::memcpy(e.palette, palette, kMousePaletteSize);
    e.stamp = g_counter++;
    copy_name(e.name, name);
    e.secondName[0] = 0;
    e.cursor = cursor;
    return slot;
}

// A result of 0 means the mouse took the picture. When it refuses, g_shown keeps naming the
// earlier buffer, and callers compare against it to learn which buffer may be freed.
void set_shape(unsigned char* pixels, int width, int height, int hot_x, int hot_y) {
    if (mouse_set_cursor_shape(pixels, width, height, width, hot_x, hot_y, 0) == 0)
        g_shown = pixels;
}

// A remapped copy becomes the static picture the mouse shows.
void show_static(const StaticCursor* s, const unsigned char* palette, int hot_x, int hot_y) {
    unsigned char* shown = copy_image(s->pixels, s->width, s->height);
    remapToGamePalette(shown, palette, s->width, s->height);
    set_shape(shown, s->width, s->height, hot_x, hot_y);
    // The old picture is freed only after the mouse has moved to the new one. If the new one was
    // refused, the copy is dropped and the old picture stays in use.
    if (g_shown == shown) {
        free_block(g_static_buffer);
        g_static_buffer = shown;
    } else {
        free_block(shown);
    }
    g_animating = false;
    g_current_anim = nullptr;
}

// Starts from the source pixels each time because the remap rewrites the display copy in place;
// remapping that copy again would treat converted pixels as originals.
void refresh_frame(AnimatedCursor* a, int frame, const unsigned char* palette) {
    std::memcpy(a->displayBuffers[frame], a->sourcePixels[frame],
                image_size(a->width[frame], a->height[frame]));
    remapToGamePalette(a->displayBuffers[frame], palette, a->width[frame], a->height[frame]);
}

void show_frame(AnimatedCursor* a, int frame) {
    set_shape(a->displayBuffers[frame], a->width[frame], a->height[frame], a->hotX[frame],
              a->hotY[frame]);
    // The static picture, once no longer drawn from.
    if (g_static_buffer != g_shown) {
        free_block(g_static_buffer);
        g_static_buffer = nullptr;
    }
}

// Only makes the animation the one mousemgrUpdate steps. It hands no frame to the mouse, so a
// caller that needs the picture changed at once also calls show_frame.
void start_animation(int entry) {
    g_current_anim = static_cast<AnimatedCursor*>(g_cache[entry].cursor);
    std::memcpy(g_current_palette, g_cache[entry].palette, kMousePaletteSize);
    g_animating = true;
}

// The shorter way about the cycle from the current frame to the stop frame;
// a tie goes forward.
int direction_to(int current, int stop, int count) {
    // In a cycle of 10, going from 1 to 8 takes 7 steps forward but 1 + 10 - 8 = 3 steps back
    // through 0, so the result is -1.
    if (stop >= current) return stop - current >= current + count - stop ? -1 : 1;
    return current - stop < stop + count - current ? -1 : 1;
}

// A line without its line end; false at the end of the file.
bool read_line(XFile* file, char* line, int size) {
    if (db_fgets(line, size, file) == nullptr) return false;
    line[std::strcspn(line, "\r\n")] = 0;
    return true;
}

// Only the first four letters count, in either case. A shorter line fails at its terminating zero,
// so nothing beyond it is read.
bool is_animation_header(const char* line) {
    const char* anim = "anim";
    for (int i = 0; i < 4; ++i) {
        if (lower_ascii(static_cast<unsigned char>(line[i])) != anim[i]) return false;
    }
    return true;
}

// One hot spot coordinate at *at, moving past it; false when there is no
// number or one farther out than a hot spot may lie.
bool read_hot(const char** at, int* value) {
    char* end = nullptr;
    // strtol sets errno on a range error but does not clear it, so a value left from earlier would
    // make a good number look bad.
    errno = 0;
    const long v = std::strtol(*at, &end, 10);
    if (end == *at || errno == ERANGE || v < -kMouseHotSpotLimit || v > kMouseHotSpotLimit) return false;
    *value = static_cast<int>(v);
    *at = end;
    return true;
}

// "name x y": cuts the line at its first blank and reads the hot spot.
bool split_cursor_line(char* line, int* hot_x, int* hot_y) {
    // "hand 3 5" becomes the name "hand" with hot spot 3, 5, so a file name in these lines cannot
    // contain a blank. The line stays cut even when the numbers then prove bad.
    char* blank = std::strchr(line, ' ');
    if (blank == nullptr) return false;
    *blank = 0;
    const char* at = blank + 1;
    return read_hot(&at, hot_x) && read_hot(&at, hot_y);
}

int load_animation(const char* name, int frame);

// Opens the description file under its mapped name (kept in mapped), saying
// so through the debug printer when it is missing.
XFile* open_description(const char* name, char* mapped, const char* missing) {
    map_name(name, mapped);
    XFile* file = db_fopen(mapped, "r");
    if (file == nullptr) {
        debug_printf("%s%s\n", missing, mapped);
        debug_say_once("The pointer's file %s could not be found: the pointer stays as it was.", mapped);
    }
    return file;
}

}  // namespace

void initMousemgr() { mouse_set_sensitivity(1.0); }

void mousemgrClose() {
    // The built-in cursor goes in first, so that the mouse no longer draws from any of the buffers
    // freed below.
    mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0);
    g_shown = nullptr;
    free_block(g_static_buffer);
    g_static_buffer = nullptr;
    for (int i = 0; i < kMouseCacheSize; ++i) free_entry(i);
    g_current_anim = nullptr;
    g_animating = false;
    g_current_entry = -1;
}

void mousemgrSetNameMangler(MouseNameMapper mapper) {
    g_mapper = mapper != nullptr ? mapper : default_mapper;
}

void mousemgrSetTimeCallback(MouseRateFunc rate, MouseTimeFunc time) {
    g_rate = rate != nullptr ? rate : default_rate;
    g_time = time != nullptr ? time : default_time;
}

// Returns 1 when the cursor was set, 0 when not. The cache is searched by the name as given;
// mapping happens only for loading. The hot spot applies to a static picture, while an animation
// found under this name is resumed with the hot spots of its frames.
int mouseSetMouseShape(const char* name, int hot_x, int hot_y) {
    if (name == nullptr) return 0;
    int entry = cache_find(name);
    if (entry == -1) {
        char mapped[kPathSize];
        map_name(name, mapped);
        unsigned width = 0;
        int height = 0;
        unsigned char* pixels = loadRawDataFile(mapped, &width, &height);
        // Nothing cached and the cursor left as it was.
        if (pixels == nullptr) return 0;
        StaticCursor* s =
            static_cast<StaticCursor*>(checkedMalloc(sizeof(StaticCursor), kSource, __LINE__));
        *s = {pixels, hot_x, hot_y, int(width), height};
        // Inserting may free the current entry and reset g_current_entry to -1, so the new index
        // is stored afterwards. The entry now owns the loaded pixels.
        entry = cache_insert(s, M_STATIC, getDataFilePalette(), name);
        g_current_entry = entry;
    }
    MouseCacheEntry& e = g_cache[entry];
    if (e.type == M_STATIC) {
        show_static(static_cast<StaticCursor*>(e.cursor), e.palette, hot_x, hot_y);
    } else {
        start_animation(entry);
    }
    return 1;
}

// Accepts a picture or a description file. A cached animation is rewound to frame 0 and stands
// there until mouseSetFrame gives it another stop frame.
int mouseSetMousePointer(const char* name) {
    if (name == nullptr) return 0;
    int entry = cache_find(name);
    if (entry != -1) {
        MouseCacheEntry& e = g_cache[entry];
        g_animating = false;
        g_current_anim = nullptr;
        if (e.type == M_STATIC) {
            StaticCursor* s = static_cast<StaticCursor*>(e.cursor);
            show_static(s, e.palette, s->hotX, s->hotY);
        } else {
            AnimatedCursor* a = static_cast<AnimatedCursor*>(e.cursor);
            a->currentFrame = 0;
            a->stopFrame = 0;
            show_frame(a, 0);
            start_animation(entry);
        }
        return 1;
    }
    // A name ending in ".mou" is itself a picture and gets hot spot 0, 0; any other name is opened
    // as a description. The tests run left to right, so a short extension stops them at its
    // terminating zero.
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr && lower_ascii(static_cast<unsigned char>(dot[1])) == 'm' &&
        lower_ascii(static_cast<unsigned char>(dot[2])) == 'o' &&
        lower_ascii(static_cast<unsigned char>(dot[3])) == 'u' && dot[4] == 0) {
        return mouseSetMouseShape(name, 0, 0);
    }

    char mapped[kPathSize];
    XFile* file = open_description(name, mapped, "Can't find ");
    if (file == nullptr) return 0;
    char line[kLineSize];
    if (!read_line(file, line, kFirstLineSize) || line[0] == 0) {
        db_fclose(file);
        return 0;
    }
    int result;
    if (!is_animation_header(line)) {
        int hot_x = 0;
        int hot_y = 0;
        bool ok = split_cursor_line(line, &hot_x, &hot_y);
        db_fclose(file);
        if (!ok) return 0;
        result = mouseSetMouseShape(line, hot_x, hot_y);
    } else {
        // load_animation opens the file again and reads it from the header on, so this handle is
        // closed first.
        db_fclose(file);
        result = load_animation(name, 0);
    }
    // A picture is cached under its own name. Storing the description's name beside it lets the
    // next request for that description find the entry without opening the file.
    if (result == 1 && g_current_entry != -1) copy_name(g_cache[g_current_entry].secondName, name);
    return result;
}

// Sets the frame at which the animation is to stop, rather than jumping to it. For a static cursor
// the frame number has no effect.
int mouseSetFrame(const char* name, int frame) {
    if (name == nullptr) return 0;
    int entry = cache_find(name);
    if (entry != -1 && g_cache[entry].type == M_ANIMATED) {
        AnimatedCursor* a = static_cast<AnimatedCursor*>(g_cache[entry].cursor);
        a->stopFrame = static_cast<uint8_t>(frame);
        a->direction = direction_to(a->currentFrame, a->stopFrame, a->frameCount);
        // An animation already running keeps its picture and merely heads for the new stop. Any
        // other is first brought to the mouse at the frame where it last stood.
        if (a != g_current_anim || !g_animating) {
            refresh_frame(a, a->currentFrame, g_cache[entry].palette);
            show_frame(a, a->currentFrame);
        }
        start_animation(entry);
        // The next frame is due immediately, so the first step does not wait out an old delay.
        a->nextFrameTime = static_cast<int32_t>(g_time());
        return 1;
    }
    if (entry != -1) return mouseSetMousePointer(name);
    return load_animation(name, frame);
}

namespace {

// A description file that is not yet cached. Stops the running animation
// first, even when the file then proves bad.
int load_animation(const char* name, int frame) {
    g_animating = false;
    g_current_anim = nullptr;
    char mapped[kPathSize];
    XFile* file = open_description(name, mapped, "mouseSetFrame: couldn't find ");
    if (file == nullptr) return 0;
    char line[kLineSize];
    if (!read_line(file, line, kLineSize)) {
        db_fclose(file);
        return 0;
    }
    if (!is_animation_header(line)) {
        db_fclose(file);
        // Its own result: a description of a still cursor that does not load
        // is a failure, not a success.
        return mouseSetMousePointer(name);
    }
    const char* blank = std::strchr(line, ' ');
    // The count comes from the file: a byte holds it, and an empty cycle
    // would divide by zero. Read by strtol, a count of any length is only
    // too large.
    long wanted = 0;
    char* end = nullptr;
    if (blank != nullptr) wanted = std::strtol(blank + 1, &end, 10);
    if (blank == nullptr || end == blank + 1 || wanted < 1 || wanted > kMaxFrames) {
        db_fclose(file);
        return 0;
    }
    const int count = static_cast<int>(wanted);
    char* cycle_end = nullptr;
    // Parsing goes on right behind the count: "anim 8 2.0" gives 8 frames and a cycle of 2.0. A
    // missing or unusable time becomes 0, which makes a frame due at each update.
    float cycle = std::strtof(end, &cycle_end);
    if (cycle_end == end || !std::isfinite(cycle) || cycle < 0.0f) cycle = 0.0f;

    AnimatedCursor* a =
        static_cast<AnimatedCursor*>(checkedCalloc(1, sizeof(AnimatedCursor), kSource, __LINE__));
    size_t n = static_cast<size_t>(count);
    a->displayBuffers =
        static_cast<unsigned char**>(checkedCalloc(n, sizeof(unsigned char*), kSource, __LINE__));
    a->sourcePixels =
        static_cast<unsigned char**>(checkedCalloc(n, sizeof(unsigned char*), kSource, __LINE__));
    a->hotX = static_cast<int32_t*>(checkedCalloc(n, sizeof(int32_t), kSource, __LINE__));
    a->hotY = static_cast<int32_t*>(checkedCalloc(n, sizeof(int32_t), kSource, __LINE__));
    a->width = static_cast<int32_t*>(checkedCalloc(n, sizeof(int32_t), kSource, __LINE__));
    a->height = static_cast<int32_t*>(checkedCalloc(n, sizeof(int32_t), kSource, __LINE__));
    a->cycleTime = cycle;
    a->nextFrameTime = static_cast<int32_t>(g_time());
    a->currentFrame = 0;
    a->stopFrame = static_cast<uint8_t>(frame);
    // The start is frame 0, so a stop in the first half is nearer going forward: with 8 frames,
    // stop 3 gives 1 and stop 4 gives -1.
    a->direction = frame < count / 2 ? 1 : -1;

    int read = 0;
    bool bad = false;
    while (read < count) {
        if (!read_line(file, line, kLineSize) || line[0] == 0) {
            debug_printf("Not enough frames in %s, got %d, needed %d\n", mapped, read, count);
            break;
        }
        int hot_x = 0;
        int hot_y = 0;
        if (std::strchr(line, ' ') == nullptr) {
            debug_printf("Bad line %s in %s\n", line, mapped);
            bad = true;
            break;
        }
        if (!split_cursor_line(line, &hot_x, &hot_y)) {
            bad = true;
            break;
        }
        char image[kPathSize];
        map_name(line, image);
        unsigned width = 0;
        int height = 0;
        unsigned char* pixels = loadRawDataFile(image, &width, &height);
        if (pixels == nullptr) {
            bad = true;
            break;
        }
        a->sourcePixels[read] = pixels;
        a->displayBuffers[read] = copy_image(pixels, int(width), height);
        a->width[read] = int(width);
        a->height[read] = height;
        a->hotX[read] = hot_x;
        a->hotY[read] = hot_y;
        remapToGamePalette(a->displayBuffers[read], getDataFilePalette(), int(width), height);
        ++read;
    }
    db_fclose(file);
    // Only frames with images are ever shown.
    a->frameCount = static_cast<uint8_t>(read);
    // A file that ends early is accepted with the frames it has, but a bad line or image rejects
    // the whole animation. frameCount is set before this point so that free_animation releases
    // exactly the frames that were loaded.
    if (bad || read == 0) {
        free_animation(a);
        return 0;
    }
    // The entry holds one palette for all frames, taken after the last image was loaded; later
    // refreshes remap each frame with it.
    int entry = cache_insert(a, M_ANIMATED, getDataFilePalette(), name);
    copy_name(g_cache[entry].secondName, name);
    g_current_entry = entry;
    start_animation(entry);
    show_frame(a, 0);
    return 1;
}

}  // namespace

void mousemgrUpdate(int) {
    if (!g_animating) return;
    AnimatedCursor* a = g_current_anim;
    if (a == nullptr) {
        debug_printf("Animating == 1 but curAnim == 0\n");
        g_animating = false;
        return;
    }
    unsigned now = g_time();
    if (now < static_cast<unsigned>(a->nextFrameTime)) return;
    // The cycle time is shared out among the frames: rate 1000, cycle 2.0 and 8 frames give 250
    // ticks each. The cap below keeps the conversion to an integer in range for very long cycles.
    double step = double(g_rate()) * (double(a->cycleTime) / a->frameCount);
    if (!(step < double(0x7FFFFFFF))) step = double(0x7FFFFFFF);
    a->nextFrameTime = static_cast<int32_t>(now + static_cast<unsigned>(step));
    // The due time has already moved on, so a resting animation is still checked once per frame
    // time.
    if (a->currentFrame == a->stopFrame) return;
    int next = a->currentFrame + a->direction;
    // Both ends wrap, since the shorter way may cross frame 0: in a cycle of 8, a step back from 0
    // leads to 7 and a step forward from 7 leads to 0.
    if (next < 0) next = a->frameCount - 1;
    if (next >= a->frameCount) next = 0;
    a->currentFrame = static_cast<uint8_t>(next);
    refresh_frame(a, next, g_current_palette);
    show_frame(a, next);
}

// Remaps the current cursor from its source pixels and hands it to the mouse again. An animation
// keeps its frame, direction and due time.
void mousemgrResetMouse() {
    if (g_current_entry == -1) return;
    MouseCacheEntry& e = g_cache[g_current_entry];
    if (e.type == M_STATIC) {
        if (g_static_buffer == nullptr) {
            debug_printf("Hm, current mouse type is M_STATIC, but no current mouse pointer\n");
            return;
        }
        StaticCursor* s = static_cast<StaticCursor*>(e.cursor);
        show_static(s, e.palette, s->hotX, s->hotY);
    } else if (e.type == M_ANIMATED) {
        AnimatedCursor* a = g_current_anim;
        if (a == nullptr) {
            debug_printf("Hm, current mouse type is M_ANIMATED, but no current mouse pointer\n");
            return;
        }
        for (int i = 0; i < a->frameCount; ++i) refresh_frame(a, i, g_current_palette);
        show_frame(a, a->currentFrame);
    }
}

// Display buffers of all cached animations are rebuilt, each with its own entry's palette. Static
// entries need no such pass because show_static makes a new copy whenever one is shown; only the
// one in use is redone.
void mousemgrResetAll() {
    for (int i = 0; i < kMouseCacheSize; ++i) {
        if (g_cache[i].type != M_ANIMATED) continue;
        AnimatedCursor* a = static_cast<AnimatedCursor*>(g_cache[i].cursor);
        for (int f = 0; f < a->frameCount; ++f) refresh_frame(a, f, g_cache[i].palette);
    }
    if (g_current_entry != -1 && g_cache[g_current_entry].type == M_STATIC) mousemgrResetMouse();
}

// A static cursor stays visible, as its picture is not part of the cache. If the mouse shows an
// animation frame, free_entry switches it to the built-in cursor.
void mousemgrFlushCache() {
    for (int i = 0; i < kMouseCacheSize; ++i) free_entry(i);
}

void mouseHide() { mouse_hide_cursor(); }
void mouseShow() { mouse_show_cursor(); }

// Only the low byte of transparent is passed on, so 256 arrives as 0.
int mousemgrDefaultBlit(unsigned char* pixels, int width, int height, int pitch, int hot_x,
                        int hot_y, int transparent) {
    return mouse_set_cursor_shape(pixels, width, height, pitch, hot_x, hot_y, transparent & 0xFF);
}
