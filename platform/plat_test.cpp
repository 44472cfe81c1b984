/*
 * Prepares the process around a test (working folder, processor, environment, fixture files) with
 * direct host calls.
 */
#include "platform/plat_test.h"

#include <ftw.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string g_fresh_dir;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

const char* plat_test_enter_fresh_dir() {
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || *base == 0) base = "/tmp";
    std::string tmpl = std::string(base) + "/dunmarl2-test-XXXXXX";
    // mkdtemp replaces the X's inside tmpl itself, so chdir, which runs second, already sees the
    // final name.
    if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
        std::perror("plat_test_enter_fresh_dir");
        std::abort();
    }
    g_fresh_dir = tmpl;
    return g_fresh_dir.c_str();
}

void plat_test_remove_tree(const char* host_path) {
    // FTW_DEPTH hands over a folder's contents before the folder, which remove can delete only
    // when empty; FTW_PHYS keeps the walk from following symbolic links out of the tree.
    nftw(host_path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

int plat_test_pin_to_current_cpu() {
    int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

void plat_test_set_env(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

void plat_test_use_headless_drivers() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Read back after the defaults are set, so that strcasecmp has a string even when the variable
    // was missing.
    const char* video = std::getenv("SDL_VIDEODRIVER");
    if (strcasecmp(video, "dummy") != 0 && strcasecmp(video, "offscreen") != 0) return;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) unsetenv(name);
}

int plat_test_write_file(const char* host_path, const void* data, unsigned long size) {
    FILE* fp = std::fopen(host_path, "wb");
    if (fp == nullptr) return -1;
    // An empty file may come with no buffer at all.
    bool ok = size == 0 || std::fwrite(data, 1, size, fp) == size;
    // fclose stands first so that it runs even after a short write, and data that fails to flush
    // at closing still gives -1.
    ok = std::fclose(fp) == 0 && ok;
    return ok ? 0 : -1;
}
