// The main menu: the full-screen window between games with its background,
// six round buttons and their labels, a line of text and the version, and the
// loop that turns the player's choice (or an idle time-out) into a result.
#pragma once

// main_menu_loop results.
enum MainMenuResult {
    kMainMenuIntro = 0,
    kMainMenuNewGame = 1,
    kMainMenuLoadGame = 2,
    kMainMenuDemoKey = 3,  // D
    kMainMenuTimeout = 4,
    kMainMenuCredits = 5,
    kMainMenuQuotations = 6,
    kMainMenuExit = 7,
    kMainMenuRecord = 8,  // Ctrl+R
    kMainMenuOptions = 9,
};

// 0, or -1 with nothing left behind; a second call while it exists does
// nothing and returns 0. A created menu starts hidden.
int main_menu_create();
// The art file the last main_menu_create could not load, "" when it loaded
// all it needs.
const char* main_menu_missing_art();
void main_menu_destroy();
void main_menu_hide(int fade);
void main_menu_show(int fade);
// Runs until a choice is made or the idle time since the loop began passes.
int main_menu_loop();

// Kept for callers outside the program.
int main_menu_is_shown();
int main_menu_is_enabled();
void main_menu_set_timeout(int minutes);
int main_menu_get_timeout();
int main_menu_destroy_failed();
int main_menu_play_sound(const char* name);
