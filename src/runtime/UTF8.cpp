#include "runtime/UTF8.h"

#include "base/MemoryManager.h"

#include <cstring>

namespace
{

// Byte count of the sequence a lead byte starts: the lead decides alone, so a four-byte lead
// reads as three bytes and its fourth byte becomes a character of its own.
inline int LeadSize(unsigned char lead)
{
    if (lead < 0x80) return 1;
    return (lead & 0x20) != 0 ? 3 : 2;
}

} // namespace

uint16_t UTF8DecodeChar(const char*& cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor);
    unsigned char lead = p[0];
    if (lead == 0) return 0;
    int size = LeadSize(lead);
    if (size == 1)
    {
        cursor += 1;
        return lead;
    }
    // A text that ends inside the sequence: the missing bytes count as 0 and the cursor
    // stops on the terminator.
    unsigned b1 = p[1];
    if (size == 2)
    {
        cursor += (b1 != 0) ? 2 : 1;
        return static_cast<uint16_t>(((lead & 0x1F) << 6) | (b1 & 0x3F));
    }
    unsigned b2 = (b1 != 0) ? p[2] : 0;
    cursor += (b1 == 0) ? 1 : (b2 == 0) ? 2 : 3;
    return static_cast<uint16_t>((static_cast<unsigned>(lead) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

void UTF8EncodeChar(char*& cursor, uint16_t codepoint)
{
    if (codepoint < 0x80)
    {
        *cursor++ = static_cast<char>(codepoint);
    }
    else if (codepoint < 0x800)
    {
        *cursor++ = static_cast<char>(0xC0 | (codepoint >> 6));
        *cursor++ = static_cast<char>(0x80 | (codepoint & 0x3F));
    }
    else
    {
        *cursor++ = static_cast<char>(0xE0 | ((codepoint >> 12) & 0x0F));
        *cursor++ = static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        *cursor++ = static_cast<char>(0x80 | (codepoint & 0x3F));
    }
}

int UTF8CharSize(uint16_t codepoint)
{
    if (codepoint < 0x80) return 1;
    return codepoint < 0x800 ? 2 : 3;
}

int UTF8Length(const char* text)
{
    if (text == nullptr) return 0;
    int count = 0;
    while (*text != 0)
    {
        UTF8DecodeChar(text);
        ++count;
    }
    return count;
}

const char* UTF8Skip(const char* text, int64_t count)
{
    if (text == nullptr) return nullptr;
    while (count > 0 && *text != 0)
    {
        UTF8DecodeChar(text);
        --count;
    }
    return text;
}

int UTF8Compare(const char* a, const char* b)
{
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (;;)
    {
        int ca = UTF8DecodeChar(a);
        int cb = UTF8DecodeChar(b);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int UTF8CompareN(const char* a, const char* b, int n)
{
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int i = 0; i < n; ++i)
    {
        int ca = UTF8DecodeChar(a);
        int cb = UTF8DecodeChar(b);
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

namespace
{

// True when the code points of needle (non-empty) start the text at the cursor.
bool StartsWith(const char* text, const char* needle)
{
    while (*needle != 0)
    {
        if (*text == 0 || UTF8DecodeChar(text) != UTF8DecodeChar(needle)) return false;
    }
    return true;
}

} // namespace

int String_FindPos(const char* needle, const char* text)
{
    if (needle == nullptr || text == nullptr || *needle == 0 || *text == 0) return -1;
    for (int index = 0; *text != 0; ++index)
    {
        if (StartsWith(text, needle)) return index;
        UTF8DecodeChar(text);
    }
    return -1;
}

void String_SubString(char** out, const char* text, int start, int count)
{
    if (*out != nullptr) MEM_FREE(*out);
    *out = nullptr;
    const char* from = UTF8Skip(text != nullptr ? text : "", start < 0 ? 0 : start);
    // Re-encoding from code points keeps the result well formed whatever the source held.
    int64_t available = UTF8Length(from);
    int64_t chars = count < 0 ? 0 : available < count ? available : count;
    char* block = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(3 * chars + 1)));
    char* cursor = block;
    for (int64_t i = 0; i < chars; ++i)
        UTF8EncodeChar(cursor, UTF8DecodeChar(from));
    *cursor = 0;
    *out = block;
}

char* String_StripNonAscii(const char* text)
{
    if (text == nullptr || *text == 0) return nullptr;
    char* block = static_cast<char*>(MEM_ALLOC(strlen(text) + 1));
    char* cursor = block;
    while (*text != 0)
    {
        uint16_t c = UTF8DecodeChar(text);
        if (c < 128) *cursor++ = static_cast<char>(c);
    }
    *cursor = 0;
    return block;
}
