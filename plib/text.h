// Text output: the eight current text functions that every text drawer and
// measure calls, the registry of font managers that fill them, and the
// library's own bitmap fonts "font%d.fon" (fonts 0-9).
#pragma once

typedef void (*TextDrawStringFunc)(unsigned char* buffer, const char* text, int width, int pitch,
                                   int colour);
typedef int (*TextLineHeightFunc)();
typedef int (*TextStringWidthFunc)(const char* text);
typedef int (*TextGlyphWidthFunc)(int character);
typedef int (*TextMonoStringWidthFunc)(const char* text);
typedef int (*TextLetterSpacingFunc)();
typedef int (*TextBufferSizeFunc)(const char* text);
typedef int (*TextMaxGlyphWidthFunc)();
typedef int (*FontSelectFunc)(int font);

// Colour flags of text_draw_string above the palette index in bits 0-7.
enum { kTextShadow = 0x10000, kTextUnderline = 0x20000, kTextMonospace = 0x40000 };

// A font manager: the range of font numbers it owns, its select function and
// its eight text functions in slot order.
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
// Draws the text into an 8-bit buffer.
extern TextDrawStringFunc text_draw_string;
// Height of a line.
extern TextLineHeightFunc text_line_height;
// Width of the text in pixels.
extern TextStringWidthFunc text_string_width;
// Width of one character, without the spacing.
extern TextGlyphWidthFunc text_glyph_width;
// Width of the text drawn monospaced.
extern TextMonoStringWidthFunc text_mono_string_width;
// Pixels between characters.
extern TextLetterSpacingFunc text_letter_spacing;
// String width times line height.
extern TextBufferSizeFunc text_buffer_size;
// The widest character plus the spacing.
extern TextMaxGlyphWidthFunc text_max_glyph_width;

// 0, or -1 when no .fon font loads or the built-in manager cannot be registered.
int text_init();
void text_exit();
// 0, or -1 (NULL, registry full, empty range or a number already owned).
int text_add_manager(const FontManager* manager);
// 0, or -1 when no manager holds the number or the current font is in its range.
int text_remove_manager(int font);
// The manager's select result, or 0 when no manager holds the number.
int text_set_font(int font);
int text_get_font();
