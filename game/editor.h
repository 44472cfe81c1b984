// The character editor: the player's character sheet, its points to spend
// and the levels already gained.
#pragma once

// The unspent points to 5 and the last levelled level to 1.
void CharEditResetPoints();
// The name up to its first '.', then '.' and the extension, into
// destination (bounded by its size, always terminated); destination.
char* CharEditReplaceExt(char* destination, int size, const char* name, const char* extension);

struct XFile;
// The save block of the editor's word and byte: 0 or -1.
int CharEditSave(XFile* file);
int CharEditLoad(XFile* file);
void CharEditInit();
// 0 done, 1 cancelled, -1 failure; mode 0 is the player's character sheet.
int CharEditRun(int mode);
// 1 when the character may be typed into a file name, else 0.
int CharEditIsFileNameChar(int key);

// STUB: the character editor has not landed. The unspent character points
// of the character file last read.
int CharEditCharacterPoints();
void CharEditSetCharacterPoints(int points);
