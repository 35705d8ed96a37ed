// Phases 1 and 2 of compiling script text: the lexer cuts source text into tokens, and the symbol
// pass classifies every identifier (call, constant, variable) and turns literals into values.
#pragma once

#include <string>
#include <vector>

#include "runtime/Value.h"

class CCode;

// Token kinds. Keyword and operator kinds double as the operator codes of the syntax tree.
enum CodeTokenKind
{
    TOKEN_END = -2,
    TOKEN_BAD = -1,
    TOKEN_IDENTIFIER = 0,
    TOKEN_NUMBER = 1,
    TOKEN_STRING = 2,
    TOKEN_BEGIN = 11,    // begin, {
    TOKEN_ENDBLOCK = 12, // end, }
    TOKEN_IF = 13,
    TOKEN_THEN = 14,
    TOKEN_ELSE = 15,
    TOKEN_WHILE = 16,
    TOKEN_DO = 17,
    TOKEN_FOR = 18,
    TOKEN_UNTIL = 19,
    TOKEN_REPEAT = 20,
    TOKEN_EXIT = 21,
    TOKEN_BREAK = 22,
    TOKEN_CONTINUE = 23,
    TOKEN_WITH = 24,
    TOKEN_RETURN = 25,
    TOKEN_SWITCH = 26,
    TOKEN_CASE = 27,
    TOKEN_DEFAULT = 28,
    TOKEN_VAR = 29,
    TOKEN_GLOBALVAR = 30,
    TOKEN_ASSIGN = 101, // = and :=
    TOKEN_ASSIGN_PLUS = 102,
    TOKEN_ASSIGN_MINUS = 103,
    TOKEN_ASSIGN_TIMES = 104,
    TOKEN_ASSIGN_DIVIDE = 105,
    TOKEN_OPEN = 106,
    TOKEN_CLOSE = 107,
    TOKEN_SEMICOLON = 108,
    TOKEN_COMMA = 109,
    TOKEN_OPEN_INDEX = 110,
    TOKEN_CLOSE_INDEX = 111,
    TOKEN_DOT = 112,
    TOKEN_COLON = 113,
    TOKEN_ASSIGN_OR = 114,
    TOKEN_ASSIGN_AND = 115,
    TOKEN_ASSIGN_XOR = 116,
    TOKEN_AND = 201,
    TOKEN_OR = 202,
    TOKEN_NOT = 203,
    TOKEN_LESS = 204,
    TOKEN_LESS_EQUAL = 205,
    TOKEN_EQUAL = 206,
    TOKEN_NOT_EQUAL = 207,
    TOKEN_GREATER_EQUAL = 208,
    TOKEN_GREATER = 209,
    TOKEN_PLUS = 210,
    TOKEN_MINUS = 211,
    TOKEN_TIMES = 212,
    TOKEN_DIVIDE = 213,
    TOKEN_DIV = 214,
    TOKEN_MOD = 215,
    TOKEN_XOR = 216,
    TOKEN_BIT_OR = 217,
    TOKEN_BIT_AND = 218,
    TOKEN_BIT_XOR = 219,
    TOKEN_BIT_NOT = 220,
    TOKEN_SHIFT_LEFT = 221,
    TOKEN_SHIFT_RIGHT = 222,
};

// Symbol kinds besides the token kinds that are copied through.
enum CodeSymbolKind
{
    SYMBOL_UNKNOWN_FUNCTION = -1,
    SYMBOL_CONSTANT = 5,
    SYMBOL_CALL = 6,
    SYMBOL_VARIABLE = 7,
};

struct CodeToken
{
    int kind = TOKEN_END;
    std::string text; // identifier, number or string content; empty for operators and the end
    int position = 0; // byte offset of the token in the source (a string: just after its quote)
};

using CodeTokenList = std::vector<CodeToken>;

struct CodeSymbol
{
    int kind = TOKEN_END;
    int index = 0;   // function index of a call, variable id of a variable
    VMValue value{}; // the constant of a constant symbol (owned)
    int position = 0;
};

// Owns the values of its symbols.
class CodeSymbolList
{
  public:
    CodeSymbolList() = default;
    CodeSymbolList(const CodeSymbolList&) = delete;
    CodeSymbolList& operator=(const CodeSymbolList&) = delete;
    ~CodeSymbolList() { Clear(); }

    void Clear();
    int Count() const { return (int)m_items.size(); }
    CodeSymbol& operator[](int i) { return m_items[i]; }
    const CodeSymbol& operator[](int i) const { return m_items[i]; }
    CodeSymbol& Append() { return m_items.emplace_back(); }
    void Reserve(int n) { m_items.reserve(n); }

  private:
    std::vector<CodeSymbol> m_items;
};

// Tokenises text (which may be null: no tokens at all). On an unexpected character answers false
// and sets errorPosition; the list then ends with the offending token.
bool Lexer_Tokenize(const char* text, CodeTokenList& tokens, int& errorPosition);

// Phase 1 over a code unit's source text; reports "Unexpected symbol." through ReportCompileError.
bool Lexer_Run(CCode* code, CodeTokenList& tokens);

// Phase 2: classifies the tokens. Reports "Unknown function or script: <name>".
bool Symbols_Run(CCode* code, const CodeTokenList& tokens, CodeSymbolList& symbols);

// The value of a number token's text, built digit by digit ($ for hexadecimal).
double Lexer_NumberValue(const std::string& text);
