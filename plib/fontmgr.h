// The interface fonts "font%d.aaf" (slots 0-15, font numbers 100 + slot):
// glyphs of blend levels 0-15 drawn through the text colour's blend table.
// A second font manager for plib/text; the game's init registers its record.
#pragma once

#include "plib/text.h"

// The fonts that text_set_font reaches through fontmgrFontManager; slots
// 11-15 load but cannot be selected.
enum { kFontmgrFirstFont = 100, kFontmgrLastFont = 110, kFontmgrSlots = 16 };

// The record to register with text_add_manager: fonts 100-110, select
// fontmgrSetFont (answering 0 when the font became current, else -1), and the
// eight fontmgr text functions in slot order.
extern const FontManager fontmgrFontManager;

// Loads "font0.aaf".."font15.aaf"; a file that is missing or damaged leaves its
// slot empty. 0 with the first loaded slot current, or -1 (uninitialised)
// when none loads.
int fontmgrInit();
// Frees every font; the module is uninitialised again (the registration with
// plib/text stays).
void fontmgrExit();
// Makes font 100 + s current when slot s (0-10) holds a font; otherwise
// nothing changes.
void fontmgrSetFont(int font);
// The current slot index.
int fontmgrGetFont();
int fontmgrLineSpacing();
int fontmgrSpaceWidth();

// The text functions, as the slots of plib/text; every one answers 0 and
// draws nothing while the module is not initialised.
void fontmgrDrawString(unsigned char* buf, const char* text, int width, int pitch, int colour);
// Height plus line spacing.
int fontmgrLineHeight();
int fontmgrStringWidth(const char* text);
// The space width for a space, else the glyph's width.
int fontmgrGlyphWidth(int character);
int fontmgrMonoStringWidth(const char* text);
int fontmgrLetterSpacing();
int fontmgrBufferSize(const char* text);
// Letter spacing plus the larger of the space width and the widest glyph.
int fontmgrMaxGlyphWidth();

// Byte order swaps in place.
void fontmgrSwap16(unsigned short* value);
void fontmgrSwap32(unsigned int* value);
