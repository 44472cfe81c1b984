// The sample game: every file of the small data set the program boots on,
// written by our own writers from the descriptions here and the texts and
// script sources under tools/sample. The same build writes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/scriptlist.h"
#include "tools/lib/worldmapfile.h"

// The folder the texts and script sources are read from.
const char* sample_source_folder();

// Writes the whole set into host_folder (made when missing): the master
// archive, the critter archive and the loose files beside them. 0, or -1
// with the reason in *error.
int sample_write(const std::string& host_folder, std::string* error);

// The sample's script list, the player's script on line 0; a script's index
// is its line (scriptlist_index).
const std::vector<ScriptListLine>& sample_scripts();

// The floor tile of the room whose spatial script notes that it was trodden.
enum { kSampleTrapTile = 100 * 200 + 104 };

// The player's figure, the art the premade men wear: its cloth by rotation
// and its skin (8-bit channels before the palette's nearest pick).
inline constexpr int kSamplePlayerClothRgb[6][3] = {{180, 40, 40},  {40, 160, 40},  {40, 60, 200},
                                                    {200, 180, 40}, {160, 40, 180}, {40, 180, 180}};
inline constexpr int kSamplePlayerSkinRgb[3] = {220, 170, 130};
// The stone on the floor by the altar and its rim, in colours no other art
// of the set uses.
inline constexpr int kSampleStoneRgb[3] = {150, 200, 200};
inline constexpr int kSampleStoneRimRgb[3] = {100, 150, 150};
// The colour of the premade heroine's dress (8-bit red, green, blue): its
// nearest palette colour is used by no other art of the set, so a screen
// that shows it shows her.
enum { kSampleHeroineRed = 255, kSampleHeroineGreen = 90, kSampleHeroineBlue = 210 };
// The door in the gap of the room's north wall, closed and open (its
// jambs), in colours no other art of the set uses.
enum { kSampleDoorTile = 90 * 200 + 98 };
enum { kSampleDoorClosedRed = 140, kSampleDoorClosedGreen = 40, kSampleDoorClosedBlue = 110 };
enum { kSampleDoorOpenRed = 250, kSampleDoorOpenGreen = 200, kSampleDoorOpenBlue = 20 };
// The dialog boxes' ground and rim (8-bit red, green, blue), teal shades no
// other art of the set uses.
enum { kSampleBoxRed = 20, kSampleBoxGreen = 120, kSampleBoxBlue = 120 };
enum { kSampleBoxRimRed = 120, kSampleBoxRimGreen = 230, kSampleBoxRimBlue = 220 };
// The temple's two fighters: their art's base names, and the palette
// entries their pictures are drawn in, which no other picture of the set
// uses (so that a screenshot finds them).
struct SampleCritterColours {
    int skin, cloth, mark, legs;
    int dead;  // the body lying dead
};
inline constexpr const char* kSampleRaiderArt = "raider";
inline constexpr const char* kSampleAcolyteArt = "acolyt";
// The wanderers of the wastes' encounters: their art's base name.
inline constexpr const char* kSampleWandererArt = "wander";
inline constexpr SampleCritterColours kSampleRaiderColours = {200, 183, 211, 109, 212};
inline constexpr SampleCritterColours kSampleAcolyteColours = {171, 23, 143, 39, 144};
// True for a palette entry kept for the fighters' pictures, which every
// other picture of the set leaves alone.
inline constexpr bool sample_fighters_colour(int index) {
    for (const SampleCritterColours& c : {kSampleRaiderColours, kSampleAcolyteColours}) {
        if (index == c.skin || index == c.cloth || index == c.mark || index == c.legs || index == c.dead) return true;
    }
    return false;
}
// Where they stand: on two hexes next to the map's entering tile, facing it.
enum { kSampleEnteringTile = 100 * 200 + 100, kSampleRaiderTile = 101 * 200 + 100,
       kSampleAcolyteTile = 99 * 200 + 100 };

// The keeper: his art's base name, where he stands at the start (a few hexes
// from the entering tile, in the open, where he sees the stone's place) and
// the way he faces (towards the entering tile), and the palette entries kept for him, which no other picture of
// the set uses: his robe, and the band across it in his standing art, one
// entry for each rotation, so that a screenshot tells which way he faces.
inline constexpr const char* kSampleKeeperArt = "keeper";
enum { kSampleKeeperTile = 99 * 200 + 96, kSampleKeeperRotation = 4, kSampleKeeperHitPoints = 20,
       kSampleKeeperPacket = 3 };
enum { kSampleKeeperRobe = 75 };
inline constexpr int kSampleKeeperBand[6] = {181, 31, 11, 71, 113, 174};
inline constexpr bool sample_keeper_colour(int index) {
    if (index == kSampleKeeperRobe) return true;
    for (int entry : kSampleKeeperBand) {
        if (index == entry) return true;
    }
    return false;
}

// The global variable a death reads to take the last death narration; the
// variables file runs up to it.
enum { kSampleSpecialDeathVar = 491 };
// How many global variables the sample's file holds: room past the death's
// for the reputations and addictions the character sheet reads.
enum { kSampleGlobalVarCount = 500 };
// The player's prototype, the novice who may join it (data\party.txt; its
// two next levels follow on the critter list), and the item lines of money
// and of the healing salve.
enum {
    kSamplePidPlayer = 0x01000000,
    kSamplePidNovice = 0x01000004,
    kSampleMoneyLine = 41,
    kSampleSalveLine = 42,
    // The club on the floor near the stone: its item line, the weapon code of
    // the critter art that holds it, and where it lies.
    kSampleClubLine = 43,
    kSampleClubCode = 2,
    kSampleClubTile = 102 * 200 + 100,
};
// The club's colour, in its floor and inventory pictures and in the hands of
// the player's figure (8-bit channels before the palette's nearest pick): an
// entry no other picture uses.
enum { kSampleClubRed = 200, kSampleClubGreen = 75, kSampleClubBlue = 150 };

// The locked chest in the hall (an item of the container kind, whose script
// adds 50 to the Lockpick roll, so that a character with the skill tagged
// opens it within a try or two) and the keeper's holodisk inside it: their
// item lines, and where the chest stands (in the open north of the entering
// tile, where nothing stands between them). The chest's lid and its open
// inside, and the disk on the floor and in the lists, are each in a colour
// no other picture of the set uses (8-bit channels before the palette's
// nearest pick).
enum {
    kSampleChestLine = 45,
    kSampleHolodiskLine = 46,
    kSampleChestTile = 96 * 200 + 102,
};
inline constexpr int kSampleChestRgb[3] = {100, 100, 0};
inline constexpr int kSampleChestOpenRgb[3] = {152, 0, 0};
inline constexpr int kSampleHolodiskRgb[3] = {0, 200, 200};

// The keeper's novice: his art's base name, where he stands (two hexes from
// the keeper, clear of him, of the fighters and of the way to the stone),
// his team of his own, so that he is in nobody's fight until he joins the
// player, his packet (he keeps close to the player), the global variable by
// which the keeper sends him with the player (1; 2 once he has joined), and
// his robe and skin, each a colour no other picture uses.
inline constexpr const char* kSampleNoviceArt = "novice";
enum {
    kSampleNoviceTile = 98 * 200 + 94,
    kSampleNoviceRotation = 4,
    kSampleNoviceTeam = 3,
    kSampleNovicePacket = 4,
    kSampleNoviceSentVar = 54,
};
inline constexpr int kSampleNoviceRobeRgb[3] = {152, 152, 252};
inline constexpr int kSampleNoviceSkinRgb[3] = {252, 200, 200};

// The keeper's prototype. He sells salves and candles; the player enters
// the temple for the first time with a purse of coins to buy them.
enum {
    kSamplePidKeeper = 0x01000001,
    kSampleCandleLine = 44,
    kSampleKeeperSalves = 3,
    kSampleKeeperCandles = 5,
    kSamplePurse = 100,
};
// The inventory pictures' colours of the coins, the salve and the candle,
// each its own, so that the barter screen tells whose goods it lists.
inline constexpr int kSampleCoinsRgb[3] = {200, 200, 0};
inline constexpr int kSampleSalveRgb[3] = {0, 150, 75};
inline constexpr int kSampleCandleRgb[3] = {200, 252, 252};
// His talking head's skin by mood (warm, plain, sour), each a palette colour
// of its own, and the robe under it.
inline constexpr int kSampleKeeperSkinRgb[3][3] = {{250, 200, 150}, {200, 160, 130}, {150, 160, 110}};
inline constexpr int kSampleKeeperHeadRobeRgb[3] = {120, 30, 140};

// The world map: maps by index (the encounter map first, the village at 3,
// the temple at 6; the others are rows of maps the set does not carry), the
// art rows of the tiles and of the village's town map (its two town-list
// labels follow it), and the colours of the screen's marks that no other
// picture uses.
enum {
    kSampleMapEncounter = 0,
    kSampleMapVillage = 3,
    kSampleMapTemple = 6,
    kSampleWmTileArt = 410,
    kSampleWmTownMapArt = 416,
    kSampleAreaTemple = 0,
    kSampleAreaVillage = 1,
    // The wanderers met in the wastes.
    kSamplePidWanderer = 0x01000007,
    // The exit grid the sample's maps use to the world map.
    kSamplePidExitGrid = 0x05000010,
};
inline constexpr int kSampleWmPartyRgb[3] = {150, 0, 250};
inline constexpr int kSampleWmEncounterRgb[3] = {250, 200, 250};
inline constexpr int kSampleWmCircleRgb[3] = {250, 0, 120};
// The world-map screen's frame around the view: squares of two browns; and
// the ground of its tiles, the road country's and the wastes', each with
// its spots (area circles are blended into them).
inline constexpr int kSampleWmFrameRgb[2][3] = {{110, 70, 30}, {90, 60, 25}};
inline constexpr int kSampleWmGroundRgb[2][2][3] = {{{70, 120, 60}, {60, 100, 50}}, {{150, 120, 70}, {130, 100, 60}}};
// What a screenshot of the maps around the world map looks for, each in a
// colour no other picture uses: the exit grids to the world map (as the
// loader shows them, 16 rows down the misc list from the art they are
// placed with), the floors of the village and of the wastes (two colours
// each, checkered), and the wanderers' cloth.
inline constexpr int kSampleWmExitRgb[3] = {75, 250, 150};
inline constexpr int kSampleVillageFloorRgb[2][3] = {{150, 150, 0}, {200, 150, 0}};
inline constexpr int kSampleWastesFloorRgb[2][3] = {{200, 100, 50}, {250, 50, 0}};
inline constexpr int kSampleWandererRgb[3] = {75, 150, 25};
// Their faces, in a colour apart from the player's, so that no one takes a
// wanderer for him.
inline constexpr int kSampleWandererSkinRgb[3] = {250, 150, 125};
// The three tables' description.
WmfWorld sample_world();

// The temple's elevator (kind 14): a call panel on each elevation beside the
// tile a ride arrives on, the panel's prototype, and the variable that
// keeps the map script from playing the status device's movie (3) again.
enum {
    kSampleElevatorKind = 14,
    kSampleElevatorArrival0 = 70 * 200 + 104,
    kSampleElevatorArrival1 = 112 * 200 + 104,
    kSampleElevatorArrival2 = 86 * 200 + 112,
    kSamplePidCallPanel = 0x02000004,
    kSampleDeviceMovieVar = 48,
};
// The panels stand two hexes east of the arrival tiles.
inline constexpr int kSampleCallPanelTiles[3] = {kSampleElevatorArrival0 + 2, kSampleElevatorArrival1 + 2,
                                                 kSampleElevatorArrival2 + 2};
// The status device's tables: the quests' variables and the keeper's
// holodisk's, and the korvex.msg numbers of its name and first text line.
// A new game lists the lamp, has the hall done and hides the village's well;
// the raider's quest is listed from the temple's first enter and done when
// he dies. The holodisk's variable is set once the player carries the disk.
enum {
    kSampleQuestLampVar = 49,
    kSampleQuestHallVar = 50,
    kSampleQuestWellVar = 51,
    kSampleHolodiskVar = 52,
    kSampleQuestRaiderVar = 53,
    kSampleHolodiskName = 1000,
    kSampleHolodiskFirstLine = 1001,
};
// The device movie's lit screen (8-bit channels), a green no other picture
// of the set is drawn in, for the screenshot checks.
inline constexpr int kSampleDeviceMovieRgb[3] = {40, 240, 150};
