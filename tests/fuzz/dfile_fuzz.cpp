// Feeds arbitrary bytes to the archive reader as a .dat file. An archive that
// opens has every entry read whole, in both modes, with seeks and push-back in
// between, and its directory searched; positions must stay inside the entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/dfile.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Entries and bytes looked at per input, so that a small input describing a
// huge entry stays quick.
const uint32_t kMaxEntries = 64;
const uint32_t kMaxBytes = 1u << 20;
const uint32_t kMaxSeek = 4096;

std::string g_path;

const char* input_path() {
    if (g_path.empty()) g_path = fuzz_temporary_path("dfile_fuzz_input.dat");
    return g_path.c_str();
}

void read_entry(DatArchive* archive, const char* name, const char* mode) {
    // With names twice in the directory, or out of order, the lookup decides
    // which entry (if any) a name opens.
    const DatEntry* entry = dfile_find_entry(archive, name);
    DatStream* s = dfile_fopen(archive, name, mode);
    if (s == nullptr) return;
    if (entry == nullptr) __builtin_trap();
    if (dfile_filelength(s) != long(entry->unpacked_size)) __builtin_trap();
    uint32_t total = 0;
    unsigned char block[4096];
    for (size_t n; total < kMaxBytes && (n = dfile_fread(block, 1, sizeof block, s)) > 0;) {
        total += uint32_t(n);
        if (dfile_ftell(s) > long(entry->unpacked_size)) __builtin_trap();
    }
    if (total > entry->unpacked_size) __builtin_trap();

    uint32_t size = entry->unpacked_size;
    const uint32_t targets[] = {std::min(size / 2, kMaxSeek), 1, 0, std::min(size - 1, kMaxSeek)};
    for (uint32_t target : targets) {
        dfile_clearerr(s);
        if (dfile_fseek(s, long(target), kPlatSeekSet) == 0 && dfile_ftell(s) < long(target)) {
            __builtin_trap();
        }
        int c = dfile_fgetc(s);
        if (c != -1 && dfile_ungetc(c, s) != c) __builtin_trap();
        char line[64];
        dfile_fgets(line, sizeof line, s);
        dfile_fread(block, 3, 5, s);
    }
    dfile_rewind(s);
    for (uint32_t n = 0; n < kMaxSeek && dfile_fgetc(s) != -1; ++n) {
    }
    dfile_freopen(entry->name, "rb", s);
    // Left open on purpose when the reopen worked: closing the archive closes it.
}

void fuzz_archive() {
    DatArchive* archive = dfile_open(input_path());
    if (archive == nullptr) return;
    uint32_t count = std::min(archive->entry_count, kMaxEntries);
    for (uint32_t i = 0; i < count; ++i) {
        read_entry(archive, archive->entries[i].name, "rb");
        read_entry(archive, archive->entries[i].name, "rt");
    }
    DatFindState find;
    uint32_t reported = 0;
    for (int more = dfile_find_first(archive, &find, "*"); more && reported < kMaxEntries;
         more = dfile_find_next(archive, &find), ++reported) {
        if (std::strlen(find.name) >= sizeof find.name) __builtin_trap();
        if (std::strcmp(archive->entries[find.index].name, find.name) != 0) __builtin_trap();
        dfile_find_entry(archive, find.name);
    }
    dfile_find_close(archive, &find);
    dfile_close(archive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_test_write_file(input_path(), data, size) != 0) return 0;
    fuzz_archive();
    return 0;
}
