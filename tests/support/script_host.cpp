// A host for one script in a real window: starts the window system over the
// sample data as the game's start-up does (title, colour table, fonts and the
// interface font manager, initWindow), then the interpreter, runs the script
// named on the command line and steps it once a frame (input, programs,
// window update) until it exits or 240 seconds pass (a safety net only: the
// test that drives the host ends it, and on a loaded machine its checks can
// together take far longer than a minute). Each new mouse position
// is written to standard output as "mouse X Y", so that a test driving the
// host from outside knows where the cursor stands. The host is a program of
// its own beside the game: its entry does the Windows start-up steps itself
// and runs the script in place of the game.
#include <cstdio>
#include <cstring>

#include "int/intrpret.h"
#include "int/window.h"
#include "platform/plat_file.h"
#include "platform/plat_internal.h"
#include "platform/win32.h"
#include "plib/db.h"
#include "plib/fontmgr.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"

namespace {

const char kSampleFolder[] = "sample";
constexpr DWORD kLimitMs = 240000;

// The "sample" folder beside the program holds the data.
void add_sample_folder() {
    char path[kPlatMaxPath];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr || size_t(slash + 1 - path) + sizeof kSampleFolder > sizeof path) return;
    std::memcpy(slash + 1, kSampleFolder, sizeof kSampleFolder);
    db_init(path, nullptr, nullptr, 0);
}

}  // namespace

static int run_script(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: script_host SCRIPT.int\n");
        return 2;
    }
    add_sample_folder();
    win_set_title("DUNMARL II script host");
    if (fontmgrInit() == 0) text_add_manager(&fontmgrFontManager);
    initWindow(1, 0);
    initInterpreter();
    Program* program = loadProgram(argv[1]);
    if (program == nullptr) {
        std::fprintf(stderr, "script_host: %s does not load\n", argv[1]);
        return 1;
    }
    runProgram(program);
    mouse_show_cursor();
    int last_x = -1;
    int last_y = -1;
    DWORD start = GetTickCount();
    while (getProgramList() != nullptr && GetTickCount() - start < kLimitMs) {
        windowGetInput();
        updatePrograms();
        windowUpdate();
        int x = 0;
        int y = 0;
        mouse_get_position(&x, &y);
        if (x != last_x || y != last_y) {
            std::printf("mouse %d %d\n", x, y);
            std::fflush(stdout);
            last_x = x;
            last_y = y;
        }
        Sleep(10);
    }
    int status = getProgramList() == nullptr ? 0 : 1;
    closeInterpreter();
    windowClose();
    fontmgrExit();
    return status;
}

int main(int argc, char** argv) {
    // What WinMain does before it hands over to the game.
    ShowCursor(FALSE);
    const HINSTANCE instance = plat_program_instance();
    if (winmain_register_class(instance) == 0 || winmain_check_windows_version() == 0 ||
        winmain_load_directx() != 1) {
        return 1;
    }
    winmain_instance = instance;
    winmain_active = 1;
    return run_script(argc, argv);
}
