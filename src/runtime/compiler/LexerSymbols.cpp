// Phase 2 of compiling script text: tokens to symbols. Also the phase-1 entry for a code unit.
#include "runtime/compiler/Lexer.h"

#include <string>

#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeError.h"
#include "runtime/CodeVariable.h"

// CodeSymbol has no destructor that frees its value, so the list has to do it before dropping the
// items.
void CodeSymbolList::Clear()
{
    for (CodeSymbol& symbol : m_items)
        VMValue_Free(&symbol.value);
    m_items.clear();
}

bool Lexer_Run(CCode* code, CodeTokenList& tokens)
{
    CodeErrorFlag = false;
    int errorPosition = 0;
    if (Lexer_Tokenize(code->GetText(), tokens, errorPosition)) return true;
    ReportCompileError(code, errorPosition, "Unexpected symbol.");
    return false;
}

bool Symbols_Run(CCode* code, const CodeTokenList& tokens, CodeSymbolList& symbols)
{
    CodeErrorFlag = false;
    symbols.Clear();
    symbols.Reserve((int)tokens.size());
    // Appends one symbol per token, so the end token becomes the last symbol, on which the
    // parser's bounds check relies.
    for (size_t i = 0; i < tokens.size(); i++)
    {
        const CodeToken& token = tokens[i];
        CodeSymbol& symbol = symbols.Append();
        symbol.kind = token.kind;
        symbol.position = token.position;
        switch (token.kind)
        {
        case TOKEN_IDENTIFIER:
            // The parenthesis decides first: a name before "(" must be a function, even if a
            // constant or variable has the same name. Blanks and comments between the two are
            // already gone.
            if (i + 1 < tokens.size() && tokens[i + 1].kind == TOKEN_OPEN)
            {
                int index = -1;
                // On failure the values appended so far stay in the list and are freed by its next
                // Clear or its destructor.
                if (!Code_FindFunction(token.text.c_str(), &index))
                {
                    symbol.kind = SYMBOL_UNKNOWN_FUNCTION;
                    std::string message = "Unknown function or script: " + token.text;
                    ReportCompileError(code, token.position, message.c_str());
                    return false;
                }
                symbol.kind = SYMBOL_CALL;
                symbol.index = index;
            }
            else if (ResolveIdentifier(token.text.c_str(), &symbol.value))
                symbol.kind = SYMBOL_CONSTANT;
            else
            {
                symbol.kind = SYMBOL_VARIABLE;
                symbol.index = Code_Variable_Resolve(token.text.c_str());
            }
            break;
        case TOKEN_NUMBER:
            symbol.kind = SYMBOL_CONSTANT;
            VMValue_SetReal(&symbol.value, Lexer_NumberValue(token.text));
            break;
        case TOKEN_STRING:
            symbol.kind = SYMBOL_CONSTANT;
            // The symbol gets its value here; the parser later copies it into the tree, so each
            // side frees its own.
            VMValue_SetString(&symbol.value, token.text.c_str());
            break;
        default:
            break;
        }
    }
    return true;
}
