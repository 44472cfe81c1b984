// The inventory screen's art, drawn by code in the sample palette: the
// screen's background with its list column, hand and armour slots, picture
// box and text panel, the use-on and loot screens' backgrounds with their
// lists and pictures, the scroll buttons, the arrow cursor, and the
// quantity and timer dialog with its digits and buttons. Each area a
// screenshot check looks for has a colour of its own (8-bit channels before
// the palette's nearest pick).
#pragma once

#include <string>
#include <vector>

#include "tools/lib/barart.h"

struct InvenArtColours {
    int face[3];   // the screen's background around its areas
    int list[3];   // the list column's rows
    int slot[3];   // the hand and armour slots
    int panel[3];  // the text panel
    int pointer_edge[3];  // the screens' arrow cursor (art 286): its outline
    int pointer_fill[3];  // and its inside
};
extern const InvenArtColours kInvenArtColours;

// The screen's rows of the interface list (numbers below the bar's 440).
std::vector<BarArtEntry> invenart_entries();

struct ArtLstTree;
// Puts the rows into the tree's interface list (grown to the bar's rows when
// shorter) with the FRMs written under host_root's art folder; the caller
// writes the tree. 0, or -1 when a file cannot be written.
int invenart_add(ArtLstTree* tree, const std::string& host_root);
