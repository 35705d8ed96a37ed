/*
 * Feeds source texts to Lexer_Tokenize and checks the kind, text and position of the tokens, and
 * where it stops at a character that starts no token. Describe flattens a token list into one
 * string, so a table row is compared whole. Numbers stay text in the list; Lexer_NumberValue works
 * out their value separately.
 */
#include "runtime/compiler/Lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Tokens written as "kind:text@position" (text only for identifiers, numbers and strings).
std::string Describe(const CodeTokenList& tokens)
{
    std::string out;
    for (const CodeToken& t : tokens)
    {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.kind);
        if (t.kind == TOKEN_IDENTIFIER || t.kind == TOKEN_NUMBER || t.kind == TOKEN_STRING)
            out += ":" + t.text;
        out += "@" + std::to_string(t.position);
    }
    return out;
}

struct LexCase
{
    const char* source;
    const char* tokens;
};

const LexCase LexCases[] = {
    {"", "-2@3"},
    {"x<>y", "0:x@0 207@1 0:y@3 -2@7"},
    {"a = 1", "0:a@0 101@2 1:1@4 -2@8"},
    {"a := 1", "0:a@0 101@2 1:1@5 -2@9"},
    {"1.2.3", "1:1.2@0 1:.3@3 -2@8"},
    {"$ff $", "1:$ff@0 1:$@4 -2@8"},
    {"While while If", "0:While@0 16@6 0:If@12 -2@17"},
    {"and or not div mod xor", "201@0 202@4 203@7 214@11 215@15 216@19 -2@25"},
    {"begin end { }", "11@0 12@6 11@10 12@12 -2@16"},
    {"if then else do for until repeat exit break continue with return switch case default var globalvar",
     "13@0 14@3 15@8 17@13 18@16 19@20 20@26 21@33 22@38 23@44 24@53 25@58 26@65 27@72 28@77 29@85 30@89 "
     "-2@101"},
    {"+= -= *= /= |= &= ^= && || ^^ << >> <= >= == !=",
     "102@0 103@3 104@6 105@9 114@12 115@15 116@18 201@21 202@24 216@27 221@30 222@33 205@36 208@39 "
     "206@42 207@45 -2@50"},
    {"( ) ; , [ ] . : ! < > + - * / % | & ^ ~",
     "106@0 107@2 108@4 109@6 110@8 111@10 112@12 113@14 203@16 204@18 209@20 210@22 211@24 212@26 "
     "213@28 215@30 217@32 218@34 219@36 220@38 -2@42"},
    {"'it''s' \"a\nb\"", "2:it@1 2:s@5 2:a\nb@9 -2@16"},
    {"\"open", "2:open   @1 -2@8"},
    {"a // note\nb /* c */ d /*/ e", "0:a@0 0:b@10 0:d@20 0:e@26 -2@30"},
    {"caf\xc3\xa9s", "0:caf@0 0:s@5 -2@9"},
    {"x.y[1]", "0:x@0 112@1 0:y@2 110@3 1:1@4 111@5 -2@9"},
};

TEST(Lexer, TokenTable)
{
    for (const LexCase& c : LexCases)
    {
        CodeTokenList tokens;
        int error = -1;
        EXPECT_TRUE(Lexer_Tokenize(c.source, tokens, error)) << c.source;
        EXPECT_EQ(Describe(tokens), c.tokens) << c.source;
    }
}

TEST(Lexer, NoTextGivesNoTokens)
{
    // A null source succeeds with an empty list, without even the end token that an empty text
    // gets.
    CodeTokenList tokens;
    int error = -1;
    EXPECT_TRUE(Lexer_Tokenize(nullptr, tokens, error));
    EXPECT_TRUE(tokens.empty());
}

TEST(Lexer, CharacterThatStartsNoTokenStopsAtItsPosition)
{
    for (const char* source : {"a = #1", "a = `1"})
    {
        CodeTokenList tokens;
        int error = -1;
        EXPECT_FALSE(Lexer_Tokenize(source, tokens, error)) << source;
        EXPECT_EQ(error, 4) << source;
        // The tokens before the bad character stay in the list, and the bad one is added last.
        EXPECT_EQ(tokens.back().kind, TOKEN_BAD);
    }
}

TEST(Lexer, NumbersAreBuiltDigitByDigit)
{
    // The fraction digit is weighted by 0.1, and 3 * 0.1 is 0.30000000000000004 as a double, not
    // the nearest one to 0.3.
    EXPECT_EQ(Lexer_NumberValue("0.3"), 3 * 0.1);
    EXPECT_NE(Lexer_NumberValue("0.3"), 0.3);
    EXPECT_EQ(Lexer_NumberValue("$ff"), 255.0);
    EXPECT_EQ(Lexer_NumberValue("$FFFFFFFF"), 4294967295.0);
    EXPECT_EQ(Lexer_NumberValue("$"), 0.0);
    EXPECT_EQ(Lexer_NumberValue("12"), 12.0);
    EXPECT_EQ(Lexer_NumberValue(".5"), 0.5);
    EXPECT_EQ(Lexer_NumberValue("7."), 7.0);
}

} // namespace
