// Phase 3: recursive descent over the symbol list. Every routine takes the index of the current
// symbol and the node to fill, and returns the index of the first symbol it did not consume;
// once an error is recorded every routine returns at once.
#include "runtime/Limits.h"
#include "runtime/compiler/Parser.h"

#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/RuntimeError.h"

namespace
{

// Fills the caller's nodes in place while an index moves through the symbols, which are only read.
// Errors travel through CodeErrorFlag and not through the returned index, so callers test Failed()
// before they trust a result or go on.
class Parser
{
  public:
    Parser(CCode* code, const CodeSymbolList& symbols) : m_code(code), m_symbols(symbols) {}

    int Program(CodeNode& root);
    int Expression(int i, CodeNode& node);

  private:
    const CodeSymbol& Sym(int i) const
    {
        // The symbol list always ends with the end symbol; never read past it.
        return m_symbols[i < m_symbols.Count() ? i : m_symbols.Count() - 1];
    }
    int Kind(int i) const { return Sym(i).kind; }
    int Fail(int i, const char* message)
    {
        // The index comes back unchanged, so a loop that ignored the error would see the same
        // symbol again; this is why loops test Failed().
        ReportCompileError(m_code, Sym(i).position, message);
        return i;
    }
    bool Failed() const { return CodeErrorFlag; }

    // Counts recursion so that pathological nesting is a compile error, not a host stack overflow.
    struct Nest
    {
        // Bound to a scope, so the depth drops again on every return path, including failures.
        // Statement and Primary are the places that count, and each recursive cycle of the grammar
        // passes through one of them.
        Parser& p;
        bool tooDeep;
        Nest(Parser& parser) : p(parser), tooDeep(++parser.m_depth > PARSER_MAX_NESTING) {}
        ~Nest() { p.m_depth--; }
    };

    int Statement(int i, CodeNode& node);
    int Block(int i, CodeNode& node);
    int If(int i, CodeNode& node);
    int While(int i, CodeNode& node);
    int Do(int i, CodeNode& node);
    int For(int i, CodeNode& node);
    int Repeat(int i, CodeNode& node);
    int With(int i, CodeNode& node);
    int Return(int i, CodeNode& node);
    int Switch(int i, CodeNode& node);
    int Case(int i, CodeNode& node);
    int Default(int i, CodeNode& node);
    int Declaration(int i, CodeNode& node);
    int Assignment(int i, CodeNode& node);
    int Binary(int i, CodeNode& node, int level);
    int Postfix(int i, CodeNode& node);
    int Primary(int i, CodeNode& node);
    int Call(int i, CodeNode& node);
    int Variable(int i, CodeNode& node);

    CCode* m_code;
    const CodeSymbolList& m_symbols;
    int m_depth = 0;
};

// The binary operator levels, loosest first.
bool IsOperatorOfLevel(int kind, int level)
{
    switch (level)
    {
    case 0:
        return kind == TOKEN_AND || kind == TOKEN_OR || kind == TOKEN_XOR;
    case 1:
        // Inside an expression a single "=" compares, so it sits with the comparisons. The node
        // keeps TOKEN_ASSIGN as its op and is not changed to TOKEN_EQUAL here. The range test
        // needs the kinds from TOKEN_LESS to TOKEN_GREATER to stay consecutive.
        return kind == TOKEN_ASSIGN || (kind >= TOKEN_LESS && kind <= TOKEN_GREATER);
    case 2:
        return kind == TOKEN_BIT_OR || kind == TOKEN_BIT_AND || kind == TOKEN_BIT_XOR;
    case 3:
        return kind == TOKEN_SHIFT_LEFT || kind == TOKEN_SHIFT_RIGHT;
    case 4:
        return kind == TOKEN_PLUS || kind == TOKEN_MINUS;
    case 5:
        return kind == TOKEN_TIMES || kind == TOKEN_DIVIDE || kind == TOKEN_DIV || kind == TOKEN_MOD;
    }
    return false;
}
// Must equal the highest case above: Binary stops descending here and reads operands with Postfix.
constexpr int TIGHTEST_BINARY_LEVEL = 5;

bool IsAssignmentOperator(int kind)
{
    // Two ranges, because brackets, separators and other punctuation have the kinds between
    // TOKEN_ASSIGN_DIVIDE and TOKEN_ASSIGN_OR.
    return (kind >= TOKEN_ASSIGN && kind <= TOKEN_ASSIGN_DIVIDE) ||
           (kind >= TOKEN_ASSIGN_OR && kind <= TOKEN_ASSIGN_XOR);
}

// program -> END | block [';'...] END | { statement } END
int Parser::Program(CodeNode& root)
{
    if (m_symbols.Count() == 0 || Kind(0) == TOKEN_END)
    {
        root.kind = NODE_EMPTY_PROGRAM;
        return 0;
    }
    // Text that opens with a brace must be one single block: "{a=1} b=2" fails at b. Without the
    // brace, statements are read up to the end and the root serves as their block.
    if (Kind(0) == TOKEN_BEGIN)
    {
        int i = Statement(0, root);
        if (!Failed() && Kind(i) != TOKEN_END) return Fail(i, "Program ends before end of the code.");
        return i;
    }
    root.kind = NODE_BLOCK;
    root.position = Sym(0).position;
    int i = 0;
    while (!Failed() && Kind(i) != TOKEN_END)
    {
        // The reference stays good during the call, because Statement appends to the statement's
        // own children and not to root's.
        CodeNode& statement = root.AddChild(NODE_EMPTY, Sym(i).position);
        i = Statement(i, statement);
    }
    return i;
}

// statement -> call | block | if | while | do | for | repeat | exit | break | continue | with
//            | return | switch | case | default | var | globalvar | ';' | assignment ; then ';'...
int Parser::Statement(int i, CodeNode& node)
{
    Nest nest(*this);
    if (nest.tooDeep) return Fail(i, "Code nesting is too deep.");
    node.position = Sym(i).position;
    switch (Kind(i))
    {
    case SYMBOL_CALL:
        i = Call(i, node);
        break;
    case TOKEN_BEGIN:
        i = Block(i, node);
        break;
    case TOKEN_IF:
        i = If(i, node);
        break;
    case TOKEN_WHILE:
        i = While(i, node);
        break;
    case TOKEN_DO:
        i = Do(i, node);
        break;
    case TOKEN_FOR:
        i = For(i, node);
        break;
    case TOKEN_REPEAT:
        i = Repeat(i, node);
        break;
    case TOKEN_EXIT:
    case TOKEN_BREAK:
    case TOKEN_CONTINUE:
        // Works because NODE_EXIT, NODE_BREAK and NODE_CONTINUE have the same numbers as their
        // tokens.
        node.kind = Kind(i);
        i++;
        break;
    case TOKEN_WITH:
        i = With(i, node);
        break;
    case TOKEN_RETURN:
        i = Return(i, node);
        break;
    case TOKEN_SWITCH:
        i = Switch(i, node);
        break;
    case TOKEN_CASE:
        i = Case(i, node);
        break;
    case TOKEN_DEFAULT:
        i = Default(i, node);
        break;
    case TOKEN_VAR:
    case TOKEN_GLOBALVAR:
        i = Declaration(i, node);
        break;
    case TOKEN_SEMICOLON:
        // The semicolon is not consumed here but by the loop at the end, so the index still
        // advances.
        node.kind = NODE_EMPTY;
        break;
    case TOKEN_END:
        return Fail(i, "Unexpected end of code reached.");
    default:
        i = Assignment(i, node);
        break;
    }
    if (Failed()) return i;
    // Semicolons are taken when present but not required, so "a=1 b=2" is two statements. Eating
    // them here also lets If find "else" after "b=1;" in "if (a) b=1; else c=2".
    while (Kind(i) == TOKEN_SEMICOLON)
        i++;
    return i;
}

// block -> '{' { statement } '}'
int Parser::Block(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_BLOCK;
    // The index has already moved, so the node's position is that of the symbol after the brace.
    // The keyword statements below do the same with the symbol after their keyword.
    node.position = Sym(i).position;
    while (Kind(i) != TOKEN_ENDBLOCK)
    {
        // Without this test a missing brace would surface as a general error from Statement
        // instead of naming the brace.
        if (Kind(i) == TOKEN_END) return Fail(i, "Symbol  } expected.");
        CodeNode& statement = node.AddChild(NODE_EMPTY, Sym(i).position);
        i = Statement(i, statement);
        if (Failed()) return i;
    }
    return i + 1;
}

// if -> IF expression [THEN] statement [ELSE statement]
int Parser::If(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_IF;
    node.position = Sym(i).position;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) == TOKEN_THEN) i++;
    i = Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    // The innermost if sees "else" first, so in "if (a) if (b) x=1 else x=2" it belongs to the
    // test of b. Without an else the node has two children, with one it has three.
    if (Kind(i) == TOKEN_ELSE)
    {
        i++;
        i = Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    }
    return i;
}

// while -> WHILE expression [DO] statement
int Parser::While(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_WHILE;
    node.position = Sym(i).position;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) == TOKEN_DO) i++;
    return Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// do -> DO statement UNTIL expression
int Parser::Do(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_DO;
    node.position = Sym(i).position;
    i = Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    // Semicolons after the body are already consumed by Statement, so "until" must be the current
    // symbol.
    if (Kind(i) != TOKEN_UNTIL) return Fail(i, "Keyword until expected.");
    i++;
    return Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// for -> FOR '(' statement [';'] expression [';'] statement ')' statement
int Parser::For(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_FOR;
    node.position = Sym(i).position;
    if (Kind(i) != TOKEN_OPEN) return Fail(i, "Symbol ( expected.");
    i++;
    // The initial statement eats its own semicolon. In "for (i=0; i<3; i+=1) x=i" the children
    // become i=0, i<3, i+=1 and x=i, in that order.
    i = Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) == TOKEN_SEMICOLON) i++;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) == TOKEN_SEMICOLON) i++;
    i = Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) != TOKEN_CLOSE) return Fail(i, "Symbol ) expected.");
    i++;
    return Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// repeat -> REPEAT expression statement
int Parser::Repeat(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_REPEAT;
    node.position = Sym(i).position;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    return Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// with -> WITH expression [DO] statement
int Parser::With(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_WITH;
    node.position = Sym(i).position;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) == TOKEN_DO) i++;
    return Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// return -> RETURN expression
int Parser::Return(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_RETURN;
    node.position = Sym(i).position;
    return Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// switch -> SWITCH expression '{' { statement } '}'
int Parser::Switch(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_SWITCH;
    node.position = Sym(i).position;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    if (Kind(i) != TOKEN_BEGIN) return Fail(i, "Symbol {  expected.");
    i++;
    while (Kind(i) != TOKEN_ENDBLOCK)
    {
        if (Kind(i) == TOKEN_END) return Fail(i, "Symbol  } expected.");
        // Labels are ordinary statements here, siblings of the code they lead to. "switch (a) {
        // case 1: b=2; break; }" gives four children: a, the case, the assignment and the break.
        i = Statement(i, node.AddChild(NODE_EMPTY, Sym(i).position));
        if (Failed()) return i;
    }
    return i + 1;
}

// case -> CASE expression ':'
int Parser::Case(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_CASE;
    node.position = Sym(i).position;
    i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
    if (Failed()) return i;
    // A colon belongs to no operator level, so the label expression stops in front of it.
    if (Kind(i) != TOKEN_COLON) return Fail(i, "Symbol : expected.");
    return i + 1;
}

// default -> DEFAULT ':'
int Parser::Default(int i, CodeNode& node)
{
    i++;
    node.kind = NODE_DEFAULT;
    node.position = Sym(i).position;
    if (Kind(i) != TOKEN_COLON) return Fail(i, "Symbol : expected.");
    return i + 1;
}

// declaration -> (VAR | GLOBALVAR) { variable [','] }
int Parser::Declaration(int i, CodeNode& node)
{
    node.kind = Kind(i) == TOKEN_VAR ? NODE_VAR : NODE_GLOBALVAR;
    i++;
    node.position = Sym(i).position;
    // Ends at the first symbol that is not a variable, and commas may be left out: "var a, b" and
    // "var a b" both give two children. A name that resolved to a constant also ends the list.
    while (Kind(i) == SYMBOL_VARIABLE)
    {
        // Ids below 100000 are the built-in variables, so only higher ids can be declared.
        if (Sym(i).index < 100000) return Fail(i, "Cannot redeclare a builtin variable.");
        CodeNode& name = node.AddChild(NODE_CONSTANT, Sym(i).position);
        name.op = Sym(i).index;
        i++;
        if (Kind(i) == TOKEN_COMMA) i++;
    }
    return i;
}

// assignment -> postfix ('=' | '+=' | '-=' | '*=' | '/=' | '|=' | '&=' | '^=') expression
int Parser::Assignment(int i, CodeNode& node)
{
    node.kind = NODE_ASSIGN;
    CodeNode& target = node.AddChild(NODE_EMPTY, Sym(i).position);
    int start = i;
    // The target is read with Postfix, as Expression would take the "=" for a comparison. For "x =
    // y = 3" the target is x, and the value is the comparison of y with 3.
    i = Postfix(i, target);
    if (Failed()) return i;
    // The node is fetched again by index; the target reference must not be used once the second
    // child is appended below. The error points at the start of the target, not at the symbol
    // after it.
    if (node.Child(0).kind != NODE_VARIABLE) return Fail(start, "Variable name expected.");
    if (!IsAssignmentOperator(Kind(i))) return Fail(i, "Assignment operator expected.");
    node.op = Kind(i);
    i++;
    return Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
}

// expression -> binary(level 0)
int Parser::Expression(int i, CodeNode& node)
{
    return Binary(i, node, 0);
}

// binary(n) -> binary(n+1) { operator(n) binary(n+1) }, left-associative;
// levels: and or xor | comparisons | '|' '&' '^' | '<<' '>>' | '+' '-' | '*' '/' div mod
int Parser::Binary(int i, CodeNode& node, int level)
{
    int position = Sym(i).position;
    i = level == TIGHTEST_BINARY_LEVEL ? Postfix(i, node) : Binary(i, node, level + 1);
    while (!Failed() && IsOperatorOfLevel(Kind(i), level))
    {
        CodeNode combined(NODE_BINARY, position);
        combined.op = Kind(i);
        combined.children.reserve(2);
        // What was read so far becomes the left operand, which makes chains lean left. For "10 - 4
        // - 3" the first round stores 10 - 4 in node, and the second wraps that as the left side
        // of - 3, giving 3.
        combined.children.push_back(std::move(node));
        CodeNode& right = combined.AddChild(NODE_EMPTY, Sym(i + 1).position);
        i = level == TIGHTEST_BINARY_LEVEL ? Postfix(i + 1, right) : Binary(i + 1, right, level + 1);
        // The tree is built in a local and moved in last, because node cannot be placed among its
        // own children. If the right side failed, the loop test ends the chain.
        node = std::move(combined);
    }
    return i;
}

// postfix -> primary { '.' variable }
int Parser::Postfix(int i, CodeNode& node)
{
    i = Primary(i, node);
    while (!Failed() && Kind(i) == TOKEN_DOT)
    {
        i++;
        if (Kind(i) != SYMBOL_VARIABLE) return Fail(i, "Variable name expected.");
        CodeNode member(NODE_EMPTY, Sym(i).position);
        i = Variable(i, member);
        if (Failed()) return i;
        // The expression so far becomes the instance of the member; the member keeps the
        // position of the whole expression's first symbol.
        member.position = node.position;
        // Replaces the placeholder instance that Variable put in child 0. After "a.b.c" the node
        // is c, with b as its child 0 and a as the child 0 of b. Indices of the member stay in
        // children 1 and 2.
        member.children[0] = std::move(node);
        node = std::move(member);
    }
    return i;
}

// primary -> constant | call | variable | '(' expression ')' | ('!' | '+' | '-' | '~') postfix
int Parser::Primary(int i, CodeNode& node)
{
    Nest nest(*this);
    if (nest.tooDeep) return Fail(i, "Code nesting is too deep.");
    const CodeSymbol& symbol = Sym(i);
    node.position = symbol.position;
    switch (symbol.kind)
    {
    case SYMBOL_CONSTANT:
        node.kind = NODE_CONSTANT;
        // The symbol list frees its values after the parse, so the node needs a copy of its own.
        VMValue_Copy(&node.value, &symbol.value);
        return i + 1;
    case SYMBOL_CALL:
        return Call(i, node);
    case SYMBOL_VARIABLE:
        return Variable(i, node);
    case TOKEN_OPEN:
        // Parentheses leave no node of their own: the inner expression fills the same node, and
        // only the shape of the tree keeps the grouping.
        i = Expression(i + 1, node);
        if (Failed()) return i;
        if (Kind(i) != TOKEN_CLOSE) return Fail(i, "Symbol ) expected.");
        return i + 1;
    case TOKEN_NOT:
    case TOKEN_PLUS:
    case TOKEN_MINUS:
    case TOKEN_BIT_NOT:
        node.kind = NODE_UNARY;
        node.op = symbol.kind;
        // The operand is a Postfix, so the sign applies after member access, "-a.b" being -(a.b),
        // and before a binary operator, "-a + b" being (-a) + b. Repeated signs such as "!!a" nest
        // through Primary and count toward the depth.
        return Postfix(i + 1, node.AddChild(NODE_EMPTY, Sym(i + 1).position));
    }
    return Fail(i, "Unexpected symbol in expression.");
}

// call -> function '(' [ expression { ',' expression } [','] ] ')'
int Parser::Call(int i, CodeNode& node)
{
    if (Kind(i) != SYMBOL_CALL) return Fail(i, "Function name expected.");
    node.kind = NODE_CALL;
    node.op = Sym(i).index;
    node.position = Sym(i).position;
    i++;
    if (Kind(i) != TOKEN_OPEN) return Fail(i, "Symbol ( expected.");
    i++;
    // A comma is stepped over before the closing test, so "f(a,)" is a call with one argument,
    // while "f(,)" fails because an expression must come before each comma.
    while (Kind(i) != TOKEN_CLOSE)
    {
        i = Expression(i, node.AddChild(NODE_EMPTY, Sym(i).position));
        if (Failed()) return i;
        if (Kind(i) == TOKEN_COMMA)
            i++;
        else if (Kind(i) == TOKEN_END)
            return Fail(i, "Symbol ) expected.");
        else if (Kind(i) != TOKEN_CLOSE)
            return Fail(i, "Symbol , or ) expected.");
    }
    // A negative count means the function takes a varying number of arguments, bounded only by
    // MAX_CALL_ARGUMENTS. The check runs once the list is complete, so a syntax error inside it is
    // reported first.
    int expected = BuiltinFunction_ArgCount(node.op);
    if (node.Count() > MAX_CALL_ARGUMENTS || (expected >= 0 && node.Count() != expected))
        return Fail(i, "Wrong number of arguments to function or script.");
    return i + 1;
}

// variable -> name [ '[' [ expression { ',' expression } ] ']' ]
int Parser::Variable(int i, CodeNode& node)
{
    if (Kind(i) != SYMBOL_VARIABLE) return Fail(i, "Variable name expected.");
    node.kind = NODE_VARIABLE;
    node.op = Sym(i).index;
    node.position = Sym(i).position;
    // Child 0 is present even when no instance is written, so indices start at child 1 and Postfix
    // can overwrite this slot.
    CodeNode_SetReal(node.AddChild(NODE_CONSTANT, Sym(i).position), SELECTOR_UNSPECIFIED);
    i++;
    if (Kind(i) != TOKEN_OPEN_INDEX) return i;
    i++;
    int indices = 0;
    // "a[]" skips the loop and gives the same node as plain "a".
    while (Kind(i) != TOKEN_CLOSE_INDEX)
    {
        // Parsed into a local so that a third index can be read and dropped. "a[1,2,3]" keeps two
        // indices, counts 3, and fails after the closing bracket.
        CodeNode index(NODE_EMPTY, Sym(i).position);
        i = Expression(i, index);
        if (Failed()) return i;
        indices++;
        if (indices <= 2) node.children.push_back(std::move(index));
        if (Kind(i) == TOKEN_COMMA)
            i++;
        else if (Kind(i) == TOKEN_END)
            return Fail(i, "Symbol ] expected.");
        else if (Kind(i) != TOKEN_CLOSE_INDEX)
            return Fail(i, "Symbol , or ] expected.");
    }
    i++;
    if (indices > 2) return Fail(i, "Only 1- and 2-dimensional arrays are supported.");
    return i;
}

// The depth count does not catch this case: "1+1+1+..." and "a.b.c..." are built by loops, without
// deeper recursion, yet each step adds a tree level. Code that recurses over the tree, such as
// CodeNode_DeepCopy, needs the height bounded too.
bool CheckHeight(CCode* code, const CodeNode& root)
{
    if (CodeNode_Height(root) <= PARSER_MAX_TREE_HEIGHT) return true;
    ReportCompileError(code, root.position, "Code nesting is too deep.");
    return false;
}

} // namespace

bool Code_Phase3_Program(CCode* code, const CodeSymbolList& symbols, CodeNode& root)
{
    // A flag left set by an earlier error would make the parser stop at its first test.
    CodeErrorFlag = false;
    Parser parser(code, symbols);
    parser.Program(root);
    // On failure root may be partly filled; the caller still owns it and has to discard it.
    return !CodeErrorFlag && CheckHeight(code, root);
}

bool Code_Phase3_Expression(CCode* code, const CodeSymbolList& symbols, CodeNode& root)
{
    CodeErrorFlag = false;
    // An empty expression counts as the real 0 and not as an error, unlike empty parentheses
    // inside one. The test also keeps Sym from being used on an empty list.
    if (symbols.Count() == 0 || symbols[0].kind == TOKEN_END)
    {
        CodeNode_SetReal(root, 0.0);
        return true;
    }
    Parser parser(code, symbols);
    parser.Expression(0, root);
    return !CodeErrorFlag && CheckHeight(code, root);
}
