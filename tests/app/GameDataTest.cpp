// The chunk walks, the header and its versions, and the byte-code fix-ups.
#include "app/GameData.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/Code.h"
#include "support/PackageWriter.h"
#include "world/Event.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
// Each test writes a small package with CPackageWriter, often patches single words of the bytes,
// and loads it through the same path: Set installs a copy as the image, GetHeaderInformation reads
// the header and applies the byte-code fix-ups, and LoadGameChunks builds the objects, rooms,
// scripts and textures. Results land in globals, so they are checked there, and the state has to
// be reset between tests and between the cases of a loop.
struct Loader : ::testing::Test
{
    CConsoleCapture debugLog{DebugConsole};
    // Start of the current case in the captured text. ClearLog moves it forward instead of
    // emptying the capture, so a message from an earlier case cannot satisfy a later check.
    size_t mark = 0;
    std::string errors;
    // What the loader logged since the last ClearLog, with the container errors.
    std::string Log() const { return debugLog.Text().substr(mark) + errors; }
    void ClearLog()
    {
        mark = debugLog.Text().size();
        errors.clear();
    }
    // Header values and the exit code are globals that outlive a fixture, so each test starts from
    // the reset values.
    void SetUp() override
    {
        GameData_ResetHeader();
        Runner_SetExitCode(0);
    }
    void TearDown() override
    {
        // What the last load built goes before the image it was read from, as at shutdown.
        Room_ClearTemplates();
        Object_FreeEventLists();
        Object_FreeAll();
        TimeLine_Clear();
        Script_Clear();
        GameData_Free();
        GameData_ResetHeader();
        // The fix-up tests replace both resolvers with TableResolve. Without this step later tests
        // would look names up in a stale table.
        GameData_ResolveVariable = DefaultVariables;
        GameData_ResolveFunction = DefaultFunctions;
        Runner_SetExitCode(0);
    }
    // Returns the result of the container check alone; no chunk has been read at this point. The
    // error text is added to errors because it is handed back in a string, and Log appends it to
    // the captured output.
    bool Set(const std::vector<uint8_t>& bytes)
    {
        // The loader gets a block of its own, so the words it patches do not change the caller's
        // vector, which several tests load again or use for offsets.
        uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(image, bytes.data(), bytes.size());
        std::string error;
        bool ok = GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error);
        errors += error;
        return ok;
    }
    // Runs the passes in their required order and stops at the first that fails. Tests that need
    // to know which pass refused a file call the steps one by one instead.
    bool Both(const std::vector<uint8_t>& bytes)
    {
        return Set(bytes) && GetHeaderInformation() && LoadGameChunks();
    }
    // The file with one word changed must be refused with the message.
    void ExpectRefused(const std::vector<uint8_t>& good, size_t at, uint32_t value, const char* name,
                       const char* message)
    {
        // The damage goes into a copy, so the same good file serves every case and each failure
        // comes from one word. The offset at counts bytes from the start of the file.
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        ClearLog();
        EXPECT_FALSE(Both(b)) << name;
        EXPECT_NE(Log().find(message), std::string::npos) << name << ": " << Log();
        // The text that start-up shows for the damage.
        EXPECT_NE(std::string(GameData_DamageText()).find(message), std::string::npos) << name;
        // Callers loop over cases within one test, where TearDown does not run in between, so the
        // image and header state are dropped here.
        GameData_Free();
        GameData_ResetHeader();
    }
    // Reads the loaded image, so it shows words after the fix-ups; GetU32 on the built vector
    // shows them before. The offset is not checked against the image size.
    uint32_t WordAt(uint32_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, GameImage + offset, 4);
        return v;
    }
    // Both defaults are taken once during static initialisation, before a test body can swap the
    // resolvers, so TearDown has the original values to put back.
    static inline NameResolver DefaultVariables = GameData_ResolveVariable;
    static inline NameResolver DefaultFunctions = GameData_ResolveFunction;
};

// Overwrites four bytes in place and never grows the vector, so at + 4 must not exceed its size.
// Chunk sizes and offsets elsewhere in the file stay as they were.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Does the work of WordAt without a fixture: the check lambdas in OffsetsOfZeroAreNone are stored
// as plain function pointers and so cannot capture one.
uint32_t GetWord(uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, GameImage + offset, 4);
    return v;
}
// Offset of the data of the first chunk with tag.
size_t ChunkData(const std::vector<uint8_t>& b, const char* tag)
{
    // Chunks start after the 8-byte file header, and each is a tag, a size and the data. A
    // 132-byte GEN8 at 8 has its data at 16, and the next chunk starts at 8 + 8 + 132 = 148.
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + GetU32(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    // 0 can stand for a missing chunk because the data of the first one already starts at 16.
    return 0;
}
} // namespace

// The writer gets the same values for every version, and the table says from which version each is
// read: the display name from 10, the feature bits from 12, the Steam id from 13 and the debugger
// port from 14. Below that the default must remain, even though the writer was given another
// value.
TEST_F(Loader, HeaderFieldsByVersion)
{
    struct Case
    {
        int version;
        bool displayName; // read from +100
        bool featureBits; // read from +112
        int debuggerPort;
    } cases[] = {
        {8, false, false, 6502}, {9, false, false, 6502}, {10, true, false, 6502}, {11, true, false, 6502},
        {12, true, true, 6502},  {13, true, true, 6502},  {14, true, true, 7001},  {15, true, true, 7001},
    };
    for (const Case& c : cases)
    {
        CPackageWriter w;
        w.version = c.version;
        w.displayName = "Shown";
        w.projectName = "proj";
        w.configName = "cfg";
        w.gameId = 42;
        w.windowWidth = 321;
        w.windowHeight = 123;
        w.infoFlags = 0x2008;
        w.featureBits = ~4ull; // gamepad polling off
        w.debuggerPort = 7001;
        w.steamAppId = 99;
        w.rooms.resize(4);
        // The order leaves out room 0 and is not sorted, so it shows that the list is taken as
        // written and need not name every room.
        w.roomOrder = {3, 1, 2};
        ASSERT_TRUE(Both(w.Build())) << c.version << Log();
        EXPECT_EQ(FormatVersion, c.version);
        EXPECT_EQ(ConfigName, "cfg");
        EXPECT_EQ(ProjectName, "proj");
        EXPECT_EQ(GameId, 42);
        EXPECT_EQ(WindowWidth, 321);
        EXPECT_EQ(WindowHeight, 123);
        EXPECT_EQ(InfoFlags, 0x2008u);
        EXPECT_EQ(DisplayName, c.displayName ? "Shown" : "Made with Kilnworks: Vantro") << c.version;
        EXPECT_EQ(FeatureBits, c.featureBits ? ~4ull : ~0ull) << c.version;
        EXPECT_EQ(DebuggerPort, c.debuggerPort) << c.version;
        EXPECT_EQ(SteamAppId, c.version >= 13 ? 99 : 0) << c.version;
        EXPECT_EQ(RoomOrder, (std::vector<int>{3, 1, 2})) << c.version;
        GameData_Free();
        GameData_ResetHeader();
    }
}

TEST_F(Loader, OtherHeaderTagsReadAsTheHeader)
{
    for (const char* tag : {"GEN7", "GENL"})
    {
        CPackageWriter w;
        // The chunk list replaces the writer's default set, so the header is found under the other
        // tag with only the strings beside it.
        w.chunks = {tag, "STRG"};
        w.gameId = 77;
        ASSERT_TRUE(Both(w.Build())) << tag << Log();
        EXPECT_EQ(GameId, 77) << tag;
        EXPECT_EQ(ProjectName, "Test") << tag;
        GameData_Free();
        GameData_ResetHeader();
    }
}

TEST_F(Loader, OldHeaderReadsTheRoomOrderAt36AndKeepsTheWindowDefaults)
{
    CPackageWriter w;
    w.version = 7;
    w.rooms.resize(6);
    // In this older layout the first room index, 5, lies where later headers keep the project
    // name's offset. ProjectName must therefore stay empty instead of taking 5 for a text offset.
    w.roomOrder = {5, 4};
    ASSERT_TRUE(Both(w.Build())) << Log();
    EXPECT_EQ(RoomOrder, (std::vector<int>{5, 4}));
    EXPECT_EQ(ProjectName, "") << "the first room index is no text";
    EXPECT_EQ(WindowWidth, 800);
    EXPECT_EQ(WindowHeight, 480);
    EXPECT_EQ(InfoFlags, 2u);
}

TEST_F(Loader, RoomOrderMustNameRoomsOfTheFile)
{
    CPackageWriter w;
    w.rooms.resize(2);
    // With two rooms the valid indices are 0 and 1, so 2 is the first one past the end and -1
    // tests the lower bound.
    for (int bad : {2, -1})
    {
        w.roomOrder = {0, bad};
        ClearLog();
        EXPECT_FALSE(Both(w.Build())) << bad;
        EXPECT_NE(Log().find("names room " + std::to_string(bad)), std::string::npos) << Log();
        GameData_Free();
        GameData_ResetHeader();
    }
    w.roomOrder = {1, 0};
    EXPECT_TRUE(Both(w.Build())) << Log();
}

TEST_F(Loader, WalkLogsEveryChunkAndSkipsEmptyOnes)
{
    CPackageWriter w;
    w.chunks = {"GEN8", "DAFL", "STRG"};
    ASSERT_TRUE(Both(w.Build())) << Log();
    // The DAFL line shows that a chunk of size 0 is still logged. The expected text stops before
    // the size of STRG, which depends on the strings the writer stores.
    EXPECT_NE(Log().find("Process Chunk: GEN8   132\nProcess Chunk: DAFL   0\nProcess Chunk: STRG   "),
              std::string::npos)
        << Log();
}

TEST_F(Loader, UnknownTagFailsTheLoadButTheRestIsRead)
{
    CPackageWriter w;
    w.chunks = {"GEN8", "ABCD", "OPTN", "STRG"};
    w.windowColour = 0x123456;
    ASSERT_TRUE(Set(w.Build()));
    ASSERT_TRUE(GetHeaderInformation());
    EXPECT_FALSE(LoadGameChunks());
    // The number is the tag read as a little-endian word: the bytes 41 42 43 44 give 0x44434241,
    // which is 1145258561.
    EXPECT_NE(Log().find("unknown Chunk ABCD:1145258561\n"), std::string::npos) << Log();
    // OPTN comes after the unknown chunk, so the colour proves that the walk went on. The top byte
    // is filled with 0xFF on loading.
    EXPECT_EQ(WindowColour, 0xFF123456u);
}

TEST_F(Loader, MagicIsNotCheckedButTheContainerIs)
{
    CPackageWriter w;
    std::vector<uint8_t> b = w.Build();
    std::memcpy(b.data(), "XXXX", 4);
    EXPECT_TRUE(Both(b)) << Log();
    EXPECT_EQ(Log().find("IFF wad found"), std::string::npos);

    // The word at 4 holds the file size less 8, so adding 4 claims four bytes that are not there.
    // Set alone must refuse this, before any chunk is walked.
    SetU32(b, 4, GetU32(b, 4) + 4);
    EXPECT_FALSE(Set(b));
    EXPECT_NE(Log().find("container size"), std::string::npos);
}

TEST_F(Loader, DamagedTablesAreRefused)
{
    CPackageWriter w;
    w.byteCode = true;
    w.code = {{"c", {0, 0}, {}, {}}};
    w.scripts = {{"s", {"", 0}}};
    w.objects.resize(1);
    w.objects[0].name = "o";
    w.rooms.resize(1);
    w.rooms[0].caption = "caption";
    w.timelines = {{"t", {{0, {"", 0}}}}};
    std::vector<uint8_t> good = w.Build();
    size_t strg = ChunkData(good, "STRG"), code = ChunkData(good, "CODE"), gen8 = ChunkData(good, "GEN8");
    // A list chunk is a count followed by file offsets, so the word at +4 leads to the first
    // record.
    uint32_t object = GetU32(good, ChunkData(good, "OBJT") + 4),
             room = GetU32(good, ChunkData(good, "ROOM") + 4),
             timeline = GetU32(good, ChunkData(good, "TMLN") + 4);
    const uint32_t outside = static_cast<uint32_t>(good.size() + 10);

    // Each row changes one word. Some values are picked to overflow 32-bit arithmetic: 0x40000000
    // entries of 4 bytes make 2^32, which wraps to 0, and 0xFFFFFFFE + 4 wraps to 2, so a bounds
    // check done in 32 bits would let them pass. The code length of 6 is small enough but is no
    // whole number of 4-byte words.
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"string count", strg, 0x40000000u, "string list"},
        {"string offset", strg + 4, 0xFFFFFFF0u, "String 0"},
        {"string length", GetU32(good, strg + 4), 0x7FFFFFFFu, "String 0"},
        {"code count", code, 1000u, "code list"},
        {"code offset at the end of the range", code + 4, 0xFFFFFFFEu, "Code entry 0"},
        {"code length", GetU32(good, code + 4) + 4, 6u, "Code entry 0"},
        {"config name", gen8 + 8, outside, "outside the file"},
        // A text offset other than 0 must name a text of the file.
        {"object name", object, outside, "OBJT record 0"},
        {"room caption", room + 4, outside, "ROOM entry 0"},
        {"timeline name", timeline, outside, "TMLN record 0"},
        {"room order count", gen8 + 128, 0x10000000u, "room order"},
    };
    for (const Case& c : cases)
        ExpectRefused(good, c.at, c.value, c.name, c.message);
}

// An offset of 0 in a table means that the item is absent, not that the file is damaged. The load
// must succeed, the entry must keep its index, and the later prepare steps must cope with the gap.
TEST_F(Loader, OffsetsOfZeroAreNone)
{
    struct Case
    {
        const char* name;
        bool byteCode;
        // Finds the word in the freshly built file, since its position depends on the layout;
        // check then runs against the globals after the load.
        size_t (*word)(const std::vector<uint8_t>& b); // the offset set to 0
        bool (*check)();
    } cases[] = {
        {"moment action list", false,
         [](const std::vector<uint8_t>& b) -> size_t { return GetU32(b, ChunkData(b, "TMLN") + 4) + 12; },
         []
         {
             // The moment itself survives at step 4 and only its event is empty, because the
             // zeroed word at +12 is the action list offset and not the time before it.
             CTimeLine* t = TimeLine_Get(0);
             return t != nullptr && t->GetMomentCount() == 1 && t->GetMomentTime(0) == 4 &&
                    !t->GetMoment(0)->event->IsPresent() && TimeLine_Prepare();
         }},
        {"code entry name", true,
         [](const std::vector<uint8_t>& b) -> size_t { return GetU32(b, ChunkData(b, "CODE") + 4); },
         []
         {
             // The name starts as a non-null text, so a null afterwards proves that the call set
             // it. The length is still 8, the two code words of the entry.
             const char* name = "";
             uint32_t at, length;
             return GameData_CodeEntry(0, name, at, length) && name == nullptr && length == 8;
         }},
        {"code entry", true, [](const std::vector<uint8_t>& b) -> size_t { return ChunkData(b, "CODE") + 4; },
         []
         {
             // The entry still counts, so the indices of other entries would not shift, but a unit
             // made from it has neither code nor name.
             CCode unit(0, false);
             return Code_ChunkCount() == 1 && unit.m_byteCode == nullptr && unit.m_name == nullptr &&
                    Script_Prepare();
         }},
        {"room instance entry", false,
         [](const std::vector<uint8_t>& b) -> size_t
         { return GetU32(b, GetU32(b, ChunkData(b, "ROOM") + 4) + 48) + 4; },
         []
         {
             const CRoom* r = Room_GetTemplate(0);
             return r != nullptr && r->record->instances.empty() && !r->record->hasInstanceList;
         }},
        {"object event entry", false,
         [](const std::vector<uint8_t>& b) -> size_t
         {
             // Version 14: the event table follows the 80-byte record without points.
             uint32_t table = GetU32(b, ChunkData(b, "OBJT") + 4) + 80;
             // The table is a count followed by one list offset per event type, so type 3 is at 4
             // + 4 * 3 = 16. The word at +4 in that list is its first event, the one that
             // GetEvent(3, 0) looks up.
             return GetU32(b, table + 4 + 4 * 3) + 4;
         },
         [] { return Object_Exists(0) && Object_Lookup(0)->GetEvent(3, 0) == nullptr; }},
        {"texture entry", false,
         [](const std::vector<uint8_t>& b) -> size_t { return ChunkData(b, "TXTR") + 4; },
         []
         {
             // Starts at 0, a valid texture index, so the -1 below can only come from the image.
             int16_t page = 0;
             for (const GameChunk& c : GameChunks)
                 if (c.tag == ChunkTag("TPAG")) std::memcpy(&page, GameImage + GetWord(c.offset + 4) + 20, 2);
             // The missing texture keeps its slot with id -1, and the page entry that referred to
             // it is rewritten to -1 in the image.
             return TextureIds == std::vector<int>{-1} && page == -1;
         }},
        {"string entry", false,
         [](const std::vector<uint8_t>& b) -> size_t { return ChunkData(b, "STRG") + 4; },
         [] { return StringCount > 1 && GameData_String(0) == nullptr && GameData_String(1) != nullptr; }},
        {"script name", true,
         [](const std::vector<uint8_t>& b) -> size_t { return GetU32(b, ChunkData(b, "SCPT") + 4); },
         [] { return Script_Exists(0) && std::strcmp(Script_GetName(0), "") == 0 && Script_Prepare(); }},
    };
    for (const Case& c : cases)
    {
        CPackageWriter w;
        w.byteCode = c.byteCode;
        w.code = {{"c", {0, 0}, {}, {}}};
        w.timelines = {{"t", {{4, {"x = 1", 0}}}}};
        w.scripts = {{"s", {"y = 2", 0}}};
        w.rooms.resize(1);
        w.rooms[0].instances.resize(1);
        w.objects.resize(1);
        w.objects[0].events = {{3, 0, {"z = 3", 0}}};
        w.textures = {{0x89, 'P', 'N', 'G'}};
        w.texturePages.resize(1);
        std::vector<uint8_t> b = w.Build();
        // The offset is zeroed after the build, so the data it pointed to is still in the file and
        // only the reference is gone.
        SetU32(b, c.word(b), 0);
        ClearLog();
        EXPECT_TRUE(Both(b)) << c.name << Log();
        EXPECT_TRUE(c.check()) << c.name;
        // What was built from the image is cleared before the image is freed, as in TearDown,
        // since the next case loads another one.
        TimeLine_Clear();
        Room_ClearTemplates();
        Object_FreeAll();
        GameData_Free();
        GameData_ResetHeader();
    }
}

namespace
{
std::map<std::string, int> Ids;
// Stands in for the engine's name lookup, with ids that each test sets in Ids beforehand. -1
// reports an unknown name, which the loader treats as an error.
int TableResolve(const char* name)
{
    auto it = Ids.find(name);
    return it == Ids.end() ? -1 : it->second;
}

// Puts the opcode in the top byte and leaves the rest 0: Op(0xC3) is 0xC3000000. In the code lists
// below, the word after such an instruction is the operand that a fix-up fills in.
uint32_t Op(uint32_t opcode)
{
    return opcode << 24;
}
} // namespace

TEST_F(Loader, VariableChainsKeepTheTopBitsAndMayRunBackwards)
{
    Ids = {{"speed", 7}, {"score", 100003}};
    GameData_ResolveVariable = TableResolve;
    CPackageWriter w;
    w.byteCode = true;
    // Two entries; "speed" is listed from the later occurrence back to the earlier
    // one, so its stored distance is negative (bit 28 set).
    w.code = {
        {"a", {Op(0xC3), 0, Op(0x45), 0, Op(0xC3), 0}, {{"score", 0, 5}, {"speed", 4, 0}}, {}},
        {"b", {Op(0x45), 0, Op(0xC3), 0}, {{"speed", 0, 5}, {"score", 2, 0}}, {}},
    };
    std::vector<uint8_t> b = w.Build();
    size_t code = ChunkData(b, "CODE");
    // The 8 bytes skipped are the entry's name offset and code length, so a0 and b0 are the file
    // offsets of the first code words.
    uint32_t a0 = GetU32(b, code + 4) + 8, b0 = GetU32(b, code + 8) + 8;
    // "speed" in a at word 4, then in b at word 0: forward; make a chain that runs
    // backwards by listing b first and pointing its distance back at a.
    uint32_t distance = (a0 + 16) - b0;
    // Until it is patched, an operand holds the distance in bytes from its instruction to the next
    // occurrence in the low 29 bits, with the top three bits kept apart. A distance of -16, for
    // example, is stored as 0x1FFFFFF0.
    SetU32(b, b0 + 4, (5u << 29) | (distance & 0x1FFFFFFFu));
    size_t vari = ChunkData(b, "VARI");
    // Entries are 12 bytes: name, count and first occurrence. The one for "speed" is recognised by
    // its first occurrence in a and made to start in b; the word at vari - 4 is the chunk size
    // that bounds the loop.
    for (size_t e = vari; e < vari + GetU32(b, vari - 4); e += 12)
        if (GetU32(b, e + 8) == a0 + 16) SetU32(b, e + 8, b0);
    // Guards the test itself: if the writer laid the entries out so that the distance were
    // positive, no backward step would be tested.
    ASSERT_NE(distance & 0x10000000u, 0u);

    ASSERT_TRUE(Set(b)) << Log();
    ASSERT_TRUE(GetHeaderInformation()) << Log();
    // The low 29 bits now hold the id, while the top bits are still 5. This is checked after the
    // header pass alone, which is where the fix-ups are done.
    EXPECT_EQ(WordAt(b0 + 4), (5u << 29) | 7u);
    EXPECT_EQ(WordAt(a0 + 20), 7u);
    EXPECT_EQ(WordAt(a0 + 4), (5u << 29) | 100003u);
    EXPECT_EQ(WordAt(b0 + 12), 100003u);
    EXPECT_EQ(WordAt(a0 + 8), Op(0x45)); // untouched
}

// The two chains interleave: "show_debug_message" sits at words 0 and 4 and "game_end" at word 2
// between them. Each must patch only its own operands, so the operand of the last instruction,
// which no chain lists, stays 0.
TEST_F(Loader, FunctionChainsAreDisjointAndStopAfterTheirCount)
{
    Ids = {{"show_debug_message", 12}, {"game_end", 30}};
    GameData_ResolveFunction = TableResolve;
    CPackageWriter w;
    w.byteCode = true;
    w.code = {{"a",
               {Op(0xD9), 0, Op(0xD9), 0, Op(0xD9), 0, Op(0x9E), 0},
               {},
               {{"show_debug_message", 0}, {"game_end", 2}, {"show_debug_message", 4}}}};
    std::vector<uint8_t> b = w.Build();
    size_t code = ChunkData(b, "CODE");
    uint32_t a0 = GetU32(b, code + 4) + 8;
    // The last occurrence's distance points far outside the file: it is never followed.
    SetU32(b, a0 + 20, 0x7FFFFFF0u);
    ASSERT_TRUE(Both(b)) << Log();
    EXPECT_EQ(WordAt(a0 + 4), 12u);
    EXPECT_EQ(WordAt(a0 + 12), 30u);
    EXPECT_EQ(WordAt(a0 + 20), 12u);
    EXPECT_EQ(WordAt(a0 + 28), 0u);
}

TEST_F(Loader, UnresolvedNamesEndTheStartWithTheirMessage)
{
    Ids = {};
    GameData_ResolveVariable = TableResolve;
    GameData_ResolveFunction = TableResolve;
    struct Case
    {
        const char* name;
        bool variable;
        bool noOccurrences; // the entry's count is 0: its name is still resolved
        const char* message;
    } cases[] = {
        {"variable", true, false, "Error on load\nUnable to find variable nowhere\n"},
        {"variable never used", true, true, "Error on load\nUnable to find variable nowhere\n"},
        {"function never used", false, true, "Error on load\nUnable to find function nowhere\n"},
    };
    for (const Case& c : cases)
    {
        CPackageWriter w;
        w.byteCode = true;
        w.code = {{"a", {Op(0xC3), 0}, {}, {}}};
        (c.variable ? w.code[0].variables : w.code[0].functions) = {{"nowhere", 0, 0}};
        std::vector<uint8_t> b = w.Build();
        // The second word of the table's first entry is its count. With 0 there is nothing to
        // patch, yet the unknown name must still fail the load.
        if (c.noOccurrences) SetU32(b, ChunkData(b, c.variable ? "VARI" : "FUNC") + 4, 0);
        // The case before left the exit code at 1, which would make the check below pass by
        // itself.
        Runner_SetExitCode(0);
        ASSERT_TRUE(Set(b)) << c.name;
        // This message is expected on the error stream, which the console capture of the fixture
        // does not cover.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GetHeaderInformation() && LoadGameChunks()) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(Runner_ExitCode(), 1) << c.name;
        GameData_Free();
        GameData_ResetHeader();
    }
}

TEST_F(Loader, FixupChainsMustStayInsideTheCode)
{
    Ids = {{"x", 1}};
    GameData_ResolveVariable = TableResolve;
    CPackageWriter w;
    w.byteCode = true;
    w.code = {{"a", {Op(0xC3), 0, Op(0xC3), 0}, {{"x", 0, 0}, {"x", 2, 0}}, {}}};
    std::vector<uint8_t> good = w.Build();
    size_t vari = ChunkData(good, "VARI");
    size_t code = ChunkData(good, "CODE");
    uint32_t a0 = GetU32(good, code + 4) + 8;

    // The walk depends on three values from the file: where the chain starts, how far each step
    // goes and how many steps there are. Each row spoils one of them, and the header pass has to
    // notice before patching outside the code.
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"first occurrence outside the code", vari + 8, 16},
        {"distance out of the code", a0 + 4, 0x00FFFFF0u},
        {"count beyond the code", vari + 4, 100000u},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> b = good;
        SetU32(b, c.at, c.value);
        ClearLog();
        ASSERT_TRUE(Set(b));
        EXPECT_FALSE(GetHeaderInformation()) << c.name;
        EXPECT_TRUE(GameData_IsDamaged()) << c.name;
        GameData_Free();
    }

    // A table that is not whole 12-byte entries (the last chunk, so nothing moves).
    w.chunks = {"GEN8", "CODE", "STRG", "VARI"};
    std::vector<uint8_t> b = w.Build();
    vari = ChunkData(b, "VARI");
    // The extra byte leaves a size that 12 does not divide. The byte is also appended and the
    // container size updated, so the file passes Set and only the table check can refuse it.
    SetU32(b, vari - 4, GetU32(b, vari - 4) + 1);
    b.push_back(0);
    SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
    ClearLog();
    ASSERT_TRUE(Set(b)) << Log();
    EXPECT_FALSE(GetHeaderInformation());
    EXPECT_NE(Log().find("fix-up table"), std::string::npos) << Log();
}

TEST_F(Loader, TexturePagesOutsideTheTexturesNameNoTexture)
{
    CPackageWriter w;
    w.textures = {{0x89, 'P', 'N', 'G'}, {0x89, 'P', 'N', 'G'}};
    PackageTexturePage inside, outside;
    inside.page = 1;
    // Two textures have the indices 0 and 1, so 2 is the first that names none. Unlike a damaged
    // table this does not fail the load; it is logged and the page loses its texture.
    outside.page = 2;
    w.texturePages = {inside, outside};
    ASSERT_TRUE(Both(w.Build())) << Log();
    EXPECT_EQ(TextureIds.size(), 2u);
    EXPECT_NE(Log().find("what!!!!\n"), std::string::npos);
    size_t pages = 0;
    for (const GameChunk& c : GameChunks)
        if (c.tag == ChunkTag("TPAG")) pages = c.offset;
    ASSERT_NE(pages, 0u);
    int16_t page;
    // Skips the count and the first offset to reach the second page entry, whose 16-bit texture
    // index is at +20.
    std::memcpy(&page, GameImage + WordAt(static_cast<uint32_t>(pages) + 8) + 20, 2);
    EXPECT_EQ(page, -1); // never read as texture id 2
}

TEST_F(Loader, DamagedTextureTablesAreRefused)
{
    CPackageWriter w;
    w.textures = {{1, 2, 3}};
    w.texturePages = {PackageTexturePage()};
    std::vector<uint8_t> good = w.Build();
    size_t txtr = ChunkData(good, "TXTR"), tpag = ChunkData(good, "TPAG");
    // The image offset equal to the file size is the first position past the end. The page entry
    // starts 10 bytes before the end, so its start is inside the file but its texture index at +20
    // is not.
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"image offset", GetU32(good, txtr + 4) + 4, static_cast<uint32_t>(good.size()), "Texture 0"},
        {"texture count", txtr, 0x20000000u, "texture list"},
        {"page entry", tpag + 4, static_cast<uint32_t>(good.size() - 10), "Texture page entry 0"},
    };
    for (const Case& c : cases)
        ExpectRefused(good, c.at, c.value, c.name, c.message);
}
