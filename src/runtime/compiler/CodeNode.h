// The syntax tree of compiled script text: built by the parser, folded by the post-pass, walked
// by the tree interpreter and translated by the code generator.
#pragma once

#include <vector>

#include "runtime/Selector.h"
#include "runtime/Value.h"

enum CodeNodeKind
{
    NODE_EMPTY_PROGRAM = -2, // root only
    NODE_EMPTY = -1,         // a ";" where a statement starts
    NODE_CONSTANT = 5,       // value
    NODE_CALL = 6,           // op = function index; children = arguments (0 to 16)
    NODE_VARIABLE = 7,       // op = variable id; child 0 instance expression, 1 and 2 indices
    NODE_FIXED_VARIABLE = 8, // op = variable id, instance = selector; child 0 kept
    NODE_IF = 13,            // condition, then, [else]
    NODE_WHILE = 16,         // condition, body
    NODE_DO = 17,            // body, condition
    NODE_FOR = 18,           // initial statement, condition, step statement, body
    NODE_REPEAT = 20,        // count, body
    NODE_EXIT = 21,
    NODE_BREAK = 22,
    NODE_CONTINUE = 23,
    NODE_WITH = 24,   // target, body
    NODE_RETURN = 25, // value
    NODE_SWITCH = 26, // value, then body statements with case/default labels among them
    NODE_CASE = 27,   // label expression
    NODE_DEFAULT = 28,
    NODE_VAR = 29,           // one constant child per name, its op the variable id
    NODE_GLOBALVAR = 30,     // as NODE_VAR
    NODE_CONSTANT_CASE = 31, // case whose label folded to a constant
    NODE_ASSIGN = 101,       // op = assignment token; child 0 target, child 1 value
    NODE_BLOCK = 1000,       // statements
    NODE_UNARY = 1010,       // op = 203, 210, 211 or 220; operand
    NODE_BINARY = 1011,      // op = operator token; left, right
};

// A node owns its value and its children; nodes move but do not copy (use CodeNode_DeepCopy).
struct CodeNode
{
    int kind = 0;
    int op = 0;
    int instance = 0;
    VMValue value{}; // zero-filled: the real 0
    int position = 0;
    std::vector<CodeNode> children;

    CodeNode() = default;
    CodeNode(int nodeKind, int nodePosition) : kind(nodeKind), position(nodePosition) {}
    CodeNode(const CodeNode&) = delete;
    CodeNode& operator=(const CodeNode&) = delete;
    CodeNode(CodeNode&& other) noexcept;
    CodeNode& operator=(CodeNode&& other) noexcept;
    ~CodeNode();

    int Count() const { return (int)children.size(); }
    CodeNode& Child(int i) { return children[i]; }
    const CodeNode& Child(int i) const { return children[i]; }
    // Appends a child; references to earlier children stay valid only until the next append.
    CodeNode& AddChild(int childKind, int childPosition);
    bool IsConstant() const { return kind == NODE_CONSTANT; }
    bool IsRealConstant(double v) const;
};

// Releases the node's children (and their values), then makes it an empty statement at position.
void CodeNode_Init(CodeNode* node, int position);
// Frees the values and children of the tree; deletes the node itself when deleteNode.
void CodeNode_FreeTree(CodeNode* node, bool deleteNode);
// Copies op, instance, kind, position, value (strings duplicated) and every child.
void CodeNode_DeepCopy(CodeNode& dest, const CodeNode& src);
// Makes the node a constant holding a copy of value (children dropped).
void CodeNode_SetConstant(CodeNode& node, const VMValue& value);
void CodeNode_SetReal(CodeNode& node, double value);
// Length of the longest root-to-leaf path, counted without recursion.
int CodeNode_Height(const CodeNode& node);
