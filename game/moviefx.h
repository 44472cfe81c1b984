// Movie palette effects: fades in from and out to a colour at the frames a
// movie's effect file names, between the movie glue and the screen palette
// while one game movie plays.
#pragma once

int moviefx_init();
void moviefx_reset();
void moviefx_exit();
// Reads the effect file beside the movie (its extension replaced by ".cfg")
// and puts itself between the movie and the screen palette: 0 when at least
// one effect was installed, -1 otherwise.
int moviefx_start(const char* movie_path);
// Takes itself out of the movie glue and forgets the effects.
void moviefx_stop();
// The glue's frame callback: 1 when an effect covers the frame (the frames
// met since the movie started), else 0.
int moviefx_on_frame(int frame);
// The glue's palette setter: the triples of entries first..last.
void moviefx_on_palette(const unsigned char* rgb, int first, int last);
