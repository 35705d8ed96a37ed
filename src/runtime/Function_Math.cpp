// Built-ins of the maths module: type tests, arrays, random numbers, arithmetic,
// trigonometry, aggregates, strings and geometry. The numbers are computed by runtime/Math.h,
// the texts by runtime/Strings.h, array elements by runtime/ArrayElements.h and random draws
// by base/Random.h; the routines here read the arguments and put the results.
//
// Every routine is called with its result cleared to the real 0, so returning early leaves 0.
// Numeric arguments are read without a kind test (Arg_Read*) unless a routine says otherwise.
#include "base/MemoryManager.h"
#include "base/Random.h"
#include "host/HostClock.h"
#include "runtime/ArrayElements.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Function_Math.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "runtime/Strings.h"
#include "runtime/UTF8.h"
#include "runtime/Value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// The routines are reached only through the table, so none of them is visible outside.
namespace
{

namespace
{

// ---------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------

// Takes ownership of a tracked block (null is the empty string).
inline void SetStringBlock(VMValue* result, char* block)
{
    // The fields are written directly and nothing held before is released. That fits a result
    // still cleared to the real 0; a second call on the same result would lose the first block.
    result->kind = VALUE_STRING;
    result->str = block;
}

inline void SetEmptyString(VMValue* result)
{
    VMValue_SetString(result, "");
}

// ---------------------------------------------------------------------------------------
// Type tests
// ---------------------------------------------------------------------------------------

void SetKindTest(VMValue* result, const VMValue* args, uint32_t kind)
{
    // The test looks at how argument 0 is stored, not at its numeric value: a real 5 answers 1 to
    // is_real and 0 to is_int32 and is_int64. It compares the whole kind word, so a marker beside
    // the kind makes it fail where Arg_IsKind would pass.
    VMValue_SetReal(result, Arg_IsExactly(args, 0, kind) ? 1.0 : 0.0);
}

} // namespace

void F_IsReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_REAL);
}

void F_IsString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_STRING);
}

void F_IsArray(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_ARRAY);
}

void F_IsUndefined(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_UNDEFINED);
}

void F_IsInt32(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_INT32);
}

void F_IsInt64(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_INT64);
}

void F_IsPtr(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_PTR);
}

void F_IsVec3(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_VEC3);
}

// No value kind holds four components, so nothing is a four-component vector.
void F_IsVec4(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

void F_IsMatrix(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetKindTest(result, args, VALUE_MATRIX);
}

// ---------------------------------------------------------------------------------------
// Arithmetic, rounding and logarithms
// ---------------------------------------------------------------------------------------

namespace
{

using UnaryMath = double (*)(double);

// Shared body of the functions of one real argument whose maths routine has the plain
// double-to-double shape. No argument count or range is checked here, so what fn returns goes to
// the script unchanged.
inline void SetUnary(VMValue* result, const VMValue* args, UnaryMath fn)
{
    VMValue_SetReal(result, fn(Arg_ReadReal(args, 0)));
}

} // namespace

void F_Abs(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Abs);
}

void F_Round(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Real_RoundInt32(Arg_ReadReal(args, 0)));
}

void F_Floor(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::floor(Arg_ReadReal(args, 0)));
}

void F_Ceil(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::ceil(Arg_ReadReal(args, 0)));
}

void F_Sign(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Sign);
}

void F_Frac(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Frac);
}

void F_Sqrt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double x = Arg_ReadReal(args, 0);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // reported too. A negative zero equals 0 and passes. After the report the result keeps its
    // cleared 0.
    if (!(x >= 0.0))
    {
        ReportRuntimeError("Cannot apply sqrt to negative number.");
        return;
    }
    VMValue_SetReal(result, std::sqrt(x));
}

void F_Sqr(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double x = Arg_ReadReal(args, 0);
    VMValue_SetReal(result, x * x);
}

void F_Exp(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::exp(Arg_ReadReal(args, 0)));
}

// Unlike sqrt, the natural logarithm reports no error: std::log gives minus infinity for 0 and NaN
// for a negative number, and the script receives that value.
void F_Ln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::log(Arg_ReadReal(args, 0)));
}

void F_Log2(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Log2);
}

void F_Log10(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::log10(Arg_ReadReal(args, 0)));
}

void F_Power(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Argument 0 is the base and argument 1 the exponent, so 2 and 10 give 1024. Special cases
    // follow std::pow: an exponent of 0 gives 1 whatever the base, and a negative finite base with
    // a fractional exponent gives NaN.
    VMValue_SetReal(result, std::pow(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_LogN(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_LogN(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_DegToRad(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_DegToRad);
}

void F_RadToDeg(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_RadToDeg);
}

// ---------------------------------------------------------------------------------------
// Trigonometry
// ---------------------------------------------------------------------------------------

namespace
{

using InverseMath = bool (*)(double, double*);

// Shared body of the arc functions that can refuse their argument. When fn answers false, r holds
// nothing usable, so the message is reported and the result keeps its cleared 0. The radian and
// degree functions pass the same texts, so a message does not tell which of the two was called.
void SetInverse(VMValue* result, const VMValue* args, InverseMath fn, const char* message)
{
    double r;
    if (!fn(Arg_ReadReal(args, 0), &r))
    {
        ReportRuntimeError("%s", message);
        return;
    }
    VMValue_SetReal(result, r);
}

} // namespace

void F_Sin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Sin);
}

void F_Cos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Cos);
}

void F_Tan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_Tan);
}

void F_ArcSin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetInverse(result, args, Math_ArcSin, "Error in function arcsin().");
}

void F_ArcCos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetInverse(result, args, Math_ArcCos, "Error in function arccos().");
}

void F_ArcTan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_ArcTan);
}

void F_ArcTan2(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_ArcTan2(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_DSin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_DSin);
}

void F_DCos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_DCos);
}

void F_DTan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_DTan);
}

void F_DArcSin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetInverse(result, args, Math_DArcSin, "Error in function arcsin().");
}

void F_DArcCos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetInverse(result, args, Math_DArcCos, "Error in function arccos().");
}

void F_DArcTan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetUnary(result, args, Math_DArcTan);
}

void F_DArcTan2(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_DArcTan2(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

// ---------------------------------------------------------------------------------------
// Aggregates and interpolation
// ---------------------------------------------------------------------------------------

namespace
{

// min, max, min3 and max3: every argument must be a plain real; ties keep the earlier one.
void SetExtreme(VMValue* result, int argc, const VMValue* args, bool wantMax)
{
    if (argc <= 0) return;
    // All arguments are checked before two are compared, so one string in the last place refuses
    // the whole call and no partial extreme is returned.
    for (int i = 0; i < argc; ++i)
    {
        if (!Arg_IsExactly(args, i, VALUE_REAL))
        {
            ReportRuntimeError(wantMax ? "Error max(): illegal argument; strings not permitted"
                                       : "Error min(): illegal argument; strings not permitted");
            return;
        }
    }
    double best = Arg_ReadReal(args, 0);
    for (int i = 1; i < argc; ++i)
    {
        double x = Arg_ReadReal(args, i);
        // For max(3, 7, 2) best goes from 3 to 7 and stays there. A NaN compares false both ways,
        // so it is passed over, unless it is argument 0, in which case it stays the answer.
        if (wantMax ? x > best : x < best) best = x;
    }
    VMValue_SetReal(result, best);
}

} // namespace

void F_Min(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetExtreme(result, argc, args, false);
}

void F_Max(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetExtreme(result, argc, args, true);
}

// Looks at no more than three arguments: given 4, 1, 9 and 0 it answers 1, and the fourth is not
// even checked for its kind. With fewer than three, those present are compared.
void F_Min3(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetExtreme(result, std::min(argc, 3), args, false);
}

void F_Max3(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetExtreme(result, std::min(argc, 3), args, true);
}

void F_Mean(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc <= 0) return;
    double sum = 0.0;
    for (int i = 0; i < argc; ++i)
        sum += Arg_ReadReal(args, i);
    VMValue_SetReal(result, sum / argc);
}

void F_Median(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc <= 0) return;
    // Calls rarely pass many arguments; only long lists need a tracked scratch.
    double local[32];
    // Up to 32 values fit the array on the stack; 33 would take 33 * 8 = 264 bytes from the heap.
    // Math_Median works on this copy, not on the script's arguments.
    double* values = argc <= 32 ? local : static_cast<double*>(MEM_ALLOC(sizeof(double) * argc));
    for (int i = 0; i < argc; ++i)
        values[i] = Arg_ReadReal(args, i);
    VMValue_SetReal(result, Math_Median(values, argc));
    // The pointer comparison tells heap from stack: the local array must not reach MEM_FREE. The
    // block is still needed by Math_Median, so it goes back only afterwards.
    if (values != local) MEM_FREE(values);
}

void F_Clamp(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc < 3) return;
    double x = Arg_ReadReal(args, 0);
    double lo = Arg_ReadReal(args, 1);
    double hi = Arg_ReadReal(args, 2);
    // The upper bound is applied last, so it wins when the bounds are reversed: clamp(5, 10, 3)
    // goes from 5 to 10 and then to 3.
    if (lo > x) x = lo;
    if (hi < x) x = hi;
    VMValue_SetReal(result, x);
}

void F_Lerp(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 3) return;
    double a = Arg_ReadReal(args, 0);
    // Argument 2 is the fraction of the way from argument 0 to argument 1: lerp(10, 20, 0.25) is
    // 10 * 0.25 + 10 = 12.5. It is not limited to 0..1, so a fraction of 2 gives 30.
    VMValue_SetReal(result, (Arg_ReadReal(args, 1) - a) * Arg_ReadReal(args, 2) + a);
}

// ---------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------

void F_PointDistance(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_PointDistance(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1),
                                               Arg_ReadReal(args, 2), Arg_ReadReal(args, 3)));
}

void F_PointDistance3D(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_PointDistance3D(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1),
                                                 Arg_ReadReal(args, 2), Arg_ReadReal(args, 3),
                                                 Arg_ReadReal(args, 4), Arg_ReadReal(args, 5)));
}

void F_PointDirection(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_PointDirection(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1),
                                                Arg_ReadReal(args, 2), Arg_ReadReal(args, 3)));
}

void F_LengthDirX(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_LengthDirX(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_LengthDirY(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_LengthDirY(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_DotProduct(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The arguments are two vectors one after the other, so matching components lie two places
    // apart: 1, 2, 3, 4 gives 1*3 + 2*4 = 11.
    VMValue_SetReal(result, Arg_ReadReal(args, 0) * Arg_ReadReal(args, 2) +
                                Arg_ReadReal(args, 1) * Arg_ReadReal(args, 3));
}

void F_DotProduct3D(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Here matching components lie three places apart: 1, 2, 3, 4, 5, 6 gives 1*4 + 2*5 + 3*6 =
    // 32.
    VMValue_SetReal(result, Arg_ReadReal(args, 0) * Arg_ReadReal(args, 3) +
                                Arg_ReadReal(args, 1) * Arg_ReadReal(args, 4) +
                                Arg_ReadReal(args, 2) * Arg_ReadReal(args, 5));
}

void F_DotProductNormalised(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_DotProductNormalised(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1),
                                                      Arg_ReadReal(args, 2), Arg_ReadReal(args, 3)));
}

void F_DotProduct3DNormalised(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Math_DotProduct3DNormalised(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1),
                                                        Arg_ReadReal(args, 2), Arg_ReadReal(args, 3),
                                                        Arg_ReadReal(args, 4), Arg_ReadReal(args, 5)));
}

// Changes MathEpsilon, which is shared state, so the new value holds beyond this call. A wrong
// argument count or kind is ignored without a message, while a number out of range is a fatal
// error. On every path the result stays 0.
void F_MathSetEpsilon(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 1 || !Arg_IsKind(args, 0, VALUE_REAL)) return;
    double e = Arg_ReadReal(args, 0);
    // 0 is accepted and 1 is refused; the negated form refuses NaN as well.
    if (!(e >= 0.0 && e < 1.0))
    {
        FatalError("math_set_epsilon :: value should be between 0 and 1");
        return;
    }
    MathEpsilon = e;
}

void F_AngleDifference(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Stricter than most functions here: a wrong count or an argument that is not a real raises a
    // fatal error. The count is tested first, so argument 1 is not looked at when only one was
    // passed.
    if (argc != 2 || !Arg_IsKind(args, 0, VALUE_REAL) || !Arg_IsKind(args, 1, VALUE_REAL))
    {
        FatalError("angle_difference: illegal argument or argument count");
        return;
    }
    VMValue_SetReal(result, Math_AngleDifference(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

// ---------------------------------------------------------------------------------------
// Conversions between numbers and text
// ---------------------------------------------------------------------------------------

void F_Real(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Text is parsed and a real passes through. A kind without a case here, such as an array or
    // undefined, keeps the cleared 0 and nothing is reported.
    switch (VMValue_Kind(&args[0]))
    {
    case VALUE_REAL:
        VMValue_SetReal(result, Arg_ReadReal(args, 0));
        return;
    case VALUE_STRING:
        VMValue_SetReal(result, String_ToReal(Value_GetText(&args[0])));
        return;
    default:
        return;
    }
}

void F_String(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStringBlock(result, VMValue_ToString(&args[0]));
}

void F_StringFormat(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (VMValue_IsString(&args[0]))
    {
        // The text is duplicated because the result takes ownership of its block; handing over the
        // argument's own text would leave two values owning one block.
        SetStringBlock(result, MEM_STRDUP(Value_GetText(&args[0])));
        return;
    }
    double x = Arg_GetReal(args, 0);
    int64_t total = Arg_GetInt32(args, 1);
    int64_t decimals = Arg_GetInt32(args, 2);
    SetStringBlock(result, String_FormatReal(x, total, decimals));
}

void F_Chr(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    char bytes[4];
    // Just the low 16 bits of the code count, so 65601 gives the same text as 65. A code in that
    // range takes at most three UTF-8 bytes, which with the closing NUL fit the four bytes of the
    // buffer; 8364 needs all four.
    String_FromCode(bytes, static_cast<uint16_t>(Arg_ReadInt64(args, 0)));
    VMValue_SetString(result, bytes);
}

void F_AnsiChar(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Makes one raw byte, with no UTF-8 encoding. The number is rounded and its low eight bits are
    // kept: 321 is 0x141, which leaves 0x41, the letter A. A multiple of 256 leaves 0, which ends
    // the text at once and gives the empty string.
    char bytes[2] = {static_cast<char>(Arg_ReadRoundInt64(args, 0) & 0xFF), 0};
    VMValue_SetString(result, bytes);
}

void F_Ord(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    if (text == nullptr) return;
    VMValue_SetReal(result, UTF8DecodeChar(text));
}

// ---------------------------------------------------------------------------------------
// Measuring and searching
// ---------------------------------------------------------------------------------------

void F_StringLength(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    // Counts characters, where string_byte_length counts the bytes before the NUL: a text of one
    // two-byte character has length 1 here and 2 there.
    if (text != nullptr) VMValue_SetReal(result, UTF8Length(text));
}

void F_StringByteLength(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    if (text != nullptr) VMValue_SetReal(result, static_cast<double>(strlen(text)));
}

void F_StringPos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* needle = Arg_ReadText(args, 0);
    const char* text = Arg_ReadText(args, 1);
    // The search result is shifted by one to give a position counted from 1: an offset of 0
    // becomes 1, and -1 becomes 0. A null on either side leaves the cleared 0.
    if (needle != nullptr && text != nullptr) VMValue_SetReal(result, String_FindPos(needle, text) + 1);
}

void F_StringCount(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, String_Count(Arg_ReadText(args, 0), Arg_ReadText(args, 1)));
}

// ---------------------------------------------------------------------------------------
// Extracting: the text must be a string and every number a plain real
// ---------------------------------------------------------------------------------------

namespace
{

// Gate for the extracting functions. The count is compared first, so no argument past argc is
// looked at; extra arguments are tolerated. What callers answer on false differs: string_copy and
// string_char_at give the empty string, string_ord_at gives -1 and string_byte_at 0.
bool ExtractArgsValid(const VMValue* args, int argc, int wanted)
{
    if (argc < wanted || !Arg_IsExactly(args, 0, VALUE_STRING)) return false;
    for (int i = 1; i < wanted; ++i)
    {
        if (!Arg_IsExactly(args, i, VALUE_REAL)) return false;
    }
    return true;
}

} // namespace

void F_StringCopy(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!ExtractArgsValid(args, argc, 3))
    {
        SetEmptyString(result);
        return;
    }
    const char* text = Arg_ReadText(args, 0);
    int64_t index = Arg_ReadRoundInt64(args, 1);
    int64_t count = Arg_ReadRoundInt64(args, 2);
    char* block = nullptr;
    // On failure the error is reported with the rounded numbers and the answer is the empty
    // string, so the script still receives text. On success the result becomes the block's owner,
    // so the block must not be freed here.
    if (!String_Copy(&block, text, index, count))
    {
        ReportRuntimeError("string_copy(%s, %lld, %lld): Index is out of bounds", text,
                           static_cast<long long>(index), static_cast<long long>(count));
        SetEmptyString(result);
        return;
    }
    SetStringBlock(result, block);
}

void F_StringCharAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Zero-filled, so that with refused arguments the bytes already form the empty string that is
    // put in the result.
    char bytes[4] = {0};
    if (ExtractArgsValid(args, argc, 2))
        String_CharAt(bytes, Arg_ReadText(args, 0), Arg_ReadRoundInt64(args, 1));
    VMValue_SetString(result, bytes);
}

void F_StringOrdAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Set first so that refused arguments answer -1; the cleared 0 would look like a character
    // code of 0.
    VMValue_SetReal(result, -1.0);
    if (ExtractArgsValid(args, argc, 2))
        VMValue_SetReal(result, String_OrdAt(Arg_ReadText(args, 0), Arg_ReadRoundInt64(args, 1)));
}

void F_StringByteAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (ExtractArgsValid(args, argc, 2))
        VMValue_SetReal(result, String_ByteAt(Arg_ReadText(args, 0), Arg_ReadRoundInt64(args, 1)));
}

// ---------------------------------------------------------------------------------------
// Editing: each gives a new string and leaves its arguments alone
// ---------------------------------------------------------------------------------------

void F_StringSetByteAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    char* copy = MEM_STRDUP(text != nullptr ? text : "");
    // The result owns the copy before anything is checked, so the early return still answers with
    // the unchanged text. The edit below is made in place through copy, which is the very block
    // the result holds; the argument's own text stays untouched.
    SetStringBlock(result, copy);
    // Kinds, not whole kind words: a real that carries a data-structure marker is a number here.
    if (argc != 3 || !Arg_IsKind(args, 0, VALUE_STRING) || !Arg_IsKind(args, 1, VALUE_REAL) ||
        !Arg_IsKind(args, 2, VALUE_REAL))
        return;
    if (!String_SetByteAt(copy, Arg_ReadRoundInt64(args, 1), Arg_ReadInt64(args, 2)))
        ReportRuntimeError("string_set_byte_at : index beyond end of string");
}

void F_StringDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStringBlock(result, String_Delete(Arg_ReadText(args, 0), Arg_ReadRoundInt64(args, 1),
                                         Arg_ReadRoundInt64(args, 2)));
}

void F_StringInsert(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The text to insert comes first and the text it goes into second, whereas string_delete and
    // string_copy work on argument 0. If either is null the answer is the empty string, not the
    // other text.
    const char* insert = Value_GetText(&args[0]);
    const char* text = Value_GetText(&args[1]);
    if (insert == nullptr || text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    SetStringBlock(result, String_Insert(insert, text, Arg_ReadRoundInt64(args, 2)));
}

namespace
{

// Shared body of string_replace and string_replace_all, which differ just in the flag every.
// Argument 0 is the text worked on, and arguments 1 and 2 go to String_Replace in that order. A
// null text gives the empty string before the other two are read.
void ReplaceText(VMValue* result, const VMValue* args, bool every)
{
    const char* text = Value_GetText(&args[0]);
    if (text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    SetStringBlock(result, String_Replace(text, Arg_ReadText(args, 1), Arg_ReadText(args, 2), every));
}

} // namespace

void F_StringReplace(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    ReplaceText(result, args, false);
}

void F_StringReplaceAll(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    ReplaceText(result, args, true);
}

void F_StringRepeat(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    char* block = String_Repeat(Arg_ReadText(args, 0), Arg_ReadRoundInt64(args, 1));
    // A null block means here that the result would be too long, so it must be caught before
    // SetStringBlock, where null is simply the empty string and the failure would pass unreported.
    if (block == nullptr)
    {
        ReportRuntimeError("string_repeat : result too long");
        SetEmptyString(result);
        return;
    }
    SetStringBlock(result, block);
}

void F_StringLower(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStringBlock(result, String_ChangeCase(Arg_ReadText(args, 0), false));
}

void F_StringUpper(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStringBlock(result, String_ChangeCase(Arg_ReadText(args, 0), true));
}

namespace
{

// The two flags name the character classes to keep: letters alone, digits alone or both. With a
// count other than one, String_Filter gets null in place of a text and argument 0 is not read.
void FilterText(VMValue* result, int argc, const VMValue* args, bool letters, bool digits)
{
    SetStringBlock(result, String_Filter(argc == 1 ? Arg_ReadText(args, 0) : nullptr, letters, digits));
}

} // namespace

void F_StringLetters(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    FilterText(result, argc, args, true, false);
}

void F_StringDigits(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    FilterText(result, argc, args, false, true);
}

void F_StringLettersDigits(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    FilterText(result, argc, args, true, true);
}

// ---------------------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------------------

void F_ArrayLength1D(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Array_Length1D(Arg_ReadArray(args, 0)));
}

void F_ArrayLength2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // With another count, or a second argument that is not a real, the length stays 0 and nothing
    // is reported.
    if (argc != 2 || !Arg_IsKind(args, 1, VALUE_REAL)) return;
    VMValue_SetReal(result, Array_Length2D(Arg_ReadArray(args, 0), Arg_ReadReal(args, 1)));
}

void F_ArrayHeight2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc == 1) VMValue_SetReal(result, Array_Height2D(Arg_ReadArray(args, 0)));
}

void F_ArrayGet(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The count is tested before argument 0 is read. Without an array there, the answer is the
    // cleared 0 and the index is not converted.
    if (argc != 2 || Arg_ReadArray(args, 0) == nullptr) return;
    VMValue_GetElement(result, &args[0], Arg_GetInt32(args, 1));
}

namespace
{

// Shared body of array_set and its two variants, which differ just in answer: None, NewValue or
// OldValue selects what goes into the result. The constant true marks the index as valid, since a
// single number needs no combining. A wrong count or a missing array writes nothing and leaves 0.
void SetElement1D(VMValue* result, int argc, VMValue* args, ArraySetResult answer)
{
    if (argc == 3 && Arg_ReadArray(args, 0) != nullptr)
        Array_SetElement(result, &args[0], Arg_GetInt32(args, 1), true, &args[2], answer);
}

void SetElement2D(VMValue* result, int argc, VMValue* args, ArraySetResult answer)
{
    if (argc != 4 || Arg_ReadArray(args, 0) == nullptr) return;
    // Starts at 0 because it is passed on even when the pair of subscripts is refused; valid then
    // tells Array_SetElement so. array_get_2D differs: for a refused pair it makes no element
    // access and leaves 0.
    int32_t index = 0;
    bool valid =
        Array_CombinedIndex(Arg_ReadArray(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &index);
    Array_SetElement(result, &args[0], index, valid, &args[3], answer);
}

} // namespace

void F_ArraySet(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetElement1D(result, argc, args, ArraySetResult::None);
}

// Answers with the value just stored, as a prefix operator does in C; array_set_post answers with
// the value it replaced.
void F_ArraySetPre(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetElement1D(result, argc, args, ArraySetResult::NewValue);
}

void F_ArraySetPost(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetElement1D(result, argc, args, ArraySetResult::OldValue);
}

void F_ArrayGet2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 3 || Arg_ReadArray(args, 0) == nullptr) return;
    // Unset until Array_CombinedIndex answers true, so it must not be read on any other path.
    int32_t index;
    if (Array_CombinedIndex(Arg_ReadArray(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &index))
        VMValue_GetElement(result, &args[0], index);
}

void F_ArraySet2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetElement2D(result, argc, args, ArraySetResult::None);
}

void F_ArraySet2DPre(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetElement2D(result, argc, args, ArraySetResult::NewValue);
}

void F_ArraySet2DPost(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetElement2D(result, argc, args, ArraySetResult::OldValue);
}

// ---------------------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------------------

void F_Random(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A draw made with limit 1.0 is scaled by the argument, so a draw of 0.25 with 10 gives 2.5.
    // The sign of the argument carries over: the same draw with -10 gives -2.5.
    VMValue_SetReal(result, Random_Real(1.0) * Arg_ReadReal(args, 0));
}

void F_RandomRange(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Random_Range(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

// The bounds are inclusive: the draw's count reaches one past the argument, away from zero.
void F_IRandom(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double x = Arg_ReadReal(args, 0);
    // Moving away from zero before truncating makes n a count: 5.7 becomes 6.7 and then 6, for the
    // numbers 0 to 5. A negative argument grows downwards, so -3 gives -4. An argument of 0 gives
    // 1, not an empty range.
    int64_t n = Math_TruncInt64(x >= 0.0 ? x + 1.0 : x - 1.0);
    VMValue_SetReal(result, static_cast<double>(Random_Int64(n)));
}

void F_IRandomRange(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double a = Arg_ReadReal(args, 0);
    double b = Arg_ReadReal(args, 1);
    // The bounds may come in either order: 7 and 3 give low 3 and n = 4 + 1 = 5, for the numbers 3
    // to 7. Without the added 1 the upper bound could not be drawn.
    int64_t low = Math_TruncInt64(std::min(a, b));
    int64_t n = Math_TruncInt64(std::fabs(b - a) + 1.0);
    VMValue_SetReal(result, static_cast<double>(Random_Int64From(low, n)));
}

void F_RandomSetSeed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The low 32 bits are kept as they are: going through uint32_t turns 4294967295 into the seed
    // -1. random_get_seed casts back to unsigned, so a seed of -1 is shown to scripts as
    // 4294967295.
    Random_Seed(static_cast<int32_t>(static_cast<uint32_t>(Arg_ReadInt64(args, 0))));
}

void F_RandomGetSeed(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}

void F_Randomize(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // A monotonic clock reading in microseconds picks the seed, and the value returned by the
    // seeding becomes the function's result.
    VMValue_SetReal(result, Random_SeedFromClock(HostClock_MonotonicMicros()));
}

void F_Choose(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc <= 0) return;
    // The picked argument is copied with its kind, so the answer may be a string or an array as
    // well as a number. The guard above keeps Random_Choice from being asked to pick among no
    // arguments.
    VMValue_Copy(result, &args[Random_Choice(argc)]);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Registration. The order fixes every function's index: keep it.
// ---------------------------------------------------------------------------------------

namespace
{
// Each row ties a script name to its routine and an argument count. The rows with -1 are min, max,
// mean, median and choose, whose routines take however many arguments argc states. Many other
// routines, F_Power for one, read their arguments without looking at argc, so a row's count must
// cover every argument its routine reads.
const BuiltinRow MathRows[] = {
    {"is_real", F_IsReal, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_vec3", F_IsVec3, 1},
    {"is_vec4", F_IsVec4, 1},
    {"is_matrix", F_IsMatrix, 1},

    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 3},
    {"array_set_2D", F_ArraySet2D, 4},
    {"array_set_2D_pre", F_ArraySet2DPre, 4},
    {"array_set_2D_post", F_ArraySet2DPost, 4},

    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},

    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"dsin", F_DSin, 1},
    {"dcos", F_DCos, 1},
    {"dtan", F_DTan, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"darctan", F_DArcTan, 1},
    {"darctan2", F_DArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_LogN, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"min3", F_Min3, 3},
    {"max3", F_Max3, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},

    {"real", F_Real, 1},
    {"string", F_String, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},

    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"angle_difference", F_AngleDifference, 2},
};
// Catches a row added or dropped by accident, which would shift the index of the rows after it.
// Two rows trading places still pass, so the order itself is not checked here.
static_assert(std::size(MathRows) == 103);
} // namespace

// Hands over the whole table in one call. MathRows has static storage, and so do the names it
// points to, so the rows stay readable after this function returns.
void Function_Math_Init()
{
    BuiltinFunction_RegisterRows(MathRows);
}
