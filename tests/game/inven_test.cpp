// Who holds and wears what, wielding and unwielding with the critter's art and
// light, worn armour's values, the screen owner's picture and the searches
// over nested inventories, on the rules fixture with critter art written per
// weapon code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/stat.h"
#include "tests/game/rules_test_util.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"

namespace {

// Apart from the flare, these pids are made up for the suite; nothing finds them until SetUp has
// added a prototype for each.
enum : int32_t {
    kPidRifle = 0x00000101,  // fires single, weapon code 8
    kPidClub = 0x00000102,   // swings, weapon code 4
    kPidOdd = 0x00000103,    // weapon code 9: no critter art draws it
    kPidRock = 0x00000104,
    kPidBag = 0x00000105,
    kPidVest = 0x00000106,   // male art 0, no female art, perk 2
    kPidStrange = 0x00000107,  // armour naming critter art 40 of a list of 1
    kPidFlare = 205,
};

constexpr int kRifleCode = 8;
constexpr int kClubCode = 4;
constexpr int kAnimFireSingle = 45;
constexpr int kAnimSwing = 42;
constexpr int kPerkMelee = 2;  // melee damage + 2

// A rotation_plus_one of 0 names art without a fixed rotation, as the files are written and the
// screen's picture is composed. Critters put on the map here face rotation 0, so their fid carries
// 1, and comparisons with obj->fid must pass 1.
int critter_fid(int animation, int weapon, int rotation_plus_one = 0) {
    return art_id(kArtTypeCritters, art_default_critter, animation, weapon, rotation_plus_one);
}

// The art name carries a backslash path, of which the part after the last backslash becomes the
// host file name. Without a backslash rfind gives npos, npos + 1 wraps to 0 and the whole name is
// kept. A failed ASSERT leaves this helper but not its caller, so SetUp runs on with the failure
// recorded.
void write_critter_art(int fid) {
    const std::string name = art_get_name(fid);
    const std::string file = name.substr(name.rfind('\\') + 1);
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeCritters, file), frmfile_single(frmfile_solid_frame(10, 20, 51))),
              0)
        << file;
}

// The tests share the global inven_state, the map's pause state and the animation sequences, so
// SetUp and TearDown bring each back to a known state. Helpers either build objects (make, give,
// on_map) or fake a screen (open_screen, close_screen) without running the real inventory loop.
class InvenTest : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        // Each pair is an animation and a weapon code: attack and idle art for both weapons, 39
        // for putting the club away and 38 for the rifle. Code 9 has no entry, which is what makes
        // wielding kPidOdd fail later.
        for (auto [animation, code] : std::vector<std::pair<int, int>>{
                 {kAnimFireSingle, kRifleCode}, {0, kRifleCode}, {kAnimSwing, kClubCode}, {0, kClubCode},
                 {39, kClubCode}, {38, kRifleCode}}) {
            write_critter_art(critter_fid(animation, code));
        }
        weapon(kPidRifle, 6, kRifleCode);
        weapon(kPidClub, 3, kClubCode);
        // The odd weapon has the club's attack modes, so the missing art for code 9 is the one
        // thing that sets it apart from a weapon that can be wielded.
        weapon(kPidOdd, 3, 9);
        proto_fixture_add(item_record(kPidRock, kItemMisc));
        proto_fixture_add(item_record(kPidBag, kItemContainer));
        Proto flare = item_record(kPidFlare, kItemMisc);
        flare.item.light_radius = 8;
        flare.item.light_intensity = 0x10000;
        proto_fixture_add(flare);
        Proto vest = item_record(kPidVest, kItemArmor);
        // Every table entry differs, so a shifted index or swapped tables would show: damage type
        // 2 must give resistance 3 and threshold 30. The last two fields are the male and female
        // art, with -1 for none.
        vest.item.data.armor = {5, {1, 2, 3, 4, 5, 6, 7}, {10, 20, 30, 40, 50, 60, 70}, kPerkMelee, 0, -1};
        proto_fixture_add(vest);
        Proto strange = item_record(kPidStrange, kItemArmor);
        // Empty tables and armour class 1 let a test see the vest's values come off when this
        // armour replaces it.
        strange.item.data.armor = {1, {}, {}, -1, 40, 40};
        proto_fixture_add(strange);
        // The first rules critter carries a light of its own.
        Proto* proto = nullptr;
        // proto_ptr hands back the prototype itself, so these writes are what a later return to
        // the critter's own light reads: radius 3 and intensity 0x8000.
        ASSERT_EQ(proto_ptr(kRulesPidFirst, &proto), 0);
        proto->critter.light_radius = 3;
        proto->critter.light_intensity = 0x8000;
        ASSERT_EQ(anim_init(), 0);
        make_host_dirs("text/english/game");
        // The message file has to be on disk before item_init, which follows at once.
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        ASSERT_EQ(item_init(), 0);
        // Starts from no open screen, so hand queries answer from the item flags until a test
        // calls open_screen.
        close_screen();
        // The wields animate only while the map runs.
        was_paused = map_processing_paused();
        if (was_paused) map_resume_processing();
    }
    // Slots are emptied before the base fixture takes its world down, so inven_state keeps no
    // pointer to an object that is gone. The modules then close in the reverse order of SetUp.
    void TearDown() override {
        close_screen();
        // Both directions are needed: SetUp may have resumed a paused map, and a test that stops
        // at a failed ASSERT between pausing and resuming leaves a running one paused.
        if (was_paused && !map_processing_paused()) map_pause_processing();
        if (!was_paused && map_processing_paused()) map_resume_processing();
        item_exit();
        anim_exit();
        RulesTest::TearDown();
    }

    // The pause state SetUp found, kept so that TearDown can restore it.
    int was_paused = 0;
    // Returns a copy of the record; changes to it count only once it is passed to
    // proto_fixture_add.
    static Proto item_record(int pid, int type) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = type;
        return p;
    }
    static void weapon(int pid, uint32_t attack_modes, int code) {
        Proto p = item_record(pid, kItemWeapon);
        p.item.action_flags = attack_modes;
        p.item.data.weapon.animation_code = code;
        // -1 means no perk; 0 and up would be read as a perk number.
        p.item.data.weapon.perk = -1;
        proto_fixture_add(p);
    }
    // Taking the new object off its tile leaves it free to go into an inventory or a screen slot.
    // An object that is not given to an owner stays the test's to destroy. EXPECT is used because
    // ASSERT cannot return from a function with a result.
    static Object* make(int pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        return obj;
    }
    // Flags are set directly on the item, so a test can start with something held or worn without
    // running the wield code. The owner's art, light and stats therefore do not follow; a test
    // that needs them sets them itself.
    static Object* give(Object* owner, int pid, uint32_t flags = 0, int quantity = 1) {
        Object* item = make(pid);
        item->flags |= flags;
        EXPECT_EQ(item_add(owner, item, quantity), 0);
        return item;
    }
    // Gives a critter a known start: on the map near the centre, facing rotation 0, with unarmed
    // idle art. Tests compare later fids against this one.
    static Object* on_map(int n) {
        Object* obj = critter(n);
        EXPECT_EQ(obj_move_to_tile(obj, kWorldCentre + 2, 0, nullptr), 0);
        anim_set_rotation_and_fid(obj, 0, critter_fid(0, 0, 1));
        return obj;
    }
    // As if a screen of the critter were open with these slots.
    static void open_screen(Object* owner, Object* right, Object* left, Object* armor) {
        // Opens the left list at its top level and leaves the right list at the -1 that
        // close_screen set. The slot pointers are stored as given, so an object passed here must
        // outlive the screen: close first, then destroy.
        inven_state.owner = owner;
        inven_state.left.current = 0;
        inven_state.left.levels[0] = {owner, 0};
        inven_state.right_hand = right;
        inven_state.left_hand = left;
        inven_state.armor = armor;
    }
    static void close_screen() {
        inven_state.right_hand = inven_state.left_hand = inven_state.armor = nullptr;
        // A current level of -1 means the list is not open, which is why button code 2000 finds
        // nothing while a single screen is faked.
        inven_state.left.current = inven_state.right.current = -1;
        inven_state.player_table = inven_state.partner_table = nullptr;
        inven_owner_to_dude();
    }
    static void use_hand(int hand) {
        // The switch flips to the other hand and takes no target, so it must be skipped when the
        // wanted hand is already active.
        if (intface_get_current_hand() != hand) intface_switch_hand(0);
        ASSERT_EQ(intface_get_current_hand(), hand);
    }
    // The steps of the sequences registered since anim_init, in order.
    static std::vector<const AnimStep*> steps() {
        // The pointers lead into the sequences' own step arrays, so they hold only as long as
        // those sequences are left alone. Slots with no sequence, or still carrying the -1000
        // start mark, add nothing.
        std::vector<const AnimStep*> out;
        for (int i = 0; i < 32; i++) {
            const AnimSequence* seq = anim_sequence(i);
            if (seq == nullptr || seq->started == -1000) continue;
            for (int s = 0; s < seq->count; s++) out.push_back(&seq->steps[s]);
        }
        return out;
    }
};

TEST_F(InvenTest, HandQueriesAnswerFromTheOpenScreensSlotsOnlyForItsOwner) {
    Object* raider = on_map(0);
    Object* first = give(raider, kPidRock, kObjectInRightHand);
    // The club carries both hand bits, yet the right hand must answer with the rock, which was
    // added earlier; the left hand has the club alone to find.
    give(raider, kPidClub, kObjectInRightHand | kObjectInLeftHand);
    Object* vest = give(raider, kPidVest, kObjectWorn);
    // This rifle is in no inventory, so an answer that returns it can have come from the screen's
    // slot alone.
    Object* slot = make(kPidRifle);
    // Of two flagged items the first in inventory order; item_add puts the
    // newest at the end.
    EXPECT_EQ(inven_item_in_right_hand(raider), first);
    EXPECT_EQ(inven_item_in_left_hand(raider)->pid, kPidClub);
    EXPECT_EQ(inven_item_worn(raider), vest);

    open_screen(raider, slot, nullptr, nullptr);
    EXPECT_EQ(inven_item_in_right_hand(raider), slot);
    EXPECT_EQ(inven_item_in_left_hand(raider)->pid, kPidClub) << "an empty slot answers from the bits";
    EXPECT_EQ(inven_item_worn(raider), vest);
    EXPECT_EQ(inven_item_in_right_hand(obj_dude), nullptr) << "the player's hands are not the screen's";
    close_screen();
    EXPECT_EQ(inven_item_in_right_hand(raider), first);
    obj_destroy(slot, nullptr);
    EXPECT_EQ(inven_item_in_right_hand(nullptr), nullptr);
}

// The raider holds a bag, 4 rocks and a flare. The bag holds a second bag with 2 rocks, 1 club, a
// rifle and 3 more clubs; the flare has a club inside. That gives 2 + 4 = 6 rocks and 1 + 3 + 1 =
// 5 clubs.
TEST_F(InvenTest, SearchesWalkNestedInventoriesDepthFirst) {
    Object* raider = on_map(0);
    Object* outer = give(raider, kPidBag);
    Object* inner = give(outer, kPidBag);
    Object* deep_rock = give(inner, kPidRock, 0, 2);
    give(inner, kPidClub);
    give(inner, kPidRifle);
    give(inner, kPidClub, 0, 3);
    Object* top_rock = give(raider, kPidRock, 0, 4);
    Object* misc_with_insides = give(raider, kPidFlare);
    // A club inside an item that is no container tells the two searches apart: the pid count goes
    // into it, the object id search does not.
    Object* hidden = give(misc_with_insides, kPidClub);

    EXPECT_EQ(inven_find_pid(raider, kPidRock), deep_rock) << "inside the bag before the next entry";
    EXPECT_EQ(inven_find_pid(raider, kPidRifle)->pid, kPidRifle);
    EXPECT_EQ(inven_find_pid(raider, kPidVest), nullptr);
    EXPECT_EQ(inven_count_pid(raider, kPidRock), 6);
    EXPECT_EQ(inven_count_pid(raider, kPidClub), 5) << "any item's insides count";
    EXPECT_EQ(inven_count_pid(nullptr, kPidClub), 0);

    EXPECT_EQ(inven_find_object_id(raider, raider->id), raider);
    EXPECT_EQ(inven_find_object_id(raider, top_rock->id), top_rock);
    EXPECT_EQ(inven_find_object_id(raider, deep_rock->id), deep_rock) << "containers are searched inside";
    EXPECT_EQ(inven_find_object_id(raider, hidden->id), nullptr) << "only containers are searched inside";

    // Counts the raider's own entries, not nested ones or quantities: bag, rocks and flare. Valid
    // positions run from 0 to count - 1, and both neighbours of that range must give null.
    const int count = raider->inventory.count;
    EXPECT_EQ(inven_item_at(raider, -1), nullptr);
    EXPECT_EQ(inven_item_at(raider, count), nullptr);
    EXPECT_EQ(inven_item_at(raider, 0), outer);
    EXPECT_EQ(inven_item_at(raider, count - 1), misc_with_insides);

    int index = -1;
    std::vector<Object*> walked;
    // Type -1 matches any item. The index holds the position of the last item returned, so it
    // starts at -1 and the caller must keep it between calls. The walk stays on the top level.
    for (Object* item = inven_next_of_type(raider, -1, &index); item != nullptr;
         item = inven_next_of_type(raider, -1, &index)) {
        walked.push_back(item);
    }
    EXPECT_EQ(walked.size(), size_t(count));
    EXPECT_EQ(inven_next_of_type(raider, -1, &index), nullptr) << "past the end it stays null";
    // The index stops at count however often the walk is called past the end; it must be set back
    // to -1 before another walk.
    EXPECT_EQ(index, count);
    index = -1;
    EXPECT_EQ(inven_next_of_type(raider, kItemMisc, &index), top_rock);
    EXPECT_EQ(inven_next_of_type(raider, kItemMisc, &index), misc_with_insides);
    EXPECT_EQ(inven_next_of_type(raider, kItemMisc, &index), nullptr);
}

// List rows run backwards from the newest entry. With 3 entries, code 1000 + row shows position 3
// - 1 - (first + row): 1000 with first 0 gives position 2, the club; with first 2 it gives 0, the
// bag. A negative position is an empty row.
TEST_F(InvenTest, ButtonCodesFindSlotsListRowsAndTables) {
    Object* bag = give(obj_dude, kPidBag);
    give(obj_dude, kPidRock, 0, 3);
    Object* club = give(obj_dude, kPidClub);
    Object* table = make(kPidBag);
    give(table, kPidRifle);
    Object* rifle_slot = make(kPidRifle);
    open_screen(obj_dude, rifle_slot, nullptr, nullptr);
    inven_state.player_table = table;
    inven_state.player_table_first = 0;
    struct Case {
        int code;
        int first;
        int quantity;
        int item_pid;  // -1 none
        // The slot address is expected for the hand and armour codes alone, and there even when
        // the slot is empty, so a caller can still put an item into it. List and table rows give
        // null.
        Object** slot;
        Object* owner;
    } cases[] = {
        {kInvenCodeRightHand, 0, 1, kPidRifle, &inven_state.right_hand, obj_dude},
        {kInvenCodeLeftHand, 0, 0, -1, &inven_state.left_hand, obj_dude},
        {kInvenCodeArmor, 0, 0, -1, &inven_state.armor, obj_dude},
        {1000, 0, 1, kPidClub, nullptr, obj_dude},  // the newest stack shows first
        {1001, 0, 3, kPidRock, nullptr, obj_dude},
        {1002, 0, 1, kPidBag, nullptr, obj_dude},
        {1003, 0, 0, -1, nullptr, nullptr},
        {1000, 2, 1, kPidBag, nullptr, obj_dude},
        {1001, 2, 0, -1, nullptr, nullptr},
        {2000, 0, 0, -1, nullptr, nullptr},  // no right list
        {2300, 0, 1, kPidRifle, nullptr, table},
        {2301, 0, 0, -1, nullptr, nullptr},
        {2400, 0, 0, -1, nullptr, nullptr},
        {999, 0, 0, -1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        inven_state.left.levels[0].first = c.first;
        // The outputs start out non-null, so a case that expects null passes only if the call
        // clears them even when it finds nothing.
        Object* item = club;
        Object** slot = &item;
        Object* owner = club;
        EXPECT_EQ(inven_slot_item(c.code, &item, &slot, &owner), c.quantity);
        EXPECT_EQ(item == nullptr ? -1 : item->pid, c.item_pid);
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(owner, c.owner);
    }
    // Each output may be left out by a caller that wants just the quantity.
    EXPECT_EQ(inven_slot_item(1002, nullptr, nullptr, nullptr), 1);
    inven_state.left.levels[0].first = 0;
    (void)bag;
    close_screen();
    // The slot rifle and the table were never added to the player's inventory, so the test frees
    // them, after the screen has let go of them.
    obj_destroy(rifle_slot, nullptr);
    obj_destroy(table, nullptr);
}

// For the player the interface's current hand is the active one. Hand 0 is active here and the
// rifle goes to hand 1, the right, so the flag changes while fid and sequences stay as they were.
TEST_F(InvenTest, WieldingInTheInactiveHandMarksItAndLeavesTheArt) {
    anim_set_rotation_and_fid(obj_dude, 0, critter_fid(0, 0, 1));
    use_hand(0);
    Object* rifle = give(obj_dude, kPidRifle);
    ASSERT_EQ(inven_wield(obj_dude, rifle, 1), 0);
    EXPECT_EQ(inven_item_in_right_hand(obj_dude), rifle);
    EXPECT_EQ(obj_dude->fid, critter_fid(0, 0, 1)) << "the art stays unarmed";
    EXPECT_TRUE(steps().empty());
}

TEST_F(InvenTest, WieldingInTheActiveHandPutsTheShownWeaponAwayFirst) {
    Object* raider = on_map(0);
    Object* club = give(raider, kPidClub);
    // Arms the raider without registering steps, so the steps read below belong to the change from
    // club to rifle.
    ASSERT_EQ(inven_wield_anim(raider, club, 1, 0), 0);
    EXPECT_EQ(raider->fid, critter_fid(0, kClubCode, 1)) << "animate 0 sets the armed art at once";
    Object* rifle = give(raider, kPidRifle);
    ASSERT_EQ(inven_wield(raider, rifle, 1), 0);
    // The hand marks have already moved when the call returns, although the animation steps are
    // merely registered.
    EXPECT_EQ(inven_item_in_right_hand(raider), rifle);
    EXPECT_EQ(club->flags & (kObjectInLeftHand | kObjectInRightHand), 0u);
    // -1 stands for a step not found. Both are checked before the order, since a missing put-away
    // step at -1 would otherwise compare as earlier than the take-out.
    int put_away = -1;
    int take_out = -1;
    const std::vector<const AnimStep*> all = steps();
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i]->kind == kAnimStepAnimate && all[i]->animation == 39) put_away = int(i);
        if (all[i]->kind == kAnimStepTakeOutWeapon && all[i]->value == kRifleCode) take_out = int(i);
    }
    ASSERT_NE(put_away, -1);
    ASSERT_NE(take_out, -1);
    EXPECT_LT(put_away, take_out);
}

// The same inven_wield call that registers steps on a running map must change the fid directly
// here, as a paused map would not play them.
TEST_F(InvenTest, APausedMapSetsTheArtAtOnceAndEmptyHandsUnarmIt) {
    Object* raider = on_map(0);
    Object* rifle = give(raider, kPidRifle);
    map_pause_processing();
    ASSERT_EQ(inven_wield(raider, rifle, 1), 0);
    EXPECT_EQ(raider->fid, critter_fid(0, kRifleCode, 1));
    EXPECT_TRUE(steps().empty());
    // Unwielding the other hand only clears its marks.
    Object* rock = give(raider, kPidRock, kObjectInLeftHand);
    // Hand 0 is the left one. The raider's art follows the right hand, so the rifle stays drawn
    // until hand 1 is unwielded and the weapon code falls back to 0.
    ASSERT_EQ(inven_unwield(raider, 0), 0);
    EXPECT_EQ(rock->flags & kObjectInLeftHand, 0u);
    EXPECT_EQ(raider->fid, critter_fid(0, kRifleCode, 1));
    ASSERT_EQ(inven_unwield(raider, 1), 0);
    EXPECT_EQ(inven_item_in_right_hand(raider), nullptr);
    EXPECT_EQ(raider->fid, critter_fid(0, 0, 1));
    map_resume_processing();
}

// Two refusals are tried: a weapon with no art for its code, and a critter whose prototype cannot
// be found. Marks, light, art and sequences must all stay as before, so a caller can treat -1 as
// nothing done.
TEST_F(InvenTest, RefusedWieldsChangeNothing) {
    Object* raider = on_map(0);
    Object* flare = give(raider, kPidFlare, kObjectInRightHand);
    // give sets the hand flag without wielding, so the light the flare would have brought is put
    // on by hand.
    raider->light_radius = 8;
    raider->light_intensity = 0x10000;
    const int fid = raider->fid;

    g_ui_log.clear();
    Object* odd = give(raider, kPidOdd);
    EXPECT_EQ(inven_wield_anim(raider, odd, 1, 0), -1);
    EXPECT_TRUE(ui_logged("\ninven_wield failed!  ERROR ERROR ERROR!")) << g_ui_log;
    EXPECT_EQ(odd->flags & (kObjectInLeftHand | kObjectInRightHand), 0u);

    // Taking the flare out needs the critter's own light from its prototype;
    // without one the wield is refused before a mark moves.
    const int pid = raider->pid;
    // Points the raider at a pid without a prototype so that the light lookup fails. The real pid
    // goes back right after the call, before further code needs the prototype.
    raider->pid = kRulesPidFirst + 0x77;
    Object* rock = give(raider, kPidRock);
    EXPECT_EQ(inven_wield(raider, rock, 1), -1);
    raider->pid = pid;
    EXPECT_EQ(inven_item_in_right_hand(raider), flare);
    EXPECT_EQ(rock->flags & kObjectInRightHand, 0u);
    EXPECT_EQ(raider->light_radius, 8);
    EXPECT_EQ(raider->fid, fid);
    EXPECT_TRUE(steps().empty());
}

TEST_F(InvenTest, FlaresKeepTheLargerLightAndLeaveThePrototypesBehind) {
    for (int hand : {0, 1}) {
        SCOPED_TRACE(hand);
        Object* raider = on_map(0);
        // Radius and intensity are compared separately. The critter has 7 and 0x4000, the flare 5
        // and 0x10000, so the result mixes both: radius 7 from the critter and intensity 0x10000
        // from the flare.
        raider->light_radius = 7;
        raider->light_intensity = 0x4000;
        Object* flare = give(raider, kPidFlare);
        flare->light_radius = 5;
        flare->light_intensity = 0x10000;
        ASSERT_EQ(inven_wield_anim(raider, flare, hand, 0), 0);
        EXPECT_EQ(raider->light_radius, 7);
        EXPECT_EQ(raider->light_intensity, 0x10000);
        // An item other than a flare in the same hand drops the light to the prototype's 3 and
        // 0x8000, not to the 7 and 0x4000 the critter had before.
        Object* rock = give(raider, kPidRock);
        ASSERT_EQ(inven_wield_anim(raider, rock, hand, 0), 0);
        EXPECT_EQ(raider->light_radius, 3) << "the prototype's light";
        EXPECT_EQ(raider->light_intensity, 0x8000);
    }
    // Wielding what the hand holds keeps it there.
    Object* rock = inven_item_in_right_hand(obj_dude);
    EXPECT_EQ(rock, nullptr);
    rock = give(obj_dude, kPidRock);
    ASSERT_EQ(inven_wield_anim(obj_dude, rock, 1, 0), 0);
    // The second call meets the item already in that hand; clearing the old holder's mark must not
    // leave the hand empty.
    ASSERT_EQ(inven_wield_anim(obj_dude, rock, 1, 0), 0);
    EXPECT_EQ(inven_item_in_right_hand(obj_dude), rock);
}

TEST_F(InvenTest, ArmourValuesGoOnOtherCrittersAtOnceAndOnThePlayerByTheCaller) {
    Object* raider = on_map(1);
    Object* vest = give(raider, kPidVest);
    ASSERT_EQ(inven_wield(raider, vest, 1), 0);
    EXPECT_EQ(inven_item_worn(raider), vest);
    EXPECT_EQ(stat_bonus_value(raider, kStatArmorClass), 5);
    // Resistance and threshold are runs of seven stats in damage type order, so base stat plus
    // type picks the entry: type 6 gives 7 and 70.
    for (int type = 0; type < 7; type++) {
        EXPECT_EQ(stat_bonus_value(raider, kStatDamageResistance + type), type + 1);
        EXPECT_EQ(stat_bonus_value(raider, kStatDamageThreshold + type), 10 * (type + 1));
    }
    EXPECT_EQ(stat_bonus_value(raider, kStatMeleeDamage), 0) << "not a party member: no perk";
    Object* second = give(raider, kPidStrange);
    // The hand argument makes no difference to armour: the vest went on with 1 and this one goes
    // on with 0.
    ASSERT_EQ(inven_wield(raider, second, 0), 0);
    EXPECT_EQ(vest->flags & kObjectWorn, 0u);
    // Armour class goes 0 + 5 - 5 + 1 = 1; adding without taking the vest off would leave 6.
    EXPECT_EQ(stat_bonus_value(raider, kStatArmorClass), 1) << "the old armour's values come off";
    EXPECT_EQ(stat_bonus_value(raider, kStatDamageResistance + 6), 0);

    const int ac = stat_bonus_value(obj_dude, kStatArmorClass);
    anim_set_rotation_and_fid(obj_dude, 0, critter_fid(0, 0, 1));
    Object* worn = give(obj_dude, kPidVest);
    ASSERT_EQ(inven_wield(obj_dude, worn, 1), 0);
    // For the player inven_wield sets the worn mark alone. The caller has to move the values, or
    // the armour is worn without effect.
    EXPECT_EQ(stat_bonus_value(obj_dude, kStatArmorClass), ac);
    EXPECT_EQ(inven_item_worn(obj_dude), worn);
}

TEST_F(InvenTest, APartyMemberGainsTheArmoursPerkEffect) {
    Object* member = companion();
    // The companion may have a bonus of its own, so the perk's + 2 is measured from this value.
    const int melee = stat_bonus_value(member, kStatMeleeDamage);
    Object* vest = give(member, kPidVest);
    ASSERT_EQ(inven_wield(member, vest, 1), 0);
    EXPECT_EQ(stat_bonus_value(member, kStatMeleeDamage), melee + 2);
    // The second argument is the armour coming off and the third the one going on, with null for
    // none. Taking the vest off must undo the perk effect as well as the values.
    inven_apply_armor_stats(member, vest, nullptr);
    EXPECT_EQ(stat_bonus_value(member, kStatMeleeDamage), melee);
    EXPECT_EQ(stat_bonus_value(member, kStatArmorClass), 0);
}

TEST_F(InvenTest, ThePictureFollowsArmourHandAndOwner) {
    Object* rifle = make(kPidRifle);
    Object* vest = make(kPidVest);
    Object* strange = make(kPidStrange);
    // The weapon code of the picture comes from the slot of the active hand. With hand 1 it is the
    // rifle's 8; switching to hand 0 finds the empty left slot and gives 0.
    use_hand(1);
    open_screen(obj_dude, rifle, nullptr, nullptr);
    EXPECT_EQ(inven_update_displayed_fid(), art_id(kArtTypeCritters, art_default_critter, 0, kRifleCode, 0));
    use_hand(0);
    EXPECT_EQ(inven_update_displayed_fid(), art_id(kArtTypeCritters, art_default_critter, 0, 0, 0));
    inven_state.armor = vest;
    EXPECT_EQ(inven_update_displayed_fid(), art_id(kArtTypeCritters, 0, 0, 0, 0));
    // A female wearer of armour without female art, and armour naming art
    // the list lacks, fall back to the default critter.
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    // Changes the player's prototype itself, which the picture reads for gender. It is put back
    // before the next armour, so that the missing list entry is the sole cause of that fallback.
    proto->critter.data.base_stats[kStatGender] = 1;
    EXPECT_EQ(inven_update_displayed_fid(), art_id(kArtTypeCritters, art_default_critter, 0, 0, 0));
    proto->critter.data.base_stats[kStatGender] = 0;
    inven_state.armor = strange;
    EXPECT_EQ(inven_update_displayed_fid(), art_id(kArtTypeCritters, art_default_critter, 0, 0, 0));
    // The picture's fid is kept in inven_state as well as returned.
    EXPECT_EQ(inven_state.displayed_fid, art_id(kArtTypeCritters, art_default_critter, 0, 0, 0));

    Object* bag = make(kPidBag);
    open_screen(bag, nullptr, nullptr, nullptr);
    EXPECT_EQ(inven_update_displayed_fid(), bag->fid) << "a non-critter owner shows its own art";
    close_screen();

    // The player's light in the screens: the item's only when above 4.
    Object* flare = make(kPidFlare);
    flare->light_radius = 8;
    inven_update_light(flare);
    EXPECT_EQ(obj_dude->light_radius, 8);
    EXPECT_EQ(obj_dude->light_intensity, 0x10000);
    // 3 is below the floor, so the player's radius becomes 4, the same as with no item at all.
    flare->light_radius = 3;
    inven_update_light(flare);
    EXPECT_EQ(obj_dude->light_radius, 4);
    inven_update_light(nullptr);
    EXPECT_EQ(obj_dude->light_radius, 4);
    for (Object* obj : {rifle, vest, strange, bag, flare}) obj_destroy(obj, nullptr);
}

TEST_F(InvenTest, ArmourOnThePlayerWithAnIndexOutsideTheListShowsArtOne) {
    // Art index 1 needs a second critter entry; the wear only picks the index.
    anim_set_rotation_and_fid(obj_dude, 0, critter_fid(0, 0, 1));
    Object* strange = give(obj_dude, kPidStrange);
    // Wearing differs from the screen's picture: index 40 is outside the list of 1, and the
    // player's fid then gets index 1 where the picture falls back to the default critter. Animate
    // 0 makes the fid change at once.
    ASSERT_EQ(inven_wield_anim(obj_dude, strange, 0, 0), 0);
    // The low 12 bits of a fid hold the index into the art list.
    EXPECT_EQ(obj_dude->fid & 0xFFF, 1);
}

}  // namespace
