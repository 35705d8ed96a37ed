// The tree interpreter's operators, reached through constant folding of expressions.
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/Code.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/RuntimeError.h"
#include "runtime/TreeOperators.h"

namespace
{

// Pairs source text with the exact text its compilation must give. The outcome needs no flag of
// its own, since a folded value's text begins with "const" and an error message's does not.
struct FoldCase
{
    const char* expression;
    const char* result; // "const ..." or the error message
};

const FoldCase FoldCases[] = {
    {"5 div 2", "const 2"},
    {"-5 div 2", "const -2"},
    {"7.9 div 2.5", "const 3"},
    {"-2147483648 div -1", "const 2147483648"},
    {"-7 mod 3", "const -1"},
    {"7.5 mod 2", "const 1.5"},
    {"-7.5 % 2", "const -1.5"},
    {"5 / 0.5", "const 10"},
    {"5 div 0.5", "Division by 0."},
    {"1 / 0", "Division by 0."},
    {"1 mod 0", "Modulo by 0."},
    {"3 * 'ab'", "const \"ababab\""},
    {"2.5 * 'ab'", "const \"abab\""},
    {"3.5 * 'a'", "const \"aaaa\""},
    {"0 * 'ab'", "const \"\""},
    {"-2 * 'ab'", "const \"\""},
    {"'ab' * 3", "Wrong type of arguments to *."},
    {"'ab' + 'cd'", "const \"abcd\""},
    {"'a' > 'Z'", "const 1"},
    {"'B' < 'a'", "const 1"},
    {"'' < 'a'", "const 1"},
    {"'ab' == 'ab'", "const 1"},
    {"'ab' != 'ab'", "const 0"},
    {"'a' == 1", "Cannot compare arguments."},
    {"1 = 1", "const 1"},
    {"2 <> 2", "const 0"},
    {"1 <= 1", "const 1"},
    {"2 >= 3", "const 0"},
    {"0.5 and 0.5", "const 1"},
    {"0.49 or 0", "const 0"},
    {"1 xor 0", "const 1"},
    {"1 ^^ 1", "const 0"},
    {"not 0.5", "const 0"},
    {"!0.49", "const 1"},
    {"+3", "const 3"},
    {"-(3)", "const -3"},
    {"~0", "const -1"},
    {"~2.5", "const -3"},
    {"6 & 3", "const 2"},
    {"6 | 3", "const 7"},
    {"6 ^ 3", "const 5"},
    {"2.5 | 0", "const 2"},
    {"3.5 | 0", "const 4"},
    {"1 << 33", "const 2"},
    {"-8 >> 1", "const -4"},
    {"1 << 31", "const -2147483648"},
    {"'a' - 1", "Wrong type of arguments to -."},
    {"1 + 'a'", "Wrong type of arguments to +."},
    {"'a' / 1", "Wrong type of arguments to /."},
    {"'a' div 1", "Wrong type of arguments to div."},
    {"'a' mod 1", "Wrong type of arguments to mod."},
    {"'a' and 1", "Wrong type of arguments for &&."},
    {"'a' or 1", "Wrong type of arguments for ||."},
    {"'a' xor 1", "Wrong type of arguments for ^^."},
    {"'a' | 1", "Wrong type of arguments for |."},
    {"'a' & 1", "Wrong type of arguments for &."},
    {"'a' ^ 1", "Wrong type of arguments for ^."},
    {"'a' << 1", "Wrong type of arguments for <<."},
    {"'a' >> 1", "Wrong type of arguments for >>."},
    {"!'a'", "Wrong type of arguments to unary operator."},
    {"~'a'", "Wrong type of arguments to unary operator."},
};

TEST(TreeOperators, FoldTable)
{
    for (const FoldCase& c : FoldCases)
    {
        CompileOutcome out = CompilerTest_Compile(c.expression, true);
        // Keeps only what follows the last ": ", so the row for 1 / 0 needs just "Division by 0."
        // without the expression and position in front. A message with ": " inside it would be cut
        // short here.
        std::string got = out.ok ? out.tree : out.error.substr(out.error.rfind(": ") + 2);
        EXPECT_EQ(got, c.result) << c.expression;
    }
}

TEST(TreeOperators, LongRepeatsAreLeftForTheRun)
{
    // Up to 64 KiB is folded; more is left to the run, so a short source cannot make the
    // compiler build (and the string table keep) a text of gigabytes.
    std::string folded;
    // 32768 copies of two bytes make 65536, exactly the limit, which is still folded.
    for (int i = 0; i < 32768; ++i)
        folded += "ab";
    EXPECT_EQ(CompilerTest_Compile("32768 * 'ab'", true).tree, "const \"" + folded + "\"");
    // The first is one copy over the limit at 65538 bytes. In the last the count rounds to 2,
    // giving 120000 bytes; a count cut down to 1 would give 60000 and be folded.
    const std::vector<std::string> deferred = {"32769 * 'ab'", "1111111111 * '*'",
                                               "1.5 * '" + std::string(60000, 'x') + "'"};
    for (const std::string& expression : deferred)
    {
        CompileOutcome out = CompilerTest_Compile(expression.c_str(), true);
        EXPECT_TRUE(out.ok) << expression << out.error;
        // Searching backwards from position 0 can match only at the very start, so this rejects a
        // tree that is a constant but allows constants as operands inside it.
        EXPECT_EQ(out.tree.rfind("const", 0), std::string::npos)
            << expression << ": " << out.tree.substr(0, 80);
    }
    // Too long for any run: refused while compiling, as before.
    EXPECT_EQ(CompilerTest_Compile("3000000000 * 'ab'", true).error,
              "Error in expression: 3000000000 * 'ab'\n position 15: String too long.");
    // The run builds the text when it gets there.
    for (bool tree : {false, true})
    {
        // The text itself is compared on both engines, since deferring the fold must not change
        // the value; t_out ends it with a semicolon in the log.
        ScriptRun run = CompilerTest_Run("t_out(32769 * 'ab')", tree);
        EXPECT_TRUE(run.ok) << run.error;
        EXPECT_EQ(run.log, folded + "ab;") << (tree ? "tree" : "vm");
    }
}

// The printed position counts from 1, so offset 4 appears as position 5.
TEST(TreeOperators, ErrorsNameTheRightOperandPosition)
{
    // The fold reports at the right operand; 1 / 0 has the 0 at offset 4.
    EXPECT_EQ(CompilerTest_Compile("1 / 0", true).error,
              "Error in expression: 1 / 0\n position 5: Division by 0.");
}

TEST(TreeOperators, NaNComparesUnequalToEverything)
{
    CompilerTest_Init();
    CCode code("", true);
    VMValue nan{};
    VMValue_SetReal(&nan, std::nan(""));
    // Not-equal is the one comparison that holds. Greater-or-equal must give 0 even though less
    // also gives 0, so neither can be computed as the negation of the other.
    struct
    {
        int op;
        double expected;
    } cases[] = {{TOKEN_EQUAL, 0}, {TOKEN_NOT_EQUAL, 1}, {TOKEN_LESS, 0}, {TOKEN_GREATER_EQUAL, 0}};
    for (auto c : cases)
    {
        // The operator writes its result over the left operand, so each pass needs a new NaN
        // there; the right one is reused.
        VMValue left{};
        VMValue_SetReal(&left, std::nan(""));
        ASSERT_TRUE(Code_BinaryOperator(&code, 0, c.op, &left, &nan));
        EXPECT_EQ(left.real, c.expected) << c.op;
    }
    CodeErrorFlag = false;
}

TEST(TreeOperators, UnknownOperatorsAreInternalErrors)
{
    CompilerTest_Init();
    CCode code("", true);
    VMValue a{}, b{};
    // The error flag is global. It is cleared before each failing call and again at the end, so an
    // error raised on purpose here does not carry over into later tests.
    CodeErrorFlag = false;
    EXPECT_FALSE(Code_BinaryOperator(&code, 0, TOKEN_COMMA, &a, &b));
    EXPECT_NE(std::string(CodeErrorText).find("Internal error: unknown binary operator."), std::string::npos);
    CodeErrorFlag = false;
    // TOKEN_TIMES is valid between two operands but not in front of one, so it must be refused
    // here.
    EXPECT_FALSE(Code_UnaryOperator(&code, 0, TOKEN_TIMES, &a));
    EXPECT_NE(std::string(CodeErrorText).find("Internal error: unknown unary operator."), std::string::npos);
    CodeErrorFlag = false;
}

} // namespace
