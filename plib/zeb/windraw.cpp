/*
 * Draws fills, lines, boxes, bevels and text into the windows' own 8-bit buffers, and holds the
 * colour scheme and optional background pattern used for them. A drawing call looks up the window,
 * clips or rejects the coordinates, turns the colour code into a palette index and hands a pointer
 * into the buffer to the buf_ or text_ routines. Scheme codes are resolved at that moment, so a
 * new scheme or pattern shows only in what is drawn afterwards. The screen is left alone except by
 * text printed with kTextRefresh; other drawing appears at the next refresh.
 */
#include "plib/zeb/windraw.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "plib/color.h"
#include "plib/db.h"
#include "plib/draw.h"
#include "plib/memory.h"
#include "plib/text.h"
#include "plib/zeb/win.h"

namespace {

// Scheme colours 257-262 as 15-bit colours.
constexpr uint16_t kDefaultScheme[kColorSchemeCount] = {0x294A, 0x3DEF, 0x2108,
                                                        0x5294, 0x7FEB, 0x7C00};
// The scheme in force, indexed by code minus kColorSchemeFirst. It starts equal to the defaults,
// win_load_colors replaces single entries, and win_reset_colors copies the defaults back.
uint16_t g_scheme[kColorSchemeCount] = {0x294A, 0x3DEF, 0x2108, 0x5294, 0x7FEB, 0x7C00};

// The background pattern block, or NULL.
unsigned char* g_pattern = nullptr;

// The standard frame's lightened margin and the inset of its sunken bevel.
constexpr int kFrameMargin = 5;
// The pattern block's header: width and height, 16 bits each.
constexpr int kPatternHeader = 4;
// The largest side that pattern_width and pattern_height, which read the header as signed 16-bit
// values, can give back unchanged.
constexpr int kPatternMaxSide = 32767;
constexpr int kIffColours = 256;
// The scheme file's first line holds at most this many characters.
constexpr int kSchemeNameLine = 80;
constexpr int kSchemeLine = 256;

// Applied after win_resolve_colour. It turns away unknown codes, negative values and colours that
// still carry flag bits above the index, so such a call draws nothing.
bool is_palette_index(ColorCode c) { return c >= 0 && c < 256; }

// A window that can be drawn into: not the screen window, which has no buffer.
Window* drawable(int id) {
    Window* w = win_get(id);
    return w != nullptr && w->buffer != nullptr ? w : nullptr;
}

bool inside(const Window* w, int x, int y) {
    return x >= 0 && y >= 0 && x < w->width && y < w->height;
}

// The side is stored low byte first and read back signed; read_pattern admits only 1 to 32767, so
// the result can serve as a divisor.
int pattern_width(const unsigned char* p) { return int16_t(p[0] | (p[1] << 8)); }
int pattern_height(const unsigned char* p) { return int16_t(p[2] | (p[3] << 8)); }

// Offset o + pixel position x of a pattern side, reduced into the side.
int pattern_phase(int offset, int position, int side) {
    // The remainder of a negative sum is negative in C++, so one side is added back: offset -10
    // and position 3 with side 8 give -7, hence 1.
    long long phase = (static_cast<long long>(offset) + position) % side;
    return static_cast<int>(phase < 0 ? phase + side : phase);
}

// Maps 0-100 percent onto a 5-bit component, clamping first: 100 gives 3199 / 100 = 31, 50 gives
// 1599 / 100 = 15, and 0 gives -1 / 100, which truncates to 0.
int percent_to_component(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    return (percent * 32 - 1) / 100;
}

// Reads one line into buf (at most size - 1 characters, without its line
// end); the rest of a longer line is passed over. false at the end of the file.
bool read_line(XFile* file, char* buf, int size) {
    if (db_fgets(buf, size, file) == nullptr) return false;
    size_t length = std::strlen(buf);
    if (length > 0 && buf[length - 1] == '\n') {
        buf[--length] = 0;
    } else {
        // No line end in the buffer means the line was cut or the file ended. Reading on to the
        // newline keeps the tail from being taken for the next line.
        int c;
        do {
            c = db_fgetc(file);
        } while (c != '\n' && c != -1);
    }
    // Runs after the newline is gone, so a CR LF ending is removed whole.
    if (length > 0 && buf[length - 1] == '\r') buf[--length] = 0;
    return true;
}

// ---- The IFF pattern reader ----

struct IffReader {
    XFile* file;

    int byte() { return db_fgetc(file); }

    // false when the file ends before count bytes have been passed.
    bool skip(int count) {
        for (int i = 0; i < count; ++i) {
            if (byte() == -1) return false;
        }
        return true;
    }

    // Big-endian, as IFF stores its numbers: bytes 1 and 64 give 320. On false, value is left
    // untouched.
    bool u16_be(int* value) {
        int high = byte();
        int low = byte();
        if (high == -1 || low == -1) return false;
        *value = (high << 8) | low;
        return true;
    }

    // Reads on to just past the next occurrence of the four-letter tag.
    bool find(const char* tag) {
        uint32_t want = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
                        uint32_t(uint8_t(tag[2])) << 8 | uint32_t(uint8_t(tag[3]));
        // The last four bytes read, newest lowest, so the tag is found at any offset and not just
        // at a chunk start. The search only goes forward; a missing tag uses up the rest of the
        // file.
        uint32_t seen = 0;
        int count = 0;
        for (int c; (c = byte()) != -1;) {
            seen = (seen << 8) | uint32_t(c);
            // The count keeps the zeros that seen starts with from passing for bytes of the file.
            if (++count >= 4 && seen == want) return true;
        }
        return false;
    }
};

// Decodes the body into pixels (count of them), each through the colour map;
// stops at the end of the file, dropping pixels past the end of the block.
void decode_body(IffReader& in, bool compressed, const unsigned char* remap, unsigned char* pixels,
                 size_t count) {
    size_t at = 0;
    if (!compressed) {
        // An uncompressed body is one colour number per byte. It ends at a full block or at the
        // end of the file, whichever comes first.
        for (int c; at < count && (c = in.byte()) != -1;) pixels[at++] = remap[c];
        return;
    }
    for (int control; (control = in.byte()) != -1;) {
        // A control byte below 128 is followed by control + 1 literal bytes, so 2 announces three
        // pixels. They are read even when the block is full, to stay in step with the stream.
        if (control < 128) {
            for (int i = 0; i <= control; ++i) {
                int c = in.byte();
                if (c == -1) return;
                if (at < count) pixels[at++] = remap[c];
            }
        } else {
            int c = in.byte();
            if (c == -1) return;
            // Other control bytes repeat the next byte 257 - control times: 254 gives three
            // pixels.
            for (int i = 0; i < 257 - control && at < count; ++i) pixels[at++] = remap[c];
        }
    }
}

// Builds the block of header and pixels that win_fill_rect tiles from, or returns NULL. BMHD, CMAP
// and BODY must come in that order, since find cannot go back. The caller owns the block and still
// has to close the file.
unsigned char* read_pattern(XFile* file) {
    IffReader in{file};
    int width;
    int height;
    // The four bytes skipped after a tag are the chunk's length, which is not used.
    if (!in.find("BMHD") || !in.skip(4) || !in.u16_be(&width) || !in.u16_be(&height)) {
        return nullptr;
    }
    // The fill divides by the pattern's sides, which are signed 16-bit.
    if (width < 1 || width > kPatternMaxSide || height < 1 || height > kPatternMaxSide) {
        return nullptr;
    }
    size_t count = size_t(width) * size_t(height);
    unsigned char* block =
        static_cast<unsigned char*>(internal_malloc(static_cast<uint32_t>(kPatternHeader + count)));
    if (block == nullptr) return nullptr;
    block[0] = static_cast<unsigned char>(width & 0xFF);
    block[1] = static_cast<unsigned char>(width >> 8);
    block[2] = static_cast<unsigned char>(height & 0xFF);
    block[3] = static_cast<unsigned char>(height >> 8);
    // A body that ends early is still accepted; the pixels it did not reach keep this 0.
    std::memset(block + kPatternHeader, 0, count);

    int compression = -1;
    // The six bytes between the height and the compression byte are the image position, the plane
    // count and the masking.
    bool ok = in.skip(6) && (compression = in.byte()) != -1 && in.find("CMAP") && in.skip(4);
    unsigned char remap[kIffColours];
    for (int i = 0; ok && i < kIffColours; ++i) {
        int r = in.byte();
        int g = in.byte();
        int b = in.byte();
        ok = r != -1 && g != -1 && b != -1;
        // The file's palette is matched to the program's: each 8-bit component loses its low three
        // bits (255 becomes 31) and the nearest index is stored for decode_body.
        if (ok)
            remap[i] = static_cast<unsigned char>(
                color_rgb555_to_index(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
    }
    ok = ok && in.find("BODY") && in.skip(4);
    if (!ok) {
        internal_free(block);
        return nullptr;
    }
    decode_body(in, compression != 0, remap, block + kPatternHeader, count);
    return block;
}

// Draws text whose shadow would reach one row or column past the window
// through a block one pixel larger, keeping only what lies inside.
void draw_text_with_margin(Window* w, const char* text, int width, int x, int y, int height,
                           ColorCode colour) {
    int block_width = width + 1;
    int block_height = height + 1;
    unsigned char* block = static_cast<unsigned char*>(
        internal_malloc(uint32_t(block_width) * uint32_t(block_height)));
    if (block == nullptr) return;
    // Limits both copies to the window. Text 10 wide at x 90 in a window 100 wide has an 11-wide
    // block, of which 10 columns are kept.
    int keep_width = w->width - x < block_width ? w->width - x : block_width;
    int keep_height = w->height - y < block_height ? w->height - y : block_height;
    unsigned char* at = w->buffer + y * w->width + x;
    std::memset(block, 0, size_t(block_width) * block_height);
    // The window's pixels go in first, so that copying the block back restores whatever the
    // letters leave uncovered.
    buf_copy(at, keep_width, keep_height, w->width, block, block_width);
    text_draw_string(block, text, width, block_width, colour);
    buf_copy(block, keep_width, keep_height, block_width, at, w->width);
    internal_free(block);
}

}  // namespace

// ---- Colours ----

int win_get_scheme_rgb555(ColorCode code) {
    if (code < kColorSchemeFirst || code >= kColorSchemeFirst + kColorSchemeCount) return -1;
    return g_scheme[code - kColorSchemeFirst];
}

ColorCode win_resolve_colour(ColorCode code) {
    // A plain palette index passes through, along with any bits above the low 16.
    if ((code & 0xFF00) == 0) return code;
    int low = code & 0xFFFF;
    if (low == kColorWindowBackground) low = kColorSchemeBackground;
    if (low < kColorSchemeFirst || low >= kColorSchemeFirst + kColorSchemeCount) return code;
    // Only the low 16 bits are replaced; the text flags above them survive, so win_print_text can
    // hand the result on to the text routines.
    return (code & ~0xFFFF) | color_rgb555_to_index(g_scheme[low - kColorSchemeFirst]);
}

const unsigned char* win_get_pattern() { return g_pattern; }

// With the pattern gone, window background fills fall back to the plain scheme background. Nothing
// is repainted here.
void win_reset_colors() {
    if (!win_active()) return;
    internal_free(g_pattern);
    g_pattern = nullptr;
    std::memcpy(g_scheme, kDefaultScheme, sizeof g_scheme);
}

// The first line names the pattern file, and the following ones give red, green and blue
// percentages, one line for each scheme colour. A missing file changes nothing.
void win_load_colors(const char* file_name) {
    if (!win_active() || file_name == nullptr) return;
    XFile* file = db_fopen(file_name, "rt");
    if (file == nullptr) return;

    char line[kSchemeLine];
    if (read_line(file, line, kSchemeNameLine)) {
        internal_free(g_pattern);
        // The old pattern is dropped even if the new one cannot be loaded or the line is empty;
        // fills then use the plain background colour.
        g_pattern = win_load_pattern(line);
        for (int k = 0; k < kColorSchemeCount && read_line(file, line, kSchemeLine); ++k) {
            int r;
            int g;
            int b;
            // A line without three numbers still uses up its place: that colour keeps its value
            // and the next line sets the next one.
            if (std::sscanf(line, "%d %d %d", &r, &g, &b) != 3) continue;
            // "50 50 50" becomes 15, 15, 15, packed as 0x3DEF.
            g_scheme[k] =
                static_cast<uint16_t>(percent_to_component(r) << 10 | percent_to_component(g) << 5 |
                                      percent_to_component(b));
        }
    }
    db_fclose(file);
}

// The returned block belongs to the caller, to be released with internal_free.
unsigned char* win_load_pattern(const char* file_name) {
    if (!win_active() || file_name == nullptr || file_name[0] == 0) return nullptr;
    XFile* file = db_fopen(file_name, "rb");
    if (file == nullptr) return nullptr;
    unsigned char* block = read_pattern(file);
    db_fclose(file);
    return block;
}

// ---- Drawing ----

void win_fill_rect(int id, int x, int y, int width, int height, ColorCode colour) {
    Window* w = drawable(id);
    if (w == nullptr) return;
    // Clipping is done in 64 bits because x + width may overflow an int. With x -5 and width 20,
    // left is 0 and right 15, so 15 columns are filled.
    long long left = x < 0 ? 0 : x;
    long long top = y < 0 ? 0 : y;
    long long right = static_cast<long long>(x) + width;
    long long bottom = static_cast<long long>(y) + height;
    if (right > w->width) right = w->width;
    if (bottom > w->height) bottom = w->height;
    if (right <= left || bottom <= top) return;
    int fill_width = static_cast<int>(right - left);
    int fill_height = static_cast<int>(bottom - top);
    unsigned char* at = w->buffer + top * w->width + left;

    if (colour == kColorWindowBackground) {
        if (g_pattern != nullptr) {
            // The phase comes from the clipped position in the window, so separately filled areas
            // join without a seam and erasing under text restores the same pattern.
            buf_fill_pattern(at, fill_width, fill_height, w->width, g_pattern,
                             pattern_phase(w->pattern_x, int(left), pattern_width(g_pattern)),
                             pattern_phase(w->pattern_y, int(top), pattern_height(g_pattern)));
            return;
        }
        colour = kColorSchemeBackground;
    }
    colour = win_resolve_colour(colour);
    if (!is_palette_index(colour)) return;
    buf_fill(at, fill_width, fill_height, w->width, colour);
}

void win_draw_line(int id, int x1, int y1, int x2, int y2, ColorCode colour) {
    Window* w = drawable(id);
    // Lines are not clipped: one with an end outside the window is dropped whole. With both ends
    // inside, every point between them is inside too.
    if (w == nullptr || !inside(w, x1, y1) || !inside(w, x2, y2)) return;
    colour = win_resolve_colour(colour);
    if (!is_palette_index(colour)) return;
    buf_draw_line(w->buffer, w->width, x1, y1, x2, y2, colour);
}

void win_draw_rect(int id, int x1, int y1, int x2, int y2, ColorCode colour) {
    Window* w = drawable(id);
    if (w == nullptr) return;
    // Ordering the corners makes the first the top left, so checking two opposite corners covers
    // the whole box.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!inside(w, x1, y1) || !inside(w, x2, y2)) return;
    colour = win_resolve_colour(colour);
    if (!is_palette_index(colour)) return;
    buf_draw_box(w->buffer, w->width, x1, y1, x2, y2, colour);
}

void win_draw_shaded_rect(int id, int left, int top, int right, int bottom, ColorCode colour1,
                          ColorCode colour2) {
    Window* w = drawable(id);
    // Corners in the wrong order are refused, not swapped; win_draw_frame relies on this when a
    // window is too small for its inner bevel.
    if (w == nullptr || left > right || top > bottom) return;
    if (!inside(w, left, top) || !inside(w, right, bottom)) return;
    colour1 = win_resolve_colour(colour1);
    colour2 = win_resolve_colour(colour2);
    if (!is_palette_index(colour1) || !is_palette_index(colour2)) return;
    buf_draw_shaded_box(w->buffer, w->width, left, top, right, bottom, colour1, colour2);
}

void win_draw_frame(int id) {
    Window* w = drawable(id);
    if (w == nullptr) return;
    int width = w->width;
    int height = w->height;
    unsigned char* buf = w->buffer;

    // Each margin pixel is lightened once, however small the window.
    int top_rows = height < kFrameMargin ? height : kFrameMargin;
    // Starting no higher than the end of the top strip avoids overlap. At height 100 the strips
    // are rows 0-4 and 95-99; at height 8 they are 0-4 and 5-7, with no middle rows.
    int bottom_start = height - kFrameMargin > top_rows ? height - kFrameMargin : top_rows;
    int left_columns = width < kFrameMargin ? width : kFrameMargin;
    int right_start = width - kFrameMargin > left_columns ? width - kFrameMargin : left_columns;
    int middle_rows = bottom_start - top_rows;
    // Lightening works on the pixels already there, so the window has to be filled beforehand, and
    // the border lines come after it to keep their own colours.
    buf_lighten(buf, width, top_rows, width);
    buf_lighten(buf + bottom_start * width, width, height - bottom_start, width);
    buf_lighten(buf + top_rows * width, left_columns, middle_rows, width);
    buf_lighten(buf + top_rows * width + right_start, width - right_start, middle_rows, width);

    buf_draw_box(buf, width, 0, 0, width - 1, height - 1, color_rgb555_to_index(0));
    win_draw_shaded_rect(id, 1, 1, width - 2, height - 2, kColorSchemeLight, kColorSchemeDark);
    win_draw_shaded_rect(id, kFrameMargin, kFrameMargin, width - 1 - kFrameMargin,
                         height - 1 - kFrameMargin, kColorSchemeDark, kColorSchemeLight);
}

void win_print_text(int id, const char* text, int width, int x, int y, ColorCode colour) {
    Window* w = drawable(id);
    if (w == nullptr || text == nullptr || x < 0 || y < 0) return;
    // Width 0 means the text's own width, measured in the monospaced or the proportional way
    // according to the flag.
    if (width == 0) {
        width =
            (colour & kTextMonospace) != 0 ? text_mono_string_width(text) : text_string_width(text);
    }
    if (width <= 0) return;
    if (static_cast<long long>(x) + width > w->width) {
        // Text too wide for the window is dropped unless kTextClip allows it to be cut at the
        // right edge. Text too tall is dropped either way.
        if ((colour & kTextClip) == 0) return;
        width = w->width - x;
        if (width <= 0) return;
    }
    int height = text_line_height();
    if (height <= 0 || static_cast<long long>(y) + height > w->height) return;

    // Erases with the window's own colour, pattern included, so that new text does not mix with
    // old.
    if ((colour & kTextNoFill) == 0) win_fill_rect(id, x, y, width, height, w->colour);

    ColorCode ink = win_resolve_colour(colour);
    // The shadow needs one more column and row than the text; when the text touches the right or
    // bottom edge, writing directly would run past the row or the buffer.
    if ((ink & kTextShadow) != 0 && (x + width >= w->width || y + height >= w->height)) {
        draw_text_with_margin(w, text, width, x, y, height, ink);
    } else {
        text_draw_string(w->buffer + y * w->width + x, text, width, w->width, ink);
    }

    if ((colour & kTextRefresh) != 0) {
        // Rect edges are inclusive, hence the - 1.
        Rect area = {x, y, x + width - 1, y + height - 1};
        win_refresh_rect(id, &area);
    }
}

void win_print_text_list(int id, const char* const* strings, int count, int width, int x, int y,
                         ColorCode colour) {
    if (drawable(id) == nullptr || strings == nullptr || count <= 0) return;
    int line_height = text_line_height();
    for (int i = 0; i < count; ++i) {
        // Computed in 64 bits so that a long list cannot overflow before the check against the
        // window height ends it.
        long long line_y = static_cast<long long>(y) + static_cast<long long>(i) * line_height;
        if (line_y > win_get_height(id)) break;
        int top = static_cast<int>(line_y);
        const char* s = strings[i];
        if (s != nullptr && s[0] != 0) {
            win_print_text(id, s, width, x, top, colour);
        } else if (width > 0) {
            // A NULL or empty string stands for a separator: a dark line with a light one beneath,
            // at mid-row. A row at 20 with line height 10 gets them at 25 and 26. It needs an
            // explicit width, as there is no text to measure.
            int line = top + line_height / 2;
            win_draw_line(id, x, line, x + width - 1, line, kColorSchemeDark);
            win_draw_line(id, x, line + 1, x + width - 1, line + 1, kColorSchemeLight);
        }
    }
}
