#include "game/lsgame.h"

#include "game/stubcalls.h"

// STUB: the save screen is not built yet; the call is only recorded.
int SaveGame(int mode) {
    stub_record("SaveGame(%d)", mode);
    return 0;
}

// STUB: the load screen is not built yet; the call is only recorded.
int LoadGame(int mode) {
    stub_record("LoadGame(%d)", mode);
    return 0;
}
