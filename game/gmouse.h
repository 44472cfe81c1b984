// The game mouse: the cursor shapes over the map view, the hex cursor that
// follows the pointed hex, targeting and the action menu.
#pragma once

// Hides the hex-cursor objects and redraws where they were.
void gmouse_hide_hex_cursor();
