/*
 * Plays and records input demos in two steps. A prep function checks the request, reads or writes
 * the description file and takes selfrun_state out of idle; the matching run function accepts only
 * that state, starts the recorder and feeds events to game_handle_input. Playback ends when the
 * recorder's callback resets the state, recording when the stop key arrives. The map name is only
 * carried in the record for the caller.
 */
#include "game/selfrun.h"

#include <cstdio>
#include <cstring>

#include "game/config.h"
#include "game/gameinput.h"
#include "game/gconfig.h"
#include "game/main.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/vcr.h"
#include "plib/xfile.h"

namespace {

constexpr char kFolder[] = "selfrun\\";
constexpr int kStopKey = 18;  // Ctrl+R
constexpr int kPlaybackStopFlags = kVcrStopOnKey | kVcrStopOnClick;
// 8 characters, 4 for ".vcr" and the terminator make the 13 bytes of the record's field.
constexpr size_t kMaxDemoName = 8;
constexpr int kPathSize = 260;

// A name taken from a demo file names a file inside the demo folder and
// nothing else.
bool plain_file_name(const char* name) {
    // An empty name would give the folder itself as the path.
    if (name[0] == '\0') return false;
    if (std::strpbrk(name, "\\/:") != nullptr) return false;
    return std::strstr(name, "..") == nullptr;
}

// Has to pass before a string function reads a field from disk, which could otherwise run past its
// 13 bytes.
bool terminated(const char* field) { return std::memchr(field, '\0', kSelfrunNameSize) != nullptr; }

// The path of a file in the demo folder; false when it does not fit.
bool folder_path(char* path, const char* name, const char* extension = "") {
    // snprintf returns the length the whole path needs, so kPathSize or more means it was cut.
    const int written = std::snprintf(path, kPathSize, "%s%s%s", kFolder, name, extension);
    return written > 0 && written < kPathSize;
}

// Called by the recorder when playback ends, for whatever reason. The idle state is what stops the
// loop in selfrun_playback.
void selfrun_play_ended(int) {
    game_loop_exit = 2;
    selfrun_state = kSelfrunIdle;
}

// Both are tested: a demo can be prepared while the recorder is still idle.
bool busy() { return vcr_get_state() != kVcrIdle || selfrun_state != kSelfrunIdle; }

}  // namespace

int selfrun_state = kSelfrunIdle;

int selfrun_list(char*** names, int* count) {
    if (names == nullptr || count == nullptr) return -1;
    *count = db_get_file_list("selfrun\\*.sdf", names, 0, 0);
    return 0;
}

int selfrun_list_free(char*** names) {
    if (names == nullptr) return -1;
    db_free_file_list(names, 0);
    return 0;
}

int selfrun_prep_playback(const char* name, SelfrunInfo* info) {
    if (name == nullptr || info == nullptr || busy()) return -1;
    char path[kPathSize];
    if (!folder_path(path, name) || selfrun_read(path, info) != 0) return -1;
    // Set only after the file has been read, so a refused demo leaves the state idle.
    selfrun_state = kSelfrunPlaying;
    return 0;
}

void selfrun_playback(SelfrunInfo* info) {
    if (info == nullptr || selfrun_state != kSelfrunPlaying) return;
    char path[kPathSize];
    if (!folder_path(path, info->recording) ||
        vcr_play(path, kPlaybackStopFlags, selfrun_play_ended) != 1) {
        // No end callback comes for a playback that did not start, and without this reset busy()
        // would refuse later demos.
        selfrun_state = kSelfrunIdle;
        return;
    }
    const int cursor_was_hidden = mouse_is_hidden();
    if (cursor_was_hidden) mouse_show_cursor();
    while (selfrun_state == kSelfrunPlaying) {
        const int code = input_get_event();
        // Recording holds its stop key back from the game as well, so both runs hand over the same
        // input.
        if (code != info->stop_key) game_handle_input(code, 0);
    }
    while (mouse_get_buttons() != 0) input_get_event();
    if (cursor_was_hidden) mouse_hide_cursor();
}

int selfrun_prep_recording(const char* name, const char* map, SelfrunInfo* info) {
    if (name == nullptr || map == nullptr || info == nullptr || busy()) return -1;
    // The demo's name and ".vcr" must fit the record's field, and a name
    // with a separator or an extension would name another file.
    if (std::strlen(name) > kMaxDemoName || name[0] == '\0' ||
        std::strpbrk(name, "\\/:.") != nullptr) {
        return -1;
    }
    // A map name cut to fit would name another map.
    if (std::strlen(map) >= kSelfrunNameSize || !plain_file_name(map)) return -1;

    // Zeroed, so the unused bytes of both name fields reach the file as zeros. The caller's record
    // is filled only once the file is written.
    SelfrunInfo made = {};
    std::snprintf(made.recording, sizeof(made.recording), "%s%s", name, ".vcr");
    std::snprintf(made.map, sizeof(made.map), "%s", map);
    made.stop_key = kStopKey;
    char path[kPathSize];
    if (!folder_path(path, name, ".sdf") || selfrun_write(path, &made) != 0) return -1;
    *info = made;
    selfrun_state = kSelfrunRecording;
    return 0;
}

void selfrun_record(SelfrunInfo* info) {
    if (info == nullptr || selfrun_state != kSelfrunRecording) return;
    char path[kPathSize];
    // If the recorder does not start, the state returns to idle and game_loop_exit stays
    // untouched.
    if (folder_path(path, info->recording) && vcr_record(path) == 1) {
        if (mouse_is_hidden()) mouse_show_cursor();
        for (;;) {
            const int code = input_get_event();
            if (code == info->stop_key) {
                vcr_stop();
                game_loop_exit = 2;
                break;
            }
            game_handle_input(code, 0);
        }
    }
    selfrun_state = kSelfrunIdle;
}

int selfrun_read(const char* path, SelfrunInfo* info) {
    if (path == nullptr || info == nullptr) return -1;
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return -1;
    // Read into a local so that info changes only when every check has passed. The layout is 13 +
    // 13 bytes of names and a big-endian 32-bit key.
    SelfrunInfo read = {};
    int32_t key = 0;
    const bool ok = db_fread(read.recording, kSelfrunNameSize, 1, file) == 1 &&
                    db_fread(read.map, kSelfrunNameSize, 1, file) == 1 &&
                    db_read_i32_be(file, &key) == 0;
    db_fclose(file);
    if (!ok || !terminated(read.recording) || !terminated(read.map)) return -1;
    if (!plain_file_name(read.recording) || !plain_file_name(read.map)) return -1;
    read.stop_key = key;
    *info = read;
    return 0;
}

int selfrun_write(const char* path, const SelfrunInfo* info) {
    if (path == nullptr || info == nullptr) return -1;
    gameconfig_make_dirs(gameconfig_patch_folder(), "selfrun");
    XFile* file = db_fopen(path, "wb");
    if (file == nullptr) return -1;
    const bool ok = db_fwrite(info->recording, kSelfrunNameSize, 1, file) == 1 &&
                    db_fwrite(info->map, kSelfrunNameSize, 1, file) == 1 &&
                    db_write_i32_be(file, info->stop_key) == 0;
    // The file is closed even after a failed write, and a failed close counts as an error because
    // buffered data may be written only then.
    return db_fclose(file) == 0 && ok ? 0 : -1;
}
