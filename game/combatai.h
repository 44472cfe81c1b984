// Combat AI: the packets that drive critters in combat and the party's choices.
#pragma once

struct XFile;
// The save block of the party's AI choices: 0 or -1.
int combatai_save(XFile* file);
int combatai_load(XFile* file);
int combatai_init();
int combatai_reset();
int combatai_exit();
// Follows a change of "language_filter": 0 or -1.
int combatai_language_filter_changed();
