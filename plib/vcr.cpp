#include "plib/vcr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"
#include "plib/db.h"
#include "plib/keyboard.h"
#include "plib/memory.h"
#include "plib/mouse.h"

namespace {

// A damaged recording's times could otherwise hold one poll for days; a
// recording made by a running program never spreads more than this over one
// poll.
constexpr uint32_t kMaxWaitMs = 1000;
// Playback lets its clock drift this far from the records before resetting it.
constexpr uint32_t kClockSlackMs = 5;
// Keyboard layouts 0 to 4.
constexpr int32_t kLayoutCount = 5;

int g_state = kVcrIdle;
bool g_stop_requested = false;

VcrRecord* g_buffer = nullptr;
// Recording: the records buffered. Playback: the records loaded, and the next
// one to execute.
int g_count = 0;
int g_next = 0;
XFile* g_file = nullptr;

DWORD g_start_tick = 0;
// Ms since the start tick as of the last step, and the polls since the start.
uint32_t g_time = 0;
uint32_t g_frame = 0;

int g_requested_stop_flags = 0;
int g_active_stop_flags = 0;
int g_stop_reason = 0;
VcrEndFunc g_end_callback = nullptr;
int g_saved_layout = 0;
// Its time and frame pace the next record.
VcrRecord g_last_executed = {};

// Reading: the first record that cannot be read ends the file for good (what
// follows it cannot be framed), and the last record read for the order checks.
bool g_file_ended = false;
bool g_have_read = false;
VcrRecord g_last_read = {};

bool g_exit_registered = false;

bool recording() { return g_state == kVcrRecording && !g_stop_requested; }
bool playing() { return g_state == kVcrPlaying && !g_stop_requested; }

uint32_t elapsed() { return GetTickCount() - g_start_tick; }

bool fits_16_bits(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

void close_file() {
    if (g_file == nullptr) return;
    db_fclose(g_file);
    g_file = nullptr;
}

// The mouse state stands still while the cursor is hidden or the mouse is
// disabled, so a button held then would read as down for ever.
void wait_for_buttons_up() {
    while (mouse_is_initialised() != 0 && mouse_is_hidden() == 0 && mouse_is_disabled() == 0 &&
           mouse_get_buttons() != 0) {
        mouse_poll();
    }
}

// Nothing may be left in the buffer when the program ends, or the recording
// would lose its last stretch; the game's callbacks are not called so late.
void finish_at_exit() {
    if (g_state == kVcrRecording) vcr_flush();
    close_file();
    vcr_free_buffer();
    g_state = kVcrIdle;
    g_stop_requested = false;
}

void register_exit() {
    if (g_exit_registered) return;
    if (std::atexit(finish_at_exit) == 0) g_exit_registered = true;
}

// A record that can follow the ones read so far: the file starts with the
// start record at time and frame 0, and no later record runs back in time or
// frames or starts again.
bool follows(const VcrRecord& r) {
    if (!g_have_read) return r.type == kVcrRecordStart && r.time == 0 && r.frame == 0;
    return r.type != kVcrRecordStart && r.time >= g_last_read.time && r.frame >= g_last_read.frame;
}

void append(const VcrRecord& r) { g_buffer[g_count++] = r; }

void finish_stop() {
    g_stop_requested = false;
    int state = g_state;
    // Idle before the callback is told, so that it may start the next one.
    g_state = kVcrIdle;
    if (state == kVcrRecording) {
        vcr_flush();
        close_file();
        vcr_free_buffer();
    } else if (state == kVcrPlaying) {
        close_file();
        vcr_free_buffer();
        keyboard_set_layout(g_saved_layout);
        if (g_end_callback != nullptr) g_end_callback(g_stop_reason);
    }
}

void execute(const VcrRecord& r, int* result) {
    // The clock follows the recording again when it has drifted too far.
    uint32_t now = elapsed();
    g_time = now;
    uint32_t drift = now > r.time ? now - r.time : r.time - now;
    if (drift > kClockSlackMs) {
        g_start_tick = GetTickCount() - r.time;
        g_time = r.time;
    }

    switch (r.type) {
        case kVcrRecordStart:
            g_saved_layout = keyboard_get_layout();
            keyboard_set_layout(r.d2);
            g_state = kVcrIdle;
            wait_for_buttons_up();
            g_state = kVcrPlaying;
            mouse_hide_cursor();
            mouse_set_position(r.d0, r.d1);
            mouse_show_cursor();
            keyboard_flush();
            g_active_stop_flags = g_requested_stop_flags;
            g_start_tick = GetTickCount();
            g_time = 0;
            g_frame = 0;
            break;
        case kVcrRecordKey:
            keyboard_key_event(r.d0);
            break;
        case kVcrRecordMouse:
            mouse_update(r.d0, r.d1, r.d2);
            *result = kVcrPlayedMouse;
            break;
        default:
            break;
    }
    g_last_executed = r;
}

// The next loaded record, loading the next batch when every loaded one has
// been executed; NULL when the file has no more.
const VcrRecord* next_record() {
    if (g_next >= g_count && vcr_load() == 0) return nullptr;
    return &g_buffer[g_next];
}

int play_step() {
    const VcrRecord* r = next_record();
    if (r == nullptr) {
        // The stop completes at the next poll, told as the recording's end.
        g_stop_requested = true;
        keyboard_flush();
        return 0;
    }

    if (g_last_executed.frame < r->frame && r->time > g_last_executed.time) {
        // The wait sleeps: on the wall's clock the thread waits for the time,
        // on a playback's own clock the clock moves on to it.
        uint32_t due = vcr_pace_time(&g_last_executed, r, g_frame);
        uint32_t now = elapsed();
        if (now < due) Sleep(std::min(due - now, kMaxWaitMs));
    }

    ++g_frame;
    int result = 0;
    // Records due in this poll run even when they lie across a batch load.
    while ((r = next_record()) != nullptr && r->frame <= g_frame && !g_stop_requested) {
        VcrRecord record = *r;
        ++g_next;
        execute(record, &result);
    }
    return result;
}

}  // namespace

int vcr_record(const char* name) {
    if (g_state != kVcrIdle || name == nullptr) return 0;
    if (vcr_alloc_buffer() == 0) return 0;
    vcr_clear_buffer();
    g_file = db_fopen(name, "wb");
    if (g_file == nullptr) {
        vcr_free_buffer();
        return 0;
    }
    register_exit();
    wait_for_buttons_up();

    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    append(VcrRecord{kVcrRecordStart, 0, 0, x, y, keyboard_get_layout()});
    g_frame = 1;
    g_time = 0;
    g_start_tick = GetTickCount();
    keyboard_flush();
    g_state = kVcrRecording;
    return 1;
}

int vcr_play(const char* name, int stop_flags, VcrEndFunc callback) {
    if (g_state != kVcrIdle || name == nullptr) return 0;
    if (vcr_alloc_buffer() == 0) return 0;
    vcr_clear_buffer();
    g_file = db_fopen(name, "rb");
    if (g_file == nullptr) {
        vcr_free_buffer();
        return 0;
    }
    g_file_ended = false;
    g_have_read = false;
    if (vcr_load() == 0) {
        close_file();
        vcr_free_buffer();
        return 0;
    }
    register_exit();
    wait_for_buttons_up();
    keyboard_flush();

    g_requested_stop_flags = stop_flags;
    g_end_callback = callback;
    g_stop_reason = kVcrEndedByRecording;
    g_active_stop_flags = 0;
    g_saved_layout = keyboard_get_layout();
    g_frame = 0;
    g_time = 0;
    g_start_tick = GetTickCount();
    g_last_executed = VcrRecord{};
    g_state = kVcrPlaying;
    return 1;
}

int vcr_stop() {
    if (recording() || playing()) {
        g_stop_requested = true;
        keyboard_flush();
    }
    return 1;
}

int vcr_get_state() { return g_stop_requested ? (g_state | kVcrStopPending) : g_state; }

int vcr_update() {
    if (g_stop_requested) finish_stop();
    switch (g_state) {
        case kVcrRecording:
            ++g_frame;
            g_time = elapsed();
            if (g_count >= kVcrFlushCount) vcr_flush();
            return 0;
        case kVcrPlaying:
            return play_step();
        default:
            return 0;
    }
}

void vcr_record_key(int code) {
    if (!recording()) return;
    // A key dropped here could be a release, leaving the key held for the
    // rest of the playback: a full buffer is written out first, as for the
    // mouse.
    if (g_count >= kVcrFlushCount) vcr_flush();
    if (g_count >= kVcrBufferRecords) return;
    append(VcrRecord{kVcrRecordKey, g_time, g_frame, code & 0xFFFF, 0, 0});
}

void vcr_record_mouse(int dx, int dy, int buttons) {
    if (!recording()) return;
    if (g_count >= kVcrFlushCount) vcr_flush();
    if (g_count >= kVcrBufferRecords) return;
    // The mouse is read after this poll's step has counted it, the keys
    // before: the record carries the poll it was read in, as a key record
    // does, so that playback feeds both into the poll they came in. The mouse
    // takes the motion as signed 16-bit values and only the two buttons, so
    // that is what is kept.
    append(VcrRecord{kVcrRecordMouse, g_time, g_frame - 1, int16_t(dx), int16_t(dy),
                     buttons & (kMouseRawLeft | kMouseRawRight)});
}

int vcr_get_active_stop_flags() { return playing() ? g_active_stop_flags : 0; }

void vcr_stop_by_player() {
    if (!playing()) return;
    g_stop_reason = kVcrEndedByPlayer;
    vcr_stop();
}

int vcr_alloc_buffer() {
    if (g_buffer != nullptr) return 0;
    g_buffer = static_cast<VcrRecord*>(internal_malloc(kVcrBufferRecords * sizeof(VcrRecord)));
    if (g_buffer == nullptr) return 0;
    vcr_clear_buffer();
    return 1;
}

void vcr_free_buffer() {
    if (g_buffer != nullptr) internal_free(g_buffer);
    g_buffer = nullptr;
    vcr_clear_buffer();
}

void vcr_clear_buffer() {
    g_count = 0;
    g_next = 0;
}

int vcr_flush() {
    if (g_file == nullptr || g_buffer == nullptr) return 0;
    for (int i = 0; i < g_count; ++i) {
        long at = db_ftell(g_file);
        if (vcr_write_record(&g_buffer[i], g_file) == 0) {
            // The records already written leave the buffer, so that a later
            // write does not put them in the file twice; a record cut short
            // is taken back to be written whole.
            if (at >= 0) db_fseek(g_file, at, SEEK_SET);
            std::memmove(g_buffer, g_buffer + i, size_t(g_count - i) * sizeof(VcrRecord));
            g_count -= i;
            return 0;
        }
    }
    g_count = 0;
    return 1;
}

int vcr_load() {
    if (g_file == nullptr || g_buffer == nullptr) return 0;
    vcr_clear_buffer();
    while (!g_file_ended && g_count < kVcrBufferRecords) {
        VcrRecord r;
        if (vcr_read_record(&r, g_file) == 0 || !follows(r)) {
            g_file_ended = true;
            break;
        }
        append(r);
        g_last_read = r;
        g_have_read = true;
    }
    return g_count != 0 ? 1 : 0;
}

int vcr_write_record(const VcrRecord* record, XFile* file) {
    const VcrRecord& r = *record;
    if (r.type != kVcrRecordStart && r.type != kVcrRecordKey && r.type != kVcrRecordMouse) return 0;
    if (db_write_i32_be(file, r.type) == -1 || db_write_i32_be(file, int32_t(r.time)) == -1 ||
        db_write_i32_be(file, int32_t(r.frame)) == -1) {
        return 0;
    }
    if (r.type == kVcrRecordKey) return db_write_u16_be(file, uint16_t(r.d0)) == -1 ? 0 : 1;
    if (db_write_i32_be(file, r.d0) == -1 || db_write_i32_be(file, r.d1) == -1 ||
        db_write_i32_be(file, r.d2) == -1) {
        return 0;
    }
    return 1;
}

int vcr_read_record(VcrRecord* record, XFile* file) {
    int32_t head[3];
    for (int32_t& v : head) {
        if (db_read_i32_be(file, &v) == -1) return 0;
    }
    VcrRecord r = {head[0], uint32_t(head[1]), uint32_t(head[2]), 0, 0, 0};
    switch (r.type) {
        case kVcrRecordStart:
        case kVcrRecordMouse: {
            int32_t d[3];
            for (int32_t& v : d) {
                if (db_read_i32_be(file, &v) == -1) return 0;
            }
            r.d0 = d[0];
            r.d1 = d[1];
            r.d2 = d[2];
            if (r.type == kVcrRecordStart && (r.d2 < 0 || r.d2 >= kLayoutCount)) return 0;
            if (r.type == kVcrRecordMouse && (!fits_16_bits(r.d0) || !fits_16_bits(r.d1) ||
                                              (r.d2 & ~(kMouseRawLeft | kMouseRawRight)) != 0)) {
                return 0;
            }
            break;
        }
        case kVcrRecordKey: {
            uint16_t code = 0;
            if (db_read_u16_be(file, &code) == -1 || code > 0xFF) return 0;
            r.d0 = code;
            break;
        }
        default:
            return 0;
    }
    *record = r;
    return 1;
}

uint32_t vcr_pace_time(const VcrRecord* last, const VcrRecord* next, uint32_t frame) {
    if (next->frame <= last->frame || next->time <= last->time || frame <= last->frame) {
        return last->time;
    }
    if (frame >= next->frame) return next->time;
    uint64_t span = next->time - last->time;
    uint64_t polls = frame - last->frame;
    uint64_t all_polls = next->frame - last->frame;
    return last->time + uint32_t(span * polls / all_polls);
}
