#include "game/game.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/main.h"
#include "plib/db.h"
#include "plib/memory.h"

// Defined here, in the game library, until the game's main function joins the
// library: test programs replace game/main.cpp.
int game_loop_exit = 0;

// STUB: the game's start-up has not landed; the list stays empty until it
// loads it.
MessageList misc_message_file = {0, nullptr};

// STUB: the game's start-up has not landed; the quit question is never
// confirmed.
int game_quit_with_confirm() { return 0; }

int32_t* game_global_vars = nullptr;
int game_global_vars_count = 0;

// STUB: the game's start-up has not landed; the variable file is read in full
// but the inventory's owner is not handed back to the player first.
int game_load_vars_file(const char* path, const char* header, int* count, int32_t** values) {
    XFile* f = db_fopen(path, "rt");
    if (f == nullptr) return -1;
    char line[260];
    if (header != nullptr) {
        while (db_fgets(line, 258, f) != nullptr) {
            if (std::strncmp(line, header, 16) == 0) break;
        }
    }
    std::vector<int32_t> read;
    while (db_fgets(line, 258, f) != nullptr) {
        if (line[0] == '\n' || (line[0] == '/' && line[1] == '/')) continue;
        if (char* semicolon = std::strchr(line, ';')) *semicolon = 0;
        const char* equals = std::strchr(line, '=');
        read.push_back(equals != nullptr ? static_cast<int32_t>(std::atoi(equals + 1)) : 0);
    }
    db_fclose(f);
    if (read.empty()) return 0;
    auto* array = static_cast<int32_t*>(
        internal_malloc(static_cast<uint32_t>(sizeof(int32_t) * read.size())));
    if (array == nullptr) return -1;
    std::memcpy(array, read.data(), sizeof(int32_t) * read.size());
    if (*values != nullptr) internal_free(*values);
    *values = array;
    *count = static_cast<int>(read.size());
    return 0;
}

// STUB: the game's reset has not landed; see game.h.
int& game_stub_reset_count() {
    static int count = 0;
    return count;
}

// STUB: the game's reset has not landed; the call is only counted.
void game_reset() { ++game_stub_reset_count(); }

// STUB: the interface lock has not landed; the interface is never off.
int game_ui_is_disabled() { return 0; }
