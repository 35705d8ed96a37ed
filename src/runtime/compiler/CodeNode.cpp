/*
 * Builds, moves, copies and releases syntax tree nodes, each owning its value payload and its
 * vector of children. Releases go through CodeNode_FreeTree, which the destructor, move
 * assignment, deep copy and setters call before old content is lost. Moves hand the payload over
 * and reset the source, so that one node alone frees it.
 */
#include "runtime/compiler/CodeNode.h"

#include <utility>

CodeNode::CodeNode(CodeNode&& other) noexcept
    : kind(other.kind), op(other.op), instance(other.instance), value(other.value), position(other.position),
      children(std::move(other.children))
{
    // The source's destructor still runs and frees its value; without this reset both nodes would
    // free the same payload.
    other.value = VMValue{};
    other.children.clear();
}

CodeNode& CodeNode::operator=(CodeNode&& other) noexcept
{
    if (this != &other)
    {
        // The old content goes before other is read, so other must not lie inside this node's own
        // tree.
        CodeNode_FreeTree(this, false);
        kind = other.kind;
        op = other.op;
        instance = other.instance;
        value = other.value;
        position = other.position;
        children = std::move(other.children);
        other.value = VMValue{};
        other.children.clear();
    }
    return *this;
}

CodeNode::~CodeNode()
{
    CodeNode_FreeTree(this, false);
}

CodeNode& CodeNode::AddChild(int childKind, int childPosition)
{
    return children.emplace_back(childKind, childPosition);
}

bool CodeNode::IsRealConstant(double v) const
{
    return kind == NODE_CONSTANT && (value.kind & VALUE_KIND_MASK) == VALUE_REAL && value.real == v;
}

void CodeNode_FreeTree(CodeNode* node, bool deleteNode)
{
    VMValue_Free(&node->value);
    // A rejected tree may be arbitrarily deep: take it apart with a work list, not recursion.
    if (!node->children.empty())
    {
        std::vector<CodeNode> work = std::move(node->children);
        node->children.clear();
        while (!work.empty())
        {
            // Each popped node gives its children to the list before it dies, so its destructor
            // finds none and calls never nest by tree depth.
            CodeNode last = std::move(work.back());
            work.pop_back();
            for (CodeNode& child : last.children)
                work.push_back(std::move(child));
            last.children.clear();
        }
    }
    if (deleteNode) delete node;
}

void CodeNode_Init(CodeNode* node, int position)
{
    CodeNode_FreeTree(node, false);
    node->kind = NODE_EMPTY;
    node->position = position;
}

void CodeNode_DeepCopy(CodeNode& dest, const CodeNode& src)
{
    // dest is emptied before src is read, so the two trees must not overlap. The copy recurses
    // once per tree level.
    CodeNode_FreeTree(&dest, false);
    dest.kind = src.kind;
    dest.op = src.op;
    dest.instance = src.instance;
    dest.position = src.position;
    VMValue_Copy(&dest.value, &src.value);
    dest.children.resize(src.children.size());
    for (size_t i = 0; i < src.children.size(); i++)
        CodeNode_DeepCopy(dest.children[i], src.children[i]);
}

void CodeNode_SetConstant(CodeNode& node, const VMValue& value)
{
    // Copied before the release, since value may belong to this node or to one of its children.
    VMValue copy{};
    VMValue_Copy(&copy, &value);
    CodeNode_FreeTree(&node, false);
    node.kind = NODE_CONSTANT;
    node.value = copy;
}

void CodeNode_SetReal(CodeNode& node, double value)
{
    CodeNode_FreeTree(&node, false);
    node.kind = NODE_CONSTANT;
    node.value.kind = VALUE_REAL;
    node.value.real = value;
}

// A lone node has height 1. The tree of x = 1 has height 3: assignment, variable, and the
// variable's instance constant.
int CodeNode_Height(const CodeNode& node)
{
    std::vector<std::pair<const CodeNode*, int>> work;
    work.emplace_back(&node, 1);
    int height = 0;
    while (!work.empty())
    {
        auto [n, depth] = work.back();
        work.pop_back();
        if (depth > height) height = depth;
        for (const CodeNode& child : n->children)
            work.emplace_back(&child, depth + 1);
    }
    return height;
}
