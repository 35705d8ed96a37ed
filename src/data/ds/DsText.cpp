/*
 * Converts the containers to and from text. Stack, queue, list, priority and grid share a byte
 * stream written as hexadecimal: a type word, the sizes, then the values, with arrays nested
 * recursively. Reading checks the type and sizes, builds the values in a separate block and
 * replaces the container's contents once the whole text has been accepted, so a refused text
 * leaves the container unchanged. The map has its own readable form of typed items split by colons
 * and commas, and its reader empties the map first and accepts whatever it finds.
 */
#include "data/ds/DsText.h"

#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsPriority.h"
#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"
#include "runtime/Limits.h"

#include <cstring>

namespace
{

const char kHexDigits[] = "0123456789ABCDEF";

// Takes both letter cases and answers -1 for anything else.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Every value of the current form starts with its 4-byte kind word; a legacy value
// always carries a kind word, a real and a string length.
constexpr size_t MIN_VALUE_BYTES = 4;
// Four bytes of kind, eight of real and four of string length.
constexpr size_t MIN_LEGACY_VALUE_BYTES = 16;

void AppendHexByte(std::string* out, uint8_t b)
{
    out->push_back(kHexDigits[b >> 4]);
    out->push_back(kHexDigits[b & 15]);
}

} // namespace

// ---- the byte stream ----

void DsTextWriter::WriteInt32(int32_t v)
{
    // Shifting an unsigned copy gives the lowest byte first whatever the sign: 1 is stored as 01
    // 00 00 00.
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(char(uint8_t(u >> (8 * i))));
}

// Stores the exact bits, lowest byte first, so a real survives the round trip without rounding:
// 1.0 becomes 000000000000F03F in hexadecimal.
void DsTextWriter::WriteReal(double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(char(uint8_t(u >> (8 * i))));
}

// Null and empty text both become length 0 and cannot be told apart when read back. No terminator
// is stored.
void DsTextWriter::WriteString(const char* text)
{
    const size_t n = text ? strlen(text) : 0;
    WriteInt32(int32_t(n));
    m_bytes.append(text ? text : "", n);
}

std::string DsTextWriter::ToHex() const
{
    std::string out;
    out.reserve(m_bytes.size() * 2);
    for (char c : m_bytes)
        AppendHexByte(&out, uint8_t(c));
    return out;
}

// Decodes the whole text at once. A pair with a bad digit is dropped as a pair, so later pairs
// stay aligned: "0G1A" yields the one byte 0x1A. An odd last character is ignored and null gives
// an empty stream.
DsTextReader::DsTextReader(const char* text)
{
    if (!text) return;
    const size_t length = strlen(text);
    m_bytes.reserve(length / 2);
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi >= 0 && lo >= 0) m_bytes.push_back(uint8_t(hi << 4 | lo));
    }
}

int32_t DsTextReader::ReadInt32()
{
    // Too few bytes give 0 and use up the rest, without marking the stream as failed; later reads
    // then give 0 as well.
    if (Remaining() < 4)
    {
        m_pos = m_bytes.size();
        return 0;
    }
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(m_bytes[m_pos + size_t(i)]) << (8 * i);
    m_pos += 4;
    return int32_t(u);
}

double DsTextReader::ReadReal()
{
    if (Remaining() < 8)
    {
        m_pos = m_bytes.size();
        return 0;
    }
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= uint64_t(m_bytes[m_pos + size_t(i)]) << (8 * i);
    m_pos += 8;
    double v;
    memcpy(&v, &u, 8);
    return v;
}

// False has two meanings: a negative length also fails the stream, while a length of 0, or one
// beyond the remaining bytes, just means there is no text. Callers tell them apart through
// Failed().
bool DsTextReader::ReadString(std::string* out)
{
    const int32_t n = ReadInt32();
    if (n < 0)
    {
        Fail();
        return false;
    }
    if (n == 0 || size_t(n) > Remaining())
    {
        m_pos = n == 0 ? m_pos : m_bytes.size();
        return false;
    }
    out->assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), size_t(n));
    m_pos += size_t(n);
    return true;
}

// ---- values ----

namespace
{

// An absent text is stored as a null pointer, otherwise the value owns a fresh copy.
void SetTextValue(VMValue* out, bool present, const std::string& text)
{
    out->kind = VALUE_STRING;
    // A zero byte inside the stored bytes ends the text, as it would in the script.
    out->str = present ? MEM_STRDUP(text.c_str()) : nullptr;
}

bool ReadCurrentValue(VMValue* out, DsTextReader* stream, int depth);

// Reads a row count, then for each row its length and elements. On failure the partly built array
// stays in out, and DsReadValue releases it.
bool ReadArray(VMValue* out, DsTextReader* stream, int depth)
{
    out->kind = VALUE_ARRAY;
    out->arr = nullptr;
    const int32_t rowCount = stream->ReadInt32();
    // Every row takes at least its 4-byte length word, so the row count is checked against the
    // bytes left before memory is allocated for it. The depth limit bounds the recursion.
    if (depth >= DS_TEXT_MAX_ARRAY_DEPTH || !stream->CountFits(rowCount, 4))
    {
        stream->Fail();
        return false;
    }
    ValueArray* array = ValueArray_Create(out);
    out->arr = array;
    if (rowCount == 0) return true;
    array->rows = static_cast<ArrayRow*>(MEM_ALLOC(sizeof(ArrayRow) * size_t(rowCount)));
    array->rowCount = rowCount;
    for (int32_t i = 0; i < rowCount; ++i)
    {
        const int32_t length = stream->ReadInt32();
        if (!stream->CountFits(length, MIN_VALUE_BYTES))
        {
            stream->Fail();
            return false;
        }
        if (length == 0) continue;
        ArrayRow& row = array->rows[i];
        row.elements = static_cast<VMValue*>(MEM_ALLOC(sizeof(VMValue) * size_t(length)));
        // The length is set before the elements are read, so releasing the array after a failure
        // midway also covers those already filled.
        row.length = length;
        for (int32_t j = 0; j < length; ++j)
            if (!ReadCurrentValue(&row.elements[j], stream, depth + 1)) return false;
    }
    return true;
}

// out holds no payload.
bool ReadCurrentValue(VMValue* out, DsTextReader* stream, int depth)
{
    const uint32_t kind = uint32_t(stream->ReadInt32());
    switch (kind)
    {
    case VALUE_REAL:
        VMValue_SetReal(out, stream->ReadReal());
        break;
    case VALUE_STRING:
    {
        std::string text;
        const bool present = stream->ReadString(&text);
        SetTextValue(out, present, text);
        break;
    }
    case VALUE_ARRAY:
        if (!ReadArray(out, stream, depth)) return false;
        break;
    default:
    {
        // Marked kinds were written without payload; they come back as plain values
        // with a zero payload, never as references to containers.
        const uint32_t plain = kind & VALUE_KIND_MASK;
        out->real = 0;
        // A kind number above VALUE_PTR comes back as undefined, so the text cannot bring in a
        // kind outside the known range.
        out->kind = plain <= VALUE_PTR ? plain : uint32_t(VALUE_UNDEFINED);
        break;
    }
    }
    // Needed for strings: ReadString answers false for an empty text too, so the stream's own flag
    // decides.
    return !stream->Failed();
}

// Reads count values into a new zeroed block (none for 0); on failure everything read
// is released and the answer is false.
bool ReadValues(DsTextReader* stream, int32_t count, bool legacy, VMValue** out)
{
    // Growing from nothing serves as the allocation. The slots must start empty because
    // DsReadValue releases its target before filling it.
    VMValue* block = DsGrowBlock(nullptr, 0, count);
    for (int32_t i = 0; i < count; ++i)
        if (!DsReadValue(&block[i], stream, legacy))
        {
            // The whole block can be released, since slots not yet reached are still empty.
            DsFreeBlock(block, count);
            *out = nullptr;
            return false;
        }
    *out = block;
    return true;
}

// Limits a count by the bytes left in the stream. A priority queue passes 2 per entry: 10 legacy
// entries need at least 10 * 16 * 2 = 320 bytes.
bool CountFits(const DsTextReader& stream, int32_t count, bool legacy, int perEntry = 1)
{
    const size_t bytes = (legacy ? MIN_LEGACY_VALUE_BYTES : MIN_VALUE_BYTES) * size_t(perEntry);
    return stream.CountFits(count, bytes);
}

void WriteValue(DsTextWriter* stream, const VMValue* value, CValueArrayPath* path);

// Used for array rows: the elements share the path of the arrays around them, which is how an
// array inside itself is noticed.
void WriteValues(DsTextWriter* stream, const VMValue* values, int count, CValueArrayPath* path)
{
    for (int i = 0; i < count; ++i)
        WriteValue(stream, &values[i], path);
}

// Used for a container's slots: each value begins a path of its own, so the same array in two
// slots is written in full twice.
void WriteValues(DsTextWriter* stream, const VMValue* values, int count)
{
    for (int i = 0; i < count; ++i)
        DsWriteValue(stream, &values[i]);
}

// An array held inside itself, or one deeper than the reader takes, is written as
// undefined: it would otherwise be written without end, or make the whole text unreadable.
void WriteValue(DsTextWriter* stream, const VMValue* value, CValueArrayPath* path)
{
    if (value->kind == VALUE_ARRAY && !path->Enter(value->arr))
    {
        stream->WriteInt32(int32_t(VALUE_UNDEFINED));
        return;
    }
    if (value->kind == VALUE_INT32 || value->kind == VALUE_INT64)
    {
        // The form gives integers no payload, so their number would be lost; written as
        // the real they equal, they read back (here and in older readers) as that number.
        stream->WriteInt32(int32_t(VALUE_REAL));
        stream->WriteReal(VMValue_Number(value));
        return;
    }
    stream->WriteInt32(int32_t(value->kind));
    switch (value->kind)
    {
    case VALUE_REAL:
        stream->WriteReal(value->real);
        break;
    case VALUE_STRING:
        stream->WriteString(value->str);
        break;
    case VALUE_ARRAY:
    {
        const ValueArray* array = value->arr;
        // A null array is written as one with no rows.
        const int32_t rows = array ? array->rowCount : 0;
        stream->WriteInt32(rows);
        for (int32_t i = 0; i < rows; ++i)
        {
            const ArrayRow& row = array->rows[i];
            stream->WriteInt32(row.length);
            WriteValues(stream, row.elements, row.length, path);
        }
        // Pairs with the successful Enter above. Once left, the array no longer counts as
        // enclosing, so a sibling slot that holds it again is written normally.
        path->Leave();
        break;
    }
    default:
        break; // the kind word alone
    }
}

} // namespace

void DsWriteValue(DsTextWriter* stream, const VMValue* value)
{
    CValueArrayPath path(DS_TEXT_MAX_ARRAY_DEPTH);
    WriteValue(stream, value, &path);
}

// The target must hold a valid value, since it is released first; it then starts as real 0.
bool DsReadValue(VMValue* out, DsTextReader* stream, bool legacy)
{
    VMValue_Free(out);
    out->real = 0;
    out->kind = VALUE_REAL;
    if (legacy)
    {
        // A legacy value has all three fields whatever its kind, so all are read to keep the
        // stream aligned for the next value. Kinds other than real and string stay real 0.
        const uint32_t kind = uint32_t(stream->ReadInt32());
        const double real = stream->ReadReal();
        std::string text;
        const bool present = stream->ReadString(&text);
        if (kind == VALUE_REAL)
            VMValue_SetReal(out, real);
        else if (kind == VALUE_STRING)
            SetTextValue(out, present, text);
        return !stream->Failed();
    }
    if (ReadCurrentValue(out, stream, 0)) return true;
    // Releases whatever part of an array was built before the failure.
    VMValue_Free(out);
    return false;
}

// ---- containers ----

void CDS_Stack::WriteText(std::string* out) const
{
    // An empty stack still writes its type word and count, giving 16 hexadecimal digits.
    DsTextWriter stream;
    stream.WriteInt32(DS_TEXT_STACK);
    stream.WriteInt32(m_count);
    WriteValues(&stream, m_values, m_count);
    *out = stream.ToHex();
}

bool CDS_Stack::ReadText(const char* text, bool legacy)
{
    DsTextReader stream(text);
    if (stream.ReadInt32() != DS_TEXT_STACK) return false;
    const int32_t count = stream.ReadInt32();
    if (!CountFits(stream, count, legacy)) return false;
    VMValue* values = nullptr;
    if (!ReadValues(&stream, count, legacy, &values)) return false;
    // The old contents go only now, after the complete text has been read.
    ReleaseAll();
    m_values = values;
    // The block fits exactly, so the next Push has to grow it.
    m_capacity = m_count = count;
    return true;
}

void CDS_Queue::WriteText(std::string* out) const
{
    DsTextWriter stream;
    stream.WriteInt32(DS_TEXT_QUEUE);
    // Tail, head and capacity are written as they stand, followed by every slot including dequeued
    // and spare ones, so the two indexes still fit the block after reading.
    stream.WriteInt32(m_tail);
    stream.WriteInt32(m_head);
    stream.WriteInt32(m_capacity);
    WriteValues(&stream, m_values, m_capacity);
    *out = stream.ToHex();
}

bool CDS_Queue::ReadText(const char* text, bool legacy)
{
    DsTextReader stream(text);
    if (stream.ReadInt32() != DS_TEXT_QUEUE) return false;
    const int32_t tail = stream.ReadInt32();
    const int32_t head = stream.ReadInt32();
    const int32_t capacity = stream.ReadInt32();
    // Requires 0 <= head <= tail <= capacity, because Dequeue, Head and Tail index the block with
    // these numbers without checking them.
    if (head < 0 || head > tail || tail > capacity || !CountFits(stream, capacity, legacy)) return false;
    VMValue* values = nullptr;
    if (!ReadValues(&stream, capacity, legacy, &values)) return false;
    ReleaseAll();
    m_values = values;
    m_capacity = capacity;
    m_tail = tail;
    m_head = head;
    return true;
}

void CDS_List::WriteText(std::string* out) const
{
    DsTextWriter stream;
    stream.WriteInt32(DS_TEXT_LIST);
    stream.WriteInt32(m_count);
    WriteValues(&stream, m_values, m_count);
    *out = stream.ToHex();
}

bool CDS_List::ReadText(const char* text, bool legacy)
{
    DsTextReader stream(text);
    if (stream.ReadInt32() != DS_TEXT_LIST) return false;
    const int32_t count = stream.ReadInt32();
    // The count is checked before ReadValues allocates a block of that size.
    if (!CountFits(stream, count, legacy)) return false;
    VMValue* values = nullptr;
    if (!ReadValues(&stream, count, legacy, &values)) return false;
    Clear(); // the old values' nested containers go with them
    DsFreeBlock(m_values, m_capacity);
    m_values = values;
    m_capacity = m_count = count;
    return true;
}

void CDS_Priority::WriteText(std::string* out) const
{
    DsTextWriter stream;
    stream.WriteInt32(DS_TEXT_PRIORITY);
    stream.WriteInt32(m_count);
    // Priorities come before values, and the reader depends on that order.
    WriteValues(&stream, m_priorities, m_count);
    WriteValues(&stream, m_values, m_count);
    *out = stream.ToHex();
}

bool CDS_Priority::ReadText(const char* text, bool legacy)
{
    DsTextReader stream(text);
    if (stream.ReadInt32() != DS_TEXT_PRIORITY) return false;
    const int32_t count = stream.ReadInt32();
    if (!CountFits(stream, count, legacy, 2)) return false;
    VMValue* priorities = nullptr;
    if (!ReadValues(&stream, count, legacy, &priorities)) return false;
    VMValue* values = nullptr;
    if (!ReadValues(&stream, count, legacy, &values))
    {
        // ReadValues has released its own block, but the priorities read before it are still held
        // here.
        DsFreeBlock(priorities, count);
        return false;
    }
    Clear();
    m_priorities = priorities;
    m_values = values;
    // Count and both capacities must agree with the two new blocks, which Clear later releases by
    // these capacities.
    m_count = m_valueCapacity = m_priorityCapacity = count;
    return true;
}

void CDS_Grid::WriteText(std::string* out) const
{
    DsTextWriter stream;
    stream.WriteInt32(DS_TEXT_GRID);
    stream.WriteInt32(m_width);
    stream.WriteInt32(m_height);
    // Cells are written column by column: a grid 2 wide and 3 high gives (0,0), (0,1), (0,2),
    // (1,0), (1,1), (1,2). Without cells the text ends after the two sizes.
    if (m_cells)
        for (int x = 0; x < m_width; ++x)
            for (int y = 0; y < m_height; ++y)
                DsWriteValue(&stream, Cell(x, y));
    *out = stream.ToHex();
}

bool CDS_Grid::ReadText(const char* text, bool legacy)
{
    DsTextReader stream(text);
    if (stream.ReadInt32() != DS_TEXT_GRID) return false;
    const int32_t width = stream.ReadInt32();
    const int32_t height = stream.ReadInt32();
    // The sizes are checked before they are multiplied, so the cell count comes from accepted
    // sizes alone.
    if (!DsGrid_SizeIsValid(width, height)) return false;
    const int32_t cellCount = width * height;
    if (!CountFits(stream, cellCount, legacy)) return false;
    VMValue* columnOrder = nullptr;
    if (!ReadValues(&stream, cellCount, legacy, &columnOrder)) return false;
    // Resizing waits until all values have been read.
    SetSize(width, height);
    if (m_cells)
    {
        // Ownership moves from the column-ordered block into the cells.
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
            {
                // Mirrors the writing order: in a grid 2 wide and 3 high, cell (1,2) comes from
                // index 1 * 3 + 2 = 5, the last one.
                VMValue* from = &columnOrder[size_t(x) * size_t(height) + size_t(y)];
                *Cell(x, y) = *from;
                // Empties the source slot, so that releasing the block below does not free what
                // the cell now owns.
                memset(static_cast<void*>(from), 0, sizeof(VMValue));
            }
    }
    DsFreeBlock(columnOrder, cellCount);
    return true;
}

// ---- the map text ----

namespace
{

// Writes a string as the hexadecimal of its bytes and anything else as a real, highest byte first
// with the trailing zero bytes left out. Thus 1.0, whose bits are 3FF0000000000000, becomes
// "3FF0", and 0 becomes an empty item.
void WriteMapItem(std::string* out, const VMValue* v)
{
    if (v->kind == VALUE_STRING)
    {
        for (const char* p = v->str; p && *p; ++p)
            AppendHexByte(out, uint8_t(*p));
        return;
    }
    // Only a real's bits are a number: an integer is written as the real it equals, and an
    // array, a pointer or undefined as 0 (no digits), never as an address or stray bits.
    const double number = VMValue_Number(v);
    uint8_t payload[8];
    memcpy(payload, &number, 8);
    int last = 0; // the lowest byte still to be written
    while (last < 8 && payload[last] == 0)
        ++last;
    for (int i = 7; i >= last; --i)
        AppendHexByte(out, payload[i]);
}

// Map texts are read with uppercase digits only, anything from "A" up counting as a
// letter digit; the value is kept to 4 bits so a stray character cannot spill over.
int MapDigit(char c)
{
    // 'A' is 65 - 55 = 10. The mask also brings 'a', 97 - 55 = 42, to 10, and turns 'G', which
    // gives 16, into 0.
    return (c < 'A' ? c - '0' : c - 55) & 15;
}

bool AtItemEnd(char c)
{
    return c == 0 || c == ':' || c == ',';
}

// Reads up to the next separator or the end of the text and returns a pointer to that character,
// leaving it for the caller to step over.
const char* ReadMapItem(const char* p, bool isString, VMValue* out)
{
    if (isString)
    {
        std::string text;
        // The second character is looked at only when the first is not an end, so the scan does
        // not run past the terminator.
        while (!AtItemEnd(p[0]) && !AtItemEnd(p[1]))
        {
            text.push_back(char(MapDigit(p[0]) << 4 | MapDigit(p[1])));
            p += 2;
        }
        if (!AtItemEnd(p[0])) ++p; // an odd last digit carries no byte
        VMValue_SetString(out, text.c_str());
        return p;
    }
    uint8_t payload[8] = {};
    // Fills from the highest byte down, the reverse of WriteMapItem: "3FF0" sets bytes 7 and 6,
    // the rest stay zero and the result is 1.0. An empty item therefore reads as 0.
    int byte = 7;
    while (!AtItemEnd(p[0]) && !AtItemEnd(p[1]))
    {
        if (byte >= 0) payload[byte--] = uint8_t(MapDigit(p[0]) << 4 | MapDigit(p[1]));
        p += 2; // digits beyond the eighth byte are passed over
    }
    if (!AtItemEnd(p[0])) ++p;
    double real;
    memcpy(&real, payload, 8);
    VMValue_SetReal(out, real);
    return p;
}

} // namespace

void CDS_Map::WriteText(std::string* out) const
{
    // The text must start empty, because the comma below is added whenever something has been
    // written already.
    out->clear();
    for (const DsMapNode* node = FirstNode(); node; node = NextNode(node))
    {
        const VMValue* key = &node->entry->key;
        const VMValue* value = &node->entry->value;
        if (!out->empty()) out->push_back(',');
        // The type digit holds two flags, 1 for a string key and 2 for a string value. Key "a"
        // with 1.0 gives "1:61:3FF0", and key "a" with "b" gives "3:61:62".
        out->push_back(
            char('0' + (key->kind == VALUE_STRING ? 1 : 0) + (value->kind == VALUE_STRING ? 2 : 0)));
        out->push_back(':');
        WriteMapItem(out, key);
        out->push_back(':');
        WriteMapItem(out, value);
    }
}

bool CDS_Map::ReadText(const char* text)
{
    // The old entries go before the text is looked at, so a null text leaves an empty map.
    // Containers they reference are kept.
    ReleaseEntries(false);
    if (!text || !m_buckets) return true;
    const char* p = text;
    while (*p)
    {
        // The character code can be tested directly, because '0' is 48 and has its two low bits
        // clear: '3' is 51, with both set.
        const int type = *p++;
        // Separators are stepped over only while text remains, so a cut-off text ends the loop
        // with empty items instead of reading beyond it.
        if (*p) ++p; // the ":"
        DsMapEntry* entry = new DsMapEntry{};
        p = ReadMapItem(p, (type & 1) != 0, &entry->key);
        if (*p) ++p; // the ":"
        p = ReadMapItem(p, (type & 2) != 0, &entry->value);
        // Appending in text order restores the order within a bucket. Equal keys are not merged,
        // and a lookup finds the one that came first.
        AppendEntry(DsMap_KeyHash(&entry->key), entry);
        if (!*p) break;
        ++p; // the ","
    }
    return true;
}
