#include "tools/lib/gcdfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/critter.h"
#include "game/editor.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/trait.h"
#include "tests/support/test_util.h"

namespace {

// Bytes placed by hand at their offsets in the 432-byte file; every byte
// not listed is zero.
struct Patch {
    size_t offset;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> patched(const std::vector<Patch>& patches) {
    std::vector<uint8_t> file(432, 0);
    for (const Patch& p : patches) {
        for (size_t i = 0; i < p.bytes.size(); ++i) file[p.offset + i] = p.bytes[i];
    }
    return file;
}

// A character and its file, laid out by hand from the format table.
GcdFileDesc tova() {
    GcdFileDesc desc;
    desc.critter[kGcdFlags] = 0x10;
    desc.critter[kGcdBaseStats] = 7;             // strength
    desc.critter[kGcdBaseStats + 29] = 100;      // damage resistance 5, as a loaded file keeps it
    desc.critter[kGcdBonusStats + 34] = -1;      // the last bonus
    desc.critter[kGcdSkills + 17] = 0x01020304;  // the last skill
    desc.critter[kGcdDamageType] = 6;
    desc.name = "Tova";
    desc.tags[0] = 3;
    desc.tags[1] = 8;
    desc.traits[0] = 2;
    desc.unspent_points = 5;
    return desc;
}

std::vector<uint8_t> tova_bytes() {
    return patched({
        {0, {0x00, 0x00, 0x00, 0x10}},
        {4, {0x00, 0x00, 0x00, 0x07}},
        {120, {0x00, 0x00, 0x00, 0x64}},
        {280, {0xFF, 0xFF, 0xFF, 0xFF}},
        {352, {0x01, 0x02, 0x03, 0x04}},
        {368, {0x00, 0x00, 0x00, 0x06}},
        {372, {'T', 'o', 'v', 'a'}},
        {404, {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08}},
        {412, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {420, {0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
        {428, {0x00, 0x00, 0x00, 0x05}},
    });
}

TEST(GcdFile, LaysOutTheCharacterBlockNameTagsTraitsAndPoints) {
    const std::vector<uint8_t> want = tova_bytes();
    std::vector<uint8_t> got;
    ASSERT_TRUE(gcdfile_build(tova(), &got));
    EXPECT_EQ(got, want);

    ASSERT_EQ(gcdfile_write_file(test_dir() + "/tova.gcd", tova()), 0);
    EXPECT_EQ(read_host_file(test_dir() + "/tova.gcd"), want);
}

// The game reads the hand-made file into the player and writes it back
// byte for byte.
TEST(GcdFile, TheGameReadsTheHandMadeFileAndWritesItBack) {
    write_host_file("tova.gcd", tova_bytes());
    ASSERT_EQ(critter_load_dude_file("tova.gcd"), 0);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    const CritterData& data = proto->critter.data;
    EXPECT_EQ(data.flags, 0x10u);
    EXPECT_EQ(data.base_stats[0], 7);
    EXPECT_EQ(data.bonus_stats[34], -1);
    EXPECT_EQ(data.skills[17], 0x01020304);
    EXPECT_EQ(data.damage_type, 6);
    int tags[4];
    skill_tagged_get(tags, 4);
    EXPECT_EQ(tags[0], 3);
    EXPECT_EQ(tags[1], 8);
    EXPECT_EQ(tags[2], -1);
    int trait1 = 0, trait2 = 0;
    trait_get_selected(&trait1, &trait2);
    EXPECT_EQ(trait1, 2);
    EXPECT_EQ(trait2, -1);
    EXPECT_EQ(CharEditCharacterPoints(), 5);
    // The name comes back in the file written.
    ASSERT_EQ(critter_save_dude_file("again.gcd"), 0);
    EXPECT_EQ(read_host_file("again.gcd"), tova_bytes());
}

TEST(GcdFile, AFullNameFillsItsFieldAndALongerOneIsRefused) {
    GcdFileDesc desc;
    desc.name = std::string(32, 'n');
    std::vector<uint8_t> got;
    ASSERT_TRUE(gcdfile_build(desc, &got));
    ASSERT_EQ(got.size(), 432u);
    EXPECT_EQ(std::string(got.begin() + 372, got.begin() + 404), desc.name);
    EXPECT_EQ(got[404], 0xFF);  // the first tag (none) follows at once

    desc.name += "n";
    std::vector<uint8_t> untouched = {1, 2, 3};
    EXPECT_FALSE(gcdfile_build(desc, &untouched));
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(gcdfile_write_file(test_dir() + "/long.gcd", desc), -1);
}

}  // namespace
