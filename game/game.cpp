/*
 * Starts, resets and shuts down the game's subsystems in a fixed order, and keeps the small state
 * that the rest of the game shares: the global variables, the game state and the lock on the user
 * interface. Start-up loads the configuration first, then opens the data archives it names, then
 * sets up the window, colours and fonts, and only then the modules that read game data; it stops
 * at the first required step that fails. The splash, help and quit screens and the screenshot hook
 * also live here. They rely on the archives, the palette and the message list that start-up
 * prepares.
 */
#include "game/game.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/automap.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/editor.h"
#include "game/endgame.h"
#include "game/gconfig.h"
#include "game/gdialog.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/item.h"
#include "game/kor.h"
#include "game/loadsave.h"
#include "game/moviefx.h"
#include "game/options.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/trait.h"
#include "game/trap.h"
#include "game/worldmap.h"
#include "int/movie.h"
#include "int/window.h"
#include "plib/fontmgr.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/xfile.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/gmemory.h"
#include "game/gmouse.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/palette.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Hidden at first, so that the help screen can fill the window's buffer before win_show brings it
// up.
constexpr int kFullScreenFlags = kWinStayOnTop | kWinHidden;

// Variables-file lines are read in pieces of this many bytes; the rest of a
// longer line is skipped so that it still makes one variable.
constexpr int kVarsLineSize = 258;
// At most this many characters of a header are compared. "GAME_GLOBAL_VARS:" has 17, so its colon
// is not looked at.
constexpr size_t kVarsHeaderCompare = 16;

constexpr int kHelpArt = 297;
// This and the two screenshot numbers below are message numbers in game\misc.msg.
constexpr int kMiscQuitQuestion = 0;
constexpr int kMiscScreenshotTaken = 3;
constexpr int kMiscScreenshotFailed = 8;
constexpr int kCursorArrow = 1;

// A flag and not a counter: after several calls to game_ui_disable one game_ui_enable is enough.
int g_ui_disabled = 0;

constexpr int kScreenshotKey = 390;  // F12
constexpr int kSplashCount = 10;
constexpr int kSplashHeaderSize = 10;
constexpr int kPaletteSize = 768;
constexpr int kSplashPixels = kScreenWidth * kScreenHeight;
constexpr int kPatchArchiveLast = 998;
constexpr int kPathSize = 260;

const char kMasterMissing[] =
    "Could not find the master datafile. Please make sure the DUNMARL CD is in the drive and "
    "that you are running DUNMARL from the directory you installed it to.";
const char kCritterMissing[] =
    "Could not find the critter datafile. Please make sure the DUNMARL CD is in the drive and "
    "that you are running DUNMARL from the directory you installed it to.";

// A data file that is there but cannot be read, with its kind ("master" or
// "critter") and the file's name.
void data_file_refused(bool damaged, const char* missing, const char* kind, const char* name) {
    if (!damaged) {
        win_error_box(missing);
        return;
    }
    char text[kPathSize + 160];
    std::snprintf(text, sizeof text, "The %s datafile %s is damaged and cannot be read. Please install DUNMARL again.",
                  kind, name != nullptr ? name : "");
    win_error_box(text);
}

// Handles of the two main archives, -1 while not open. The master's is kept so that it can be
// selected again after other archives are opened.
int g_master_db = -1;
int g_critter_db = -1;

// Compares without regard to case. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
bool same_folded(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The loop stops at the end of the shorter text, so this is true only when both ended
    // together: "french" and "frenchy" differ here.
    return *a == *b;
}

// A configured text, NULL when missing or empty.
const char* config_text(const char* section, const char* key) {
    char* value = nullptr;
    if (!config_get_string(&game_config, section, key, &value) || value == nullptr || value[0] == '\0') {
        return nullptr;
    }
    return value;
}

void set_keyboard_layout() {
    const char* language = config_text("system", "language");
    // A language that is missing or not in the list, such as english, leaves the layout as it is.
    // The listed ones take the numbers 1 to 4 by their position, so their order matters.
    if (language == nullptr) return;
    static const char* const kLayouts[] = {"french", "german", "italian", "spanish"};
    for (int i = 0; i < 4; ++i) {
        if (same_folded(language, kLayouts[i])) keyboard_set_layout(i + 1);
    }
}

// Logs the step's result; true when it succeeded.
bool step(bool ok, const char* success, const char* failure) {
    debug_printf("%s", ok ? success : failure);
    return ok;
}

// Tells the player what start-up could not read: the message file that
// failed during the step, else what the step needs. The box names it as the
// window system names the fonts it cannot load.
void refuse_start(const char* needs) {
    // A message file noted as failed takes precedence over the general description, since it names
    // the exact file.
    const char* file = message_take_failure();
    char text[kPathSize + 160];
    if (file[0] != '\0') {
        std::snprintf(text, sizeof text, "Couldn't find/load the message file %s\n", file);
    } else {
        std::snprintf(text, sizeof text, "Couldn't find/load %s\n", needs);
    }
    debug_printf("%s", text);
    win_error_box(text);
}

// A start-up step that reads data the game cannot go without: logged as by
// step(); on failure the player is told what could not be read.
template <typename Run>
bool data_step(Run run, const char* success, const char* failure, const char* needs) {
    message_take_failure();  // what failed before is none of this step's
    // The step is passed in as a callable so that it runs here, after the old failure was dropped
    // and before refuse_start asks for a new one. A result worked out by the caller would come too
    // early.
    if (step(run(), success, failure)) return true;
    refuse_start(needs);
    return false;
}

// The colour of the game's question boxes.
int question_colour() { return color_index_of_rgb555[(31 << 10) | (18 << 5) | 8]; }

// The decimal number at the text, held to the int range; 0 when there is none.
int parse_clamped_int(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Adding digits stops once the value has passed INT_MAX + 1, so it cannot overflow however
        // many follow; the rest are only skipped. "99999999999" stops at 9999999999 and gives
        // INT_MAX, while "-2147483648" still comes out exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Reads one line, skipping what does not fit; NULL at the end of the file.
char* read_whole_line(char* buffer, XFile* file) {
    if (db_fgets(buffer, kVarsLineSize, file) == nullptr) return nullptr;
    // No newline means either that the line was longer than the buffer or that the file ended
    // without one. In the second case the loop meets the end at once.
    if (std::strchr(buffer, '\n') == nullptr) {
        for (int c = db_fgetc(file); c != -1 && c != '\n'; c = db_fgetc(file)) {
        }
    }
    return buffer;
}

}  // namespace

int game_editor_mode = 0;
// The even values 0, 2 and 4 are settled states; each odd value 1, 3 and 5 is the request for the
// state one below it. game_request_state sets the request and game_update_state settles it.
int game_state = 0;
// Loaded near the end of game_init. The quit question and the screenshot notes do nothing with a
// text they cannot find in it.
MessageList misc_message_file = {0, nullptr};
// Allocated by game_load_vars_file and released in game_exit. It holds exactly
// game_global_vars_count values, and the two must change together, as the accessors check an index
// only against the count.
int32_t* game_global_vars = nullptr;
int game_global_vars_count = 0;

// Returns 0, or -1 at the first required step that fails, and later steps then do not run. Steps
// run through data_step also tell the player in a box, those run through step alone only write to
// the log.
int game_init(const char* title, int editor_flag, int font, int window_flags, int argc,
              char** argv) {
    if (gmemory_init() == -1) return -1;
    // Has to come before the data files, whose names and patch folders are read from the
    // configuration.
    gameconfig_init(editor_flag, argc, argv);
    game_editor_mode = editor_flag == 1 ? 1 : 0;
    // From here on files can be read through the database; the colour table just below is the
    // first that start-up itself asks for.
    if (game_init_data_files() == -1) {
        gameconfig_exit(0);
        return -1;
    }
    win_set_title(title);
    initWindow(1, window_flags);
    // The window system goes on without its colour table; the game does not:
    // every screen of it would be drawn black.
    char colours[64] = "the colour table color.pal";
    if (!data_step(
            [&colours] {
                if (color_load_table("color.pal") != 0) return true;
                // A table that is there but shows nothing is told apart from one that is not.
                if (color_get_error() == kColorErrorNoColour) {
                    // The longer text replaces the default in the same array, which data_step
                    // reads only after this has run, so the box shows the new one. Its 56
                    // characters fit the 64 bytes.
                    std::snprintf(colours, sizeof colours, "the colour table color.pal: it holds no colour but black");
                }
                return false;
            },
            "", "Failed on color_load_table\n", colours)) {
        return -1;
    }
    palette_init();
    set_keyboard_layout();
    // Shown as soon as archives and palette are ready, so that it stands on the screen during the
    // longer loading that follows.
    if (!game_editor_mode) game_splash_screen();
    trap_init_hook();
    if (!data_step([] { return fontmgrInit() == 0; }, "", "Failed on fontmgrInit\n",
                   "any interface font (font0.aaf to font15.aaf)")) {
        return -1;
    }
    // The font manager is registered before a font is chosen, so that the number can refer to one
    // of its fonts.
    text_add_manager(&fontmgrFontManager);
    text_set_font(font);
    input_set_screenshot_key(kScreenshotKey, game_screenshot_writer);
    input_set_pause_key(-1, nullptr);
    tile_disable_refresh();
    roll_init();
    // Without the word list the language filter changes nothing.
    if (badwords_init() != 0) {
        debug_say_once("\nThe bad-word list data\\badwords.txt could not be read: the language filter changes nothing.\n");
    }
    // A step whose init answers 0 on success.
    const auto succeeds = [](int (*init)()) { return [init] { return init() == 0; }; };
    // The || stops at the first failure, so each init in such a chain runs only when those before
    // it succeeded.
    if (!data_step(succeeds(skill_init), "", "Failed on skill_init\n", "the skills' texts") ||
        !data_step(succeeds(stat_init), "", "Failed on stat_init\n", "the statistics' texts")) {
        return -1;
    }
    if (!step(partyMember_init() == 0, ">partyMember_init\t", "Failed on partyMember_init\n")) {
        return -1;
    }
    if (partyMemberEntryCount() == 0) {
        debug_say_once("\nThe party table data\\party.txt lists no one: nobody can join the party.\n");
    }
    if (!data_step(succeeds(perk_init), "", "Failed on perk_init\n", "the perks' texts") ||
        !data_step(succeeds(trait_init), "", "Failed on trait_init\n", "the traits' texts") ||
        !data_step(succeeds(item_init), "", "Failed on item_init\n", "the items' texts")) {
        return -1;
    }
    queue_init();
    if (!data_step(succeeds(critter_init), "", "Failed on critter_init\n", "the critters' names") ||
        !data_step(succeeds(combatai_init), "", "Failed on combatai_init\n", "the AI packets data\\ai.txt")) {
        return -1;
    }
    inven_owner_to_dude();
    // Sound is optional: a failure is logged and start-up goes on.
    if (gsound_init() != 0) debug_printf("Sound initialization failed.\n");
    debug_printf(">gsound_init\t");
    initMovie();
    debug_printf(">initMovie\t\t");
    if (!step(gmovie_init() == 0, ">gmovie_init\t", "Failed on gmovie_init\n")) return -1;
    if (!step(moviefx_init() == 0, ">moviefx_init\t", "Failed on moviefx_init\n")) return -1;
    if (!data_step([] { return iso_init(0) == 0; }, ">iso_init\t\t", "Failed on iso_init\n",
                   "the map view's art (the art lists and the interface bar's art)")) {
        return -1;
    }
    if (!data_step(succeeds(gmouse_init), ">gmouse_init\t", "Failed on gmouse_init\n", "the game pointer's art")) {
        return -1;
    }
    if (!data_step(succeeds(proto_init), ">proto_init\t\t", "Failed on proto_init\n", "the prototype lists")) {
        return -1;
    }
    anim_init();
    debug_printf(">anim_init\t\t");
    // The order is scripts list, global variables, script texts, world map, and game_reset goes
    // through the same four in the same order.
    if (!data_step(succeeds(scr_init), ">scr_init\t\t", "Failed on scr_init\n", "the script list scripts\\scripts.lst") ||
        !data_step(succeeds(game_load_info), ">game_load_info\t", "Failed on game_load_info\n",
                   "the global variables data\\skarn13.gam") ||
        !data_step(succeeds(scr_game_init), ">scr_game_init\t", "Failed on scr_game_init\n", "the scripts' texts") ||
        !data_step(succeeds(wmWorldMap_init), ">wmWorldMap_init\t", "Failed on wmWorldMap_init\n",
                   "the world map's tables")) {
        return -1;
    }
    if (wmMapCount() == 0) {
        debug_say_once("\nThe map list data\\maps.txt holds no maps: the world map leads nowhere.\n");
    }
    CharEditInit();
    debug_printf(">CharEditInit\t");
    kor_init();
    debug_printf(">kor_init\t\t");
    loadsave_init();
    InitLoadSave();
    debug_printf(">InitLoadSave\t");
    if (!step(gdialog_init() == 0, ">gdialog_init\t", "Failed on gdialog_init\n")) return -1;
    if (!data_step(succeeds(combat_init), ">combat_init\t", "Failed on combat_init\n", "the fights' texts")) {
        return -1;
    }
    if (!step(automap_init() == 0, ">automap_init\t", "Failed on automap_init\n")) return -1;
    // The message functions answer 1 on success, unlike the init functions around them, which
    // answer 0.
    if (!step(message_init(&misc_message_file) == 1, ">message_init\t", "Failed on message_init\n")) {
        return -1;
    }
    char path[kPathSize];
    std::snprintf(path, sizeof(path), "%s%s", "game\\", "misc.msg");
    if (!data_step([&path] { return message_load(&misc_message_file, path) == 1; }, ">message_load\t",
                   "Failed on message_load\n", "the game's texts")) {
        return -1;
    }
    if (!step(scr_disable() == 0, ">scr_disable\t", "Failed on scr_disable\n")) return -1;
    if (!step(init_options_menu() == 0, ">init_options_menu\n", "Failed on init_options_menu\n")) {
        return -1;
    }
    if (!data_step(succeeds(endgameDeathEndingInit), ">endgameDeathEndingInit\n", "Failed on endgameDeathEndingInit",
                   "the death endings data\\enddeath.txt")) {
        return -1;
    }
    return 0;
}

// Puts the subsystems back to their starting state for another game, without reopening the
// archives, the window or the fonts that game_init set up.
void game_reset() {
    tile_disable_refresh();
    palette_reset();
    roll_noop(nullptr);
    skill_reset();
    stat_reset();
    perk_reset();
    trait_reset();
    item_reset();
    queue_reset();
    anim_reset();
    InitLoadSave();
    critter_reset();
    combatai_reset();
    inven_owner_to_dude();
    gsound_reset();
    stopMovie();
    moviefx_reset();
    gmovie_reset();
    iso_reset();
    gmouse_reset();
    proto_reset();
    scr_reset();
    // Reads the global variables from their file again. The old array is freed on the way, so
    // values changed during play are gone.
    game_load_info();
    scr_game_reset();
    wmWorldMapReset();
    partyMember_reset();
    CharEditInit();
    kor_init();
    loadsave_reset();
    gdialog_reset();
    combat_reset();
    // A request to leave that ended the last game would otherwise end the next loop that checks
    // it, such as the one in game_help_screen, straight away.
    game_loop_exit = 0;
    automap_reset();
    init_options_menu();
}

// Shuts the subsystems down, with the window, the archives and the configuration last, since the
// modules before them were built on these.
void game_exit() {
    debug_printf("\nGame Exit\n");
    tile_disable_refresh();
    message_exit(&misc_message_file);
    combat_exit();
    gdialog_reset();
    scr_game_exit();
    // The pointer and the count are cleared as well, so that a later call to the accessors is
    // refused as out of range instead of reaching freed memory.
    if (game_global_vars != nullptr) internal_free(game_global_vars);
    game_global_vars = nullptr;
    game_global_vars_count = 0;
    scr_exit();
    anim_exit();
    proto_exit();
    gmouse_exit();
    iso_exit();
    moviefx_exit();
    gmovie_exit();
    exitMovie();
    gsound_exit();
    combatai_exit();
    critter_exit();
    item_exit();
    queue_exit();
    perk_exit();
    stat_exit();
    skill_exit();
    trait_exit();
    roll_noop(nullptr);
    badwords_exit();
    automap_exit();
    palette_reset();
    wmWorldMapExit();
    partyMember_exit();
    endgameDeathEndingFree();
    fontmgrExit();
    trap_init_hook();
    windowClose();
    db_exit();
    g_master_db = g_critter_db = -1;
    gameconfig_exit(1);
}

// Opens the master archive, the critter archive and at most one patch archive, and leaves the
// master selected. Returns -1 after telling the player when either of the first two cannot be
// opened; a patch is optional.
int game_init_data_files() {
    int hashing = 0;
    config_get_int(&game_config, "system", "hashing", &hashing);
    const char* master = config_text("system", "master_dat");
    const char* master_patches = config_text("system", "master_patches");
    g_master_db = db_init(master, nullptr, master_patches, 1);
    if (g_master_db == -1) {
        data_file_refused(db_init_damaged() != 0, kMasterMissing, "master", master);
        return -1;
    }
    const char* critter = config_text("system", "critter_dat");
    const char* critter_patches = config_text("system", "critter_patches");
    g_critter_db = db_init(critter, nullptr, critter_patches, 1);
    if (g_critter_db == -1) {
        // Asked before db_select, so that the answer still belongs to the failed db_init. The
        // master is selected again before the message is shown.
        const bool damaged = db_init_damaged() != 0;
        db_select(g_master_db);
        data_file_refused(damaged, kCritterMissing, "critter", critter);
        return -1;
    }
    // Tries patch000.dat, patch002.dat and so on up to patch998.dat, even numbers only.
    for (int n = 0; n <= kPatchArchiveLast; n += 2) {
        char name[16];
        std::snprintf(name, sizeof(name), "patch%03d.dat", n);
        DirScan scan;
        // dir_first answers 0 when there is no such file. Otherwise the scan it opened must be
        // closed, even though only the existence was of interest.
        if (dir_first(name, &scan) == 0) continue;
        dir_close(&scan);
        // The first patch that opens ends the search, so higher numbers are not looked at. One
        // that exists but does not open is passed over.
        if (db_init(name, nullptr, nullptr, 1) != -1) break;
    }
    db_select(g_master_db);
    return 0;
}

// Shows one of ten pictures and stores the number of the next, so that each start shows another
// one. It is only decoration: when something is missing it returns without an error.
void game_splash_screen() {
    int n = 0;
    config_get_int(&game_config, "system", "splash", &n);
    // A stored value outside the screens counts as the first.
    if (n < 0 || n >= kSplashCount) n = 0;
    char folder[kPathSize];
    const char* language = config_text("system", "language");
    // Languages other than English have their own folder: "german" gives art\german\splash\. No
    // language set counts as English.
    if (language != nullptr && !same_folded(language, "english")) {
        std::snprintf(folder, sizeof(folder), "art\\%s\\splash\\", language);
    } else {
        std::snprintf(folder, sizeof(folder), "art\\splash\\");
    }
    XFile* file = nullptr;
    // Tries each number once, from the stored one on and round past the end: from 8 the order is
    // 8, 9, 0, 1 up to 7. Since n moves only after a failure, it names the opened file when the
    // loop ends.
    for (int tries = 0; tries < kSplashCount && file == nullptr; ++tries) {
        char path[kPathSize];
        const int written = std::snprintf(path, sizeof(path), "%ssplash%d.rix", folder, n);
        // A path that did not fit its buffer is not opened, as the cut name could be that of
        // another file.
        if (written > 0 && written < kPathSize) file = db_fopen(path, "rb");
        if (file == nullptr) n = (n + 1) % kSplashCount;
    }
    // Nothing was found, so the stored number stays as it is.
    if (file == nullptr) return;

    unsigned char* palette = static_cast<unsigned char*>(gmemory_malloc(kPaletteSize));
    unsigned char* pixels = static_cast<unsigned char*>(gmemory_malloc(kSplashPixels));
    if (palette != nullptr && pixels != nullptr) {
        // A file cut short is not shown: half a picture under a half-read
        // palette would be garbage on the screen.
        const bool whole = db_fseek(file, kSplashHeaderSize, SEEK_SET) == 0 &&
                           db_fread(palette, 1, kPaletteSize, file) == kPaletteSize &&
                           db_fread(pixels, 1, kSplashPixels, file) == kSplashPixels;
        if (whole) {
            // The screen goes black before the picture is copied, so that its pixels are not seen
            // under the old palette; the fade then brings it up in its own colours.
            palette_set_to(palette_black);
            screen_blit_fn(pixels, kScreenWidth, kScreenHeight, 0, 0, kScreenWidth, kScreenHeight, 0,
                           0);
            palette_fade_to(palette);
        }
    }
    db_fclose(file);
    if (palette != nullptr) gmemory_free(palette);
    if (pixels != nullptr) gmemory_free(pixels);
    // Moves on even when the picture was cut short and not shown. After picture 9 the value 10 is
    // stored, which the range check at the next start turns into 0.
    config_set_int(&game_config, "system", "splash", n + 1);
}

int game_get_state() { return game_state; }

int game_request_state(int state) {
    // A settled state is turned into its request: 0 becomes 1, 2 becomes 3, 4 becomes 5. Other
    // values are kept as they are.
    if (state == 0) state = 1;
    else if (state == 2) state = 3;
    else if (state == 4) state = 5;
    // Asking for state 4 while it is already settled is refused, whether the caller passed 4 or 5,
    // because 4 has become 5 by now. A request that is still pending can be repeated.
    if (game_state == 4 && state == 5) return -1;
    game_state = state;
    return 0;
}

// Settles a pending request: 1 becomes 0, 3 becomes 2 and 5 becomes 4. Calling it with nothing
// pending changes nothing.
int game_update_state() {
    if (game_state == 1) game_state = 0;
    else if (game_state == 3) game_state = 2;
    else if (game_state == 5) game_state = 4;
    return 0;
}

void game_ui_disable(int mouse_flags) {
    // A second call while disabled does nothing, so the mouse flags of the first call stay in
    // force.
    if (g_ui_disabled) return;
    gmouse_hide_hex_cursor();
    gmouse_disable(mouse_flags);
    keyboard_input_off();
    intface_disable();
    g_ui_disabled = 1;
}

void game_ui_enable() {
    if (!g_ui_disabled) return;
    // Undoes game_ui_disable in the opposite order.
    intface_enable();
    keyboard_input_on();
    // Drops keys still waiting in the queue, so that they do not act on the game once it takes
    // input again.
    keyboard_flush();
    gmouse_enable();
    gmouse_show_hex_cursor();
    g_ui_disabled = 0;
}

int game_ui_is_disabled() { return g_ui_disabled; }

// An index out of range is logged and gives 0, which a caller cannot tell from a variable that
// holds 0.
int game_get_global_var(int index) {
    if (index < 0 || index >= game_global_vars_count) {
        debug_printf("ERROR: attempt to reference global var out of range: %d", index);
        return 0;
    }
    return game_global_vars[index];
}

int game_set_global_var(int index, int value) {
    // Here the caller does learn of a bad index, by the -1, and nothing is stored.
    if (index < 0 || index >= game_global_vars_count) {
        debug_printf("ERROR: attempt to reference global var out of range: %d", index);
        return -1;
    }
    game_global_vars[index] = value;
    return 0;
}

int game_load_info() {
    return game_load_vars_file("data\\skarn13.gam", "GAME_GLOBAL_VARS:", &game_global_vars_count,
                               &game_global_vars);
}

// Replaces the array at *values with one value for each variable line after the header line, or
// from the top of the file when header is null. A variable is known only by its position, so
// adding or removing a line in the file shifts the index of those after it.
int game_load_vars_file(const char* path, const char* header, int* count, int32_t** values) {
    inven_owner_to_dude();
    XFile* file = db_fopen(path, "rt");
    // The file is opened before the old values are freed, so a missing file leaves them in place.
    if (file == nullptr) return -1;
    // With a count of 0 the pointer is not touched here but handed on to mem_realloc, so it must
    // then be null or a block from that allocator.
    if (*count != 0) {
        if (*values != nullptr) internal_free(*values);
        *values = nullptr;
        *count = 0;
    }
    char line[kVarsLineSize];
    if (header != nullptr) {
        size_t compare = std::min(std::strlen(header), kVarsHeaderCompare);
        // Drops everything up to and including the header line. If no line matches, this reaches
        // the end of the file and no variables are read, yet the result is still 0.
        while (read_whole_line(line, file) != nullptr) {
            if (std::strncmp(line, header, compare) == 0) break;
        }
    }
    while (read_whole_line(line, file) != nullptr) {
        // Only empty lines and those that begin with // are left out. Any other line makes a
        // variable, even one without an equals sign, which gets 0.
        if (line[0] == '\n' || (line[0] == '/' && line[1] == '/')) continue;
        // The comment is cut off before the search for the equals sign, so that one inside the
        // comment does not count. "NAME := 12; x=3" gives 12.
        if (char* comment = std::strchr(line, ';')) *comment = '\0';
        char* equals = std::strchr(line, '=');
        // The arrays are the library allocator's: the map module and saved
        // games allocate and free the same ones.
        void* grown = *count >= INT32_MAX / static_cast<int>(sizeof(int32_t))
                          ? nullptr
                          : mem_realloc(*values, static_cast<int32_t>(sizeof(int32_t)) * (*count + 1));
        // There is no way back for the caller here: the process ends with status 1.
        if (grown == nullptr) std::exit(1);
        *values = static_cast<int32_t*>(grown);
        (*values)[*count] = equals != nullptr ? parse_clamped_int(equals + 1) : 0;
        ++*count;
    }
    db_fclose(file);
    return 0;
}

// Shows the help picture until there is input or the game is asked to leave. The map, the colour
// cycling and the palette are put back at the end, also when the window or the picture could not
// be had.
void game_help_screen() {
    const int was_running = map_pause_processing();
    gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(0);
    // Remembered so that cycling is switched on again only if it was on before. It is off
    // meanwhile because the screen uses a palette of its own.
    const int cycling = cycle_is_enabled();
    cycle_disable();

    const int window = win_add(0, 0, kScreenWidth, kScreenHeight, 0, kFullScreenFlags);
    if (window != -1) {
        unsigned char* buffer = win_get_buf(window);
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        unsigned char* art = buffer == nullptr ? nullptr
                                               : art_lock_frame_data_and_size(
                                                     art_id(kArtTypeInterface, kHelpArt, 0, 0, 0),
                                                     &handle, &width, &height);
        if (art != nullptr) {
            palette_set_to(palette_black);
            const int rows = std::min(height, kScreenHeight);
            const int columns = std::min(width, kScreenWidth);
            // Copied row by row because the picture's rows are width bytes long and the window's
            // 640. Of a picture 800 wide, 640 bytes of each row are copied and the other 160
            // skipped.
            for (int y = 0; y < rows; ++y) {
                std::memcpy(buffer + y * kScreenWidth, art + y * width, static_cast<size_t>(columns));
            }
            art_unlock(handle);
            win_show(window);
            // The window is shown while the palette is still black, so the picture appears only
            // now, in its own colours. color_load_table answers nonzero on success.
            if (color_load_table("art\\intrface\\helpscrn.pal")) palette_set_to(color_get_palette());
            // input_get_event answers -1 while there is nothing to report. The loop must also
            // watch game_loop_exit, or a request to leave would wait here for a key.
            while (input_get_event() == -1 && game_loop_exit == 0) {
            }
            while (mouse_get_buttons() != 0) input_get_event();
            // Black again before the window goes, so that what lies beneath is not seen in the
            // colours of the help screen.
            palette_set_to(palette_black);
        }
        win_remove(window);
        if (color_load_table("color.pal")) palette_set_to(color_get_palette());
    }

    if (cycling) cycle_enable();
    gmouse_show_hex_cursor();
    if (was_running) map_resume_processing();
}

// Asks whether to quit and returns the dialog's answer, or -1 when the question's text is not
// found, in which case nothing is asked. The map and the cursors are put back as they were found.
int game_quit_with_confirm() {
    const int was_running = map_pause_processing();
    // True only when this call is the one that hides the hex cursor, so that the end does not show
    // one that was hidden before.
    const int hex_hidden_here = was_running && gmouse_hex_cursor_visible();
    if (hex_hidden_here) gmouse_hide_hex_cursor();
    const int cursor_hidden = mouse_is_hidden();
    if (cursor_hidden) mouse_show_cursor();
    const int shape = gmouse_get_cursor_shape();
    gmouse_set_cursor_shape(kCursorArrow);

    int answer = -1;
    MessageListItem item;
    item.number = kMiscQuitQuestion;
    if (message_search(&misc_message_file, &item) == 1) {
        const int colour = question_colour();
        answer = dialog_out(item.text, nullptr, 0, 169, 117, colour, nullptr, colour,
                            kDialogOutYesNo);
        // Only sets the flag; the running loops see it and leave by themselves.
        if (answer == 1) game_loop_exit = 2;
    }

    gmouse_set_cursor_shape(shape);
    if (cursor_hidden) mouse_hide_cursor();
    if (hex_hidden_here) gmouse_show_hex_cursor();
    if (was_running) map_resume_processing();
    return answer;
}

// The hook that game_init ties to the screenshot key. It writes the picture and reports the
// outcome on the monitor; when the text for it is not found, the result is still returned, 0 or
// -1.
int game_screenshot_writer(int width, int height, unsigned char* pixels, unsigned char* palette) {
    MessageListItem item;
    if (input_write_screenshot_bmp(width, height, pixels, palette) != 0) {
        item.number = kMiscScreenshotFailed;
        if (message_search(&misc_message_file, &item) == 1) monitor_print(item.text);
        return -1;
    }
    item.number = kMiscScreenshotTaken;
    if (message_search(&misc_message_file, &item) == 1) monitor_print(item.text);
    return 0;
}
