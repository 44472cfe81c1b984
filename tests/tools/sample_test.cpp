#include "tools/lib/sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/endgame.h"
#include "game/frm.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/main.h"
#include "game/mainmenu.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/palette.h"
#include "game/gmovie.h"
#include "game/item.h"
#include "game/kor.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/trait.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "int/window.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/memory.h"
#include "plib/screen.h"
#include "plib/vcr.h"
#include "plib/xfile.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/sample_start.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "movie/movielib.h"
#include "platform/ddraw.h"
#include "tools/lib/barart.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/invenart.h"
#include "tools/lib/subtitlefile.h"

namespace {

// An exported integer of the sample's scripts, -1 when none has it.
int32_t script_exported(const char* name) {
    uint16_t type = 0;
    ExportValue value;
    if (exportGetVariable(name, &type, &value) != 1) return -1;
    return value.integerValue;
}

// The sample set written into the test's folder and opened as the game
// opens it: the master archive with its patch folder, then the critter
// archive with its own.
class SampleSet : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        char name[] = "dunmarl2";
        char* argv[] = {name};
        ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
        ASSERT_EQ(db_init("master.dat", nullptr, "data", 1), 0);
        ASSERT_EQ(db_init("critter.dat", nullptr, "data", 1), 0);
        // The rules' start-up steps of game init, on the set's texts.
        ASSERT_EQ(skill_init(), 0);
        ASSERT_EQ(stat_init(), 0);
        ASSERT_EQ(perk_init(), 0);
        ASSERT_EQ(trait_init(), 0);
    }
    void TearDown() override {
        perk_exit();
        stat_exit();
        skill_exit();
        trait_exit();
        db_exit();
        gameconfig_exit(0);
        debug_capture_stop();
    }

    // The whole entry, through the file layer; empty when it cannot be read.
    static std::vector<uint8_t> entry(const char* name) {
        std::vector<uint8_t> bytes;
        XFile* file = db_fopen(name, "rb");
        if (file == nullptr) return bytes;
        long length = db_file_length(file);
        bytes.resize(length > 0 ? size_t(length) : 0);
        if (db_fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
        db_fclose(file);
        return bytes;
    }
    static std::string entry_text(const char* name) {
        std::string text;
        XFile* file = db_fopen(name, "rt");
        if (file == nullptr) return text;
        for (int c = db_fgetc(file); c != -1; c = db_fgetc(file)) text += char(c);
        db_fclose(file);
        return text;
    }
    static bool host_file_exists(const char* name) {
        PlatFile* file = plat_fopen(name, "rb");
        if (file == nullptr) return false;
        plat_fclose(file);
        return true;
    }
};

int32_t be32_at(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                   b[at + 3]);
}

// ---- every name the start-up and the first map open --------------------

TEST_F(SampleSet, EveryRequiredNameIsFoundThroughTheFileLayer) {
    static const char* const kNames[] = {
        // art lists of every type, and the art the start-up and the map draw
        "art\\items\\items.lst",
        "art\\critters\\critters.lst",
        "art\\scenery\\scenery.lst",
        "art\\walls\\walls.lst",
        "art\\tiles\\tiles.lst",
        "art\\misc\\misc.lst",
        "art\\intrface\\intrface.lst",
        "art\\inven\\inven.lst",
        "art\\heads\\heads.lst",
        "art\\backgrnd\\backgrnd.lst",
        "art\\skilldex\\skilldex.lst",
        "art\\critters\\hmwarraa.frm",
        "art\\critters\\hfprimaa.frm",
        "art\\critters\\hfprimab.frm",
        // the player's figures once the device's movie has played
        "art\\critters\\hfjmpsaa.frm",
        "art\\critters\\hfjmpsab.frm",
        "art\\critters\\hmjmpsaa.frm",
        "art\\critters\\hmjmpsab.frm",
        "art\\critters\\raideraa.frm",
        "art\\critters\\raiderab.frm",
        "art\\critters\\acolytaa.frm",
        "art\\critters\\acolytab.frm",
        // The fight's animations of the player's and the fighters' art.
        "art\\critters\\hmwarran.frm",
        "art\\critters\\hmwarraq.frm",
        "art\\critters\\hmwarrba.frm",
        "art\\critters\\hmwarrbo.frm",
        "art\\critters\\raideran.frm",
        "art\\critters\\raiderao.frm",
        "art\\critters\\raiderap.frm",
        "art\\critters\\raideraq.frm",
        "art\\critters\\raiderba.frm",
        "art\\critters\\raiderbb.frm",
        "art\\critters\\raiderbo.frm",
        "art\\critters\\raiderbp.frm",
        "art\\critters\\raiderch.frm",
        "art\\critters\\raidercj.frm",
        "art\\critters\\acolytaq.frm",
        "art\\critters\\acolytbo.frm",
        // The keeper: his art, his prototype, his goods and their pictures.
        "art\\critters\\keeperaa.frm",
        "art\\critters\\keeperab.frm",
        "art\\critters\\keeperaq.frm",
        "art\\critters\\keeperbo.frm",
        "proto\\critters\\keeper.pro",
        "proto\\items\\candle.pro",
        "proto\\items\\salve.pro",
        "proto\\items\\money.pro",
        "art\\inven\\icoins.frm",
        "art\\inven\\isalve.frm",
        "art\\inven\\icandle.frm",
        "proto\\critters\\raider.pro",
        "proto\\critters\\acolyte.pro",
        "art\\tiles\\grid001.frm",
        "art\\intrface\\death.pal",
        "art\\intrface\\helpscrn.pal",
        // prototype lists and their names
        "proto\\items\\items.lst",
        "proto\\critters\\critters.lst",
        "proto\\scenery\\scenery.lst",
        "proto\\walls\\walls.lst",
        "proto\\tiles\\tiles.lst",
        "proto\\misc\\misc.lst",
        "text\\english\\game\\proto.msg",
        "text\\english\\game\\pro_item.msg",
        "text\\english\\game\\pro_crit.msg",
        "text\\english\\game\\pro_scen.msg",
        "text\\english\\game\\pro_wall.msg",
        "text\\english\\game\\pro_tile.msg",
        "text\\english\\game\\pro_misc.msg",
        // the game's texts
        "text\\english\\game\\misc.msg",
        "text\\english\\game\\combat.msg",
        "text\\english\\game\\combatai.msg",
        "data\\ai.txt",
        "text\\english\\game\\map.msg",
        "text\\english\\game\\LSGAME.MSG",
        "text\\english\\game\\editor.msg",
        "text\\english\\game\\script.msg",
        "text\\english\\dialog\\keeper.msg",
        "text\\english\\game\\custom.msg",
        "text\\english\\game\\inventry.msg",
        "art\\heads\\heads.lst",
        "art\\heads\\keepernf1.frm",
        "art\\backgrnd\\temple.frm",
        "text\\english\\dialog\\artemple.msg",
        "text\\english\\game\\stat.msg",
        "text\\english\\game\\skill.msg",
        "text\\english\\game\\trait.msg",
        "text\\english\\game\\perk.msg",
        "text\\english\\game\\item.msg",
        "text\\english\\game\\scrname.msg",
        "text\\english\\cuts\\death1.TXT",
        // tables, characters, scripts and the first map
        "data\\skarn13.gam",
        "data\\badwords.txt",
        "data\\party.txt",
        // the world map's tables, texts, walk mask and art
        "data\\maps.txt",
        "data\\city.txt",
        "data\\worldmap.txt",
        "data\\lake.msk",
        "text\\english\\game\\worldmap.msg",
        "proto\\critters\\wanderer.pro",
        "art\\intrface\\wmapbox.frm",
        "art\\intrface\\wmaploc.frm",
        "art\\intrface\\wmdial.frm",
        "art\\intrface\\wmcar.frm",
        "art\\intrface\\wmtile0.frm",
        "art\\intrface\\wmtile5.frm",
        "art\\intrface\\wmvillag.frm",
        "art\\intrface\\wmlbtemp.frm",
        "art\\intrface\\wmlbvill.frm",
        "premade\\player.gcd",
        "premade\\combat.gcd",
        "scripts\\scripts.lst",
        "scripts\\player.int",
        "scripts\\artemple.int",
        "scripts\\keeper.int",
        "scripts\\tplfloor.int",
        "maps\\artemple.map",
        "maps\\artemple.gam",
        "maps\\village.map",
        "maps\\wastes.map",
        "scripts\\wastes.int",
        "proto\\misc\\exitgrd0.pro",
        "art\\misc\\exitgrd0.frm",
        // the splash screens and the demo
        "art\\splash\\splash0.rix",
        "art\\splash\\splash1.rix",
        "selfrun\\temple.sdf",
        "selfrun\\temple.vcr",
        // the cut scenes, their effects and subtitles
        "art\\cuts\\bwlogo.mve",
        "art\\cuts\\bwlogo.cfg",
        "art\\cuts\\intro.mve",
        "art\\cuts\\intro.cfg",
        "art\\cuts\\citadel.mve",
        "art\\cuts\\introsub.pal",
        "art\\cuts\\subtitle.pal",
        "text\\english\\cuts\\intro.SVE",
        // the automap, the lift and the status device: their art, texts,
        // tables, the call panels and their script, and the device's movie
        "art\\intrface\\automap.frm",
        "art\\intrface\\autoup.frm",
        "art\\intrface\\autodwn.frm",
        "art\\intrface\\elvpanel.frm",
        "art\\intrface\\elvbtndn.frm",
        "art\\intrface\\elvbtnup.frm",
        "art\\intrface\\elvindic.frm",
        "art\\intrface\\devback.frm",
        "art\\intrface\\alarmup.frm",
        "art\\intrface\\alarmdn.frm",
        "art\\intrface\\devspar0.frm",
        "art\\intrface\\devspar1.frm",
        "art\\intrface\\devspar2.frm",
        "art\\intrface\\saverstr.frm",
        "text\\english\\game\\korvex.msg",
        "text\\english\\game\\quests.msg",
        "data\\quests.txt",
        "data\\holodisk.txt",
        "art\\scenery\\callpanl.frm",
        "proto\\scenery\\callpanl.pro",
        "scripts\\elevpanl.int",
        "art\\cuts\\vsuit.mve",
        // the locked chest and the keeper's holodisk in it, the loot screen
        // that opens it, the raider's and the novice's scripts and texts, and
        // the novice's art and prototype
        "art\\items\\chest.frm",
        "art\\items\\holodisk.frm",
        "art\\inven\\iholo.frm",
        "art\\intrface\\inv113.frm",
        "art\\intrface\\inv114.frm",
        "proto\\items\\chest.pro",
        "proto\\items\\holodisk.pro",
        "scripts\\chest.int",
        "scripts\\raider.int",
        "scripts\\novice.int",
        "text\\english\\dialog\\chest.msg",
        "text\\english\\dialog\\raider.msg",
        "text\\english\\dialog\\novice.msg",
        "art\\critters\\noviceaa.frm",
        "art\\critters\\noviceab.frm",
        "art\\critters\\noviceaq.frm",
        "art\\critters\\novicebo.frm",
        "proto\\critters\\novice.pro",
    };
    for (const char* name : kNames) {
        XFile* file = db_fopen(name, "rb");
        EXPECT_NE(file, nullptr) << name;
        if (file != nullptr) db_fclose(file);
    }
    // Found in either case, as the game's mixed-case names are asked for.
    XFile* upper = db_fopen("TEXT\\ENGLISH\\GAME\\MISC.MSG", "rb");
    EXPECT_NE(upper, nullptr);
    if (upper != nullptr) db_fclose(upper);

    static const char* const kLoose[] = {"master.dat", "critter.dat", "color.pal",  "font0.fon",
                                         "font0.aaf",  "font1.aaf",   "font2.aaf",  "font3.aaf",
                                         "font4.aaf",  "scheme.txt",  "pattern.lbm",
                                         // Music is read as plain files, and the effects beside their list.
                                         "sound\\music\\07desert.ACM", "sound\\music\\wind2.ACM",
                                         "sound\\sfx\\SNDLIST.LST", "sound\\sfx\\HMWARRAA.ACM",
                                         // The keeper's spoken greeting and its lip file.
                                         "sound\\speech\\keeper\\greet.ACM", "sound\\speech\\keeper\\greet.LIP",
                                         // The status device's and the lift's effects.
                                         "sound\\sfx\\koron.ACM", "sound\\sfx\\ELV1_1.ACM",
                                         "sound\\sfx\\ELV1_2.ACM", "sound\\sfx\\ib2lu1x1.ACM"};
    for (const char* name : kLoose) EXPECT_TRUE(host_file_exists(name)) << name;
    // The patch folder is the program's to make (its start-up makes it here):
    // nothing in a freshly written set is named "data".
    std::string error;
    ASSERT_EQ(sample_write("fresh", &error), 0) << error;
    PlatFindData found;
    const intptr_t scan = plat_findfirst("fresh\\data*", &found);
    EXPECT_EQ(scan, -1) << found.name;
    if (scan != -1) plat_findclose(scan);
}

TEST_F(SampleSet, TheEffectListNamesEveryEffectWithItsTrueSizes) {
    std::vector<uint8_t> list_bytes = read_host_file("sound/sfx/SNDLIST.LST");
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : list_bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(c);
        }
    }
    ASSERT_FALSE(lines.empty());
    const size_t count = std::stoul(lines[0]);
    ASSERT_EQ(lines.size(), 1 + 4 * count);
    std::vector<std::string> listed;
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = lines[1 + 4 * i];
        listed.push_back(name);
        const std::vector<uint8_t> bytes = read_host_file("sound/sfx/" + name);
        ASSERT_GE(bytes.size(), 8u) << name;
        const uint32_t samples = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                                 uint32_t(bytes[7]) << 24;
        EXPECT_EQ(lines[2 + 4 * i], std::to_string(samples * 2)) << name;
        EXPECT_EQ(lines[3 + 4 * i], std::to_string(bytes.size())) << name;
        EXPECT_EQ(lines[4 + 4 * i], "0") << name;
    }
    std::vector<std::string> found;
    PlatFindData entry;
    const intptr_t scan = plat_findfirst("sound\\sfx\\*.ACM", &entry);
    ASSERT_NE(scan, -1);
    do found.push_back(entry.name);
    while (plat_findnext(scan, &entry) == 0);
    plat_findclose(scan);
    std::sort(found.begin(), found.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, found);
}

TEST_F(SampleSet, CritterArtLivesInTheStoredArchiveAndTheRestInTheCompressedOne) {
    std::vector<uint8_t> master = read_host_file("master.dat");
    std::vector<uint8_t> critter = read_host_file("critter.dat");
    ASSERT_GT(master.size(), 8u);
    ASSERT_GT(critter.size(), 8u);
    // Trailer: directory size, then the archive's size.
    auto le32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    EXPECT_EQ(le32(master, master.size() - 4), master.size());
    EXPECT_EQ(le32(critter, critter.size() - 4), critter.size());
    const std::string master_bytes(master.begin(), master.end());
    const std::string critter_bytes(critter.begin(), critter.end());
    EXPECT_EQ(master_bytes.find("art\\critters\\"), std::string::npos);
    EXPECT_NE(critter_bytes.find("art\\critters\\hmwarraa.frm"), std::string::npos);
    EXPECT_NE(critter_bytes.find("art\\critters\\critters.lst"), std::string::npos);
    // Stored: the critter list's text is in the archive as it is.
    EXPECT_NE(critter_bytes.find("hmwarr\n"), std::string::npos);
    EXPECT_NE(master_bytes.find("maps\\artemple.map"), std::string::npos);
}

TEST_F(SampleSet, TheSameBuildWritesTheSameBytes) {
    plat_mkdir("again");
    std::string error;
    ASSERT_EQ(sample_write("again", &error), 0) << error;
    for (const char* name : {"master.dat", "critter.dat", "color.pal", "font3.aaf", "scheme.txt"}) {
        EXPECT_EQ(read_host_file(name), read_host_file(std::string("again/") + name)) << name;
    }
}

// ---- the project's readers take every file ------------------------------

TEST_F(SampleSet, ArtListsHaveTheirRowsAndTheFourBaseNames) {
    struct Case {
        const char* list;
        int min_rows;
    };
    static const Case kCases[] = {
        {"art\\items\\items.lst", 1},         {"art\\critters\\critters.lst", 4},
        {"art\\scenery\\scenery.lst", 1},     {"art\\walls\\walls.lst", 1},
        {"art\\tiles\\tiles.lst", 2},         {"art\\misc\\misc.lst", 13},
        {"art\\intrface\\intrface.lst", 310}, {"art\\inven\\inven.lst", 1},
        {"art\\heads\\heads.lst", 1},         {"art\\backgrnd\\backgrnd.lst", 1},
        {"art\\skilldex\\skilldex.lst", 1},
    };
    for (const Case& c : kCases) {
        char* names = nullptr;
        int count = 0;
        ASSERT_EQ(art_read_lst(c.list, &names, &count), 0) << c.list;
        EXPECT_GE(count, c.min_rows) << c.list;
        if (std::strstr(c.list, "critters") != nullptr) {
            EXPECT_STREQ(names + 1 * kArtNameSize, "hmwarr");
            for (const char* base : {"hfprim", "hmjmps", "hfjmps", "raider", "acolyt"}) {
                bool found = false;
                for (int i = 0; i < count; ++i)
                    found = found || std::strcmp(names + i * kArtNameSize, base) == 0;
                EXPECT_TRUE(found) << base;
            }
        }
        if (std::strstr(c.list, "tiles") != nullptr) {
            bool grid = false;
            for (int i = 0; i < count; ++i)
                grid = grid || std::strcmp(names + i * kArtNameSize, "grid001.frm") == 0;
            EXPECT_TRUE(grid);
        }
        internal_free(names);
    }
    // Some critter rows carry the alias and run columns.
    const std::string critters = entry_text("art\\critters\\critters.lst");
    EXPECT_NE(critters.find(",1,1\n"), std::string::npos) << critters;
    // The head row: name, then three fidget counts.
    const std::string heads = entry_text("art\\heads\\heads.lst");
    EXPECT_EQ(std::count(heads.begin(), heads.begin() + heads.find('\n'), ','), 3) << heads;
}

TEST_F(SampleSet, FrmsReadAtTheirSizes) {
    // Interface rows by index, with the size each screen needs (0: ours to choose).
    struct Case {
        int row;
        int width;
        int height;
    };
    static const Case kInterface[] = {
        {2, 0, 0},   {8, 0, 0},       {9, 0, 0},     {140, 640, 480}, {181, 0, 0},
        {182, 0, 0}, {199, 0, 0},     {200, 0, 0},   {237, 640, 480}, {238, 0, 0},
        {239, 0, 0}, {297, 640, 480}, {299, 26, 26}, {300, 26, 26},   {309, 640, 480},
        // The dialogue screen, its review window, panels and buttons.
        {103, 640, 480}, {102, 640, 480}, {99, 640, 190}, {389, 640, 190}, {111, 640, 190},
        {420, 640, 190}, {390, 640, 190}, {391, 640, 190}, {95, 14, 14},  {96, 14, 14},
        {97, 51, 29},    {98, 51, 29},    {89, 35, 35},   {90, 35, 35},   {87, 35, 37},
        {88, 35, 37},    {91, 82, 46},    {92, 82, 46},   {115, 0, 0},    {116, 0, 0},
        {419, 0, 0},
        // The automap's window and detail switch, the lift's panel, floor
        // button and indicator, the status device's background, clock button,
        // spare frames and screen-saver sprite.
        {171, 519, 480}, {172, 42, 74}, {173, 42, 74}, {148, 0, 0}, {141, 0, 0}, {142, 0, 0},
        {149, 0, 0},     {127, 640, 480}, {128, 0, 0}, {130, 0, 0}, {131, 0, 0}, {132, 0, 0},
        {133, 0, 0},     {226, 0, 0},
    };
    char* rows = nullptr;
    int count = 0;
    ASSERT_EQ(art_read_lst("art\\intrface\\intrface.lst", &rows, &count), 0);
    ASSERT_GE(count, 310);
    auto load = [](const std::string& path, int* width, int* height) {
        Art* art = nullptr;
        const int result = art_frm_load(path.c_str(), &art);
        if (result != 0) return false;
        *width = art_frame_width(art, 0, 0);
        *height = art_frame_height(art, 0, 0);
        internal_free(art);
        return true;
    };
    for (const Case& c : kInterface) {
        const std::string path = std::string("art\\intrface\\") + (rows + c.row * kArtNameSize);
        int width = 0, height = 0;
        ASSERT_TRUE(load(path, &width, &height)) << c.row << " " << path;
        if (c.width != 0) {
            EXPECT_EQ(width, c.width) << c.row;
            EXPECT_EQ(height, c.height) << c.row;
        }
        // The lift's indicator: thirteen images stacked, each as high as the
        // next.
        if (c.row == 149) {
            EXPECT_EQ(height % 13, 0) << height;
        }
        // The comment window holds its labels, buttons and text field.
        if (c.row == 238) {
            EXPECT_GE(width, 240);
            EXPECT_GE(height, 100);
        }
    }
    // The other rows name files the set does not carry.
    for (int row : {3, 143, 298, 445}) {
        const std::string path = std::string("art\\intrface\\") + (rows + row * kArtNameSize);
        XFile* file = db_fopen(path.c_str(), "rb");
        EXPECT_EQ(file, nullptr) << row;
        if (file != nullptr) db_fclose(file);
    }
    internal_free(rows);

    // The keeper's head: a fidget for each mood, the six transitions and
    // three lip arts of nine mouths; the temple behind it at the head area's size.
    const struct {
        const char* suffix;
        int frames;
    } kHead[] = {{"gf1", 4}, {"nf1", 4}, {"bf1", 4}, {"gv", 3}, {"gn", 3}, {"ng", 3}, {"nb", 3},
                 {"bn", 3},  {"bv", 3},  {"gp", 9},  {"np", 9}, {"bp", 9}};
    for (const auto& h : kHead) {
        const std::string path = std::string("art\\heads\\keeper") + h.suffix + ".frm";
        Art* art = nullptr;
        ASSERT_EQ(art_frm_load(path.c_str(), &art), 0) << path;
        EXPECT_EQ(art_frame_count(art), h.frames) << path;
        EXPECT_LE(art_frame_width(art, 0, 0), 388) << path;
        EXPECT_LE(art_frame_height(art, 0, 0), 200) << path;
        internal_free(art);
    }
    int temple_width = 0, temple_height = 0;
    ASSERT_TRUE(load("art\\backgrnd\\temple.frm", &temple_width, &temple_height));
    EXPECT_EQ(temple_width, 388);
    EXPECT_EQ(temple_height, 200);

    // Every row of the world's lists is carried; floors are 80 x 36.
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "inven"}) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + type + "\\" + type + ".lst";
        ASSERT_EQ(art_read_lst(list.c_str(), &names, &n), 0) << list;
        for (int i = 0; i < n; ++i) {
            const std::string path =
                std::string("art\\") + type + "\\" + (names + i * kArtNameSize);
            int width = 0, height = 0;
            EXPECT_TRUE(load(path, &width, &height)) << path;
            if (std::strcmp(type, "tiles") == 0) {
                EXPECT_EQ(width, 80) << path;
                EXPECT_EQ(height, 36) << path;
            }
        }
        internal_free(names);
    }

    // The player standing and walking, the man and the heroine: six
    // rotations with frames of their own.
    for (const char* path : {"art\\critters\\hmwarraa.frm", "art\\critters\\hmwarrab.frm",
                             "art\\critters\\hfprimaa.frm", "art\\critters\\hfprimab.frm",
                             "art\\critters\\keeperaa.frm", "art\\critters\\keeperab.frm"}) {
        Art* player = nullptr;
        ASSERT_EQ(art_frm_load(path, &player), 0) << path;
        EXPECT_GT(art_frame_count(player), 1) << path;
        ArtHeader header;
        art_frm_get_header(player, &header);
        for (int r = 1; r < 6; ++r) EXPECT_NE(header.offsets[r], header.offsets[0]) << path << " " << r;
        internal_free(player);
    }
}

// The heroine's dress is the one art of the set in its colour, so that a
// screen showing that colour shows her.
TEST_F(SampleSet, OnlyTheHeroineWearsHerColour) {
    // The writer's choice: the nearest colour of the palette's fixed part.
    const std::vector<uint8_t> pal = read_host_file("color.pal");
    ASSERT_GE(pal.size(), 768u);
    int dress = 1;
    int best = 1 << 30;
    for (int i = 1; i < 228; ++i) {
        if (pal[3 * i] > 63 || pal[3 * i + 1] > 63 || pal[3 * i + 2] > 63) continue;
        const int dr = pal[3 * i] * 4 - kSampleHeroineRed;
        const int dg = pal[3 * i + 1] * 4 - kSampleHeroineGreen;
        const int db = pal[3 * i + 2] * 4 - kSampleHeroineBlue;
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            dress = i;
        }
    }
    auto pixels_of = [dress](const std::string& path) {
        Art* art = nullptr;
        if (art_frm_load(path.c_str(), &art) != 0) return -1;
        int count = 0;
        for (int r = 0; r < 6; ++r) {
            for (int f = 0; f < art_frame_count(art); ++f) {
                const unsigned char* data = art_frame_data(art, f, r);
                const int size = art_frame_width(art, f, r) * art_frame_height(art, f, r);
                count += static_cast<int>(std::count(data, data + size, dress));
            }
        }
        internal_free(art);
        return count;
    };
    EXPECT_GT(pixels_of("art\\critters\\hfprimaa.frm"), 0);
    EXPECT_GT(pixels_of("art\\critters\\hfprimab.frm"), 0);
    EXPECT_EQ(pixels_of("art\\critters\\hmwarraa.frm"), 0);
    EXPECT_EQ(pixels_of("art\\critters\\hmwarrab.frm"), 0);
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "inven", "intrface", "backgrnd",
                             "skilldex"}) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + type + "\\" + type + ".lst";
        ASSERT_EQ(art_read_lst(list.c_str(), &names, &n), 0) << list;
        for (int i = 0; i < n; ++i) {
            const std::string file = names + i * kArtNameSize;
            // The see-through mask and the dialogue's lights hold weights
            // and levels, not colours.
            if (file == "mask.frm" || file == "light1.frm" || file == "light2.frm") continue;
            const std::string path = std::string("art\\") + type + "\\" + file;
            EXPECT_LE(pixels_of(path), 0) << path;
        }
        internal_free(names);
    }
}

// The palette entries of every frame of every rotation of the picture.
std::vector<bool> entries_of(const std::string& path) {
    std::vector<bool> used(256, false);
    Art* art = nullptr;
    if (art_frm_load(path.c_str(), &art) != 0) return used;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < art_frame_count(art); ++f) {
            const unsigned char* pixels = art_frame_data(art, f, r);
            const int size = art_frame_width(art, f, r) * art_frame_height(art, f, r);
            for (int i = 0; pixels != nullptr && i < size; ++i) used[pixels[i]] = true;
        }
    }
    internal_free(art);
    return used;
}

TEST_F(SampleSet, TheTemplesFightersAreDrawnInEntriesNoOtherPictureUses) {
    struct Fighter {
        const char* base;
        SampleCritterColours colours;
    };
    const Fighter fighters[] = {{kSampleRaiderArt, kSampleRaiderColours}, {kSampleAcolyteArt, kSampleAcolyteColours}};
    std::vector<bool> theirs(256, false);
    for (const Fighter& f : fighters) {
        for (int entry : {f.colours.skin, f.colours.cloth, f.colours.mark, f.colours.legs}) {
            EXPECT_FALSE(theirs[size_t(entry)]) << entry << " is drawn by both";
            theirs[size_t(entry)] = true;
        }
    }
    // Each fighter is drawn in its four entries and nothing else but the
    // transparent one, standing and walking.
    for (const Fighter& f : fighters) {
        for (const char* code : {"aa", "ab"}) {
            const std::string path = std::string("art\\critters\\") + f.base + code + ".frm";
            const std::vector<bool> used = entries_of(path);
            for (int entry : {f.colours.skin, f.colours.cloth, f.colours.mark, f.colours.legs})
                EXPECT_TRUE(used[size_t(entry)]) << path << " " << entry;
            for (int i = 1; i < 256; ++i) {
                const bool own = i == f.colours.skin || i == f.colours.cloth || i == f.colours.mark ||
                                 i == f.colours.legs;
                EXPECT_TRUE(!used[size_t(i)] || own) << path << " " << i;
            }
        }
    }
    // Their dead-lying poses are drawn in the dead entry alone, which no
    // other fighter's picture uses.
    for (const Fighter& f : fighters) {
        for (const char* code : {"bo", "bp"}) {
            const std::string path = std::string("art\\critters\\") + f.base + code + ".frm";
            const std::vector<bool> used = entries_of(path);
            EXPECT_TRUE(used[size_t(f.colours.dead)]) << path;
            for (int i = 1; i < 256; ++i) EXPECT_TRUE(!used[size_t(i)] || i == f.colours.dead) << path << " " << i;
        }
        EXPECT_FALSE(theirs[size_t(f.colours.dead)]) << f.base;
    }
    EXPECT_NE(kSampleRaiderColours.dead, kSampleAcolyteColours.dead);
    // No other picture of any list uses them; nor do the packets' taunts.
    struct List {
        const char* type;
        const char* suffixes[2];
    };
    static const List kLists[] = {
        {"items", {""}}, {"scenery", {""}}, {"walls", {""}}, {"tiles", {""}}, {"misc", {""}},
        {"inven", {""}}, {"intrface", {""}}, {"critters", {"aa.frm", "ab.frm"}},
    };
    int pictures = 0;
    for (const List& l : kLists) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + l.type + "\\" + l.type + ".lst";
        ASSERT_EQ(art_read_lst(list.c_str(), &names, &n), 0) << list;
        for (int i = 0; i < n; ++i) {
            const std::string name = names + i * kArtNameSize;
            // The see-through mask holds weights, not colours.
            if (name == kSampleRaiderArt || name == kSampleAcolyteArt || name == "mask.frm" || name == "light1.frm" ||
                name == "light2.frm") {
                continue;
            }
            for (const char* suffix : l.suffixes) {
                if (suffix == nullptr) continue;
                const std::string path = std::string("art\\") + l.type + "\\" + name + suffix;
                XFile* file = db_fopen(path.c_str(), "rb");
                if (file == nullptr) continue;
                db_fclose(file);
                ++pictures;
                const std::vector<bool> used = entries_of(path);
                for (int entry = 0; entry < 256; ++entry)
                    EXPECT_FALSE(used[size_t(entry)] && theirs[size_t(entry)]) << path << " " << entry;
            }
        }
        internal_free(names);
    }
    EXPECT_GT(pictures, 20);
    ASSERT_EQ(combatai_init(), 0) << debug_captured();
    for (int i = 0; i < ai_packet_count(); ++i) {
        EXPECT_FALSE(theirs[size_t(ai_packet_at(i)->color)]);
        EXPECT_FALSE(theirs[size_t(ai_packet_at(i)->outline_color)]);
    }
    combatai_exit();
}

// The palette entry the writer draws an 8-bit colour in: the nearest of the
// palette's fixed part, leaving out the fighters' and the keeper's entries.
int sample_entry(const std::vector<uint8_t>& pal, const int (&rgb)[3]) {
    int entry = 1;
    int best = 1 << 30;
    for (int i = 1; i < 228; ++i) {
        if (sample_fighters_colour(i) || sample_keeper_colour(i) || pal[3 * i] > 63 || pal[3 * i + 1] > 63 ||
            pal[3 * i + 2] > 63)
            continue;
        const int dr = pal[3 * i] * 4 - rgb[0];
        const int dg = pal[3 * i + 1] * 4 - rgb[1];
        const int db = pal[3 * i + 2] * 4 - rgb[2];
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            entry = i;
        }
    }
    return entry;
}

// What the world map's real-window script looks for (the party's and the
// encounter's markers, the exit grids to the world map, the floors of the
// village and of the wastes, the wanderers) is drawn in entries that only
// its own pictures use, each thing in entries of its own.
TEST_F(SampleSet, TheWorldMapsMarksAreDrawnInEntriesNoOtherPictureUses) {
    const std::vector<uint8_t> pal = read_host_file("color.pal");
    ASSERT_GE(pal.size(), 768u);
    struct Mark {
        const int (&rgb)[3];
        std::vector<std::string> pictures;
    };
    const std::string wanderer = std::string("art\\critters\\") + kSampleWandererArt;
    const Mark marks[] = {
        {kSampleWmPartyRgb, {"art\\intrface\\wmaploc.frm", "art\\intrface\\wmaptrav.frm"}},
        {kSampleWmEncounterRgb,
         {"art\\intrface\\wmapenc0.frm", "art\\intrface\\wmapenc1.frm", "art\\intrface\\wmapenc2.frm"}},
        {kSampleWmExitRgb, {"art\\misc\\exitwrld.frm"}},
        {kSampleVillageFloorRgb[0], {"art\\tiles\\village.frm"}},
        {kSampleVillageFloorRgb[1], {"art\\tiles\\village.frm"}},
        {kSampleWastesFloorRgb[0], {"art\\tiles\\wastes.frm"}},
        {kSampleWastesFloorRgb[1], {"art\\tiles\\wastes.frm"}},
        {kSampleWandererRgb, {wanderer + "aa.frm", wanderer + "ab.frm"}},
    };
    std::vector<int> entries;
    for (const Mark& m : marks) {
        const int entry = sample_entry(pal, m.rgb);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 0) << entry << " marks two things";
        entries.push_back(entry);
        for (const std::string& path : m.pictures) EXPECT_TRUE(entries_of(path)[size_t(entry)]) << path;
    }
    // Every picture of every list, each critter standing and walking.
    static const char* const kCritterCodes[] = {"aa", "ab"};
    int pictures = 0;
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "inven", "intrface", "backgrnd",
                             "skilldex", "critters"}) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + type + "\\" + type + ".lst";
        ASSERT_EQ(art_read_lst(list.c_str(), &names, &n), 0) << list;
        for (int i = 0; i < n; ++i) {
            const std::string name = names + i * kArtNameSize;
            if (name == "mask.frm" || name == "light1.frm" || name == "light2.frm") continue;
            std::vector<std::string> paths;
            if (std::strcmp(type, "critters") == 0) {
                for (const char* code : kCritterCodes) paths.push_back("art\\critters\\" + name + code + ".frm");
            } else {
                paths.push_back(std::string("art\\") + type + "\\" + name);
            }
            for (const std::string& path : paths) {
                XFile* file = db_fopen(path.c_str(), "rb");
                if (file == nullptr) continue;
                db_fclose(file);
                ++pictures;
                const std::vector<bool> used = entries_of(path);
                for (size_t k = 0; k < std::size(marks); ++k) {
                    const std::vector<std::string>& own = marks[k].pictures;
                    if (std::find(own.begin(), own.end(), path) != own.end()) continue;
                    EXPECT_FALSE(used[size_t(entries[k])]) << path << " uses " << entries[k];
                }
            }
        }
        internal_free(names);
    }
    EXPECT_GT(pictures, 100);
}

// A screenshot finds the club, wherever it shows (on the floor, in a list
// row or a hand slot, on the item button, in the figure's hands), by its
// entry, which no other picture uses; and it tells the inventory screen's
// areas apart by their entries.
TEST_F(SampleSet, TheClubAndTheInventoryScreensAreasHaveEntriesOfTheirOwn) {
    const int club = barart_colour(kSampleClubRed, kSampleClubGreen, kSampleClubBlue);
    const std::string armed(1, char('c' + kSampleClubCode));
    int pictures = 0;
    int with_club = 0;
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "inven", "intrface", "backgrnd", "skilldex",
                             "critters"}) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + type + "\\" + type + ".lst";
        ASSERT_EQ(art_read_lst(list.c_str(), &names, &n), 0) << list;
        const bool critters = std::strcmp(type, "critters") == 0;
        // The critter list names the bases; the archive holds their files.
        char** critter_files = nullptr;
        const int critter_count = critters ? db_get_file_list("art\\critters\\*.frm", &critter_files, 0, 0) : 0;
        for (int i = 0; i < n; ++i) {
            const std::string name = names + i * kArtNameSize;
            if (name == "mask.frm" || name == "light1.frm" || name == "light2.frm") continue;
            // Every picture of the player's figures; the others as they
            // stand and walk.
            const bool player = critters && (name == "hmwarr" || name == "hfprim");
            std::vector<std::string> files;
            for (int f = 0; player && f < critter_count; ++f) {
                std::string file = critter_files[f];
                for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
                if (file.size() == name.size() + 6 && file.compare(0, name.size(), name) == 0) files.push_back(file);
            }
            if (critters && !player) files = {name + "aa.frm", name + "ab.frm"};
            if (!critters) files.push_back(name);
            for (const std::string& file : files) {
                const std::string path = std::string("art\\") + type + "\\" + file;
                XFile* stream = db_fopen(path.c_str(), "rb");
                if (stream == nullptr) continue;
                db_fclose(stream);
                ++pictures;
                const bool own = file == "club.frm" || file == "iclub.frm" || (player && file[name.size()] == armed[0]);
                const bool uses = entries_of(path)[size_t(club)];
                EXPECT_EQ(uses, own) << path;
                with_club += uses;
            }
        }
        if (critter_files != nullptr) db_free_file_list(&critter_files, 0);
        internal_free(names);
    }
    EXPECT_GT(pictures, 40);
    EXPECT_EQ(with_club, 2 + 2 * 5) << "its two pictures and the five armed animations of each player figure";

    const int (*areas[])[3] = {&kInvenArtColours.face, &kInvenArtColours.list, &kInvenArtColours.slot,
                                &kInvenArtColours.panel};
    const std::vector<bool> screen = entries_of("art\\intrface\\inv048.frm");
    std::vector<int> seen;
    for (const int (*area)[3] : areas) {
        const int entry = barart_colour((*area)[0], (*area)[1], (*area)[2]);
        EXPECT_TRUE(screen[size_t(entry)]) << entry;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry), 0) << "two areas share entry " << entry;
        EXPECT_NE(entry, club);
        seen.push_back(entry);
    }
}

// What a screenshot of the map finds by its colour is drawn in entries that
// no other picture shown with the map uses: the world's art, the bar's and
// the dialog boxes.
TEST_F(SampleSet, WhatTheMapScreenIsSeenByHasEntriesOfItsOwn) {
    const std::vector<uint8_t> pal = read_host_file("color.pal");
    ASSERT_GE(pal.size(), 768u);
    struct Thing {
        const char* what;
        std::vector<int> entries;
        std::vector<std::string> owners;  // the pictures that may use them, by the start of their path
    };
    std::vector<Thing> things = {
        {"the door closed", {sample_entry(pal, {kSampleDoorClosedRed, kSampleDoorClosedGreen, kSampleDoorClosedBlue})},
         {"art\\scenery\\door.frm"}},
        {"the door open", {sample_entry(pal, {kSampleDoorOpenRed, kSampleDoorOpenGreen, kSampleDoorOpenBlue})},
         {"art\\scenery\\door.frm"}},
        {"the stone", {sample_entry(pal, kSampleStoneRgb), sample_entry(pal, kSampleStoneRimRgb)},
         {"art\\items\\stone.frm", "art\\inven\\istone.frm"}},
        {"the player's skin", {sample_entry(pal, kSamplePlayerSkinRgb)},
         {"art\\critters\\hmwarr", "art\\critters\\hfprim", "art\\critters\\hmjmps", "art\\critters\\hfjmps"}},
        {"the box's ground", {sample_entry(pal, {kSampleBoxRed, kSampleBoxGreen, kSampleBoxBlue})},
         {"art\\intrface\\dialog.frm", "art\\intrface\\lgdialog.frm", "art\\intrface\\loadbox.frm",
          "art\\intrface\\savebox.frm"}},
    };
    Thing cloth = {"the player's cloth", {}, {"art\\critters\\hmwarr", "art\\critters\\hmjmps"}};
    for (const auto& rgb : kSamplePlayerClothRgb) cloth.entries.push_back(sample_entry(pal, rgb));
    things.push_back(cloth);
    static const int kIconArt[10] = {253, 255, 257, 259, 261, 263, 265, 302, 304, 435};
    for (int i = 0; i < 10; ++i) {
        char normal[40], lit[40];
        std::snprintf(normal, sizeof normal, "art\\intrface\\bar%03d.frm", kIconArt[i]);
        std::snprintf(lit, sizeof lit, "art\\intrface\\bar%03d.frm", kIconArt[i] - 1);
        // The hover icon and the action menu are composed of the icons.
        things.push_back({"an action icon", {sample_entry(pal, kBarArtIconRgb[i])}, {normal, lit}});
    }
    std::set<int> all;
    for (const Thing& t : things) {
        for (int e : t.entries) EXPECT_TRUE(all.insert(e).second) << t.what << ": entry " << e << " is taken twice";
    }
    // Every picture that shows with the map.
    std::vector<std::string> shown;
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "critters", "intrface"}) {
        char** names = nullptr;
        const std::string pattern = std::string("art\\") + type + "\\*.frm";
        const int n = db_get_file_list(pattern.c_str(), &names, 0, 0);
        for (int i = 0; i < n; ++i) {
            std::string path = std::string("art\\") + type + "\\" + names[i];
            std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
            const bool interface = std::strcmp(type, "intrface") == 0;
            if (!interface || path.rfind("art\\intrface\\bar", 0) == 0 || path.find("dialog.frm") != std::string::npos)
                shown.push_back(path);
        }
        if (n > 0) db_free_file_list(&names, 0);
    }
    ASSERT_GT(shown.size(), 50u);
    for (const std::string& path : shown) {
        const std::vector<bool> used = entries_of(path);
        for (const Thing& t : things) {
            bool owner = false;
            for (const std::string& o : t.owners) owner = owner || path.rfind(o, 0) == 0;
            if (owner) continue;
            for (int e : t.entries) EXPECT_FALSE(used[size_t(e)]) << path << " uses entry " << e << " of " << t.what;
        }
    }
}

// The keeper's robe and the band across it standing are his entries alone:
// a screenshot finds him by the robe and reads the way he faces from the band.
TEST_F(SampleSet, TheKeepersRobeAndHisStandingBandAreHisEntriesAlone) {
    const std::string base = std::string("art\\critters\\") + kSampleKeeperArt;
    for (int r = 0; r < 6; ++r) {
        for (int other = 0; other < r; ++other) EXPECT_NE(kSampleKeeperBand[r], kSampleKeeperBand[other]);
        EXPECT_FALSE(sample_fighters_colour(kSampleKeeperBand[r])) << r;
    }
    EXPECT_FALSE(sample_fighters_colour(kSampleKeeperRobe));
    // Standing, each rotation shows its own band and no other's.
    Art* art = nullptr;
    ASSERT_EQ(art_frm_load((base + "aa.frm").c_str(), &art), 0);
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < art_frame_count(art); ++f) {
            const unsigned char* data = art_frame_data(art, f, r);
            const int size = art_frame_width(art, f, r) * art_frame_height(art, f, r);
            for (int band = 0; band < 6; ++band) {
                const long count = std::count(data, data + size, kSampleKeeperBand[band]);
                if (band == r) {
                    EXPECT_GE(count, 40) << "rotation " << r << " frame " << f;
                } else {
                    EXPECT_EQ(count, 0) << "rotation " << r << " frame " << f << " shows band " << band;
                }
            }
            EXPECT_GT(std::count(data, data + size, kSampleKeeperRobe), 100) << "rotation " << r;
        }
    }
    internal_free(art);
    // Walking and fighting he wears the robe without the band.
    for (const char* code : {"ab", "aq", "ao"}) {
        const std::vector<bool> used = entries_of(base + code + ".frm");
        EXPECT_TRUE(used[kSampleKeeperRobe]) << code;
        for (int entry : kSampleKeeperBand) EXPECT_FALSE(used[size_t(entry)]) << code << " " << entry;
    }
    // No other picture of any list uses his entries.
    int pictures = 0;
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "inven", "intrface", "backgrnd",
                             "skilldex", "critters"}) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + type + "\\" + type + ".lst";
        ASSERT_EQ(art_read_lst(list.c_str(), &names, &n), 0) << list;
        for (int i = 0; i < n; ++i) {
            const std::string name = names + i * kArtNameSize;
            if (name == kSampleKeeperArt || name == "mask.frm" || name == "light1.frm" || name == "light2.frm") continue;
            const bool critters = std::strcmp(type, "critters") == 0;
            for (const char* suffix : {"aa.frm", "ab.frm", ""}) {
                if (critters == (*suffix == 0)) continue;
                const std::string path = std::string("art\\") + type + "\\" + name + suffix;
                XFile* file = db_fopen(path.c_str(), "rb");
                if (file == nullptr) continue;
                db_fclose(file);
                ++pictures;
                const std::vector<bool> used = entries_of(path);
                for (int entry = 0; entry < 256; ++entry)
                    EXPECT_FALSE(used[size_t(entry)] && sample_keeper_colour(entry)) << path << " " << entry;
            }
        }
        internal_free(names);
    }
    EXPECT_GT(pictures, 20);
}

// The pictures of the coins and of the keeper's goods on the barter screen
// are each the one art of the set in its colour (the writer's nearest pick,
// the fighters' and the keeper's entries left out), so that a screen showing
// the colour shows that thing (his robe on the map is an entry kept for him,
// tested above); his talking head tells its moods apart by the skin's colour.
// Every picture of the lists the map and the screens draw, each critter
// standing and walking; the see-through mask and the dialogue's lights hold
// weights and levels, not colours, and are left out.
std::vector<std::string> drawn_pictures() {
    std::vector<std::string> pictures;
    for (const char* type : {"items", "scenery", "walls", "tiles", "misc", "inven", "intrface", "backgrnd",
                             "skilldex", "critters"}) {
        char* names = nullptr;
        int n = 0;
        const std::string list = std::string("art\\") + type + "\\" + type + ".lst";
        if (art_read_lst(list.c_str(), &names, &n) != 0) {
            ADD_FAILURE() << list;
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const std::string file = names + i * kArtNameSize;
            if (file == "mask.frm" || file == "light1.frm" || file == "light2.frm") continue;
            std::vector<std::string> paths;
            if (std::strcmp(type, "critters") == 0) {
                for (const char* code : {"aa.frm", "ab.frm"}) paths.push_back("art\\critters\\" + file + code);
            } else {
                paths.push_back(std::string("art\\") + type + "\\" + file);
            }
            for (const std::string& path : paths) {
                XFile* stream = db_fopen(path.c_str(), "rb");
                if (stream == nullptr) continue;
                db_fclose(stream);
                pictures.push_back(path);
            }
        }
        internal_free(names);
    }
    return pictures;
}

// A colour (8-bit channels, the writer's nearest pick) and the pictures drawn
// in it.
struct OwnedColour {
    const char* what;
    const int (&rgb)[3];
    std::vector<std::string> owners;
};

// Each colour's entry is used by its owners and by no other picture, and no
// two of the colours share an entry.
void expect_owned_alone(const std::vector<uint8_t>& pal, const std::vector<OwnedColour>& colours) {
    std::set<int> entries;
    for (const OwnedColour& c : colours) {
        EXPECT_TRUE(entries.insert(sample_entry(pal, c.rgb)).second) << c.what << " shares its entry";
    }
    const std::vector<std::string> pictures = drawn_pictures();
    EXPECT_GT(pictures.size(), 100u);
    for (const std::string& path : pictures) {
        const std::vector<bool> used = entries_of(path);
        for (const OwnedColour& c : colours) {
            const bool own = std::find(c.owners.begin(), c.owners.end(), path) != c.owners.end();
            EXPECT_EQ(used[size_t(sample_entry(pal, c.rgb))], own) << c.what << ": " << path;
        }
    }
}

TEST_F(SampleSet, TheKeeperAndTheGoodsHeSellsAreEachDrawnInAColourOfTheirOwn) {
    const std::vector<uint8_t> pal = read_host_file("color.pal");
    ASSERT_GE(pal.size(), 768u);
    expect_owned_alone(pal, {{"the coins", kSampleCoinsRgb, {"art\\inven\\icoins.frm"}},
                             {"the salve", kSampleSalveRgb, {"art\\inven\\isalve.frm"}},
                             {"the candle", kSampleCandleRgb, {"art\\inven\\icandle.frm"}}});
    // Warm, plain and sour: three skins, each head of its mood in its own.
    const int skins[3] = {sample_entry(pal, kSampleKeeperSkinRgb[0]), sample_entry(pal, kSampleKeeperSkinRgb[1]),
                          sample_entry(pal, kSampleKeeperSkinRgb[2])};
    EXPECT_NE(skins[0], skins[1]);
    EXPECT_NE(skins[1], skins[2]);
    EXPECT_NE(skins[0], skins[2]);
    const char* const fidgets[3] = {"gf1", "nf1", "bf1"};
    for (int mood = 0; mood < 3; ++mood) {
        const std::vector<bool> used = entries_of(std::string("art\\heads\\keeper") + fidgets[mood] + ".frm");
        for (int other = 0; other < 3; ++other) EXPECT_EQ(used[size_t(skins[other])], other == mood) << mood;
    }
}

// The chest's lid and its open inside, the keeper's holodisk on the floor
// and in the lists, and the novice's robe and skin are each the one art of
// the set in their colour, so that a screen showing the colour shows that
// thing; the inside shows only once the chest is open.
TEST_F(SampleSet, TheChestItsHolodiskAndTheNoviceAreDrawnInColoursOfTheirOwn) {
    const std::vector<uint8_t> pal = read_host_file("color.pal");
    ASSERT_GE(pal.size(), 768u);
    const std::string novice = std::string("art\\critters\\") + kSampleNoviceArt;
    expect_owned_alone(pal, {{"the chest's lid", kSampleChestRgb, {"art\\items\\chest.frm"}},
                             {"the chest's inside", kSampleChestOpenRgb, {"art\\items\\chest.frm"}},
                             {"the holodisk", kSampleHolodiskRgb, {"art\\items\\holodisk.frm", "art\\inven\\iholo.frm"}},
                             {"the novice's robe", kSampleNoviceRobeRgb, {novice + "aa.frm", novice + "ab.frm"}},
                             {"the novice's skin", kSampleNoviceSkinRgb, {novice + "aa.frm", novice + "ab.frm"}}});
    Art* chest = nullptr;
    ASSERT_EQ(art_frm_load("art\\items\\chest.frm", &chest), 0);
    const int frames = art_frame_count(chest);
    ASSERT_GT(frames, 1) << "closed and open";
    auto shows = [chest](int frame, int entry) {
        const unsigned char* data = art_frame_data(chest, frame, 0);
        const int size = art_frame_width(chest, frame, 0) * art_frame_height(chest, frame, 0);
        return std::count(data, data + size, entry) > 0;
    };
    const int lid = sample_entry(pal, kSampleChestRgb), inside = sample_entry(pal, kSampleChestOpenRgb);
    EXPECT_TRUE(shows(0, lid));
    EXPECT_FALSE(shows(0, inside)) << "closed";
    EXPECT_TRUE(shows(frames - 1, lid));
    EXPECT_TRUE(shows(frames - 1, inside)) << "open";
    internal_free(chest);
}

// The status device's clock shows the month from a strip of twelve rows;
// each row must spell the name the load screen gives that month, not a
// pattern that stands for letters.
TEST_F(SampleSet, TheMonthStripSpellsTheMonthsTheLoadScreenNames) {
    MessageList names;
    ASSERT_EQ(message_init(&names), 1);
    ASSERT_EQ(message_load(&names, "game\\LSGAME.MSG"), 1);
    Art* strip = nullptr;
    ASSERT_EQ(art_frm_load("art\\intrface\\months.frm", &strip), 0);
    const int width = art_frame_width(strip, 0, 0);
    ASSERT_EQ(art_frame_height(strip, 0, 0), 15 * 12);
    const unsigned char* data = art_frame_data(strip, 0, 0);
    const unsigned char background = data[0];
    for (int month = 0; month < 12; ++month) {
        MessageListItem name = {};
        name.number = 117 + month;
        ASSERT_EQ(message_search(&names, &name), 1) << month;
        // The name in the sample's letter design, from the row's top left.
        std::vector<bool> expected(size_t(width) * 15, false);
        int x = 3;
        for (const char* c = name.text; *c != 0; ++c) {
            int first = 0, end = 0;
            fon_design_columns(static_cast<unsigned char>(*c), &first, &end);
            for (int column = first; column < end; ++column) {
                for (int y = 0; y < kFonDesignHeight && 3 + y < 15; ++y) {
                    if (x + column - first < width && fon_design_pixel(static_cast<unsigned char>(*c), column, y) != 0) {
                        expected[size_t(3 + y) * width + x + column - first] = true;
                    }
                }
            }
            x += end > first ? end - first + 1 : kFonDesignSpaceWidth + 1;
        }
        std::string drawn, wanted;
        for (int y = 0; y < 15; ++y) {
            for (int column = 0; column < width; ++column) {
                drawn += data[size_t(15 * month + y) * width + column] != background ? '#' : '.';
                wanted += expected[size_t(y) * width + column] ? '#' : '.';
            }
            drawn += '\n';
            wanted += '\n';
        }
        EXPECT_EQ(drawn, wanted) << name.text;
    }
    internal_free(strip);
    message_exit(&names);
}

// Whether the picture holds the text in the sample's letter design, in one
// colour that the gaps between its strokes do not have, anywhere.
bool picture_holds_text(const unsigned char* data, int width, int height, const std::string& text) {
    std::vector<std::pair<int, int>> lit, unlit;
    int text_width = 0;
    for (char ch : text) {
        const int code = static_cast<unsigned char>(ch);
        int first = 0, end = 0;
        fon_design_columns(code, &first, &end);
        for (int column = first; column < end; ++column) {
            for (int y = 0; y < kFonDesignHeight; ++y) {
                (fon_design_pixel(code, column, y) != 0 ? lit : unlit).push_back({text_width + column - first, y});
            }
        }
        text_width += end > first ? end - first + 1 : kFonDesignSpaceWidth + 1;
    }
    if (lit.empty()) return false;
    for (int top = 0; top + kFonDesignHeight <= height; ++top) {
        for (int left = 0; left + text_width - 1 <= width; ++left) {
            const unsigned char ink = data[size_t(top + lit[0].second) * width + left + lit[0].first];
            auto at = [&](const std::pair<int, int>& p) { return data[size_t(top + p.second) * width + left + p.first]; };
            if (std::all_of(lit.begin(), lit.end(), [&](const auto& p) { return at(p) == ink; }) &&
                std::none_of(unlit.begin(), unlit.end(), [&](const auto& p) { return at(p) == ink; })) {
                return true;
            }
        }
    }
    return false;
}

// The screens whose words are the sample's pictures' own: the help screen,
// the premade selection's buttons and arrows, the editor's statistic rows,
// the town list's buttons.
TEST_F(SampleSet, ScreensWithoutTextsOfTheirOwnCarryTheirWordsInTheirPictures) {
    struct Case {
        const char* picture;
        std::vector<std::string> words;
    };
    const std::vector<std::string> stats = {"STRENGTH", "PERCEPTION", "ENDURANCE", "CHARISMA",
                                            "INTELLIGENCE", "AGILITY", "LUCK"};
    const std::vector<Case> cases = {
        {"art\\intrface\\helpscrn.frm",
         {"i  inventory", "c  character sheet", "s  skills", "p  status device", "Tab  automap", "a  start a fight",
          "Enter  end the fight", "F1  this help", "F4  save", "F5  load", "Ctrl+Q  quit to the menu",
          "Conversation: the number keys choose what to say"}},
        {"art\\intrface\\select.frm", {"TAKE", "MODIFY", "CREATE", "BACK", "PREVIOUS", "NEXT"}},
        {"art\\intrface\\slu.frm", {"<"}},
        {"art\\intrface\\sld.frm", {"<"}},
        {"art\\intrface\\sru.frm", {">"}},
        {"art\\intrface\\srd.frm", {">"}},
        {"art\\intrface\\edtrcrte.frm", stats},
        {"art\\intrface\\edtredt.frm", stats},
        {"art\\intrface\\wmlbtemp.frm", {"TEMPLE"}},
        {"art\\intrface\\wmlbvill.frm", {"VILLAGE"}},
    };
    for (const Case& c : cases) {
        Art* art = nullptr;
        ASSERT_EQ(art_frm_load(c.picture, &art), 0) << c.picture;
        const unsigned char* data = art_frame_data(art, 0, 0);
        const int width = art_frame_width(art, 0, 0), height = art_frame_height(art, 0, 0);
        for (const std::string& word : c.words) {
            EXPECT_TRUE(picture_holds_text(data, width, height, word)) << c.picture << ": " << word;
        }
        internal_free(art);
    }
}

TEST_F(SampleSet, MessageFilesHoldTheNumbersTheGameAsksFor) {
    struct Case {
        const char* file;
        std::vector<int> numbers;
    };
    std::vector<int> save_screens;
    for (int n = 100; n <= 141; ++n) save_screens.push_back(n);
    auto spans = [](std::initializer_list<std::pair<int, int>> ranges) {
        std::vector<int> numbers;
        for (const auto& [first, last] : ranges) {
            for (int n = first; n <= last; ++n) numbers.push_back(n);
        }
        return numbers;
    };
    std::vector<int> kill_types = {10, 621, 622, 623, 624, 625, 626};
    for (int n = 1450; n <= 1487; ++n) kill_types.push_back(n);
    const std::vector<Case> cases = {
        {"game\\misc.msg", {0,    3,    4,    5,    7,    8,    9,    10,   11,   12,   13,   14,   20,
                             999,  1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3000, 3001,
                              3002, 3003, 8000, 8001, 2000, 9000, 9010, 9011, 17, 18, 7000}},
        {"game\\proto.msg", kill_types},
        {"game\\item.msg", {1, 2, 3, 5, 6, 7, 8, 9, 10, 50, 500, 600}},
        {"game\\scrname.msg", {102}},
        {"game\\combat.msg", spans({{103, 103}, {5001, 5035}, {6500, 6526}})},
        {"game\\pro_item.msg", {100, 101}},
        {"game\\pro_crit.msg", {100, 101}},
        {"game\\pro_scen.msg", {100, 101, 200, 201}},
        {"game\\pro_wall.msg", {100, 101, 200, 201}},
        {"game\\pro_tile.msg", {100, 101}},
        {"game\\pro_misc.msg", {100, 101}},
        {"game\\map.msg", {200, 201, 202, 209, 210, 211, 218, 219, 220, 1500, 1501}},
        {"game\\korvex.msg", spans({{100, 107}, {200, 215}, {300, 315}, {502, 503}, {1000, 1028}})},
        {"game\\quests.msg", {100, 101, 102, 103}},
        {"game\\LSGAME.MSG", save_screens},
        {"game\\editor.msg", {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511}},
        {"game\\stat.msg", spans({{100, 137}, {200, 237}, {301, 310}, {400, 404}, {500, 504}, {600, 600}})},
        {"game\\skill.msg", spans({{100, 117}, {200, 217}, {300, 317}, {500, 503}, {505, 505}, {510, 510},
                                   {512, 514}, {520, 521}, {525, 526}, {530, 534}, {551, 553}, {570, 573},
                                   {590, 592}, {1000, 1005}, {1100, 1104}})},
        {"game\\trait.msg", spans({{100, 115}, {200, 215}})},
        {"game\\perk.msg", spans({{101, 219}, {1101, 1219}})},
        // What the keeper's script says and offers, and what the chest's, the
        // raider's and the novice's say.
        {"dialog\\keeper.msg", spans({{100, 110}, {112, 112}, {114, 120}})},
        {"dialog\\chest.msg", {100, 101, 102}},
        {"dialog\\raider.msg", {100}},
        {"dialog\\novice.msg", {100, 101, 102}},
    };
    for (const Case& c : cases) {
        MessageList list;
        ASSERT_EQ(message_init(&list), 1);
        EXPECT_EQ(message_load(&list, c.file), 1) << c.file << debug_captured();
        for (int number : c.numbers) {
            MessageListItem item = {};
            item.number = number;
            EXPECT_EQ(message_search(&list, &item), 1) << c.file << " " << number;
            if (item.text != nullptr) {
                EXPECT_GT(std::strlen(item.text), 0u) << c.file << " " << number;
            }
        }
        message_exit(&list);
    }
}

TEST_F(SampleSet, TheDeviceTablesHoldAListedADoneAndAHiddenQuestAndTheKeepersHolodisk) {
    int count = 0;
    int32_t* values = nullptr;
    ASSERT_EQ(game_load_vars_file("data\\skarn13.gam", "GAME_GLOBAL_VARS:", &count, &values), 0);
    std::vector<QuestEntry> quests;
    ASSERT_EQ(kor_read_quests("data\\quests.txt", &quests), 0);
    ASSERT_EQ(quests.size(), 4u);
    // The temple's quests as a new game starts: the raider's hidden until
    // the map script lists it, the lamp listed, the hall done; the village's
    // only quest hidden, so the village is not listed.
    const std::vector<std::vector<int>> want = {{1500, 103, kSampleQuestRaiderVar, 0, 0},
                                                {1500, 100, kSampleQuestLampVar, 1, 0},
                                                {1500, 101, kSampleQuestHallVar, 1, 1},
                                                {1501, 102, kSampleQuestWellVar, 0, 0}};
    for (size_t i = 0; i < quests.size(); ++i) {
        const QuestEntry& q = quests[i];
        ASSERT_LT(q.variable, count);
        const int value = values[q.variable];
        EXPECT_EQ((std::vector<int>{q.location, q.description, q.variable, value >= q.display_threshold ? 1 : 0,
                                    value >= q.completed_threshold ? 1 : 0}),
                  want[i])
            << i;
    }
    std::vector<HolodiskEntry> disks;
    ASSERT_EQ(kor_read_holodisks("data\\holodisk.txt", &disks), 0);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].variable, kSampleHolodiskVar);
    EXPECT_EQ(values[kSampleHolodiskVar], 0) << "a new game has yet to find the disk";
    internal_free(values);
    // The disk's text: 27 messages, paragraphs among them, then its end.
    MessageList korvex;
    ASSERT_EQ(message_init(&korvex), 1);
    ASSERT_EQ(message_load(&korvex, "game\\korvex.msg"), 1);
    int lines = 0;
    int paragraphs = 0;
    for (int n = disks[0].first_message;; ++n) {
        MessageListItem item = {};
        item.number = n;
        ASSERT_EQ(message_search(&korvex, &item), 1) << n;
        if (std::strcmp(item.text, "**END-DISK**") == 0) break;
        ++lines;
        if (std::strcmp(item.text, "**END-PAR**") == 0) ++paragraphs;
    }
    EXPECT_EQ(lines, 27);
    EXPECT_GT(paragraphs, 0);
    MessageListItem name = {};
    name.number = disks[0].name;
    EXPECT_EQ(message_search(&korvex, &name), 1);
    message_exit(&korvex);
}

TEST_F(SampleSet, TheAiPacketsLoadAndEveryTauntIsThere) {
    ASSERT_EQ(combatai_init(), 0) << debug_captured();
    ASSERT_EQ(ai_packet_count(), 4);
    EXPECT_EQ(ai_packet_by_number(1)->name, "Raider");
    EXPECT_EQ(ai_packet_by_number(1)->distance, kAiDistanceCharge);
    EXPECT_EQ(ai_packet_by_number(2)->name, "Acolyte");
    EXPECT_EQ(ai_packet_by_number(2)->distance, kAiDistanceStay);
    EXPECT_EQ(ai_packet_by_number(kSampleKeeperPacket)->name, "Keeper");
    EXPECT_EQ(ai_packet_by_number(kSampleKeeperPacket)->distance, kAiDistanceCharge);
    EXPECT_EQ(ai_packet_by_number(kSampleNovicePacket)->name, "Novice");
    EXPECT_EQ(ai_packet_by_number(kSampleNovicePacket)->distance, kAiDistanceStayClose);
    EXPECT_EQ(ai_packet_by_number(kSampleNovicePacket)->attack_who, kAiAttackWhomeverAttackingMe);
    for (int i = 0; i < ai_packet_count(); ++i) {
        const AiPacket* p = ai_packet_at(i);
        std::vector<std::pair<int, int>> ranges = {
            {p->run_start, p->run_end}, {p->move_start, p->move_end},
            {p->attack_start, p->attack_end}, {p->miss_start, p->miss_end}};
        for (int h = 0; h < kAiHitLocations; ++h) ranges.push_back({p->hit_start[h], p->hit_end[h]});
        // The groin's end is kept one past its key.
        ranges.back().second -= 1;
        for (const auto& [start, end] : ranges) {
            for (int n = start; n <= end; ++n) {
                MessageListItem item = {};
                item.number = n;
                EXPECT_EQ(message_search(combatai_messages(), &item), 1) << p->name << " " << n;
            }
        }
    }
    combatai_exit();
}

// The main menu prints its button labels and its bottom line as they stand:
// a conversion in one would show to the player as it is written.
TEST_F(SampleSet, TheMenuTextsHoldNoConversion) {
    MessageList list;
    ASSERT_EQ(message_init(&list), 1);
    ASSERT_EQ(message_load(&list, "game\\misc.msg"), 1) << debug_captured();
    for (int number : {9, 10, 11, 12, 13, 14, 20}) {
        MessageListItem item = {};
        item.number = number;
        ASSERT_EQ(message_search(&list, &item), 1) << number;
        EXPECT_EQ(std::strchr(item.text, '%'), nullptr) << number << ": " << item.text;
    }
    message_exit(&list);
}

TEST_F(SampleSet, PrototypesReadWithTheLengthsOfTheirTypes) {
    // Every listed file has the exact length of its type and subtype.
    struct Case {
        const char* folder;
        int type;
        size_t length;
    };
    static const Case kCases[] = {
        {"items", 0, 69},                          // misc items
        {"critters", 1, 416}, {"scenery", 2, 45},  // generic scenery
        {"walls", 3, 36},     {"tiles", 4, 28},   {"misc", 5, 28},
    };
    ASSERT_EQ(proto_init(), 0) << debug_captured();
    for (const Case& c : kCases) {
        const std::string list =
            entry_text((std::string("proto\\") + c.folder + "\\" + c.folder + ".lst").c_str());
        int line = 0;
        size_t start = 0;
        while (start < list.size()) {
            size_t end = list.find('\n', start);
            if (end == std::string::npos) end = list.size();
            const std::string file = list.substr(start, end - start);
            start = end + 1;
            ++line;
            // Lines that run ahead of the files name none.
            if (file.rfind("missing", 0) == 0) continue;
            const std::string path = std::string("proto\\") + c.folder + "\\" + file;
            std::vector<uint8_t> bytes = entry(path.c_str());
            // The salve is a drug: 14 words more than a misc item; the club a
            // weapon: 17 words and its sound byte more; the chest a container:
            // one word less; the door keeps its state word beside a generic
            // scenery's.
            size_t length = c.length;
            if (file == "salve.pro") length += 56;
            if (file == "club.pro") length += 53;
            if (file == "chest.pro") length -= 4;
            if (file == "door.pro") length += 4;
            EXPECT_EQ(bytes.size(), length) << path;
            if (bytes.size() >= 4) {
                EXPECT_EQ(be32_at(bytes, 0), (c.type << 24) | line) << path;
            }
            Proto* proto = nullptr;
            EXPECT_EQ(proto_ptr((c.type << 24) | line, &proto), 0) << path;
            EXPECT_NE(proto, nullptr) << path;
        }
        EXPECT_GT(line, 0) << c.folder;
    }
    proto_exit();
}

TEST_F(SampleSet, GlobalVariablesReadInTheirOrder) {
    int count = 0;
    int32_t* values = nullptr;
    ASSERT_EQ(game_load_vars_file("data\\skarn13.gam", "GAME_GLOBAL_VARS:", &count, &values), 0);
    // The comment, the "//" line and the blank line make no variable; a
    // line without '=' makes one of 0. The spares run past the variable a
    // death reads; the temple's reputation (47), which the character sheet
    // shows, is set.
    ASSERT_GT(kSampleGlobalVarCount, kSampleSpecialDeathVar);
    ASSERT_EQ(count, kSampleGlobalVarCount);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 50);
    EXPECT_EQ(values[3], 0);
    // After it, the map script's movie guard and the status device's quests
    // and holodisk: the lamp listed and the hall done; the disk, the raider's
    // quest and the novice's sending wait for the game.
    auto set_to = [](int i) {
        switch (i) {
            case 47: return 20;
            case kSampleQuestLampVar: return 1;
            case kSampleQuestHallVar: return 2;
            default: return 0;
        }
    };
    for (int i = 4; i < count; ++i) EXPECT_EQ(values[i], set_to(i)) << i;
    internal_free(values);
    const std::string text = entry_text("data\\skarn13.gam");
    EXPECT_NE(text.find("GVAR_SPARE_055 := 0;"), std::string::npos);
    EXPECT_NE(text.find("GVAR_SPECIAL_DEATH := 0;"), std::string::npos);
    EXPECT_EQ(text.find("GVAR_SPARE_491"), std::string::npos) << "the death's variable is its own";
    EXPECT_NE(text.find("GVAR_SPARE_499 := 0;"), std::string::npos);
}

TEST_F(SampleSet, ScriptsAreListedAndLoad) {
    // The list's rule: lower-cased, the name before ".int" of at most 13
    // characters, an optional "# local_vars=" count after it.
    const std::string list = entry_text("scripts\\scripts.lst");
    ASSERT_FALSE(list.empty());
    initInterpreter();
    std::vector<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        for (char& ch : line) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const size_t dot = line.find(".int");
        if (dot == std::string::npos) continue;
        const std::string name = line.substr(0, dot);
        EXPECT_LE(name.size(), 13u) << line;
        const size_t hash = line.find('#');
        if (hash != std::string::npos && line.find("local_vars=", hash) != std::string::npos) {
            const std::string count = line.substr(line.find("local_vars=", hash) + 11);
            EXPECT_TRUE(!count.empty() && std::isdigit(static_cast<unsigned char>(count[0])))
                << line;
        }
        const std::string path = "scripts\\" + name + ".int";
        Program* program = loadProgram(path.c_str());
        ASSERT_NE(program, nullptr) << path << debug_captured();
        // Entry 0 is never reached by name: no procedure the game calls sits there.
        for (const char* proc : kScriptProcNames) EXPECT_NE(findProcedure(program, proc), 0) << path << proc;
        freeProgram(program);
        names.push_back(name);
    }
    closeInterpreter();
    // The player's script is line 0; the game reads the same list.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "player");
    ASSERT_EQ(scr_list_load(), 0);
    char name[32];
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(scr_list_name(static_cast<int>(i), name, sizeof name), 0);
        EXPECT_EQ(name, names[i] + ".int");
        EXPECT_EQ(static_cast<int>(i), scriptlist_index(sample_scripts(), names[i]));
    }
    EXPECT_EQ(scr_list_name(static_cast<int>(names.size()), name, sizeof name), -1);
    scr_list_free();
}

TEST_F(SampleSet, PartyListNamesThePlayerAndTheNovice) {
    Config party;
    ASSERT_EQ(config_init(&party), 1);
    ASSERT_EQ(config_load(&party, "data\\party.txt", 1), 1);
    int pid = 0;
    EXPECT_EQ(config_get_int(&party, "Party Member 0", "party_member_pid", &pid), 1);
    EXPECT_EQ(pid, 16777216);
    config_exit(&party);

    // The party module reads the same table: the novice may set every choice
    // and levels every third player level from level 2, into the two
    // prototypes after its own.
    ASSERT_EQ(partyMember_init(), 0) << debug_captured();
    ASSERT_EQ(partyMemberEntryCount(), 2);
    EXPECT_EQ(partyMemberEntryPid(0), kSamplePidPlayer);
    EXPECT_EQ(partyMemberEntryPid(1), kSamplePidNovice);
    EXPECT_EQ(debug_captured().find("Failed to load level information"), std::string::npos);
    ASSERT_EQ(proto_init(), 0) << debug_captured();
    for (int pid : {static_cast<int>(kSamplePidNovice), kSamplePidNovice + 1, kSamplePidNovice + 2}) {
        Proto* proto = nullptr;
        EXPECT_EQ(proto_ptr(pid, &proto), 0) << pid;
    }
    Object novice = {};
    novice.pid = kSamplePidNovice;
    for (int v = 0; v <= 4; ++v) {
        EXPECT_EQ(partyMemberAllowsAreaAttackMode(&novice, v), 1) << v;
        EXPECT_EQ(partyMemberAllowsDisposition(&novice, v), 1) << v;
    }
    EXPECT_EQ(partyMemberAllowsRunAwayMode(&novice, -1), 1);
    EXPECT_EQ(partyMemberAllowsChemUse(&novice, 5), 1);
    // Money and the salve, on their lines.
    Proto* money = nullptr;
    ASSERT_EQ(proto_ptr(kSampleMoneyLine, &money), 0);
    EXPECT_EQ(money->item.type, 5);
    Proto* salve = nullptr;
    ASSERT_EQ(proto_ptr(kSampleSalveLine, &salve), 0);
    EXPECT_EQ(salve->item.type, 2);
    EXPECT_EQ(salve->item.data.drug.stat[0], 35);
    EXPECT_GT(salve->item.data.drug.amount[0], 0);
    EXPECT_GT(salve->item.data.drug.duration1, 0);
    EXPECT_EQ(item_drug_addiction_var(kSampleSalveLine), -1);
    proto_exit();
    partyMember_exit();

    const std::string words = entry_text("data\\badwords.txt");
    EXPECT_EQ(std::count(words.begin(), words.end(), '\n'), 2) << words;
}

TEST_F(SampleSet, CharacterFilesHoldTheirFields) {
    for (const char* name : {"premade\\player.gcd", "premade\\combat.gcd"}) {
        std::vector<uint8_t> bytes = entry(name);
        ASSERT_EQ(bytes.size(), 432u) << name;
        // The name field: letters, zero-terminated within its 32 bytes.
        const std::string field(bytes.begin() + 372, bytes.begin() + 404);
        const size_t zero = field.find('\0');
        ASSERT_NE(zero, std::string::npos) << name;
        ASSERT_GT(zero, 0u) << name;
        for (size_t i = 0; i < zero; ++i)
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(field[i]))) << name;
        // Strength 1-10; tagged skills 0-17 or none; traits 0-15 or none.
        EXPECT_GE(be32_at(bytes, 4), 1) << name;
        EXPECT_LE(be32_at(bytes, 4), 10) << name;
        for (int i = 0; i < 4; ++i) {
            const int32_t tag = be32_at(bytes, 404 + 4 * i);
            EXPECT_TRUE(tag == -1 || (tag >= 0 && tag < 18)) << name << " tag " << tag;
        }
        for (int i = 0; i < 2; ++i) {
            const int32_t trait = be32_at(bytes, 420 + 4 * i);
            EXPECT_TRUE(trait == -1 || (trait >= 0 && trait < 16)) << name << " trait " << trait;
        }
        EXPECT_GE(be32_at(bytes, 428), 0) << name;
    }
    // The player is a woman (gender, base stat 34).
    EXPECT_EQ(be32_at(entry("premade\\player.gcd"), 4 * (1 + 34)), 1);
}

TEST_F(SampleSet, TheDemoRecordingTurnsThePlayerAndEndsByItself) {
    // Records back to back: type, time and frame, then a key's scan byte in
    // 16 bits, or a start or mouse record's three words.
    const std::vector<uint8_t> bytes = entry("selfrun\\temple.vcr");
    ASSERT_FALSE(bytes.empty());
    auto be16 = [&bytes](size_t at) { return int(bytes[at]) << 8 | bytes[at + 1]; };
    size_t at = 0;
    int records = 0;
    int32_t last_time = -1, last_frame = -1;
    int pressed = -1;  // the rotation key held, -1 for none
    int turns = 0;
    while (at < bytes.size()) {
        ASSERT_LE(at + 12, bytes.size()) << "record " << records;
        const int32_t type = be32_at(bytes, at);
        const int32_t time = be32_at(bytes, at + 4);
        const int32_t frame = be32_at(bytes, at + 8);
        EXPECT_GE(time, last_time) << "record " << records;
        EXPECT_GE(frame, last_frame) << "record " << records;
        last_time = time;
        last_frame = frame;
        if (records == 0) {
            EXPECT_EQ(type, kVcrRecordStart);
            EXPECT_EQ(time, 0);
        }
        if (type == kVcrRecordKey) {
            ASSERT_LE(at + 14, bytes.size());
            const int code = be16(at + 12);
            if (code < 0x80) {
                // Only ',' and '.' (turn one way and the other), one at a time.
                EXPECT_TRUE(code == 0x33 || code == 0x34) << code;
                EXPECT_EQ(pressed, -1);
                pressed = code;
                ++turns;
            } else {
                EXPECT_EQ(code, pressed | 0x80);
                pressed = -1;
            }
            at += 14;
        } else {
            ASSERT_TRUE(type == kVcrRecordStart || type == kVcrRecordMouse) << type;
            ASSERT_LE(at + 24, bytes.size());
            if (type == kVcrRecordMouse) {
                // The closing record neither moves the mouse nor clicks.
                EXPECT_EQ(be32_at(bytes, at + 12), 0);
                EXPECT_EQ(be32_at(bytes, at + 16), 0);
                EXPECT_EQ(be32_at(bytes, at + 20), 0);
            }
            at += 24;
        }
        ++records;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(pressed, -1) << "a key is still held at the end";
    EXPECT_GT(turns, 1);
}

TEST_F(SampleSet, TheDemoDescriptionNamesItsRecordingAndMap) {
    const std::vector<uint8_t> bytes = entry("selfrun\\temple.sdf");
    ASSERT_EQ(bytes.size(), 30u);
    // Two zero-padded 13-byte names, then the stop key (Ctrl+R).
    auto name_at = [&bytes](size_t at) {
        const std::string field(bytes.begin() + at, bytes.begin() + at + 13);
        return field.substr(0, field.find('\0'));
    };
    EXPECT_EQ(name_at(0), "temple.vcr");
    EXPECT_EQ(name_at(13), "artemple.map");
    EXPECT_EQ(bytes[12], 0);
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(be32_at(bytes, 26), 18);
    // Both are found where the demo player looks for them.
    EXPECT_FALSE(entry(("selfrun\\" + name_at(0)).c_str()).empty());
    EXPECT_FALSE(entry(("maps\\" + name_at(13)).c_str()).empty());
}

TEST_F(SampleSet, SplashScreensHoldAPaletteAndAWholeScreen) {
    for (const char* name : {"art\\splash\\splash0.rix", "art\\splash\\splash1.rix"}) {
        const std::vector<uint8_t> bytes = entry(name);
        ASSERT_EQ(bytes.size(), 10u + 768u + 640u * 480u) << name;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], 0) << name << " header byte " << i;
        for (int i = 10; i < 10 + 768; ++i)
            ASSERT_LE(bytes[i], 63) << name << " palette byte " << i;
    }
    // Each start shows the next one: they differ.
    EXPECT_NE(entry("art\\splash\\splash0.rix"), entry("art\\splash\\splash1.rix"));
}

// ---- the first map, read by the map module into the view ----------------

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// The set opened as above, with the window system over its colour table and
// font and the map view over its art.
class SampleMap : public SampleSet {
 protected:
    void SetUp() override {
        SampleSet::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        plat_test_set_clock(1000);
        win_set_title("sample map");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        windows_up = true;
        ASSERT_EQ(iso_init(0), 0) << debug_captured();
        iso_up = true;
        ASSERT_EQ(proto_init(), 0) << debug_captured();
    }
    void TearDown() override {
        if (iso_up) {
            map_new_map();
            proto_exit();
            iso_exit();
        }
        if (windows_up) win_exit();
        plat_test_use_real_clock();
        SampleSet::TearDown();
    }
    bool windows_up = false;
    bool iso_up = false;
};

TEST_F(SampleMap, TheTempleLoadsWithItsRoomAndThePlayerOnTheEnteringTile) {
    ASSERT_EQ(map_load("artemple.map"), 0) << debug_captured();
    EXPECT_STREQ(map_header.name, "ARTEMPLE.MAP");
    EXPECT_EQ(map_header.version, 20);
    EXPECT_EQ(map_header.entering_tile, 20100);
    EXPECT_EQ(map_header.script_index, scriptlist_index(sample_scripts(), "artemple") + 1);
    EXPECT_EQ(map_header.local_variable_count, 0);
    // One spatial script, on a floor tile of the room.
    ASSERT_EQ(scr_list_count(kScriptTypeSpatial), 1);
    ScriptRecord* trap = scr_spatial_first(0);
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->place, kSampleTrapTile);
    EXPECT_EQ(trap->radius, 0);
    EXPECT_EQ(trap->script_index, scriptlist_index(sample_scripts(), "tplfloor"));
    // Every elevation stores its squares: the lift's floors are above and
    // below the hall.
    EXPECT_EQ(map_header.flags & 0xE, 0);
    EXPECT_EQ(map_global_vars_count, 2);

    // Index-1 ground around a room of two floors with a roof in one corner.
    auto floor = [](int square) { return map_squares[0][square] & kSquareFloorIndexMask; };
    auto roof = [](int square) {
        return (map_squares[0][square] >> kSquareRoofIndexShift) & 0xFFF;
    };
    EXPECT_EQ(floor(0), 1u);
    EXPECT_EQ(roof(0), 1u);
    EXPECT_EQ(floor(9999), 1u);
    const int centre = 50 * 100 + 50;  // the entering tile's square
    EXPECT_TRUE(floor(centre) == 2 || floor(centre) == 3) << floor(centre);
    EXPECT_EQ(roof(centre), 1u);
    bool roofed = false;
    for (int s = 0; s < kSquareCount; ++s) roofed = roofed || roof(s) != 1;
    EXPECT_TRUE(roofed);
    // The lift's arrival tiles stand on floors, each two hexes from its
    // elevation's call panel, whose script asks for the lift.
    const int arrivals[3] = {kSampleElevatorArrival0, kSampleElevatorArrival1, kSampleElevatorArrival2};
    for (int e = 0; e < 3; ++e) {
        const int square = (arrivals[e] / 200 / 2) * 100 + arrivals[e] % 200 / 2;
        const uint32_t under = map_squares[e][square] & kSquareFloorIndexMask;
        EXPECT_TRUE(under == 2 || under == 3) << e << ": " << under;
        Object* panel = nullptr;
        for (Object* o = obj_find_first_at_tile(e, kSampleCallPanelTiles[e]); o != nullptr; o = obj_find_next_at_tile()) {
            if (o->pid == kSamplePidCallPanel) panel = o;
        }
        ASSERT_NE(panel, nullptr) << e;
        EXPECT_EQ(tile_hex_distance(panel->tile, arrivals[e]), 2) << e;
        ScriptRecord* record = nullptr;
        ASSERT_EQ(scr_ptr(panel->script_id, &record), 0) << e;
        EXPECT_EQ(record->script_index, scriptlist_index(sample_scripts(), "elevpanl"));
    }

    ASSERT_NE(obj_dude, nullptr);
    EXPECT_EQ(obj_dude->tile, 20100);
    EXPECT_EQ(obj_dude->elevation, 0);
    EXPECT_EQ(tile_center(), 20100);

    // The temple's two fighters stand next to the player, facing it, of the
    // enemy team with their packets; killing either earns experience.
    struct Fighter {
        int tile;
        int32_t pid;
        int packet;
        int hit_points;
    };
    static const Fighter kFighters[] = {{kSampleRaiderTile, 0x01000002, 1, 25},
                                        {kSampleAcolyteTile, 0x01000003, 2, 18}};
    for (const Fighter& f : kFighters) {
        Object* found = nullptr;
        for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
            if (o->pid == f.pid) found = o;
        }
        ASSERT_NE(found, nullptr) << std::hex << f.pid;
        EXPECT_EQ(found->tile, f.tile);
        EXPECT_EQ(tile_hex_distance(found->tile, obj_dude->tile), 1);
        EXPECT_EQ(found->rotation, tile_direction_to(found->tile, obj_dude->tile));
        const CombatData& combat = found->data.critter.combat;
        EXPECT_EQ(combat.team, 1);
        EXPECT_NE(combat.team, obj_dude->data.critter.combat.team);
        EXPECT_EQ(combat.ai_packet, f.packet);
        EXPECT_EQ(stat_value(found, kStatMaxHitPoints), f.hit_points);
        EXPECT_EQ(stat_value(found, kStatCurrentHitPoints), f.hit_points);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(f.pid, &proto), 0);
        EXPECT_GT(proto->critter.data.experience, 0);
        EXPECT_EQ(proto->critter.data.body_type, 0);
        EXPECT_EQ(proto->critter.team, 1);
        EXPECT_EQ(proto->critter.ai_packet, f.packet);
    }

    // The keeper stands near the altar in his own art, on a team of his own
    // with his packet, his critter record running his script.
    Object* keeper = nullptr;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
        if (o->pid == 0x01000001) keeper = o;
    }
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->tile, kSampleKeeperTile);
    EXPECT_EQ(keeper->rotation, kSampleKeeperRotation);
    EXPECT_EQ(keeper->fid & 0xFFF, 7);
    EXPECT_EQ(keeper->data.critter.combat.ai_packet, kSampleKeeperPacket);
    EXPECT_NE(keeper->data.critter.combat.team, obj_dude->data.critter.combat.team);
    EXPECT_NE(keeper->data.critter.combat.team, 1) << "on the temple's fighters' team before the stone is taken";
    EXPECT_EQ(stat_value(keeper, kStatCurrentHitPoints), kSampleKeeperHitPoints);
    // What the editor works out from agility and strength 5: action points
    // for a punch, and room to carry.
    EXPECT_EQ(stat_value(keeper, kStatMaxActionPoints), 7);
    EXPECT_EQ(stat_value(keeper, kStatMeleeDamage), 1);
    EXPECT_EQ(stat_value(keeper, kStatCarryWeight), 150);
    EXPECT_LE(tile_hex_distance(keeper->tile, obj_dude->tile), 5) << "close enough to see the player from any side";
    ScriptRecord* record = nullptr;
    ASSERT_EQ(scr_ptr(keeper->script_id, &record), 0);
    EXPECT_EQ(keeper->script_id >> 24, kScriptTypeCritter);
    EXPECT_EQ(record->script_index, scriptlist_index(sample_scripts(), "keeper"));
    EXPECT_EQ(record->owner_id, keeper->id);

    // The view shows something: not every pixel of the map window is one colour.
    win_show(map_window);
    tile_refresh_display();
    bool varied = false;
    for (int i = 1; i < 640 * 380 && !varied; ++i)
        varied = map_window_buffer[i] != map_window_buffer[0];
    EXPECT_TRUE(varied);
}

// The maps around the world map: every exit grid shows, in the art the
// loader gives a grid to the world map, and the village and the wastes lie
// on floors of their own.
TEST_F(SampleMap, ExitGridsToTheWorldMapShowAndTheOutdoorMapsHaveTheirFloors) {
    struct Case {
        const char* map;
        unsigned floor;  // the tile list's row under the entering tile; 0 for the temple's own
        int grids;
    };
    static const Case kCases[] = {{"artemple.map", 0, 3}, {"village.map", 5, 9}, {"wastes.map", 6, 9}};
    for (const Case& c : kCases) {
        ASSERT_EQ(map_load(c.map), 0) << c.map << debug_captured();
        int grids = 0;
        for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
            if (!pid_is_exit_grid(o->pid)) continue;
            ++grids;
            EXPECT_EQ(o->data.misc.exit_grid.destination_map, -1) << c.map;
            const char* path = art_get_name(o->fid);
            ASSERT_NE(path, nullptr) << c.map;
            EXPECT_NE(std::strstr(path, "exitwrld.frm"), nullptr) << c.map << " " << path;
            CacheEntry* handle = nullptr;
            EXPECT_NE(art_lock(o->fid, &handle), nullptr) << c.map << " " << path;
            if (handle != nullptr) art_unlock(handle);
        }
        EXPECT_EQ(grids, c.grids) << c.map;
        if (c.floor != 0) {
            const int square = (kSampleEnteringTile / 200 / 2) * 100 + (kSampleEnteringTile % 200) / 2;
            EXPECT_EQ(map_squares[0][square] & kSquareFloorIndexMask, c.floor) << c.map;
        }
    }
}

// ---- the game boots on the set ----------------------------------------------

// Pixels of the text colour in rows top..bottom-1 of the plaque window, which
// its fill colour covers otherwise; -1 without the window.
int plaque_text_pixels(int top, int bottom) {
    if (pushWindow("plaque") == -1) return -1;
    const unsigned char* pixels = windowGetBuffer();
    const int width = windowWidth();
    const int ink = windowGetTextColor();
    int count = 0;
    for (int y = top; y < bottom && y < windowHeight(); ++y)
        for (int x = 0; x < width; ++x) count += pixels[y * width + x] == ink ? 1 : 0;
    popWindow();
    return count;
}

// The set written into the test's folder and nothing else: the game's own
// start-up opens it.
class SampleBoot : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        plat_test_set_clock(100000);
    }
    void TearDown() override {
        plat_test_use_real_clock();
        debug_capture_stop();
    }
};

TEST_F(SampleBoot, StartsShowsTheMenuAndOpensTheFirstMap) {
    char program[] = "dunmarl2";
    char* argv[] = {program};
    ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 1, argv), 0) << debug_captured();
    EXPECT_NE(debug_captured().find(">endgameDeathEndingInit\n"), std::string::npos)
        << debug_captured();
    EXPECT_EQ(game_global_vars_count, kSampleGlobalVarCount);
    // A death in the temple reads the special variable without complaint.
    endgameSetupDeathEndingWithRoll(0, 1);
    EXPECT_EQ(debug_captured().find("global var out of range"), std::string::npos) << debug_captured();
    ASSERT_EQ(main_menu_create(), 0) << debug_captured();
    main_menu_hide(0);
    main_menu_destroy();

    // A new game: the map, not the empty one a failed load leaves.
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0);
    EXPECT_STREQ(map_header.name, "ARTEMPLE.MAP") << debug_captured();
    EXPECT_EQ(map_squares[0][0] & kSquareFloorIndexMask, 1u);
    const uint32_t centre = map_squares[0][50 * 100 + 50] & kSquareFloorIndexMask;
    EXPECT_TRUE(centre == 2 || centre == 3) << centre;
    ASSERT_NE(obj_dude, nullptr);
    EXPECT_EQ(obj_dude->tile, 20100);
    // The first enter played the device's movie; the heroine now wears the
    // figure that follows it, which the set carries.
    EXPECT_TRUE(sample_start_skipped_movie());
    EXPECT_EQ(gmovie_has_played(3), 1);
    char base[kArtNameSize + 1] = {};
    ASSERT_EQ(art_get_base_name(kArtTypeCritters, obj_dude->fid & 0xFFF, base), 0);
    EXPECT_STREQ(base, "hfjmps");
    EXPECT_EQ(art_exists(obj_dude->fid), 1) << std::hex << obj_dude->fid;
    tile_refresh_display();
    bool varied = false;
    for (int i = 1; i < 640 * 380 && !varied; ++i)
        varied = map_window_buffer[i] != map_window_buffer[0];
    EXPECT_TRUE(varied);
    // The map script put its plaque up and welcomed the player on the monitor.
    EXPECT_EQ(windowExists("plaque"), 1) << debug_captured();
    const std::vector<std::string>& lines = monitor_messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "You enter the Old Temple."), lines.end());
    // A screenshot that was kept says so, not that it failed.
    std::vector<unsigned char> shot(640 * 480, 7);
    std::vector<unsigned char> shot_palette(768, 0);
    ASSERT_EQ(game_screenshot_writer(640, 480, shot.data(), shot_palette.data()), 0);
    EXPECT_EQ(monitor_messages().back(), "The picture was kept.");
    // Its name is drawn on it: pixels of the text colour stand on the first line.
    EXPECT_GT(plaque_text_pixels(6, 18), 20);
    EXPECT_EQ(plaque_text_pixels(20, 40), 0);

    // Each pillar lit itself as the map was entered.
    int lit = 0;
    Object* stone = nullptr;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
        if (o->pid == ((2 << 24) | 1)) {
            EXPECT_EQ(o->light_intensity, 65536);
            EXPECT_EQ(o->light_radius, 3);
            ++lit;
        }
        if (o->pid == 1) stone = o;
    }
    EXPECT_EQ(lit, 2) << debug_captured();
    // Picking the stone up teaches the player something.
    ASSERT_NE(stone, nullptr);
    // Neither the map's loading (which runs every script's start) nor a look,
    // which the stone's script has no procedure for, gives any of it.
    const int experience = stat_pc_get(kPcStatExperience);
    EXPECT_EQ(experience, 0) << "the stone's script taught something as the map loaded";
    ASSERT_EQ(exec_script_proc(stone->script_id, kScriptProcLookAt), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), experience) << "a look at the stone taught something";
    ASSERT_EQ(exec_script_proc(stone->script_id, kScriptProcPickup), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), experience + 25) << debug_captured();

    // Walking onto the worn floor fires its spatial script, and the floor
    // burns the player for one hit point the first time only.
    EXPECT_EQ(script_exported("floor_trodden"), 0);
    auto walk_to = [](int tile) {
        ASSERT_EQ(anim_begin(0), 0);
        ASSERT_EQ(anim_register_move_to_tile(obj_dude, tile, 0, -1, 0), 0);
        ASSERT_EQ(anim_end(), 0);
        for (int frame = 0; frame < 200 && anim_busy(obj_dude); ++frame) {
            plat_test_advance_clock(100);
            anim_tick();
        }
        EXPECT_EQ(obj_dude->tile, tile);
    };
    const int hit_points = stat_value(obj_dude, kStatCurrentHitPoints);
    ASSERT_GT(hit_points, 1);
    walk_to(kSampleTrapTile);
    EXPECT_EQ(script_exported("floor_trodden"), 1) << debug_captured();
    EXPECT_GT(plaque_text_pixels(20, 40), 20) << "the second line";
    EXPECT_EQ(stat_value(obj_dude, kStatCurrentHitPoints), hit_points - 1) << debug_captured();
    walk_to(kSampleTrapTile - 2);
    walk_to(kSampleTrapTile);
    EXPECT_EQ(stat_value(obj_dude, kStatCurrentHitPoints), hit_points - 1) << "burnt a second time";

    // Leaving the game takes the plaque down with the map.
    scr_exec_map_exit_scripts();
    EXPECT_EQ(windowExists("plaque"), 0);

    // The steps after a game, then the way out.
    palette_fade_to(palette_white);
    obj_hide(obj_dude, nullptr);
    map_exit();
    game_reset();
    ASSERT_EQ(main_menu_create(), 0);
    main_menu_destroy();
    game_exit();
    EXPECT_NE(debug_captured().find("\nGame Exit\n"), std::string::npos);
}

// The keeper's critter procedure runs once a frame tick in turn with the
// player's: it counts its runs and turns him every hundredth, whatever the
// clock says; and once the player carries the stone within his sight he
// asks for a fight with the player, once.
TEST_F(SampleBoot, TheKeeperTurnsEveryHundredRunsAndGoesOnceForWhoeverTakesTheStone) {
    char program[] = "dunmarl2";
    char* argv[] = {program};
    ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 1, argv), 0) << debug_captured();
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    Object* keeper = nullptr;
    Object* stone = nullptr;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
        if (o->pid == 0x01000001) keeper = o;
        if (o->pid == 1) stone = o;
    }
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(stone, nullptr);
    ASSERT_EQ(scr_enable(), 0);
    auto runs = [&] {
        int value = -1;
        scr_get_local_var(keeper->script_id, 1, &value);
        return value;
    };
    // Ticks of the frame, the clock standing still between most of them.
    auto tick_until = [&](int wanted) {
        for (int tick = 0; tick < 1000 && runs() < wanted; ++tick) {
            if (tick % 7 == 0) plat_test_advance_clock(10);
            scr_frame_tick();
        }
        ASSERT_EQ(runs(), wanted) << debug_captured();
    };
    tick_until(99);
    EXPECT_EQ(keeper->rotation, kSampleKeeperRotation);
    tick_until(100);
    EXPECT_EQ(keeper->rotation, (kSampleKeeperRotation + 1) % 6);
    tick_until(200);
    EXPECT_EQ(keeper->rotation, (kSampleKeeperRotation + 2) % 6);
    CombatRequest request{};
    EXPECT_EQ(scr_pending_combat_request(&request), 0) << "a fight before the stone was taken";

    // The player takes the stone.
    ASSERT_EQ(obj_unlink_from_tile(stone, nullptr), 0);
    ASSERT_EQ(item_add(obj_dude, stone, 1), 0);
    tick_until(201);
    ASSERT_EQ(scr_pending_combat_request(&request), 1) << debug_captured();
    EXPECT_EQ(request.attacker, keeper);
    EXPECT_EQ(request.defender, obj_dude);
    EXPECT_EQ(keeper->data.critter.combat.team, 1) << "he joined the temple's fighters, so that the fight goes on";
    scripts_clear_requests();
    tick_until(400);
    EXPECT_EQ(scr_pending_combat_request(&request), 0) << "he went for the player a second time";
    EXPECT_EQ(keeper->rotation, (kSampleKeeperRotation + 4) % 6) << "he turns on";

    map_exit();
    game_reset();
    game_exit();
}

}  // namespace

namespace {

struct MovieReadState {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int read_movie(void* file, void* buffer, uint32_t count) {
    MovieReadState* m = static_cast<MovieReadState*>(file);
    if (m->bytes.size() - m->pos < count) return 0;
    std::memcpy(buffer, m->bytes.data() + m->pos, count);
    m->pos += count;
    return 1;
}

int g_shown = 0;
void count_show(DirectDrawSurface*, int, int, int, int, int, int, int, int) { ++g_shown; }
void ignore_palette(const uint8_t*, int, int) {}
void* movie_alloc(size_t size) { return ::operator new(size); }
void movie_free(void* block) { ::operator delete(block); }

}  // namespace

TEST_F(SampleSet, EveryCutScenePlaysToItsEndAndItsTextsReadBack) {
    DirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    SetMemoryFuncs(movie_alloc, movie_free);
    SetReadFunc(read_movie);
    SetSoundObject(nullptr);
    SetDrawObject(dd);
    SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, 0);
    SetShowFrameFunc(count_show);
    SetPaletteFunc(ignore_palette);
    SetScaleMode(4);
    // The frame timer waits on the stepping clock, not for real.
    plat_test_set_clock(1000);
    plat_test_step_clock(5);
    const struct Case {
        const char* name;
        int frames;
    } cases[] = {{"art\\cuts\\bwlogo.mve", 30}, {"art\\cuts\\intro.mve", 60}, {"art\\cuts\\citadel.mve", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieReadState state;
        state.bytes = entry(c.name);
        ASSERT_FALSE(state.bytes.empty());
        ASSERT_EQ(PrepMovie(&state, -1, -1, 0), 0);
        g_shown = 0;
        int result = 0;
        int steps = 0;
        while (result == 0 && steps < 1000) {
            result = StepMovie();
            ++steps;
        }
        EXPECT_EQ(result, -1) << "to its end";
        EXPECT_EQ(steps, c.frames + 1);
        int32_t met = 0, dropped = 0;
        GetFrameCounts(&met, &dropped);
        EXPECT_EQ(met, c.frames);
        ReleaseMovie();
    }
    plat_test_use_real_clock();
    SetDrawObject(nullptr);
    dd->Release();

    const std::vector<SubtitleLine> subtitles = subtitlefile_parse(entry_text("text\\english\\cuts\\intro.SVE"));
    ASSERT_EQ(subtitles.size(), 3u);
    for (const SubtitleLine& l : subtitles) {
        EXPECT_GT(l.frame, 15u) << "after the fade in";
        EXPECT_LT(l.frame, 60u) << "within the movie";
        EXPECT_FALSE(l.text.empty());
    }
    // The effect files as the palette effects read them.
    Config cfg;
    ASSERT_EQ(config_init(&cfg), 1);
    ASSERT_EQ(config_load(&cfg, "art\\cuts\\bwlogo.cfg", 1), 1);
    int value = 0;
    EXPECT_EQ(config_get_int(&cfg, "info", "total_effects", &value), 1);
    EXPECT_EQ(value, 1);
    char* type = nullptr;
    ASSERT_EQ(config_get_string(&cfg, "21", "fade_type", &type), 1);
    EXPECT_STREQ(type, "out");
    EXPECT_EQ(config_get_int(&cfg, "21", "fade_steps", &value), 1);
    EXPECT_EQ(value, 10) << "to black at the last frame";
    config_exit(&cfg);
    ASSERT_EQ(config_init(&cfg), 1);
    ASSERT_EQ(config_load(&cfg, "art\\cuts\\intro.cfg", 1), 1);
    ASSERT_EQ(config_get_string(&cfg, "1", "fade_type", &type), 1);
    EXPECT_STREQ(type, "in");
    int colour[3] = {1, 1, 1};
    EXPECT_EQ(config_get_int_list(&cfg, "1", "fade_color", colour, 3), 1);
    EXPECT_EQ(colour[0] + colour[1] + colour[2], 0) << "from black";
    config_exit(&cfg);
    // No movie 2 or 16: New Game and the menu's credits go on as before.
    for (const char* absent : {"art\\cuts\\elder.mve", "art\\cuts\\credits.mve"}) {
        XFile* file = db_fopen(absent, "rb");
        EXPECT_EQ(file, nullptr) << absent;
        if (file != nullptr) db_fclose(file);
    }
}
