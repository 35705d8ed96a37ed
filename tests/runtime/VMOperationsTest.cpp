// The value operations over every operand type pair: one handler run per case, the
// result read with its type (raw item or whole value) or the exact error message.
#include "support/VMHandlerStage.h"

#include "base/MemoryManager.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/vm/VMStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Looks only at the first character, so one helper serves operands ("i:7"), expected results ("d
// 8") and the letter after "conv.". The letter's position in letters picks the entry in types: 'i'
// is at position 2, which gives VMT_INT. A character outside the list, such as the '!' of an error
// case, gives VMT_EMPTY.
int TypeOf(const std::string& item)
{
    static const char letters[] = "dfilbsv";
    // Must stay in step with letters, since entry n here is the type of letter n there. A new
    // letter needs its type at the same position.
    static const int types[] = {VMT_DOUBLE, VMT_FLOAT, VMT_INT, VMT_LONG, VMT_BOOL, VMT_STRING, VMT_VARIABLE};
    const char* at = std::strchr(letters, item[0]);
    return at ? types[at - letters] : VMT_EMPTY;
}

int OpcodeOf(const std::string& mnemonic)
{
    for (int i = 0; i < VM_OPCODE_COUNT; ++i)
        if (mnemonic == VMOpInfoTable[i].mnemonic) return VMOpInfoTable[i].opcode;
    // Non-fatal: the test is marked as failed, but the case still runs with opcode 0, so a
    // mismatch for that case may be reported as well.
    ADD_FAILURE() << "no opcode " << mnemonic;
    return 0;
}

// Bytes the value stack should hold once only the result is left: 8 for a real or a long, 16 for a
// whole value, and 4 for the rest, strings included.
int ResultSize(const std::string& expected)
{
    switch (expected[0])
    {
    case 'd':
    case 'l':
        return 8;
    case 'v':
        return 16;
    default:
        return 4;
    }
}

// below is pushed first and is the left operand, top the right one: "div" with "i:7" and "i:2"
// expects "i 3". Swapping the two changes the meaning of every case whose operation is not
// symmetric.
struct BinaryCase
{
    const char* op;
    const char* below;
    const char* top;
    const char* expected; // "d 8", "v int32 3", ... or "!message"
};

// Runs op.T1.T2 over the two items; the result, or "!" and the error message.
std::string RunBinary(const BinaryCase& c)
{
    CHandlerStage stage;
    stage.Push(c.below);
    stage.Push(c.top);
    // The first type in the word is that of the top item, although it was pushed last. With the
    // types exchanged, a mixed pair such as a real and an int would be read from the stack with
    // the wrong sizes.
    uint32_t word = VM_Word2(uint8_t(OpcodeOf(c.op)), uint8_t(TypeOf(c.top)), uint8_t(TypeOf(c.below)));
    if (!stage.Run(word)) return "!" + stage.Error();
    std::string expected = c.expected;
    // A right value on top is not enough: an operand left underneath would go unnoticed. If "d 8"
    // is expected and 12 bytes remain, the text returned here differs from the expected one, so
    // the case fails and shows the depth.
    if (expected[0] != '!' && stage.Depth() != ResultSize(expected))
        return "stack holds " + std::to_string(stage.Depth()) + " bytes: " + stage.Top(TypeOf(expected));
    // When an error was expected but the run succeeded, there is no result type to read by, so the
    // top is read as an int. That text has no leading '!', so the comparison fails.
    return stage.Top(expected[0] == '!' ? VMT_INT : TypeOf(expected));
}

struct UnaryCase
{
    const char* op; // neg, not, or conv.<to>
    const char* item;
    const char* expected;
};

// The one-operand counterpart of RunBinary, with the same result and error texts. A conversion
// carries two types, source then target, while neg and not carry only the operand's type.
std::string RunUnary(const UnaryCase& c)
{
    CHandlerStage stage;
    stage.Push(c.item);
    std::string op = c.op;
    uint32_t word;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The five characters of "conv." are then skipped: "conv.b" leaves "b", which TypeOf turns
    // into VMT_BOOL.
    if (op.rfind("conv.", 0) == 0)
        word = VM_Word2(OP_CONV, uint8_t(TypeOf(c.item)), uint8_t(TypeOf(op.substr(5))));
    else
        word = VM_Word1(uint8_t(OpcodeOf(op)), uint8_t(TypeOf(c.item)));
    if (!stage.Run(word)) return "!" + stage.Error();
    std::string expected = c.expected;
    if (expected[0] != '!' && stage.Depth() != ResultSize(expected))
        return "stack holds " + std::to_string(stage.Depth()) + " bytes";
    return stage.Top(expected[0] == '!' ? VMT_INT : TypeOf(expected));
}
} // namespace

TEST(VMOperations, AddOverEveryRawTypePair)
{
    const char* below[] = {"d:6", "f:6", "i:6", "l:6", "b:1", "s:ab"};
    const char* top[] = {"d:2", "f:2", "i:2", "l:2", "b:1", "s:cd"};
    const char* E = "!DoAdd :: Execution Error";
    // Rows follow below and columns follow top, in the order of the two arrays above. Row 2,
    // column 3 is i:6 + l:2, giving "l 8". Raw floats and bools add to nothing, not even to their
    // own type, and a string adds only to a string.
    const char* expected[6][6] = {
        {"d 8", E, "d 8", "d 8", E, E}, {E, E, E, E, E, E}, {"d 8", E, "i 8", "l 8", E, E},
        {"d 8", E, "l 8", "l 8", E, E}, {E, E, E, E, E, E}, {E, E, E, E, E, "s \"abcd\""},
    };
    for (int b = 0; b < 6; ++b)
        for (int t = 0; t < 6; ++t)
        {
            BinaryCase c{"add", below[b], top[t], expected[b][t]};
            EXPECT_EQ(RunBinary(c), c.expected) << c.below << " + " << c.top;
        }
}

TEST(VMOperations, BinaryCases)
{
    // Some results worked out: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits. The real
    // divisor 1e-9 is accepted, but 1e-11 counts as zero. rem truncates real operands first, so
    // 7.9 and 2.5 give 7 / 2 = 3, and 0.5 becomes a zero divisor. A shift takes its width from the
    // value below: an int shifted by 33 uses 33 & 31 = 1 and gives 2, while a real is shifted in
    // 64 bits and gives 2^33.
    const BinaryCase cases[] = {
        // Whole values take the type of their kind; the result is a whole value.
        {"add", "v:1.5", "v:i64:2", "v real 3.5"},
        {"add", "v:i32:2", "i:3", "v int32 5"},
        {"add", "i:3", "v:i64:4", "v int64 7"},
        {"add", "v:'ab", "v:'cd", "v \"abcd\""},
        {"add", "v:'ab", "d:1", "!DoAdd :: Execution Error"},
        {"add", "v:undef", "i:1", "!undefined value"},
        {"add", "i:1", "v:ptr:5", "!illegal pointer use"},
        {"add", "v:array", "i:1", "!illegal array use"},
        {"add", "i:1", "v:kind:9", "!Malformed variable"},
        {"mul", "i:1", "v:kind:9", "!Variable is malformed"},
        // The top operand is examined first.
        {"add", "v:array", "v:undef", "!undefined value"},
        // Wrapping integer arithmetic.
        {"add", "i:0x7fffffff", "i:1", "i -2147483648"},
        {"sub", "l:-9223372036854775807", "l:2", "l 9223372036854775807"},
        {"mul", "i:65536", "i:65536", "i 0"},
        {"sub", "s:a", "i:1", "!DoSub :: Execution Engine - Cannot operate on string type"},
        {"sub", "i:1", "v:'a", "!DoSub :: Execution Engine - Cannot operate on string type"},
        {"sub", "b:1", "b:1", "!DoSub:: Execution Error"},
        // Repetition: a number below, the string on top.
        {"mul", "d:3", "s:ab", "s \"ababab\""},
        {"mul", "i:0", "s:ab", "s \"\""},
        {"mul", "d:-2.5", "v:'ab", "v \"\""},
        {"mul", "l:3", "s:ab", "!DoMul :: Execution Error"},
        {"mul", "s:ab", "i:3", "!DoMul :: Execution Error"},
        {"mul", "i:2147483647", "s:ab",
         "!DoMul :: Execution Error - repeated string would exceed 1073741824 bytes"},
        // Division.
        {"div", "i:7", "i:2", "i 3"},
        {"div", "d:3e-9", "d:1e-9", "d 3"},
        {"div", "d:1", "d:1e-11", "!DoDiv :: Divide by zero"},
        {"div", "i:1", "i:0", "!DoDiv :: Divide by zero"},
        {"div", "l:7", "i:-2", "l -3"},
        {"div", "i:-2147483648", "i:-1", "i -2147483648"},
        {"div", "l:-9223372036854775808", "l:-1", "l -9223372036854775808"},
        {"div", "s:a", "i:1", "!DoDiv :: Execution Engine - Cannot operate on string type"},
        {"div", "f:1", "i:1", "!DoDiv :: Execution Error"},
        // Integer quotient (the keyword div).
        {"rem", "i:7", "i:2", "i 3"},
        {"rem", "d:7.9", "d:2.5", "d 3"},
        {"rem", "d:5", "d:0.5", "!DoRem :: Divide by zero"},
        {"rem", "i:7", "d:2.9", "d 3"},
        {"rem", "l:-7", "l:2", "l -3"},
        {"rem", "i:-2147483648", "i:-1", "i -2147483648"},
        {"rem", "b:1", "i:1", "!DoRem :: Execution Error"},
        // Remainder.
        {"mod", "i:-7", "i:3", "i -1"},
        {"mod", "d:-7.5", "d:2", "d -1.5"},
        {"mod", "i:5", "i:0", "!DoMod :: Divide by zero"},
        {"mod", "d:5", "d:1e-11", "!DoMod :: Divide by zero"},
        {"mod", "i:-2147483648", "i:-1", "i 0"},
        {"mod", "l:-9223372036854775808", "l:-1", "l 0"},
        {"mod", "v:'a", "i:1", "!DoMod :: Execution Engine - Cannot operate on string type"},
        // Bitwise and logical.
        {"and", "b:1", "b:2", "b 0"},
        {"or", "b:2", "b:0", "b 0"},
        {"xor", "b:2", "b:0", "b 1"},
        {"and", "i:12", "i:10", "i 8"},
        {"or", "d:12.9", "i:3", "d 15"},
        {"xor", "l:6", "i:3", "l 5"},
        {"and", "b:1", "i:1", "!DoAnd :: Execution Error"},
        {"or", "s:a", "b:1", "!DoOr :: Execution Engine - Cannot operate on string type"},
        {"xor", "f:1", "f:1", "!DoXor :: Execution Error"},
        // Shifts: counts are masked to the operand width.
        {"shl", "i:1", "i:33", "i 2"},
        {"shr", "i:-8", "i:1", "i -4"},
        {"shl", "i:1", "d:33", "d 2"},
        {"shl", "d:1", "d:33", "d 8589934592"},
        {"shl", "l:1", "i:65", "l 2"},
        {"shl", "i:-1", "i:31", "i -2147483648"},
        {"shr", "l:-1", "l:63", "l -1"},
        {"shl", "s:a", "i:1", "!DoShl :: Execution Engine - Cannot operate on string type"},
        {"shr", "b:1", "i:1", "!DoShr :: Execution Error"},
    };
    // The rows share one expectation, so the message names the operation and operands to tell
    // which one failed. A failing row does not stop the others.
    for (const BinaryCase& c : cases)
        EXPECT_EQ(RunBinary(c), c.expected) << c.op << " " << c.below << " " << c.top;
}

TEST(VMOperations, ComparisonCases)
{
    // Reals compare with a tolerance: 1 and 1.000001 are equal, hence not less, while 1.0001 is
    // greater. Ints compare by the sign of their difference: -2147483648 - 1 wraps to 2147483647,
    // so slt gives 0. For 1.9 against a bool 1, the difference 0.9 truncates to 0, so sgt gives 0.
    // Against a bool, a null string acts as 0 and a non-null one as 1. The byte 0xC3 is 195
    // unsigned, above 'z' at 122; as a signed char it would sort below.
    const BinaryCase cases[] = {
        {"seq", "d:1", "d:1.000001", "b 1"},
        {"seq", "d:1", "d:1.0001", "b 0"},
        {"sgt", "d:1.0001", "d:1", "b 1"},
        {"sge", "d:1", "d:1.000001", "b 1"},
        {"slt", "d:1", "d:1.000001", "b 0"},
        {"sle", "i:3", "l:3", "b 1"},
        {"sne", "l:5", "l:4", "b 1"},
        {"slt", "i:-2147483648", "i:1", "b 0"}, // the 32-bit difference wraps
        {"sgt", "d:1.9", "b:1", "b 0"},         // truncated difference
        {"seq", "b:1", "s:x", "b 1"},
        {"seq", "s:null", "b:0", "b 1"},
        // A bool item of any 32-bit value against a string: the difference wraps too.
        {"slt", "b:-2147483648", "s:x", "b 0"},
        {"sgt", "s:null", "b:-2147483648", "b 0"},
        {"seq", "v:'", "s:null", "b 1"},
        {"slt", "s:", "s:a", "b 1"},
        {"slt", "s:a", "s:b", "b 1"},
        {"slt", "s:b", "s:a", "b 0"},
        {"slt", "s:null", "s:a", "b 1"},
        {"sgt", "s:\xc3\xa9", "s:z", "b 1"}, // unsigned bytes
        {"seq", "v:undef", "i:0", "b 1"},
        {"seq", "v:undef", "b:0", "b 1"},
        {"seq", "v:ptr:7", "i:7", "b 1"},
        {"seq", "v:i64:3", "d:3", "b 1"},
        {"seq", "d:1", "s:a", "!DoSet :: Invalid comparison type"},
        {"seq", "v:1", "v:'a", "!DoSet :: Invalid comparison type"},
        {"seq", "f:1", "f:1", "!DoSet :: Invalid comparison type"},
        {"seq", "v:array", "i:1", "!illegal array use"},
    };
    for (const BinaryCase& c : cases)
        EXPECT_EQ(RunBinary(c), c.expected) << c.op << " " << c.below << " " << c.top;
}

TEST(VMOperations, NegNotAndConvCases)
{
    // not on a number flips its bits after truncation: 2.7 becomes 2, and ~2 is -3. On a bool it
    // is logical, so 5 gives 0. A real converts to true only above 0.5. The long 4294967301 is
    // 2^32 + 5, so its low 32 bits give the int 5. An int converted to a whole value becomes a
    // real one.
    const UnaryCase cases[] = {
        {"neg", "b:1", "b -1"},
        {"neg", "d:2.5", "d -2.5"},
        {"neg", "i:-2147483648", "i -2147483648"},
        {"neg", "v:i64:4", "v int64 -4"},
        {"neg", "v:'a", "!DoNeg :: Execution Engine - Cannot operate on string type"},
        {"neg", "s:a", "!DoNeg :: Execution Engine - Cannot operate on string type"},
        {"neg", "v:undef", "!undefined value"},
        {"neg", "v:ptr:1", "!illegal pointer use"},
        {"not", "b:5", "b 0"},
        {"not", "i:0", "i -1"},
        {"not", "d:2.7", "d -3"},
        {"not", "v:i32:0", "v int32 -1"},
        {"not", "v:undef", "!Malformed variable"},
        {"not", "v:array", "!illegal array use"},
        {"conv.b", "s:True", "b 0"},
        {"conv.b", "s:true", "b 1"},
        {"conv.b", "d:0.5", "b 0"},
        {"conv.b", "d:0.51", "b 1"},
        {"conv.b", "d:-3", "b 0"},
        {"conv.s", "d:0.1", "s \"0.1\""},
        {"conv.s", "d:1e20", "s \"1e+20\""},
        {"conv.s", "l:1099511627776", "s \"1099511627776\""},
        {"conv.s", "b:1", "s \"true\""},
        {"conv.s", "i:-5", "s \"-5\""},
        {"conv.i", "d:-2.7", "i -2"},
        {"conv.i", "l:4294967301", "i 5"},
        {"conv.i", "s:42abc", "i 42"},
        {"conv.d", "s:2.5", "d 2.5"},
        {"conv.l", "i:-1", "l -1"},
        {"conv.v", "i:7", "v real 7"},
        {"conv.v", "v:i64:8", "v real 8"},
        {"conv.v", "v:undef", "v real 0"},
        {"conv.v", "s:ab", "v \"ab\""},
        {"conv.v", "v:'ab", "v \"ab\""},
        {"conv.d", "v:'2", "d 2"},
        {"conv.d", "d:1", "!DoConv :: Execution Error"},
        {"conv.s", "s:a", "!DoConv :: Execution Error"},
        {"conv.s", "v:'a", "!DoConv :: Execution Error"},
        {"conv.d", "v:ptr:1", "!illegal pointer use"},
        // A boolean converts to itself as 0 or 1, and so does an undefined value's payload.
        {"conv.b", "b:5", "b 1"},
        {"conv.b", "v:undef", "b 0"},
        // A long is rounded to a float once (through a double it would round to 2^60).
        {"conv.f", "l:1152921573326323713", "f 1.15292164e+18"},
    };
    for (const UnaryCase& c : cases)
        EXPECT_EQ(RunUnary(c), c.expected) << c.op << " " << c.item;
}

TEST(VMOperations, ConvToAnUnknownTypeIsAnError)
{
    CHandlerStage stage;
    stage.Push("i:1");
    // The word is built by hand because RunUnary takes its target from a type letter, and no
    // letter stands for 9. The source type still matches the pushed int, so only the target is at
    // fault.
    EXPECT_FALSE(stage.Run(VM_Word2(OP_CONV, VMT_INT, 9)));
    EXPECT_EQ(stage.Error(), "DoConv :: Execution Error");
}

// Appending in place: from nothing, into a block with room (kept), past it (grown with its
// text kept), nothing appended, and a text that lies inside the block itself.
TEST(VMOperations, AppendStringReusesItsBlockAndKeepsItsText)
{
    // Each call may move the block, so the returned pointer must replace the old one.
    char* text = VM_AppendString(nullptr, "ab");
    EXPECT_STREQ(text, "ab");
    text = VM_AppendString(text, "");
    EXPECT_STREQ(text, "ab");
    std::string expected = "ab";
    int moves = 0;
    for (int i = 0; i < 200; ++i)
    {
        char* before = text;
        text = VM_AppendString(text, "xyz");
        expected += "xyz";
        // Counts the appends that returned a different block.
        moves += text != before;
        // Fatal, unlike the checks in the tables: once the text is wrong, the later appends would
        // only repeat the failure.
        ASSERT_STREQ(text, expected.c_str());
        // The extra byte is for the terminating zero, which expected.size() leaves out.
        ASSERT_GE(MemoryManager::GetSize(text), expected.size() + 1);
    }
    // The text grows from 2 to 602 characters over 200 appends. Fewer than 12 moves means the
    // block must gain spare room when it grows; growing to the exact size each time could move it
    // far more often.
    EXPECT_LT(moves, 12);
    // The source is the last four characters of the block, "zxyz". If the append has to move the
    // block, those characters must still be copied correctly, though the pointer to them refers to
    // the old place.
    text = VM_AppendString(text, text + expected.size() - 4);
    expected += expected.substr(expected.size() - 4);
    EXPECT_STREQ(text, expected.c_str());
    MemoryManager::Free(text);
}
