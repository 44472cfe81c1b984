/*
 * Checks that an ArtLstTree becomes the right list text for each art type, and that the tree
 * written to disk holds the same text under the folder artlst_folder gives.
 */
#include "tools/lib/artlst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

TEST(ArtLst, ListsCarryTheCritterColumnsAndHeadCounts) {
    ArtLstTree tree;
    tree.entries[0] = {"apple.frm", "pear.frm"};
    // Columns left unset are not written: the name alone gives hmwarr, while an explicit 0 gives
    // wolf,0.
    tree.critters = {{"hmwarr"}, {"wolf", 0}, {"rat", 3, 1}};
    tree.heads = {{"elder", 2, 0, 5}};
    EXPECT_EQ(artlst_text(tree, 0), "apple.frm\npear.frm\n");
    EXPECT_EQ(artlst_text(tree, kArtLstCritters), "hmwarr\nwolf,0\nrat,3,1\n");
    EXPECT_EQ(artlst_text(tree, kArtLstHeads), "elder,2,0,5\n");
    EXPECT_EQ(artlst_text(tree, 4), "");
    EXPECT_EQ(artlst_text(tree, 11), "");

    ASSERT_EQ(artlst_write_tree("game", tree), 0);
    const char* lists[] = {"items",    "critters", "scenery", "walls",    "tiles",   "misc",
                           "intrface", "inven",    "heads",   "backgrnd", "skilldex"};
    for (int type = 0; type < kArtLstTypes; ++type) {
        EXPECT_STREQ(artlst_folder(type), lists[type]);
        std::string path = test_dir() + "/game/art/" + lists[type] + "/" + lists[type] + ".lst";
        std::vector<uint8_t> bytes = read_host_file(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), artlst_text(tree, type)) << path;
    }
    EXPECT_EQ(artlst_path("game", 9, "map.frm"), "game/art/backgrnd/map.frm");

    // Heads have a list of their own with columns, so names put under their type in entries make
    // the write return -1.
    tree.entries[kArtLstHeads] = {"elder"};
    EXPECT_EQ(artlst_write_tree("other", tree), -1);
}

}  // namespace
