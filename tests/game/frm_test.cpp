/*
 * Checks how FRM art is read, queried and written, against one hand-made file of 127 bytes and a
 * table of what it holds. The bytes go to a host file, come back through art_frm_load or
 * art_frm_read, and are compared frame by frame in expect_fixture; art_frm_write and the builder
 * in tools/ must then give the same bytes again. The refusal tests cut or patch those bytes at
 * fixed positions, so they depend on the layout of a 62-byte header followed by 65 bytes of frame
 * data, and must change with the fixture.
 */
#include "game/frm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"
#include "tools/lib/frmfile.h"

namespace {

// Written byte by byte from the format tables: fps 0, action frame 1, two
// frames per rotation; rotation 0's frames, then rotation 3's at offset 34,
// the other rotations sharing rotation 0's offset 0; negative shifts and
// frame offsets, and a frame 3 pixels wide.
// clang-format off
const std::vector<uint8_t> kFixture = {
    0x00, 0x00, 0x00, 0x04,              // version 4
    0x00, 0x00,                          // fps 0
    0x00, 0x01,                          // action frame 1
    0x00, 0x02,                          // frames per rotation 2
    0x00, 0x00, 0xFF, 0xFD, 0x00, 0x05,  // x shifts 0, -3, 5,
    0xFF, 0xF4, 0x00, 0x00, 0x00, 0x07,  //          -12, 0, 7
    0xFF, 0xFF, 0x00, 0x02, 0x00, 0x00,  // y shifts -1, 2, 0,
    0xFF, 0xF8, 0x00, 0x04, 0x00, 0x00,  //          -8, 4, 0
    0x00, 0x00, 0x00, 0x00,              // offsets: rotation 0 at 0,
    0x00, 0x00, 0x00, 0x00,              //   1 shares it,
    0x00, 0x00, 0x00, 0x00,              //   2 shares it,
    0x00, 0x00, 0x00, 0x22,              //   3 at 34,
    0x00, 0x00, 0x00, 0x00,              //   4 and
    0x00, 0x00, 0x00, 0x00,              //   5 share it
    0x00, 0x00, 0x00, 0x41,              // frame data size 65
    // rotation 0, frame 0: 3 x 2, 6 pixels, offset (-2, 1)
    0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0xFF, 0xFE, 0x00, 0x01,
    0x01, 0x02, 0x03,
    0x00, 0x05, 0x06,
    // rotation 0, frame 1: 2 x 2, 4 pixels, offset (1, -4)
    0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0xFF, 0xFC,
    0x07, 0x00,
    0x09, 0x0A,
    // rotation 3, frame 0: 1 x 3, 3 pixels, offset (0, -1)
    0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xFF, 0xFF,
    0x0B, 0x0C, 0x0D,
    // rotation 3, frame 1: 4 x 1, 4 pixels, offset (-5, 0)
    0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0xFF, 0xFB, 0x00, 0x00,
    0x0E, 0x00, 0x0F, 0x10,
};
// clang-format on

// What each frame of the fixture holds.
struct Frame {
    // The size in pixels and the signed frame offset, as the accessors should return them.
    int width, height, x, y;
    // Width times height bytes, row by row, with no frame header in front.
    std::vector<uint8_t> pixels;
};
// The fixture's bytes decoded by hand: its numbers are big-endian and signed, so 0xFF 0xFE is -2
// and 0xFF 0xFC is -4.
const Frame kRotation0[2] = {{3, 2, -2, 1, {1, 2, 3, 0, 5, 6}}, {2, 2, 1, -4, {7, 0, 9, 10}}};
const Frame kRotation3[2] = {{1, 3, 0, -1, {11, 12, 13}}, {4, 1, -5, 0, {14, 0, 15, 16}}};
// Indexed by rotation. Rotations that share frames still have shifts of their own, so these are
// six separate values.
const int kShiftX[6] = {0, -3, 5, -12, 0, 7};
const int kShiftY[6] = {-1, 2, 0, -8, 4, 0};

// Keeps what a test loads in a member, so that TearDown frees it even when a failed ASSERT leaves
// the test early.
class FrmTest : public testing::Test {
 protected:
    void TearDown() override {
        if (art != nullptr) internal_free(art);
    }

    // Reads the bytes from a file into a buffer exactly as long as asked,
    // starting at an odd address, so that a stray or aligned-only read shows.
    int read(const std::vector<uint8_t>& bytes, int length) {
        // The whole of bytes is written whatever length says, which lets a test offer a buffer
        // shorter than the file.
        write_host_file("test.frm", bytes);
        // One byte more than asked, because read_art() skips the first: the vector's storage
        // starts at an even address, so data() + 1 is odd. The 0xEE filling keeps bytes that were
        // never read from passing for zeros.
        buffer = std::vector<uint8_t>(size_t(length) + 1, 0xEE);
        return art_frm_read("test.frm", read_art(), length);
    }
    // Points into buffer, so the next read() makes it stale. It must not be stored in art, which
    // TearDown hands to internal_free.
    Art* read_art() { return reinterpret_cast<Art*>(buffer.data() + 1); }

    // Set by art_frm_load and owned by the test; loading twice in one test would lose the first
    // block.
    Art* art = nullptr;
    std::vector<uint8_t> buffer;
};

// Compares everything the accessors report with the tables above, so it works alike for art on the
// heap and art in the odd-addressed buffer.
void expect_fixture(Art* art) {
    // The file stores 0 here and the accessor answers 10 in its place; the stored 0 is still seen
    // through art_frm_get_header.
    EXPECT_EQ(art_frame_fps(art), 10);
    EXPECT_EQ(art_frame_action_frame(art), 1);
    EXPECT_EQ(art_frame_count(art), 2);
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE("rotation " + std::to_string(r));
        // 99 is no expected shift, so a value left unwritten fails even where the right answer is
        // 0.
        int x = 99, y = 99;
        EXPECT_EQ(art_frame_rotation_shift(art, r, &x, &y), 0);
        EXPECT_EQ(x, kShiftX[r]);
        EXPECT_EQ(y, kShiftY[r]);
        // Rotation 3 alone has its own frames; the other five must show rotation 0's through the
        // shared offset.
        const Frame* frames = r == 3 ? kRotation3 : kRotation0;
        for (int f = 0; f < 2; ++f) {
            const Frame& want = frames[f];
            EXPECT_EQ(art_frame_width(art, f, r), want.width);
            EXPECT_EQ(art_frame_height(art, f, r), want.height);
            int w = 0, h = 0;
            EXPECT_EQ(art_frame_size(art, f, r, &w, &h), 0);
            EXPECT_EQ(w, want.width);
            EXPECT_EQ(h, want.height);
            EXPECT_EQ(art_frame_offset(art, f, r, &x, &y), 0);
            EXPECT_EQ(x, want.x);
            EXPECT_EQ(y, want.y);
            const unsigned char* pixels = art_frame_data(art, f, r);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + want.pixels.size()), want.pixels);
            // None of the accessors above returns the stored pixel size, so it is read from the
            // frame's own header.
            ArtFrameHeader header;
            art_frm_get_frame(art_frame_ptr(art, f, r), &header);
            EXPECT_EQ(header.size, int(want.pixels.size()));
        }
    }
}

TEST_F(FrmTest, HandWrittenFileReadsWithSharedRotationsShowingRotation0) {
    ASSERT_EQ(art_frm_load("missing.frm", &art), kArtFrmCannotOpen);
    write_host_file("fixture.frm", kFixture);
    ASSERT_EQ(art_frm_load("fixture.frm", &art), 0);
    expect_fixture(art);
    ArtHeader header;
    // The header gives the stored values, without the accessors' substitutions.
    art_frm_get_header(art, &header);
    EXPECT_EQ(header.version, 4);
    EXPECT_EQ(header.fps, 0);
    EXPECT_EQ(header.data_size, 65);
    EXPECT_EQ(header.offsets[3], 34);

    // Also read at an odd address, the way the cache's heap places FRMs.
    ASSERT_EQ(read(kFixture, int(kFixture.size())), 0);
    expect_fixture(read_art());
}

TEST_F(FrmTest, AccessorsRefuseWhatTheFrmDoesNotHold) {
    write_host_file("fixture.frm", kFixture);
    ASSERT_EQ(art_frm_load("fixture.frm", &art), 0);
    struct Case {
        int frame;
        int rotation;
    } cases[] = {{2, 0}, {-1, 0}, {0, 6}, {0, -1}, {1, 7}};
    // With two frames and six rotations, frame 2 and rotation 6 are the first values past the end,
    // and -1 is the last before the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + " of rotation " + std::to_string(c.rotation));
        EXPECT_EQ(art_frame_width(art, c.frame, c.rotation), -1);
        EXPECT_EQ(art_frame_height(art, c.frame, c.rotation), -1);
        // Starting from 5 shows that a refused call writes zeros and does not merely leave the
        // outputs alone.
        int a = 5, b = 5;
        EXPECT_EQ(art_frame_size(art, c.frame, c.rotation, &a, &b), -1);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(art_frame_offset(art, c.frame, c.rotation, &a, &b), -1);
        EXPECT_EQ(art_frame_data(art, c.frame, c.rotation), nullptr);
        EXPECT_EQ(art_frame_ptr(art, c.frame, c.rotation), nullptr);
    }
    int x = 5, y = 5;
    for (int rotation : {-1, 6, 1000}) {
        EXPECT_EQ(art_frame_rotation_shift(art, rotation, &x, &y), -1);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    // Without art the rate is still 10, the same answer as for a stored 0, while the other numbers
    // become -1.
    EXPECT_EQ(art_frame_fps(nullptr), 10);
    EXPECT_EQ(art_frame_action_frame(nullptr), -1);
    EXPECT_EQ(art_frame_count(nullptr), -1);
    EXPECT_EQ(art_frame_width(nullptr, 0, 0), -1);
    EXPECT_EQ(art_frame_rotation_shift(nullptr, 0, &x, &y), -1);
    EXPECT_EQ(art_frame_data(nullptr, 0, 0), nullptr);
}

TEST_F(FrmTest, WritingGivesTheSameBytesBack) {
    write_host_file("fixture.frm", kFixture);
    ASSERT_EQ(art_frm_load("fixture.frm", &art), 0);
    // The copy can match only if the stored fps of 0 and the shared offsets of 0 are written as
    // they were read, not as the accessors present them.
    ASSERT_EQ(art_frm_write("copy.frm", art), 0);
    EXPECT_EQ(read_host_file(test_dir() + "/copy.frm"), kFixture);

    // The writer in tools/ makes the same file from a description.
    FrmDesc desc;
    desc.fps = 0;
    desc.action_frame = 1;
    for (int r = 0; r < 6; ++r) {
        desc.x_shift[r] = kShiftX[r];
        desc.y_shift[r] = kShiftY[r];
    }
    // Rotations 1, 2, 4 and 5 are left empty in the description, which the builder turns into
    // offset 0, shared with rotation 0.
    for (const Frame& f : kRotation0)
        desc.rotations[0].push_back({f.width, f.height, f.x, f.y, f.pixels});
    for (const Frame& f : kRotation3)
        desc.rotations[3].push_back({f.width, f.height, f.x, f.y, f.pixels});
    std::vector<uint8_t> built;
    ASSERT_TRUE(frmfile_build(desc, &built));
    EXPECT_EQ(built, kFixture);
}

TEST_F(FrmTest, MalformedFilesAreRefused) {
    // Overwrites bytes in place and keeps the file's length; at plus the number of bytes must stay
    // within the fixture's 127.
    auto with = [](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = kFixture;
        for (size_t i = 0; i < bytes.size(); ++i) out[at + i] = bytes[i];
        return out;
    };
    // Keeps the first length bytes, which must not exceed the fixture's size.
    auto cut = [](size_t length) {
        return std::vector<uint8_t>(kFixture.begin(), kFixture.begin() + long(length));
    };
    const int whole = int(kFixture.size());
    // Positions follow the layout: offsets start at 34, so rotation 3's is at 34 + 12; the data
    // size is at 58; the first frame starts at 62 with its pixel size 4 bytes in.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int length;  // of the buffer; -1 for the file's
        int result;
    } cases[] = {
        {"cut in the header", cut(40), -1, kArtFrmBadHeader},
        {"empty file", {}, -1, kArtFrmBadHeader},
        {"negative data size", with(58, {0xFF, 0xFF, 0xFF, 0xF0}), -1, kArtFrmBadHeader},
        {"buffer shorter than the header", kFixture, 61, kArtFrmBadHeader},
        {"cut in a frame header", cut(62 + 5), -1, kArtFrmBadFrame},
        {"cut in the pixels", cut(62 + 12 + 4), -1, kArtFrmBadFrame},
        {"cut in the last rotation", cut(size_t(whole - 1)), -1, kArtFrmBadFrame},
        {"file longer than the buffer", kFixture, whole - 1, kArtFrmBadFrame},
        {"negative offset", with(34 + 12, {0xFF, 0xFF, 0xFF, 0xF4}), -1, kArtFrmBadFrame},
        {"offset past the data", with(34 + 12, {0x00, 0x00, 0x03, 0xE8}), -1, kArtFrmBadFrame},
        {"offset into earlier frames", with(34 + 12, {0x00, 0x00, 0x00, 0x12}), -1,
         kArtFrmBadFrame},
        {"offset leaving a gap", with(34 + 12, {0x00, 0x00, 0x00, 0x23}), -1, kArtFrmBadFrame},
        {"rotation 0 not at the start", with(34, {0x00, 0x00, 0x00, 0x01}), -1, kArtFrmBadFrame},
        {"frames past the data size", with(58, {0x00, 0x00, 0x00, 0x28}), -1, kArtFrmBadFrame},
        {"pixel size above width x height", with(62 + 4, {0x00, 0x00, 0x00, 0x07}), -1,
         kArtFrmBadFrame},
        {"pixel size below width x height", with(62 + 4, {0x00, 0x00, 0x00, 0x05}), -1,
         kArtFrmBadFrame},
        {"negative pixel size", with(62 + 4, {0xFF, 0xFF, 0xFF, 0xFA}), -1, kArtFrmBadFrame},
        {"huge frame", with(62, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x01}), -1,
         kArtFrmBadFrame},
    };
    // Rotation 0's frames fill data bytes 0 to 33, so rotation 3 must start at 34: 0x12 is 18, the
    // start of an earlier frame, and 0x23 is 35, one byte too far. The huge frame's size field
    // equals 65535 x 65535 in 32 bits, so an unsigned product alone would match it.
    for (const Case& c : cases) {
        int length = c.length >= 0 ? c.length : int(c.bytes.size());
        EXPECT_EQ(read(c.bytes, length), c.result) << c.name;
    }
    // The null buffer is never reached, because opening the file fails first.
    EXPECT_EQ(art_frm_read("missing.frm", nullptr, 0), kArtFrmCannotOpen);

    // Room to spare after the frames is fine.
    std::vector<uint8_t> longer = with(58, {0x00, 0x00, 0x00, 0x50});
    longer.resize(62 + 0x50, 0);
    EXPECT_EQ(read(longer, int(longer.size())), 0);
}

TEST_F(FrmTest, WriteRefusesFramesOutsideTheirOwnDataSize) {
    write_host_file("fixture.frm", kFixture);
    ASSERT_EQ(art_frm_load("fixture.frm", &art), 0);
    EXPECT_EQ(art_frm_write("out.frm", nullptr), -1);
    EXPECT_EQ(art_frm_write("no such folder\\out.frm", art), -1);

    ArtHeader header;
    art_frm_get_header(art, &header);
    ArtHeader shorter = header;
    // One less than the 65 bytes the frames take, so rotation 3's last frame ends a byte outside.
    shorter.data_size = 64;
    art_frm_set_header(art, &shorter);
    EXPECT_EQ(art_frm_write("out.frm", art), -1);
    ArtHeader gap = header;
    // Offset 30 falls inside rotation 0's second frame, which covers bytes 18 to 33. The copy is
    // taken from the original header, so the data size is 65 again and the offset alone is at
    // fault.
    gap.offsets[3] = 30;
    art_frm_set_header(art, &gap);
    EXPECT_EQ(art_frm_write("out.frm", art), -1);
    // With the original header back the write succeeds, which shows that the refusals came from
    // the header and left the art usable.
    art_frm_set_header(art, &header);
    EXPECT_EQ(art_frm_write("out.frm", art), 0);
}

TEST_F(FrmTest, AllRotationsSharingRotation0StoreItsFramesOnce) {
    FrmDesc desc;
    desc.rotations[0] = {frmfile_solid_frame(5, 3, 9, -1, 2), frmfile_solid_frame(2, 7, 4)};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(frmfile_build(desc, &bytes));
    // The header, then 12 + 5 x 3 and 12 + 2 x 7 bytes: 115 in all, where storing the frames for
    // each rotation would take six times the frame data.
    ASSERT_EQ(bytes.size(), size_t(62 + 12 + 15 + 12 + 14));
    write_host_file("shared.frm", bytes);
    ASSERT_EQ(art_frm_load("shared.frm", &art), 0);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(art_frame_width(art, 1, r), 2);
        // The same pointer, not just equal pixels: the rotations share one copy in memory too.
        EXPECT_EQ(art_frame_data(art, 1, r), art_frame_data(art, 1, 0));
    }
    EXPECT_EQ(art_frame_fps(art), 10);
    ASSERT_EQ(art_frm_write("again.frm", art), 0);
    EXPECT_EQ(read_host_file(test_dir() + "/again.frm"), bytes);
}

}  // namespace
