// The run-time error report (headline, line, call stack, variable dump), the error
// dialog through the scripted back end, compile error texts and the fatal paths.
#include "support/FakeWorld.h"
#include "support/FatalErrorCapture.h"
#include "support/ScriptedDialog.h"
#include "support/VMTestCode.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/VariableList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
// Raises run-time, fatal and compile errors on purpose, then checks the text they leave, what the
// scripted dialog was shown and whether the game was asked to stop. A small built-in that reports
// "boom" is called from assembled byte code, so the report is built while frames are on the stack.
// A fake world supplies the event, object and script names and counts the stop requests. The error
// state is global: the fixture resets it around each test, and the tests that set SoftErrors or
// ErrorDialogsSuppressed put them back.
void TestFail(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    ReportRuntimeError("boom");
}

// Looks the name up first, so the built-in is registered once and later calls get the same index.
// Registration returns one more than the index of the new entry, hence the minus 1.
int FailIndex()
{
    int index = -1;
    if (!Code_FindFunction("test_fail", &index))
        index = BuiltinFunction_Register("test_fail", TestFail, 0) - 1;
    return index;
}

class RuntimeErrorTest : public testing::Test
{
  protected:
    // Type 3 with number 0 on object 4 is what the headline prints as "Step Event0" for
    // obj_player. The timeline test overrides the type and number.
    void SetUp() override
    {
        RuntimeError_Reset();
        Variable_Global_Init();
        FailIndex();
        world.eventType = 3;
        world.eventNumber = 0;
        world.eventObject = 4;
        world.objectNames[4] = "obj_player";
    }
    void TearDown() override { RuntimeError_Reset(); }

    CFakeWorld world;
    CScriptedDialog dialog;
};

const std::string Hashes(92, '#');
const std::string Dashes(92, '-');
} // namespace

TEST_F(RuntimeErrorTest, ReportHasHeadlineLineAndCallStack)
{
    Code_Variable_Add("n");
    TestCodeOptions scriptOptions;
    scriptOptions.name = "scr_boom";
    scriptOptions.source = "var n = 1;\nboom();\n";
    scriptOptions.debugPairs = {0, 0, 12, 11};
    auto script = TestCode_Make("push.e 1\n pop.v.i local.n\n call.i test_fail 0\n popz.v\n", scriptOptions);
    world.AddScript(0, "scr_boom", script.get());

    TestCodeOptions eventOptions;
    eventOptions.name = "obj_player_Step_0";
    eventOptions.source = "\n#line kwl_Object_obj_player_3 1\nx = 1;\nscr_boom();\n";
    eventOptions.debugPairs = {0, 33, 12, 40};
    // Function number 100000 reaches script 0, so the failure happens two frames deep and the
    // report has a caller to list.
    auto event = TestCode_Make("push.e 1\n pop.v.i self.sv\n call.i 100000 0\n popz.v\n", eventOptions);
    CInstance* self = world.Add(100001, 4);
    Code_Variable_Add("sv");

    CConsoleCapture output(OutputConsole);
    TestCode_Run(event.get(), self, self);

    std::string expected = Hashes +
                           "\n"
                           "ERROR in\naction number 3\nof  Step Event0\nfor object obj_player:\n\n\nboom\n"
                           " at scr_boom (line 2) - boom();\n" +
                           Hashes + "\n" + Dashes +
                           "\n"
                           "stack frame is\nscr_boom (line 2)\n"
                           "called from - kwl_Object_obj_player_3 (line 2) - scr_boom();\n";
    ASSERT_NE(ErrorLastText, nullptr);
    // An exact match, so the variable dump checked below can be in the console output but not in
    // the stored text.
    EXPECT_EQ(std::string(ErrorLastText), expected);
    EXPECT_TRUE(ErrorOccurred);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_TRUE(dialog.ignoreOffered[0]);
    EXPECT_EQ(world.stopRequests, 0); // Ignore: the game goes on
    std::string printed = output.Text();
    EXPECT_THAT(printed, testing::HasSubstr("ERROR!!! :: " + expected));
    // The dump prints each variable's number after its name. The number depends on what was
    // registered before, so it is looked up here.
    EXPECT_THAT(printed, testing::HasSubstr(Dashes + "\nLocal Variables : \nn(" +
                                            std::to_string(Code_Variable_Find("n")) + ") = 1\n"));
    EXPECT_THAT(printed, testing::HasSubstr("Self Variables : \nsv(" +
                                            std::to_string(Code_Variable_Find("sv")) + ") = 1\n"));
}

TEST_F(RuntimeErrorTest, TimelineHeadlineAndReportWithoutLineMap)
{
    // Type 100000 stands for timeline 0 and the event number becomes the time step. The action is
    // counted from 0, so 1 prints as "action number 2".
    world.eventType = 100000;
    world.eventNumber = 12;
    world.eventAction = 1;
    auto code = TestCode_Make("call.i test_fail 0\n popz.v\n", TestCode_Named("moment_12"));
    TestCode_Run(code.get());
    ASSERT_NE(ErrorLastText, nullptr);
    EXPECT_EQ(std::string(ErrorLastText),
              Hashes +
                  "\nERROR in\naction number 2\nat time step12\nof time line timeline0:"
                  "\n\n\nboom\nat moment_12\n" +
                  Hashes + "\n");
}

TEST_F(RuntimeErrorTest, FatalVMErrorShowsNoIgnoreAndEndsTheGame)
{
    CFatalErrorCapture fatal;
    // Nothing was pushed, so popz has no value to drop and the VM itself raises the error.
    auto code = TestCode_Make("popz.v\n", TestCode_Named("bad"));
    TestCode_Run(code.get());
    EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_VM_FATAL_ERROR);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_FALSE(dialog.ignoreOffered[0]);
    EXPECT_THAT(dialog.shown[0], testing::HasSubstr("FATAL ERROR in\r\naction number 1"));
    EXPECT_EQ(world.stopRequests, 1);
    EXPECT_TRUE(ErrorAborting);
    // Once the game is ending, later errors are dropped silently: no dialog, no report
    // and no variable dump.
    VMValue one{};
    // Gives the variable dump something to print; without a global the empty output below would
    // prove little.
    VMValue_SetReal(&one, 1);
    Variable_Global_Set(Code_Variable_Add("dumped"), ARRAY_INDEX_NONE, &one);
    CConsoleCapture output(OutputConsole);
    ReportRuntimeError("later");
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(output.Text(), "");
}

TEST_F(RuntimeErrorTest, DialogTextLineBreaksTabsAndButtons)
{
    // Presses are used up in order, and Clear and Copy leave the dialog open, so three presses
    // mean three showings. The text loses its blank line and final newline, and the tab after b is
    // filled up to column 8 with 7 spaces.
    dialog.presses = {HOSTDLG_CLEAR, HOSTDLG_COPY, HOSTDLG_IGNORE};
    EXPECT_FALSE(ShowErrorDialog("a\n\nb\tc\r\nd\n", true));
    ASSERT_EQ(dialog.shown.size(), 3u);
    EXPECT_EQ(dialog.shown[0], "\r\n" + std::string(43, '_') + "\r\na\r\nb       c\r\nd");
    EXPECT_EQ(dialog.shown[1], " ");
    EXPECT_EQ(dialog.clipboardWrites, 0); // Clear, then Copy copies nothing

    dialog.shown.clear();
    dialog.presses = {HOSTDLG_IGNORE, HOSTDLG_COPY, HOSTDLG_ABORT};
    // Pressing a button that was not offered only shows the dialog again. The result is true for
    // Abort and false for Ignore.
    EXPECT_TRUE(ShowErrorDialog("x", false)); // Ignore is not offered
    EXPECT_EQ(dialog.shown.size(), 3u);
    EXPECT_EQ(dialog.clipboard, "\r\n" + std::string(43, '_') + "\r\nx");
}

TEST_F(RuntimeErrorTest, AbortFromTheDialogStopsTheGame)
{
    dialog.presses = {HOSTDLG_ABORT};
    ReportRuntimeError("stop here");
    EXPECT_EQ(world.stopRequests, 1);
    EXPECT_TRUE(ErrorAborting);
}

TEST_F(RuntimeErrorTest, AllErrorsFatalOptionTurnsMisuseIntoAbort)
{
    world.allErrorsFatal = true;
    // No press is scripted: the stop request comes from the option, not from a button.
    ReportRuntimeError("misuse");
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_FALSE(dialog.ignoreOffered[0]);
    EXPECT_EQ(world.stopRequests, 1);
}

TEST_F(RuntimeErrorTest, NoErrorsSwitchHoldsAfterTheOptionsReset)
{
    // Suppression is a switch of its own, so enabling dialogs again does not undo it. The report
    // is still printed and the game goes on as after Ignore.
    ErrorDialogsSuppressed = true;
    ErrorDialogsEnabled = true; // what the options reset at load does
    CConsoleCapture output(OutputConsole);
    ReportRuntimeError("quiet");
    ErrorDialogsSuppressed = false;
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_THAT(output.Text(), testing::HasSubstr("ERROR!!! :: "));
    EXPECT_EQ(world.stopRequests, 0);
}

TEST_F(RuntimeErrorTest, SoftErrorsOnlySetTheFlag)
{
    SoftErrors = true;
    world.allErrorsFatal = true; // a watch evaluation ends nothing, whatever the options
    CFatalErrorCapture fatal;
    CConsoleCapture output(OutputConsole);
    CodeErrorFlag = false;
    FatalError("hidden %d", 1);
    EXPECT_TRUE(CodeErrorFlag);
    EXPECT_FALSE(fatal.ExitCode().has_value());
    ReportRuntimeError("soft");
    // Put back before the checks, because a failing ASSERT leaves the test at once and would keep
    // soft mode on for later tests.
    SoftErrors = false;
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(output.Text(), "");
    ASSERT_NE(ErrorLastText, nullptr);
    EXPECT_THAT(ErrorLastText, testing::HasSubstr("soft"));
    EXPECT_TRUE(ErrorOccurred);
    EXPECT_EQ(world.stopRequests, 0);
    EXPECT_FALSE(ErrorAborting);
}

TEST(CompileError, LineColumnAndFirstErrorOnly)
{
    struct Case
    {
        const char* source;
        bool expression;
        int position;
        const char* expected;
    } cases[] = {
        {"a\nb", false, 0, "Error in code at line 1:\n   a\n\nat position 1: bad"},
        {"a\nb", false, 2, "Error in code at line 2:\n   b\n\nat position 1: bad"},
        {"a\r\nbc", false, 5, "Error in code at line 2:\n   bc\n\nat position 3: bad"},
        {"ab", false, 99, "Error in code at line 1:\n   ab\n\nat position 3: bad"},
        {"ab", false, -4, "Error in code at line 1:\n   ab\n\nat position 1: bad"},
        {"1 +\n 2 *", true, 6, "Error in expression: 1 +\n 2 *\n position 3: bad"},
    };
    for (const Case& c : cases)
    {
        CCode code(c.source, c.expression);
        // The flag is what makes a report the first one. Clearing it lets "bad" through, and
        // "second" is then dropped because the flag is set again.
        CodeErrorFlag = false;
        ReportCompileError(&code, c.position, "bad");
        ReportCompileError(&code, 0, "second");
        ASSERT_NE(CodeErrorText, nullptr);
        EXPECT_EQ(std::string(CodeErrorText), c.expected);
    }
    CodeErrorFlag = false;
}
