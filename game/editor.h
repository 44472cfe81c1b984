// The character editor: the player's character sheet, its points to spend
// and the levels already gained.
#pragma once

// The unspent points to 5 and the last levelled level to 1.
void CharEditResetPoints();
