/*
 * Joins, trims, widens, narrows, repeats and rewrites C strings. The functions that return or
 * store text take blocks from MEM_ALLOC, and the two that replace a caller's block fill the new
 * one before freeing the old, because their source text may lie in it. Filling and message
 * conversion write into memory the caller supplies and allocate nothing. No state is kept between
 * calls.
 */
#include "base/StringUtil.h"

#include "base/MemoryManager.h"

#include <cstring>

char* String_Concat(char** buffer, const char* s1, const char* s2, const char* s3, const char* s4,
                    const char* s5, const char* s6, const char* s7, const char* s8, const char* s9,
                    const char* s10)
{
    const char* parts[] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
    size_t lengths[10];
    size_t total = 0;
    bool any = false;
    for (int i = 0; i < 10; ++i)
    {
        // Lengths are kept so the copy loop need not measure again. For "ab", null, "c" they are
        // 2, 0, 1, so total is 3 and the block takes 4 bytes.
        lengths[i] = parts[i] != nullptr ? std::strlen(parts[i]) : 0;
        total += lengths[i];
        any = any || lengths[i] > 0;
    }
    if (!any) return nullptr;
    // Built in a fresh block so that texts inside the old buffer are read intact.
    auto* joined = static_cast<char*>(MEM_ALLOC(total + 1));
    char* cursor = joined;
    for (int i = 0; i < 10; ++i)
    {
        // A null part is swapped for "" because memcpy must not be given a null pointer, even for
        // zero bytes.
        std::memcpy(cursor, parts[i] != nullptr ? parts[i] : "", lengths[i]);
        cursor += lengths[i];
    }
    *cursor = '\0';
    MEM_FREE(*buffer);
    *buffer = joined;
    return joined;
}

namespace
{
// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, compare as large values
// and not as negative ones that would count as blanks.
bool IsBlank(unsigned char byte)
{
    return byte <= 32;
}
} // namespace

void VCL_Trim(char** holder, const char* text)
{
    if (text == nullptr)
    {
        MEM_FREE(*holder);
        *holder = nullptr;
        return;
    }
    size_t length = std::strlen(text);
    size_t start = 0;
    while (start < length && IsBlank(static_cast<unsigned char>(text[start])))
        ++start;
    size_t end = length;
    // Stopping at start keeps an all-blank text from running backwards past it: kept is then 0 and
    // the result is an empty string, not null. For "  ab " start is 2, end is 4 and kept is 2.
    while (end > start && IsBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    size_t kept = end - start;
    if (*holder != nullptr && MemoryManager::GetSize(*holder) >= kept + 1)
    {
        // The source may be the tail of this same block, so the ranges can overlap; memcpy would
        // not be allowed here.
        std::memmove(*holder, text + start, kept);
        (*holder)[kept] = '\0';
        return;
    }
    auto* trimmed = static_cast<char*>(MEM_ALLOC(kept + 1));
    std::memcpy(trimmed, text + start, kept);
    trimmed[kept] = '\0';
    MEM_FREE(*holder);
    *holder = trimmed;
}

uint16_t* String_AsciiToWide(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    auto* wide = static_cast<uint16_t*>(MEM_ALLOC(2 * length + 2));
    // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    wide[length] = 0;
    return wide;
}

char* String_WideToAscii(const uint16_t* wide)
{
    if (wide == nullptr) return nullptr;
    size_t length = 0;
    while (wide[length] != 0)
        ++length;
    auto* text = static_cast<char*>(MEM_ALLOC(length + 1));
    // Only units up to 0xFF survive the round trip; 0x0141, for example, comes out as 0x41.
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(wide[i] & 0xff);
    text[length] = '\0';
    return text;
}

void String_FillRepeated(char* out, const char* unit, size_t length, size_t count)
{
    const size_t total = length * count;
    if (total != 0)
    {
        std::memcpy(out, unit, length);
        // The filled front of out is the source of the next copy, and step is capped at what is
        // left, so source and target never overlap. With length 3 and count 5, filled goes 3, 6,
        // 12, 15.
        for (size_t filled = length; filled < total;)
        {
            const size_t step = filled < total - filled ? filled : total - filled;
            std::memcpy(out + filled, out, step);
            filled += step;
        }
    }
    out[total] = 0;
}

int ConvertMessageText(char* text)
{
    if (!text) return 0;
    // '#' and '\' are ASCII, so they never occur inside a multi-byte UTF-8 sequence:
    // working on bytes and counting lead bytes gives the per-character result.
    char* out = text;
    int count = 0;
    // Each input byte yields at most one output byte, so out never overtakes in and the rewrite
    // can share the buffer.
    for (const char* in = text; *in; in++)
    {
        unsigned char c = (unsigned char)*in;
        if (c == '#')
        {
            // The backslash was already written and counted, so overwriting it leaves count alone.
            // The text a\#b#c becomes a#b, CR, c and gives 5.
            if (out > text && out[-1] == '\\')
                out[-1] = '#';
            else
            {
                *out++ = '\r';
                count++;
            }
            continue;
        }
        *out++ = (char)c;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
        // character adds 1.
        if ((c & 0xC0) != 0x80) count++;
    }
    *out = '\0';
    return count;
}
