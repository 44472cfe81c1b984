// The art-list writer: an art tree's list files, "art\<type>\<type>.lst" for
// the eleven art types, with the critter list's alias and run columns and the
// head list's fidget counts. The FRM files themselves come from frmfile.
#pragma once

#include <string>
#include <vector>

enum { kArtLstTypes = 11, kArtLstCritters = 1, kArtLstHeads = 8 };

struct ArtLstCritter {
    std::string name;
    int alias = -1;  // -1: the line is the name alone
    int run = -1;    // -1: the line ends after the alias
};

struct ArtLstHead {
    std::string name;
    int good = 0;  // fidget counts by reaction
    int neutral = 0;
    int bad = 0;
};

struct ArtLstTree {
    // The entries of every type but critters and heads, as the game names
    // the files (base name and extension), one a line.
    std::vector<std::string> entries[kArtLstTypes];
    std::vector<ArtLstCritter> critters;  // base names without letters or extension
    std::vector<ArtLstHead> heads;
};

// The folder (and list name) of a type 0-10, or "" for another.
const char* artlst_folder(int type);
// The text of one type's list; "" for a type outside 0-10.
std::string artlst_text(const ArtLstTree& tree, int type);
// Writes all eleven lists under host_root/art, making the folders; lists
// without entries are written empty. 0, or -1 when a file cannot be written
// or entries are given for critters or heads instead of their own lists.
int artlst_write_tree(const std::string& host_root, const ArtLstTree& tree);
// host_root/art/<folder>/<file>: where an art file of the tree goes.
std::string artlst_path(const std::string& host_root, int type, const std::string& file);
