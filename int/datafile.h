// Image loading for the script UI library: one entry point that picks a reader
// by extension (PCX here, other formats through a loader the host installs),
// the shared palette of the last image, remapping to the game palette, whole
// files in memory and sorted file lists. The PCX reader itself is PCX.
#pragma once

#include <cstddef>

// Turns a file name into the name to open.
typedef const char* (*DataFileMangler)(const char* name);
// Reads a picture that is not PCX: pixels (checked allocator, pitch width)
// with its 8-bit palette in palette, or NULL.
typedef unsigned char* (*DataFileLoader)(const char* name, unsigned char* palette, unsigned* width,
                                         int* height);

enum { kDataFilePaletteSize = 768 };

// NULL restores the default, which returns the name unchanged.
void setDataFileMangleName(DataFileMangler mangler);
// NULL: no loader (only PCX pictures load).
void setDataFileLoader(DataFileLoader loader);

// The pixels as stored and the palette in the shared buffer, or NULL. The
// pixels are the caller's, freed with the checked allocator.
unsigned char* loadRawDataFile(const char* name, unsigned* width, int* height);
// loadRawDataFile, remapped to the game palette.
unsigned char* loadDataFile(const char* name, unsigned* width, int* height);
// Loads the image only for its palette: the shared buffer, or NULL.
unsigned char* loadDataFilePalette(const char* name);
// The shared palette buffer: 256 RGB triples of 8-bit components.
unsigned char* getDataFilePalette();

// Remaps in place through a table built once: entry 0 stays 0 (transparent),
// every other entry goes to the game colour nearest to the palette's.
void remapToGamePalette(unsigned char* pixels, const unsigned char* palette, int width, int height);
// The same for a palette of 6-bit components.
void remapToGamePalette6(unsigned char* pixels, const unsigned char* palette, int width,
                         int height);

// The whole file in a new buffer (checked allocator) and its size, or NULL
// when it cannot be opened or read to its end.
unsigned char* loadFileData(const char* name, int* size);
// Packs the rows that start with a non-zero pixel, each up to its first 0.
void trimImage(unsigned char* pixels, int* width, int* height);

// The names matching the pattern over the whole search path, sorted in byte
// order, and their count; NULL (count 0) when none match.
char** getFileList(const char* pattern, int* count);
void freeFileList(char** list);
// The file layer offers no directory listing: always NULL.
char** getDirList(const char* pattern, int* count);
void setFileListMem(void* (*alloc_func)(size_t), char* (*strdup_func)(const char*),
                    void (*free_func)(void*));
