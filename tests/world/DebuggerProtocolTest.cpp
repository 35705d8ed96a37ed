// The remote debugger's request reader and command handlers, in process: requests are built
// as the test client sends them and answered through ProcessDebugPacket.
#include "data/buffer/BufferBlock.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsStack.h"
#include "runtime/Value.h"
#include "runtime/vm/VMDebugViews.h"
#include "support/DebugClient.h"
#include "world/WorldRunState.h"
#include "world/debugger/DebugProtocol.h"
#include "world/debugger/DebugRequestReader.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> Request(uint32_t command, const DebugBody& body)
{
    DebugBody r;
    r.U32(0xbe11c0de).U32(44).U32(uint32_t(16 + body.bytes.size())).U32(command).Bytes(body.bytes);
    return r.bytes;
}

// The reply to one request; checks its header.
std::vector<uint8_t> Ask(uint32_t command, const DebugBody& body = DebugBody())
{
    CDebugWriter reply;
    const std::vector<uint8_t> request = Request(command, body);
    EXPECT_TRUE(ProcessDebugPacket(reply, request.data(), request.size()));
    std::vector<uint8_t> out(reply.Data(), reply.Data() + reply.Size());
    DebugParse p(out);
    EXPECT_EQ(p.U32(), 0xbe11c0deu);
    EXPECT_EQ(p.U32(), out.size());
    EXPECT_EQ(p.U32(), command);
    return out;
}

class DebuggerProtocol : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        Ds_FreeAll();
        Buffer_FreeAll();
        VMDebug_ClearHandles();
        FramePacing = true;
        DebuggerPaused = false;
    }
};

int ListOf(int n)
{
    const int id = DsList_Create();
    for (int i = 0; i < n; ++i)
    {
        VMValue v{};
        VMValue_SetReal(&v, i);
        DsList_Get(id)->Add(&v);
    }
    return id;
}
} // namespace

TEST(DebugRequestReader, CutsTheStreamIntoRequestsAndRefusesBadHeaders)
{
    const std::vector<uint8_t> a = Request(3, DebugBody());
    const std::vector<uint8_t> b = Request(6, DebugBody().U32(1));
    std::vector<uint8_t> stream = a;
    stream.insert(stream.end(), b.begin(), b.end());
    for (size_t piece : {stream.size(), size_t(1), size_t(7)})
    {
        CDebugRequestReader reader;
        std::vector<size_t> sizes;
        for (size_t at = 0; at < stream.size(); at += piece)
        {
            const size_t n = std::min(piece, stream.size() - at);
            size_t used = 0;
            while (used < n)
            {
                CDebugRequestReader::Result r;
                used += reader.Feed(stream.data() + at + used, n - used, &r);
                ASSERT_NE(r, CDebugRequestReader::Result::Garbage);
                if (r == CDebugRequestReader::Result::Request)
                {
                    sizes.push_back(reader.RequestSize());
                    reader.Next();
                }
            }
        }
        EXPECT_EQ(sizes, (std::vector<size_t>{16, 20})) << "pieces of " << piece;
    }
    const struct
    {
        uint32_t words[4];
    } bad[] = {
        {{0xdeadc0de, 44, 16, 1}},         // the framing tag of game packets
        {{0xbe11c0de, 12, 16, 1}},         // not a request's header size
        {{0xbe11c0de, 44, 15, 1}},         // shorter than its own header
        {{0xbe11c0de, 44, 0x7fffffff, 1}}, // past the cap: refused before anything is read
    };
    for (const auto& c : bad)
    {
        CDebugRequestReader reader;
        CDebugRequestReader::Result r;
        reader.Feed(reinterpret_cast<const uint8_t*>(c.words), 16, &r);
        EXPECT_EQ(r, CDebugRequestReader::Result::Garbage) << std::hex << c.words[0] << " " << c.words[2];
        EXPECT_FALSE(reader.Partial());
    }
}

TEST_F(DebuggerProtocol, StatusEchoesAndSetsPacingAndABatchAnswersEachPart)
{
    std::vector<uint8_t> status = Ask(1, DebugBody().U32(7).S32(3));
    DebugParse p(status, 12);
    EXPECT_EQ(p.U32(), 0u); // not paused
    EXPECT_EQ(p.U32(), 7u);
    EXPECT_FALSE(FramePacing);
    Ask(1, DebugBody().U32(1).S32(0));
    EXPECT_TRUE(FramePacing);

    std::vector<uint8_t> batch = Ask(18, DebugBody().S32(2).U32(1).U32(9).S32(0).U32(10).S32(0));
    DebugParse b(batch, 12);
    EXPECT_EQ(b.U32(), 2u);
    EXPECT_EQ(b.U32(), 1u);
    b.U32();
    EXPECT_EQ(b.U32(), 9u); // the status sub-reply's echo
    b.Skip(4 + 4 + 8);
    b.String(); // the log
    // The profiler block follows; its length is the profiler's business, so the state
    // sub-reply is found from the end: paused 0, the globals (0), six counts and no instances.
    const size_t stateBytes = 4 + 4 + 4 + 24 + 4;
    ASSERT_GE(batch.size(), b.at + stateBytes);
    DebugParse s(batch, batch.size() - stateBytes);
    EXPECT_EQ(s.U32(), 10u);
    EXPECT_EQ(s.U32(), 0u);
}

TEST_F(DebuggerProtocol, DataStructureWindowsAndSetters)
{
    const int list = ListOf(120);
    const int stack = DsStack_Create();
    for (double v : {1.0, 2.0, 3.0})
    {
        VMValue value{};
        VMValue_SetReal(&value, v);
        int n = 0;
        DsStack_GetTable(&n)[stack]->Push(&value);
    }
    const int wide = DsGrid_Create(30, 20);
    const int small = DsGrid_Create(10, 30);
    struct Case
    {
        uint32_t kind;
        int index, start;
        std::vector<uint32_t> header; // the words after the echo
        std::vector<double> values;   // the first values of the window
    } cases[] = {
        {0, list, -1, {120, 0}, {}},    {0, list, 100, {120, 20}, {100, 101}},
        {0, list, 0, {120, 50}, {0}},   {2, stack, 0, {3, 3}, {3, 2, 1}},
        {5, wide, -1, {30, 20, 0}, {}}, {5, wide, 3, {30, 20, 1}, {0}},
        {5, wide, 30, {30, 20, 0}, {}}, {5, small, -1, {10, 30, 10}, {0}},
        {0, 99, 0, {0xffffffffu}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> reply = Ask(12, DebugBody().U32(1).U32(c.kind).S32(c.index).S32(c.start));
        DebugParse p(reply, 12);
        EXPECT_EQ(p.U32(), 1u);
        EXPECT_EQ(p.U32(), c.kind);
        EXPECT_EQ(p.U32(), uint32_t(c.index));
        EXPECT_EQ(p.U32(), c.start < 0 ? 0u : uint32_t(c.start));
        for (uint32_t w : c.header)
            EXPECT_EQ(p.U32(), w) << c.kind << " " << c.start;
        for (double v : c.values)
            EXPECT_EQ(DebugParseValue(p).real, v) << c.kind << " " << c.start;
        EXPECT_FALSE(p.failed);
    }

    // Stack positions count from the top; a position past the end sets nothing.
    auto set = [](uint32_t kind, int index, int position)
    {
        std::vector<uint8_t> reply =
            Ask(16, DebugBody().U32(kind).S32(index).S32(position).S32(0).U32(0).F64(9));
        DebugParse p(reply, 12);
        return p.U32();
    };
    EXPECT_EQ(set(2, stack, 0), 1u);
    int n = 0;
    EXPECT_EQ(DsStack_GetTable(&n)[stack]->Top()->real, 9);
    EXPECT_EQ(set(0, list, 120), 0u);
    EXPECT_EQ(set(0, list, -1), 0u);
    EXPECT_EQ(set(5, wide, 29), 1u);
    EXPECT_EQ(set(7, list, 0), 0u);
}

TEST_F(DebuggerProtocol, BufferPagesAreCutAtTheEnd)
{
    const int id = Buffer_Create(3000, 0, 1);
    for (uint32_t page : {7u, 2u})
    {
        std::vector<uint8_t> reply = Ask(15, DebugBody().S32(1).S32(id).U32(page));
        DebugParse p(reply, 12);
        EXPECT_EQ(p.U32(), 1u);
        EXPECT_EQ(p.U32(), uint32_t(id));
        EXPECT_EQ(p.U32(), 3000u);
        p.Skip(12);
        EXPECT_EQ(p.U32(), 2048u);
        EXPECT_EQ(p.U32(), 952u);
        p.Skip(952);
        EXPECT_FALSE(p.failed);
        EXPECT_EQ(p.at, reply.size());
    }
    std::vector<uint8_t> missing = Ask(15, DebugBody().S32(1).S32(id + 5).U32(0));
    DebugParse p(missing, 16);
    p.U32();
    EXPECT_EQ(p.U32(), 0xffffffffu);
}

TEST_F(DebuggerProtocol, ShortBodiesAndForgedIdsAreRefused)
{
    // Bodies that end before what their counts announce: no reply, and the link is to close.
    const DebugBody shortBodies[] = {
        DebugBody().U32(5).U32(0),    // twelve windows announced, one half given
        DebugBody().U32(0xffffffffu), // a count no request can hold
        DebugBody(),                  // nothing at all
    };
    for (uint32_t command : {12u, 7u, 11u})
        for (const DebugBody& body : shortBodies)
        {
            CDebugWriter reply;
            const std::vector<uint8_t> request = Request(command, body);
            EXPECT_FALSE(ProcessDebugPacket(reply, request.data(), request.size())) << command;
            EXPECT_EQ(reply.Size(), 0u);
        }
    // An array id the game never handed out names no array.
    std::vector<uint8_t> rows = Ask(11, DebugBody().U32(1).U64(0x7fff1234).S32(-1));
    DebugParse p(rows, 12);
    EXPECT_EQ(p.U32(), 1u);
    p.U64();
    EXPECT_EQ(p.U32(), 0u);
    EXPECT_EQ(p.U32(), 0u);
    EXPECT_EQ(p.U32(), 0u);
    // A breakpoint at an address that is no code id is ignored, not written.
    CDebugWriter reply;
    const std::vector<uint8_t> bp = Request(8, DebugBody().U32(0).U32(1).U64(0x7ffdeadbee00).U32(1));
    EXPECT_TRUE(ProcessDebugPacket(reply, bp.data(), bp.size()));
}

// Paused between frames (no run): the VM-state block in order, with the render-state block
// and the surfaces asked for, ends with the (empty) error text.
TEST_F(DebuggerProtocol, PausedStateWithoutARunHasEveryBlockInOrder)
{
    DebuggerPaused = true;
    std::vector<uint8_t> reply = Ask(10, DebugBody().S32(0x02 | 0x04));
    DebugParse p(reply, 12);
    EXPECT_EQ(p.U32(), 1u);
    p.U32(); // heap
    EXPECT_EQ(p.U64(), 0u);
    EXPECT_EQ(p.U64(), ~uint64_t(0)); // no run
    EXPECT_EQ(p.U32(), 0u);           // globals, values not asked for
    p.String();                       // the log
    p.Skip(24);                       // the data-structure counts
    EXPECT_EQ(p.U32(), 0u);           // instances, not asked for
    EXPECT_EQ(p.U32(), 35u);
    p.Skip(35 * 4);
    const int32_t textures = p.S32();
    if (textures >= 1)
    {
        p.S32();
        p.Skip(size_t(p.U32()) * 4);
    }
    EXPECT_EQ(p.String(), "");
    EXPECT_FALSE(p.failed);
    EXPECT_EQ(p.at, reply.size());
}
