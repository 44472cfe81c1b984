// Feeds the input as the effect list SNDLIST.LST of a small effects folder
// through the list's start-up, then uses slices of it as the names scripts
// give: tags, effect loads through game sound and every name builder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/gsound.h"
#include "game/sfxcache.h"
#include "game/sfxlist.h"
#include "platform/dsound.h"
#include "platform/plat_test.h"
#include "platform/win32.h"
#include "plib/zeb/winmain.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_memory.h"
#include "tools/lib/audioenc.h"
#include "tools/lib/hostfile.h"

namespace {

// The effects live here; each input runs inside it and the fuzzer's own
// relative paths work outside it.
std::string g_folder;
char g_start[kPlatMaxPath * 4];

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

void tear_down() {
    gsound_exit();
    config_exit(&game_config);
}

bool set_up() {
    // The dummy drivers: a host audio or video library loaded behind the
    // stand-in keeps blocks of its own until the process ends, which the leak
    // check at exit would report as this target's.
    plat_test_use_headless_drivers();
    // The effect cache's heap and the decoders' buffers are made and freed by
    // every input.
    fuzz_keep_large_blocks();
    g_folder = fuzz_temporary_folder();
    if (g_folder.empty() || plat_chdir(g_folder.c_str()) != 0) __builtin_trap();
    plat_test_set_clock(100000);
    hostfile_make_dirs("sound/sfx");
    AudioEncPcmOptions options;
    options.rows = 64;
    const char* names[] = {"a.ACM", "B.ACM", "ib1p1xx1.ACM"};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes =
            audioenc_write_pcm(audioenc_tone(22050, 1, 300 + 100 * i, 0, 5 + 5 * i, 4000), options);
        if (!hostfile_write((std::string("sound/sfx/") + names[i]).c_str(), bytes)) __builtin_trap();
    }
    if (config_init(&game_config) != 1) __builtin_trap();
    config_set_string(&game_config, "sound", "music_path1", "sound\\music\\");
    config_set_string(&game_config, "sound", "music_path2", "sound\\music\\");
    config_set_int(&game_config, "sound", "music", 0);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = "Sfxlist Fuzz";
    RegisterClassA(&wc);
    winmain_window =
        CreateWindowExA(0, "Sfxlist Fuzz", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    winmain_direct_sound_create = DirectSoundCreate;
    if (gsound_init() != 0) __builtin_trap();
    std::atexit(tear_down);
    return true;
}

void run(const uint8_t* data, size_t size) {
    if (!hostfile_write("sound/sfx/SNDLIST.LST", std::vector<uint8_t>(data, data + size))) __builtin_trap();
    // The cache starts the list over the input (or the folder when it is
    // refused).
    sfxc_exit();
    if (sfxc_init(448 * 1024, "sound\\sfx\\") != 0) __builtin_trap();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A bounded number of names, so that long inputs stay quick.
    for (size_t at = 0; at < text.size() && at < 7 * 24; at += 7) {
        const std::string name = text.substr(at, 20).c_str();
        int tag = 0;
        sfxl_name_to_tag(("sound\\sfx\\" + name).c_str(), &tag);
        Sound* sound = gsound_load_sfx(name.c_str(), nullptr);
        if (sound != nullptr) {
            if (at % 2 == 0) {
                gsound_play_sfx(sound);
            } else {
                gsound_delete_sfx(sound);
            }
        }
        const int action = static_cast<unsigned char>(text[at]) % 8 - 1;
        gsound_build_ambient_sfx_name(name.c_str());
        gsound_build_interface_sfx_name(name.c_str());
        gsound_build_scenery_sfx_name(at & 1, action, name.c_str());
        gsound_build_weapon_sfx_name(action, nullptr, action, nullptr);
        gsound_build_open_sfx_name(nullptr, action);
    }
    gsound_reset();
    if (gsound_active_effect_count() != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) __builtin_trap();
    static bool ready = set_up();
    (void)ready;
    if (plat_chdir(g_folder.c_str()) != 0) __builtin_trap();
    run(data, size);
    if (plat_chdir(g_start) != 0) __builtin_trap();
    return 0;
}
