// The hand-held device: its status screen and its clock and rest screen.
#pragma once

void kor_init();
// 0, or -1 when the screen cannot open; mode 0 status, 1 clock and rest.
int kor_run_screen(int mode);
