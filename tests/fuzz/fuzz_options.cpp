// Sanitizer settings shared by every fuzz target.
//
// Each input makes and frees the buffers of the files it opens (a stdio
// buffer, a directory listing, the loaders' scratch); with the default
// quarantine those freed blocks wait behind hundreds of megabytes of others,
// so nearly every allocation takes fresh pages, and touching them was most
// of an input's time. A smaller quarantine lets them come from pages already
// touched. Freed blocks are still poisoned, and a use soon after a free is
// still caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
