/*
 * Exercises the buffer classes directly, below the built-ins, and compares the raw bytes of the
 * block as well as the values read back. Most tests build a small buffer, write or copy into it,
 * then check the bytes, the position, the size and the return code together, because a failed call
 * may still change one of them. What happens at the end of the block depends on the kind: fixed
 * buffers refuse or cut, grow buffers enlarge and wrap buffers run around to the start. The id
 * table, the save and program directories and the surface hook are global, so the tests that use
 * them put them back themselves.
 */
#include "data/buffer/Buffer.h"
#include "data/buffer/BufferTable.h"
#include "data/buffer/ValueSerialise.h"
#include "data/file/LoadSave.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

static std::unique_ptr<IBuffer> Make(int size, int kind, int alignment)
{
    if (kind == eBuffer_Fast) return std::make_unique<Buffer_Fast>(size, alignment);
    if (kind == eBuffer_Network) return std::make_unique<Buffer_Network>(size, alignment);
    return std::make_unique<Buffer_Standard>(size, kind, alignment);
}

// Write takes an untyped pointer and reads it according to the type, so this helper suits only
// types whose source is a double. Strings, and U64 in a standard buffer, need their own pointer.
static int WriteReal(IBuffer& b, int type, double v)
{
    return b.Write(type, &v);
}

// The return code of Read is dropped. A read that does not fit shows up as the value -3 instead.
static double ReadReal(IBuffer& b, int type)
{
    VMValue v{};
    b.Read(type, &v);
    return v.real;
}

// The count is not checked against the block, so n must not exceed m_Size.
static std::vector<int> BytesOf(const IBuffer& b, int n)
{
    return std::vector<int>(b.m_pData, b.m_pData + n);
}

TEST(Buffer, TypesRoundTripInEveryKind)
{
    // Fractions are cut towards zero, and integers keep only their low bits: 256 becomes 0 in a
    // U8, 200 becomes 200 - 256 = -56 in an S8, and 65537 becomes 1 in a U16. A bool is true only
    // above 0.5, so 0.5 itself gives 0.
    struct Case
    {
        int type;
        double written;
        double readBack;
    } cases[] = {
        {eBuffer_U8, 255.9, 255},
        {eBuffer_U8, 256, 0},
        {eBuffer_U8, -1, 255},
        {eBuffer_S8, -128, -128},
        {eBuffer_S8, 200, -56},
        {eBuffer_U16, 65537, 1},
        {eBuffer_S16, -2.7, -2},
        {eBuffer_U32, 4294967295.0, 4294967295.0},
        {eBuffer_U32, -1, 4294967295.0},
        {eBuffer_S32, -7, -7},
        {eBuffer_F32, 0.1, (double)0.1f},
        {eBuffer_F64, 0.1, 0.1},
        {eBuffer_Bool, 0.5, 0},
        {eBuffer_Bool, 0.51, 1},
    };
    const int kinds[] = {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_Vbuffer, eBuffer_Network};
    for (int kind : kinds)
    {
        for (const Case& c : cases)
        {
            auto b = Make(16, kind, 1);
            ASSERT_EQ(WriteReal(*b, c.type, c.written), 0) << kind << "/" << c.type;
            b->Seek(0, 0);
            double expected = c.readBack;
            if (kind == eBuffer_Network && c.type == eBuffer_F64)
                expected = (double)(float)c.written; // network buffers carry single precision
            EXPECT_EQ(ReadReal(*b, c.type), expected)
                << "kind " << kind << " type " << c.type << " value " << c.written;
        }
    }
    // Fast buffers take single unsigned bytes only.
    Buffer_Fast fast(2, 1);
    EXPECT_EQ(WriteReal(fast, eBuffer_U16, 1), BUFFER_WRONG_TYPE_FOR_FAST);
    EXPECT_EQ(WriteReal(fast, eBuffer_U8, 7), 0);
    EXPECT_EQ(WriteReal(fast, eBuffer_U8, 8), 0);
    EXPECT_EQ(WriteReal(fast, eBuffer_U8, 9), BUFFER_NO_ROOM);
    fast.Seek(0, 0);
    EXPECT_EQ(ReadReal(fast, eBuffer_U8), 7);
    VMValue v{};
    EXPECT_EQ(fast.Read(eBuffer_S8, &v), BUFFER_WRONG_TYPE_FOR_FAST);
}

TEST(Buffer, StringsU64AndUnsupportedTypes)
{
    Buffer_Standard b(16, eBuffer_Grow, 1);
    EXPECT_EQ(b.WriteString("hi"), 0);
    EXPECT_EQ(b.WriteString(nullptr), 0);
    uint64_t raw;
    double one = 1.0;
    // A U64 write to a standard buffer stores eight raw bytes, so the bits of the double go in
    // unchanged and read back as 1.0.
    memcpy(&raw, &one, 8);
    EXPECT_EQ(b.Write(eBuffer_U64, &raw), 0);
    EXPECT_EQ(WriteReal(b, eBuffer_F16, 1), BUFFER_UNSUPPORTED_TYPE);
    EXPECT_EQ(WriteReal(b, 99, 1), BUFFER_UNSUPPORTED_TYPE);
    // The text takes 3 bytes with its zero, the null text 2 and the U64 8, which makes 13. The two
    // refused writes do not move the position.
    EXPECT_EQ(b.m_Position, 13);
    EXPECT_EQ(BytesOf(b, 5), (std::vector<int>{'h', 'i', 0, 4, 0}));

    b.Seek(0, 0);
    char* s = b.ReadString();
    EXPECT_STREQ(s, "hi");
    // ReadString hands over a block that the caller must release.
    MEM_FREE(s);
    EXPECT_EQ(b.ReadString(), nullptr); // the 0x04 text stands for null
    EXPECT_EQ(ReadReal(b, eBuffer_U64), 1.0);

    // A text without its zero stops at the end of the block.
    Buffer_Standard t(3, eBuffer_Fixed, 1);
    t.WriteBytes("abc", 1, 3);
    t.Seek(0, 0);
    s = t.ReadString();
    EXPECT_STREQ(s, "abc");
    MEM_FREE(s);
    EXPECT_EQ(t.m_Position, 3);
}

TEST(Buffer, AlignmentAndTheEndOfTheBlock)
{
    Buffer_Standard a(16, eBuffer_Fixed, 4);
    WriteReal(a, eBuffer_U8, 1);
    WriteReal(a, eBuffer_U32, 0x01020304);
    // The U32 skips to offset 4 and ends at 8. The three bytes of the gap are zero, and the value
    // is stored low byte first.
    EXPECT_EQ(a.m_Position, 8);
    EXPECT_EQ(BytesOf(a, 8), (std::vector<int>{1, 0, 0, 0, 4, 3, 2, 1}));
    a.Seek(0, 0);
    EXPECT_EQ(ReadReal(a, eBuffer_U8), 1);
    EXPECT_EQ(ReadReal(a, eBuffer_U32), 0x01020304);
    // An alignment that is not a power of two is rounded up, 3 to 4, and anything above 1024 is
    // held at 1024.
    EXPECT_EQ(Buffer_Standard(1, eBuffer_Fixed, 3).m_Alignment, 4);
    EXPECT_EQ(Buffer_Standard(1, eBuffer_Fixed, 5000).m_Alignment, 1024);
    EXPECT_EQ((uintptr_t)Buffer_Standard(1, eBuffer_Fixed, 64).m_pData % 64, 0u);

    Buffer_Standard fixed(2, eBuffer_Fixed, 1);
    EXPECT_EQ(WriteReal(fixed, eBuffer_U32, 1), BUFFER_NO_ROOM);
    EXPECT_EQ(ReadReal(fixed, eBuffer_U32), -3);
    EXPECT_EQ(fixed.m_Position, 0);

    Buffer_Standard grow(4, eBuffer_Grow, 1);
    for (int i = 0; i < 5; i++)
        WriteReal(grow, eBuffer_U8, i);
    EXPECT_EQ(grow.m_Size, 8);
    // The value would end at 6 + 8 = 14, so the block doubles from 8 to 16.
    grow.Seek(0, 6);
    uint64_t raw = 0;
    grow.Write(eBuffer_U64, &raw);
    EXPECT_EQ(grow.m_Size, 16);

    Buffer_Standard empty(0, eBuffer_Grow, 1);
    EXPECT_EQ(WriteReal(empty, eBuffer_F64, 2), 0);
    EXPECT_GE(empty.m_Size, 8);
}

TEST(Buffer, WrapSplitsValuesAndShiftsTheAlignmentGrid)
{
    Buffer_Standard w(6, eBuffer_Wrap, 4);
    WriteReal(w, eBuffer_U32, 0x11111111);
    WriteReal(w, eBuffer_U32, 0x22222222);
    EXPECT_EQ(w.m_Position, 2);
    // The grid follows the unrolled stream, not the block. The second value ran from 4 to 8, so
    // block offset 2 is stream offset 8. The phase holds the 6 bytes folded away, mod 4, which is
    // 2; offset 2 plus phase 2 is a multiple of 4, and the next write therefore starts at 2
    // without a gap.
    EXPECT_EQ(w.m_AlignmentPhase, 2);
    EXPECT_EQ(BytesOf(w, 6), (std::vector<int>{0x22, 0x22, 0x11, 0x11, 0x22, 0x22}));
    WriteReal(w, eBuffer_U32, 0x33333333); // offset 8 of the unrolled stream
    EXPECT_EQ(BytesOf(w, 6), (std::vector<int>{0x22, 0x22, 0x33, 0x33, 0x33, 0x33}));
    EXPECT_EQ(w.m_Position, 0);

    // Reading follows the same grid.
    w.Seek(0, 0);
    EXPECT_EQ(ReadReal(w, eBuffer_U32), (double)0x33332222);
    // Starts at offset 4 and takes bytes 4, 5, 0 and 1, which are 33 33 22 22; low byte first,
    // that is 0x22223333.
    EXPECT_EQ(ReadReal(w, eBuffer_U32), (double)0x22223333);
    EXPECT_EQ(ReadReal(w, eBuffer_U32), (double)0x33333333);

    // Relative seeks fold both ways.
    Buffer_Standard s(6, eBuffer_Wrap, 4);
    EXPECT_EQ(s.Seek(1, 14), 2);
    EXPECT_EQ(s.m_AlignmentPhase, 0); // two folds of 6: 12 mod 4
    EXPECT_EQ(s.Seek(1, -3), 5);
    // Going back from 2 by 3 gives -1, which folds to 5. One of the two earlier folds is undone,
    // so 6 bytes remain, and 6 mod 4 is 2.
    EXPECT_EQ(s.m_AlignmentPhase, 2);
    EXPECT_EQ(s.Seek(1, 2000000000), (5 + 2000000000) % 6);
}

TEST(Buffer, SeekPeekPoke)
{
    Buffer_Standard b(10, eBuffer_Fixed, 1);
    // With mode 2 the offset counts back from the end, so 50 would land at -40 and is held at 0.
    // Seeks below zero stop at 0, but mode 0 may go past the end: 500 stays 500 in a block of 10.
    EXPECT_EQ(b.Seek(2, 0), 10);
    EXPECT_EQ(b.Seek(2, 50), 0);
    EXPECT_EQ(b.Seek(0, -5), 0);
    EXPECT_EQ(b.Seek(0, 500), 500);
    EXPECT_EQ(b.Seek(1, -1000), 0);
    EXPECT_EQ(b.Seek(7, 3), 0);

    double v = 513;
    b.Poke(8, eBuffer_U16, &v);
    b.Poke(9, eBuffer_U16, &v); // would pass the end: nothing
    b.Poke(-1, eBuffer_U8, &v);
    uint64_t raw = 1;
    // This poke stores nothing: byte 0 is still 0 below although raw is 1. The only bytes that
    // change are 8 and 9, since 513 is 0x0201 and goes in low byte first.
    b.Poke(0, eBuffer_U64, &raw);
    EXPECT_EQ(BytesOf(b, 10), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(b.m_Position, 0);
    VMValue out{};
    b.Peek(8, eBuffer_U16, &out);
    EXPECT_EQ(out.real, 513);
    b.Peek(9, eBuffer_U16, &out);
    EXPECT_EQ(out.real, 0);
    b.Peek(0, eBuffer_String, &out);
    EXPECT_EQ(out.kind, (uint32_t)VALUE_REAL);
    EXPECT_EQ(out.real, 0);

    Buffer_Standard w(4, eBuffer_Wrap, 1);
    v = 0x0102;
    w.Poke(7, eBuffer_U16, &v); // folds to 3, runs around to 0
    EXPECT_EQ(BytesOf(w, 4), (std::vector<int>{1, 0, 0, 2}));
    w.Peek(3, eBuffer_U16, &out);
    EXPECT_EQ(out.real, 0x0102);

    Buffer_Standard byte(1, eBuffer_Fixed, 1);
    v = 7;
    byte.Poke(0, eBuffer_U8, &v);
    byte.Peek(0, eBuffer_Bool, &out);
    EXPECT_EQ(out.real, 7); // a bool reads back the byte value
}

TEST(Buffer, NetworkByteOrder)
{
    // Values go out high byte first. Eight-byte ones are sent as two four-byte halves with the low
    // half in front: 4294967298 is 1 * 2^32 + 2, so the 2 comes before the 1. Here the U64 is
    // given as a double and converted, unlike in a standard buffer.
    struct Case
    {
        int type;
        double value;
        std::vector<int> bytes;
    } cases[] = {
        {eBuffer_U16, 258, {1, 2}},
        {eBuffer_S16, -2, {0xff, 0xfe}},
        {eBuffer_U32, 258, {0, 0, 1, 2}},
        {eBuffer_S32, -2, {0xff, 0xff, 0xff, 0xfe}},
        {eBuffer_F32, 1.0, {0x3f, 0x80, 0, 0}},
        {eBuffer_F64, 1.0, {0, 0, 0, 0, 0x3f, 0xf0, 0, 0}},
        {eBuffer_U64, 4294967298.0, {0, 0, 0, 2, 0, 0, 0, 1}},
        {eBuffer_U8, 200, {200}},
    };
    for (const Case& c : cases)
    {
        Buffer_Network n(16, 1);
        ASSERT_EQ(WriteReal(n, c.type, c.value), 0);
        EXPECT_EQ(BytesOf(n, (int)c.bytes.size()), c.bytes) << c.type;
        n.Seek(0, 0);
        EXPECT_EQ(ReadReal(n, c.type), c.value) << c.type;
        VMValue out{};
        n.Peek(0, c.type, &out);
        EXPECT_EQ(out.real, c.value) << c.type;
    }
    Buffer_Network g(4, 1);
    WriteReal(g, eBuffer_U32, 1);
    EXPECT_EQ(g.m_Size, 8);
    VMValue out{};
    g.Seek(0, 7);
    EXPECT_EQ(g.Read(eBuffer_U32, &out), 0);
    // Bytes 7 to 10 run past the block of 8, yet the call returned 0. Only the value -3 shows that
    // nothing was read, so the return code alone is not enough for a network buffer.
    EXPECT_EQ(out.real, -3);
    EXPECT_EQ(g.m_Position, 11); // a network read moves on in every case
    EXPECT_EQ(g.Read(eBuffer_U8, &out), BUFFER_NO_ROOM);
}

TEST(Buffer, FillRepeatsWithAlignedGaps)
{
    // The block is filled with 9 first, so a 9 in the result is a byte that Fill left alone. Gaps
    // made by the alignment are set to zero: from offset 1 with alignment 4, bytes 1 to 3 become 0
    // and the 5 lands on 4. Size -1 or 100 stops at the end of the block, while the wrap row folds
    // from 7 to 0.
    struct Case
    {
        int alignment;
        int kind;
        int offset;
        int size;
        int type;
        std::vector<int> bytes;
    } cases[] = {
        {4, eBuffer_Fixed, 0, 8, eBuffer_U8, {5, 0, 0, 0, 5, 0, 0, 0}},
        {1, eBuffer_Fixed, 0, -1, eBuffer_U8, {5, 5, 5, 5, 5, 5, 5, 5}},
        {1, eBuffer_Fixed, 6, 100, eBuffer_U16, {9, 9, 9, 9, 9, 9, 5, 0}},
        {4, eBuffer_Fixed, 1, 7, eBuffer_U8, {9, 0, 0, 0, 5, 0, 0, 0}},
        {1, eBuffer_Fixed, 0, 3, eBuffer_U16, {5, 0, 9, 9, 9, 9, 9, 9}}, // the rest is shorter than a value
        {1, eBuffer_Wrap, 6, 4, eBuffer_U16, {5, 0, 9, 9, 9, 9, 5, 0}},
    };
    for (const Case& c : cases)
    {
        Buffer_Standard b(8, c.kind, c.alignment);
        memset(b.m_pData, 9, 8);
        double v = 5;
        b.Fill(c.offset, c.size, c.type, &v, -1, true);
        EXPECT_EQ(BytesOf(b, 8), c.bytes) << c.offset << "/" << c.size;
    }
    Buffer_Standard s(6, eBuffer_Fixed, 1);
    s.Fill(0, -1, eBuffer_String, "ab", -1, true);
    EXPECT_EQ(BytesOf(s, 6), (std::vector<int>{'a', 'b', 0, 'a', 'b', 0}));
}

TEST(Buffer, CopyClampsFoldsAndGrows)
{
    Buffer_Standard src(4, eBuffer_Fixed, 1);
    memcpy(src.m_pData, "abcd", 4);

    Buffer_Standard grow(0, eBuffer_Grow, 1);
    src.Copy(1, 100, &grow, 2);
    // Only 3 bytes remain after source offset 1, so the 100 is cut to 3 and the destination grows
    // to exactly 2 + 3 = 5.
    EXPECT_EQ(grow.m_Size, 5);
    EXPECT_EQ(BytesOf(grow, 5), (std::vector<int>{0, 0, 'b', 'c', 'd'}));

    Buffer_Standard fixed(3, eBuffer_Fixed, 1);
    src.Copy(0, -1, &fixed, 1);
    EXPECT_EQ(BytesOf(fixed, 3), (std::vector<int>{0, 'a', 'b'}));
    EXPECT_EQ(IBuffer_CopyFromMemory(&fixed, "x", 1, 0, 1, 3, false, false, false), -1);

    Buffer_Standard wrap(3, eBuffer_Wrap, 1);
    src.Copy(0, 3, &wrap, 2);
    EXPECT_EQ(BytesOf(wrap, 3), (std::vector<int>{'b', 'c', 'a'}));

    // A wrapping source runs around its end.
    Buffer_Standard wsrc(4, eBuffer_Wrap, 1);
    memcpy(wsrc.m_pData, "abcd", 4);
    Buffer_Standard dst(4, eBuffer_Fixed, 1);
    wsrc.Copy(3, 3, &dst, 0);
    EXPECT_EQ(BytesOf(dst, 3), (std::vector<int>{'d', 'a', 'b'}));

    char plain[4] = {};
    // The source does not wrap here, so only y and z are left after offset 2. The destination
    // does: y goes to 3 and z to 0.
    EXPECT_EQ(CopyWrappedBytes(plain, 4, "wxyz", 4, 2, 4, 3, true, false), 1);
    EXPECT_EQ(std::string(plain, 4), std::string("z\0\0y", 4));
}

TEST(Buffer, ResizeAndTheGrowthCap)
{
    Buffer_Standard b(4, eBuffer_Grow, 8);
    memcpy(b.m_pData, "abcd", 4);
    b.Seek(0, 3);
    EXPECT_EQ(b.Resize(2), 2);
    // The position 3 was past the new end of 2, so it goes back to the start.
    EXPECT_EQ(b.m_Position, 0);
    // Growing to 6 still answers 2, so the result is not the new size; m_Size holds that.
    EXPECT_EQ(b.Resize(6), 2);
    EXPECT_EQ(BytesOf(b, 6), (std::vector<int>{'a', 'b', 0, 0, 0, 0}));
    EXPECT_EQ((uintptr_t)b.m_pData % 8, 0u);
    EXPECT_EQ(b.Resize(0), 2); // refused
    EXPECT_EQ(b.Resize(-5), 2);
    EXPECT_EQ(b.m_Size, 6);

    // Positions near the 32-bit limit never grow the block past the cap.
    b.Seek(0, 0x7FFFFFF0);
    double v = 1;
    EXPECT_EQ(WriteReal(b, eBuffer_F64, v), BUFFER_NO_ROOM);
    EXPECT_EQ(b.WriteBytes("xyz", 1, 3), 0);
    EXPECT_EQ(b.m_Size, 6);
    // 0x40000000 items of 4 bytes make 2^32, which is 0 in 32 bits. The call has to refuse before
    // it reads from the four-byte source.
    EXPECT_EQ(b.WriteBytes("xyz", 0x40000000, 4), 0);
}

TEST(Buffer, RawBytesFollowTheKind)
{
    Buffer_Standard fixed(4, eBuffer_Fixed, 4);
    fixed.Seek(0, 1);
    EXPECT_EQ(fixed.WriteBytes("abcdef", 1, 6), 3); // cut, no alignment
    EXPECT_EQ(fixed.m_UsedSize, 4);
    fixed.Seek(0, 1);
    char got[8] = {};
    // Four items of 2 bytes are asked for and 3 bytes are left; the result counts bytes, not whole
    // items.
    EXPECT_EQ(fixed.ReadBytes(got, 2, 4), 3);
    EXPECT_STREQ(got, "abc");

    Buffer_Standard grow(2, eBuffer_Grow, 1);
    grow.Seek(0, 1);
    EXPECT_EQ(grow.WriteBytes("abc", 1, 3), 3);
    EXPECT_EQ(grow.m_Size, 4); // exactly what is needed, not doubled

    Buffer_Standard wrap(3, eBuffer_Wrap, 1);
    wrap.Seek(0, 2);
    EXPECT_EQ(wrap.WriteBytes("abcd", 1, 4), 4);
    // The four bytes go to 2, 0, 1 and 2, so d replaces a, and the position folds from 3 to 0.
    EXPECT_EQ(wrap.m_Position, 0);
    EXPECT_EQ(BytesOf(wrap, 3), (std::vector<int>{'b', 'c', 'd'}));
}

TEST(Buffer, DigestsAndBase64)
{
    Buffer_Standard b(3, eBuffer_Fixed, 1);
    memcpy(b.m_pData, "abc", 3);
    VMValue out{};
    b.MD5(&out, 0, -1);
    EXPECT_STREQ(out.str, "900150983cd24fb0d6963f7d28e17f72");
    VMValue_Free(&out);
    b.SHA1(&out, 0, -1);
    EXPECT_STREQ(out.str, "a9993e364706816aba3e25717850c26c9cd0d89d");
    VMValue_Free(&out);
    b.Base64Encode(&out, 0, -1);
    EXPECT_STREQ(out.str, "YWJj");
    VMValue_Free(&out);

    Buffer_Standard w(3, eBuffer_Wrap, 1);
    memcpy(w.m_pData, "cab", 3);
    w.MD5(&out, 1, 3); // runs around the end: "abc"
    EXPECT_STREQ(out.str, "900150983cd24fb0d6963f7d28e17f72");
    VMValue_Free(&out);

    Buffer_Standard d(0, eBuffer_Grow, 1);
    EXPECT_TRUE(d.Base64Decode("YWJj", 0, -1));
    EXPECT_EQ(d.m_Size, 7);
    EXPECT_EQ(BytesOf(d, 7), (std::vector<int>{'a', 'b', 'c', 0, 0, 0, 0}));
    EXPECT_FALSE(d.Base64Decode(nullptr, 0, -1));

    Buffer_Standard none(0, eBuffer_Grow, 1);
    VMValue untouched{};
    untouched.real = 5;
    // With no bytes to hash, the output is left as it was, so a caller must set it beforehand.
    none.MD5(&untouched, 0, -1);
    EXPECT_EQ(untouched.real, 5);
}

TEST(Buffer, SaveAndLoadGoThroughTheSaveArea)
{
    ScratchFolder dir;
    LoadSave_SetSaveDirectory((dir / "save").c_str());
    LoadSave_SetProgramDirectory((dir / "prog").c_str());
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    memcpy(b.m_pData, "wxyz", 4);
    b.m_UsedSize = 1;
    EXPECT_TRUE(b.Save("out.bin", 0, -1)); // all size bytes, not the used count
    EXPECT_EQ(ScratchFolder::Read(dir / "save/out.bin"), "wxyz");
    EXPECT_TRUE(b.Save("part.bin", 1, 2));
    EXPECT_EQ(ScratchFolder::Read(dir / "save/part.bin"), "xy");

    dir.Write("prog/in.bin", "12345");
    Buffer_Standard g(0, eBuffer_Grow, 1);
    // The arguments are file offset 1, size 3 and buffer offset 2, so 234 lands after two zero
    // bytes.
    EXPECT_TRUE(g.Load("in.bin", 1, 3, 2));
    EXPECT_EQ(BytesOf(g, 5), (std::vector<int>{0, 0, '2', '3', '4'}));
    EXPECT_FALSE(g.Load("https://example.com/in.bin", 0, -1, 0));
    EXPECT_FALSE(g.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(g.Load((dir / "elsewhere.bin").c_str(), 0, -1, 0));
    // The directories are global and would otherwise still name this test's scratch folder.
    LoadSave_SetSaveDirectory(nullptr);
    LoadSave_SetProgramDirectory(nullptr);
}

TEST(BufferTable, LowestFreeIdAndGrowth)
{
    Buffer_FreeAll();
    EXPECT_EQ(Buffer_Create(4, eBuffer_Grow, 1), 0);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Fast, 1), 1);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Network, 1), 2);
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(1)), nullptr);
    EXPECT_NE(dynamic_cast<Buffer_Network*>(Buffer_Get(2)), nullptr);
    Buffer_Free(1);
    EXPECT_EQ(Buffer_Get(1), nullptr);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Wrap, 1), 1);
    // Ids 3 to 32 bring the count to 33 buffers, and the table then has 64 slots, so 63 is the
    // last id it can hold.
    for (int i = 3; i < 33; i++)
        EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), i);
    EXPECT_EQ(Buffer_TableLength(), 64);
    EXPECT_EQ(Buffer_Get(64), nullptr);
    EXPECT_EQ(Buffer_Get(-1), nullptr);
    Buffer_FreeAll();
}

TEST(Buffer, StoredValuesRoundTripThroughAGrowBuffer)
{
    VMValue text{}, number{};
    VMValue_SetString(&text, "saved");
    VMValue_SetReal(&number, -2.25);
    Buffer_Standard b(1, eBuffer_Grow, 1);
    VMValue_Serialise(&text, &b);
    VMValue_Serialise(&number, &b);
    b.Seek(0, 0);
    VMValue back1{}, back2{};
    ASSERT_TRUE(VMValue_Deserialise(&back1, &b));
    ASSERT_TRUE(VMValue_Deserialise(&back2, &b));
    // Values carry no index, so they are read in the order they were written.
    EXPECT_TRUE(VMValue_Equal(&back1, &text));
    EXPECT_TRUE(VMValue_Equal(&back2, &number));
    // Cut short: refused, nothing read past the block.
    Buffer_Standard cut(b.m_pData, 3, eBuffer_Fixed, 1, false);
    VMValue bad{};
    // Given just the first 3 bytes of the stored text, the reader must report failure instead of
    // running on into the rest of the block of b.
    EXPECT_FALSE(VMValue_Deserialise(&bad, &cut));
    for (VMValue* v : {&text, &number, &back1, &back2, &bad})
        VMValue_Free(v);
}

TEST(Buffer, SurfaceCopiesAreCheckedInSixtyFourBits)
{
    Buffer_ReadSurfacePixels = [](int id, int* w, int* h) -> uint32_t*
    {
        if (id != 7) return nullptr;
        *w = 2;
        *h = 2;
        uint32_t* p = (uint32_t*)MEM_ALLOC(16);
        const uint32_t pixels[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        memcpy(p, pixels, 16);
        return p;
    };
    // Two rows of 8 bytes need offset + 8 + rowGap + 8, with no gap after the last row: 20 bytes
    // fit with a gap of 4, and 19 do not. The two huge rows would overflow a 32-bit sum and seem
    // to fit; a negative offset is refused as well.
    struct Case
    {
        int size, offset, rowGap;
        bool copied;
    } cases[] = {
        {20, 0, 4, true},           {19, 0, 4, false},          {24, 4, 4, true},
        {64, 0, 0x7FFFFFFF, false}, {64, 0x7FFFFFF0, 0, false}, {64, -1, 0, false},
    };
    for (const Case& c : cases)
    {
        Buffer_Standard b(c.size, eBuffer_Fixed, 1);
        b.GetSurface(7, 0, c.offset, c.rowGap);
        VMValue v{};
        b.Peek(c.offset < 0 ? 0 : c.offset, eBuffer_U32, &v);
        // A new block is all zero, so 0 means that nothing was copied, not even the first row.
        EXPECT_EQ(v.real, c.copied ? (double)0x11111111 : 0) << c.size << "/" << c.offset << "/" << c.rowGap;
        if (c.copied)
        {
            b.Peek(c.offset + 8 + c.rowGap, eBuffer_U32, &v);
            EXPECT_EQ(v.real, (double)0x33333333);
        }
    }
    Buffer_Standard none(64, eBuffer_Fixed, 1);
    none.GetSurface(8, 0, 0, 0); // no such surface
    EXPECT_EQ(none.PeekByte(0), 0);
    // The hook is global, so it must not keep serving these pixels to later tests.
    Buffer_ReadSurfacePixels = nullptr;
}
