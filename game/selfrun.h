// Self-running demos: ".sdf" descriptions in "selfrun\" naming an input
// recording and the map it starts on, played back into the game's input
// handler, and new ones recorded until the stop key. The game loop (game/main)
// prepares the game around them.
#pragma once

enum { kSelfrunNameSize = 13 };

// selfrun_state values.
enum SelfrunState {
    kSelfrunIdle = 0,
    kSelfrunPlaying = 1,    // prepared or running
    kSelfrunRecording = 2,  // prepared or running
};

struct SelfrunInfo {
    char recording[kSelfrunNameSize];  // the demo's name and ".vcr"
    char map[kSelfrunNameSize];
    int stop_key;
};

extern int selfrun_state;

// The sorted names of "selfrun\*.sdf" and their count: 0, or -1 for NULL.
int selfrun_list(char*** names, int* count);
int selfrun_list_free(char*** names);
// Reads "selfrun\<name>" for a playback: 0, or -1 when refused (NULL, the
// recorder or a demo busy) or the file is missing or not a demo.
int selfrun_prep_playback(const char* name, SelfrunInfo* info);
// Plays the prepared recording to its end or until the player stops it.
void selfrun_playback(SelfrunInfo* info);
// Writes "selfrun\<name>.sdf" for a recording: 0, or -1 when refused (NULL,
// busy, a name that is empty, longer than 8 characters or holds '\', '/',
// ':' or '.', a map name longer than 12 characters) or it cannot be written.
int selfrun_prep_recording(const char* name, const char* map, SelfrunInfo* info);
// Records until the stop key.
void selfrun_record(SelfrunInfo* info);
// The 30-byte file: 0, or -1 when it cannot be read or written, or a name
// field has no terminator or is not a plain file name.
int selfrun_read(const char* path, SelfrunInfo* info);
int selfrun_write(const char* path, const SelfrunInfo* info);
