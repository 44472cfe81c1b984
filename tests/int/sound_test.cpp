/*
 * Tests the sound library on a simulated DirectSound, with a clock that moves only when a test
 * advances it, except in the last test. Sound files live in memory and reach the library through
 * the mem_ hooks; callbacks leave their events in g_events and debug text goes to g_log. A typical
 * test calls init(), adds a file, loads and plays it, then lets run() advance the clock and
 * service the sounds, and compares the captured mix sample by sample. Fades are driven by tick(),
 * which also fires the timers. TearDown closes the library and then checks that no DirectSound
 * object, timer or file is left.
 */
#include "int/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/zeb/winmain.h"

namespace {

// ---- Files in memory, read through the sound's hooks ----

struct MemFile {
    std::vector<uint8_t> data;
    long length = -1;    // what the length hook answers (-1: the data's size)
    int read_cap = -1;   // the most one read gives (-1: no limit)
    int answer = 0;      // when not 0: what every read answers instead
};

// file points into g_files, so the entry must outlive the handle.
struct OpenFile {
    MemFile* file;
    size_t pos;
};

// A map keeps its elements in place when others are added, so the pointers held by open files stay
// valid.
std::map<std::string, MemFile> g_files;
// The handle is the index here. Closing leaves a null entry and the slot is not used again, so a
// stale handle gets -1 and never reaches another file.
std::vector<OpenFile*> g_open;

OpenFile* open_file(int handle) {
    return handle >= 0 && size_t(handle) < g_open.size() ? g_open[size_t(handle)] : nullptr;
}

int mem_open(const char* name, int) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return -1;
    g_open.push_back(new OpenFile{&it->second, 0});
    return int(g_open.size() - 1);
}

int mem_close(int handle) {
    OpenFile* f = open_file(handle);
    if (f == nullptr) return -1;
    delete f;
    g_open[size_t(handle)] = nullptr;
    return 0;
}

// Copies what remains, up to the request and read_cap, and moves the position by that amount.
// answer replaces only the returned value: the bytes are still copied, so a case can claim more
// than it delivered or report a failure. The subtraction cannot go below 0, because mem_seek keeps
// pos within the data.
int mem_read(int handle, void* buffer, unsigned int size) {
    OpenFile* f = open_file(handle);
    if (f == nullptr) return -1;
    size_t n = std::min<size_t>(size, f->file->data.size() - f->pos);
    if (f->file->read_cap >= 0) n = std::min<size_t>(n, size_t(f->file->read_cap));
    if (n > 0) std::memcpy(buffer, f->file->data.data() + f->pos, n);
    f->pos += n;
    return f->file->answer != 0 ? f->file->answer : int(n);
}

long mem_seek(int handle, long offset, int origin) {
    OpenFile* f = open_file(handle);
    if (f == nullptr) return -1;
    // Origin 0 counts from the start, 1 from the current position, and any other value from the
    // end. The result is held between 0 and the size of the data.
    long base = origin == 0 ? 0 : origin == 1 ? long(f->pos) : long(f->file->data.size());
    f->pos = size_t(std::clamp<long>(base + offset, 0, long(f->file->data.size())));
    return long(f->pos);
}

long mem_tell(int handle) {
    OpenFile* f = open_file(handle);
    return f == nullptr ? -1 : long(f->pos);
}

long mem_length(int handle) {
    OpenFile* f = open_file(handle);
    if (f == nullptr) return -1;
    return f->file->length >= 0 ? f->file->length : long(f->file->data.size());
}

int open_files() {
    // The lambda returns the pointer as a bool, so closed slots, which are null, are not counted.
    return int(std::count_if(g_open.begin(), g_open.end(), [](OpenFile* f) { return f; }));
}

// Never silent, so that a gap or a repeat shows.
std::vector<int16_t> pcm(int samples, int seed = 0) {
    std::vector<int16_t> out;
    // For a seed of 0 or more the values lie between 1000 and 20999. Seed -1, which the endless
    // loop uses, begins at 1000 - 101 = 899, so it does not reach 0 either.
    for (int i = 0; i < samples; ++i) out.push_back(int16_t(1000 + (i * 37 + seed * 101) % 20000));
    return out;
}

// Builds a new entry, so a read_cap or answer left by an earlier case under the same name is gone.
// Two bytes are stored per sample.
void add_file(const std::string& name, const std::vector<int16_t>& samples) {
    MemFile f;
    f.data.resize(samples.size() * 2);
    std::memcpy(f.data.data(), samples.data(), f.data.size());
    g_files[name] = f;
}

// The left channel of the mix kept so far (the mix is 16-bit stereo).
std::vector<int16_t> heard() {
    const uint8_t* bytes = nullptr;
    size_t n = plat_test_sound_capture(&bytes);
    std::vector<int16_t> out;
    // A frame is four bytes, two per channel, low byte first; the two right-hand bytes are
    // skipped. The loop condition drops an incomplete frame at the end.
    for (size_t i = 0; i + 3 < n; i += 4) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return out;
}

std::vector<int16_t> repeated(const std::vector<int16_t>& a, int times) {
    std::vector<int16_t> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), a.begin(), a.end());
    return out;
}

// The mix heard starts with exactly these samples and is silent after them.
void expect_heard(const std::vector<int16_t>& expect, const char* what) {
    std::vector<int16_t> got = heard();
    ASSERT_GE(got.size(), expect.size()) << what;
    for (size_t i = 0; i < expect.size(); ++i) {
        ASSERT_EQ(got[i], expect[i]) << what << ": sample " << i;
    }
    for (size_t i = expect.size(); i < got.size(); ++i) {
        ASSERT_EQ(got[i], 0) << what << ": sample " << i << " after the end";
    }
}

std::string g_log;
int log_sink(const char* text) {
    g_log += text;
    return 0;
}

struct Event {
    int tag;
    int event;
};
std::vector<Event> g_events;

// data carries a small number in the pointer itself; it is not followed.
void note_event(void* data, int event) {
    g_events.push_back({int(reinterpret_cast<intptr_t>(data)), event});
}

int count_events(int event) {
    return int(std::count_if(g_events.begin(), g_events.end(),
                             [event](const Event& e) { return e.event == event; }));
}

LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// The library over the stand-in on the frozen clock: 4 chunks of 1024 bytes
// at 22050 Hz, memory files as the default hooks, the mix kept.
class SoundTest : public testing::Test {
 protected:
    // The clock, the window and the DirectSound entry point are set before a test calls init(),
    // since soundInit uses them. The test chooses the moment, because some tests first set the
    // device's caps or make a call fail.
    void SetUp() override {
        plat_test_set_clock(0);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "Sound";
        RegisterClassA(&wc);
        winmain_window = CreateWindowExA(0, "Sound", "", WS_POPUP, 0, 0, 640, 480, nullptr,
                                         nullptr, nullptr, nullptr);
        winmain_direct_sound_create = DirectSoundCreate;
        g_log.clear();
        g_events.clear();
        debug_register_func(log_sink);
        soundSetDefaultFileIO(mem_open, mem_close, mem_read, nullptr, mem_seek, mem_tell,
                              mem_length);
    }

    // soundClose comes first, so the counts show what it failed to release. The files can go only
    // after that, because open handles point into g_files, and the memory hooks are reset last so
    // that blocks are freed by the functions that allocated them.
    void TearDown() override {
        soundClose();
        EXPECT_EQ(plat_test_sound_objects(), 0) << "every DirectSound object released";
        EXPECT_EQ(plat_test_mm_timer_count(), 0);
        EXPECT_EQ(open_files(), 0) << "every file closed";
        g_files.clear();
        debug_register_func(nullptr);
        soundSetMemoryHooks(nullptr, nullptr, nullptr);
        winmain_direct_sound_create = nullptr;
    }

    void init() { ASSERT_EQ(soundInit(0, 4, 0, 1024, 22050), 0); }

    // A failed load is recorded but does not stop the test, and the sound is returned all the
    // same.
    Sound* load(int type, int format, const std::string& name) {
        Sound* s = soundAllocate(type, format);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(soundLoad(s, name.c_str()), 0) << name;
        return s;
    }

    // Services every sound as the game does, once each step.
    void run(int ms, const std::vector<int>& steps = {10}) {
        // The steps repeat in turn and the last one is cut to what is left, so exactly ms
        // milliseconds pass: run(200) services the sounds 20 times. The clock moves before the
        // service, which therefore sees the cursor already advanced.
        for (size_t i = 0; ms > 0; ++i) {
            int step = std::min(ms, steps[i % steps.size()]);
            plat_test_advance_clock(uint32_t(step));
            soundContinueAll();
            ms -= step;
        }
    }

    // Fade ticks on the test clock.
    void tick(int count) {
        for (int i = 0; i < count; ++i) {
            plat_test_advance_clock(40);
            plat_test_run_mm_timers();
        }
    }
};

// Gives the buffer created last, so a test has to ask before it loads another sound. Index 0
// upward includes the primary buffer.
PlatTestSoundBuffer last_buffer() {
    PlatTestSoundBuffer b = {};
    EXPECT_EQ(plat_test_sound_buffer(plat_test_sound_buffer_count() - 1, &b), 0);
    return b;
}

TEST_F(SoundTest, AOneShotStreamShorterThanTheBufferIsPaddedAndEndsAtItsLength) {
    init();
    std::vector<int16_t> data = pcm(1500);  // 3000 bytes: 3 chunks, 72 bytes of zeros
    add_file("short", data);
    Sound* s = load(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT, "short");
    // 3000 bytes are rounded up to 3 chunks of 1024, fewer than the 4 that soundInit allows.
    EXPECT_EQ(last_buffer().size, 3072u);
    EXPECT_EQ(std::vector<uint8_t>(last_buffer().bytes + 3000, last_buffer().bytes + 3072),
              std::vector<uint8_t>(72, 0));
    soundSetCallback(s, note_event, reinterpret_cast<void*>(1));
    plat_test_capture_sound(1);
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_EQ(soundPlaying(s), 1);
    // 1500 samples last 68 ms, so 200 ms leave a long tail in which a repeated chunk would be
    // heard.
    run(200);
    expect_heard(data, "short stream");
    EXPECT_EQ(soundDone(s), 1);
    EXPECT_EQ(soundPlaying(s), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].event, SOUND_EVENT_DONE);
    EXPECT_EQ(soundLength(s), 1) << "3000 bytes at 44100 a second, rounded up";
    // Played again, a done sound starts over.
    plat_test_capture_sound(1);
    ASSERT_EQ(soundPlay(s), 0);
    run(200);
    expect_heard(data, "played again");
    soundDelete(s);
}

TEST_F(SoundTest, AStreamRefillsBehindThePlayCursorAtUnevenStepsAndTheReadLimit) {
    init();
    std::vector<int16_t> data = pcm(6144 + 250);  // three buffers and a bit
    add_file("long", data);
    Sound* s = load(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT, "long");
    // A chunk of 1024 bytes is 512 samples, or about 23 ms. The ten steps below add up to 148 ms,
    // so services come every 15 ms on average and one chunk each is enough to keep up.
    ASSERT_EQ(soundSetReadLimit(s, 1024), 0);  // one chunk a service
    soundSetCallback(s, note_event, nullptr);
    plat_test_capture_sound(1);
    ASSERT_EQ(soundPlay(s), 0);
    // Steps of up to 31 ms cross two chunks at times: those services write
    // one and leave the other for the next.
    run(400, {5, 13, 31, 7, 3, 20, 25, 2, 31, 11});
    expect_heard(data, "long stream");
    EXPECT_EQ(count_events(SOUND_EVENT_DONE), 1);
    EXPECT_EQ(soundDone(s), 1);
}

TEST_F(SoundTest, AStreamLoopsItsCountAndThenEndsByItself) {
    struct Case {
        int count;
        bool ends;
        // A count of 2 plays the data three times: once, and two repeats. For the endless cases
        // 600 ms are 13230 samples, which pass the end of 2500 samples five times.
        int loops;  // loop events (at least that many for endless loops)
    } cases[] = {
        {2, true, 2},
        {1, true, 1},
        {-1, false, 5},
        {65535, false, 5},  // as 16 bits: -1
    };
    for (const Case& c : cases) {
        init();
        g_events.clear();
        std::vector<int16_t> data = pcm(2500, c.count);  // 5000 bytes, above the buffer
        add_file("loop", data);
        Sound* s = soundAllocate(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT);
        ASSERT_EQ(soundSetLooping(s, c.count), 0);
        ASSERT_EQ(soundLoad(s, "loop"), 0);
        // The callback is set after the load. The 5000 bytes do not fit the buffer of 4096, so
        // filling it cannot loop and no event is missed.
        soundSetCallback(s, note_event, nullptr);
        plat_test_capture_sound(1);
        ASSERT_EQ(soundPlay(s), 0);
        run(600);
        if (c.ends) {
            expect_heard(repeated(data, c.count + 1), "counted loops");
            EXPECT_EQ(count_events(SOUND_EVENT_LOOPED), c.loops) << c.count;
            EXPECT_EQ(count_events(SOUND_EVENT_DONE), 1) << c.count;
            EXPECT_EQ(soundDone(s), 1) << c.count;
        } else {
            std::vector<int16_t> got = heard();
            ASSERT_EQ(got.size(), 13230u);
            // An endless loop has to join its end to its start without a gap or a doubled sample,
            // so the expected sample is found by the remainder alone.
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], data[i % data.size()]) << c.count << ": sample " << i;
            }
            EXPECT_GE(count_events(SOUND_EVENT_LOOPED), c.loops) << c.count;
            EXPECT_EQ(soundPlaying(s), 1) << c.count;
        }
        // Closing frees the sound and lets the next case call init() again.
        soundClose();
    }
}

TEST_F(SoundTest, AnInMemoryLoopShorterThanItsBufferRepeatsWhatWasRead) {
    struct Case {
        const char* what;
        // read_cap is in bytes and repeat in samples: 2000 bytes read are 1000 samples.
        int read_cap;
        int answer;
        int repeat;  // samples that repeat (0: silence after them)
    } cases[] = {
        {"half read", 2000, 0, 1000},
        {"all read", -1, 0, 2000},
        {"nothing read", 0, 0, 0},
        {"a read that fails", 0, -1, 0},
        {"a read that claims too much", -1, 100000, 2000},
    };
    for (const Case& c : cases) {
        init();
        std::vector<int16_t> data = pcm(2000);
        add_file("blip", data);
        g_files["blip"].read_cap = c.read_cap;
        g_files["blip"].answer = c.answer;
        Sound* s = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "blip");
        EXPECT_EQ(open_files(), 0) << c.what << ": in memory, the file is closed after loading";
        plat_test_capture_sound(1);
        ASSERT_EQ(soundPlay(s), 0);
        run(200);
        std::vector<int16_t> got = heard();
        ASSERT_EQ(got.size(), 4410u) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            // The buffer holds 2000 samples, and the part that was read is repeated to fill it.
            // With half read, sample 1500 is data[500]. With nothing read the buffer stays silent,
            // and an answer of 100000 is limited to what the buffer holds.
            int16_t expect = c.repeat == 0 ? 0 : data[(i % 2000) % size_t(c.repeat)];
            ASSERT_EQ(got[i], expect) << c.what << ": sample " << i;
        }
        soundClose();
    }
}

TEST_F(SoundTest, PauseAndResumeContinueWhereTheSoundStopped) {
    init();
    std::vector<int16_t> data = pcm(3000);
    add_file("tune", data);
    Sound* s = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT, "tune");
    EXPECT_EQ(soundStop(s), SOUND_NOT_PLAYING);
    EXPECT_EQ(soundPause(s), SOUND_NOT_PLAYING);
    EXPECT_EQ(soundResume(s), SOUND_NOT_PAUSED);
    plat_test_capture_sound(1);
    ASSERT_EQ(soundPlay(s), 0);
    // 20 ms are 441 samples at 22050 a second, which is where the expected mix is split below.
    run(20);
    ASSERT_EQ(soundPause(s), 0);
    EXPECT_EQ(soundPaused(s), 1);
    EXPECT_EQ(soundPause(s), SOUND_ALREADY_PAUSED);
    run(50);
    ASSERT_EQ(soundResume(s), 0);
    EXPECT_EQ(soundResume(s), SOUND_NOT_PAUSED) << "playing again";
    EXPECT_EQ(soundPaused(s), 0);
    run(200);
    std::vector<int16_t> expect(data.begin(), data.begin() + 441);
    expect.insert(expect.end(), 1102, 0);  // 50 ms paused
    // The sound goes on with the very sample it stopped at. 50 ms are 1102.5 samples; the pause
    // covers 1102 of them because it ends at sample 1543.5, cut to 1543.
    expect.insert(expect.end(), data.begin() + 441, data.end());
    expect_heard(expect, "paused for 50 ms");
    EXPECT_EQ(soundDone(s), 1);
    // With -1 soundError describes the result of the last call, so the text changes once soundStop
    // is refused.
    EXPECT_STREQ(soundError(-1), "sound: No error");
    soundStop(s);
    EXPECT_STREQ(soundError(-1), "sound: not playing");
}

TEST_F(SoundTest, AFireAndForgetSoundIsGoneAfterItsCallback) {
    init();
    add_file("click", pcm(300));
    Sound* s = load(SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET, SOUND_FORMAT_16BIT, "click");
    Sound* other = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT, "click");
    soundSetCallback(s, note_event, reinterpret_cast<void*>(7));
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_EQ(plat_test_sound_buffer_count(), 3) << "the primary buffer and two sounds";
    // 300 samples last 14 ms, so the sound ends and is deleted in here. From this point s points
    // to nothing and must not be used.
    run(50);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].tag, 7);
    EXPECT_EQ(g_events[0].event, SOUND_EVENT_DONE);
    // Only the finished sound's buffer went; other was never played and is kept.
    EXPECT_EQ(plat_test_sound_buffer_count(), 2);
    run(50);  // the list no longer holds it
    EXPECT_EQ(g_events.size(), 1u);
    soundDelete(other);
}

// A callback that deletes the sounds named in its table, then notes itself.
std::vector<Sound*> g_victims;
int g_deletes = 0;

// soundDelete calls the victim's own callback, which runs this same loop again before the outer
// one continues. The table must therefore not change meanwhile, and the outer loop hands over
// sounds that an inner one has deleted already or that are still being deleted. The event is noted
// before the loop, so the order of g_events is the order in which the callbacks began.
void delete_victims(void* data, int event) {
    note_event(data, event);
    for (Sound* v : g_victims) soundDelete(v);
}

void count_delete(void*) { ++g_deletes; }

TEST_F(SoundTest, CallbacksMayDeleteTheirOwnSoundAndAnyOther) {
    init();
    add_file("a", pcm(200));
    add_file("b", pcm(20000));
    for (int round = 0; round < 3; ++round) {
        g_events.clear();
        g_deletes = 0;
        // Listed newest first: c, b, a. a ends first and deletes everything.
        Sound* a = load(SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET, SOUND_FORMAT_16BIT, "a");
        // b loops and c lasts about 900 ms, so within the 30 ms of a round only a, with its 9 ms,
        // ends by itself.
        Sound* b = load(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "b");
        Sound* c = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT, "b");
        for (Sound* s : {a, b, c}) soundSetDeleteCallback(s, count_delete, nullptr);
        soundSetCallback(a, delete_victims, reinterpret_cast<void*>(1));
        soundSetCallback(b, delete_victims, reinterpret_cast<void*>(2));
        soundSetCallback(c, delete_victims, reinterpret_cast<void*>(3));
        if (round == 0) g_victims = {a, b, c};  // from a's end, in soundContinueAll
        if (round == 1) g_victims = {c, b, a};  // from b's callback inside a's deletion
        if (round == 2) g_victims = {b};  // then none: b is gone once its delete returns
        for (Sound* s : {a, b, c}) soundPlay(s);
        if (round < 2) {
            run(30);
        } else {
            // soundDelete of b calls b's callback, which deletes b again.
            EXPECT_EQ(soundDelete(b), 0);
            // b no longer exists, so the callbacks of a and c must not find it in the table.
            g_victims.clear();
            EXPECT_EQ(soundDelete(a), 0);
            EXPECT_EQ(soundDelete(c), 0);
        }
        EXPECT_EQ(g_deletes, 3) << "round " << round << ": each record went once";
        // One event per sound, although several loops asked for the same deletion: a sound being
        // deleted does not call back again.
        EXPECT_EQ(g_events.size(), 3u) << "round " << round;
        EXPECT_EQ(plat_test_sound_buffer_count(), 1) << "round " << round;
        // Services once more, to show that the list holds none of the deleted sounds.
        run(30);
        EXPECT_EQ(open_files(), 0);
    }
}

// data is the sound itself. The deletion sends a DONE event through this same function; it is
// noted but does not delete again.
void delete_on_loop(void* data, int event) {
    note_event(data, event);
    if (event == SOUND_EVENT_LOOPED) soundDelete(static_cast<Sound*>(data));
}

TEST_F(SoundTest, ALoopCallbackMayDeleteItsStreamDuringARefill) {
    init();
    add_file("loop", pcm(600));  // shorter than a chunk: loops within one refill
    Sound* s = soundAllocate(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT);
    soundSetLooping(s, -1);
    ASSERT_EQ(soundLoad(s, "loop"), 0);
    soundSetCallback(s, delete_on_loop, s);
    soundPlay(s);
    run(100);
    // Checked first because the next lines read two entries. The exact count follows: once the
    // sound is deleted, the refill that was under way must not report further loops.
    ASSERT_GE(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].event, SOUND_EVENT_LOOPED);
    EXPECT_EQ(g_events[1].event, SOUND_EVENT_DONE) << "from the deletion";
    EXPECT_EQ(g_events.size(), 2u);
    EXPECT_EQ(plat_test_sound_buffer_count(), 1);
}

TEST_F(SoundTest, VolumesConvertToAttenuationAndBack) {
    // The values fit 1000 * log2(volume / 32767), cut toward 0 and held between -10000 and 0. Half
    // volume, 16384, gives -999.96 and so -999; volume 1 would give about -15000 and becomes
    // -10000. Volumes outside the range are limited in the same way.
    struct Conversion {
        int volume, attenuation;
    } conversions[] = {
        {0, -10000}, {32767, 0}, {16384, -999}, {8192, -1999}, {1, -10000}, {-5, -10000},
        {40000, 0},
    };
    for (const Conversion& c : conversions) {
        EXPECT_EQ(soundVolumeToAttenuation(c.volume), c.attenuation) << c.volume;
    }
    init();
    add_file("tone", pcm(100));
    Sound* s = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT, "tone");
    struct Case {
        // The cases run in order on one sound, and the refused volumes rely on it: they must leave
        // the 30 set just before. The master lowers what the buffer gets but not what
        // soundGetVolume answers, so master 16384 with full volume gives -999 and still reads back
        // 0x7fff.
        int master, volume;
        int set_result;
        LONG buffer;
        int read_back;
    } cases[] = {
        {0x7fff, 0x7fff, 0, 0, 0x7fff},
        {0x7fff, 16384, 0, -999, 16384},
        {16384, 0x7fff, 0, -999, 0x7fff},
        {0x7fff, 0, 0, -10000, 0},
        {0x7fff, 30, 0, -10000, 0},  // below what the buffer can tell apart: it says 0
        {0x7fff, 0x8000, SOUND_ERROR, -10000, 0},  // out of range: unchanged
        {0x7fff, -1, SOUND_ERROR, -10000, 0},
        {0, 12345, 0, -10000, 12345},  // master 0: the stored volume
    };
    for (const Case& c : cases) {
        ASSERT_EQ(soundSetMasterVolume(c.master), 0);
        EXPECT_EQ(soundSetVolume(s, c.volume), c.set_result) << c.master << " " << c.volume;
        EXPECT_EQ(last_buffer().volume, c.buffer) << c.master << " " << c.volume;
        EXPECT_EQ(soundGetVolume(s), c.read_back) << c.master << " " << c.volume;
    }
    // The stored volume is printed in hexadecimal: 1e is 30, and the difference is 0 - 30.
    EXPECT_NE(g_log.find("Actual sound volume differs significantly from noted volume actual 0 "
                         "stored 1e, diff -30."),
              std::string::npos)
        << g_log;
    EXPECT_EQ(soundSetMasterVolume(0x8000), SOUND_ERROR);
    EXPECT_EQ(soundSetMasterVolume(-1), SOUND_ERROR);
    soundSetVolume(s, 0x7fff);
    // No soundSetVolume follows, so the new master must reach the existing buffer by itself.
    soundSetMasterVolume(16384);
    EXPECT_EQ(last_buffer().volume, -999) << "the master applies to every sound";
}

TEST_F(SoundTest, WithoutDirectSoundEveryCallAnswersNotInitialized) {
    struct Case {
        const char* fail;
        // Whether there is a DirectSoundCreate to call at all. The first case has none, the second
        // has one that fails, and the third gets an object but cannot set its cooperative level.
        bool entry;
        int expect;
    } cases[] = {
        {nullptr, false, SOUND_SOS_DETECTION_FAILURE},
        {"DirectSoundCreate", true, SOUND_SOS_DETECTION_FAILURE},
        {"SetCooperativeLevel", true, SOUND_ERROR},
    };
    for (const Case& c : cases) {
        winmain_direct_sound_create = c.entry ? DirectSoundCreate : nullptr;
        if (c.fail != nullptr) plat_test_fail_dsound(c.fail, DSERR_NODRIVER);
        EXPECT_EQ(soundInit(0, 4, 0, 1024, 22050), c.expect) << (c.fail ? c.fail : "no entry");
        // In the third case the DirectSound object already exists when the failure comes, so
        // soundInit has to release it.
        EXPECT_EQ(plat_test_sound_objects(), 0);
        EXPECT_EQ(soundGetDirectSound(), nullptr);
        EXPECT_EQ(soundAllocate(SOUND_TYPE_MEMORY, 0), nullptr);
        EXPECT_STREQ(soundError(-1), "sound: not initialized");
        EXPECT_EQ(soundPlay(nullptr), SOUND_NOT_INITIALIZED);
        EXPECT_EQ(soundDelete(nullptr), SOUND_NOT_INITIALIZED);
        EXPECT_EQ(soundFade(nullptr, 100, 0, 0), SOUND_NOT_INITIALIZED);
        EXPECT_EQ(soundSetMasterVolume(100), SOUND_NOT_INITIALIZED);
        EXPECT_EQ(soundPlaying(nullptr), 0);
        // Neither call gives a result to check; they only have to do nothing when the library is
        // not running.
        soundContinueAll();
        soundClose();
    }
    winmain_direct_sound_create = DirectSoundCreate;
    init();
    EXPECT_NE(soundGetDirectSound(), nullptr);
    // Once initialized, the same null sound gets a different answer: the state of the library is
    // checked before the sound.
    EXPECT_EQ(soundPlay(nullptr), SOUND_NO_SOUND);
    Sound* unloaded = soundAllocate(SOUND_TYPE_MEMORY, 0);
    EXPECT_EQ(soundPlay(unloaded), SOUND_NO_SOUND) << "no buffer yet";
    EXPECT_EQ(soundLoad(unloaded, "missing"), SOUND_FILE_NOT_FOUND);
    EXPECT_STREQ(soundError(SOUND_FILE_NOT_FOUND), "sound: file not found");
    EXPECT_STREQ(soundError(8), "sound: SOS detection failure");
    // Codes outside the table give the general text. Among the negative ones only -1 has a meaning
    // of its own, the last result.
    EXPECT_STREQ(soundError(33), "sound: unknown error");
    EXPECT_STREQ(soundError(-7), "sound: unknown error");
}

TEST(SoundInitDeath, AFailingPrimaryBufferEndsTheProgramWithItsErrorName) {
    // This style starts the test program anew for the child process, so the child does not inherit
    // the state of threads in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        HRESULT error;
        const char* text;
    } cases[] = {
        {DSERR_OUTOFMEMORY, "CreateSoundBuffer:DSERR_OUTOFMEMORY"},
        {DSERR_BADFORMAT, "CreateSoundBuffer:DSERR_BADFORMAT"},
        {DSERR_GENERIC, "CreateSoundBuffer:unknown error"},
    };
    for (const Case& c : cases) {
        // The fixture is not used here, so the child sets up the window and the entry point
        // itself. Debug text goes to stderr because that is where EXPECT_EXIT looks for the
        // expected text; the exit code must be 1. The "primary:" prefix makes only the creation of
        // the primary buffer fail.
        EXPECT_EXIT(
            {
                debug_register_func([](const char* text) { return std::fputs(text, stderr); });
                plat_test_set_clock(0);
                WNDCLASSA wc = {};
                wc.lpfnWndProc = default_proc;
                wc.lpszClassName = "Sound";
                RegisterClassA(&wc);
                winmain_window = CreateWindowExA(0, "Sound", "", WS_POPUP, 0, 0, 640, 480,
                                                 nullptr, nullptr, nullptr, nullptr);
                winmain_direct_sound_create = DirectSoundCreate;
                plat_test_fail_dsound("primary:CreateSoundBuffer", c.error);
                soundInit(0, 4, 0, 1024, 22050);
            },
            testing::ExitedWithCode(1), c.text);
    }
}

// The failures in these cases come after DirectSound has started, so soundInit still answers 0 and
// only the log tells them apart.
TEST_F(SoundTest, StartUpLogsThePrimaryFormatForTheDevicesCaps) {
    const DWORD all = DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYSTEREO |
                      DSCAPS_PRIMARYMONO;
    struct Case {
        DWORD caps;
        const char* fail;
        HRESULT error;
        std::vector<std::string> lines;
    } cases[] = {
        {all,
         nullptr,
         0,
         {"soundInit: Setting primary buffer to: 16 bit, 2 channels, 22050 rate\n",
          "soundInit: Primary buffer settings set to: 16 bit, 2 channels, 22050 rate\n"}},
        {DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYMONO | DSCAPS_EMULDRIVER,
         nullptr,
         0,
         {"soundInit: Setting primary buffer to: 8 bit, 1 channels, 22050 rate\n",
          "soundInit: Primary buffer settings set to: 8 bit, 1 channels, 22050 rate\n",
          "soundInit: using DirectSound emulated drivers\n"}},
        {all, "device:GetCaps", DSERR_GENERIC,
         {"soundInit: Error getting primary buffer parameters\n"}},
        {all,
         "SetFormat",
         DSERR_PRIOLEVELNEEDED,
         {"soundInit: Setting primary buffer to: 16 bit, 2 channels, 22050 rate\n",
          "soundInit: Couldn't change rate to 22050\n", "SetFormat:DSERR_PRIOLEVELNEEDED\n"}},
        {all,
         "GetFormat",
         DSERR_GENERIC,
         {"soundInit: Setting primary buffer to: 16 bit, 2 channels, 22050 rate\n",
          "soundInit: Couldn't read new settings\n"}},
    };
    for (const Case& c : cases) {
        g_log.clear();
        // Set before init(), because the format of the primary buffer is chosen from the caps:
        // without the 16-bit and stereo bits it becomes 8 bit and 1 channel.
        plat_test_set_sound_caps(c.caps);
        if (c.fail != nullptr) plat_test_fail_dsound(c.fail, c.error);
        init();
        std::string expect;
        for (const std::string& line : c.lines) expect += line;
        // The whole log is compared, so an extra line or a changed order fails as well.
        EXPECT_EQ(g_log, expect);
        soundClose();
    }
}

TEST_F(SoundTest, ALostBufferIsRestoredAndLockedOnceMore) {
    init();
    // 10000 bytes, more than the buffer, so the rewind has to lock and fill all 4096 bytes.
    add_file("stream", pcm(5000));
    Sound* s = load(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT, "stream");
    plat_test_lose_sound_buffers(0);
    // Recording covers only the rewind, so the list below is complete for that one call.
    plat_test_record_calls(1);
    plat_test_clear_calls();
    EXPECT_EQ(soundRewind(s), 0);
    plat_test_record_calls(0);
    std::vector<std::string> calls;
    for (int i = 0; i < plat_test_call_count(); ++i) calls.push_back(plat_test_call(i));
    // The first Lock finds the buffer lost, Restore brings back its memory but not its contents,
    // and the second Lock lets the data be written again. Without the retry the stream would start
    // with whatever the restored memory holds.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetCurrentPosition(0)", "Lock(0, 4096, 0x1)",
                                               "Restore()", "Lock(0, 4096, 0x1)",
                                               "Unlock(4096, 0)"}));
    plat_test_capture_sound(1);
    ASSERT_EQ(soundPlay(s), 0);
    run(300);
    expect_heard(pcm(5000), "after the restore");

    // With 1 the restore fails too, so the rewind gives up and reports an error.
    plat_test_lose_sound_buffers(1);
    EXPECT_EQ(soundRewind(s), SOUND_ERROR) << "the restore failed";
}

TEST_F(SoundTest, SettingAStreamsPositionPlaysFromThere) {
    init();
    std::vector<int16_t> data = pcm(8000);
    add_file("speech", data);
    struct Case {
        // The position counts bytes of the file, not of the buffer. 5100 - 4096 = 1004 falls in
        // the buffer's first chunk, while 2058 is 10 bytes into its third. The library must keep
        // both, or it would report 1004 for 5100.
        int bytes;
        bool playing;
    } cases[] = {
        {5100, false},  // in the second buffer's worth: chunk 0 of the buffer again
        {2 * 1024 + 10, false},
        {9000, true},
        {0, true},
    };
    for (const Case& c : cases) {
        Sound* s = load(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT, "speech");
        if (c.playing) {
            soundPlay(s);
            run(30);
        }
        // Starts the capture afresh after the 30 ms already played, so the mix begins at the new
        // position.
        plat_test_capture_sound(1);
        ASSERT_EQ(soundSetPosition(s, c.bytes), 0) << c.bytes;
        EXPECT_EQ(soundGetPosition(s), c.bytes) << c.bytes;
        if (!c.playing) {
            ASSERT_EQ(soundPlay(s), 0);
        }
        run(20);
        // 20 ms are 441 samples of two bytes, so the position moves by 882.
        EXPECT_EQ(soundGetPosition(s), c.bytes + 882) << c.bytes;
        run(400);
        // Two bytes make a sample, so the byte position is halved for the index. The positions in
        // the table are even for that reason.
        expect_heard(std::vector<int16_t>(data.begin() + c.bytes / 2, data.end()), "from there");
        soundDelete(s);
    }
    Sound* m = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT, "speech");
    ASSERT_EQ(soundSetPosition(m, 1000), 0);
    EXPECT_EQ(soundGetPosition(m), 1000);
    // 8000 samples are 16000 bytes, so this is the first position outside the buffer and not one
    // inside it.
    EXPECT_EQ(soundSetPosition(m, 16000), SOUND_ERROR) << "past its buffer";
}

TEST_F(SoundTest, FormatsAndCallsReachTheBuffer) {
    init();
    add_file("x", pcm(1000));
    Sound* s = soundAllocate(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT | SOUND_FORMAT_PAN);
    // The channels have to be set before soundLoad, since that creates the buffer whose format is
    // checked below.
    ASSERT_EQ(soundSetChannels(s, 3), 0);
    ASSERT_EQ(soundSetChannels(s, 2), 0) << "changes nothing";
    ASSERT_EQ(soundLoad(s, "x"), 0);
    PlatTestSoundBuffer b = last_buffer();
    EXPECT_EQ(b.channels, 2);
    EXPECT_EQ(b.bits, 16);
    EXPECT_EQ(b.rate, 22050);
    // SOUND_FORMAT_PAN adds the pan control here, and SOUND_FORMAT_FREQUENCY the frequency control
    // for the second sound; the other flags are the same for both.
    EXPECT_EQ(b.flags, DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                           DSBCAPS_LOCSOFTWARE);
    // 2000 bytes at 88200 a second, for 16-bit stereo, are rounded up to one second.
    EXPECT_EQ(soundLength(s), 1);
    EXPECT_EQ(soundType(s, SOUND_TYPE_MEMORY | SOUND_TYPE_STREAMING), SOUND_TYPE_MEMORY);

    // Without SOUND_FORMAT_16BIT the buffer gets 8 bits, and one channel because none were set.
    Sound* eight = soundAllocate(SOUND_TYPE_STREAMING, SOUND_FORMAT_FREQUENCY);
    ASSERT_EQ(soundLoad(eight, "x"), 0);
    b = last_buffer();
    EXPECT_EQ(b.bits, 8);
    EXPECT_EQ(b.channels, 1);
    EXPECT_EQ(b.flags, DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME |
                           DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE);
    EXPECT_EQ(soundType(eight, SOUND_TYPE_MEMORY), 0) << "a file of two chunks still streams";

    plat_test_record_calls(1);
    plat_test_clear_calls();
    soundSetVolume(s, 16384);
    soundPlay(s);
    plat_test_record_calls(0);
    std::vector<std::string> calls;
    for (int i = 0; i < plat_test_call_count(); ++i) calls.push_back(plat_test_call(i));
    // The volume is set twice: by soundSetVolume and again by soundPlay, which applies the stored
    // volume before it starts the buffer.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetVolume(-999)", "SetVolume(-999)", "Play(0x0)",
                                               "GetCurrentPosition()"}));
}

// ---- Fades ----

TEST_F(SoundTest, AFadeOfTwoSecondsStepsEachTickAndStopsItsTimer) {
    init();
    add_file("music", pcm(4000));
    Sound* s = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "music");
    ASSERT_EQ(soundFade(s, 2000, 0, 0), 0);
    EXPECT_EQ(soundPlaying(s), 1) << "a fade starts a sound that does not play";
    EXPECT_EQ(plat_test_mm_timer_count(), 1);
    // A step is 32767 / 80, cut to 409. After 80 ticks 32720 are gone and 47 are left, less than a
    // step, so the fade arrives on the tick after.
    for (int t = 1; t <= 80; ++t) {
        tick(1);
        ASSERT_EQ(last_buffer().volume, soundVolumeToAttenuation(32767 - 409 * t)) << "tick " << t;
    }
    EXPECT_EQ(soundPlaying(s), 1);
    tick(1);
    EXPECT_EQ(soundPlaying(s), 0) << "arrived on the 81st tick";
    EXPECT_EQ(soundGetVolume(s), 0);
    EXPECT_EQ(plat_test_mm_timer_count(), 0) << "the last fade stopped the timer";
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_EQ(last_buffer().volume, -10000) << "played again at its stored volume";
}

int g_blocks = 0;
void* counting_malloc(uint32_t size) {
    ++g_blocks;
    return std::malloc(size);
}
// The block count stays as it is, since a resized block is still one block.
void* counting_realloc(void* block, int32_t size) { return std::realloc(block, size_t(size)); }
void counting_free(void* block) {
    // Freeing null releases nothing, so it must not lower the count.
    if (block != nullptr) --g_blocks;
    std::free(block);
}

TEST_F(SoundTest, FadesReuseTheirRecordsAndPauseAtTheirEnd) {
    // Set before init(), so that the blocks soundInit takes are counted too; otherwise the final
    // count could not come out at 0.
    soundSetMemoryHooks(counting_malloc, counting_realloc, counting_free);
    init();
    add_file("music", pcm(4000));
    Sound* s = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "music");
    int before = g_blocks;
    ASSERT_EQ(soundFade(s, 400, 0, 0), 0);
    EXPECT_EQ(g_blocks, before + 1);
    tick(5);
    int now = soundGetVolume(s);
    // A step is 32767 / 16, cut to 2047, so five ticks lead to 22532.
    EXPECT_EQ(now, 32767 - 5 * 2047);
    ASSERT_EQ(soundFade(s, 400, 20000, 0), 0) << "retargeted from where it stands";
    EXPECT_EQ(g_blocks, before + 1) << "the same record";
    tick(1);
    // The new step is worked out from the volume reached, 22532, not from the start: -2532 * 1000
    // / 16000 is cut to -158, which gives 22374.
    EXPECT_EQ(soundGetVolume(s), now + (20000 - now) * 1000 / 16000);
    tick(20);
    EXPECT_EQ(plat_test_mm_timer_count(), 0);

    // Pausing at the end keeps the old volume for the resume.
    soundSetVolume(s, 30000);
    soundPauseFadeAll(200, 0);
    EXPECT_EQ(g_blocks, before + 1) << "the record from the free list";
    // Steps of -3750: the eighth tick finds that one more would reach 0.
    tick(7);
    EXPECT_EQ(soundPaused(s), 0);
    tick(1);
    EXPECT_EQ(soundPaused(s), 1);
    // Seven steps of 3750 take 30000 down to 3750. The eighth tick pauses the sound instead of
    // stepping, so the buffer stays at 3750 while the stored volume is still 30000.
    EXPECT_EQ(last_buffer().volume, soundVolumeToAttenuation(3750));
    ASSERT_EQ(soundResume(s), 0);
    EXPECT_EQ(last_buffer().volume, soundVolumeToAttenuation(30000));
    EXPECT_EQ(soundGetVolume(s), 30000);
    // Closed here and not left to TearDown, because the count can be checked only after the
    // library has given everything back.
    soundClose();
    EXPECT_EQ(g_blocks, 0) << "records, sounds and buffers all freed";
}

TEST_F(SoundTest, SmallChangesImmediateFadesAndDeletedSoundsStillArrive) {
    init();
    add_file("music", pcm(4000));
    Sound* a = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "music");
    // 50 over 2000 ms truncates to no step at all: one a tick instead, and
    // the fade arrives when the next step would reach the target.
    soundSetVolume(a, 100);
    ASSERT_EQ(soundFade(a, 2000, 50, 0), 0);
    // 49 steps of 1 take 100 to 51. On the next tick one more step would reach 50, so the fade
    // ends there and the volume stays at 51.
    tick(49);
    EXPECT_EQ(soundGetVolume(a), 51);
    EXPECT_EQ(plat_test_mm_timer_count(), 1);
    tick(1);
    EXPECT_EQ(soundGetVolume(a), 51);
    EXPECT_EQ(plat_test_mm_timer_count(), 0) << "arrived, so the timer stopped";

    // 0 ms: at once.
    ASSERT_EQ(soundFade(a, 0, 7000, 0), 0);
    EXPECT_EQ(soundGetVolume(a), 7000);
    // A timer left by the immediate fade would stop at this tick at the latest.
    tick(1);
    EXPECT_EQ(plat_test_mm_timer_count(), 0);

    // A fire-and-forget sound faded out is deleted, its record freed once:
    // the next two fades get records of their own and both arrive.
    Sound* gone = load(SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET,
                       SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "music");
    soundSetDeleteCallback(gone, count_delete, nullptr);
    g_deletes = 0;
    ASSERT_EQ(soundFade(gone, 40, 0, 0), 0);
    // The first tick lowers the volume by 20479 to 12288. On the second a further step would pass
    // 0, so the fade arrives, the sound stops and, being fire-and-forget, is deleted.
    tick(2);
    EXPECT_EQ(g_deletes, 1);
    Sound* b = load(SOUND_TYPE_MEMORY, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "music");
    soundSetVolume(b, 18000);
    // Steps of -375 and -1000; each arrives where one more step would reach
    // its target.
    ASSERT_EQ(soundFade(a, 400, 1000, 0), 0);
    ASSERT_EQ(soundFade(b, 400, 2000, 0), 0);
    // Fifteen steps lead to 7000 - 15 * 375 = 1375 and 18000 - 15 * 1000 = 3000; the sixteenth
    // tick finds both at their end. The timer may stop only when the last fade has arrived.
    tick(16);
    EXPECT_EQ(soundGetVolume(a), 1375);
    EXPECT_EQ(soundGetVolume(b), 3000);
    EXPECT_EQ(plat_test_mm_timer_count(), 0);

    plat_test_fail_dsound("timeSetEvent", 0);
    EXPECT_EQ(soundFade(b, 400, 0, 0), SOUND_ERROR);
    // A record left in the fade list would move the volume during these ticks.
    tick(20);
    EXPECT_EQ(soundGetVolume(b), 3000) << "a fade that could not start leaves nothing behind";
    EXPECT_EQ(soundFade(nullptr, 400, 0, 0), SOUND_NO_SOUND);
}

TEST_F(SoundTest, TheFadeTimerThreadAndTheGameThreadDoNotInterleave) {
    // On the real clock the fade timer runs on a thread of its own, so the test does not depend on
    // which thread gets where first. It passes if nothing crashes or hangs and TearDown finds
    // nothing left.
    plat_test_use_real_clock();
    init();
    add_file("music", pcm(4000));
    std::vector<Sound*> sounds;
    for (int i = 0; i < 16; ++i) {
        // Even sounds are fire-and-forget, and those that fade to 0 (0, 6 and 12) may be deleted
        // by a timer tick at any moment. The fades last from 30 to 180 ms, so they end while the
        // loop below or soundClose is at work.
        int type = SOUND_TYPE_MEMORY | (i % 2 == 0 ? SOUND_TYPE_FIRE_AND_FORGET : 0);
        Sound* s = load(type, SOUND_FORMAT_16BIT | SOUND_FORMAT_LOOPING, "music");
        soundSetCallback(s, note_event, nullptr);
        ASSERT_EQ(soundFade(s, 30 + 10 * i, i % 3 == 0 ? 0 : 16000, i % 4 == 1), 0);
        sounds.push_back(s);
    }
    // Whatever the timer's thread does meanwhile, the game thread services
    // every sound and deletes those that no tick deletes.
    for (int round = 0; round < 16; ++round) {
        soundContinueAll();
        Sound* s = sounds[size_t(round)];
        // Only odd sounds are touched. An even entry may point to a sound that the timer has
        // already deleted, so it is read from the vector but not used.
        if ((round % 2) != 0) soundDelete(s);
        std::this_thread::yield();
    }
    soundClose();
    // sounds[1] has been deleted by now, so soundFade must notice that the library is closed
    // before it looks at the sound.
    EXPECT_EQ(soundFade(sounds[1], 100, 0, 0), SOUND_NOT_INITIALIZED);
}

}  // namespace
