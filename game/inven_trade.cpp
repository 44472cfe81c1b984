#include "game/inven.h"
#include "game/stubcalls.h"

// STUB: the use-on, loot and barter screens have not landed; the call is
// only recorded.
void inven_use_on_screen(Object* critter, Object* target) {
    stub_record("inven_use_on_screen(%p, %p)", static_cast<void*>(critter), static_cast<void*>(target));
}
