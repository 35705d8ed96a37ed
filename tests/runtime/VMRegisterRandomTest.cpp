// Register form against the other loops on generated programs: loops, with-blocks over one
// and several instances, self, other and global variables, local arrays, script calls and
// early exits, mixed so that runs leave register form and come back at many places.
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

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
