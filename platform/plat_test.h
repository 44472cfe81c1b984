// Test control of the platform stand-in: failure injection, the clock, and a
// fresh working folder per test. Only tests and tools call these.
#pragma once

#include <cstdint>

// Let the next succeed_first heap requests through, then fail fail_count of
// them (-1: every one from then on). fail_count 0 switches failures off.
void plat_test_fail_heap(int succeed_first, int fail_count);

// Freeze the millisecond clock at ms, or move the frozen clock on by ms.
void plat_test_set_clock(uint32_t ms);
void plat_test_advance_clock(uint32_t ms);
void plat_test_use_real_clock();

// Create a new empty folder under the system's temporary folder and make it the
// current directory. Returns its host path (valid until the next call).
const char* plat_test_enter_fresh_dir();
// Remove a folder made by plat_test_enter_fresh_dir, with everything in it.
void plat_test_remove_tree(const char* host_path);

// Set or remove an environment variable (value NULL removes it).
void plat_test_set_env(const char* name, const char* value);

// Write bytes to a host file (for fixtures made inside a test); 0 or -1.
int plat_test_write_file(const char* host_path, const void* data, unsigned long size);
