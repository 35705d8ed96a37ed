#include "runtime/Strings.h"

#include "base/MemoryManager.h"
#include "base/StringUtil.h"
#include "runtime/Locale.h"
#include "runtime/UTF8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace
{

// Formatted widths and precisions beyond this many characters are cut to it, so a script
// cannot make one call ask for gigabytes.
constexpr int kMaxFormatWidth = 1 << 20;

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

// The 0-based position of a 1-based index below 1 counted as 1.
inline int64_t StartIndex(int64_t index)
{
    return std::max<int64_t>(index, 1) - 1;
}

// The 0-based position of a 1-based index: the index minus 1, where the most negative index
// stays the most negative position instead of wrapping round to the end of the text.
inline int64_t ZeroBasedIndex(int64_t index)
{
    return index > INT64_MIN ? index - 1 : INT64_MIN;
}

inline bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

double String_ToReal(const char* text)
{
    char* ascii = String_StripNonAscii(text);
    if (ascii == nullptr) return 0.0;
    char* trimmed = nullptr;
    VCL_Trim(&trimmed, ascii);
    double value = trimmed != nullptr && *trimmed != 0 ? ParseDecimal(trimmed) : 0.0;
    if (trimmed != nullptr) MEM_FREE(trimmed);
    MEM_FREE(ascii);
    return value;
}

char* String_FormatReal(double x, int64_t total, int64_t decimals)
{
    int width = static_cast<int>(std::clamp<int64_t>(total + decimals, -kMaxFormatWidth, kMaxFormatWidth));
    int precision = static_cast<int>(std::clamp<int64_t>(decimals, 0, kMaxFormatWidth));
    // Decimal points are the C locale's whatever the process locale is.
    locale_t previous = uselocale(Locale_C());
    int length = snprintf(nullptr, 0, "%*.*f", width, precision, x);
    if (length < 0) length = 0;
    char* block = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(length) + 1));
    snprintf(block, static_cast<size_t>(length) + 1, "%*.*f", width, precision, x);
    uselocale(previous);
    return block;
}

void String_FromCode(char out[4], uint16_t code)
{
    char* cursor = out;
    if (code != 0) UTF8EncodeChar(cursor, code);
    *cursor = 0;
}

int String_Count(const char* needle, const char* text)
{
    if (needle == nullptr || text == nullptr || *needle == 0 || *text == 0) return 0;
    // Each search restarts one byte after the previous match, so overlaps count.
    int count = 0;
    for (const char* at = strstr(text, needle); at != nullptr; at = strstr(at + 1, needle))
        ++count;
    return count;
}

bool String_Copy(char** out, const char* text, int64_t index, int64_t count)
{
    int64_t start = StartIndex(index);
    int64_t length = UTF8Length(text);
    int64_t take = std::min(std::max<int64_t>(count, 0), length - start);
    if (take < 0) return false;
    char* block = nullptr;
    String_SubString(&block, text, static_cast<int>(start), static_cast<int>(take));
    *out = block;
    return true;
}

void String_CharAt(char out[4], const char* text, int64_t index)
{
    const char* at = UTF8Skip(text, StartIndex(index));
    char* cursor = out;
    if (*at != 0) UTF8EncodeChar(cursor, UTF8DecodeChar(at));
    *cursor = 0;
}

int String_OrdAt(const char* text, int64_t index)
{
    const char* at = UTF8Skip(text, StartIndex(index));
    return *at != 0 ? UTF8DecodeChar(at) : -1;
}

int String_ByteAt(const char* text, int64_t index)
{
    int64_t length = static_cast<int64_t>(strlen(text));
    if (length == 0) return 0;
    int64_t at = std::min(std::max<int64_t>(ZeroBasedIndex(index), 0), length - 1);
    return static_cast<int8_t>(text[at]);
}

bool String_SetByteAt(char* text, int64_t index, int64_t value)
{
    int64_t at = ZeroBasedIndex(index);
    if (at < 0 || at >= static_cast<int64_t>(strlen(text))) return false;
    text[at] = static_cast<char>(value & 0xFF);
    return true;
}

char* String_Delete(const char* text, int64_t index, int64_t count)
{
    if (text == nullptr) return MEM_STRDUP("");
    int64_t length = UTF8Length(text);
    int64_t start = ZeroBasedIndex(index);
    if (start < 0 || start >= length) return MEM_STRDUP(text);
    int64_t end = start + std::min(length - start, count);
    if (end <= start) return MEM_STRDUP(text);
    const char* cut = UTF8Skip(text, start);
    const char* rest = UTF8Skip(cut, end - start);
    size_t head = static_cast<size_t>(cut - text);
    size_t tail = strlen(rest);
    char* block = static_cast<char*>(MEM_ALLOC(head + tail + 1));
    memcpy(block, text, head);
    memcpy(block + head, rest, tail + 1);
    return block;
}

char* String_Insert(const char* insert, const char* text, int64_t index)
{
    if (*insert == 0) return MEM_STRDUP(text);
    int64_t length = UTF8Length(text);
    int64_t at = std::clamp<int64_t>(ZeroBasedIndex(index), 0, length);
    const char* split = UTF8Skip(text, at);
    size_t head = static_cast<size_t>(split - text);
    size_t middle = strlen(insert);
    size_t tail = strlen(split);
    char* block = static_cast<char*>(MEM_ALLOC(head + middle + tail + 1));
    memcpy(block, text, head);
    memcpy(block + head, insert, middle);
    memcpy(block + head + middle, split, tail + 1);
    return block;
}

char* String_Replace(const char* text, const char* needle, const char* replacement, bool every)
{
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
    return out.Release();
}

char* String_Repeat(const char* text, int64_t count)
{
    size_t length = text != nullptr ? strlen(text) : 0;
    if (length == 0 || count <= 0) return MEM_STRDUP("");
    // Script strings measure their lengths in 32 bits; a longer result cannot be used.
    if (count > INT32_MAX / static_cast<int64_t>(length)) return nullptr;
    char* block = static_cast<char*>(MEM_ALLOC(length * static_cast<size_t>(count) + 1));
    String_FillRepeated(block, text, length, static_cast<size_t>(count));
    return block;
}

char* String_ChangeCase(const char* text, bool toUpper)
{
    if (text == nullptr) return MEM_STRDUP("");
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
    return block;
}

char* String_Filter(const char* text, bool letters, bool digits)
{
    if (text == nullptr) return MEM_STRDUP("");
    char* block = static_cast<char*>(MEM_ALLOC(strlen(text) + 1));
    char* cursor = block;
    for (; *text != 0; ++text)
    {
        if ((letters && IsAsciiLetter(*text)) || (digits && IsAsciiDigit(*text))) *cursor++ = *text;
    }
    *cursor = 0;
    return block;
}
