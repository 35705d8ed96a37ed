// Dispatch, frames and calls, with-blocks and the faults of the run loop, through
// hand-assembled programs.
#include "support/FakeWorld.h"
#include "support/FatalErrorCapture.h"
#include "support/VMTestCode.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

namespace
{
// Transcript of the test_log calls. Each call appends one entry, the id of self and its arguments
// joined by colons, then a space, so the expected strings end in a space. SetUp clears it, and a
// test that compares several runs clears it again between them.
std::string Log;

// Writes the id of self first, or "none" when the program runs without an instance, so an entry
// shows both the order of the arguments and whose turn it was. It sets no result of its own, and
// the listings drop what the call leaves with popz.v.
void TestLog(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    Log += self ? std::to_string(CFakeWorld::Fake(self)->id) : std::string("none");
    for (int i = 0; i < argc; ++i)
        Log.append(":").append(TestCode_Describe(args[i]));
    Log += " ";
}

// Reads a slot of the script that is running, not of this call: the built-in's own arguments
// arrive in args, while VM_ArgumentSlots still belongs to the calling script. The value is copied,
// so the slot keeps its own.
void TestArg(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int i = int(args[0].real);
    VMValue_Copy(result, &VM_ArgumentSlots[i]);
}

// test_set_arg(i, v): argument i = v, the way the argument rows write a slot.
void TestSetArg(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue* slot = VM_ArgumentSlotForWrite(int(args[0].real));
    // The old value is released and the slot emptied before the copy, so what the slot owned, such
    // as a string, is not lost under the new value.
    VMValue_Free(slot);
    *slot = VMValue{};
    VMValue_Copy(slot, &args[1]);
}

// Built-ins are plain functions and can't reach the fixture, so test_remove finds the world
// through this pointer. SetUp points it at the fixture's member, which makes it valid only while
// that test runs.
CFakeWorld* World = nullptr;

// test_remove(id): the instance leaves the room and the id table.
void TestRemove(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    World->Remove(World->FindInstance(int(args[0].real)));
}

// Gives the argument count of the running script, not of this call, which takes none: inside a
// script called with three arguments the result is 3.
void TestArgCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, VM_ArgumentCount);
}

// Gives the id of other, or -1 when the program runs without one, so with-block tests can log
// which instance stands as other.
void TestOther(VMValue* result, CInstance*, CInstance* other, int, VMValue*)
{
    VMValue_SetReal(result, other ? CFakeWorld::Fake(other)->id : -1);
}

// Returns the function index for a name. The function table outlives a single test, so a name
// found there is used again instead of being registered twice. Registration returns one more than
// the index, hence the - 1.
int Builtin(const char* name, BuiltinRoutine routine, int argc)
{
    int index = -1;
    if (Code_FindFunction(name, &index)) return index;
    return BuiltinFunction_Register(name, routine, argc) - 1;
}

// A count of -1 lets test_log take any number of arguments; the listings call it with none up to
// four. The other counts are fixed and checked at the call, which the "takes 1 arguments, 0 given"
// case relies on.
void RegisterTestBuiltins()
{
    Builtin("test_log", TestLog, -1);
    Builtin("test_arg", TestArg, 1);
    Builtin("test_argc", TestArgCount, 0);
    Builtin("test_set_arg", TestSetArg, 2);
    Builtin("test_other", TestOther, 0);
    Builtin("test_remove", TestRemove, 1);
}

class VMTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterTestBuiltins();
        Variable_Global_Init();
        Log.clear();
        World = &world;
    }

    // googletest builds a new fixture object for each test, so instances and scripts added here
    // don't carry over to the next one.
    CFakeWorld world;
};
} // namespace

// UNTOUCHED_RESULT marks a result that the run never wrote. Comparing with it separates a program
// that yields nothing from one that yields 0.
TEST_F(VMTest, ExpressionResultAndUntouchedResults)
{
    VMValue five = TestCode_Eval("push.e 2\n push.e 3\n add.i.i\n conv.i.v\n");
    EXPECT_EQ(TestCode_Describe(five), "5");

    // Empty code, a program with an empty stack and exit at depth 0 leave result alone.
    auto empty = TestCode_FromBytes({});
    EXPECT_EQ(TestCode_Run(empty.get()).real, UNTOUCHED_RESULT);
    auto program = TestCode_Make("push.e 1\n popz.i\n");
    EXPECT_EQ(TestCode_Run(program.get()).real, UNTOUCHED_RESULT);
    // An exit inside a with-block and a repeat counter leaves 16 bytes that are no value.
    CInstance* a = world.Add(100001, 1);
    // With two instances of object 1, the exit is reached while one is still to be visited, so the
    // with-block is open at that point and its data lies on the stack above the counter 3.
    CInstance* b = world.Add(100002, 1);
    (void)a, (void)b;
    auto exitInWith =
        TestCode_Make("push.e 3\n push.e 1\n pushenv pe\nstart:\n exit.i\npe:\n popenv start\n");
    EXPECT_EQ(TestCode_Run(exitInWith.get()).real, UNTOUCHED_RESULT);
    // A top-level return hands its value out even from inside a with-block.
    auto retInWith = TestCode_Make(
        "push.e 1\n pushenv pe\nstart:\n push.s \"r\"\n conv.s.v\n ret.v\npe:\n popenv start\n");
    VMValue returned = TestCode_Run(retInWith.get());
    EXPECT_EQ(TestCode_Describe(returned), "\"r\"");
    // The returned string belongs to the test now, so it has to be freed here.
    VMValue_Free(&returned);
}

TEST_F(VMTest, BuiltinCallsTakeArgumentsLastPushedFirst)
{
    CInstance* self = world.Add(100007, 0);
    // test_log(1, "two"): the last argument is pushed first.
    auto code = TestCode_Make("push.s \"two\"\n conv.s.v\n push.e 1\n conv.i.v\n call.i test_log 2\n popz.v\n"
                              "call.i test_log 0\n popz.v\n");
    TestCode_Run(code.get(), self, self);
    EXPECT_EQ(Log, "100007:1:\"two\" 100007 ");
}

TEST_F(VMTest, ScriptCallsFillArgumentSlotsAndRestoreThem)
{
    // script 0: logs argument0..3 and its argument count, returns argument1 + 1.
    auto script = TestCode_Make("push.e 3\n conv.i.v\n call.i test_arg 1\n"
                                "push.e 2\n conv.i.v\n call.i test_arg 1\n"
                                "push.e 1\n conv.i.v\n call.i test_arg 1\n"
                                "push.e 0\n conv.i.v\n call.i test_arg 1\n"
                                "call.i test_log 4\n popz.v\n"
                                "call.i test_argc 0\n call.i test_log 1\n popz.v\n"
                                "push.e 1\n conv.i.v\n call.i test_arg 1\n push.e 1\n add.i.v\n ret.v\n");
    // Script index 0 is called as function 100000 and index 1 as 100001; the listings use these
    // numbers directly.
    world.AddScript(0, "show_args", script.get());
    // The caller runs inside a script call too, so its own slots must come back.
    auto outer = TestCode_Make("push.s \"c\"\n conv.s.v\n push.e 20\n conv.i.v\n push.e 10\n conv.i.v\n"
                               "call.i 100000 3\n call.i test_log 1\n popz.v\n"
                               "push.e 0\n conv.i.v\n call.i test_arg 1\n call.i test_log 1\n popz.v\n"
                               "call.i test_argc 0\n call.i test_log 1\n popz.v\n");
    world.AddScript(1, "outer", outer.get());
    auto event = TestCode_Make("push.s \"caller\"\n conv.s.v\n call.i 100001 1\n popz.v\n");
    TestCode_Run(event.get());
    // The event passes "caller" to outer, which calls show_args with 10, 20 and "c". Slot 3 was
    // not passed and reads 0, the count is 3, and the return value is 20 + 1 = 21. The last two
    // entries are outer's own argument0 and count, which must be back after the inner call.
    EXPECT_EQ(Log, "none:10:20:\"c\":0 none:3 none:21 none:\"caller\" none:1 ");
    EXPECT_EQ(VM_ArgumentCount, 0);
    // A real in slot 0 means that the string "caller" is gone from it once the outermost call has
    // ended.
    EXPECT_EQ(VMValue_Kind(&VM_ArgumentSlots[0]), VALUE_REAL);
}

// A listing that logs the arguments of these slots, in this order.
std::string LogArguments(std::initializer_list<int> slots)
{
    // For the slots 1, 2 and 5 the listing fetches argument5, argument2 and argument1, then calls
    // test_log with 3 arguments, so the entry reads in the order given.
    std::string listing;
    // The last argument is pushed first.
    for (auto it = std::rbegin(slots); it != std::rend(slots); ++it)
        listing += "push.e " + std::to_string(*it) + "\n conv.i.v\n call.i test_arg 1\n";
    return listing + "call.i test_log " + std::to_string(slots.size()) + "\n popz.v\n";
}

// A call clears the slots its caller used beyond its own arguments, and a slot the
// callee writes past its arguments is empty again for the caller.
TEST_F(VMTest, ArgumentSlotsAboveTheArgumentsAreEmptyOnBothSidesOfACall)
{
    // script 0 (one argument): argument5 = "x"; logs argument1, argument2, argument5.
    auto inner =
        TestCode_Make("push.s \"x\"\n conv.s.v\n push.e 5\n conv.i.v\n call.i test_set_arg 2\n popz.v\n" +
                      LogArguments({1, 2, 5}));
    world.AddScript(0, "inner", inner.get());
    // script 1 (three arguments): calls inner, then logs argument0, argument2, argument5.
    auto outer = TestCode_Make("push.e 1\n conv.i.v\n call.i 100000 1\n popz.v\n" + LogArguments({0, 2, 5}));
    world.AddScript(1, "outer", outer.get());
    auto event = TestCode_Make("push.s \"c\"\n conv.s.v\n push.e 20\n conv.i.v\n push.e 10\n conv.i.v\n"
                               "call.i 100001 3\n popz.v\n");
    TestCode_Run(event.get());
    // While inner runs with one argument, slots 1 and 2 read 0 although outer has 20 and "c"
    // there, and slot 5 holds the "x" inner wrote. Back in outer, argument0 and argument2 are 10
    // and "c" again, and slot 5 reads 0 because the "x" did not survive the return.
    EXPECT_EQ(Log, "none:0:0:\"x\" none:10:\"c\":0 ");
    EXPECT_EQ(VM_ArgumentTop, 0);
    for (const VMValue& slot : VM_ArgumentSlots)
        EXPECT_EQ(VMValue_Kind(&slot), VALUE_REAL);
}

TEST_F(VMTest, ScriptEndingWithoutReturnOrByExitGivesZeroAndContinuesTheCaller)
{
    auto fallsOff = TestCode_Make("push.e 5\n popz.i\n");
    // The exit comes before the return of 9, so a 9 in the log would mean that the exit was passed
    // over.
    auto exits = TestCode_Make("exit.i\n push.e 9\n conv.i.v\n ret.v\n");
    // The cast keeps the null a const char* through make_unique, where a bare nullptr would arrive
    // as std::nullptr_t.
    auto missing = std::make_unique<CCode>(static_cast<const char*>(nullptr), false);
    world.AddScript(0, "falls_off", fallsOff.get());
    world.AddScript(1, "exits", exits.get());
    world.AddScript(2, "no_code", missing.get());
    // The second and third calls pass a 4 that the scripts never read. It must still be taken off
    // the stack, and the result must be 0 and not that leftover 4, even where the script has no
    // code.
    auto event = TestCode_Make("call.i 100000 0\n call.i test_log 1\n popz.v\n"
                               "push.e 4\n conv.i.v\n call.i 100001 1\n call.i test_log 1\n popz.v\n"
                               "push.e 4\n conv.i.v\n call.i 100002 1\n call.i test_log 1\n popz.v\n");
    TestCode_Run(event.get());
    EXPECT_EQ(Log, "none:0 none:0 none:0 ");
}

TEST_F(VMTest, RecursionGrowsTheStackAndKeepsFramesAndLocals)
{
    int n = Code_Variable_Add("n");
    (void)n;
    // sum(n) = n <= 0 ? 0 : n + sum(n - 1), with n kept in a local across the call.
    auto sum = TestCode_Make("push.e 0\n conv.i.v\n call.i test_arg 1\n pop.v.v local.n\n"
                             "push.v local.n\n push.e 0\n sle.i.v\n bf recurse\n"
                             "push.e 0\n conv.i.v\n ret.v\n"
                             "recurse:\n"
                             "push.v local.n\n push.e 1\n sub.i.v\n call.i 100000 1\n"
                             "push.v local.n\n add.v.v\n ret.v\n");
    world.AddScript(0, "sum", sum.get());
    // The sum is 600 * 601 / 2 = 180300. The calls run from sum(600) down to sum(0), so 601 frames
    // are open at the deepest point. Each frame reads local.n again after its inner call returns,
    // so a local lost or mixed up while the stack grows would change the total.
    VMValue result = TestCode_Eval("push.i 600\n conv.i.v\n call.i 100000 1\n");
    EXPECT_EQ(TestCode_Describe(result), "180300");
}

TEST_F(VMTest, WithVisitsObjectInstancesInItsOrder)
{
    world.SetParent(2, 1);
    world.Add(100001, 1);
    world.Add(100002, 3);
    world.Add(100003, 1);
    world.Add(100004, 2); // a child object's instance belongs to object 1 too
    CInstance* caller = world.Add(100009, 5);
    // Each pass logs self with other as its argument. The call after popenv logs self alone, so
    // the last entry of each run shows whether the block gave the caller back.
    const char* loop = "push.e %d\n pushenv pe\nstart:\n call.i test_other 0\n call.i test_log 1\n popz.v\n"
                       "pe:\n popenv start\n call.i test_log 0\n popz.v\n";
    // Runs the loop with one selector, with the caller as both self and other, and returns only
    // that run's entries.
    auto run = [&](int selector)
    {
        Log.clear();
        char listing[512];
        std::snprintf(listing, sizeof listing, loop, selector);
        auto code = TestCode_Make(listing);
        TestCode_Run(code.get(), caller, caller);
        return Log;
    };
    // Three or more: the last first, then backwards; other is the statement's self.
    EXPECT_EQ(run(1), "100004:100009 100003:100009 100001:100009 100009 ");
    EXPECT_EQ(run(3), "100002:100009 100009 ");
    // The selector -4 is noone, so the body is skipped and only the closing entry appears, the
    // same as for an object without instances.
    EXPECT_EQ(run(-4), "100009 ");
    EXPECT_EQ(run(7), "100009 "); // an object without instances
    EXPECT_EQ(run(-1), "100009:100009 100009 ");
    // An instance marked as destroyed or deactivated still exists in the world but must not be
    // visited, which leaves 100004 alone out of the three.
    CFakeWorld::Fake(world.FindInstance(100001))->marked = true;
    CFakeWorld::Fake(world.FindInstance(100003))->deactivated = true;
    EXPECT_EQ(run(1), "100004:100009 100009 ");
    // Two live instances in the room: first then second.
    world.Remove(world.FindInstance(100001));
    world.Remove(world.FindInstance(100003));
    world.Remove(world.FindInstance(100004));
    // After the removals only 100002 and the caller are left, and all visits both, the caller
    // included. With exactly two the order is forward, unlike the three in the first run.
    EXPECT_EQ(run(-3), "100002:100009 100009:100009 100009 ");
    // Two instances, the second removed while the first runs the body: the block closes.
    world.Add(100020, 8);
    world.Add(100021, 8);
    // The body removes 100021 before it logs. Only 100020 has an entry, so the loop must notice at
    // popenv that its next instance is gone and close the block instead of entering it.
    auto removes = TestCode_Make("push.e 8\n pushenv pe\nstart:\n push.i 100021\n conv.i.v\n"
                                 " call.i test_remove 1\n popz.v\n call.i test_log 0\n popz.v\n"
                                 "pe:\n popenv start\n call.i test_log 0\n popz.v\n");
    Log.clear();
    TestCode_Run(removes.get(), caller, caller);
    EXPECT_EQ(Log, "100020 100009 ");
}

TEST_F(VMTest, WithOverInstanceIdsAndOther)
{
    CInstance* self = world.Add(100001, 0);
    CInstance* other = world.Add(100002, 0);
    auto code =
        TestCode_Make("push.i 100002\n pushenv a\nsa:\n call.i test_other 0\n call.i test_log 1\n popz.v\n"
                      "a:\n popenv sa\n"
                      "push.i 123456\n pushenv b\nsb:\n call.i test_log 0\n popz.v\nb:\n popenv sb\n"
                      "push.e -2\n pushenv c\nsc:\n call.i test_other 0\n call.i test_log 1\n popz.v\n"
                      "c:\n popenv sc\n call.i test_other 0\n call.i test_log 1\n popz.v\n");
    TestCode_Run(code.get(), self, other);
    // The first block visits 100002 by its id and the third through other (-2); in both, other is
    // the statement's self, 100001. The id 123456 names no instance, so the middle block adds no
    // entry. The last entry shows that self and other are as they were at the start.
    EXPECT_EQ(Log, "100002:100001 100002:100001 100001:100002 ");
}

TEST_F(VMTest, BreakInsideWithRestoresSelfAndOther)
{
    CInstance* self = world.Add(100001, 0);
    CInstance* other = world.Add(100002, 0);
    for (int id = 100003; id <= 100006; ++id)
        world.Add(id, 4);
    // Both selectors start at 100006, the last of object 4's four instances and also the last of
    // all six. The body branches to brk in its first pass, where popenv drop closes the block
    // without going on to the next instance. The normal end jumps over that drop, since the block
    // is closed by then.
    for (int selector : {4, -3})
    {
        Log.clear();
        char listing[512];
        std::snprintf(listing, sizeof listing,
                      "push.e %d\n pushenv pe\nstart:\n call.i test_log 0\n popz.v\n b brk\n"
                      "pe:\n popenv start\n b cleanup\nbrk:\n popenv drop\ncleanup:\n"
                      "call.i test_other 0\n call.i test_log 1\n popz.v\n",
                      selector);
        auto code = TestCode_Make(listing);
        TestCode_Run(code.get(), self, other);
        EXPECT_EQ(Log, (selector == 4 ? "100006 " : "100006 ") + std::string("100001:100002 ")) << selector;
    }
}

TEST_F(VMTest, ReturnInsideWithInsideAScriptRestoresTheCaller)
{
    CInstance* self = world.Add(100001, 0);
    for (int id = 100002; id <= 100004; ++id)
        world.Add(id, 6);
    auto script = TestCode_Make("push.e 6\n pushenv pe\nstart:\n push.s \"x\"\n conv.s.v\n ret.v\n"
                                "pe:\n popenv start\n");
    world.AddScript(0, "find", script.get());
    // The 7 and 8 lie below the calls, and the two popz.i take them off again after the script has
    // returned from inside its with-block. If the block's data were left behind, these pops and
    // the later calls would meet the wrong items. The id 100001 in each entry shows that self is
    // the caller once more.
    auto event = TestCode_Make("push.e 7\n push.e 8\n call.i 100000 0\n call.i test_log 1\n popz.v\n"
                               "popz.i\n push.e 1\n conv.i.v\n call.i test_log 1\n popz.v\n popz.i\n"
                               "call.i 100000 0\n popz.v\n call.i test_log 0\n popz.v\n");
    TestCode_Run(event.get(), self, self);
    EXPECT_EQ(Log, "100001:\"x\" 100001:1 100001 ");
}

TEST_F(VMTest, WithLocalOrGlobalIsAnError)
{
    CFatalErrorCapture fatal;
    auto code = TestCode_Make("push.e -7\n pushenv pe\nstart:\npe:\n popenv start\n");
    // The selector -7 means local, which names a set of variables and no instance. The capture
    // records the exit code and the text, so the test can go on after the fatal error.
    TestCode_Run(code.get());
    EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_VM_FATAL_ERROR);
    EXPECT_THAT(fatal.Output(), testing::HasSubstr("Cannot use local in with statement"));
}

TEST_F(VMTest, RunFaultsAreErrorsNotCrashes)
{
    int scriptCalls = 0;
    (void)scriptCalls;
    auto target = TestCode_Make("push.e 0\n conv.i.v\n ret.v\n");
    world.AddScript(0, "target", target.get());
    // Seventeen arguments, one more than a call may carry.
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "push.e 1\n conv.i.v\n";
    seventeen += "call.i 100000 17\n popz.v\n";
    // An empty message means that the program must end without an error. Some cases sit right at a
    // limit: BuiltinTable.count is the first index past the table, and 32000 is the first array
    // index that break.e -1 rejects, while 7 passes.
    struct Case
    {
        std::string listing;
        const char* message;
    } cases[] = {
        {"call.i " + std::to_string(BuiltinTable.count) + " 0\n", "is not a built-in function"},
        {"call.i -5 0\n", "is not a function"},
        {"call.i 100077 0\n", "call to non-existent script"},
        {seventeen, "at most 16 are allowed"},
        {"popz.v\n", "stack underflow"},
        {"add.i.i\n", "stack underflow"},
        {"push.e 1\n conv.i.v\n call.i test_log 2\n", "stack underflow"},
        {"call.i test_arg 0\n", "test_arg takes 1 arguments, 0 given"},
        {"b +100\n", "leaves the code"},
        {".word 0xc0000000\n", "runs past the end of the code"},
        // Numbers are never taken for a value or a string.
        {"push.d 1\n push.d 2\n popz.v\n", "no value"},
        {"push.i 3\n popz.s\n", "no string"},
        {"push.e 1\n push.e 2\n push.e 3\n push.e 4\n call.i test_log 1\n", "is not a value"},
        {"push.e 0\n popenv +0\n", "no with-block"},
        {"push.e 7\n break.e -1\n", ""},
        // A break word of the code that no debugger armed is passed over, never run again.
        {".word 0xff7f0000\n", ""},
        {".word 0xc04100c0 0x80000000 0x0d740000\n", ""},
        {"push.i 32000\n break.e -1\n", "Array index must be < 32000"},
        {"push.e -1\n break.e -1\n", "Array index must be +'ve"},
        {"call.d 0 0\n", "DoCall :: Execution Engine type error"},
    };
    for (const Case& c : cases)
    {
        // Each case has a capture of its own, so an exit code from one can't be taken for the
        // result of the next.
        CFatalErrorCapture fatal;
        auto code = TestCode_Make(c.listing);
        TestCode_Run(code.get());
        if (*c.message)
        {
            EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_VM_FATAL_ERROR) << c.listing;
            EXPECT_THAT(fatal.Output(), testing::HasSubstr(c.message)) << c.listing;
        }
        else
            EXPECT_FALSE(fatal.ExitCode().has_value()) << c.listing << fatal.Output();
    }
    // The run after an error starts clean.
    EXPECT_EQ(TestCode_Describe(TestCode_Eval("push.e 2\n conv.i.v\n")), "2");
}

TEST_F(VMTest, ErrorInsideNestedCallsUnwindsArgumentsAndLocals)
{
    CFatalErrorCapture fatal;
    // The popz.v fails because its frame has nothing to pop, at a moment when two script calls are
    // open, both with an argument and this one with a local. Unwinding must clear all of that, and
    // the run that follows must work normally.
    auto failing = TestCode_Make("push.e 1\n pop.v.i local.n\n popz.v\n");
    world.AddScript(0, "failing", failing.get());
    auto middle = TestCode_Make("push.e 5\n conv.i.v\n call.i 100000 1\n popz.v\n");
    world.AddScript(1, "middle", middle.get());
    auto event = TestCode_Make("push.e 9\n conv.i.v\n call.i 100001 1\n popz.v\n");
    TestCode_Run(event.get());
    EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_VM_FATAL_ERROR);
    EXPECT_EQ(VM_ArgumentCount, 0);
    EXPECT_EQ(VM_CurrentRun, nullptr);
    EXPECT_EQ(TestCode_Describe(TestCode_Eval("push.e 4\n conv.i.v\n")), "4");
}

TEST(VMFatal, VMErrorEndsTheProcessWithTheDocumentedStatus)
{
    auto code = TestCode_Make("popz.v\n");
    // No capture is active here, so the error really ends the process. EXPECT_EXIT runs the
    // statement in a child process and checks that its status is 1.
    EXPECT_EXIT(TestCode_Run(code.get()), testing::ExitedWithCode(1), "");
}

TEST_F(VMTest, BreakpointRunsTheInstructionWithItsOperandAndStaysArmed)
{
    VM_Init();
    TestCodeOptions options;
    // With this option the value left on the stack at the end becomes the result, so the listing
    // needs no ret.
    options.expression = true;
    auto code = TestCode_Make("push.e 1\n push.i 70000\n add.i.i\n conv.i.v\n", options);
    uint8_t* words = const_cast<uint8_t*>(code->m_byteCode->m_data);
    // The first push.e takes one 4-byte word, so words + 4 is the push.i, whose operand 70000 sits
    // in the word after it. Arming overwrites only the instruction word. The sum 1 + 70000 = 70001
    // shows that the covered instruction ran and found its operand.
    VM_AddBreakpoint(words + 4);
    VM_ArmBreakpoints();
    uint32_t armed;
    std::memcpy(&armed, words + 4, 4);
    EXPECT_EQ(armed, VM_BREAKPOINT_WORD);
    EXPECT_EQ(TestCode_Describe(TestCode_Run(code.get())), "70001");
    // Read again after the run: running the covered instruction must not leave the original word
    // in place, or the breakpoint would stop only once.
    std::memcpy(&armed, words + 4, 4);
    EXPECT_EQ(armed, VM_BREAKPOINT_WORD);
    VM_DisarmBreakpoints();
    VM_RemoveBreakpoint(words + 4);
    VM_Init();
}

TEST_F(VMTest, SingleStepStopsOnANewLineAndRunsTheInstructionAfterThePause)
{
    TestCodeOptions options;
    options.expression = true;
    options.source = "a\nb";
    options.debugPairs = {0, 0, 4, 2};
    auto code = TestCode_Make("push.i 41\n push.e 1\n add.i.i\n conv.i.v\n", options);
    // The step state begins with no source text and line -1, which match no real line, so the
    // first line reached counts as a new one. The result 41 + 1 = 42 shows that the instruction at
    // the stop was neither skipped nor run twice.
    VM_StepMode = 0;
    VM_StepSourceText = nullptr;
    VM_StepLine = -1;
    VM_StepDepth = 0;
    EXPECT_EQ(TestCode_Describe(TestCode_Run(code.get())), "42");
    EXPECT_EQ(VM_StepMode, -1); // the stop was taken once
}

// More programs can be asked for when hunting (RANDOM_PROGRAMS=200000).
static int RandomProgramCount()
{
    // Without the variable 3000 programs run. Text that is not a number becomes 0 through atoi,
    // and then none do.
    const char* count = getenv("RANDOM_PROGRAMS");
    return count ? atoi(count) : 3000;
}

TEST_F(VMTest, RandomWordsEndInAnErrorOrTheEndNeverACrash)
{
    // Words drawn mostly from real opcodes and types, branches forced forward.
    CFatalErrorCapture fatal;
    // Many of the random programs end in an error, so dialogs stay off for the whole loop and are
    // switched on again after it.
    ErrorDialogsSuppressed = true;
    for (int id = 100001; id <= 100003; ++id)
        world.Add(id, id % 2);
    auto script = TestCode_Make("push.e 0\n conv.i.v\n call.i test_arg 1\n ret.v\n");
    world.AddScript(0, "echo", script.get());
    // The seed is fixed unless RANDOM_SEED is set, so a failing sequence can be repeated exactly.
    uint32_t seed = getenv("RANDOM_SEED") ? uint32_t(atoi(getenv("RANDOM_SEED"))) : 12345u;
    auto next = [&seed]
    {
        // A linear congruential generator. Its lowest bits repeat after very few steps, so they
        // are shifted out, which leaves values of 24 bits.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int program = 0; program < RandomProgramCount(); ++program)
    {
        std::vector<uint32_t> words;
        int length = 1 + int(next() % 24);
        for (int i = 0; i < length; ++i)
        {
            uint32_t r = next();
            const VMOpInfo& info = VMOpInfoTable[r % VM_OPCODE_COUNT];
            // The opcode goes into the top byte and the other 24 bits are random.
            uint32_t word = uint32_t(info.opcode) << 24 | (next() & 0x00ffffffu);
            // About three words in four get plausible types: the mask clears bits 16 to 23 and
            // keeps the low 16, then each half of that byte is drawn from 0 to 6. The upper half
            // stays 0 about two times in three.
            if ((r >> 5) % 4 != 0)
                word = (word & 0xff00ffffu) | (next() % 7) << 16 | ((next() % 3 == 0 ? next() % 7 : 0) << 20);
            if (info.form == OPFORM_BRANCH && (r >> 9) % 8 != 0)
                word = VM_BranchWord(info.opcode, 1 + int32_t(next() % 4));
            // A branch that still goes backward or to itself is replaced, so no drawn branch word
            // can keep a program looping for ever.
            if (info.form == OPFORM_BRANCH && VM_BranchOffset(word) <= 0) word = VM_POPENV_DROP_WORD;
            words.push_back(word);
            if (next() % 3 == 0)
            {
                // The extra word is added whether or not the instruction takes an operand. 100000
                // is the function number of echo; 100001 has no script behind it but is the id of
                // a live instance, so both kinds of lookup get hits and misses.
                uint32_t choice = next() % 8;
                words.push_back(choice == 0 ? next() : choice == 1 ? 100000u + next() % 2 : next() % 8);
            }
        }
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        auto code = TestCode_FromBytes(bytes);
        // Printed before the run, so the words are already out if the program brings the process
        // down.
        if (getenv("DUMP_PROGRAM"))
        {
            for (uint32_t w : words)
                fprintf(stderr, "%08x ", w);
            fprintf(stderr, "\n");
        }
        VMValue result = TestCode_Run(code.get());
        VMValue_Free(&result);
        // Clears the error of this program, so the next one starts from a clean state.
        RuntimeError_Reset();
    }
    ErrorDialogsSuppressed = false;
    EXPECT_EQ(VM_CurrentRun, nullptr);
    EXPECT_EQ(VM_ArgumentCount, 0);
}

TEST_F(VMTest, EndlessRecursionEndsTheRunWithStackOverflow)
{
    auto forever = TestCode_Make("call.i 100000 0\n popz.v\n", TestCode_Named("forever"));
    world.AddScript(0, "forever", forever.get());
    // Unlike the other faults, a stack overflow ends only the run and not the process, so there is
    // no fatal error to capture, just console output to keep quiet. The result stays unwritten,
    // and the next run must work.
    CConsoleCapture quiet(OutputConsole);
    VMValue result = TestCode_Eval("call.i 100000 0\n");
    EXPECT_EQ(result.real, UNTOUCHED_RESULT);
    EXPECT_EQ(VM_ArgumentCount, 0);
    EXPECT_EQ(TestCode_Describe(TestCode_Eval("push.e 3\n conv.i.v\n")), "3");
}
