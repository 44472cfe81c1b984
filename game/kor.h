// The hand-held status device: its full-screen window with the clock, the
// status screen of quests and holodisks, the saved automaps, the archive of
// movies seen, the alarm clock that rests the party, and the screen saver.
// Everything it loads lives from opening to closing.
#pragma once

#include <vector>

enum : int {
    kKorScreenStatus = 0,
    kKorScreenAutomaps = 1,
    kKorScreenArchives = 2,
    kKorScreenAlarm = 4,
    // Line flags of kor_print_line.
    kKorLineCentred = 0x02,
    kKorLineRightColumn = 0x04,
    kKorLineUnderline = 0x08,
    kKorLineLeftPart = 0x10,
    kKorLineRightPart = 0x20,
    kKorLineStruck = 0x40,
    kKorLineNarrowMargin = 0x80,
};

// A row of data\quests.txt.
struct QuestEntry {
    int location;     // map.msg
    int description;  // game\quests.msg
    int variable;
    int display_threshold;
    int completed_threshold;
};

// A row of data\holodisk.txt.
struct HolodiskEntry {
    int variable;
    int name;  // korvex.msg
    int first_message;
};

void kor_init();
// Runs the device: mode 0 opens with an empty display, mode 1 at the alarm
// clock. 0 when closed (or when the device is not available yet), -1 when it
// could not open.
int kor_run_screen(int mode);

// Prints a line of the display at the cursor line and moves the cursor on
// (not past the last line).
void kor_print_line(const char* text, int flags, int colour);
// Invisible buttons over every second display line from the first, and with
// back one on the last line.
void kor_add_row_buttons(int first_line, int count, int with_back);
void kor_remove_row_buttons();

// Rests hours and minutes (mode 0), until the player (12) or the party (13)
// is healed: 1 when cut short, else 0.
int kor_rest(int hours, int minutes, int mode);
// The time from now to the next hour:00.
void kor_time_until(int* hours, int* minutes, int hour);
// The screen saver over the display area: 0, or -1 when it cannot start.
int kor_screen_saver();

// A holodisk's text: the messages of the list from the first one up to
// "**END-DISK**", searched at most 500 numbers on, 26 to a page. The number
// of pages (at least 1; logs "#1" when the end is not found), and the texts
// of one page into out: 0, or -1 for a page the disk does not have (logs
// the premature end when the end comes before it, "#2" when no end comes).
struct MessageList;
int kor_holodisk_page_count(MessageList* list, int first_message);
int kor_holodisk_page(MessageList* list, int first_message, int page, std::vector<const char*>* out);

// The korvex.msg number of a holiday's line, 0 for another date.
int kor_holiday_message(int month, int day);
// The quest and holodisk tables read as the device reads them: 0 or -1.
int kor_read_quests(const char* path, std::vector<QuestEntry>* out);
int kor_read_holodisks(const char* path, std::vector<HolodiskEntry>* out);
