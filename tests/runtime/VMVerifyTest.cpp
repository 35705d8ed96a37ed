// Verification of code units: which code may run in the fast loop, and that code which
// may not still runs, through the checked loop, with the errors it always gave.
#include "CompilerTestSupport.h"

#include "support/Assembler.h"
#include "support/FakeWorld.h"
#include "support/FatalErrorCapture.h"
#include "support/VMTestCode.h"

#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/Code.h"
#include "runtime/CodeVariable.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
std::vector<uint32_t> Words(const std::string& listing)
{
    AssembledCode code = Assembler_Assemble(listing);
    EXPECT_TRUE(code.ok) << listing;
    return code.words;
}

bool Verifies(const std::vector<uint32_t>& words)
{
    return VMCode_Verify(reinterpret_cast<const uint8_t*>(words.data()), uint32_t(words.size() * 4));
}

TEST(VMVerify, AcceptsWellFormedCodeOnly)
{
    struct Case
    {
        const char* listing;
        bool verifies;
    } cases[] = {
        {"push.e 1\n pop.v.i local.x\n", true},
        {"top:\n push.d 1.5\n popz.d\n b top\n", true},
        {"push.e 1\n bf end\n push.e 2\n popz.i\nend:\n", true}, // a branch to the end
        {"push.e 1\n pushenv pe\nstart:\npe:\n popenv start\n", true},
        {".word 0xbcf00000\n", true},  // popenv that drops its block never branches
        {".word 0x01000000\n", false}, // unknown opcode
        {"push.e 1\n .word 0x37000000\n", false},
        {".word 0xc0000000\n", false}, // push.d without its operand
        {"push.i 5\n", true},
        {"b +2\n", false},            // past the end
        {"b -1\n", false},            // before the start
        {"push.d 2\n b -2\n", false}, // into an operand
        {"push.e 0\n bt +100\n", false},
        {"push.e 0\n popenv +50\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verifies(Words(c.listing)), c.verifies) << c.listing;
    // A length that is not whole words cannot be walked.
    std::vector<uint32_t> words = Words("push.e 1\n popz.i\n");
    EXPECT_FALSE(VMCode_Verify(reinterpret_cast<const uint8_t*>(words.data()), 7));
    EXPECT_TRUE(VMCode_Verify(reinterpret_cast<const uint8_t*>(words.data()), 0));
    EXPECT_FALSE(VMCode_Verify(nullptr, 0));
}

TEST(VMVerify, BufferKeepsItsAnswerUntilItsBytesChange)
{
    std::vector<uint32_t> good = Words("push.e 1\n popz.i\n");
    std::vector<uint32_t> bad = Words(".word 0x01000000\n");
    VMBuffer buffer(reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size() * 4), false);
    EXPECT_TRUE(buffer.Verified());
    buffer.m_data = reinterpret_cast<const uint8_t*>(bad.data());
    buffer.m_size = uint32_t(bad.size() * 4);
    EXPECT_FALSE(buffer.Verified());

    VMWriteBuffer written(16);
    written.Write(good.data(), uint32_t(good.size()));
    written.Finish();
    EXPECT_TRUE(written.Verified());
    written.Patch(0, 0x01000000u);
    EXPECT_FALSE(written.Verified());
}

// The ways verified code runs: the fast loop, with and without comparing code words with
// their entries, and register form (which falls back to the fast loop for what it leaves out).
struct LoopMode
{
    const char* name;
    bool watch;
    bool registers;
};
const LoopMode LoopModes[] = {
    {"fast", false, false}, {"fast watching words", true, false}, {"registers", false, true}};

void SetLoopMode(const LoopMode& mode)
{
    VM_SetCodeWordWatch(mode.watch);
    VM_SetRegisterForm(mode.registers);
}

class VMVerifyRun : public testing::Test
{
  protected:
    void SetUp() override { Variable_Global_Init(); }
    void TearDown() override
    {
        VM_SetCodeWordWatch(false);
        VM_SetRegisterForm(true);
    }
    CFakeWorld world;
};

// Code that fails verification anywhere runs its good part and reports the fault where it
// is met, with the checked loop's message.
TEST_F(VMVerifyRun, UnverifiedCodeRunsUntilItsFault)
{
    struct Case
    {
        std::string listing;
        const char* message;
    } cases[] = {
        {"push.e 5\n pop.v.i global.seen\n .word 0x01000000\n", "unknown instruction 0x01000000 at 12"},
        {"push.e 5\n pop.v.i global.seen\n b +100\n", "branch at 12 leaves the code"},
        {"push.e 5\n pop.v.i global.seen\n .word 0xc0000000\n", "instruction at 12 runs past the end"},
        // A branch into an operand is refused by verification, so the checked loop
        // decodes the operand as an instruction (here an unknown one).
        {"push.e 5\n pop.v.i global.seen\n b +2\n .word 0xc0000000\n .word 0x01000000\n .word 0\n",
         "unknown instruction 0x01000000 at 20"},
    };
    int seen = Code_Variable_Find("seen");
    for (const Case& c : cases)
    {
        Variable_Global_Init();
        CFatalErrorCapture fatal;
        auto code = TestCode_Make(c.listing);
        ASSERT_NE(code->m_byteCode, nullptr);
        EXPECT_FALSE(code->m_byteCode->Verified()) << c.listing;
        TestCode_Run(code.get());
        EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_VM_FATAL_ERROR) << c.listing;
        EXPECT_THAT(fatal.Output(), testing::HasSubstr(c.message)) << c.listing << fatal.Output();
        VMValue value{};
        if (seen < 0) seen = Code_Variable_Find("seen");
        EXPECT_TRUE(Variable_Global_Get(seen, ARRAY_INDEX_NONE, &value));
        EXPECT_EQ(TestCode_Describe(value), "5") << c.listing;
    }
}

// A verified unit calling one that is not, and the reverse, hand over between the loops
// with arguments and results intact.
TEST_F(VMVerifyRun, CallsCrossBetweenVerifiedAndUnverifiedCode)
{
    // script 0 fails verification (its last word is never reached but fails the walk).
    auto unverified = TestCode_Make("push.e 9\n conv.i.v\n ret.v\n .word 0x01000000\n");
    ASSERT_FALSE(unverified->m_byteCode->Verified());
    world.AddScript(0, "nine", unverified.get());
    auto verified = TestCode_Make("push.e 4\n conv.i.v\n call.i 100000 1\n push.e 1\n add.i.v\n ret.v\n");
    ASSERT_TRUE(verified->m_byteCode->Verified());
    world.AddScript(1, "ten", verified.get());
    VMValue r = TestCode_Eval("call.i 100001 0\n push.e 10\n mul.i.v\n");
    EXPECT_EQ(TestCode_Describe(r), "100");
    // And from unverified code into verified code.
    VMValue again = TestCode_Eval("call.i 100001 0\n push.e 10\n mul.i.v\n b +2\n .word 0x01000000\n");
    EXPECT_EQ(TestCode_Describe(again), "100");
    EXPECT_EQ(VM_ArgumentCount, 0);
}

// A break word written over an instruction after the unit was verified is run as the
// checked loop runs it: without a debugger the instruction under it runs as before.
TEST_F(VMVerifyRun, BreakWordOverVerifiedCodeRunsTheInstructionBeneath)
{
    auto code = TestCode_Make("push.e 20\n push.e 22\n add.i.i\n conv.i.v\n");
    ASSERT_TRUE(code->m_byteCode->Verified());
    EXPECT_EQ(TestCode_Describe(TestCode_Run(code.get())), "42");
    uint8_t* add = const_cast<uint8_t*>(code->m_byteCode->m_data) + 8;
    VM_AddBreakpoint(add);
    VM_ArmBreakpoints();
    uint32_t armed;
    std::memcpy(&armed, add, 4);
    EXPECT_EQ(armed, VM_BREAKPOINT_WORD);
    EXPECT_EQ(TestCode_Describe(TestCode_Run(code.get())), "42");
    VM_DisarmBreakpoints();
    VM_RemoveBreakpoint(add);
    EXPECT_EQ(TestCode_Describe(TestCode_Run(code.get())), "42");
}
} // namespace

namespace
{
struct Outcome
{
    std::string result;
    std::string messages;
};

Outcome RunOnce(const std::string& listing, CInstance* self = nullptr)
{
    Variable_Global_Init();
    CFatalErrorCapture fatal;
    VMValue value = TestCode_Eval(listing, self, self);
    Outcome o{TestCode_Describe(value), fatal.Messages()};
    VMValue_Free(&value);
    return o;
}

// The fast loop's lean paths and sequences give what the checked loop gives: the same
// listing runs once verified and once with a word that fails verification (jumped
// over, so never run) added at its end.
TEST_F(VMVerifyRun, FastLoopAgreesWithCheckedLoop)
{
    const char* loop = "push.e 0\n pop.v.i local.i\n push.e 0\n pop.v.i local.s\n"
                       "top:\n push.v local.i\n push.i 100\n slt.i.v\n bf done\n"
                       " push.v local.s\n push.v local.i\n push.e 3\n mul.i.v\n push.e 1\n add.i.v\n"
                       " push.e 2\n div.i.v\n add.v.v\n push.v local.i\n push.e 7\n mod.i.v\n sub.v.v\n"
                       " pop.v.v local.s\n push.v local.i\n push.e 1\n add.i.v\n pop.v.v local.i\n b top\n"
                       "done:\n push.v local.s\n";
    const char* cases[] = {
        loop,
        // Remainders keep the dividend's sign, zero included; non-integral operands.
        "push.d -6\n pop.v.d local.x\n push.v local.x\n push.e 3\n mod.i.v\n push.e 1\n conv.i.v\n div.v.v\n",
        "push.d -7.5\n pop.v.d local.x\n push.v local.x\n push.e 2\n mod.i.v\n",
        "push.d 1e300\n pop.v.d local.x\n push.v local.x\n push.i 7\n mod.i.v\n",
        // Division by zero, a string or a missing variable where a sequence expects a real.
        "push.e 4\n pop.v.i local.x\n push.v local.x\n push.e 0\n div.i.v\n",
        "push.e 4\n pop.v.i local.x\n push.v local.x\n push.e 0\n mod.i.v\n pop.v.v local.y\n push.v "
        "local.y\n",
        "push.s \"a\"\n pop.v.s local.x\n push.v local.x\n push.e 1\n add.i.v\n",
        "push.v local.never\n push.e 1\n add.i.v\n",
        "push.s \"a\"\n pop.v.s local.x\n push.v local.x\n push.e 1\n slt.i.v\n bf +2\n push.e 5\n "
        "conv.i.v\n",
        "push.e 9\n pop.v.i local.x\n push.v local.x\n push.e 1\n sub.i.v\n pop.v.v local.x\n push.v "
        "local.x\n",
        // Appending to a string variable, into itself and into another one.
        "push.s \"a\"\n pop.v.s local.s\n push.v local.s\n push.s \"bc\"\n add.s.v\n pop.v.v local.t\n"
        " push.v local.s\n push.s \"d\"\n add.s.v\n pop.v.v local.s\n push.v local.t\n push.v local.s\n "
        "add.v.v\n",
        "push.e 3\n pop.v.i local.s\n push.v local.s\n push.s \"x\"\n add.s.v\n pop.v.v local.s\n push.v "
        "local.s\n",
        // Chains of constant operations, one stopping at a division by zero.
        "push.e 5\n pop.v.i local.x\n push.v local.x\n push.e 3\n mul.i.v\n push.i 1\n add.i.v\n push.e 2\n "
        "div.i.v\n",
        "push.e 5\n pop.v.i local.x\n push.v local.x\n push.e 3\n mul.i.v\n push.e 1\n add.i.v\n push.e 0\n"
        " div.i.v\n",
        "push.e 5\n conv.i.v\n push.e 4\n sub.i.v\n push.e 10\n mul.i.v\n push.e 3\n mod.i.v\n",
        // Indexes from locals (a selector pushed before), reals that do not fit an index.
        "push.d 2.7\n pop.v.d local.x\n push.e -7\n push.v local.x\n conv.v.i\n add.i.i\n conv.i.v\n",
        "push.d -1e12\n pop.v.d local.x\n push.v local.x\n conv.v.i\n conv.i.v\n",
        "push.s \"7\"\n pop.v.s local.x\n push.e 3\n push.v local.x\n conv.v.i\n add.i.i\n conv.i.v\n",
        // Two-dimensional indexes: reals, a row product that wraps, a string or a missing column.
        "push.d 2.7\n pop.v.d local.x\n push.e 3\n pop.v.i local.y\n push.e -7\n push.v local.x\n conv.v.i\n"
        " push.i 32000\n mul.i.i\n push.v local.y\n conv.v.i\n add.i.i\n add.i.i\n conv.i.v\n",
        "push.i 1000000\n pop.v.i local.x\n push.d -2.5\n pop.v.d local.y\n push.e -7\n push.v local.x\n"
        " conv.v.i\n push.i 32000\n mul.i.i\n push.v local.y\n conv.v.i\n add.i.i\n add.i.i\n conv.i.v\n",
        "push.e 1\n pop.v.i local.x\n push.s \"9\"\n pop.v.s local.y\n push.e -7\n push.v local.x\n "
        "conv.v.i\n"
        " push.i 32000\n mul.i.i\n push.v local.y\n conv.v.i\n add.i.i\n add.i.i\n conv.i.v\n",
        "push.e 1\n pop.v.i local.x\n push.e -7\n push.v local.x\n conv.v.i\n"
        " push.i 32000\n mul.i.i\n push.v local.nothing\n conv.v.i\n add.i.i\n add.i.i\n conv.i.v\n",
        // Constants as values: small, large and negative, then used.
        "push.i -2147483648\n conv.i.v\n push.e -3\n conv.i.v\n add.v.v\n",
        "push.e 7\n conv.i.v\n pop.v.v local.x\n push.v local.x\n push.i 100000\n conv.i.v\n mul.v.v\n",
        // Integer arithmetic wraps at 32 bits.
        "push.i 2147483647\n push.e 2\n mul.i.i\n push.i 2147483647\n add.i.i\n conv.i.v\n",
        "push.i -2147483648\n push.e 1\n sub.i.i\n push.e 3\n slt.i.i\n conv.b.v\n",
        // Sequences and operations short of their operands in the frame are refused.
        "push.e 1\n add.i.v\n",
        "push.e 1\n conv.i.v\n sub.v.v\n pop.v.v local.y\n push.v local.y\n",
        "push.e 1\n mul.i.v\n push.e 2\n add.i.v\n",
        "push.e 2\n conv.i.v\n bt +2\n push.e 1\n",
        // A loop whose exit branch lands on the end of the code.
        "push.e 0\n pop.v.i local.i\n top:\n push.v local.i\n push.e 3\n slt.i.v\n bf end\n"
        " push.v local.i\n push.e 1\n add.i.v\n pop.v.v local.i\n b top\n end:\n",
    };
    TestCodeOptions expression;
    expression.expression = true;
    for (const LoopMode& mode : LoopModes)
        for (const char* listing : cases)
        {
            SetLoopMode(mode);
            auto fast = TestCode_Make(listing, expression);
            ASSERT_TRUE(fast->m_byteCode->Verified()) << listing;
            std::string checkedListing = std::string(listing) + " b +2\n .word 0x01000000\n";
            auto checked = TestCode_Make(checkedListing, expression);
            ASSERT_FALSE(checked->m_byteCode->Verified()) << listing;
            Outcome a = RunOnce(listing), b = RunOnce(checkedListing);
            EXPECT_EQ(a.result, b.result) << listing << " mode: " << mode.name;
            EXPECT_EQ(a.messages, b.messages) << listing << " mode: " << mode.name;
        }
    EXPECT_EQ(RunOnce(loop).result, RunOnce(std::string(loop) + " b +2\n .word 0x01000000\n").result);
}
// A whole value read as a number is refused by both loops, and nothing it owns is lost.
TEST_F(VMVerifyRun, ValueItemsReadAsNumbersAreRefusedByBothLoops)
{
    const char* refused = "the stack holds a value where a number is expected";
    struct Case
    {
        const char* listing;
        const char* message;
    } cases[] = {
        {"push.s \"ab\"\n conv.s.v\n conv.l.d\n", refused},
        {"push.e 1\n push.e -7\n push.e 2\n pop.v.i stack.a[]\n push.v local.a\n shl.d.d\n", refused},
        {"push.s \"ab\"\n conv.s.v\n add.d.d\n", refused},
        {"push.s \"ab\"\n conv.s.v\n push.e 1\n add.i.i\n", refused},
        {"push.e 1\n conv.i.v\n push.s \"ab\"\n conv.s.v\n add.i.v\n", refused},
        {"push.s \"ab\"\n conv.s.v\n neg.i\n", refused},
        {"push.s \"ab\"\n conv.s.v\n conv.i.v\n", refused},
        {"push.s \"ab\"\n conv.s.v\n bf +1\n", refused},
        {"push.s \"ab\"\n conv.s.v\n pop.v.d local.x\n", refused},
        {"push.s \"ab\"\n conv.s.v\n pop.v.i local.x\n", refused},
        {"push.s \"ab\"\n conv.s.v\n popz.d\n", refused},
        {"push.s \"ab\"\n conv.s.v\n push.v stack.a[]\n", refused},
        {"push.e 5\n conv.i.v\n push.s \"ab\"\n conv.s.v\n pop.v.v stack.a[]\n", refused},
        {"push.s \"ab\"\n conv.s.v\n pushenv +1\n", refused},
        {"push.s \"ab\"\n conv.s.v\n ret.d\n", "DoRet :: Execution Error - no .d item to return"},
    };
    TestCodeOptions expression;
    expression.expression = true;
    for (const Case& c : cases)
    {
        auto fast = TestCode_Make(c.listing, expression);
        ASSERT_TRUE(fast->m_byteCode->Verified()) << c.listing;
        std::string checkedListing = std::string(c.listing) + " b +2\n .word 0x01000000\n";
        Outcome a = RunOnce(c.listing), b = RunOnce(checkedListing);
        EXPECT_EQ(a.result, b.result) << c.listing;
        EXPECT_EQ(a.messages, b.messages) << c.listing;
        EXPECT_THAT(a.messages, testing::HasSubstr(c.message)) << c.listing;
    }
}
} // namespace

namespace
{
// Element reads and writes of local and self arrays: in range, growing, out of range,
// negative, shared (copied on write by the value that does not own the array), strings
// in and out, and arrays that are not arrays.
TEST_F(VMVerifyRun, ElementAccessAgreesWithCheckedLoop)
{
    // a[i] = v with the selector s: "v; s; i; pop".
    auto set = [](const char* value, const char* selector, const char* index, const char* name)
    {
        return std::string(value) + " push.e " + selector + "\n push.e " + index + "\n pop.v.v stack." +
               name + "[]\n";
    };
    auto get = [](const char* selector, const char* index, const char* name)
    { return std::string("push.e ") + selector + "\n push.e " + index + "\n push.v stack." + name + "[]\n"; };
    const char* five = "push.e 5\n conv.i.v\n";
    const char* seven = "push.e 7\n conv.i.v\n";
    const char* text = "push.s \"t\"\n conv.s.v\n";
    const std::string cases[] = {
        // Grows, writes in place, grows again, reads back.
        set(five, "-7", "3", "a") + set(seven, "-7", "1", "a") + set(five, "-7", "10", "a") +
            get("-7", "1", "a") + get("-7", "10", "a") + "add.v.v\n" + get("-7", "2", "a") + "add.v.v\n",
        // Two dimensions: row 2, column 3, and a row that is not there.
        set(five, "-7", "64003", "a") + get("-7", "64003", "a") + get("-7", "64000", "a") + "add.v.v\n",
        set(five, "-7", "64003", "a") + get("-7", "32000", "a"),
        // Reads past the end and at a negative index, a negative write.
        set(five, "-7", "3", "a") + get("-7", "4", "a"),
        set(five, "-7", "3", "a") + get("-7", "-1", "a"),
        set(five, "-7", "3", "a") + set(seven, "-7", "-2", "a") + get("-7", "3", "a"),
        // A variable that holds no array, or none at all.
        "push.e 3\n pop.v.i local.a\n" + get("-7", "0", "a"),
        get("-7", "0", "missing"),
        // The owner writes in place while the array is shared; the other value copies first.
        set(five, "-7", "0", "a") + "push.v local.a\n pop.v.v local.b\n" + set(seven, "-7", "0", "a") +
            get("-7", "0", "b") + set(five, "-7", "1", "b") + get("-7", "1", "a") + "add.v.v\n" +
            get("-7", "0", "a") + "add.v.v\n",
        // Strings: read, written, and overwritten by a real.
        set(text, "-7", "0", "a") + get("-7", "0", "a"),
        set(text, "-7", "0", "a") + set(seven, "-7", "0", "a") + get("-7", "0", "a"),
        set(five, "-7", "0", "a") + set(text, "-7", "0", "a") + get("-7", "0", "a"),
        // The index from a local (a real, then a string that makes the index step by step).
        "push.e 3\n pop.v.i local.i\n push.e 5\n conv.i.v\n push.e -7\n push.v local.i\n conv.v.i\n"
        " pop.v.v stack.a[]\n push.e -7\n push.v local.i\n conv.v.i\n push.v stack.a[]\n",
        "push.s \"3\"\n pop.v.s local.i\n push.e 5\n conv.i.v\n push.e -7\n push.v local.i\n conv.v.i\n"
        " pop.v.v stack.a[]\n push.e -7\n push.v local.i\n conv.v.i\n push.v stack.a[]\n",
        // Self's array, and the global one (which goes the general way in both loops).
        set(five, "-1", "2", "sa") + set(seven, "-1", "2", "sa") + get("-1", "2", "sa") +
            get("-1", "0", "sa") + "add.v.v\n",
        set(five, "-5", "2", "ga") + get("-5", "2", "ga"),
        // Growing in both dimensions: rows and columns past their blocks, a gap read as 0,
        // a row that was never written, and an element past the end of a grown row.
        set(five, "-7", "0", "a") + set(seven, "-7", "2", "a") +
            "push.e 5\n conv.i.v\n push.e -7\n push.i "
            "160009\n pop.v.v stack.a[]\n" +
            set(seven, "-7", "17", "a") +
            "push.e -7\n push.i 160004\n push.v "
            "stack.a[]\n" +
            get("-7", "17", "a") + "add.v.v\n" + get("-7", "1", "a") + "add.v.v\n",
        set(five, "-7", "0", "a") + "push.e 5\n conv.i.v\n push.e -7\n push.i 160009\n pop.v.v stack.a[]\n"
                                    "push.e -7\n push.i 96000\n push.v stack.a[]\n",
        set(five, "-7", "0", "a") + set(seven, "-7", "1", "a") + get("-7", "2", "a"),
        // The largest and the most negative indexes.
        "push.e 5\n conv.i.v\n push.e -7\n push.i 2147483647\n pop.v.v stack.a[]\n push.e -7\n push.i "
        "2147483647\n push.v stack.a[]\n push.e -7\n push.i 2147450000\n push.v stack.a[]\n add.v.v\n",
        "push.e 5\n conv.i.v\n push.e -7\n push.i -2147483648\n pop.v.v stack.a[]\n push.e -7\n push.i "
        "-2147483648\n push.v stack.a[]\n",
        // A copy that grows: the non-owner clones, then writes past its row's end twice;
        // the owner's array stays as it was.
        set(five, "-7", "0", "a") + set(seven, "-7", "1", "a") + "push.v local.a\n pop.v.v local.b\n" +
            set(five, "-7", "2", "b") + set(seven, "-7", "3", "b") + get("-7", "3", "b") +
            get("-7", "2", "a") + "add.v.v\n",
        set(five, "-7", "0", "a") + "push.v local.a\n pop.v.v local.b\n" + set(seven, "-7", "1", "b") +
            set(five, "-7", "2", "b") + get("-7", "2", "b") + get("-7", "0", "a") + "add.v.v\n" +
            get("-7", "1", "a") + "add.v.v\n",
    };
    CInstance* self = world.Add(100003, 0);
    TestCodeOptions expression;
    expression.expression = true;
    for (const LoopMode& mode : LoopModes)
        for (const std::string& listing : cases)
        {
            SetLoopMode(mode);
            auto fast = TestCode_Make(listing, expression);
            ASSERT_TRUE(fast->m_byteCode->Verified()) << listing;
            std::string checkedListing = listing + " b +2\n .word 0x01000000\n";
            world.Fake(self)->variables.Clear();
            Outcome a = RunOnce(listing, self);
            world.Fake(self)->variables.Clear();
            Outcome b = RunOnce(checkedListing, self);
            EXPECT_EQ(a.result, b.result) << listing << " mode: " << mode.name;
            EXPECT_EQ(a.messages, b.messages) << listing << " mode: " << mode.name;
        }
}

// A script reading its argument through an argument row, alone and in sequences, with a
// real, a string and an array for an argument.
TEST_F(VMVerifyRun, ArgumentReadsAgreeWithCheckedLoop)
{
    CompilerTest_EnsureArguments();
    const char* scripts[] = {
        "push.v self.test_argument0\n ret.v\n",
        "push.v self.test_argument0\n push.e 2\n mul.i.v\n push.e 1\n add.i.v\n ret.v\n",
        "push.v self.test_argument0\n push.e 2\n slt.i.v\n bf +3\n push.e 1\n conv.i.v\n ret.v\n"
        " push.v self.test_argument0\n ret.v\n",
    };
    const char* arguments[] = {
        "push.e 4\n conv.i.v\n",
        "push.d 1.5\n conv.d.v\n",
        "push.s \"ab\"\n conv.s.v\n",
        "push.e 6\n conv.i.v\n push.e -7\n push.e 2\n pop.v.v stack.a[]\n push.v local.a\n",
    };
    for (const char* script : scripts)
        for (const char* argument : arguments)
            for (const LoopMode& mode : LoopModes)
            {
                SetLoopMode(mode);
                auto fast = TestCode_Make(script);
                auto checked = TestCode_Make(std::string(script) + " b +2\n .word 0x01000000\n");
                ASSERT_TRUE(fast->m_byteCode->Verified()) << script;
                ASSERT_FALSE(checked->m_byteCode->Verified()) << script;
                std::string call = std::string(argument) + " call.i 100000 1\n";
                world.AddScript(0, "reads", fast.get());
                Outcome a = RunOnce(call);
                world.AddScript(0, "reads", checked.get());
                Outcome b = RunOnce(call);
                EXPECT_EQ(a.result, b.result) << script << argument;
                EXPECT_EQ(a.messages, b.messages) << script << argument;
                EXPECT_EQ(VM_ArgumentTop, 0);
            }
}

// Script calls made by verified code (the fast loop opens and closes the frames itself)
// give what the checked loop gives: recursion, argument counts, the call errors, errors
// inside the callee, exit and the end of the code as returns, locals and with-blocks in
// the callee, and the caller's argument slots afterwards.
TEST_F(VMVerifyRun, ScriptCallsAgreeWithCheckedLoop)
{
    CompilerTest_EnsureArguments();
    const char* scripts[] = {
        // 0: fib(argument0)
        "push.v self.test_argument0\n push.e 2\n slt.i.v\n bf big\n push.v self.test_argument0\n ret.v\n"
        "big:\n push.v self.test_argument0\n push.e 1\n sub.i.v\n call.i 100000 1\n"
        " push.v self.test_argument0\n push.e 2\n sub.i.v\n call.i 100000 1\n add.v.v\n ret.v\n",
        // 1: argument0 + argument1 * argument2
        "push.v self.test_argument0\n push.v self.test_argument1\n push.v self.test_argument2\n mul.v.v\n"
        " add.v.v\n ret.v\n",
        // 2: a division by zero
        "push.e 1\n conv.i.v\n push.e 0\n div.i.v\n ret.v\n",
        // 3: exit after setting a local
        "push.e 5\n pop.v.i local.x\n exit.i\n",
        // 4: the end of the code after setting a local
        "push.e 5\n pop.v.i local.x\n",
        // 5: a local counted up by every instance of a with-block
        "push.e 0\n pop.v.i local.n\n push.e -3\n pushenv pe\nstart:\n push.v local.n\n push.e 1\n add.i.v\n"
        " pop.v.v local.n\npe:\n popenv start\n push.v local.n\n ret.v\n",
        // 6: a return from inside a with-block
        "push.e -3\n pushenv pe\nstart:\n push.e 7\n conv.i.v\n ret.v\npe:\n popenv start\n push.e 0\n"
        " conv.i.v\n ret.v\n",
        // 7: argument0 back
        "push.v self.test_argument0\n ret.v\n",
        // 8: calls 7, then gives its own argument0
        "push.e 4\n conv.i.v\n call.i 100007 1\n popz.v\n push.v self.test_argument0\n ret.v\n",
        // 9: calls itself without end
        "call.i 100009 0\n ret.v\n",
        // 10: a call with a word that is not a value below its argument
        "push.e 3\n push.e 1\n conv.i.v\n call.i 100007 1\n ret.v\n",
        // 11: calls 7 with fewer arguments than it has, then gives its own argument1
        "push.e 4\n conv.i.v\n call.i 100007 1\n popz.v\n push.v self.test_argument1\n ret.v\n",
        // 12: hands a text to a callee that fails
        "push.s \"x\"\n conv.s.v\n call.i 100002 1\n ret.v\n",
        // 13: calls 11 with more arguments than it has, then gives its own argument0
        "push.e 1\n conv.i.v\n push.s \"t\"\n conv.s.v\n push.e 2\n conv.i.v\n call.i 100011 3\n"
        " popz.v\n push.v self.test_argument0\n ret.v\n",
        // 14: its own argument count after calling 7 with fewer arguments
        "push.e 1\n conv.i.v\n call.i 100007 1\n popz.v\n push.v self.test_argument_count\n ret.v\n",
    };
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "push.e 1\n conv.i.v\n";
    const std::string callers[] = {
        "push.e 10\n conv.i.v\n call.i 100000 1\n",
        "push.e 3\n conv.i.v\n push.e 2\n conv.i.v\n push.e 1\n conv.i.v\n call.i 100001 3\n",
        "push.e 3\n conv.i.v\n call.i 100001 1\n",                       // fewer arguments than it reads
        seventeen + "call.i 100001 17\n",                                // more than the slots
        "push.e 1\n push.e 2\n push.e 3\n push.e 4\n call.i 100001 1\n", // four words, no value
        "call.i 100001 2\n",                                             // nothing to take
        "call.i 100020 0\n",                                             // no such script
        "call.i 100002 0\n push.e 1\n add.i.v\n",                        // error inside the callee
        "call.i 100003 0\n push.e 1\n add.i.v\n",
        "push.e 9\n pop.v.i local.x\n call.i 100004 0\n popz.v\n push.v local.x\n",
        "push.e 2\n pop.v.i local.n\n call.i 100005 0\n push.v local.n\n add.v.v\n",
        "call.i 100006 0\n push.e 1\n add.i.v\n",
        "push.s \"ab\"\n conv.s.v\n call.i 100007 1\n",
        "push.e 6\n conv.i.v\n call.i 100008 1\n",
        "call.i 100009 0\n",
        "call.i 100010 0\n",
        "push.e 8\n conv.i.v\n push.s \"s\"\n conv.s.v\n call.i 100011 2\n",
        "push.s \"y\"\n conv.s.v\n call.i 100012 1\n",
        "push.e 9\n conv.i.v\n call.i 100013 1\n",
        "push.e 1\n conv.i.v\n push.e 2\n conv.i.v\n push.e 3\n conv.i.v\n call.i 100014 3\n",
    };
    world.Add(100011, 0);
    world.Add(100012, 0);
    world.Add(100013, 0);
    const char* bad = " b +2\n .word 0x01000000\n";
    std::vector<std::unique_ptr<CCode>> fast, checked;
    for (const char* script : scripts)
    {
        fast.push_back(TestCode_Make(script));
        checked.push_back(TestCode_Make(std::string(script) + bad));
        ASSERT_TRUE(fast.back()->m_byteCode->Verified()) << script;
        ASSERT_FALSE(checked.back()->m_byteCode->Verified()) << script;
    }
    auto install = [&](std::vector<std::unique_ptr<CCode>>& codes)
    {
        for (size_t i = 0; i < codes.size(); ++i)
            world.AddScript(int(i), "called", codes[i].get());
    };
    TestCodeOptions expression;
    expression.expression = true;
    for (const LoopMode& mode : LoopModes)
        for (const std::string& caller : callers)
        {
            SetLoopMode(mode);
            ASSERT_TRUE(TestCode_Make(caller, expression)->m_byteCode->Verified()) << caller;
            install(fast);
            Outcome a = RunOnce(caller);
            EXPECT_EQ(VM_ArgumentTop, 0) << caller;
            EXPECT_EQ(VM_ArgumentCount, 0) << caller;
            install(checked);
            Outcome b = RunOnce(caller + bad);
            EXPECT_EQ(a.result, b.result) << caller << " mode: " << mode.name;
            EXPECT_EQ(a.messages, b.messages) << caller << " mode: " << mode.name;
        }
    install(fast);
    EXPECT_EQ(RunOnce(callers[0]).result, "55");
    EXPECT_EQ(RunOnce(callers[1]).result, "7");
    EXPECT_EQ(RunOnce(callers[10]).result, "5");
    EXPECT_EQ(RunOnce(callers[13]).result, "6");
    EXPECT_EQ(RunOnce(callers[16]).result, "8");
    EXPECT_EQ(RunOnce(callers[18]).result, "9");
    EXPECT_EQ(RunOnce(callers[19]).result, "3");
}

// Every instance's user variables, for comparing what two runs left behind.
std::string WorldVariables(std::initializer_list<CInstance*> instances)
{
    std::string text;
    for (CInstance* instance : instances)
    {
        CVariableList& list = CFakeWorld::Fake(instance)->variables;
        for (VariableNode* node = list.First(); node; node = list.Next(node))
            text += std::to_string(CFakeWorld::Fake(instance)->id) + "." + Code_Variable_GetName(node->id) +
                    "=" + TestCode_Describe(node->value) + " ";
    }
    return text;
}

// Instance variables read and written through with-blocks over one instance id: a live
// instance, a missing, a destroyed and a deactivated one, other inside the block and
// inside a nested block, and a block left early. Both loops leave the same variables.
TEST_F(VMVerifyRun, WithOverOneInstanceAgreesWithCheckedLoop)
{
    // with (id) fv = fv + other.fx
    auto body = [](const char* id, const char* label)
    {
        return std::string("push.i ") + id + "\n pushenv " + label + "_end\n" + label +
               ":\n push.v self.fv\n push.v other.fx\n add.v.v\n pop.v.v self.fv\n" + label +
               "_end:\n popenv " + label + "\n";
    };
    const char* setup = "push.e 3\n pop.v.i self.fx\n";
    const std::string cases[] = {
        std::string(setup) + body("100002", "a") + body("100002", "b") + "push.v 100002.fv\n",
        // Missing, destroyed and deactivated instances: the body never runs.
        std::string(setup) + body("100099", "a") + body("100003", "b") + body("100004", "c") +
            "push.v self.fx\n",
        // Nested: other is the outer block's instance.
        std::string(setup) +
            "push.e 7\n pop.v.i 100002.fx\n push.i 100002\n pushenv o_end\no:\n push.i 100005\n pushenv "
            "i_end\ni:\n"
            " push.v other.fx\n push.e 1\n add.i.v\n pop.v.v self.fv\ni_end:\n popenv i\no_end:\n popenv o\n"
            " push.v 100005.fv\n",
        // Left early: self and other come back.
        std::string(setup) + "push.i 100002\n pushenv e\ns:\n push.v other.fx\n pop.v.v self.fv\n b "
                             "out\ne:\n popenv s\n b after\n"
                             "out:\n popenv drop\nafter:\n push.v self.fx\n push.v 100002.fv\n add.v.v\n",
        // The id from a computed value, as scripts write it.
        std::string(setup) +
            "push.i 100000\n push.e 2\n add.i.i\n conv.i.v\n conv.v.i\n pushenv x\ny:\n push.v "
            "other.fx\n pop.v.v self.fv\nx:\n popenv y\n push.v 100002.fv\n",
        // A string read through other, and a missing field of the visited instance.
        "push.s \"t\"\n pop.v.s self.fx\n push.i 100002\n pushenv z\nw:\n push.v other.fx\n push.v "
        "self.none\n "
        "add.v.v\n pop.v.v self.fv\nz:\n popenv w\n push.v 100002.fv\n",
    };
    CInstance* self = world.Add(100001, 0);
    CInstance* visited = world.Add(100002, 0);
    CInstance* destroyed = world.Add(100003, 0);
    CInstance* inactive = world.Add(100004, 0);
    CInstance* inner = world.Add(100005, 0);
    CFakeWorld::Fake(destroyed)->marked = true;
    CFakeWorld::Fake(inactive)->deactivated = true;
    TestCodeOptions expression;
    expression.expression = true;
    auto clear = [&]
    {
        for (CInstance* instance : {self, visited, destroyed, inactive, inner})
            CFakeWorld::Fake(instance)->variables.Clear();
    };
    for (const LoopMode& mode : LoopModes)
        for (const std::string& listing : cases)
        {
            SetLoopMode(mode);
            auto fast = TestCode_Make(listing, expression);
            ASSERT_TRUE(fast->m_byteCode->Verified()) << listing;
            std::string checkedListing = listing + " b +2\n .word 0x01000000\n";
            clear();
            Outcome a = RunOnce(listing, self);
            std::string afterFast = WorldVariables({self, visited, destroyed, inactive, inner});
            clear();
            Outcome b = RunOnce(checkedListing, self);
            std::string afterChecked = WorldVariables({self, visited, destroyed, inactive, inner});
            EXPECT_EQ(a.result, b.result) << listing << " mode: " << mode.name;
            EXPECT_EQ(a.messages, b.messages) << listing << " mode: " << mode.name;
            EXPECT_EQ(afterFast, afterChecked) << listing << " mode: " << mode.name;
        }
    clear();
    EXPECT_EQ(RunOnce(cases[0], self).result, "6");
    clear();
    EXPECT_EQ(RunOnce(cases[1], self).result, "3");
    EXPECT_EQ(WorldVariables({visited, destroyed, inactive}), "");
    clear();
    EXPECT_EQ(RunOnce(cases[2], self).result, "8");
    clear();
    EXPECT_EQ(RunOnce(cases[3], self).result, "6");
}

// A string built by appending to itself keeps its text while its block is reused, and a
// copy taken on the way does not change with it.
TEST_F(VMVerifyRun, AppendingToItselfAgreesWithCheckedLoop)
{
    const char* listing =
        "push.s \"\"\n pop.v.s local.s\n push.e 0\n pop.v.i local.i\n"
        "top:\n push.v local.i\n push.e 40\n slt.i.v\n bf done\n"
        " push.v local.s\n push.s \"ab\"\n add.s.v\n pop.v.v local.s\n"
        " push.v local.i\n push.e 20\n seq.i.v\n bf skip\n push.v local.s\n pop.v.v local.t\n"
        "skip:\n push.v local.i\n push.e 1\n add.i.v\n pop.v.v local.i\n b top\n"
        "done:\n push.v local.t\n push.s \"|\"\n add.s.v\n pop.v.v local.t\n"
        " push.v local.t\n push.v local.s\n add.v.v\n";
    std::string expected = "\"";
    for (int i = 0; i < 21; ++i)
        expected += "ab";
    expected += "|";
    for (int i = 0; i < 40; ++i)
        expected += "ab";
    expected += "\"";
    TestCodeOptions expression;
    expression.expression = true;
    for (const LoopMode& mode : LoopModes)
    {
        SetLoopMode(mode);
        auto fast = TestCode_Make(listing, expression);
        ASSERT_TRUE(fast->m_byteCode->Verified());
        EXPECT_EQ(RunOnce(listing).result, expected) << "mode: " << mode.name;
        EXPECT_EQ(RunOnce(std::string(listing) + " b +2\n .word 0x01000000\n").result, expected);
    }
}
} // namespace

namespace
{
CFakeWorld* SwapWorld = nullptr;
CCode* SwapTo = nullptr;

// test_swap(): script 0 becomes SwapTo from now on.
void TestSwapScript(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    SwapWorld->AddScript(0, "called", SwapTo);
}
} // namespace

// A built-in that replaces a script between two calls from the same place: the second call
// reaches the new script in every loop.
TEST_F(VMVerifyRun, ScriptReplacedBetweenCallsIsTheOneCalled)
{
    int index = -1;
    if (!Code_FindFunction("test_swap", &index)) BuiltinFunction_Register("test_swap", TestSwapScript, 0);
    auto one = TestCode_Make("push.e 1\n conv.i.v\n ret.v\n");
    auto two = TestCode_Make("push.e 20\n conv.i.v\n ret.v\n");
    SwapWorld = &world;
    SwapTo = two.get();
    const char* caller =
        "push.e 0\n pop.v.i local.s\n push.e 0\n pop.v.i local.k\n"
        "top:\n push.v local.k\n push.e 3\n slt.i.v\n bf done\n"
        " push.v local.s\n call.i 100000 0\n add.v.v\n pop.v.v local.s\n"
        " call.i test_swap 0\n popz.v\n push.v local.k\n push.e 1\n add.i.v\n pop.v.v local.k\n b top\n"
        "done:\n push.v local.s\n";
    for (const LoopMode& mode : LoopModes)
    {
        SetLoopMode(mode);
        world.AddScript(0, "called", one.get());
        EXPECT_EQ(RunOnce(caller).result, "41") << mode.name;
    }
}
