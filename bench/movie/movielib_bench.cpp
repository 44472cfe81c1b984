// Playing a 640 x 480, 15 frames a second, 10-second movie through StepMovie
// (no timer record, a show function that does nothing) against a memcpy of
// each of its 307,200-byte frames. The movie has the code mix of a real one:
// most blocks kept, taken from the other buffer or moved a little, a tenth
// painted from patterns or raw, and a scene change every 50 frames. Prints
// the multiple of real time and the ratio to the memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "movie/movielib.h"
#include "platform/ddraw.h"
#include "platform/plat_test.h"
#include "tools/lib/mvewriter.h"

namespace {

// Builds one synthetic movie in memory from a fixed-seed generator, keeping each raw frame beside
// the coded bytes, and times two ways of getting through it. movie() holds the single copy that
// the benchmarks and the code-mix print share; main asks for the mix first, so the costly build is
// over before timing starts. The step benchmark hands the player its memory, read, display and
// show hooks, then prepares, steps and releases the movie once per iteration. The reporter keeps
// the times until the run ends and turns them into ratios.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBlocksWide = kWidth / 8;
constexpr int kBlocksHigh = kHeight / 8;
constexpr int kFrames = 150;
constexpr double kSeconds = kFrames / 15.0;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight;

// A linear congruential generator with a constant seed, so each run builds the same movie. The low
// eight bits of the state are dropped because they repeat with short periods.
struct Random {
    uint32_t seed = 2024;
    uint32_t next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    // n must be above zero, since it is the divisor; results run from 0 to n - 1.
    int below(int n) { return int(next() % uint32_t(n)); }
};

// Pattern blocks of a few colours, as painted scenery looks.
MveBlockForm paint(Random& r, uint8_t* block, bool rich) {
    static const MveBlockForm kCheap[] = {kMveFormFill, kMveFormChecker, kMveFormQuarters,
                                          kMveForm7Squares, kMveForm9Squares};
    static const MveBlockForm kRich[] = {kMveForm7Pixels,     kMveForm8Quadrants, kMveForm9Pixels,
                                         kMveForm10LeftRight, kMveFormGrid,       kMveFormRaw};
    // The bounds 6 and 5 are the lengths of the two tables and must change with them.
    MveBlockForm form = rich ? kRich[r.below(6)] : kCheap[r.below(5)];
    uint8_t colours[4] = {uint8_t(r.next()), uint8_t(r.next()), uint8_t(r.next()),
                          uint8_t(r.next())};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t v;
            switch (form) {
                case kMveFormFill:
                    v = colours[0];
                    break;
                case kMveFormChecker:
                    v = colours[(x + y) & 1];
                    break;
                case kMveFormQuarters:
                    v = colours[(y / 4) * 2 + x / 4];
                    break;
                case kMveForm7Squares:
                    // The colour is constant over each 2x2 square. At x = 4, y = 0 the terms are 2
                    // ^ 0 ^ 1 = 3, whose low bit picks colours[1].
                    v = colours[((x / 2) ^ (y / 2) ^ (x / 4)) & 1];
                    break;
                case kMveForm9Squares:
                    v = colours[(x / 2 + y / 2 * 3) & 3];
                    break;
                case kMveForm7Pixels:
                    v = colours[(x * y + x) % 3 == 0 ? 1 : 0];
                    break;
                case kMveForm8Quadrants:
                    // The upper half is a checker of colours 0 and 1, the lower half one of
                    // colours 2 and 3.
                    v = colours[(y / 4) * 2 + ((x + y) & 1)];
                    break;
                case kMveForm9Pixels:
                    v = colours[(x * 3 + y * 5) & 3];
                    break;
                case kMveForm10LeftRight:
                    // The right half uses the left half's four colours raised by 16, wrapping past
                    // 255, so the halves differ.
                    v = uint8_t(colours[(x + y) & 3] + (x / 4) * 16);
                    break;
                case kMveFormGrid:
                    v = uint8_t(r.next());
                    break;
                default:
                    v = uint8_t(r.next() | 1);
                    break;
            }
            // Every pixel of a 2x2 cell takes the value of its top left one, which the row order
            // has already written: x = 5, y = 3 reads index 2 * 8 + 4 = 20.
            if (form == kMveFormGrid && (x % 2 != 0 || y % 2 != 0))
                v = block[(y & ~1) * 8 + (x & ~1)];
            block[y * 8 + x] = v;
        }
    }
    return form;
}

struct Movie {
    std::vector<uint8_t> bytes;
    uint32_t codes[16] = {};
    std::vector<std::vector<uint8_t>> frames;  // for the memcpy
};

// Builds each frame in the order the player decodes it, from what the two
// buffers hold: the frame before last (kept, or copied from the part still
// to come), the last frame (in place or moved), the blocks already decoded
// (behind), or new paint.
Movie build_movie() {
    // The movie opens with a chunk of its own for the video setup and the palette, ahead of the
    // first frame's chunk.
    Movie m;
    Random r;
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_video_setup(&w, kBlocksWide, kBlocksHigh);
    std::vector<uint8_t> palette;
    // 256 colours of three components, each from 0 to 63.
    for (int i = 0; i < 768; ++i) palette.push_back(uint8_t(r.below(64)));
    mvewriter_palette(&w, 0, palette);
    mvewriter_end_chunk(&w);
    for (int f = 0; f < kFrames; ++f) {
        // Copies of the writer's two buffers as they stand before this frame is coded; the block
        // sources below read from these.
        const std::vector<int16_t> last = w.current, before = w.other;
        // Two frames in a row, such as 50 and 51, because the player alternates between two
        // buffers. At the start this also means that neither buffer is read as a source before it
        // has been painted.
        bool scene = f % 50 < 2;  // both buffers painted anew
        std::vector<uint8_t> frame(kFrameBytes);
        std::vector<MveBlockForm> forms;
        auto copy = [&](int bx, int by, auto source, int sx, int sy) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    frame[size_t((by * 8 + y) * kWidth + bx * 8 + x)] =
                        uint8_t(source(sx + x, sy + y));
                }
            }
        };
        auto from_last = [&](int x, int y) { return last[size_t(y * kWidth + x)]; };
        auto from_before = [&](int x, int y) { return before[size_t(y * kWidth + x)]; };
        auto from_frame = [&](int x, int y) { return frame[size_t(y * kWidth + x)]; };
        for (int by = 0; by < kBlocksHigh; ++by) {
            for (int bx = 0; bx < kBlocksWide; ++bx) {
                int x = bx * 8, y = by * 8;
                // 100 fails every test below, so each block of a scene frame goes to paint.
                int pick = scene ? 100 : r.below(100);
                // Offsets from -8 to 7 in each direction.
                int dx = r.below(16) - 8, dy = r.below(16) - 8;
                // The whole 8x8 source must lie in the frame, or from_last would index outside its
                // buffer. At x = 632 an offset of 1 ends at 641, past 640, and the block is taken
                // in place instead.
                bool near_inside =
                    x + dx >= 0 && x + dx + 8 <= kWidth && y + dy >= 0 && y + dy + 8 <= kHeight;
                if (pick < 45) {
                    copy(bx, by, from_before, x, y);
                    forms.push_back(kMveFormKeep);
                } else if (pick < 65 || (pick < 85 && !near_inside)) {
                    copy(bx, by, from_last, x, y);
                    forms.push_back(kMveFormOther);
                } else if (pick < 85) {
                    copy(bx, by, from_last, x + dx, y + dy);
                    forms.push_back(kMveFormNear);
                } else if (pick < 88 && bx + 1 < kBlocksWide) {
                    // The right neighbour comes from the frame before last, as that part of the
                    // buffer is not yet overwritten when this block is decoded. The last column
                    // has no such neighbour and falls through to the next case.
                    copy(bx, by, from_before, x + 8, y);
                    forms.push_back(kMveFormAhead);
                } else if (pick < 90 && bx > 0) {
                    // The left neighbour is read from the frame being built, so blocks must be
                    // visited left to right. The first column falls through to paint.
                    copy(bx, by, from_frame, x - 8, y);
                    forms.push_back(kMveFormBehind);
                } else {
                    uint8_t block[64];
                    // Scene frames take the cheap forms, and the few painted blocks of other
                    // frames the rich ones.
                    MveBlockForm form = paint(r, block, !scene);
                    copy(
                        bx, by, [&](int px, int py) { return block[(py - y) * 8 + px - x]; }, x, y);
                    forms.push_back(form);
                }
            }
        }
        mvewriter_begin_chunk(&w);
        // forms holds 80 * 60 = 4,800 entries, one per block in row order, and each must describe
        // the pixels put in frame for that block.
        mvewriter_coded_frame(&w, frame, forms);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
        m.frames.push_back(frame);
    }
    mvewriter_end_movie(&w);
    // The writer's failure flag is looked at once, after the last chunk; a broken movie ends the
    // program, as there would be nothing to time.
    if (w.failed) {
        std::fprintf(stderr, "movielib_bench: %s\n", w.error.c_str());
        std::exit(1);
    }
    m.bytes = std::move(w.bytes);
    std::memcpy(m.codes, w.code_counts, sizeof m.codes);
    return m;
}

Movie& movie() {
    static Movie m = build_movie();
    return m;
}

// A read position over bytes it does not own; the vector must outlive it.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

// Gives all of count or nothing: a short remainder returns 0 and leaves pos alone. pos therefore
// never passes the size, and the unsigned subtraction cannot wrap.
int read_memory(void* file, void* buffer, uint32_t count) {
    MemoryFile* f = static_cast<MemoryFile*>(file);
    if (f->bytes->size() - f->pos < count) return 0;
    std::memcpy(buffer, f->bytes->data() + f->pos, count);
    f->pos += count;
    return 1;
}

void* allocate(size_t size) { return std::malloc(size); }
void release(void* block) { std::free(block); }
void show_nothing(DirectDrawSurface*, int, int, int, int, int, int, int, int) {}

void BM_MemcpyFrames(benchmark::State& state) {
    Movie& m = movie();
    std::vector<uint8_t> screen(kFrameBytes);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : m.frames) {
            std::memcpy(screen.data(), frame.data(), kFrameBytes);
            benchmark::DoNotOptimize(screen.data());
            // Makes the compiler treat the copied bytes as used, so that it cannot drop the
            // copies.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * int64_t(kFrameBytes));
}

void BM_StepMovie(benchmark::State& state) {
    Movie& m = movie();
    DirectDraw* dd = nullptr;
    if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) {
        state.SkipWithError("no display object");
        return;
    }
    SetMemoryFuncs(allocate, release);
    SetReadFunc(read_memory);
    SetDrawObject(dd);
    SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, 0);
    SetShowFrameFunc(show_nothing);
    SetPaletteFunc(nullptr);
    int frames = 0;
    for (auto _ : state) {
        // A new position for each iteration, so that every pass plays from the first byte.
        // Preparing and releasing the movie count in the measured time.
        MemoryFile file{&m.bytes, 0};
        if (PrepMovie(&file, 0, 0, 0) != 0) {
            state.SkipWithError("the movie does not prepare");
            break;
        }
        // Zero means that a step was made and more may follow, -1 is the movie's normal end, and
        // other values count as failures.
        int result;
        while ((result = StepMovie()) == 0) ++frames;
        if (result != -1) {
            state.SkipWithError("the movie does not play to its end");
            break;
        }
        ReleaseMovie();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // A break above skips the release inside the loop, so this one covers those exits.
    ReleaseMovie();
    // The player lets go of the display object before it is released.
    SetDrawObject(nullptr);
    dd->Release();
}

BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepMovie)->Unit(benchmark::kMillisecond);

class RatioReporter : public TimesReporter {
 public:
    // Prints nothing unless both benchmarks have a time, as when a filter leaves one out. A step
    // time of 0.25 s for the 10-second movie prints as 40.0 times real time.
    void print_ratios() const {
        double step = seconds("BM_StepMovie");
        double copy = seconds("BM_MemcpyFrames");
        if (step <= 0 || copy <= 0) return;
        std::printf("\nthe %.0f-second movie plays at %.1f times real time (target: 20);\n",
                    kSeconds, kSeconds / step);
        std::printf("stepping takes %.1f times a memcpy of every frame\n", step / copy);
    }
};

void print_code_mix() {
    const Movie& m = movie();
    uint32_t total = 0;
    for (uint32_t n : m.codes) total += n;
    std::printf("%zu bytes; map entries by code:", m.bytes.size());
    for (int code = 0; code < 16; ++code) {
        // The test for a zero total keeps the share from being a division by zero.
        std::printf(" %d:%.1f%%", code, total != 0 ? 100.0 * m.codes[code] / total : 0.0);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    print_code_mix();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
