#include "plib/zeb/button.h"

// STUB: buttons have not landed; no window has any to draw.
void button_draw_all(Window*, const Rect*) {}

// STUB: buttons have not landed; no window takes the mouse.
int button_check_window(Window*, int* code) {
    if (code != nullptr) *code = -1;
    return -1;
}

// STUB: buttons have not landed; none is ever made, so none is freed here.
void button_free(Button*) {}
