// The use-on, loot and barter screens over the inventory screen's machinery.
#include "game/inven.h"

#include "game/stubcalls.h"

// STUB: the barter screen has not landed; the call is recorded and the
// offers stay where they are.
int inven_barter_screen(int window, Object*, Object*, Object*, int modifier) {
    stub_record("inven_barter_screen(%d, %d)", window, modifier);
    return 0;
}
