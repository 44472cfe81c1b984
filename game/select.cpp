#include "game/select.h"

#include "game/stubcalls.h"

// STUB: the character selection has not landed; the premade character is
// taken at once.
int char_select_run() {
    stub_record("char_select_run");
    return 2;
}
