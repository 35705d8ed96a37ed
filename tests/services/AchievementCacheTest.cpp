// The achievement cache: its file in the save area and the sending state machine, driven
// through a platform of the test's own.
#include "data/file/LoadSave.h"
#include "services/steam/AchievementCache.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Sent;
bool Available = true;

const char* Player()
{
    return "player";
}
const char* NoPlayer()
{
    return nullptr;
}
bool IsAvailable()
{
    return Available;
}
void SendInt(int32_t kind, const char* name, int32_t value)
{
    Sent.push_back(std::to_string(kind) + " " + name + " " + std::to_string(value));
}
void SendFloat(int32_t kind, const char* name, float value)
{
    Sent.push_back(std::to_string(kind) + " " + name + " " + std::to_string(value));
}

std::string Record(int32_t kind, const std::string& name, uint32_t value)
{
    std::string out(reinterpret_cast<const char*>(&kind), 4);
    out += name;
    out.push_back('\0');
    out.append(reinterpret_cast<const char*>(&value), 4);
    return out;
}

uint32_t Bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

class AchievementCacheTest : public ::testing::Test
{
  protected:
    AchievementCacheTest()
    {
        LoadSave_SetSaveDirectory((save.Path() + "/").c_str());
        AchievementCachePlatform platform;
        platform.playerName = Player;
        platform.available = IsAvailable;
        platform.sendInt = SendInt;
        platform.sendFloat = SendFloat;
        AchievementCache_SetPlatform(platform);
        AchievementCache_Reset();
        Sent.clear();
        Available = true;
    }
    ~AchievementCacheTest() override
    {
        AchievementCache_Reset();
        AchievementCache_UseDefaultPlatform();
    }
    std::string File() const { return save / "playerachievementcache.dat"; }
    ScratchFolder save;
};

TEST_F(AchievementCacheTest, LoadsInOrderAndWritesBackByteForByte)
{
    const std::string two = Record(1, "ach_first", 100) + Record(2, "lb_scores", Bits(50.0f));
    save.Write("playerachievementcache.dat", two);
    AchievementCache_Load();
    ASSERT_EQ(AchievementCache_Entries().size(), 2u);
    EXPECT_EQ(AchievementCache_Entries()[0].name, "ach_first");
    EXPECT_EQ(AchievementCache_Entries()[0].value, 100u);
    EXPECT_EQ(AchievementCache_Entries()[1].kind, 2);
    EXPECT_EQ(AchievementCache_Entries()[1].value, Bits(50.0f));
    std::filesystem::remove(File());
    AchievementCache_Save();
    EXPECT_EQ(ScratchFolder::Read(File()), two);
}

TEST_F(AchievementCacheTest, MissingEmptyAndDamagedFiles)
{
    AchievementCache_Load();
    EXPECT_TRUE(AchievementCache_Entries().empty());
    AchievementCache_Save();
    EXPECT_TRUE(std::filesystem::exists(File()));
    EXPECT_EQ(ScratchFolder::Read(File()), "");

    // A name without its end, or a value cut short, reads as nothing.
    for (const std::string& damaged : {std::string("\x01\x00\x00\x00no end", 10),
                                       Record(1, "a", 5).substr(0, 8), std::string("\x02\x00", 2)})
    {
        AchievementCache_Reset();
        save.Write("playerachievementcache.dat", damaged);
        AchievementCache_Load();
        EXPECT_TRUE(AchievementCache_Entries().empty());
        EXPECT_EQ(ScratchFolder::Read(File()), damaged); // not rewritten while loading
    }

    // A last record cut short ends the load: the whole ones before it stay, and the file is
    // left as it was until the next save.
    AchievementCache_Reset();
    const std::string cut = Record(1, "kept", 3) + Record(1, "lost", 4).substr(0, 6);
    save.Write("playerachievementcache.dat", cut);
    AchievementCache_Load();
    ASSERT_EQ(AchievementCache_Entries().size(), 1u);
    EXPECT_EQ(ScratchFolder::Read(File()), cut);
    AchievementCache_Add(3, "more", Bits(1.5f));
    EXPECT_EQ(ScratchFolder::Read(File()), Record(1, "kept", 3) + Record(3, "more", Bits(1.5f)));
}

// Start-up may come before the save area is known: the file is then neither read nor
// overwritten, and the first save once it is known keeps what the file held.
TEST_F(AchievementCacheTest, UnknownSaveAreaNeverOverwritesTheFile)
{
    save.Write("playerachievementcache.dat", Record(1, "old", 1));
    LoadSave_SetSaveDirectory("");
    AchievementCache_Load();
    AchievementCache_Add(1, "new", 2);
    AchievementCache_Save();
    EXPECT_EQ(ScratchFolder::Read(File()), Record(1, "old", 1));
    LoadSave_SetSaveDirectory((save.Path() + "/").c_str());
    AchievementCache_Save();
    EXPECT_EQ(ScratchFolder::Read(File()), Record(1, "old", 1) + Record(1, "new", 2));
}

TEST_F(AchievementCacheTest, QueueHoldsAtMost2049Requests)
{
    AchievementCachePlatform platform;
    platform.playerName = NoPlayer;
    AchievementCache_SetPlatform(platform);
    for (int i = 0; i < 2100; ++i)
        AchievementCache_Add(1, "a", uint32_t(i));
    EXPECT_EQ(AchievementCache_Entries().size(), size_t(ACHIEVEMENT_CACHE_LIMIT));
}

TEST_F(AchievementCacheTest, StepSendsInOrderDropsUnknownKindsAndRequeuesFailures)
{
    AchievementCache_Add(7, "odd", 0);
    AchievementCache_Add(1, "first", 10);
    AchievementCache_Add(2, "second", Bits(2.5f));
    AchievementCache_Step(); // the kind-7 head is dropped
    EXPECT_EQ(AchievementCache_Entries().size(), 2u);
    EXPECT_TRUE(Sent.empty());
    for (int i = 0; i < 601; ++i)
        AchievementCache_Step();
    EXPECT_TRUE(Sent.empty());
    AchievementCache_Step(); // step 602 after the drop
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0], "1 first 10");
    AchievementCache_Step();
    EXPECT_EQ(Sent.size(), 1u); // waits for the platform

    // A failure moves the request to the back; the next one goes out after the wait.
    AchievementCache_SetState(ACHIEVEMENT_CACHE_FAILED);
    AchievementCache_Step();
    EXPECT_EQ(AchievementCache_Entries()[0].name, "second");
    EXPECT_EQ(AchievementCache_Entries()[1].name, "first");
    EXPECT_EQ(ScratchFolder::Read(File()), Record(2, "second", Bits(2.5f)) + Record(1, "first", 10));
    for (int i = 0; i < 602; ++i)
        AchievementCache_Step();
    ASSERT_EQ(Sent.size(), 2u);
    EXPECT_EQ(Sent[1], "2 second 2.500000");

    // A success removes it.
    AchievementCache_SetState(ACHIEVEMENT_CACHE_SENT);
    AchievementCache_Step();
    ASSERT_EQ(AchievementCache_Entries().size(), 1u);
    EXPECT_EQ(ScratchFolder::Read(File()), Record(1, "first", 10));

    // Nothing moves while the service is unavailable.
    Available = false;
    for (int i = 0; i < 5; ++i)
        AchievementCache_Step();
    EXPECT_EQ(Sent.size(), 2u);
}
} // namespace
