/*
 * Exercises a byte stream with one position shared by reads and writes: typed values,
 * length-prefixed strings, hex text, copying, zlib blocks, byte substitution and files. The tests
 * write, move the position back and read again, since a read starts wherever the last write
 * stopped. Size and position are separate facts: the size may include spare room from growth,
 * while after plain writing the position tells how much is real. Objects and texts handed out by a
 * stream belong to the caller, who releases them with CStream_Delete or MEM_FREE.
 */
#include "data/buffer/Stream.h"
#include "data/file/LoadSave.h"

#include "base/MemoryManager.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Takes bytes from the start of the buffer, whatever the position. The explicit length keeps zero
// bytes in the result, and n must not exceed the stream's size.
static std::string Bytes(const CStream& s, int64_t n)
{
    return std::string((const char*)s.GetData(), (size_t)n);
}

TEST(CStream, TypedWritesAreLittleEndianAndGrowByDoubling)
{
    CStream s(0);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(Bytes(s, 4), std::string("\x01\x00\x00\x00", 4));
    s.WriteInteger(-2);
    EXPECT_EQ(s.GetSize(), 8);
    s.WriteReal(1.5);
    s.WriteBoolean(true);
    EXPECT_EQ(s.GetSize(), 32); // 8 doubled to 16, then doubled again for the last 4
    // The values take 4 + 4 + 8 + 4 bytes, so a boolean fills four. The size of 32 counts 12 bytes
    // that were never written.
    EXPECT_EQ(s.GetPosition(), 20);

    s.Seek(0, 0);
    EXPECT_EQ(s.ReadInteger(), 1);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadReal(), 1.5);
    EXPECT_TRUE(s.ReadBoolean());
    // At the end, or with only part of a value left: 0 and no movement.
    s.Seek(-2, 2);
    // The position is 32 - 2 = 30, which leaves two bytes where an integer needs four.
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_EQ(s.GetPosition(), 30);
    EXPECT_EQ(s.WriteBytes(nullptr, 3), 0);
    EXPECT_EQ(s.WriteBytes("x", 0), 0);
}

TEST(CStream, StringsAndHexText)
{
    CStream s(0);
    s.WriteString("abc");
    s.WriteString(nullptr);
    // A string is a four-byte length followed by its characters without a closing zero. Null is
    // stored as length 0, so the whole takes 4 + 3 + 4 = 11 bytes.
    EXPECT_EQ(Bytes(s, 11), std::string("\x03\x00\x00\x00"
                                        "abc"
                                        "\x00\x00\x00\x00",
                                        11));
    s.Seek(0, 0);
    char* text = s.ReadNewString();
    EXPECT_STREQ(text, "abc");
    MEM_FREE(text);
    // Length 0 reads back as null, not as an empty string, which lets a written null survive the
    // trip.
    EXPECT_EQ(s.ReadNewString(), nullptr);

    CStream h(0);
    uint8_t two[] = {0x0A, 0xFF};
    h.WriteBytes(two, 2);
    char* hex = nullptr;
    // The answer counts source bytes, not hex digits: 2 for "0AFF".
    EXPECT_EQ(h.EncodeHex(&hex), 2);
    EXPECT_STREQ(hex, "0AFF");
    MEM_FREE(hex);
    // Decoding replaces what the stream held and moves it back to the start; either letter case is
    // accepted.
    h.DecodeHex("0aff");
    EXPECT_EQ(h.GetSize(), 2);
    EXPECT_EQ(h.GetPosition(), 0);
    EXPECT_EQ(Bytes(h, 2), "\x0a\xff");
    h.DecodeHex("zz41x"); // the invalid pair and the odd character are passed over
    EXPECT_EQ(h.GetSize(), 1);
    EXPECT_EQ(h.GetData()[0], 0x41);
    CStream empty(0);
    // The pointer still holds the freed text from above, so the null below shows that the call
    // sets it even when there is nothing to encode.
    EXPECT_EQ(empty.EncodeHex(&hex), 0);
    EXPECT_EQ(hex, nullptr);
}

TEST(CStream, LengthsFromTheDataNeverReachPastTheEnd)
{
    // The first four bytes are the length, low byte first. ff ff ff 7f is 2147483647 with two
    // bytes behind it, so the string is cut to "ab"; fe ff ff ff is -2 and gives null.
    struct Case
    {
        std::string bytes;
        const char* text; // what ReadNewString gives
    } cases[] = {
        {std::string("\xff\xff\xff\x7f"
                     "ab",
                     6),
         "ab"}, // huge length, 2 bytes there
        {std::string("\x05\x00\x00\x00"
                     "abc",
                     7),
         "abc"},
        {std::string("\xfe\xff\xff\xff"
                     "ab",
                     6),
         nullptr},                             // negative length
        {std::string("\x05\x00", 2), nullptr}, // length cut short
    };
    for (const Case& c : cases)
    {
        CStream s(0);
        s.WriteBytes(c.bytes.data(), (int)c.bytes.size());
        s.Seek(0, 0);
        char* text = s.ReadNewString();
        if (c.text)
        {
            EXPECT_STREQ(text, c.text);
        }
        else
        {
            EXPECT_EQ(text, nullptr);
        }
        MEM_FREE(text);
        s.Seek(0, 0);
        // The same bytes are read again as a nested stream. Whatever length they claim, the result
        // is an object no larger than the data present.
        CStream* sub = s.ReadStream();
        EXPECT_LE(sub->GetSize(), (int64_t)c.bytes.size());
        CStream_Delete(sub);
        s.Seek(0, 0);
        CStream* z = s.ZDecompressStream();
        EXPECT_EQ(z, nullptr); // none of these is a zlib stream
        CStream_Delete(z);
    }
}

TEST(CStream, SeekAndCopy)
{
    CStream s(10);
    // The second argument picks the base: 0 the start, 1 the current position, 2 the end. So 10 -
    // 4 = 6, then 6 + 1 = 7, and the unknown base 9 leaves the position at 7.
    EXPECT_EQ(s.Seek(-4, 2), 6);
    EXPECT_EQ(s.Seek(1, 1), 7);
    EXPECT_EQ(s.Seek(3, 9), 7);

    CStream src(0);
    src.WriteBytes("hello world", 11);
    src.Seek(6, 0);
    CStream view(0);
    // With true the view borrows the source's bytes and does not own them, so the source has to
    // live at least as long. From position 6 of 11 only five bytes remain of the 100 asked for.
    EXPECT_EQ(view.CopyFrom(&src, 100, true), 5); // cut to what remains
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(Bytes(view, 5), "world");
    EXPECT_EQ(src.GetPosition(), 11);

    CStream copy(0);
    src.Seek(0, 0);
    EXPECT_EQ(copy.CopyBytesFrom(&src, 5), 5);
    // A count of 0 means the whole source from its beginning, although its position is 5 after the
    // previous copy. The bytes go in at the target's own position, giving 5 + 11 = 16.
    EXPECT_EQ(copy.CopyFrom(&src, 0, false), 11);
    EXPECT_EQ(Bytes(copy, 16), "hellohello world");
}

TEST(CStream, CompressionRoundTrips)
{
    std::string big;
    for (int i = 0; i < 100000; i++)
        big += (char)('a' + (i * 7) % 26);
    const std::string sources[] = {"", "x", "abcabcabcabc", big};
    for (const std::string& text : sources)
    {
        CStream src(0);
        src.WriteBytes(text.data(), (int)text.size());
        int64_t sourceSize = src.GetSize();
        // Compression has to cover the whole source whatever its position, and then put that
        // position back. For the sources "" and "x", 3 even lies past the end.
        src.Seek(3, 0);
        CStream packed(0);
        // A value in front shows that the block is written at the current position and read from
        // there, not from the start of the stream.
        packed.WriteInteger(77);
        packed.ZCompressStream(&src);
        EXPECT_EQ(src.GetPosition(), 3); // restored

        packed.Seek(0, 0);
        EXPECT_EQ(packed.ReadInteger(), 77);
        CStream* out = packed.ZDecompressStream();
        ASSERT_NE(out, nullptr) << text.size();
        EXPECT_EQ(out->GetPosition(), 0);
        ASSERT_EQ(out->GetSize(), sourceSize);
        // An empty stream may have no buffer at all, so its data is not handed to memcmp.
        if (sourceSize > 0)
        {
            EXPECT_EQ(memcmp(out->GetData(), src.GetData(), (size_t)sourceSize), 0);
        }
        CStream_Delete(out);
    }

    // A corrupt block answers null.
    CStream bad(0);
    // A compressed block is a four-byte length and then the zlib data. Here the length is right
    // and 78 9c is a valid zlib header, so the failure comes from the bytes after it.
    bad.WriteInteger(4);
    bad.WriteBytes("\x78\x9c\xff\xff", 4);
    bad.Seek(0, 0);
    EXPECT_EQ(bad.ZDecompressStream(), nullptr);
}

// A limit stops inflation once that many bytes are out, inside a chunk or on its edge, and
// what lies behind it is never looked at: a damaged checksum at the end fails only a reader
// that wants the whole stream.
TEST(CStream, InflationStopsAtItsLimit)
{
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += (char)('a' + (i * 7) % 26);
    CStream plain(0);
    plain.WriteBytes(text.data(), (int)text.size());
    plain.SetPosition(0);
    CStream packed(0);
    ASSERT_EQ(Stream_Deflate(&plain, &packed, 6), 0);
    // The position is the compressed length; the size could include spare room, and the last byte
    // would then not belong to the checksum altered below.
    const int64_t packedSize = packed.GetPosition();
    for (int64_t limit :
         {int64_t(0), int64_t(5), int64_t(16384), int64_t(20000), int64_t(100000), int64_t(250000)})
    {
        packed.SetPosition(0);
        CStream out(0);
        EXPECT_EQ(Stream_Inflate(&packed, &out, limit), 0) << limit;
        // A limit beyond the text is no error: 250000 gives all 100000 bytes, and 0 gives none.
        const int64_t wanted = limit < (int64_t)text.size() ? limit : (int64_t)text.size();
        ASSERT_EQ(out.GetPosition(), wanted) << limit;
        EXPECT_EQ(Bytes(out, wanted), text.substr(0, (size_t)wanted)) << limit;
    }
    CStream damaged(0);
    damaged.WriteBytes(packed.GetData(), (int)packedSize);
    damaged.GetData()[packedSize - 1] ^= 0xFF; // the stream's checksum
    for (int64_t limit : {int64_t(20000), INT64_MAX})
    {
        damaged.SetPosition(0);
        CStream out(0);
        // Stopping at 20000 never reaches the checksum and succeeds. Without a limit the checksum
        // is compared, and -3, the value of zlib's data error, comes back.
        EXPECT_EQ(Stream_Inflate(&damaged, &out, limit), limit == INT64_MAX ? -3 : 0) << limit;
    }
}

TEST(CStream, DescrambleIsAByteSubstitution)
{
    uint8_t table[256];
    BuildScrambleTable(1234, table);
    // With 256 entries and 256 byte values, seeing every value means that none occurs twice, so no
    // two bytes are mapped to the same one and the substitution can be undone.
    bool seen[256] = {};
    for (int i = 0; i < 256; i++)
        seen[table[i]] = true;
    for (int i = 0; i < 256; i++)
        EXPECT_TRUE(seen[i]) << i;

    CStream s(0);
    s.WriteBytes("abcd", 4);
    // The arguments are the key, the first byte and the count, so bytes 1 and 2 change while their
    // neighbours stay.
    s.Descramble(1234, 1, 2);
    EXPECT_EQ(s.GetData()[0], 'a');
    EXPECT_EQ(s.GetData()[1], table['b']);
    EXPECT_EQ(s.GetData()[2], table['c']);
    EXPECT_EQ(s.GetData()[3], 'd');
}

TEST(CStream, FileLoadSkipsAndSaveWritesTheWrittenPart)
{
    ScratchFolder dir;
    LoadSave_SetSaveDirectory((dir / "save").c_str());
    LoadSave_SetProgramDirectory((dir / "prog").c_str());
    dir.Write("prog/data.bin", "HEADpayload");
    CStream s(0);
    s.LoadFromFile((dir / "prog/data.bin").c_str(), 4);
    // The first 4 of the file's 11 bytes are skipped, which leaves 7.
    EXPECT_EQ(s.GetSize(), 7);
    EXPECT_EQ(Bytes(s, 7), "payload");
    // A missing file empties the stream, so the earlier "payload" is not mistaken for its
    // contents.
    s.LoadFromFile((dir / "prog/missing.bin").c_str(), 0);
    EXPECT_EQ(s.GetSize(), 0);

    CStream w(0);
    w.WriteBytes("abcdef", 6); // size 6
    // Saving writes the bytes before the position, not the whole size, which keeps spare room out
    // of files. Moving back to 3 therefore drops "def".
    w.Seek(3, 0);
    EXPECT_TRUE(w.SaveToFile((dir / "out.bin").c_str()));
    EXPECT_EQ(ScratchFolder::Read(dir / "out.bin"), "abc");
    // There is no fixture here to reset the process-wide folders, so the test does it before its
    // scratch folder goes away.
    LoadSave_SetSaveDirectory(nullptr);
    LoadSave_SetProgramDirectory(nullptr);
}
