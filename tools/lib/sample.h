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

// The colour of the premade heroine's dress (8-bit red, green, blue): its
// nearest palette colour is used by no other art of the set, so a screen
// that shows it shows her.
enum { kSampleHeroineRed = 255, kSampleHeroineGreen = 90, kSampleHeroineBlue = 210 };
// The door in the gap of the room's north wall, closed and open (its
// jambs), in colours no other art of the set uses.
enum { kSampleDoorTile = 90 * 200 + 98 };
enum { kSampleDoorClosedRed = 140, kSampleDoorClosedGreen = 40, kSampleDoorClosedBlue = 110 };
enum { kSampleDoorOpenRed = 250, kSampleDoorOpenGreen = 150, kSampleDoorOpenBlue = 20 };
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

// The keeper: his art's base name, where he stands at the start and the way
// he faces, and the palette entries kept for him, which no other picture of
// the set uses: his robe, and the band across it in his standing art, one
// entry for each rotation, so that a screenshot tells which way he faces.
inline constexpr const char* kSampleKeeperArt = "keeper";
enum { kSampleKeeperTile = 99 * 200 + 96, kSampleKeeperRotation = 2, kSampleKeeperHitPoints = 20,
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
// the player's figure (8-bit channels before the palette's nearest pick).
enum { kSampleClubRed = 250, kSampleClubGreen = 120, kSampleClubBlue = 0 };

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
inline constexpr int kSampleWmPartyRgb[3] = {120, 0, 250};
inline constexpr int kSampleWmEncounterRgb[3] = {250, 250, 120};
inline constexpr int kSampleWmCircleRgb[3] = {250, 0, 120};
// The three tables' description.
WmfWorld sample_world();
