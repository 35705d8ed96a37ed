/*
 * Turns a code unit's text into a syntax tree and, in byte-code mode, into byte code as well,
 * stopping at the first phase that fails. Tokens and symbols live for one compile, while the
 * finished tree passes to the unit. Compiler_Install registers the entry points, so it has to run
 * before units can be compiled through them.
 */
#include "runtime/compiler/Compiler.h"

#include <memory>

#include "base/MemoryManager.h"
#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/compiler/CodeGen.h"
#include "runtime/compiler/CodeNode.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/compiler/Parser.h"
#include "runtime/compiler/PostPass.h"
#include "runtime/TreeInterpreter.h"

namespace
{

void FreeTree(CodeNode* tree)
{
    CodeNode_FreeTree(tree, true);
}

} // namespace

void Compiler_Install()
{
    Code_SetCompiler(Compiler_Compile);
    Code_SetTreeFree(FreeTree);
    Code_SetTreeRunner(Exec_Run);
}

bool Compiler_Compile(CCode* code)
{
    CodeTokenList tokens;
    CodeSymbolList symbols;
    // Held by unique_ptr so that each early return below also frees a partly built tree.
    auto root = std::make_unique<CodeNode>();
    bool isExpression = code->m_kind == CODE_EXPRESSION;

    if (!Lexer_Run(code, tokens) || !Symbols_Run(code, tokens, symbols)) return false;
    bool parsed = isExpression ? Code_Phase3_Expression(code, symbols, *root)
                               : Code_Phase3_Program(code, symbols, *root);
    if (!parsed || !Code_Phase4(code, *root)) return false;

    if (isExpression && root->kind == NODE_CONSTANT)
    {
        // The unit's constant shares the root's payload; releasing the tree releases it.
        code->m_kind = CODE_CONSTANT;
        code->m_constant = root->value;
    }
    code->m_tree = root.release();
    code->m_compiled = true;

    if (Code_ByteCodeMode)
    {
        const char* source = code->GetText();
        MEM_FREE(code->m_ownedText);
        code->m_ownedText = source != nullptr ? MEM_STRDUP(source) : nullptr;
        code->m_text = code->m_ownedText;
        // A unit that became a constant above gets no byte code, as its value is already in
        // m_constant.
        if (code->m_kind != CODE_CONSTANT)
            CodeGen_Generate(*code->m_tree, isExpression, &code->m_byteCode, &code->m_debugInfo);
    }
    return true;
}
