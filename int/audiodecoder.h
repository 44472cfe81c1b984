// The decoder of the game's compressed audio: a stream that pulls compressed
// bytes through a read callback and hands out 16-bit PCM samples. It does not
// seek or own the file; the audio file layers wrap it in sound-library hooks.
#pragma once

#include <cstdint>

// Reads up to size bytes into buffer; answers the bytes read (0 at the end).
typedef int (*AudioDecoderReadFunc)(void* data, void* buffer, unsigned int size);

struct AudioDecoder;

// Reads the header. NULL (and 0 in the three outputs) when it is not a file
// of this format or version, when its block layout is unusable, or when
// memory runs out. samples counts all channels together.
AudioDecoder* audioDecoderOpen(AudioDecoderReadFunc read, void* data, int* channels, int* rate,
                               int* samples);
// Decodes up to bytes / 2 samples; answers the bytes written. Fewer than asked
// at the end of the stream, or after a damaged block (a later read goes on
// with the next block).
int audioDecoderRead(AudioDecoder* stream, int16_t* buffer, unsigned int bytes);
void audioDecoderClose(AudioDecoder* stream);
