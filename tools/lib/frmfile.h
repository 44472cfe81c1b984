// The FRM writer: a frame file's bytes (big-endian) from a description of its
// header values and of each rotation's frames, with the rotation offsets and
// the frame data size worked out here; and the text form that the mkfrm tool
// reads. Tests, benchmarks, fuzz seeds and the sample data make art with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FrmFrameDesc {
    int width = 0;
    int height = 0;
    int x_offset = 0;  // from the previous frame
    int y_offset = 0;
    std::vector<uint8_t> pixels;  // width x height, row by row, top row first
};

struct FrmDesc {
    int32_t version = 4;
    int fps = 10;  // 0 stands for 10
    int action_frame = 0;
    int x_shift[6] = {};
    int y_shift[6] = {};
    // rotations[0] holds rotation 0's frames; any other rotation left empty
    // shares them, one with frames of its own must have as many.
    std::vector<FrmFrameDesc> rotations[6];
};

// The whole file. false (out untouched) when a rotation with its own frames
// has another frame count than rotation 0, a frame's pixels are not width x
// height, or a value does not fit its field.
bool frmfile_build(const FrmDesc& desc, std::vector<uint8_t>* out);
// frmfile_build written to a host file; 0 or -1.
int frmfile_write_file(const std::string& host_path, const FrmDesc& desc);

// A frame of one colour.
FrmFrameDesc frmfile_solid_frame(int width, int height, uint8_t colour, int x_offset = 0,
                                 int y_offset = 0);
// An FRM of one frame in rotation 0, which every rotation shares.
FrmDesc frmfile_single(const FrmFrameDesc& frame);

// The text form, one statement a line; '#' starts a comment:
//   version N | fps N | action N      header values (defaults 4, 10, 0)
//   shift R X Y                       rotation R's shift
//   rotation R                        the frames that follow are rotation R's
//                                     (rotation 0's until the first of these)
//   frame W H [offset X Y] PIXELS     one frame, where PIXELS is one of
//     fill C                          every pixel C
//     checker A B [CELL]              squares of CELL pixels (default 1), A first
//     border EDGE INSIDE              a one-pixel frame around the inside colour
//     diamond C                       the largest diamond of C, 0 around it
//     rows                            the next H lines, W numbers each
// Colours are 0-255. false with a message naming the line on a mistake.
bool frmfile_parse(const std::string& text, FrmDesc* out, std::string* error);
