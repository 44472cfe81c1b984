/*
 * Plays the game's music, speech and sound effects through the sound library, keeping one music
 * sound, one speech sound and a count of loaded effects. A play call allocates a sound, gives it
 * file hooks, loads it by path and starts it; callbacks from the library then clear the shared
 * pointer or lower the count when the sound ends. Music is looked up in two host folders, while
 * speech and effects have fixed folders under sound. gsound_init has to run first, because the
 * calls that start or stop sound or set a volume test g_initialised. The last music request is
 * remembered, so that music can start again when it is switched back on.
 */
#include "game/gsound.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/art.h"
#include "game/combat.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/sfxcache.h"
#include "game/stat.h"
#include "game/worldmap.h"
#include "int/audio.h"
#include "int/audiof.h"
#include "int/movie.h"
#include "int/sound.h"
#include "platform/plat_file.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/memory.h"

namespace {

enum {
    kMusicPathMax = 247,
    kCopyPiece = 8192,
    kBackgroundReadLimit = 0x40000,
    kFadeMs = 2000,
    kAmbientGapMs = 5000,
    // The number of archive streams that can be open at once; archive_open fails when all the
    // slots are taken.
    kArchiveHandles = 16,
};

constexpr char kSfxDir[] = "sound\\sfx\\";
constexpr char kSpeechDir[] = "sound\\speech\\";

bool g_initialised = false;
int g_debug = 0;
// Whether music may play now. It is also false while the music is held off by a zero volume, and
// g_music_held_off tells that case from music that was switched off.
bool g_music_on = false;
bool g_music_held_off = false;  // by a master or music volume of 0
// Applies to both ends of a piece: start_background fades in and gsound_background_stop fades out
// while it is set.
bool g_fade = false;
bool g_speech_on = false;
bool g_sfx_on = false;
// Counts effects from the moment they are set up for loading, not only those playing. load_sfx
// raises it and effect_gone lowers it, and load_sfx refuses new effects at kGsoundMaxEffects.
int g_active_effects = 0;
// Set only once the sound has loaded. It is cleared before the sound is deleted or faded out, so
// that no caller reaches a sound that is going away.
Sound* g_background = nullptr;
Sound* g_speech = nullptr;
int g_master_volume = kGsoundMaxVolume;
int g_music_volume = kGsoundMaxVolume;
int g_sfx_volume = kGsoundMaxVolume;
int g_speech_volume = kGsoundMaxVolume;
void (*g_background_callback)() = nullptr;
void (*g_speech_callback)() = nullptr;
// The last music request with its source and loop mode, kept even when the request could not be
// played. An empty name leaves gsound_background_restart nothing to play.
std::string g_last_name;
int g_last_source = kGsoundStreamed;
int g_last_loop = kGsoundLoop;
std::string g_copied_music;  // the music file last copied to music_path1
std::string g_music_path1;
std::string g_music_path2;
unsigned int g_last_ambient_time = 0;
// False until the first ambient event gets as far as the time test, while g_last_ambient_time does
// not yet hold a real time.
bool g_ambient_played = false;

// Writes only when the debug setting is on. A text longer than 511 characters is cut, as vsnprintf
// always ends it within the buffer.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log(const char* format, ...) {
    if (!g_debug) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    debug_puts(text);
}

// Music and speech get a fixed part of their volume setting, with the fraction dropped: a setting
// of 22281 gives 20944 for music and 15373 for speech.
int music_share(int volume) { return static_cast<int>(volume * 0.94); }
int speech_share(int volume) { return static_cast<int>(volume * 0.69); }

// ---- The archive hooks: the file layer's streams behind small handles ----

XFile* g_archive_files[kArchiveHandles];

// Handles run from 1 to kArchiveHandles and stand for slot handle - 1, so 0 is never a valid
// handle. The result is null for a handle out of range and for a closed one.
XFile* archive_file(int handle) {
    if (handle < 1 || handle > kArchiveHandles) return nullptr;
    return g_archive_files[handle - 1];
}

int archive_open(const char* name, int flags) {
    // Opening is refused unless the caller's flags contain this bit.
    if ((flags & 0x200) == 0) return -1;
    int slot = 0;
    while (slot < kArchiveHandles && g_archive_files[slot] != nullptr) ++slot;
    if (slot == kArchiveHandles) return -1;
    XFile* file = db_fopen(name, "rb");
    if (file == nullptr) return -1;
    g_archive_files[slot] = file;
    return slot + 1;
}

int archive_close(int handle) {
    XFile* file = archive_file(handle);
    if (file == nullptr) return -1;
    // The slot is freed before the stream is closed, so it can be used again even when db_fclose
    // reports an error.
    g_archive_files[handle - 1] = nullptr;
    return db_fclose(file);
}

int archive_read(int handle, void* buffer, unsigned int size) {
    XFile* file = archive_file(handle);
    if (file == nullptr) return -1;
    // With an element size of 1 the count returned is in bytes, so a short read shows as a smaller
    // number.
    return static_cast<int>(db_fread(buffer, 1, size, file));
}

int no_write(int, const void*, unsigned int) { return -1; }

// Returns the new position from the start of the stream, as lseek does, and not just a success
// code.
long archive_seek(int handle, long offset, int origin) {
    XFile* file = archive_file(handle);
    if (file == nullptr || db_fseek(file, offset, origin) != 0) return -1;
    return db_ftell(file);
}

long archive_tell(int handle) {
    XFile* file = archive_file(handle);
    return file == nullptr ? -1 : db_ftell(file);
}

long archive_length(int handle) {
    XFile* file = archive_file(handle);
    return file == nullptr ? -1 : db_file_length(file);
}

// Stands in the tell slot of the hook sets built on the Audio and Audiof layers, which are given
// no tell function here.
long no_tell(int) { return -1; }

// The answer the Audio and Audiof layers get for every file name: treat it as compressed.
int yes_compressed(const char*) { return 1; }

// ---- Paths ----

// A name from a script or a list that must stay a file of its folder.
bool plain_name(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    // Separators and drive colons are refused, and so is ".." anywhere in the name, so "a\\b",
    // "c:x" and "x..y" all fail while "song1" passes.
    if (std::strpbrk(name, "\\/:") != nullptr) return false;
    return std::strstr(name, "..") == nullptr;
}

// Formats into out, or false when it does not fit.
bool format_path(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool format_path(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, kPlatMaxPath, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs without its terminator, so a result equal
    // to kPlatMaxPath already means that the text was cut. The out buffer must hold kPlatMaxPath
    // characters.
    return n >= 0 && n < kPlatMaxPath;
}

bool host_file_exists(const char* path) {
    PlatFile* f = plat_fopen(path, "rb");
    if (f == nullptr) return false;
    plat_fclose(f);
    return true;
}

// Reads a music folder from the configuration and makes sure it ends in a backslash, since file
// names are appended to it directly. A corrected value is written back, so "sound\\music" becomes
// "sound\\music\\" in the configuration too.
int music_path(const char* key, std::string* out) {
    char* value = nullptr;
    if (config_get_string(&game_config, "sound", key, &value) != 1 || value == nullptr) {
        log("config_get_string failed in gsound_music_path.\n");
        return -1;
    }
    std::string path = value;
    if (path.empty() || path.back() != '\\') {
        path += '\\';
        if (config_set_string(&game_config, "sound", key, path.c_str()) != 1) {
            log("config_set_string failed in gsound_music_path.\n");
            return -1;
        }
    }
    *out = path;
    return 0;
}

// Makes each level of the folder in turn.
void setup_paths(const std::string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        // Each backslash ends one level, except a leading one and the one after a drive colon.
        // "C:\\a\\b\\" therefore makes "C:\\a" and then "C:\\a\\b". The last level is made only
        // because music_path guarantees the final backslash.
        if (path[i] != '\\' || i == 0 || path[i - 1] == ':') continue;
        const std::string level = path.substr(0, i);
        // A folder that already exists is the normal case on later runs. Other errors are only
        // logged, and a folder that is really missing shows up later when a file cannot be opened.
        if (plat_mkdir(level.c_str()) != 0 && plat_errno() != EEXIST) {
            log("gsound_setup_paths mkdir error: %s\n", std::strerror(plat_errno()));
        }
    }
}

// ---- Background ----

void background_done(void*, int event) {
    if (event != SOUND_EVENT_DONE) return;
    // Cleared before the callback runs, so that a callback which starts the next piece does not
    // make gsound_background_stop act on the finished sound.
    g_background = nullptr;
    if (g_background_callback != nullptr) g_background_callback();
}

void speech_done(void*, int event) {
    if (event != SOUND_EVENT_DONE) return;
    // The same order as for music: the callback may start new speech and must not find the
    // finished sound here.
    g_speech = nullptr;
    if (g_speech_callback != nullptr) g_speech_callback();
}

// The music file deleted in music_path1 when a later copy replaces it.
void delete_copied_music() {
    if (g_copied_music.empty()) return;
    if (plat_remove(g_copied_music.c_str()) != 0) log("Deleting old music file failed.\n");
    // Forgotten even when the removal failed, so that a file is tried only once.
    g_copied_music.clear();
}

// Copies name from music_path2 to music_path1 in pieces: 0, or -1 with any
// partial copy deleted.
int copy_music(const char* file_name, const char* source, const char* target) {
    PlatFile* in = plat_fopen(source, "rb");
    if (in == nullptr) {
        log("Unable to find music file %s to copy down.\n", file_name);
        return -1;
    }
    PlatFile* out = plat_fopen(target, "wb");
    if (out == nullptr) {
        log("Unable to open music file %s for copying to.\n", file_name);
        plat_fclose(in);
        return -1;
    }
    unsigned char* piece = static_cast<unsigned char*>(internal_malloc(kCopyPiece));
    if (piece == nullptr) {
        log("Out of memory in gsound_background_find_with_copy.\n");
        plat_fclose(in);
        plat_fclose(out);
        plat_remove(target);
        return -1;
    }
    bool ok = true;
    for (;;) {
        const size_t n = plat_fread(piece, 1, kCopyPiece, in);
        // A count of 0 means either the end of the file or a read error, and only plat_ferror
        // tells them apart. Without the test a file cut short by an error would be kept as
        // complete.
        if (n == 0) {
            ok = plat_ferror(in) == 0;
            break;
        }
        if (plat_fwrite(piece, 1, n, out) != n) {
            log("Background sound file copy failed on write -- ");
            log("likely out of disc space.\n");
            ok = false;
            break;
        }
    }
    internal_free(piece);
    plat_fclose(in);
    // Data still buffered may be written only at the close, so a failed close counts as a failed
    // copy.
    if (plat_fclose(out) != 0) ok = false;
    if (!ok) {
        plat_remove(target);
        return -1;
    }
    // Recorded only for a complete copy. This makes the file the one that delete_copied_music
    // removes before the next copy or at exit.
    g_copied_music = target;
    return 0;
}

// The full path of the background's file: 0, or -1.
int find_background(const char* name, int source, char* path) {
    if (!plain_name(name)) return -1;
    char file_name[kPlatMaxPath];
    if (!format_path(file_name, "%s%s", name, ".ACM")) return -1;
    // A streamed piece is played from music_path1 only, so a file found just in music_path2 is
    // first copied there and path names the copy. For other sources the file is used in whichever
    // folder holds it, with music_path1 tried first.
    if (source == kGsoundStreamed) {
        if (!format_path(path, "%s%s", g_music_path1.c_str(), file_name)) {
            log("Full background path too long.\n");
            return -1;
        }
        if (host_file_exists(path)) return 0;
        log("by copy ");
        // The previous copy goes first, so that at most one copied file takes up space in
        // music_path1.
        delete_copied_music();
        char from[kPlatMaxPath];
        if (!format_path(from, "%s%s", g_music_path2.c_str(), file_name)) {
            log("Full background path too long.\n");
            return -1;
        }
        return copy_music(file_name, from, path);
    }
    log(" finding background sound ");
    if (!format_path(path, "%s%s", g_music_path1.c_str(), file_name)) {
        log("Full background path too long.\n");
        return -1;
    }
    if (host_file_exists(path)) return 0;
    log("in 2nd path ");
    if (!format_path(path, "%s%s", g_music_path2.c_str(), file_name)) {
        log("Full background path too long.\n");
        return -1;
    }
    if (host_file_exists(path)) return 0;
    log("-- find failed ");
    return -1;
}

int start_background() {
    const int volume = music_share(g_music_volume);
    // The fade starts from volume 1 and rises to the music volume over kFadeMs. If either call
    // fails, the code falls through to a plain start at full music volume, so a failed fade does
    // not cost the music.
    if (g_fade) {
        if (soundSetVolume(g_background, 1) == 0 && soundFade(g_background, kFadeMs, volume, 0) == 0) return 0;
    }
    soundSetVolume(g_background, volume);
    if (soundPlay(g_background) != 0) {
        log("Unable to play background sound.\n");
        return -1;
    }
    return 0;
}

// Every source other than kGsoundInMemory is streamed. A sound played once also becomes
// fire-and-forget, while a looped one stays until it is stopped.
int sound_type(int source, int loop) {
    int type = source == kGsoundInMemory ? SOUND_TYPE_MEMORY : SOUND_TYPE_STREAMING;
    if (loop == kGsoundOnce) type |= SOUND_TYPE_FIRE_AND_FORGET;
    return type;
}

int sound_format(int loop) {
    int format = SOUND_FORMAT_VOLUME | SOUND_FORMAT_16BIT;
    if (loop == kGsoundLoop) format |= SOUND_FORMAT_LOOPING;
    return format;
}

void music_on_again() {
    g_music_held_off = false;
    // Must be set before the restart, because gsound_background_play refuses to play while
    // g_music_on is false.
    g_music_on = true;
    movieSetVolume(music_share(g_music_volume));
    gsound_background_restart(kGsoundPlay);
}

void music_hold_off() {
    gsound_background_stop();
    movieSetVolume(0);
    g_music_on = false;
    // Marks the music as silenced by a volume and not by the player's switch, so that a later
    // nonzero volume may bring it back.
    g_music_held_off = true;
}

// ---- Effects ----

// Un-counts an effect when its record goes away: at its end, at a manual
// delete, a failed load or play, or a reset, and only then, so that each
// counted effect is un-counted exactly once.
void effect_gone(void*) {
    // The test keeps the count from going below 0 if a record goes away after the count has been
    // set back to 0.
    if (g_active_effects > 0) --g_active_effects;
}

bool load_effect(Sound* sound, const char* name) {
    char path[kPlatMaxPath];
    if (!format_path(path, "%s%s%s", kSfxDir, name, ".ACM")) return false;
    return soundLoad(sound, path) == 0;
}

// The alias: the head in place of the name's first six letters; the attempt
// is logged with the word given.
bool try_alias(Sound* sound, const char* head, const char* rest, const char* word) {
    char path[kPlatMaxPath];
    if (!format_path(path, "%s%s%s%s", kSfxDir, head, rest, ".ACM")) return false;
    // Skips the folder part, so that the log shows just the alias file name.
    log("%s %s ", word, path + std::strlen(kSfxDir));
    return soundLoad(sound, path) == 0;
}

bool is_critter(const Object* obj) { return obj != nullptr && ((obj->fid >> 24) & 0xF) == kArtTypeCritters; }

// Loads an effect and returns it ready to play, or null. The file with the exact name is tried
// first and then shared aliases, all on the same sound record, so one effect is counted however
// many names are tried.
Sound* load_sfx(const char* name, Object* obj, int volume) {
    if (!g_initialised || !g_sfx_on || name == nullptr) return nullptr;
    log("Loading sound file %s%s...", name, ".ACM");
    if (g_active_effects >= kGsoundMaxEffects) {
        log("failed because there are already %d active effects.\n", g_active_effects);
        return nullptr;
    }
    Sound* sound = soundAllocate(SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET,
                                 SOUND_FORMAT_VOLUME | SOUND_FORMAT_16BIT);
    if (sound == nullptr) {
        log(" Can't allocate sound for effect. ");
        log("soundAllocate returned: %d, %s\n", 0, soundError(-1));
        return nullptr;
    }
    // Effects go through the effects cache when it is running. Otherwise they are read by the
    // Audio layer, so a failed sfxc_init costs only the caching.
    int rc = sfxc_is_ready()
                 ? soundSetFileIO(sound, sfxc_open, sfxc_close, sfxc_read, sfxc_write, sfxc_seek, sfxc_tell,
                                  sfxc_filelength)
                 : soundSetFileIO(sound, AudioOpen, AudioClose, AudioRead, no_write, AudioSeek, no_tell,
                                  AudioFileSize);
    if (rc != 0) {
        log("Can't set file IO on sound effect.\n");
        log("soundSetFileIO returned: %d, %s\n", rc, soundError(rc));
        soundDelete(sound);
        return nullptr;
    }
    rc = soundSetDeleteCallback(sound, effect_gone, nullptr);
    if (rc != 0) {
        log("failed because the callback could not be set.\n");
        log("soundSetCallback returned: %d, %s\n", rc, soundError(rc));
        soundDelete(sound);
        return nullptr;
    }
    soundSetVolume(sound, volume);
    // The count goes up only after the delete callback is set. From here each soundDelete lowers
    // it again through effect_gone, while the failures above delete a sound that was never
    // counted.
    ++g_active_effects;

    if (load_effect(sound, name)) {
        log("succeeded.\n");
        return sound;
    }
    // Names of six letters or more only: the alias keeps the name's tail.
    const size_t length = std::strlen(name);
    if (is_critter(obj) && length >= 6 && (name[0] == 'H' || name[0] == 'N') &&
        (name[1] == 'A' || name[1] == 'F' || name[1] == 'M')) {
        char sex = name[1];
        // The letter A takes its sex from the critter's gender, where a nonzero stat gives F.
        if (sex == 'A') sex = stat_value(obj, kStatGender) != 0 ? 'F' : 'M';
        // With a critter, "HFJUMPAB" gives the alias "HFXXXXAB", and if that is not found the male
        // "HMXXXXAB". The head begins with H even when the name begins with N. For a name of
        // exactly six letters the tail is empty.
        const char head[] = {'H', sex, 'X', 'X', 'X', 'X', 0};
        if (try_alias(sound, head, name + 6, "tyring")) {
            log("succeeded (with alias).\n");
            return sound;
        }
        if (sex == 'F' && try_alias(sound, "HMXXXX", name + 6, "tyring")) {
            log("succeeded (with male alias).\n");
            return sound;
        }
    }
    // These two creature names share the files of MAMTNT: "MAMTN2AA" is looked up as "MAMTNTAA".
    // This needs no object, unlike the aliases above.
    if (length >= 6 && (std::strncmp(name, "MALIEU", 6) == 0 || std::strncmp(name, "MAMTN2", 6) == 0)) {
        if (try_alias(sound, "MAMTNT", name + 6, "trying")) {
            log("succeeded (with alias).\n");
            return sound;
        }
    }
    // Deleting the record runs effect_gone, so a failed load gives its place in the count back.
    soundDelete(sound);
    log("failed.\n");
    return nullptr;
}

int play_loaded_sfx(Sound* sound) {
    if (sound == nullptr) return -1;
    // On this failure the sound is deleted, so the caller must not use its pointer again.
    if (soundPlay(sound) != 0) {
        // Not deleted, a failed play would hold its count for good.
        soundDelete(sound);
        return -1;
    }
    return 0;
}

void ambient_requeue(int index) {
    // An index of -1 ends the chain: no further ambient event is queued until
    // gsound_map_ambient_start is called again.
    if (index == -1) return;
    // The next event comes after 150 to 200 units of queue time, in steps of 10.
    const int delay = 10 * roll_random_range(15, 20);
    int* data = static_cast<int*>(internal_malloc(sizeof(int)));
    if (data == nullptr) return;
    *data = wmMapPickAmbient();
    // The event carries the index already picked for the next sound. When queueing fails, nothing
    // else holds the block, so it is freed here.
    if (queue_add_event(static_cast<uint32_t>(delay), nullptr, data, kQueueAmbientSound) != 0) internal_free(data);
}

}  // namespace

// ---- Start-up and end ----

int gsound_init() {
    if (g_initialised) {
        debug_printf("Trying to initialize gsound twice.\n");
        return -1;
    }
    int initialize = 1;
    config_get_int(&game_config, "sound", "initialize", &initialize);
    // Sound switched off in the configuration counts as success, but g_initialised stays false and
    // the later calls then refuse their work.
    if (initialize == 0) return 0;
    g_debug = 0;
    // Read before the first log call, since log stays silent while g_debug is 0.
    config_get_int(&game_config, "sound", "debug", &g_debug);
    log("Initializing sound system...");

    if (music_path("music_path1", &g_music_path1) != 0 || music_path("music_path2", &g_music_path2) != 0) return -1;
    if (g_music_path1.size() > kMusicPathMax || g_music_path2.size() > kMusicPathMax) {
        log("Music paths way too long.\n");
        return -1;
    }
    // Only music_path1 is created, because that is where copy_music writes.
    setup_paths(g_music_path1);

    soundSetMemoryHooks(internal_malloc, mem_realloc, internal_free);
    if (soundInit(0, 24, 0, 0x8000, 22050) != 0) {
        log("failed!\n");
        return -1;
    }
    log("success.\n");

    // Both layers install their own hooks as the library's defaults; the
    // archive hooks below replace them.
    audiofInit(yes_compressed);
    audioInit(yes_compressed);

    int cache_size = 448;
    config_get_int(&game_config, "sound", "cache_size", &cache_size);
    // The setting is in K, so the default of 448 gives 458752 bytes. The limit also keeps the
    // multiplication by 1024 below within an int: the largest accepted value, 262143, gives
    // 268434432.
    if (cache_size >= 0x40000) {
        debug_printf("\n!!! Config file needs adustment.  Please remove the ");
        debug_printf("cache_size line and run dunmarl again.  This will reset ");
        debug_printf("cache_size to the new default, which is expressed in K.\n");
        audioExit();
        audiofExit();
        soundClose();
        return -1;
    }
    // Not fatal: load_sfx asks sfxc_is_ready for each effect and falls back to direct reading.
    if (sfxc_init(cache_size * 1024, kSfxDir) != 0) log("Unable to initialize sound effects cache.\n");

    if (soundSetDefaultFileIO(archive_open, archive_close, archive_read, no_write, archive_seek, archive_tell,
                              archive_length) != 0) {
        log("Failure setting sound I/O calls.\n");
        sfxc_exit();
        audioExit();
        audiofExit();
        soundClose();
        return -1;
    }

    input_add_background_process(soundContinueAll);
    // Set before the settings are applied, because the volume and music functions called below
    // refuse to work without it.
    g_initialised = true;
    g_active_effects = 0;
    g_last_name.clear();

    int on = 1;
    config_get_int(&game_config, "sound", "sounds", &on);
    g_sfx_on = on != 0;
    log("Sounds are %son.\n", g_sfx_on ? "" : "not ");

    int volume = 22281;
    config_get_int(&game_config, "sound", "music_volume", &volume);
    // A value out of range is ignored and the volume keeps what it had.
    if (volume >= 0 && volume <= kGsoundMaxVolume) g_music_volume = volume;
    on = 1;
    config_get_int(&game_config, "sound", "music", &on);
    g_music_on = false;
    g_music_held_off = false;
    if (on != 0) {
        movieSetVolume(music_share(g_music_volume));
        g_music_on = true;
        // The remembered name was cleared above, so at start-up this plays nothing and only logs
        // the failed restart.
        gsound_background_restart(kGsoundPlay);
    }
    log("Music is %son.\n", g_music_on ? "" : "not ");

    on = 1;
    config_get_int(&game_config, "sound", "speech", &on);
    g_speech_on = on != 0;
    log("Speech is %son.\n", g_speech_on ? "" : "not ");

    // The lambdas drop the int results so that all four setters fit one function type. The master
    // volume comes first; if it is 0, the music is held off here and the music volume that follows
    // does not bring it back.
    const struct {
        const char* key;
        void (*apply)(int);
    } volumes[] = {
        {"master_volume", [](int v) { gsound_set_master_volume(v); }},
        {"music_volume", gsound_set_background_volume},
        {"sndfx_volume", [](int v) { gsound_set_sfx_volume(v); }},
        {"speech_volume", gsound_set_speech_volume},
    };
    for (const auto& v : volumes) {
        int value = 22281;
        config_get_int(&game_config, "sound", v.key, &value);
        v.apply(value);
    }
    g_fade = false;
    g_last_name.clear();
    return 0;
}

void gsound_reset() {
    if (!g_initialised) return;
    log("Resetting sound system...");
    gsound_speech_stop();
    // Ends the held-off state and gives movies their volume back. The music it may restart is
    // stopped by the next line.
    if (g_music_held_off) music_on_again();
    gsound_background_stop();
    g_fade = false;
    // Also removes sounds that are still fading out, which g_background no longer points to.
    soundDeleteAll();
    g_background = nullptr;
    g_speech = nullptr;
    sfxc_flush();
    // Set outright after everything is deleted, so that a reset always begins with an empty count.
    g_active_effects = 0;
    log("done.\n");
}

int gsound_exit() {
    if (!g_initialised) return -1;
    // Taken out first, so that soundContinueAll is not run on a library that is being shut down.
    input_remove_background_process(soundContinueAll);
    gsound_speech_stop();
    // Without this, gsound_background_stop could leave the music fading for two seconds while the
    // copied file is removed and the library closed.
    g_fade = false;
    gsound_background_stop();
    delete_copied_music();
    soundClose();
    g_background = nullptr;
    g_speech = nullptr;
    sfxc_exit();
    audiofExit();
    audioExit();
    // Closes the streams still open once the sound library and its layers are finished with them.
    for (XFile*& file : g_archive_files) {
        if (file != nullptr) db_fclose(file);
        file = nullptr;
    }
    g_active_effects = 0;
    // Comes last, because the stop functions called above do nothing once it is false.
    g_initialised = false;
    return 0;
}

// ---- Volumes and switches ----

int gsound_set_master_volume(int volume) {
    if (volume < 0 || volume > kGsoundMaxVolume) {
        log("Requested master volume out of range.\n");
        return -1;
    }
    if (!g_initialised) return -1;
    if (soundSetMasterVolume(volume) != 0) {
        log("Error setting master sound volume.\n");
        return -1;
    }
    g_master_volume = volume;
    // Both volumes must be nonzero for music to return: raising the master while the music volume
    // is 0 leaves it held off. Music switched off by the player is not held off, so no volume
    // change starts it.
    if (g_music_held_off && volume != 0 && g_music_volume != 0) music_on_again();
    if (volume == 0 && g_music_on) music_hold_off();
    return 0;
}

int gsound_get_master_volume() { return g_master_volume; }

void gsound_set_background_volume(int volume) {
    if (volume < 0 || volume > kGsoundMaxVolume) {
        log("Requested background volume out of range.\n");
        return;
    }
    if (!g_initialised) return;
    g_music_volume = volume;
    if (g_music_held_off && volume != 0 && g_master_volume != 0) {
        music_on_again();
    } else if (g_music_on) {
        movieSetVolume(music_share(volume));
        if (g_background != nullptr) soundSetVolume(g_background, music_share(volume));
    }
    // Tests the master volume too, so music that was switched on while the master was at 0 is held
    // off here.
    if ((volume == 0 || g_master_volume == 0) && g_music_on) music_hold_off();
}

int gsound_get_background_volume() { return g_music_volume; }

// Returns the old volume, so that a caller can put it back later. The old value is returned even
// if the new one was refused.
int gsound_swap_background_volume(int volume) {
    const int previous = g_music_volume;
    gsound_set_background_volume(volume);
    return previous;
}

int gsound_set_sfx_volume(int volume) {
    if (!g_initialised || volume < 0 || volume > kGsoundMaxVolume) {
        log("Error setting sfx volume.\n");
        return -1;
    }
    g_sfx_volume = volume;
    return 0;
}

int gsound_get_sfx_volume() { return g_sfx_volume; }

void gsound_set_speech_volume(int volume) {
    if (volume < 0 || volume > kGsoundMaxVolume) {
        log("Requested speech volume out of range.\n");
        return;
    }
    if (!g_initialised) return;
    g_speech_volume = volume;
    if (g_speech != nullptr) soundSetVolume(g_speech, speech_share(volume));
}

int gsound_get_speech_volume() { return g_speech_volume; }

int gsound_background_is_enabled() { return g_music_on ? 1 : 0; }

void gsound_background_enable() {
    if (!g_initialised || g_music_on) return;
    movieSetVolume(music_share(g_music_volume));
    g_music_on = true;
    gsound_background_restart(kGsoundPlay);
}

void gsound_background_disable() {
    if (!g_initialised || !g_music_on) return;
    movieSetVolume(0);
    gsound_background_stop();
    g_music_on = false;
}

int gsound_speech_is_enabled() { return g_speech_on ? 1 : 0; }
void gsound_speech_enable() {
    if (g_initialised) g_speech_on = true;
}
void gsound_speech_disable() {
    if (!g_initialised) return;
    // Speech in progress is cut off, whereas gsound_sfx_disable only blocks new loads and plays
    // and lets running effects finish.
    gsound_speech_stop();
    g_speech_on = false;
}
int gsound_sfx_is_enabled() { return g_sfx_on ? 1 : 0; }
void gsound_sfx_enable() {
    if (g_initialised) g_sfx_on = true;
}
void gsound_sfx_disable() {
    if (g_initialised) g_sfx_on = false;
}
void gsound_set_background_fade(int on) {
    if (g_initialised) g_fade = on != 0;
}
int gsound_get_background_fade() { return g_fade ? 1 : 0; }

void gsound_set_background_callback(void (*callback)()) { g_background_callback = callback; }
void gsound_set_speech_callback(void (*callback)()) { g_speech_callback = callback; }

// ---- Background music ----

int gsound_background_play(const char* name, int mode, int source, int loop) {
    // A restart reads the name from here: a copy made before it changes.
    const std::string wanted = name != nullptr ? name : "";
    // Stored before the checks, so that a piece asked for while music is off is the one that
    // starts when music is switched on. A null name is stored as an empty one.
    g_last_name = wanted;
    g_last_source = source;
    g_last_loop = loop;
    if (!g_initialised || !g_music_on) return -1;
    log("Loading background sound file %s%s...", wanted.c_str(), ".ACM");
    // The old piece is stopped before the new one is looked up, so a request that fails below
    // still ends the old music.
    gsound_background_stop();

    Sound* sound = soundAllocate(sound_type(source, loop), sound_format(loop));
    if (sound == nullptr) {
        log("failed because sound could not be allocated.\n");
        return -1;
    }
    // Used by every failure after the allocation, so the sound is deleted in one place and -1
    // returned.
    auto fail = [&](const char* text) {
        if (text != nullptr) log("%s", text);
        soundDelete(sound);
        return -1;
    };
    if (soundSetFileIO(sound, AudiofOpen, AudiofClose, AudiofRead, no_write, AudiofSeek, no_tell,
                       AudiofFileSize) != 0) {
        return fail("failed because file IO could not be set for compression.\n");
    }
    if (soundSetChannels(sound, 3) != 0) return fail("failed because the channel could not be set.\n");
    char path[kPlatMaxPath];
    if (find_background(wanted.c_str(), source, path) != 0) {
        debug_say_once("The music %s has no file %s%s.ACM: it is not played.", wanted.c_str(), g_music_path1.c_str(),
                       wanted.c_str());
        return fail("failed because the file could not be found.\n");
    }
    if (loop == kGsoundLoop && soundSetLooping(sound, 0xFFFF) != 0) {
        return fail("failed because looping could not be set.\n");
    }
    if (soundSetCallback(sound, background_done, nullptr) != 0) {
        return fail("soundSetCallback failed for background sound\n");
    }
    // The mode decides only the order: kGsoundPlayLimitFirst makes the limit hold during the load
    // itself, while the other modes load first and limit the later reads.
    if (mode == kGsoundPlayLimitFirst && soundSetReadLimit(sound, kBackgroundReadLimit) != 0) {
        return fail("unable to set read limit ");
    }
    if (soundLoad(sound, path) != 0) return fail("failed on call to soundLoad.\n");
    if (mode != kGsoundPlayLimitFirst && soundSetReadLimit(sound, kBackgroundReadLimit) != 0) {
        return fail("unable to set read limit ");
    }
    // start_background works on g_background, so it must be set before the start. On failure it is
    // cleared again before fail deletes the sound.
    g_background = sound;
    // The sound stays loaded but silent until gsound_background_play_preloaded starts it.
    if (mode == kGsoundLoadOnly) return 0;
    if (start_background() != 0) {
        g_background = nullptr;
        return fail("failed starting to play.\n");
    }
    log("succeeded.\n");
    return 0;
}

int gsound_background_play_looped(const char* name, int mode) {
    return gsound_background_play(name, mode, kGsoundStreamed, kGsoundLoop);
}

int gsound_background_restart(int mode) {
    if (!g_last_name.empty()) {
        const std::string name = g_last_name;
        if (gsound_background_play(name.c_str(), mode, g_last_source, g_last_loop) == 0) return 0;
    }
    log(" background restart failed ");
    return -1;
}

void gsound_background_stop() {
    if (!g_initialised || g_background == nullptr) return;
    Sound* sound = g_background;
    g_background = nullptr;
    // When the fade starts, the sound is left to run down to 0 and is not deleted here. Without a
    // fade, or if it cannot start, the sound is deleted at once.
    if (g_fade && soundFade(sound, kFadeMs, 0, 0) == 0) return;
    soundDelete(sound);
}

void gsound_background_pause() {
    if (g_initialised && g_background != nullptr) soundPause(g_background);
}

void gsound_background_unpause() {
    if (g_initialised && g_background != nullptr) soundResume(g_background);
}

int gsound_background_play_preloaded() {
    if (!g_initialised || !g_music_on || g_background == nullptr) return -1;
    // Only a loaded sound that has not been started may begin here; a paused one has to go through
    // gsound_background_unpause.
    if (soundPlaying(g_background) || soundPaused(g_background)) return -1;
    return start_background();
}

// ---- Speech ----

int gsound_speech_play(const char* name, int mode, int source, int loop) {
    // Unlike music, a refused speech is not remembered, so enabling speech later does not start
    // it.
    if (!g_initialised || !g_speech_on || name == nullptr) return -1;
    log("Loading speech sound file %s%s...", name, ".ACM");
    gsound_speech_stop();
    Sound* sound = soundAllocate(sound_type(source, loop), sound_format(loop));
    if (sound == nullptr) {
        log("failed because sound could not be allocated.\n");
        return -1;
    }
    auto fail = [&](const char* text) {
        if (text != nullptr) log("%s", text);
        soundDelete(sound);
        return -1;
    };
    if (soundSetFileIO(sound, AudioOpen, AudioClose, AudioRead, no_write, AudioSeek, no_tell, AudioFileSize) != 0) {
        return fail("failed because file IO could not be set for compression.\n");
    }
    char path[kPlatMaxPath];
    log(" finding speech sound ");
    if (!format_path(path, "%s%s%s", kSpeechDir, name, ".ACM")) {
        return fail("Full background path too long.\n");
    }
    int size = 0;
    // Serves as the test that the file exists in the archive; only the return value matters here.
    if (db_get_file_size(path, &size) != 0) {
        log("-- find failed ");
        return fail("failed because the file could not be found.\n");
    }
    if (loop == kGsoundLoop && soundSetLooping(sound, 0xFFFF) != 0) {
        return fail("failed because looping could not be set.\n");
    }
    if (soundSetCallback(sound, speech_done, nullptr) != 0) {
        return fail("soundSetCallback failed for speech sound\n");
    }
    if (mode == kGsoundPlayLimitFirst && soundSetReadLimit(sound, kBackgroundReadLimit) != 0) {
        return fail("unable to set read limit ");
    }
    if (soundLoad(sound, path) != 0) return fail("failed on call to soundLoad.\n");
    if (mode != kGsoundPlayLimitFirst && soundSetReadLimit(sound, kBackgroundReadLimit) != 0) {
        return fail("unable to set read limit ");
    }
    g_speech = sound;
    if (mode == kGsoundLoadOnly) return 0;
    if (gsound_speech_play_preloaded() != 0) {
        g_speech = nullptr;
        return fail("failed starting to play.\n");
    }
    log("succeeded.\n");
    return 0;
}

int gsound_speech_play_preloaded() {
    if (!g_initialised || !g_speech_on || g_speech == nullptr) return -1;
    // Speech that has finished is refused as well, so it must be loaded again before it can be
    // repeated.
    if (soundPlaying(g_speech) || soundPaused(g_speech) || soundDone(g_speech)) return -1;
    soundSetVolume(g_speech, speech_share(g_speech_volume));
    if (soundPlay(g_speech) != 0) {
        log("Unable to play speech sound.\n");
        return -1;
    }
    return 0;
}

void gsound_speech_stop() {
    if (!g_initialised || g_speech == nullptr) return;
    Sound* sound = g_speech;
    // Cleared before the delete, as for music, but speech is cut at once and never faded.
    g_speech = nullptr;
    soundDelete(sound);
}

void gsound_speech_pause() {
    if (g_initialised && g_speech != nullptr) soundPause(g_speech);
}

void gsound_speech_resume() {
    if (g_initialised && g_speech != nullptr) soundResume(g_speech);
}

int gsound_speech_length() {
    if (!g_initialised || g_speech == nullptr) return -1;
    return soundLength(g_speech);
}

// ---- Effects ----

Sound* gsound_load_sfx(const char* name, Object* obj) { return load_sfx(name, obj, g_sfx_volume); }

Sound* gsound_load_sfx_volume(const char* name, Object* obj, int volume) {
    // Scales the wanted volume by the effects setting: kGsoundMaxVolume gives exactly
    // g_sfx_volume, and half of it gives about half. The product is formed in long long so that it
    // cannot overflow an int.
    return load_sfx(name, obj, static_cast<int>(static_cast<long long>(volume) * g_sfx_volume / kGsoundMaxVolume));
}

int gsound_play_sfx(Sound* sound) {
    // While effects are off the sound is left untouched and still belongs to the caller, unlike a
    // failed play, which deletes it.
    if (!g_initialised || !g_sfx_on) return -1;
    return play_loaded_sfx(sound);
}

int gsound_play_sfx_callback(Sound* sound) {
    if (g_initialised && g_sfx_on && sound != nullptr) play_loaded_sfx(sound);
    // Returns 0 whatever happened, so the caller cannot tell whether the effect was played.
    return 0;
}

void gsound_delete_sfx(Sound* sound) {
    if (!g_initialised || sound == nullptr) return;
    // A started effect is fire-and-forget and goes away at its own end, so only one that has not
    // been played may be deleted by hand.
    if (soundPlaying(sound)) {
        log("Trying to manually delete a sound effect after it has started playing.\n");
        return;
    }
    if (soundDelete(sound) != 0) log("Unable to delete sound effect -- active effect counter may get out of sync.\n");
}

int gsound_play_sfx_file(const char* name) {
    Sound* sound = gsound_load_sfx(name, nullptr);
    return sound != nullptr ? play_loaded_sfx(sound) : -1;
}

int gsound_play_sfx_file_volume(const char* name, int volume) {
    Sound* sound = gsound_load_sfx_volume(name, nullptr, volume);
    return sound != nullptr ? play_loaded_sfx(sound) : -1;
}

int gsound_active_effect_count() { return g_active_effects; }

int gsound_compute_relative_volume(Object* obj) {
    // Objects whose type number lies above scenery are not placed by distance and get the full
    // volume.
    if (obj == nullptr || ((obj->fid >> 24) & 0xF) > kArtTypeScenery) return kGsoundMaxVolume;
    // Position is taken from the outermost owner, so a carried item sounds from where its holder
    // stands.
    Object* outer = obj_top_owner(obj);
    if (outer == nullptr) outer = obj;
    Rect rect;
    obj_get_rect(outer, &rect);
    Rect overlap;
    if (rect_intersect(&rect, &map_window_rect, &overlap) == 0) return kGsoundMaxVolume;
    if (obj_dude == nullptr) return kGsoundMaxVolume;
    const int d = obj_distance(outer, obj_dude);
    const int p = stat_value(obj_dude, kStatPerception);
    // Within the player's perception the volume is full. The test for p <= 0 also protects the
    // division below.
    if (d <= p || p <= 0) return kGsoundMaxVolume;
    // The volume falls evenly between one and two times perception. With a perception of 5, a
    // distance of 6 takes off 21844 / 5 = 4368 and a distance of 9 takes off 17475; from 10 on the
    // result is the fixed 10922.
    if (d < 2 * p) return kGsoundMaxVolume - (d - p) * 21844 / p;
    return 10922;
}

// ---- Ambient sounds ----

int gsound_map_ambient_start() { return gsound_map_ambient_event(nullptr, nullptr); }

int gsound_map_ambient_event(Object*, void* data) {
    // A queued event brings its index along, while a direct start has no data and picks one now.
    // The index is copied out before the queue is changed.
    const int index = data != nullptr ? *static_cast<int*>(data) : wmMapPickAmbient();
    // Old events are removed before the next is added, so that starting a map twice does not leave
    // two chains running.
    queue_remove_events_of_type(kQueueAmbientSound, nullptr);
    ambient_requeue(index);
    // The next event is already queued, so combat silences this sound without ending the chain.
    if ((combat_state & 1) != 0 || index == -1) return 0;
    char* name = nullptr;
    if (wmMapAmbientName(index, &name) != 0 || name == nullptr) return 0;
    const unsigned int now = timer_get_ticks();
    // At least 5000 ms must lie between two ambient events for the second to be heard; the first
    // event has no earlier time and passes at once.
    if (!g_ambient_played || timer_elapsed_between(now, g_last_ambient_time) > kAmbientGapMs - 1) {
        char* effect = gsound_build_ambient_sfx_name(name);
        const int rc = effect != nullptr ? gsound_play_sfx_file(effect) : -1;
        debug_printf(rc == 0 ? "\nGsound: playing ambient map sfx: %s" : "\nGsound: playing ambient map sfx: %s.  FAILED",
                     effect != nullptr ? effect : name);
    }
    g_last_ambient_time = now;
    g_ambient_played = true;
    return 0;
}
