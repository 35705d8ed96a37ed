// Register form against the other loops on generated programs: loops, with-blocks over one
// and several instances, self, other and global variables, local arrays, script calls and
// early exits, mixed so that runs leave register form and come back at many places.
#include "CompilerTestSupport.h"

#include "runtime/vm/VMRegCode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
class CProgramMaker
{
  public:
    explicit CProgramMaker(unsigned seed) : m_random(seed) {}

    std::string Program()
    {
        std::string text = Pick(3) == 0
                               ? "var a, b, c, k, k1, k2, k3, arr, m; "
                               : "var a, b, c, k, k1, k2, k3, arr, m; k = 1; a = 1; b = 2; arr[0] = 0; "
                                 "arr[1] = 3; m[1, 2] = 4; ";
        for (int n = 2 + Pick(5); n > 0; --n)
            text += Statement(4) + " ";
        return text + "t_out(a, b, c, x, y);";
    }

  private:
    int Pick(int n) { return int(m_random() % unsigned(n)); }
    std::string Target()
    {
        static const char* const targets[] = {"a",      "b",        "c",      "x",      "y",      "other.x",
                                              "self.y", "global.g", "arr[1]", "arr[k]", "m[1, 2]"};
        return targets[Pick(11)];
    }
    std::string Operand()
    {
        static const char* const operands[] = {"a", "b",       "c",        "k",      "x",
                                               "y", "other.x", "global.g", "arr[1]", "test_argument0"};
        switch (Pick(4))
        {
        case 0:
            return std::to_string(Pick(7) - 2);
        case 1:
            return "1.5";
        default:
            return operands[Pick(10)];
        }
    }
    std::string Expression(int depth)
    {
        if (depth <= 0 || Pick(3) == 0) return Operand();
        static const char* const ops[] = {"+", "-",  "*",  "/",  "mod", "div", "<",
                                          ">", "==", "!=", "<=", ">=",  "&&",  "||"};
        switch (Pick(6))
        {
        case 0:
            return "twice(" + Expression(depth - 1) + ")";
        case 1:
            return "pick(" + Expression(depth - 1) + ", " + Expression(depth - 1) + ")";
        case 2:
            return "-(" + Expression(depth - 1) + ")";
        default:
            return "(" + Expression(depth - 1) + " " + ops[Pick(14)] + " " + Expression(depth - 1) + ")";
        }
    }
    std::string Statement(int depth)
    {
        switch (depth <= 0 ? Pick(3) : Pick(8))
        {
        case 0:
            return Target() + " = " + Expression(2) + ";";
        case 1:
            return Target() + " += " + Expression(2) + ";";
        case 2:
            return "t_out(" + Expression(2) + ");";
        case 3:
        {
            // Each depth counts with its own local, so every loop ends.
            std::string k = "k" + std::to_string(depth);
            return "for (" + k + " = 0; " + k + " < " + std::to_string(Pick(4)) + "; " + k + " += 1) { " +
                   Statement(depth - 1) + " " + Statement(depth - 1) + " }";
        }
        case 4:
        {
            std::string target = Pick(2) ? "100001 + " + std::to_string(Pick(4)) : Pick(2) ? "other" : "1";
            return "with (" + target + ") { " + Statement(depth - 1) + " " + Statement(depth - 1) + " }";
        }
        case 5:
            return "if (" + Expression(2) + ") { " + Statement(depth - 1) + " } else { " +
                   Statement(depth - 1) + " }";
        case 6:
            return Pick(4) == 0 ? "break;" : "a = pick(a, " + Expression(1) + ");";
        default:
            return "if (" + Expression(1) + ") exit;";
        }
    }

    std::mt19937 m_random;
};

std::string RunAll(bool registers, const char* source, const std::vector<TestScript>& scripts)
{
    RegisterRun run = CompilerTest_RunRegisters(registers, source, scripts);
    return std::string(run.compiled ? "" : "not compiled: " + run.error) + run.log + "|" + run.result + "|" +
           run.output;
}
} // namespace

TEST(VMRegisterRandom, GeneratedProgramsAgree)
{
    CProgramMaker maker(12345);
    int compiled = 0;
    for (int i = 0; i < 300; ++i)
    {
        std::string program = maker.Program();
        const std::vector<TestScript> scripts = {
            {"twice", "var q; q = test_argument0 * 2; with (100002) q += x; return q"},
            {"pick",
             "if (test_argument0 > 100) return test_argument1; return test_argument0 + test_argument1"},
            {"main", program.c_str()},
        };
        const char* source = "x = 1; (100002).x = 2; global.g = 0; main(3)";
        std::string with = RunAll(true, source, scripts);
        ASSERT_EQ(with, RunAll(false, source, scripts)) << program;
        compiled += with.rfind("not compiled", 0) != 0;
    }
    // Nearly every generated program is a valid one.
    EXPECT_GT(compiled, 280);
}

namespace
{
// Programs made to keep to register ops: loops of every comparison over locals, instance
// and global variables, arrays, div, mod, whole-number work, with-blocks over one instance,
// script calls and text appends; some with a built-in call or a string constant in them, so
// that the frame leaves register form and is taken back at loop heads.
class CWarmProgramMaker
{
  public:
    explicit CWarmProgramMaker(unsigned seed) : m_random(seed) {}

    std::string Program()
    {
        m_cold = Pick(4) == 0;
        std::string text =
            "var a, b, c, i, j, n, t, arr, m, w0, w1, w2; a = test_argument0; b = 2; c = 0.5; t = "
            "test_argument1; arr[0] = 1; m[1, 1] = 2; n = 0; ";
        for (int k = 3 + Pick(4); k > 0; --k)
            text += Statement(2) + " ";
        return text + "global.t = t; return a + b * 3 + c * 7 + n + arr[1] + m[1, 1] + x + global.g + "
                      "(100002).x;";
    }

  private:
    int Pick(int n) { return int(m_random() % unsigned(n)); }
    std::string Operand()
    {
        static const char* const operands[] = {"a",
                                               "b",
                                               "c",
                                               "i",
                                               "x",
                                               "global.g",
                                               "other.x",
                                               "arr[1]",
                                               "m[1, 1]",
                                               "arr[i mod 4]",
                                               "m[i mod 2, 1]",
                                               "test_argument0",
                                               "n",
                                               "bump(1)"};
        switch (Pick(5))
        {
        case 0:
            return std::to_string(Pick(9) - 3);
        case 1:
            return "2.5";
        default:
            return operands[Pick(14)];
        }
    }
    std::string Expression(int depth)
    {
        if (depth <= 0 || Pick(4) == 0) return Operand();
        static const char* const ops[] = {"+", "-", "*", "/", "mod", "div", "+", "-", "<", "==", ">="};
        switch (Pick(7))
        {
        case 0:
            return "twice(" + Expression(depth - 1) + ")";
        case 1:
            return m_cold ? "t_sum(" + Expression(depth - 1) + ", 1)" : "-(" + Expression(depth - 1) + ")";
        default:
        {
            // A divisor that is never near zero, so that most runs stay on the common case.
            const char* op = ops[Pick(11)];
            std::string right = Expression(depth - 1);
            if (op[0] == '/' || op[0] == 'm' || op[0] == 'd') right = "(" + right + " * " + right + " + 1)";
            return "(" + Expression(depth - 1) + " " + op + " " + right + ")";
        }
        }
    }
    std::string Condition()
    {
        static const char* const comparisons[] = {"<", "<=", "==", "!=", ">=", ">"};
        std::string one = Expression(1) + " " + comparisons[Pick(6)] + " " + Expression(1);
        switch (Pick(5))
        {
        case 0:
            return one + " && " + Operand() + " " + comparisons[Pick(6)] + " 1";
        case 1:
            return "!(" + one + ") || " + Operand();
        case 2:
            return Operand();
        default:
            return one;
        }
    }
    std::string Statement(int depth)
    {
        static const char* const targets[] = {"a",
                                              "b",
                                              "c",
                                              "n",
                                              "x",
                                              "global.g",
                                              "other.x",
                                              "arr[1]",
                                              "arr[i mod 4]",
                                              "m[1, 1]",
                                              "m[i mod 2, 1]"};
        static const char* const assignments[] = {" = ", " += ", " -= ", " *= ", " /= "};
        switch (depth <= 0 ? Pick(3) : Pick(10))
        {
        case 0:
        case 1:
        {
            const char* assignment = assignments[Pick(5)];
            std::string value = Expression(2);
            if (assignment[1] == '/') value = "(" + value + " * " + value + " + 1)";
            return std::string(targets[Pick(11)]) + assignment + value + ";";
        }
        case 2:
            return Pick(2) ? "t = t + \"ab\";" : "n = n div 2 + i mod 3;";
        case 3:
        case 4:
        {
            std::string k = depth == 2 ? "i" : "j";
            return "for (" + k + " = 0; " + k + " < " + std::to_string(2 + Pick(5)) + "; " + k + " += 1) { " +
                   Statement(depth - 1) + " " + Statement(depth - 1) + " }";
        }
        case 5:
            return "if (" + Condition() + ") { " + Statement(depth - 1) + " } else { " +
                   Statement(depth - 1) + " }";
        case 6:
            return "with (100002) { " + Statement(depth - 1) + " }";
        case 7:
        {
            // Each loop counts with a local of its own, which no statement writes.
            std::string w = "w" + std::to_string(depth);
            return w + " = 0; while (" + Condition() + " && " + w + " < 30) { " + w + " += 1; " +
                   Statement(depth - 1) + " }";
        }
        case 8:
            if (Pick(2))
                return "for (j = 0; j < " + std::to_string(2 + Pick(4)) +
                       "; j += 1) { a -= 1; b = a mod 5; c = b div 2; if (a < b) n += 1; if (a <= b) n += 1; "
                       "if (a == b) n -= 1; if (a != b) n += 2; if (a >= b) n += 1; if (a > b) n *= 1.5; }";
            [[fallthrough]];
        default:
            return m_cold ? "t = \"c\" + t; a = t_sum(a, 1);"
                          : "w0 = 0; do { w0 += 1; n += 1; } until (" + Condition() + " || w0 > 20);";
        }
    }

    std::mt19937 m_random;
    bool m_cold = false;
};

} // namespace

// The register form against the fast loop on the programs above, with the ops the register
// form ran counted by kind (builds without NDEBUG count them): every op the compiler makes
// must be reached, so that a fault in any of them meets a program here.
TEST(VMRegisterRandom, GeneratedProgramsReachEveryRegisterOp)
{
#ifdef NDEBUG
    GTEST_SKIP() << "register ops are counted without NDEBUG only";
#endif
    CWarmProgramMaker maker(2024);
    uint64_t before[RK_COUNT];
    std::memcpy(before, VM_RegisterOpCounts, sizeof(before));
    uint64_t bailsBefore = VM_RegisterBails;
    int compiled = 0;
    for (int i = 0; i < 300; ++i)
    {
        std::string program = maker.Program();
        const std::vector<TestScript> scripts = {
            {"twice", "return -test_argument0 * 2"},
            {"bump", "x += test_argument0"},
            {"main", program.c_str()},
        };
        const char* source =
            "x = 1; (100002).x = 2; global.g = 0; t_out(main(3, \"s\"), x, global.g, global.t)";
        std::string with = RunAll(true, source, scripts);
        ASSERT_EQ(with, RunAll(false, source, scripts)) << program;
        compiled += with.rfind("not compiled", 0) != 0;
    }
    EXPECT_GT(compiled, 290);
    // The true-branch compare-and-jumps come from a loop's jump back that makes the loop's
    // test itself (of the loops here only < ones) and from hand-written byte code: the compiler
    // branches on a comparison with bf. No form written here stores a whole-number result
    // into a local (the compiler makes it a real first).
    std::string counts;
    uint64_t total = 0;
    for (int k = 0; k < RK_COUNT; ++k)
    {
        total += VM_RegisterOpCounts[k] - before[k];
        counts += std::to_string(k) + ":" + std::to_string(VM_RegisterOpCounts[k] - before[k]) + " ";
    }
    for (int k = 0; k < RK_COUNT; ++k)
    {
        bool compilerMakes =
            !(k >= RK_JUMP_LT && k <= RK_JUMP_GT) && k != RK_ARITH_INT_LOCAL && k != RK_TO_INT_LOCAL;
        if (!compilerMakes) continue;
        EXPECT_GE(VM_RegisterOpCounts[k] - before[k], 10u)
            << "register op kind " << k << " barely run: " << counts;
    }
    std::printf("register ops run: %llu (%llu went back to byte code for their work); by kind %s\n",
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(VM_RegisterBails - bailsBefore), counts.c_str());
}
