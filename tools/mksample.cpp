// mksample: writes the sample game (the master and critter archives and the
// loose files beside them) into a folder:
//
//   mksample OUTPUT_FOLDER
//
// or prints the palette entries of the colours that the screenshot checks
// of the real-window scripts look for, one line each, "NAME ENTRY RED GREEN
// BLUE", with the channels as the display shows the entry (the 6-bit palette
// value times 4), which may lie some way from the colour the art asks for:
//
//   mksample --colours
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/barart.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/invenart.h"
#include "tools/lib/sample.h"

namespace {

int print_colours() {
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    static const int kClub[3] = {kSampleClubRed, kSampleClubGreen, kSampleClubBlue};
    const struct {
        const char* name;
        const int* rgb;
    } kNamed[] = {
        {"club", kClub},
        {"interact_pointer", kBarArtColours.interact},
        {"inventory_face", kInvenArtColours.face},
        {"inventory_list", kInvenArtColours.list},
        {"inventory_slot", kInvenArtColours.slot},
        {"inventory_panel", kInvenArtColours.panel},
        {"inventory_pointer_edge", kInvenArtColours.pointer_edge},
        {"inventory_pointer_fill", kInvenArtColours.pointer_fill},
    };
    for (const auto& c : kNamed) {
        const int entry = barart_colour(c.rgb[0], c.rgb[1], c.rgb[2]);
        const uint8_t* p = palette + 3 * entry;
        std::printf("%s %d %d %d %d\n", c.name, entry, p[0] * 4, p[1] * 4, p[2] * 4);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--colours") == 0) return print_colours();
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mksample OUTPUT_FOLDER | mksample --colours\n");
        return 2;
    }
    std::string error;
    if (sample_write(argv[1], &error) != 0) {
        std::fprintf(stderr, "mksample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
