/*
 * Decodes Ogg Vorbis to PCM through Tremor, from a file or from bytes in memory. A memory source
 * is read through four stdio-style callbacks that share the cursor of one OggMemorySource. Opening
 * first closes whatever was open before, and until an open succeeds the queries answer with
 * fallback values while reads and seeks return -1.
 */
#include "audio/OggDecoder.h"

#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <cstring>

namespace
{
// Copies at most what is left and returns whole items, as fread does: with 10 bytes left, a
// request for 16 items of size 1 returns 10, and the next returns 0, which marks the end.
size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<OggMemorySource*>(source);
    if (size == 0) return 0;
    size_t left = m->position < m->size ? static_cast<size_t>(m->size - m->position) : 0;
    size_t bytes = size * count < left ? size * count : left;
    std::memcpy(out, m->data + m->position, bytes);
    m->position += static_cast<int32_t>(bytes);
    return bytes / size;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<OggMemorySource*>(source);
    int64_t position;
    switch (whence)
    {
    case SEEK_SET:
        position = static_cast<uint32_t>(offset);
        break;
    case SEEK_CUR:
        position = m->position + offset;
        break;
    case SEEK_END:
        position = m->size - offset;
        break;
    default:
        return -1;
    }
    // A position before the start is as much outside the data as one past its end.
    if (position < 0 || position > m->size)
    {
        // A seek out of range parks the cursor at the end, so a read after the failure returns 0.
        m->position = m->size;
        return -1;
    }
    m->position = static_cast<int32_t>(position);
    return 0;
}

// The bytes belong to the caller of OpenMemory, so there is nothing to free.
int MemoryClose(void*)
{
    return 0;
}

long MemoryTell(void* source)
{
    return static_cast<OggMemorySource*>(source)->position;
}

OggVorbis_File* File(void* p)
{
    return static_cast<OggVorbis_File*>(p);
}
} // namespace

COggDecoder::COggDecoder() : m_File(new OggVorbis_File{}) {}

COggDecoder::~COggDecoder()
{
    Close();
    delete File(m_File);
}

int COggDecoder::OpenFile(const char* path)
{
    Close();
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    int code = ov_open(f, File(m_File), nullptr, 0);
    if (code != 0)
    {
        std::fclose(f); // ov_open leaves the file to the caller when it fails
        return code;
    }
    m_Open = true;
    return 0;
}

int COggDecoder::OpenMemory(const uint8_t* data, int32_t size)
{
    Close();
    m_Memory = {data, size, 0};
    ov_callbacks callbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};
    // Tremor keeps the address of m_Memory for its callbacks, so the decoder must stay in place
    // while open.
    int code = ov_open_callbacks(&m_Memory, File(m_File), nullptr, 0, callbacks);
    if (code != 0) return code;
    m_Open = true;
    return 0;
}

void COggDecoder::Close()
{
    // ov_clear also closes the FILE that a successful ov_open took over.
    if (m_Open) ov_clear(File(m_File));
    m_Open = false;
}

int COggDecoder::Channels() const
{
    vorbis_info* info = m_Open ? ov_info(File(m_File), -1) : nullptr;
    return info != nullptr ? info->channels : 1;
}

int COggDecoder::Rate() const
{
    vorbis_info* info = m_Open ? ov_info(File(m_File), -1) : nullptr;
    return info != nullptr ? static_cast<int>(info->rate) : 0;
}

int64_t COggDecoder::TotalSamples()
{
    if (!m_Open) return -1;
    ogg_int64_t total = ov_pcm_total(File(m_File), -1);
    return total < 0 ? -1 : total;
}

long COggDecoder::Read(char* out, int bytes)
{
    if (!m_Open) return -1;
    int bitstream = 0;
    return ov_read(File(m_File), out, bytes, &bitstream);
}

int COggDecoder::RawSeek(int64_t position)
{
    return m_Open ? ov_raw_seek(File(m_File), position) : -1;
}

int COggDecoder::TimeSeekMs(int64_t ms)
{
    return m_Open ? ov_time_seek(File(m_File), ms) : -1;
}
