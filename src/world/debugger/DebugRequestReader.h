// Cuts the remote debugger's TCP stream into requests. A request is a 16-byte header (tag
// 0xbe11c0de, the value 44, the total length with the header, the command; little-endian
// words) and its body. The header is checked as soon as its 16 bytes are in: a wrong tag or
// marker, or a length below 16 or above DEBUG_MAX_REQUEST, is garbage and ends the link
// before anything is allocated for the body; the buffer grows only with bytes that arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t DEBUG_TAG = 0xbe11c0de;
constexpr uint32_t DEBUG_REQUEST_MARK = 44;
constexpr size_t DEBUG_REQUEST_HEADER = 16;
// Requests carry ids, windows and uploaded watch code: far less than this.
constexpr size_t DEBUG_MAX_REQUEST = 4 * 1024 * 1024;

class CDebugRequestReader
{
  public:
    enum class Result
    {
        NeedMore, // the bytes held are the start of a request
        Request,  // a whole request is held: Request() / RequestSize(), then Next()
        Garbage,  // the bytes cannot be a request
    };

    // Takes bytes from the stream; answers how many were used (never more than the current
    // request needs), so requests that arrive together are taken one by one.
    size_t Feed(const uint8_t* bytes, size_t count, Result* result);
    // How many more bytes the request in progress needs (at least 1).
    size_t Missing() const;
    const uint8_t* Request() const { return m_bytes.data(); }
    size_t RequestSize() const { return m_bytes.size(); }
    // Drops the request taken and starts on the next one.
    void Next();
    bool Partial() const { return !m_bytes.empty(); }
    void Reset()
    {
        m_bytes.clear();
        m_expected = 0;
    }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_expected = 0; // the total length once the header is in
};
