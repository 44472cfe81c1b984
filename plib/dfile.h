// The .dat archives: opening one and holding its directory, finding entries by
// name or wildcard, and read-only stdio-like streams over single entries
// (stored or zlib-compressed). The search path and plain files belong to xfile.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/plat_file.h"

// Directory flag bits of an entry; the other bits of the byte are ignored.
enum { kDatFlagCompressed = 0x01 };

struct DatStream;

struct DatEntry {
    char* name;  // owned, zero-terminated, '\' between directories
    uint32_t flags;
    uint32_t unpacked_size;
    uint32_t packed_size;
    uint32_t offset;  // from the archive's base
};

struct DatArchive {
    char* path;    // owned copy of the name it was opened by
    int32_t base;  // where the archive proper starts in its file
    uint32_t entry_count;
    DatEntry* entries;   // owned, in directory order
    DatStream* streams;  // open streams of this archive
};

struct DatFindState {
    char name[kPlatMaxPath];
    char pattern[kPlatMaxPath];
    uint32_t index;
};

// Why the last dfile_open gave NULL: the file is not there (or cannot be
// opened), it is there but its trailer, directory or an entry does not fit
// it, or memory ran out. kDatOpenOk after an open that worked.
enum DatOpenError {
    kDatOpenOk = 0,
    kDatOpenMissing = 1,
    kDatOpenDamaged = 2,
    kDatOpenNoMemory = 3,
};

// Archive and directory.
DatArchive* dfile_open(const char* path);
int dfile_open_error();
int dfile_close(DatArchive* archive);
// 1 with the first (next) entry whose name the pattern matches, else 0.
// Names that do not fit the find state are passed over.
int dfile_find_first(DatArchive* archive, DatFindState* state, const char* pattern);
int dfile_find_next(DatArchive* archive, DatFindState* state);
int dfile_find_close(DatArchive* archive, DatFindState* state);
// The entry whose name equals name, ignoring the case of A-Z; NULL when none.
DatEntry* dfile_find_entry(DatArchive* archive, const char* name);

// Entry streams. Modes start with 'r'; a second character 't' is text mode,
// which reads CR LF as LF. Every writing operation fails.
DatStream* dfile_fopen(DatArchive* archive, const char* name, const char* mode);
DatStream* dfile_freopen(const char* name, const char* mode, DatStream* stream);
int dfile_fclose(DatStream* stream);
int dfile_fgetc(DatStream* stream);
char* dfile_fgets(char* buffer, int size, DatStream* stream);
size_t dfile_fread(void* buffer, size_t size, size_t count, DatStream* stream);
int dfile_ungetc(int c, DatStream* stream);
// 0 on success, 1 on failure; a target at or past the entry's end fails.
int dfile_fseek(DatStream* stream, long offset, int origin);
long dfile_ftell(DatStream* stream);
int dfile_fgetpos(DatStream* stream, PlatFilePos* pos);
int dfile_fsetpos(DatStream* stream, const PlatFilePos* pos);
void dfile_rewind(DatStream* stream);
void dfile_clearerr(DatStream* stream);
int dfile_feof(DatStream* stream);
int dfile_ferror(DatStream* stream);
long dfile_filelength(DatStream* stream);
int dfile_fflush(DatStream* stream);
void dfile_setbuf(DatStream* stream, char* buffer);
int dfile_setvbuf(DatStream* stream, char* buffer, int mode, size_t size);
int dfile_fputc(int c, DatStream* stream);
int dfile_fputs(const char* text, DatStream* stream);
int dfile_fprintf(DatStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int dfile_vfprintf(DatStream* stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int dfile_fscanf(DatStream* stream, const char* format, ...);
// count - 1 (never all that was asked), 0 for a count of 0.
size_t dfile_fwrite(const void* buffer, size_t size, size_t count, DatStream* stream);
