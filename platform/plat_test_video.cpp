// Test control of the Windows and DirectDraw stand-in: the switches that
// win32.cpp and ddraw.cpp consult, the call log and the message-box record.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/plat_test.h"

namespace {

struct MessageBoxRecord {
    std::string caption;
    std::string text;
    UINT style;
};

bool g_recording = false;
std::vector<std::string> g_calls;

std::vector<std::string> g_failing_libraries;
std::vector<std::string> g_failing_procs;
std::vector<std::string> g_failing_ddraw;

int g_version_result = 0;  // 0: the stand-in's own answer
DWORD g_version_platform = 0;
DWORD g_version_major = 0;
DWORD g_version_minor = 0;

bool g_module_path_set = false;
std::string g_module_path;
std::string g_mutex_namespace;

bool g_lose_surface = false;
bool g_restore_fails = false;
bool g_offer_565 = false;
int g_blt_still_drawing = 0;

bool g_capture_boxes = false;
std::vector<MessageBoxRecord> g_boxes;
int g_presents = 0;

struct KeptPicture {
    std::vector<uint32_t> colours;
    int width;
    int height;
};
size_t g_keep_limit = 0;
PlatTestPresentFunc g_present_watcher = nullptr;
std::vector<KeptPicture> g_kept;

// A 5- or 6-bit channel widened to 8 bits, as the display widens it.
uint32_t widen(uint32_t value, uint32_t mask) {
    // Must come first, as __builtin_ctz has no defined result for 0.
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    uint32_t v = (value & mask) >> shift;
    // The top bits are repeated at the bottom, so that full scale becomes 255: for 5 bits, 31
    // gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. Both shift counts stay non-negative only for
    // masks of 4 to 8 bits.
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

// Copies the picture out as 0xRRGGBB values, so that it no longer depends on the frame's pixels or
// palette. Source rows are stepped by the pitch, while the copy is packed with no gap between
// rows.
void keep(const PlatDisplayFrame& f) {
    KeptPicture k;
    k.width = f.width;
    k.height = f.height;
    k.colours.resize(size_t(f.width) * size_t(f.height));
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.pixels + size_t(y) * size_t(f.pitch);
        uint32_t* out = k.colours.data() + size_t(y) * size_t(f.width);
        for (int x = 0; x < f.width; ++x) {
            if (f.bits == 8) {
                out[x] = f.palette[row[x]] & 0xFFFFFF;
            } else {
                // Put together bytewise, low byte first, whatever the host's byte order: bytes
                // 0x00, 0xF8 give 0xF800, which under a red mask of 0xF800 ends as 0xFF0000.
                uint32_t p = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                out[x] = widen(p, f.red_mask) << 16 | widen(p, f.green_mask) << 8 |
                         widen(p, f.blue_mask);
            }
        }
    }
    g_kept.push_back(std::move(k));
}

bool same_folded(const std::string& a, const char* b) {
    size_t i = 0;
    for (; b[i] != 0; ++i) {
        if (i >= a.size()) return false;
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    // The loop ends with b, so a longer a is caught here: "ddraw.dll" does not match "ddraw".
    return i == a.size();
}

bool listed(const std::vector<std::string>& list, const char* name) {
    if (name == nullptr) return false;
    for (const std::string& s : list) {
        if (same_folded(s, name)) return true;
    }
    return false;
}

}  // namespace

bool plat_recording() { return g_recording; }

// Formats nothing while recording is off. An entry holds at most 511 characters; vsnprintf cuts
// off the rest.
void plat_record(const char* format, ...) {
    if (!g_recording) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    g_calls.emplace_back(buf);
}

bool plat_switch_library_fails(const char* name) { return listed(g_failing_libraries, name); }
bool plat_switch_proc_fails(const char* name) { return listed(g_failing_procs, name); }

int plat_switch_windows_version(DWORD* platform_id, DWORD* major, DWORD* minor) {
    if (g_version_result == 0) return 0;
    if (g_version_result < 0) return -1;
    *platform_id = g_version_platform;
    *major = g_version_major;
    *minor = g_version_minor;
    return 1;
}

// The separate flag keeps an empty path that was set apart from no path at all, which gives null.
const char* plat_switch_module_path() {
    return g_module_path_set ? g_module_path.c_str() : nullptr;
}

const char* plat_switch_mutex_namespace() { return g_mutex_namespace.c_str(); }

// Both flags are cleared together, so one arming loses the surface once and its restore setting
// cannot carry over to a later loss.
bool plat_switch_take_surface_loss(bool* restore_fails) {
    if (!g_lose_surface) return false;
    g_lose_surface = false;
    *restore_fails = g_restore_fails;
    g_restore_fails = false;
    return true;
}

// Unlike the library and procedure lists, a match is erased, so each arming fails a single call.
bool plat_switch_take_ddraw_failure(const char* operation) {
    for (size_t i = 0; i < g_failing_ddraw.size(); ++i) {
        if (same_folded(g_failing_ddraw[i], operation)) {
            g_failing_ddraw.erase(g_failing_ddraw.begin() + long(i));
            return true;
        }
    }
    return false;
}

bool plat_switch_offer_565() { return g_offer_565; }

bool plat_switch_take_blt_still_drawing() {
    if (g_blt_still_drawing <= 0) return false;
    --g_blt_still_drawing;
    return true;
}
bool plat_switch_capture_message_boxes() { return g_capture_boxes; }

void plat_switch_note_message_box(const char* caption, const char* text, UINT style) {
    g_boxes.push_back({caption != nullptr ? caption : "", text != nullptr ? text : "", style});
}

// Counts the present even without a frame. Pictures are kept from the first on until the limit is
// reached, so later ones do not push out earlier ones. The watcher gets only 8-bit frames, and the
// frame's own pointers with them.
void plat_switch_note_present(const PlatDisplayFrame* frame) {
    ++g_presents;
    if (frame != nullptr && g_kept.size() < g_keep_limit) keep(*frame);
    if (frame != nullptr && frame->bits == 8 && g_present_watcher != nullptr) {
        g_present_watcher(frame->pixels, frame->width, frame->height, frame->pitch, frame->palette);
    }
}

void plat_test_set_mutex_namespace(const char* name_space) {
    g_mutex_namespace = name_space != nullptr ? name_space : "";
}

int plat_test_mutex_held(const char* name) { return plat_mutex_file_held(name); }

void plat_test_fail_library(const char* name) {
    if (name == nullptr) {
        g_failing_libraries.clear();
    } else {
        g_failing_libraries.emplace_back(name);
    }
}

void plat_test_fail_proc(const char* name) {
    if (name == nullptr) {
        g_failing_procs.clear();
    } else {
        g_failing_procs.emplace_back(name);
    }
}

int plat_test_library_loads(const char* name) { return plat_display_library_loads(name); }

void plat_test_set_windows_version(int result, uint32_t platform_id, uint32_t major,
                                   uint32_t minor) {
    // A result of 0 is stored as -1, because 0 in the variable means that no version has been set.
    g_version_result = result != 0 ? 1 : -1;
    g_version_platform = platform_id;
    g_version_major = major;
    g_version_minor = minor;
}

void plat_test_set_module_path(const char* host_path) {
    g_module_path_set = host_path != nullptr;
    g_module_path = host_path != nullptr ? host_path : "";
}

void plat_test_lose_primary_surface(int restore_fails) {
    g_lose_surface = true;
    g_restore_fails = restore_fails != 0;
}

void plat_test_fail_ddraw(const char* operation) {
    if (operation == nullptr) {
        g_failing_ddraw.clear();
    } else {
        g_failing_ddraw.emplace_back(operation);
    }
}

void plat_test_offer_565(int on) { g_offer_565 = on != 0; }

void plat_test_lose_surface(DirectDrawSurface* surface) { plat_ddraw_lose_surface(surface); }
void plat_test_fail_surface_lock(DirectDrawSurface* surface) { plat_ddraw_fail_next_lock(surface); }
void plat_test_blt_still_drawing(int count) { g_blt_still_drawing = count > 0 ? count : 0; }
int plat_test_offscreen_surfaces() { return plat_ddraw_offscreen_count(); }

int plat_test_primary_surface(PlatTestSurface* out) { return plat_ddraw_primary_surface(out); }
int plat_test_primary_palette(uint8_t rgb[768]) { return plat_ddraw_primary_palette(rgb); }
int plat_test_present_count() { return g_presents; }
long plat_test_window_pixel(int x, int y) { return plat_display_window_pixel(x, y); }

// Pictures already kept count towards a new limit: with 5 kept, a limit of 3 keeps no more.
// Passing 0 empties the list for a fresh start.
void plat_test_keep_presents(int max_count) {
    g_keep_limit = max_count > 0 ? size_t(max_count) : 0;
    if (max_count <= 0) g_kept.clear();
}

void plat_test_watch_presents(PlatTestPresentFunc watcher) { g_present_watcher = watcher; }

int plat_test_kept_count() { return static_cast<int>(g_kept.size()); }

int plat_test_kept_present(int index, PlatTestPicture* out) {
    if (index < 0 || index >= plat_test_kept_count() || out == nullptr) return -1;
    const KeptPicture& k = g_kept[size_t(index)];
    // Points into the kept picture, not to a copy, so it holds only until the pictures are
    // cleared.
    out->colours = k.colours.data();
    out->width = k.width;
    out->height = k.height;
    return 0;
}

void plat_test_post_host_event(PlatTestEvent event) {
    plat_display_post_test_event(static_cast<int>(event));
}

void plat_test_capture_message_boxes(int on) { g_capture_boxes = on != 0; }
int plat_test_message_box_count() { return static_cast<int>(g_boxes.size()); }

// The text belongs to the record, and noting another box may move it, so copy it if it is needed
// for longer.
const char* plat_test_message_box_caption(int index) {
    if (index < 0 || index >= plat_test_message_box_count()) return nullptr;
    return g_boxes[size_t(index)].caption.c_str();
}

const char* plat_test_message_box_text(int index) {
    if (index < 0 || index >= plat_test_message_box_count()) return nullptr;
    return g_boxes[size_t(index)].text.c_str();
}

// 0 can also be a real style, so check the index against the count first.
unsigned plat_test_message_box_style(int index) {
    if (index < 0 || index >= plat_test_message_box_count()) return 0;
    return g_boxes[size_t(index)].style;
}

// Turning recording off leaves the log readable; only plat_test_clear_calls empties it.
void plat_test_record_calls(int on) { g_recording = on != 0; }
void plat_test_clear_calls() { g_calls.clear(); }
int plat_test_call_count() { return static_cast<int>(g_calls.size()); }

const char* plat_test_call(int index) {
    if (index < 0 || index >= plat_test_call_count()) return nullptr;
    return g_calls[size_t(index)].c_str();
}
