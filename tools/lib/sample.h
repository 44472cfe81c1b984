// The sample game: every file of the small data set the program boots on,
// written by our own writers from the descriptions here and the texts and
// script sources under tools/sample. The same build writes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/scriptlist.h"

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

// The player's prototype, the novice who may join it (data\party.txt; its
// two next levels follow on the critter list), and the item lines of money
// and of the healing salve.
enum {
    kSamplePidPlayer = 0x01000000,
    kSamplePidNovice = 0x01000002,
    kSampleMoneyLine = 41,
    kSampleSalveLine = 42,
};
