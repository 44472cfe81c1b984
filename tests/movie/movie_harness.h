// What the movie tests share: the library's hooks over a movie in memory, a
// display object for its surfaces, and logs of what the show-frame and
// palette functions were handed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "movie/movielib.h"
#include "platform/ddraw.h"
#include "platform/plat_test.h"
#include "tools/lib/mvewriter.h"

namespace movie_test {

struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

inline int read_memory(void* file, void* buffer, uint32_t count) {
    MemoryFile* f = static_cast<MemoryFile*>(file);
    if (f->bytes.size() - f->pos < count) return 0;
    std::memcpy(buffer, f->bytes.data() + f->pos, count);
    f->pos += count;
    return 1;
}

inline int g_live_blocks = 0;
inline int g_allocations = 0;

inline void* counted_alloc(size_t size) {
    ++g_live_blocks;
    ++g_allocations;
    return ::operator new(size);
}

inline void counted_free(void* block) {
    --g_live_blocks;
    ::operator delete(block);
}

struct ShowCall {
    int width, height, src_x, src_y, display_width, display_height, x, y;
    std::vector<uint8_t> pixels;  // the surface, width x height
};

inline std::vector<ShowCall> g_shows;
inline DirectDrawSurface* g_last_surface = nullptr;
// "palette FIRST COUNT black" or "... real", and "show" in call order.
inline std::vector<std::string> g_calls;
inline std::vector<uint8_t> g_last_palette;  // the whole palette of the last real call

inline std::vector<uint8_t> surface_pixels(DirectDrawSurface* surface) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof desc;
    std::vector<uint8_t> out;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch;
        out.insert(out.end(), row, row + desc.dwWidth * bytes);
    }
    surface->Unlock(nullptr);
    return out;
}

inline void log_show(DirectDrawSurface* surface, int width, int height, int src_x, int src_y,
                     int display_width, int display_height, int x, int y) {
    g_shows.push_back({width, height, src_x, src_y, display_width, display_height, x, y,
                       surface_pixels(surface)});
    g_last_surface = surface;
    g_calls.push_back("show");
}

inline void log_palette(const uint8_t* rgb, int first, int count) {
    bool black = true;
    for (int i = 0; i < 768; ++i) black = black && rgb[i] == 0;
    char line[64];
    std::snprintf(line, sizeof line, "palette %d %d %s", first, count, black ? "black" : "real");
    g_calls.push_back(line);
    if (!black) g_last_palette.assign(rgb, rgb + 768);
}

// A display object and the library set up as the game sets it up, with the
// hooks above; every test ends with nothing of the library left behind.
class MovieTest : public testing::Test {
 protected:
    DirectDraw* dd = nullptr;
    MemoryFile file;

    void SetUp() override {
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        SetMemoryFuncs(counted_alloc, counted_free);
        SetReadFunc(read_memory);
        SetSoundObject(nullptr);
        SetSoundVolume(0);
        SetDrawObject(dd);
        SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, 0);
        SetShowFrameFunc(log_show);
        SetPaletteFunc(log_palette);
        SetScaleMode(4);
        g_shows.clear();
        g_calls.clear();
        g_live_blocks = 0;
        g_allocations = 0;
    }

    void TearDown() override {
        ReleaseMovie();
        EXPECT_EQ(g_live_blocks, 0) << "the library's allocations are all freed";
        EXPECT_EQ(plat_test_offscreen_surfaces(), 0) << "no surface is left";
        SetDrawObject(nullptr);
        SetSoundObject(nullptr);
        if (dd != nullptr) {
            EXPECT_EQ(dd->Release(), 0u);
        }
    }

    int prep(const std::vector<uint8_t>& bytes, int x = 0, int y = 0, int track = 0) {
        file.bytes = bytes;
        file.pos = 0;
        return PrepMovie(&file, x, y, track);
    }

    // Steps until the result is not 0; the results of every step.
    std::vector<int> play(int limit = 1000) {
        std::vector<int> results;
        for (int i = 0; i < limit; ++i) {
            results.push_back(StepMovie());
            if (results.back() != 0) break;
        }
        return results;
    }
};

// A writer with a first chunk holding a video setup of w x h blocks.
inline MveWriter writer_with_video(uint16_t width_blocks, uint16_t height_blocks,
                                   uint16_t fields = 1) {
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_video_setup(&w, width_blocks, height_blocks, fields);
    mvewriter_end_chunk(&w);
    return w;
}

// The data of a coded-blocks record over an area, after its 14-byte header.
inline std::vector<uint8_t> coded_data(int x, int y, int w, int h, int flags,
                                       const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> d = {0, 0, 0, 0};
    for (int v : {x, y, w, h, flags}) {
        d.push_back(uint8_t(v));
        d.push_back(uint8_t(v >> 8));
    }
    d.insert(d.end(), stream.begin(), stream.end());
    return d;
}

// A frame of width x height whose pixels are value(x, y).
template <typename F>
std::vector<uint8_t> picture(int width, int height, F value) {
    std::vector<uint8_t> px;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) px.push_back(uint8_t(value(x, y)));
    }
    return px;
}

inline std::vector<uint8_t> finished(MveWriter* w) {
    mvewriter_end_movie(w);
    EXPECT_FALSE(w->failed) << w->error;
    return w->bytes;
}

}  // namespace movie_test
