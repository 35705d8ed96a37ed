// OPTN in both forms, options.ini and the debug side file.
#include "app/CommandLine.h"
#include "app/GameData.h"
#include "app/Options.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/Ini.h"
#include "runtime/CodeExecute.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// These fixtures check that option data ends up in the runtime's global option variables.
// OptionsLoad builds a package in memory, sends it through image, header and chunk loading, and
// reads the globals afterwards. IniFile does the same for options.ini text, and the last test
// hands a hand-built side file to DebugInfo_Load. The globals outlive each test, so the fixtures
// put back the ones they disturb; a new test that sets another global must restore it too.
struct OptionsLoad : ::testing::Test
{
    CConsoleCapture debugLog{DebugConsole};
    void TearDown() override
    {
        GameData_Free();
        GameData_ResetHeader();
        Options_SetDefaults();
        // OldFormOneWordPerOption raises this flag; left set, it would override the full-screen
        // bit in later loads.
        ForceWindowed = false;
    }
    bool Load(const CPackageWriter& w) { return LoadBytes(w.Build()); }
    bool LoadBytes(const std::vector<uint8_t>& bytes)
    {
        // The bytes are copied into a MEM_ALLOC block because GameData_SetImage gets a raw pointer
        // that must outlast the vector. The fixture never frees the block itself but ends the
        // image with GameData_Free.
        uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(image, bytes.data(), bytes.size());
        std::string error;
        // The && chain fixes the order: the header is read only from an accepted image, and the
        // chunks only after the header.
        return GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error) &&
               GetHeaderInformation() && LoadGameChunks();
    }
};
} // namespace

TEST_F(OptionsLoad, NewFormFlagsColourAndConstants)
{
    CPackageWriter w;
    w.optionFlags = 0x1 | 0x4 | 0x8000 | 0x200000 | 0x400000; // cursor and Alt+Enter off
    w.windowColour = 0x00FF8040;
    w.constants = {{"LIVES", "3"}, {"TITLE", "\"x\""}};
    ASSERT_TRUE(Load(w)) << debugLog.Text();
    EXPECT_TRUE(OptionFullScreen);
    EXPECT_TRUE(NewAudio);
    EXPECT_FALSE(ShowCursor);
    EXPECT_FALSE(AltEnterFullScreen);
    EXPECT_TRUE(FreezeWhenInactive);
    EXPECT_TRUE(AllErrorsFatal);
    EXPECT_TRUE(Option_VariableErrors);
    // The low 24 bits pass through unchanged and the top byte becomes FF: 0x00FF8040 gives
    // 0xFFFF8040.
    EXPECT_EQ(WindowColour, 0xFFFF8040u);
    // Names and values sit in two parallel lists, so index 1 pairs TITLE with its value, whose
    // quotes are kept as part of the text.
    EXPECT_EQ(OptionConstantNames, (std::vector<std::string>{"LIVES", "TITLE"}));
    EXPECT_EQ(OptionConstantValues, (std::vector<std::string>{"3", "\"x\""}));
}

TEST_F(OptionsLoad, NewFormOfAnotherVersionLeavesTheDefaults)
{
    // A form of another version is not read, however short it is.
    for (bool whole : {true, false})
    {
        SCOPED_TRACE(whole ? "whole chunk" : "marker and version only");
        CPackageWriter w;
        w.optionsVersion = 3;
        // The flag and the constant are there to be noticed: if the chunk were read after all,
        // AllErrorsFatal would be true and the constant list would not be empty.
        w.optionFlags = 0x200000;
        w.constants = {{"A", "1"}};
        w.chunks = {"GEN8", "STRG", "OPTN"};
        std::vector<uint8_t> b = w.Build();
        if (!whole)
        {
            // The last chunk: its tag stands 8 bytes before its data.
            size_t optn = b.size() - 4;
            // The search starts at the last offset where four bytes fit and walks back. Stopping
            // at 8, the place of the first chunk's tag, means OPTN was not found.
            while (optn > 8 && std::memcmp(b.data() + optn, "OPTN", 4) != 0)
                --optn;
            ASSERT_GT(optn, 8u);
            // This keeps 8 bytes of tag and size plus 8 bytes of data, the marker and the version.
            b.resize(optn + 8 + 8);
            // Both stored sizes must match the shortened image: 8 for the chunk, and the total
            // less the 8 bytes of FORM tag and size for the body.
            uint32_t size = 8, body = static_cast<uint32_t>(b.size() - 8);
            std::memcpy(b.data() + optn + 4, &size, 4);
            std::memcpy(b.data() + 4, &body, 4);
        }
        // Turned off first, so the true expected below shows that a load sets it even when the
        // form is skipped.
        ErrorDialogsEnabled = false;
        ASSERT_TRUE(LoadBytes(b)) << debugLog.Text();
        EXPECT_FALSE(AllErrorsFatal);
        EXPECT_TRUE(ShowCursor);
        EXPECT_TRUE(ErrorDialogsEnabled);
        EXPECT_TRUE(OptionConstantNames.empty());
        // The second pass loads another image before TearDown runs, so the first is released here.
        GameData_Free();
        GameData_ResetHeader();
    }
}

TEST_F(OptionsLoad, OldFormOneWordPerOption)
{
    CPackageWriter w;
    w.optionsNewForm = false;
    w.optionFlags = 0x1 | 0x8000 | 0x400000;
    w.windowColour = 0x0000FF;
    w.constants = {{"K", "9"}};
    ForceWindowed = true; // "-inawindow" wins over the chunk's full screen
    ASSERT_TRUE(Load(w)) << debugLog.Text();
    EXPECT_FALSE(OptionFullScreen);
    EXPECT_FALSE(ShowCursor);
    EXPECT_TRUE(FreezeWhenInactive);
    EXPECT_TRUE(Option_VariableErrors);
    EXPECT_FALSE(AllErrorsFatal);
    // As in the new form, only the top byte is filled in: 0x0000FF becomes 0xFF0000FF.
    EXPECT_EQ(WindowColour, 0xFF0000FFu);
    EXPECT_EQ(OptionConstantValues, (std::vector<std::string>{"9"}));
}

namespace
{
struct IniFile : ::testing::Test
{
    std::unique_ptr<CConsoleCapture> capture;
    // Valid only after Read, which creates the capture.
    std::string Log() const { return capture->Text(); }
    void SetUp() override
    {
        OldDebugMode = false;
        NewDebuggerFlag = false;
        DebuggerHost.clear();
        DebuggerHostPort = 0;
        DebugOverlayFlags = 0;
    }
    void TearDown() override
    {
        OldDebugMode = false;
        NewDebuggerFlag = false;
        VM_CallTrace = false;
        DebugOverlayFlags = 0;
    }
    void Read(const std::string& text)
    {
        // The old capture must end before the new one starts. Assignment alone would construct the
        // new one while the old still held the console.
        capture.reset();
        capture = std::make_unique<CConsoleCapture>(DebugConsole);
        CIniFile ini;
        ini.OpenFromString(text.c_str());
        Options_ReadIni(ini);
    }
};
} // namespace

TEST_F(IniFile, DebuggerAddressSplitsAtTheLastColon)
{
    struct Case
    {
        const char* value;
        const char* host;
        int port;
    } cases[] = {
        {"192.168.0.7:6510", "192.168.0.7", 6510}, {"a:b:7", "a:b", 7}, {"justahost", "justahost", 0}};
    for (const Case& c : cases)
    {
        // Without this reset, the port 7 of "a:b:7" could carry over into "justahost", which
        // expects 0.
        DebuggerHostPort = 0;
        NewDebuggerFlag = false;
        Read(std::string("[DEFAULT]\ndebugIP=") + c.value + "\n");
        EXPECT_EQ(DebuggerHost, c.host);
        EXPECT_EQ(DebuggerHostPort, c.port);
        EXPECT_TRUE(NewDebuggerFlag);
        EXPECT_EQ(Log(), std::string("debugIP=") + c.host + " Port=" + std::to_string(c.port) + "\n");
    }
}

TEST_F(IniFile, KeysOfTheDefaultSection)
{
    // NewDebugger stands in another section and must have no effect, while "Trace = 1" shows that
    // spaces around the equals sign are accepted.
    Read("; options\n[DEFAULT]\nOrientLandscape=0\nDebug=1\nTrace = 1\n[OTHER]\nNewDebugger=1\n");
    EXPECT_EQ(OrientLandscape, 0);
    EXPECT_EQ(OrientPortrait, 1); // absent: allowed
    EXPECT_TRUE(OldDebugMode);
    EXPECT_EQ(DebugOverlayFlags, 2);
    EXPECT_TRUE(VM_CallTrace);
    EXPECT_FALSE(NewDebuggerFlag);
    EXPECT_EQ(Log(), "");
}

namespace
{
// The eleven words make 44 bytes, so the right body size is 44 - 8 = 36; the wrong one says 40.
// The tags are stored as integers and spell FORM and DBGI only on a little-endian machine.
std::vector<uint8_t> SideFile(bool rightSize)
{
    // FORM, then DBGI {count 1; offset 24} and the record {n 2; 10, 20} at 24.
    std::vector<uint32_t> words = {0x4D524F46, 0, 0x49474244, 24, 1, 24, 2, 10, 20, 0, 0};
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    uint32_t body = static_cast<uint32_t>(bytes.size() - 8) + (rightSize ? 0 : 4);
    std::memcpy(bytes.data() + 4, &body, 4);
    return bytes;
}
} // namespace

TEST(DebugSideFile, LineTablesAreKeptAndAWrongSizeIsIgnored)
{
    CConsoleCapture debugLog(DebugConsole);
    for (bool right : {true, false})
    {
        std::vector<uint8_t> b = SideFile(right);
        uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(b.size()));
        std::memcpy(data, b.data(), b.size());
        // A wrong size is still answered with true; only the missing line table below tells the
        // two cases apart.
        EXPECT_TRUE(DebugInfo_Load(data, static_cast<uint32_t>(b.size())));
        const uint8_t* words = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(DebugInfo_LineTable(0, words, count), right);
        if (right)
        {
            ASSERT_EQ(count, 2u);
            uint32_t second;
            // The pointer counts bytes, so adding 4 skips the entry 10 and reaches 20. Copying
            // avoids relying on alignment.
            std::memcpy(&second, words + 4, 4);
            EXPECT_EQ(second, 20u);
        }
        EXPECT_FALSE(DebugInfo_LineTable(1, words, count));
        DebugInfo_Free();
    }
    // One line for two loads: the file of the wrong size logs nothing.
    EXPECT_EQ(debugLog.Text(), "Process Chunk: DBGI   24\n");
}
