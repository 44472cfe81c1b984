// Feeds arbitrary bytes to the character editor's two table readers as
// data\karmavar.txt and data\genrep.txt, looks up the karma title of a few
// values and builds the karma folder's rows without drawing them.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/editor.h"
#include "game/editor_internal.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_temporary_path("karmatables.txt");
    if (size > 65536) return 0;
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    if (editor_load_karma_table(path.c_str()) != 0) return 0;
    if (editor_load_rep_table(path.c_str()) != 0) return 0;
    for (size_t i = 1; i < g_edit.karma.size(); ++i) {
        if (g_edit.karma[i - 1].global_var > g_edit.karma[i].global_var) __builtin_trap();
    }
    for (size_t i = 1; i < g_edit.titles.size(); ++i) {
        if (g_edit.titles[i - 1].threshold < g_edit.titles[i].threshold) __builtin_trap();
    }
    for (int value : {INT_MIN, -1, 0, 1, 100, INT_MAX}) {
        const int title = editor_karma_title(value);
        // A title found is the first row whose threshold the value reaches.
        if (title != -1) {
            bool found = false;
            for (const GenRepEntry& entry : g_edit.titles) {
                if (entry.threshold <= value) {
                    found = entry.name == title;
                    break;
                }
            }
            if (!found) __builtin_trap();
        }
    }
    g_edit.folder_row_count = 0;
    g_edit.folder_selected = -1;
    editor_draw_karma_folder();
    CharEditFreeKarmaTable();
    CharEditFreeRepTable();
    return 0;
}
