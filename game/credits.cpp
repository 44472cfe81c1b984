#include "game/credits.h"

#include "game/stubcalls.h"

// STUB: the credits have not landed; the call is only recorded.
void credits_scroll(const char* file, int background, int flags) {
    stub_record("credits_scroll(%s, %d, %d)", file != nullptr ? file : "", background, flags);
}
