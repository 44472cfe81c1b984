// mkvcr: writes an input recording (.vcr) from a text description with one
// record a line (see tools/lib/vcrfile.h):
//
//   mkvcr DESCRIPTION FILE
//
//   start X Y [LAYOUT]
//   key TIME FRAME BYTE
//   mouse TIME FRAME DX DY BUTTONS
#include <cstdio>
#include <string>

#include "platform/plat_file.h"
#include "tools/lib/vcrfile.h"

namespace {

bool read_text(const char* path, std::string* text) {
    PlatFile* file = plat_fopen(path, "rb");
    if (file == nullptr) return false;
    long length = plat_filelength(file);
    bool ok = length >= 0;
    if (ok) {
        text->resize(static_cast<size_t>(length));
        ok = length == 0 || plat_fread(text->data(), 1, text->size(), file) == text->size();
    }
    plat_fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkvcr DESCRIPTION FILE\n");
        return 2;
    }
    std::string text;
    if (!read_text(argv[1], &text)) {
        std::fprintf(stderr, "mkvcr: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<VcrRecord> records;
    std::string error;
    if (!vcrfile_parse_text(text, &records, &error)) {
        std::fprintf(stderr, "mkvcr: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (vcrfile_write_file(argv[2], records) != 0) {
        std::fprintf(stderr, "mkvcr: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
