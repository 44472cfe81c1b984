// The stand-in for the run-time library's file, directory and path calls.
// Owns the mapping of game paths ('\' separators, any letter case, optional
// drive) onto the host file system, and text-mode CR LF folding.
// Everything above platform/ reaches the disk through these calls only.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <zlib.h>

// One file-position type for plain, archive and gzip streams.
typedef int64_t PlatFilePos;

struct PlatFile;

enum {
    kPlatMaxPath = 260,
    kPlatMaxDrive = 3,
    kPlatMaxDir = 256,
    kPlatMaxFname = 256,
    kPlatMaxExt = 256,
};

enum { kPlatSeekSet = 0, kPlatSeekCur = 1, kPlatSeekEnd = 2 };

// Attribute bits reported by directory scans.
enum { kPlatAttrDirectory = 0x10 };

// Streams. Modes are the run-time's: "r", "w", "a", optional "+", then "t"
// (text) or "b" (binary); neither letter means text. Text streams fold CR LF
// to LF when reading and write LF unchanged; positions are raw file offsets.
PlatFile* plat_fopen(const char* path, const char* mode);
int plat_fclose(PlatFile* f);
int plat_fgetc(PlatFile* f);
char* plat_fgets(char* buffer, int size, PlatFile* f);
size_t plat_fread(void* buffer, size_t size, size_t count, PlatFile* f);
size_t plat_fwrite(const void* buffer, size_t size, size_t count, PlatFile* f);
int plat_fputc(int c, PlatFile* f);
int plat_fputs(const char* text, PlatFile* f);
int plat_vfprintf(PlatFile* f, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int plat_ungetc(int c, PlatFile* f);
int plat_fseek(PlatFile* f, long offset, int origin);
long plat_ftell(PlatFile* f);
int plat_fgetpos(PlatFile* f, PlatFilePos* pos);
int plat_fsetpos(PlatFile* f, const PlatFilePos* pos);
void plat_rewind(PlatFile* f);
void plat_clearerr(PlatFile* f);
int plat_feof(PlatFile* f);
int plat_ferror(PlatFile* f);
int plat_fflush(PlatFile* f);
void plat_setbuf(PlatFile* f, char* buffer);
int plat_setvbuf(PlatFile* f, char* buffer, int mode, size_t size);
long plat_filelength(PlatFile* f);
// A binary read/write file that disappears when closed.
PlatFile* plat_tmpfile();
// A fresh name for a temporary file (a game path); buffer holds kPlatMaxPath.
char* plat_tmpnam(char* buffer);

// Whole files and directories. Results are the run-time's: 0, or -1 with
// plat_errno() telling why.
int plat_remove(const char* path);
int plat_rename(const char* old_path, const char* new_path);
int plat_mkdir(const char* path);
int plat_rmdir(const char* path);
int plat_chdir(const char* path);
// The current directory as a game path (backslashes); NULL when it does not
// fit in size bytes.
char* plat_getcwd(char* buffer, int size);
// The run-time's last error number (0 when none).
int plat_errno();

// Directory scans over a wildcard pattern (matched with wild_match, letter
// case folded). Entries come in byte order of their names, "." and ".."
// included. plat_findfirst returns -1 when nothing matches.
struct PlatFindData {
    unsigned attrib;
    int64_t size;
    char name[kPlatMaxPath];
};
intptr_t plat_findfirst(const char* pattern, PlatFindData* data);
int plat_findnext(intptr_t handle, PlatFindData* data);
int plat_findclose(intptr_t handle);

// Path splitting and joining with Windows rules ('\' and '/' both separate,
// a leading letter and colon is the drive). Any output may be NULL.
void plat_splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void plat_makepath(char* path, const char* drive, const char* dir, const char* fname,
                   const char* ext);

// zlib's gzopen on the host file that a game path names.
gzFile plat_gzopen(const char* path, const char* mode);

// The host path that a game path resolves to (letter case matched against what
// is on disk). Used by the stand-in itself and by tests.
bool plat_host_path(const char* path, char* out, size_t out_size);
