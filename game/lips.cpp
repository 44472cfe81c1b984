/*
 * Plays a talking head's spoken line and works out which phoneme its mouth should show at the
 * sound's current position. GDialog finds the head's folder, has the lip data and sound loaded
 * into the one shared g_speech, and starts playback; after that lips_step passes the sound
 * position to lips_step_to, which moves a marker index along the stored positions. A change of
 * phoneme is held as a report until lips_take_report collects it. Loading discards the earlier
 * speech, so lips_load_file has to come before lips_play, and gdialog_end_lipsync frees what
 * GDialog started.
 */
#include "game/lips.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/art.h"
#include "game/gdialog.h"
#include "game/gsound.h"
#include "int/audio.h"
#include "int/sound.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"

namespace {

// The version is the first big-endian word of a lip file and chooses between the two header
// layouts in read_header.
constexpr int kVersionOld = 1;
constexpr int kVersionCurrent = 2;
// A count above this is no speech of a talking head.
constexpr int32_t kMaxCount = 1 << 16;
constexpr int kOldRecordWords = 20;
constexpr int kOldPathSize = 260;
// With the marker index at its end, a position that has fallen back below this marker's counts as
// the end of the speech. Speeches of kFewMarkers markers or fewer are compared with marker 0
// instead, which keeps the index in range.
constexpr int kFirstMarkerForEnd = 3;
constexpr int kFewMarkers = 5;
// Scales the speech volume setting before the sound gets it: a setting of 1000 becomes 690.
constexpr double kSpeechVolumeShare = 0.69;

// Indexed by phoneme. The table needs an entry for each one, because lips_mouth_frame checks its
// index against kLipsPhonemeCount alone; entries left out would become 0, the closed mouth.
const uint8_t kMouth[kLipsPhonemeCount] = {
    0, 3, 1, 1, 3, 1, 1, 1, 7, 8, 7, 3, 1, 8, 1, 7, 7, 6, 6, 2, 2,
    2, 2, 4, 4, 5, 5, 2, 2, 2, 2, 2, 6, 2, 2, 5, 8, 2, 2, 2, 2, 8,
};

LipsSpeech g_speech = {};
// Set by GDialog, not by lips_load_file, so a speech that was loaded directly leaves lip sync off.
bool g_on = false;

// Stops the sound before deleting it and clears the pointer, so a second call finds nothing to
// free. The vectors are shrunk as well, since clear alone keeps their capacity.
void free_speech() {
    if (g_speech.sound != nullptr) {
        soundStop(g_speech.sound);
        soundDelete(g_speech.sound);
        g_speech.sound = nullptr;
    }
    g_speech.phonemes.clear();
    g_speech.phonemes.shrink_to_fit();
    g_speech.markers.clear();
    g_speech.markers.shrink_to_fit();
}

// A speech is only read, so the write callback reports zero bytes written.
int no_write(int, const void*, unsigned int) { return 0; }
long no_tell(int handle) { return AudioTell(handle); }

// The phoneme that marker i starts; the closed mouth for a marker without one.
int phoneme_of_marker(int i) {
    // The file counts phonemes and markers separately, so a valid marker index can still lie past
    // the phonemes.
    if (i < 0 || size_t(i) >= g_speech.phonemes.size()) return 0;
    return g_speech.phonemes[size_t(i)];
}

// Puts the mouth back to the first marker. With kLipsKeepPlaying set, the sound and the speaking
// flag stay as they are and stepping goes on from marker 0; otherwise the sound stops and *stopped
// becomes true. It is not set to false here, so the caller must do that first.
void reset_to_start(bool* stopped) {
    g_speech.phoneme = phoneme_of_marker(0);
    g_speech.marker = 0;
    if ((g_speech.flags & kLipsKeepPlaying) == 0) {
        if (g_speech.sound != nullptr) soundStop(g_speech.sound);
        g_speech.flags &= ~(kLipsKeepPlaying | kLipsSpeaking);
        *stopped = true;
    }
}

// Reads the counts and the name; false for a file that is cut short or of
// another version.
bool read_header(XFile* f, const char* path, int32_t* phonemes, int32_t* markers) {
    int32_t version = 0;
    if (db_read_i32_be(f, &version) == -1) return false;
    if (version == kVersionOld) {
        debug_printf("\nLoading old save-file version (1)");
        // The old record counts the version as its word 0, so reading starts again at the top of
        // the file.
        db_rewind(f);
        int32_t words[kOldRecordWords];
        if (db_read_i32_be_array(f, words, kOldRecordWords) == -1) return false;
        char extensions[12];
        char old_path[kOldPathSize];
        if (db_fread(g_speech.name, 1, 8, f) != 8 || db_fread(extensions, 1, sizeof extensions, f) != sizeof extensions ||
            db_fread(old_path, 1, sizeof old_path, f) != sizeof old_path) {
            return false;
        }
        g_speech.flags = words[2];
        *phonemes = words[9];
        *markers = words[11];
    } else if (version == kVersionCurrent) {
        debug_printf("\nLoading current save-file version (2)");
        // These seven words follow the version already read, so words[1] is the third word of the
        // file, the same place where the old layout keeps the flags.
        int32_t words[7];
        if (db_read_i32_be_array(f, words, 7) == -1) return false;
        char extension[4];
        if (db_fread(g_speech.name, 1, 8, f) != 8 || db_fread(extension, 1, sizeof extension, f) != sizeof extension) {
            return false;
        }
        g_speech.flags = words[1];
        *phonemes = words[4];
        *markers = words[6];
    } else {
        debug_printf("\nError: Lips file WRONG version: %s!", path);
        return false;
    }
    g_speech.version = version;
    // The eight name bytes from the file need not contain a zero, so the ninth byte ends the
    // string.
    g_speech.name[8] = 0;
    return true;
}

// Reads the phonemes and markers, checking them (the checks only log); false
// when the data cannot be used.
bool read_lip_data(XFile* f, const char* path) {
    int32_t phonemes = 0, markers = 0;
    if (!read_header(f, path, &phonemes, &markers)) return false;
    // Checked before the counts size the vectors, so that a damaged count cannot ask for a huge
    // allocation. A count of exactly 65536 is still accepted.
    if (phonemes < 0 || markers < 0 || phonemes > kMaxCount || markers > kMaxCount) {
        debug_printf("\nError: Lips file %s has %d phonemes and %d markers!", path, phonemes, markers);
        return false;
    }
    g_speech.phonemes.resize(size_t(phonemes));
    if (phonemes > 0 && db_read_u8_array(f, g_speech.phonemes.data(), phonemes) == -1) {
        debug_printf("lips_load_file: Error reading phoneme type.\n");
        return false;
    }
    // A phoneme outside the table is kept, since lips_mouth_frame shows the closed mouth for it.
    for (int i = 0; i < phonemes; ++i) {
        if (g_speech.phonemes[size_t(i)] >= kLipsPhonemeCount) {
            debug_printf("\nLoad error: Speech phoneme %d is invalid (%d)!", i, g_speech.phonemes[size_t(i)]);
        }
    }
    g_speech.markers.resize(size_t(markers));
    for (LipsMarker& m : g_speech.markers) {
        if (db_read_i32_be(f, &m.type) == -1 || db_read_i32_be(f, &m.position) == -1) {
            debug_printf("lips_load_file: Error reading marker type.\n");
            return false;
        }
    }
    // Stepping walks forward and relies on positions that do not fall. Equal neighbours pass: 0,
    // 400, 400 logs nothing, while 0, 400, 300 logs marker 2.
    for (int i = 0; i < markers; ++i) {
        const LipsMarker& m = g_speech.markers[size_t(i)];
        if (m.type != 0 && m.type != 1) debug_printf("\nLoad error: Speech marker %d is invalid (%d)!", i, m.type);
        if (i == 0 && m.position != 0) {
            debug_printf("\nLoad error: Speech marker 0 has invalid position(%d)!", m.position);
        } else if (i > 0 && m.position < g_speech.markers[size_t(i) - 1].position) {
            debug_printf("\nLoad error: Speech marker %d has invalid position(%d)!", i, m.position);
        }
    }
    return true;
}

}  // namespace

const LipsSpeech& lips_speech() { return g_speech; }

int lips_mouth_frame(int phoneme) {
    if (phoneme < 0 || phoneme >= kLipsPhonemeCount) return 0;
    return kMouth[phoneme];
}

int lips_is_on() { return g_on ? 1 : 0; }

int lips_sound_playing() {
    if (g_speech.sound == nullptr) return 0;
    return soundPlaying(g_speech.sound) == 1 ? 1 : 0;
}

// Hands each change over once: a second call before the next change gives 0. A null phoneme clears
// the report without fetching the value.
int lips_take_report(int* phoneme) {
    if (g_speech.reported == 0) return 0;
    g_speech.reported = 0;
    if (phoneme != nullptr) *phoneme = g_speech.last_phoneme;
    return 1;
}

// Sets the names first, then reads the lip data, then the sound, because the sound's path is built
// from the name the lip file may have replaced. A sound that fails to load still gives 0 and
// leaves the sound pointer null.
int lips_load_file(const char* audio_name, const char* directory) {
    if (audio_name == nullptr || directory == nullptr) return -1;
    char dir[sizeof g_speech.directory];
    std::snprintf(dir, sizeof dir, "%s", directory);
    dir[std::strcspn(dir, ".")] = 0;
    free_speech();
    g_speech = LipsSpeech{};
    std::memcpy(g_speech.directory, dir, sizeof dir);
    char name[9];
    // Keeps what stands before the first dot, at most eight characters: "ABCD12345.ACM" gives
    // "ABCD1234".
    std::snprintf(name, sizeof name, "%.*s", int(std::strcspn(audio_name, ".")), audio_name);
    std::memcpy(g_speech.name, name, sizeof name);
    char path[64];
    std::snprintf(path, sizeof path, "SOUND\\SPEECH\\%s\\%s.LIP", dir, name);

    if (XFile* f = db_fopen(path, "rb"); f != nullptr) {
        if (!read_lip_data(f, path)) {
            // Lip data that cannot be trusted is dropped whole: the speech
            // still plays, with the mouth closed.
            g_speech.phonemes.clear();
            g_speech.markers.clear();
            g_speech.flags = 0;
            // read_header may already have put bytes of the file into the name, so the message's
            // own name goes back in.
            std::memcpy(g_speech.name, name, sizeof name);
        }
        db_fclose(f);
    }
    // The name in the file is the sound's; a file without one keeps the
    // message's.
    if (g_speech.name[0] == 0) std::memcpy(g_speech.name, name, sizeof name);
    g_speech.start_offset = 0;
    lips_make_speech();
    g_speech.marker = 0;
    g_speech.phoneme = phoneme_of_marker(0);
    // No phoneme equals -1, so the first step reports one even when the mouth starts closed.
    g_speech.last_phoneme = -1;
    return 0;
}

// Needs the directory and name of g_speech to be set. The new sound is stored there only once it
// has loaded, so after a failure the pointer is null and not half prepared.
int lips_make_speech() {
    if (g_speech.sound != nullptr) {
        soundDelete(g_speech.sound);
        g_speech.sound = nullptr;
    }
    char path[64];
    std::snprintf(path, sizeof path, "%s%s\\%.8s.%s", "SOUND\\SPEECH\\", g_speech.directory, g_speech.name, "ACM");
    Sound* sound = soundAllocate(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT);
    if (sound == nullptr) {
        debug_printf("\nsoundAllocate falied in lips_make_speech!");
        return -1;
    }
    // Installed before soundLoad, so that the compressed file is read through the Audio functions.
    if (soundSetFileIO(sound, AudioOpen, AudioClose, AudioRead, no_write, AudioSeek, no_tell, AudioFileSize) != 0) {
        debug_printf("Ack!");
        debug_printf("Error!");
    }
    if (soundLoad(sound, path) != 0) {
        soundDelete(sound);
        debug_printf("lips_make_speech: soundLoad failed with path ");
        debug_printf("%s -- file probably doesn't exist.\n", path);
        return -1;
    }
    g_speech.sound = sound;
    return 0;
}

void lips_play() {
    g_speech.flags |= kLipsSpeaking;
    g_speech.marker = 0;
    if (g_speech.sound == nullptr) {
        debug_printf("Failed play!\n");
        g_speech.flags &= ~(kLipsKeepPlaying | kLipsSpeaking);
        return;
    }
    if (soundSetPosition(g_speech.sound, g_speech.start_offset) != 0) debug_printf("Failed set of start_offset!\n");
    const int count = int(g_speech.markers.size());
    // Passes the markers before the start offset, so the mouth begins with the phoneme in force
    // there. With positions 0, 500 and 900 and an offset of 600, markers 0 and 1 are passed, the
    // phoneme of marker 1 shows and marker 2 is next.
    while (g_speech.marker < count && g_speech.markers[size_t(g_speech.marker)].position < g_speech.start_offset) {
        g_speech.phoneme = phoneme_of_marker(g_speech.marker);
        ++g_speech.marker;
    }
    soundSetVolume(g_speech.sound, int(std::lround(gsound_get_speech_volume() * kSpeechVolumeShare)));
    g_speech.start_time = timer_get_ticks();
    if (soundPlay(g_speech.sound) != 0) {
        debug_printf("Failed play!\n");
        soundStop(g_speech.sound);
        g_speech.flags &= ~(kLipsKeepPlaying | kLipsSpeaking);
    }
}

// Keeps the speech loaded, so lips_play can start it again. kLipsKeepPlaying is cleared too, so
// such a replay stops at its last marker.
void lips_stop() {
    g_speech.marker = 0;
    if (g_speech.sound != nullptr) soundStop(g_speech.sound);
    g_speech.flags &= ~(kLipsKeepPlaying | kLipsSpeaking);
}

// Passes each marker whose position lies strictly below the sound's and shows the last one passed.
// With markers at 0, 400, 900 and 1500, position 500 passes two of them and leaves the index at 2;
// position 400 passes only marker 0.
void lips_step_to(int position) {
    const int count = int(g_speech.markers.size());
    if ((g_speech.flags & kLipsSpeaking) != 0 && count > 0) {
        const int t = position;
        bool stopped = false;
        while (g_speech.marker < count && t > g_speech.markers[size_t(g_speech.marker)].position) {
            g_speech.phoneme = phoneme_of_marker(g_speech.marker);
            ++g_speech.marker;
            if (g_speech.marker >= count) {
                reset_to_start(&stopped);
                break;
            }
        }
        // Catches a sound whose position has gone back towards its start before the last marker
        // was passed. With ten markers the test begins at index 9 and compares the position with
        // marker 3.
        if (!stopped && (g_speech.flags & kLipsSpeaking) != 0 && g_speech.marker >= count - 1) {
            int k = kFirstMarkerForEnd;
            if (count <= kFewMarkers) {
                k = 0;
                debug_printf("Error: Too few markers to stop speech!");
            }
            if (t < g_speech.markers[size_t(k)].position) reset_to_start(&stopped);
        }
    }
    // Done even when nothing is speaking, so the mouth change made by a load or a reset is still
    // reported.
    if (g_speech.phoneme != g_speech.last_phoneme) {
        g_speech.last_phoneme = g_speech.phoneme;
        g_speech.reported = 1;
    }
}

void lips_step() {
    if (g_speech.sound != nullptr) {
        lips_step_to(soundGetPosition(g_speech.sound));
    } else {
        // Without a sound the speech is not speaking: only the report.
        lips_step_to(0);
    }
    soundContinueAll();
}

void lips_set_speaking() { g_speech.flags |= kLipsSpeaking; }

void GDialog(const char* audio_name) {
    if (audio_name == nullptr) {
        debug_printf("\nGDialog: Bleep!");
        gsound_play_sfx_file("censor");
        return;
    }
    const int head = gdialog_head_fid();
    if (head == -1) return;
    // The low twelve bits of the fid number the head, so 0x08000003 gives 3; the base name of its
    // art is also the name of its speech folder.
    char directory[16] = {};
    if (art_get_base_name(kArtTypeHeads, head & 0xFFF, directory) == -1 || directory[0] == 0) return;
    if (lips_load_file(audio_name, directory) == -1) return;
    // Stays on even when lips_play finds no sound, so that gdialog_end_lipsync still frees the lip
    // data.
    g_on = true;
    lips_play();
    debug_printf("Starting lipsynch speech");
}

void gdialog_end_lipsync() {
    if (!g_on) return;
    debug_printf("Ending lipsynch system");
    g_on = false;
    free_speech();
}
