// Script dialogue windows: dialogues of named replies with options that run a
// procedure of the owning program or lead to another reply, shown in a reply
// window above an option window and chosen with the mouse, nested up to four
// deep; and timed message windows. The say opcodes that drive it are INTLIB's.
#pragma once

struct Program;

enum {
    kDialogMaxLevels = 4,
    // Kinds of option.
    kDialogOptionProc = 1,
    kDialogOptionGoto = 2,
    // Codes of the option window: a click on it, and the scroll requests that
    // buttons of the caller's send.
    kDialogCodeChoose = 256,
    kDialogCodeScrollUp = 512,
    kDialogCodeScrollDown = 1024,
};

// (reply name, option index, option value) of the option taken.
typedef void (*DialogOptionCallback)(const char* reply_name, int option, int value);
// The window id, right after the window is made and drawn.
typedef void (*DialogWindowCallback)(int window);

// ---- Building (0, or 1 without a level or a reply being built)

// Pushes a level owned by the program; 1 when four exist.
int dialogStart(Program* program);
int dialogReply(const char* name, const char* text);
int dialogOption(const char* text, const char* reply_name);
int dialogOptionGotoValue(const char* text, const char* reply_name, int value);
int dialogOptionProc(const char* text, int procedure);
int dialogOptionProcValue(const char* text, int procedure, int value);
int dialogGotoFirstReply();
// NULL: the first reply; 1 also when no reply has the name (letter case ignored).
int dialogGotoReply(const char* name);
// Puts the current reply back at its first option; 1 also without a current reply.
int dialogRestart();
// NULL clears the title.
int dialogSetTitle(const char* title);

// ---- Running

// Runs the current level from the start position ((reply << 16) + first
// visible option, or -1 for the current reply) and pops it: -1 when there is
// no level, it was aborted, refused or had nothing to show, else the result
// of the last option taken (1 when it ran to its end).
int dialogGo(int start);
// Ends the running dialogue at its next step, or pops the current level when
// none runs; 0.
int dialogQuit();
// Frees the current level: 0, or -1 when there is none.
int dialogEndLevel();
// (reply << 16) + first visible option where the level popped last was left.
int dialogGetExitPoint();
int dialogGetCurrentLevel();
// -1 while no level exists, else how many runs are active.
int dialogGetState();
// Shows the texts in a centred window until it is clicked or the timeout
// (whole seconds, 0 none) has passed; 0.
int dialogMessage(const char* title, const char* text, int timeout);

// ---- Settings (each stays until changed; 0 for a size or place means worked out)

// The image name is copied.
int dialogSetReplyWindow(int x, int y, int width, int height, const char* image);
int dialogSetOptionWindow(int x, int y, int width, int height, const char* image);
// Components 0.0-1.0.
int dialogSetReplyColor(float r, float g, float b);
int dialogSetOptionColor(float r, float g, float b);
int dialogSetBorder(int x, int y);
int dialogSetSpacing(int spacing);
// The justification of options made later; 1.
int dialogSetOptionFlags(int flags);
void dialogSetCallback(DialogOptionCallback callback);
void dialogSetWindowCallbacks(DialogWindowCallback reply, DialogWindowCallback option);
// The images are heap strings (checked allocator) or NULL, and become the
// module's; the ones they replace are freed.
int dialogSetScrollUp(int x, int y, char* image1, char* image2, char* image3, char* image4,
                      int value);
int dialogSetScrollDown(int x, int y, char* image1, char* image2, char* image3, char* image4,
                        int value);
// When all the bits are set in the options word they are cleared, else set;
// the new word.
int dialogToggleOption(int bits);
int dialogGetOptions();

// Where the text may break before the character so that what comes before
// fits the width.
int dialogFindBreak(const char* text, int character, int width);
// windowWordWrap with the count given twice.
char** dialogWordWrap(const char* text, int width, int* count, int* count2);

// Registers the module's program-delete callback.
void dialogInit();
// Ends any level left, frees what the settings own and puts them back as at start.
void dialogClose();
