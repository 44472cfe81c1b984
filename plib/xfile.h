// The stream layer: XFile over plain files, archive entries and gzip streams,
// the search path that relative names resolve along, enumeration across it and
// directory creation. The archives belong to dfile; game modules call db.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "platform/plat_file.h"

struct DatArchive;
struct DatStream;

enum XFileKind {
    kXFileKindPlain = 0,
    kXFileKindArchive = 1,
    kXFileKindGzip = 2,
};

struct XFile {
    int kind;
    PlatFile* plain;  // kind 0
    DatStream* dat;   // kind 1; NULL once its archive has left the search path
    gzFile gz;        // kind 2
    // The archive the entry came from, so that closing the archive can detach
    // the entry instead of leaving a dangling stream behind.
    DatArchive* archive;
    // The gzip kind's one byte of push-back (-1 when none is held).
    int gz_held;
};

// What the enumeration visitor receives.
enum XFileEnumKind {
    kXFileEnumPlain = 0,
    kXFileEnumDirectory = 1,
    kXFileEnumArchive = 2,
};

struct XFileEnumRecord {
    char name[kPlatMaxPath];
    int kind;
    void* context;
};

// A visitor returns 0 to stop.
typedef int (*XFileEnumFunc)(XFileEnumRecord* record);
typedef int (*XFilePathFunc)(const char* path);

struct XFileList {
    int count;  // -1 after a failed allocation
    char** names;
};

struct DirScan {
    intptr_t handle;  // -1 when closed
    PlatFindData entry;
};

// Search path.
int xfile_add_path(const char* path);
// 1 when the last xfile_add_path was refused because its path names a file
// that is there but is no archive that can be read (its trailer, directory
// or an entry does not fit it), else 0.
int xfile_path_damaged();
int xfile_set_path(const char* list);
int xfile_remove_path(const char* path);
void xfile_clear_path();
void xfile_exit();
int xfile_enum_paths(XFilePathFunc visitor);

// Streams.
XFile* xfile_fopen(const char* path, const char* mode);
XFile* xfile_freopen(const char* path, const char* mode, XFile* stream);
int xfile_fclose(XFile* stream);
int xfile_fflush(XFile* stream);
void xfile_setbuf(XFile* stream, char* buffer);
int xfile_setvbuf(XFile* stream, char* buffer, int mode, size_t size);
int xfile_fprintf(XFile* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int xfile_vfprintf(XFile* stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int xfile_fscanf(XFile* stream, const char* format, ...);
int xfile_fgetc(XFile* stream);
char* xfile_fgets(char* buffer, int size, XFile* stream);
int xfile_fputc(int c, XFile* stream);
int xfile_fputs(const char* text, XFile* stream);
int xfile_ungetc(int c, XFile* stream);
size_t xfile_fread(void* buffer, size_t size, size_t count, XFile* stream);
size_t xfile_fwrite(const void* buffer, size_t size, size_t count, XFile* stream);
int xfile_fgetpos(XFile* stream, PlatFilePos* pos);
int xfile_fseek(XFile* stream, long offset, int origin);
int xfile_fsetpos(XFile* stream, const PlatFilePos* pos);
long xfile_ftell(XFile* stream);
void xfile_rewind(XFile* stream);
void xfile_clearerr(XFile* stream);
int xfile_feof(XFile* stream);
int xfile_ferror(XFile* stream);
long xfile_filelength(XFile* stream);

// Plain paths, not looked up along the search path.
int xfile_remove(const char* path);
int xfile_rename(const char* old_path, const char* new_path);
char* xfile_tmpnam(char* buffer);
XFile* xfile_tmpfile();

// Enumeration and directories.
int xfile_enum_files(const char* pattern, XFileEnumFunc visitor, void* context);
int xfile_list_files(const char* pattern, XFileList* list);
int xfile_list_add(XFileEnumRecord* record);
void xfile_free_list(XFileList* list);
int xfile_mkdir(const char* path);
int xfile_rmdir(const char* path);
int dir_first(const char* pattern, DirScan* scan);
int dir_next(DirScan* scan);
int dir_close(DirScan* scan);
