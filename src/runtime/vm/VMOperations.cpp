// Value operations: conversion, arithmetic, bitwise operations, negation and the six
// comparisons. Operands are typed by the instruction word (type1 the top item, type2
// the one below); a whole value (.v) first takes the type of its kind.
#include "base/MemoryManager.h"
#include "base/StringUtil.h"
#include "runtime/Limits.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMLean.h"
#include "runtime/vm/VMStack.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// How a whole value's kind is mapped for a handler family.
enum class MapMode
{
    Arithmetic, // undefined and pointer are errors
    Multiply,   // as Arithmetic, with DoMul's own malformed text
    Compare,    // undefined as .b, pointer as .i
    Convert,    // undefined as .b, pointer an error
    Complement, // DoNot: undefined and pointer are malformed
};

// Outcome of reading one operand. The caller acts differently on each: Ok goes on, Reported stops
// silently because an error is already raised, and Unsupported leaves the caller to raise its own
// text, which names the handler.
enum class Decoded
{
    Ok,
    Reported,    // an error has been raised
    Unsupported, // no such operand type for this handler
};

// One decoded stack item. Decode fills the single payload field that matches the mapped type and
// leaves the others at zero, so code must switch on type before reading one. size keeps the width
// of the item as it lay on the stack, which mapping a whole value doesn't change.
struct Operand
{
    uint8_t type = VMT_DOUBLE; // after mapping: d f i l b s
    int size = 0;              // bytes on the stack
    bool wasValue = false;
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    // Borrowed from the string table or from the whole value, so it is valid only until Release
    // frees the operand. It can be null, which the readers below treat as empty text.
    const char* str = nullptr;
    uint32_t handle = 0; // a raw string item
    VMValue value{};     // a whole value, freed once the operation is done
};

// What an operation computed, before it is written to the stack. A boolean travels in i, and
// DoConv also puts the raw bits of a float there.
struct Result
{
    uint8_t type = VMT_DOUBLE;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    char* str = nullptr; // owned
};

constexpr double DIVISOR_EPSILON = VM_DIVISOR_EPSILON;

// Reads the item at p into o without changing the stack, so on an error the item is still there
// and still owned by it. mode decides what a whole value of kind undefined or pointer means. A
// non-null stringError refuses strings for the caller, whether raw or inside a whole value.
Decoded Decode(VMExecState* s, uint8_t* p, int type, MapMode mode, const char* stringError, Operand& o)
{
    // A size of zero marks a type code that has no stack item. The size must be known first,
    // because the underflow check and each load depend on it.
    o.size = VM_StackItemSize(type);
    if (o.size == 0) return Decoded::Unsupported;
    if (!VM_CanPop(s, p, size_t(o.size)))
    {
        VM_Error(s, "Execution Error - stack underflow");
        return Decoded::Reported;
    }
    o.type = uint8_t(type);
    // No error is raised on this line, so returning Reported relies on the called check to have
    // raised it. It must come before the loads, which would take the bytes at p as a number.
    if (type <= VMT_BOOL && VM_ValueReadAsNumber(s, p, size_t(o.size))) return Decoded::Reported;
    switch (type)
    {
    case VMT_DOUBLE:
        o.d = VM_Load<double>(p);
        break;
    case VMT_FLOAT:
        o.f = VM_Load<float>(p);
        break;
    case VMT_INT:
    case VMT_BOOL:
        o.i = VM_Load<int32_t>(p);
        break;
    case VMT_LONG:
        o.l = VM_Load<int64_t>(p);
        break;
    case VMT_STRING:
        if (!VM_IsString(s, p))
        {
            VM_Error(s, "Execution Error - the stack holds no string here");
            return Decoded::Reported;
        }
        // The handle is kept beside the text because Release gives the string back by handle, not
        // by pointer.
        o.handle = VM_Load<uint32_t>(p);
        o.str = s->strings.Get(o.handle);
        break;
    case VMT_VARIABLE:
    {
        if (!VM_IsValue(s, p))
        {
            VM_Error(s, "Execution Error - the stack holds no value here");
            return Decoded::Reported;
        }
        // Set before the kind is examined, and type is then overwritten with the mapped type. From
        // here on wasValue is the sole record that the item was a whole value, which decides how
        // it is freed and whether the result is one too.
        o.wasValue = true;
        o.value = VM_LoadValue(p);
        const VMValue& v = o.value;
        switch (VMValue_Kind(&v))
        {
        case VALUE_REAL:
            o.type = VMT_DOUBLE, o.d = v.real;
            break;
        case VALUE_STRING:
            o.type = VMT_STRING, o.str = v.str;
            break;
        case VALUE_INT64:
            o.type = VMT_LONG, o.l = v.v64;
            break;
        case VALUE_INT32:
            o.type = VMT_INT, o.i = v.v32;
            break;
        case VALUE_UNDEFINED:
            if (mode == MapMode::Compare || mode == MapMode::Convert)
            {
                // The mapped boolean carries the payload's 32-bit field as it stands, so a later
                // test for nonzero sees whatever number the undefined value holds.
                o.type = VMT_BOOL;
                o.i = v.v32;
                break;
            }
            VM_Error(s, mode == MapMode::Complement ? "Malformed variable" : "undefined value");
            return Decoded::Reported;
        case VALUE_PTR:
            if (mode == MapMode::Compare)
            {
                o.type = VMT_INT;
                o.i = v.v32;
                break;
            }
            VM_Error(s, mode == MapMode::Complement ? "Malformed variable" : "illegal pointer use");
            return Decoded::Reported;
        case VALUE_ARRAY:
            VM_Error(s, "illegal array use");
            return Decoded::Reported;
        default:
            VM_Error(s, mode == MapMode::Multiply ? "Variable is malformed" : "Malformed variable");
            return Decoded::Reported;
        }
        break;
    }
    default:
        return Decoded::Unsupported;
    }
    // Tested on the mapped type after the switch, so one check covers both a raw string and a
    // whole value that holds text.
    if (o.type == VMT_STRING && stringError)
    {
        VM_Error(s, "%s", stringError);
        return Decoded::Reported;
    }
    return Decoded::Ok;
}

// Frees what a consumed operand owned.
void Release(VMExecState* s, Operand& o)
{
    // The order of the tests matters. A whole value holding text also has type VMT_STRING, but its
    // handle is 0 and its text belongs to the value, so it must go through VMValue_Free and not
    // through the string table.
    if (o.wasValue)
        VMValue_Free(&o.value);
    else if (o.type == VMT_STRING)
        s->strings.Free(o.handle);
}

// Writes the result so that it ends where the consumed operands ended.
uint8_t* Place(VMExecState* s, uint8_t* end, const Result& r, bool asValue)
{
    // The stack grows towards lower addresses, so end is the address just past the consumed
    // operands and each result starts at end minus its own size. With a 4-byte top and an 8-byte
    // item below, end is sp + 12 and a real result lands at sp + 4.
    if (asValue)
    {
        VMValue v{};
        switch (r.type)
        {
        case VMT_DOUBLE:
            VMValue_SetReal(&v, r.d);
            break;
        case VMT_INT:
            v.kind = VALUE_INT32, v.v32 = r.i;
            break;
        case VMT_LONG:
            v.kind = VALUE_INT64, v.v64 = r.l;
            break;
        case VMT_BOOL:
            VMValue_SetReal(&v, r.i ? 1.0 : 0.0);
            break;
        case VMT_STRING:
            v.kind = VALUE_STRING, v.str = r.str;
            break;
        default:
            break;
        }
        uint8_t* p = end - sizeof(VMValue);
        VM_StoreValue(s, p, v);
        return p;
    }
    switch (r.type)
    {
    case VMT_DOUBLE:
        VM_StoreRaw(s, end - 8, r.d);
        return end - 8;
    case VMT_LONG:
        VM_StoreRaw(s, end - 8, r.l);
        return end - 8;
    case VMT_STRING:
    {
        // The text moves into the string table and the stack gets only its 4-byte handle, so r.str
        // must not be freed after this.
        uint8_t* p = end - 4;
        VM_StoreString(s, p, s->strings.Add(r.str));
        return p;
    }
    default:
        VM_StoreRaw(s, end - 4, r.i);
        return end - 4;
    }
}

// The common type in which two numbers are combined, which is also the type of the result. None
// means that the pair has no arithmetic.
enum class Pair
{
    Double,
    Int,
    Long,
    None,
};

// Picks the wider side: a real on either side makes Double, two 32-bit integers stay Int, and any
// other mix with a long is Long. Booleans, floats and strings give None, so .b with .i ends in the
// handler's error text.
Pair ArithmeticPair(const Operand& below, const Operand& top)
{
    uint8_t b = below.type, t = top.type;
    auto number = [](uint8_t x) { return x == VMT_DOUBLE || x == VMT_INT || x == VMT_LONG; };
    if (!number(b) || !number(t)) return Pair::None;
    if (b == VMT_DOUBLE || t == VMT_DOUBLE) return Pair::Double;
    if (b == VMT_INT && t == VMT_INT) return Pair::Int;
    return Pair::Long;
}

// Meant for operands that passed ArithmeticPair, or for booleans. The default branch reads i,
// which stays 0 for a float or a string. A long beyond 2^53 may be rounded here.
double AsDouble(const Operand& o)
{
    switch (o.type)
    {
    case VMT_DOUBLE:
        return o.d;
    case VMT_LONG:
        return double(o.l);
    default:
        return double(o.i);
    }
}

// Has the same precondition as AsDouble: a type without a case of its own is read from i. A real
// goes through Real_ToInt64 and an integer is sign-extended.
int64_t AsLong(const Operand& o)
{
    switch (o.type)
    {
    case VMT_DOUBLE:
        return Real_ToInt64(o.d);
    case VMT_LONG:
        return o.l;
    default:
        return o.i;
    }
}

// Keeps the low 32 bits and reads them as signed: 4294967301 becomes 5 and 2147483648 becomes
// -2147483648.
int32_t Wrap32(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v)));
}

} // namespace

// Returns a new block in every case, even for two nulls, which give an empty text. Neither input
// is changed or freed, so the caller still owns both and now owns the result too.
char* VM_JoinStrings(const char* a, const char* b)
{
    size_t la = a ? std::strlen(a) : 0, lb = b ? std::strlen(b) : 0;
    char* text = static_cast<char*>(MEM_ALLOC(la + lb + 1));
    // The length test also keeps a null pointer out of memcpy, since a null text has length 0.
    if (la) std::memcpy(text, a, la);
    if (lb) std::memcpy(text + la, b, lb);
    text[la + lb] = 0;
    return text;
}

// Appends text to a string the caller owns and returns the block that now holds it. The caller
// must replace its pointer with the result, because the old block may have been freed or moved.
// Null or empty text returns owned unchanged, which can itself be null.
char* VM_AppendString(char* owned, const char* text)
{
    if (text == nullptr || *text == 0) return owned;
    // The block's size serves as its capacity, which may exceed the length of the text. Zero means
    // there is no block, or one that the tracked heap does not know.
    size_t have = owned != nullptr && MemoryManager::IsAllocated(owned) ? MemoryManager::GetSize(owned) : 0;
    // A text the tracked heap did not give has no size to reuse, and a text inside the block
    // itself would be overwritten while it is copied: both are joined into a new block.
    if (owned != nullptr && (have == 0 || (text >= owned && text < owned + have)))
    {
        char* joined = VM_JoinStrings(owned, text);
        MEM_FREE(owned);
        return joined;
    }
    // From here owned is either null or a tracked block that does not contain text, so growing it
    // can't invalidate the source of the copy below.
    size_t la = owned ? std::strlen(owned) : 0, lb = std::strlen(text);
    size_t wanted = la + lb + 1;
    if (have < wanted)
    {
        // Twice the size, so that a text built by appending is copied only now and then.
        size_t grown = std::max(wanted, 2 * have);
        if (owned == nullptr)
            owned = static_cast<char*>(MEM_ALLOC(grown));
        else
            MEM_RESIZE(owned, grown);
    }
    // Starts on the old terminator and copies lb + 1 bytes, so the new terminator comes along with
    // the text.
    std::memcpy(owned + la, text, lb + 1);
    return owned;
}

namespace
{

// The shape shared by the two-operand handlers: decode top then below, compute, replace
// both by the result. compute returns false after reporting an error.
template <typename Compute>
uint8_t* Binary(uint32_t word, uint8_t* sp, VMExecState* s, MapMode mode, const char* stringError,
                const char* pairError, Compute&& compute)
{
    // Both operands must be decoded before anything is freed or written. An error in either
    // decode, or in compute, then returns the old sp with both items intact and still owned by the
    // stack.
    Operand top, below;
    Decoded d = Decode(s, sp, VM_Type1(word), mode, stringError, top);
    // The lower item begins where the top one ends, so this address is known only after the top
    // was decoded.
    if (d == Decoded::Ok) d = Decode(s, sp + top.size, VM_Type2(word), mode, stringError, below);
    if (d == Decoded::Unsupported) VM_Error(s, "%s", pairError);
    if (d != Decoded::Ok) return sp;
    Result r;
    if (!compute(below, top, r)) return sp;
    // Release has to follow compute, which reads the operands' text, and has to come before Place,
    // which may write over the bytes they occupy. wasValue is still valid after the release, and
    // one whole value among the operands is enough to make the result a whole value.
    uint8_t* end = sp + top.size + below.size;
    Release(s, top);
    Release(s, below);
    return Place(s, end, r, top.wasValue || below.wasValue);
}

// Applies the operation in the type of the pair. The same 64-bit function serves both integer
// widths, so a handler supplies just one real and one integer form. Returns false after raising
// pairError when the operands have no common number type.
bool Arithmetic(VMExecState* s, const Operand& below, const Operand& top, Result& r, const char* pairError,
                double (*onDouble)(double, double), int64_t (*onLong)(int64_t, int64_t))
{
    switch (ArithmeticPair(below, top))
    {
    case Pair::Double:
        r.type = VMT_DOUBLE, r.d = onDouble(AsDouble(below), AsDouble(top));
        return true;
    case Pair::Int:
        // The operands widen to 64 bits and the result is cut back to 32. For add, subtract and
        // multiply this equals 32-bit wraparound: 2147483647 + 1 gives -2147483648, and 65536 *
        // 65536 gives 0.
        r.type = VMT_INT, r.i = Wrap32(onLong(below.i, top.i));
        return true;
    case Pair::Long:
        r.type = VMT_LONG, r.l = onLong(AsLong(below), AsLong(top));
        return true;
    default:
        VM_Error(s, "%s", pairError);
        return false;
    }
}

// This and the two functions below compute in unsigned arithmetic, where overflow wraps by
// definition. The same overflow in signed integers would be undefined behaviour. The largest int64
// plus 1 gives the smallest.
int64_t WrapAdd(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t WrapSub(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}
int64_t WrapMul(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}
// Quotient and remainder that do not trap on the one overflowing case (MIN / -1).
int64_t SafeDiv(int64_t a, int64_t b)
{
    // Dividing by -1 is done as an unsigned negation, so the smallest value gives itself back. b
    // must not be 0: the callers test for that first.
    return b == -1 ? int64_t(0 - uint64_t(a)) : a / b;
}
int64_t SafeMod(int64_t a, int64_t b)
{
    // Any integer leaves remainder 0 when divided by -1, so the answer is given without the
    // division that could trap. A zero b is again the caller's to exclude.
    return b == -1 ? 0 : a % b;
}
int32_t SafeDiv32(int32_t a, int32_t b)
{
    return b == -1 ? int32_t(0u - uint32_t(a)) : a / b;
}
int32_t SafeMod32(int32_t a, int32_t b)
{
    return b == -1 ? 0 : a % b;
}
} // namespace

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    // A non-null return is the finished new stack pointer, and the general path must then not run,
    // or the operands would be consumed twice. Null means the operands are still to be handled
    // here.
    if (uint8_t* lean = VM_LeanArithmetic(word, sp, s)) return lean;
    return Binary(word, sp, s, MapMode::Arithmetic, nullptr, "DoAdd :: Execution Error",
                  [s](const Operand& below, const Operand& top, Result& r)
                  {
                      // Strings get this far because the string error passed to Binary is null.
                      // Just the pair of two strings joins, with the lower text first: a string
                      // beside a number falls through to Arithmetic, finds no pair and ends in the
                      // error.
                      if (below.type == VMT_STRING && top.type == VMT_STRING)
                      {
                          r.type = VMT_STRING;
                          // The joined text is a fresh block, so Binary can free both operands
                          // afterwards without touching the result.
                          r.str = VM_JoinStrings(below.str, top.str);
                          return true;
                      }
                      return Arithmetic(
                          s, below, top, r, "DoAdd :: Execution Error",
                          [](double a, double b) { return a + b; }, WrapAdd);
                  });
}

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (uint8_t* lean = VM_LeanArithmetic(word, sp, s)) return lean;
    return Binary(word, sp, s, MapMode::Arithmetic,
                  "DoSub :: Execution Engine - Cannot operate on string type", "DoSub:: Execution Error",
                  [s](const Operand& below, const Operand& top, Result& r)
                  {
                      // The lower item is the left operand: pushing 5 and then 3 gives 5 - 3 = 2.
                      // Arithmetic keeps this order for every type.
                      return Arithmetic(
                          s, below, top, r, "DoSub:: Execution Error",
                          [](double a, double b) { return a - b; }, WrapSub);
                  });
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (uint8_t* lean = VM_LeanArithmetic(word, sp, s)) return lean;
    return Binary(word, sp, s, MapMode::Multiply, nullptr, "DoMul :: Execution Error",
                  [s](const Operand& below, const Operand& top, Result& r)
                  {
                      // The repeat form needs the count below and the text on top. The reverse
                      // order, or a count held as a long, goes on to Arithmetic and is an error
                      // there.
                      if (top.type == VMT_STRING && (below.type == VMT_DOUBLE || below.type == VMT_INT))
                      {
                          int64_t n = below.type == VMT_DOUBLE ? Real_ToInt64(below.d) : below.i;
                          size_t length = top.str ? std::strlen(top.str) : 0;
                          // A count of zero or less, or an empty or null text, gives an empty
                          // string and no error. Setting n to 0 also means that the limit check
                          // below never divides by a zero length.
                          if (n <= 0 || length == 0) n = 0;
                          // Compares by division because n * length could overflow before it was
                          // checked. If the limit were 1000 and the text 3 bytes long, 1000 / 3 =
                          // 333 repeats would pass (999 bytes) and 334 would be refused.
                          if (n > 0 && uint64_t(n) > VM_MAX_REPEATED_STRING / length)
                          {
                              VM_Error(s, "DoMul :: Execution Error - repeated string would exceed %zu bytes",
                                       VM_MAX_REPEATED_STRING);
                              return false;
                          }
                          size_t total = length * size_t(n);
                          char* text = static_cast<char*>(MEM_ALLOC(total + 1));
                          String_FillRepeated(text, top.str, length, size_t(n));
                          r.type = VMT_STRING;
                          r.str = text;
                          return true;
                      }
                      return Arithmetic(
                          s, below, top, r, "DoMul :: Execution Error",
                          [](double a, double b) { return a * b; }, WrapMul);
                  });
}

namespace
{
// div and mod differ only in the operation: a real divisor nearer zero than the epsilon,
// or an integer zero, is the divide-by-zero error of either.
template <bool Modulo> uint8_t* Divide(uint32_t word, uint8_t* sp, VMExecState* s)
{
    const char* pairError = Modulo ? "DoMod :: Execution Error" : "DoDiv :: Execution Error";
    const char* zeroError = Modulo ? "DoMod :: Divide by zero" : "DoDiv :: Divide by zero";
    if (uint8_t* lean = VM_LeanArithmetic(word, sp, s)) return lean;
    return Binary(word, sp, s, MapMode::Arithmetic,
                  Modulo ? "DoMod :: Execution Engine - Cannot operate on string type"
                         : "DoDiv :: Execution Engine - Cannot operate on string type",
                  pairError,
                  [s, pairError, zeroError](const Operand& below, const Operand& top, Result& r)
                  {
                      Pair pair = ArithmeticPair(below, top);
                      // Must come before AsDouble and AsLong, which would read a string or a
                      // boolean operand from its integer field.
                      if (pair == Pair::None)
                      {
                          VM_Error(s, "%s", pairError);
                          return false;
                      }
                      if (pair == Pair::Double)
                      {
                          double divisor = AsDouble(top);
                          // The test is on the magnitude, so small negative divisors are refused
                          // as well. A NaN compares false, passes and makes the result NaN.
                          if (std::fabs(divisor) < DIVISOR_EPSILON)
                          {
                              VM_Error(s, "%s", zeroError);
                              return false;
                          }
                          r.type = VMT_DOUBLE;
                          // fmod takes the sign of the left operand, as the integer % does, so div
                          // and mod agree across types: -7 mod 3 is -1 either way.
                          r.d = Modulo ? std::fmod(AsDouble(below), divisor) : AsDouble(below) / divisor;
                          return true;
                      }
                      // One test serves both integer widths, since widening keeps zero as zero. It
                      // upholds the nonzero divisor that the four division functions above
                      // require.
                      if (AsLong(top) == 0)
                      {
                          VM_Error(s, "%s", zeroError);
                          return false;
                      }
                      // Integer division drops the fraction towards zero: 7 / 2 is 3 and -7 / 2 is
                      // -3, while the same numbers with one of them real give 3.5 and -3.5.
                      if (pair == Pair::Int)
                          r.type = VMT_INT,
                          r.i = Modulo ? SafeMod32(below.i, top.i) : SafeDiv32(below.i, top.i);
                      else
                          r.type = VMT_LONG, r.l = Modulo ? SafeMod(AsLong(below), AsLong(top))
                                                          : SafeDiv(AsLong(below), AsLong(top));
                      return true;
                  });
}
} // namespace

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return Divide<false>(word, sp, s);
}

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return Divide<true>(word, sp, s);
}

// Gives the whole quotient of the operands taken as integers, not a remainder: 7 and 2 give 3. The
// pair decides just the type of the result, so 7.0 and 2.0 give the real 3.0.
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return Binary(word, sp, s, MapMode::Arithmetic,
                  "DoRem :: Execution Engine - Cannot operate on string type", "DoRem :: Execution Error",
                  [s](const Operand& below, const Operand& top, Result& r)
                  {
                      Pair pair = ArithmeticPair(below, top);
                      if (pair == Pair::None)
                      {
                          VM_Error(s, "DoRem :: Execution Error");
                          return false;
                      }
                      int64_t a = AsLong(below);
                      // An integer over a real converts the divisor through 32 bits, whereas the
                      // other pairs use 64. The two can differ for a divisor outside the 32-bit
                      // range.
                      int64_t b = (below.type == VMT_INT && top.type == VMT_DOUBLE) ? Real_ToInt32(top.d)
                                                                                    : AsLong(top);
                      // Tested after the conversion, so a nonzero real divisor that converts to 0
                      // is also a divide by zero.
                      if (b == 0)
                      {
                          VM_Error(s, "DoRem :: Divide by zero");
                          return false;
                      }
                      if (pair == Pair::Double)
                          r.type = VMT_DOUBLE, r.d = double(SafeDiv(a, b));
                      else if (pair == Pair::Int)
                          r.type = VMT_INT, r.i = SafeDiv32(below.i, top.i);
                      else
                          r.type = VMT_LONG, r.l = SafeDiv(a, b);
                      return true;
                  });
}

namespace
{
enum class Bitwise
{
    And,
    Or,
    Xor,
};

// Shared body of and, or and xor. Two booleans have a rule of their own and give a boolean. Other
// pairs are combined as integers, and a boolean beside a number has no pair and is an error.
uint8_t* BitwiseOp(uint32_t word, uint8_t* sp, VMExecState* s, Bitwise op, const char* stringError,
                   const char* pairError)
{
    return Binary(word, sp, s, MapMode::Arithmetic, stringError, pairError,
                  [s, op, pairError](const Operand& below, const Operand& top, Result& r)
                  {
                      // Always works on 64 bits. Two sign-extended 32-bit operands give a
                      // sign-extended result, so the cast back to int32_t in the Int case loses
                      // nothing.
                      auto combine = [op](int64_t a, int64_t b) {
                          return op == Bitwise::And ? (a & b) : op == Bitwise::Or ? (a | b) : (a ^ b);
                      };
                      if (below.type == VMT_BOOL && top.type == VMT_BOOL)
                      {
                          r.type = VMT_BOOL;
                          // And and Or count a boolean as true when it is exactly 1, while Xor
                          // counts any nonzero value. The result is 0 or 1 in each case.
                          if (op == Bitwise::And)
                              r.i = below.i == 1 && top.i == 1;
                          else if (op == Bitwise::Or)
                              r.i = below.i == 1 || top.i == 1;
                          else
                              r.i = (below.i != 0) != (top.i != 0);
                          return true;
                      }
                      switch (ArithmeticPair(below, top))
                      {
                      case Pair::Double:
                          // Reals are converted to integers, combined and converted back: 6.0 and
                          // 3.0 under And give 2.0.
                          r.type = VMT_DOUBLE, r.d = double(combine(AsLong(below), AsLong(top)));
                          return true;
                      case Pair::Int:
                          r.type = VMT_INT, r.i = int32_t(combine(below.i, top.i));
                          return true;
                      case Pair::Long:
                          r.type = VMT_LONG, r.l = combine(AsLong(below), AsLong(top));
                          return true;
                      default:
                          VM_Error(s, "%s", pairError);
                          return false;
                      }
                  });
}

// Shifts the lower item by the count on top. The pair sets the type of the result, and in the
// Double case the types of both operands also choose the width of the shift.
uint8_t* ShiftOp(uint32_t word, uint8_t* sp, VMExecState* s, bool left, const char* stringError,
                 const char* pairError)
{
    return Binary(word, sp, s, MapMode::Arithmetic, stringError, pairError,
                  [s, left, pairError](const Operand& below, const Operand& top, Result& r)
                  {
                      // Counts are masked to the operand width, so every shift is defined.
                      auto shift64 = [left](int64_t v, int64_t count)
                      {
                          // A count of 64 acts as 0 and a count of -1 as 63. The left shift runs
                          // on the unsigned form so that negative values and lost high bits are
                          // well defined. The right shift keeps the sign: -8 by 1 gives -4.
                          int c = int(count & 63);
                          return left ? int64_t(uint64_t(v) << c) : (v >> c);
                      };
                      auto shift32 = [left](int32_t v, int64_t count)
                      {
                          // The count arrives in 64 bits and is reduced to its low five: 33 shifts
                          // by 1 and 32 leaves the value as it was.
                          int c = int(count & 31);
                          return left ? int32_t(uint32_t(v) << c) : (v >> c);
                      };
                      switch (ArithmeticPair(below, top))
                      {
                      case Pair::Double:
                          r.type = VMT_DOUBLE;
                          // A 32-bit integer shifted by a real count stays 32 bits wide although
                          // the result is real. So integer 1 shifted left by 32.0 gives 1.0, while
                          // real 1.0 shifted by 32 gives 4294967296.0.
                          if (below.type == VMT_INT && top.type == VMT_DOUBLE)
                              r.d = double(shift32(below.i, Real_ToInt64(top.d)));
                          else
                              r.d = double(shift64(AsLong(below), AsLong(top)));
                          return true;
                      case Pair::Int:
                          r.type = VMT_INT, r.i = shift32(below.i, top.i);
                          return true;
                      case Pair::Long:
                          r.type = VMT_LONG, r.l = shift64(AsLong(below), AsLong(top));
                          return true;
                      default:
                          VM_Error(s, "%s", pairError);
                          return false;
                      }
                  });
}
} // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return BitwiseOp(word, sp, s, Bitwise::And, "DoAnd :: Execution Engine - Cannot operate on string type",
                     "DoAnd :: Execution Error");
}

uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return BitwiseOp(word, sp, s, Bitwise::Or, "DoOr :: Execution Engine - Cannot operate on string type",
                     "DoOr :: Execution Error");
}

uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return BitwiseOp(word, sp, s, Bitwise::Xor, "DoXor :: Execution Engine - Cannot operate on string type",
                     "DoXor :: Execution Error");
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return ShiftOp(word, sp, s, true, "DoShl :: Execution Engine - Cannot operate on string type",
                   "DoShl :: Execution Error");
}

uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return ShiftOp(word, sp, s, false, "DoShr :: Execution Engine - Cannot operate on string type",
                   "DoShr :: Execution Error");
}

// ---- one operand ------------------------------------------------------------------------

namespace
{
// Rewrites the top item in place with the same type (a whole value keeps its kind).
uint8_t* Unary(uint32_t word, uint8_t* sp, VMExecState* s, MapMode mode, const char* stringError,
               const char* typeError, bool negate)
{
    // Decodes, changes the decoded copy and writes it back at the same address. The width never
    // changes, so sp is returned as it came, on success and on error.
    Operand o;
    Decoded d = Decode(s, sp, VM_Type1(word), mode, stringError, o);
    if (d == Decoded::Unsupported) VM_Error(s, "%s", typeError);
    if (d != Decoded::Ok) return sp;
    switch (o.type)
    {
    case VMT_DOUBLE:
        // The complement of a real passes through a 64-bit integer: 5.0 becomes ~5 = -6 and is
        // stored as -6.0.
        o.d = negate ? -o.d : double(~Real_ToInt64(o.d));
        break;
    case VMT_FLOAT:
        o.f = negate ? -o.f : float(~Real_ToInt32(double(o.f)));
        break;
    case VMT_INT:
        // Negating through unsigned keeps the smallest integer defined: -2147483648 stays
        // -2147483648. The long case does the same in 64 bits.
        o.i = negate ? int32_t(0u - uint32_t(o.i)) : ~o.i;
        break;
    case VMT_LONG:
        o.l = negate ? int64_t(0 - uint64_t(o.l)) : ~o.l;
        break;
    case VMT_BOOL:
        // The complement of a boolean is logical, not bitwise: 0 gives 1 and any other value gives
        // 0. With ~, the true value 1 would become -2, which still tests as nonzero.
        o.i = negate ? int32_t(0u - uint32_t(o.i)) : (o.i == 0 ? 1 : 0);
        break;
    default:
        VM_Error(s, "%s", typeError);
        return sp;
    }
    if (o.wasValue)
    {
        // Starting from a copy of the original keeps its kind, and just the matching payload is
        // replaced. Decode has already refused strings and arrays, so the overwritten value holds
        // no text to free and Release isn't needed.
        VMValue v = o.value;
        if (o.type == VMT_DOUBLE)
            v.real = o.d;
        else if (o.type == VMT_LONG)
            v.v64 = o.l;
        else
            v.v32 = o.i;
        VM_StoreValue(s, sp, v);
        return sp;
    }
    switch (o.type)
    {
    case VMT_DOUBLE:
        VM_StoreRaw(s, sp, o.d);
        break;
    case VMT_FLOAT:
        VM_StoreRaw(s, sp, o.f);
        break;
    case VMT_LONG:
        VM_StoreRaw(s, sp, o.l);
        break;
    default:
        VM_StoreRaw(s, sp, o.i);
        break;
    }
    return sp;
}
} // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return Unary(word, sp, s, MapMode::Arithmetic,
                 "DoNeg :: Execution Engine - Cannot operate on string type", "DoNeg :: Execution Error",
                 true);
}

// Uses the Complement mode, which changes just the error text for undefined and pointer values
// compared with DoNeg. Both handlers refuse strings inside Decode.
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return Unary(word, sp, s, MapMode::Complement,
                 "DoNot :: Execution Engine - Cannot operate on string type", "DoNot :: Execution Error",
                 false);
}

// ---- conversion -------------------------------------------------------------------------

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    // As in the arithmetic handlers, a non-null result is the finished stack pointer. Otherwise
    // the item is decoded, every target form that its type offers is worked out into r, and the
    // last part stores the one that to names.
    if (uint8_t* lean = VM_LeanConv(word, sp, s)) return lean;
    int from = VM_Type1(word), to = VM_Type2(word);
    Operand o;
    Decoded d = Decode(s, sp, from, MapMode::Convert, nullptr, o);
    // A boolean converts to itself (as 0 or 1); every other type to itself is an error.
    if (d == Decoded::Ok && (VM_StackItemSize(to) == 0 || (o.type == to && to != VMT_BOOL)))
        d = Decoded::Unsupported;
    if (d == Decoded::Unsupported) VM_Error(s, "DoConv :: Execution Error");
    if (d != Decoded::Ok) return sp;
    // Wide enough for each format used here: the longest, a 64-bit integer with its sign, takes 20
    // characters and the terminator.
    char text[64];
    // Formats on the C stack and returns a copy from the tracked heap. The callers below run it
    // only for a string target, because for other targets nothing would take over the block.
    auto format = [&text](const char* fmt, auto value)
    {
        std::snprintf(text, sizeof text, fmt, value);
        return MEM_STRDUP(text);
    };
    const char* str = o.str ? o.str : "";
    Result r;
    r.type = uint8_t(to);
    // Kept apart from r.d, which is not the plain value for every source type. The .v target, and
    // the float target from a double or a string, read this one.
    double real = 0; // the value as a real, for .v
    switch (o.type)
    {
    case VMT_DOUBLE:
        real = o.d;
        r.d = double(float(o.d));
        // A real is true only above 0.5, so 0.5 itself and every negative number are false.
        // Integers are true whenever they are not 0.
        r.i = to == VMT_BOOL ? (o.d > 0.5) : Real_ToInt32(o.d);
        r.l = Real_ToInt64(o.d);
        // %g keeps six significant digits and drops trailing zeros: 0.1234567 gives "0.123457" and
        // 1000000 gives "1e+06".
        if (to == VMT_STRING) r.str = format("%g", o.d);
        break;
    case VMT_FLOAT:
        real = double(o.f);
        r.d = double(Real_ToInt64(double(o.f)));
        r.i = to == VMT_BOOL ? (o.f > 0.5f) : Real_ToInt32(double(o.f));
        r.l = Real_ToInt64(double(o.f));
        if (to == VMT_STRING) r.str = format("%g", double(o.f));
        break;
    case VMT_INT:
        real = r.d = double(o.i);
        r.i = to == VMT_BOOL ? (o.i != 0) : o.i;
        r.l = o.i;
        if (to == VMT_STRING) r.str = format("%d", o.i);
        break;
    case VMT_LONG:
        real = r.d = double(o.l);
        // An integer target keeps the low 32 bits, so the long 4294967301 becomes 5. The boolean
        // test uses all 64 bits, so 4294967296 is true although its low half is 0.
        r.i = to == VMT_BOOL ? (o.l != 0) : Wrap32(o.l);
        r.l = o.l;
        if (to == VMT_STRING) r.str = format("%" PRId64, o.l);
        break;
    case VMT_BOOL:
        real = r.d = o.i != 0 ? 1.0 : 0.0;
        r.i = o.i != 0;
        r.l = r.i;
        if (to == VMT_STRING) r.str = MEM_STRDUP(o.i != 0 ? "true" : "false");
        break;
    case VMT_STRING:
        // Parsing stops at the first character that doesn't fit and gives 0 if nothing fits: "3.7"
        // is 3.7 as a real but 3 as an integer. For a boolean, only the exact text "true" counts,
        // so "1" is false.
        real = r.d = std::atof(str);
        r.i = to == VMT_BOOL ? (std::strcmp(str, "true") == 0) : Wrap32(std::strtoll(str, nullptr, 10));
        r.l = Wrap32(std::strtoll(str, nullptr, 10));
        break;
    default:
        break;
    }
    if (to == VMT_FLOAT)
    {
        // Rounded once: a long through a double would round twice.
        float f = o.type == VMT_LONG ? float(o.l)
                                     : float(o.type == VMT_DOUBLE || o.type == VMT_STRING ? real : r.d);
        // The float's four bytes travel in r.i, so the default store at the end writes them
        // unchanged. Assigning f to r.i would convert the number instead of keeping its bits.
        std::memcpy(&r.i, &f, 4);
    }
    // The new item must end where the old one ended. A wider target therefore starts below the old
    // sp: an integer made into a real begins at sp + 4 - 8 = sp - 4.
    uint8_t* end = sp + o.size;
    // This branch does its own freeing and returns, because text changes owner here and the common
    // Release would free it. Every number, integers included, is stored as a real, so a long
    // beyond 2^53 may be rounded.
    if (to == VMT_VARIABLE)
    {
        VMValue v{};
        // A raw string's text is taken out of the string table and handed to the new value. It
        // must not be released by handle afterwards, which is why just whole values are freed
        // below.
        if (o.type == VMT_STRING)
        {
            v.kind = VALUE_STRING;
            if (o.wasValue)
            {
                // The value's own text moves over.
                v.str = o.value.str;
                // Clearing the pointer keeps the text out of the VMValue_Free below, which would
                // otherwise free what the new value now owns.
                o.value.str = nullptr;
            }
            else
                v.str = s->strings.Take(o.handle);
        }
        else
            VMValue_SetReal(&v, real);
        if (o.wasValue) VMValue_Free(&o.value);
        uint8_t* p = end - sizeof(VMValue);
        VM_StoreValue(s, p, v);
        return p;
    }
    // Safe only after the switch above, since str points into the operand until then. Any result
    // text is a separate copy and survives this.
    Release(s, o);
    switch (to)
    {
    case VMT_DOUBLE:
        VM_StoreRaw(s, end - 8, r.d);
        return end - 8;
    case VMT_LONG:
        VM_StoreRaw(s, end - 8, r.l);
        return end - 8;
    case VMT_STRING:
        VM_StoreString(s, end - 4, s->strings.Add(r.str));
        return end - 4;
    default:
        VM_StoreRaw(s, end - 4, r.i);
        return end - 4;
    }
}

// ---- comparisons ------------------------------------------------------------------------

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (uint8_t* lean = VM_LeanArithmetic(word, sp, s)) return lean;
    // Works like Binary but keeps its own flow, because its pair rules also admit booleans and
    // strings and its result is a plain 4-byte item even when an operand was a whole value.
    Operand top, below;
    Decoded decoded = Decode(s, sp, VM_Type1(word), MapMode::Compare, nullptr, top);
    if (decoded == Decoded::Ok)
        decoded = Decode(s, sp + top.size, VM_Type2(word), MapMode::Compare, nullptr, below);
    // Only Reported leaves at once. Unsupported goes on so that it shares the invalid comparison
    // error below with pairs that decoded well but have no rule.
    if (decoded == Decoded::Reported) return sp;
    uint8_t b = below.type, t = top.type;
    bool valid = decoded == Decoded::Ok;
    double difference = 0;
    auto isNumber = [](uint8_t x) { return x == VMT_DOUBLE || x == VMT_INT || x == VMT_LONG; };
    int cmp = 0;
    bool strings = false;
    // Reduces each pair to one signed difference, lower minus top, so one routine can serve all
    // six comparisons. The real rule stands before the long rule, so a long beside a real is
    // compared as a real. Floats, a string beside a number and a boolean beside a long match no
    // rule and become invalid.
    if (!valid)
        ;
    else if ((b == VMT_DOUBLE && isNumber(t)) || (t == VMT_DOUBLE && isNumber(b)))
        difference = AsDouble(below) - AsDouble(top);
    else if ((b == VMT_LONG && (t == VMT_INT || t == VMT_LONG)) || (t == VMT_LONG && b == VMT_INT))
        difference = double(WrapSub(AsLong(below), AsLong(top)));
    else if ((b == VMT_INT || b == VMT_BOOL) && (t == VMT_INT || t == VMT_BOOL))
        difference = double(Wrap32(int64_t(below.i) - int64_t(top.i)));
    else if ((b == VMT_DOUBLE && t == VMT_BOOL) || (b == VMT_BOOL && t == VMT_DOUBLE))
        difference =
            double(Real_ToInt32((b == VMT_DOUBLE ? below.d : below.i) - (t == VMT_DOUBLE ? top.d : top.i)));
    // A bool item may hold any 32-bit value: the difference wraps as the integer ones do.
    else if (b == VMT_BOOL && t == VMT_STRING)
        difference = double(Wrap32(int64_t(below.i) - (top.str != nullptr ? 1 : 0)));
    else if (b == VMT_STRING && t == VMT_BOOL)
        difference = double(Wrap32(int64_t(below.str != nullptr ? 1 : 0) - top.i));
    else if (b == VMT_STRING && t == VMT_STRING)
    {
        // A null text compares as empty. Only the sign of strcmp has a meaning, so the result is
        // kept in cmp and not mixed with the numeric differences.
        strings = true;
        cmp = std::strcmp(below.str ? below.str : "", top.str ? top.str : "");
    }
    else
        valid = false;
    // The strcmp result is a whole number, so unequal texts differ by at least 1. The tolerance of
    // 0.5 therefore separates equal from unequal exactly, while numbers use MathEpsilon.
    int32_t outcome = 0;
    if (!valid)
        VM_Error(s, "DoSet :: Invalid comparison type");
    else
    {
        // Strings compare by the sign alone, without epsilon.
        outcome = strings ? VM_CompareDifference(VM_Opcode(word), double(cmp), 0.5)
                          : VM_CompareDifference(VM_Opcode(word), difference, MathEpsilon);
    }
    // An operand that was not decoded gives no dependable size, so the stack stays as it was. A
    // pair that decoded but has no rule goes on: its operands are consumed and replaced by 0.
    if (decoded != Decoded::Ok) return sp;
    uint8_t* end = sp + top.size + below.size;
    // Freed only now, because the comparison above read the operands' text. end was computed from
    // the sizes first, and the outcome takes the last four bytes of the space they filled.
    Release(s, top);
    Release(s, below);
    VM_StoreRaw(s, end - 4, outcome);
    return end - 4;
}
