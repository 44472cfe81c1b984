// Feeds arbitrary bytes as the script list file "scripts\scripts.lst"
// through its loader, then asks for names, local-variable counts and
// message lists by indexes inside, at the edges of and outside the table.
// A lookup answers only for an index of the table, with a name that fits
// its buffer, and a failed load keeps the table it had.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/message.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/lib/hostfile.h"

namespace {

std::string g_folder;
char g_start[kPlatMaxPath * 4];

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_temporary_folder();
    if (g_folder.empty() || plat_chdir(g_folder.c_str()) != 0) return false;
    hostfile_make_dirs("scripts");
    // A table to keep when an input fails to load.
    const char kKept[] = "kept.int # local_vars=3\n";
    if (plat_test_write_file("scripts/scripts.lst", kKept, sizeof kKept - 1) != 0) return false;
    if (scr_list_load() != 0 || scr_list_entries() != 1) return false;
    return plat_chdir(g_start) == 0;
}

void check_index(int index, int entries, int sid) {
    const bool inside = index >= 0 && index < entries;
    char name[20];
    std::memset(name, 'z', sizeof name);
    const int rc = scr_list_name(index, name, sizeof name);
    if ((rc == 0) != inside) __builtin_trap();
    if (std::memchr(name, 0, sizeof name) == nullptr) __builtin_trap();
    // A name of at most 13 characters and ".int".
    if (inside && std::strlen(name) > 17) __builtin_trap();
    if (!inside && name[0] != 0) __builtin_trap();
    char tiny[3];
    if (scr_list_name(index, tiny, sizeof tiny) == 0 && std::memchr(tiny, 0, sizeof tiny) == nullptr) {
        __builtin_trap();
    }
    ScriptRecord* r = nullptr;
    if (scr_ptr(sid, &r) != 0) __builtin_trap();
    r->local_var_count = -77;
    const int set = scr_set_local_var_count(index, 0, sid);
    if ((set == 0) != inside) __builtin_trap();
    if (inside && (r->local_var_count < 0 || r->local_var_count > 4096)) __builtin_trap();
    if (!inside && r->local_var_count != -77) __builtin_trap();
    r->local_var_count = 0;
    // No language is set up, so no file loads; only the bounds matter here.
    MessageList* list = reinterpret_cast<MessageList*>(&list);
    const int msg = scr_get_msg_list(index < INT_MAX ? index + 1 : INT_MAX, &list);
    if (msg == 0 && (index < 0 || index >= entries || index >= kScriptMessageLists)) __builtin_trap();
    if (msg != 0 && list != nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    const int before = scr_list_entries();
    char first[32];
    scr_list_name(0, first, sizeof first);
    if (plat_test_write_file("scripts/scripts.lst", data, size) != 0) return 0;
    const int rc = scr_list_load();
    const int entries = scr_list_entries();
    if (rc != 0) {
        char again[32];
        scr_list_name(0, again, sizeof again);
        if (entries != before || std::strcmp(again, first) != 0) __builtin_trap();
    }
    // At most one entry a line, however long the lines are.
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' ? 1 : 0;
    if (rc == 0 && static_cast<size_t>(entries) > lines) __builtin_trap();

    int sid = -1;
    if (scr_create(&sid, kScriptTypeItem) != 0) __builtin_trap();
    const int indexes[] = {INT_MIN, -2, -1, 0, 1, entries - 1, entries, entries + 1,
                           kScriptMessageLists - 1, kScriptMessageLists, INT_MAX};
    for (int index : indexes) check_index(index, entries, sid);
    scr_free_all();
    scr_message_free();
    return 0;
}
