#include "game/moviefx.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/palette.h"
#include "int/movie.h"
#include "plib/memory.h"

namespace {

enum { kFadeIn = 1, kFadeOut = 2 };

// More effects than any movie needs: the count comes from the file.
constexpr int kMaxEffects = 256;

struct MovieEffect {
    int32_t first_frame;
    int64_t last_frame;  // first frame + steps - 1, which the file may push past 32 bits
    int32_t steps;
    uint8_t fade_type;
    uint8_t red, green, blue;
    MovieEffect* next;
};

int g_initialised = 0;
unsigned char g_saved_palette[768];
int g_fade_active = 0;
MovieEffect* g_effects = nullptr;

bool same_ascii(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

void free_effects() {
    while (g_effects != nullptr) {
        MovieEffect* next = g_effects->next;
        internal_free(g_effects);
        g_effects = next;
    }
}

void stop_steps() {
    movieSetFrameCallback(nullptr);
    movieSetPaletteFunc(nullptr);
    free_effects();
    g_fade_active = 0;
    std::memset(g_saved_palette, 0, sizeof g_saved_palette);
}

// The effects of the loaded file, at the head of the list; the number stored.
int read_effects(Config* config) {
    int total = 0;
    if (config_get_int(config, "info", "total_effects", &total) == 0 || total <= 0) return 0;
    if (total > kMaxEffects) return 0;
    std::vector<int> frames(size_t(total), 0);
    int listed = total == 1 ? config_get_int(config, "info", "effect_frames", frames.data())
                            : config_get_int_list(config, "info", "effect_frames", frames.data(),
                                                  total);
    if (listed == 0) return 0;
    int stored = 0;
    for (int frame : frames) {
        std::string section = std::to_string(frame);
        char* type_text = nullptr;
        if (config_get_string(config, section.c_str(), "fade_type", &type_text) == 0) continue;
        uint8_t type = 0;
        if (same_ascii(type_text, "in")) {
            type = kFadeIn;
        } else if (same_ascii(type_text, "out")) {
            type = kFadeOut;
        } else {
            continue;
        }
        int colour[3] = {0, 0, 0};
        int steps = 0;
        if (config_get_int_list(config, section.c_str(), "fade_color", colour, 3) == 0) continue;
        if (config_get_int(config, section.c_str(), "fade_steps", &steps) == 0) continue;
        MovieEffect* effect = static_cast<MovieEffect*>(internal_malloc(sizeof(MovieEffect)));
        if (effect == nullptr) continue;
        effect->first_frame = frame;
        effect->last_frame = int64_t(frame) + steps - 1;
        effect->steps = steps;
        effect->fade_type = type;
        effect->red = uint8_t(colour[0]);
        effect->green = uint8_t(colour[1]);
        effect->blue = uint8_t(colour[2]);
        // The movie's first palette waits for the fade.
        if (frame <= 1) g_fade_active = 1;
        effect->next = g_effects;
        g_effects = effect;
        ++stored;
    }
    return stored;
}

}  // namespace

int moviefx_init() {
    if (g_initialised != 0) return -1;
    std::memset(g_saved_palette, 0, sizeof g_saved_palette);
    g_initialised = 1;
    return 0;
}

void moviefx_reset() {
    if (g_initialised != 0) stop_steps();
}

void moviefx_exit() {
    if (g_initialised == 0) return;
    stop_steps();
    g_initialised = 0;
}

int moviefx_start(const char* movie_path) {
    if (g_initialised == 0) return -1;
    stop_steps();
    if (movie_path == nullptr) return -1;
    Config config;
    if (config_init(&config) == 0) return -1;
    std::string name = movie_path;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".cfg";
    int result = -1;
    if (config_load(&config, name.c_str(), 1) != 0 && read_effects(&config) > 0) {
        movieSetFrameCallback(moviefx_on_frame);
        movieSetPaletteFunc(moviefx_on_palette);
        result = 0;
    }
    config_exit(&config);
    return result;
}

void moviefx_stop() {
    if (g_initialised != 0) stop_steps();
}

int moviefx_on_frame(int frame) {
    const MovieEffect* effect = g_effects;
    while (effect != nullptr && !(effect->first_frame <= frame && frame <= effect->last_frame)) {
        effect = effect->next;
    }
    if (effect == nullptr) {
        g_fade_active = 0;
        return 0;
    }
    // 64 bits: the steps and the colour come from the file. The frame lies in
    // the effect, so 1 <= k <= steps.
    int64_t k = int64_t(frame) - effect->first_frame + 1;
    int64_t steps = effect->steps;
    // k * d / steps for every distance d between two bytes (-255 .. 255), by
    // adding k at each d instead of dividing at each of the 768 entries; a
    // negative distance truncates to the negative of its size's part. The
    // parts lie in -255 .. 255, as k <= steps.
    int16_t parts[511];
    int16_t* part = parts + 255;
    const int64_t whole = k / steps;
    const int64_t rest = k % steps;
    int64_t quotient = 0;
    int64_t remainder = 0;
    for (int d = 0; d < 256; ++d) {
        part[d] = int16_t(quotient);
        part[-d] = int16_t(-quotient);
        quotient += whole;
        remainder += rest;
        if (remainder >= steps) {
            remainder -= steps;
            ++quotient;
        }
    }
    // Fading in moves from the colour c to the palette's byte s, out from s
    // to c: c - part[c - s] and s - part[s - c].
    const int red = effect->red, green = effect->green, blue = effect->blue;
    const unsigned char* saved = g_saved_palette;
    unsigned char shown[768];
    if (effect->fade_type == kFadeIn) {
        const int16_t *r = part + red, *g = part + green, *b = part + blue;
        for (int i = 0; i < 768; i += 3) {
            shown[i] = static_cast<unsigned char>(red - r[-saved[i]]);
            shown[i + 1] = static_cast<unsigned char>(green - g[-saved[i + 1]]);
            shown[i + 2] = static_cast<unsigned char>(blue - b[-saved[i + 2]]);
        }
    } else {
        const int16_t *r = part - red, *g = part - green, *b = part - blue;
        for (int i = 0; i < 768; i += 3) {
            shown[i] = static_cast<unsigned char>(saved[i] - r[saved[i]]);
            shown[i + 1] = static_cast<unsigned char>(saved[i + 1] - g[saved[i + 1]]);
            shown[i + 2] = static_cast<unsigned char>(saved[i + 2] - b[saved[i + 2]]);
        }
    }
    palette_set_to(shown);
    g_fade_active = 1;
    return 1;
}

void moviefx_on_palette(const unsigned char* rgb, int first, int last) {
    if (rgb == nullptr || last < first) return;
    // Only entries of the palette are kept.
    int from = first < 0 ? 0 : first;
    int to = last > 255 ? 255 : last;
    if (from <= to) {
        std::memcpy(g_saved_palette + from * 3, rgb + (from - first) * 3, size_t(to - from + 1) * 3);
    }
    if (g_fade_active == 0) palette_set_entries(rgb, first, last);
}
