#include "game/envhooks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/main.h"
#include "game/mainmenu.h"
#include "game/roll.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/vcr.h"

namespace {

constexpr char kExitAfterVariable[] = "DUNMARL2_EXIT_AFTER_MS";
constexpr int kRefusedStatus = 2;
// Where a recorded or played-back session's dice start.
constexpr uint32_t kSessionDiceSeed = 0x5EED;
// Where a playback's own clock starts: as a machine's would, a while after
// its start-up.
constexpr uint32_t kPlaybackClockStart = 1000000;

// The limit in milliseconds, 0 for none (unset or 0); false when the value is
// not a whole number of 0 or more that the millisecond clock can count to.
bool exit_after_ms(unsigned int* ms) {
    *ms = 0;
    const char* v = std::getenv(kExitAfterVariable);
    if (v == nullptr) return true;
    if (*v == 0) return false;
    uint64_t value = 0;
    for (const char* c = v; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > 0xFFFFFFFFu) return false;
    }
    *ms = static_cast<unsigned int>(value);
    return true;
}

// DUNMARL2_MENU_IDLE_MINUTES: the main menu's idle time before it plays a
// demo, in whole minutes from 1 to what the millisecond count holds; false
// when set to anything else.
constexpr char kMenuIdleVariable[] = "DUNMARL2_MENU_IDLE_MINUTES";
constexpr uint64_t kMenuIdleMaxMinutes = 0xFFFFFFFFu / 60000u;

bool menu_idle_minutes(int* minutes) {
    *minutes = 0;
    const char* v = std::getenv(kMenuIdleVariable);
    if (v == nullptr) return true;
    if (*v == 0) return false;
    uint64_t value = 0;
    for (const char* c = v; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > kMenuIdleMaxMinutes) return false;
    }
    if (value == 0) return false;
    *minutes = static_cast<int>(value);
    return true;
}

// Polls count from the one that starts the session: in a recording the
// first after it began, in a playback the one after the poll that played
// its start, so that equal numbers in a recording's log and its playback's
// show equal moments.
struct Session {
    bool recording = false;
    bool playing = false;
    bool ended = false;
    bool started = false;
    PlatFile* log = nullptr;
    PlatFile* sound_log = nullptr;
    PlatFile* display_log = nullptr;
    int polls = 0;
    unsigned int limit = 0;
    unsigned int start = 0;
};
Session session;

int hash_screen(int width, int height, unsigned char* pixels, unsigned char*) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        hash = (hash ^ pixels[i]) * 16777619u;
    }
    const int number = session.playing ? session.polls - 1 : session.polls;
    if (number >= 1) {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "%d %08x\n", number, unsigned(hash));
        plat_fwrite(line, 1, size_t(length), session.log);
        // Read while the run goes on, by whoever watches it.
        plat_fflush(session.log);
    }
    return 0;
}

// The screen as it stands when the poll begins, cursor included; the
// screen-dump writer is lent for the moment and given back, so that the
// player's own screenshot key keeps writing pictures.
void log_screen() {
    ++session.polls;
    const int key = input_get_screenshot_key();
    const InputScreenshotFunc writer = input_get_screenshot_writer();
    input_set_screenshot_key(key, hash_screen);
    input_take_screenshot(0);
    input_set_screenshot_key(key, writer);
}

// One line a buffer that starts playing, numbered by the poll it starts
// in, as the screen log numbers its pictures.
void log_sound(uint32_t bytes, int channels, int rate, int looping) {
    if (session.sound_log == nullptr) return;
    const int number = session.playing ? session.polls - 1 : session.polls;
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%d %u %d %d %d\n", number, unsigned(bytes), channels, rate, looping);
    plat_fwrite(line, 1, size_t(length), session.sound_log);
    plat_fflush(session.sound_log);
}

// One line a picture the display presents, numbered by the poll it comes
// in: hashes of its pixels and of the colours they are shown through, so
// that a fade's steps (one picture in changing colours) can be told and
// compared.
void log_present(const uint8_t* pixels, int width, int height, int pitch, const uint32_t* colours) {
    if (session.display_log == nullptr) return;
    uint32_t picture = 2166136261u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture = (picture ^ pixels[size_t(y) * size_t(pitch) + size_t(x)]) * 16777619u;
    }
    uint32_t shown = 2166136261u;
    for (int i = 0; i < 256; ++i) shown = (shown ^ colours[i]) * 16777619u;
    const int number = session.playing ? session.polls - 1 : session.polls;
    char line[48];
    const int length = std::snprintf(line, sizeof line, "%d %08x %08x\n", number, unsigned(picture), unsigned(shown));
    plat_fwrite(line, 1, size_t(length), session.display_log);
    plat_fflush(session.display_log);
}

void count_poll() { ++session.polls; }

void session_ended(int) { session.ended = true; }

// Asked again at every poll: a loop entered after the first request (the
// menu after a game) must leave too.
void ask_to_leave() {
    const bool timed_out =
        session.limit != 0 && timer_elapsed_since(session.start) >= session.limit;
    if (timed_out || (session.playing && session.ended)) game_loop_exit = 3;
}

}  // namespace

void envhooks_check() {
    unsigned int limit = 0;
    if (!exit_after_ms(&limit)) {
        // A limit that cannot be read would leave a run meant to end by
        // itself running for ever.
        std::fprintf(stderr,
                     "%s must be a whole number of milliseconds, 0 or more (0: no limit), not '%s'\n",
                     kExitAfterVariable, std::getenv(kExitAfterVariable));
        std::exit(kRefusedStatus);
    }
    int minutes = 0;
    if (!menu_idle_minutes(&minutes)) {
        std::fprintf(stderr, "%s must be a whole number of minutes from 1 to %u, not '%s'\n", kMenuIdleVariable,
                     unsigned(kMenuIdleMaxMinutes), std::getenv(kMenuIdleVariable));
        std::exit(kRefusedStatus);
    }
    // A playback runs on the recording's clock from the very start, so that
    // the start-up too sees the same times in every playback, and nothing
    // waits for the wall.
    if (std::getenv("DUNMARL2_VCR_PLAY") != nullptr) plat_test_use_recording_clock(kPlaybackClockStart);
}

void envhooks_start() {
    session = Session();
    session.started = true;
    exit_after_ms(&session.limit);
    int minutes = 0;
    if (menu_idle_minutes(&minutes) && minutes != 0) main_menu_set_timeout(minutes);
    session.start = timer_get_ticks();
    const char* record = std::getenv("DUNMARL2_VCR_RECORD");
    const char* play = std::getenv("DUNMARL2_VCR_PLAY");
    const char* log = std::getenv("DUNMARL2_SCREEN_LOG");
    if (log != nullptr && (record != nullptr || play != nullptr)) {
        session.log = plat_fopen(log, "wb");
        if (session.log != nullptr) {
            input_add_background_process(log_screen);
        } else {
            std::fprintf(stderr, "Cannot write the screen log %s\n", log);
        }
    }
    const char* sound_log = std::getenv("DUNMARL2_SOUND_LOG");
    if (sound_log != nullptr && (record != nullptr || play != nullptr)) {
        session.sound_log = plat_fopen(sound_log, "wb");
        if (session.sound_log != nullptr) {
            plat_test_watch_sound_plays(log_sound);
            // The polls are counted by the screen log when there is one.
            if (session.log == nullptr) input_add_background_process(count_poll);
        } else {
            std::fprintf(stderr, "Cannot write the sound log %s\n", sound_log);
        }
    }
    const char* display_log = std::getenv("DUNMARL2_DISPLAY_LOG");
    if (display_log != nullptr && (record != nullptr || play != nullptr)) {
        session.display_log = plat_fopen(display_log, "wb");
        if (session.display_log != nullptr) {
            plat_test_watch_presents(log_present);
            if (session.log == nullptr && session.sound_log == nullptr) input_add_background_process(count_poll);
        } else {
            std::fprintf(stderr, "Cannot write the display log %s\n", display_log);
        }
    }
    // The dice were seeded from the clock at start-up; a session that is
    // recorded and one that plays it back must throw the same ones.
    if (record != nullptr || play != nullptr) roll_start_from(kSessionDiceSeed);
    if (record != nullptr) {
        session.recording = vcr_record(record) == 1;
        if (!session.recording) std::fprintf(stderr, "Cannot record into %s\n", record);
    } else if (play != nullptr) {
        session.playing = vcr_play(play, 0, session_ended) == 1;
        // A playback that cannot start ends the run at once, as one that
        // has played to its end does.
        if (!session.playing) std::fprintf(stderr, "Cannot play %s\n", play);
        session.ended = !session.playing;
        session.playing = true;
    }
    if (session.limit != 0 || play != nullptr) input_add_background_process(ask_to_leave);
}

void envhooks_end() {
    if (!session.started) return;
    input_remove_background_process(ask_to_leave);
    if (session.recording || (session.playing && !session.ended)) {
        vcr_stop();
        input_get_event();
    }
    if (session.log != nullptr) {
        input_remove_background_process(log_screen);
        plat_fclose(session.log);
    }
    if (session.sound_log != nullptr) {
        plat_test_watch_sound_plays(nullptr);
        input_remove_background_process(count_poll);
        plat_fclose(session.sound_log);
    }
    if (session.display_log != nullptr) {
        plat_test_watch_presents(nullptr);
        input_remove_background_process(count_poll);
        plat_fclose(session.display_log);
    }
    session = Session();
}
