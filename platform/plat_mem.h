// How much memory the process holds, for the benchmarks and for anyone
// watching the game's footprint.
#pragma once

#include <cstddef>

// The most physical memory the process has held at one time since it
// started, in bytes; 0 when the system cannot tell.
size_t plat_mem_peak_resident();
