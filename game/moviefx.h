// Movie palette effects: fades and colour changes timed to a movie's frames.
#pragma once

int moviefx_init();
void moviefx_reset();
void moviefx_exit();
