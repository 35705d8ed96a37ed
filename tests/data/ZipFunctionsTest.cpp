#include "data/codec/Json.h"
#include "host/ProcessSettings.h"

#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>
#include <zip.h>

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
