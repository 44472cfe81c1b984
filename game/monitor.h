// The message monitor of the interface bar: the ring of the last hundred
// lines that tell the player what happened, drawn in the bar's window, with
// its two scroll areas. The bar creates, empties and frees it.
#pragma once

// 0, or -1 when the bar's window, its picture or the font is missing; 0 at
// once when already made.
int monitor_init();
// Empties every line and shows the empty monitor: 0.
int monitor_clear();
void monitor_exit();
// Adds a message, word-wrapped into lines, the first marked with a bullet;
// the text itself is never written to.
void monitor_print(const char* text);
void monitor_redraw();
void monitor_scroll_up();
void monitor_scroll_down();
void monitor_enable();
void monitor_disable();
// The stored line age lines before the newest (0: the newest), NULL when
// the monitor is not made or no such line was ever written since the last
// clear. For tools and tests.
const char* monitor_line(int age);
