#include "game/options.h"

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the preferences has not landed; the block is kept as bytes.
int options_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int options_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
#include "game/stubcalls.h"

// STUB: the options menu has not landed; the preferences stay as configured.
int init_options_menu() { return 0; }
// STUB: the options menu has not landed; the call is only recorded.
void options_menu_open() { stub_record("options_menu_open"); }
// STUB: the options menu has not landed; the call is only recorded.
int options_menu_run(int initial_key) {
    stub_record("options_menu_run(%d)", initial_key);
    return 0;
}
// STUB: the options menu has not landed; the call is only recorded.
int options_pause_window(int where) {
    stub_record("options_pause_window(%d)", where);
    return 0;
}
// STUB: the options menu has not landed; the call is only recorded.
void options_brightness_up() { stub_record("options_brightness_up"); }
// STUB: the options menu has not landed; the call is only recorded.
void options_brightness_down() { stub_record("options_brightness_down"); }
