// The game's sound: background music, speech, ambient and effect sounds over
// the sound library, with their volumes and switches.
#pragma once

// 1 while background music is switched on, else 0.
int gsound_background_is_enabled();
// 1 while speech is switched on, else 0.
int gsound_speech_is_enabled();
