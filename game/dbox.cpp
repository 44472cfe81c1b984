#include "game/dbox.h"

#include <cstdio>
#include <string>
#include <vector>

#include "plib/zeb/dialog.h"

// STUB: the game's dialog boxes have not landed; see dbox.h.
std::vector<std::string>& dbox_stub_shown() {
    static std::vector<std::string> shown;
    return shown;
}
// STUB: the game's dialog boxes have not landed; the window library's message
// box or yes/no question shows the title and the lines joined, and the box is
// kept as "title|line|..." in dbox_stub_shown.
int dialog_out(const char* title, const char** lines, int line_count, int x, int y, int colour,
               const char*, int, int flags) {
    std::string text = title != nullptr ? title : "";
    std::string record = text;
    for (int i = 0; lines != nullptr && i < line_count; ++i) {
        if (lines[i] == nullptr) continue;
        text += '\n';
        text += lines[i];
        record += '|';
        record += lines[i];
    }
    dbox_stub_shown().push_back(record);
    if ((flags & kDialogOutYesNo) != 0) return win_yes_no(text.c_str(), x, y, colour);
    win_message_box(text.c_str(), x, y, colour);
    return 1;
}

namespace {
int g_stub_file_answer = 1;
char g_stub_file_name[16] = {};
}  // namespace

// STUB: the game's file dialogs have not landed; see dbox.h.
void dbox_stub_set_file_answer(int answer, const char* name) {
    g_stub_file_answer = answer;
    std::snprintf(g_stub_file_name, sizeof g_stub_file_name, "%s", name != nullptr ? name : "");
}
// STUB: the game's file dialogs have not landed; the set answer (cancelled
// unless a test set another), with the set name copied on 0.
int file_dialog_load(const char*, char**, char* chosen, int, int, int) {
    if (g_stub_file_answer == 0 && chosen != nullptr) std::snprintf(chosen, 16, "%s", g_stub_file_name);
    return g_stub_file_answer;
}
// STUB: the game's file dialogs have not landed; as file_dialog_load.
int file_dialog_save(const char*, char**, char* name, int, int, int) {
    if (g_stub_file_answer == 0 && name != nullptr) std::snprintf(name, 16, "%s", g_stub_file_name);
    return g_stub_file_answer;
}
