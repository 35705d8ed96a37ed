/*
 * The first test unpacks a small archive into a scratch save directory and checks files, contents
 * and recorded names; the second feeds in entry names that point outside the target and checks
 * that nothing appears there. Archives are built on the spot, and the save directory must be set
 * before ZipUnzip takes its relative names. That directory is global state, so the tests set it
 * back to an empty string at the end.
 */
#include "data/file/LoadSave.h"
#include "support/ScratchFolder.h"
#include "world/InstanceCommands.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Writes an archive of (name, contents) entries; a name ending in '/' is a folder.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // ASSERT_* returns from this helper only, so after a failure here the calling test still runs
    // on.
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
        // The last argument 0 leaves the buffer with the caller, so entries must live until
        // zip_close reads it.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}
} // namespace

TEST(ZipUnzip, WritesTheFilesUnderTheFolderAndCountsEveryEntry)
{
    ScratchFolder save;
    LoadSave_SetSaveDirectory((save.Path() + "/").c_str());
    WriteArchive(save / "pack.zip", {{"docs/", ""}, {"docs/a.txt", "alpha"}, {"b.txt", "beta"}});
    char names[3][64] = {};
    EXPECT_EQ(ZipUnzip("pack.zip", "out", 3, 64, &names[0][0]), 3);
    EXPECT_EQ(Read(save / "out/docs/a.txt"), "alpha");
    EXPECT_EQ(Read(save / "out/b.txt"), "beta");
    EXPECT_STREQ(names[1], "out/docs/a.txt");
    LoadSave_SetSaveDirectory("");
}

TEST(ZipUnzip, EntriesThatWouldLeaveTheFolderAreRefused)
{
    ScratchFolder save;
    LoadSave_SetSaveDirectory((save.Path() + "/").c_str());
    WriteArchive(save / "evil.zip",
                 {{"../escaped.txt", "x"}, {"sub/../../up.txt", "x"}, {"/abs.txt", "x"}, {"ok.txt", "fine"}});
    // All four entries count, even the three refused ones.
    EXPECT_EQ(ZipUnzip("evil.zip", "out", 0, 0, nullptr), 4);
    EXPECT_EQ(Read(save / "out/ok.txt"), "fine");
    EXPECT_FALSE(Exists(save / "escaped.txt"));
    EXPECT_FALSE(Exists(save / "up.txt"));
    EXPECT_FALSE(Exists(save / "out/abs.txt"));
    EXPECT_FALSE(Exists("/abs.txt"));
    EXPECT_EQ(ZipUnzip("missing.zip", "out", 0, 0, nullptr), 0);
    LoadSave_SetSaveDirectory("");
}
