// Golden listings of the byte code the generator emits.
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/vm/ByteCode.h"
#include "runtime/Code.h"
#include "runtime/CodeStrings.h"
#include "support/Disassembler.h"

namespace
{

// Compiles one unit and returns its listing as an owned string, since the unit is destroyed when
// this call ends. The check is non-fatal because fatal gtest assertions need a function returning
// void.
std::string Listing(const char* source, bool isExpression = false)
{
    CompilerTest_Init();
    CCode code(source, isExpression);
    EXPECT_TRUE(code.Compile("golden")) << source;
    // An empty program compiles successfully without producing byte code, and the last golden case
    // relies on this text.
    if (code.m_byteCode == nullptr) return "<none>";
    return Disassembler_Listing(code.m_byteCode->m_data, code.m_byteCode->m_size);
}

struct GoldenCase
{
    const char* source;
    // Labels carry the byte offset of their target. In "if (k) x = 1 else x = 2" the push, conv,
    // bf, push, pop and b take 8 + 4 + 4 + 4 + 8 + 4 = 32 bytes, so the else branch is L32.
    const char* listing;
};

// Integers take the shortest form that holds them: 5 as push.e, 70000 as push.i, 3000000000 as
// push.l. Repeat and switch keep their counter or value on the stack and pop it on leaving, so a
// continue inside a switch runs popz.v before it jumps to the loop. Breaking out of a with ends in
// popenv drop instead of a popenv with a target. Instance 100005 fits the instruction, while
// 140000 and 40000 are pushed first and addressed as stack.
const GoldenCase Goldens[] = {
    {"x = 5; x = 70000; x = 3000000000; x = 0.5",
     "    push.e 5\n    pop.v.i -6.x\n    push.i 70000\n    pop.v.i -6.x\n    push.l 3000000000\n"
     "    pop.v.l -6.x\n    push.d 0.5\n    pop.v.d -6.x\n"},
    {"x = 9210000000000000000; x = -$8000000000000000",
     "    push.l 9210000000000000000\n    pop.v.l -6.x\n    push.l -9223372036854775808\n    pop.v.l -6.x\n"},
    {"x = a[i, j]",
     "    push.e -6\n    push.v -6.i\n    conv.v.i\n    push.i 32000\n    mul.i.i\n    push.v -6.j\n"
     "    conv.v.i\n    add.i.i\n    push.v stack.a[]\n    pop.v.v -6.x\n"},
    {"repeat (k) { continue }",
     "    push.v -6.k\n    conv.v.i\n    dup.i\n    push.i 0\n    sle.i.i\n    bt L60\nL32:\n    b L36\n"
     "L36:\n    push.i 1\n    sub.i.i\n    dup.i\n    conv.i.b\n    bt L32\nL60:\n    popz.i\n"},
    {"while (1) { switch (k) { case 1: continue; } }",
     "L0:\n    push.e 1\n    conv.i.b\n    bf L56\n    push.v -6.k\n    dup.v\n    push.e 1\n    seq.i.v\n"
     "    bt L40\n    b L48\nL40:\n    popz.v\n    b L0\nL48:\n    popz.v\n    b L0\nL56:\n"},
    {"switch (k) { case 1: x = 1; break; default: x = 2; case 3: }",
     "    push.v -6.k\n    dup.v\n    push.e 1\n    seq.i.v\n    bt L48\n    b L64\n    dup.v\n    push.e 3\n"
     "    seq.i.v\n    bt L76\n    b L76\nL48:\n    push.e 1\n    pop.v.i -6.x\n    b L76\nL64:\n    push.e "
     "2\n"
     "    pop.v.i -6.x\nL76:\n    popz.v\n"},
    {"with (all) { if (x) break; x = 1 }",
     "    push.e -3\n    pushenv L40\nL8:\n    push.v -6.x\n    conv.v.b\n    bf L28\n    b L48\nL28:\n"
     "    push.e 1\n    pop.v.i -6.x\nL40:\n    popenv L8\n    b L52\nL48:\n    popenv drop\nL52:\n"},
    {"with (other) x = 1",
     "    push.e -2\n    pushenv L20\nL8:\n    push.e 1\n    pop.v.i -6.x\nL20:\n    popenv L8\n"},
    {"do { continue } until (k)", "L0:\n    b L4\nL4:\n    push.v -6.k\n    conv.v.b\n    bf L0\n"},
    {"for (i = 0; i < 3; i += 1) { continue }",
     "    push.e 0\n    pop.v.i -6.i\nL12:\n    push.v -6.i\n    push.e 3\n    slt.i.v\n    bf L64\n    b "
     "L36\n"
     "L36:\n    push.v -6.i\n    push.e 1\n    add.i.v\n    pop.v.v -6.i\n    b L12\nL64:\n"},
    {"if (k) x = 1 else x = 2", "    push.v -6.k\n    conv.v.b\n    bf L32\n    push.e 1\n    pop.v.i -6.x\n "
                                "   b L44\nL32:\n    push.e 2\n"
                                "    pop.v.i -6.x\nL44:\n"},
    {"x = !k; x = ~k; x = k and 1; x = k + (k < 1)",
     "    push.v -6.k\n    conv.v.b\n    not.b\n    pop.v.b -6.x\n    push.v -6.k\n    conv.v.i\n    not.i\n"
     "    pop.v.i -6.x\n    push.v -6.k\n    conv.v.b\n    push.e 1\n    conv.i.b\n    and.b.b\n    pop.v.b "
     "-6.x\n"
     "    push.v -6.k\n    push.v -6.k\n    push.e 1\n    slt.i.v\n    conv.b.i\n    add.i.v\n    pop.v.v "
     "-6.x\n"},
    {"x += 1; x |= 2",
     "    push.v -6.x\n    push.e 1\n    add.i.v\n    pop.v.v -6.x\n    push.v -6.x\n    push.e 2\n"
     "    or.i.v\n    pop.v.v -6.x\n"},
    {"var i; i = 2; exit", "    push.e 2\n    pop.v.i local.i\n    exit.i\n"},
    {"return 1", "    push.e 1\n    conv.i.v\n    ret.v\n"},
    {"y = (100005).x; z = (140000).x; (40000).x = 1",
     "    push.v 100005.x\n    pop.v.v -6.y\n    push.i 140000\n    push.v stack.x\n    pop.v.v -6.z\n"
     "    push.e 1\n    push.i 40000\n    pop.v.i stack.x\n"},
    {"", "<none>"},
};

TEST(CodeGen, GoldenListings)
{
    for (const GoldenCase& c : Goldens)
        EXPECT_EQ(Listing(c.source), c.listing) << c.source;
}

TEST(CodeGen, ExpressionUnitsLeaveOneValue)
{
    // The result stays on the stack as a .v: the integer from the and needs conv.i.v, while a
    // plain k is one already.
    EXPECT_EQ(Listing("k & 1", true),
              "    push.v -6.k\n    conv.v.i\n    push.e 1\n    and.i.i\n    conv.i.v\n");
    EXPECT_EQ(Listing("k", true), "    push.v -6.k\n");
}

TEST(CodeGen, CallsPushTheirArgumentsLastFirst)
{
    std::string listing = Listing("t_sum(k, 2)");
    // Cut at the call, so the test does not depend on the operands of t_sum; the four trailing
    // spaces are that line's indentation. Pushing 2 before k leaves the first argument on top.
    EXPECT_EQ(listing.substr(0, listing.find("call")), "    push.e 2\n    conv.i.v\n    push.v -6.k\n    ");
    // A call used as a statement has no taker for its result, so it must be popped.
    EXPECT_NE(listing.find("popz.v"), std::string::npos);
}

TEST(CodeGen, StringConstantsAreStringTableIndices)
{
    CompilerTest_Init();
    CCode code("s = \"some text\"", false);
    ASSERT_TRUE(code.Compile("strings"));
    ASSERT_NE(code.m_byteCode, nullptr);
    uint32_t word = 0, operand = 0;
    // Word 0 is the instruction and word 1 its operand; copying avoids assuming that the byte
    // buffer is aligned.
    memcpy(&word, code.m_byteCode->m_data, 4);
    memcpy(&operand, code.m_byteCode->m_data + 4, 4);
    EXPECT_EQ(VM_Opcode(word), OP_PUSH);
    EXPECT_EQ(VM_Type1(word), VMT_STRING);
    EXPECT_STREQ(CodeStrings_Get((int)operand), "some text");
}

} // namespace
