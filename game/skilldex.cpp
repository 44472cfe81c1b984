#include "game/skilldex.h"

#include "game/stubcalls.h"

namespace {

int g_answer = 0;

}  // namespace

// STUB: the skill selector has not landed; see skilldex.h.
void skilldex_stub_set_answer(int answer) { g_answer = answer; }
// STUB: the skill selector has not landed; the call is recorded and the set
// answer given.
int skilldex_select() {
    stub_record("skilldex_select");
    return g_answer;
}
