/*
 * Checks a DirectSound implementation and its multimedia timers against exact cursor positions,
 * sample values and callback times. Most tests build a Device, which freezes the clock and opens
 * the sound object, then create buffers through it, move the clock by hand and read back the
 * cursor, the status or the captured mix. The clock, the capture, the injected failures and the
 * timers live in process-wide state behind the plat_test_ calls, so a test sets what it needs
 * before the call that depends on it. The timer tests record their callbacks in globals, which the
 * test body then compares with the expected order.
 */
#include "platform/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/plat_test.h"

namespace {

LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// Runs more than once in a process, so the class may already be registered. The result of
// RegisterClassA is therefore ignored, and the window is created from whichever registration holds
// the name.
HWND make_window() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = default_proc;
    wc.lpszClassName = "Sound Test";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "Sound Test", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                           nullptr, nullptr);
}

WAVEFORMATEX pcm(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes in one frame over all channels: 16-bit mono gives 2, 8-bit stereo gives 2, 24-bit mono
    // gives 3. The cast is needed because the product is computed as int.
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A device object at the exclusive level on the frozen clock.
struct Device {
    // The struct has no destructor, so a test must release this itself. That leaves the order of
    // releases to the test, which the one about buffers outliving the device's own reference
    // depends on.
    DirectSound* ds = nullptr;

    Device() {
        // Set before the object is created, so that time stands still from the start and buffer
        // positions change just by what a test adds.
        plat_test_set_clock(1000);
        EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        EXPECT_EQ(ds->SetCooperativeLevel(make_window(), DSSCL_EXCLUSIVE), DS_OK);
    }

    DirectSoundBuffer* buffer(DWORD bytes, WAVEFORMATEX format,
                              DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN) {
        // The description points at the by-value parameter, so the pointer is good for the length
        // of this call and no longer.
        DSBUFFERDESC desc = {sizeof desc, flags, bytes, 0, &format};
        DirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        return b;
    }

    // A buffer holding the samples (16-bit, the given rate and channels).
    DirectSoundBuffer* filled(const std::vector<int16_t>& samples, DWORD rate = 22050,
                              WORD channels = 1) {
        // Two bytes a sample: 441 mono samples make an 882-byte buffer, which is 20 ms at the
        // default rate.
        DirectSoundBuffer* b = buffer(DWORD(samples.size() * 2), pcm(rate, 16, channels));
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // A lock of the whole buffer from offset 0 does not cross the end, so the first region
        // holds everything and the second stays empty. That is why the copy below fills p1 alone.
        EXPECT_EQ(b->Lock(0, DWORD(samples.size() * 2), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        return b;
    }

    DirectSoundBuffer* primary() {
        // A primary buffer is asked for with no size and no format; its format is set later
        // through SetFormat. A size here would be refused, as the creation test shows.
        DSBUFFERDESC desc = {sizeof desc, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
        DirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        return b;
    }
};

// Gives the play cursor in bytes, not frames. Under a stepping or recording clock the read itself
// can move time on, so an extra call changes the counts the clock tests expect.
DWORD play_cursor(DirectSoundBuffer* b) {
    DWORD play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    return play;
}

DWORD status(DirectSoundBuffer* b) {
    DWORD s = 0;
    EXPECT_EQ(b->GetStatus(&s), DS_OK);
    return s;
}

// The capture as 16-bit samples (the default mix: 22050 Hz, 16 bits, stereo).
std::vector<int16_t> captured() {
    const uint8_t* bytes = nullptr;
    size_t n = plat_test_sound_capture(&bytes);
    // The capture is counted in bytes, so half as many samples; an empty capture gives an empty
    // vector and skips the copy. Left and right alternate, so frame f is at 2f and 2f + 1.
    std::vector<int16_t> out(n / 2);
    if (n > 0) std::memcpy(out.data(), bytes, out.size() * 2);
    return out;
}

TEST(DirectSoundBuffer, ALoopingCursorWrapsWithTheClock) {
    Device d;
    // 2205 frames: 100 ms at 22050 Hz.
    DirectSoundBuffer* b = d.buffer(4410, pcm(22050, 16, 1));
    EXPECT_EQ(play_cursor(b), 0u);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    plat_test_advance_clock(60);
    // 60 ms at 22050 Hz is 1323 frames of 2 bytes.
    EXPECT_EQ(play_cursor(b), 1323u * 2);
    plat_test_advance_clock(60);
    // 120 ms is 2646 frames; less one lap of 2205 that leaves 441.
    EXPECT_EQ(play_cursor(b), 441u * 2) << "120 ms is one lap and 20 ms";
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // 10 ms is 220.5 frames, rounded down to 220 whole ones. The sum stays below the buffer's end
    // here, so the expected value needs no wrapping.
    EXPECT_EQ(write, play + 220 * 2) << "a playing buffer is written 10 ms ahead";
    // 1000 ms is 22050 frames, exactly ten laps of 2205, so the cursor must come back to the same
    // byte. A rounding error carried from lap to lap would show up here.
    plat_test_advance_clock(1000);
    EXPECT_EQ(play_cursor(b), 441u * 2) << "ten laps later";
    ASSERT_EQ(b->Stop(), DS_OK);
    plat_test_advance_clock(40);
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 441u * 2) << "a stopped cursor stays";
    // The 10 ms lead belongs to playing; once stopped, both cursors are the same.
    EXPECT_EQ(write, play);
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundBuffer, AOneShotBufferStopsItselfAndReadsPositionZero) {
    Device d;
    DirectSoundBuffer* b = d.buffer(4410, pcm(22050, 16, 1));
    // Byte 2000 is frame 1000, which leaves 1205 frames, or about 55 ms, to the end. The first 40
    // ms below end inside the buffer at byte 3764 and the second 40 ms run past it.
    ASSERT_EQ(b->SetCurrentPosition(2000), DS_OK);
    EXPECT_EQ(play_cursor(b), 2000u);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(status(b), DWORD(DSBSTATUS_PLAYING));
    plat_test_advance_clock(40);
    EXPECT_EQ(play_cursor(b), 2000u + 882 * 2);
    plat_test_advance_clock(40);
    EXPECT_EQ(status(b), 0u);
    // Started at 1 so that the zeros below must have been written by the call.
    DWORD play = 1, write = 1;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    // Played again, it starts over from the start.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    plat_test_advance_clock(20);
    EXPECT_EQ(play_cursor(b), 441u * 2);
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundBuffer, LockGivesTwoRegionsAcrossTheEndAndRefusesMoreThanTheBuffer) {
    Device d;
    DirectSoundBuffer* b = d.buffer(1000, pcm(22050, 16, 1));
    // The harness lists the buffer with the address of its memory, which lets the regions from
    // Lock be compared as exact addresses and not just by their sizes.
    PlatTestSoundBuffer seen;
    ASSERT_EQ(plat_test_sound_buffer(0, &seen), 0);
    const uint8_t* base = seen.bytes;

    // A request is split at the end of the buffer: first runs from the offset to the end at most,
    // second goes on from the base. 800 + 400 in 1000 bytes gives 200 and 200; 999 + 1000 gives 1
    // and 999. With the entire-buffer flag the byte count of 0 is ignored, and offset 600 gives
    // 400 and 600.
    struct Case {
        DWORD offset, bytes, flags;
        HRESULT expect;
        DWORD first_at, first, second;
    } cases[] = {
        {0, 1000, 0, DS_OK, 0, 1000, 0},
        {800, 400, 0, DS_OK, 800, 200, 200},
        {999, 1000, 0, DS_OK, 999, 1, 999},
        {600, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 600, 400, 600},
        {0, 1001, 0, DSERR_INVALIDPARAM, 0, 0, 0},
        {1000, 4, 0, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    };
    for (const Case& c : cases) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        // Neither expected length is ever 7, so a Lock that succeeds without writing them is
        // noticed.
        DWORD n1 = 7, n2 = 7;
        ASSERT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.expect)
            << c.offset << "+" << c.bytes;
        if (c.expect != DS_OK) {
            EXPECT_EQ(p1, nullptr);
            continue;
        }
        EXPECT_EQ(p1, base + c.first_at) << c.offset << "+" << c.bytes;
        EXPECT_EQ(n1, c.first) << c.offset << "+" << c.bytes;
        // With nothing left over, the second pointer must be null and not the base with a length
        // of 0.
        EXPECT_EQ(p2, c.second != 0 ? base : nullptr) << c.offset << "+" << c.bytes;
        EXPECT_EQ(n2, c.second) << c.offset << "+" << c.bytes;
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // From the write cursor: a stopped buffer's is its play cursor.
    ASSERT_EQ(b->SetCurrentPosition(300), DS_OK);
    void* p1 = nullptr;
    DWORD n1 = 0;
    // The offset of 0 is not used with this flag; the region starts at the cursor that was just
    // set to 300.
    ASSERT_EQ(b->Lock(0, 100, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(p1, base + 300);
    // Without a place for the second part only the first is locked.
    ASSERT_EQ(b->Lock(900, 200, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    uint8_t elsewhere[4];
    // Unlock compares the pointer with the buffer's own memory and refuses one from outside it.
    EXPECT_EQ(b->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundBuffer, CreationChecksLevelSizeAndFormat) {
    plat_test_set_clock(0);
    DirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    WAVEFORMATEX good = pcm(22050, 16, 1);
    DSBUFFERDESC desc = {sizeof desc, DSBCAPS_CTRLVOLUME, 100, 0, &good};
    DirectSoundBuffer* b = nullptr;
    // The description is valid, as the plain case below shows. It fails because no cooperative
    // level has been set yet, so this must come before the successful SetCooperativeLevel.
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->SetCooperativeLevel(make_window(), 9), DSERR_INVALIDPARAM);
    ASSERT_EQ(ds->SetCooperativeLevel(make_window(), DSSCL_NORMAL), DS_OK);

    WAVEFORMATEX stereo8 = pcm(11025, 8, 2);
    // The bad formats are either a copy of the good one with a single field changed or built by
    // pcm with one odd argument, so a refusal can be traced to that one property. Block align 4,
    // for example, disagrees with the 2 that 16-bit mono needs.
    WAVEFORMATEX tag = good;
    tag.wFormatTag = 2;
    WAVEFORMATEX bits = pcm(22050, 24, 1);
    WAVEFORMATEX align = good;
    align.nBlockAlign = 4;
    WAVEFORMATEX slow = pcm(99, 16, 1);
    WAVEFORMATEX three = pcm(22050, 16, 3);
    // The size of 20 is the structure with a 4-byte pointer, five fields of 4 bytes, and is
    // accepted beside the host's own size. Bad sizes and a missing format give DSERR_INVALIDPARAM,
    // while a format that is present but unsupported gives DSERR_BADFORMAT.
    struct Case {
        const char* what;
        DWORD size, flags, bytes;
        WAVEFORMATEX* format;
        HRESULT expect;
    } cases[] = {
        {"plain", sizeof(DSBUFFERDESC), 0, 100, &good, DS_OK},
        {"the 32-bit size", 20, 0, 100, &good, DS_OK},
        {"stereo 8-bit", sizeof(DSBUFFERDESC), 0xE0, 4, &stereo8, DS_OK},
        {"too small", sizeof(DSBUFFERDESC), 0, 3, &good, DSERR_INVALIDPARAM},
        {"too big", sizeof(DSBUFFERDESC), 0, 0x10000000, &good, DSERR_INVALIDPARAM},
        {"wrong size", 12, 0, 100, &good, DSERR_INVALIDPARAM},
        {"no format", sizeof(DSBUFFERDESC), 0, 100, nullptr, DSERR_INVALIDPARAM},
        {"not PCM", sizeof(DSBUFFERDESC), 0, 100, &tag, DSERR_BADFORMAT},
        {"24 bits", sizeof(DSBUFFERDESC), 0, 100, &bits, DSERR_BADFORMAT},
        {"block align", sizeof(DSBUFFERDESC), 0, 100, &align, DSERR_BADFORMAT},
        {"99 Hz", sizeof(DSBUFFERDESC), 0, 100, &slow, DSERR_BADFORMAT},
        {"3 channels", sizeof(DSBUFFERDESC), 0, 100, &three, DSERR_BADFORMAT},
        {"primary with bytes", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 100, nullptr,
         DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        DSBUFFERDESC dd = {c.size, c.flags, c.bytes, 0, c.format};
        b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&dd, &b, nullptr), c.expect) << c.what;
        // A refused creation leaves the pointer null, and there is nothing to query or release.
        if (b == nullptr) continue;
        DSBCAPS caps = {sizeof caps, 0, 0, 0, 0};
        EXPECT_EQ(b->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwBufferBytes, c.bytes) << c.what;
        // The flags come back as requested plus the software location bit, which the
        // implementation adds by itself.
        EXPECT_EQ(caps.dwFlags, c.flags | DSBCAPS_LOCSOFTWARE) << c.what;
        b->Release();
    }
    // The device is the one object still counted, so the loop has released each buffer it was
    // given.
    EXPECT_EQ(plat_test_sound_objects(), 1);
    ds->Release();
    EXPECT_EQ(plat_test_sound_objects(), 0);
}

TEST(DirectSoundBuffer, ControlsNeedTheirCapsAndKeepWhatWasSet) {
    Device d;
    // Flags of 0 ask for no controls, so even values that would be in range are refused.
    DirectSoundBuffer* plain = d.buffer(100, pcm(22050, 16, 1), 0);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(11025), DSERR_CONTROLUNAVAIL);

    DirectSoundBuffer* b = d.buffer(100, pcm(22050, 16, 1), 0xE0);
    // One value is tried on both controls because their ranges differ: volume accepts -10000 to 0,
    // pan -10000 to 10000. The value 1 is thus refused as a volume and taken as a pan.
    struct Case {
        LONG value;
        HRESULT volume, pan;
    } cases[] = {
        {0, DS_OK, DS_OK},          {-999, DS_OK, DS_OK},
        {-10000, DS_OK, DS_OK},     {-10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
        {1, DSERR_INVALIDPARAM, DS_OK}, {10000, DSERR_INVALIDPARAM, DS_OK},
        {10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        LONG before = 0, after = 0;
        b->GetVolume(&before);
        EXPECT_EQ(b->SetVolume(c.value), c.volume) << c.value;
        b->GetVolume(&after);
        // A refused value must leave the old one in place: after -10000, the attempt at -10001
        // still reads -10000.
        EXPECT_EQ(after, c.volume == DS_OK ? c.value : before) << c.value;
        b->GetPan(&before);
        EXPECT_EQ(b->SetPan(c.value), c.pan) << c.value;
        b->GetPan(&after);
        EXPECT_EQ(after, c.pan == DS_OK ? c.value : before) << c.value;
    }
    DWORD rate = 0;
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->SetFrequency(44100), DS_OK);
    b->GetFrequency(&rate);
    EXPECT_EQ(rate, 44100u);
    // Goes back to the rate of the format the buffer was created with, not to the last rate that
    // was set.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    b->GetFrequency(&rate);
    EXPECT_EQ(rate, 22050u);
    WAVEFORMATEX f = {};
    DWORD written = 0;
    ASSERT_EQ(b->GetFormat(&f, sizeof f, &written), DS_OK);
    // The whole format structure, including its trailing size field, is 18 bytes; the room of 16
    // offered below is too small and is refused.
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(b->GetFormat(&f, 16, nullptr), DSERR_INVALIDPARAM);
    plain->Release();
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundMix, BuffersAreSummedAtTheirGainsAndPansWithClamping) {
    Device d;
    // Capturing starts before the first Play, so that frame 0 of the capture is frame 0 of both
    // sounds.
    plat_test_capture_sound(1);
    DirectSoundBuffer* a = d.filled(std::vector<int16_t>(441, 1000));
    DirectSoundBuffer* b = d.filled(std::vector<int16_t>(441, 2000));
    ASSERT_EQ(b->SetVolume(-600), DS_OK);  // gain 10^(-0.3): 2000 -> 1002
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    plat_test_advance_clock(20);  // 441 frames
    // Settings are changed between clock steps, so each change falls on a step boundary: frames 0
    // to 440 have the old pan and frame 441 is the first with the new one.
    ASSERT_EQ(b->SetPan(DSBPAN_RIGHT), DS_OK);
    plat_test_advance_clock(20);
    ASSERT_EQ(b->SetVolume(0), DS_OK);
    ASSERT_EQ(b->SetPan(DSBPAN_CENTER), DS_OK);
    // 1000 + 2000 + 30000 is 33000, past the 16-bit maximum, so the mix must stop at 32767 and not
    // wrap to a negative sample.
    DirectSoundBuffer* loud = d.filled(std::vector<int16_t>(441, 30000));
    ASSERT_EQ(loud->Play(0, 0, 0), DS_OK);
    plat_test_advance_clock(20);
    std::vector<int16_t> mix = captured();
    // Three steps of 20 ms at 441 frames each, two samples a frame.
    ASSERT_EQ(mix.size(), 3u * 441 * 2);
    // The frames are the first and last of the first step, the first of the second, and the first
    // and last of the third. In the first step the sum is 1000 + 1002; in the second the left side
    // keeps just the 1000.
    struct Case {
        size_t frame;
        int16_t left, right;
    } cases[] = {
        {0, 2002, 2002},
        {440, 2002, 2002},
        {441, 1000, 2002},  // right only: the left side hears nothing of it
        {882, 32767, 32767},
        {1322, 32767, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mix[c.frame * 2], c.left) << "frame " << c.frame;
        EXPECT_EQ(mix[c.frame * 2 + 1], c.right) << "frame " << c.frame;
    }
    a->Release();
    b->Release();
    loud->Release();
    d.ds->Release();
}

TEST(DirectSoundMix, OtherRatesAndFormatsAreConverted) {
    Device d;
    plat_test_capture_sound(1);
    std::vector<int16_t> ramp;
    // A ramp makes the conversion visible: at half the mix rate each output frame advances half a
    // source frame, so values between two samples must come out midway, 500 apart.
    for (int i = 0; i < 8; ++i) ramp.push_back(int16_t(i * 1000));
    DirectSoundBuffer* slow = d.filled(ramp, 11025);
    ASSERT_EQ(slow->Play(0, 0, 0), DS_OK);
    // 8 frames at 11025 Hz take 16 at 22050 Hz (0.73 ms): let a whole
    // millisecond pass, 22 frames.
    plat_test_advance_clock(1);
    std::vector<int16_t> mix = captured();
    ASSERT_EQ(mix.size(), 22u * 2);
    for (int i = 0; i < 16; ++i) {
        // Frame 13 lies between 6000 and 7000 and gives 6500; frame 14 falls on the last sample,
        // 7000. Frame 15 has no following sample to blend with and repeats 7000.
        int expect = i < 14 ? i * 500 : 7000;  // the last frame is held at the end
        EXPECT_EQ(mix[size_t(i) * 2], expect) << "frame " << i;
        EXPECT_EQ(mix[size_t(i) * 2 + 1], expect) << "frame " << i;
    }
    EXPECT_EQ(mix[16 * 2], 0) << "then it has stopped";
    EXPECT_EQ(status(slow), 0u);

    // Stereo 8-bit into a mono 8-bit mix at 11025 Hz.
    DirectSoundBuffer* primary = d.primary();
    WAVEFORMATEX mono8 = pcm(11025, 8, 1);
    ASSERT_EQ(primary->SetFormat(&mono8), DS_OK);
    int rate = 0, bits = 0, channels = 0;
    plat_test_sound_format(&rate, &bits, &channels);
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 1);
    // Started again after the format change, so that the byte count below covers the 8-bit mix
    // alone.
    plat_test_capture_sound(1);
    DirectSoundBuffer* b = d.buffer(200, pcm(11025, 8, 2));
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(b->Lock(0, 200, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    for (DWORD i = 0; i < n1; i += 2) {
        // Samples of 8 bits are unsigned around 0x80: 0xC0 is 64 above the middle, and 64 * 256 is
        // 16384 on the 16-bit scale.
        static_cast<uint8_t*>(p1)[i] = 0xC0;      // left +16384
        static_cast<uint8_t*>(p1)[i + 1] = 0x80;  // right 0
    }
    b->Unlock(p1, n1, nullptr, 0);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    plat_test_advance_clock(100);
    const uint8_t* bytes = nullptr;
    // 100 ms at 11025 Hz is 1102.5 frames, cut to 1102, at one byte a frame in 8-bit mono. The
    // source has 100 frames and loops to cover them.
    ASSERT_EQ(plat_test_sound_capture(&bytes), 1102u);
    // 8192 on the 16-bit scale is 32 in 8 bits, and 0x80 + 32 is 0xA0.
    EXPECT_EQ(bytes[0], 0xA0) << "the two channels averaged: 8192";
    EXPECT_EQ(bytes[1101], 0xA0);
    b->Release();
    slow->Release();
    primary->Release();
    d.ds->Release();
}

TEST(DirectSoundPrimary, TheFormatNeedsThePriorityLevelAndTheDevicesCaps) {
    // A change of format needs a level above normal and a device whose caps cover both the bits
    // and the channels. The normal-level case uses a format the device could play, so that the
    // level alone explains its error.
    struct Case {
        DWORD caps;
        DWORD level;
        WAVEFORMATEX format;
        HRESULT expect;
    } cases[] = {
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO, DSSCL_EXCLUSIVE, pcm(22050, 16, 2), DS_OK},
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO, DSSCL_PRIORITY, pcm(44100, 16, 2), DS_OK},
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO, DSSCL_NORMAL, pcm(22050, 16, 2),
         DSERR_PRIOLEVELNEEDED},
        {DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYSTEREO, DSSCL_EXCLUSIVE, pcm(22050, 16, 2),
         DSERR_BADFORMAT},
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYMONO, DSSCL_EXCLUSIVE, pcm(22050, 16, 2),
         DSERR_BADFORMAT},
        {DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYMONO, DSSCL_EXCLUSIVE, pcm(22050, 8, 1), DS_OK},
    };
    for (const Case& c : cases) {
        // The caps are chosen before the device object is created, and GetCaps then reports them
        // unchanged.
        plat_test_set_sound_caps(c.caps);
        DirectSound* ds = nullptr;
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(make_window(), c.level), DS_OK);
        DSCAPS caps = {sizeof caps, 0, 0, 0, 0};
        ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwFlags, c.caps);
        DSBUFFERDESC desc = {sizeof desc, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
        DirectSoundBuffer* p = nullptr;
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
        DirectSoundBuffer* again = nullptr;
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
        EXPECT_EQ(again, p) << "one primary buffer per device";
        // The second creation returned the same object with another reference. Giving that one
        // back leaves p usable for the checks that follow.
        again->Release();
        EXPECT_EQ(p->SetFormat(&c.format), c.expect) << c.format.nSamplesPerSec;
        WAVEFORMATEX now = {};
        ASSERT_EQ(p->GetFormat(&now, sizeof now, nullptr), DS_OK);
        // After a refusal the format is still the default, 22050 Hz, 16 bits, stereo, even on a
        // device whose caps name 8 bits or mono.
        WAVEFORMATEX expect = c.expect == DS_OK ? c.format : pcm(22050, 16, 2);
        EXPECT_EQ(now.nSamplesPerSec, expect.nSamplesPerSec);
        EXPECT_EQ(now.wBitsPerSample, expect.wBitsPerSample);
        EXPECT_EQ(now.nChannels, expect.nChannels);
        void* p1 = nullptr;
        DWORD n1 = 0;
        // The memory of the primary buffer cannot be locked at the levels tried here, exclusive
        // included.
        EXPECT_EQ(p->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
        p->Release();
        ds->Release();
    }
    EXPECT_EQ(plat_test_sound_objects(), 0);
}

TEST(DirectSoundBuffer, LostBuffersStopAndComeBackWithRestore) {
    Device d;
    DirectSoundBuffer* b = d.buffer(100, pcm(22050, 16, 1));
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (int restore_fails = 0; restore_fails <= 1; ++restore_fails) {
        // The argument is how many of the following Restore calls fail. The second round passes 1,
        // so its first Restore reports the buffer as still lost and the next one succeeds.
        plat_test_lose_sound_buffers(restore_fails);
        // The lost bit stands alone: the loss also ended the looping play that was started above.
        EXPECT_EQ(status(b), DWORD(DSBSTATUS_BUFFERLOST)) << restore_fails;
        void* p1 = nullptr;
        DWORD n1 = 0;
        EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
        EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
        if (restore_fails) {
            EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
        }
        EXPECT_EQ(b->Restore(), DS_OK);
        // Restore makes the buffer usable again but does not resume playing.
        EXPECT_EQ(status(b), 0u);
        EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DS_OK);
        b->Unlock(p1, n1, nullptr, 0);
    }
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundControl, NamedCallsFailOnceWithTheChosenResult) {
    plat_test_fail_dsound("DirectSoundCreate", DSERR_NODRIVER);
    // Starts as a non-null value that is never followed, to show that a failed creation writes
    // null.
    DirectSound* ds = reinterpret_cast<DirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    Device d;
    // A name may carry a primary: or secondary: prefix, which limits the failure to that kind of
    // buffer. It stays armed until a matching call uses it up, so the secondary creation below
    // succeeds and leaves it waiting.
    plat_test_fail_dsound("primary:CreateSoundBuffer", DSERR_OUTOFMEMORY);
    DirectSoundBuffer* b = d.buffer(100, pcm(22050, 16, 1));
    DSBUFFERDESC desc = {sizeof desc, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    DirectSoundBuffer* p = nullptr;
    EXPECT_EQ(d.ds->CreateSoundBuffer(&desc, &p, nullptr), DSERR_OUTOFMEMORY)
        << "the secondary buffer did not take the primary's failure";
    EXPECT_EQ(d.ds->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);

    plat_test_fail_dsound("Lock", DSERR_INVALIDCALL);
    // Two failures are armed at once under different names. The primary's Play passes without
    // using up the one meant for a secondary buffer.
    plat_test_fail_dsound("secondary:Play", DSERR_GENERIC);
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(p->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_GENERIC);
    plat_test_fail_dsound("Stop", DSERR_GENERIC);
    // A null name drops the failures still armed, so the Stop below succeeds.
    plat_test_fail_dsound(nullptr, 0);
    EXPECT_EQ(b->Stop(), DS_OK) << "cleared";

    plat_test_record_calls(1);
    // Emptied just before the two calls under test, and recording is turned off before the
    // remaining releases, so the list holds exactly those two.
    plat_test_clear_calls();
    b->SetVolume(-50);
    b->Release();
    plat_test_record_calls(0);
    ASSERT_EQ(plat_test_call_count(), 2);
    EXPECT_STREQ(plat_test_call(0), "SetVolume(-50)");
    EXPECT_STREQ(plat_test_call(1), "Release(DirectSoundBuffer)");
    p->Release();
    d.ds->Release();
}

TEST(DirectSoundControl, BuffersKeepTheirDeviceAndAreListed) {
    Device d;
    DirectSoundBuffer* b = d.buffer(400, pcm(11025, 8, 2), 0xE0);
    b->SetPan(-300);
    b->SetVolume(-20);
    b->SetCurrentPosition(100);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // The count of 1 that remains is the buffer's own reference. Releasing the buffer at the end
    // frees both objects, so the device must not be released again.
    EXPECT_EQ(d.ds->Release(), 1u) << "the buffer holds the device";
    EXPECT_EQ(plat_test_sound_objects(), 2);
    ASSERT_EQ(plat_test_sound_buffer_count(), 1);
    PlatTestSoundBuffer seen;
    ASSERT_EQ(plat_test_sound_buffer(0, &seen), 0);
    EXPECT_EQ(seen.primary, 0);
    EXPECT_EQ(seen.size, 400u);
    EXPECT_EQ(seen.flags, 0xE0u | DSBCAPS_LOCSOFTWARE);
    EXPECT_EQ(seen.rate, 11025);
    EXPECT_EQ(seen.bits, 8);
    EXPECT_EQ(seen.channels, 2);
    EXPECT_EQ(seen.volume, -20);
    EXPECT_EQ(seen.pan, -300);
    EXPECT_EQ(seen.playing, 1);
    EXPECT_EQ(seen.looping, 1);
    // Playing, but still at the byte that was set, because the frozen clock has not moved since
    // Play.
    EXPECT_EQ(seen.play, 100u);
    EXPECT_EQ(seen.bytes[0], 0x80) << "a new 8-bit buffer holds silence";
    EXPECT_EQ(plat_test_sound_buffer(1, &seen), -1);
    b->Release();
    EXPECT_EQ(plat_test_sound_objects(), 0);
}

TEST(DirectSoundClock, AStepByStepClockEndsBusyWaits) {
    Device d;
    DirectSoundBuffer* b = d.buffer(44100, pcm(22050, 16, 1));
    b->Play(0, 0, 0);
    plat_test_step_clock(5);
    DWORD first = timeGetTime();
    // A read returns the time and then moves it on by the step, so two reads in a row differ by 5.
    EXPECT_EQ(timeGetTime(), first + 5);
    // The two reads above took 10 ms; each position read takes 5 more, so
    // the 99th read finds the 500 ms that 22050 bytes take.
    int reads = 1;
    while (play_cursor(b) < 22050 && reads < 1000) ++reads;
    // The 99th read sees 10 + 98 * 5 = 500 ms, which is 11025 frames or 22050 bytes. The one
    // before it sees 495 ms and falls short.
    EXPECT_EQ(reads, 99);
    plat_test_step_clock(0);
    DWORD now = timeGetTime();
    EXPECT_EQ(timeGetTime(), now);
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundClock, OnTheRecordingsClockPositionsFollowItAndABusyWaitOnThemEnds) {
    Device d;
    DirectSoundBuffer* b = d.buffer(44100, pcm(22050, 16, 1));
    plat_test_use_recording_clock(2000);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Sleep(100);
    EXPECT_EQ(play_cursor(b), 2205u * 2) << "100 ms of frames";
    // A wait for the cursor: the reads move the clock on as reads of the
    // clock do, so it ends, and at the same read every time.
    // The read above was the first since the sleep.
    int reads = 1;
    while (play_cursor(b) < 22050 && reads < 1000) ++reads;
    // Counting the read after the sleep, reads 1 to 4 see 100 ms, read 5 sees 101 ms, and read 404
    // sees the 500 ms that 22050 bytes take.
    EXPECT_EQ(reads + 1, 404) << "four free reads, then 400 ms at 1 ms a read";
    EXPECT_EQ(status(b), DSBSTATUS_PLAYING);
    // From 500 ms this goes to 1100 ms, past the one second that the 44100 bytes last.
    Sleep(600);
    EXPECT_EQ(status(b), 0u) << "the one-shot buffer ended on the clock";
    // The clock outlives the test, so it is put back for whatever runs next.
    plat_test_use_real_clock();
    b->Release();
    d.ds->Release();
}

TEST(DirectSoundDevice, WithoutAHostDeviceBuffersStillPlayOnTheClock) {
    // Must be set before the Device is built, since that is where the sound object is created.
    plat_test_set_env("SDL_AUDIODRIVER", "no-such-driver");
    Device d;
    DirectSoundBuffer* b = d.buffer(4410, pcm(22050, 16, 1));
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    plat_test_advance_clock(20);
    EXPECT_EQ(play_cursor(b), 882u);
    b->Release();
    d.ds->Release();
}

// ---- Multimedia timers ----

std::vector<UINT> g_fired;
// The count compared with this includes the current call and so is at least 1; a value of 0
// therefore kills no timer.
long g_kill_at = 0;

// Notes each call by the timer's user value; a timer kills itself on its
// g_kill_at-th call.
void note_fired(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    g_fired.push_back(UINT(user));
    if (std::count(g_fired.begin(), g_fired.end(), UINT(user)) == g_kill_at) timeKillEvent(id);
}

TEST(MultimediaTimer, FiresEveryPeriodOnTheTestClockAndStopsWhenKilledFromItsCallback) {
    plat_test_set_clock(5000);
    // The globals keep their contents between tests, and old entries would upset both the count
    // that triggers the kill and the final comparison.
    g_fired.clear();
    g_kill_at = 3;
    UINT id = timeSetEvent(40, 10, note_fired, 7, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    UINT once = timeSetEvent(100, 10, note_fired, 9, TIME_ONESHOT);
    ASSERT_NE(once, 0u);
    EXPECT_EQ(plat_test_mm_timer_count(), 2);
    plat_test_advance_clock(39);
    // Moving the frozen clock makes timers due but does not call them; the callbacks run inside
    // this call, which returns how many there were.
    EXPECT_EQ(plat_test_run_mm_timers(), 0);
    plat_test_advance_clock(1);
    EXPECT_EQ(plat_test_run_mm_timers(), 1);
    EXPECT_EQ(plat_test_mm_timer_count(), 2);
    plat_test_advance_clock(80);
    // The periodic timer is due at 80 and 120 ms and the one-shot at 100 ms. One run catches up on
    // all three in order of time, not timer by timer, and the call at 120 ms is the third, which
    // kills the timer.
    EXPECT_EQ(plat_test_run_mm_timers(), 3) << "two periods and the one-shot, in time order";
    EXPECT_EQ(g_fired, (std::vector<UINT>{7, 7, 9, 7}));
    EXPECT_EQ(plat_test_mm_timer_count(), 0) << "the one-shot ended, the other killed itself";
    plat_test_advance_clock(1000);
    EXPECT_EQ(plat_test_run_mm_timers(), 0);
    // Both timers are gone, one by its own callback and one by having fired, so their ids are no
    // longer accepted.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(once), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimer, RefusesBadRequestsAndTestFailures) {
    plat_test_set_clock(0);
    // Refusals come back as an id of 0: a delay of 0, a delay above the limit, no callback, or a
    // flag asking for an event.
    EXPECT_EQ(timeSetEvent(0, 10, note_fired, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 10, note_fired, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(40, 10, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(40, 10, note_fired, 0, 0x10), 0u) << "an event, not a callback";
    // For this function the chosen result is the id returned, so 0 stands for failure. It applies
    // once, and the same request succeeds straight after.
    plat_test_fail_dsound("timeSetEvent", 0);
    EXPECT_EQ(timeSetEvent(40, 10, note_fired, 0, TIME_PERIODIC), 0u);
    UINT id = timeSetEvent(40, 10, note_fired, 0, TIME_PERIODIC);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(plat_test_mm_timer_count(), 0);
}

// Each call: the timer's user value, the clock as the callback reads it,
// and whether it ran on the test's own thread.
struct Call {
    UINT user;
    DWORD at;
    bool own_thread;
};
std::vector<Call> g_calls;
std::thread::id g_test_thread;

void note_call(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // The entry is stored before the wait below, so it carries the time at which the callback
    // began.
    g_calls.push_back({UINT(user), timeGetTime(), std::this_thread::get_id() == g_test_thread});
    // A callback that waits does not call the next timer from inside.
    if (user == 3) Sleep(5);
}

TEST(MultimediaTimer, OnTheRecordingsClockTimersFireOnTheProgramsThreadInTheOrderOfTheirTimes) {
    g_calls.clear();
    // Noted before any timer exists, since the callbacks compare their own thread with it.
    g_test_thread = std::this_thread::get_id();
    plat_test_use_recording_clock(0);
    const UINT every = timeSetEvent(40, 10, note_call, 1, TIME_PERIODIC);
    const UINT once = timeSetEvent(25, 10, note_call, 2, TIME_ONESHOT);
    const UINT with = timeSetEvent(40, 10, note_call, 3, TIME_ONESHOT);
    ASSERT_NE(every, 0u);
    ASSERT_NE(once, 0u);
    ASSERT_NE(with, 0u);
    Sleep(100);
    // The reads of the callbacks themselves come first in their runs: the
    // clock moves only by the sleeps. Due together, the one set first
    // comes first; the sleeping callback's own 5 ms pass before the next.
    std::vector<std::pair<UINT, DWORD>> seen;
    for (const Call& c : g_calls) {
        EXPECT_TRUE(c.own_thread) << "timer " << c.user;
        seen.emplace_back(c.user, c.at);
    }
    // The one-shot fires at 25 ms, and the two due at 40 ms run in the order they were set. Timer
    // 3 then sleeps until 45 ms, which still leaves the periodic call at 80 ms on time.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, DWORD>>{{2, 25}, {1, 40}, {3, 40}, {1, 80}}));
    // The 5 ms slept inside the callback count towards the outer Sleep(100) and are not added to
    // it.
    EXPECT_EQ(GetTickCount(), 100u);
    // A busy wait on the clock reaches the next call too.
    g_calls.clear();
    // The empty body is enough: reading this clock moves it on, and the reads also deliver the
    // timer call due at 120 ms.
    while (GetTickCount() < 130) {
    }
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].at, 120u);
    EXPECT_EQ(timeKillEvent(every), TIMERR_NOERROR);
    EXPECT_EQ(plat_test_mm_timer_count(), 0);
    EXPECT_EQ(plat_test_run_mm_timers(), 0) << "the frozen clock's control does nothing here";
    plat_test_use_real_clock();
}

// Guards g_thread_calls, which the timer's thread changes while the test reads it.
std::mutex g_thread_lock;
std::condition_variable g_thread_wake;
int g_thread_calls = 0;

void count_on_thread(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    std::lock_guard<std::mutex> held(g_thread_lock);
    // Counting and killing happen under one lock, so a test that sees 3 calls also sees the timer
    // already killed.
    if (++g_thread_calls == 3) timeKillEvent(id);
    g_thread_wake.notify_all();
}

TEST(MultimediaTimer, RunsOnItsOwnThreadOnTheRealClock) {
    plat_test_use_real_clock();
    UINT id = timeSetEvent(2, 1, count_on_thread, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Calls may have come in before this lock is taken. The wait tests the count first, so an
    // early wake-up is not missed, and it gives up the lock while waiting so that the callback can
    // count.
    std::unique_lock<std::mutex> held(g_thread_lock);
    // A generous limit only guards against a hang; the test waits for the calls.
    EXPECT_TRUE(g_thread_wake.wait_for(held, std::chrono::seconds(60),
                                       [] { return g_thread_calls >= 3; }));
    // Let go before the next timer call, so the test does not enter it holding a lock that the
    // callback takes.
    held.unlock();
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM) << "it killed itself";
}

}  // namespace
