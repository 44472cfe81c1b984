/*
 * Exercises the art manager end to end: list files and picture files are written under the current
 * directory, the manager is started on them, and its answers are compared with values worked out
 * by hand. Control runs in a fixed order, with files and settings first, then art_init through
 * start(), then queries and locks, then art_exit. The fixture loads the configuration before each
 * test and compares allocator block counts around it, so a leak anywhere fails that test. Pictures
 * are mostly one solid colour, which lets a single pixel tell which file was loaded.
 */
#include "game/art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"

namespace {

// Packs an art id by plain shifts, with no masking, so the caller keeps each value within its
// field: 12 bits of index, 4 of weapon, 8 of animation, 4 of type. The rotation is stored plus
// one, so that 0 can mean that the id names no rotation. For example rotation 2 is passed as 3.
int fid(int type, int index, int animation = 0, int weapon = 0, int rotation_plus_one = 0) {
    return (rotation_plus_one << 28) | (type << 24) | (animation << 16) | (weapon << 12) | index;
}

// Critters 0-3 are the four the manager looks for; 4 shares 0's animations.
ArtLstTree sample_tree() {
    // Entry positions matter, since the tests address entries by index. The critter numbers are
    // the alias index and then the run value; the head numbers are the good, neutral and bad
    // fidget counts.
    ArtLstTree tree;
    tree.entries[kArtTypeItems] = {"apple.frm", "pear.frm", "plum.frm"};
    tree.entries[kArtTypeTiles] = {"floor.frm", "grid001.frm"};
    tree.entries[kArtTypeInterface] = {"button.frm"};
    tree.critters = {{"hmjmps"}, {"hfjmps", 0}, {"hmwarr", 2, 1}, {"hfprim", 3, 0}, {"wolf", 0, 1}};
    tree.heads = {{"elder", 2, 1, 3}, {"guard", 0, 4, 0}};
    return tree;
}

// Brackets each test with a loaded configuration and a block count. The manager itself is not
// started here, because the tests first have to write their files and settings.
class ArtTest : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        // Counted before the configuration is loaded, so TearDown can demand that everything
        // allocated since has been given back.
        blocks_before = allocator_blocks_in_use();
        char name[] = "dunmarl2";
        char* argv[] = {name};
        ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
        // A second baseline that includes the configuration's own blocks. A failed art_init has to
        // come back to this number while the configuration is still loaded.
        blocks_with_config = allocator_blocks_in_use();
    }
    void TearDown() override {
        // Runs even when the test never started the manager or has already stopped it, so art_exit
        // has to tolerate both.
        art_exit();
        gameconfig_exit(0);
        // Compared only after both exits, since the configuration's blocks were not part of the
        // first count.
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << "blocks left behind";
        debug_capture_stop();
    }

    // The ASSERT macros return from the function they stand in, which is why these helpers return
    // void. A failure here marks the test as failed but does not stop the test body that called
    // the helper.
    void write_tree(const ArtLstTree& tree = sample_tree()) {
        ASSERT_EQ(artlst_write_tree(".", tree), 0);
    }

    void write_frm(int type, const std::string& file, const FrmDesc& desc) {
        // An empty file name yields the folder itself, which is created first so that the write
        // has somewhere to go.
        make_host_dirs(artlst_path(".", type, ""));
        ASSERT_EQ(frmfile_write_file(artlst_path(".", type, file), desc), 0) << file;
    }

    void write_solid(int type, const std::string& file, int width, int height, uint8_t colour) {
        write_frm(type, file, frmfile_single(frmfile_solid_frame(width, height, colour)));
    }

    // Prints the captured debug output on failure, as the manager reports there which step of the
    // start went wrong.
    void start() { ASSERT_EQ(art_init(), 0) << debug_captured(); }

    std::string name_of(int id) {
        // A null name is turned into text because building a std::string from a null pointer is
        // undefined.
        const char* name = art_get_name(id);
        return name != nullptr ? name : "<none>";
    }

    // The colour of frame 0's first pixel, -1 when the art does not lock.
    int colour_of(int id) {
        CacheEntry* handle = nullptr;
        unsigned char* pixels = art_lock_frame_data(id, 0, 0, &handle);
        if (pixels == nullptr) return -1;
        int colour = pixels[0];
        // The pixel is copied out before this, as the pixels are only lent while the lock is held.
        // Unlocking also leaves the cache free to evict the art later.
        EXPECT_EQ(art_unlock(handle), 0);
        return colour;
    }

    int blocks_before = 0;
    int blocks_with_config = 0;
};

// Written by hand: CR LF line ends, tabs, comments, names longer than 12
// characters, and critter lines with no, one and two commas.
const char kCritterList[] =
    "hmjmps\r\n"
    "hfjmps,2\r\n"
    "hmwarr ; the default critter\r\n"
    "hfprim,0,1\r\n"
    "troll_of_the_hills,3,0\r\n"
    "dog\t,1,1\r\n"
    "bat, 99999999999999,7\r\n"
    "rat,9,1\r\n";
// The numbers are the good, neutral and bad fidget counts. The last line has none and must read as
// three zeros.
const char kHeadList[] =
    "elder_of_the_village,2,3,4\r\n"
    "frog\t,1,0,5   ; shy\r\n"
    "plain\r\n";

TEST_F(ArtTest, HandWrittenListsGiveNamesAliasesRunFlagsAndFidgets) {
    // Supplies the lists of the other types, which the start needs as well; the two lists under
    // test are then overwritten.
    write_tree();
    write_host_file("art/critters/critters.lst", std::string(kCritterList));
    write_host_file("art/heads/heads.lst", std::string(kHeadList));
    start();

    ASSERT_EQ(art_type_count(kArtTypeCritters), 8);
    char base[kArtNameSize];
    const char* names[] = {"hmjmps",       "hfjmps", "hmwarr", "hfprim",
                           "troll_of_the", "dog",    "bat",    "rat"};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(art_get_base_name(kArtTypeCritters, i, base), 0);
        EXPECT_STREQ(base, names[i]);
    }
    // There are eight critters, 0 to 7, so 8 is the first index past the end.
    EXPECT_EQ(art_get_base_name(kArtTypeCritters, 8, base), -1);
    EXPECT_EQ(art_get_base_name(11, 0, base), -1);

    // These indices are found by looking for known names in the lists, so they follow the line
    // order of the critter and tile lists.
    EXPECT_EQ(art_critter_hmjmps, 0);
    EXPECT_EQ(art_critter_hfjmps, 1);
    EXPECT_EQ(art_default_critter, 2);
    EXPECT_EQ(art_critter_hfprim, 3);
    EXPECT_EQ(art_grid_tile, 1);

    // A line without a comma takes the default critter's animations and runs.
    const int aliases[] = {2, 2, 2, 0, 3, 1, -1, -1};
    // Position by position with the critter list: "hfjmps,2" has an alias but no second comma, so
    // it does not run, while "bat" keeps its 7 as written. The aliases of "bat" (too large for an
    // int) and "rat" (9 in a list of eight) both become -1.
    const int runs[] = {1, 0, 1, 1, 0, 1, 7, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(art_alias_num(i), aliases[i]) << i;
        EXPECT_EQ(art_critter_fid_should_run(fid(kArtTypeCritters, i)), runs[i]) << i;
    }
    EXPECT_EQ(art_alias_num(8), -1);
    EXPECT_EQ(art_alias_num(-1), -1);
    // A critter past the end and an id of another type both count as not running.
    EXPECT_EQ(art_critter_fid_should_run(fid(kArtTypeCritters, 8)), 0);
    EXPECT_EQ(art_critter_fid_should_run(fid(kArtTypeItems, 0)), 0);

    ASSERT_EQ(art_type_count(kArtTypeHeads), 3);
    ASSERT_EQ(art_get_base_name(kArtTypeHeads, 0, base), 0);
    EXPECT_STREQ(base, "elder_of_the");
    struct Fidgets {
        int index, good, neutral, bad;
    } fidgets[] = {{0, 2, 3, 4}, {1, 1, 0, 5}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    // Animations 1, 4 and 7 ask for the good, neutral and bad counts, and animation 2 stands for
    // those that have none. Index 3 is past the last head and must give zeros.
    for (const Fidgets& f : fidgets) {
        EXPECT_EQ(art_head_fidget_count(fid(kArtTypeHeads, f.index, 1)), f.good) << f.index;
        EXPECT_EQ(art_head_fidget_count(fid(kArtTypeHeads, f.index, 4)), f.neutral) << f.index;
        EXPECT_EQ(art_head_fidget_count(fid(kArtTypeHeads, f.index, 7)), f.bad) << f.index;
        EXPECT_EQ(art_head_fidget_count(fid(kArtTypeHeads, f.index, 2)), 0) << f.index;
    }
    EXPECT_EQ(art_head_fidget_count(fid(kArtTypeCritters, 0, 1)), 0);
}

TEST_F(ArtTest, CritterLettersFollowTheAnimationAndWeapon) {
    struct Case {
        int animation, weapon;
        const char* letters;  // nullptr: none
    } cases[] = {
        {0, 0, "aa"},     {1, 3, "fb"},     {0, 5, "ha"},     {2, 0, "ac"},     {12, 7, "am"},
        {13, 0, "an"},    {13, 2, "ee"},    {14, 1, "ao"},    {17, 0, "ar"},    {18, 1, "dm"},
        {18, 4, "gm"},    {18, 0, "as"},    {18, 2, "as"},    {19, 0, "at"},    {20, 0, "ba"},
        {35, 6, "bp"},    {36, 0, "ch"},    {37, 9, "cj"},    {38, 0, nullptr}, {38, 1, "dc"},
        {47, 10, "ml"},   {48, 0, "ra"},    {63, 2, "rp"},    {64, 0, "na"},    {65, 0, "rr"},
        {0, 11, nullptr}, {0, -1, nullptr}, {-1, 0, nullptr},
        // The letter is the low byte of 'a' + a - 48, with no overflow on the way.
        {INT32_MAX, 0, "r0"},
    };
    for (const Case& c : cases) {
        char l1 = '?', l2 = '?';
        int result = art_get_code(c.animation, c.weapon, &l1, &l2);
        SCOPED_TRACE(std::to_string(c.animation) + " with weapon " + std::to_string(c.weapon));
        if (c.letters == nullptr) {
            EXPECT_EQ(result, -1);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(std::string({l1, l2}), c.letters);
        }
    }
}

// The expected names use backslashes whatever the host. The rotation field picks the extension, so
// 3 gives ".fr2" and 0 gives ".frm". For heads the weapon field becomes a digit after some letter
// pairs, as in "gf2", but not after "gv"; items ignore both animation and weapon.
TEST_F(ArtTest, ArtIdsNameTheirFiles) {
    write_tree();
    start();
    struct Case {
        int id;
        const char* name;
    } cases[] = {
        {fid(kArtTypeCritters, 2), "art\\critters\\hmwarraa.frm"},
        {fid(kArtTypeCritters, 2, 18, 4), "art\\critters\\hmwarrgm.frm"},
        {fid(kArtTypeCritters, 2, 21, 0, 3), "art\\critters\\hmwarrbb.fr2"},
        {fid(kArtTypeCritters, 2, 21, 0, 1), "art\\critters\\hmwarrbb.fr0"},
        {fid(kArtTypeCritters, 2, 38, 0), "<none>"},
        {fid(kArtTypeCritters, 5), "<none>"},
        {fid(kArtTypeHeads, 0, 1, 2), "art\\heads\\eldergf2.frm"},
        {fid(kArtTypeHeads, 1, 0, 2), "art\\heads\\guardgv.frm"},
        {fid(kArtTypeHeads, 1, 11), "art\\heads\\guardbp.frm"},
        {fid(kArtTypeHeads, 1, 12), "<none>"},
        {fid(kArtTypeHeads, 1, 255), "<none>"},
        {fid(kArtTypeTiles, 1), "art\\tiles\\grid001.frm"},
        {fid(kArtTypeItems, 2, 7, 3), "art\\items\\plum.frm"},
        {fid(kArtTypeItems, 3), "<none>"},
        {fid(kArtTypeSkilldex, 0), "<none>"},
        {fid(11, 0), "<none>"},
        {-1, "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_of(c.id), c.name) << std::hex << c.id;
    EXPECT_STREQ(art_get_type_name(kArtTypeItems), "items");
    EXPECT_STREQ(art_get_type_name(kArtTypeSkilldex), "skilldex");
    EXPECT_EQ(art_get_type_name(11), nullptr);
    EXPECT_EQ(art_get_type_name(-1), nullptr);
    EXPECT_EQ(art_type_count(11), 0);
}

TEST_F(ArtTest, AliasAnimationsUseTheAliasedCrittersFiles) {
    write_tree();
    start();
    for (int animation = 0; animation < 70; ++animation) {
        // Written out as a list of its own, so the loop also proves that the other animations
        // below 70 are left alone.
        bool aliased = animation == 27 || animation == 29 || animation == 30 || animation == 33 ||
                       animation == 55 || animation == 57 || animation == 58 || animation == 64;
        int id = fid(kArtTypeCritters, 4, animation, 0, 2);  // wolf, alias 0
        int redirected = art_alias_fid(id);
        SCOPED_TRACE(animation);
        if (aliased) {
            // Only the index changes, from 4 to 0; animation and rotation are carried over.
            EXPECT_EQ(redirected, fid(kArtTypeCritters, 0, animation, 0, 2));
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. It shows that art_get_name applies the alias by itself.
            EXPECT_EQ(name_of(id).rfind("art\\critters\\hmjmps", 0), 0u) << name_of(id);
        } else {
            EXPECT_EQ(redirected, -1);
        }
    }
    // Only critters are redirected, and only to an entry of the list.
    EXPECT_EQ(art_alias_fid(fid(kArtTypeItems, 0, 27)), -1);
    EXPECT_EQ(art_alias_fid(fid(kArtTypeCritters, 5, 27)), -1);
    // 0xFFF is the largest index that the 12-bit field can hold.
    EXPECT_EQ(art_alias_fid(fid(kArtTypeCritters, 0xFFF, 27)), -1);
}

TEST_F(ArtTest, BadAliasesInTheListRedirectNowhere) {
    write_tree();
    write_host_file("art/critters/critters.lst",
                    std::string("hmwarr,-4\nzombie,4\nwisp,3\nghost,0\n"));
    // With four lines the valid aliases are 0 to 3. That makes 4 the first bad value and 3 the
    // last good one, and -4 covers the negative side.
    start();
    EXPECT_EQ(art_alias_fid(fid(kArtTypeCritters, 0, 27)), -1);
    EXPECT_EQ(art_alias_fid(fid(kArtTypeCritters, 1, 27)), -1);
    EXPECT_EQ(art_alias_fid(fid(kArtTypeCritters, 2, 27)), fid(kArtTypeCritters, 3, 27));
    // Without a usable alias the critter falls back on its own file, here animation 27 with the
    // letters "bh".
    EXPECT_EQ(name_of(fid(kArtTypeCritters, 1, 27)), "art\\critters\\zombiebh.frm");
}

TEST_F(ArtTest, ArtIdTakesTheRotationsOwnFileThenRotation0sThenNone) {
    write_tree();
    start();
    // The id without a rotation, which is also the answer when neither rotation file exists.
    int base = fid(kArtTypeCritters, 2, 21);
    struct Case {
        std::vector<std::string> files;
        int rotation_plus_one;
        int expected;
    } cases[] = {
        {{"hmwarrbb.fr2", "hmwarrbb.fr0"}, 3, base | (3 << 28)},
        {{"hmwarrbb.fr0"}, 3, base | (1 << 28)},
        {{"hmwarrbb.frm"}, 3, base},
        {{}, 3, base},
        {{"hmwarrbb.fr0"}, 1, base | (1 << 28)},
        {{"hmwarrbb.fr0", "hmwarrbb.frm"}, 0, base},
    };
    for (const Case& c : cases) {
        for (const char* f : {"hmwarrbb.fr0", "hmwarrbb.fr2", "hmwarrbb.frm"}) {
            // Files left by the previous case would change the answer. The manager is not
            // restarted between cases, so art_id has to look at the disk on each call.
            plat_remove(artlst_path(".", kArtTypeCritters, f).c_str());
        }
        for (const std::string& f : c.files) write_solid(kArtTypeCritters, f, 1, 1, 1);
        EXPECT_EQ(art_id(kArtTypeCritters, 2, 21, 0, c.rotation_plus_one), c.expected)
            << c.files.size() << " files, rotation " << c.rotation_plus_one;
    }
    // Animation 33, animations outside 20-35 and other types never carry a rotation.
    for (const char* f : {"hmwarrbn.fr2", "hmwarrba.fr2", "hmwarrat.fr2"}) {
        // These files exist on purpose: a rotation missing from the result then comes from the
        // rule and not from an absent file. Animation 20 is the counterexample that keeps its
        // rotation.
        write_solid(kArtTypeCritters, f, 1, 1, 1);
    }
    EXPECT_EQ(art_id(kArtTypeCritters, 2, 33, 0, 3), fid(kArtTypeCritters, 2, 33));
    EXPECT_EQ(art_id(kArtTypeCritters, 2, 20, 0, 3), fid(kArtTypeCritters, 2, 20, 0, 3));
    EXPECT_EQ(art_id(kArtTypeCritters, 2, 19, 0, 3), fid(kArtTypeCritters, 2, 19));
    EXPECT_EQ(art_id(kArtTypeItems, 1, 21, 0, 3), fid(kArtTypeItems, 1, 21));
    // Oversized values are cut to their fields and do not spill into the neighbours: 0x1234
    // becomes 0x234, 0x123 becomes 0x23 and 0x45 becomes 5.
    EXPECT_EQ(art_id(kArtTypeItems, 0x1234, 0x123, 0x45, 2), fid(kArtTypeItems, 0x234, 0x23, 5));
}

TEST_F(ArtTest, LockingLendsTheFrmUntilUnlocked) {
    write_tree();
    FrmDesc two;
    two.fps = 12;
    // The two frames differ in size and colour, so the 4 by 3 checked below can only be frame 0.
    two.rotations[0] = {frmfile_solid_frame(4, 3, 5), frmfile_solid_frame(2, 6, 9)};
    write_frm(kArtTypeItems, "apple.frm", two);
    start();
    EXPECT_EQ(art_exists(fid(kArtTypeItems, 0)), 1);
    EXPECT_EQ(art_fid_exists(fid(kArtTypeItems, 1)), 0);

    CacheEntry* a = nullptr;
    CacheEntry* b = nullptr;
    Art* art = art_lock(fid(kArtTypeItems, 0), &a);
    ASSERT_NE(art, nullptr);
    // A second lock shares the loaded art and its cache entry, but counts separately. Two unlocks
    // are therefore needed, a third fails, and art_discard refuses while a lock is held.
    EXPECT_EQ(art_lock(fid(kArtTypeItems, 0), &b), art);
    EXPECT_EQ(a, b);
    EXPECT_EQ(art_frame_fps(art), 12);
    EXPECT_EQ(art_discard(fid(kArtTypeItems, 0)), -1);
    EXPECT_EQ(art_unlock(a), 0);
    EXPECT_EQ(art_unlock(b), 0);
    EXPECT_EQ(art_unlock(b), -1);

    // Frame 5 is not there: NULL, but the art is locked all the same.
    CacheEntry* handle = nullptr;
    // The caller must unlock even after this null result; the handle, not the pixel pointer, tells
    // whether a lock is held.
    EXPECT_EQ(art_lock_frame_data(fid(kArtTypeItems, 0), 5, 0, &handle), nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(art_unlock(handle), 0);
    int w = 0, h = 0;
    unsigned char* pixels = art_lock_frame_data_and_size(fid(kArtTypeItems, 0), &handle, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // The last of the 4 * 3 = 12 pixels, so the whole frame is known to have been loaded.
    EXPECT_EQ(pixels[11], 5);
    EXPECT_EQ(art_unlock(handle), 0);
    EXPECT_EQ(art_discard(fid(kArtTypeItems, 0)), 0);
    // The art has left the cache by now, so there is nothing to discard.
    EXPECT_EQ(art_discard(fid(kArtTypeItems, 0)), -1);

    // Art ids without a name or a file lock as NULL.
    for (int id : {fid(kArtTypeItems, 1), fid(kArtTypeItems, 3), fid(11, 0), -1,
                   fid(kArtTypeHeads, 0, 12)}) {
        // Any non-null value will do here. It is never followed, and shows that a failed lock
        // clears the handle instead of leaving the old one.
        handle = reinterpret_cast<CacheEntry*>(&w);
        EXPECT_EQ(art_lock(id, &handle), nullptr) << std::hex << id;
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(art_lock_frame_data_and_size(id, &handle, &w, &h), nullptr);
        EXPECT_EQ(w, 0);
    }
    EXPECT_EQ(art_flush(), 0);
}

TEST_F(ArtTest, TheLanguageFolderIsTriedFirstAndFallsBackSilently) {
    write_tree();
    write_solid(kArtTypeItems, "apple.frm", 2, 2, 10);
    write_solid(kArtTypeItems, "pear.frm", 2, 2, 20);
    make_host_dirs("art/german/items");
    make_host_dirs("art/english/items");
    // A translated file larger than the untranslated one: the block must fit it.
    ASSERT_EQ(frmfile_write_file("art/german/items/apple.frm",
                                 frmfile_single(frmfile_solid_frame(9, 9, 11))),
              0);
    ASSERT_EQ(frmfile_write_file("art/english/items/pear.frm",
                                 frmfile_single(frmfile_solid_frame(2, 2, 21))),
              0);
    // The language is matched without regard to case. English goes straight to the plain folder,
    // so the 21 in art/english must never appear, and a name of 300 characters has to fall back
    // without harm.
    struct Case {
        std::string language;
        int apple;
        int pear;
    } cases[] = {
        {"german", 11, 20},
        {"GERMAN", 11, 20},
        {"english", 10, 20},
        {"English", 10, 20},
        {std::string(300, 'g'), 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.substr(0, 20));
        ASSERT_EQ(config_set_string(&game_config, "system", "language", c.language.c_str()), 1);
        start();
        // Cleared after the start, so that only output from the two locks is checked: falling back
        // must not print anything.
        debug_captured().clear();
        EXPECT_EQ(colour_of(fid(kArtTypeItems, 0)), c.apple);
        EXPECT_EQ(colour_of(fid(kArtTypeItems, 1)), c.pear);
        EXPECT_EQ(debug_captured(), "");
        // Stopping here makes the next case begin with an empty cache and the new language
        // setting.
        art_exit();
    }
}

TEST_F(ArtTest, EveryFailedStartLeavesNothingBehind) {
    write_tree();
    for (int type = 0; type < kArtTypeCount; ++type) {
        SCOPED_TRACE(art_get_type_name(type));
        std::string list = artlst_path(".", type, std::string(artlst_folder(type)) + ".lst");
        // One list at a time is moved away and later put back, so each type's missing list is
        // shown to stop the start on its own.
        ASSERT_EQ(plat_rename(list.c_str(), "aside.lst"), 0);
        debug_captured().clear();
        EXPECT_EQ(art_init(), -1);
        EXPECT_EQ(debug_captured(), "art_read_lst failed in art_init\n");
        // Checked before art_exit, because the failed art_init must free its own partial work. The
        // art_exit that follows has to be harmless after a failure.
        EXPECT_EQ(allocator_blocks_in_use(), blocks_with_config);
        art_exit();
        ASSERT_EQ(plat_rename("aside.lst", list.c_str()), 0);
    }

    // The size is in megabytes: 2048 of them are 2147483648 bytes, one more than a signed 32-bit
    // integer can hold.
    for (const char* size : {"0", "-3", "2048", "99999999"}) {
        ASSERT_EQ(config_set_string(&game_config, "system", "art_cache_size", size), 1);
        debug_captured().clear();
        EXPECT_EQ(art_init(), -1) << size;
        EXPECT_EQ(debug_captured(), "cache_init failed in art_init\n") << size;
        EXPECT_EQ(allocator_blocks_in_use(), blocks_with_config) << size;
    }
    ASSERT_EQ(config_set_string(&game_config, "system", "art_cache_size", "1"), 1);

    // The allocator failing at each of the start's requests in turn.
    int failed = 0;
    for (int succeed = 0;; ++succeed) {
        // Lets the given number of requests succeed and then fails one. The hook is switched off
        // again straight after art_init, so that the checks run with a working heap.
        plat_test_fail_heap(succeed, 1);
        int result = art_init();
        plat_test_fail_heap(0, 0);
        // Success means that the failing request lies beyond the last one the start makes, so each
        // has been tried. The manager is left running and is stopped after the loop.
        if (result == 0) break;
        ++failed;
        ASSERT_EQ(allocator_blocks_in_use(), blocks_with_config) << "failing request " << succeed;
        art_exit();
        // Ends the loop if the start never succeeds.
        ASSERT_LT(succeed, 1000);
    }
    // Guards against a hook that fails nothing, which would let the loop pass without testing
    // anything.
    EXPECT_GT(failed, 10);
    // The output was not cleared inside the loop, so the messages of all the failed starts can be
    // searched together.
    EXPECT_NE(debug_captured().find("Out of memory for anon_alias in art_init\n"),
              std::string::npos);
    EXPECT_NE(debug_captured().find("Out of memory for artCritterFidShouldRunData in art_init\n"),
              std::string::npos);
    EXPECT_NE(debug_captured().find("Out of memory for head_info in art_init\n"),
              std::string::npos);
    art_exit();
    // The second call finds the manager already stopped and must do nothing.
    art_exit();
}

TEST_F(ArtTest, HiddenFlagsToggleAndStartCleared) {
    write_tree();
    start();
    EXPECT_EQ(art_is_hidden(kArtTypeWalls), 0);
    // The return value is the new state, so the first toggle gives 1. An unknown type gives 0,
    // both here and when asked whether it is hidden.
    EXPECT_EQ(art_toggle_hidden(kArtTypeWalls), 1);
    EXPECT_EQ(art_is_hidden(kArtTypeWalls), 1);
    EXPECT_EQ(art_is_hidden(kArtTypeScenery), 0);
    EXPECT_EQ(art_toggle_hidden(11), 0);
    EXPECT_EQ(art_is_hidden(-1), 0);
    art_exit();
    start();
    EXPECT_EQ(art_is_hidden(kArtTypeWalls), 0);
}

TEST_F(ArtTest, DrawScaledToFitCentresAndShrinksKeepingProportions) {
    write_tree();
    FrmFrameDesc small = frmfile_solid_frame(4, 2, 7);
    small.pixels[0] = 0;  // transparent
    write_frm(kArtTypeItems, "apple.frm", frmfile_single(small));
    write_solid(kArtTypeItems, "pear.frm", 2, 12, 7);  // tall
    write_solid(kArtTypeItems, "plum.frm", 16, 2, 7);  // wide
    start();
    const int kPitch = 10;
    struct Case {
        int index;
        std::vector<std::string> rows;  // 8 x 6 box at (1, 1) of a 10 x 8 buffer
    } cases[] = {
        {0, {"........", "........", "...777..", "..7777..", "........", "........"}},
        {1, {"...7....", "...7....", "...7....", "...7....", "...7....", "...7...."}},
        {2, {"........", "........", "77777777", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        // Filled with 1, a colour the art does not use, so skipped transparent pixels and writes
        // outside the box both show up.
        std::vector<unsigned char> buffer(size_t(kPitch) * 8, 1);
        EXPECT_EQ(art_draw_scaled_to_fit(fid(kArtTypeItems, c.index), &buffer[size_t(kPitch) + 1],
                                         8, 6, kPitch),
                  0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < kPitch; ++x) {
                bool inside = x >= 1 && x <= 8 && y >= 1 && y <= 6;
                int want = inside && c.rows[size_t(y - 1)][size_t(x - 1)] == '7' ? 7 : 1;
                EXPECT_EQ(buffer[size_t(y * kPitch + x)], want)
                    << "art " << c.index << " at " << x << "," << y;
            }
        }
    }
    std::vector<unsigned char> buffer(80, 1);
    EXPECT_EQ(art_draw_scaled_to_fit(-1, buffer.data(), 8, 6, kPitch), -1);
    // An item index past the list reports success but draws nothing, unlike the id -1 above. The
    // buffer must be unchanged after both calls.
    EXPECT_EQ(art_draw_scaled_to_fit(fid(kArtTypeItems, 3), buffer.data(), 8, 6, kPitch), 0);
    EXPECT_EQ(buffer, std::vector<unsigned char>(80, 1));
}

TEST_F(ArtTest, TheCacheEvictsArtWithinItsBudget) {
    ArtLstTree tree = sample_tree();
    tree.entries[kArtTypeBackground] = {"one.frm", "two.frm", "three.frm"};
    write_tree(tree);
    // Three backgrounds of 400000 bytes each in a cache of one megabyte.
    write_solid(kArtTypeBackground, "one.frm", 800, 500, 1);
    write_solid(kArtTypeBackground, "two.frm", 800, 500, 2);
    write_solid(kArtTypeBackground, "three.frm", 800, 500, 3);
    ASSERT_EQ(config_set_string(&game_config, "system", "art_cache_size", "1"), 1);
    start();
    // Two pictures fit in 1048576 bytes but three need 1200000, so going round the three keeps
    // forcing evictions and reloads. The colours prove that the right picture comes back each
    // time. It relies on colour_of releasing its lock before the next picture is asked for.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(colour_of(fid(kArtTypeBackground, i)), i + 1);
    }
    EXPECT_EQ(debug_captured().find("Error"), std::string::npos) << debug_captured();
}

}  // namespace
