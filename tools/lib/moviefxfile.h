// The movie effect file writer: a movie's .cfg of palette fades, each from a
// frame, in from or out to a colour (0-63 a component) over some frames.
#pragma once

#include <string>
#include <vector>

struct MovieFxEffect {
    int frame;
    bool fade_in;  // else out
    int red, green, blue;
    int steps;
};

// The file's text; false for no effects or two starting at one frame (each
// frame names a section).
bool moviefxfile_build(const std::vector<MovieFxEffect>& effects, std::string* out);
int moviefxfile_write_file(const std::string& host_path, const std::vector<MovieFxEffect>& effects);
