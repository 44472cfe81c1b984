/*
 * Writes the running game into one of the numbered slot folders and brings it back, by running two
 * matching tables of block functions over a single SAVE.DAT stream. A save renames the slot's old
 * files to backups, writes the header and blocks to SAVE.TMP and renames that to SAVE.DAT; a
 * failure on the way puts the backups back. A load reads the header into g_slots and then runs the
 * load table, which also copies the slot's map files into the game's own folders. The block
 * functions find their slot through loadsave_current_slot, so it must be set before they run.
 * loadsave_scan_slots fills g_slots for listing and first repairs slots where a save was cut off.
 */
#include "game/loadsave.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "game/automap.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/editor.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/options.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "platform/win32.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/xfile.h"

// Counts from 0, while the folder names count from 1: slot 0 is SLOT01.
int loadsave_current_slot = 0;
int loadsave_quick_slot_valid = 0;

namespace {

constexpr char kSignature[] = "DUNMARL SAVE FILE";
constexpr int kSignatureSize = 24;
// Seventeen characters and the zero byte, so a longer text that merely begins the same way is
// refused. The rest of the 24-byte field is not compared.
constexpr int kSignatureCompared = 18;
constexpr uint16_t kVersionMajor = 1;
constexpr uint16_t kVersionMinor = 2;
constexpr char kVersionLetter = 'R';
constexpr int kNameSize = 32;
constexpr int kCommentSize = 30;
constexpr int kFileNameSize = 16;
constexpr int kReservedSize = 128;
constexpr int kCursorWaiting = 25;
// A block-3 name: at most 12 characters and its zero byte.
constexpr int kSlotNameMax = 13;

// Filled from the headers on disk. A save takes only the comment from here, so the caller sets
// that beforehand; a load uses the game time, character name and map file name again after the
// header has been read.
LoadSaveSlot g_slots[kLoadSaveSlotCount];
// Borrowed, not copied: the pixels, kLoadSaveThumbnailSize bytes, must stay alive until the save
// is over. With null the picture area of the header stays zero.
const unsigned char* g_thumbnail = nullptr;
// Holds the text loadsave_root returns a pointer to, so that pointer is good only until the next
// call. Code here goes through root(), which makes a copy.
std::string g_root = "DATA";
bool g_loading = false;

std::string root() { return loadsave_root(); }

// Relative to the root, as the file layer's db_fopen takes it; slot_path gives the same folder for
// the platform calls. Slot 9 gives SAVEGAME\SLOT10\.
std::string slot_dir(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "SAVEGAME\\SLOT%02d\\", slot + 1);
    return name;
}

// root\SAVEGAME\SLOTnn\ as a full path.
std::string slot_path(int slot) { return root() + "\\" + slot_dir(slot); }

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool exists(const std::string& path) {
    PlatFile* f = plat_fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    plat_fclose(f);
    return true;
}

// Names in the folder matching the pattern, in scan order.
std::vector<std::string> list_files(const std::string& folder, const char* pattern) {
    // The names are collected before any is used, so callers can delete and rename without
    // disturbing a scan in progress.
    std::vector<std::string> names;
    PlatFindData data;
    intptr_t h = plat_findfirst((folder + pattern).c_str(), &data);
    if (h == -1) return names;
    do {
        if ((data.attrib & kPlatAttrDirectory) == 0) names.push_back(data.name);
    } while (plat_findnext(h, &data) == 0);
    plat_findclose(h);
    return names;
}

// Replaces what follows the last dot, or appends when there is none: "TOWN.SAV" with "BAK" gives
// "TOWN.BAK".
std::string with_ext(const std::string& name, const char* ext) {
    size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + ext;
}

// The temporary name a file is written under before it takes its own.
std::string temp_of(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: "A.B\MAP" becomes "A.B\MAP.TMP" and not "A.TMP".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        return path.substr(0, dot) + ".TMP";
    }
    return path + ".TMP";
}

// A gzip stream begins with the bytes 1F 8B. A file that is missing or shorter than two bytes
// counts as not compressed, and the copy that follows deals with it.
bool has_gzip_magic(const char* path) {
    PlatFile* f = plat_fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char magic[2] = {0, 0};
    size_t n = plat_fread(magic, 1, 2, f);
    plat_fclose(f);
    return n == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// Puts a finished temporary file in place, or removes it.
int commit_temp(bool ok, const std::string& tmp, const char* destination) {
    // The removal is reached both when the copy failed and when the rename did, so a half-written
    // file does not get the destination's name.
    if (ok && plat_rename(tmp.c_str(), destination) == 0) return 0;
    plat_remove(tmp.c_str());
    return -1;
}

// Deflates the source into a one-member gzip stream at the destination.
bool gzip_copy(PlatFile* in, PlatFile* out) {
    z_stream z = {};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<unsigned char> src(65536);
    std::vector<unsigned char> dst(65536);
    bool ok = true;
    bool done = false;
    while (ok && !done) {
        size_t n = plat_fread(src.data(), 1, src.size(), in);
        if (plat_ferror(in)) {
            ok = false;
            break;
        }
        // A short read marks the end of the source. A file of exactly 131072 bytes takes three
        // reads, the last of which brings nothing and just finishes the stream.
        const bool last = n < src.size();
        z.next_in = src.data();
        z.avail_in = static_cast<uInt>(n);
        int rc = Z_OK;
        // A full output buffer may mean that more is waiting, so deflate runs again until it
        // leaves room.
        do {
            z.next_out = dst.data();
            z.avail_out = static_cast<uInt>(dst.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t produced = dst.size() - z.avail_out;
            if (produced > 0 && plat_fwrite(dst.data(), 1, produced, out) != produced) ok = false;
        } while (ok && z.avail_out == 0);
        if (last) done = rc == Z_STREAM_END;
    }
    deflateEnd(&z);
    return ok;
}

// Inflates every member of a gzip file into the destination, as gzip -d and
// the file layer's gzip reader do: a file made by appending gzip files holds
// one member for each. Bytes after the last member that do not start another
// one are left, as both of them leave them; a member cut short fails.
bool gunzip_copy(PlatFile* in, PlatFile* out) {
    z_stream z = {};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
    std::vector<unsigned char> src(65536);
    std::vector<unsigned char> dst(65536);
    bool ok = true;
    bool in_member = true;
    bool at_end = false;
    while (ok) {
        // Two bytes at hand tell whether another member follows.
        if (z.avail_in < 2 && !at_end) {
            // A single unread byte may be left over; it moves to the front so that the new data
            // joins it. In that case 65535 bytes are asked for, and fewer than that means the end
            // of the file.
            if (z.avail_in > 0) std::memmove(src.data(), z.next_in, z.avail_in);
            const size_t want = src.size() - z.avail_in;
            const size_t n = plat_fread(src.data() + z.avail_in, 1, want, in);
            if (plat_ferror(in)) {
                ok = false;
                break;
            }
            at_end = n < want;
            z.next_in = src.data();
            z.avail_in += static_cast<uInt>(n);
        }
        if (!in_member) {
            if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) break;
            // The stream state of the finished member has to be cleared before inflate accepts
            // another header.
            if (inflateReset(&z) != Z_OK) {
                ok = false;
                break;
            }
            in_member = true;
        }
        // in_member starts out true, so an empty source fails here as well.
        if (z.avail_in == 0 && at_end) {
            ok = false;
            break;
        }
        z.next_out = dst.data();
        z.avail_out = static_cast<uInt>(dst.size());
        // Running out of input is not treated as damage, as the next turn refills the buffer or
        // finds the end of the file. Other errors end the copy.
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            in_member = false;
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
            ok = false;
        }
        const size_t produced = dst.size() - z.avail_out;
        if (ok && produced > 0 && plat_fwrite(dst.data(), 1, produced, out) != produced) ok = false;
    }
    inflateEnd(&z);
    return ok;
}

// Takes its input from the source and leaves it unchanged; the output reaches the destination's
// name only through commit_temp.
int copy_through_zlib(const char* source, const char* destination, bool compress) {
    PlatFile* in = plat_fopen(source, "rb");
    if (in == nullptr) return -1;
    const std::string tmp = temp_of(destination);
    PlatFile* out = plat_fopen(tmp.c_str(), "wb");
    if (out == nullptr) {
        plat_fclose(in);
        return -1;
    }
    bool ok = compress ? gzip_copy(in, out) : gunzip_copy(in, out);
    plat_fclose(in);
    // Closing writes out what is still buffered, so a full disk may show only here. The close
    // stands first in the expression so that it also happens after a failed copy.
    ok = plat_fclose(out) == 0 && ok;
    return commit_temp(ok, tmp, destination);
}

int copy_same_bytes(const char* source, const char* destination) {
    if (!exists(source)) return -1;
    const std::string tmp = temp_of(destination);
    // FALSE lets the copy overwrite a temporary file left from an earlier attempt.
    const bool ok = CopyFileA(source, tmp.c_str(), FALSE) != FALSE;
    return commit_temp(ok, tmp, destination);
}

// ---- Slot backups ----

// What the running save renamed out of the way, to be renamed back.
struct Backup {
    bool save_dat = false;
    std::vector<std::string> maps;  // names with ".SAV"
};
// Restoring follows this record and not the folder's contents, so only renames that really took
// place are undone.
Backup g_backup;

// A file that cannot be removed is passed over without a report.
void delete_matching(const std::string& folder, const char* pattern) {
    std::vector<std::string> names = list_files(folder, pattern);
    for (size_t i = names.size(); i-- > 0;) plat_remove((folder + names[i]).c_str());
}

// Leaves *.BAK alone, since at this point those files are the old save.
void erase_new_files(int slot) {
    debug_printf("\nLOADSAVE: Erasing save(bad) slot...\n");
    const std::string dir = slot_path(slot);
    plat_remove((dir + "SAVE.DAT").c_str());
    delete_matching(dir, "*.SAV");
    delete_matching(dir, "*.TMP");
}

// Renames back exactly what the backup renamed, SAVE.DAT last, so that a
// restore cut short is still a cut-off save: 0, or -1 with the backups that
// remain kept where they are. With erase_new the files the new save wrote
// go first.
int restore_backup(int slot, bool erase_new) {
    debug_printf("\nLOADSAVE: Restoring save file backup...\n");
    const std::string dir = slot_path(slot);
    if (erase_new) {
        erase_new_files(slot);
    } else {
        delete_matching(dir, "*.TMP");
    }
    bool ok = true;
    while (!g_backup.maps.empty()) {
        const std::string& name = g_backup.maps.back();
        // A map file the unfinished save wrote under this name has to go before the old one can
        // take it back.
        plat_remove((dir + name).c_str());
        if (plat_rename((dir + with_ext(name, "BAK")).c_str(), (dir + name).c_str()) != 0) {
            ok = false;
            break;
        }
        // A name leaves the list only after its rename worked, so after a failure the record still
        // tells what remains to be put back.
        g_backup.maps.pop_back();
    }
    if (ok && g_backup.save_dat) {
        if (plat_rename((dir + "SAVE.BAK").c_str(), (dir + "SAVE.DAT").c_str()) == 0) {
            g_backup.save_dat = false;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        debug_printf("\nLOADSAVE: Restoring save file backup failed; the backups are kept.\n");
        return -1;
    }
    return 0;
}

// A save that was cut off left SAVE.BAK and no SAVE.DAT: put it back. What
// it wrote beside the backups is not known, so only the files the backups
// replace go.
int recover_cut_save(int slot) {
    const std::string dir = slot_path(slot);
    // backup_slot renames SAVE.DAT first and restore_backup brings it back last, so SAVE.BAK on
    // its own marks a save that did not finish. With both present the new save was completed and
    // just its clean-up is missing, so nothing is restored.
    if (exists(dir + "SAVE.DAT") || !exists(dir + "SAVE.BAK")) return 0;
    g_backup = Backup{};
    g_backup.save_dat = true;
    for (const std::string& bak : list_files(dir, "*.BAK")) {
        // SAVE.BAK is put back through the save_dat flag; in the map list it would come back as
        // SAVE.SAV.
        if (bak == "SAVE.BAK") continue;
        g_backup.maps.push_back(with_ext(bak, "SAV"));
    }
    int rc = restore_backup(slot, false);
    g_backup = Backup{};
    return rc;
}

// Renames SAVE.DAT and every *.SAV out of the way; on any failure the
// renames made are undone and -1 returned.
int backup_slot(int slot) {
    debug_printf("\nLOADSAVE: Backing up save slot files..\n");
    g_backup = Backup{};
    const std::string dir = slot_path(slot);
    // Clears backups left behind by a finished save, so that the new ones do not mix with them.
    delete_matching(dir, "*.BAK");
    bool ok = true;
    if (exists(dir + "SAVE.DAT")) {
        if (plat_rename((dir + "SAVE.DAT").c_str(), (dir + "SAVE.BAK").c_str()) == 0) {
            g_backup.save_dat = true;
        } else {
            ok = false;
        }
    }
    std::vector<std::string> maps = list_files(dir, "*.SAV");
    // Counts down without letting the unsigned index pass below zero: with three names i is 2, 1,
    // 0. Each name goes in at the front of the record, which so keeps the scan order.
    for (size_t i = maps.size(); ok && i-- > 0;) {
        if (plat_rename((dir + maps[i]).c_str(), (dir + with_ext(maps[i], "BAK")).c_str()) != 0) {
            ok = false;
            break;
        }
        g_backup.maps.insert(g_backup.maps.begin(), maps[i]);
    }
    if (!ok) {
        if (restore_backup(slot, false) == 0) g_backup = Backup{};
        return -1;
    }
    debug_printf("\nLOADSAVE: %d map files backed up.\n", static_cast<int>(g_backup.maps.size()));
    return 0;
}

// ---- The header ----

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // High byte first on any machine, to match the big-endian reads in loadsave_read_header:
    // 0x0102 is stored as 01 02.
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Writes no zero byte of its own. The buffer starts zeroed, so a short text comes out padded and
// one of full length just fills its field; read_text adds the ending when it is read back.
void put_text(std::vector<uint8_t>& b, size_t at, const char* text, size_t size) {
    const size_t n = text == nullptr ? 0 : strnlen(text, size);
    std::memcpy(b.data() + at, text == nullptr ? "" : text, n);
}

// Puts the fields at fixed offsets, each starting where the one before ends: the name at 29 takes
// 32 bytes, so the comment starts at 61 and, with 30 bytes, the date at 91. loadsave_read_header
// reads the same fields one after another, so the two must change together.
int write_header(XFile* f, int slot) {
    LoadSaveSlot* s = &g_slots[slot];
    std::vector<uint8_t> b(kLoadSaveHeaderSize, 0);
    std::memcpy(b.data(), kSignature, sizeof kSignature);
    put16(b, 24, kVersionMajor);
    put16(b, 26, kVersionMinor);
    b[28] = static_cast<uint8_t>(kVersionLetter);
    const char* name = obj_dude != nullptr ? critter_display_name(obj_dude) : "";
    put_text(b, 29, name, kNameSize);
    put_text(b, 61, s->comment, kCommentSize);
    std::tm local = {};
    // A clock that cannot be read does not stop the save: the zeroed time is stored as day 0,
    // month 1, year 1900.
    if (plat_local_time(&local) != 0) local = std::tm{};
    put16(b, 91, static_cast<uint16_t>(local.tm_mday));
    // tm_mon counts months from 0 and tm_year counts years from 1900, so March 2024 arrives as 2
    // and 124 and is stored as 3 and 2024.
    put16(b, 93, static_cast<uint16_t>(local.tm_mon + 1));
    put16(b, 95, static_cast<uint16_t>(local.tm_year + 1900));
    put32(b, 97, static_cast<uint32_t>(local.tm_hour + local.tm_min));
    int month = 0;
    int day = 0;
    int year = 0;
    game_clock_date(&month, &day, &year);
    put16(b, 101, static_cast<uint16_t>(month));
    put16(b, 103, static_cast<uint16_t>(day));
    put16(b, 105, static_cast<uint16_t>(year));
    put32(b, 107, game_clock_ticks());
    put16(b, 111, static_cast<uint16_t>(map_elevation));
    put16(b, 113, static_cast<uint16_t>(map_get_current_index()));
    // The current map's name with the extension of a saved map. slot_map_to_game loads this map
    // once the slot's files are in place.
    char file_name[kFileNameSize + 4];
    CharEditReplaceExt(file_name, kFileNameSize, map_header.name, "sav");
    put_text(b, 115, file_name, kFileNameSize);
    if (g_thumbnail != nullptr) std::memcpy(b.data() + 131, g_thumbnail, kLoadSaveThumbnailSize);
    if (db_fwrite(b.data(), 1, b.size(), f) != b.size()) return -1;
    return 0;
}

int read_u16(XFile* f, uint16_t* v) { return db_read_u16_be(f, v); }

// The caller's buffer needs size + 1 bytes; the extra one ends a field that is filled to its last
// byte.
int read_text(XFile* f, char* out, int size) {
    std::memset(out, 0, static_cast<size_t>(size) + 1);
    return db_fread(out, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size) ? 0 : -1;
}

// A plain file name of one to twelve characters ending in ".SAV", with no
// folder, drive or control character in it and no leading dot.
bool valid_sav_name(const char* name) {
    // The search stops after 13 characters, so a name with no zero byte among them has length 13
    // and is refused.
    const size_t len = strnlen(name, kSlotNameMax);
    if (len == 0 || len >= kSlotNameMax || name[0] == '.') return false;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The name is joined directly to the slot and MAPS folders, where a separator or colon
        // would lead to another place.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    }
    // The extension takes four characters and at least one must stand before it, so "A.SAV" is the
    // shortest name that passes.
    if (len < 5) return false;
    const char* ext = name + len - 4;
    return ext[0] == '.' && (ext[1] == 'S' || ext[1] == 's') && (ext[2] == 'A' || ext[2] == 'a') &&
           (ext[3] == 'V' || ext[3] == 'v');
}

// ---- Block 3 ----

int save_maps(XFile* f) {
    // Paired with partyMemberSaveEnd at the bottom. The early returns leave that call to
    // save_failed.
    partyMemberSaveBegin();
    // Comes before MAPS is listed, so that the current map's file is among those copied.
    if (map_save_in_game(0) == -1) return -1;
    const std::string maps = root() + "\\MAPS\\";
    const std::string dir = slot_path(loadsave_current_slot);
    std::vector<std::string> names = list_files(maps, "*.SAV");
    if (names.empty()) return -1;
    // The block holds this count, then that many zero-terminated names, then the automap's length.
    // A count of zero is not written, as slot_map_to_game would refuse it.
    if (db_write_i32_be(f, static_cast<int32_t>(names.size())) != 0) return -1;
    delete_matching(dir, "*.SAV");
    for (const std::string& name : names) {
        // Twelve characters and the zero byte are the most slot_map_to_game accepts, so a longer
        // name fails the save here and not a later load.
        if (name.size() >= kSlotNameMax) return -1;
        if (db_fwrite(name.c_str(), 1, name.size() + 1, f) != name.size() + 1) return -1;
        if (file_copy_compressed((maps + name).c_str(), (dir + name).c_str()) == -1) return -1;
    }
    // With the extension SAV the automap is covered by the same backup and erase patterns as the
    // maps. It is not among the counted names, and the load copies it in a step of its own.
    if (file_copy_compressed((maps + "AUTOMAP.DB").c_str(), (dir + "AUTOMAP.SAV").c_str()) == -1) {
        return -1;
    }
    XFile* automap = db_fopen("MAPS\\AUTOMAP.DB", "rb");
    if (automap == nullptr) return -1;
    // The length of the game's own copy, not of the slot's compressed one. The load reads it to
    // keep its place in the stream and makes no other use of it.
    const long length = db_file_length(automap);
    db_fclose(automap);
    if (length < 0 || db_write_i32_be(f, static_cast<int32_t>(length)) != 0) return -1;
    return partyMemberSaveEnd() == 0 ? 0 : -1;
}

// The step number goes to the log only; callers see -1 whatever the step.
int slot_map_fail(int step) {
    debug_printf("LOADSAVE: returning %d\n", step);
    return -1;
}

// Empties the game's map and prototype folders before filling MAPS from the slot, so that files of
// the game in progress do not mix with the loaded one. From then on the earlier game cannot be
// continued, and loadsave_load_slot resets the game when a step fails.
int slot_map_to_game(XFile* f) {
    debug_printf("LOADSAVE: in SlotMap2Game\n");
    int32_t count;
    if (db_read_i32_be(f, &count) != 0) return slot_map_fail(1);
    if (count <= 0) return slot_map_fail(2);
    if (loadsave_delete_files("PROTO\\CRITTERS\\", "PRO") != 0) return slot_map_fail(3);
    if (loadsave_delete_files("PROTO\\ITEMS\\", "PRO") != 0) return slot_map_fail(4);
    if (loadsave_delete_files("MAPS\\", "SAV") != 0) return slot_map_fail(5);
    // The result is ignored, because there may be no automap to remove.
    loadsave_remove_file("MAPS\\", "AUTOMAP.DB");
    const std::string maps = root() + "\\MAPS\\";
    const std::string dir = slot_path(loadsave_current_slot);
    for (int32_t i = 0; i < count; ++i) {
        char name[kSlotNameMax + 1] = {};
        int n = 0;
        for (;;) {
            const int c = db_fgetc(f);
            if (c == -1) return slot_map_fail(7);
            // Twelve characters and a zero byte just fit. When the thirteenth byte is not zero,
            // the next turn ends here with n at 13, before anything is written past the name.
            if (n >= kSlotNameMax) return slot_map_fail(7);
            name[n++] = static_cast<char>(c);
            if (c == 0) break;
        }
        if (!valid_sav_name(name)) return slot_map_fail(7);
        // The maps go back in the form the slot holds them, compressed or not; the automap below
        // is expanded.
        if (file_copy_unchanged((dir + name).c_str(), (maps + name).c_str()) == -1) {
            return slot_map_fail(7);
        }
    }
    if (file_copy_expanded((dir + "AUTOMAP.SAV").c_str(), (maps + "AUTOMAP.DB").c_str()) == -1) {
        return slot_map_fail(8);
    }
    int32_t length;
    if (db_read_i32_be(f, &length) != 0) return slot_map_fail(9);
    // Taken from the header, which must have been read for this slot beforehand. The map is loaded
    // last, after its file and the automap have been copied.
    const char* map_name = g_slots[loadsave_current_slot].file_name;
    if (!valid_sav_name(map_name) || map_load_saved(map_name) == -1) return slot_map_fail(13);
    return 0;
}

// ---- The block table ----

int nothing(XFile*) { return 0; }

// Reads nothing from the stream. It has to be the first block, because game_reset would wipe
// whatever an earlier one had restored.
int load_begin(XFile*) {
    game_reset();
    gmouse_set_cursor_shape(kCursorWaiting);
    map_header.name[0] = 0;
    game_clock_set_ticks(g_slots[loadsave_current_slot].game_time);
    return 0;
}

// Without a player -1 is written, so that the block keeps its four bytes. The load likewise reads
// them whether or not there is a player to take them.
int save_dude_cid(XFile* f) { return db_write_i32_be(f, obj_dude != nullptr ? obj_dude->cid : -1); }

int load_dude_cid(XFile* f) {
    int32_t cid;
    if (db_read_i32_be(f, &cid) != 0) return -1;
    if (obj_dude != nullptr) obj_dude->cid = cid;
    return 0;
}

// Has to stay the last block, since it builds on the combat state and clock that earlier steps
// restored. The character's name comes from the header and not from a block.
int load_end(XFile*) {
    critter_set_dude_name(g_slots[loadsave_current_slot].character_name);
    wmPlayMapMusic();
    intface_show();
    // The map's load queued the clock's events before the stored ones came back.
    game_clock_queue_events();
    // A game saved in combat resumes its fight.
    if ((combat_state & kCombatStateRunning) != 0) scripts_post_combat_request(nullptr);
    return 0;
}

// Failure is exactly -1; other results count as success.
typedef int (*BlockFunc)(XFile* file);

// Entry i has to write just what entry i of kLoadBlocks reads. Nothing in the stream marks where a
// block begins or how long it is, so a change to one table alone throws off the blocks after it.
const BlockFunc kSaveBlocks[kLoadSaveBlockCount] = {
    nothing,        save_dude_cid,      scr_save_globals, save_maps,
    scr_save_globals, obj_save_dude, critter_save,        critter_kill_counts_save,
    skill_save,     roll_noop,         perk_save,            combat_save,
    combatai_save,  stat_save,          item_save_load_noop,  trait_save,
    automap_save,   preferences_save,       CharEditSave,         wmWorldMapSave,
    nothing,        gmovie_save,        skill_use_times_save, partyMemberSave,
    queue_save,     intface_save,       nothing,
};

// The script globals are stored twice, at entries 2 and 4: the load takes the first copy and steps
// over the second. Entry 3 loads the map before entry 5 reads the player's object.
const BlockFunc kLoadBlocks[kLoadSaveBlockCount] = {
    load_begin,     load_dude_cid,      scr_load_globals, slot_map_to_game,
    scr_skip_globals, obj_load_dude, critter_load,        critter_kill_counts_load,
    skill_load,     roll_noop,         perk_load,            combat_load,
    combatai_load,  stat_load,          item_save_load_noop,  trait_load,
    automap_load,   preferences_load,       CharEditLoad,         wmWorldMapLoad,
    nothing,        gmovie_load,        skill_use_times_load, partyMemberLoad,
    queue_load,     intface_load,       load_end,
};

int save_slot_once();

// The root is a folder of the working directory, as every other path of
// the slot's files is (the file layer would put it under its own first
// folder once more).
void make_dirs(int slot) {
    const std::string dir = slot_dir(slot) + "proto\\";
    gameconfig_make_dirs(root().c_str(), (dir + "critters").c_str());
    gameconfig_make_dirs(root().c_str(), (dir + "items").c_str());
}

// The way out for failures after backup_slot has succeeded. The save file must be closed by then,
// as SAVE.TMP is deleted here. It also ends a party save that save_maps may have left open.
int save_failed(int slot) {
    restore_backup(slot, true);
    partyMemberSaveEnd();
    return -1;
}

}  // namespace

// Asks the configuration on each call, so a changed setting takes effect at once.
const char* loadsave_root() {
    char* value = nullptr;
    if (config_get_string(&game_config, "system", "master_patches", &value) == 1 && value != nullptr) {
        g_root = value;
    } else {
        debug_printf("\nLOADSAVE: Error reading patches config variable! Using default.\n");
        g_root = "\\DUNMARL\\CD\\DATA\\SAVEGAME";
    }
    return g_root.c_str();
}

LoadSaveSlot* loadsave_slot(int slot) {
    if (slot < 0 || slot >= kLoadSaveSlotCount) return nullptr;
    return &g_slots[slot];
}

void loadsave_set_thumbnail(const unsigned char* pixels) { g_thumbnail = pixels; }

int loadsave_init() {
    loadsave_current_slot = 0;
    loadsave_quick_slot_valid = 0;
    loadsave_root();
    return loadsave_reset();
}

int InitLoadSave() { return loadsave_delete_files("MAPS\\", "SAV"); }

// Clears the working copies of maps and prototypes under the root; the slot folders keep theirs.
int loadsave_reset() {
    loadsave_delete_files("MAPS\\", "SAV");
    loadsave_delete_files("PROTO\\CRITTERS\\", "PRO");
    loadsave_delete_files("PROTO\\ITEMS\\", "PRO");
    return 0;
}

int IsLoadingGame() { return g_loading ? 1 : 0; }

// The folder is relative to the root and must end in a backslash, since the pattern is appended
// directly; the extension comes without its dot. Gives 0 even when a file could not be removed.
int loadsave_delete_files(const char* folder, const char* extension) {
    const std::string dir = root() + "\\" + folder;
    std::vector<std::string> names = list_files(dir, (std::string("*.") + extension).c_str());
    for (size_t i = names.size(); i-- > 0;) plat_remove((dir + names[i]).c_str());
    return 0;
}

int loadsave_remove_file(const char* folder, const char* name) {
    char path[kPlatMaxPath];
    std::snprintf(path, sizeof path, "%s\\%s%s", root().c_str(), folder, name);
    return xfile_remove(path) == 0 ? 0 : -1;
}

// A source that is already gzip is copied as it is. A second layer would still be there after
// file_copy_expanded had taken one off.
int file_copy_compressed(const char* source, const char* destination) {
    if (has_gzip_magic(source)) return copy_same_bytes(source, destination);
    return copy_through_zlib(source, destination, true);
}

// Accepts either form: a source without the gzip mark is simply copied.
int file_copy_expanded(const char* source, const char* destination) {
    if (has_gzip_magic(source)) return copy_through_zlib(source, destination, false);
    return copy_same_bytes(source, destination);
}

int file_copy_unchanged(const char* source, const char* destination) {
    return copy_same_bytes(source, destination);
}

int loadsave_save_slot() {
    // The music holds still while the save writes, and goes on whatever
    // became of it.
    gsound_background_pause();
    const int rc = save_slot_once();
    gsound_background_unpause();
    // The picture is lent for one save only.
    g_thumbnail = nullptr;
    return rc;
}

namespace {

int save_slot_once() {
    const int slot = loadsave_current_slot;
    if (slot < 0 || slot >= kLoadSaveSlotCount) return -1;
    g_backup = Backup{};
    gmouse_set_cursor_shape(kCursorWaiting);
    make_dirs(slot);
    // Recovery has to come first, because backup_slot deletes *.BAK, which after a cut-off save
    // may be all that is left of the old one. If recovery fails, the backup is not attempted.
    if (recover_cut_save(slot) != 0 || backup_slot(slot) != 0) {
        debug_printf("\nLOADSAVE: Warning, can't backup save file!\n");
        return -1;
    }
    // The save grows under a temporary name, so while it is unfinished the slot has no SAVE.DAT,
    // which is what recover_cut_save looks for.
    const std::string dat = slot_dir(slot) + "SAVE.TMP";
    XFile* f = db_fopen(dat.c_str(), "wb");
    debug_printf("\nLOADSAVE: Save name: %s\n", dat.c_str());
    if (f == nullptr) {
        debug_printf("\nLOADSAVE: ** Error opening save game for writing! **\n");
        return save_failed(slot);
    }
    if (write_header(f, slot) != 0) {
        debug_printf("\nLOADSAVE: ** Error writing save game header! **\n");
        debug_printf("LOADSAVE: Save file header size written: %ld bytes.\n", db_ftell(f));
        db_fclose(f);
        return save_failed(slot);
    }
    debug_printf("LOADSAVE: Save file header size written: %ld bytes.\n", db_ftell(f));
    for (int i = 0; i < kLoadSaveBlockCount; ++i) {
        const long before = db_ftell(f);
        if (kSaveBlocks[i](f) == -1) {
            debug_printf("\nLOADSAVE: ** Error writing save function #%d data! **\n", i);
            db_fclose(f);
            return save_failed(slot);
        }
        debug_printf("LOADSAVE: Save function #%d data size written: %ld bytes.\n", i,
                     db_ftell(f) - before);
    }
    debug_printf("LOADSAVE: Total save data written: %ld bytes.\n", db_ftell(f));
    // Buffered data may fail to reach the disk at the close, so the result is checked while the
    // backups can still be restored.
    if (db_fclose(f) != 0) return save_failed(slot);
    const std::string dir = slot_path(slot);
    // The slot's save becomes the new one here, and only here.
    if (plat_rename((dir + "SAVE.TMP").c_str(), (dir + "SAVE.DAT").c_str()) != 0) {
        return save_failed(slot);
    }
    // The new save stands, so the record is dropped before the old files are. If the deletion is
    // interrupted, the leftovers lie beside a SAVE.DAT and the next backup_slot removes them.
    g_backup = Backup{};
    delete_matching(dir, "*.BAK");
    return 0;
}

}  // namespace

// Gives 0, -1 for a file that is cut short or has another signature, and -2 for another version.
// The slot's fields are filled as the reading goes, so after a failure they hold whatever was read
// up to then.
int loadsave_read_header(XFile* f, int slot) {
    if (f == nullptr || slot < 0 || slot >= kLoadSaveSlotCount) return -1;
    LoadSaveSlot* s = &g_slots[slot];
    if (read_text(f, s->signature, kSignatureSize) != 0) return -1;
    if (std::memcmp(s->signature, kSignature, kSignatureCompared) != 0) {
        debug_printf("\nLOADSAVE: ** Invalid save file on load! **\n");
        return -1;
    }
    uint8_t letter;
    if (read_u16(f, &s->version_major) != 0 || read_u16(f, &s->version_minor) != 0 ||
        db_read_u8(f, &letter) != 0) {
        return -1;
    }
    s->version_letter = static_cast<char>(letter);
    // Tested before the remaining fields are read, since their layout belongs to this version.
    if (s->version_major != kVersionMajor || s->version_minor != kVersionMinor ||
        s->version_letter != kVersionLetter) {
        debug_printf("\nLOADSAVE: Load slot #%d Version: %d.%d%c\n", slot, s->version_major,
                     s->version_minor, s->version_letter);
        return -2;
    }
    int32_t time;
    uint32_t ticks;
    if (read_text(f, s->character_name, kNameSize) != 0 || read_text(f, s->comment, kCommentSize) != 0 ||
        read_u16(f, &s->real_day) != 0 || read_u16(f, &s->real_month) != 0 ||
        read_u16(f, &s->real_year) != 0 || db_read_i32_be(f, &time) != 0 ||
        read_u16(f, &s->game_month) != 0 || read_u16(f, &s->game_day) != 0 ||
        read_u16(f, &s->game_year) != 0 || db_read_i32_be(f, reinterpret_cast<int32_t*>(&ticks)) != 0 ||
        read_u16(f, &s->elevation) != 0 || read_u16(f, &s->map) != 0 ||
        read_text(f, s->file_name, kFileNameSize) != 0) {
        return -1;
    }
    s->real_time = time;
    s->game_time = ticks;
    // The file layer knows no length for a compressed file: read what is
    // skipped, so that a cut header is seen.
    std::vector<uint8_t> rest(kLoadSaveThumbnailSize + kReservedSize);
    if (db_fread(rest.data(), 1, rest.size(), f) != rest.size()) return -1;
    return 0;
}

int loadsave_scan_slots() {
    for (int slot = 0; slot < kLoadSaveSlotCount; ++slot) {
        LoadSaveSlot* s = &g_slots[slot];
        *s = LoadSaveSlot{};
        make_dirs(slot);
        // Done before the look for SAVE.DAT, so that a cut-off save shows the previous save and
        // not an empty slot.
        recover_cut_save(slot);
        const std::string name = slot_dir(slot) + "SAVE.DAT";
        if (!exists(root() + "\\" + name)) {
            s->state = kSlotEmpty;
            continue;
        }
        XFile* f = db_fopen(name.c_str(), "rb");
        if (f == nullptr) {
            debug_printf("\nLOADSAVE: ** Error opening save game for reading! **\n");
            return -1;
        }
        const int rc = loadsave_read_header(f, slot);
        if (rc == 0) {
            s->state = kSlotValid;
        } else if (rc == -2) {
            debug_printf("LOADSAVE: ** save file #%d is an older version! **\n", slot);
            s->state = kSlotOlderVersion;
        } else {
            debug_printf("\nLOADSAVE: ** Save file #%d corrupt! **\n", slot);
            s->state = kSlotCorrupt;
        }
        db_fclose(f);
    }
    return kLoadSaveSlotCount;
}

int loadsave_load_slot(int slot) {
    if (slot < 0 || slot >= kLoadSaveSlotCount) return -1;
    // IsLoadingGame answers 1 from here on, so each way out below has to clear the flag again.
    g_loading = true;
    loadsave_current_slot = slot;
    if ((combat_state & 1) != 0) {
        // The fight ends under the loops that run it; the load may bring another.
        intface_combat_box_close(0);
        combat_abort();
        gmouse_set_cursor_shape(kCursorWaiting);
    }
    const std::string name = slot_dir(slot) + "SAVE.DAT";
    XFile* f = db_fopen(name.c_str(), "rb");
    debug_printf("\nLOADSAVE: Load name: %s\n", g_slots[slot].comment);
    if (f == nullptr) {
        debug_printf("\nLOADSAVE: ** Error opening load game file for reading! **\n");
        g_loading = false;
        return -1;
    }
    // Another version, -2, is refused here just like a damaged header.
    if (loadsave_read_header(f, slot) != 0) {
        debug_printf("\nLOADSAVE: ** Error reading save game header! **\n");
        db_fclose(f);
        game_reset();
        g_loading = false;
        return -1;
    }
    debug_printf("LOADSAVE: Load file header size read: %ld bytes.\n", db_ftell(f));
    for (int i = 0; i < kLoadSaveBlockCount; ++i) {
        const long before = db_ftell(f);
        if (kLoadBlocks[i](f) == -1) {
            debug_printf("\nLOADSAVE: ** Error reading load function #%d data! **\n", i);
            debug_printf("LOADSAVE: Load function #%d data size read: %ld bytes.\n", i,
                         db_ftell(f) - before);
            db_fclose(f);
            // Earlier blocks have already replaced parts of the game, so the mixture is reset and
            // not played on.
            game_reset();
            g_loading = false;
            return -1;
        }
        debug_printf("LOADSAVE: Load function #%d data size read: %ld bytes.\n", i, db_ftell(f) - before);
    }
    debug_printf("LOADSAVE: Total load data read: %ld bytes.\n", db_ftell(f));
    db_fclose(f);
    loadsave_delete_files("MAPS\\", "BAK");
    proto_dude_update_base_art();
    g_loading = false;
    return 0;
}
