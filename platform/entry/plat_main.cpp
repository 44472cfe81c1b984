// The host's entry point: builds what the Windows start-up would hand over
// (the instance and the command line after the program name) and runs the
// program's WinMain.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/win32.h"
#include "plib/zeb/winmain.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    const int kShowNormal = 1;
    int result = WinMain(plat_program_instance(), nullptr, text.data(), kShowNormal);
    // WinMain answers 1 after the game ran, whatever the game answered, and
    // 0 when its own start-up was refused or failed. The host reads exit
    // status 0 as success, so a game that refused to start or could not
    // start counts as a failure too.
    if (result == 1 && winmain_game_result != 1) return 0;
    // The program's own refusals of a second copy are silent; the system
    // knows what it refused.
    if (const char* why = plat_start_refusal()) std::fprintf(stderr, "dunmarl2: %s\n", why);
    return 1;
}
