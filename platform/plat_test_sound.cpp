// Test control of the DirectSound stand-in and the multimedia timers: the
// failures that dsound.cpp and win32.cpp consult, the device caps, and the
// read-backs of the mix and the buffers.
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound.h"
#include "platform/plat_internal.h"
#include "platform/plat_test.h"

namespace {

// Keeps a list of armed failures and one set of capability flags, which tests fill and the sound
// code asks for. A failure is armed by name together with the result to hand back, and the first
// question that matches takes it off the list, so a name armed twice fails two calls. List and
// flags are touched only under the one lock. The capture, format, buffer and object functions keep
// no state here and pass straight on.
struct Failure {
    std::string name;
    HRESULT result;
};

// Sound calls come from the game's thread, the timers' thread and the host's
// audio thread.
std::mutex g_lock;
std::vector<Failure> g_failures;
DWORD g_caps = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
               DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO |
               DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;

bool same_folded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// An entry matches with or without its kind: asked for kind "buffer" and operation "Lock", both
// "lock" and "Buffer:LOCK" are taken. The oldest match wins, and *result is written only when true
// is returned.
bool plat_switch_take_sound_failure(const char* kind, const char* operation, HRESULT* result) {
    std::lock_guard<std::mutex> held(g_lock);
    std::string plain = operation;
    std::string qualified = std::string(kind) + ":" + operation;
    for (size_t i = 0; i < g_failures.size(); ++i) {
        if (same_folded(g_failures[i].name, plain) ||
            same_folded(g_failures[i].name, qualified)) {
            *result = g_failures[i].result;
            g_failures.erase(g_failures.begin() + long(i));
            return true;
        }
    }
    return false;
}

DWORD plat_switch_sound_caps() {
    std::lock_guard<std::mutex> held(g_lock);
    return g_caps;
}

void plat_test_fail_dsound(const char* operation, int32_t result) {
    std::lock_guard<std::mutex> held(g_lock);
    if (operation == nullptr) {
        g_failures.clear();
    } else {
        g_failures.push_back({operation, result});
    }
}

void plat_test_lose_sound_buffers(int restore_fails) { plat_dsound_lose_buffers(restore_fails != 0); }

// Replaces the whole set and adds nothing to it, so flags left out are no longer reported.
void plat_test_set_sound_caps(uint32_t flags) {
    std::lock_guard<std::mutex> held(g_lock);
    g_caps = flags;
}

void plat_test_capture_sound(int on) { plat_dsound_capture(on != 0); }
size_t plat_test_sound_capture(const uint8_t** bytes) { return plat_dsound_captured(bytes); }

void plat_test_sound_format(int* rate, int* bits, int* channels) {
    plat_dsound_mix_format(rate, bits, channels);
}

int plat_test_sound_buffer_count() { return plat_dsound_buffer_count(); }
int plat_test_sound_buffer(int index, PlatTestSoundBuffer* out) {
    return plat_dsound_buffer(index, out);
}
int plat_test_sound_objects() { return plat_dsound_live_objects(); }
