#include "game/kor.h"

#include "game/stubcalls.h"

// STUB: the hand-held device has not landed; nothing to start.
void kor_init() {}
// STUB: the hand-held device has not landed; the call is only recorded.
int kor_run_screen(int mode) {
    stub_record("kor_run_screen(%d)", mode);
    return 0;
}
