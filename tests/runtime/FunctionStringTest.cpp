/*
 * Checks the scripts' string functions through CallBuiltin, for the greater part from one table of
 * name, arguments and expected result. Each row runs under its own CFatalErrorCapture, so a report
 * has to match its text, a row without a message must print nothing, and no row may ask for exit.
 * Want lets a row expect either text or a number, and the kind word is checked before the value.
 * The later tests cover a wrongly typed argument that is fatal, very long texts, and arguments
 * that must stay unchanged.
 */
#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"

#include "runtime/BuiltinFunction.h"
#include "runtime/Function_Math.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class FunctionStringTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        BuiltinFunction_FreeAll();
        Function_Math_Init();
    }
    void TearDown() override { BuiltinFunction_FreeAll(); }
};

// A string or a real result.
struct Want
{
    Want(const char* text) : isText(true), text(text) {}
    Want(double x) : real(x) {}
    // Without an int overload, a literal 0 would be ambiguous between the pointer and the double
    // constructor. A char such as 'c' also lands here by promotion and is compared as 99.
    Want(int x) : real(x) {}
    bool isText = false;
    std::string text;
    double real = 0;
};

struct StringCase
{
    const char* name;
    std::vector<CArg> args;
    Want want;
    const char* message = nullptr; // a non-fatal report the call makes
};

const char kEAcute[] = "\xC3\xA9";

// A real that carries the ds_list marker on its kind word, as a list id held in a variable does.
CArg ListMarkedReal(double x)
{
    CArg arg(x);
    // The number stays as it was, so string_set_byte_at can still read it, while string_char_at,
    // which wants exactly VALUE_REAL, refuses it.
    arg.Value().kind |= VALUE_FLAG_LIST;
    return arg;
}
const char kEuro[] = "\xE2\x82\xAC";

// A wrong kind of argument can be answered without a report: string_upper(5) gives an empty text,
// ord(65) gives 0 and string_ord_at of undefined gives -1. Fractions are not treated alike: chr
// cuts 65.9 to 65, but ansi_char takes 65.5 as 66. One literal is split before its 5 because a hex
// escape would take the 5 as another digit.
TEST_F(FunctionStringTest, TableOfCases)
{
    // Two characters in 2 + 3 = 5 UTF-8 bytes, which tells functions that count characters from
    // those that count bytes.
    const std::string eEuro = std::string(kEAcute) + kEuro;
    // The second character takes two bytes, so from the third character on, character and byte
    // positions differ by one.
    const std::string hEllo = std::string("h") + kEAcute + "llo";
    // string_format pads to the sum of its two numbers: 4 + 2 gives six characters, 5 - 1 gives
    // four, and -8 + 2 gives six with the padding on the right. string_count counts overlapping
    // matches, so aa occurs three times in aaaa, while string_replace_all goes on after each match
    // and makes bb. string_byte_at moves its index to the nearest end of the text and returns a
    // signed byte, 0xC3 - 256 = -61. string_set_byte_at refuses such an index, and keeps the low
    // eight bits of the value, 321 - 256 = 65.
    const StringCase cases[] = {
        // Conversions.
        {"real", {"12abc"}, 12},
        {"real", {" \t3.5\n "}, 3.5},
        {"real", {eEuro.c_str()}, 0},
        {"real",
         {" 3\xC3\xA9"
          "5 "},
         35},
        {"real", {"-1.5e2x"}, -150},
        {"real", {"1e"}, 1},
        {"real", {".5"}, 0.5},
        {"real", {"0x10"}, 0},
        {"real", {"inf"}, 0},
        {"real", {"abc"}, 0},
        {"real", {CArg::NullString()}, 0},
        {"real", {7.25}, 7.25},
        {"real", {CArg::Undefined()}, 0},
        {"string", {3}, "3"},
        {"string", {2.5}, "2.50"},
        {"string", {"x"}, "x"},
        {"string_format", {3.14159, 4, 2}, "  3.14"},
        {"string_format", {-2.5, -8, 2}, "-2.50 "},
        {"string_format", {3.7, 5, -1}, "   4"},
        {"string_format", {"abc", 1, 1}, "abc"},
        {"chr", {233}, "\xC3\xA9"},
        {"chr", {65.9}, "A"},
        {"chr", {0x20AC}, kEuro},
        {"chr", {0}, ""},
        {"chr", {65536}, ""},
        {"ansi_char", {233}, "\xE9"},
        {"ansi_char", {65.5}, "B"},
        {"ansi_char", {0}, ""},
        {"ord", {kEuro}, 0x20AC},
        {"ord", {""}, 0},
        {"ord", {65}, 0},
        // Measuring and searching.
        {"string_length", {eEuro.c_str()}, 2},
        {"string_byte_length", {eEuro.c_str()}, 5},
        {"string_length", {"ab\xE2"}, 3},
        {"string_length", {5}, 0},
        {"string_pos", {"abc", "abc"}, 1},
        {"string_pos", {kEuro, eEuro.c_str()}, 2},
        {"string_pos", {"a", ""}, 0},
        {"string_pos", {"", "abc"}, 0},
        {"string_pos", {"C", "abc"}, 0},
        {"string_count", {"aa", "aaaa"}, 3},
        {"string_count", {"aa", "aaa"}, 2},
        {"string_count", {"", "aaa"}, 0},
        {"string_count", {1, "aaa"}, 0},
        // Extracting.
        {"string_copy", {"hello", 4, 10}, "lo"},
        {"string_copy", {"hello", 7, 1}, "", "string_copy(hello, 7, 1): Index is out of bounds"},
        {"string_copy", {"hello", 6, 1}, ""},
        {"string_copy", {"hello", 0, 2}, "he"},
        {"string_copy", {"hello", 2.5, 1.5}, "el"}, // ties to even: 2 and 2
        {"string_copy", {"hello", 2, -3}, ""},
        {"string_copy", {hEllo.c_str(), 2, 2}, "\xC3\xA9l"},
        {"string_copy", {5, 1, 1}, ""},
        {"string_copy", {"hello", "1", 2}, ""},
        {"string_char_at", {"hello", 0}, "h"},
        {"string_char_at", {"hello", 1}, "h"},
        {"string_char_at", {"hello", 6}, ""},
        {"string_char_at", {hEllo.c_str(), 2}, kEAcute},
        {"string_char_at", {"\xE2", 1}, "\xE2\x80\x80"},
        {"string_char_at", {"hello", CArg::Int32(2)}, ""},
        {"string_char_at", {"hello", ListMarkedReal(2)}, ""}, // the whole kind word must be real
        {"string_ord_at", {hEllo.c_str(), 2}, 0xE9},
        {"string_ord_at", {"abc", 4}, -1},
        {"string_ord_at", {CArg::Undefined(), 1}, -1},
        {"string_byte_at", {"\xC3\xA9", 1}, -61},
        {"string_byte_at", {"abc", 10}, 'c'},
        {"string_byte_at", {"abc", -4}, 'a'},
        {"string_byte_at", {"", 1}, 0},
        {"string_byte_at", {"abc", -1e300}, 'a'},
        // Editing.
        {"string_set_byte_at", {"abc", 2, 65}, "aAc"},
        {"string_set_byte_at", {"abc", 1, 321.9}, "Abc"},
        {"string_set_byte_at", {"abc", ListMarkedReal(3), ListMarkedReal(90)}, "abZ"},
        {"string_set_byte_at", {"abc", 4, 65}, "abc", "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {"abc", 0, 65}, "abc", "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {"abc", -1e300, 65}, "abc", "string_set_byte_at : index beyond end of string"},
        {"string_delete", {"hello", 2, 2}, "hlo"},
        {"string_delete", {"hello", 3, 0}, "hello"},
        {"string_delete", {"hello", 4, 100}, "hel"},
        {"string_delete", {"hello", 0, 2}, "hello"},
        {"string_delete", {"hello", 6, 1}, "hello"},
        {"string_delete", {"hello", -1e300, 1}, "hello"},
        {"string_delete", {hEllo.c_str(), 2, 1}, "hllo"},
        {"string_insert", {"X", "abc", 0}, "Xabc"},
        {"string_insert", {"X", "abc", 9}, "abcX"},
        {"string_insert", {"X", "abc", -1e300}, "Xabc"},
        {"string_insert", {"X", "abc", 2}, "aXbc"},
        {"string_insert", {kEuro, hEllo.c_str(), 3}, (std::string("h") + kEAcute + kEuro + "llo").c_str()},
        {"string_insert", {"", "abc", 2}, "abc"},
        {"string_insert", {CArg::NullString(), "abc", 2}, ""},
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},
        {"string_replace", {"aaaa", "aa", "b"}, "baa"},
        {"string_replace_all", {"aXa", "a", "aa"}, "aaXaa"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_replace_all", {"abc", "B", "x"}, "abc"},
        {"string_replace_all", {hEllo.c_str(), kEAcute, "e"}, "hello"},
        {"string_replace", {CArg::NullString(), "a", "b"}, ""},
        {"string_repeat", {"ab", 3}, "ababab"},
        {"string_repeat", {"ab", 2.5}, "abab"},
        {"string_repeat", {"ab", 0}, ""},
        {"string_repeat", {"", 5}, ""},
        {"string_repeat", {"ab", 2e9}, "", "string_repeat : result too long"},
        {"string_lower", {"HeLLo 1"}, "hello 1"},
        {"string_upper", {"HeLLo 1"}, "HELLO 1"},
        {"string_upper", {5}, ""},
        {"string_letters", {"a1-B2\xC3\xA9"}, "aB"},
        {"string_digits", {"a1-B2"}, "12"},
        {"string_lettersdigits", {"a1-B2"}, "a1B2"},
        {"string_digits", {12}, ""},
    };
    for (const StringCase& c : cases)
    {
        // One capture per row keeps a report from counting against the next row.
        CFatalErrorCapture capture;
        CResult r = CallBuiltin(c.name, c.args);
        std::string label = std::string(c.name) + "(" + (c.args.empty() ? "" : c.args[0].Text()) + ")";
        if (c.want.isText)
        {
            // ASSERT ends the whole table at the first wrong kind, whereas a wrong value or
            // message lets the remaining rows run.
            ASSERT_EQ(r.KindWord(), uint32_t(VALUE_STRING)) << label;
            EXPECT_EQ(r.Text(), c.want.text) << label;
        }
        else
        {
            ASSERT_EQ(r.KindWord(), uint32_t(VALUE_REAL)) << label;
            // Comparing bits tells -0 from 0, which == on the doubles would not.
            EXPECT_EQ(RealBits(r.Real()), RealBits(c.want.real)) << label << " gave " << r.Real();
        }
        std::string expectedOutput =
            c.message != nullptr ? std::string("ERROR!!! :: ") + c.message + "\n" : "";
        EXPECT_EQ(capture.Messages(), expectedOutput) << label;
        EXPECT_FALSE(capture.ExitCode().has_value()) << label;
    }
}

TEST_F(FunctionStringTest, StringFormatReadsNumbersWithTheArgumentReaders)
{
    CFatalErrorCapture capture;
    // A text for the width is fatal here, whereas string_copy in the table answers a text position
    // with an empty result and no report. The message counts arguments from 1.
    CResult r = CallBuiltin("string_format", {1, "4", 2});
    EXPECT_EQ(capture.Messages(), "ERROR!!! :: string_format argument 2 incorrect type expecting a Number\n");
    EXPECT_TRUE(capture.ExitCode().has_value());
}

// Texts of any length go through the heap, never a fixed buffer.
TEST_F(FunctionStringTest, LongTextsAndWidthsAreHandledWhole)
{
    std::string longText(300000, 'a');
    longText += kEuro;
    // The text is 300001 characters in 300003 bytes. The count reaches far past the end, so
    // everything after the first character is copied, including the three-byte character at the
    // end.
    CResult copy = CallBuiltin("string_copy", {longText.c_str(), 2, 1000000});
    EXPECT_EQ(copy.Text(), longText.substr(1));

    std::string number = std::string(5000, '0') + "1.5";
    EXPECT_EQ(CallBuiltin("real", {number.c_str()}).Real(), 1.5);

    // A width beyond any sensible text is cut to a million characters.
    CResult wide = CallBuiltin("string_format", {1, 2000000000, 0});
    // The exact limit is 2^20 = 1048576 characters, and the number stands at the right end, after
    // the padding.
    EXPECT_EQ(wide.Text().size(), size_t(1) << 20);
    EXPECT_EQ(wide.Text().back(), '1');
}

TEST_F(FunctionStringTest, ArgumentsAreNeverChanged)
{
    CArg text("hello");
    // Both calls return their edited text, which is ignored here; the argument itself must still
    // read hello.
    CallBuiltin("string_set_byte_at", {text, 1, 'J'});
    CallBuiltin("string_delete", {text, 1, 2});
    EXPECT_EQ(text.Text(), "hello");
}

} // namespace
