#include "movie/mvesound.h"

#include <cstring>

#include "movie/mvefile.h"
#include "platform/dsound.h"
#include "platform/win32.h"

namespace {

// Longer periods would put the deadline out of reach of the sign test of a
// clock that wraps every 71 minutes.
constexpr int64_t kMaxPeriod = 0x3FFFFFFF;
constexpr int kHistorySize = 60;

// The delta code of compressed sound: entries 0..127, the rest their negations
// (entry 128 is 1, entry 256 - i is -entry i).
constexpr int16_t kDeltaLow[128] = {
    0,     1,     2,     3,      4,      5,      6,      7,      8,      9,     10,    11,    12,
    13,    14,    15,    16,     17,     18,     19,     20,     21,     22,    23,    24,    25,
    26,    27,    28,    29,     30,     31,     32,     33,     34,     35,    36,    37,    38,
    39,    40,    41,    42,     43,     47,     51,     56,     61,     66,    72,    79,    86,
    94,    102,   112,   122,    133,    145,    158,    173,    189,    206,   225,   245,   267,
    292,   318,   348,   379,    414,    452,    493,    538,    587,    640,   699,   763,   832,
    908,   991,   1081,  1180,   1288,   1405,   1534,   1673,   1826,   1993,  2175,  2373,  2590,
    2826,  3084,  3365,  3672,   4008,   4373,   4772,   5208,   5683,   6202,  6767,  7385,  8059,
    8794,  9597,  10472, 11428,  12471,  13609,  14851,  16206,  17685,  19298, 21060, 22981, 25078,
    27367, 29864, 32589, -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1,
};

struct DeltaTable {
    int16_t entries[256];
    constexpr DeltaTable() : entries() {
        for (int i = 0; i < 128; ++i) entries[i] = kDeltaLow[i];
        entries[128] = 1;
        for (int i = 1; i < 128; ++i) entries[256 - i] = int16_t(-kDeltaLow[i]);
    }
};
constexpr DeltaTable kDelta;

struct FrameTimer {
    bool active = false;
    int32_t period = 0;  // microseconds
    uint32_t deadline = 0;
};

struct SoundState {
    bool format_known = false;
    uint16_t flags = 0;
    uint16_t last_length = 0;
};

FrameTimer g_timer;
SoundState g_sound;

// The millisecond clock in microseconds, wrapping; deadlines are compared by
// the sign of the difference only.
uint32_t now_us() { return uint32_t(timeGetTime()) * 1000u; }
bool reached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

void restart_frame_clock(uint32_t now, int32_t extra) {
    if (g_timer.active) g_timer.deadline = now + uint32_t(g_timer.period) + uint32_t(extra);
}

bool sixteen_bit() { return (g_sound.flags & kMveSoundSixteenBit) != 0; }
bool stereo() { return (g_sound.flags & kMveSoundStereo) != 0; }
// Compressed sound is 16-bit only; 8-bit samples are copied as they stand.
bool compressed() { return (g_sound.flags & kMveSoundCompressed) != 0 && sixteen_bit(); }
uint32_t frame_bytes() { return (stereo() ? 2u : 1u) * (sixteen_bit() ? 2u : 1u); }

// STUB: the movie's sound buffer waits for the DirectSound stand-in; until
// then every sound object counts as none and the movie plays silently.
bool sound_object_usable(DirectSound*) { return false; }

}  // namespace

void mvesound_begin() { g_sound = SoundState{}; }

int mvesound_create_timer(uint32_t rate, uint16_t subdivision) {
    int64_t period = int64_t(rate) * subdivision + subdivision / 2;
    if (period > kMaxPeriod) return -3;
    if (g_timer.active && g_timer.period == period) return 0;
    mvesound_wait_deadline();
    g_timer.period = int32_t(period);
    g_timer.active = true;
    g_timer.deadline = now_us() + uint32_t(period);
    return 0;
}

int32_t mvesound_period() { return g_timer.active ? g_timer.period : 0; }

bool mvesound_wait_deadline() {
    if (!g_timer.active) return false;
    bool waited = false;
    while (!reached(now_us(), g_timer.deadline)) waited = true;
    g_timer.deadline += uint32_t(g_timer.period);
    return waited;
}

int mvesound_setup(DirectSound* sound, uint16_t flags, uint32_t rate, uint32_t min_length, int32_t,
                   int32_t) {
    g_sound.format_known = true;
    g_sound.flags = flags;
    if (!sound_object_usable(sound)) return 0;
    (void)rate;
    (void)min_length;
    return 0;
}

void mvesound_set_volume(int32_t) {}

int mvesound_check_audio(uint16_t length, const uint8_t* data, uint32_t size) {
    if (!g_sound.format_known) return 0;
    // A part of a sample frame would split the initial samples of a
    // compressed record across a region that cannot hold them.
    if (length % frame_bytes() != 0) return -1;
    if (data == nullptr) return 0;
    uint32_t need = length;
    if (compressed() && length > 0) {
        uint32_t initial = stereo() ? 4 : 2;
        need = initial + (length - initial) / 2;
    }
    return size >= need ? 0 : -1;
}

void mvesound_audio(const uint8_t*, uint16_t length) { g_sound.last_length = length; }

void mvesound_frame_sync(MveFrameFlags* flags) {
    if (!g_timer.active) {
        flags->late = false;
        flags->dropped = false;
        return;
    }
    int32_t quarter = (g_timer.period + 3) / 4;
    uint32_t target = g_timer.deadline + uint32_t(quarter);
    uint32_t now = now_us();
    while (!reached(now, target)) now = now_us();
    g_timer.deadline += uint32_t(g_timer.period);
    int32_t lateness = int32_t(now - target);
    flags->late = lateness > g_timer.period / 2 && !flags->dropped;
    flags->dropped = false;
    (void)restart_frame_clock;
    (void)kDelta;
    (void)kHistorySize;
}

void mvesound_end() {
    mvesound_wait_deadline();
    g_timer = FrameTimer{};
}
