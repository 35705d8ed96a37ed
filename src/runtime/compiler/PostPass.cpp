/*
 * Walks the parsed tree once, children before their parent, and rewrites nodes in place.
 * Code_Phase4 clears the shared list of declared names and the global error flag, then starts
 * Visit at the root. As children are finished first, a parent sees operands that are already
 * folded: in 2 + 3 * 4 the product becomes 12 before the sum is tried. Once the error flag is set,
 * the walk unwinds.
 */
#include "runtime/compiler/PostPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/Code.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/Limits.h"
#include "runtime/RuntimeError.h"
#include "runtime/TreeOperators.h"

namespace
{

// With the 64 KiB limit, 70000 * "a" stays a multiplication, while 10 * "a" folds. A size above
// the upper bound also gives false, so that Code_BinaryOperator gets to refuse it.
bool RepeatLeftForTheRun(const CodeNode& node, const CodeNode& left, const CodeNode& right)
{
    if (node.op != TOKEN_TIMES || VMValue_Kind(&left.value) != VALUE_REAL || !VMValue_IsString(&right.value))
        return false;
    double bytes = std::nearbyint(left.value.real) * double(std::strlen(VMValue_Text(&right.value)));
    return bytes > MAX_FOLDED_REPEAT_BYTES && bytes <= double(TREE_MAX_REPEATED_TEXT);
}

// Ids named by var statements met so far in the walk (there is no block scope).
std::vector<int> DeclaredLocals;

bool IsDeclaredLocal(int id)
{
    return std::find(DeclaredLocals.begin(), DeclaredLocals.end(), id) != DeclaredLocals.end();
}

void Visit(CCode* code, CodeNode& node)
{
    for (CodeNode& child : node.children)
    {
        Visit(code, child);
        if (CodeErrorFlag) return;
    }

    switch (node.kind)
    {
    case NODE_VAR:
        for (const CodeNode& name : node.children)
            DeclaredLocals.push_back(name.op);
        break;
    case NODE_VARIABLE:
    {
        CodeNode& instance = node.Child(0);
        // A name used before its var statement is not in the list yet and keeps the unspecified
        // selector.
        if (instance.IsRealConstant(SELECTOR_UNSPECIFIED) && IsDeclaredLocal(node.op))
            instance.value.real = SELECTOR_LOCAL;
        if (instance.IsConstant() && node.Count() == 1)
        {
            if (VMValue_Kind(&instance.value) != VALUE_REAL)
            {
                ReportCompileError(code, instance.position, "Left hand side must be a real value.");
                return;
            }
            node.kind = NODE_FIXED_VARIABLE;
            node.instance = Real_RoundInt32(instance.value.real);
        }
        break;
    }
    case NODE_UNARY:
    {
        CodeNode& operand = node.Child(0);
        if (!operand.IsConstant()) break;
        VMValue value = operand.value;
        // node.value takes over what the operand held, so the operand is emptied before clear()
        // destroys it.
        operand.value = VMValue{};
        int position = operand.position;
        node.children.clear();
        node.kind = NODE_CONSTANT;
        node.value = value;
        Code_UnaryOperator(code, position, node.op, &node.value);
        break;
    }
    case NODE_BINARY:
    {
        CodeNode& left = node.Child(0);
        CodeNode& right = node.Child(1);
        if (!left.IsConstant() || !right.IsConstant() || RepeatLeftForTheRun(node, left, right)) break;
        VMValue value = left.value;
        left.value = VMValue{};
        // The right value is still read from its node here, so the children are cleared only
        // afterwards.
        bool folded = Code_BinaryOperator(code, right.position, node.op, &value, &right.value);
        node.children.clear();
        node.kind = NODE_CONSTANT;
        node.value = value;
        if (!folded) return;
        break;
    }
    case NODE_CASE:
        // The label is already folded, so case 1 + 2 counts as constant.
        if (node.Child(0).IsConstant()) node.kind = NODE_CONSTANT_CASE;
        break;
    default:
        break;
    }
}

} // namespace

bool Code_Phase4(CCode* code, CodeNode& root)
{
    DeclaredLocals.clear();
    CodeErrorFlag = false;
    Visit(code, root);
    return !CodeErrorFlag;
}

void Code_Phase4_Shutdown() {}
