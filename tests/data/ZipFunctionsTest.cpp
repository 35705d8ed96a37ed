#include "data/codec/Json.h"
#include "host/ProcessSettings.h"

#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{

// Writes an archive of (name, contents) entries; a name ending in '/' is a folder.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries)
    {
        if (!name.empty() && name.back() == '/')
        {
            ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The archive of WriteArchive as bytes, with the first entry stored (not deflated) when
// asked.
std::string ArchiveBytes(const std::vector<std::pair<std::string, std::string>>& entries, bool storeFirst)
{
    ScratchFolder dir;
    const std::string path = dir / "a.zip";
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) return "";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        zip_source_t* src = zip_source_buffer(z, entries[i].second.data(), entries[i].second.size(), 0);
        const zip_int64_t index = zip_file_add(z, entries[i].first.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) return "";
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index),
                                 i == 0 && storeFirst ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(z) != 0) return "";
    return ScratchFolder::Read(path);
}

uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
void PutU32(std::string* bytes, size_t at, uint32_t v)
{
    std::memcpy(bytes->data() + at, &v, 4);
}

// Where the first entry's data starts and how long it is (its local header sits at 0).
size_t FirstDataAt(const std::string& bytes)
{
    uint16_t name = 0, extra = 0;
    std::memcpy(&name, bytes.data() + 26, 2);
    std::memcpy(&extra, bytes.data() + 28, 2);
    return 30u + name + extra;
}

// The first entry claims another uncompressed size, in its local header and in the central
// directory alike.
std::string WithFirstSize(std::string bytes, uint32_t size)
{
    PutU32(&bytes, 22, size);
    PutU32(&bytes, bytes.find("PK\x01\x02") + 24, size);
    return bytes;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class ZipFunctionsTest : public ::testing::Test
{
  protected:
    ZipFunctionsTest()
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitJsonFunctions();
    }
    ~ZipFunctionsTest() override
    {
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }
    BuiltinFunctionTable saved{};
    CGameFolders folders;
};

// A folder entry and a file inside it: only the file is written, below the destination
// in the save area; the answer counts both entries. The archive is found in the program
// folder when the save area has none.
TEST_F(ZipFunctionsTest, UnpacksIntoTheSaveArea)
{
    WriteArchive(folders.root / "prog/pack.zip", {{"sub/", ""}, {"sub/a.txt", "alpha"}});
    EXPECT_EQ(CallBuiltin("zip_unzip", {"pack.zip", "out"}).Real(), 2);
    EXPECT_EQ(ScratchFolder::Read(folders.root / "save/out/sub/a.txt"), "alpha");
    EXPECT_FALSE(Exists(folders.root / "prog/out"));
}

TEST_F(ZipFunctionsTest, TraversalEntriesAndBadArgumentsAreRefused)
{
    WriteArchive(folders.root / "prog/evil.zip",
                 {{"../escape.txt", "x"}, {"/abs.txt", "x"}, {"a/../../up.txt", "x"}, {"ok.txt", "fine"}});
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("zip_unzip", {"evil.zip", "out"}).Real(), 4);
    EXPECT_EQ(ScratchFolder::Read(folders.root / "save/out/ok.txt"), "fine");
    EXPECT_FALSE(Exists(folders.root / "save/escape.txt"));
    EXPECT_FALSE(Exists(folders.root / "up.txt"));
    EXPECT_FALSE(Exists(folders.root / "save/up.txt"));
    EXPECT_NE(log.Text().find("would leave the destination folder"), std::string::npos);

    folders.root.Write("save/broken.zip", "PK\x03\x04 not really");
    EXPECT_EQ(CallBuiltin("zip_unzip", {"broken.zip", "out"}).Real(), 0);
    EXPECT_NE(log.Text().find("Unable to open broken.zip for decompression"), std::string::npos);

    // The compiler and the machine hold calls to the registered count; the routine's own
    // check covers the calls that reach it anyway.
    int index = -1;
    ASSERT_TRUE(Code_FindFunction("zip_unzip", &index));
    EXPECT_EQ(BuiltinFunction_ArgCount(index), 2);
    CConsoleCapture out(OutputConsole);
    EXPECT_EQ(CallBuiltin("zip_unzip", {"evil.zip"}).Real(), 0);
    EXPECT_EQ(CallBuiltin("zip_unzip", {"evil.zip", 3}).Real(), 0);
    EXPECT_NE(out.Text().find("Wrong number of arguments to function or script."), std::string::npos);
    EXPECT_NE(out.Text().find("Wrong type of arguments to zip_unzip()"), std::string::npos);
}

// An entry that does not read back whole and sound (its data cut, damaged or failing its
// checksum) writes nothing, not even in part: a file of that name keeps what it held. The
// entries after it are unpacked as usual.
TEST_F(ZipFunctionsTest, DamagedEntriesWriteNothing)
{
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "line " + std::to_string(i * 7919 % 100003) + " of the unpacked file\n";
    const std::vector<std::pair<std::string, std::string>> entries = {{"a.txt", text}, {"b.txt", "bravo"}};
    const std::string stored = ArchiveBytes(entries, true);
    const std::string deflated = ArchiveBytes(entries, false);
    ASSERT_FALSE(stored.empty());
    ASSERT_FALSE(deflated.empty());

    auto flipped = [](std::string bytes, size_t at)
    {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    auto overwritten = [](std::string bytes)
    {
        // The second half of the compressed stream becomes noise that does not inflate.
        const size_t data = FirstDataAt(bytes), length = U32At(bytes, 18);
        for (size_t i = data + length / 2; i < data + length; ++i)
            bytes[i] = static_cast<char>(0xFF);
        return bytes;
    };
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"stored entry failing its checksum", flipped(stored, FirstDataAt(stored) + text.size() / 2)},
        {"stored entry failing its checksum in its last byte",
         flipped(stored, FirstDataAt(stored) + text.size() - 1)},
        {"deflated stream broken half way", overwritten(deflated)},
        {"entry claiming more bytes than it holds", WithFirstSize(deflated, uint32_t(text.size() + 100))},
        {"entry claiming fewer bytes than it holds", WithFirstSize(deflated, uint32_t(text.size() - 100))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folders.root.Write("save/pack.zip", c.bytes);
        folders.root.Write("save/out/a.txt", "old");
        std::remove((folders.root / "save/out/b.txt").c_str());
        CConsoleCapture log(DebugConsole);
        EXPECT_EQ(CallBuiltin("zip_unzip", {"pack.zip", "out"}).Real(), 2);
        const std::string kept = ScratchFolder::Read(folders.root / "save/out/a.txt");
        EXPECT_TRUE(kept == "old") << kept.size() << " bytes: " << kept.substr(0, 40);
        EXPECT_EQ(ScratchFolder::Read(folders.root / "save/out/b.txt"), "bravo");
        EXPECT_NE(log.Text().find("UNZIP: Failed to write compressed file entry :o"), std::string::npos)
            << log.Text();
    }
    // The sound archive, for contrast, writes both.
    folders.root.Write("save/pack.zip", deflated);
    EXPECT_EQ(CallBuiltin("zip_unzip", {"pack.zip", "out"}).Real(), 2);
    EXPECT_TRUE(ScratchFolder::Read(folders.root / "save/out/a.txt") == text);
}

// An entry that claims more than the runner unpacks is skipped before anything is read or
// sized by it, with a message of its own; one that claims exactly the limit is read (and, as
// its data is short, then refused as damaged).
TEST_F(ZipFunctionsTest, EntriesAboveTheSizeLimitAreSkipped)
{
    const std::string deflated =
        ArchiveBytes({{"big.bin", std::string(4096, 'z')}, {"b.txt", "bravo"}}, false);
    ASSERT_FALSE(deflated.empty());
    static_assert(ZIP_ENTRY_LIMIT < 0xFFFFFFFFu);
    const struct
    {
        uint32_t claim;
        bool skipped;
    } cases[] = {
        {uint32_t(ZIP_ENTRY_LIMIT) + 1, true}, {0xFFFFFFF0u, true}, {uint32_t(ZIP_ENTRY_LIMIT), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.claim);
        folders.root.Write("save/pack.zip", WithFirstSize(deflated, c.claim));
        CConsoleCapture log(DebugConsole);
        EXPECT_EQ(CallBuiltin("zip_unzip", {"pack.zip", "out"}).Real(), 2);
        EXPECT_FALSE(Exists(folders.root / "save/out/big.bin"));
        EXPECT_EQ(ScratchFolder::Read(folders.root / "save/out/b.txt"), "bravo");
        EXPECT_EQ(log.Text().find("UNZIP: entry big.bin is larger than the runner unpacks; skipped") !=
                      std::string::npos,
                  c.skipped)
            << log.Text();
        EXPECT_EQ(log.Text().find("UNZIP: Failed to write compressed file entry :o") != std::string::npos,
                  !c.skipped)
            << log.Text();
    }
}

} // namespace

// The stored command-line parameters: the count, each text by its rounded index, and the
// empty text for any index outside the list.
TEST_F(ZipFunctionsTest, ParameterCountAndStrings)
{
    const std::vector<std::string> saved = ParameterList;
    ParameterList = {"runner", "-game", "data.win"};
    EXPECT_EQ(CallBuiltin("parameter_count", {}).Real(), 3);
    const struct
    {
        double index;
        const char* text;
    } cases[] = {{0, "runner"}, {1.4, "-game"}, {1.6, "data.win"}, {2, "data.win"},
                 {3, ""},       {-1, ""},       {-0.4, "runner"},  {1e12, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CallBuiltin("parameter_string", {c.index}).Text(), c.text) << c.index;
    ParameterList.clear();
    EXPECT_EQ(CallBuiltin("parameter_count", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("parameter_string", {0}).Text(), "");
    ParameterList = saved;
}
