// The game mouse: the cursor shapes over the map view, the hex cursor that
// follows the pointed hex, targeting and the action menu.
#pragma once

struct Object;

// Hides the hex-cursor objects and redraws where they were.
void gmouse_hide_hex_cursor();

// Forgets the object when it is the one the pointer's hover outlined,
// removing that outline.
void gmouse_unhighlight_object(Object* obj);
// 1 when the object is one of the two hex-cursor objects, else 0.
int gmouse_is_hex_cursor(const Object* obj);
