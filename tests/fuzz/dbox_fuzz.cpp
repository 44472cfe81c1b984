// The game's dialog boxes on the headless window system with the box art:
// the input gives a message box (flags, title, lines, a second label, its
// place) and a load and a save dialog (their list of names and the save
// field's name), each followed by the keys and list clicks posted into its
// loop, one a poll. After each box no window of it is left, no art stays
// locked, and the names given back are terminated within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/dbox.h"
#include "game/gconfig.h"
#include "game/main.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "tests/fuzz/fuzz_ui.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"

namespace {

constexpr size_t kMaxEvents = 24;
constexpr int kGiveUpPolls = 4000;

std::string g_folder;
char g_start[kPlatMaxPath * 4];
int g_windows = 0;

// The codes a box's loop reads: its keys, its buttons (500 on), and the list
// click (502), which is posted with the pointer somewhere over the list.
const int kCodes[] = {'y', 'Y', 'n', 'N', 13, 27, 500, 501, 502, 503, 504, 505, 506, 327, 328, 335, 336,
                      8,   339, 'a', 'Z', '_', '.', '/', '*', ' ', '0', '9', 122, 123, 31, 255};

struct Event {
    int code;
    int x, y;
};

// What the feeder posts into the box that is up.
std::vector<Event> g_events;
size_t g_next = 0;
int g_polls = 0;

int windows() {
    int ids[64];
    return win_ids_top_down(ids, 64);
}

// Once a poll while a box is up: the next event, then, when they have run
// out, Esc and the scroll buttons' releases now and then, and at last the
// game's quitting, which every loop answers.
void feed() {
    if (windows() <= g_windows) return;
    ++g_polls;
    if (g_next < g_events.size()) {
        const Event& e = g_events[g_next++];
        mouse_set_position(e.x, e.y);
        input_post_event(e.code);
    } else if (g_polls % 16 == 0) {
        for (int code : {503, 505, 27}) input_post_event(code);
    }
    if (g_polls > kGiveUpPolls) game_loop_exit = 1;
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::string text(size_t most) {
        const size_t length = next() % (most + 1);
        std::string s;
        for (size_t i = 0; i < length && at < size; ++i) s.push_back(static_cast<char>(data[at++]));
        // A name or line ends at its first zero byte, as a C string does.
        return std::string(s.c_str());
    }
    void events(int left, int top) {
        g_events.clear();
        g_next = 0;
        g_polls = 0;
        const size_t count = next() % (kMaxEvents + 1);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t pick = next();
            g_events.push_back({kCodes[pick % std::size(kCodes)], left + next() % 300, top + next() % 260});
        }
    }
};

void write_box_art() {
    auto write = [](int index, int width, int height, uint8_t colour) {
        const std::string name = art_get_name(art_id(kArtTypeInterface, index, 0, 0, 0));
        const std::string file = name.substr(name.rfind('\\') + 1);
        if (frmfile_write_file(artlst_path(".", kArtTypeInterface, file), frmfile_single(frmfile_solid_frame(width, height, colour))) != 0) {
            std::abort();
        }
    };
    write(8, 15, 15, 40);
    write(9, 15, 15, 41);
    for (int index : {181, 182, 199, 200}) write(index, 16, 12, uint8_t(42 + index % 4));
    write(209, 100, 24, 62);
    write(217, 300, 140, 61);
    write(218, 240, 120, 60);
    write(224, 280, 220, 63);
    write(225, 280, 246, 64);
    art_flush();
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_start_ui_world("dbox fuzz");
    if (plat_chdir(g_folder.c_str()) != 0) return false;
    if (!world_start({}, nullptr, kWorldWithBar)) return false;
    write_box_art();
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    const char labels[] = "{100}{}{DONE}\n{101}{}{YES}\n{102}{}{NO}\n{103}{}{CANCEL}\n";
    if (plat_test_write_file("text/english/game/DBOX.MSG", labels, sizeof labels - 1) != 0) return false;
    // Each poll a millisecond: the file dialogs pace their polls by the clock.
    plat_test_step_clock(1);
    input_add_background_process(feed);
    g_windows = windows();
    return plat_chdir(g_start) == 0;
}

void after_box() {
    game_loop_exit = 0;
    input_flush_events();
    if (windows() != g_windows) std::abort();
    // Nothing stays locked: the art cache empties.
    if (art_flush() != 0) std::abort();
}

struct Names {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    void read(Input& in) {
        const size_t count = in.next() % 21;
        for (size_t i = 0; i < count; ++i) texts.push_back(in.text(20));
        for (std::string& t : texts) pointers.push_back(t.data());
    }
    char** data() { return pointers.empty() ? nullptr : pointers.data(); }
    int count() const { return static_cast<int>(pointers.size()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) std::abort();
    if (size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) std::abort();
    Input in{data, size};

    const int flags = in.next() & 0x3F;
    const std::string title = in.text(40);
    const bool titled = (in.next() & 1) != 0;
    std::vector<std::string> lines;
    const size_t count = in.next() % 26;
    for (size_t i = 0; i < count; ++i) lines.push_back(in.text(80));
    std::vector<const char*> pointers;
    for (const std::string& l : lines) pointers.push_back(l.c_str());
    const std::string second = in.text(12);
    const bool has_second = (in.next() & 1) != 0;
    const int x = in.next() * 3 - 100;
    const int y = in.next() * 2 - 50;
    in.events(x, y);
    const int answer = dialog_out(titled ? title.c_str() : nullptr, pointers.empty() ? nullptr : pointers.data(),
                                  static_cast<int>(pointers.size()), x, y, 215, has_second ? second.c_str() : nullptr,
                                  216, flags);
    if (answer < -1 || answer > 1) std::abort();
    after_box();

    Names names;
    names.read(in);
    const int load_x = in.next() % 400, load_y = in.next() % 300;
    in.events(load_x, load_y);
    char chosen[kFileDialogNameSize];
    std::memset(chosen, 'z', sizeof chosen);
    const int loaded = file_dialog_load(titled ? title.c_str() : nullptr, names.data(), chosen, names.count(), load_x,
                                        load_y);
    if (loaded == 0 && std::memchr(chosen, 0, sizeof chosen) == nullptr) std::abort();
    after_box();

    // The save field gives back at most 12 characters and the terminator.
    char field[64];
    std::snprintf(field, sizeof field, "%s", in.text(40).c_str());
    const int save_x = in.next() % 400, save_y = in.next() % 300;
    in.events(save_x, save_y);
    const int saved = file_dialog_save(nullptr, names.data(), field, names.count(), save_x, save_y);
    if (saved == 0 && std::memchr(field, 0, 13) == nullptr) std::abort();
    after_box();

    if (plat_chdir(g_start) != 0) std::abort();
    return 0;
}
