// Phase 1 of compiling script text: source text to tokens.
#include "runtime/compiler/Lexer.h"

#include <cstring>

namespace
{

// The text being scanned, followed by three spaces so that one character of look-ahead never
// leaves the buffer. Shared across compiles and grown only when a longer text arrives.
std::vector<char> ScanBuffer;

struct Keyword
{
    const char* word;
    int kind;
};

// Matching is case-sensitive, so "If" stays an identifier. The words and the brace symbols share
// kinds: "begin" and "{" are the same token to the parser.
const Keyword Keywords[] = {
    {"begin", TOKEN_BEGIN},
    {"end", TOKEN_ENDBLOCK},
    {"if", TOKEN_IF},
    {"then", TOKEN_THEN},
    {"else", TOKEN_ELSE},
    {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},
    {"for", TOKEN_FOR},
    {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},
    {"exit", TOKEN_EXIT},
    {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE},
    {"with", TOKEN_WITH},
    {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH},
    {"case", TOKEN_CASE},
    {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},
    {"globalvar", TOKEN_GLOBALVAR},
    {"and", TOKEN_AND},
    {"or", TOKEN_OR},
    {"not", TOKEN_NOT},
    {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},
    {"xor", TOKEN_XOR},
};

struct Operator
{
    const char* text;
    int kind;
};

// Pairs such as "++" or "--" are not listed, so "a--b" scans as two TOKEN_MINUS in a row, the
// second of which the parser takes as a unary sign.
const Operator TwoCharOperators[] = {
    {":=", TOKEN_ASSIGN},       {"+=", TOKEN_ASSIGN_PLUS},   {"-=", TOKEN_ASSIGN_MINUS},
    {"*=", TOKEN_ASSIGN_TIMES}, {"/=", TOKEN_ASSIGN_DIVIDE}, {"|=", TOKEN_ASSIGN_OR},
    {"&=", TOKEN_ASSIGN_AND},   {"^=", TOKEN_ASSIGN_XOR},    {"&&", TOKEN_AND},
    {"||", TOKEN_OR},           {"<=", TOKEN_LESS_EQUAL},    {"==", TOKEN_EQUAL},
    {"!=", TOKEN_NOT_EQUAL},    {"<>", TOKEN_NOT_EQUAL},     {">=", TOKEN_GREATER_EQUAL},
    {"^^", TOKEN_XOR},          {"<<", TOKEN_SHIFT_LEFT},    {">>", TOKEN_SHIFT_RIGHT},
};

const Operator OneCharOperators[] = {
    {"{", TOKEN_BEGIN},       {"}", TOKEN_ENDBLOCK},  {"=", TOKEN_ASSIGN},  {"(", TOKEN_OPEN},
    {")", TOKEN_CLOSE},       {";", TOKEN_SEMICOLON}, {",", TOKEN_COMMA},   {"[", TOKEN_OPEN_INDEX},
    {"]", TOKEN_CLOSE_INDEX}, {".", TOKEN_DOT},       {":", TOKEN_COLON},   {"!", TOKEN_NOT},
    {"<", TOKEN_LESS},        {">", TOKEN_GREATER},   {"+", TOKEN_PLUS},    {"-", TOKEN_MINUS},
    {"*", TOKEN_TIMES},       {"/", TOKEN_DIVIDE},    {"%", TOKEN_MOD},     {"|", TOKEN_BIT_OR},
    {"&", TOKEN_BIT_AND},     {"^", TOKEN_BIT_XOR},   {"~", TOKEN_BIT_NOT},
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Walks the buffer once, with m_pos at the first unread character. The buffer must outlive the
// scanner, but tokens hold their own copies of the text.
class Scanner
{
  public:
    Scanner(const char* buffer, int length) : m_buf(buffer), m_len(length) {}

    CodeToken Next()
    {
        SkipBlanksAndComments();
        CodeToken token;
        // Taken after blanks are skipped, so errors point at the token itself. String moves it one
        // further, past the quote.
        token.position = m_pos;
        // The padding is skipped as blanks, so the end token lies three past the text: for "x=1"
        // its position is 6.
        if (m_pos >= m_len)
        {
            token.kind = TOKEN_END;
            return token;
        }
        char c = m_buf[m_pos];
        if (c == '$') return Hex(token);
        // A point starts a number only when a digit follows, so ".5" is one number while the point
        // in "a.b" reaches Punctuation as TOKEN_DOT.
        if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return Decimal(token);
        if (IsLetter(c)) return Word(token);
        if (c == '"' || c == '\'') return String(token, c);
        return Punctuation(token);
    }

  private:
    char Peek(int ahead) const { return m_pos + ahead < m_len ? m_buf[m_pos + ahead] : ' '; }

    void SkipBlanksAndComments()
    {
        // Loops because a comment may be followed by more blanks or another comment; it returns
        // only at a character that starts a token or at the end.
        for (;;)
        {
            // Control characters, spaces and bytes from 128 up (negative as signed) are blanks.
            while (m_pos < m_len && (signed char)m_buf[m_pos] <= ' ')
                m_pos++;
            if (m_pos + 1 >= m_len || m_buf[m_pos] != '/') return;
            if (m_buf[m_pos + 1] == '/')
            {
                while (m_pos < m_len && m_buf[m_pos] != '\r' && m_buf[m_pos] != '\n')
                    m_pos++;
                if (m_pos < m_len) m_pos++;
            }
            else if (m_buf[m_pos + 1] == '*')
            {
                // The closing */ may share its '*' with the opening /*.
                int p = m_pos + 1;
                while (p + 1 < m_len && !(m_buf[p] == '*' && m_buf[p + 1] == '/'))
                    p++;
                // An unclosed block comment swallows the rest of the text without an error.
                m_pos = p + 1 < m_len ? p + 2 : m_len;
            }
            else
                return;
        }
    }

    // Cuts the text from start up to m_pos, so callers must have advanced m_pos past the token
    // first.
    CodeToken& Take(CodeToken& token, int kind, int start)
    {
        token.kind = kind;
        token.text.assign(m_buf + start, m_pos - start);
        return token;
    }

    // The "$" stays in the text, because Lexer_NumberValue tells hexadecimal from decimal by it. A
    // "$" with no digits after it is still a number and evaluates to 0.
    CodeToken Hex(CodeToken& token)
    {
        int start = m_pos++;
        while (m_pos < m_len && IsHexDigit(m_buf[m_pos]))
            m_pos++;
        return Take(token, TOKEN_NUMBER, start);
    }

    CodeToken Decimal(CodeToken& token)
    {
        int start = m_pos;
        bool point = false;
        while (m_pos < m_len)
        {
            char c = m_buf[m_pos];
            if (c == '.')
            {
                // A second point ends the number: "1.2.3" gives "1.2" and then ".3". A trailing
                // point is kept, so "5." is a number with the value 5.
                if (point) break;
                point = true;
            }
            else if (!IsDigit(c))
                break;
            m_pos++;
        }
        return Take(token, TOKEN_NUMBER, start);
    }

    CodeToken Word(CodeToken& token)
    {
        int start = m_pos;
        while (m_pos < m_len && (IsLetter(m_buf[m_pos]) || IsDigit(m_buf[m_pos])))
            m_pos++;
        Take(token, TOKEN_IDENTIFIER, start);
        size_t n = token.text.size();
        // The shortest keywords have 2 letters and the longest, "globalvar", has 9, so other
        // lengths skip the table search. A longer keyword would need this bound raised.
        if (n >= 2 && n <= 9)
        {
            for (const Keyword& k : Keywords)
            {
                if (token.text == k.word)
                {
                    token.kind = k.kind;
                    break;
                }
            }
        }
        return token;
    }

    // There are no escape sequences: a backslash is an ordinary character, and a string ends at
    // the next quote of the kind that opened it. The other kind may appear inside, as in "it's".
    CodeToken String(CodeToken& token, char quote)
    {
        int start = ++m_pos;
        while (m_pos < m_len && m_buf[m_pos] != quote)
            m_pos++;
        token.kind = TOKEN_STRING;
        token.position = start;
        token.text.assign(m_buf + start, m_pos - start);
        if (m_pos < m_len) m_pos++;
        return token;
    }

    // Longer operators are tried first; otherwise "<=" would come out as "<" followed by "=".
    // These tokens keep an empty text, since the kind says everything.
    CodeToken Punctuation(CodeToken& token)
    {
        if (m_pos + 1 < m_len)
        {
            for (const Operator& op : TwoCharOperators)
            {
                if (m_buf[m_pos] == op.text[0] && m_buf[m_pos + 1] == op.text[1])
                {
                    token.kind = op.kind;
                    m_pos += 2;
                    return token;
                }
            }
        }
        for (const Operator& op : OneCharOperators)
        {
            if (m_buf[m_pos] == op.text[0])
            {
                token.kind = op.kind;
                m_pos++;
                return token;
            }
        }
        token.kind = TOKEN_BAD;
        m_pos++;
        return token;
    }

    const char* m_buf;
    int m_len;
    int m_pos = 0;
};

} // namespace

// ScanBuffer is shared, so two calls must not run at the same time.
bool Lexer_Tokenize(const char* text, CodeTokenList& tokens, int& errorPosition)
{
    tokens.clear();
    errorPosition = 0;
    // Null text leaves the list without even an end token, which is why the parser entries test
    // for a count of 0 before looking at a symbol.
    if (text == nullptr) return true;

    size_t length = strlen(text);
    // Four extra bytes hold the three spaces and the terminator copied with them. The resize may
    // move the buffer, so it comes before the scanner takes its pointer.
    if (ScanBuffer.size() < length + 4) ScanBuffer.resize(length + 4);
    memcpy(ScanBuffer.data(), text, length);
    memcpy(ScanBuffer.data() + length, "   ", 4);

    // The scan length counts the three spaces but not the terminator.
    Scanner scanner(ScanBuffer.data(), (int)length + 3);
    for (;;)
    {
        CodeToken& token = tokens.emplace_back(scanner.Next());
        if (token.kind == TOKEN_BAD)
        {
            errorPosition = token.position;
            return false;
        }
        if (token.kind == TOKEN_END) return true;
    }
}

// Expects text that Hex or Decimal cut, as characters are not checked here. Summing in a double
// means long numbers lose precision instead of wrapping around.
double Lexer_NumberValue(const std::string& text)
{
    double value = 0.0;
    if (!text.empty() && text[0] == '$')
    {
        for (size_t i = 1; i < text.size(); i++)
        {
            char c = text[i];
            int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
            // For "$1F": 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31.
            value = value * 16.0 + digit;
        }
        return value;
    }
    size_t i = 0;
    for (; i < text.size() && text[i] != '.'; i++)
        value = value * 10.0 + (text[i] - '0');
    // The fraction adds d * 10^-k with 10^-k kept as a running quotient, so 0.3 gives 3 * 0.1.
    double factor = 1.0;
    // The first i++ steps over the point. Without a point, i already equals the size and the loop
    // does not run. For "12.25" the value goes from 12 to 12.2 to 12.25.
    for (i++; i < text.size(); i++)
    {
        factor /= 10.0;
        value += (text[i] - '0') * factor;
    }
    return value;
}
