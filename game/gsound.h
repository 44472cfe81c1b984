// The game's sound: one background music, one speech and up to four effects
// over the sound library, their volumes and switches, the map's ambient
// sounds and the effect names. The library, the audio file layers and the
// effect cache below it are their own modules.
#pragma once

struct Object;
struct Sound;

// Modes of background and speech loading.
enum {
    kGsoundLoadOnly = 10,
    kGsoundPlayLimitFirst = 11,  // the read limit is set before loading
    kGsoundPlay = 12,
    kGsoundInMemory = 13,
    kGsoundStreamed = 14,  // music copied to music_path1 first
    kGsoundOnce = 15,
    kGsoundLoop = 16,
};

enum { kGsoundMaxVolume = 0x7FFF, kGsoundMaxEffects = 4 };

// 0, or -1 when the sound cannot start ("initialize" 0 is 0 with every call
// doing nothing).
int gsound_init();
void gsound_reset();
int gsound_exit();

// Volumes 0..0x7FFF.
int gsound_set_master_volume(int volume);
int gsound_get_master_volume();
void gsound_set_background_volume(int volume);
int gsound_get_background_volume();
// Sets the music volume; the previous one.
int gsound_swap_background_volume(int volume);
int gsound_set_sfx_volume(int volume);
int gsound_get_sfx_volume();
void gsound_set_speech_volume(int volume);
int gsound_get_speech_volume();

// The switches: 1 on, 0 off.
int gsound_background_is_enabled();
void gsound_background_enable();
void gsound_background_disable();
int gsound_speech_is_enabled();
void gsound_speech_enable();
void gsound_speech_disable();
int gsound_sfx_is_enabled();
void gsound_sfx_enable();
void gsound_sfx_disable();
void gsound_set_background_fade(int on);
int gsound_get_background_fade();

// Called when the background or the speech ends; NULL for none.
void gsound_set_background_callback(void (*callback)());
void gsound_set_speech_callback(void (*callback)());

// Background music: name + ".ACM" (a plain file name) from the music folders.
int gsound_background_play(const char* name, int mode, int source, int loop);
int gsound_background_play_looped(const char* name, int mode);
int gsound_background_restart(int mode);
void gsound_background_stop();
void gsound_background_pause();
void gsound_background_unpause();
int gsound_background_play_preloaded();

// Speech: "sound\speech\" + name + ".ACM"; mode 10 loads without playing.
int gsound_speech_play(const char* name, int mode, int source, int loop);
int gsound_speech_play_preloaded();
void gsound_speech_stop();
void gsound_speech_pause();
void gsound_speech_resume();
// Whole seconds, or -1 without speech.
int gsound_speech_length();

// Effects: "sound\sfx\" + name + ".ACM", counted from load to their end.
Sound* gsound_load_sfx(const char* name, Object* obj);
// The effect at volume x the effects volume / 0x7FFF, or NULL.
Sound* gsound_load_sfx_volume(const char* name, Object* obj, int volume);
int gsound_play_sfx(Sound* sound);
// Plays the effect when effects are on: 0.
int gsound_play_sfx_callback(Sound* sound);
// Deletes an effect that has not started playing.
void gsound_delete_sfx(Sound* sound);
int gsound_play_sfx_file(const char* name);
int gsound_play_sfx_file_volume(const char* name, int volume);
// The volume 0..0x7FFF of a sound the object makes, by where it is.
int gsound_compute_relative_volume(Object* obj);

// The active effects, 0..4.
int gsound_active_effect_count();

// Ambient sounds: the map's start, and the timed event (queue type 13).
int gsound_map_ambient_start();
int gsound_map_ambient_event(Object* obj, void* data);

// Effect names, upper case, at most 12 characters, in one buffer shared by
// all builders (overwritten by the next call); NULL on failure.
char* gsound_build_char_sfx_name(Object* critter, int animation, int extra);
char* gsound_build_ambient_sfx_name(const char* name);
char* gsound_build_interface_sfx_name(const char* name);
char* gsound_build_weapon_sfx_name(int action, Object* weapon, int hit_mode, Object* target);
char* gsound_build_scenery_sfx_name(int flag, int action, const char* name);
char* gsound_build_open_sfx_name(Object* obj, int action);

// The interface's button sounds, as button press and release callbacks.
void gsound_play_button1_press(int button_id, int code);
void gsound_play_button1_release(int button_id, int code);
void gsound_play_button2_press(int button_id, int code);
void gsound_play_button2_release(int button_id, int code);
void gsound_play_button3_press(int button_id, int code);
void gsound_play_button3_release(int button_id, int code);
void gsound_play_toggle(int button_id, int code);
