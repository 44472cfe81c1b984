/*
 * Text calls go through eight function pointers that are swapped whole whenever a font is chosen.
 * text_set_font finds the manager whose range holds the font number, copies its functions into the
 * pointers and then calls its select function. For the built-in bitmap fonts, that select function
 * points g_fon_current at a loaded slot, and the fon_ measuring and drawing functions read their
 * glyphs from there. text_init must run first to load the slots and register that manager. Until
 * then, and again after text_exit, the pointers hold stubs, so callers need no null check.
 */
#include "plib/text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// The .fon header: glyph count, height, letter spacing, then two words that
// held the table pointers in memory.
constexpr int kFonHeaderSize = 20;
constexpr int kFonGlyphEntrySize = 8;
// Character codes are bytes, so a table beyond 256 glyphs could never be used.
constexpr int kFonMaxGlyphs = 256;
// Keeps sums of widths and row arithmetic far from overflow; a real font is a
// few dozen pixels at most.
constexpr int kFonMaxMeasure = 0x7FFF;

// width is in pixels and offset is in bytes from the start of the font's bitmap, where the glyph's
// rows lie one after another, each padded to a whole byte.
struct FonGlyph {
    int32_t width;
    int32_t offset;
};

// Owns glyphs and bitmap, though a plain copy shares the pointers, so one of two copies must be
// dropped without fon_free.
struct FonFont {
    int32_t count;  // 0: the slot is empty
    int32_t height;
    int32_t spacing;
    FonGlyph* glyphs;
    unsigned char* bitmap;
    int32_t widest;  // the largest glyph width
};

FonFont g_fon[kTextFonSlots];
// Points into g_fon or is null, so it must be cleared whenever the slots are freed.
FonFont* g_fon_current = nullptr;

// The first g_manager_count entries are in use, without gaps, and their ranges never overlap.
FontManager g_managers[kTextMaxManagers];
int g_manager_count = 0;
int g_current_font = 0;
bool g_initialised = false;

// What the slots hold while no font is current.
void no_draw_string(unsigned char*, const char*, int, int, int) {}
int no_line_height() { return 0; }
int no_string_width(const char*) { return 0; }
int no_glyph_width(int) { return 0; }
int no_mono_string_width(const char*) { return 0; }
int no_letter_spacing() { return 0; }
int no_buffer_size(const char*) { return 0; }
int no_max_glyph_width() { return 0; }

const FontManager kFonManager = {
    0,
    kTextFonSlots - 1,
    fon_set_font,
    fon_draw_string,
    fon_line_height,
    fon_string_width,
    fon_glyph_width,
    fon_mono_string_width,
    fon_letter_spacing,
    fon_buffer_size,
    fon_max_glyph_width,
};

void empty_slots() {
    text_draw_string = no_draw_string;
    text_line_height = no_line_height;
    text_string_width = no_string_width;
    text_glyph_width = no_glyph_width;
    text_mono_string_width = no_mono_string_width;
    text_letter_spacing = no_letter_spacing;
    text_buffer_size = no_buffer_size;
    text_max_glyph_width = no_max_glyph_width;
}

// Assembles the value byte by byte, so neither alignment nor the machine's byte order matters. A
// top byte of 0x80 or more gives a negative number, which the loader's range checks refuse.
int32_t read_le32(const unsigned char* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2. The 64-bit result keeps the size sums
// in text_load_fon from overflowing.
int64_t fon_row_bytes(int32_t width) { return (int64_t(width) + 7) / 8; }

void fon_free(FonFont* font) {
    if (font->glyphs != nullptr) internal_free(font->glyphs);
    if (font->bitmap != nullptr) internal_free(font->bitmap);
    *font = FonFont{};
}

// Reads "font<slot>.fon" into its slot. A font whose numbers or glyphs do not
// fit what was read is refused like a short file: nothing is kept, -1.
int text_load_fon(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "font%d.fon", slot);
    XFile* file = db_fopen(name, "rb");
    if (file == nullptr) return -1;

    // Everything is built in this local and reaches the slot only after the last check, so a
    // failed load leaves the slot as it was.
    FonFont font{};
    unsigned char header[kFonHeaderSize];
    unsigned char* table = nullptr;
    bool ok = db_fread(header, 1, sizeof header, file) == sizeof header;
    if (ok) {
        font.count = read_le32(header);
        font.height = read_le32(header + 4);
        font.spacing = read_le32(header + 8);
        ok = font.count >= 1 && font.count <= kFonMaxGlyphs && font.height >= 0 &&
             font.height <= kFonMaxMeasure && font.spacing >= 0 && font.spacing <= kFonMaxMeasure;
    }
    if (ok) {
        table =
            static_cast<unsigned char*>(internal_malloc(uint32_t(font.count) * kFonGlyphEntrySize));
        font.glyphs =
            static_cast<FonGlyph*>(internal_malloc(uint32_t(font.count) * sizeof(FonGlyph)));
        ok = table != nullptr && font.glyphs != nullptr &&
             db_fread(table, kFonGlyphEntrySize, size_t(font.count), file) == size_t(font.count);
    }
    int64_t bitmap_size = 0;
    if (ok) {
        // Glyph entries are decoded and checked one at a time, stopping at the first bad one, and
        // the widest width is gathered for the monospace cell.
        for (int i = 0; i < font.count && ok; ++i) {
            FonGlyph& glyph = font.glyphs[i];
            glyph.width = read_le32(table + i * kFonGlyphEntrySize);
            glyph.offset = read_le32(table + i * kFonGlyphEntrySize + 4);
            ok = glyph.width >= 0 && glyph.width <= kFonMaxMeasure && glyph.offset >= 0;
            if (ok && glyph.width > font.widest) font.widest = glyph.width;
        }
    }
    if (ok) {
        // The last glyph's rows end the bitmap; every other glyph must lie inside it.
        const FonGlyph& last = font.glyphs[font.count - 1];
        // With height 10, a last glyph 9 pixels wide and offset 300, the size is 10 * 2 + 300 =
        // 320 bytes.
        bitmap_size = font.height * fon_row_bytes(last.width) + last.offset;
        ok = bitmap_size <= INT32_MAX;
        for (int i = 0; i < font.count && ok; ++i) {
            const FonGlyph& glyph = font.glyphs[i];
            // fon_draw_string reads glyph rows without any bounds check, so this test is what
            // keeps those reads inside the bitmap.
            ok = glyph.offset + font.height * fon_row_bytes(glyph.width) <= bitmap_size;
        }
        // Where the length is known, a bitmap longer than the rest of the file
        // cannot be read: refuse it before asking for the memory.
        long length = db_file_length(file);
        // The header and table already read: 128 glyphs give 20 + 128 * 8 = 1044 bytes.
        long consumed = kFonHeaderSize + long(font.count) * kFonGlyphEntrySize;
        if (ok && length > 0) ok = bitmap_size <= int64_t(length) - consumed;
    }
    if (ok) {
        // A font of height 0 can have an empty bitmap. One byte is requested then, so that a null
        // pointer still means that the allocation failed.
        font.bitmap = static_cast<unsigned char*>(
            internal_malloc(uint32_t(bitmap_size > 0 ? bitmap_size : 1)));
        ok = font.bitmap != nullptr &&
             db_fread(font.bitmap, 1, size_t(bitmap_size), file) == size_t(bitmap_size);
    }
    if (table != nullptr) internal_free(table);
    db_fclose(file);
    if (!ok) {
        fon_free(&font);
        return -1;
    }
    // Hands both blocks over to the slot without freeing what it held, so the slot must be empty.
    // text_init sees to that by calling text_exit before loading again.
    g_fon[slot] = font;
    return 0;
}

void fon_free_all() {
    for (FonFont& font : g_fon) fon_free(&font);
    g_fon_current = nullptr;
}

int find_manager(int font) {
    for (int i = 0; i < g_manager_count; ++i) {
        if (font >= g_managers[i].low_font && font <= g_managers[i].high_font) return i;
    }
    return -1;
}

// Closes the gap by moving later entries down, so indexes and references into g_managers held from
// before the call no longer fit.
void remove_manager_at(int index) {
    for (int i = index; i + 1 < g_manager_count; ++i) g_managers[i] = g_managers[i + 1];
    --g_manager_count;
    g_managers[g_manager_count] = FontManager{};
}

}  // namespace

TextDrawStringFunc text_draw_string = no_draw_string;
TextLineHeightFunc text_line_height = no_line_height;
TextStringWidthFunc text_string_width = no_string_width;
TextGlyphWidthFunc text_glyph_width = no_glyph_width;
TextMonoStringWidthFunc text_mono_string_width = no_mono_string_width;
TextLetterSpacingFunc text_letter_spacing = no_letter_spacing;
TextBufferSizeFunc text_buffer_size = no_buffer_size;
TextMaxGlyphWidthFunc text_max_glyph_width = no_max_glyph_width;

int text_init() {
    if (g_initialised) text_exit();
    int first = -1;
    for (int slot = 0; slot < kTextFonSlots; ++slot) {
        // A missing font is no error here: if font0.fon fails and font1.fon loads, first becomes
        // 1.
        if (text_load_fon(slot) == 0 && first == -1) first = slot;
    }
    if (first == -1) return -1;
    // Fails when the registry is full or another manager already holds a number from 0 to 9. The
    // loaded fonts are then released, since g_initialised stays false and the next text_init would
    // not free them.
    if (text_add_manager(&kFonManager) == -1) {
        fon_free_all();
        return -1;
    }
    g_initialised = true;
    text_set_font(first);
    return 0;
}

void text_exit() {
    fon_free_all();
    // Without this a later text_init could not register the bitmap fonts again.
    for (int i = 0; i < g_manager_count; ++i) {
        // The registry holds copies, so the built-in manager is recognised by its select function,
        // not by its address.
        if (g_managers[i].select == fon_set_font) {
            remove_manager_at(i);
            break;
        }
    }
    empty_slots();
    g_initialised = false;
}

int text_add_manager(const FontManager* manager) {
    if (manager == nullptr || g_manager_count >= kTextMaxManagers) return -1;
    if (manager->high_font <= manager->low_font) return -1;
    if (manager->select == nullptr || manager->draw_string == nullptr ||
        manager->line_height == nullptr || manager->string_width == nullptr ||
        manager->glyph_width == nullptr || manager->mono_string_width == nullptr ||
        manager->letter_spacing == nullptr || manager->buffer_size == nullptr ||
        manager->max_glyph_width == nullptr)
        return -1;
    for (int i = 0; i < g_manager_count; ++i) {
        // Two ranges meet when each starts no later than the other ends. Against a registered 0 to
        // 9, a new 9 to 20 is refused and 10 to 20 is accepted.
        if (manager->low_font <= g_managers[i].high_font &&
            g_managers[i].low_font <= manager->high_font)
            return -1;
    }
    g_managers[g_manager_count++] = *manager;
    return 0;
}

int text_remove_manager(int font) {
    int index = find_manager(font);
    if (index == -1) return -1;
    const FontManager& manager = g_managers[index];
    // The current function pointers were copied from this manager, so removing it would leave them
    // in use with no registered owner.
    if (g_current_font >= manager.low_font && g_current_font <= manager.high_font) return -1;
    remove_manager_at(index);
    return 0;
}

int text_set_font(int font) {
    int index = find_manager(font);
    // The built-in select also answers 0 on success, so the result alone does not tell an unknown
    // number from a successful switch; text_get_font does.
    if (index == -1) return 0;
    const FontManager& manager = g_managers[index];
    text_draw_string = manager.draw_string;
    text_line_height = manager.line_height;
    text_string_width = manager.string_width;
    text_glyph_width = manager.glyph_width;
    text_mono_string_width = manager.mono_string_width;
    text_letter_spacing = manager.letter_spacing;
    text_buffer_size = manager.buffer_size;
    text_max_glyph_width = manager.max_glyph_width;
    g_current_font = font;
    // If a bitmap slot is empty, select answers -1 and g_fon_current stays put: text goes on in
    // the bitmap font chosen before, or is not drawn if there was none.
    return manager.select(font);
}

int text_get_font() { return g_current_font; }

int fon_set_font(int font) {
    if (font < 0 || font >= kTextFonSlots) return -1;
    if (g_fon[font].count == 0) {
        debug_say_once("The font font%d.fon could not be loaded: its texts are drawn in another font.", font);
        return -1;
    }
    g_fon_current = &g_fon[font];
    return 0;
}

void fon_draw_string(unsigned char* buf, const char* text, int width, int pitch, int colour) {
    const FonFont* font = g_fon_current;
    if (font == nullptr || buf == nullptr || text == nullptr) return;

    // The shadow is drawn first so that the text covers it. The inner call has the shadow flag
    // removed, which ends the recursion, but keeps underline and monospace so both copies line up.
    // It reaches one row and one column further than the text, and the buffer must have room for
    // that.
    if (colour & kTextShadow) {
        int black = color_rgb555_to_index(0) & 0xFF;
        fon_draw_string(buf + pitch + 1, text, width, pitch,
                        (colour & ~(kTextShadow | 0xFF)) | black);
        colour &= ~kTextShadow;
    }
    const bool mono = (colour & kTextMonospace) != 0;
    const int cell = mono ? fon_max_glyph_width() : 0;
    const unsigned char ink = static_cast<unsigned char>(colour & 0xFF);

    int x = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        // Codes without a glyph are skipped and take no space, as in fon_string_width.
        if (*p >= font->count) continue;
        const FonGlyph& glyph = font->glyphs[*p];
        int at;
        int next;
        if (mono) {
            next = x + cell;
            // The spacing is left out of the centring. With widest 9 and spacing 1 the cell is 10,
            // so a glyph 4 wide starts (10 - 1 - 4) / 2 = 2 pixels in.
            at = x + (cell - font->spacing - glyph.width) / 2;
        } else {
            next = x + glyph.width + font->spacing;
            at = x;
        }
        // The advance includes the spacing after the glyph, so a limit taken from fon_string_width
        // lets the whole string through, while one pixel less drops its last character.
        if (next > width) break;

        const int row_bytes = (glyph.width + 7) / 8;
        const unsigned char* src = font->bitmap + glyph.offset;
        unsigned char* row = buf + at;
        for (int y = 0; y < font->height; ++y) {
            for (int px = 0; px < glyph.width; ++px) {
                // The leftmost pixel is the highest bit: pixel 10 is tested in byte 1 with mask
                // 0x20. Clear bits write nothing, so the background shows through.
                if (src[px >> 3] & (0x80 >> (px & 7))) row[px] = ink;
            }
            src += row_bytes;
            row += pitch;
        }
        x = next;
    }

    // x is the sum of the advances drawn, so the line also runs under the last character's
    // spacing. The height test prevents a row of -1.
    if ((colour & kTextUnderline) && font->height > 0 && x > 0) {
        std::memset(buf + (font->height - 1) * pitch, ink, size_t(x));
    }
}

int fon_line_height() { return g_fon_current != nullptr ? g_fon_current->height : 0; }

// Counts spacing after the last character too: glyphs of 5 and 6 with spacing 1 give 13.
int fon_string_width(const char* text) {
    const FonFont* font = g_fon_current;
    if (font == nullptr || text == nullptr) return 0;
    int width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < font->count) width += font->glyphs[*p].width + font->spacing;
    }
    return width;
}

int fon_glyph_width(int character) {
    const FonFont* font = g_fon_current;
    // The mask turns a negative value from a signed char into its byte code, -28 into 228, so the
    // index is never below 0.
    const int code = character & 0xFF;
    if (font == nullptr || code >= font->count) return 0;
    return font->glyphs[code].width;
}

// Counts every byte, even codes fon_draw_string skips, so the drawn text can be narrower than
// this.
int fon_mono_string_width(const char* text) {
    if (text == nullptr) return 0;
    return fon_max_glyph_width() * static_cast<int>(std::strlen(text));
}

int fon_letter_spacing() { return g_fon_current != nullptr ? g_fon_current->spacing : 0; }

// Leaves out the extra row and column that kTextShadow draws into.
int fon_buffer_size(const char* text) { return fon_string_width(text) * fon_line_height(); }

int fon_max_glyph_width() {
    return g_fon_current != nullptr ? g_fon_current->widest + g_fon_current->spacing : 0;
}
