// The benchmarks that run the game itself: the build's sample set copied
// into a fresh working folder (the program writes its configuration beside
// its data), the game started there, headless, on the sample map with the
// interface bar shown, and their baseline, a memcpy of a 640 x 480 frame.
// The including benchmark defines DUNMARL2_SAMPLE_DIR.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/map.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/zeb/winmain.h"

inline bool bench_copy_file(const std::string& from, const std::string& to) {
    PlatFile* in = plat_fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    PlatFile* out = plat_fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char block[65536];
    size_t n = 0;
    while (ok && (n = plat_fread(block, 1, sizeof block, in)) > 0) ok = plat_fwrite(block, 1, n, out) == n;
    plat_fclose(in);
    if (out != nullptr) ok = plat_fclose(out) == 0 && ok;
    return ok;
}

inline bool bench_copy_sample_set() {
    const std::string source = std::string(DUNMARL2_SAMPLE_DIR) + "/";
    PlatFindData found;
    const intptr_t scan = plat_findfirst((source + "*").c_str(), &found);
    if (scan == -1) return false;
    bool ok = true;
    int copied = 0;
    do {
        if ((found.attrib & kPlatAttrDirectory) != 0) continue;
        ok = bench_copy_file(source + found.name, found.name);
        copied += ok ? 1 : 0;
    } while (ok && plat_findnext(scan, &found) == 0);
    plat_findclose(scan);
    return ok && copied > 0;
}

// Starts the game once in a fresh folder (its name in folder) and loads the
// sample map with the bar shown: true when it is up.
inline bool bench_sample_game_up(const char* mutex_namespace, std::string* folder) {
    static int instance_tag;
    *folder = plat_test_enter_fresh_dir();
    plat_test_set_mutex_namespace(mutex_namespace);
    if (!bench_copy_sample_set()) return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instance_tag);
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    char program[] = "dunmarl2";
    char* argv[] = {program};
    if (game_init("DUNMARL II", 0, 0, 0, 1, argv) != 0) return false;
    if (main_load_new_map("artemple.map") != 0) return false;
    intface_show();
    tile_refresh_display();
    return true;
}

// Ends the game that bench_sample_game_up started and removes its folder.
inline void bench_sample_game_down(bool up, const std::string& folder) {
    if (up) {
        map_exit();
        game_exit();
    }
    if (!folder.empty()) plat_test_remove_tree(folder.c_str());
}

// The baseline: one frame's memcpy.
inline void bench_copy_frame(benchmark::State& state) {
    static std::vector<unsigned char> to(640 * 480);
    static std::vector<unsigned char> from(640 * 480, 7);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
