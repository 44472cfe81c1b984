// The rectangle copy engines under every picture the program draws: opaque and
// zero-skipping copies of 8-bit pixel rectangles with a plain path and a wide
// (8-byte block) path, and the processor test that decides whether the wide path is on.
#pragma once

// 1 when the processor has CPUID and CPUID function 1 reports MMX (EDX bit 23).
int cpu_has_mmx();

// Turns the wide paths on or off. The first call runs the processor test once and
// keeps its result; the paths can only come on when it said 1.
void mmx_set_enabled(int on);

// The kept processor test result (0 until the first mmx_set_enabled call).
int mmx_present();
// Nonzero while copy_rect and copy_rect_transparent take their wide paths.
int mmx_enabled();

// Copies width bytes of each of height rows; rows start pitch bytes apart and are
// copied top down, each from left to right. Width or height of 0 or less copies nothing.
void copy_rect(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
               int width, int height);
// As copy_rect, but source bytes of 0 leave the destination byte unchanged.
void copy_rect_transparent(unsigned char* dst, int dst_pitch, const unsigned char* src,
                           int src_pitch, int width, int height);
// Opaque copy that always takes the wide path, aligning every row's body to 8 bytes
// of the destination. Returns 0.
int copy_rect_planned(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                      int width, int height);
