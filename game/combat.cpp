#include "game/combat.h"

#include "game/object_types.h"
#include "game/stubcalls.h"

// STUB: combat has not landed; no fight is ever on.
int combat_state = 0;

// STUB: combat has not landed; no outline is shown.
void combat_update_outline(Object*, int) {}

// STUB: combat has not landed; see combat.h.
std::vector<const void*>& combat_stub_removed_critters() {
    static std::vector<const void*> calls;
    return calls;
}

// STUB: combat has not landed; the call is only recorded.
void combat_remove_critter(Object* critter) { combat_stub_removed_critters().push_back(critter); }

// STUB: combat has not landed; no bonus moves until a turn gives some.
int combat_free_move = 0;

// STUB: combat has not landed; see combat.h.
CombatSequenceCalls& combat_stub_sequence_calls() {
    static CombatSequenceCalls calls = {};
    return calls;
}

// STUB: combat has not landed; the call is only counted.
void combat_sequence_started(void*) { ++combat_stub_sequence_calls().started; }

// STUB: combat has not landed; the call is only counted.
void combat_sequence_finished(void*) { ++combat_stub_sequence_calls().finished; }

// STUB: combat has not landed; the two words are cleared as they will be.
void combat_clear_results(Object* critter) {
    if (critter == nullptr) return;
    critter->data.critter.combat.damage_flags = 0;
    critter->data.critter.combat.damage_last_turn = 0;
}

int combat_find_cid(int start, int cid, Object** list, int count) {
    if (list == nullptr) return count;
    for (int i = start < 0 ? 0 : start; i < count; i++) {
        if (list[i] != nullptr && list[i]->cid == cid) return i;
    }
    return count;
}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the combat state has not landed; the block is kept as bytes.
int combat_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int combat_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: combat has not landed; nothing to start.
int combat_init() { return 0; }
// STUB: combat has not landed; nothing to reset.
void combat_reset() {}
// STUB: combat has not landed; nothing to end.
void combat_exit() {}
// STUB: combat has not landed; the call is only recorded.
int combat_run(CombatRequest* request) {
    stub_record("combat_run(%s)", request == nullptr ? "null" : "request");
    return 0;
}

// STUB: combat has not landed; nobody has knocked the player out.
int combat_ko_enemy_team() { return -1; }
