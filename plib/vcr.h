// The input recorder: records what the keyboard and the mouse do to a .vcr
// file, stamped with the time and the input-poll count, and plays such a file
// back through the keyboard driver's scan-code entry and the mouse update.
#pragma once

#include <climits>
#include <cstdint>

struct XFile;

// vcr_get_state: what the recorder is doing.
enum VcrState {
    kVcrRecording = 0,
    kVcrPlaying = 1,
    kVcrIdle = 2,
};
// Set in vcr_get_state's result while a stop waits for the next vcr_update;
// the recorder then counts as neither recording nor playing.
constexpr int kVcrStopPending = INT_MIN;

// The vcr_update result when the step played a recorded mouse event.
enum { kVcrPlayedMouse = 3 };

enum VcrRecordType {
    kVcrRecordStart = 1,
    kVcrRecordKey = 2,
    kVcrRecordMouse = 3,
};

// Stop flags of vcr_play: which real input ends the playback.
enum VcrStopFlags {
    kVcrStopOnKey = 0x1,
    kVcrStopOnMotion = 0x2,
    kVcrStopOnClick = 0x4,  // a mouse button down
};

// Why a playback ended, as the end callback is told.
enum VcrStopReason {
    kVcrEndedByRecording = 1,  // the records ran out, or vcr_stop
    kVcrEndedByPlayer = 2,     // real input that the stop flags name
};

enum {
    kVcrBufferRecords = 4096,
    // Recording writes the buffer out once it holds this many records.
    kVcrFlushCount = 4095,
    // Bytes in the file: a start or mouse record, and a key record.
    kVcrLongRecordSize = 24,
    kVcrKeyRecordSize = 14,
};

// One record. time: ms since the recording started; frame: the input poll,
// counted from the start, that the event came in (keys reach the recorder
// before the poll's step, the mouse after it; both carry that poll's number). Start: d0, d1 the
// pointed mouse position, d2 the keyboard layout. Key: d0 the scan-stream byte given to the
// keyboard driver (0xE0, or a key index with bit 7 set for a release). Mouse: d0, d1 the motion
// after the sensitivity, d2 the raw buttons (bit 0 left, bit 1 right).
struct VcrRecord {
    int32_t type;
    uint32_t time;
    uint32_t frame;
    int32_t d0;
    int32_t d1;
    int32_t d2;
};

typedef void (*VcrEndFunc)(int reason);

// Starts recording into the file (created through the file layer): 1, or 0
// when the recorder is not idle, the name is NULL, or the buffer or the file
// cannot be had. Waits until no mouse button is down first.
int vcr_record(const char* name);
// Starts playing the file: 1, or 0 when the recorder is not idle, the name is
// NULL, the buffer or the file cannot be had, or the file does not begin with
// a readable start record. The callback (or NULL) is told why it ended.
int vcr_play(const char* name, int stop_flags, VcrEndFunc callback);
// Asks the running recording or playback to stop at the next vcr_update; 1.
int vcr_stop();
// kVcrRecording, kVcrPlaying or kVcrIdle, with kVcrStopPending while a stop
// waits.
int vcr_get_state();
// One step per input poll: kVcrPlayedMouse when a recorded mouse event was
// played (the real mouse is then not polled), else 0.
int vcr_update();

// Taps of the keyboard driver (one byte of the scan stream) and the mouse,
// doing nothing unless recording. A buffer holding kVcrFlushCount records is
// written out before the record is added; while writing fails, records are
// added only while the buffer has room.
void vcr_record_key(int code);
void vcr_record_mouse(int dx, int dy, int buttons);
// While playing: the stop flags in force (0 until the start record has
// played); 0 otherwise.
int vcr_get_active_stop_flags();
// Real input that the stop flags name: the playback stops at the next
// vcr_update and the end callback is told kVcrEndedByPlayer.
void vcr_stop_by_player();

// The record buffer: allocated once (0 when it already is or memory runs
// out), emptied, freed.
int vcr_alloc_buffer();
void vcr_free_buffer();
void vcr_clear_buffer();
// Writes the buffered records in order to the open file: 1 with the buffer
// empty; 0 when a write fails, with the records not yet written kept.
int vcr_flush();
// Reads the next batch of up to kVcrBufferRecords records from the open file
// in place of the buffered ones: 1 when it read any. The file ends at the
// first record that is cut short, of another type, holds a value out of range
// or runs back in time or frames.
int vcr_load();
// One record in the file's layout (big-endian): 1, or 0 when a write fails or
// the type is none of the three.
int vcr_write_record(const VcrRecord* record, XFile* file);
// One record: 1, or 0 when it is cut short, of another type, or holds a value
// no recording makes (a key code above 0xFF, motion outside 16 bits, buttons
// beyond the two, a layout outside 0-4).
int vcr_read_record(VcrRecord* record, XFile* file);

// The time since the start (ms) at which the poll numbered frame is due when
// the polls between the last executed record and the next one are spread
// evenly over their interval; computed without overflow for any times.
uint32_t vcr_pace_time(const VcrRecord* last, const VcrRecord* next, uint32_t frame);
