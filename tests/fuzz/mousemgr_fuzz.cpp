// Feeds arbitrary text to the cursor manager as a cursor description file,
// with a valid picture "cursor.pcx" beside it: the first byte picks the stop
// frame, the rest is the file. Each input sets the cursor from the file, runs
// its animation on a clock of our own, remaps it and closes the manager.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "int/mousemgr.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

constexpr int kUpdates = 12;

std::string g_folder;
std::string g_mapped;
unsigned g_clock = 0;

// Every name the file gives stays inside the folder.
const char* into_folder(const char* name) {
    std::string base = name;
    for (char& c : base) {
        if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    g_mapped = g_folder + "/" + base;
    return g_mapped.c_str();
}

unsigned fuzz_rate() { return 1000; }
unsigned fuzz_time() { return g_clock; }

// A 3 x 2 picture with its palette, written from the format's table.
std::vector<uint8_t> cursor_picture() {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    b[8] = 2;   // x max
    b[10] = 1;  // y max
    b[65] = 1;
    b[66] = 4;  // bytes per line
    const uint8_t data[] = {0, 1, 2, 0, 0xC4, 3};
    b.insert(b.end(), std::begin(data), std::end(data));
    b.push_back(12);
    for (int i = 0; i < 768; ++i) b.push_back(uint8_t(i * 5));
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzz_temporary_folder();
    if (g_folder.empty()) return 0;
    std::vector<uint8_t> picture = cursor_picture();
    std::string path = g_folder + "/cursor.pcx";
    plat_test_write_file(path.c_str(), picture.data(), picture.size());
    mousemgrSetNameMangler(into_folder);
    mousemgrSetTimeCallback(fuzz_rate, fuzz_time);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string path = g_folder + "/desc.txt";
    if (plat_test_write_file(path.c_str(), data + 1, size - 1) != 0) return 0;
    int frame = data[0] % 16;
    g_clock = 5000;
    mouseSetMousePointer("desc.txt");
    for (int i = 0; i < kUpdates / 2; ++i) {
        g_clock += 37;
        mousemgrUpdate(0);
    }
    mouseSetFrame("desc.txt", frame);
    mouseSetFrame("DESC.TXT", frame / 2);
    for (int i = 0; i < kUpdates; ++i) {
        g_clock += 91;
        mousemgrUpdate(0);
    }
    mousemgrResetMouse();
    mousemgrResetAll();
    mouseSetMousePointer("desc.txt");
    mousemgrClose();
    return 0;
}
