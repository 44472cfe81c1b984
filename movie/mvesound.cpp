#include "movie/mvesound.h"

#include <algorithm>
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
    bool format_known = false;  // a sound setup was met in this movie
    uint16_t flags = 0;
    uint16_t last_length = 0;  // decoded bytes of the latest audio record
    DirectSoundBuffer* buffer = nullptr;
    uint32_t size = 0;
    uint32_t write = 0;  // where the next audio record goes
    // Where each audio record's sound starts in the buffer; read_index is the
    // current frame's. Full when write_index + 1 meets read_index.
    int32_t history[kHistorySize] = {};
    int write_index = 0;
    int read_index = 0;
};

constexpr DWORD kStalledCursorMs = 1000;

FrameTimer g_timer;
SoundState g_sound;

// The millisecond clock in microseconds, wrapping; deadlines are compared by
// the sign of the difference only.
uint32_t now_us() { return uint32_t(timeGetTime()) * 1000u; }
bool reached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

void restart_frame_clock(int32_t extra) {
    if (g_timer.active) g_timer.deadline = now_us() + uint32_t(g_timer.period) + uint32_t(extra);
}

bool sixteen_bit() { return (g_sound.flags & kMveSoundSixteenBit) != 0; }
bool stereo() { return (g_sound.flags & kMveSoundStereo) != 0; }
// Compressed sound is 16-bit only; 8-bit samples are copied as they stand.
bool compressed() { return (g_sound.flags & kMveSoundCompressed) != 0 && sixteen_bit(); }
uint32_t frame_bytes() { return (stereo() ? 2u : 1u) * (sixteen_bit() ? 2u : 1u); }

// The non-negative remainder.
uint32_t wrap(int64_t position) {
    int64_t size = g_sound.size;
    int64_t r = position % size;
    return uint32_t(r < 0 ? r + size : r);
}

// a <= x < b, going round the end of the buffer when b is below a.
bool in_span(uint32_t x, uint32_t a, uint32_t b) {
    return a <= b ? a <= x && x < b : x >= a || x < b;
}

void release_buffer() {
    if (g_sound.buffer == nullptr) return;
    g_sound.buffer->Stop();
    g_sound.buffer->Release();
    g_sound.buffer = nullptr;
}

// One record's way through its one or two regions: the data read so far and,
// for compressed sound, the samples carried from one region into the next.
struct Fill {
    const uint8_t* data;  // NULL: silence
    uint32_t pos = 0;
    bool started = false;
    int16_t sample[2] = {};
};

void put_sample(uint8_t*& out, uint32_t& room, int16_t sample) {
    if (room < 2) {
        room = 0;
        return;
    }
    out[0] = uint8_t(sample);
    out[1] = uint8_t(uint16_t(sample) >> 8);
    out += 2;
    room -= 2;
}

void fill_region(uint8_t* out, uint32_t room, Fill* f) {
    if (room == 0) return;
    if (f->data == nullptr) {
        std::memset(out, sixteen_bit() ? 0 : 0x80, room);
        return;
    }
    if (!compressed()) {
        std::memcpy(out, f->data + f->pos, room);
        f->pos += room;
        return;
    }
    int channels = stereo() ? 2 : 1;
    if (!f->started) {
        // The record opens with its initial samples, written out as they are.
        f->started = true;
        for (int ch = 0; ch < channels; ++ch) {
            f->sample[ch] = int16_t(uint16_t(f->data[f->pos] | f->data[f->pos + 1] << 8));
            f->pos += 2;
            put_sample(out, room, f->sample[ch]);
        }
    }
    while (room >= 2u * uint32_t(channels)) {
        for (int ch = 0; ch < channels; ++ch) {
            int32_t next = f->sample[ch] + kDelta.entries[f->data[f->pos++]];
            f->sample[ch] = int16_t(uint16_t(uint32_t(next)));
            put_sample(out, room, f->sample[ch]);
        }
    }
}

}  // namespace

void mvesound_begin() {
    release_buffer();
    g_sound = SoundState{};
}

int mvesound_create_timer(uint32_t rate, uint16_t subdivision) {
    // In 64 bits: a 32-bit product wraps into a deadline behind the clock.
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

int mvesound_setup(DirectSound* sound, uint16_t flags, uint32_t rate, uint32_t min_length,
                   int32_t volume, int32_t pan) {
    // The format holds without sound too: audio records are checked by it.
    g_sound.format_known = true;
    g_sound.flags = flags;
    if (sound == nullptr) return 0;
    if (g_timer.active) {
        while (!reached(now_us(), g_timer.deadline)) {
        }
    }
    release_buffer();
    g_sound.write_index = g_sound.read_index = 0;
    uint64_t bytes = (uint64_t(min_length) + min_length / 2) & ~uint64_t(3);
    if (rate == 0 || bytes > 0xFFFFFFFFu) return -4;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(stereo() ? 2 : 1);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = WORD(sixteen_bit() ? 16 : 8);
    format.nBlockAlign = WORD(frame_bytes());
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    format.cbSize = 0;
    DSBUFFERDESC desc = {};
    desc.dwSize = 20;
    desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = DWORD(bytes);
    desc.lpwfxFormat = &format;
    if (sound->CreateSoundBuffer(&desc, &g_sound.buffer, nullptr) != DS_OK) {
        g_sound.buffer = nullptr;
        return -4;
    }
    g_sound.buffer->SetVolume(volume);
    g_sound.buffer->SetPan(pan);
    g_sound.write = 0;
    DSBCAPS caps = {};
    caps.dwSize = sizeof caps;
    if (g_sound.buffer->GetCaps(&caps) != DS_OK || caps.dwBufferBytes == 0) {
        release_buffer();
        return -4;
    }
    g_sound.size = caps.dwBufferBytes;
    return 0;
}

void mvesound_set_volume(int32_t volume) {
    if (g_sound.buffer != nullptr) g_sound.buffer->SetVolume(volume);
}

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

void mvesound_audio(const uint8_t* data, uint16_t length) {
    SoundState& s = g_sound;
    s.last_length = length;
    if (s.buffer == nullptr) return;
    if ((s.write_index + 1) % kHistorySize == s.read_index) return;
    DWORD play = 0, write_cursor = 0;
    if (s.buffer->GetCurrentPosition(&play, &write_cursor) != DS_OK) return;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (s.buffer->Lock(s.write, length, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK) return;
    Fill fill{data};
    fill_region(static_cast<uint8_t*>(part1), bytes1, &fill);
    if (part2 != nullptr) fill_region(static_cast<uint8_t*>(part2), bytes2, &fill);
    uint32_t start = s.write;
    s.write = part2 != nullptr && bytes2 > 0 ? bytes2 : s.write + bytes1;
    if (s.write == s.size) s.write = 0;
    s.buffer->Unlock(part1, bytes1, part2, bytes2);
    s.history[s.write_index] = int32_t(start);
    s.write_index = (s.write_index + 1) % kHistorySize;
}

void mvesound_frame_sync(MveFrameFlags* flags) {
    int32_t quarter = (g_timer.period + 3) / 4;
    if (g_timer.active) {
        uint32_t target = g_timer.deadline + uint32_t(quarter);
        uint32_t now = now_us();
        while (!reached(now, target)) now = now_us();
        g_timer.deadline += uint32_t(g_timer.period);
        int32_t lateness = int32_t(now - target);
        // Never two frames dropped in a row.
        flags->late = lateness > g_timer.period / 2 && !flags->dropped;
    } else {
        // Frames are not paced before the first timer record.
        flags->late = false;
    }
    flags->dropped = false;

    SoundState& s = g_sound;
    if (s.buffer == nullptr) return;
    DWORD status = 0, play = 0, write_cursor = 0;
    auto read_state = [&]() {
        return s.buffer->GetStatus(&status) == DS_OK &&
               s.buffer->GetCurrentPosition(&play, &write_cursor) == DS_OK;
    };
    if (!read_state()) return;
    // Wait while the sound before this frame's is still playing.
    uint32_t before = wrap(int64_t(s.history[s.read_index]) - s.last_length);
    bool waited = false;
    // Once the cursor has moved on by all that was queued ahead of it, that
    // sound has played, even if the cursor stepped over the mark: a cursor
    // that had already overrun the write position would otherwise keep the
    // mark in its (wrapped) span until it happened to land just behind it.
    // A cursor that stands still for a whole second is not playing, whatever
    // the buffer says: the wait ends then too.
    const uint32_t queued = wrap(int64_t(s.write) - play);
    uint64_t moved = 0;
    DWORD still_since = timeGetTime();
    while ((status & DSBSTATUS_PLAYING) != 0 && in_span(before, play, s.write) && moved < queued) {
        waited = true;
        const DWORD last = play;
        if (!read_state()) return;
        moved += wrap(int64_t(play) - last);
        const DWORD now = timeGetTime();
        if (play != last) {
            still_since = now;
        } else if (now - still_since >= kStalledCursorMs) {
            break;
        }
    }
    if (waited) restart_frame_clock(quarter);
    uint32_t q = uint32_t(s.history[s.read_index]);
    if ((status & DSBSTATUS_PLAYING) == 0) {
        if (in_span(q, play, s.write)) {
            if (s.buffer->SetCurrentPosition(q) != DS_OK ||
                s.buffer->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) {
                return;
            }
            restart_frame_clock(0);
        }
    } else {
        uint32_t r = wrap(int64_t(s.history[s.read_index]) + s.last_length);
        int64_t queued = int64_t(s.write) - play;
        if (queued < 0) queued += s.size;
        int64_t margin = std::min<int64_t>(int64_t(s.size) - queued - 1, s.size / 2);
        uint32_t start = wrap(int64_t(play) - margin);
        // Picture and sound drifted apart: the next frame sync starts it again.
        if (!in_span(r, start, s.write)) s.buffer->Stop();
    }
    if (s.read_index != s.write_index) s.read_index = (s.read_index + 1) % kHistorySize;
}

void mvesound_end() {
    mvesound_wait_deadline();
    g_timer = FrameTimer{};
    release_buffer();
}
