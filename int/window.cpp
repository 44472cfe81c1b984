#include "int/window.h"

// STUB: the managed windows have not landed; there is no input to step.
int windowGetInput() { return -1; }
