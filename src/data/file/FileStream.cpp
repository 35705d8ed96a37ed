/*
 * Treats a file as one block in memory: opening builds a buffer, the calls in between work on that
 * buffer, and closing may save it. Both opening functions hand out a stream that owns its buffer,
 * so `LoadSave_fclose` must be the last call on it. Reading, writing and seeking share the
 * buffer's single position. A null stream is accepted and answers as if at its end.
 */
#include "data/file/FileStream.h"

#include "base/MemoryManager.h"
#include "data/buffer/Buffer.h"
#include "data/file/LoadSave.h"
#include "runtime/Locale.h"

#include <climits>
#include <cstdlib>
#include <cstring>

LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    bool text = strchr(mode, 't') != nullptr;
    bool append = strchr(mode, 'a') != nullptr;
    bool read = strchr(mode, 'r') != nullptr || append;
    bool write = strchr(mode, 'w') != nullptr || strchr(mode, '+') != nullptr || append;

    IBuffer* buffer = nullptr;
    if (read)
    {
        int size = 0;
        uint8_t* block = LoadSave_ReadBundleFile(name, &size);
        if (!block) block = LoadSave_ReadSaveFile(name, &size);
        if (block)
        {
            // A file that exists but is empty still gets a buffer, so opening it only for reading
            // succeeds.
            buffer = new Buffer_Standard(size, eBuffer_Grow, 1);
            if (size > 0)
            {
                // With any other size the copy below could run past the buffer.
                if (buffer->m_Size != size)
                {
                    delete buffer;
                    MEM_FREE(block);
                    return nullptr;
                }
                memcpy(buffer->m_pData, block, (size_t)size);
            }
            MEM_FREE(block);
            // Starts behind a UTF-8 byte-order mark: for the bytes EF BB BF 41 the first read
            // gives 41. The mark stays in the buffer, and appending moves the position to the end
            // anyway.
            if (text && size > 2 && buffer->m_pData[0] == 0xEF && buffer->m_pData[1] == 0xBB &&
                buffer->m_pData[2] == 0xBF)
                buffer->m_Position = 3;
        }
    }
    if (!buffer && !write) return nullptr;
    LoadSaveFile* f = new LoadSaveFile;
    f->text = text;
    if (!buffer)
        buffer = new Buffer_Standard(0, eBuffer_Grow, 1);
    else if (append && write)
        buffer->m_Position = buffer->m_Size;
    f->buffer = buffer;
    if (write)
    {
        f->writeName = name;
        f->writeBack = true;
    }
    return f;
}

LoadSaveFile* LoadSave_fopenFromText(const char* text)
{
    // The cap keeps the length within int.
    int n = text ? (int)strnlen(text, (size_t)INT_MAX - 4096) : 0;
    LoadSaveFile* f = new LoadSaveFile;
    f->buffer = new Buffer_Standard(n, eBuffer_Grow, 1);
    if (n > 0 && f->buffer->m_Size == n) memcpy(f->buffer->m_pData, text, (size_t)n);
    return f;
}

bool LoadSave_fclose(LoadSaveFile* f)
{
    if (!f) return false;
    bool ok = true;
    // The stream is freed below even when this save fails, so a caller cannot retry.
    if (f->writeBack && !f->writeName.empty())
        ok = f->buffer->Save(f->writeName.c_str(), 0, f->buffer->m_UsedSize);
    delete f->buffer;
    delete f;
    return ok;
}

int LoadSave_ftell(LoadSaveFile* f)
{
    return f ? f->buffer->m_Position : 0;
}

int LoadSave_fseek(LoadSaveFile* f, int offset, int origin)
{
    if (!f) return 0;
    // Any other origin leaves the position alone.
    if (origin >= 0 && origin <= 2) f->buffer->Seek(origin, offset);
    return f->buffer->m_Position;
}

int LoadSave_fsize(LoadSaveFile* f)
{
    return f ? f->buffer->m_Size : 0;
}

bool LoadSave_feof(LoadSaveFile* f)
{
    return !f || f->buffer->m_Position >= f->buffer->m_Size;
}

bool LoadSave_feoln(LoadSaveFile* f)
{
    if (LoadSave_feof(f)) return true;
    uint8_t c = f->buffer->m_pData[f->buffer->m_Position];
    return c == '\r' || c == '\n';
}

int LoadSave_fgetc(LoadSaveFile* f)
{
    if (!f) return 0xFF;
    IBuffer* b = f->buffer;
    int pos = b->m_Position < 0 ? 0 : b->m_Position;
    // Stops at INT_MAX, where another step would overflow.
    if (pos < INT_MAX) b->m_Position = pos + 1;
    // 0xFF can also be a real byte, so only `LoadSave_feof` tells the end apart.
    return pos < b->m_Size ? b->m_pData[pos] : 0xFF;
}

static bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

int LoadSave_ReadReal(LoadSaveFile* f, double* out)
{
    *out = 0.0;
    if (!f) return 0;
    IBuffer* b = f->buffer;
    const uint8_t* d = b->m_pData;
    int64_t end = b->m_Size;
    int64_t pos = b->m_Position < 0 ? 0 : b->m_Position;
    while (pos < end && IsSpace(d[pos]))
        pos++;
    // The white space stays skipped even when no number follows.
    b->m_Position = (int)pos;
    // Only the bytes that form a number are looked at, so the scan never passes the data.
    int64_t i = pos;
    if (i < end && (d[i] == '+' || d[i] == '-')) i++;
    int64_t digits = 0;
    while (i < end && IsDigit(d[i]))
        i++, digits++;
    if (i < end && d[i] == '.')
    {
        i++;
        while (i < end && IsDigit(d[i]))
            i++, digits++;
    }
    // ".5" and "5." pass, while "-" or "." alone has no digit and is refused.
    if (digits == 0) return 0;
    if (i < end && (d[i] == 'e' || d[i] == 'E'))
    {
        int64_t j = i + 1;
        if (j < end && (d[j] == '+' || d[j] == '-')) j++;
        // An exponent counts only with a digit: "3e" reads 3 and leaves the "e".
        if (j < end && IsDigit(d[j]))
        {
            while (j < end && IsDigit(d[j]))
                j++;
            i = j;
        }
    }
    int64_t n = i - pos;
    // The copy adds the ending zero that strtod needs, and the C locale keeps '.' as the decimal
    // point. For "  2.5e-3x" it holds "2.5e-3", the answer is 6 and the position ends at the "x".
    std::string number((const char*)d + pos, (size_t)n);
    *out = strtod_l(number.c_str(), nullptr, Locale_C());
    b->m_Position = (int)i;
    return (int)n;
}

int LoadSave_fread(void* destination, int elementSize, int count, LoadSaveFile* f)
{
    return f ? f->buffer->ReadBytes(destination, elementSize, count) : 0;
}

int LoadSave_fwrite(const void* bytes, int elementSize, int count, LoadSaveFile* f)
{
    return f ? f->buffer->WriteBytes(bytes, elementSize, count) : 0;
}
