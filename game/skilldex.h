// The skill selector: the panel of skill buttons the player picks a skill from.
#pragma once

// 1..9 for the chosen skill button, 0 when closed, -1 when its data fail to load.
int skilldex_select();

// STUB: the skill selector has not landed; the answer skilldex_select gives
// (0 at start), so that callers can be driven.
void skilldex_stub_set_answer(int answer);
