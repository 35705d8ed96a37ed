// Source text -> what the program does, on the VM and on the tree interpreter.
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Compiles short programs, runs them on the VM, on the tree interpreter or on both, and compares
// what they put out with the expected text. Most tests walk a table of such rows through
// CompilerTest_Run, whose result tells whether the code compiled, whether it ran, the error, the
// log and the returned value. Rows where both modes must agree are kept apart from those that pin
// down the tree interpreter's own rules and messages. The last tests call Exec_Run directly and go
// close to the nesting limits.
struct RunCase
{
    const char* source;
    // Every value passed to t_out adds its text and a semicolon, in order, so t_out(1, 2) gives
    // "1;2;". An empty log means that nothing was put out.
    const char* log;
};

// Both execution modes must agree on these.
const RunCase AgreedRuns[] = {
    {"t_out(1 + 2 * 3)", "7;"},
    {"x = 5; y = x * 2; t_out(y)", "10;"},
    {"s = 'a'; s += 'b'; t_out(s)", "ab;"},
    {"x = 10; x -= 3; x *= 2; x /= 7; t_out(x)", "2;"},
    {"x = 6; x |= 1; x &= 3; x ^= 1; t_out(x)", "2;"},
    {"a = 7; b = 2; t_out(a div b, a mod b, a / b, a * b, a - b, a + b, -a)", "3;1;3.5;14;5;9;-7;"},
    // Remainders of whole numbers in and past 32 bits, and by -1.
    {"a = -2147483648; b = 5000000000; c = 2147483647; m = -1; "
     "t_out(c mod m, a mod 7, b mod 7, b mod c, c mod (c - 1), -7 mod 3, 7 mod -3, 7.5 mod 2)",
     "0;-2;2;705032706;1;-1;1;1.5;"},
    {"a = 7; b = 2; t_out(a << b, a >> 1, a & b, a | b, a ^ b, ~a, !a, not b)", "28;3;2;7;5;-8;0;0;"},
    {"a = 7; b = 2; t_out(a == b, a != b, a < b, a <= b, a > b, a >= b, a = 7)", "0;1;0;0;1;1;1;"},
    {"a = 1; b = 0; t_out(a and b, a or b, a xor b, a && a, b || b, a ^^ a)", "0;1;1;1;0;0;"},
    {"s = 'ab'; n = 3; t_out(s + 'c', n * s, s == 'ab', s < 'b', s > 'b')", "abc;ababab;1;1;0;"},
    {"if (1) t_out('a') else t_out('b'); if (0) t_out('c') else t_out('d'); if 1 then t_out('e')", "a;d;e;"},
    {"i = 0; while (i < 3) { t_out(i); i += 1 }", "0;1;2;"},
    {"i = 0; do { t_out(i); i += 1 } until (i >= 2)", "0;1;"},
    {"for (i = 0; i < 3; i += 1) t_out(i)", "0;1;2;"},
    {"repeat (3) t_out('r')", "r;r;r;"},
    {"repeat (0) t_out('x'); repeat (-3) t_out('y')", ""},
    {"for (i = 0; i < 5; i += 1) { if (i == 1) continue; if (i == 3) break; t_out(i) }", "0;2;"},
    {"i = 0; while (1) { i += 1; if (i > 3) break; if (i == 2) continue; t_out(i) }", "1;3;"},
    {"n = 0; repeat (3) { n += 1; continue; t_out('no') } t_out(n)", "3;"},
    {"n = 0; repeat (5) { n += 1; if (n == 2) break } t_out(n)", "2;"},
    {"i = 0; do { i += 1; continue; } until (i >= 3) t_out(i)", "3;"},
    {"x = 2; switch (x) { case 1: t_out('one'); case 2: t_out('two'); case 3: t_out('three'); break; "
     "case 4: t_out('four') }",
     "two;three;"},
    {"switch (1) { default: t_out('d'); case 1: t_out('one') }", "d;one;"},
    {"switch ('b') { case 'a': t_out(1); break; case 'b': t_out(2); break; }", "2;"},
    {"k = 3; switch (4) { case k + 1: t_out('k') }", "k;"},
    {"switch (5) { case 1: t_out(1) } t_out('after')", "after;"},
    {"switch (2) { case 1: t_out(1); case 2: } t_out('end')", "end;"},
    {"for (i = 0; i < 3; i += 1) { switch (i) { case 1: continue; } t_out(i) }", "0;2;"},
    {"i = 0; while (i < 4) { i += 1; switch (i) { case 2: switch (i) { default: continue } } t_out(i) }",
     "1;3;4;"},
    {"other.v = 5; with (other) t_out(v)", "5;"},
    {"with (1) v = 7; t_out((100002).v, (100003).v)", "7;7;"},
    {"with (all) t_out(1)", "1;1;1;1;"},
    {"with (noone) t_out(1); with (2) t_out(2); with (100009) t_out(3)", ""},
    {"with (all) { t_out(1); break } t_out(2)", "1;2;"},
    {"w = 9; with (all) { if (1) break } t_out(w)", "9;"},
    {"with (all) { continue; t_out(0) } t_out(1)", "1;"},
    {"w = 3; with (other) t_out(other.w)", "3;"},
    {"n = 0; repeat (2) with (all) { if (self.id2 == 0) continue } t_out('ok')", "ok;"},
    {"(140000).v = 3; with (140000) w = v + 1; t_out((140000).v, (140000).w)", "3;4;"},
    {"var i; i = 3; t_out(i)", "3;"},
    {"globalvar g; g = 5; t_out(global.g)", "5;"},
    {"global.a = 2; t_out(global.a * 3)", "6;"},
    {"self.q = 4; t_out(q, (100001).q)", "4;4;"},
    // self is an instance of object 0, so a global access that went to object 0 would meet
    // self's variables instead of the global ones.
    {"global.gx = 1; self.gx = 2; t_out(global.gx, self.gx, gx, (0).gx)", "1;2;2;2;"},
    {"global.gc = 3; global.gc += 4; global.gc *= 2; global.gc -= 1; gc = 100; t_out(global.gc, gc)",
     "13;100;"},
    {"global.gb = 6; global.gb |= 1; global.gb &= 3; global.gb ^= 1; t_out(global.gb, self.gb)", "2;0;"},
    {"global.gw = 5; with (other) t_out(global.gw); with (all) global.gw += 1; t_out(global.gw)", "5;9;"},
    {"global.ga[1] = 5; ga[1] = 6; t_out(global.ga[1], ga[1])", "5;6;"},
    {"globalvar gv; gv = 1; global.gv += 2; t_out(gv, global.gv, self.gv)", "3;3;0;"},
    {"global.gl = 7; globalvar gl; t_out(gl); gl = 8; t_out(global.gl)", "7;8;"},
    {"self.sx = 1; other.sx = 2; t_out(sx, (100002).sx, (100003).sx)", "1;2;0;"},
    {"(1).ox = 3; (0).ox = 4; t_out(other.ox, (100003).ox, self.ox)", "3;3;4;"},
    {"a[2] = 5; a[0] = 1; t_out(a[2] + a[0] + a[1])", "6;"},
    {"b[1, 2] = 7; b[0, 0] = 1; t_out(b[1, 2] + b[0, 0])", "8;"},
    // Elements written one past the end, one after another, then a text past them and a gap.
    {"var i, s, a; for (i = 0; i < 40; i += 1) a[i] = i * 2; a[40] = 'x'; a[50] = 1; s = 0; "
     "for (i = 0; i < 40; i += 1) s += a[i]; t_out(s, a[39], a[40], a[45], a[50])",
     "1560;78;x;0;1;"},
    {"for (i = 0; i < 5; i += 1) b[1, i] = i + 1; b[1, 7] = 9; t_out(b[1, 0] + b[1, 4], b[1, 6], b[1, 7])",
     "6;0;9;"},
    {"t_out(t_sum(1, 2, 3), t_concat('a', 'b'))", "6;ab;"},
    {"t_out(1); exit; t_out(2)", "1;"},
    {"t_out(0.3 == 3 * 0.1, $10)", "1;16;"},
};

// The rows share one cast: self is 100001 of object 0, other is 100002, and 100003 is of object 1
// like other. With 140000 that makes four instances, which is why with (all) logs four times and
// takes global.gw from 5 to 9. Remainders keep the sign of the left operand: -7 mod 3 is -1 and 7
// mod -3 is 1.
TEST(ScriptRun, BothModesAgree)
{
    for (const RunCase& c : AgreedRuns)
    {
        for (bool tree : {false, true})
        {
            ScriptRun run = CompilerTest_Run(c.source, tree);
            // Each message carries the source and the mode, since one test covers the whole table
            // and the line number alone would not tell which row failed.
            EXPECT_TRUE(run.compiled && run.ok) << c.source << (tree ? " [tree]\n" : " [vm]\n") << run.error;
            EXPECT_EQ(run.log, c.log) << c.source << (tree ? " [tree]" : " [vm]");
        }
    }
}

// Reaching the end matters as much as the log here. Printing has to stop at an array that is
// already being printed, which shows as { ... }, or it would never return.
TEST(ScriptRun, ArraysThatHoldThemselvesAndLongChainsEndSoundly)
{
    const RunCase cases[] = {
        // The owner writes in place, so the array ends up inside itself; the element is
        // cleared again so that the cycle does not outlive the run.
        {"a[0] = 1; a[1] = a; t_out(a); a[1] = 0", "{ 1,{ ... } };"},
        {"a[0] = 1; b = a; a[1] = b; a[2] = b; t_out(a); a[1] = 0; a[2] = 0", "{ 1,{ ... },{ ... } };"},
        // Each array inside the next, far deeper than the host stack could release one
        // level per call.
        {"a = 0; repeat (200000) { b = 0; b[0] = a; a = b; } b = 0; t_out('built')", "built;"},
    };
    for (const RunCase& c : cases)
        for (bool tree : {false, true})
        {
            ScriptRun run = CompilerTest_Run(c.source, tree);
            EXPECT_TRUE(run.compiled && run.ok) << c.source << (tree ? " [tree]\n" : " [vm]\n") << run.error;
            EXPECT_EQ(run.log, c.log) << c.source << (tree ? " [tree]" : " [vm]");
        }
}

TEST(ScriptRun, ScriptsCallScripts)
{
    // fib reads t_arg(0) again after its first inner call has returned, so a call must not disturb
    // the arguments of its caller. none has no return statement and its call yields 0.
    const std::vector<TestScript> scripts = {
        {"fib", "if (t_arg(0) < 2) return t_arg(0); return fib(t_arg(0) - 1) + fib(t_arg(0) - 2)"},
        {"add", "return t_arg(0) + t_arg(1)"},
        {"none", "x = 1"},
    };
    for (bool tree : {false, true})
    {
        ScriptRun run = CompilerTest_Run("t_out(fib(15), add(2, 3), add('a', 'b'), none())", tree, scripts);
        EXPECT_TRUE(run.ok) << run.error;
        // add(2, 3) adds while add('a', 'b') joins: the same script code picks the operation by
        // the types it meets at run time.
        EXPECT_EQ(run.log, "610;5;ab;0;") << (tree ? "tree" : "vm");
    }
}

TEST(ScriptRun, GlobalvarAndGlobalDotMeetAcrossCodeUnits)
{
    // Three code units touch one variable: the declaration in one script has to make the bare name
    // global in the main program too, while bump reaches it through the global prefix.
    const std::vector<TestScript> scripts = {
        {"declare", "globalvar shared; shared = 2"},
        {"bump", "global.shared += 3"},
    };
    for (bool tree : {false, true})
    {
        // declare stores 2 and bump makes it 5, seen under both names. self.shared was never
        // assigned and reads as 0, which shows that the bare name did not write to self. The final
        // 9 goes through the bare name and is read back through global.
        ScriptRun run = CompilerTest_Run(
            "declare(); bump(); t_out(shared, global.shared, self.shared); shared = 9; t_out(global.shared)",
            tree, scripts);
        EXPECT_TRUE(run.ok) << run.error;
        EXPECT_EQ(run.log, "5;5;0;9;") << (tree ? "tree" : "vm");
    }
}

// The endless call is valid code, so it compiles and fails only when run. The error has to arrive
// as text before the host stack itself runs out.
TEST(ScriptRun, EndlessRecursionInTreeModeIsAnError)
{
    ScriptRun run = CompilerTest_Run("x = loop()", true, {{"loop", "return loop()"}});
    EXPECT_TRUE(run.compiled);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("Stack overflow..."), std::string::npos) << run.error;
    // A fresh run must work after the overflow, so the failed one may leave behind neither its
    // call depth nor its error.
    EXPECT_EQ(CompilerTest_Run("t_out(1)", true).log, "1;");
}

TEST(ScriptRun, ReturnGivesTheResult)
{
    for (bool tree : {false, true})
    {
        // The result is compared as text, so the number 8 arrives as "8" and a string without
        // quotes.
        EXPECT_EQ(CompilerTest_Run("x = 4; return x * 2", tree).result, "8") << tree;
        EXPECT_EQ(CompilerTest_Run("return 'ab' + 'c'", tree).result, "abc") << tree;
    }
}

// Where the tree interpreter has rules of its own.
const RunCase TreeRuns[] = {
    {"n = 0; repeat (2.5) n += 1; t_out(n)", "2;"},
    {"n = 0; repeat (3.5) n += 1; t_out(n)", "4;"},
    {"if (0.5) t_out(1)", ""},
    {"x = 0.5; n = 0; while (x) { n += 1; if (n == 3) break } t_out(n)", "3;"},
    {"switch (1) { case 1: t_out(1); continue; t_out(2) } t_out(3)", "1;"},
    {"t_out(0); break; t_out(1)", "0;"},
    {"global.n = 0; with (1) { t_mark(100003); global.n += 1 } t_out(global.n)", "1;"},
};

TEST(ScriptRun, TreeRules)
{
    for (const RunCase& c : TreeRuns)
    {
        ScriptRun run = CompilerTest_Run(c.source, true);
        EXPECT_TRUE(run.ok) << c.source << "\n" << run.error;
        EXPECT_EQ(run.log, c.log) << c.source;
    }
}

struct TreeErrorCase
{
    const char* source;
    // Only the end of the reported error, after its last ": ". A message in the table must
    // therefore not contain that pair of characters itself.
    const char* message;
};

// Wording differs between similar statements: a text condition is "Expression expected" for if and
// for, but "bool expression expected" for while and until. A stray case is reported differently
// for a variable label than for a constant one. The second array index may go up to 31999.
const TreeErrorCase TreeErrors[] = {
    {"with (global) x = 1", "Cannot use global in with statement."},
    {"with (local) x = 1", "Cannot use local in with statement."},
    {"x = noone.y", "Unknown variable y"},
    {"var z; x = z[3]", "Unknown variable z or array index out of bounds"},
    {"var a, b; a = 1; x = b", "Unknown variable b"},
    {"x = 'a'; if (x) t_out(1)", "Expression expected"},
    {"while ('a') {}", "bool expression expected"},
    {"do {} until ('a')", "bool expression expected"},
    {"for (i = 0; 'a'; i += 1) {}", "Expression expected"},
    {"repeat ('a') {}", "Repeat count must be a number"},
    {"with ('a') {}", "Object id expected"},
    {"k = 1; case k: x = 1", "Case statement only allowed inside switch statement."},
    {"case 1: x = 1", "Statement expected."},
    {"default: x = 1", "Default statement only allowed inside switch statement."},
    {"noone.x = 1", "Cannot assign to the variable"},
    {"a['x'] = 1", "Wrong type of array index"},
    {"i = -1; a[i] = 1", "Negative array index"},
    {"a[1, 32000] = 1", "Array index >= 32000"},
    {"i = 'a'; x = i.y", "Wrong type of variable index"},
    {"x = 1; y = x / 0", "Division by 0."},
    {"x = 'a'; y = x + 1", "Wrong type of arguments to +."},
};

TEST(ScriptRun, BuiltinVariables)
{
    CompilerTest_EnsureBuiltinVariable();
    // The built-in variable reads as 7 in both modes, so the sum is 8.
    for (bool tree : {false, true})
        EXPECT_EQ(CompilerTest_Run("t_out(t_builtin + 1)", tree).log, "8;") << tree;
    CompilerTest_EnsureBuiltinVariable();
    // Writing to it is refused in tree mode with the same message as an assignment to noone.x.
    ScriptRun run = CompilerTest_Run("t_builtin = 1", true);
    EXPECT_NE(run.error.find("Cannot assign to the variable"), std::string::npos) << run.error;
    CompilerTest_EnsureBuiltinVariable();
    // Redeclaring is caught earlier, by the compiler, so compiling alone is enough to get the
    // error.
    EXPECT_NE(CompilerTest_Compile("var t_builtin").error.find("Cannot redeclare a builtin variable."),
              std::string::npos);
}

TEST(ScriptRun, TreeErrors)
{
    for (const TreeErrorCase& c : TreeErrors)
    {
        ScriptRun run = CompilerTest_Run(c.source, true);
        // These mistakes must get past the compiler. A row that failed to compile would test the
        // wrong stage even if its message matched.
        EXPECT_TRUE(run.compiled) << c.source << "\n" << run.error;
        EXPECT_FALSE(run.ok) << c.source;
        // Cuts off everything up to the last ": ", so the table need not repeat where the error
        // happened.
        EXPECT_EQ(run.error.substr(run.error.rfind(": ") + 2), c.message) << c.source << "\n" << run.error;
    }
}

} // namespace

#include "runtime/Code.h"
#include "runtime/RuntimeError.h"
#include "runtime/TreeInterpreter.h"

namespace
{

TEST(ScriptRun, TreeModeEntryChecks)
{
    CompilerTest_Init();
    // The second argument marks the text as an expression. 2 + 3 is folded into a constant while
    // compiling, so there is no byte code and the value 5 comes back without any instance to run
    // on.
    CCode constant("2 + 3", true);
    ASSERT_TRUE(constant.Compile("constant"));
    EXPECT_EQ(constant.m_kind, CODE_CONSTANT);
    EXPECT_EQ(constant.m_byteCode, nullptr);
    VMValue result{};
    EXPECT_TRUE(Exec_Run(nullptr, nullptr, &constant, &result));
    EXPECT_EQ(result.real, 5);

    // A program, unlike a constant, needs an instance to run on. The null self is refused with an
    // error instead of being used.
    CCode program("x = 1", false);
    ASSERT_TRUE(program.Compile("program"));
    // Cleared first, so that the failure below starts without an error pending from earlier work.
    CodeErrorFlag = false;
    EXPECT_FALSE(Exec_Run(nullptr, nullptr, &program, &result));
    EXPECT_NE(std::string(CodeErrorText).find("Internal Error: Executing code for nil instance."),
              std::string::npos);

    // The instance is null here as well, yet the message is about missing compilation, so that
    // check comes before the one for the instance.
    CCode uncompiled("x = 1", false);
    CodeErrorFlag = false;
    EXPECT_FALSE(Exec_Run(nullptr, nullptr, &uncompiled, &result));
    EXPECT_NE(std::string(CodeErrorText).find("Internal Error: Executing non-compiled code->"),
              std::string::npos);
    CodeErrorFlag = false;
    // One result value served all three calls, so it is released once, after the last of them.
    VMValue_Free(&result);
}

} // namespace

namespace
{

// Code just inside the nesting limits compiles and runs in both modes.
TEST(ScriptRun, DeepButAllowedNestingRuns)
{
    // 250 pairs of parentheses around y, inside the pair that belongs to the call. They change
    // nothing in the value, so the log is still 1.
    std::string parens = "y = 1; t_out(" + std::string(250, '(') + "y" + std::string(250, ')') + ")";
    std::string chain = "y = 1; t_out(y";
    // Adds 990 terms to the first y, which makes 991 ones and the sum 991. Addition groups to the
    // left, so the chain nests about as deep as it is long, although the source has no inner
    // parentheses.
    for (int i = 0; i < 990; i++)
        chain += " + y";
    chain += ")";
    // Blocks are nested separately from expressions because statements and expressions are
    // different constructs to the parser.
    std::string blocks = "y = 1;" + std::string(250, '{') + "t_out(y)" + std::string(250, '}');
    for (bool tree : {false, true})
    {
        EXPECT_EQ(CompilerTest_Run(parens.c_str(), tree).log, "1;") << tree;
        EXPECT_EQ(CompilerTest_Run(chain.c_str(), tree).log, "991;") << tree;
        EXPECT_EQ(CompilerTest_Run(blocks.c_str(), tree).log, "1;") << tree;
    }
}

} // namespace
