// Floating texts: short messages over the map above an object or a hex, each
// drawn once into its own pixels and copied into the map view at every
// redraw, expiring by themselves after a reading time that grows with their
// lines. The object layer starts, resets and draws them.
#pragma once

#include "game/object_types.h"
#include "plib/zeb/rect.h"

enum {
    // Texts alive at once.
    kTextObjectMax = 19,
    // Lines are wrapped to this width.
    kTextObjectLineWidth = 200,
};

// Starts the module over the view buffer and adds its tick: 0, or -1 when
// already started. The reading times come from "text_base_delay" and
// "text_line_delay" of "preferences" (seconds).
int text_object_init(unsigned char* buffer, int width, int height);
// Frees every text and adds the tick again; -1 when not started.
int text_object_reset();
// Frees every text and removes the tick.
void text_object_exit();

// While paused no text expires; the time still counts.
void text_object_pause();
void text_object_resume();
int text_object_is_running();

// The reading time of every text (seconds; at least 1) and of each of its
// lines (at least 0); the getters give whole seconds.
void text_object_set_base_delay(double seconds);
void text_object_set_line_delay(double seconds);
double text_object_get_base_delay();
double text_object_get_line_delay();

// A text above the owner (NULL: at the view centre) in the font and colour,
// outlined unless outline is -1; older texts of the same owner expire. With
// dirty, its rectangle in the view. 0, or -1 (not started, full, empty text,
// an owner off the map, no memory).
int text_object_create(Object* owner, const char* text, int font, int colour, int outline,
                       Rect* dirty);
// Copies the texts inside the rectangle into the view buffer.
void text_object_render(const Rect* rect);
int text_object_count();
// Marks every text of the owner expired: it goes at the next tick.
void text_object_expire_owner(Object* owner);
