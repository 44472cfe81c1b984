// Text output: the eight current text functions every text drawer calls, the
// registry of font managers that fill them, and the library's own one-bit
// bitmap fonts "font%d.fon" (fonts 0-9). Interface fonts live in plib/fontmgr.
#pragma once

// Flag bits of the colour argument of text_draw_string; bits 0-7 are the
// palette index, bits 8-15 and the bits above these flags are ignored here.
enum {
    kTextShadow = 0x10000,     // a one-pixel copy in black, one row down and one column right
    kTextUnderline = 0x20000,  // the font's last row filled under the drawn text
    kTextMonospace = 0x40000,  // every character centred in a cell of the widest glyph
};

// The number of bitmap font slots and of registered managers.
enum { kTextFonSlots = 10, kTextMaxManagers = 10 };

// Draws the text into an 8-bit buffer at its pointer, stopping before the
// first character whose advance would end more than width pixels past the
// start. Nothing but that width limit is clipped: callers size their buffers
// from the line height and the string width.
typedef void (*TextDrawStringFunc)(unsigned char* buffer, const char* text, int width, int pitch,
                                   int colour);
typedef int (*TextLineHeightFunc)();
typedef int (*TextStringWidthFunc)(const char* text);
typedef int (*TextGlyphWidthFunc)(int character);
typedef int (*TextMonoStringWidthFunc)(const char* text);
typedef int (*TextLetterSpacingFunc)();
typedef int (*TextBufferSizeFunc)(const char* text);
typedef int (*TextMaxGlyphWidthFunc)();
// Makes the font current inside its manager.
typedef int (*FontSelectFunc)(int font);

// A font manager: the range of font numbers it owns (lowest < highest), its
// select function and its eight text functions in slot order.
struct FontManager {
    int low_font;
    int high_font;
    FontSelectFunc select;
    TextDrawStringFunc draw_string;
    TextLineHeightFunc line_height;
    TextStringWidthFunc string_width;
    TextGlyphWidthFunc glyph_width;
    TextMonoStringWidthFunc mono_string_width;
    TextLetterSpacingFunc letter_spacing;
    TextBufferSizeFunc buffer_size;
    TextMaxGlyphWidthFunc max_glyph_width;
};

// The current text functions, copied from the manager of the chosen font.
// Before text_init and after text_exit they draw nothing and answer 0.
extern TextDrawStringFunc text_draw_string;
// Height of a line.
extern TextLineHeightFunc text_line_height;
// Width of the text in pixels.
extern TextStringWidthFunc text_string_width;
// Width of one character (an unsigned byte), without the spacing.
extern TextGlyphWidthFunc text_glyph_width;
// Width of the text drawn monospaced: the widest character's cell times the
// text's length in bytes.
extern TextMonoStringWidthFunc text_mono_string_width;
// Pixels between characters.
extern TextLetterSpacingFunc text_letter_spacing;
// String width times line height.
extern TextBufferSizeFunc text_buffer_size;
// The widest character plus the spacing.
extern TextMaxGlyphWidthFunc text_max_glyph_width;

// Loads "font0.fon".."font9.fon" (a slot that does not load stays empty),
// registers the bitmap-font manager and selects the first loaded font.
// 0, or -1 when no .fon font loads or the built-in manager cannot be registered.
int text_init();
// Frees the bitmap fonts and takes their manager out of the registry (other
// managers stay registered); the current functions draw nothing until a
// registered font is selected again or text_init runs again.
void text_exit();

// Copies the record into the registry. -1 when it is NULL or lacks a function,
// when 10 managers are registered, when its highest number is not greater than
// its lowest, or when its range meets a registered manager's; else 0.
int text_add_manager(const FontManager* manager);
// Takes the manager holding the font number out of the registry. -1 when no
// manager holds it or when the current font lies in that manager's range; else 0.
int text_remove_manager(int font);
// Fills the current functions from the first manager holding the number and
// makes it the current font number (even when the manager cannot switch to
// it), answering the manager's select result; 0 and nothing changed when no
// manager holds the number.
int text_set_font(int font);
int text_get_font();

// The bitmap-font manager (fonts 0-9). fon_set_font makes a loaded slot the
// current bitmap font: 0, or -1 (nothing changes) for an empty slot or a
// number outside 0-9.
int fon_set_font(int font);
void fon_draw_string(unsigned char* buffer, const char* text, int width, int pitch, int colour);
int fon_line_height();
int fon_string_width(const char* text);
// 0 for a code at or above the glyph count.
int fon_glyph_width(int character);
int fon_mono_string_width(const char* text);
int fon_letter_spacing();
int fon_buffer_size(const char* text);
int fon_max_glyph_width();
