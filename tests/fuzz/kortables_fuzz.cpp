// Feeds arbitrary bytes to the device's table readers as data\quests.txt and
// data\holodisk.txt, through the one reader of the tables' line grammar.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/kor.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_temporary_path("kortables.txt");
    if (size > 65536) return 0;
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    std::vector<QuestEntry> quests;
    std::vector<HolodiskEntry> disks;
    if (kor_read_quests(path.c_str(), &quests) != 0) return 0;
    if (kor_read_holodisks(path.c_str(), &disks) != 0) return 0;
    // The quests come sorted by location, so that each location's follow
    // each other.
    for (size_t i = 1; i < quests.size(); ++i) {
        if (quests[i - 1].location > quests[i].location) __builtin_trap();
    }
    return 0;
}
