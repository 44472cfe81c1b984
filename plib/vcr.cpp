#include "plib/vcr.h"

// STUB: the input recorder has not landed; nothing is recorded or played.
int vcr_update() { return 0; }
