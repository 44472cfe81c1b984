// The host's entry point: builds what the Windows start-up would hand over
// (the instance and the command line after the program name) and runs the
// program's WinMain.
#include <string>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/win32.h"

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
    // WinMain answers 1 after the program ran and 0 when start-up was refused
    // or failed; the host reads exit status 0 as success.
    return result == 1 ? 0 : 1;
}
