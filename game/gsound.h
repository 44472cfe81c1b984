// The game's sound: background music, speech, ambient and effect sounds over
// the sound library, with their volumes and switches.
#pragma once

// 1 while background music is switched on, else 0.
int gsound_background_is_enabled();
// 1 while speech is switched on, else 0.
int gsound_speech_is_enabled();

struct Object;
struct Sound;

// The effect name of the critter's animation (with the weapon letter from
// extra for code 38) in a buffer shared by all callers, or NULL.
char* gsound_build_char_sfx_name(Object* critter, int animation, int extra);
// The effect loaded for the object at volume x the effects volume / 0x7FFF,
// or NULL.
Sound* gsound_load_sfx_volume(const char* name, Object* obj, int volume);
// The volume 0..0x7FFF of a sound the object makes, by where it is.
int gsound_compute_relative_volume(Object* obj);
// Plays the effect when effects are on: 0.
int gsound_play_sfx_callback(Sound* sound);
// Deletes an effect that has not started playing.
void gsound_delete_sfx(Sound* sound);
// The timed event of ambient sounds: plays one and queues the next; 0 or -1.
int gsound_ambient_event(Object* obj, void* data);

// Plays the named background sound: 0 or -1.
int gsound_background_play(const char* name, int type, int flags1, int flags2);
// Starts the current map's ambient sounds: 0 or -1.
int gsound_map_ambient_start();

// 0, or -1 when the sound cannot start (start-up goes on without it).
int gsound_init();
void gsound_reset();
void gsound_exit();
// Plays a one-shot sound effect: 0 or -1.
int gsound_play_sfx_file(const char* name);
// The master volume 0..0x7FFF; setting a value outside refuses with -1.
int gsound_get_master_volume();
int gsound_set_master_volume(int volume);
// The background music: a looping piece, and stopping it.
void gsound_background_play_looped(const char* name, int mode);
void gsound_background_stop();
// Speech: mode 10 loads without playing; 0 or -1.
int gsound_speech_play(const char* name, int mode, int source, int loop);
int gsound_speech_play_preloaded();
void gsound_speech_stop();
// Called when the speech ends; NULL for none.
void gsound_set_speech_callback(void (*callback)());

// The volumes 0..0x7FFF of the music, the effects and speech; a value
// outside refuses with -1.
int gsound_set_background_volume(int volume);
int gsound_set_sfx_volume(int volume);
int gsound_set_speech_volume(int volume);
int gsound_get_background_volume();
int gsound_get_sfx_volume();
int gsound_get_speech_volume();
// Called when the background music ends; NULL for none.
void gsound_set_background_callback(void (*callback)());
// The current speech's length in whole seconds.
int gsound_speech_length();
// The interface's named click sounds, fit for button sound callbacks.
void gsound_play_button1_press(int button, int code);
void gsound_play_button1_release(int button, int code);
void gsound_play_button2_press(int button, int code);
void gsound_play_button2_release(int button, int code);
void gsound_play_button3_press(int button, int code);
void gsound_play_button3_release(int button, int code);
// STUB: the game's sound has not landed; with seconds above 0 speech
// "plays" (it never ends) and lasts that long, 0 for no speech.
void gsound_stub_set_speech_length(int seconds);
