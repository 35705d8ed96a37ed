// Built-ins of the maths module: type tests, arrays, random numbers, arithmetic,
// trigonometry, aggregates, strings and geometry.
//
// Every routine is called with its result cleared to the real 0, so returning early leaves 0.
// Numeric arguments are read without a kind test (see ArgNumber) unless a routine says
// otherwise.
#include "base/MemoryManager.h"
#include "base/Random.h"
#include "base/StringUtil.h"
#include "host/HostClock.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Function_Math.h"
#include "runtime/Locale.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "runtime/UTF8.h"
#include "runtime/Value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <iterator>

// The routines are reached only through the table, so none of them is visible outside.
namespace
{

namespace
{

// ---------------------------------------------------------------------------------------
// Argument and result helpers
// ---------------------------------------------------------------------------------------

inline uint32_t KindWord(const VMValue& v)
{
    return v.kind;
}

inline uint32_t Kind(const VMValue& v)
{
    return v.kind & VALUE_KIND_MASK;
}

inline bool IsString(const VMValue& v)
{
    return VMValue_IsString(&v);
}

// Takes ownership of a tracked block (null is the empty string).
inline void SetStringBlock(VMValue* result, char* block)
{
    result->kind = VALUE_STRING;
    result->str = block;
}

inline void SetEmptyString(VMValue* result)
{
    VMValue_SetString(result, "");
}

// A growing tracked text for results whose size is only known at the end.
struct TextBuilder
{
    char* block = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    void Append(const char* text, size_t count)
    {
        if (length + count + 1 > capacity)
        {
            size_t wanted = std::max(capacity * 2, length + count + 1);
            block = static_cast<char*>(block == nullptr ? MEM_ALLOC(wanted) : MEM_REALLOC(block, wanted));
            capacity = wanted;
        }
        memcpy(block + length, text, count);
        length += count;
        block[length] = 0;
    }

    // Hands the text over (an empty text when nothing was appended).
    char* Release()
    {
        if (block == nullptr) Append("", 0);
        char* out = block;
        block = nullptr;
        return out;
    }
};

// ---------------------------------------------------------------------------------------
// Type tests
// ---------------------------------------------------------------------------------------

void SetKindTest(VMValue* result, const VMValue* args, uint32_t kind)
{
    VMValue_SetReal(result, KindWord(args[0]) == kind ? 1.0 : 0.0);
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
    for (int i = 0; i < argc; ++i)
    {
        if (KindWord(args[i]) != VALUE_REAL)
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
    double* values = argc <= 32 ? local : static_cast<double*>(MEM_ALLOC(sizeof(double) * argc));
    for (int i = 0; i < argc; ++i)
        values[i] = Arg_ReadReal(args, i);
    VMValue_SetReal(result, Math_Median(values, argc));
    if (values != local) MEM_FREE(values);
}

void F_Clamp(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc < 3) return;
    double x = Arg_ReadReal(args, 0);
    double lo = Arg_ReadReal(args, 1);
    double hi = Arg_ReadReal(args, 2);
    if (lo > x) x = lo;
    if (hi < x) x = hi;
    VMValue_SetReal(result, x);
}

void F_Lerp(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 3) return;
    double a = Arg_ReadReal(args, 0);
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
    VMValue_SetReal(result, Arg_ReadReal(args, 0) * Arg_ReadReal(args, 2) +
                                Arg_ReadReal(args, 1) * Arg_ReadReal(args, 3));
}

void F_DotProduct3D(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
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

void F_MathSetEpsilon(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 1 || Kind(args[0]) != VALUE_REAL) return;
    double e = Arg_ReadReal(args, 0);
    if (!(e >= 0.0 && e < 1.0))
    {
        FatalError("math_set_epsilon :: value should be between 0 and 1");
        return;
    }
    MathEpsilon = e;
}

void F_AngleDifference(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 2 || Kind(args[0]) != VALUE_REAL || Kind(args[1]) != VALUE_REAL)
    {
        FatalError("angle_difference: illegal argument or argument count");
        return;
    }
    VMValue_SetReal(result, Math_AngleDifference(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

// ---------------------------------------------------------------------------------------
// Conversions between numbers and text
// ---------------------------------------------------------------------------------------

namespace
{

// Formatted widths and precisions beyond this many characters are cut to it, so a script
// cannot make one call ask for gigabytes.
constexpr int kMaxFormatWidth = 1 << 20;

// Length of the decimal number that starts the text: [sign] digits [. digits] [e [sign] digits],
// with at least one digit in the mantissa; 0 when the text does not start with one.
size_t DecimalPrefixLength(const char* text)
{
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (text[i] == '.')
    {
        ++i;
        while (text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (text[i] == 'e' || text[i] == 'E')
    {
        size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        if (text[j] >= '0' && text[j] <= '9')
        {
            while (text[j] >= '0' && text[j] <= '9')
                ++j;
            i = j;
        }
    }
    return i;
}

// The decimal number that starts the text, 0 when there is none. Only the decimal prefix is
// handed to the conversion, so hexadecimal, "inf" and "nan" forms read as decimal text would.
double ParseDecimal(const char* text)
{
    size_t length = DecimalPrefixLength(text);
    if (length == 0) return 0.0;
    char local[64];
    char* number = length < sizeof(local) ? local : static_cast<char*>(MEM_ALLOC(length + 1));
    memcpy(number, text, length);
    number[length] = 0;
    double value = strtod_l(number, nullptr, Locale_C());
    if (number != local) MEM_FREE(number);
    return value;
}

} // namespace

void F_Real(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    switch (Kind(args[0]))
    {
    case VALUE_REAL:
        VMValue_SetReal(result, Arg_ReadReal(args, 0));
        return;
    case VALUE_STRING:
    {
        char* ascii = String_StripNonAscii(Value_GetText(&args[0]));
        if (ascii == nullptr) return;
        char* trimmed = nullptr;
        VCL_Trim(&trimmed, ascii);
        if (trimmed != nullptr && *trimmed != 0) VMValue_SetReal(result, ParseDecimal(trimmed));
        if (trimmed != nullptr) MEM_FREE(trimmed);
        MEM_FREE(ascii);
        return;
    }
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
    if (IsString(args[0]))
    {
        result->kind = VALUE_STRING;
        result->str = MEM_STRDUP(Value_GetText(&args[0]));
        return;
    }
    double x = Arg_GetReal(args, 0);
    int64_t total = Arg_GetInt32(args, 1);
    int64_t decimals = Arg_GetInt32(args, 2);
    int width = static_cast<int>(std::clamp<int64_t>(total + decimals, -kMaxFormatWidth, kMaxFormatWidth));
    int precision = static_cast<int>(std::clamp<int64_t>(decimals, 0, kMaxFormatWidth));
    // Decimal points are the C locale's whatever the process locale is.
    locale_t previous = uselocale(Locale_C());
    int length = snprintf(nullptr, 0, "%*.*f", width, precision, x);
    if (length < 0) length = 0;
    char* block = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(length) + 1));
    snprintf(block, static_cast<size_t>(length) + 1, "%*.*f", width, precision, x);
    uselocale(previous);
    SetStringBlock(result, block);
}

void F_Chr(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    uint16_t code = static_cast<uint16_t>(Math_TruncInt64(Arg_ReadReal(args, 0)));
    char bytes[4];
    char* cursor = bytes;
    if (code != 0) UTF8EncodeChar(cursor, code);
    *cursor = 0;
    VMValue_SetString(result, bytes);
}

void F_AnsiChar(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    char bytes[2] = {static_cast<char>(Math_RoundInt64(Arg_ReadReal(args, 0)) & 0xFF), 0};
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
    if (needle != nullptr && text != nullptr) VMValue_SetReal(result, String_FindPos(needle, text) + 1);
}

void F_StringCount(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* needle = Arg_ReadText(args, 0);
    const char* text = Arg_ReadText(args, 1);
    if (needle == nullptr || text == nullptr || *needle == 0 || *text == 0) return;
    // Each search restarts one byte after the previous match, so overlaps count.
    double count = 0;
    for (const char* at = strstr(text, needle); at != nullptr; at = strstr(at + 1, needle))
        ++count;
    VMValue_SetReal(result, count);
}

// ---------------------------------------------------------------------------------------
// Extracting: the text must be a string and every number a plain real
// ---------------------------------------------------------------------------------------

namespace
{

bool ExtractArgsValid(const VMValue* args, int argc, int wanted)
{
    if (argc < wanted || KindWord(args[0]) != VALUE_STRING) return false;
    for (int i = 1; i < wanted; ++i)
    {
        if (KindWord(args[i]) != VALUE_REAL) return false;
    }
    return true;
}

// Position of a 1-based character index below 1 counted as 1, as a 0-based index.
inline int64_t StartIndex(double index)
{
    return std::max<int64_t>(Math_RoundInt64(index), 1) - 1;
}

// The 0-based position of a 1-based index: the rounded index minus 1, where a huge negative
// index stays the most negative position instead of wrapping round to the end of the text.
inline int64_t ZeroBasedIndex(double index)
{
    int64_t rounded = Math_RoundInt64(index);
    return rounded > INT64_MIN ? rounded - 1 : INT64_MIN;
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
    int64_t start = std::max<int64_t>(index, 1) - 1;
    int64_t length = UTF8Length(text);
    int64_t take = std::min(std::max<int64_t>(count, 0), length - start);
    if (take < 0)
    {
        ReportRuntimeError("string_copy(%s, %lld, %lld): Index is out of bounds", text,
                           static_cast<long long>(index), static_cast<long long>(count));
        SetEmptyString(result);
        return;
    }
    char* block = nullptr;
    String_SubString(&block, text, static_cast<int>(start), static_cast<int>(take));
    SetStringBlock(result, block);
}

void F_StringCharAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    char bytes[4] = {0};
    if (ExtractArgsValid(args, argc, 2))
    {
        const char* at = UTF8Skip(Arg_ReadText(args, 0), StartIndex(Arg_ReadReal(args, 1)));
        char* cursor = bytes;
        if (*at != 0) UTF8EncodeChar(cursor, UTF8DecodeChar(at));
        *cursor = 0;
    }
    VMValue_SetString(result, bytes);
}

void F_StringOrdAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1.0);
    if (!ExtractArgsValid(args, argc, 2)) return;
    const char* at = UTF8Skip(Arg_ReadText(args, 0), StartIndex(Arg_ReadReal(args, 1)));
    if (*at != 0) VMValue_SetReal(result, UTF8DecodeChar(at));
}

void F_StringByteAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!ExtractArgsValid(args, argc, 2)) return;
    const char* text = Arg_ReadText(args, 0);
    int64_t length = static_cast<int64_t>(strlen(text));
    if (length == 0) return;
    int64_t at = std::min(std::max<int64_t>(ZeroBasedIndex(Arg_ReadReal(args, 1)), 0), length - 1);
    VMValue_SetReal(result, static_cast<int8_t>(text[at]));
}

// ---------------------------------------------------------------------------------------
// Editing: each gives a new string and leaves its arguments alone
// ---------------------------------------------------------------------------------------

void F_StringSetByteAt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    char* copy = MEM_STRDUP(text != nullptr ? text : "");
    SetStringBlock(result, copy);
    // Kinds, not whole kind words: a real that carries a data-structure marker is a number here.
    if (argc != 3 || Kind(args[0]) != VALUE_STRING || Kind(args[1]) != VALUE_REAL ||
        Kind(args[2]) != VALUE_REAL)
        return;
    int64_t at = ZeroBasedIndex(Arg_ReadReal(args, 1));
    if (at < 0 || at >= static_cast<int64_t>(strlen(copy)))
    {
        ReportRuntimeError("string_set_byte_at : index beyond end of string");
        return;
    }
    copy[at] = static_cast<char>(Arg_ReadInt64(args, 2) & 0xFF);
}

void F_StringDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    if (text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    int64_t length = UTF8Length(text);
    int64_t start = ZeroBasedIndex(Arg_ReadReal(args, 1));
    if (start < 0 || start >= length)
    {
        VMValue_SetString(result, text);
        return;
    }
    int64_t end = start + std::min(length - start, Math_RoundInt64(Arg_ReadReal(args, 2)));
    if (end <= start)
    {
        VMValue_SetString(result, text);
        return;
    }
    const char* cut = UTF8Skip(text, start);
    const char* rest = UTF8Skip(cut, end - start);
    size_t head = static_cast<size_t>(cut - text);
    size_t tail = strlen(rest);
    char* block = static_cast<char*>(MEM_ALLOC(head + tail + 1));
    memcpy(block, text, head);
    memcpy(block + head, rest, tail + 1);
    SetStringBlock(result, block);
}

void F_StringInsert(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* insert = Value_GetText(&args[0]);
    const char* text = Value_GetText(&args[1]);
    if (insert == nullptr || text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    if (*insert == 0)
    {
        VMValue_SetString(result, text);
        return;
    }
    int64_t length = UTF8Length(text);
    int64_t at = std::clamp<int64_t>(ZeroBasedIndex(Arg_ReadReal(args, 2)), 0, length);
    const char* split = UTF8Skip(text, at);
    size_t head = static_cast<size_t>(split - text);
    size_t middle = strlen(insert);
    size_t tail = strlen(split);
    char* block = static_cast<char*>(MEM_ALLOC(head + middle + tail + 1));
    memcpy(block, text, head);
    memcpy(block + head, insert, middle);
    memcpy(block + head + middle, split, tail + 1);
    SetStringBlock(result, block);
}

namespace
{

void ReplaceText(VMValue* result, const VMValue* args, bool every)
{
    const char* text = Value_GetText(&args[0]);
    if (text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    const char* needle = Arg_ReadText(args, 1);
    const char* replacement = Arg_ReadText(args, 2);
    if (replacement == nullptr) replacement = "";
    size_t replacementLength = strlen(replacement);
    int64_t needleChars = UTF8Length(needle);
    TextBuilder out;
    const char* rest = text;
    // The inserted text is never searched again: each search starts after the last match.
    for (int pos = String_FindPos(needle, rest); pos >= 0; pos = String_FindPos(needle, rest))
    {
        const char* match = UTF8Skip(rest, pos);
        out.Append(rest, static_cast<size_t>(match - rest));
        out.Append(replacement, replacementLength);
        rest = UTF8Skip(match, needleChars);
        if (!every) break;
    }
    out.Append(rest, strlen(rest));
    SetStringBlock(result, out.Release());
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
    const char* text = Arg_ReadText(args, 0);
    int64_t count = Math_RoundInt64(Arg_ReadReal(args, 1));
    size_t length = text != nullptr ? strlen(text) : 0;
    if (length == 0 || count <= 0)
    {
        SetEmptyString(result);
        return;
    }
    // Script strings measure their lengths in 32 bits; a longer result cannot be used.
    if (count > INT32_MAX / static_cast<int64_t>(length))
    {
        ReportRuntimeError("string_repeat : result too long");
        SetEmptyString(result);
        return;
    }
    char* block = static_cast<char*>(MEM_ALLOC(length * static_cast<size_t>(count) + 1));
    String_FillRepeated(block, text, length, static_cast<size_t>(count));
    SetStringBlock(result, block);
}

namespace
{

void MapCase(VMValue* result, const VMValue* args, bool toUpper)
{
    const char* text = Arg_ReadText(args, 0);
    if (text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    locale_t locale = Locale_User();
    char* block = static_cast<char*>(MEM_ALLOC(3 * static_cast<size_t>(UTF8Length(text)) + 1));
    char* cursor = block;
    while (*text != 0)
    {
        wint_t c = UTF8DecodeChar(text);
        if (toUpper ? iswlower_l(c, locale) : iswupper_l(c, locale))
            c = toUpper ? towupper_l(c, locale) : towlower_l(c, locale);
        UTF8EncodeChar(cursor, static_cast<uint16_t>(c));
    }
    *cursor = 0;
    SetStringBlock(result, block);
}

inline bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

void FilterText(VMValue* result, int argc, const VMValue* args, bool letters, bool digits)
{
    const char* text = argc == 1 ? Arg_ReadText(args, 0) : nullptr;
    if (text == nullptr)
    {
        SetEmptyString(result);
        return;
    }
    char* block = static_cast<char*>(MEM_ALLOC(strlen(text) + 1));
    char* cursor = block;
    for (; *text != 0; ++text)
    {
        if ((letters && IsAsciiLetter(*text)) || (digits && IsAsciiDigit(*text))) *cursor++ = *text;
    }
    *cursor = 0;
    SetStringBlock(result, block);
}

} // namespace

void F_StringLower(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    MapCase(result, args, false);
}

void F_StringUpper(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    MapCase(result, args, true);
}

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

namespace
{

// The combined index of (i, j), or false when either part is outside 0..31999: computed in
// 64 bits, and checked so that a column cannot spill into the next row.
bool CombinedIndex(const VMValue& array, int32_t i, int32_t j, int32_t* index)
{
    if (i >= 0 && i < ARRAY_ROW_STRIDE && j >= 0 && j < ARRAY_ROW_STRIDE)
    {
        *index = static_cast<int32_t>(static_cast<int64_t>(i) * ARRAY_ROW_STRIDE + j);
        return true;
    }
    ArrayIndexError_Fill(array.arr, i, j);
    return false;
}

enum class SetResult
{
    None,
    NewValue,
    OldValue
};

// array_set and its pre and post forms. The write goes into the record the argument refers
// to, in place: every variable sharing the array sees it.
void SetArrayElement(VMValue* result, VMValue* array, int32_t index, bool indexValid, VMValue* value,
                     SetResult kind)
{
    if (kind == SetResult::OldValue && indexValid)
    {
        VMValue old = {};
        if (VMValue_GetElement(&old, array, index)) *result = old;
    }
    if (indexValid) ValueArray_SetElement(array, value, index);
    if (kind == SetResult::NewValue) VMValue_Copy(result, value);
}

} // namespace

void F_ArrayLength1D(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const ValueArray* record = Arg_ReadArray(args, 0);
    if (record != nullptr && record->rowCount > 0) VMValue_SetReal(result, record->rows[0].length);
}

void F_ArrayLength2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 2) return;
    const ValueArray* record = Arg_ReadArray(args, 0);
    if (record == nullptr || Kind(args[1]) != VALUE_REAL) return;
    double row = Arg_ReadReal(args, 1);
    if (!(row < record->rowCount) || std::trunc(row) < 0) return;
    VMValue_SetReal(result, record->rows[static_cast<int>(row)].length);
}

void F_ArrayHeight2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const ValueArray* record = argc == 1 ? Arg_ReadArray(args, 0) : nullptr;
    if (record != nullptr) VMValue_SetReal(result, record->rowCount);
}

void F_ArrayGet(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 2 || Arg_ReadArray(args, 0) == nullptr) return;
    VMValue_GetElement(result, &args[0], Arg_GetInt32(args, 1));
}

void F_ArraySet(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc == 3 && Arg_ReadArray(args, 0) != nullptr)
        SetArrayElement(result, &args[0], Arg_GetInt32(args, 1), true, &args[2], SetResult::None);
}

void F_ArraySetPre(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc == 3 && Arg_ReadArray(args, 0) != nullptr)
        SetArrayElement(result, &args[0], Arg_GetInt32(args, 1), true, &args[2], SetResult::NewValue);
}

void F_ArraySetPost(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc == 3 && Arg_ReadArray(args, 0) != nullptr)
        SetArrayElement(result, &args[0], Arg_GetInt32(args, 1), true, &args[2], SetResult::OldValue);
}

void F_ArrayGet2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 3 || Arg_ReadArray(args, 0) == nullptr) return;
    int32_t index;
    if (CombinedIndex(args[0], Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &index))
        VMValue_GetElement(result, &args[0], index);
}

namespace
{

void SetArrayElement2D(VMValue* result, int argc, VMValue* args, SetResult kind)
{
    if (argc != 4 || Arg_ReadArray(args, 0) == nullptr) return;
    int32_t index = 0;
    bool valid = CombinedIndex(args[0], Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &index);
    SetArrayElement(result, &args[0], index, valid, &args[3], kind);
}

} // namespace

void F_ArraySet2D(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetArrayElement2D(result, argc, args, SetResult::None);
}

void F_ArraySet2DPre(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetArrayElement2D(result, argc, args, SetResult::NewValue);
}

void F_ArraySet2DPost(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetArrayElement2D(result, argc, args, SetResult::OldValue);
}

// ---------------------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------------------

namespace
{

// A 63-bit draw modulo |n|, negated for a negative n: 0 .. n with n excluded. 0 for n = 0,
// which only a NaN argument can produce.
int64_t RandomInt64(int64_t n)
{
    uint64_t low = Random_Next32();
    uint64_t high = Random_Next32() & 0x7FFFFFFFu;
    uint64_t r = low | (high << 32);
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude == 0) return 0;
    uint64_t drawn = r % magnitude;
    return n < 0 ? static_cast<int64_t>(0 - drawn) : static_cast<int64_t>(drawn);
}

} // namespace

void F_Random(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Random_Real(1.0) * Arg_ReadReal(args, 0));
}

void F_RandomRange(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double a = Arg_ReadReal(args, 0);
    double b = Arg_ReadReal(args, 1);
    VMValue_SetReal(result, Random_Real(1.0) * std::fabs(b - a) + std::min(a, b));
}

void F_IRandom(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double x = Arg_ReadReal(args, 0);
    int64_t n = Math_TruncInt64(x >= 0.0 ? x + 1.0 : x - 1.0);
    VMValue_SetReal(result, static_cast<double>(RandomInt64(n)));
}

void F_IRandomRange(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double a = Arg_ReadReal(args, 0);
    double b = Arg_ReadReal(args, 1);
    int64_t low = Math_TruncInt64(std::min(a, b));
    int64_t n = Math_TruncInt64(std::fabs(b - a) + 1.0);
    int64_t value;
    if (__builtin_add_overflow(low, RandomInt64(n), &value)) value = INT64_MAX;
    VMValue_SetReal(result, static_cast<double>(value));
}

void F_RandomSetSeed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Random_Seed(static_cast<int32_t>(static_cast<uint32_t>(Math_TruncInt64(Arg_ReadReal(args, 0)))));
}

void F_RandomGetSeed(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}

void F_Randomize(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    int64_t t = HostClock_MonotonicMicros();
    uint32_t low = static_cast<uint32_t>(t);
    uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32);
    uint32_t seed = (high + low) ^ (static_cast<uint32_t>(t >> 16) & 0xFFFFu) ^ (low << 16);
    Random_Seed(static_cast<int32_t>(seed));
    VMValue_SetReal(result, static_cast<int32_t>(seed));
}

void F_Choose(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc <= 0) return;
    int k = static_cast<int>(std::floor(static_cast<float>(Random_Int(argc))));
    if (k >= argc) k = argc - 1;
    VMValue_Copy(result, &args[k]);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Registration. The order fixes every function's index: keep it.
// ---------------------------------------------------------------------------------------

namespace
{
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
static_assert(std::size(MathRows) == 103);
} // namespace

void Function_Math_Init()
{
    BuiltinFunction_RegisterRows(MathRows);
}
