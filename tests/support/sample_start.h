// A new game's first map of the sample game, started in process as the
// game starts it after the character selection.
#pragma once

// main_load_new_map(name), passing through the status device's movie that the
// temple's map script plays at a new game's first enter: a key skips it as
// soon as it plays. The movie paces its frames by the clock, so a frozen
// clock steps a millisecond a read while the map loads and is left frozen
// where that brought it, with the test's own step back. The map's result.
int sample_start_new_map(const char* name = "artemple.map");
// Whether the last sample_start_new_map met the movie and skipped it.
bool sample_start_skipped_movie();
