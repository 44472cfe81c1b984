// The skill selector: the panel of skill buttons the player picks a skill from.
#pragma once

// 1..8 for the chosen skill button, 0 when closed, -1 when its data fail to load.
int skilldex_select();

// The three digits a skill value shows as: below 0 as 000, above 999 as 999.
void skilldex_digits(int value, int digits[3]);
