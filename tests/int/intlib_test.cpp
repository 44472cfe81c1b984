/*
 * Checks what the library adds to scripts: callbacks on program deletion, windows, regions,
 * buttons, keys, dialogs, fades, movies and sounds. The UI tests build a short script, run it with
 * start() and then look at what it left behind, such as window fields, pixels, the text in
 * g_script_log or variables counted up by its procedures. Where input calls a procedure,
 * run_scripts() gives it a turn before the result is read. Windows, key bindings, the log and the
 * sound slots are global, so tests that run several cases free the programs and clear the log
 * between them.
 */
#include "int/intlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "int/intrpret.h"
#include "int/memdbg.h"
#include "int/window.h"
#include "int/sound.h"
#include "plib/color.h"
#include "plib/zeb/winmain.h"
#include "platform/plat_heap.h"
#include "tests/int/ui_script_util.h"

namespace {

std::string g_calls;

// Each of the three adds its own digit, so the string shows which callbacks ran and in what order.
// The program pointer isn't used, which lets the tests pass null.
void first(Program*) { g_calls += "1"; }
void second(Program*) { g_calls += "2"; }
void third(Program*) { g_calls += "3"; }

// Registers and removes from inside a callback.
void reshuffle(Program*) {
    g_calls += "r";
    // Its own entry is emptied before the new callback is registered, so third takes that very
    // entry, behind the point the walk has reached.
    intlibRemoveProgramDeleteCallback(reshuffle);
    intlibRegisterProgramDeleteCallback(third);
}

class DeleteCallbacks : public testing::Test {
 protected:
    void SetUp() override { g_calls.clear(); }
    // The callback list is global, so closing the library here keeps the callbacks of one test out
    // of the next.
    void TearDown() override { intlibClose(); }
};

TEST_F(DeleteCallbacks, RunInOrderAndReuseEmptiedEntries) {
    intlibRegisterProgramDeleteCallback(first);
    intlibRegisterProgramDeleteCallback(second);
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "12");
    // The entry is emptied and second stays where it is, so the walk has to step over the hole.
    intlibRemoveProgramDeleteCallback(first);
    g_calls.clear();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "2");
    // The emptied first entry is taken again, ahead of the second.
    intlibRegisterProgramDeleteCallback(third);
    g_calls.clear();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "32");
}

TEST_F(DeleteCallbacks, ACallbackMayChangeTheListWhileItRuns) {
    intlibRegisterProgramDeleteCallback(reshuffle);
    // The first walk runs reshuffle from entry 0 and second from entry 1. By then third sits in
    // entry 0 and has to wait for the next walk, which gives "32".
    intlibRegisterProgramDeleteCallback(second);
    // The new callback took the emptied entry the walk had passed.
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "r2");
    g_calls.clear();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "32");
}

TEST_F(DeleteCallbacks, ClosingForgetsThemAll) {
    intlibRegisterProgramDeleteCallback(first);
    intlibClose();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "");
}

// Blocks of the checked allocators that are not given back yet.
std::set<void*> g_live_blocks;
// The three hooks pass their requests on to the platform heap and keep the set in step with what
// is allocated.
void* tracked_malloc(size_t size) {
    void* block = plat_heap_alloc(size);
    g_live_blocks.insert(block);
    return block;
}
void* tracked_realloc(void* block, size_t size) {
    void* moved = plat_heap_realloc(block, size);
    // A null result leaves the old block counted as live, since a failed reallocation doesn't free
    // it. On success the address may be unchanged, so it is erased first and then inserted; the
    // other order would lose it from the set.
    if (moved != nullptr) {
        g_live_blocks.erase(block);
        g_live_blocks.insert(moved);
    }
    return moved;
}
// Erasing an address that the set doesn't hold changes nothing, so blocks taken before the set was
// cleared can pass through here too.
void tracked_free(void* block) {
    g_live_blocks.erase(block);
    plat_heap_free(block);
}

int probe_filter(int) { return 0; }

// The game changes the allocators at its start-up, after an earlier run may
// have started and closed the interpreter: a block kept over the close would
// be handed to an allocator that never made it.
TEST(InterpreterRestart, CloseGivesBackWhatStartTookAndAStartAfterItBeginsAfresh) {
    setCheckedAllocators(tracked_malloc, tracked_realloc, tracked_free);
    // Cleared after the hooks are in place and before the start, so that the set counts just what
    // the interpreter takes from here on.
    g_live_blocks.clear();
    initInterpreter();
    closeInterpreter();
    EXPECT_TRUE(g_live_blocks.empty()) << g_live_blocks.size() << " blocks kept";

    initInterpreter();
    // One library filter besides the probe, not one per start.
    EXPECT_EQ(windowAddInputFunc(probe_filter), 2);
    EXPECT_EQ(windowRemoveInputFunc(probe_filter), 1);
    closeInterpreter();
    EXPECT_TRUE(g_live_blocks.empty()) << g_live_blocks.size() << " blocks kept";
    // The allocators are global, so the platform's own are put back for the tests that follow.
    setCheckedAllocators(plat_heap_alloc, plat_heap_realloc, plat_heap_free);
}

class UiOpcodes : public UiScriptTest {
 protected:
    // Selects the window as a side effect, so windowGetBuffer() refers to it afterwards. Gives
    // null when there is no such window to select.
    static ManagedWindow* window(const char* name = "w") {
        int slot = selectWindow(name);
        return slot == -1 ? nullptr : windowGetManagedWindow(slot);
    }
    // Null entries in the region array are skipped. A missing window ends the loop at once and
    // gives null, just as an unknown region does.
    static Region* region(const char* name, const char* window_name = "w") {
        ManagedWindow* w = window(window_name);
        for (int i = 0; w != nullptr && i < w->regionCount; ++i) {
            if (w->regions[i] != nullptr && std::strcmp(w->regions[i]->name, name) == 0)
                return w->regions[i];
        }
        return nullptr;
    }
};

TEST_F(UiOpcodes, FailedChecksEndTheRunWithTheirText) {
    struct Case {
        const char* body;
        const char* error;
    };
    // Operands are pushed in order, so the last one is on top of the stack; "arg 2" of fillrect is
    // the second push. The entries cover wrong types and values out of range, such as procedure
    // 999, key 300 or a colour given as the integer 2 or 3. For addregion the top value is the
    // count, and an even count such as 6 has no element left for a name. The last entry hands
    // setmovieflags a float and still expects playmovie to end the run.
    const Case cases[] = {
        {"push 1\npush 0\npush 0\npush 10\npush 10\ncreatewin", "Invalid type given to createwin"},
        {"push 5\ndeletewin", "Invalid type given to deletewin"},
        {"push 1\npush 0\npush 0\npush 9\npush 9\nresizewin", "Invalid type given to resizewin"},
        {"push 1\npush 0\npush 0\npush 9\npush 9\nscalewin", "Invalid type given to scalewin"},
        {"push \"nowin\"\nselect", "Error selecing window nowin\n"},
        {"push 2\npush 0\npush 0\nfillwin", "Invalid red value given to fillwin"},
        {"push 0\npush 0\npush 9\npush 9\npush 1.0\npush 0\npush 3\nfillrect",
         "Invalid blue value given to fillrect"},
        {"push 0\npush 1.5\npush 9\npush 9\npush 1\npush 0\npush 0\nfillrect",
         "Invalid arg 2 given to fillrect"},
        {"push \"none.pcx\"\nfillwin3x3", "cannot load 3x3 file 'none.pcx'"},
        {"push 1\npush 0\npush 0\npush 9\npush 9\ndisplaygfx", "Invalid type given to displaygfx"},
        {"push 1.0\nfadeout", "Invalid type given to fadein\n"},
        {"push 1\npush 1.5\ngotoxy", "Invalid operand given to gotoxy"},
        {"push \"t\"\npush 1\npush 2\npush 3\npush 4\npush \"x\"\nformat",
         "Invalid arg 6 given to format\n"},
        {"push 42\npush 0\npush 3\nprintrect", "Invalid arg 3 given to printrect, expecting int"},
        {"push 42\npush 0\npush -1\nprintrect", "Invalid arg 3 given to printrect, expecting int"},
        {"push 1\npush 0\npush 0\nsettextcolor", "Invalid type given to settextcolor"},
        // A count beyond what the stack holds is refused before anything is made.
        {"push 1\npush 2\npush 3\npush 9\naddregion", "Invalid number of elements given to region"},
        {"push 0\npush 1\naddregion", "addregion call without enough points!"},
        {"push 1\npush 1\npush 5\npush 1\npush 5\npush 5\npush 6\naddregion",
         "Unnamed regions not allowed\n"},
        {"push 1\npush 1.5\npush 2\naddregion", "Invalid y value given to region"},
        {"push 5\npush 1\npush 1\npush 3\naddregion", "Invalid name given to region"},
        {"push \"r\"\npush 0\npush 0\npush 0\npush 999\naddregionproc",
         "Invalid procedure 4 name given to addregionproc"},
        {"push 7\npush 0\npush 0\npush 0\npush 0\naddregionproc",
         "Invalid name given to addregionproc"},
        {"push \"b\"\npush 999\npush 0\naddbuttonrightproc",
         "Invalid procedure 1 name given to addbuttonrightproc"},
        {"push 3\ndeleteregion", "Invalid type given to deleteregion"},
        {"push 1\npush 0\ntriggerregion", "Invalid type given to triggerregion"},
        {"push \"b\"\npush 0\npush 0\npush 1.5\npush 9\naddbutton",
         "Invalid width given to addbutton"},
        {"push \"b\"\npush 3\npush 0\npush 0\naddbuttongfx", "Invalid filename given to addbuttongfx"},
        {"push 5\ndeletebutton", "Invalid type given to delete button"},
        {"push 300\npush 0\naddkey", "Key out of range"},
        {"push 65\npush 999\naddkey", "Invalid arg 2 given to addkey"},
        {"push 999\nrefreshmouse", "Invalid arg 1 given to refreshmouse"},
        {"setglobalmousefunc", "setglobalmousefunc not defined"},
        {"push 0\npush \"*.txt\"\nselectfilelist", "Error, invalid arg 1 given to selectfilelist"},
        {"push \"a,b\"\npush 1\npush 44\ntokenize",
         "Error, invalid arg 2 to tokenize. (only accept 0 for int value)"},
        {"push \"f\"\npush 1.5\nsoundplay", "Invalid arg 2 given to soundplay"},
        {"push \"h\"\nsoundpause", "Invalid arg 1 given to soundpause"},
        {"push 1.5\nsayMsgTimeout", "sayMsgTimeout:  invalid var type passed."},
        {"push \"x\"\nSetOneOptPause", "SetOneOptPause: invalid arg passed (non-integer)."},
        {"saystart\npush \"t\"\npush 999\nsayOption", "Invalid arg 2 to sayOption"},
        {"saystart\npush \"t\"\npush 1.5\nsayOption", "Invalid arg 2 to sayOption"},
        {"sayrestart", "Error restarting option"},
        {"push \"nowhere\"\nsaygotoreply", "Error during goto, couldn't find reply target nowhere\n"},
        {"push 0\npush 0\npush 9\npush 9\npush 3\nsayreplywindow",
         "Invalid arg 5 given to sayreplywindow"},
        {"push 0\npush 0\npush \"a\"\npush \"b\"\npush \"c\"\npush 5\nsayscrolldown",
         "Invalid arg 4 given to sayscrollup"},
        {"push 0\npush 0\npush 3\npush 0\npush 0\npush 0\nsayscrolldown",
         "Invalid arg 1 given to sayscrolldown"},
        {"push 1\npush 0\npush 0\nsayreplycolor", "Invalid type given to sayreplycolor"},
        {"push 1.5\nsetmovieflags\npush 7\nplaymovie", "Invalid arg given to playmovie"},
    };
    for (const Case& c : cases) {
        // Cleared first so that a message of the previous case can't satisfy this one.
        g_script_log.clear();
        Program* p = start(script(c.body));
        ASSERT_NE(p, nullptr) << c.body;
        // The opcode's text is wrapped in a prefix and a line end, so an entry that brings its own
        // line end is expected with two.
        EXPECT_TRUE(logged(std::string("Error during execution: ") + c.error + "\n"))
            << c.body << "\n" << g_script_log;
        EXPECT_NE(p->failed, 0) << c.body;
        freeAllPrograms();
        // The saystart cases leave a dialog under way. It is closed here so that later cases such
        // as sayrestart and saygotoreply don't meet it.
        dialogClose();
    }
}

TEST_F(UiOpcodes, AClickRunsTheProcedureOfItsButtonOrRegionAndAFreedProgramIsForgotten) {
    // The button starts at 10,10 and is 50 by 20, and the region is the square from 100,100 to
    // 200,200, so neither click can hit both. Nine elements are a name and four points. Procedure
    // 0 means that nothing is called for that event; "pressed" is the third of the button's
    // procedures and "released" the fourth of the region's.
    std::string body = exports({"pressed", "released", "key"}) +
                       "push \"b\"\npush 10\npush 10\npush 50\npush 20\naddbutton\n"
                       "push \"b\"\npush 0\npush 0\npush #pressed\npush 0\naddbuttonproc\n"
                       "push \"r\"\npush 100\npush 100\npush 200\npush 100\npush 200\npush 200\n"
                       "push 100\npush 200\npush 9\naddregion\n"
                       "push \"r\"\npush 0\npush 0\npush 0\npush #released\naddregionproc\n"
                       "push 65\npush #key\naddkey\nsaystart";
    Program* p = start(script(body, counter("pressed") + counter("released") + counter("key")));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->failed, 0) << g_script_log;
    ManagedWindow* w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->buttonCount, 1);
    ASSERT_NE(region("r"), nullptr);
    // Closed by a repeat of the first point.
    EXPECT_EQ(region("r")->pointCount, 5);

    // A click is a move, a press and a release, here at a point inside the button. The scripts
    // then need a turn before the counter is read.
    ui_move(20, 15);
    ui_button(0, 1);
    ui_button(0, 0);
    run_scripts();
    EXPECT_EQ(exported_int("pressed"), 1);
    EXPECT_EQ(exported_int("released"), 0);
    ui_move(150, 150);
    ui_button(0, 1);
    ui_button(0, 0);
    run_scripts();
    EXPECT_EQ(exported_int("released"), 1);
    input_post_event(65);
    // The key was taken by its binding, so no input is left to return.
    EXPECT_EQ(windowGetInput(), -1);
    run_scripts();
    EXPECT_EQ(exported_int("key"), 1);

    EXPECT_EQ(dialogGetCurrentLevel(), 0);
    // The window outlives the program, so w can still be read. Its button and region must drop
    // their pointer to the freed owner and key 65 must lose its binding, or later input would
    // reach a program that is gone.
    freeAllPrograms();
    EXPECT_EQ(w->buttons[0].owner, nullptr);
    EXPECT_EQ(region("r")->owner, nullptr);
    EXPECT_EQ(intlibHandleKey(65), 0);
}

TEST_F(UiOpcodes, AnyKeyBindingConsumesEveryKeyEvenWithoutAProcedure) {
    // Key -1 binds every key, and procedure 0 leaves nothing to call.
    Program* p = start(script("push -1\npush 0\naddkey"));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    for (int key = 0; key < 256; ++key) EXPECT_EQ(intlibHandleKey(key), 1) << key;
    // The binding covers 0 to 255 and no more. -1 is the wildcard for addkey but isn't itself a
    // key that can be handled.
    EXPECT_EQ(intlibHandleKey(256), 0);
    EXPECT_EQ(intlibHandleKey(-1), 0);
    input_post_event('x');
    EXPECT_EQ(windowGetInput(), -1);
    // Another program removes the binding, so deletekey isn't limited to the program that made it.
    start(script("push -1\ndeletekey"), "u.int");
    EXPECT_EQ(intlibHandleKey('x'), 0);
}

TEST_F(UiOpcodes, AKeyCallsNoProcedureOfAProgramBusyInAModalOpcode) {
    Program* p = start(script(exports({"key"}) + "push 66\npush #key\naddkey", counter("key")));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    // Makes the program look as if it were waiting inside a modal opcode. The key is still
    // consumed, but its call is dropped and not put off: the counter stays 0 even after the flag
    // is cleared and the scripts have run.
    p->flags |= PROGRAM_WAIT_CALLEE;
    EXPECT_EQ(intlibHandleKey(66), 1);
    run_scripts();
    // The complement is computed as an int, so it is cast back to the 16 bits of the flags.
    p->flags &= static_cast<uint16_t>(~PROGRAM_WAIT_CALLEE);
    run_scripts();
    EXPECT_EQ(exported_int("key"), 0);
    EXPECT_EQ(intlibHandleKey(66), 1);
    run_scripts();
    EXPECT_EQ(exported_int("key"), 1);
}

TEST_F(UiOpcodes, RegionsTakeAnOddCountAsNamedPoints) {
    // Seven elements are a name and three points. The stack yields 30,40 first, then 50,10 and
    // 10,10, and a repeat of the first point closes the shape, which makes four. The left edge is
    // the smallest x and the bottom edge the largest y.
    Program* p = start(script(
        "push \"tri\"\npush 10\npush 10\npush 50\npush 10\npush 30\npush 40\npush 7\naddregion"));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    Region* r = region("tri");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pointCount, 4);
    // Popped last first, so added in reverse.
    EXPECT_EQ(r->points[0].x, 30);
    EXPECT_EQ(r->points[0].y, 40);
    EXPECT_EQ(r->points[2].x, 10);
    EXPECT_EQ(r->left, 10);
    EXPECT_EQ(r->bottom, 40);
}

TEST_F(UiOpcodes, TokenizeWalksTheSeparatedParts) {
    struct Case {
        const char* previous;
        const char* expected;
    };
    // The second operand is the part returned before, or 0 to begin, and 44 is the character code
    // of the comma. After the last part, or after one that isn't in the list, the result is the
    // integer 0, which prints as "0".
    const Case cases[] = {{"0", "a"}, {"\"a\"", "b"}, {"\"b\"", "c"}, {"\"c\"", "0"},
                          {"\"z\"", "0"}};
    for (const Case& c : cases) {
        g_script_log.clear();
        std::string body = std::string(".start\npush \"a,b,c\"\npush ") + c.previous +
                           "\npush 44\ntokenize\nprint\nstop_prog\n";
        Program* p = start(body);
        ASSERT_EQ(p->failed, 0) << g_script_log;
        EXPECT_EQ(g_script_log, c.expected) << c.previous;
        freeAllPrograms();
    }
}

TEST_F(UiOpcodes, PrintShowsEachTypeAndPrintrectAnIntegerAsItsDigits) {
    Program* p = start(".start\npush \"s\"\nprint\npush 1.5\nprint\npush 7\nprint\nstop_prog\n");
    ASSERT_EQ(p->failed, 0) << g_script_log;
    // Nothing is printed between the values: "s", then 1.50000 with five decimals, then 7.
    EXPECT_EQ(g_script_log, "s1.500007");
    freeAllPrograms();

    // Fills the window with black, prints the value at the top left and returns a copy of the
    // pixels, one byte each, taken before the programs are freed. The call of window() also
    // selects w, so the buffer read next is its own.
    auto printed = [&](const char* value) {
        std::string body = std::string("push 0\npush 0\npush 0\nfillwin\npush 0\npush 0\ngotoxy\n") +
                           "push " + value + "\npush 200\npush 0\nprintrect";
        Program* q = start(script(body));
        EXPECT_EQ(q->failed, 0) << g_script_log;
        ManagedWindow* w = window();
        std::vector<unsigned char> pixels(windowGetBuffer(),
                                          windowGetBuffer() + w->width * w->height);
        freeAllPrograms();
        return pixels;
    };
    // The integer must look exactly like the text of its digits. The comparison with 43 rules out
    // that the first two match just because nothing was drawn.
    std::vector<unsigned char> number = printed("42");
    std::vector<unsigned char> text = printed("\"42\"");
    std::vector<unsigned char> other = printed("\"43\"");
    EXPECT_EQ(number, text);
    EXPECT_NE(number, other);
}

TEST_F(UiOpcodes, FillwinTakesTheIntegerOneAsFullIntensity) {
    Program* p = start(script("push 1\npush 0\npush 0\nfillwin"));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    // In a 5-5-5 colour red has the top five bits, so 31 << 10 is full red without green or blue.
    // The table turns it into the palette index that the buffer holds.
    EXPECT_EQ(windowGetBuffer()[0], color_index_of_rgb555[31 << 10]);
}

TEST_F(UiOpcodes, SelectFileListPushesTheChosenNameOrZero) {
    write_host_file("a.txt", std::vector<uint8_t>{'a'});
    write_host_file("b.txt", std::vector<uint8_t>{'b'});
    struct Case {
        std::vector<int> keys;
        const char* expected;
    };
    // Code 336 moves the choice from a.txt on to b.txt and 13, Enter, accepts it. 27, Escape,
    // cancels, and the script gets the integer 0.
    const Case cases[] = {{{336, 13}, "b.txt"}, {{27}, "0"}};
    for (const Case& c : cases) {
        g_script_log.clear();
        // The list is modal and start() doesn't return until it closes, so the keys have to be
        // queued before the script runs.
        UiSteps steps;
        for (int key : c.keys) steps.push_back(ui_code(key));
        ui_steps(steps);
        Program* p = start(
            ".start\npush \"Pick\"\npush \"*.txt\"\nselectfilelist\nprint\nstop_prog\n");
        ASSERT_EQ(p->failed, 0) << g_script_log;
        EXPECT_EQ(g_script_log, c.expected);
        EXPECT_TRUE(ui_done());
        // The opcode marks its program as waiting while the list is open and has to take the mark
        // back on both ways out, or later key procedures would be dropped.
        EXPECT_EQ(p->flags & PROGRAM_WAIT_CALLEE, 0);
        freeAllPrograms();
    }
}

std::vector<std::string> g_mapped;
// Hands the name back unchanged, so the mapper records names without redirecting the file that is
// opened.
const char* record_name(const char* name) {
    g_mapped.push_back(name);
    return name;
}

TEST_F(UiOpcodes, MoviesGetTheirExtensionAndTheMapperSeesTheName) {
    struct Case {
        const char* name;
        const char* mapped;
    };
    // A name without an extension gets ".mve", while one that has its own keeps it.
    const Case cases[] = {{"intro", "intro.mve"}, {"intro.xyz", "intro.xyz"}};
    for (const Case& c : cases) {
        g_mapped.clear();
        g_script_log.clear();
        setFileNameMapper(record_name);
        Program* p = start(script(std::string("push \"") + c.name + "\"\nplaymovie"));
        // The mapper is global, so it is taken out again straight after the run.
        setFileNameMapper(nullptr);
        EXPECT_NE(std::find(g_mapped.begin(), g_mapped.end(), c.mapped), g_mapped.end()) << c.name;
        // No movie can be played here.
        EXPECT_TRUE(logged("Error during execution: Error playing movie\n")) << g_script_log;
        EXPECT_NE(p->failed, 0);
        freeAllPrograms();
    }
    // A name that leaves no room for its extension.
    std::string name(256, 'm');
    Program* p = start(script("push \"" + name + "\"\nplaymovie"));
    EXPECT_TRUE(logged("Error during execution: Invalid arg given to playmovie\n"));
    EXPECT_NE(p->failed, 0);
}

// As background processes these two move the frozen clock on at each pass; without them a timed
// fade would see no time go by. The far one jumps 500000000 ms, nearly six days, so a fade of
// 2000000000 ms needs about four passes.
void advance_clock() { plat_test_advance_clock(40); }
void advance_clock_far() { plat_test_advance_clock(500000000); }

TEST_F(UiOpcodes, FadesEndOnTheTargetPaletteAndRecordTheirDirection) {
    Program* p = start(".start\npush 0\nfadeout\nstop_prog\n");
    ASSERT_EQ(p->failed, 0) << g_script_log;
    EXPECT_EQ(intlibFadedIn(), 0);
    const unsigned char* screen = color_get_system_palette();
    // A fade of length 0 goes to black at once. The palette holds 256 colours of three bytes, and
    // the same pointer is read again after the last fade.
    EXPECT_EQ(std::count(screen, screen + 768, 0), 768);
    freeAllPrograms();
    // A fade over time ends once the clock has moved past its length.
    input_add_background_process(advance_clock);
    // At 40 ms a pass, 200 ms take about five passes, so palettes between black and the target are
    // worked out on the way.
    p = start(".start\npush 200\nfadein\nstop_prog\n");
    input_remove_background_process(advance_clock);
    ASSERT_EQ(p->failed, 0) << g_script_log;
    EXPECT_EQ(intlibFadedIn(), 1);
    EXPECT_EQ(std::memcmp(color_get_system_palette(), color_palette, 768), 0);
    freeAllPrograms();
    // The steps of a fade of weeks stay within their range.
    input_add_background_process(advance_clock_far);
    // The length is close to the largest signed 32-bit value, 2147483647, so elapsed time
    // multiplied by even a small step count would overflow if it were kept in 32 bits.
    p = start(".start\npush 2000000000\nfadeout\nstop_prog\n");
    input_remove_background_process(advance_clock_far);
    ASSERT_EQ(p->failed, 0) << g_script_log;
    EXPECT_EQ(std::count(screen, screen + 768, 0), 768);
}

// Script sounds over the sound library on the platform's silent device; the
// mix advances with the frozen clock.
class UiSounds : public UiOpcodes {
 protected:
    void SetUp() override {
        UiOpcodes::SetUp();
        // Set before soundInit(), which needs it to create its device.
        winmain_direct_sound_create = DirectSoundCreate;
        ASSERT_EQ(soundInit(0, 4, 0, 1024, 22050), 0);
        // A tenth of a second of 16-bit samples.
        std::vector<uint8_t> samples(2 * 2205, 0x10);
        write_host_file("s.raw", samples);
    }
    void TearDown() override {
        // The sound library is closed while its device function is still set, and before the base
        // class takes down the rest.
        soundClose();
        winmain_direct_sound_create = nullptr;
        UiOpcodes::TearDown();
    }
    static void play_for(int ms) {
        // Goes in steps of 10 ms so that the sounds are serviced and can end along the way. A time
        // that isn't a multiple of 10 is rounded up, 25 to 30.
        for (int t = 0; t < ms; t += 10) {
            plat_test_advance_clock(10);
            soundContinueAll();
        }
    }
};

TEST_F(UiSounds, ThirtyTwoSlotsHoldTheScriptsSounds) {
    // The operand 1 makes the sound loop, so no slot comes free while the script fills them.
    std::string body = exports({"first", "last"}) + "push \"s.raw\"\npush 1\nsoundplay\n" +
                       "store_external @first\n";
    // These are 32 more sounds after the first. The last one finds all 32 slots taken, so "last"
    // ends up as -1.
    for (int i = 1; i < 33; ++i) body += "push \"s.raw\"\npush 1\nsoundplay\nstore_external @last\n";
    // Handles that are not a script sound's do nothing.
    body += "push 5\nsoundpause\npush -1\nsoundstop\npush 5\nsounddelete";
    Program* p = start(script(body));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    EXPECT_EQ(static_cast<uint32_t>(exported_int("first")), 0xA0000000u);
    EXPECT_EQ(exported_int("last"), -1);

    // A handle is 0xA0000000 with the slot number in its low bits, and 31 is the last slot.
    const int used = static_cast<int>(0xA0000000u | 31);
    struct Case {
        int handle;
        int result;
    };
    // 5 lacks the high bits of a handle and slot 32 is one past the end, so both give 0. Slot 3 is
    // accepted with 0x20000000 alone, without the top bit. -1, the value a refused play returns,
    // gives 1.
    const Case cases[] = {{-1, 1}, {5, 0}, {used, 1}, {static_cast<int>(0xA0000000u | 32), 0},
                          {static_cast<int>(0x20000000u | 3), 1}, {static_cast<int>(0x80000000u | 40), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(intlibSoundPause(c.handle), c.result) << std::hex << c.handle;
        EXPECT_EQ(intlibSoundResume(c.handle), c.result) << std::hex << c.handle;
        EXPECT_EQ(intlibSoundRewind(c.handle), c.result) << std::hex << c.handle;
    }
    // The second delete finds the slot empty and gives 0. The next sound takes that slot, the only
    // free one, and so gets the same handle.
    EXPECT_EQ(intlibSoundDelete(used), 1);
    EXPECT_EQ(intlibSoundDelete(used), 0);
    EXPECT_EQ(intlibSoundPlay("s.raw", 1), used);
}

TEST_F(UiSounds, AOneShotFreesItsSlotOnceItHasPlayedAndALoopKeepsIt) {
    // The lowest free slot is taken first, so the loop gets 0 and the one-shot gets 1.
    int loop = intlibSoundPlay("s.raw", 1);
    int once = intlibSoundPlay("s.raw", 0);
    ASSERT_EQ(loop, static_cast<int>(0xA0000000u));
    ASSERT_EQ(once, static_cast<int>(0xA0000000u | 1));
    EXPECT_EQ(intlibSoundPlay("missing.raw", 0), -1);
    play_for(1000);
    // The one-shot's slot is the first free one again; the loop still holds its own.
    EXPECT_EQ(intlibSoundPlay("s.raw", 0), once);
    // With all slots emptied, a new sound goes into slot 0, which the loop had held, so its handle
    // equals the old one.
    intlibSoundDeleteAll();
    EXPECT_EQ(intlibSoundPlay("s.raw", 0), loop);
}

class UiOpcodes800 : public UiOpcodes {
 protected:
    void start_world() override {
        ui_prepare();
        // The first argument, 7, gives the 800-wide screen that the scaling below is checked
        // against.
        initWindow(7, 0);
    }
};

TEST_F(UiOpcodes800, DesignCoordinatesRoundUpOntoTheScreen) {
    // The factor is 800 / 640 = 1.25, so 320 becomes exactly 400, while 1 becomes 1.25 and then 2,
    // and 10 becomes 12.5 and then 13. The region's seven elements are its name and the points
    // -1,-1, then 10,-1, then 10,10.
    std::string body = "push \"big\"\npush 0\npush 0\npush 640\npush 480\ncreatewin\n"
                       "push \"big\"\nselect\n"
                       "push \"b\"\npush 320\npush 0\npush 10\npush 10\naddbutton\n"
                       "push \"c\"\npush 1\npush 1\npush 1\npush 1\naddbutton\n"
                       "push \"neg\"\npush -1\npush -1\npush 10\npush -1\npush 10\npush 10\n"
                       "push 7\naddregion";
    Program* p = start(script(body));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    ManagedWindow* w = window("big");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, 800);
    ASSERT_EQ(w->buttonCount, 2);
    EXPECT_EQ(w->buttons[0].x, 400);
    EXPECT_EQ(w->buttons[1].x, 2);
    EXPECT_EQ(w->buttons[1].width, 2);
    Region* r = region("neg", "big");
    ASSERT_NE(r, nullptr);
    // -1.25 rounds up to -1 rather than wrapping.
    EXPECT_EQ(r->left, -1);
    EXPECT_EQ(r->right, 13);
}

}  // namespace
