#include "game/critter.h"

#include <cstdint>

#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/stat.h"
#include "game/stubcalls.h"
#include "plib/db.h"
#include "plib/debug.h"

namespace {

char g_player_name[] = "None";

// The damage flags a critter cannot act with: knocked out, dead, and losing
// its next turn.
constexpr uint32_t kUnableToAct = 0x1 | 0x80 | 0x8000;

constexpr uint32_t kKnockedOut = 0x1;
constexpr uint32_t kKnockedDown = 0x2;
constexpr uint32_t kCrippledLeftLeg = 0x4;
constexpr uint32_t kCrippledRightLeg = 0x8;

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

const CritterData* critter_data(const Object* critter) {
    Proto* proto = nullptr;
    if (!is_critter(critter) || proto_ptr(critter->pid, &proto) != 0) return nullptr;
    return &proto->critter.data;
}
constexpr int kCritterDataWords = sizeof(CritterData) / sizeof(int32_t);

}  // namespace

// STUB: critters have not landed; the damage flags alone decide.
int critter_able_to_act(Object* critter) {
    if (critter == nullptr) return 0;
    return (critter->data.critter.combat.damage_flags & kUnableToAct) == 0 ? 1 : 0;
}

// STUB: critters have not landed; the player has no name yet and others go
// by their prototype's.
char* critter_display_name(Object* critter) {
    if (critter != nullptr && critter == obj_dude) return g_player_name;
    return proto_get_name(critter != nullptr ? critter->pid : -1);
}

// STUB: critters have not landed; the damage flags and the art decide.
int critter_is_lying_down(Object* critter) {
    if (critter == nullptr) return 0;
    if ((critter->data.critter.combat.damage_flags & (kKnockedOut | kKnockedDown)) != 0) return 1;
    const int animation = (critter->fid >> 16) & 0xFF;
    return (animation >= 20 && animation <= 35) || (animation >= 48 && animation <= 63) ? 1 : 0;
}

// STUB: critters have not landed; only crippled legs change the cost.
int critter_move_cost(Object* critter, int cost) {
    if (!is_critter(critter)) return 0;
    const uint32_t flags = critter->data.critter.combat.damage_flags;
    const bool left = (flags & kCrippledLeftLeg) != 0;
    const bool right = (flags & kCrippledRightLeg) != 0;
    if (left && right) return cost * 8;
    if (left || right) return cost * 4;
    return cost;
}

// STUB: critters have not landed; the prototype's record answers.
int critter_body_type(Object* critter) {
    if (critter == nullptr) {
        debug_printf("\nError: critter_body_type: pobj was NULL!");
        return 0;
    }
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->body_type : 0;
}

// STUB: critters have not landed; the player counts as kill type 0 and
// others answer from their prototype's record.
int critter_kill_type(Object* critter) {
    if (!is_critter(critter)) return -1;
    if (critter == obj_dude) return 0;
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->kill_type : 0;
}

// STUB: critters have not landed; the player never sneaks.
int critter_dude_flag_test(int) { return 0; }

// STUB: critters have not landed; there are no flags to clear.
void critter_dude_flag_clear(int) {}

// STUB: critters have not landed; nobody is overloaded.
int critter_over_carry_weight(Object*) { return 0; }

// STUB: critters have not landed; the block is moved as the file stores it.
int critter_data_from_file(XFile* file, CritterData* data) {
    if (file == nullptr || data == nullptr) return -1;
    return db_read_i32_be_array(file, reinterpret_cast<int32_t*>(data), kCritterDataWords);
}

// STUB: critters have not landed; the block is moved as the file stores it.
int critter_data_to_file(XFile* file, const CritterData* data) {
    if (file == nullptr || data == nullptr) return -1;
    return db_write_i32_be_array(file, reinterpret_cast<const int32_t*>(data), kCritterDataWords);
}

// STUB: critters have not landed; a file that opens counts as loaded, and
// nothing is read from it.
int critter_load_dude_file(const char* path) {
    if (path == nullptr) return -1;
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return -1;
    db_fclose(file);
    return 0;
}

// STUB: critters have not landed; there is no name or counter to reset.
int critter_reset() { return 0; }

// STUB: critters have not landed; nobody dies of it yet.
int critter_change_hp(Object* critter, int delta) {
    if (critter == nullptr) return 0;
    const int max = stat_value(critter, kStatMaxHitPoints);
    int64_t hp = static_cast<int64_t>(critter->data.critter.hp) + delta;
    if (hp > max) hp = max;
    critter->data.critter.hp = static_cast<int32_t>(hp);
    return 0;
}

// STUB: critters have not landed; nobody wakes.
int critter_wake_event(Object*, void*) { return 0; }

// STUB: critters have not landed; the event stays queued.
int critter_wake_filter(Object*, void*) { return 0; }

// STUB: critters have not landed; no poison acts.
int critter_poison_event(Object*, void*) { return 0; }

// STUB: critters have not landed; no radiation acts.
int critter_radiation_event(Object*, void*) { return 1; }

// STUB: critters have not landed; the event carries no data.
int critter_radiation_read(XFile*, void** data) {
    if (data != nullptr) *data = nullptr;
    return 0;
}

// STUB: critters have not landed; the event carries no data.
int critter_radiation_write(XFile*, void*) { return 0; }

// STUB: critters have not landed; nobody sneaks.
int critter_sneak_event(Object*, void*) { return 0; }

// STUB: critters have not landed; the event goes at a map change.
int critter_sneak_filter(Object*, void*) { return 1; }

// STUB: critters have not landed; see critter.h.
std::vector<CritterHealCall>& critter_stub_heal_calls() {
    static std::vector<CritterHealCall> calls;
    return calls;
}

// STUB: critters have not landed; a critter is dead by its hit points or its dead flag.
int critter_check_dead(Object* critter) {
    if (critter == nullptr || pid_type(critter->pid) != kPidTypeCritter) return 0;
    if (critter->data.critter.hp <= 0) return 1;
    return (critter->data.critter.combat.damage_flags & kDamageDead) != 0 ? 1 : 0;
}

// STUB: critters have not landed; prototypes carry no critter flags.
int critter_proto_flag_test(int, int) { return 0; }

// STUB: critters have not landed; the call is only recorded.
int critter_heal_for_hours(Object* critter, int hours) {
    critter_stub_heal_calls().push_back({critter, hours});
    return 0;
}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(4 * 94);
std::vector<uint8_t> g_stub_block_1(4 * 19);
}  // namespace

// STUB: the owner of a flags word and the player's critter data has not landed; the block is kept as bytes.
int critter_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int critter_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }

// STUB: the owner of the kill counts has not landed; the block is kept as bytes.
int critter_save_kills(XFile* file) { return stub_block_write(file, g_stub_block_1); }
int critter_load_kills(XFile* file) { return stub_block_read(file, g_stub_block_1); }
// STUB: critters have not landed; nothing done.
int critter_init() { return 0; }


// STUB: critters have not landed; nothing done.
int critter_exit() { return 0; }

// STUB: critters have not landed; the call is only recorded.
int critter_radiation_sickness_check() {
    stub_record("critter_radiation_sickness_check");
    return 0;
}

namespace {
int g_stub_can_rest = 1;
}  // namespace

// STUB: critters have not landed; the answer the tests set.
int critter_can_rest() { return g_stub_can_rest; }
void critter_stub_set_can_rest(int can_rest) { g_stub_can_rest = can_rest; }
