// What the two sources of the interactions share. Nothing outside
// game/interact*.cpp includes it.
#pragma once

struct Object;

// The script-first rule: sets source and target on the object's record,
// runs the procedure and answers whether the script took the default over.
// An object without a script, or whose record cannot be found, does not.
// An object its own procedure destroyed counts as taken over: the default
// has nothing left to act on. return_value gets the record's return value
// when not NULL.
bool interact_script_overrides(Object* obj, int procedure, Object* source, Object* target,
                               int* return_value = nullptr, int action_being_used = -1);
// The proto.msg text, or NULL with the line logged when it is missing.
const char* interact_message(int number);
// The message filled through the checked formatter into out (the text
// unfilled when its conversions are not the kinds); false when missing.
bool interact_fill(char* out, int size, int number, const char* kinds, const char* name);
// Prints on the monitor.
void interact_monitor(const char* text);
// Redraws the object's area on its elevation.
void interact_refresh(Object* obj);
