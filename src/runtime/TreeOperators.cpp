/*
 * Applies one unary or binary operator to script values, writing the result over the left or only
 * operand. A binary operator takes one of three paths, tried in this order: a comparison of two
 * values of the same kind, a string form of + or *, or arithmetic on two reals. Comparisons and
 * logical operators give 1.0 or 0.0. Failures go through Fail before anything is stored, so the
 * operands keep their values. A string result is built in a new block before the old value is
 * freed.
 */
#include "runtime/TreeOperators.h"

#include <cmath>
#include <cstring>

#include "base/StringUtil.h"
#include "runtime/Code.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/RuntimeError.h"

namespace
{

bool IsReal(const VMValue* v)
{
    return VMValue_Kind(v) == VALUE_REAL;
}
bool IsString(const VMValue* v)
{
    return VMValue_Kind(v) == VALUE_STRING;
}
// Reads a null str as the empty text, so the strlen, strcmp and memcpy calls below never get a
// null pointer.
const char* TextOf(const VMValue* v)
{
    return v->str != nullptr ? v->str : "";
}

void SetReal(VMValue* v, double real)
{
    VMValue_Free(v);
    VMValue_SetReal(v, real);
}

// Takes over text (a tracked block) as the value's string.
void SetOwnedString(VMValue* v, char* text)
{
    // The old value is freed only here, so text must already be complete: Concatenate still reads
    // left's old string while filling the new block.
    VMValue_Free(v);
    v->kind = VALUE_STRING;
    v->str = text;
}

bool Fail(CCode* code, int position, const char* message)
{
    ReportCompileError(code, position, message);
    return false;
}

// -1, 0 or 1 for two values of the same kind.
int Compare(const VMValue* a, const VMValue* b)
{
    // Only the kind of a selects the payload, so both kinds must already match;
    // Code_BinaryOperator checks that first.
    switch (VMValue_Kind(a))
    {
    case VALUE_REAL:
    {
        // By the sign of the difference, so a NaN is neither less, equal nor greater.
        double d = a->real - b->real;
        // There is no tolerance: 0.1 + 0.2 against 0.3 leaves a difference of about 5.6e-17 and
        // yields 1.
        return d < 0 ? -1 : d > 0 ? 1 : d == 0 ? 0 : 2;
    }
    case VALUE_STRING:
    {
        int c = strcmp(TextOf(a), TextOf(b)); // strcmp compares as unsigned char
        // strcmp promises only a sign, while ComparisonHolds tests for exactly -1, 0 and 1.
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case VALUE_INT64:
        return a->v64 < b->v64 ? -1 : a->v64 > b->v64 ? 1 : 0;
    case VALUE_INT32:
        return a->v32 < b->v32 ? -1 : a->v32 > b->v32 ? 1 : 0;
    default:
        // Arrays, pointers and the rest: equal when they are the same payload.
        return a->v64 == b->v64 ? 0 : 2;
    }
}

// Outcome 2 (unordered) makes every comparison but != false.
bool ComparisonHolds(int op, int c)
{
    switch (op)
    {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL:
        return c == 0;
    case TOKEN_NOT_EQUAL:
        return c != 0;
    case TOKEN_LESS:
        return c == -1;
    case TOKEN_LESS_EQUAL:
        return c == -1 || c == 0;
    case TOKEN_GREATER_EQUAL:
        return c == 1 || c == 0;
    case TOKEN_GREATER:
        return c == 1;
    }
    return false;
}

bool IsComparison(int op)
{
    // Relies on the other comparison tokens lying between TOKEN_LESS and TOKEN_GREATER. A token
    // added in that range without a case in ComparisonHolds would quietly evaluate to false.
    return op == TOKEN_ASSIGN || (op >= TOKEN_LESS && op <= TOKEN_GREATER);
}

// Also serves as the list of known non-comparison operators: null makes Code_BinaryOperator reject
// op. A new operator therefore needs an entry here as well as a case in the final switch there.
const char* TypeErrorOf(int op)
{
    switch (op)
    {
    case TOKEN_AND:
        return "Wrong type of arguments for &&.";
    case TOKEN_OR:
        return "Wrong type of arguments for ||.";
    case TOKEN_XOR:
        return "Wrong type of arguments for ^^.";
    case TOKEN_PLUS:
        return "Wrong type of arguments to +.";
    case TOKEN_MINUS:
        return "Wrong type of arguments to -.";
    case TOKEN_TIMES:
        return "Wrong type of arguments to *.";
    case TOKEN_DIVIDE:
        return "Wrong type of arguments to /.";
    case TOKEN_DIV:
        return "Wrong type of arguments to div.";
    case TOKEN_MOD:
        return "Wrong type of arguments to mod.";
    case TOKEN_BIT_OR:
        return "Wrong type of arguments for |.";
    case TOKEN_BIT_AND:
        return "Wrong type of arguments for &.";
    case TOKEN_BIT_XOR:
        return "Wrong type of arguments for ^.";
    case TOKEN_SHIFT_LEFT:
        return "Wrong type of arguments for <<.";
    case TOKEN_SHIFT_RIGHT:
        return "Wrong type of arguments for >>.";
    }
    return nullptr;
}

bool Concatenate(VMValue* left, const VMValue* right)
{
    size_t a = strlen(TextOf(left));
    size_t b = strlen(TextOf(right));
    char* text = (char*)MEM_ALLOC(a + b + 1);
    memcpy(text, TextOf(left), a);
    // The extra byte copies right's terminator: "ab" + "cde" takes 2 + 3 + 1 = 6 bytes.
    memcpy(text + a, TextOf(right), b + 1);
    SetOwnedString(left, text);
    return true;
}

bool Repeat(CCode* code, int position, VMValue* left, const VMValue* right)
{
    // In the default rounding mode ties go to the even integer, so 2.5 repeats twice and 3.5 four
    // times.
    double rounded = std::nearbyint(left->real);
    size_t length = strlen(TextOf(right));
    // The range is checked before the cast because converting an out-of-range double to size_t is
    // undefined. Negative counts and NaN fail the first test and give 0.
    size_t count = rounded > 0
                       ? (rounded < (double)TREE_MAX_REPEATED_TEXT ? (size_t)rounded : TREE_MAX_REPEATED_TEXT)
                       : 0;
    // Dividing the limit avoids overflow in length * count; testing length first avoids dividing
    // by zero.
    if (length != 0 && count > TREE_MAX_REPEATED_TEXT / length)
        return Fail(code, position, "String too long.");
    char* text = (char*)MEM_ALLOC(length * count + 1);
    String_FillRepeated(text, TextOf(right), length, count);
    SetOwnedString(left, text);
    return true;
}

} // namespace

bool Code_UnaryOperator(CCode* code, int position, int op, VMValue* value)
{
    if (!IsReal(value)) return Fail(code, position, "Wrong type of arguments to unary operator.");
    switch (op)
    {
    case TOKEN_NOT:
        // Values below 0.5 count as false: 0.4 becomes 1 and 0.5 becomes 0.
        value->real = value->real < 0.5 ? 1.0 : 0.0;
        return true;
    case TOKEN_PLUS:
        return true;
    case TOKEN_MINUS:
        value->real = -value->real;
        return true;
    case TOKEN_BIT_NOT:
        value->real = ~Real_RoundInt32(value->real);
        return true;
    }
    return Fail(code, position, "Internal error: unknown unary operator.");
}

bool Code_BinaryOperator(CCode* code, int position, int op, VMValue* left, const VMValue* right)
{
    if (IsComparison(op))
    {
        if (VMValue_Kind(left) != VMValue_Kind(right))
            return Fail(code, position, "Cannot compare arguments.");
        // Compare finishes before SetReal frees left, whose string it may be reading.
        SetReal(left, ComparisonHolds(op, Compare(left, right)) ? 1.0 : 0.0);
        return true;
    }

    const char* typeError = TypeErrorOf(op);
    if (typeError == nullptr) return Fail(code, position, "Internal error: unknown binary operator.");
    if (op == TOKEN_PLUS && IsString(left) && IsString(right)) return Concatenate(left, right);
    // Only a real on the left repeats: 3 * "ab" gives "ababab", while "ab" * 3 fails the check
    // below.
    if (op == TOKEN_TIMES && IsReal(left) && IsString(right)) return Repeat(code, position, left, right);
    if (!IsReal(left) || !IsReal(right)) return Fail(code, position, typeError);

    double a = left->real;
    double b = right->real;
    switch (op)
    {
    case TOKEN_AND:
        // Both operands arrive already evaluated, so there is no short-circuiting at this level.
        left->real = (a >= 0.5 && b >= 0.5) ? 1.0 : 0.0;
        return true;
    case TOKEN_OR:
        left->real = (a >= 0.5 || b >= 0.5) ? 1.0 : 0.0;
        return true;
    case TOKEN_XOR:
        left->real = ((a >= 0.5) != (b >= 0.5)) ? 1.0 : 0.0;
        return true;
    case TOKEN_PLUS:
        left->real = a + b;
        return true;
    case TOKEN_MINUS:
        left->real = a - b;
        return true;
    case TOKEN_TIMES:
        left->real = a * b;
        return true;
    case TOKEN_DIVIDE:
        if (b == 0.0) return Fail(code, position, "Division by 0.");
        left->real = a / b;
        return true;
    case TOKEN_DIV:
    {
        int64_t divisor = Real_ToInt32(b);
        // Zero is tested after conversion, since a nonzero divisor such as 0.3 can still become
        // integer 0.
        if (divisor == 0) return Fail(code, position, "Division by 0.");
        // In 64 bits, so that the most negative integer divided by -1 does not trap.
        left->real = (double)((int64_t)Real_ToInt32(a) / divisor);
        return true;
    }
    case TOKEN_MOD:
        if (b == 0.0) return Fail(code, position, "Modulo by 0.");
        // The result takes the sign of the dividend and keeps fractions: -7 mod 3 is -7 - 3 * -2 =
        // -1, and 5.5 mod 2 is 1.5.
        left->real = a - b * std::trunc(a / b);
        return true;
    case TOKEN_BIT_OR:
        left->real = Real_RoundInt32(a) | Real_RoundInt32(b);
        return true;
    case TOKEN_BIT_AND:
        left->real = Real_RoundInt32(a) & Real_RoundInt32(b);
        return true;
    case TOKEN_BIT_XOR:
        left->real = Real_RoundInt32(a) ^ Real_RoundInt32(b);
        return true;
    case TOKEN_SHIFT_LEFT:
        // Shifting as unsigned avoids signed overflow, and the mask keeps the count within 0 to
        // 31: 1 << 33 shifts by 1 and gives 2. The cast back makes 1 << 31 negative.
        left->real = (int32_t)((uint32_t)Real_RoundInt32(a) << (Real_RoundInt32(b) & 31));
        return true;
    case TOKEN_SHIFT_RIGHT:
        left->real = Real_RoundInt32(a) >> (Real_RoundInt32(b) & 31);
        return true;
    }
    // Reached only if an operator has a message in TypeErrorOf but no case above.
    return Fail(code, position, "Internal error: unknown binary operator.");
}
