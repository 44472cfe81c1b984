// The present path of SDL2 ports of 8-bit games, as the display's baseline in
// the benchmarks: a streaming texture in the host's native 32-bit format, a
// 256-entry palette look-up loop, then copy and present, in a hidden window
// of its own.
#include <SDL.h>

#include "platform/plat_test.h"

namespace {

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_width = 0;
int g_height = 0;

bool open_port(int width, int height) {
    if (g_texture != nullptr && width == g_width && height == g_height) return true;
    plat_test_port_close();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_window = SDL_CreateWindow("port", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (g_window != nullptr) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    if (g_renderer != nullptr) {
        g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    g_width = width;
    g_height = height;
    return g_texture != nullptr;
}

}  // namespace

int plat_test_port_present(const uint8_t* pixels, int width, int height, int pitch,
                           const uint32_t palette[256]) {
    if (pixels == nullptr || palette == nullptr || width <= 0 || height <= 0 ||
        !open_port(width, height)) {
        return -1;
    }
    void* out = nullptr;
    int out_pitch = 0;
    if (SDL_LockTexture(g_texture, nullptr, &out, &out_pitch) != 0) return -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = pixels + size_t(y) * size_t(pitch);
        uint32_t* d =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(y) * size_t(out_pitch));
        for (int x = 0; x < width; ++x) d[x] = palette[s[x]];
    }
    SDL_UnlockTexture(g_texture);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
    return 0;
}

void plat_test_port_close() {
    if (g_texture != nullptr) SDL_DestroyTexture(g_texture);
    if (g_renderer != nullptr) SDL_DestroyRenderer(g_renderer);
    if (g_window != nullptr) SDL_DestroyWindow(g_window);
    g_texture = nullptr;
    g_renderer = nullptr;
    g_window = nullptr;
}
