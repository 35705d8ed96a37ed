/*
 * Walks the syntax tree once, children before parents, rewriting nodes in place so that constant
 * results rise through enclosing operators. The names declared so far sit in a file-wide list that
 * lasts for one walk, and errors travel through CodeErrorFlag, which stops the walk at each level.
 */
#include "runtime/PostPass.h"

#include <algorithm>
#include <vector>

#include "runtime/Code.h"
#include "runtime/RuntimeError.h"
#include "runtime/TreeOperators.h"

namespace
{

// Ids named by var statements met so far in the walk (there is no block scope).
std::vector<int> DeclaredLocals;

bool IsDeclaredLocal(int id)
{
    return std::find(DeclaredLocals.begin(), DeclaredLocals.end(), id) != DeclaredLocals.end();
}

void Visit(CCode* code, CodeNode& node)
{
    // Children come first, so in 1 + 2 * 3 the product is already a constant when the sum is
    // visited.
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
        // Only names whose var statement was visited earlier match; uses before it keep their
        // unspecified instance.
        if (instance.IsRealConstant(INSTANCE_UNSPECIFIED) && IsDeclaredLocal(node.op))
            instance.value.real = INSTANCE_LOCAL;
        // A node with more than one child stays NODE_VARIABLE, even when its instance is constant.
        if (instance.IsConstant() && node.Count() == 1)
        {
            if (VMValue_Kind(&instance.value) != VALUE_REAL)
            {
                ReportCompileError(code, instance.position, "Left hand side must be a real value.");
                return;
            }
            node.kind = NODE_FIXED_VARIABLE;
            node.instance = TreeOperators_RoundToInt32(instance.value.real);
        }
        break;
    }
    case NODE_UNARY:
    {
        CodeNode& operand = node.Child(0);
        if (!operand.IsConstant()) break;
        VMValue value = operand.value;
        // The value leaves the operand before the children are cleared, so only one node holds it.
        operand.value = VMValue{};
        // Copied now because clearing the children destroys the operand.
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
        if (!left.IsConstant() || !right.IsConstant()) break;
        VMValue value = left.value;
        left.value = VMValue{};
        bool folded = Code_BinaryOperator(code, right.position, node.op, &value, &right.value);
        node.children.clear();
        node.kind = NODE_CONSTANT;
        node.value = value;
        if (!folded) return;
        break;
    }
    case NODE_CASE:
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
    // The return value is read from this flag, so an earlier error must not linger.
    CodeErrorFlag = false;
    Visit(code, root);
    return !CodeErrorFlag;
}

void Code_Phase4_Shutdown() {}
