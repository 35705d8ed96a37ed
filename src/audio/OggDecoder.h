// Tremor (integer Ogg Vorbis) over a file or over a sound's in-memory Ogg data.
#pragma once

#include <cstdint>

struct AudioSound;

struct OggMemorySource
{
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t position = 0;
};

class COggDecoder
{
  public:
    COggDecoder();
    ~COggDecoder();
    COggDecoder(const COggDecoder&) = delete;
    COggDecoder& operator=(const COggDecoder&) = delete;

    // Opens a file; 0 on success, -1 when the file does not open, else Tremor's code.
    int OpenFile(const char* path);
    // Opens over memory (the data must outlive the decoder); 0 or Tremor's code.
    int OpenMemory(const uint8_t* data, int32_t size);
    void Close();
    bool IsOpen() const { return m_Open; }

    int Channels() const;
    int Rate() const;
    // Samples per channel, or -1 when not known.
    int64_t TotalSamples();
    // 16-bit little-endian PCM; bytes read, 0 at the end, negative on error.
    long Read(char* out, int bytes);
    int RawSeek(int64_t position);
    int TimeSeekMs(int64_t ms);

  private:
    void* m_File; // OggVorbis_File, kept opaque here
    OggMemorySource m_Memory;
    bool m_Open = false;
};
