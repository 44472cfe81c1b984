#include "game/scripts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/map.h"
#include "game/object.h"
#include "plib/db.h"
#include "tests/support/test_util.h"

namespace {

void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    out.push_back(static_cast<uint8_t>(u >> 24));
    out.push_back(static_cast<uint8_t>(u >> 16));
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u));
}

int count_all() {
    int n = 0;
    for (int t = 0; t < kScriptTypeCount; ++t) n += scr_list_count(t);
    return n;
}

class ScriptsTest : public testing::Test {
 protected:
    void SetUp() override {
        scr_free_all();
        map_header.flags = 0;
    }
    void TearDown() override {
        scr_free_all();
        map_header.flags = 0;
    }

    static std::vector<uint8_t> save_bytes() {
        XFile* f = db_fopen("lists.bin", "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(scr_save_lists(f), 0);
        db_fclose(f);
        return read_host_file("lists.bin");
    }

    static int load_bytes(const std::vector<uint8_t>& bytes) {
        write_host_file("lists.bin", bytes);
        XFile* f = db_fopen("lists.bin", "rb");
        EXPECT_NE(f, nullptr);
        int rc = scr_load_lists(f);
        db_fclose(f);
        return rc;
    }

    static int make(int type, int index, int flags = 0) {
        int sid = -1;
        EXPECT_EQ(scr_create(&sid, type), 0);
        ScriptRecord* r = nullptr;
        EXPECT_EQ(scr_ptr(sid, &r), 0);
        r->script_index = index;
        r->flags = flags;
        r->owner_id = 100 + index;
        if (type == kScriptTypeSpatial) {
            r->place = 12345 | (1 << 29);
            r->radius = 3;
        }
        if (type == kScriptTypeTime) r->place = 777;
        return sid;
    }
};

TEST_F(ScriptsTest, RecordsGetIdsOfTheirTypeAndBlocksOfSixteen) {
    std::vector<int> sids;
    for (int i = 0; i < 17; ++i) sids.push_back(make(kScriptTypeItem, i));
    EXPECT_EQ(sids[0], kScriptTypeItem << 24);
    EXPECT_EQ(sids[16], (kScriptTypeItem << 24) | 16);
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 17);

    // Taking one from the middle moves the last record into its slot.
    EXPECT_EQ(scr_remove(sids[3]), 0);
    ScriptRecord* r = nullptr;
    EXPECT_EQ(scr_ptr(sids[3], &r), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 16);
    EXPECT_EQ(scr_ptr(sids[16], &r), 0);
    EXPECT_EQ(r->script_index, 16);

    // A kept record survives removal requests and removing all.
    ScriptRecord* kept = nullptr;
    ASSERT_EQ(scr_ptr(sids[0], &kept), 0);
    kept->flags |= kScriptFlagKept;
    EXPECT_EQ(scr_remove(sids[0]), 0);
    EXPECT_EQ(scr_remove_all(), 0);
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 1);
    EXPECT_EQ(scr_ptr(sids[0], &r), 0);
    EXPECT_EQ(scr_free_all(), 0);
    EXPECT_EQ(scr_ptr(sids[0], &r), -1);

    EXPECT_EQ(scr_ptr(-1, &r), -1);
    EXPECT_EQ(scr_ptr(kScriptIdUnset, &r), -1);
    EXPECT_EQ(scr_set_fixed_param(-1, 1), -1);
}

// A party member's record, kept over a map change, and the record of his
// stray copy that the map brought share one id: removing all takes the
// copy's and keeps the member's, and returns.
TEST_F(ScriptsTest, RemovingAllTakesARecordThatSharesItsIdWithAKeptOne) {
    const int member = make(kScriptTypeCritter, 1, kScriptFlagKept | kScriptFlagNotSaved);
    const int stray = make(kScriptTypeCritter, 2);
    ScriptRecord* r = nullptr;
    ASSERT_EQ(scr_ptr(stray, &r), 0);
    r->sid = member;
    EXPECT_EQ(scr_remove_all(), 0);
    EXPECT_EQ(scr_list_count(kScriptTypeCritter), 1);
    ASSERT_EQ(scr_ptr(member, &r), 0);
    EXPECT_EQ(r->script_index, 1);
}

TEST_F(ScriptsTest, EveryTypeRoundTripsAndUnsavedRecordsStayOut) {
    int first_of[kScriptTypeCount];
    for (int t = 0; t < kScriptTypeCount; ++t) first_of[t] = make(t, 1);
    for (int i = 0; i < 17; ++i) make(kScriptTypeCritter, 10 + i);
    make(kScriptTypeCritter, 99, kScriptFlagNotSaved);
    make(kScriptTypeSystem, 98, kScriptFlagNotSaved);
    ScriptRecord* r = nullptr;
    const int item = make(kScriptTypeItem, 5);
    ASSERT_EQ(scr_ptr(item, &r), 0);
    r->local_var_base = 4;
    r->local_var_count = 2;
    r->fixed_param = 6;

    const std::vector<uint8_t> first = save_bytes();
    // Sizes by type: spatial slots carry place and radius, timed ones a time.
    const size_t expected = 5 * 4 + 16 * (16 + 18 + 17) * 4 + 16 * 16 * 4 + 2 * 16 * 16 * 4 + 6 * 8;
    EXPECT_EQ(first.size(), expected);

    scr_free_all();
    map_header.flags = kMapFlagSaved;
    ASSERT_EQ(load_bytes(first), 0);
    EXPECT_EQ(scr_list_count(kScriptTypeSystem), 1);
    EXPECT_EQ(scr_list_count(kScriptTypeCritter), 18);
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 2);
    ASSERT_EQ(scr_ptr(first_of[kScriptTypeSpatial], &r), 0);
    EXPECT_EQ(r->place, 12345 | (1 << 29));
    EXPECT_EQ(r->radius, 3);
    EXPECT_EQ(r->spare1, -1);
    EXPECT_EQ(r->program, nullptr);
    ASSERT_EQ(scr_ptr(first_of[kScriptTypeTime], &r), 0);
    EXPECT_EQ(r->place, 777);
    ASSERT_EQ(scr_ptr(item, &r), 0);
    EXPECT_EQ(r->local_var_count, 2);
    EXPECT_EQ(r->fixed_param, 6);
    EXPECT_EQ(save_bytes(), first);

    // A fresh map's scripts start without local variables.
    scr_free_all();
    map_header.flags = 0;
    ASSERT_EQ(load_bytes(first), 0);
    ASSERT_EQ(scr_ptr(item, &r), 0);
    EXPECT_EQ(r->local_var_count, 0);
}

// One spatial record, its slot written out word by word from the layout.
TEST_F(ScriptsTest, ReadsAHandWrittenSpatialRecord) {
    std::vector<uint8_t> b;
    put32(b, 0);  // system
    put32(b, 1);  // spatial: one record
    const int32_t slot[18] = {0x01000007, 55, (2 << 29) | 4321, 5, 0x02, 12, 0, 900,
                              -1, 0, 0, 0, 0, -1, 0, 0, 0, 0};
    for (int32_t w : slot) put32(b, w);
    for (int i = 0; i < 15 * 18; ++i) put32(b, 0);
    put32(b, 1);
    put32(b, 0x12345678);  // a link word means nothing in a file
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    ASSERT_EQ(b.size(), size_t{4 + 4 + 16 * 72 + 8 + 12});
    ASSERT_EQ(load_bytes(b), 0);
    ScriptRecord* r = nullptr;
    ASSERT_EQ(scr_ptr(0x01000007, &r), 0);
    EXPECT_EQ(r->spare1, -1);
    EXPECT_EQ(r->place, (2 << 29) | 4321);
    EXPECT_EQ(r->radius, 5);
    EXPECT_EQ(r->flags, 0x02);
    EXPECT_EQ(r->script_index, 12);
    EXPECT_EQ(r->owner_id, 900);
    EXPECT_EQ(r->local_var_base, -1);
    EXPECT_EQ(r->action_being_used, -1);
    EXPECT_EQ(scr_list_count(kScriptTypeSpatial), 1);
}

TEST_F(ScriptsTest, MalformedSectionsAreRefusedAndLeaveTheListsAsTheyWere) {
    const int kept = make(kScriptTypeCritter, 1, kScriptFlagKept | kScriptFlagNotSaved);
    for (int i = 0; i < 17; ++i) make(kScriptTypeItem, i);
    const std::vector<uint8_t> good = save_bytes();
    scr_remove_all();
    ASSERT_EQ(count_all(), 1);

    // Offsets: system count at 0, spatial count at 4, time at 8, item at 12,
    // item block 0 runs 16..16+16*64, its count word then, and so on.
    const size_t item_block0_count = 16 + 16 * 64;
    const size_t item_block1 = item_block0_count + 8;
    struct Case {
        const char* what;
        size_t offset;  // where a word is replaced, or the cut
        int32_t value;
        bool cut;
    } cases[] = {
        {"negative count", 12, -1, false},
        {"count past the blocks", 12, 33, false},
        {"largest count", 12, INT32_MAX, false},
        {"first block not full", item_block0_count, 15, false},
        {"block count over 16", item_block0_count, 17, false},
        {"last block does not add up", item_block1 + 16 * 64, 2, false},
        {"sid of another type", 16, 0x04000000, false},
        {"cut in the count", 14, 0, true},
        {"cut in a record", 16 + 5 * 64 + 6, 0, true},
        {"cut before the block count", item_block0_count, 0, true},
        {"cut before the link", item_block0_count + 4, 0, true},
        {"cut in the second block", item_block1 + 100, 0, true},
        {"cut before the last list", good.size() - 4, 0, true},
    };
    const int blocks_before = allocator_blocks_in_use();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.cut) {
            bad.resize(c.offset);
        } else {
            bad[c.offset] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> 24);
            bad[c.offset + 1] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> 16);
            bad[c.offset + 2] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> 8);
            bad[c.offset + 3] = static_cast<uint8_t>(static_cast<uint32_t>(c.value));
        }
        EXPECT_EQ(load_bytes(bad), -1);
        EXPECT_EQ(count_all(), 1);
        ScriptRecord* r = nullptr;
        EXPECT_EQ(scr_ptr(kept, &r), 0);
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before);
    }
    EXPECT_EQ(load_bytes(good), 0);
    EXPECT_EQ(count_all(), 18);
}

TEST_F(ScriptsTest, RemovingAScriptGivesBackItsLocalVariables) {
    map_local_vars_count = 0;
    const int a = make(kScriptTypeItem, 1);
    const int b = make(kScriptTypeItem, 2);
    ScriptRecord* ra = nullptr;
    ScriptRecord* rb = nullptr;
    ASSERT_EQ(scr_ptr(a, &ra), 0);
    ra->local_var_base = map_alloc_local_vars(3);
    ra->local_var_count = 3;
    ASSERT_EQ(scr_ptr(b, &rb), 0);
    rb->local_var_base = map_alloc_local_vars(2);
    rb->local_var_count = 2;
    map_set_local_var(3, 33);
    map_set_local_var(4, 44);
    ASSERT_EQ(scr_remove(a), 0);
    EXPECT_EQ(map_local_vars_count, 2);
    ASSERT_EQ(scr_ptr(b, &rb), 0);
    EXPECT_EQ(rb->local_var_base, 0);
    EXPECT_EQ(map_get_local_var(0), 33);
    EXPECT_EQ(map_get_local_var(1), 44);
    scr_remove(b);
}

TEST_F(ScriptsTest, StoredVariableSlotsOutsideThePoolAreLeftAlone) {
    map_local_vars_count = 0;
    const int keep = make(kScriptTypeItem, 1);
    ScriptRecord* rk = nullptr;
    ASSERT_EQ(scr_ptr(keep, &rk), 0);
    rk->local_var_base = map_alloc_local_vars(4);
    rk->local_var_count = 4;
    map_set_local_var(3, 77);
    struct Case {
        const char* what;
        int base;
        int count;
    } cases[] = {
        {"negative count", 1, -1},
        {"large negative count", 0, INT32_MIN},
        {"base past the pool", 5, 1},
        {"count past the pool", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int sid = make(kScriptTypeItem, 2);
        ScriptRecord* r = nullptr;
        ASSERT_EQ(scr_ptr(sid, &r), 0);
        r->local_var_base = c.base;
        r->local_var_count = c.count;
        EXPECT_EQ(scr_remove(sid), 0);
        EXPECT_EQ(map_local_vars_count, 4);
        EXPECT_EQ(map_get_local_var(3), 77);
    }
    scr_remove(keep);
}

// The ids in use are followed as records come and go: an id whose only
// holder was freed is given when the counter reaches it, one another record
// still holds is not, and an id a record took after the last new id (as
// objects read from a file take theirs) is passed over, however many records
// came and went meanwhile.
TEST_F(ScriptsTest, NewIdsFollowTheRecordsMadeAndFreedSinceTheLastOne) {
    const int first = new_obj_id();
    auto hold = [](int id) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_allocate(&obj), 0);
        obj->id = id;
        return obj;
    };
    Object* only = hold(first + 3);
    Object* twin_a = hold(first + 4);
    Object* twin_b = hold(first + 4);
    EXPECT_EQ(new_obj_id(), first + 1);
    obj_free_record(&only);
    obj_free_record(&twin_a);
    Object* later = hold(first + 5);
    EXPECT_EQ(new_obj_id(), first + 2);
    EXPECT_EQ(new_obj_id(), first + 3) << "its only holder freed";
    EXPECT_EQ(new_obj_id(), first + 6) << "the twin still holds " << first + 4 << ", and one taken since " << first + 5;

    // More records made and freed than are kept track of, the last one kept.
    std::vector<Object*> many;
    for (int n = 0; n < 70000; ++n) many.push_back(hold(-1));
    many.back()->id = first + 8;
    for (size_t n = 0; n + 1 < many.size(); ++n) obj_free_record(&many[n]);
    EXPECT_EQ(new_obj_id(), first + 7);
    EXPECT_EQ(new_obj_id(), first + 9);
    obj_free_record(&many.back());
    obj_free_record(&twin_b);
    obj_free_record(&later);
}

// Held ids are passed over from the first id on, and again once the
// counter has come round from the player's id to the start: whatever an
// object holds, however it came by it, no new id repeats it.
TEST_F(ScriptsTest, NewIdsPassOverEveryIdHeldBeforeAndAfterTheCounterComesRound) {
    const int first = new_obj_id();
    ASSERT_GT(first, 4);
    std::vector<Object*> held;
    auto hold = [&](int id) {
        Object* obj = nullptr;
        ASSERT_EQ(obj_allocate(&obj), 0);
        obj->id = id;
        held.push_back(obj);
    };
    for (int id : {first + 1, first + 2, first + 4, 17998, 18000, 70000, -1}) hold(id);
    // The smallest free id from the one given, as the counter runs.
    auto free_from = [&](int id) {
        for (;; ++id) {
            bool taken = false;
            for (const Object* obj : held) taken = taken || obj->id == id;
            if (!taken) return id;
        }
    };
    EXPECT_EQ(new_obj_id(), first + 3);
    EXPECT_EQ(new_obj_id(), first + 5);
    debug_capture_start();
    int last = first + 5;
    int came_round = 0;
    for (int calls = 0; calls < 18000 && came_round == 0; ++calls) {
        const int id = new_obj_id();
        ASSERT_GT(id, 4);
        ASSERT_LT(id, 18000);
        ASSERT_EQ(id, free_from(last + 1 < 18000 ? last + 1 : 5)) << "after " << last;
        if (id < last) came_round = id;
        last = id;
    }
    EXPECT_EQ(came_round, free_from(5));
    EXPECT_EQ(new_obj_id(), free_from(came_round + 1));
    const std::string& log = debug_captured();
    EXPECT_NE(log.find("\n    ERROR: new_obj_id() !!!! Picked PLAYER ID!!!!"), std::string::npos);
    debug_capture_stop();
    for (Object* obj : held) obj_free_record(&obj);
}

}  // namespace
