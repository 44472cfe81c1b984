/*
 * Tests two sibling audio file layers, audio and audiof, by calling both through one table of
 * function pointers, so that the same expectations hold for each. Most tests write a file, start a
 * layer with a function that says whether files are compressed, then open, read, seek and close by
 * handle and compare the bytes with the source samples. A shared log string catches the layers'
 * debug messages. The last test joins the audio layer to the sound library and compares the
 * captured output with the tone that was encoded.
 */
#include "int/audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "int/audiof.h"
#include "int/sound.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tools/lib/audioenc.h"

namespace {

// Passed to a layer's init to answer whether a file is compressed. With always every open goes
// through the decoder, so a file it can't decode is refused; with never the same calls read the
// file's own bytes.
int always(const char*) { return 1; }
int never(const char*) { return 0; }

// Both layers, driven alike.
struct Layer {
    // Printed in failure messages only, since one loop body runs for both layers.
    const char* name;
    int (*init)(AudioQueryCompressedFunc);
    void (*exit)();
    int (*open)(const char*, int);
    int (*close)(int);
    int (*read)(int, void*, unsigned int);
    int (*write)(int, const void*, unsigned int);
    long (*seek)(int, long, int);
    long (*tell)(int);
    long (*size)(int);
};

// The order matters: one test picks audiof as kLayers[1], and another expects the audio message
// before the audiof one in the log.
const Layer kLayers[] = {
    {"audio", audioInit, audioExit, AudioOpen, AudioClose, AudioRead, AudioWrite, AudioSeek,
     AudioTell, AudioFileSize},
    {"audiof", audiofInit, audiofExit, AudiofOpen, AudiofClose, AudiofRead, AudiofWrite,
     AudiofSeek, AudiofTell, AudiofFileSize},
};

// Global because the debug hook is a plain function pointer and can't carry a reference to the
// fixture. SetUp empties it, so each test sees its own messages only.
std::string g_log;
int log_sink(const char* text) {
    g_log += text;
    return 0;
}

class AudioTest : public testing::Test {
 protected:
    void SetUp() override {
        g_log.clear();
        debug_register_func(log_sink);
    }
    // A failed ASSERT leaves the test body before its own exit call, so both layers are shut down
    // here as well. Both exits must therefore bear a second call, and a call without an init.
    void TearDown() override {
        audioExit();
        audiofExit();
        debug_register_func(nullptr);
    }
};

// Gives 11025 mono samples, half a second at 22050 Hz, which is 22050 bytes once decoded.
std::vector<int16_t> tone() { return audioenc_tone(22050, 1, 440, 0, 500, 9000); }

// The tests compare decoded samples with these for equality, so encoding and decoding must bring
// back each value exactly.
void write_compressed(const std::string& host_path, const std::vector<int16_t>& samples) {
    AudioEncPcmOptions options;
    options.rows = 300;
    write_host_file(host_path, audioenc_write_pcm(samples, options));
}

// Piece counts bytes while the buffer holds 16-bit samples, so it must be even: 3000 bytes fill
// 1500 samples. The loop ends at the first read that returns 0 or less.
std::vector<int16_t> read_all(const Layer& l, int handle, unsigned piece = 3000) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(piece / 2);
    int n;
    while ((n = l.read(handle, buf.data(), piece)) > 0) {
        out.insert(out.end(), buf.begin(), buf.begin() + n / 2);
    }
    return out;
}

TEST_F(AudioTest, OpenFlagsGiveTheRunTimesModes) {
    struct Case {
        int flags;
        std::string after;  // the bytes read back, or the file after the open
        bool reads;
    } cases[] = {
        {0x200, "a\r\nb", true},  // rb
        {0x100, "a\nb", true},    // rt
        {0, "a\nb", true},        // r: text, as the run-time's default
        {0x01, "", false},        // w: emptied
        {0x02 | 0x200, "", false},  // w+b
    };
    for (const Layer& l : kLayers) {
        l.init(never);
        for (const Case& c : cases) {
            write_host_file("plain.txt", std::string("a\r\nb"));
            int h = l.open("plain.txt", c.flags);
            ASSERT_GT(h, 0) << l.name << " " << c.flags;
            if (c.reads) {
                char buf[16] = {};
                // In text mode the four bytes on disk come back as three, because \r\n is read as
                // \n, yet the size asked for below stays 4.
                int n = l.read(h, buf, sizeof buf);
                EXPECT_EQ(std::string(buf, size_t(n)), c.after) << l.name << " " << c.flags;
                EXPECT_EQ(l.size(h), 4) << "the file's own length";
            }
            l.close(h);
            // Looked at only after the close, when nothing the stream holds can still change the
            // file.
            if (!c.reads) {
                EXPECT_TRUE(read_host_file("plain.txt").empty()) << l.name << " " << c.flags;
            }
        }
        l.exit();
    }
}

TEST_F(AudioTest, CompressedFilesReadAsDecodedPcm) {
    std::vector<int16_t> samples = tone();
    write_compressed("tone.acm", samples);
    write_host_file("bad.acm", std::vector<uint8_t>{0x97, 0x28, 0x03, 0x02, 1, 0, 0, 0});
    for (const Layer& l : kLayers) {
        l.init(always);
        int h = l.open("tone.acm", 0x200);
        // Each layer hands out its own handles, counting from 1, so the first open after init
        // gives 1 in both.
        ASSERT_EQ(h, 1) << l.name;
        EXPECT_EQ(l.size(h), long(samples.size() * 2)) << "twice the sample count";
        EXPECT_EQ(read_all(l, h), samples) << l.name;
        EXPECT_EQ(l.tell(h), long(samples.size() * 2));
        EXPECT_EQ(l.open("bad.acm", 0x200), -1) << l.name << ": a file the decoder refuses";
        EXPECT_EQ(l.open("missing.acm", 0x200), -1);
        // Handle 1 is still open here, so the next free slot is 2. Had a refused open kept its
        // slot, the answer would be higher.
        EXPECT_EQ(l.open("tone.acm", 0x200), 2) << "the refused files took no slot";
        EXPECT_EQ(l.close(h), 0);
        EXPECT_EQ(l.open("tone.acm", 0x200), 1) << "a closed slot is used again";
        l.exit();
    }
    EXPECT_NE(g_log.find("AudioOpen: Couldn't open missing.acm for read\n"), std::string::npos)
        << g_log;
}

TEST_F(AudioTest, SeeksDecodeForwardOrAgainFromTheStart) {
    std::vector<int16_t> samples = tone();  // 22050 bytes decoded
    const long length = long(samples.size() * 2);
    write_compressed("tone.acm", samples);
    for (const Layer& l : kLayers) {
        l.init(always);
        int h = l.open("tone.acm", 0x200);
        int16_t buf[8];
        struct Case {
            long offset;
            int origin;
            long expect;  // the answer, and the position after
            long position;
        } cases[] = {
            {5000, 0, 5000, 5000},
            {5000, 1, 10000, 10000},  // forward 5000 reads 5000
            {0, 0, 0, 0},             // restarts
            {7002, 0, 7002, 7002},
            {-2, 1, 7000, 7000},      // backwards: from the start again
            {-1000, 2, length - 1000, length - 1000},
            {1000000, 0, length, length},  // past the end: the end
            {-1, 0, -1, length},           // below 0: refused, nothing moves
            {-100000, 1, -1, length},
            {0, 7, -1, length},
        };
        for (const Case& c : cases) {
            // For a compressed file the answer is the new position, not 0 as for a plain file.
            // Relative cases build on the one before: 5000 from 5000 gives 10000, and -2 from 7002
            // gives 7000.
            EXPECT_EQ(l.seek(h, c.offset, c.origin), c.expect)
                << l.name << " " << c.offset << "/" << c.origin;
            ASSERT_EQ(l.tell(h), c.position) << l.name << " " << c.offset << "/" << c.origin;
            int n = l.read(h, buf, sizeof buf);
            // With 16 bytes left the read must match the tone from sample position / 2 on. At the
            // end, 22050, it must give 0 bytes.
            if (c.position + 16 <= length) {
                ASSERT_EQ(n, 16);
                EXPECT_EQ(std::memcmp(buf, samples.data() + c.position / 2, 16), 0)
                    << l.name << " at " << c.position;
                // Undoes the 16 bytes just read, so that the next relative case starts from the
                // position in the table. It is a backward seek too.
                l.seek(h, -16, 1);
            } else {
                EXPECT_EQ(n, 0) << l.name;
            }
        }
        l.exit();
    }
}

TEST_F(AudioTest, AFileThatCannotBeDecodedAgainMakesSeeksFailAndReadsEmpty) {
    write_compressed("tone.acm", tone());
    audiofInit(always);
    int h = AudiofOpen("tone.acm", 0x200);
    ASSERT_GT(h, 0);
    int16_t buf[64];
    // Moves the position to 128, so that the seek to 0 below has to go back and decode from the
    // start of the file again.
    ASSERT_EQ(AudiofRead(h, buf, sizeof buf), 128);
    // The file changes under the open stream: its start is no longer a header.
    write_host_file("tone.acm", std::string(64, 'x'));
    EXPECT_EQ(AudiofSeek(h, 0, 0), -1);
    EXPECT_EQ(AudiofRead(h, buf, sizeof buf), 0);
    // The failed restart leaves the handle open but without data: reads give 0 and later seeks
    // fail too, yet the close still succeeds.
    EXPECT_EQ(AudiofSeek(h, 100, 0), -1);
    EXPECT_EQ(AudiofClose(h), 0);
}

TEST_F(AudioTest, HandlesOutsideTheTableOrOfFreeSlotsAreRefused) {
    write_host_file("plain.bin", std::string("0123456789"));
    for (const Layer& l : kLayers) {
        l.init(never);
        int h = l.open("plain.bin", 0x200);
        int second = l.open("plain.bin", 0x200);
        ASSERT_EQ(second, 2);
        l.close(h);
        char buf[4];
        // Handle 1 was just closed and 2 is still open. The list covers zero, a negative, a freed
        // slot, one never given out and one far too large.
        for (int bad : {0, -1, 1, 3, 1000}) {
            EXPECT_EQ(l.read(bad, buf, 4), 0) << l.name << " " << bad;
            EXPECT_EQ(l.seek(bad, 0, 0), -1) << l.name << " " << bad;
            EXPECT_EQ(l.tell(bad), -1) << l.name << " " << bad;
            EXPECT_EQ(l.size(bad), -1) << l.name << " " << bad;
            EXPECT_EQ(l.close(bad), -1) << l.name << " " << bad;
        }
        // A plain file's seek answers the file layer's result.
        EXPECT_EQ(l.seek(second, 4, 0), 0);
        EXPECT_EQ(l.tell(second), 4);
        ASSERT_EQ(l.read(second, buf, 4), 4);
        EXPECT_EQ(std::string(buf, 4), "4567");
        EXPECT_EQ(l.seek(second, -100, 0), -1);
        EXPECT_EQ(l.write(second, buf, 4), 0);
        l.exit();
    }
    // Compared whole, so the refused handles and the failed seek must log nothing; only the write
    // call of each layer leaves a line.
    EXPECT_EQ(g_log,
              "AudioWrite shouldn't be ever called\nAudiofWrite shouldn't be ever called\n");
}

TEST_F(AudioTest, PlainFilesAreFoundWithoutRegardToLetterCase) {
    make_host_dirs("Sound/Music");
    write_compressed("Sound/Music/Tune.ACM", tone());
    audiofInit(always);
    // Differs from the name on disk in both letter case and separators, so the lookup has to
    // bridge the two.
    int h = AudiofOpen("sound\\music\\TUNE.acm", 0x200);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read_all(kLayers[1], h), tone());
    AudiofClose(h);
}

LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(AudioTest, ACompressedStreamPlaysItsDecodedPcmThroughTheSoundLibrary) {
    plat_test_set_clock(0);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = default_proc;
    wc.lpszClassName = "Audio";
    RegisterClassA(&wc);
    winmain_window = CreateWindowExA(0, "Audio", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                     nullptr, nullptr);
    winmain_direct_sound_create = DirectSoundCreate;
    // The rate equals the tone's, so that captured frames can be compared with samples one for
    // one.
    ASSERT_EQ(soundInit(0, 4, 0, 1024, 22050), 0);
    std::vector<int16_t> samples = tone();
    write_compressed("tone.acm", samples);
    audioInit(always);  // the layer's hooks become the library's defaults
    Sound* s = soundAllocate(SOUND_TYPE_STREAMING, SOUND_FORMAT_16BIT);
    ASSERT_EQ(soundLoad(s, "tone.acm"), 0);
    plat_test_capture_sound(1);
    ASSERT_EQ(soundPlay(s), 0);
    // Runs 70 steps of 10 ms, 700 ms in all, which outlasts the 500 ms tone so the sound can
    // finish. The stream is serviced after every step.
    for (int ms = 0; ms < 700; ms += 10) {
        plat_test_advance_clock(10);
        soundContinueAll();
    }
    EXPECT_EQ(soundDone(s), 1);
    const uint8_t* bytes = nullptr;
    size_t n = plat_test_sound_capture(&bytes);
    // A captured frame is 4 bytes, two 16-bit channels. Without this check a short capture would
    // pass the loop below.
    ASSERT_GE(n / 4, samples.size());
    for (size_t i = 0; i < n / 4; ++i) {
        // Joins the low byte and the high byte: 0x34 then 0x12 gives 0x1234. Frames after the last
        // sample must be silent.
        int16_t left = int16_t(bytes[i * 4] | bytes[i * 4 + 1] << 8);
        ASSERT_EQ(left, i < samples.size() ? samples[i] : 0) << "sample " << i;
    }
    soundClose();
    winmain_direct_sound_create = nullptr;
    // Counted after soundClose, which has to release the sound that was never freed here.
    EXPECT_EQ(plat_test_sound_objects(), 0);
}

}  // namespace
