// A little-endian growing buffer with the typed reads and writes the stored value form
// uses (s32, u32, f64, strings); a stand-in until tests use the real buffer kinds.
#pragma once

#include "data/buffer/BufferBlock.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Numbers come in as doubles and are stored in their typed size at m_Position, which reading and
// writing share, so a test that has written calls Rewind before reading back. Writes insert rather
// than overwrite: bytes after the position move up. A read past the end gives the real -3 instead
// of failing.
class CTestBuffer : public IBuffer
{
  public:
    CTestBuffer() = default;
    CTestBuffer(const unsigned char* bytes, size_t size) : m_Bytes(bytes, bytes + size) { Sync(); }

    int Write(int type, const void* value) override
    {
        if (type == eBuffer_String)
        {
            const char* text = static_cast<const char*>(value);
            // The closing zero is stored too, as Read finds the end by it: "ab" takes 3 bytes and
            // moves the position by 3.
            m_Bytes.insert(m_Bytes.begin() + m_Position, text, text + std::strlen(text) + 1);
            m_Position += static_cast<int>(std::strlen(text) + 1);
            Sync();
            return 0;
        }
        // For the number types, value must point to a double, whatever the stored type is.
        double number = *static_cast<const double*>(value);
        unsigned char bytes[8];
        int size = 0;
        switch (type)
        {
        case eBuffer_S32:
        {
            int32_t v = static_cast<int32_t>(number);
            std::memcpy(bytes, &v, 4);
            size = 4;
            break;
        }
        case eBuffer_U32:
        {
            // Going through int64_t makes negatives wrap: -1 becomes 0xFFFFFFFF, where a direct
            // cast of a negative double to uint32_t is undefined.
            uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(number));
            std::memcpy(bytes, &v, 4);
            size = 4;
            break;
        }
        case eBuffer_F64:
            std::memcpy(bytes, &number, 8);
            size = 8;
            break;
        default:
            return -1;
        }
        m_Bytes.insert(m_Bytes.begin() + m_Position, bytes, bytes + size);
        m_Position += size;
        Sync();
        return 0;
    }

    int Read(int type, VMValue* out) override
    {
        out->kind = VALUE_REAL;
        out->real = -3;
        if (m_Position >= m_Size) return 0;
        if (type == eBuffer_String)
        {
            const char* start = reinterpret_cast<const char*>(m_Bytes.data()) + m_Position;
            size_t length = strnlen(start, static_cast<size_t>(m_Size - m_Position));
            // The copy supplies a terminator when the data ends without one; the position then
            // lands one past the end, which the check above treats as finished.
            std::string text(start, length);
            m_Position += static_cast<int>(length) + 1;
            VMValue_SetString(out, text.c_str());
            return 0;
        }
        int size = type == eBuffer_F64 ? 8 : 4;
        // A number cut short consumes nothing: with 3 bytes left, an S32 read gives -3 and the
        // position stays.
        if (m_Position + size > m_Size) return 0;
        const unsigned char* at = m_Bytes.data() + m_Position;
        m_Position += size;
        if (type == eBuffer_F64)
            std::memcpy(&out->real, at, 8);
        else if (type == eBuffer_S32)
        {
            int32_t v;
            std::memcpy(&v, at, 4);
            out->real = v;
        }
        else
        {
            uint32_t v;
            std::memcpy(&v, at, 4);
            out->real = v;
        }
        return 0;
    }

    void Rewind() { m_Position = 0; }
    void Cut(size_t size)
    {
        m_Bytes.resize(size);
        Sync();
    }
    void Append(std::initializer_list<int32_t> words)
    {
        for (int32_t word : words)
        {
            double number = word;
            Write(eBuffer_S32, &number);
        }
    }
    size_t Length() const { return m_Bytes.size(); }

  private:
    // Must follow each change of m_Bytes, since Read bounds itself by m_Size and not by the
    // vector.
    void Sync()
    {
        m_Size = static_cast<int>(m_Bytes.size());
        m_UsedSize = m_Size;
    }
    std::vector<unsigned char> m_Bytes;
};
