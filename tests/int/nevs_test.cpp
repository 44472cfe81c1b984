/*
 * Checks the table of named events with C handlers that record their calls and with a small script
 * that counts its own. A test adds an event, signals it to raise its pending hits, and then
 * delivers them through nevs_update or updatePrograms. Handlers can return nothing, so what they
 * saw goes into globals that SetUp resets before each test. Names are compared without regard to
 * case and kept to 31 characters, for storing as well as for finding.
 */
#include "int/nevs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "int/intrpret.h"
#include "tests/int/script_test_util.h"

namespace {

std::vector<std::string> g_fired;
// Starts at -5, a value the tests never expect from nevs_signal, so a handler that did not run
// cannot pass for one that got 0 or 1.
int g_signal_result_inside = -5;

void record(const char* name) { g_fired.push_back(name); }

void signal_itself(const char* name) {
    g_fired.push_back(name);
    // The event is still being handled at this point, so this asks for a signal to an event that
    // is busy.
    g_signal_result_inside = nevs_signal(name);
}

// Hands its own event over to another handler while it runs.
void hand_over(const char* name) {
    g_fired.push_back(std::string("hand_over ") + name);
    // The type is 1 whatever the type of the event handing over, so the replacement is a lasting
    // event even when the old one was to fire once.
    nevs_addCevent(name, record, 1);
}

class NamedEvents : public ScriptTest {
 protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_fired.clear();
        g_signal_result_inside = -5;
    }

    // A script whose procedure 1 counts its calls in the exported "count".
    Program* counter() {
        // The empty procedure takes number 0, which an event uses to mean that it has no
        // procedure, and so bump becomes number 1. The last fetch leaves the new count as the
        // return value, which the direct call test reads.
        std::string source = std::string(".start\nexport_var @count\nstop_prog\n.proc unused\n") +
                             "noop\n.proc bump\n" + enter(0) +
                             "fetch_external @count\npush 1\nadd\nstore_external @count\n"
                             "fetch_external @count\n" +
                             kRet;
        return start(source, "counter.int");
    }
};

// Three spellings of the name add up to three hits on one event. Each update logs the hits still
// pending before it delivers one, so the log reads 3 and then 2, and the fourth update finds
// nothing. The handler gets the name as it was stored, "Door".
TEST_F(NamedEvents, SignalsAreDeliveredOnePerUpdate) {
    ASSERT_EQ(nevs_addCevent("Door", record, 1), 0);
    EXPECT_EQ(nevs_signal("door"), 0);
    EXPECT_EQ(nevs_signal("DOOR"), 0);
    EXPECT_EQ(nevs_signal("Door"), 0);
    g_script_log.clear();
    nevs_update();
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_TRUE(logged("nevs_update(): we have anyhits = 3\n"));
    g_script_log.clear();
    nevs_update();
    EXPECT_EQ(g_fired.size(), 2u);
    EXPECT_TRUE(logged("anyhits = 2\n"));
    nevs_update();
    nevs_update();
    ASSERT_EQ(g_fired.size(), 3u);
    EXPECT_EQ(g_fired[0], "Door");
    EXPECT_NE(nevs_find("door"), nullptr);
}

// Type 0 removes the event after its first delivery. The second hit goes with it, and a later
// signal returns 1 as for an unknown name.
TEST_F(NamedEvents, AOneShotEventFiresOnceAndLosesItsOtherHits) {
    nevs_addCevent("once", record, 0);
    nevs_signal("once");
    nevs_signal("once");
    nevs_update();
    nevs_update();
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(nevs_find("once"), nullptr);
    EXPECT_EQ(nevs_signal("once"), 1);
}

TEST_F(NamedEvents, AnEventWithNoOneToDeliverToIsNeverSignalled) {
    Program* program = counter();
    ASSERT_NE(program, nullptr);
    // Procedure 0 and no C handler leave nothing to run. Adding such an event succeeds, but
    // signalling it is refused with 1.
    ASSERT_EQ(nevs_addevent("idle", program, 0, 1), 0);
    EXPECT_EQ(nevs_signal("idle"), 1);
    EXPECT_EQ(nevs_signal("unknown"), 1);
    EXPECT_EQ(nevs_clearevent("unknown"), 1);
    EXPECT_EQ(nevs_clearevent("idle"), 0);
    EXPECT_EQ(nevs_find("idle"), nullptr);
}

TEST_F(NamedEvents, ASignalDuringItsOwnHandlerIsRefused) {
    nevs_addCevent("loop", signal_itself, 1);
    nevs_signal("loop");
    nevs_update();
    EXPECT_EQ(g_signal_result_inside, 1);
    // The refused signal must not have left a hit behind, so this second update delivers nothing.
    nevs_update();
    EXPECT_EQ(g_fired.size(), 1u);
}

// The clean-up after a handler must notice that the slot now belongs to a new event. Otherwise a
// one-shot event would delete its replacement, and a lasting one could leave it marked busy and
// refusing signals.
TEST_F(NamedEvents, AHandlerThatReplacesItsEventLeavesItFreeToFire) {
    for (int type : {0, 1}) {
        g_fired.clear();
        nevs_addCevent("relay", hand_over, type);
        ASSERT_EQ(nevs_signal("relay"), 0) << type;
        nevs_update();
        // The new lasting handler took the slot: it is kept, and not busy.
        NamedEvent* event = nevs_find("relay");
        ASSERT_NE(event, nullptr) << type;
        EXPECT_EQ(event->busy, 0) << type;
        EXPECT_EQ(nevs_signal("relay"), 0) << type;
        nevs_update();
        ASSERT_EQ(g_fired.size(), 2u) << type;
        EXPECT_EQ(g_fired[0], "hand_over relay") << type;
        EXPECT_EQ(g_fired[1], "relay") << type;
        // The replacement is a lasting event, so it has to be cleared before the next round adds
        // the same name.
        nevs_clearevent("relay");
    }
}

TEST_F(NamedEvents, AddingUnderAnExistingNameKeepsItsPendingHits) {
    nevs_addCevent("Bell", record, 1);
    nevs_signal("bell");
    nevs_signal("bell");
    // Adding again replaces the handler and the stored spelling but keeps the two hits. The new
    // handler's own signals are refused while it runs, so exactly two calls follow.
    ASSERT_EQ(nevs_addCevent("BELL", signal_itself, 1), 0);
    NamedEvent* event = nevs_find("bell");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->hits, 2);
    EXPECT_STREQ(event->name, "BELL");
    nevs_update();
    nevs_update();
    EXPECT_EQ(g_fired.size(), 2u);
}

TEST_F(NamedEvents, ScriptProceduresRunByInterruptingTheirProgram) {
    Program* program = counter();
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(nevs_addevent("tick", program, 1, 1), 0);
    nevs_signal("tick");
    nevs_signal("tick");
    // Eight rounds are more than the two hits need, so a count of 2 also shows that no hit is
    // delivered twice. The program is still marked as stopped afterwards.
    for (int i = 0; i < 8; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 2);
    EXPECT_TRUE(program->flags & PROGRAM_STOPPED);
}

TEST_F(NamedEvents, PendingEventsAreDeliveredWithNoProgramListed) {
    nevs_addCevent("host", record, 1);
    nevs_signal("host");
    updatePrograms();
    EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(NamedEvents, EventsGoWithTheirProgram) {
    Program* program = counter();
    ASSERT_EQ(nevs_addevent("tick", program, 1, 1), 0);
    freeAllPrograms();
    EXPECT_EQ(nevs_find("tick"), nullptr);
}

// A direct call needs no signal or update and hands back the procedure's return value, here the
// first count, 1. The event is one-shot, so a second call finds nothing. An event with only a C
// handler cannot be called this way.
TEST_F(NamedEvents, CallingAnEventRunsItsProcedureAtOnce) {
    Program* program = counter();
    ASSERT_EQ(nevs_addevent("now", program, 1, 0), 0);
    HostArg result{};
    EXPECT_EQ(nevs_callevent("now", &result, nullptr, 0), 0);
    EXPECT_EQ(result.kind, kHostArgInt);
    EXPECT_EQ(result.integerValue, 1);
    EXPECT_EQ(nevs_find("now"), nullptr);
    EXPECT_EQ(nevs_callevent("now", &result, nullptr, 0), 1);
    nevs_addCevent("host", record, 0);
    EXPECT_EQ(nevs_callevent("host", &result, nullptr, 0), 1);
}

TEST_F(NamedEvents, TheTableHoldsFortyEventsWithBoundedNames) {
    for (int i = 0; i < kNamedEventCount; ++i) {
        ASSERT_EQ(nevs_addCevent(("e" + std::to_string(i)).c_str(), record, 1), 0);
    }
    EXPECT_EQ(nevs_addCevent("one more", record, 1), 1);
    // Clearing one event frees its slot, so the next add succeeds in the table that was full a
    // moment ago.
    nevs_clearevent("e0");
    std::string long_name(50, 'x');
    ASSERT_EQ(nevs_addCevent(long_name.c_str(), record, 1), 0);
    NamedEvent* event = nevs_find(long_name.substr(0, 31).c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(std::string(event->name), long_name.substr(0, 31));
}

TEST_F(NamedEvents, ALongNameFindsTheEventItWasStoredUnder) {
    std::string long_name(40, 'y');
    ASSERT_EQ(nevs_addCevent(long_name.c_str(), record, 1), 0);
    // The 40-character name has to be cut in the same way for searching as for storing. Compared
    // at full length it would never match, and the second add would take another slot.
    NamedEvent* first = nevs_find(long_name.c_str());
    ASSERT_NE(first, nullptr);
    // Added again under the same name: the same slot, not a second one.
    ASSERT_EQ(nevs_addCevent(long_name.c_str(), record, 1), 0);
    EXPECT_EQ(nevs_find(long_name.c_str()), first);
    int used = 0;
    for (int i = 0; i < kNamedEventCount; ++i) {
        // Counts the free slots by filling them until none is left. One slot is held by the long
        // name, so 39 of the 40 remain.
        if (nevs_alloc() == nullptr) break;
        ++used;
        nevs_addCevent(("f" + std::to_string(i)).c_str(), record, 1);
    }
    EXPECT_EQ(used, kNamedEventCount - 1);
    EXPECT_EQ(nevs_signal(long_name.c_str()), 0);
    nevs_update();
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0], long_name.substr(0, 31));
}

TEST_F(NamedEvents, AProcedureOutsideTheProgramIsRefused) {
    Program* program = counter();
    // The script has procedures 0 and 1, which makes 2 the first number out of range.
    EXPECT_EQ(nevs_addevent("bad", program, 2, 1), 1);
    EXPECT_TRUE(logged("Invalid procedure 2 given for named event bad"));
    EXPECT_EQ(nevs_find("bad"), nullptr);
}

TEST_F(NamedEvents, UseBeforeStartUpEndsTheProcess) {
    // The block runs in a child process, so closing the table there does not affect this one. The
    // child must end with exit code 99.
    EXPECT_EXIT(
        {
            nevs_close();
            nevs_find("x");
        },
        testing::ExitedWithCode(99), "");
    EXPECT_EXIT(
        {
            nevs_close();
            nevs_alloc();
        },
        testing::ExitedWithCode(99), "");
}

}  // namespace
