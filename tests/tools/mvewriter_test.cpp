/*
 * Writes movies with the mvewriter functions and plays them through the movie library, so that the
 * pictures shown can be compared byte for byte with those expected. The expected pictures are
 * either built from 8 by 8 blocks or, for random copies and pixels, taken from the writer's own
 * model. Chunks are opened, filled and closed in order, and finished() then hands the bytes to
 * shown(). Decoding works on two picture buffers, so what a copying block gives depends on the
 * frames written just before it. A last test checks the text listing of a movie without playing
 * it.
 */
#include "tools/lib/mvewriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "movie/movielib.h"
#include "tests/movie/movie_harness.h"

namespace {

using namespace movie_test;

constexpr int kW = 64;  // 8 x 6 blocks
constexpr int kH = 48;

using Frame = std::vector<uint8_t>;

// The fixed seed gives the same blocks on every run, so a failure can be repeated. Adding or
// reordering draws changes all the blocks after them. below() needs n above zero, as it takes a
// remainder.
struct Rng {
    std::mt19937 engine{12345};
    int below(int n) { return int(engine() % uint32_t(n)); }
    // Colours that include the ends of the byte, where a form's colour order
    // has no room for a stand-in colour.
    uint8_t colour() {
        int pick = below(8);
        return pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(below(256));
    }
};

// A colour table of n colours (some possibly alike) and a pixel from it.
std::vector<uint8_t> palette_of(Rng& rng, int n) {
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i) p.push_back(rng.colour());
    if (rng.below(4) == 0) p.assign(size_t(n), p[0]);  // one colour only
    return p;
}

// A block that the form can give exactly: cell(r, c) picks a colour of the
// part of the block (r, c) lies in.
Frame block_for(MveBlockForm form, Rng& rng) {
    Frame b(64);
    // Paints the block cell by cell, each cell in one random colour from the palette of its part.
    // Cell sizes have to divide 8, and part_of has to give 0 to 3, as four palettes are made. With
    // 2 colours and 2 by 2 cells, a block has 16 cells in at most two colours.
    auto fill = [&](int colours, auto part_of, int cell_rows, int cell_columns) {
        std::vector<std::vector<uint8_t>> parts;
        for (int i = 0; i < 4; ++i) parts.push_back(palette_of(rng, colours));
        for (int r = 0; r < 8; r += cell_rows) {
            for (int c = 0; c < 8; c += cell_columns) {
                const std::vector<uint8_t>& p = parts[size_t(part_of(r, c))];
                uint8_t v = p[size_t(rng.below(colours))];
                for (int y = r; y < r + cell_rows; ++y) {
                    for (int x = c; x < c + cell_columns; ++x) b[size_t(y * 8 + x)] = v;
                }
            }
        }
    };
    auto whole = [](int, int) { return 0; };
    // Parts are numbered down first: top left 0, bottom left 1, top right 2, bottom right 3. The
    // number only picks a palette.
    auto quadrant = [](int r, int c) { return (r / 4) + 2 * (c / 4); };
    auto left_right = [](int, int c) { return c / 4; };
    auto top_bottom = [](int r, int) { return r / 4; };
    switch (form) {
        case kMveForm7Pixels:
            fill(2, whole, 1, 1);
            break;
        case kMveForm7Squares:
            fill(2, whole, 2, 2);
            break;
        case kMveForm8Quadrants:
            fill(2, quadrant, 1, 1);
            break;
        case kMveForm8LeftRight:
            fill(2, left_right, 1, 1);
            break;
        case kMveForm8TopBottom:
            fill(2, top_bottom, 1, 1);
            break;
        case kMveForm9Pixels:
            fill(4, whole, 1, 1);
            break;
        case kMveForm9Squares:
            fill(4, whole, 2, 2);
            break;
        case kMveForm9Wide:
            fill(4, whole, 1, 2);
            break;
        case kMveForm9Tall:
            fill(4, whole, 2, 1);
            break;
        case kMveForm10Quadrants:
            fill(4, quadrant, 1, 1);
            break;
        case kMveForm10LeftRight:
            fill(4, left_right, 1, 1);
            break;
        case kMveForm10TopBottom:
            fill(4, top_bottom, 1, 1);
            break;
        case kMveFormGrid:
            fill(256, whole, 2, 2);
            break;
        case kMveFormQuarters:
            fill(256, whole, 4, 4);
            break;
        case kMveFormFill:
            fill(1, whole, 8, 8);
            break;
        case kMveFormChecker: {
            uint8_t a = rng.colour(), c = rng.colour();
            for (int i = 0; i < 64; ++i) b[size_t(i)] = ((i / 8 + i % 8) & 1) != 0 ? c : a;
            break;
        }
        // Raw blocks come here: 64 pixels with no limit on their colours.
        default:
            fill(256, whole, 1, 1);
            break;
    }
    return b;
}

// bx and by count blocks, not pixels: block (1, 2) starts at pixel (2 * 8) * 64 + 8 = 1032. The
// frame has to be kW by kH already.
void put_block(Frame* f, int bx, int by, const Frame& b) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            (*f)[size_t((by * 8 + r) * kW + bx * 8 + c)] = b[size_t(r * 8 + c)];
    }
}

// Plays every frame of the movie; the pictures shown, in order.
class WriterRoundTrip : public MovieTest {
 protected:
    // Steps until StepMovie gives something other than 0, which has to be the -1 of the movie's
    // end. The limit of 100 steps keeps a movie that does not end from hanging the test.
    std::vector<Frame> shown(const std::vector<uint8_t>& movie) {
        std::vector<Frame> out;
        EXPECT_EQ(prep(movie), 0);
        for (int i = 0; i < 100; ++i) {
            // Emptied before each step, so that the first entry is this step's picture; a step
            // that shows nothing adds no frame.
            g_shows.clear();
            int r = StepMovie();
            if (r != 0) {
                EXPECT_EQ(r, -1);
                break;
            }
            if (!g_shows.empty()) out.push_back(g_shows[0].pixels);
        }
        return out;
    }
};

TEST_F(WriterRoundTrip, EveryForcedFormDecodesToItsFrame) {
    Rng rng;
    const MveBlockForm forms[] = {
        kMveForm7Pixels,    kMveForm7Squares,    kMveForm8Quadrants,  kMveForm8LeftRight,
        kMveForm8TopBottom, kMveForm9Pixels,     kMveForm9Squares,    kMveForm9Wide,
        kMveForm9Tall,      kMveForm10Quadrants, kMveForm10LeftRight, kMveForm10TopBottom,
        kMveFormRaw,        kMveFormGrid,        kMveFormQuarters,    kMveFormFill,
        kMveFormChecker,
    };
    MveWriter w = writer_with_video(kW / 8, kH / 8);
    std::vector<Frame> frames;
    for (MveBlockForm form : forms) {
        Frame f(kW * kH);
        for (int by = 0; by < kH / 8; ++by) {
            for (int bx = 0; bx < kW / 8; ++bx) put_block(&f, bx, by, block_for(form, rng));
        }
        mvewriter_begin_chunk(&w);
        // One form for each of the 8 x 6 = 48 blocks, so the writer cannot fall back on another
        // form for a block.
        mvewriter_coded_frame(&w, f, std::vector<MveBlockForm>(48, form));
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
        ASSERT_FALSE(w.failed) << "form " << int(form) << ": " << w.error;
        frames.push_back(f);
    }
    // The copies, each from frames the buffers hold: the one before last
    // (kept), the last (the other buffer, in place and moved), and the
    // frame being decoded (ahead and behind in the current buffer).
    Frame last = frames.back(), before_last = frames[frames.size() - 2];
    struct Copy {
        MveBlockForm form;
        Frame frame;
    };
    // Near moves the frame before it (the other buffer then), far the moved one.
    Frame moved(kW * kH), far(kW * kH), rows(kW * kH);
    // Pixel (0, 0) of moved comes from (5, 3) of before_last, and coordinates past an edge wrap
    // round to the other side.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            moved[size_t(y * kW + x)] = before_last[size_t(((y + 3) % kH) * kW + (x + 5) % kW)];
            // Every block row repeats its first block.
            rows[size_t(y * kW + x)] = last[size_t(y * kW + x % 8)];
        }
    }
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            far[size_t(y * kW + x)] = moved[size_t(((y + 20) % kH) * kW + (x + 33) % kW)];
        }
    }
    // The order matters, as each copy reads what the frames before it left. For Keep, the buffer
    // being written still holds before_last, from two frames back. Other then takes the frame just
    // shown, which is before_last again. Near takes that same picture moved by (5, 3), and Far
    // takes the moved one shifted by a further (33, 20).
    Copy copies[] = {
        {kMveFormKeep, before_last},
        {kMveFormOther, before_last},
        {kMveFormNear, moved},
        {kMveFormFar, far},
    };
    for (const Copy& c : copies) {
        std::vector<MveBlockForm> f(48, c.form);
        // Blocks whose sources would lie outside the buffer are written raw.
        if (c.form == kMveFormNear || c.form == kMveFormFar) {
            for (int by = 0; by < 6; ++by) {
                for (int bx = 0; bx < 8; ++bx) {
                    // The remainder applies to the offset alone, so the source position does not
                    // wrap and the test below sees it leave the frame. For Near, block column 7
                    // gives 56 + 5 + 8 = 69, past 64, and is raw; columns 0 to 6 of rows 0 to 4
                    // copy. For Far only columns 0 to 2 of rows 0 to 2 do. Raw blocks carry the
                    // wrapped pixels.
                    int sx = bx * 8 + (c.form == kMveFormNear ? 5 : 33) % kW;
                    int sy = by * 8 + (c.form == kMveFormNear ? 3 : 20) % kH;
                    if (sx + 8 > kW || sy + 8 > kH) f[size_t(by * 8 + bx)] = kMveFormRaw;
                }
            }
        }
        mvewriter_begin_chunk(&w);
        mvewriter_coded_frame(&w, c.frame, f);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
        ASSERT_FALSE(w.failed) << "form " << int(c.form) << ": " << w.error;
        frames.push_back(c.frame);
    }
    std::vector<MveBlockForm> behind(48, kMveFormBehind);
    // The first block of a row has no earlier block in its row to repeat, so it is written raw.
    // The other seven have the same pixels as the blocks to their left.
    for (int by = 0; by < 6; ++by) behind[size_t(by * 8)] = kMveFormRaw;
    mvewriter_begin_chunk(&w);
    mvewriter_coded_frame(&w, rows, behind);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);
    ASSERT_FALSE(w.failed) << w.error;
    frames.push_back(rows);

    std::vector<Frame> seen = shown(finished(&w));
    // Checked before the loop, which indexes both lists by the same number.
    ASSERT_EQ(seen.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(seen[i], frames[i]) << "frame " << i;
}

TEST_F(WriterRoundTrip, LosslessFramesComeBackExactly) {
    Rng rng;
    const MveBlockForm kinds[] = {kMveForm7Pixels,     kMveForm8Quadrants, kMveForm9Squares,
                                  kMveForm10TopBottom, kMveFormRaw,        kMveFormFill,
                                  kMveFormChecker,     kMveFormQuarters};
    std::vector<Frame> frames;
    Frame first(kW * kH);
    for (int by = 0; by < 6; ++by) {
        for (int bx = 0; bx < 8; ++bx)
            put_block(&first, bx, by, block_for(kinds[rng.below(8)], rng));
    }
    frames.push_back(first);
    // Moved a little and far, the same again, and each changed in places.
    for (int step = 0; step < 8; ++step) {
        // prev refers into frames, so it may be read only until the push_back at the end of the
        // step, which can move the elements.
        const Frame& prev = frames.back();
        Frame next(kW * kH);
        int dx = step % 2 == 0 ? 3 : 29, dy = step % 3 == 0 ? -2 : 17;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // A remainder keeps the sign of a negative number, hence the second one: for y = 0
                // and dy = -2, -2 + 48 gives row 46.
                int sx = ((x + dx) % kW + kW) % kW, sy = ((y + dy) % kH + kH) % kH;
                next[size_t(y * kW + x)] =
                    step % 4 == 3 ? prev[size_t(y * kW + x)] : prev[size_t(sy * kW + sx)];
            }
        }
        for (int k = 0; k < 5; ++k) {
            put_block(&next, rng.below(8), rng.below(6), block_for(kinds[rng.below(8)], rng));
        }
        frames.push_back(next);
    }
    frames.push_back(frames.back());  // a still frame: skip runs
    MveMovieDesc desc;
    desc.width_blocks = kW / 8;
    desc.height_blocks = kH / 8;
    for (const Frame& f : frames) desc.frames.push_back({f, 0, {}});
    std::vector<uint8_t> movie;
    MveMovieReport report;
    std::string error;
    // Here the whole movie is built from one description, and the report counts the block codes
    // used. Exact frames alone would not show that the copies were exercised, so the counts are
    // checked as well.
    ASSERT_EQ(mvewriter_build_movie(desc, &movie, &report, &error), 0) << error;
    std::vector<Frame> seen = shown(movie);
    ASSERT_EQ(seen.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(seen[i], frames[i]) << "frame " << i;
    // The frames reach the copies from both buffers and the skip runs.
    for (int code : {0, 1, 4, 5, 6}) EXPECT_GT(report.code_counts[code], 0u) << "code " << code;
}

TEST_F(WriterRoundTrip, FullMapAndSkipBitFramesMatchTheWritersModel) {
    Rng rng;
    for (int fields = 1; fields <= 2; ++fields) {
        const int height = 16 * fields;  // 4 x 2 blocks per field
        MveWriter w = writer_with_video(4, 2, uint16_t(fields));
        const size_t blocks = 8u * size_t(fields);
        auto random_frame = [&]() {
            Frame f;
            for (int i = 0; i < 32 * height; ++i) f.push_back(uint8_t(rng.below(256)));
            return f;
        };
        // Both buffers known first: raw blocks twice.
        for (int i = 0; i < 2; ++i) {
            mvewriter_begin_chunk(&w);
            mvewriter_full_map(&w, std::vector<uint16_t>(blocks, 0), random_frame(), true);
            mvewriter_show_frame(&w, 0, 0);
            mvewriter_end_chunk(&w);
        }
        std::vector<Frame> models;
        for (int i = 0; i < 2; ++i) {
            // Copies from either buffer at offsets that stay inside, some
            // overlapping their block within a row, and new pixels.
            std::vector<uint16_t> codes;
            // Codes go field by field, then by block row and column, the order in which the loops
            // push them.
            for (int field = 0; field < fields; ++field) {
                for (int by = 0; by < 2; ++by) {
                    for (int bx = 0; bx < 4; ++bx) {
                        long at = long(by * 8 * fields + field) * 32 + bx * 8;
                        long last = 7L * fields * 32 + 7;
                        int offset = 0;
                        uint16_t code = 0;
                        switch (rng.below(5)) {
                            case 1:
                                offset = -1 - rng.below(3);
                                break;
                            case 2:
                                offset = rng.below(3);
                                break;
                            case 3:
                                offset = rng.below(9) - 4;
                                break;
                            case 4:
                                offset = -8;
                                break;
                            default:
                                break;
                        }
                        bool other = rng.below(2) == 0 && offset != 0;
                        // Both ends of the source have to lie in the frame. The very first block
                        // at offset -8 would start before it, so it keeps code 0 and takes new
                        // pixels.
                        bool inside = at + offset >= 0 && at + offset + last < 32L * height;
                        if (inside && (offset != 0 || rng.below(2) == 0)) {
                            // The signed offset is added to a base that names the buffer: -8 gives
                            // 0x3FF8 in the current one and 0xBFF8 in the other.
                            code = uint16_t((other ? 0xC000 : 0x4000) + offset);
                        }
                        codes.push_back(code);
                    }
                }
            }
            mvewriter_begin_chunk(&w);
            if (i == 0) {
                mvewriter_full_map(&w, codes, random_frame(), i == 0);
                mvewriter_show_frame(&w, 0, 0);
            } else {
                // There is a bit for every block, but a code only for those whose bit is set, so
                // coded has to follow the order of the bits and is usually shorter than codes.
                std::vector<bool> bits;
                std::vector<uint16_t> coded;
                for (size_t b = 0; b < blocks; ++b) {
                    bits.push_back(rng.below(3) != 0);
                    if (bits.back()) coded.push_back(codes[b]);
                }
                mvewriter_skip_bits(&w, mvewriter_pack_skip_bits(bits), coded, random_frame(),
                                    true);
                mvewriter_end_chunk(&w);
                // Skip-bit chunks show nothing: the next one shows the picture.
                mvewriter_begin_chunk(&w);
                mvewriter_show_frame(&w, 0, 0);
            }
            mvewriter_end_chunk(&w);
            ASSERT_FALSE(w.failed) << w.error;
            Frame model;
            // Taken after each picture is coded, as the next one changes the writer's model.
            ASSERT_TRUE(mvewriter_current_frame(w, &model));
            models.push_back(model);
        }
        std::vector<Frame> seen = shown(finished(&w));
        // Two pictures fill the buffers, then come the full map and the skip bits, so the models
        // match entries 2 and 3.
        ASSERT_EQ(seen.size(), 4u) << fields << " fields";
        EXPECT_EQ(seen[2], models[0]) << fields << " fields, full map";
        EXPECT_EQ(seen[3], models[1]) << fields << " fields, skip bits";
        // The loop plays a second movie in the same test, so the first is released here.
        ReleaseMovie();
    }
}

TEST(WriterListing, NamesEveryChunkAndRecordAndWhatDoesNotFit) {
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w, 3);
    mvewriter_create_timer(&w, 66667, 1);
    mvewriter_end_chunk(&w);
    mvewriter_end_movie(&w);
    // The sizes can be added up by hand: a record takes 4 bytes besides its data, so the timer's 4
    // + 6 and the closing record's 4 make the 14 of chunk 0. Ending the movie adds chunk 1, whose
    // single empty record makes 4.
    EXPECT_EQ(mvewriter_list(w.bytes),
              "header size 26 version 0x0100 check 0x1133\n"
              "chunk 0: type 3, 14 bytes\n"
              "  record 2 v0, 6 bytes\n"
              "  record 1 v0, 0 bytes\n"
              "chunk 1: type 0, 4 bytes\n"
              "  record 0 v0, 0 bytes\n"
              "end\n");
    // Forty bytes are the file header's 26 and 14 more, too few for the first chunk's own header
    // and its 14 bytes of records.
    std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + 40);
    EXPECT_NE(mvewriter_list(cut).find("runs past the end of the file"), std::string::npos);
    EXPECT_EQ(mvewriter_list({1, 2, 3}), "not a movie: no file header\n");
}

}  // namespace
