#include "game/interact.h"

// STUB: scripts have not landed; no prototype gives an object a script.
int obj_create_script_from_proto(Object*, int*) { return -1; }
