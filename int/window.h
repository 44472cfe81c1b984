// Managed windows: up to 16 named windows over the window manager for the
// scripts, the current window and the window stack, the start-up of the whole
// window system, text output with word wrap and justification, colours, image
// drawing (scaled, 3x3 tiled, alpha-blended), movies in windows, the input
// step that script loops use and the per-frame update; with the named buttons
// and polygon regions of these windows and their mouse events. Widgets are
// WIDGET, cursors MOUSEMGR, image files DATAFILE, the region record REGION.
#pragma once

#include <cstdint>

#include "int/region.h"
#include "int/widget.h"

struct Program;
struct Rect;

enum {
    kManagedWindowCount = 16,
    kManagedWindowNameSize = 32,
    kManagedButtonNameSize = 32,
};

enum TextJustification {
    kJustifyLeft = 0,
    kJustifyRight = 1,
    kJustifyCentre = 2,
};

// The mouse events of buttons and regions.
enum RegionEvent {
    kRegionEventPress = 0,
    kRegionEventRelease = 1,
    kRegionEventEnter = 2,
    kRegionEventExit = 3,
    kRegionEventHold = 4,
};

// Bits of a managed button's state flags; the others are kept for scripts.
enum {
    kManagedButtonMade = 0x1,
    kManagedButtonDisabled = 0x2,
};

// Creation flag: the images start transparent and the normal one is the hit mask.
enum { kManagedButtonTransparent = 0x20 };

// Flags every managed window is created with on top of the caller's.
enum { kManagedWindowFlags = 0x101 };

// Text flags after start-up and reset: a drop shadow, the background left unfilled.
enum { kWindowDefaultTextFlags = 0x2010000 };

// (callback data, RegionEvent code).
typedef void (*ManagedButtonCallback)(int32_t data, int event);
// Sees every input code first; nonzero consumes it.
typedef int (*InputFilter)(int code);
// Hooks of windowSetCallbacks: the create hook may change the window-manager
// flags before the window is made; the display hook is called before an
// image is drawn over a whole window.
typedef void (*WindowCreateHook)(int slot, const char* name, int* flags);
typedef void (*WindowSelectHook)(int slot, const char* name);
typedef void (*WindowDeleteHook)(int slot, const char* name);
typedef void (*WindowDisplayHook)(int slot, const char* name, unsigned char* pixels, int width,
                                  int height);
// The window manager's button sound callbacks: (button id, code).
typedef void (*ManagedButtonSound)(int button_id, int code);

struct ManagedButton {
    int32_t buttonId;  // window-manager button
    int32_t width;     // in pixels, already scaled
    int32_t height;
    int32_t x;
    int32_t y;
    int32_t stateFlags;
    int32_t creationFlags;
    char name[kManagedButtonNameSize];
    Program* owner;
    // width x height each, owned.
    unsigned char* pressedImage;
    unsigned char* normalImage;
    unsigned char* hoverImage;
    unsigned char* spareImage;
    unsigned char* mask;
    int32_t pressProc;
    int32_t releaseProc;
    int32_t enterProc;
    int32_t exitProc;
    int32_t rightPressProc;
    int32_t rightReleaseProc;
    ManagedButtonCallback callback;
    ManagedButtonCallback rightCallback;
    int32_t callbackData;
    int32_t rightCallbackData;
};

struct ManagedWindow {
    // Compared case-insensitively over its 31 characters; empty when free.
    char name[kManagedWindowNameSize];
    int32_t windowId;  // -1 marks a free slot
    int32_t width;
    int32_t height;
    // A slot may be NULL after a deletion.
    Region** regions;
    int32_t currentRegion;
    int32_t regionCount;
    // Raised whenever regions are deleted; a region pass stops when it changes.
    int32_t regionGeneration;
    ManagedButton* buttons;
    int32_t buttonCount;
    // In window pixels, already scaled.
    int32_t textX;
    int32_t textY;
    int32_t colour;
    int32_t flags;
    // Script-to-pixel factors, changed only by scaleWindow.
    float xScale;
    float yScale;
};

// ---- Lifecycle and selection

// Starts the window system in the video mode (0-11) and the library around
// it; on failure shows the reason and ends the program with exit code 1.
void initWindow(int mode, int flags);
// Deletes every window and closes the mouse manager, the file system and the
// window system.
void windowClose();
void windowSetCallbacks(WindowCreateHook on_create, WindowSelectHook on_select,
                        WindowDeleteHook on_delete, WindowDisplayHook on_display);
// The slot 0-15, or -1 when all slots are used or the window manager refuses
// the window. A window of the same name is deleted first and its slot reused.
// The new window is not selected.
int createWindow(const char* name, int x, int y, int width, int height, int colour, int flags);
// 1, or 0 when no window has the name.
int deleteWindow(const char* name);
// A new window-manager window of that place and size, with the picture,
// buttons and regions scaled onto it. 0, or -1.
int resizeWindow(const char* name, int x, int y, int width, int height);
// resizeWindow, keeping script coordinates addressing the size the window
// had before any scaling. 0, or -1.
int scaleWindow(const char* name, int x, int y, int width, int height);
// 1, or 0 for a slot outside 0-15 or free; runs the select hook.
int selectWindowID(int slot);
// The slot, or -1.
int selectWindow(const char* name);
int windowExists(const char* name);
// Selects the window and stacks the one current before: the slot, or -1.
int pushWindow(const char* name);
// Selects the window current before the last push: the slot, or -1.
int popWindow();
int windowGetCurrent();
// Window-manager ids: of the current window, and of a slot (-1 outside 0-15).
int windowGetID();
int windowGetSlotID(int slot);
// The record of a slot, NULL outside 0-15.
ManagedWindow* windowGetManagedWindow(int slot);
const char* windowGetName();
unsigned char* windowGetBuffer();
int windowWidth();
int windowHeight();
int windowGetXpos();
int windowGetYpos();
// The window's place on the screen: 1, or 0 without a current window.
int windowGetRect(Rect* rect);
// 1 when the screen point lies in the window, its last column and row excluded.
int windowContainsPoint(int x, int y);
int windowShow();
int windowHide();
int windowRefreshRect(int left, int top, int right, int bottom);
int windowRefreshRectID(int slot, int left, int top, int right, int bottom);
int windowGetScreenWidth();
int windowGetScreenHeight();

// ---- Text

int windowGetFont();
int windowSetFont(int font);
// Components 0.0-1.0, each kept as 5 bits.
int windowSetTextColor(float r, float g, float b);
int windowSetHighlightColor(float r, float g, float b);
// Palette indexes.
int windowGetTextColor();
int windowGetHighlightColor();
int windowGetTextFlags();
int windowSetTextFlags(int flags);
// White text and the default flags.
int windowResetTextAttributes();
int windowGotoXY(int x, int y);
// Prints at the text position in the text colour and flags; the
// interpreter's print hook.
int windowOutput(const char* text);
int windowPrint(const char* text, int width, int x, int y, int colour);
int windowPrintFont(const char* text, int width, int x, int y, int colour, int font);
// A wrapped text box at the text position, down to the window's bottom.
int windowPrintWrapped(const char* text, int width, int justification);
int windowPrintRect(const char* text, int x, int y, int width, int height, int justification);
int windowPrintRectColor(const char* text, int x, int y, int width, int height, int justification,
                         int colour);
// Draws the wrapped lines of the text into the window-manager window; lines
// below the box are skipped. The number of lines (0 for NULL).
int windowPrintTextBoxSpaced(int window, const char* text, int width, int height, int x, int y,
                             int colour, int justification, int spacing);
int windowPrintTextBox(int window, const char* text, int width, int height, int x, int y,
                       int colour, int justification);
// One line of at most 255 characters in a field of the width, justified,
// when it ends above the bottom limit; clipped to the window.
void windowDrawTextLine(int window, const char* text, int length, int field_width, int bottom_limit,
                        int x, int y, int colour, int justification);
// The lines of the text wrapped to the width (the first one starting at the
// offset) as a heap array of heap strings, and their count; NULL and 0 for a
// NULL or empty text. Every line holds at least one character.
char** windowWordWrap(const char* text, int width, int first_line_offset, int* count);
void windowFreeWordList(char** lines, int count);
// The number of lines, each starting at the offset; at least 1.
int windowCountWrappedLines(const char* text, int width, int first_line_offset);

// ---- Images and fills (8-bit palette indexes, row by row)

int windowDisplay(const char* name);
int windowDisplayRaw(const char* name);
int windowDisplayRawStatus(const char* name);
// Shows the image with its own palette in the entries the mask does not keep.
int windowDisplayPalette(const char* name, const unsigned char* keep_mask);
// Draws the picture over the whole current window, scaled when its size differs.
void windowDisplayBuf(unsigned char* pixels, int width, int height, int pitch);
int windowDisplayAt(const char* name, int x, int y, int width, int height);
int windowDisplayScaled(const char* name, int x, int y, int width, int height);
int windowBlit(const unsigned char* pixels, int src_pitch, int unused, int x, int y, int width,
               int height);
int windowBlitTransparent(const unsigned char* pixels, int src_pitch, int unused, int x, int y,
                          int width, int height);
int windowBlitScaled(const unsigned char* pixels, int width, int height, int x, int y,
                     int dst_width, int dst_height);
int windowFill(float r, float g, float b);
int windowFillRect(int x, int y, int width, int height, float r, float g, float b);
// Nearest-pixel scaling in 16.16 steps; sizes of 0 or less draw nothing.
void drawScaledBuf(unsigned char* dst, int dst_width, int dst_height, int dst_pitch,
                   const unsigned char* src, int src_width, int src_height, int src_pitch);
void drawScaled(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src,
                int src_width, int src_height);
// Fills the destination from a 3x3 grid of tiles: the centre repeated, the
// edges along the sides, the corners in the corners. A source under 3 pixels
// wide or high draws nothing.
void fillBuf3x3(const unsigned char* src, int src_width, int src_height, unsigned char* dst,
                int dst_width, int dst_height);
// Blends the source over the background (packed width x height) into the
// destination by a stream of runs: a 16-bit big-endian word, bit 15 set for
// a transparent run, bit 14 for an opaque one, else a blended run followed by
// one alpha byte per pixel (and a pad byte for an odd count).
void alphaBltBuf(const unsigned char* src, int width, int height, int src_pitch,
                 const unsigned char* background, const unsigned char* alpha, unsigned char* dst,
                 int dst_pitch);
// The same over an image of packed rows (pitch width): the rows down to the
// clip's bottom are read, and only the pixels inside the clip are written.
void alphaBltBufClipped(const unsigned char* src, int width, const unsigned char* background,
                        const unsigned char* alpha, unsigned char* dst, int dst_pitch,
                        const Rect* clip);
// Copies the middle of the source into the middle of the destination.
void copyCentered(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src,
                  int src_width, int src_height);

// ---- Movies in the current window

int windowSetMovieFlags(int flags);
int windowPlayMovie(const char* name);
int windowPlayMovieRect(const char* name, int x, int y, int width, int height);
void windowStopMovie();

// ---- Widgets of the current window

// The widget's index, or -1 without a current window.
int windowAddTextRegion(int x, int y, int width, int font, int justification, int colour,
                        int background);
int windowPrintTextRegion(int index, const char* text);
int windowUpdateTextRegion(int index);
int windowDeleteTextRegion(int index);
int windowTextRegionStyle(int index, int font, int justification, int colour, int background);
int windowAddTextInputRegion(int text_region, char* buffer, int max_length, TextInputPollFunc poll);
// -1 deletes every text-input region of the current window.
int windowDeleteTextInputRegion(int index);
int windowSetTextInputDeleteFunc(int index, TextInputDeleteFunc func, int32_t data);

// ---- Input and the frame

// Works before start-up too. The number of filters.
int windowAddInputFunc(InputFilter filter);
// Takes out every entry of the filter. The number of filters left.
int windowRemoveInputFunc(InputFilter filter);
// One input step: the event code, or -1 (without polling while the window
// system is down). Ctrl+Q, Ctrl+X and F10 ask the quit question first; while
// the loops are asked to stop, answers Esc and -1 in turn.
int windowGetInput();
// Steps the movie and the animated cursor, routes the mouse over the regions
// and reprints the update items.
void windowUpdate();

// ---- Buttons of the current window (0 without a current window or a button
// of the name, else 1, unless stated)

// Makes or replaces (in place) a button of the scaled rectangle, cut to the
// window, with default images; 0 and no record when it cannot be made.
int windowAddButton(const char* name, int x, int y, int width, int height, int flags);
// NULL deletes every button; 1 also when there is none.
int windowDeleteButton(const char* name);
int windowEnableButton(const char* name, int enable);
// -1 when none.
int windowGetButtonID(const char* name);
int windowSetButtonFlag(const char* name, int bits);
// For buttons made or enabled later; NULL for none.
void windowSetButtonSoundCallbacks(ManagedButtonSound press, ManagedButtonSound release,
                                   ManagedButtonSound disabled_press);
// Each file (NULL for none) is loaded and scaled into the image; 0 when one
// of them does not load (that image is left as it was).
int windowAddButtonGfx(const char* name, const char* pressed, const char* normal,
                       const char* hover);
int windowAddButtonBuf(const char* name, const unsigned char* pressed, const unsigned char* normal,
                       const unsigned char* hover, int width, int height, int pitch);
int windowAddButtonMask(const char* name, const unsigned char* mask);
// Procedure indexes of the program, 0 for none; a nonzero index that is not
// the program's changes nothing and gives 0.
int windowAddButtonProc(const char* name, Program* program, int enter, int exit, int press,
                        int release);
int windowAddButtonRightProc(const char* name, Program* program, int right_press,
                             int right_release);
int windowAddButtonCfunc(const char* name, ManagedButtonCallback func, int32_t data);
int windowAddButtonRightCfunc(const char* name, ManagedButtonCallback func, int32_t data);
int windowAddButtonText(const char* name, const char* text);
int windowAddButtonTextWithOffsets(const char* name, const char* text, int pressed_x, int pressed_y,
                                   int normal_x, int normal_y);
void updateButtonImages(ManagedButton* button);
// A raised normal image (and the third, drawn the same, when given) and a
// sunken pressed one, each width x height.
void drawDefaultButtonImages(int width, int height, unsigned char* normal, unsigned char* pressed,
                             unsigned char* third);

// ---- Regions of the current window

int windowStartRegion(int point_count);
// With scale set the point is in script coordinates.
int windowAddRegionPoint(int x, int y, int scale);
// Adds the four corners; 0.
int windowAddRegionRect(int left, int top, int right, int bottom, int scale);
// Closes the region and computes its bounds: the region's index, or -1.
int windowEndRegion();
// Names the current region, deleting another region of that name first.
int windowAddRegionName(const char* name);
int windowCheckRegionExists(const char* name);
int32_t windowRegionGetUserData(const char* name);
int windowRegionSetUserData(const char* name, int32_t data);
int windowAddRegionProc(const char* name, Program* program, int enter, int exit, int press,
                        int release);
int windowAddRegionRightProc(const char* name, Program* program, int right_press,
                             int right_release);
int windowAddRegionCfunc(const char* name, RegionCallback func, int32_t data);
int windowAddRegionRightCfunc(const char* name, RegionCallback func, int32_t data);
int windowAddRegionFlag(const char* name, int bits);
// NULL drops every region.
int windowDropRegion(const char* name);
// Events 0-4 as left-button events, 5-9 as right-button ones.
int windowTriggerRegion(const char* name, int event);
void windowEnableCheckRegion();
void windowDisableCheckRegion();
int windowSetHoldTime(int ms);
// The per-frame region pass over the window under the mouse.
void windowCheckRegions();
// Sends the enter events of the regions under the mouse again; 0 when the
// mouse is over no managed window.
int windowRefreshRegions();

// Forgets the program in every button and region (registered with the
// interpreter's program-delete callbacks by initWindow).
void removeProgramReferences(Program* program);
