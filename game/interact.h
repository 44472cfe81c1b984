// Object interactions: looking at, using, picking up and dropping objects,
// and the scripts objects get from their prototypes.
#pragma once

struct Object;

// Creates the object's script from its prototype and stores its id: 0 or -1.
int obj_create_script_from_proto(Object* obj, int* sid);
