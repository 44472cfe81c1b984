/*
 * Brings up the window system with generated assets, so that UI code can run without the game's
 * own palette and fonts. uiworld_start registers the window class, loads DirectX, writes a palette
 * and two fonts, and then starts the font manager and the window layer. A failed step returns
 * false and leaves the earlier steps in place.
 */
#include "tools/lib/uiworld.h"

#include <cstdint>

#include "int/window.h"
#include "plib/fontmgr.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

namespace {

int g_instance_tag;

}  // namespace

bool uiworld_start(const char* title) {
    // The variable's address serves as a non-null instance handle; its value is never used.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
    if (winmain_register_class(instance) == 0) return false;
    winmain_instance = instance;
    if (winmain_load_directx() != 1) return false;
    winmain_active = 1;
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    if (colorpal_write_file("color.pal", palette, true) != 0) return false;
    // Every glyph a solid 4 x 8 block.
    FonFontDesc font;
    font.height = 8;
    font.spacing = 1;
    font.glyphs.resize(128);
    for (FonGlyphPixels& g : font.glyphs) {
        g.width = 4;
        // 4 x 8 pixels make 32, so this must change with the width or height.
        g.pixels.assign(32, 1);
    }
    if (fonfont_write_file("font0.fon", font) != 0) return false;
    AafFontDesc aaf;
    if (!aaffont_from_design(AafDesignOptions{}, &aaf)) return false;
    if (aaffont_write_file("font0.aaf", aaf) != 0) return false;
    if (fontmgrInit() != 0) return false;
    text_add_manager(&fontmgrFontManager);
    win_set_title(title);
    initWindow(1, 0);
    return true;
}
