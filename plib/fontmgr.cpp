/*
 * Loads bitmap fonts from numbered files into fixed slots, then measures and draws text with the
 * one selected slot. fontmgrInit fills the slots and selects the first that loaded; until it
 * succeeds, active() yields null, so measuring gives 0 and drawing does nothing. Glyph bytes are
 * blend levels, not colours: drawing mixes the ink into the pixels already in the buffer. The
 * loader checks every size and offset, and the drawing loop relies on that instead of testing
 * bounds itself. The same functions are also offered as a record for the text module.
 */
#include "plib/fontmgr.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "int/memdbg.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"

namespace {

constexpr const char* kSource = "..\\plib\\FONTMGR";

constexpr int kAafGlyphCount = 256;
// Magic, four header words and 256 glyph entries of 8 bytes.
constexpr long kAafDataStart = 2060;
// The blend table has rows for levels 0-15 only.
constexpr int kAafMaxLevel = 15;
constexpr unsigned char kSpace = ' ';

// The offset counts from the start of the glyph data, where width x height bytes lie row after row
// without padding.
struct AafGlyph {
    int16_t width;
    int16_t height;
    uint32_t offset;
};

struct AafFont {
    int16_t height;
    int16_t spacing;
    int16_t space_width;
    int16_t line_spacing;
    // Taken from the glyph entries while loading, not read from the file; the space width from the
    // header is not included.
    int16_t widest;
    AafGlyph glyphs[kAafGlyphCount];
    unsigned char* data;  // NULL: the slot is empty
    // Whether the space's rows, drawn space width wide, lie inside the data; a
    // space whose rows would not is advanced over without drawing.
    bool space_drawable;
};

AafFont g_fonts[kFontmgrSlots];
bool g_initialised = false;
int g_loaded = 0;
int g_current_slot = 0;
AafFont* g_current = nullptr;

// The raw value is reinterpreted as signed, so 0xFFFF arrives as -1 and is caught by the loader's
// sign checks.
bool read_i16(XFile* file, int16_t* value) {
    uint16_t raw;
    if (db_read_u16_be(file, &raw) == -1) return false;
    *value = static_cast<int16_t>(raw);
    return true;
}

bool read_u32(XFile* file, uint32_t* value) {
    int32_t raw;
    if (db_read_i32_be(file, &raw) == -1) return false;
    *value = static_cast<uint32_t>(raw);
    return true;
}

// The sum is taken in 64 bits because offset 0xFFFFFFF0 plus 32 pixels would wrap to 16 in 32 bits
// and pass. Width and height must already be known not to be negative.
bool glyph_fits(uint32_t offset, int width, int height, uint32_t size) {
    return uint64_t(offset) + uint64_t(width) * uint64_t(height) <= size;
}

void free_font(AafFont* font) {
    if (font->data != nullptr) checkedFree(font->data, kSource, __LINE__);
    *font = AafFont{};
}

// Reads "font<slot>.aaf". Every number is checked against the font and the
// glyph data before anything draws from it; a file that fails leaves the slot
// empty and answers -1.
int fontmgrLoad(int slot) {
    AafFont* font = &g_fonts[slot];
    *font = AafFont{};

    char name[32];
    std::snprintf(name, sizeof name, "font%d.aaf", slot);
    XFile* file = db_fopen(name, "rb");
    if (file == nullptr) return -1;
    const long length = db_file_length(file);

    char magic[4];
    bool ok = db_fread(magic, 1, sizeof magic, file) == sizeof magic &&
              std::memcmp(magic, "AAFF", sizeof magic) == 0;
    ok = ok && read_i16(file, &font->height) && read_i16(file, &font->spacing) &&
         read_i16(file, &font->space_width) && read_i16(file, &font->line_spacing);
    // Negative measures would draw before the buffer or move backwards. Callers
    // size their buffers by the line height, so a line must hold the whole
    // cell: a negative line spacing would draw the glyphs' last rows past it.
    ok = ok && font->height >= 0 && font->spacing >= 0 && font->space_width >= 0 &&
         font->line_spacing >= 0;

    font->widest = 0;
    for (int c = 0; c < kAafGlyphCount && ok; ++c) {
        AafGlyph& glyph = font->glyphs[c];
        ok = read_i16(file, &glyph.width) && read_i16(file, &glyph.height) &&
             read_u32(file, &glyph.offset);
        // A glyph taller than the font would start above the line.
        ok = ok && glyph.width >= 0 && glyph.height >= 0 && glyph.height <= font->height;
        if (ok && glyph.width > font->widest) font->widest = glyph.width;
    }

    // A file without glyph data is damaged, not an empty font.
    const long data_size = length - kAafDataStart;
    ok = ok && data_size > 0 && data_size <= long(UINT32_MAX);
    // Runs only after the sign checks above have passed for all glyphs, as glyph_fits needs.
    for (int c = 0; c < kAafGlyphCount && ok; ++c) {
        const AafGlyph& glyph = font->glyphs[c];
        ok = glyph_fits(glyph.offset, glyph.width, glyph.height, uint32_t(data_size));
    }
    if (ok) {
        const AafGlyph& space = font->glyphs[kSpace];
        font->space_drawable =
            glyph_fits(space.offset, font->space_width, space.height, uint32_t(data_size));
        font->data =
            static_cast<unsigned char*>(checkedMalloc(size_t(data_size), kSource, __LINE__));
        ok = db_fread(font->data, 1, size_t(data_size), file) == size_t(data_size);
    }
    db_fclose(file);
    // Also handles a short read of the pixels: the block allocated above is released and the slot
    // becomes empty again.
    if (!ok) {
        free_font(font);
        return -1;
    }
    return 0;
}

// The space advances by the header's width, not its glyph entry's. Measuring and drawing both come
// through here, so they agree.
int width_of(const AafFont* font, unsigned char c) {
    return c == kSpace ? font->space_width : font->glyphs[c].width;
}

// The active font, or NULL while nothing can be measured or drawn.
const AafFont* active() { return g_initialised ? g_current : nullptr; }

// The record's select: fontmgrSetFont, telling the text module whether it took.
int fontmgr_select(int font) {
    const int slot = font - kFontmgrFirstFont;
    // fontmgrSetFont returns nothing, so its acceptance tests are repeated here; the two must stay
    // in step.
    const bool takes = g_initialised && slot >= 0 && slot <= kFontmgrLastFont - kFontmgrFirstFont &&
                       g_fonts[slot].data != nullptr;
    fontmgrSetFont(font);
    return takes ? 0 : -1;
}

}  // namespace

const FontManager fontmgrFontManager = {
    kFontmgrFirstFont,    kFontmgrLastFont,   fontmgr_select,       fontmgrDrawString,
    fontmgrLineHeight,    fontmgrStringWidth, fontmgrGlyphWidth,    fontmgrMonoStringWidth,
    fontmgrLetterSpacing, fontmgrBufferSize,  fontmgrMaxGlyphWidth,
};

int fontmgrInit() {
    // Loading clears a slot's record without freeing its pixels, so fonts from an earlier call
    // have to be released first.
    if (g_initialised) fontmgrExit();
    g_loaded = 0;
    int first = -1;
    for (int slot = 0; slot < kFontmgrSlots; ++slot) {
        if (fontmgrLoad(slot) == 0) {
            ++g_loaded;
            if (first == -1) first = slot;
        }
    }
    if (g_loaded == 0) return -1;
    // Must be set before the selection below, which returns at once while it is false.
    g_initialised = true;
    fontmgrSetFont(kFontmgrFirstFont + first);
    return 0;
}

void fontmgrExit() {
    for (AafFont& font : g_fonts) free_font(&font);
    g_initialised = false;
    g_loaded = 0;
    g_current_slot = 0;
    g_current = nullptr;
}

// An unknown number or an empty slot leaves the previous selection in place.
void fontmgrSetFont(int font) {
    if (!g_initialised) return;
    const int slot = font - kFontmgrFirstFont;
    if (slot < 0 || slot > kFontmgrLastFont - kFontmgrFirstFont) return;
    if (g_fonts[slot].data == nullptr) {
        debug_say_once("The interface font font%d.aaf could not be loaded: its texts are drawn in another font.", slot);
        return;
    }
    g_current_slot = slot;
    g_current = &g_fonts[slot];
}

// Gives the slot, counted from 0, whereas fontmgrSetFont expects kFontmgrFirstFont added to it.
int fontmgrGetFont() { return g_current_slot; }

int fontmgrLineSpacing() {
    const AafFont* font = active();
    return font != nullptr ? font->line_spacing : 0;
}

int fontmgrSpaceWidth() {
    const AafFont* font = active();
    return font != nullptr ? font->space_width : 0;
}

void fontmgrDrawString(unsigned char* buf, const char* text, int width, int pitch, int colour) {
    const AafFont* font = active();
    if (font == nullptr || buf == nullptr || text == nullptr) return;

    if (colour & kTextShadow) {
        int black = color_rgb555_to_index(0) & 0xFF;
        // The shadow goes down first, one pixel right and down, so the text covers it. Clearing
        // the flag ends the recursion, while underline and monospace are kept. With the same width
        // limit, the shadow can reach one column past width.
        fontmgrDrawString(buf + pitch + 1, text, width, pitch,
                          (colour & ~(kTextShadow | 0xFF)) | black);
        colour &= ~kTextShadow;
    }
    const bool mono = (colour & kTextMonospace) != 0;
    const int cell = mono ? fontmgrMaxGlyphWidth() : 0;
    const int ink = colour & 0xFF;
    const unsigned char* blend = color_get_blend_table(ink);
    if (blend == nullptr) return;

    int x = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned char c = *p;
        const AafGlyph& glyph = font->glyphs[c];
        const int w = width_of(font, c);
        int at;
        int next;
        if (mono) {
            next = x + cell;
            // Centres the glyph in the cell without its spacing: widest 10 and spacing 2 give a
            // cell of 12, and a glyph 5 wide starts at (12 - 2 - 5) / 2 = 2.
            at = x + (cell - font->spacing - w) / 2;
        } else {
            next = x + w + font->spacing;
            at = x;
        }
        // The spacing counts too: at x 10 with width 20, a glyph of 9 plus spacing 2 would end at
        // 21 and is dropped whole.
        if (next > width) break;

        if (c != kSpace || font->space_drawable) {
            const unsigned char* src = font->data + glyph.offset;
            // Glyphs stand on the cell's bottom row: in a font 12 high, a glyph 8 high starts at
            // row 4.
            unsigned char* row = buf + (font->height - glyph.height) * pitch + at;
            for (int y = 0; y < glyph.height; ++y) {
                for (int px = 0; px < w; ++px) {
                    int level = src[px];
                    if (level == 0) continue;
                    if (level > kAafMaxLevel) level = kAafMaxLevel;
                    // The table has 256 entries per level, indexed by the pixel already there, so
                    // the background must be drawn before the text.
                    row[px] = blend[level * 256 + row[px]];
                }
                src += w;
                row += pitch;
            }
        }
        x = next;
    }

    // The cell's last row, not the line's with its line spacing.
    if ((colour & kTextUnderline) && font->height > 0 && x > 0) {
        // Solid ink over the whole advance, including the spacing after the last character drawn.
        std::memset(buf + (font->height - 1) * pitch, ink, size_t(x));
    }
    color_release_blend_table(ink);
}

int fontmgrLineHeight() {
    const AafFont* font = active();
    return font != nullptr ? font->height + font->line_spacing : 0;
}

// Counts the spacing after the last character as well, matching the advance in fontmgrDrawString,
// so a proportional string fits exactly in this width.
int fontmgrStringWidth(const char* text) {
    const AafFont* font = active();
    if (font == nullptr || text == nullptr) return 0;
    int width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        width += width_of(font, *p) + font->spacing;
    }
    return width;
}

int fontmgrGlyphWidth(int character) {
    const AafFont* font = active();
    return font != nullptr ? width_of(font, static_cast<unsigned char>(character & 0xFF)) : 0;
}

int fontmgrMonoStringWidth(const char* text) {
    if (active() == nullptr || text == nullptr) return 0;
    return fontmgrMaxGlyphWidth() * static_cast<int>(std::strlen(text));
}

int fontmgrLetterSpacing() {
    const AafFont* font = active();
    return font != nullptr ? font->spacing : 0;
}

// Bytes for one line of proportional text with the pitch equal to its width; monospaced text can
// be wider.
int fontmgrBufferSize(const char* text) { return fontmgrStringWidth(text) * fontmgrLineHeight(); }

int fontmgrMaxGlyphWidth() {
    const AafFont* font = active();
    if (font == nullptr) return 0;
    // The space is compared separately because its width is not part of widest; without it, a wide
    // space would get a negative offset when centred.
    int widest = font->space_width > font->widest ? font->space_width : font->widest;
    return font->spacing + widest;
}

void fontmgrSwap16(unsigned short* value) {
    *value = static_cast<unsigned short>((*value >> 8) | (*value << 8));
}

// Reverses the bytes in place: 0x12345678 becomes 0x78563412.
void fontmgrSwap32(unsigned int* value) {
    unsigned int v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
