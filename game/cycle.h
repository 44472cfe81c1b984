// Colour cycling: rotates the colours of five reserved palette ranges
// (229-253) and pulses entry 254, from a background process, so that water,
// slime, fire and screens move without redrawing a pixel.
#pragma once

// Starts cycling unless "color_cycling" of "system" is 0, at the speed of
// "cycle_speed_factor"; later calls do nothing until cycle_exit.
void cycle_init();
// Restarts the timers and enables cycling again.
void cycle_reset();
void cycle_exit();
// While disabled the tick runs but changes nothing.
void cycle_disable();
void cycle_enable();
int cycle_is_enabled();
// Each period is its base time times the factor; the factor is written back
// into the configuration.
void cycle_set_speed(int factor);
int cycle_get_speed();
