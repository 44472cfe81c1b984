// The twin of the audio file layer over plain files of the operating system
// (the music, which may be copied to the hard disk): the same hooks, decoded
// PCM for files its query calls compressed, handles a slot plus 1. Paths are
// the game's, mapped like every other path.
#pragma once

#include "int/audio.h"

int audiofInit(AudioQueryCompressedFunc is_compressed);
void audiofExit();

int AudiofOpen(const char* name, int flags);
int AudiofClose(int handle);
int AudiofRead(int handle, void* buffer, unsigned int size);
int AudiofWrite(int handle, const void* buffer, unsigned int size);
long AudiofSeek(int handle, long offset, int origin);
long AudiofTell(int handle);
long AudiofFileSize(int handle);
