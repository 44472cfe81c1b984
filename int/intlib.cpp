/*
 * Gives scripts their opcodes for windows, text, movies, regions, buttons, mouse, keys, dialogue
 * and sound. intlibInit registers the handlers. A typical handler pops its arguments last first,
 * checks their types, maps file names, selects the program's window and calls the module that does
 * the work; a bad argument or a failed call becomes a script error through executionError. Between
 * opcodes the code keeps key bindings, sound slots, dialogue settings and the list of callbacks
 * run when a program is deleted. intlibClose releases these, and intlibRemoveProgramReferences
 * must run for a program before its memory goes, since bindings hold plain pointers to it.
 */
#include "int/intlib.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "game/intextra.h"
#include "int/datafile.h"
#include "int/intargs.h"
#include "int/dialog.h"
#include "int/intrpret.h"
#include "int/memdbg.h"
#include "int/mousemgr.h"
#include "int/movie.h"
#include "int/nevs.h"
#include "int/sound.h"
#include "int/window.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/win.h"

namespace {

constexpr const char* kSource = "..\\int\\INTLIB";

// Movie names of playmovie and playmovierect, their extension included.
constexpr size_t kMovieNameSize = 260;
constexpr int kPaletteSize = 768;

// Empty entries are null; the array grows by one entry when none is free.
ProgramDeleteCallback* g_delete_callbacks = nullptr;
// Counts the entries of the array, empty ones included, so it is the bound for walks and not the
// number of callbacks.
int g_delete_callback_count = 0;

// A null program marks the binding as empty, whatever the procedure word says. Procedure 0 with a
// program set is a real binding: it uses the key up and runs nothing.
struct KeyBinding {
    Program* program;
    int32_t procedure;
};

KeyBinding g_keys[kIntlibKeyCount];
// While this one is set, intlibHandleKey does not look at the bindings of single keys.
KeyBinding g_any_key;

// Changed by the fadein and fadeout opcodes; the fade functions that the host calls leave it
// alone.
int g_faded_in = 0;
const unsigned char g_black_palette[kPaletteSize] = {};

int g_say_message_timeout = 0;
// Carries the position from saystart or saystartpos to sayEnd, which is where the dialogue is run.
int g_say_start_position = -1;

char g_movie_name[kMovieNameSize];
char g_movie_rect_name[kMovieNameSize];

// ---- Arguments

using Arg = IntArg;
// Short local names for the helpers shared in intargs.h; the handlers below are written in terms
// of them.
constexpr auto pop = intArgPop;
constexpr auto is_int = intArgIsInt;
constexpr auto is_string = intArgIsString;
constexpr auto is_float = intArgIsFloat;
constexpr auto float_of = intArgFloat;
constexpr auto text_of = intArgText;
constexpr auto push_int = intArgPushInt;
constexpr auto push_string = intArgPushString;

// The text, or a script error with the message.
const char* string_arg(Program* program, const Arg& arg, const char* error) {
    // The message goes through "%s" so that a percent sign in it is printed and not read as a
    // format. Callers use the returned text without testing it, relying on the error to end the
    // handler.
    if (!is_string(arg)) executionError("%s", error);
    return text_of(program, arg);
}

void int_arg(const Arg& arg, const char* error) {
    if (!is_int(arg)) executionError("%s", error);
}

// A procedure index of the program, 0 for none.
void procedure_arg(Program* program, const Arg& arg, const char* error) {
    // The type is tested before the index, because the value of a string or float is no procedure
    // number.
    if (!is_int(arg) || (arg.value != 0 && !isProcedureIndexValid(program, arg.value))) {
        executionError("%s", error);
    }
}

// A colour component 0.0-1.0; integers stand for 0.0, and with one_allowed 1
// for 1.0.
bool colour_arg(const Arg& arg, bool one_allowed, float* out) {
    if (is_float(arg)) {
        *out = float_of(arg);
        return true;
    }
    if (is_int(arg) && (arg.value == 0 || (one_allowed && arg.value == 1))) {
        *out = static_cast<float>(arg.value);
        return true;
    }
    return false;
}

// The last component is on top of the stack, so the array is filled backwards and ends up in red,
// green, blue order.
void colour_args(Program* program, bool one_allowed, const char* error, float rgb[3]) {
    Arg args[3];
    for (int i = 2; i >= 0; --i) args[i] = pop(program);
    for (int i = 0; i < 3; ++i) {
        if (!colour_arg(args[i], one_allowed, &rgb[i])) executionError("%s", error);
    }
}

// Design coordinates for a 640 x 480 screen, rounded up onto the real one;
// negative values round up too instead of wrapping.
int scale(int value, int screen, int design) {
    // The product is formed in 64 bits so that a large coordinate cannot overflow. On an 800-pixel
    // screen 5 gives 4000 / 640 = 6.25 and so 7, while -5 gives -6, because integer division cuts
    // towards zero.
    int64_t product = static_cast<int64_t>(value) * screen;
    int64_t result = product >= 0 ? (product + design - 1) / design : product / design;
    return static_cast<int>(result);
}

int scale_x(int x) { return scale(x, windowGetScreenWidth(), 640); }
int scale_y(int y) { return scale(y, windowGetScreenHeight(), 480); }

// Windows are selected globally, so a handler that draws first selects the window its own program
// last chose; another program may have changed the selection since.
void select_program_window(Program* program) { selectWindowID(program->window); }

// The name is copied into a string, so it does not depend on what mapFileName does with its result
// later. A null result becomes an empty name.
std::string mapped(const char* name) {
    const char* result = mapFileName(name);
    return result != nullptr ? result : "";
}

// Marks the program busy while a modal call runs; cleared on every way out.
struct Busy {
    // The flag is a single bit and not a count, so a second guard inside the first would clear it
    // early. call_from_key reads it to hold back key procedures.
    explicit Busy(Program* p) : program(p) { program->flags |= PROGRAM_WAIT_CALLEE; }
    ~Busy() { program->flags &= static_cast<uint16_t>(~PROGRAM_WAIT_CALLEE); }
    Program* program;
};

// ---- Windows

void op_createwin(Program* program) {
    // Declarators in one declaration are evaluated from left to right, so this pops the height
    // first and x last, the reverse of the order in which the script pushed them. Swapping the
    // names would swap the arguments.
    Arg h = pop(program), w = pop(program), y = pop(program), x = pop(program);
    const char* name = string_arg(program, pop(program), "Invalid type given to createwin");
    // Position and size are both scaled from design coordinates, and the result -1 is the failure.
    if (createWindow(name, scale_x(x.value), scale_y(y.value), scale_x(w.value), scale_y(h.value),
                     color_index_of_rgb555[0], 0) == -1) {
        executionError("Couldn't create window.");
    }
}

void op_deletewin(Program* program) {
    const char* name = string_arg(program, pop(program), "Invalid type given to deletewin");
    if (!deleteWindow(name)) executionError("Error deleting window %s\n", name);
    // The program goes on with the window that popWindow gives, as its own may be the one just
    // deleted.
    program->window = popWindow();
}

void op_select(Program* program) {
    const char* name = string_arg(program, pop(program), "Invalid type given to select");
    int slot = pushWindow(name);
    if (slot == -1) executionError("Error selecing window %s\n", name);
    // The slot is remembered in the program, since select_program_window comes back to it before
    // later drawing. From here on print output goes to the window as well.
    program->window = slot;
    setInterpreterOutput(windowOutput);
}

// Carries both opcodes, which differ in the operation called and in their messages. The name lies
// under the four numbers on the stack.
void resize_or_scale(Program* program, const char* what, const char* failure,
                     int (*operation)(const char*, int, int, int, int)) {
    Arg h = pop(program), w = pop(program), y = pop(program), x = pop(program);
    std::string error = std::string("Invalid type given to ") + what;
    const char* name = string_arg(program, pop(program), error.c_str());
    if (operation(name, scale_x(x.value), scale_y(y.value), scale_x(w.value), scale_y(h.value)) ==
        -1) {
        executionError("%s", failure);
    }
}

void op_resizewin(Program* program) {
    resize_or_scale(program, "resizewin", "Couldn't resize window.", resizeWindow);
}

void op_scalewin(Program* program) {
    resize_or_scale(program, "scalewin", "Couldn't scale window.", scaleWindow);
}

void op_showwin(Program* program) {
    select_program_window(program);
    // An id of -1 means that there is no window to refresh, and the opcode then does nothing.
    int id = windowGetID();
    if (id != -1) win_refresh(id);
}

// Red, green, blue of fillwin and fillrect: an integer is 0 or 1.
void fill_colour(Program* program, const char* opcode, float rgb[3]) {
    // Does the same work as colour_args but names the faulty component in the error, counting the
    // arguments from the first pushed.
    Arg args[3];
    for (int i = 2; i >= 0; --i) args[i] = pop(program);
    const char* names[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        if (!colour_arg(args[i], true, &rgb[i])) {
            executionError("Invalid %s value given to %s", names[i], opcode);
        }
    }
}

void op_fillwin(Program* program) {
    float rgb[3];
    fill_colour(program, "fillwin", rgb);
    select_program_window(program);
    windowFill(rgb[0], rgb[1], rgb[2]);
}

void op_fillrect(Program* program) {
    float rgb[3];
    // The colour was pushed after the rectangle, so it has to come off the stack first.
    fill_colour(program, "fillrect", rgb);
    Arg rect[4];
    for (int i = 3; i >= 0; --i) rect[i] = pop(program);
    for (int i = 0; i < 4; ++i) {
        if (!is_int(rect[i])) executionError("Invalid arg %d given to fillrect", i + 1);
    }
    select_program_window(program);
    // The rectangle is handed on as the script gave it, without the scaling that createwin
    // applies.
    windowFillRect(rect[0].value, rect[1].value, rect[2].value, rect[3].value, rgb[0], rgb[1],
                   rgb[2]);
}

void op_fillwin3x3(Program* program) {
    const char* file = string_arg(program, pop(program), "Invalid type given to fillwin3x3");
    std::string name = mapped(file);
    select_program_window(program);
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadDataFile(name.c_str(), &width, &height);
    if (pixels == nullptr) executionError("cannot load 3x3 file '%s'", name.c_str());
    unsigned char* buffer = windowGetBuffer();
    // Without a window buffer nothing is drawn, but the loaded pixels still belong to this handler
    // and are freed below.
    if (buffer != nullptr) {
        fillBuf3x3(pixels, static_cast<int>(width), height, buffer, windowWidth(), windowHeight());
    }
    checkedFree(pixels, kSource, __LINE__);
}

void op_display(Program* program) {
    const char* file = string_arg(program, pop(program), "Invalid type given to display");
    std::string name = mapped(file);
    select_program_window(program);
    windowDisplay(name.c_str());
}

void op_displaygfx(Program* program) {
    Arg h = pop(program), w = pop(program), y = pop(program), x = pop(program);
    const char* file = string_arg(program, pop(program), "Invalid type given to displaygfx");
    std::string name = mapped(file);
    windowDisplayAt(name.c_str(), x.value, y.value, w.value, h.value);
}

void op_displayraw(Program* program) {
    const char* file = string_arg(program, pop(program), "Invalid type given to displayraw");
    std::string name = mapped(file);
    select_program_window(program);
    windowDisplayRaw(name.c_str());
}

void op_loadpalettetable(Program* program) {
    const char* file = string_arg(program, pop(program), "Invalid type given to loadpalettetable");
    std::string name = mapped(file);
    // The text of the error comes from the colour module, which knows why the table failed to
    // load.
    if (!color_load_table(name.c_str())) executionError("%s", color_get_error());
}

void op_fadein(Program* program) {
    Arg ms = pop(program);
    int_arg(ms, "Invalid type given to fadein\n");
    {
        // The fade runs for its full duration inside this call and polls input, so a key can
        // arrive meanwhile; the guard keeps that key from starting a procedure of this program.
        Busy busy(program);
        intlibFadeIn(static_cast<float>(ms.value));
    }
    // Set after the fade has finished, so while it runs intlibFadedIn still gives the old state.
    g_faded_in = 1;
}

void op_fadeout(Program* program) {
    Arg ms = pop(program);
    int_arg(ms, "Invalid type given to fadein\n");
    {
        Busy busy(program);
        intlibFadeOut(static_cast<float>(ms.value));
    }
    g_faded_in = 0;
}

// ---- Text

void op_gotoxy(Program* program) {
    Arg y = pop(program), x = pop(program);
    if (!is_int(x) || !is_int(y)) executionError("Invalid operand given to gotoxy");
    select_program_window(program);
    windowGotoXY(x.value, y.value);
}

// The text of a value as print and printrect show it; empty for other types.
std::string value_text(Program* program, const Arg& arg) {
    char buffer[64];
    if (is_string(arg)) return text_of(program, arg);
    if (is_float(arg)) {
        std::snprintf(buffer, sizeof buffer, "%.5f", static_cast<double>(float_of(arg)));
        return buffer;
    }
    if (is_int(arg)) return std::to_string(arg.value);
    return "";
}

void op_print(Program* program) {
    Arg value = pop(program);
    select_program_window(program);
    if (is_string(value) || is_float(value) || is_int(value)) {
        // The text is passed as an argument and not as the format, so percent signs in a script's
        // text come out as written.
        interpretOutput("%s", value_text(program, value).c_str());
    }
}

void op_format(Program* program) {
    Arg numbers[5];
    for (int i = 4; i >= 0; --i) numbers[i] = pop(program);
    Arg text = pop(program);
    for (int i = 4; i >= 0; --i) {
        // The text is argument 1, so number i is reported as argument i + 2. The check runs
        // backwards, and with several bad arguments the last one is named.
        if (!is_int(numbers[i])) executionError("Invalid arg %d given to format\n", i + 2);
    }
    const char* string = string_arg(program, text, "Invalid arg 1 given to format\n");
    if (!windowPrintRect(string, numbers[0].value, numbers[1].value, numbers[2].value,
                         numbers[3].value, numbers[4].value)) {
        executionError("Error formatting message\n");
    }
}

void op_printrect(Program* program) {
    Arg third = pop(program), second = pop(program), value = pop(program);
    // The cast to unsigned catches negative values in the same test: -1 becomes 4294967295, which
    // is above 2.
    if (!is_int(third) || static_cast<uint32_t>(third.value) > 2) {
        executionError("Invalid arg 3 given to printrect, expecting int");
    }
    int_arg(second, "Invalid arg 2 given to printrect, expecting int");
    select_program_window(program);
    std::string text = value_text(program, value);
    if (!windowPrintWrapped(text.c_str(), second.value, third.value)) {
        executionError("Error in printrect");
    }
}

void op_setfont(Program* program) {
    Arg font = pop(program);
    int_arg(font, "Invalid arg 1 given to setfont");
    if (!windowSetFont(font.value)) executionError("Error setting font");
}

void op_setflags(Program* program) {
    Arg flags = pop(program);
    int_arg(flags, "Invalid arg 1 given to setflags");
    if (!windowSetTextFlags(flags.value)) executionError("Error setting text flags");
}

void op_settextcolor(Program* program) {
    float rgb[3];
    // With one_allowed false an integer 1 is refused here, though fillwin takes it; full strength
    // has to be written as the float 1.0.
    colour_args(program, false, "Invalid type given to settextcolor", rgb);
    if (!windowSetTextColor(rgb[0], rgb[1], rgb[2])) executionError("Error setting text color");
}

void op_sethighlightcolor(Program* program) {
    float rgb[3];
    colour_args(program, false, "Invalid type given to sethighlightcolor", rgb);
    if (!windowSetHighlightColor(rgb[0], rgb[1], rgb[2])) {
        executionError("Error setting text highlight color");
    }
}

// ---- Movies

// The name with ".mve" when it has no extension, or a script error when that
// does not fit the buffer.
void movie_name(Program* program, const Arg& arg, char* buffer) {
    const char* name = string_arg(program, arg, "Invalid arg given to playmovie");
    size_t length = std::strlen(name);
    // True when the extension has to be added. A dot anywhere in the name counts as an extension.
    bool extension = std::strchr(name, '.') == nullptr;
    // The sum is the name, the four characters of ".mve" if needed, and the terminator. The
    // longest name that fits is 255 characters without a dot and 259 with one.
    if (length + (extension ? 4 : 0) + 1 > kMovieNameSize) {
        executionError("Invalid arg given to playmovie");
    }
    std::memcpy(buffer, name, length + 1);
    // Five bytes are copied so that the terminator comes along; the first of them overwrites the
    // terminator of the name.
    if (extension) std::memcpy(buffer + length, ".mve", 5);
}

// Leaves the program waiting with a check function: intlibMovieWaitCheck answers nonzero while a
// movie plays or a dialogue runs.
void wait_for_movie(Program* program) {
    program->flags |= PROGRAM_WAITING;
    program->waitCheck = intlibMovieWaitCheck;
}

void op_stopmovie(Program* program) {
    select_program_window(program);
    windowStopMovie();
    program->flags |= PROGRAM_RETURNED;
}

void op_playmovie(Program* program) {
    movie_name(program, pop(program), g_movie_name);
    select_program_window(program);
    wait_for_movie(program);
    std::string name = mapped(g_movie_name);
    if (!windowPlayMovie(name.c_str())) executionError("Error playing movie");
}

void op_setmovieflags(Program* program) {
    Arg flags = pop(program);
    if (!windowSetMovieFlags(flags.value)) executionError("Error setting movie flags\n");
}

void op_playmovierect(Program* program) {
    Arg h = pop(program), w = pop(program), y = pop(program), x = pop(program);
    movie_name(program, pop(program), g_movie_rect_name);
    select_program_window(program);
    wait_for_movie(program);
    std::string name = mapped(g_movie_rect_name);
    // The rectangle is passed on unscaled, like that of fillrect.
    if (!windowPlayMovieRect(name.c_str(), x.value, y.value, w.value, h.value)) {
        executionError("Error playing movie");
    }
}

// ---- Regions

void op_addregion(Program* program) {
    Arg count = pop(program);
    // The count must not reach below what the stack holds.
    if (!is_int(count) || count.value > program->dataTop / kProgramValueSize) {
        executionError("Invalid number of elements given to region");
    }
    if (count.value < 2) executionError("addregion call without enough points!");
    select_program_window(program);
    // Two values make a point and one is left for the name: a count of 9 gives four points, and
    // the loop takes left from 9 down to 1.
    windowStartRegion(count.value / 2);
    int left = count.value;
    while (left >= 2) {
        // Each point was pushed x first, so y is on top. The points come off in reverse, and the
        // last one pushed becomes the first corner added.
        Arg y = pop(program);
        int_arg(y, "Invalid y value given to region");
        Arg x = pop(program);
        int_arg(x, "Invalid x value given to region");
        windowAddRegionPoint(scale_x(x.value), scale_y(y.value), 1);
        left -= 2;
    }
    // An odd count leaves exactly one value, the name; an even count leaves none and is an error.
    // Integer 0 is accepted as a name and reaches the region as a null text.
    if (left == 1) {
        Arg name = pop(program);
        if (is_int(name) && name.value != 0) executionError("Invalid name given to region");
        windowAddRegionName(text_of(program, name));
    } else {
        executionError("Unnamed regions not allowed\n");
    }
    windowEndRegion();
}

void op_addregionflag(Program* program) {
    Arg flag = pop(program);
    Arg name = pop(program);
    int_arg(flag, "Invalid arg 2 given to addregionflag");
    const char* text = string_arg(program, name, "Invalid arg 1 given to addregionflag");
    if (!windowAddRegionFlag(text, flag.value)) {
        executionError("Error setting flag on region %s", text);
    }
}

// name, then count procedures, checked last first.
const char* named_procedures(Program* program, const char* opcode, int count, int32_t* procs) {
    // Sized for the largest count in use; a caller that needs more than four procedures has to
    // enlarge it.
    Arg args[4];
    // Everything is popped before the first check, so an error leaves none of this opcode's
    // arguments on the stack.
    for (int i = count - 1; i >= 0; --i) args[i] = pop(program);
    Arg name = pop(program);
    char error[96];
    for (int i = count - 1; i >= 0; --i) {
        std::snprintf(error, sizeof error, "Invalid procedure %d name given to %s", i + 1, opcode);
        procedure_arg(program, args[i], error);
        procs[i] = args[i].value;
    }
    std::snprintf(error, sizeof error, "Invalid name given to %s", opcode);
    return string_arg(program, name, error);
}

void op_addregionproc(Program* program) {
    int32_t procs[4];
    const char* name = named_procedures(program, "addregionproc", 4, procs);
    select_program_window(program);
    // The program goes along with the procedure numbers, because an index has meaning only inside
    // the program that owns it.
    if (!windowAddRegionProc(name, program, procs[0], procs[1], procs[2], procs[3])) {
        executionError("Error setting procedures to region %s\n", name);
    }
}

void op_addregionrightproc(Program* program) {
    int32_t procs[2];
    const char* name = named_procedures(program, "addregionrightproc", 2, procs);
    select_program_window(program);
    if (!windowAddRegionRightProc(name, program, procs[0], procs[1])) {
        executionError("Error setting right button procedures to region %s\n", name);
    }
}

void op_deleteregion(Program* program) {
    Arg name = pop(program);
    select_program_window(program);
    if (is_string(name)) {
        windowDropRegion(text_of(program, name));
    } else if (is_int(name) && name.value == -1) {
        windowDropRegion(nullptr);
    } else {
        executionError("Invalid type given to deleteregion");
    }
}

void op_triggerregion(Program* program) {
    Arg value = pop(program);
    const char* name = string_arg(program, pop(program), "Invalid type given to triggerregion");
    windowTriggerRegion(name, value.value);
}

void op_checkregion(Program* program) {
    const char* name =
        string_arg(program, pop(program), "Invalid arg 1 given to checkregion();\n");
    // The answer goes back on the stack as an integer, so that the script can test it.
    push_int(program, windowCheckRegionExists(name));
}

// ---- Buttons

void op_addbutton(Program* program) {
    Arg h = pop(program), w = pop(program), y = pop(program), x = pop(program);
    Arg name = pop(program);
    int_arg(h, "Invalid height given to addbutton");
    int_arg(w, "Invalid width given to addbutton");
    int_arg(y, "Invalid y given to addbutton");
    int_arg(x, "Invalid x given to addbutton");
    const char* text = string_arg(program, name, "Invalid name given to addbutton");
    select_program_window(program);
    // The button is made bare, with its name as its handle; text, flags, pictures and procedures
    // are added by later opcodes that give the same name.
    windowAddButton(text, scale_x(x.value), scale_y(y.value), scale_x(w.value), scale_y(h.value),
                    0);
}

void op_addbuttontext(Program* program) {
    Arg label = pop(program);
    Arg name = pop(program);
    const char* label_text =
        string_arg(program, label, "Invalid text string given to addbuttontext");
    const char* text = string_arg(program, name, "Invalid name given to addbuttontext");
    select_program_window(program);
    if (!windowAddButtonText(text, label_text)) {
        executionError("Error setting text to button %s\n", text);
    }
}

void op_addbuttonflag(Program* program) {
    Arg flag = pop(program);
    Arg name = pop(program);
    int_arg(flag, "Invalid arg 2 given to addbuttonflag");
    const char* text = string_arg(program, name, "Invalid arg 1 given to addbuttonflag");
    if (!windowSetButtonFlag(text, flag.value)) {
        executionError("Error setting flag on button %s", text);
    }
}

void op_addbuttongfx(Program* program) {
    Arg files[3];
    for (int i = 2; i >= 0; --i) files[i] = pop(program);
    Arg name = pop(program);
    std::string names[3];
    // Tells an argument of 0, which means no picture, from a name that was given but mapped to an
    // empty text.
    bool given[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (is_string(files[i])) {
            names[i] = mapped(text_of(program, files[i]));
            given[i] = true;
        } else if (!is_int(files[i]) || files[i].value != 0) {
            executionError("Invalid filename given to addbuttongfx");
        }
    }
    const char* text = string_arg(program, name, "Invalid name given to addbuttontext");
    select_program_window(program);
    // The pointers lead into the names array, which stays alive until the call is over.
    if (!windowAddButtonGfx(text, given[0] ? names[0].c_str() : nullptr,
                            given[1] ? names[1].c_str() : nullptr,
                            given[2] ? names[2].c_str() : nullptr)) {
        executionError("Error setting graphics to button %s\n", text);
    }
}

void op_addbuttonproc(Program* program) {
    int32_t procs[4];
    const char* name = named_procedures(program, "addbuttonproc", 4, procs);
    select_program_window(program);
    if (!windowAddButtonProc(name, program, procs[0], procs[1], procs[2], procs[3])) {
        executionError("Error setting procedures to button %s\n", name);
    }
}

void op_addbuttonrightproc(Program* program) {
    int32_t procs[2];
    const char* name = named_procedures(program, "addbuttonrightproc", 2, procs);
    select_program_window(program);
    if (!windowAddButtonRightProc(name, program, procs[0], procs[1])) {
        executionError("Error setting right button procedures to button %s\n", name);
    }
}

void op_deletebutton(Program* program) {
    Arg name = pop(program);
    select_program_window(program);
    const char* text = nullptr;
    if (is_string(name)) {
        text = text_of(program, name);
    } else if (!is_int(name) || name.value != -1) {
        executionError("Invalid type given to delete button");
    }
    // Null stands for the argument -1, as in deleteregion.
    if (!windowDeleteButton(text)) executionError("Error deleting button");
}

// ---- Mouse and keys

void op_hidemouse(Program*) { mouse_hide_cursor(); }
void op_showmouse(Program*) { mouse_show_cursor(); }

void op_mouseshape(Program* program) {
    Arg hot_y = pop(program), hot_x = pop(program), file = pop(program);
    int_arg(hot_y, "Invalid arg 3 given to mouseshape");
    int_arg(hot_x, "Invalid arg 2 given to mouseshape");
    const char* name = string_arg(program, file, "Invalid filename given to mouseshape");
    std::string path = mapped(name);
    if (!mouseSetMouseShape(path.c_str(), hot_x.value, hot_y.value)) {
        executionError("Error loading mouse shape.");
    }
}

void op_refreshmouse(Program* program) {
    Arg proc = pop(program);
    procedure_arg(program, proc, "Invalid arg 1 given to refreshmouse");
    // The procedure runs when windowRefreshRegions answers 0; procedure 0 means that the script
    // wants no call.
    if (windowRefreshRegions() == 0 && proc.value != 0) {
        executeProcedureAsync(program, proc.value);
    }
}

void op_setglobalmousefunc(Program*) { executionError("setglobalmousefunc not defined"); }

void named_event(Program* program, const char* opcode, int type) {
    Arg proc = pop(program);
    std::string error = std::string("Invalid type given to ") + opcode;
    const char* name = string_arg(program, pop(program), error.c_str());
    // Type 0 registers an event and type 1 a handler; the program is stored with the name because
    // the procedure number belongs to it.
    nevs_addevent(name, program, proc.value, type);
}

void op_addnamedevent(Program* program) { named_event(program, "addnamedevent", 0); }
void op_addnamedhandler(Program* program) { named_event(program, "addnamedhandler", 1); }

void op_clearnamed(Program* program) {
    nevs_clearevent(string_arg(program, pop(program), "Invalid type given to clearnamed"));
}

void op_signalnamed(Program* program) {
    nevs_signal(string_arg(program, pop(program), "Invalid type given to signalnamed"));
}

KeyBinding* key_binding(const Arg& key) {
    if (key.value == -1) return &g_any_key;
    // Only -1 is a legal negative key and it has been dealt with above; the unsigned cast makes
    // other negative values fail the upper bound. Callers check the type first, as this reads the
    // value as an integer.
    if (static_cast<uint32_t>(key.value) >= kIntlibKeyCount) executionError("Key out of range");
    return &g_keys[key.value];
}

void op_addkey(Program* program) {
    Arg proc = pop(program), key = pop(program);
    procedure_arg(program, proc, "Invalid arg 2 given to addkey");
    int_arg(key, "Invalid arg 1 given to addkey");
    *key_binding(key) = KeyBinding{program, proc.value};
}

void op_deletekey(Program* program) {
    Arg key = pop(program);
    int_arg(key, "Invalid arg 1 given to deletekey");
    *key_binding(key) = KeyBinding{nullptr, 0};
}

// ---- Files and texts

void op_selectfilelist(Program* program) {
    Arg pattern = pop(program), title = pop(program);
    const char* pattern_text =
        string_arg(program, pattern, "Error, invalid arg 2 given to selectfilelist");
    const char* title_text =
        string_arg(program, title, "Error, invalid arg 1 given to selectfilelist");
    std::string chosen;
    bool picked = false;
    {
        Busy busy(program);
        // The list is modal and takes input while it is open, hence the guard around the whole
        // selection.
        std::string path = mapped(pattern_text);
        int count = 0;
        char** list = getFileList(path.c_str(), &count);
        if (list != nullptr && count > 0) {
            // Centres the list on column 310 by the width of its title: a title 100 pixels wide
            // starts at 310 - 50 = 260.
            int x = 310 - text_string_width(title_text) / 2;
            int index = win_select_from_list(title_text, list, count, nullptr, x, 200,
                                             color_index_of_rgb555[0x7FFF] | 0x10000);
            if (index >= 0 && index < count) {
                // The name is copied out before the list that holds it is freed. An index outside
                // the list counts as nothing chosen, and the script then gets integer 0.
                chosen = list[index];
                picked = true;
            }
        }
        if (list != nullptr) freeFileList(list);
    }
    if (picked) {
        push_string(program, chosen.c_str());
    } else {
        push_int(program, 0);
    }
}

void op_tokenize(Program* program) {
    Arg separator = pop(program), previous = pop(program), text = pop(program);
    int_arg(separator, "Error, invalid arg 3 to tokenize.");
    const char* previous_text = nullptr;
    if (is_int(previous)) {
        if (previous.value != 0) {
            executionError("Error, invalid arg 2 to tokenize. (only accept 0 for int value)");
        }
    } else {
        previous_text = string_arg(program, previous, "Error, invalid arg 2 to tokenize. (string)");
    }
    const char* string = string_arg(program, text, "Error, invalid arg 1 to tokenize.");
    char mark = static_cast<char>(separator.value & 0xFF);
    const char* start = string;
    // No position is kept between calls: the previous token is searched for in the text and the
    // next one starts after the mark behind it. With "a,b,c" and the comma, 0 gives "a", "a" gives
    // "b", "b" gives "c", and "c" gives integer 0.
    if (previous_text != nullptr) {
        const char* found = std::strstr(string, previous_text);
        if (found == nullptr) {
            push_int(program, 0);
            return;
        }
        const char* next = std::strchr(found + std::strlen(previous_text), mark);
        // strchr finds the terminator when the mark is 0, and one step further would leave the
        // text; the second test stops that.
        if (next == nullptr || mark == '\0') {
            push_int(program, 0);
            return;
        }
        start = next + 1;
    }
    // Without a mark ahead, or with mark 0, the token runs to the end of the text.
    const char* end = mark != '\0' ? std::strchr(start, mark) : nullptr;
    std::string token =
        end != nullptr ? std::string(start, static_cast<size_t>(end - start)) : std::string(start);
    // The token is a copy of its own, because adding a string can move the program's heap, where
    // the source text may lie.
    push_string(program, token.c_str());
}

// ---- Dialogue

void op_sayquit(Program*) {
    if (dialogQuit() != 0) executionError("Error quitting option.");
}

void op_sayEnd(Program* program) {
    int result;
    {
        Busy busy(program);
        // This call runs the whole dialogue and comes back when it is over, so the program stays
        // marked as busy for as long as the windows are open.
        result = dialogGo(g_say_start_position);
    }
    if (result == -2) {
        program->flags |= PROGRAM_WAITING;
        program->waitCheck = intlibDialogWaitCheck;
    }
}

void say_start(Program* program, int position) {
    int result;
    {
        Busy busy(program);
        result = dialogStart(program);
    }
    // The position uses the form that saygetlastpos returns: reply 2 with first visible option 3
    // is (2 << 16) + 3 = 131075, and -1 starts at the current reply.
    g_say_start_position = position;
    if (result != 0) executionError("Error starting dialog.");
}

void op_saystart(Program* program) { say_start(program, -1); }

void op_saystartpos(Program* program) { say_start(program, pop(program).value); }

void op_sayreplytitle(Program* program) {
    Arg title = pop(program);
    // A title that is not a string reaches the module as null, which clears the title.
    if (dialogSetTitle(text_of(program, title)) != 0) executionError("Error setting title.");
}

void op_saygotoreply(Program* program) {
    Arg reply = pop(program);
    // A value that is not a string gives null, and dialogGotoReply then goes to the first reply.
    const char* name = text_of(program, reply);
    if (dialogGotoReply(name) != 0) {
        executionError("Error during goto, couldn't find reply target %s\n",
                       name != nullptr ? name : "");
    }
}

void op_sayreply(Program* program) {
    Arg text = pop(program), name = pop(program);
    int result;
    {
        Busy busy(program);
        result = dialogReply(text_of(program, name), text_of(program, text));
    }
    if (result != 0) executionError("Error setting option.");
}

void op_sayOption(Program* program) {
    Arg target = pop(program), text = pop(program);
    const char* option = text_of(program, text);
    int result;
    // The type of the target picks the kind of option: a string names the reply to go to, an
    // integer is a procedure of this program. Procedure 0 is allowed.
    if (is_string(target)) {
        Busy busy(program);
        result = dialogOption(option, text_of(program, target));
    } else if (is_int(target)) {
        // Checked before the guard is set, so a bad index raises its error while the program is
        // not marked busy.
        procedure_arg(program, target, "Invalid arg 2 to sayOption");
        Busy busy(program);
        result = dialogOptionProc(option, target.value);
    } else {
        executionError("Invalid arg 2 to sayOption");
        return;
    }
    if (result != 0) executionError("Error setting option.");
}

void op_saymessage(Program* program) {
    Arg second = pop(program), first = pop(program);
    int result;
    {
        Busy busy(program);
        result = dialogMessage(text_of(program, first), text_of(program, second),
                               g_say_message_timeout);
    }
    if (result != 0) executionError("Error setting option.");
}

void say_window(Program* program, const char* opcode, const char* failure,
                int (*operation)(int, int, int, int, const char*)) {
    // The image was pushed last and comes off first; the string name below can go at the end
    // because the dialogue module copies it.
    Arg image = pop(program), h = pop(program), w = pop(program), y = pop(program),
        x = pop(program);
    std::string name;
    bool given = false;
    if (is_string(image)) {
        name = mapped(text_of(program, image));
        given = true;
    } else if (!is_int(image) || image.value != 0) {
        executionError("Invalid arg 5 given to %s", opcode);
    }
    // Null means no image. An empty mapped name is still passed as a name, which is why given is
    // kept apart from the text.
    if (operation(x.value, y.value, w.value, h.value, given ? name.c_str() : nullptr) != 0) {
        executionError("%s", failure);
    }
}

void op_sayreplywindow(Program* program) {
    say_window(program, "sayreplywindow", "Error setting reply window", dialogSetReplyWindow);
}

void op_sayoptionwindow(Program* program) {
    say_window(program, "sayoptionwindow", "Error setting option window", dialogSetOptionWindow);
}

void op_sayborder(Program* program) {
    Arg second = pop(program), first = pop(program);
    int_arg(second, "Invalid arg 2 given to sayborder");
    int_arg(first, "Invalid arg 1 given to sayborder");
    if (dialogSetBorder(first.value, second.value) != 0) {
        executionError("Error setting dialog border");
    }
}

void say_scroll(Program* program, const char* opcode, const char* failure,
                int (*operation)(int, int, char*, char*, char*, char*, int)) {
    Arg images[4];
    for (int i = 3; i >= 0; --i) images[i] = pop(program);
    Arg y = pop(program), x = pop(program);
    int flag = 0;
    // In the fourth place -1 is no image but a switch: it sets the flag passed as the last
    // argument, and the image stays null.
    if (is_int(images[3]) && images[3].value == -1) {
        flag = 1;
    } else if (!is_string(images[3]) && !(is_int(images[3]) && images[3].value == 0)) {
        // Both controls report the fourth image under the scroll-up name.
        executionError("Invalid arg 4 given to sayscrollup");
    }
    for (int i = 2; i >= 0; --i) {
        if (!is_string(images[i]) && !(is_int(images[i]) && images[i].value == 0)) {
            executionError("Invalid arg %d given to %s", i + 1, opcode);
        }
    }
    // Every name is read before any is copied: reading one can end the
    // script with an error, which would lose the copies already made.
    std::string names[4];
    for (int i = 0; i < 4; ++i) {
        if (is_string(images[i])) names[i] = mapped(text_of(program, images[i]));
    }
    // Images that were not given stay null. The dialogue module becomes the owner of the copies,
    // so they come from the checked allocator and are not freed here.
    char* copies[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (is_string(images[i])) copies[i] = checkedStrdup(names[i].c_str(), kSource, __LINE__);
    }
    if (operation(x.value, y.value, copies[0], copies[1], copies[2], copies[3], flag) != 0) {
        executionError("%s", failure);
    }
}

void op_sayscrollup(Program* program) {
    say_scroll(program, "sayscrollup", "Error setting scroll up", dialogSetScrollUp);
}

void op_sayscrolldown(Program* program) {
    say_scroll(program, "sayscrolldown", "Error setting scroll down", dialogSetScrollDown);
}

void op_saysetspacing(Program* program) {
    Arg spacing = pop(program);
    int_arg(spacing, "Invalid arg 1 given to saysetspacing");
    if (dialogSetSpacing(spacing.value) != 0) executionError("Error setting option spacing");
}

void op_sayoptioncolor(Program* program) {
    float rgb[3];
    colour_args(program, false, "Invalid type given to sayoptioncolor", rgb);
    if (dialogSetOptionColor(rgb[0], rgb[1], rgb[2]) != 0) {
        executionError("Error setting option color");
    }
}

void op_sayreplycolor(Program* program) {
    float rgb[3];
    colour_args(program, false, "Invalid type given to sayreplycolor", rgb);
    if (dialogSetReplyColor(rgb[0], rgb[1], rgb[2]) != 0) {
        executionError("Error setting reply color");
    }
}

void op_sayrestart(Program*) {
    if (dialogRestart() != 0) executionError("Error restarting option");
}

// A script can store this number and give it to saystartpos to open the dialogue again where it
// was left.
void op_saygetlastpos(Program* program) { push_int(program, dialogGetExitPoint()); }

void say_flags(Program* program, const char* type_error, const char* failure) {
    Arg flags = pop(program);
    int_arg(flags, type_error);
    // Only the low 16 bits are used, so 65537 counts as 1. This setting answers 1 for success, so
    // 0 is the failure here, the reverse of the other say settings.
    if (dialogSetOptionFlags(flags.value & 0xFFFF) == 0) executionError("%s", failure);
}

void op_sayreplyflags(Program* program) {
    say_flags(program, "Invalid arg 1 given to sayreplyflags", "Error setting reply flags");
}

void op_sayoptionflags(Program* program) {
    say_flags(program, "Invalid arg 1 given to sayoptionflags", "Error setting option flags");
}

void op_sayMsgTimeout(Program* program) {
    Arg seconds = pop(program);
    int_arg(seconds, "sayMsgTimeout:  invalid var type passed.");
    // Stays in force for later saymessage calls until it is changed or the library closes.
    g_say_message_timeout = seconds.value;
}

void op_SetOneOptPause(Program* program) {
    Arg flag = pop(program);
    int_arg(flag, "SetOneOptPause: invalid arg passed (non-integer).");
    bool set = (dialogGetOptions() & 0x08) != 0;
    // A nonzero flag clears the bit, 0 sets it.
    if (set == (flag.value != 0)) dialogToggleOption(0x08);
}

// ---- Sounds

void op_soundplay(Program* program) {
    Arg flags = pop(program), file = pop(program);
    int_arg(flags, "Invalid arg 2 given to soundplay");
    const char* name = string_arg(program, file, "Invalid arg 1 given to soundplay");
    std::string path = mapped(name);
    // Pushes the handle, or -1 on failure. The sound opcodes take -1 quietly, so a script may use
    // the result without testing it.
    push_int(program, intlibSoundPlay(path.c_str(), flags.value));
}

void sound_op(Program* program, const char* error, int (*operation)(int)) {
    Arg handle = pop(program);
    int_arg(handle, error);
    // The result is dropped, so a handle whose sound has already ended raises no script error.
    operation(handle.value);
}

void op_soundpause(Program* program) {
    sound_op(program, "Invalid arg 1 given to soundpause", intlibSoundPause);
}
void op_soundresume(Program* program) {
    sound_op(program, "Invalid arg 1 given to soundresume", intlibSoundResume);
}
void op_soundstop(Program* program) {
    sound_op(program, "Invalid arg 1 given to soundstop", intlibSoundPause);
}
void op_soundrewind(Program* program) {
    sound_op(program, "Invalid arg 1 given to soundrewind", intlibSoundRewind);
}
void op_sounddelete(Program* program) {
    sound_op(program, "Invalid arg 1 given to sounddelete", intlibSoundDelete);
}

struct LibraryOpcode {
    int opcode;
    OpcodeHandler handler;
};

// The numbers are how scripts name these operations, so an entry must keep its number. The order
// of the rows has no effect, as each is registered by itself.
const LibraryOpcode kOpcodes[] = {
    {0x804C, op_sayquit},
    {0x804D, op_sayEnd},
    {0x804E, op_saystart},
    {0x804F, op_saystartpos},
    {0x8050, op_sayreplytitle},
    {0x8051, op_saygotoreply},
    {0x8052, op_sayreply},
    {0x8053, op_sayOption},
    {0x8054, op_saymessage},
    {0x8055, op_sayreplywindow},
    {0x8056, op_sayoptionwindow},
    {0x8057, op_sayborder},
    {0x8058, op_sayscrollup},
    {0x8059, op_sayscrolldown},
    {0x805A, op_saysetspacing},
    {0x805B, op_sayoptioncolor},
    {0x805C, op_sayreplycolor},
    {0x805D, op_sayrestart},
    {0x805E, op_saygetlastpos},
    {0x805F, op_sayreplyflags},
    {0x8060, op_sayoptionflags},
    {0x8061, op_sayMsgTimeout},
    {0x8062, op_createwin},
    {0x8063, op_deletewin},
    {0x8064, op_select},
    {0x8065, op_resizewin},
    {0x8066, op_scalewin},
    {0x8067, op_showwin},
    {0x8068, op_fillwin},
    {0x8069, op_fillrect},
    {0x806A, op_fillwin3x3},
    {0x806B, op_display},
    {0x806C, op_displaygfx},
    {0x806D, op_displayraw},
    {0x806E, op_loadpalettetable},
    {0x806F, op_fadein},
    {0x8070, op_fadeout},
    {0x8071, op_gotoxy},
    {0x8072, op_print},
    {0x8073, op_format},
    {0x8074, op_printrect},
    {0x8075, op_setfont},
    {0x8076, op_setflags},
    {0x8077, op_settextcolor},
    {0x8078, op_sethighlightcolor},
    {0x8079, op_stopmovie},
    {0x807A, op_playmovie},
    {0x807B, op_setmovieflags},
    {0x807C, op_playmovierect},
    {0x807F, op_addregion},
    {0x8080, op_addregionflag},
    {0x8081, op_addregionproc},
    {0x8082, op_addregionrightproc},
    {0x8083, op_deleteregion},
    {0x8084, op_triggerregion},
    {0x8085, op_checkregion},
    {0x8086, op_addbutton},
    {0x8087, op_addbuttontext},
    {0x8088, op_addbuttonflag},
    {0x8089, op_addbuttongfx},
    {0x808A, op_addbuttonproc},
    {0x808B, op_addbuttonrightproc},
    {0x808C, op_deletebutton},
    {0x808D, op_hidemouse},
    {0x808E, op_showmouse},
    {0x808F, op_mouseshape},
    {0x8090, op_refreshmouse},
    {0x8091, op_setglobalmousefunc},
    {0x8092, op_addnamedevent},
    {0x8093, op_addnamedhandler},
    {0x8094, op_clearnamed},
    {0x8095, op_signalnamed},
    {0x8096, op_addkey},
    {0x8097, op_deletekey},
    {0x8098, op_soundplay},
    {0x8099, op_soundpause},
    {0x809A, op_soundresume},
    {0x809B, op_soundstop},
    {0x809C, op_soundrewind},
    {0x809D, op_sounddelete},
    {0x809E, op_SetOneOptPause},
    {0x809F, op_selectfilelist},
    {0x80A0, op_tokenize},
};

// A program busy in a modal opcode takes no call from a key.
void call_from_key(const KeyBinding& binding) {
    // The binding must have a program, which intlibHandleKey has checked. A key that is held back
    // here is still used up, because the caller reports it as handled either way.
    if (binding.procedure == 0 || (binding.program->flags & PROGRAM_WAIT_CALLEE)) return;
    executeProcedureAsync(binding.program, binding.procedure);
}

}  // namespace

void intlibInit() {
    // Key codes reach the bindings through this filter; intlibClose has to take it out again.
    windowAddInputFunc(intlibHandleKey);
    for (const LibraryOpcode& op : kOpcodes) registerOpcode(op.opcode, op.handler);
    nevs_initonce();
    intextra_init();
    dialogInit();
}

void intlibClose() {
    // The next start installs the filter again: left in, the window system's
    // table would grow with every start and outlive the interpreter.
    windowRemoveInputFunc(intlibHandleKey);
    dialogClose();
    intextra_close();
    intlibSoundDeleteAll();
    nevs_close();
    // The array is freed after the modules above have closed, and the pointer and count are reset
    // so that a new start can register from an empty table.
    if (g_delete_callbacks != nullptr) checkedFree(g_delete_callbacks, kSource, __LINE__);
    g_delete_callbacks = nullptr;
    g_delete_callback_count = 0;
    for (KeyBinding& key : g_keys) key = KeyBinding{nullptr, 0};
    g_any_key = KeyBinding{nullptr, 0};
    g_say_message_timeout = 0;
    g_say_start_position = -1;
}

void intlibUpdate() { nevs_update(); }

int intlibHandleKey(int code) {
    // Codes outside the key table are left for others: 0 means not handled, 1 means used up.
    if (code < 0 || code >= kIntlibKeyCount) return 0;
    // The general binding hides the single ones even when its program is busy and no procedure is
    // run.
    if (g_any_key.program != nullptr) {
        call_from_key(g_any_key);
        return 1;
    }
    if (g_keys[code].program == nullptr) return 0;
    call_from_key(g_keys[code]);
    return 1;
}

void intlibRegisterProgramDeleteCallback(ProgramDeleteCallback callback) {
    // An entry emptied earlier is used again before the array grows. The same callback is not
    // looked for, so registering it twice makes it run twice.
    for (int i = 0; i < g_delete_callback_count; ++i) {
        if (g_delete_callbacks[i] == nullptr) {
            g_delete_callbacks[i] = callback;
            return;
        }
    }
    g_delete_callbacks = static_cast<ProgramDeleteCallback*>(checkedRealloc(
        g_delete_callbacks, sizeof(ProgramDeleteCallback) * (g_delete_callback_count + 1), kSource,
        __LINE__));
    g_delete_callbacks[g_delete_callback_count++] = callback;
}

void intlibRemoveProgramDeleteCallback(ProgramDeleteCallback callback) {
    bool empty = true;
    for (int i = 0; i < g_delete_callback_count; ++i) {
        // Clears every entry that matches and leaves the others where they are, so a walk that is
        // under way keeps its index. Whether the table is empty is judged after the clearing, in
        // the same pass.
        if (g_delete_callbacks[i] == callback) g_delete_callbacks[i] = nullptr;
        if (g_delete_callbacks[i] != nullptr) empty = false;
    }
    // The window system registers without the interpreter and closes without
    // it: an empty table left behind would outlive the allocator it came from.
    if (empty && g_delete_callbacks != nullptr) {
        checkedFree(g_delete_callbacks, kSource, __LINE__);
        g_delete_callbacks = nullptr;
        g_delete_callback_count = 0;
    }
}

void intlibRemoveProgramReferences(Program* program) {
    // The procedure words stay; without a program the binding is empty.
    for (KeyBinding& key : g_keys) {
        if (key.program == program) key.program = nullptr;
    }
    if (g_any_key.program == program) g_any_key.program = nullptr;
    intextra_remove_program_references(program);
    // A callback may register or remove others; walk by index over the live
    // array so that a grown array is never read through a stale pointer.
    for (int i = 0; i < g_delete_callback_count; ++i) {
        // Array and count are read afresh on each pass. If a callback removes the last entry and
        // the table is freed, the count is 0 and the loop ends.
        ProgramDeleteCallback callback = g_delete_callbacks[i];
        if (callback != nullptr) callback(program);
    }
}

// ---- Fades

void intlibFadePalette(const unsigned char* from, const unsigned char* to, int, int,
                       float duration, int poll_input) {
    // The duration is cut to whole timer ticks; anything under 1 skips the loop and sets the final
    // palette at once.
    int total = static_cast<int>(duration);
    if (duration != 0.0f && total > 0) {
        unsigned char step[kPaletteSize];
        // Long fades would overflow the products in 32 bits.
        int64_t elapsed = 0;
        unsigned last = timer_get_ticks();
        unsigned now = last;
        while (elapsed < total) {
            // Nothing is drawn until the timer has moved, so a palette is computed at most once a
            // tick.
            if (now != last) {
                for (int i = 0; i < kPaletteSize; ++i) {
                    // The change is a share of the distance: from 200 to 100, with 250 of 1000
                    // elapsed, it is 25 and the value 175. When the colour rises the difference is
                    // negative and the subtraction adds. Since elapsed is below total, the value
                    // stays between the two ends and fits a byte.
                    int64_t change = elapsed * (from[i] - to[i]) / total;
                    step[i] = static_cast<unsigned char>(from[i] - change);
                }
                color_set_system_palette(step);
                // Added after drawing, so the first palette shown is the starting one. The
                // unsigned difference stays right when the tick counter wraps.
                elapsed += now - last;
                last = now;
            }
            // Taking events here lets input filters run during the fade; the variants without
            // input pass 0 and skip it.
            if (poll_input) input_get_event();
            now = timer_get_ticks();
        }
    }
    // The loop stops before the full change is shown, so the exact target is set here.
    color_set_system_palette(to);
}

namespace {

void fade_in(float duration, int poll) {
    // Goes from black to the palette in color_palette, not to the one on screen at the moment.
    intlibFadePalette(g_black_palette, color_palette, 64, 0, duration, poll);
}

void fade_out(float duration, int poll) {
    unsigned char from[kPaletteSize];
    // A copy of the palette on screen, which the fade itself keeps changing; the steps have to be
    // worked out from fixed starting colours.
    std::memcpy(from, color_get_system_palette(), sizeof from);
    // The state is noted before hiding, so a cursor that was already hidden stays hidden after the
    // fade.
    int hidden = mouse_is_hidden();
    mouse_hide_cursor();
    intlibFadePalette(from, g_black_palette, 64, 0, duration, poll);
    if (!hidden) mouse_show_cursor();
}

}  // namespace

void intlibFadeIn(float duration) { fade_in(duration, 1); }
void intlibFadeOut(float duration) { fade_out(duration, 1); }
void intlibFadeInNoInput(float duration) { fade_in(duration, 0); }
void intlibFadeOutNoInput(float duration) { fade_out(duration, 0); }
int intlibFadedIn() { return g_faded_in; }

// ---- Sounds

namespace {

// Indexed by the result minus SOUND_NO_DEVICE, so the names have to follow the order of the error
// codes up to SOUND_ERROR.
const char* const kSoundErrorNames[] = {
    "SOUND_NO_DEVICE",         "SOUND_NOT_INITIALIZED",      "SOUND_NO_SOUND",
    "SOUND_FUNC_NOT_SUPPORTED", "SOUND_NO_BUFFERS_AVAILABLE", "SOUND_FILE_NOT_FOUND",
    "SOUND_ALREADY_PLAYING",   "SOUND_NOT_PLAYING",          "SOUND_ALREADY_PAUSED",
    "SOUND_NOT_PAUSED",        "SOUND_INVALID_HANDLE",       "SOUND_NO_MEMORY",
    "SOUND_ERROR",
};

// A null entry is free. The sound callbacks hold addresses of these entries, so the array must
// stay in place.
Sound* g_sounds[kIntlibSoundSlots];

// The sound of a handle, or NULL for one that is not valid or names an empty
// slot; slots past the table are not valid.
Sound* sound_of(int handle) {
    uint32_t bits = static_cast<uint32_t>(handle);
    // A handle must carry at least one of the two mark bits, which keeps a plain number such as 3
    // from passing as a handle. The mask takes both off again: 0xA0000003 leads to slot 3.
    if ((bits & 0xA0000000u) == 0) return nullptr;
    uint32_t slot = bits & 0x5FFFFFFFu;
    if (slot >= kIntlibSoundSlots) return nullptr;
    return g_sounds[slot];
}

// Called with null it finds the first free slot, which is how intlibSoundPlay uses it; -1 then
// means that the table is full.
int slot_of(Sound* sound) {
    for (int i = 0; i < kIntlibSoundSlots; ++i) {
        if (g_sounds[i] == sound) return i;
    }
    return -1;
}

// Whoever deletes a script sound (the library after a one-shot, or at its
// close), the slot must not keep it.
void forget_sound(void* slot) { *static_cast<Sound**>(slot) = nullptr; }

}  // namespace

int intlibSoundPlay(const char* name, int flags) {
    int slot = slot_of(nullptr);
    if (slot == -1) return -1;
    // Bit 0x200 chooses streaming over memory, and without bit 1 the sound is fire and forget.
    // Flags 0 thus give a one-shot memory sound with format 16, while 0x201 gives a streaming one
    // that loops.
    int type = ((flags & 0x200) != 0 ? SOUND_TYPE_STREAMING : SOUND_TYPE_MEMORY) |
               ((flags & 1) == 0 ? SOUND_TYPE_FIRE_AND_FORGET : 0);
    int format = ((flags & 2) != 0 ? 8 : 16) | ((flags & 1) != 0 ? SOUND_FORMAT_LOOPING : 0);
    Sound* sound = soundAllocate(type, format);
    if (sound == nullptr) return -1;
    // Entered before loading and playing, so that a callback which comes during either finds the
    // slot filled and can empty it.
    g_sounds[slot] = sound;
    soundSetCallback(sound, intlibSoundCallback, &g_sounds[slot]);
    soundSetDeleteCallback(sound, forget_sound, &g_sounds[slot]);
    if ((flags & 1) != 0) soundSetLooping(sound, -1);
    if ((flags & 0x1000) != 0) soundSetChannels(sound, 2);
    if ((flags & 0x2000) != 0) soundSetChannels(sound, 3);
    if (soundLoad(sound, name) == 0) {
        int result = soundPlay(sound);
        // Results outside the range of error codes count as success. The handle is the slot number
        // with the mark bits added.
        if (result < SOUND_NO_DEVICE || result > SOUND_ERROR) {
            return slot | kIntlibSoundHandleBits;
        }
        debug_printf("soundPlay error: %s\n", kSoundErrorNames[result - SOUND_NO_DEVICE]);
    }
    // The delete callback empties the slot when the library has already deleted the sound, so it
    // is deleted here only if the slot still holds it.
    if (g_sounds[slot] == sound) soundDelete(sound);
    g_sounds[slot] = nullptr;
    return -1;
}

int intlibSoundPause(int handle) {
    // -1 is what a failed intlibSoundPlay returns; it counts as done, whereas any other handle
    // without a sound gives 0.
    if (handle == -1) return 1;
    Sound* sound = sound_of(handle);
    if (sound == nullptr) return 0;
    // Memory sounds are stopped and others paused. intlibSoundResume makes the same distinction,
    // playing the first kind and resuming the second, so the two have to be changed together.
    if (soundType(sound, SOUND_TYPE_MEMORY)) {
        soundStop(sound);
    } else {
        soundPause(sound);
    }
    return 1;
}

int intlibSoundResume(int handle) {
    if (handle == -1) return 1;
    Sound* sound = sound_of(handle);
    if (sound == nullptr) return 0;
    if (soundType(sound, SOUND_TYPE_MEMORY)) {
        soundPlay(sound);
    } else {
        soundResume(sound);
    }
    return 1;
}

int intlibSoundRewind(int handle) {
    if (handle == -1) return 1;
    Sound* sound = sound_of(handle);
    if (sound == nullptr) return 0;
    // A sound that is not playing is left as it is, and the call still reports 1. One that plays
    // is stopped first and started again from the beginning.
    if (soundPlaying(sound)) {
        soundStop(sound);
        soundRewind(sound);
        soundPlay(sound);
    }
    return 1;
}

int intlibSoundDelete(int handle) {
    if (handle == -1) return 1;
    Sound* sound = sound_of(handle);
    if (sound == nullptr) return 0;
    // Looked up before the deletion, because the delete callback empties the entry and the sound
    // could not be found afterwards.
    int slot = slot_of(sound);
    if (soundPlaying(sound)) soundStop(sound);
    soundDelete(sound);
    g_sounds[slot] = nullptr;
    return 1;
}

void intlibSoundDeleteAll() {
    for (int i = 0; i < kIntlibSoundSlots; ++i) {
        // Goes through the ordinary delete with a handle built from the index, so a sound still
        // playing is stopped first.
        if (g_sounds[i] != nullptr) intlibSoundDelete(i | kIntlibSoundHandleBits);
    }
}

void intlibSoundCallback(void* slot, int event) {
    if (event != SOUND_EVENT_DONE) return;
    Sound** entry = static_cast<Sound**>(slot);
    // The pointer is used only when it lies inside the table. Emptying the entry when the sound is
    // done makes old handles to it fail and frees the slot for the next sound.
    if (entry >= g_sounds && entry < g_sounds + kIntlibSoundSlots) *entry = nullptr;
}

// ---- Waits

int intlibMovieWaitCheck(Program*) { return dialogGetState() > 0 || isMoviePlaying(); }

int intlibDialogWaitCheck(Program* program) {
    program->flags |= PROGRAM_RETURNED;
    // Keeps the program waiting until no level exists at all, which is stricter than the test for
    // movies.
    return dialogGetState() != -1;
}

int intlibGetSayMessageTimeout() { return g_say_message_timeout; }
// Sets the same value as the sayMsgTimeout opcode, so whichever comes last decides the time for
// saymessage.
void intlibSetSayMessageTimeout(int seconds) { g_say_message_timeout = seconds; }
