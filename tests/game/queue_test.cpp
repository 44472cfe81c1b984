#include "game/queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/roll.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/perk.h"
#include "game/scripts.h"
#include "plib/db.h"
#include "plib/memory.h"
#include "tests/support/script_world.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"

namespace {

// A new object on the tile and elevation, or (tile -1) on no list, as held
// items are.
Object* make(int tile, int elevation = 0, int pid = -1) {
    Object* obj = nullptr;
    EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
    if (tile != -1) {
        EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
    } else {
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
    }
    return obj;
}

constexpr int kVictimHp = 1000;

// A critter (no prototype: no armour) on the tile; the damage it takes
// shows in its damage of the turn.
Object* critter_on(int tile, int elevation) {
    Object* obj = nullptr;
    EXPECT_EQ(obj_create(&obj, kWorldFidCritter, 0x01000001), 0);
    EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
    obj->data.critter.hp = kVictimHp;
    return obj;
}

void force_draw(int value) { roll_force_draws(&value, 1); }

// Ends the running sequences; what they leave for the queue to dispose of
// goes too.
void settle() {
    anim_stop_all();
    while (queue_process_due_events() != 0) {
    }
}

// Script timers carry {sid, value}. Script "tN" (list line N) notes when its
// timer procedure ran: seq counts the runs and at_N keeps the count.
constexpr int kTimerScripts = 21;
int g_timer_sids[kTimerScripts];

int32_t* number(int n) {
    auto* data = static_cast<int32_t*>(internal_malloc(2 * sizeof(int32_t)));
    data[0] = g_timer_sids[n];
    data[1] = n;
    return data;
}

int value_of(void* data) { return static_cast<int32_t*>(data)[1]; }

std::vector<TestScript> timer_scripts() {
    std::vector<TestScript> scripts;
    for (int n = 0; n < kTimerScripts; ++n) {
        const std::string at = "at_" + std::to_string(n);
        scripts.push_back({"t" + std::to_string(n),
                           {{"timed_event_p_proc", "fetch_external @seq\npush 1\nadd\nstore_external @seq\n"
                                                   "fetch_external @seq\nstore_external @" + at + "\n"}},
                           0,
                           ""});
    }
    return scripts;
}

class QueueTest : public testing::Test {
 protected:
    void SetUp() override {
        blocks_before = allocator_blocks_in_use();
        std::string error;
        ASSERT_TRUE(world_start(world_explosion_art(), &error)) << error;
        game_clock_set_ticks(1000);
        queue_init();
        ASSERT_EQ(anim_init(), 0);
        roll_force_clear();
        ASSERT_TRUE(script_world_start(timer_scripts(), &error)) << error;
        script_world_variable("seq");
        for (int n = 0; n < kTimerScripts; ++n) {
            script_world_variable(("at_" + std::to_string(n)).c_str());
            g_timer_sids[n] = script_world_record(kScriptTypeTime, n);
        }
    }
    void TearDown() override {
        anim_stop_all();
        anim_exit();
        roll_force_clear();
        queue_exit();
        script_world_stop();
        world_stop();
        perk_reset();
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << "blocks left behind";
    }

    std::vector<uint8_t> saved() {
        XFile* out = db_fopen("queue.bin", "wb");
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(queue_save(out), 0);
        db_fclose(out);
        return read_host_file("queue.bin");
    }
    int load(const std::vector<uint8_t>& bytes) {
        write_host_file("load.bin", bytes);
        XFile* in = db_fopen("load.bin", "rb");
        int result = queue_load(in);
        db_fclose(in);
        return result;
    }

    // The numbers whose timers ran, in the order they ran.
    static std::vector<int> fired() {
        std::vector<std::pair<int, int>> at;
        for (int n = 0; n < kTimerScripts; ++n) {
            const int32_t when = script_world_exported(("at_" + std::to_string(n)).c_str());
            if (when > 0) at.push_back({when, n});
        }
        std::sort(at.begin(), at.end());
        std::vector<int> order;
        for (auto [when, n] : at) order.push_back(n);
        return order;
    }

    int blocks_before = 0;
};

TEST_F(QueueTest, DueEventsRunInTimeOrderAndEqualTimesInTheOrderAdded) {
    Object* a = make(10);
    ASSERT_EQ(queue_add_event(20, a, number(3), kQueueScriptTimer), 0);
    ASSERT_EQ(queue_add_event(10, nullptr, number(1), kQueueScriptTimer), 0);
    ASSERT_EQ(queue_add_event(20, nullptr, number(4), kQueueScriptTimer), 0);
    ASSERT_EQ(queue_add_event(10, nullptr, number(2), kQueueScriptTimer), 0);
    ASSERT_EQ(queue_add_event(30, nullptr, number(5), kQueueScriptTimer), 0);
    EXPECT_NE(a->flags & kObjectQueued, 0u);
    EXPECT_EQ(queue_next_event_time(), 1010u);

    game_clock_set_ticks(1020);
    EXPECT_EQ(queue_process_due_events(), 0);
    EXPECT_EQ(fired(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue_next_event_time(), 1030u);
    EXPECT_EQ(queue_is_empty(), 0);
    game_clock_set_ticks(1030);
    queue_process_due_events();
    EXPECT_EQ(queue_is_empty(), 1);
    EXPECT_EQ(queue_next_event_time(), 0u);
    EXPECT_EQ(queue_add_event(1, nullptr, nullptr, 14), -1);
    EXPECT_EQ(queue_add_event(1, nullptr, nullptr, -1), -1);
}

TEST_F(QueueTest, ANonzeroAnswerStopsTheRunAndTheRestWaitsForTheNext) {
    // A disposal of an object answers 1.
    Object* flare = make(10);
    queue_add_event(0, nullptr, number(1), kQueueScriptTimer);
    queue_add_event(0, flare, nullptr, kQueueDispose);
    queue_add_event(0, nullptr, number(2), kQueueScriptTimer);
    queue_add_event(1, nullptr, number(20), kQueueScriptTimer);
    EXPECT_EQ(queue_process_due_events(), 1);
    EXPECT_EQ(fired(), (std::vector<int>{1}));
    EXPECT_EQ(queue_process_due_events(), 0);
    EXPECT_EQ(fired(), (std::vector<int>{1, 2}));
    // 20 is due a tick later than the calls' time.
    EXPECT_EQ(queue_next_event_time(), 1001u);
}

TEST_F(QueueTest, ObjectEventsAreFoundIteratedAndRemoved) {
    Object* pa = make(10);
    Object* pb = make(11);
    Object& a = *pa;
    Object& b = *pb;
    queue_add_event(5, &a, number(1), kQueueScriptTimer);
    queue_add_event(6, &b, number(2), kQueueScriptTimer);
    queue_add_event(7, &a, number(3), kQueueScriptTimer);
    queue_add_event(8, &a, nullptr, kQueueKnockout);
    queue_add_event(9, &a, number(4), kQueueScriptTimer);
    EXPECT_EQ(queue_has_object_event(&a, kQueueKnockout), 1);
    EXPECT_EQ(queue_has_object_event(&b, kQueueKnockout), 0);

    std::vector<int> seen;
    for (void* d = queue_first_object_event_data(&a, kQueueScriptTimer); d != nullptr;
         d = queue_next_object_event_data(&a, kQueueScriptTimer)) {
        seen.push_back(value_of(d));
        // Removing the events under the position moves it on past them.
        if (seen.size() == 1) queue_remove_object_events_of_type(&a, kQueueScriptTimer);
    }
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(queue_has_object_event(&a, kQueueScriptTimer), 0);
    EXPECT_EQ(queue_has_object_event(&a, kQueueKnockout), 1);

    queue_add_event(10, &a, number(5), kQueueScriptTimer);
    queue_add_event(11, &a, number(6), kQueueScriptTimer);
    EXPECT_EQ(value_of(queue_first_object_event_data(&a, kQueueScriptTimer)), 5);
    queue_remove_object_events(&a);
    EXPECT_EQ(queue_next_object_event_data(&a, kQueueScriptTimer), nullptr);
    EXPECT_EQ(queue_has_object_event(&a, kQueueKnockout), 0);
    EXPECT_EQ(queue_has_object_event(&b, kQueueScriptTimer), 1);
}

TEST_F(QueueTest, AMapChangeRemovesTheTypesThatDoNotOutliveItThroughTheirFilters) {
    Object* first_bomb = make(123, 2);
    Object& critter = *make(50);
    queue_add_event(5, first_bomb, nullptr, kQueueExplode);
    queue_add_event(5, &critter, nullptr, kQueueKnockout);     // its filter keeps it
    queue_add_event(5, &critter, nullptr, kQueuePoison);       // outlives maps
    queue_add_event(5, &critter, number(1), kQueueRadiation);  // outlives maps
    queue_add_event(5, &critter, number(2), kQueueScriptTimer);
    queue_add_event(5, &critter, nullptr, kQueueSneak);
    // The quiet explosion hurts whoever stands on the bomb's tile, at once.
    Object* victim = critter_on(123, 2);
    force_draw(INT_MIN);
    queue_clear_at_map_change();
    EXPECT_EQ(victim->data.critter.combat.damage_last_turn, 40);
    EXPECT_EQ(queue_has_object_event(first_bomb, kQueueExplode), 0);
    EXPECT_EQ(queue_has_object_event(&critter, kQueueKnockout), 1);
    EXPECT_EQ(queue_has_object_event(&critter, kQueuePoison), 1);
    EXPECT_EQ(queue_has_object_event(&critter, kQueueRadiation), 1);
    EXPECT_EQ(queue_has_object_event(&critter, kQueueScriptTimer), 0);
    EXPECT_EQ(queue_has_object_event(&critter, kQueueSneak), 0);

    // A quiet explosion goes off even while another animates: the bomb
    // is used up, not queued again.
    ASSERT_EQ(action_explode(500, 0, 1, 1, nullptr, 1), 0);
    ASSERT_EQ(action_explosion_running(), 1);
    Object* bomb = make(124);
    const ObjectHandle bomb_h = obj_handle(bomb);
    queue_add_event(5, bomb, nullptr, kQueueExplodeEarly);
    queue_clear_at_map_change();
    EXPECT_EQ(obj_from_handle(bomb_h), nullptr);
    settle();
    EXPECT_EQ(action_explosion_running(), 0);
}

TEST_F(QueueTest, ExplosionsByPidAndPerkAndRetriesAsType8) {
    struct Case {
        int pid;
        int perk;
        int min, max;
    };
    const Case cases[] = {
        {1, 0, 40, 80}, {51, 0, 30, 50}, {206, 0, 30, 50}, {1, 1, 50, 90}, {206, 1, 40, 60},
    };
    // The damage drawn at either end shows the range; the animated
    // explosion delivers when its sequence ends.
    for (const Case& c : cases) {
        for (int end : {INT_MIN, INT_MAX}) {
            perk_reset();
            for (int rank = 0; rank < c.perk; rank++) ASSERT_EQ(perk_add_force(obj_dude, 82), 0);
            Object* victim = critter_on(7, 0);
            Object* bomb = make(7, 0, c.pid);
            const ObjectHandle bomb_h = obj_handle(bomb);
            queue_add_event(0, bomb, nullptr, kQueueExplode);
            force_draw(end);
            EXPECT_EQ(queue_process_due_events(), 1);
            EXPECT_EQ(action_explosion_running(), 1);
            EXPECT_EQ(obj_from_handle(bomb_h), nullptr) << "the bomb is gone";
            settle();
            EXPECT_EQ(victim->data.critter.combat.damage_last_turn, end == INT_MIN ? c.min : c.max) << c.pid << " " << c.perk;
            obj_destroy(victim, nullptr);
        }
    }

    // Held items go off where their outermost holder stands.
    Object* holder = make(300, 1);
    Object* bag = make(-1);
    Object* bomb = make(-1);
    ASSERT_EQ(item_add(holder, bag, 1), 0);
    ASSERT_EQ(item_add(bag, bomb, 1), 0);
    ASSERT_EQ(action_explode(500, 0, 1, 1, nullptr, 1), 0);
    queue_add_event(0, bomb, nullptr, kQueueExplodeEarly);
    EXPECT_EQ(queue_process_due_events(), 1);
    EXPECT_EQ(queue_has_object_event(bomb, kQueueExplodeEarly), 0);
    EXPECT_EQ(queue_has_object_event(bomb, kQueueExplode), 1);
    EXPECT_EQ(queue_next_event_time(), game_clock_ticks() + 50);
    // Once it is over the retry goes off where the holder stands.
    settle();
    perk_reset();
    Object* holder_victim = critter_on(300, 1);
    queue_remove_object_events(bomb);
    queue_add_event(0, bomb, nullptr, kQueueExplode);
    force_draw(INT_MIN);
    EXPECT_EQ(queue_process_due_events(), 1);
    settle();
    EXPECT_EQ(holder_victim->data.critter.combat.damage_last_turn, 40);

    // Without an object the queue's own handlers do nothing.
    queue_reset();
    for (int type : {kQueueDispose, kQueueExplode, kQueueExplodeEarly}) {
        queue_add_event(0, nullptr, nullptr, type);
    }
    EXPECT_EQ(queue_process_due_events(), 0);
    EXPECT_EQ(action_explosion_running(), 0);
    EXPECT_EQ(queue_is_empty(), 1);
}

// Block 24 written by hand: two events, the first without object, the second
// for an object that no longer exists.
TEST_F(QueueTest, AHandWrittenBlockLoadsAndSavesBackInFileOrder) {
    std::vector<uint8_t> block;
    append_be32(block, 2);
    append_be32(block, 1500);
    append_be32(block, kQueueMidnight);
    append_be32(block, 0xFFFFFFFE);
    append_be32(block, 1200);  // earlier than the first: file order stands
    append_be32(block, kQueueDispose);
    append_be32(block, 77);
    ASSERT_EQ(load(block), 0);
    EXPECT_EQ(queue_next_event_time(), 1500u);
    std::vector<uint8_t> expected = block;
    std::fill(expected.end() - 4, expected.end(), 0xFF);
    expected.back() = 0xFE;
    EXPECT_EQ(saved(), expected);
}

TEST_F(QueueTest, LoadingMergesTheEventsSetAsideBackByTime) {
    Object* a = make(1);
    queue_add_event(100, a, number(1), kQueueScriptTimer);  // due 1100
    queue_add_event(300, nullptr, number(2), kQueueScriptTimer);  // due 1300
    std::vector<uint8_t> block;
    append_be32(block, 2);
    for (uint32_t due : {1100u, 1200u}) {
        append_be32(block, due);
        append_be32(block, kQueueMidnight);
        append_be32(block, 0xFFFFFFFE);
    }
    ASSERT_EQ(load(block), 0);
    std::vector<uint8_t> expected;
    append_be32(expected, 4);
    for (auto [due, type, id] : std::vector<std::tuple<uint32_t, int, int>>{
             {1100, kQueueMidnight, -2}, {1100, kQueueScriptTimer, a->id}, {1200, kQueueMidnight, -2},
             {1300, kQueueScriptTimer, -2}}) {
        append_be32(expected, due);
        append_be32(expected, type);
        append_be32(expected, id);
        if (type == kQueueScriptTimer) {
            const int n = due == 1100 ? 1 : 2;
            append_be32(expected, g_timer_sids[n]);
            append_be32(expected, n);
        }
    }
    EXPECT_EQ(saved(), expected);
}

TEST_F(QueueTest, AScriptTimerBlockWrittenByHandReadsAndWritesBackTheSame) {
    // Count, then due time, type, object id (-2: none), and the timer's sid
    // and value, each a big-endian word.
    const std::vector<uint8_t> block = {
        0x00, 0x00, 0x00, 0x01,  // one event
        0x00, 0x00, 0x04, 0xB0,  // due 1200
        0x00, 0x00, 0x00, 0x03,  // script timer
        0xFF, 0xFF, 0xFF, 0xFE,  // no object
        0x02, 0x00, 0x00, 0x07,  // sid: a timed script, number 7
        0x00, 0x00, 0x01, 0x2C,  // value 300
    };
    ASSERT_EQ(load(block), 0);
    const int32_t* data = static_cast<int32_t*>(queue_first_object_event_data(nullptr, kQueueScriptTimer));
    if (data != nullptr) {
        EXPECT_EQ(data[0], 0x02000007);
        EXPECT_EQ(data[1], 300);
    }
    EXPECT_EQ(saved(), block);
    // The sid names t7's record: when due, its timer procedure runs.
    game_clock_set_ticks(1200);
    queue_process_due_events();
    EXPECT_EQ(fired(), (std::vector<int>{7}));
}

TEST_F(QueueTest, MalformedBlocksFailAndKeepOnlyTheEventsSetAside) {
    std::vector<uint8_t> good;
    append_be32(good, 2);
    for (uint32_t due : {1100u, 1200u}) {
        append_be32(good, due);
        append_be32(good, kQueueMidnight);
        append_be32(good, 0xFFFFFFFE);
    }
    std::vector<std::vector<uint8_t>> bad;
    for (size_t cut = 0; cut < good.size(); cut++) bad.emplace_back(good.begin(), good.begin() + cut);
    for (uint32_t type : {14u, 0xFFFFFFFFu, 0x80000000u}) {
        std::vector<uint8_t> b = good;
        b[20] = static_cast<uint8_t>(type >> 24);
        b[21] = static_cast<uint8_t>(type >> 16);
        b[22] = static_cast<uint8_t>(type >> 8);
        b[23] = static_cast<uint8_t>(type);
        bad.push_back(b);
    }
    std::vector<uint8_t> negative;
    append_be32(negative, 0xFFFFFFFF);
    bad.push_back(negative);

    queue_add_event(500, nullptr, number(9), kQueueScriptTimer);
    std::vector<uint8_t> before = saved();
    for (const std::vector<uint8_t>& b : bad) {
        EXPECT_EQ(load(b), -1) << b.size();
        EXPECT_EQ(saved(), before) << b.size();
    }
}

// Adds, removals and loads against a model of the list: every add goes
// before the first event due later than it, as a walk from the head puts
// it, whether the list is in time order (rising runs behind one far event,
// equal times, the last added removed) or loaded out of it.
TEST_F(QueueTest, EachAddGoesBeforeTheFirstEventDueLaterThanIt) {
    struct Entry {
        uint32_t due;
        int tag;
        Object* obj;
    };
    std::vector<Entry> model;
    int next_tag = 0;
    std::vector<Object*> objects;
    for (int n = 0; n < 8; ++n) objects.push_back(make(n + 1));
    auto add = [&](uint32_t delay, Object* obj) {
        auto* data = static_cast<int32_t*>(internal_malloc(2 * sizeof(int32_t)));
        data[0] = g_timer_sids[0];
        data[1] = next_tag;
        ASSERT_EQ(queue_add_event(delay, obj, data, kQueueScriptTimer), 0);
        const uint32_t due = game_clock_ticks() + delay;
        auto at = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.due > due; });
        model.insert(at, {due, next_tag++, obj});
    };
    auto remove_object = [&](Object* obj) {
        queue_remove_object_events(obj);
        std::erase_if(model, [&](const Entry& e) { return e.obj == obj; });
    };
    auto expected = [&](const std::vector<Entry>& entries) {
        std::vector<uint8_t> out;
        append_be32(out, static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            append_be32(out, e.due);
            if (e.tag < 0) {
                append_be32(out, kQueueMidnight);
                append_be32(out, 0xFFFFFFFE);
                continue;
            }
            append_be32(out, kQueueScriptTimer);
            append_be32(out, e.obj != nullptr ? static_cast<uint32_t>(e.obj->id) : 0xFFFFFFFE);
            append_be32(out, static_cast<uint32_t>(g_timer_sids[0]));
            append_be32(out, static_cast<uint32_t>(e.tag));
        }
        return out;
    };

    std::mt19937 random(7);
    add(100000, nullptr);  // the far one
    for (int round = 0; round < 6; ++round) {
        for (uint32_t delay = 10; delay < 400; delay += random() % 3) {
            add(delay, objects[random() % objects.size()]);
        }
        for (int n = 0; n < 60; ++n) add(random() % 500, random() % 4 == 0 ? nullptr : objects[n % objects.size()]);
        remove_object(model[random() % model.size()].obj != nullptr ? objects[round] : objects[round + 1]);
        // The last added gone, the next add still finds its place.
        Object* last = model.empty() ? nullptr : objects[random() % objects.size()];
        add(250, last);
        remove_object(last);
        add(251, nullptr);
        ASSERT_EQ(saved(), expected(model)) << "round " << round;
    }

    // A block loaded out of time order: the events set aside and those
    // added after go where a walk from the head puts them.
    std::vector<Entry> loaded = {{1500, -1, nullptr}, {1200, -1, nullptr}};
    std::vector<uint8_t> block;
    append_be32(block, 2);
    for (const Entry& e : loaded) {
        append_be32(block, e.due);
        append_be32(block, kQueueMidnight);
        append_be32(block, 0xFFFFFFFE);
    }
    std::vector<Entry> aside = model;
    model = loaded;
    ASSERT_EQ(load(block), 0);
    for (const Entry& e : aside) {
        auto at = std::find_if(model.begin(), model.end(), [&](const Entry& m) { return m.due > e.due; });
        model.insert(at, e);
    }
    for (uint32_t delay : {300u, 600u, 100u, 200u, 200u, 450u}) add(delay, nullptr);
    EXPECT_EQ(saved(), expected(model));
}

}  // namespace

namespace {

// Saved events find their objects again among those on the map and, at any
// depth, the items they carry.
TEST(QueueWorldTest, SavedEventsFindTheirObjectsOnTheMapAndInWhatTheyCarry) {
    std::string error;
    ASSERT_TRUE(world_start({}, &error)) << error;
    queue_reset();
    Object* chest = nullptr;
    Object* bag = nullptr;
    Object* bomb = nullptr;
    ASSERT_EQ(obj_create(&chest, kWorldFidItem, -1), 0);
    ASSERT_EQ(obj_move_to_tile(chest, kWorldCentre, 0, nullptr), 0);
    for (Object** held : {&bag, &bomb}) {
        ASSERT_EQ(obj_create(held, kWorldFidItem, -1), 0);
        ASSERT_EQ(obj_unlink_from_tile(*held, nullptr), 0);
    }
    ASSERT_EQ(item_add(chest, bag, 1), 0);
    ASSERT_EQ(item_add(bag, bomb, 1), 0);
    queue_add_event(10, bomb, nullptr, kQueueExplode);
    queue_add_event(20, chest, nullptr, kQueueKnockout);
    queue_add_event(30, nullptr, nullptr, kQueueMidnight);

    XFile* out = db_fopen("queue.bin", "wb");
    ASSERT_EQ(queue_save(out), 0);
    db_fclose(out);
    queue_reset();
    XFile* in = db_fopen("queue.bin", "rb");
    ASSERT_EQ(queue_load(in), 0);
    db_fclose(in);
    EXPECT_EQ(queue_has_object_event(bomb, kQueueExplode), 1);
    EXPECT_EQ(queue_has_object_event(chest, kQueueKnockout), 1);
    queue_reset();
    world_stop();
}

// A heap that gives a freed block to the next request of its size, as the
// run-time heap often does: an event made while others are filtered lies
// where one the filter freed lay.
std::vector<std::pair<void*, uint32_t>> g_recycled;
std::vector<std::pair<void*, uint32_t>> g_sizes;

void* recycling_malloc(uint32_t size) {
    for (auto it = g_recycled.rbegin(); it != g_recycled.rend(); ++it) {
        if (it->second != size) continue;
        void* block = it->first;
        g_recycled.erase(std::next(it).base());
        return block;
    }
    void* block = std::malloc(size);
    g_sizes.push_back({block, size});
    return block;
}

void* recycling_realloc(void*, int32_t) { return nullptr; }

void recycling_free(void* block) {
    if (block == nullptr) return;
    for (const auto& [b, size] : g_sizes) {
        if (b == block) g_recycled.push_back({block, size});
    }
}

// Events that a filter adds are not filtered in the same pass, even one
// made where an event the filter freed lay.
TEST(QueueFilterTest, AnEventMadeWhereAFreedOneLayIsNotTakenForIt) {
    queue_init();
    mem_set_funcs(recycling_malloc, recycling_realloc, recycling_free);
    static Object objects[4];
    auto tagged = [](int tag) {
        auto* data = static_cast<int32_t*>(internal_malloc(2 * sizeof(int32_t)));
        data[0] = -1;
        data[1] = tag;
        return data;
    };
    for (int i = 0; i < 3; ++i) queue_add_event(10 + 10 * i, &objects[i], tagged(i), kQueueScriptTimer);
    static std::vector<int> seen;
    seen.clear();
    // The first frees the second's event and makes a new one; every other
    // event it is shown goes.
    auto filter = [](Object*, void* data) {
        const int tag = static_cast<int32_t*>(data)[1];
        seen.push_back(tag);
        if (tag != 0) return 1;
        queue_remove_object_events(&objects[1]);
        auto* fresh = static_cast<int32_t*>(internal_malloc(2 * sizeof(int32_t)));
        fresh[0] = -1;
        fresh[1] = 3;
        queue_add_event(15, &objects[3], fresh, kQueueScriptTimer);
        return 0;
    };
    queue_remove_events_of_type(kQueueScriptTimer, filter);
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    EXPECT_EQ(queue_has_object_event(&objects[0], kQueueScriptTimer), 1);
    EXPECT_EQ(queue_has_object_event(&objects[1], kQueueScriptTimer), 0);
    EXPECT_EQ(queue_has_object_event(&objects[2], kQueueScriptTimer), 0);
    EXPECT_EQ(queue_has_object_event(&objects[3], kQueueScriptTimer), 1);
    EXPECT_EQ(queue_next_event_time(), game_clock_ticks() + 10);
    queue_reset();

    // An event kept goes back after its neighbour only while that is the
    // same event, not one made where it lay: here after it, due later.
    queue_add_event(5, &objects[1], nullptr, kQueueSneak);
    queue_add_event(10, &objects[0], tagged(0), kQueueScriptTimer);
    auto keep_after_freeing_the_neighbour = [](Object*, void*) {
        queue_remove_object_events(&objects[1]);
        queue_add_event(40, &objects[2], nullptr, kQueueSneak);
        return 0;
    };
    queue_remove_events_of_type(kQueueScriptTimer, keep_after_freeing_the_neighbour);
    EXPECT_EQ(queue_next_event_time(), game_clock_ticks() + 10) << "the kept event is due first";
    queue_reset();
    mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
    for (const auto& [block, size] : g_sizes) std::free(block);
    g_sizes.clear();
    g_recycled.clear();
}

}  // namespace
