// In the text forms integers are written as the reals they equal, and the map text writes only a
// real's bits (arrays, pointers and undefined as 0), so a saved text never carries an address
// and an integer comes back with its number; older texts read as before.
//
// Text forms are outside input: `DsTextReader` decodes the hexadecimal text, every count is
// checked against the bytes left before anything is allocated, a text read never makes a value
// own a container (marks are cleared), and a text that fails a check leaves the container
// unchanged. `tests/fuzz/DsTextFuzz.cpp` drives every reader.
#pragma once

// The text forms of the ds containers. Stacks, queues, lists, priorities and grids
// write a little-endian byte stream shown as uppercase hexadecimal; the first int32 is
// the kind's header. Maps have a text form of their own (CDS_Map::WriteText).
//
// Texts are outside input (save files that players edit): every count, size and index
// is checked against the bytes present before it is used, and a text that fails a
// check leaves the container unchanged.

#include "runtime/Value.h"

#include <cstdint>
#include <string>
#include <vector>

enum DsTextHeader : int32_t
{
    DS_TEXT_STACK = 101,
    DS_TEXT_QUEUE = 201,
    DS_TEXT_LIST = 301,
    DS_TEXT_PRIORITY = 501,
    DS_TEXT_GRID = 601,
};

class DsTextWriter
{
  public:
    void WriteInt32(int32_t v);
    void WriteReal(double v);
    void WriteString(const char* text); // int32 length, then the bytes; absent as length 0
    // The bytes as uppercase hexadecimal pairs.
    std::string ToHex() const;

  private:
    std::string m_bytes;
};

class DsTextReader
{
  public:
    // Decodes the hexadecimal pairs of the text (either case); pairs that are not two
    // hexadecimal digits are skipped, and an odd last character is ignored.
    explicit DsTextReader(const char* text);

    // Past the end these give 0.
    int32_t ReadInt32();
    double ReadReal();
    // A text of the stream, or false for an absent one (length 0, or cut short).
    // A negative length fails the stream.
    bool ReadString(std::string* out);

    size_t Remaining() const { return m_bytes.size() - m_pos; }
    // Counts are checked against the bytes left: n items of at least itemBytes each.
    bool CountFits(int32_t n, size_t itemBytes) const
    {
        return n >= 0 && size_t(n) <= Remaining() / itemBytes;
    }
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
    bool m_failed = false;
};

void DsWriteValue(DsTextWriter* stream, const VMValue* value);
// Reads one value into out (released first). Nested-container marks are cleared: a
// text never makes a value own a container. Kinds that no script value has read as
// undefined. false (and the stream failed) when a count does not fit the bytes left.
bool DsReadValue(VMValue* out, DsTextReader* stream, bool legacy);
