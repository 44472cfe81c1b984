// mkcolorpal: writes a colour table file ("color.pal").
//
//   mkcolorpal [--plain] [--from PALETTE] OUTPUT
//
// The palette is the sample palette, or the 768 bytes of PALETTE (256 x red,
// green, blue, 0-63; an entry with a component above 63 is unused). The file
// carries the intensity, mix and multiply tables behind the "CWEN" tag, so the
// game need not compute them; --plain writes the palette and inverse table only.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/plat_file.h"
#include "tools/lib/colorpal.h"

namespace {

bool read_palette(const char* path, uint8_t* palette) {
    PlatFile* file = plat_fopen(path, "rb");
    if (file == nullptr) return false;
    bool ok = plat_filelength(file) == 768 && plat_fread(palette, 1, 768, file) == 768;
    plat_fclose(file);
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: mkcolorpal [--plain] [--from PALETTE] OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool tagged = true;
    const char* from = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            tagged = false;
        } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            from = argv[++i];
        } else if (argv[i][0] == '-' || output != nullptr) {
            return usage();
        } else {
            output = argv[i];
        }
    }
    if (output == nullptr) return usage();

    uint8_t palette[768];
    if (from == nullptr) {
        colorpal_sample_palette(palette);
    } else if (!read_palette(from, palette)) {
        std::fprintf(stderr, "mkcolorpal: %s is not a 768-byte palette\n", from);
        return 1;
    }
    if (colorpal_write_file(output, palette, tagged) != 0) {
        std::fprintf(stderr, "mkcolorpal: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
