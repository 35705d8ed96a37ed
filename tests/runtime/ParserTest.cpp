// Source text -> syntax tree (after folding), or the compile error it gives.
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One source text and the tree printed for it, operator first. A name prints with its owner: -6
// when unqualified, -7 once declared by var, -1 after self, -2 after other and -5 after global.
// Access through another variable or with an index prints as (v name owner indices), so a[1] is (v
// a -6 1).
struct TreeCase
{
    const char* source;
    const char* tree;
};

// Braces around the whole program add no second block. A var takes effect from where it stands and
// outlives its block: i before var i is i@-6 and afterwards i@-7, and a j declared in inner braces
// is still j@-7 after them. The semicolons in a for header may be left out, case labels are folded
// (1 + 1 becomes 2), and If is a plain name because keywords are matched by case.
const TreeCase ProgramTrees[] = {
    {"", "<empty>"},
    {"a = 1", "(block (= a@-6 1))"},
    {"a := 1;;", "(block (= a@-6 1))"},
    {"; a = 1", "(block ; (= a@-6 1))"},
    {"{ a = 1 b = 2 }", "(block (= a@-6 1) (= b@-6 2))"},
    {"begin a = 1 end", "(block (= a@-6 1))"},
    {"if x then y = 1 else y = 2", "(block (if x@-6 (= y@-6 1) (= y@-6 2)))"},
    {"if x y = 1 else y = 2", "(block (if x@-6 (= y@-6 1) (= y@-6 2)))"},
    {"while x < 3 do x += 1", "(block (while (< x@-6 3) (+= x@-6 1)))"},
    {"do x -= 1 until x <= 0", "(block (do (-= x@-6 1) (<= x@-6 0)))"},
    {"for (i = 0; i < 3; i += 1) t_any(i)", "(block (for (= i@-6 0) (< i@-6 3) (+= i@-6 1) (t_any i@-6)))"},
    {"for (i = 0 i < 3 i *= 2) {}", "(block (for (= i@-6 0) (< i@-6 3) (*= i@-6 2) (block)))"},
    {"repeat 3 { exit; break; continue }", "(block (repeat 3 (block exit break continue)))"},
    {"with (other) x /= 2", "(block (with -2 (/= x@-6 2)))"},
    {"with all do x |= 1", "(block (with -3 (|= x@-6 1)))"},
    {"return a & b", "(block (return (& a@-6 b@-6)))"},
    {"switch (x) { case 1 + 1: y = 1; break; case z: default: y ^= 2 }",
     "(block (switch x@-6 (case= 2) (= y@-6 1) break (case z@-6) default (^= y@-6 2)))"},
    {"var a b, c; a = 1", "(block (var a b c) (= a@-7 1))"},
    {"i = 0; var i; i = 1", "(block (= i@-6 0) (var i) (= i@-7 1))"},
    {"a = 0 { var j } j = 1", "(block (= a@-6 0) (block (var j)) (= j@-7 1))"},
    {"globalvar g, h", "(block (globalvar g h))"},
    {"a.b.c = 1", "(block (= (v c (v b a@-6)) 1))"},
    {"self.x = 1", "(block (= x@-1 1))"},
    {"global.x += other.y + global.z", "(block (+= x@-5 (+ y@-2 z@-5)))"},
    {"(1).x = global.a[2]", "(block (= x@1 (v a -5 2)))"},
    {"a[1] = 2", "(block (= (v a -6 1) 2))"},
    {"a[i, j] = 2", "(block (= (v a -6 i@-6 j@-6) 2))"},
    {"a[] = 2", "(block (= a@-6 2))"},
    {"(a).b = 1", "(block (= (v b a@-6) 1))"},
    {"t_sum (1, 2); t_any(a,)", "(block (t_sum 1 2) (t_any a@-6))"},
    {"t_sum = 1", "(block (= t_sum@-6 1))"},
    {"If = 1", "(block (= If@-6 1))"},
};

// From tightest to loosest the rows show * and /, + and -, shifts, the bit operators, comparisons,
// then the logical words. Unlike in C, a | b == c compares the result of a | b, and ^ and & group
// from left to right. An empty text is the constant 0, and tokens after a complete expression are
// ignored, as in x 1 2.
const TreeCase ExpressionTrees[] = {
    {"", "const 0"},
    {"2 * 3", "const 6"},
    {"1 + 2 * 3", "const 7"},
    {"\"a\" + 'b'", "const \"ab\""},
    {"$ff", "const 255"},
    {"c_red | c_blue", "const 16711935"},
    {"pi", "const 3.1415927410125732"},
    {"-a.b", "(neg (v b a@-6))"},
    {"not a", "(! a@-6)"},
    {"!a + ~b", "(+ (! a@-6) (~ b@-6))"},
    {"a + b * c", "(+ a@-6 (* b@-6 c@-6))"},
    {"a - b - c", "(- (- a@-6 b@-6) c@-6)"},
    {"a << b + c", "(<< a@-6 (+ b@-6 c@-6))"},
    {"a + b << c", "(<< (+ a@-6 b@-6) c@-6)"},
    {"a | b << c", "(| a@-6 (<< b@-6 c@-6))"},
    {"a == b and c", "(and (== a@-6 b@-6) c@-6)"},
    {"a | b == c", "(== (| a@-6 b@-6) c@-6)"},
    {"a = b or c <> d xor e", "(xor (or (= a@-6 b@-6) (!= c@-6 d@-6)) e@-6)"},
    {"a && b || c ^^ d", "(xor (or (and a@-6 b@-6) c@-6) d@-6)"},
    {"a div b mod c % d / e", "(/ (mod (mod (div a@-6 b@-6) c@-6) d@-6) e@-6)"},
    {"a < b <= c >= d > e", "(> (>= (<= (< a@-6 b@-6) c@-6) d@-6) e@-6)"},
    {"a ^ b & c >> d", "(& (^ a@-6 b@-6) (>> c@-6 d@-6))"},
    {"(a + b) * c", "(* (+ a@-6 b@-6) c@-6)"},
    {"x 1 2", "x@-6"},
};

TEST(Parser, ProgramTrees)
{
    for (const TreeCase& c : ProgramTrees)
    {
        CompileOutcome out = CompilerTest_Compile(c.source);
        EXPECT_TRUE(out.ok) << c.source << "\n" << out.error;
        EXPECT_EQ(out.tree, c.tree) << c.source;
    }
}

TEST(Parser, ExpressionTrees)
{
    for (const TreeCase& c : ExpressionTrees)
    {
        // The second argument compiles the text as one expression instead of a program, so no
        // block surrounds the tree.
        CompileOutcome out = CompilerTest_Compile(c.source, true);
        EXPECT_TRUE(out.ok) << c.source << "\n" << out.error;
        EXPECT_EQ(out.tree, c.tree) << c.source;
    }
}

struct ErrorCase
{
    const char* source;
    int position; // column + 1 as the report gives it
    const char* message;
};

// Errors at the end of the text are placed one past its last character, so "if" gives 3, although
// the lexer's end token lies further on. Failed folding points at the right operand: x = 1 / 0
// gives 9, the zero. A string counts from after its quote, so the text in 1 + "a" is at 10.
// Messages are matched as they stand, double spaces included.
const ErrorCase ProgramErrors[] = {
    {"x = 5 #", 7, "Unexpected symbol."},
    {"x = `", 5, "Unexpected symbol."},
    {"x = nothing_here(1)", 5, "Unknown function or script: nothing_here"},
    {"{ } x = 1", 5, "Program ends before end of the code."},
    {"x[1,2,3] = 1", 10, "Only 1- and 2-dimensional arrays are supported."},
    {"var x = 5", 7, "Unexpected symbol in expression."},
    {"return", 7, "Unexpected symbol in expression."},
    {"t_two(1)", 8, "Wrong number of arguments to function or script."},
    {"t_any(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", 48,
     "Wrong number of arguments to function or script."},
    {"do x = 1", 9, "Keyword until expected."},
    {"for x = 1", 5, "Symbol ( expected."},
    {"for (i = 0; i < 1; i += 1 x = 1", 27, "Symbol ) expected."},
    {"switch x case", 10, "Symbol {  expected."},
    {"switch x { case 1: ", 20, "Symbol  } expected."},
    {"{ x = 1", 8, "Symbol  } expected."},
    {"switch x { case 1 x = 2 }", 19, "Symbol : expected."},
    {"switch x { default x = 2 }", 20, "Symbol : expected."},
    {"x = (1 + 2", 11, "Symbol ) expected."},
    {"t_any(1 2)", 9, "Symbol , or ) expected."},
    {"t_any(1", 8, "Symbol ) expected."},
    {"x[1 2] = 0", 5, "Symbol , or ] expected."},
    {"x[1", 4, "Symbol ] expected."},
    {"1 = 2", 1, "Variable name expected."},
    {"x + 1", 3, "Assignment operator expected."},
    {"x = a.", 7, "Variable name expected."},
    {"x = )", 5, "Unexpected symbol in expression."},
    {"if", 3, "Unexpected symbol in expression."},
    {"if x", 5, "Unexpected end of code reached."},
    {"x = 1 / 0", 9, "Division by 0."},
    {"x = 1 mod 0", 11, "Modulo by 0."},
    {"x = 1 + \"a\"", 10, "Wrong type of arguments to +."},
    {"x = -\"a\"", 7, "Wrong type of arguments to unary operator."},
    {"x = \"a\".y", 6, "Left hand side must be a real value."},
};

TEST(Parser, ProgramErrors)
{
    for (const ErrorCase& c : ProgramErrors)
    {
        CompileOutcome out = CompilerTest_Compile(c.source);
        EXPECT_FALSE(out.ok) << c.source;
        // Leaves out the heading, which quotes the source line and has its own test. The colon
        // after the number keeps position 4 from matching 48.
        std::string tail = "at position " + std::to_string(c.position) + ": " + c.message;
        EXPECT_NE(out.error.find(tail), std::string::npos) << c.source << "\n" << out.error;
    }
}

TEST(Parser, ErrorTextsQuoteTheLineOrTheExpression)
{
    EXPECT_EQ(CompilerTest_Compile("a = 1\r\nb = )").error,
              "Error in code at line 2:\n   b = )\n\nat position 5: Unexpected symbol in expression.");
    EXPECT_EQ(CompilerTest_Compile("1 +", true).error,
              "Error in expression: 1 +\n position 4: Unexpected symbol in expression.");
}

TEST(Parser, DeepNestingIsACompileError)
{
    std::string parens = "x = " + std::string(400, '(') + "1" + std::string(400, ')');
    std::string blocks = std::string(400, '{') + std::string(400, '}');
    // This source has no brackets at all, but 5000 additions grouped from the left make a tree
    // about 5000 levels deep, so the limit must hold for long chains as well as for nested text.
    std::string chain = "x = y";
    for (int i = 0; i < 5000; i++)
        chain += "\n+ y";
    for (const std::string& source : {parens, blocks, chain})
    {
        CompileOutcome out = CompilerTest_Compile(source.c_str());
        EXPECT_FALSE(out.ok);
        EXPECT_NE(out.error.find("Code nesting is too deep."), std::string::npos) << out.error;
    }
    // 100 levels must still compile, which puts the limit for parentheses somewhere from 100 up to
    // below 400.
    std::string fine = "x = " + std::string(100, '(') + "1" + std::string(100, ')');
    EXPECT_TRUE(CompilerTest_Compile(fine.c_str()).ok);
}

} // namespace
