// The effect list: every effect file of the effects folder with its decoded
// and file sizes, read from "SNDLIST.LST" there or built by scanning the
// folder and written back. Effects are named to the cache by tags; the
// cached bytes themselves belong to game/sfxcache.
#pragma once

#include <cstdint>

struct SfxListEntry {
    char* name;  // relative to the effects folder
    int32_t decoded_length;
    int32_t file_size;
    int32_t reserved;
};

// Kinds of effect files.
enum {
    kSfxListRaw = 0,         // "*.SND", their bytes played as they are
    kSfxListCompressed = 1,  // "*.ACM"
};

// Bounds a list file must keep to be taken.
enum {
    kSfxListMaxCount = 10000,
    kSfxListMaxLine = 255,
};

// 0, or non-zero when the list can be neither read nor built.
int sfxl_init(const char* directory, int mode, int debug);
void sfxl_exit();
int sfxl_is_ready();
// 1 for a tag that names an entry (2 x index + 2).
int sfxl_tag_is_valid(int tag);
// 0 with the tag of the full name (the effects folder, then the file name,
// letter case ignored), or 1.
int sfxl_name_to_tag(const char* name, int* tag);
// 0 with the entry's full path, from internal_malloc, for the caller to free;
// non-zero for a bad tag.
int sfxl_get_path(int tag, char** path);
int sfxl_get_decoded_length(int tag, int* length);
int sfxl_get_file_size(int tag, int* size);
// Letter case ignored, the order of the list file.
int sfxl_compare_names(const char* a, const char* b);
