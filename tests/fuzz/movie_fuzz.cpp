// Prepares and steps arbitrary bytes as a movie, read from memory, with a
// display object and a sound object, on a clock that moves on with every read
// so that the frame timer's waits end. Steps are capped: a movie of many empty
// chunks is legal, just long.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "movie/movielib.h"
#include "movie/mvefile.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/plat_test.h"

namespace {

constexpr int kMaxSteps = 200;
// Sound buffers of up to 256 MiB are legal; filling them is all a run of
// such an input would measure.
constexpr uint64_t kMaxSoundBuffer = 1 << 20;

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int read_input(void* file, void* buffer, uint32_t count) {
    Input* in = static_cast<Input*>(file);
    if (in->size - in->pos < count) return 0;
    std::memcpy(buffer, in->data + in->pos, count);
    in->pos += count;
    return 1;
}

void* allocate(size_t size) { return std::malloc(size); }
void release(void* block) { std::free(block); }

// Reads every pixel of the part it is told to show, so that a show outside
// the surface is caught.
void show(DirectDrawSurface* surface, int width, int height, int src_x, int src_y,
          int display_width, int display_height, int, int) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof desc;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
    if (DWORD(width) != desc.dwWidth || DWORD(height) != desc.dwHeight) __builtin_trap();
    int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    volatile uint8_t sum = 0;
    for (int y = src_y; y < src_y + display_height && y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch;
        for (int x = src_x * bytes; x < (src_x + display_width) * bytes && x < width * bytes; ++x) {
            sum = uint8_t(sum + row[x]);
        }
    }
    surface->Unlock(nullptr);
}

void palette(const uint8_t* rgb, int first, int count) {
    if (first < 0 || count < 0 || first + count > 256) __builtin_trap();
    volatile uint8_t sum = 0;
    for (int i = 3 * first; i < 3 * (first + count); ++i) sum = uint8_t(sum + rgb[i]);
}

// Whether a sound setup record of the input asks for a buffer beyond
// kMaxSoundBuffer; such inputs play without a sound object.
bool asks_for_a_big_buffer(const uint8_t* data, size_t size) {
    for (size_t at = kMveFileHeaderSize; size - at >= kMveChunkHeaderSize && at < size;) {
        MveChunkHeader chunk = mvefile_chunk_header(data + at);
        size_t body = at + kMveChunkHeaderSize;
        uint32_t length = uint32_t(std::min<size_t>(chunk.length, size - body));
        MveRecord record;
        for (uint32_t pos = 0; mvefile_next_record(data + body, length, &pos, &record) == 0;) {
            MveSoundSetupRecord setup;
            if (record.type == kMveSoundSetup && mvefile_sound_setup(record, &setup) == 0 &&
                uint64_t(setup.min_length) * 3 / 2 > kMaxSoundBuffer) {
                return true;
            }
        }
        at = body + chunk.length;
    }
    return false;
}

DirectDraw* g_dd = nullptr;
DirectSound* g_ds = nullptr;

// Before the stand-in's own tables go, so that its sound thread finds no
// device left.
void tear_down() {
    ReleaseMovie();
    SetSoundObject(nullptr);
    SetDrawObject(nullptr);
    if (g_ds != nullptr) g_ds->Release();
    if (g_dd != nullptr) g_dd->Release();
    g_ds = nullptr;
    g_dd = nullptr;
}

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

bool set_up() {
    plat_test_use_headless_drivers();
    // No host device: the stand-in then only moves its buffers on instead of
    // mixing the minutes a long frame timer lets pass.
    plat_test_set_env("SDL_AUDIODRIVER", "no-such-driver");
    plat_test_set_clock(1000);
    plat_test_step_clock(20);
    if (DirectDrawCreate(nullptr, &g_dd, nullptr) != DD_OK) __builtin_trap();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = "Movie Fuzz";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "Movie Fuzz", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    if (DirectSoundCreate(nullptr, &g_ds, nullptr) != DS_OK ||
        g_ds->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK) {
        __builtin_trap();
    }
    std::atexit(tear_down);
    SetMemoryFuncs(allocate, release);
    SetReadFunc(read_input);
    SetDrawObject(g_dd);
    SetSoundObject(g_ds);
    SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, 0);
    SetShowFrameFunc(show);
    SetPaletteFunc(palette);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    Input in{data, size, 0};
    SetSoundObject(size >= kMveFileHeaderSize && asks_for_a_big_buffer(data, size) ? nullptr
                                                                                   : g_ds);
    // The last bytes pick the scale mode, a centred picture and the track.
    SetScaleMode(size > 0 && (data[size - 1] & 1) != 0 ? 3 : 4);
    int x = size > 0 && (data[size - 1] & 2) != 0 ? -1 : 0;
    if (PrepMovie(&in, x, x, size > 1 ? data[size - 2] : 0) == 0) {
        for (int step = 0; step < kMaxSteps; ++step) {
            int result = StepMovie();
            if (result != 0) break;
        }
    }
    ReleaseMovie();
    if (plat_test_offscreen_surfaces() != 0 || plat_test_sound_buffer_count() != 0)
        __builtin_trap();
    return 0;
}
