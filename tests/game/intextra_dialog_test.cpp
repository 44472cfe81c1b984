// The game's opcodes for dialogue, messages, movies and the screen, from
// assembled scripts through the interpreter; the conversation they drive is a
// stand-in that records its calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gconfig.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "game/game.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/reaction.h"
#include "tests/game/game_test_util.h"
#include "tests/int/script_test_util.h"

namespace {

// Holds the fixture for the dialogue tests. The partner, head, mood, options and game
// configuration are globals shared by the whole test program, so SetUp puts them to known values
// before a script runs. A test assembles a script through run and then reads those globals, or the
// script log, to see what the opcode did.
class DialogOpcodes : public ScriptTest {
 protected:
    // An object that is not a critter, and its handle as scripts hold it.
    Object* thing = nullptr;
    // Written as decimal text into the scripts. The number outlives the object, which the test of
    // a freed partner relies on.
    int32_t handle = 0;

    void SetUp() override {
        ScriptTest::SetUp();
        // A writable array, because argv holds char pointers and a string literal does not convert
        // to one in C++.
        char name[] = "dunmarl2";
        char* argv[] = {name};
        // Comes before the tests that set configuration keys. A fatal failure in SetUp makes gtest
        // skip the test body.
        ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
        monitor_clear();
        gdialog_set_partner(nullptr);
        gdialog_set_partner_sid(-1);
        gdialog_set_head_fid(-1);
        gdialog_set_mood(0);
        gdialog_option_count = 0;
        ASSERT_EQ(obj_allocate(&thing), 0);
        // The type sits above kPidTypeShift and the index 1 below it, so this pid names an item
        // and not a critter.
        thing->pid = (kPidTypeItem << kPidTypeShift) | 1;
        handle = obj_handle(thing);
    }
    void TearDown() override {
        // Runs also after the test that has already freed thing itself, so obj_free_record has to
        // accept the pointer its first call left behind.
        obj_free_record(&thing);
        gameconfig_exit(0);
        ScriptTest::TearDown();
    }

    // The body run as the start-up code, with the exported variable r.
    Program* run(const std::string& body) {
        // The body goes between the export and stop_prog, so r can be stored to from the first
        // instruction and reads 0 until then.
        return start(".start\nexport_var @r\n" + body + "\nstop_prog\n");
    }

};

// Arguments are numbered from the last push, which is argument 0. With "push 1, push 2.5"
// gsay_reply complains of arg 0, and with "push "a", push 2" it complains of arg 1. The option
// opcodes name sayOption in the message when the procedure is a float.
TEST_F(DialogOpcodes, ArgumentsOfTheWrongTypeStopTheScriptWithTheOpcodesText) {
    const struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"push 0\npush 1\npush 2\npush 3\npush 1.5\nstart_gdialog",
         "script error: t.int: invalid arg 0 to start_gdialog"},
        {"push \"x\"\npush 1\npush 2\npush 3\npush 4\nstart_gdialog",
         "script error: t.int: invalid arg 4 to start_gdialog"},
        {"push 1.5\ndialogue_reaction", "script error: t.int: invalid arg to dialogue_reaction"},
        {"push 1\npush 2.5\ngsay_reply", "script error: t.int: invalid arg 0 to gsay_reply"},
        {"push \"a\"\npush 2\ngsay_reply", "script error: t.int: invalid arg 1 to gsay_reply"},
        {"push 1\npush 2\npush 1.5\npush 50\ngsay_option", "Invalid arg 3 to sayOption"},
        {"push 1\npush 2\npush 3\npush \"x\"\ngsay_option",
         "script error: t.int: invalid arg 0 to gsay_option"},
        {"push 1\npush 2.5\npush 3\npush 50\ngsay_option",
         "script error: t.int: invalid arg 2 to gsay_option"},
        {"push 0\npush 1\npush 2\npush 1.5\npush 50\ngiq_option", "Invalid arg 4 to sayOption"},
        {"push 1.5\npush 1\npush 2\npush 3\npush 50\ngiq_option",
         "script error: t.int: invalid arg 4 to giq_option"},
        {"push 1\npush 2\npush \"x\"\ngsay_message",
         "script error: t.int: invalid arg 0 to gsay_message"},
        {"push 1\npush \"5\"\nmessage_str", "script error: t.int: invalid arg 0 to message_str"},
        {"push 1.5\npush 5\nmessage_str", "script error: t.int: invalid arg 1 to message_str"},
        {"push 7\ndisplay_msg", "script error: t.int: invalid arg to display_msg"},
        {"push 7\ndebug_msg", "script error: t.int: invalid arg to debug_msg"},
        {"push 0\npush \"hi\"\npush 1.5\nfloat_msg", "script error: t.int: invalid arg 0 to float_msg"},
        {"push \"o\"\npush \"hi\"\npush 1\nfloat_msg",
         "script error: t.int: invalid arg 2 to float_msg"},
        {"push \"1\"\nplay_gmovie", "script error: t.int: invalid arg to play_gmovie"},
        {"push 1.0\ngfade_out", "script error: t.int: invalid arg to gfade_out"},
        {"push \"1\"\ngfade_in", "script error: t.int: invalid arg to gfade_in"},
        {"push 1.5\ngdialog_barter", "script error: t.int: invalid arg to gdialog_barter"},
        {"push \"m\"\ngdialog_set_barter_mod",
         "script error: t.int: invalid arg to gdialog_set_barter_mod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Emptied for each case, since the log is searched as a whole and an earlier message could
        // satisfy the check.
        g_script_log.clear();
        // The store of 1 stands after the opcode under test, so r can become 1 only if the script
        // ran on past the bad argument.
        Program* p = run(std::string(c.body) + "\npush 1\nstore_external @r");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(logged(c.error)) << g_script_log;
        EXPECT_EQ(exported_int("r"), 0) << "the procedure stopped there";
        EXPECT_EQ(gdialog_option_count, 0);
        // The program and its exports both go, so that the next case begins with a new r that
        // reads 0.
        freeAllPrograms();
        exportClearAllVariables();
    }
}

TEST_F(DialogOpcodes, StartingTakesTheScriptsMoodOrThePartnersReaction) {
    // No critter: reported, nothing opened.
    run("push 0\npush 0\npush 5\npush -1\npush -1\nstart_gdialog");
    EXPECT_TRUE(logged("Script Error: t.int: op_start_gdialog: obj is NULL")) << g_script_log;
    // The script asked for mood 5, so the 0 from SetUp shows that the missing object stopped the
    // opcode before it set the mood.
    EXPECT_EQ(gdialog_mood(), 0);
    // The script's own object here is none, whose reaction is -1, neutral:
    // with a head the mood is the neutral one whatever the script asked.
    const struct Case {
        int head;
        int mood;
        // The number 134217730 is 0x08000002, with the head's number 2 in its low bits. Head -1
        // gives no art and leaves -1.
        int fid;
    } cases[] = {{-1, 5, -1}, {2, 4, 134217730}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        freeAllPrograms();
        exportClearAllVariables();
        run("push 0\npush " + std::to_string(handle) + "\npush 5\npush " + std::to_string(c.head) +
            "\npush 3\nstart_gdialog");
        EXPECT_EQ(gdialog_mood(), c.mood);
        EXPECT_EQ(gdialog_head_fid(), c.fid);
        // The object passed to the opcode was valid, yet it does not become the partner.
        EXPECT_EQ(gdialog_partner(), nullptr);
    }
    // The handle of an object that is gone is no object.
    gdialog_set_mood(0);
    freeAllPrograms();
    exportClearAllVariables();
    obj_free_record(&thing);
    run("push 0\npush " + std::to_string(handle) + "\npush 5\npush -1\npush 3\nstart_gdialog");
    // The same arguments with a live object gave mood 5 above, so 0 here means that the stale
    // handle was refused.
    EXPECT_EQ(gdialog_mood(), 0);
}

TEST_F(DialogOpcodes, OptionsFollowTheIntelligenceBoundAndTakeNamedProceduresWithoutOne) {
    // The stand-in's player is none: intelligence and perk count 0.
    const struct Case {
        // A positive bound is the least intelligence needed, a negative one the most allowed. With
        // intelligence 0, bound 1 refuses the option and -1 admits it. The last case is the lowest
        // bound whose negation still fits an int.
        int bound;
        bool added;
    } cases[] = {{0, true}, {1, false}, {4, false}, {-1, true}, {-4, true}, {-2147483647, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        gdialog_option_count = 0;
        freeAllPrograms();
        exportClearAllVariables();
        // The pushes are bound, list, message, procedure and reaction. The four after the bound
        // have different values, so a mix-up of two fields would show.
        run("push " + std::to_string(c.bound) + "\npush 7\npush 101\npush 3\npush 50\ngiq_option");
        ASSERT_EQ(gdialog_option_count, c.added ? 1 : 0);
        if (c.added) {
            const DialogOption& o = gdialog_options[0];
            EXPECT_EQ(o.list, 7);
            EXPECT_EQ(o.number, 101);
            EXPECT_EQ(o.procedure, 3);
            EXPECT_EQ(o.reaction, 50);
        }
    }
    gdialog_option_count = 0;
    run("push 7\npush \"Go on\"\npush \"Node002\"\npush 49\ngsay_option\n"
        "push 7\npush 12\npush 4\npush 51\ngsay_option");
    ASSERT_EQ(gdialog_option_count, 2);
    // An option given as text gets the byte 0x95 and a space in front, whereas the reply below
    // keeps its text as it is.
    EXPECT_STREQ(gdialog_options[0].text, "\x95 Go on");
    EXPECT_EQ(gdialog_options[0].procedure, -1) << "a procedure named runs nothing";
    EXPECT_EQ(gdialog_options[1].number, 12);
    EXPECT_EQ(gdialog_options[1].procedure, 4);
    // The reply empties the options; the message's loop has no window here
    // and returns at once, leaving the reply unset.
    run("push 7\npush \"Hello\"\ngsay_reply");
    EXPECT_EQ(gdialog_option_count, 0);
    EXPECT_STREQ(gdialog_reply.text, "Hello");
    // Marks a reply whose words came as text and not as a number in a message list.
    EXPECT_EQ(gdialog_reply.list, kGdialogTextList);
    run("push 7\npush 13\npush 0\ngsay_message");
    EXPECT_EQ(gdialog_reply.list, -1);
    EXPECT_EQ(gdialog_option_count, 0);
}

TEST_F(DialogOpcodes, MessagesPrintAndListZeroGivesError) {
    // The list is pushed first and the line second. List 0 and the absent list 9 both give
    // "Error", but list 0 leaves no report in the log.
    run("push 0\npush 5\nmessage_str\nstore_external @r");
    uint16_t type = 0;
    ExportValue value;
    ASSERT_EQ(exportGetVariable("r", &type, &value), 1);
    EXPECT_STREQ(value.stringValue, "Error");
    EXPECT_FALSE(logged("No message file")) << g_script_log;
    freeAllPrograms();
    exportClearAllVariables();
    run("push 9\npush 5\nmessage_str\nstore_external @r");
    ASSERT_EQ(exportGetVariable("r", &type, &value), 1);
    EXPECT_STREQ(value.stringValue, "Error");
    EXPECT_TRUE(logged("\nError: No message file EXISTS!: index 9, line 5")) << g_script_log;

    // The player reads script messages in the bar's monitor.
    ui_start();
    // Registered again after the interface starts, and once more after it stops, so that the log
    // capture is in place for the checks that follow.
    debug_register_func(capture_script_log);
    game_bar_start();
    run("push \"Welcome\"\ndisplay_msg\npush \"quiet\"\ndebug_msg");
    // Comparing the whole list also proves that debug_msg put nothing in the monitor.
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"Welcome"});
    game_bar_stop();
    ui_stop();
    debug_register_func(capture_script_log);
    EXPECT_FALSE(logged("\nquiet")) << "debug messages only when asked for";
    config_set_int(&game_config, "debug", "show_script_messages", 1);
    // With the key at 1 both opcodes write to the debug log, each text after a newline.
    run("push \"Loud\"\ndisplay_msg\npush \"shown\"\ndebug_msg");
    EXPECT_TRUE(logged("\nLoud"));
    EXPECT_TRUE(logged("\nshown"));
}

TEST_F(DialogOpcodes, FadesNeedAFlagAndMoviesPauseTheHead) {
    // The argument is a flag, yet 0 gets the message for a missing object.
    run("push 0\ngfade_in\npush 0\ngfade_out");
    EXPECT_TRUE(logged("Script Error: t.int: op_gfade_in: obj is NULL")) << g_script_log;
    EXPECT_TRUE(logged("Script Error: t.int: op_gfade_out: obj is NULL"));
    // No movie file in this folder: each play is reported, the head resumed.
    Program* p = run("push 11\nplay_gmovie\npush 17\nplay_gmovie\npush -3\nplay_gmovie");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(logged("\nPlaying movie: derrick.mve\n")) << g_script_log;
    EXPECT_TRUE(logged("\nError playing movie 11!"));
    EXPECT_TRUE(logged("\nError playing movie 17!"));
    EXPECT_TRUE(logged("\nError playing movie -3!"));
    // The busy bit has to be cleared on the failing path too, not just after a movie that played.
    EXPECT_EQ(p->flags & 0x20, 0) << "not busy after";
}

TEST_F(DialogOpcodes, FloatingTextNeedsAnObject) {
    run("push 0\npush \"hi\"\npush 1\nfloat_msg\npush 99999\npush \"hi\"\npush -1\nfloat_msg");
    EXPECT_NE(g_script_log.find("Script Error: t.int: op_float_msg: obj is NULL"), std::string::npos);
    // The first and last positions of the message differ only if it was logged twice, once for
    // handle 0 and once for 99999.
    EXPECT_NE(g_script_log.rfind("op_float_msg: obj is NULL"),
              g_script_log.find("op_float_msg: obj is NULL"))
        << "a number that is no handle is no object";
}

}  // namespace
