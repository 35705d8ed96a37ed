// Register form: which units take it, and that a run gives the same results, output and
// errors with it as without it, through every way back to byte code (an operand that is not a
// real, a local never set, a division by zero, an array to copy or grow, a handler's
// instruction, a call into code in another form, an error deep in a call chain).
#include "CompilerTestSupport.h"

#include "runtime/Code.h"
#include "runtime/vm/VMFastCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
bool Translated(const char* source)
{
    CompilerTest_Init();
    CompilerTest_EnsureArguments();
    CCode code(source, false);
    if (!code.Compile("probe") || !code.m_byteCode) return false;
    const VMFastCode* fast = code.m_byteCode->FastCode();
    return fast && fast->reg;
}

RegisterRun RunWith(bool registers, const char* source, const std::vector<TestScript>& scripts)
{
    RegisterRun run = CompilerTest_RunRegisters(registers, source, scripts);
    EXPECT_TRUE(run.compiled) << source << ": " << run.error << " / " << run.log;
    return run;
}

struct Case
{
    const char* source;
    std::vector<TestScript> scripts;
};

void ExpectAgreement(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        RegisterRun without = RunWith(false, c.source, c.scripts);
        RegisterRun with = RunWith(true, c.source, c.scripts);
        EXPECT_EQ(with.result, without.result) << c.source;
        EXPECT_EQ(with.log, without.log) << c.source;
        EXPECT_EQ(with.output, without.output) << c.source;
    }
}
} // namespace

TEST(VMRegister, UnitsWithKnownStackLayoutsTakeRegisterForm)
{
    EXPECT_TRUE(
        Translated("var i, s; s = 0; for (i = 0; i < 10; i += 1) { s = s + (i * 3 + 1) / 2 - (i mod 7) } "
                   "return s"));
    EXPECT_TRUE(Translated("var i, a; for (i = 0; i < 10; i += 1) a[i, i] = i; return a[3, 3]"));
    EXPECT_TRUE(
        Translated("if (test_argument0 < 2) return test_argument0; return t_two(test_argument0 - 1, 1)"));
    EXPECT_TRUE(Translated("x = x + 1; t_out(x)"));
    EXPECT_TRUE(Translated("var s, a, u; s = test_argument0; a[1] = 7; t_out(t_two(s, a), t_two(3, u))"));
    // With-blocks keep their frames on the value stack; string items are held as handles.
    EXPECT_TRUE(Translated("with (other) x = 1; with (100001) { if (x) return 5; x = 1 }"));
    EXPECT_TRUE(Translated("var s; s = \"a\"; return s"));
}

TEST(VMRegister, ArithmeticLoopsAndLocalsAgree)
{
    ExpectAgreement({
        {"var i, s; s = 0; for (i = 0; i < 50; i += 1) { s = s + (i * 3 + 1) / 2 - (i mod 7) } t_out(s)", {}},
        // A local that changes kind partway: every use after it goes back to byte code.
        {"t_out(kind(\"a\"))",
         {{"kind", "var i, s; s = 0; for (i = 0; i < 6; i += 1) { if (i == 3) s = test_argument0; t_out(s + "
                   "s) } return s"}}},
        {"var i, s; s = 0; for (i = 0; i < 6; i += 1) { if (i == 3) s = t_concat(\"a\"); s = s + 2 } "
         "t_out(s, i)",
         {}},
        // Locals never set read as 0; a division by zero inside a folded chain is an error.
        {"var a, b; t_out(a + 1, b * 2)", {}},
        {"var i, x; x = 4; for (i = 0; i < 3; i += 1) x = x / (2 - i) + 1; t_out(x)", {}},
        {"var i, x; x = 4; for (i = 0; i < 3; i += 1) x = (x + 1) mod (2 - i); t_out(x)", {}},
        // Integer indexes that wrap, reals that do not fit, comparisons within epsilon.
        {"var x; x = 2147483647; t_out(x + 1, -x - 2, 0.1 + 0.2 == 0.3, x * x * x * x > 1)", {}},
        // A handler's instruction between folded ones, with items still on the stack.
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_sum(i, s) * 2 + i; t_out(s)", {}},
        {"var a; a = 3; t_out(-a, !a, a div 2, a & 1, t_sum(a, -a))", {}},
        // Self, other and global variables, one of them holding a string.
        {"x = 1; other.y = 2; global.g = 3; for (k = 0; k < 4; k += 1) { x = x * 2 + other.y; global.g += x "
         "} "
         "t_out(x, other.y, global.g, k)",
         {}},
        {"x = t_concat(\"a\", 1); y = 5; y = y + 1; t_out(x, y)", {}},
        {"var v; v = (100009).x; t_out(v)", {}},
    });
}

TEST(VMRegister, LocalArraysAgree)
{
    ExpectAgreement({
        {"var i, j, s, a; for (i = 0; i < 7; i += 1) for (j = 0; j < 5; j += 1) a[i, j] = i * 10 + j; s = 0; "
         "for (i = 0; i < 7; i += 1) for (j = 0; j < 5; j += 1) s += a[i, j]; t_out(s, a[6, 4])",
         {}},
        // Growing past a row's block, a gap read as 0, a copy written apart from the original.
        {"var a, b, i; for (i = 0; i < 40; i += 3) a[i] = i; b = a; b[1] = 99; t_out(a[1], b[1], a[39], "
         "a[2])",
         {}},
        // Reads of elements that do not exist, of an index below zero and of a non-array.
        {"var a, n; a[2] = 1; t_out(a[1]); t_out(a[5])", {}},
        {"var a, n; a[0] = 1; n = -1; t_out(a[n])", {}},
        {"var a; a = 5; t_out(a[0])", {}},
        {"var a, i; a[0] = \"\"; for (i = 1; i < 5; i += 1) a[i] = t_concat(a[i - 1], \"x\"); t_out(a[4])",
         {}},
    });
}

TEST(VMRegister, ScriptCallsAgree)
{
    const std::vector<TestScript> scripts = {
        {"fib", "if (test_argument0 < 2) return test_argument0; return fib(test_argument0 - 1) + "
                "fib(test_argument0 - 2)"},
        {"add3", "return test_argument0 + test_argument1 * test_argument2"},
        {"wrap", "return test_argument0 mod test_argument1"},
        {"count", "return test_argument_count + t_arg(0)"},
        {"bad", "var z; z = 0; return test_argument0 / z"},
        {"deep", "if (test_argument0 <= 0) return bad(1); return deep(test_argument0 - 1) + 1"},
        {"quit", "t_out(1); exit; t_out(2)"},
        {"within", "with (other) t_out(test_argument0); return test_argument0 * 2"},
        {"back", "return within(test_argument0 + 1) + 1"},
        {"text", "return t_concat(test_argument0, test_argument1)"},
        {"loop", "return loop()"},
        {"none", "x = 1"},
        {"makearray", "var a; a[test_argument0] = 1; return a"},
        {"echo", "return test_argument0"},
        {"outer", "return keep3(test_argument0) + last(5)"},
        {"keep3", "var a, b, c; a = test_argument0; b = test_argument0; c = test_argument0; return 1"},
        {"last", "t_out(test_argument0 * 2); exit"},
        {"pass", "return echo(test_argument0)"},
        {"first", "return test_argument0[1]"},
        {"mix", "var s, a, b, u; s = test_argument0; a[1] = 7; b = echo(a); b[1] = 8; "
                "t_out(text(s, s), first(a), pass(s), pass(3), a[1], b[1], s); t_out(echo(u))"},
    };
    ExpectAgreement({
        {"t_out(fib(15))", scripts},
        {"var i, s; s = 0; for (i = 0; i < 50; i += 1) s = wrap(add3(s, i, 3), 1003); t_out(s)", scripts},
        {"t_out(count(5), count(5, 6, 7))", scripts},
        // Into code that runs in the fast loop and back, with items waiting below the call.
        {"t_out(1 + back(3) * 2, within(2))", scripts},
        {"t_out(fib(2) + text(\"a\", fib(5)))", scripts},
        {"t_out(add3(\"x\", 2, 3))", scripts},
        {"t_out(none(), quit(), 5)", scripts},
        // Errors inside a chain of frames in register form, and endless recursion.
        {"t_out(1 + deep(5))", scripts},
        {"t_out(loop())", scripts},
        {"var a; a = makearray(3); t_out(a[3], a[0])", scripts},
        // A frame called from byte code reads a text argument; the next unit to run uses the
        // same slots for more temps.
        {"t_out(echo(\"ab\"), echo(t_concat(\"c\", \"d\")))", scripts},
        {"var a, b; a = 1; b = a + 2; t_out(a + b * (a - b) / (b + a * 2), add3(a, b, a * b + 1))", scripts},
        // Locals holding texts end with their frame; the next frame in the same place has
        // temps where they were, and ends through a handler.
        {"t_out(outer(\"x\"))", scripts},
        // Locals, constants and arguments given straight to a call are copies: texts, arrays,
        // and a local never set, which the push reports.
        {"mix(t_concat(\"a\", \"b\"))", scripts},
    });
}

TEST(VMRegister, WithBlocksAgree)
{
    const std::vector<TestScript> scripts = {
        {"add3", "return test_argument0 + test_argument1 * test_argument2"},
        {"within", "with (other) t_out(test_argument0); return test_argument0 * 2"},
        {"inret", "with (100003) return x + 1; return -1"},
        {"quit", "with (100002) { x = 4; exit } x = 5"},
        {"withvalue", "with (test_argument0) x = 6; return x"},
    };
    ExpectAgreement({
        // One instance by id, self's own id among them, and variables of self and other.
        {"var i, s; s = 0; x = 1; (100002).x = 2; (100003).x = 3; for (i = 0; i < 6; i += 1) "
         "with (100001 + (i mod 3)) { x = x + i; s += x + other.x } t_out(s, x, (100002).x, (100003).x)",
         scripts},
        // No such instance, one marked for destruction, self, other, and object indexes that
        // have one and two instances (whose frames run in the other loops).
        {"x = 0; with (100009) x = 5; t_mark(100003); with (100003) x = 9; with (self) x += 1; "
         "with (other) x = 7; with (0) x += 10; with (1) y = 3; t_out(x, (100002).x, (100002).y)",
         scripts},
        // Nested blocks, leaving a block by break, return and exit, calls inside a block.
        {"var i; with (100002) { with (100003) x = other.x + 1; y = x } t_out((100002).y, (100003).x)",
         scripts},
        {"var i; for (i = 0; i < 5; i += 1) with (100002) { if (i == 2) break; x = i } t_out(i, (100002).x)",
         scripts},
        {"t_out(inret(), quit(), x, (100002).x)", scripts},
        {"(100002).x = 2; with (100002) t_out(add3(x, 1, 2), within(x), other.x)", scripts},
        // Ids made from reals that are not whole, and from a text, which is an error.
        {"t_out(withvalue(100001.5 + 1), (100002).x)", scripts},
        {"t_out(withvalue(-5))", scripts},
        {"t_out(withvalue(t_concat(\"a\")))", scripts},
        // An error inside a block.
        {"with (100002) { x = 1; y = x / zz }", scripts},
    });
}

TEST(VMRegister, TopLevelEndsAgree)
{
    ExpectAgreement({
        {"var i; for (i = 0; i < 3; i += 1) if (i == 2) exit; t_out(i)", {}},
        {"var i; for (i = 0; i < 3; i += 1) t_out(i); return i * 2", {}},
        {"return 1 + 2", {}},
    });
}
