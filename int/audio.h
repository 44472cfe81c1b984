// The audio file layer over the game's file layer (archives, patch folders,
// plain files): sound-library file hooks that hand out decoded 16-bit PCM
// for the files its query calls compressed, and the files' own bytes for the
// others. Handles are a slot of its table plus 1. Its twin over plain files
// of the operating system is audiof; both share the table and decoding below.
#pragma once

#include <cstddef>

#include "int/sound.h"

// Whether a file is read through the decoder (the game says yes to every name).
typedef int (*AudioQueryCompressedFunc)(const char* name);

// Keeps the query, empties the table and makes this layer's hooks the sound
// library's defaults.
int audioInit(AudioQueryCompressedFunc is_compressed);
// Closes what is still open and frees the table.
void audioExit();

// flags: 0x01 write, 0x02 update, 0x100 text, 0x200 binary; -1 when the file
// does not open or the decoder refuses it.
int AudioOpen(const char* name, int flags);
int AudioClose(int handle);
// Bytes read; 0 for a handle that names no open file.
int AudioRead(int handle, void* buffer, unsigned int size);
// Never meant to be called: logs and answers 0.
int AudioWrite(int handle, const void* buffer, unsigned int size);
// A compressed file answers its new position (decoding forward, or again from
// the start to go back; the end of the data stops it), -1 for a target below
// 0; another file the file layer's seek result (0 or -1). -1 for a bad handle.
long AudioSeek(int handle, long offset, int origin);
long AudioTell(int handle);
// Decoded bytes (2 per sample) of a compressed file, else its length.
long AudioFileSize(int handle);

// ---- The part shared with audiof ----

// A layer's own file calls on its kind of open file.
struct AudioFileCalls {
    void* (*open)(const char* name, const char* mode);  // logs its own failure
    int (*close)(void* file);
    size_t (*read)(void* buffer, size_t size, void* file);
    int (*seek)(void* file, long offset, int origin);
    long (*tell)(void* file);
    long (*length)(void* file);
    // The decoder's read callback over such a file.
    int (*decoder_read)(void* file, void* buffer, unsigned int size);
};

struct AudioFile;

struct AudioLayer {
    const AudioFileCalls* calls;
    const char* source;  // names the layer's allocations
    AudioQueryCompressedFunc query;
    AudioFile* slots;
    int slot_count;
};

void audio_layer_init(AudioLayer* layer, AudioQueryCompressedFunc is_compressed);
void audio_layer_exit(AudioLayer* layer);
int audio_layer_open(AudioLayer* layer, const char* name, int flags);
int audio_layer_close(AudioLayer* layer, int handle);
int audio_layer_read(AudioLayer* layer, int handle, void* buffer, unsigned int size);
long audio_layer_seek(AudioLayer* layer, int handle, long offset, int origin);
long audio_layer_tell(AudioLayer* layer, int handle);
long audio_layer_size(AudioLayer* layer, int handle);
