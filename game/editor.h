// The character editor: the full-screen character sheet and the creation of
// a character, with the points a character has to spend, the levels already
// gained, and the karma and reputation tables the sheet reads.
#pragma once

// The unspent character points to 5 and the last levelled level to 1.
void CharEditResetPoints();
// The name up to its first '.', then '.' and the extension, into
// destination (bounded by its size, always terminated); destination.
char* CharEditReplaceExt(char* destination, int size, const char* name, const char* extension);

struct XFile;
// The save block: the last level handled (int32) and the free-perk flag
// (byte). 0 or -1; a block that fails to load changes nothing.
int CharEditSave(XFile* file);
int CharEditLoad(XFile* file);
// The selection, folder, skill cursor and trait slots cleared, 5 points, the
// last level handled 1 and no perk pending.
void CharEditInit();
// 0 done, 1 cancelled (the player as before), -1 when the editor's data do
// not load; mode 1 creates a character, mode 0 is the character sheet.
int CharEditRun(int mode);
// 1 when the character may be typed into a file name, else 0.
int CharEditIsFileNameChar(int key);

// The unspent character points, as the character file carries them.
int CharEditCharacterPoints();
void CharEditSetCharacterPoints(int points);

// The level-up bookkeeping of the sheet: 1, or -1 when the perk dialog fails.
int CharEditLevelUp();
// 1 a perk was taken, 0 cancelled, -1 the dialog could not open.
int CharEditPerkDialog();

// data\karmavar.txt and data\genrep.txt into the editor's tables: 0, or -1
// when the file cannot be opened.
int CharEditLoadKarmaTable();
int CharEditLoadRepTable();
void CharEditFreeKarmaTable();
void CharEditFreeRepTable();
