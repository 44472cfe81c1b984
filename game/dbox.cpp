#include "game/dbox.h"

#include <string>

#include "plib/zeb/dialog.h"

// STUB: the game's dialog boxes have not landed; the window library's message
// box or yes/no question shows the title and the lines joined.
int dialog_out(const char* title, const char** lines, int line_count, int x, int y, int colour,
               const char*, int, int flags) {
    std::string text = title != nullptr ? title : "";
    for (int i = 0; lines != nullptr && i < line_count; ++i) {
        if (lines[i] == nullptr) continue;
        text += '\n';
        text += lines[i];
    }
    if ((flags & kDialogOutYesNo) != 0) return win_yes_no(text.c_str(), x, y, colour);
    win_message_box(text.c_str(), x, y, colour);
    return 1;
}
