// Lip sync: a reply spoken by a talking head, its sound and the phonemes its
// mouth shows while the sound plays. A speech is two files in the head's
// folder under "SOUND\SPEECH\": the compressed sound (.ACM) and the lip file
// (.LIP) listing the phonemes and the sound positions where each begins.
#pragma once

#include <cstdint>
#include <vector>

struct Sound;

// Flags of a speech.
enum {
    kLipsKeepPlaying = 0x1,  // the sound goes on after the last marker
    kLipsSpeaking = 0x2,
};

// Phonemes run 0..41; the mouth frames 0..8 of the head's lip art, 0 the
// closed mouth.
enum { kLipsPhonemeCount = 42 };

struct LipsMarker {
    int32_t type;
    int32_t position;  // bytes of the decoded sound
};

// The speech loaded last, for the head and for tests.
struct LipsSpeech {
    int version;
    int flags;
    Sound* sound;  // null when the sound could not be loaded
    // Both empty when the lip file was missing or unusable: the speech then
    // plays with the mouth closed.
    std::vector<uint8_t> phonemes;
    std::vector<LipsMarker> markers;
    int start_offset;
    char name[9];
    int marker;
    int phoneme;
    int last_phoneme;
    int reported;
    char directory[14];
    unsigned int start_time;
};
const LipsSpeech& lips_speech();

// The mouth frame for a phoneme; the closed mouth for one outside the table.
int lips_mouth_frame(int phoneme);

// Starts the spoken line of a message in a conversation whose partner has a
// head (null: the text was filtered, the bleep plays instead).
void GDialog(const char* audio_name);
// Stops and frees the speech when lip sync is on.
void gdialog_end_lipsync();
// 1 while lip sync is on.
int lips_is_on();
// 1 while the speech's sound plays (0 without a sound).
int lips_sound_playing();
// 1 with the phoneme when the step reported a new one; the report is cleared.
int lips_take_report(int* phoneme);

// Loads a speech: 0, or -1 when no memory could be had. A missing or
// unusable lip file still loads the sound.
int lips_load_file(const char* audio_name, const char* directory);
// Loads the speech's sound: 0 or -1 (the speech then has no sound).
int lips_make_speech();
void lips_play();
void lips_stop();
// The per-frame step while lip sync is on: follows the sound's position
// through the markers.
void lips_step();
// The step with the sound at that position (bytes of the decoded sound), as
// the per-frame step takes it from the sound; and the speaking mark set
// without a sound (for tools that follow a speech without playing it).
void lips_step_to(int position);
void lips_set_speaking();
