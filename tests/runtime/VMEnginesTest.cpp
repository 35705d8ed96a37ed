// Programs with fixed expected results, run on every engine: the checked loop, the fast loop
// (with and without its code-word watch), the register form and the tree interpreter. Each
// engine is compared with the expected text, not with another engine, so a fault shared by
// two of them still shows. Rows marked `registers` must also run register ops, so that code
// which quietly stays out of the register form fails here.
#include "CompilerTestSupport.h"

#include "support/FatalErrorCapture.h"

#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMRegCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum class Engine
{
    Checked,
    Fast,
    FastWatching,
    Registers,
    Tree,
};

const char* EngineName(Engine e)
{
    switch (e)
    {
    case Engine::Checked:
        return "checked loop";
    case Engine::Fast:
        return "fast loop";
    case Engine::FastWatching:
        return "fast loop watching words";
    case Engine::Registers:
        return "register form";
    default:
        return "tree interpreter";
    }
}

// t_text(x): x in the system's own text form, as string() and show_debug_message write it.
void T_Text(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    char* text = VMValue_ToString(&args[0]);
    VMValue_SetString(result, text);
    MEM_FREE(text);
}

uint64_t RegisterOps()
{
    uint64_t n = 0;
    for (uint64_t count : VM_RegisterOpCounts)
        n += count;
    return n;
}

struct EngineRun
{
    ScriptRun run;
    std::string output; // what a fatal error printed
    uint64_t registerOps = 0;
};

EngineRun RunOn(Engine engine, const char* source, const std::vector<TestScript>& scripts)
{
    CompilerTest_Init();
    CompilerTest_EnsureArguments();
    int index = -1;
    if (!Code_FindFunction("t_text", &index)) BuiltinFunction_Register("t_text", T_Text, 1);
    VM_DebuggerActive = engine == Engine::Checked;
    VM_SetRegisterForm(engine != Engine::Fast);
    VM_SetCodeWordWatch(engine == Engine::FastWatching);
    uint64_t before = RegisterOps();
    EngineRun r;
    {
        CFatalErrorCapture fatal;
        r.run = CompilerTest_Run(source, engine == Engine::Tree, scripts);
        r.output = fatal.Output();
    }
    r.registerOps = RegisterOps() - before;
    VM_DebuggerActive = false;
    VM_SetRegisterForm(true);
    VM_SetCodeWordWatch(false);
    return r;
}

struct Row
{
    const char* source;
    const char* expected; // the t_out log, then "|" and the result of a program that returns one
    bool registers;       // the register form runs ops of it
};

const std::vector<TestScript> Scripts = {
    {"fib", "if (test_argument0 < 2) return test_argument0; return fib(test_argument0 - 1) + "
            "fib(test_argument0 - 2)"},
    {"add3", "return test_argument0 + test_argument1 * test_argument2"},
    {"wrap", "return test_argument0 mod test_argument1"},
};

const Row Rows[] = {
    // Arithmetic of reals in a loop: + - * / mod.
    {"var i, s; s = 0; for (i = 0; i < 10; i += 1) { s = s + (i * 3 + 1) / 2 - (i mod 7) } return s", "|48.5",
     true},
    // Compound assignments.
    {"var i, a; a = 1; for (i = 1; i <= 4; i += 1) { a *= i; a += i; a -= 1; a /= 2 } return a", "|6.5",
     true},
    // div truncates toward zero; mod keeps the dividend's sign.
    {"var i, q, r; q = 0; r = 0; for (i = -7; i <= 5; i += 6) { q = q * 10 + i div 2; r = r * 10 + i mod 3 } "
     "t_out(q, r)",
     "-298;-108;", true},
    {"var i, s; s = 0; for (i = 0; i < 12; i += 1) s -= i div 3 - 10; return s", "|102", true},
    // A negative zero (-6 mod 3) is written as 0 by the text conversion, on every engine.
    {"var a, b; a = -6; b = 3; t_out(t_text(a mod b), t_text(-(a - a)), a mod b == 0)", "0;0;1;", false},
    // Self's, other's and global variables.
    {"var k; x = 1; other.y = 2; global.g = 3; for (k = 0; k < 4; k += 1) { x = x * 2 + other.y; global.g += "
     "x "
     "} t_out(x, other.y, global.g, k)",
     "46;2;85;4;", true},
    // One name in three lists: self's, the global and other's.
    {"var k; x = 1; global.x = 100; for (k = 0; k < 3; k += 1) { x += 1; global.x += x; other.x = x * 2 } "
     "t_out(x, global.x, other.x)",
     "4;109;8;", true},
    // Local arrays of one and two dimensions.
    {"var i, s, a; for (i = 0; i < 10; i += 1) a[i] = i * 2; s = 0; for (i = 0; i < 10; i += 1) s += a[i]; "
     "return s * 100 + a[9]",
     "|9018", true},
    {"var i, j, s, a; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) a[i, j] = i * 10 + j; s = 0; "
     "for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) s += a[i, j]; return s * 100 + a[2, 3]",
     "|13823", true},
    // Arrays of self by their bare names, beside one a globalvar declared.
    {"globalvar ga; var i, s; for (i = 0; i < 4; i += 1) { sa[i] = i * 3; ga[i] = i + 1 } s = 0; "
     "for (i = 0; i < 4; i += 1) s += sa[i] * ga[i]; t_out(s, global.ga[3], (100001).sa[3])",
     "60;4;9;", false},
    // A real assigned over an array, then written as an array again.
    {"var a, i; for (i = 0; i < 3; i += 1) a[i] = i + 1; a = 7; for (i = 1; i < 3; i += 1) a[i] = i * 5; "
     "t_out(a[0], a[1], a[2])",
     "0;5;10;", true},
    // With-blocks over one instance and over an object's instances.
    {"var i; x = 1; for (i = 0; i < 5; i += 1) with (100002) { x = i; y = other.x + i } "
     "t_out(x, (100002).x, (100002).y)",
     "1;4;5;", true},
    {"with (1) x = 3; t_out((100002).x, (100003).x)", "3;3;", false},
    // Blocks over ids that change from pass to pass: a missing one (100004, and 100017, whose
    // place among remembered ids is 100001's), other inside nested blocks, continue, and an
    // instance destroyed between two loops.
    {"var i, k, s; s = 0; x = 10; (100002).v = 0; (100003).v = 0; for (i = 0; i < 6; i += 1) { k = 100002 + "
     "(i mod 3); with (k) { v += i + other.x; with (100017) s -= 100; if (i == 3) continue; with (100001) y "
     "= "
     "other.v; s += 1 } x += 1 } t_mark(100003); for (i = 0; i < 6; i += 1) with (100002 + (i mod 2)) { v += "
     "1; s += 10 } t_out(s, x, (100002).v, y)",
     "33;16;29;30;", true},
    // break ends the block, not the loop; an instance destroyed inside a block is passed over.
    // (Neither loop is the register form's: a break out of a block and a built-in call.)
    {"var i, s; s = 0; for (i = 0; i < 6; i += 1) with (100002 + (i mod 2)) { if (i == 3) break; s += i } "
     "for (i = 0; i < 6; i += 1) with (100002 + (i mod 2)) { if (i == 2) t_mark(100003); s += 100 } t_out(s)",
     "412;", false},
    // Script calls with arguments and results.
    {"return fib(12)", "|144", true},
    {"var i, s; s = 0; for (i = 0; i < 10; i += 1) s = wrap(add3(s, i, 3), 7); return s", "|2", true},
    // Built-in calls inside a loop, strings and a loop after them.
    {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_sum(i, 1); t_out(s)", "15;", false},
    {"var i, s, n; s = \"\"; for (i = 0; i < 4; i += 1) s = s + \"ab\"; t_out(s); n = 0; "
     "for (i = 0; i < 100; i += 1) n += i; t_out(n)",
     "abababab;4950;", true},
    {"var i, s; s = \"x\"; for (i = 0; i < 3; i += 1) s += \"y\"; return s", "|xyyy", true},
    // repeat (a duplicated counter), switch, bitwise and logical operators.
    {"var s, k; s = 0; repeat (4) s += 2; switch (s) { case 8: k = 1; break; default: k = 2 } t_out(s, k)",
     "8;1;", true},
    {"var i, s; s = 0; for (i = 0; i < 8; i += 1) if (i & 1 && i > 2) s += i | 8; return s", "|39", false},
    // Comparisons of reals within epsilon.
    {"var a, i; a = 0; for (i = 0; i < 3; i += 1) a += 0.1; t_out(a == 0.3, a != 0.3, a >= 0.3, a <= 0.3)",
     "1;0;1;1;", true},
    // A loop ended by break, and a do-until loop.
    {"var i, s; s = 0; for (i = 0; i < 100; i += 1) { if (i == 7) break; s += i } do { s -= 5 } until (s < "
     "0) "
     "return s",
     "|-4", true},
};

std::string Outcome(const EngineRun& r, bool withResult = true)
{
    if (!r.run.compiled) return "not compiled: " + r.run.error;
    return withResult ? r.run.log + "|" + r.run.result : r.run.log;
}

const Engine AllEngines[] = {Engine::Checked, Engine::Fast, Engine::FastWatching, Engine::Registers,
                             Engine::Tree};
} // namespace

TEST(VMEngines, EveryEngineGivesTheExpectedResults)
{
    for (const Row& row : Rows)
        for (Engine engine : AllEngines)
        {
            EngineRun r = RunOn(engine, row.source, Scripts);
            bool withResult = std::string(row.expected).find('|') != std::string::npos;
            EXPECT_EQ(Outcome(r, withResult), row.expected)
                << EngineName(engine) << ": " << row.source << "\n"
                << r.output << r.run.error;
            EXPECT_EQ(r.output, "") << EngineName(engine) << ": " << row.source;
        }
}

// In builds that count register ops (without NDEBUG), the register form must run the rows it
// covers, and no other engine may run it.
TEST(VMEngines, RegisterFormRunsVerifiedCode)
{
#ifdef NDEBUG
    GTEST_SKIP() << "register ops are counted without NDEBUG only";
#endif
    for (const Row& row : Rows)
        for (Engine engine : AllEngines)
        {
            EngineRun r = RunOn(engine, row.source, Scripts);
            bool expected = engine == Engine::Registers && row.registers;
            if (expected)
            {
                EXPECT_GT(r.registerOps, 0u) << row.source;
            }
            else if (engine != Engine::Registers)
            {
                EXPECT_EQ(r.registerOps, 0u) << EngineName(engine) << ": " << row.source;
            }
        }
}

// Errors are the checked loop's on every byte-code engine, at the same point of the output.
TEST(VMEngines, ErrorsAreTheCheckedLoops)
{
    const char* const sources[] = {
        "var i, z, s; z = 0; s = 0; for (i = 0; i < 3; i += 1) { s += 1; if (i == 2) s = s / z } t_out(s)",
        "var i, s; s = 0; for (i = 0; i < 3; i += 1) s = s mod (1 - i); t_out(s)",
        "var i, s; s = 0; for (i = 0; i < 3; i += 1) s = s + i div (2 - i); t_out(s)",
        "var i, s; s = \"a\"; for (i = 0; i < 3; i += 1) s = s - i; t_out(s)",
    };
    for (const char* source : sources)
    {
        EngineRun checked = RunOn(Engine::Checked, source, Scripts);
        EXPECT_NE(checked.output, "") << source;
        for (Engine engine : {Engine::Fast, Engine::FastWatching, Engine::Registers})
        {
            EngineRun r = RunOn(engine, source, Scripts);
            EXPECT_EQ(Outcome(r), Outcome(checked)) << EngineName(engine) << ": " << source;
            EXPECT_EQ(r.output, checked.output) << EngineName(engine) << ": " << source;
        }
    }
}
