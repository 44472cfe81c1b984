// The start-up guard shared with the maker's autorun program: a named mutex
// that only one of them may hold. Owns that mutex's handle.
#pragma once

// 1 when the guard is now held, 0 when another copy of the program or the
// autorun program holds it.
int autorun_mutex_acquire();
// Lets the guard go when it is held.
void autorun_mutex_release();
