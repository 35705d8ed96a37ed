/*
 * Builds paths from a few points and compares their internal points, lengths and positions with
 * values worked out by hand. The geometry tests go through MakePath or edit a path directly. The
 * table tests assemble a game image in memory with Entry and LoadChunk, hand it to GameData, and
 * then load the PATH chunk from it. Path table and game image are global state, so their fixture
 * initialises the table before a test and empties both afterwards.
 */
#include "app/GameData.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "world/motion/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
CPath MakePath(int kind, bool closed, std::vector<PathPoint> points, int precision = 4)
{
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const PathPoint& p : points)
        path.AddPoint(p.x, p.y, p.speed);
    return path;
}

// One row of the table below. An empty internal list means the path must have no internal points
// at all.
struct InternalCase
{
    const char* name;
    int kind;
    bool closed;
    int precision;
    std::vector<PathPoint> points;
    std::vector<PathPoint> internal; // x, y, speed of every internal point
};

TEST(PathTest, InternalPointsOfStraightAndSmoothPaths)
{
    // At precision 1 the corner's legs have midpoints A = (50, 0, speed 100) and E = (100, 50,
    // speed 50), with B = (100, 0, speed 100). So x = (50 + 200 + 100) / 4 = 87.5, y = 50 / 4 =
    // 12.5 and speed = (100 + 200 + 50) / 4 = 87.5. At precision 0 a corner adds nothing: an open
    // path keeps its two end points, a closed one has none left.
    const InternalCase cases[] = {
        {"open smooth of two points", 1, false, 4, {{0, 0, 100}, {50, 0, 50}}, {{0, 0, 100}, {50, 0, 50}}},
        {"open smooth of one point", 1, false, 4, {{7, 8, 100}}, {{7, 8, 100}, {7, 8, 100}}},
        {"closed straight of three",
         0,
         true,
         4,
         {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}},
         {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}, {0, 0, 100}}},
        {"open straight of three",
         0,
         false,
         4,
         {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}},
         {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}}},
        {"open smooth at precision 0",
         1,
         false,
         0,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}},
         {{0, 0, 100}, {100, 100, 100}}},
        {"closed smooth at precision 0", 1, true, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, {}},
        // One level: the midpoint of the curve (A + 2B + E) / 4 with A, E the leg midpoints.
        {"open smooth at precision 1",
         1,
         false,
         1,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 0}},
         {{0, 0, 100}, {87.5f, 12.5f, 87.5f}, {100, 100, 0}}},
        // A corner whose legs are 4 pixels or shorter is not refined past one level.
        {"short legs",
         1,
         false,
         8,
         {{0, 0, 100}, {4, 0, 100}, {4, 4, 100}},
         {{0, 0, 100}, {3.5f, 0.5f, 100}, {4, 4, 100}}},
    };
    for (const InternalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPath path = MakePath(c.kind, c.closed, c.points, c.precision);
        // A wrong count ends the test here, before the loop could index past the shorter list.
        ASSERT_EQ(path.GetInternalCount(), static_cast<int>(c.internal.size()));
        for (size_t i = 0; i < c.internal.size(); ++i)
        {
            EXPECT_FLOAT_EQ(path.GetInternal(static_cast<int>(i)).x, c.internal[i].x) << i;
            EXPECT_FLOAT_EQ(path.GetInternal(static_cast<int>(i)).y, c.internal[i].y) << i;
            EXPECT_FLOAT_EQ(path.GetInternal(static_cast<int>(i)).speed, c.internal[i].speed) << i;
        }
    }
}

TEST(PathTest, SmoothRefinementIsBoundedByDepthAndLength)
{
    // 2^precision - 1 points per corner at most, and the length stays near the curve's.
    CPath path = MakePath(1, false, {{0, 0, 100}, {1000, 0, 100}, {1000, 1000, 100}}, 8);
    // One corner at precision 8 gives at most 2^8 - 1 = 255 points, plus the two end points.
    EXPECT_LE(path.GetInternalCount(), 2 + 255);
    EXPECT_GT(path.GetInternalCount(), 100);
    // Points that are far apart with a precision taken from the file unclamped.
    CPath far = MakePath(1, true, {{-1e30f, -1e30f, 100}, {1e30f, -1e30f, 100}, {1e30f, 1e30f, 100}}, 8);
    // A closed path turns at all three points, and one more point closes the loop. Halving legs of
    // about 1e30 eight times leaves them far longer than 4 pixels, so depth alone has to stop the
    // refinement.
    EXPECT_LE(far.GetInternalCount(), 3 * 255 + 1);
}

TEST(PathTest, PositionsAlongThePath)
{
    CPath path = MakePath(0, false, {{0, 0, 100}, {100, 0, 50}});
    EXPECT_FLOAT_EQ(path.GetLength(), 100);
    // Speed is interpolated along with the position: halfway between 100 and 50 is 75.
    PathPosition mid = path.GetPosition(0.5);
    EXPECT_FLOAT_EQ(mid.x, 50);
    EXPECT_FLOAT_EQ(mid.y, 0);
    EXPECT_FLOAT_EQ(mid.speed, 75);
    // Fractions outside 0 to 1 are held at the ends, and NaN counts as the start.
    EXPECT_FLOAT_EQ(path.GetX(-1), 0);
    EXPECT_FLOAT_EQ(path.GetX(2), 100);
    EXPECT_FLOAT_EQ(path.GetX(std::nan("")), 0);

    CPath corner = MakePath(0, false, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    EXPECT_FLOAT_EQ(corner.GetLength(), 200);
    // 0.75 of 200 is 150: the whole first leg of 100, then 50 down the second, which gives (100,
    // 50).
    EXPECT_FLOAT_EQ(corner.GetX(0.75), 100);
    EXPECT_FLOAT_EQ(corner.GetY(0.75), 50);

    CPath empty;
    PathPosition none = empty.GetPosition(0.3);
    EXPECT_EQ(none.x, 0);
    // A position on an empty path has speed 100, whereas GetPoint with a bad index gives speed 0.
    EXPECT_EQ(none.speed, 100);
    // A path of one repeated point has length 0: the first point at every fraction.
    CPath still = MakePath(0, false, {{5, 6, 40}, {5, 6, 80}});
    EXPECT_FLOAT_EQ(still.GetPosition(0.5).speed, 40);
}

TEST(PathTest, SettersAndPointEditing)
{
    CPath path;
    // Precision is clamped to 0 to 8 by the setter; loading a chunk does not clamp it, as
    // LoadsEntriesAndEmptySlots shows.
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-1);
    EXPECT_EQ(path.GetPrecision(), 0);
    path.SetKind(2);
    EXPECT_EQ(path.GetKind(), 0);
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), 0);

    EXPECT_EQ(path.AddPoint(1, 1, 100), 0);
    EXPECT_EQ(path.AddPoint(3, 3, 100), 1);
    // Inserting places the point before the given index, so x now runs 1, 2, 3. An index equal to
    // the count appends, and a larger one is ignored.
    path.InsertPoint(1, 2, 2, 100);
    path.InsertPoint(4, 9, 9, 100); // past the end: nothing
    path.InsertPoint(3, 4, 4, 100); // at the end
    ASSERT_EQ(path.GetPointCount(), 4);
    EXPECT_EQ(path.GetPoint(1).x, 2);
    EXPECT_EQ(path.GetPoint(3).x, 4);
    // Index 4 is one past the last point and -1 is before the first, so both calls must leave the
    // points alone. Deleting index 0 then leaves x = 2, 3, 4.
    path.ChangePoint(4, 0, 0, 0);
    path.DeletePoint(-1);
    path.DeletePoint(0);
    EXPECT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(path.GetPoint(0).x, 2);
    PathPoint none = path.GetPoint(7);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.speed, 0);

    path.Reverse();
    EXPECT_EQ(path.GetPoint(0).x, 4);
    EXPECT_EQ(path.GetPoint(2).x, 2);
    // The source is also the target, so Append must copy the three points it started with and not
    // chase its own growing list.
    path.Append(&path);
    EXPECT_EQ(path.GetPointCount(), 6);
    path.Clear();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetLength(), 0);
}

TEST(PathTest, TransformsAboutTheCentre)
{
    CPath path = MakePath(0, false, {{0, 0, 100}, {10, 0, 100}, {10, 20, 100}});
    double cx, cy;
    path.GetCentre(&cx, &cy);
    // The centre is that of the bounding box, (0 + 10) / 2 and (0 + 20) / 2; the mean of the
    // points would give x = 6.67.
    EXPECT_EQ(cx, 5);
    EXPECT_EQ(cy, 10);
    path.Mirror();
    EXPECT_FLOAT_EQ(path.GetPoint(0).x, 10);
    path.Flip();
    EXPECT_FLOAT_EQ(path.GetPoint(0).y, 20);
    // Scaling works on the offset from the centre (5, 10). Point 0 is at (10, 20) by now, so x = 5
    // + 5 * 2 = 15 and y = 10 + 10 * 0.5 = 15.
    path.Rescale(2, 0.5);
    EXPECT_FLOAT_EQ(path.GetPoint(0).x, 15);
    EXPECT_FLOAT_EQ(path.GetPoint(0).y, 15);
    CPath turn = MakePath(0, false, {{0, 0, 100}, {10, 0, 100}});
    turn.Rotate(90); // counter-clockwise on a y-down screen
    EXPECT_NEAR(turn.GetPoint(1).x, 5, 1e-5);
    EXPECT_NEAR(turn.GetPoint(1).y, -5, 1e-5);
    CPath none;
    // cx still holds 5 from above, so the 0 shows that an empty path writes its outputs too.
    none.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0);
}

struct PathTableTest : ::testing::Test
{
    void SetUp() override { Path_Init(); }
    void TearDown() override
    {
        Path_ClearAll();
        GameData_Free();
    }

    // A game image of one PATH chunk; entries are laid out after the offset list.
    static bool LoadChunk(const std::vector<std::vector<uint8_t>>& entries, uint32_t countOverride = ~0u)
    {
        // FORM and PATH headers of 8 bytes each, so the chunk body starts at 16. Both sizes stay 0
        // until the image is complete.
        std::vector<uint8_t> img = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'A', 'T', 'H', 0, 0, 0, 0};
        auto put = [&img](uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                img.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        const uint32_t chunk = 16;
        // The override changes the stored count alone; the offset list keeps its true length,
        // which makes the chunk inconsistent on purpose.
        put(countOverride != ~0u ? countOverride : static_cast<uint32_t>(entries.size()));
        // Entries begin after the count and the offset list: with two entries, at 16 + 4 + 8 = 28.
        uint32_t at = chunk + 4 + 4 * static_cast<uint32_t>(entries.size());
        for (const auto& e : entries)
        {
            // Offset 0 marks an empty slot, which takes up no bytes.
            put(e.empty() ? 0 : at);
            at += static_cast<uint32_t>(e.size());
        }
        uint32_t base = chunk + 4 + 4 * static_cast<uint32_t>(entries.size());
        for (const auto& e : entries)
        {
            std::vector<uint8_t> fixed = e;
            if (fixed.size() >= 4)
            {
                // name offsets in the fixtures are relative to the entry
                uint32_t rel;
                std::memcpy(&rel, fixed.data(), 4);
                // Entry can't know where it will land, so its name offset is made absolute here. 0
                // stays 0 because it means no name.
                if (rel != 0) rel += base;
                std::memcpy(fixed.data(), &rel, 4);
            }
            img.insert(img.end(), fixed.begin(), fixed.end());
            base += static_cast<uint32_t>(e.size());
        }
        uint32_t chunkSize = static_cast<uint32_t>(img.size()) - chunk;
        std::memcpy(&img[12], &chunkSize, 4);
        uint32_t body = static_cast<uint32_t>(img.size()) - 8;
        std::memcpy(&img[4], &body, 4);
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(img.size()));
        std::memcpy(block, img.data(), img.size());
        std::string error;
        EXPECT_TRUE(GameData_SetImage(block, static_cast<uint32_t>(img.size()), error)) << error;
        return Path_LoadChunk(chunk, chunkSize);
    }

    static std::vector<uint8_t> Entry(const char* name, int kind, int closed, int precision,
                                      std::vector<PathPoint> points, int countOverride = -1)
    {
        std::vector<uint8_t> e;
        auto put = [&e](const void* p, size_t n)
        {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            e.insert(e.end(), b, b + n);
        };
        // A negative override means the real count. Only the stored number changes, not the points
        // written.
        int count = countOverride >= 0 ? countOverride : static_cast<int>(points.size());
        // Five 4-byte fields make 20 bytes, then 12 per point: with two points the name starts at
        // 44.
        uint32_t nameAt = name ? 20 + 12 * static_cast<uint32_t>(points.size()) : 0; // null: no name
        put(&nameAt, 4);
        put(&kind, 4);
        put(&closed, 4);
        put(&precision, 4);
        put(&count, 4);
        // Copies the point's first 12 bytes as they lie in memory, which relies on PathPoint being
        // x, y and speed as adjacent 4-byte values.
        for (const PathPoint& p : points)
            put(&p, 12);
        if (name) put(name, std::strlen(name) + 1);
        return e;
    }
};

TEST_F(PathTableTest, LoadsEntriesAndEmptySlots)
{
    ASSERT_TRUE(LoadChunk({Entry("path_a", 1, 0, 12, {{0, 0, 100}, {100, 0, 100}}),
                           {},
                           Entry("path_b", 7, 1, 4, {{0, 0, 100}, {10, 0, 100}}),
                           Entry(nullptr, 0, 0, 4, {})}));
    EXPECT_EQ(Path_Count(), 4);
    EXPECT_STREQ(Path_GetName(3), "") << "a name offset of 0 is no name";
    ASSERT_TRUE(Path_Exists(0));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(0), "path_a");
    // An empty slot reports a placeholder name, while a loaded path without a name reports an
    // empty string.
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Get(0)->GetKind(), 1);
    EXPECT_EQ(Path_Get(0)->GetPrecision(), 12); // as stored
    EXPECT_FALSE(Path_Get(0)->GetClosed());
    // The stored kind 7 is not a known one and reads back as 0, straight.
    EXPECT_EQ(Path_Get(2)->GetKind(), 0);
    // The path is closed, so the way back counts: 10 + 10.
    EXPECT_FLOAT_EQ(Path_Get(2)->GetLength(), 20);
    EXPECT_EQ(Path_Find("path_b"), 2);
    EXPECT_EQ(Path_Find("PATH_B"), -1);
}

TEST_F(PathTableTest, DamagedChunksAreRefused)
{
    CConsoleCapture capture(DebugConsole);
    // A point count far beyond the bytes that follow.
    EXPECT_FALSE(LoadChunk({Entry("p", 0, 0, 4, {{0, 0, 100}}, 0x10000000)}));
    // Drops the first image before LoadChunk installs another. The next count is chosen so that
    // 0x40000000 * 4 wraps to 0 in 32 bits, which a bounds check by plain 32-bit multiplication
    // would let through.
    GameData_Free();
    // An entry count beyond the chunk.
    EXPECT_FALSE(LoadChunk({Entry("p", 0, 0, 4, {})}, 0x40000000));
}

TEST_F(PathTableTest, AddDuplicateAssignDelete)
{
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_STREQ(Path_GetName(1), "__newpath1");
    Path_Get(0)->AddPoint(0, 0, 100);
    Path_Get(0)->AddPoint(30, 40, 100);
    // Open, the length is the 30-40-50 hypotenuse; closed, it would be 100.
    Path_Get(0)->SetClosed(false);
    const int copy = Path_Duplicate(0);
    EXPECT_EQ(copy, 2);
    EXPECT_FLOAT_EQ(Path_Get(copy)->GetLength(), 50);
    EXPECT_EQ(Path_Duplicate(9), -1);

    // Deleting empties the slot without moving later paths, so the copy stays at index 2 and slot
    // 1 can be filled again by Path_Assign.
    EXPECT_TRUE(Path_Delete(1));
    EXPECT_FALSE(Path_Delete(1));
    EXPECT_EQ(Path_Find("__newpath1"), -1);
    EXPECT_TRUE(Path_Assign(1, 0)); // an empty slot gets a new path
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 50);
    // Index 5 lies beyond the three slots, so unlike an empty slot it is refused as a target. A
    // missing source is refused as well.
    EXPECT_FALSE(Path_Assign(5, 0));
    EXPECT_FALSE(Path_Assign(0, 7));
    CConsoleCapture capture(OutputConsole);
    EXPECT_FALSE(Path_Assign(0, 0));
    EXPECT_NE(capture.Text().find("ERROR: Can not assign a path to itself!"), std::string::npos);
}
} // namespace
