/*
 * Exercises the room and timeline tables directly, without playing a game. WriteRoom lays out a
 * room entry as bytes, Load wraps such entries in a list and passes it to Room_LoadChunk, and the
 * tests read the resulting templates or copy them into a CRoom, where the recorded instances and
 * tiles become live ones. Rooms, objects and timelines sit in global tables: the fixture adds two
 * objects before a test and clears rooms and objects after it, while the timeline test empties its
 * own table.
 */
#include "ImageBuilder.h"

#include "app/GameData.h"
#include "runtime/Code.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/TimeLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The object number refers to the two objects the fixture adds, 0 and 1; a negative one makes an
// entry that yields no instance.
struct InstanceSpec
{
    int x, y, object, id;
};

// One ROOM entry with the given instances and one stretched background.
uint32_t WriteRoom(ImageBuilder& b, const std::string& name, const std::vector<InstanceSpec>& instances,
                   bool persistent = false, float gravityX = 0, float gravityY = 10.5f)
{
    // Strings and the inner lists are written before the entry itself, because the entry holds
    // their offsets.
    uint32_t nameAt = b.Text(name);
    uint32_t caption = b.Text("Caption of " + name);
    uint32_t bg = b.Here();
    for (int32_t v : {1, 0, 7, 3, 4, 1, 1, 2, 0, 1})
        b.I32(v);
    uint32_t bgList = b.List({bg});
    uint32_t view = b.Here();
    for (int32_t v : {1, 10, 20, 300, 200, 0, 0, 640, 480, 32, 32, -1, -1, -1})
        b.I32(v);
    uint32_t viewList = b.List({view});
    std::vector<uint32_t> entries;
    for (const InstanceSpec& s : instances)
    {
        // The write returns the offset of what it wrote, so the offset of the first field serves
        // as the offset of the whole entry.
        entries.push_back(b.I32(s.x));
        b.I32(s.y);
        b.I32(s.object);
        b.I32(s.id);
        b.I32(-1); // no creation code
        b.F32(2.0f);
        b.F32(1.0f);
        // The top byte is the alpha and the rest the blend colour: 0x80 is read back as 128 / 255
        // and 0xFF0000 as the blend.
        b.U32(0x80FF0000u);
        b.F32(0.0f);
    }
    // A room without instances has offset 0 here instead of an empty list, and the loader must
    // accept that.
    uint32_t instList = entries.empty() ? 0 : b.List(entries);
    uint32_t tile = b.Here();
    for (int32_t v : {5, 6, 0, 0, 0, 16, 16, 100, 10000001})
        b.I32(v);
    b.F32(1);
    b.F32(1);
    b.U32(0xFFFFFFFFu);
    uint32_t tileList = b.List({tile});
    uint32_t entry = b.U32(nameAt);
    b.U32(caption);
    for (int32_t v : {320, 240, 60, persistent ? 1 : 0, 0x112233, 1, -1, 1})
        b.I32(v);
    b.U32(bgList);
    b.U32(viewList);
    b.U32(instList);
    b.U32(tileList);
    b.I32(0);
    for (int i = 0; i < 4; ++i)
        b.I32(0);
    b.F32(gravityX);
    b.F32(gravityY);
    b.F32(0.1f);
    return entry;
}

class RoomTest : public ::testing::Test
{
  protected:
    // These become objects 0 and 1, which the instance entries name.
    void SetUp() override
    {
        Object_Add();
        Object_Add();
    }
    // Both tables outlive a test, and rooms or objects left in them would shift the indices the
    // next test expects.
    void TearDown() override
    {
        Room_ClearTemplates();
        Object_FreeAll();
    }

    // The chunk runs from the list to the end of what has been written, so the entries have to be
    // written before this call. They lie in front of the chunk and are reached by their offsets
    // within the image.
    bool Load(ImageBuilder& b, const std::vector<uint32_t>& entries)
    {
        uint32_t chunk = b.List(entries);
        CImageView img = b.Image(true, 10);
        return Room_LoadChunk(b.At(chunk), b.Here() - chunk, img);
    }
};
} // namespace

TEST_F(RoomTest, LoadsTheEntryAndMakesInstancesOnCopy)
{
    ImageBuilder b;
    uint32_t r0 = WriteRoom(b, "rm_first", {{10, 20, 0, 100010}, {5, 5, -1, 100011}, {1, 2, 1, 100012}});
    // An offset of 0 stands for an empty slot: it counts towards Room_Count and keeps its index,
    // but no room exists there.
    ASSERT_TRUE(Load(b, {r0, 0}));
    ASSERT_EQ(Room_Count(), 2);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    CRoom* t = Room_GetTemplate(0);
    EXPECT_STREQ(t->caption, "Caption of rm_first");
    EXPECT_EQ(t->width, 320);
    EXPECT_EQ(t->speed, 60);
    EXPECT_EQ(t->colour, 0x112233u);
    EXPECT_TRUE(t->viewsEnabled);
    EXPECT_TRUE(t->clearWindow) << "bit 2 clear means the window is cleared";
    EXPECT_EQ(t->gravityY, 10);
    EXPECT_EQ(t->backgrounds[0].index, 7);
    EXPECT_FLOAT_EQ(t->backgrounds[0].xscale, 1) << "the stretched background does not exist";
    EXPECT_FLOAT_EQ(t->views[0].wview, 300);
    EXPECT_EQ(t->views[0].hborder, 32);
    EXPECT_EQ(t->tileCount, 1);
    EXPECT_EQ(t->active.count, 0) << "a template holds no live instances";

    CRoom runtime;
    runtime.CopyFrom(t, true);
    // The entry with a negative object makes no instance and no creation id.
    EXPECT_EQ(runtime.creationIds, (std::vector<int>{100010, 100012}));
    CInstance* first = Instance_Lookup(100010);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->i_imagescalex, 2);
    EXPECT_FLOAT_EQ(first->i_imagealpha, 128 / 255.0f);
    EXPECT_EQ(first->i_imageblend, 0xFF0000);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    ASSERT_EQ(runtime.tiles.size(), 1u);
    EXPECT_FLOAT_EQ(runtime.tiles[0].depth, 100);

    // A copy without instance creation (room_duplicate) has only the record.
    CRoom dup;
    // The flag is set before the copy. The instance added to the duplicate below must not show up
    // among the template's three entries, which a shared record would allow.
    dup.ownsRecord = true;
    dup.CopyFrom(t, false);
    EXPECT_EQ(dup.active.count, 0);
    EXPECT_TRUE(dup.tiles.empty());
    EXPECT_EQ(dup.tileCount, 1);
    dup.AddRecordInstance(1, 1, 0);
    EXPECT_EQ(t->record->instances.size(), 3u) << "the duplicate's record is its own";
}

TEST_F(RoomTest, MalformedEntriesAreRefused)
{
    ImageBuilder b;
    // Four bytes are far fewer than a room entry needs, so reading on would leave the image.
    uint32_t truncated = b.Here();
    b.I32(0);
    EXPECT_FALSE(Load(b, {truncated}));
    EXPECT_EQ(Room_Count(), 0);
    ImageBuilder c;
    // The offset points way beyond the end of the image and must be refused before anything is
    // read from it.
    EXPECT_FALSE(Load(c, {0x7ffffff0u}));
}

TEST_F(RoomTest, GravityOfAnyFloatLoadsAsAnInteger)
{
    // Truncated toward zero; NaN and values no 32-bit integer holds give its minimum.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 2147483520 is the largest float below 2^31 and converts exactly, while 2147483648 is already
    // one too many for a 32-bit integer. -2147483648 does fit and happens to be the minimum
    // itself.
    const struct
    {
        float x, y;
        int gx, gy;
    } cases[] = {{-2.9f, 2.9f, -2, 2},
                 {nan, -nan, INT32_MIN, INT32_MIN},
                 {inf, -inf, INT32_MIN, INT32_MIN},
                 {2147483648.0f, -2147483648.0f, INT32_MIN, INT32_MIN},
                 {2147483520.0f, -3e38f, 2147483520, INT32_MIN}};
    for (const auto& c : cases)
    {
        ImageBuilder b;
        ASSERT_TRUE(Load(b, {WriteRoom(b, "rm_g", {}, false, c.x, c.y)})) << c.x;
        EXPECT_EQ(Room_GetTemplate(0)->gravityX, c.gx) << c.x;
        EXPECT_EQ(Room_GetTemplate(0)->gravityY, c.gy) << c.y;
        // Without this the next load would start with a table that still holds this case's room.
        Room_ClearTemplates();
    }
}

TEST_F(RoomTest, OrderNamesAndRunTimeRooms)
{
    ImageBuilder b;
    std::vector<uint32_t> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(WriteRoom(b, "rm" + std::to_string(i), {}));
    ASSERT_TRUE(Load(b, entries));
    // The playing order is separate from the indices: rooms 1 and 2 exist but are not in it, and
    // room 0 comes between 3 and 4.
    RoomOrder = {3, 0, 4};
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 4);
    EXPECT_EQ(Room_Previous(0), 3);
    EXPECT_EQ(Room_Next(0), 4);
    EXPECT_EQ(Room_Next(4), -1);
    EXPECT_EQ(Room_Previous(3), -1);
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Next(5), -1) << "an added room is not in the order";
    EXPECT_EQ(Room_Find("rm2"), 2);
    EXPECT_EQ(Room_Find("RM2"), -1);
    EXPECT_EQ(Room_Find(""), -1);
    EXPECT_EQ(Room_Duplicate(9), -1);
    // The failed duplicate just before took no slot, so this one follows the added room 5
    // directly.
    EXPECT_EQ(Room_Duplicate(2), 6);
    EXPECT_EQ(Room_GetTemplate(6)->width, 320);
    EXPECT_TRUE(Room_Assign(5, 2));
    EXPECT_FALSE(Room_Assign(5, 99));
    EXPECT_EQ(Room_GetTemplate(5)->width, 320);
}

TEST_F(RoomTest, AssignLeavesTheReplacedCreationCodeToItsCopies)
{
    ImageBuilder b;
    ASSERT_TRUE(Load(b, {WriteRoom(b, "rm_coded", {})}));
    auto* code = new CCode(static_cast<const char*>(nullptr), false);
    // The native function only marks the code, so that the end of the test can see whether the
    // object is still intact.
    code->m_native = [](CInstance*, CInstance*) {};
    Room_GetTemplate(0)->creationCode = code;
    // Template 0 now owns the code, while the duplicate and the runtime copy made next share the
    // same pointer.
    Room_GetTemplate(0)->ownsCreationCode = true;
    const int dup = Room_Duplicate(0);
    CRoom runtime;
    runtime.CopyFrom(Room_GetTemplate(0), true);
    // Template 0 replaced by a copy of itself, then by an empty room: the
    // copies made before still have their code to run.
    ASSERT_TRUE(Room_Assign(0, 0));
    // Assigning a room to itself must not drop the code on the way, so the pointer has to be the
    // same one afterwards.
    EXPECT_EQ(Room_GetTemplate(0)->creationCode, code);
    ASSERT_TRUE(Room_Assign(0, Room_Add()));
    EXPECT_EQ(Room_GetTemplate(0)->creationCode, nullptr);
    for (const CRoom* copy :
         {static_cast<const CRoom*>(&runtime), static_cast<const CRoom*>(Room_GetTemplate(dup))})
    {
        ASSERT_EQ(copy->creationCode, code);
        // Equal pointers alone would not show that the code still exists, so this reads through
        // them as well.
        EXPECT_NE(copy->creationCode->m_native, nullptr);
    }
}

TEST_F(RoomTest, AddedRecordInstancesCarryNoCreationCode)
{
    CRoom room;
    // Added instances and tiles go into the record, so the room needs one before the calls that
    // follow.
    room.MakeEmptyRecord();
    room.AddRecordInstance(3.7f, -4.2f, 0);
    ASSERT_EQ(room.record->instances.size(), 1u);
    const RoomInstanceEntry& e = room.record->instances[0];
    // The fraction is cut toward zero: 3.7 gives 3 and -4.2 gives -4, not -5.
    EXPECT_EQ(e.x, 3);
    EXPECT_EQ(e.y, -4);
    EXPECT_FALSE(e.hasCode);
    // Positions no integer holds (a script's reals) give the integer minimum.
    const float huge = 1e20f, nan = std::numeric_limits<float>::quiet_NaN();
    // Object -1 keeps this entry from making an instance, which is why the copy below has one live
    // instance and not two.
    room.AddRecordInstance(huge, nan, -1);
    room.AddRecordTile(0, 0, 0, 8, 8, -huge, nan, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(room.record->instances[1].x, INT32_MIN);
    EXPECT_EQ(room.record->instances[1].y, INT32_MIN);
    EXPECT_EQ(room.record->tiles[0].x, INT32_MIN);
    EXPECT_EQ(room.record->tiles[0].y, INT32_MIN);
    CRoom runtime;
    runtime.CopyFrom(&room, true);
    ASSERT_EQ(runtime.active.count, 1);
    EXPECT_EQ(runtime.active.first->i_creationcode, nullptr);
}

TEST_F(RoomTest, TileOperations)
{
    CRoom room;
    // One number gives both width and height, so the tiles are squares whose centres are easy to
    // work out.
    auto tile = [](float x, float y, float depth, int w)
    { return RoomTile{x, y, 0, 0, 0, w, w, depth, 0, 1, 1, 0xFFFFFF, 1, true}; };
    room.AddTile(tile(0, 0, 10, 100));
    room.AddTile(tile(40, 40, 10, 10));
    room.AddTile(tile(0, 0, 5, 100));
    room.AddTile(tile(0, 0, 20, 100));
    // Nearest centre among tiles of that depth containing the point.
    EXPECT_EQ(room.FindTileAt(10, 45, 45), 1);
    EXPECT_EQ(room.FindTileAt(10, 100, 50), -1) << "the right edge is outside";
    // Sorting moves tiles to other indices, so the depth-5 tile is remembered by its id and looked
    // up again afterwards, when it has gone from index 2 to 3.
    int id = room.tiles[2].id;
    room.SortTiles();
    std::vector<float> depths;
    for (const RoomTile& t : room.tiles)
        depths.push_back(t.depth);
    // The greatest depth comes first.
    EXPECT_EQ(depths, (std::vector<float>{20, 10, 10, 5}));
    EXPECT_EQ(room.FindTile(id), 3);
    room.DeleteTileLayerAt(10, 45, 45);
    EXPECT_EQ(room.tiles.size(), 2u) << "both depth-10 tiles contain the point";
    room.DeleteTile(7);
    room.DeleteTileLayer(5);
    room.DeleteTileLayer(20);
    EXPECT_TRUE(room.tiles.empty());
}

TEST(TimeLineTable, AddDeleteAndMomentEdits)
{
    // This test has no fixture, so it empties the global table itself; the indices below count
    // from 0.
    TimeLine_Clear();
    for (int i = 0; i < 3; ++i)
        TimeLine_Add();
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    // Deleting removes the slot: later timelines move down one index, the count shrinks.
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_EQ(TimeLine_Count(), 3);
    // A name keeps the number the timeline was created with, even after the timeline has moved to
    // a lower index.
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline3");
    EXPECT_EQ(TimeLine_Find("__newtimeline3"), 2);
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
    EXPECT_FALSE(TimeLine_Exists(3));
    EXPECT_FALSE(TimeLine_Delete(3));
    EXPECT_FALSE(TimeLine_Delete(-1));
    EXPECT_TRUE(TimeLine_Delete(2)); // the last one
    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
    EXPECT_EQ(TimeLine_Add(), 2);

    CTimeLine* t = TimeLine_Get(0);
    // The moments are added out of order but kept sorted by time. The times end up as 0, 2 and 5,
    // since the second add at 5 changes nothing.
    t->AddMomentScript(5, 1);
    t->AddMomentScript(0, 2);
    t->AddMomentScript(5, 9);
    t->AddMomentScript(2, 3);
    ASSERT_EQ(t->GetMomentCount(), 3);
    EXPECT_EQ(t->GetMomentTime(1), 2);
    EXPECT_EQ(t->GetMoment(2)->script, 1) << "an existing time is not replaced";
    // An index past the end reads as time 0, the same as a real moment at 0, so callers can't tell
    // the two apart by this value.
    EXPECT_EQ(t->GetMomentTime(7), 0);
    // The searches return an index, not a time: from 3 on, the first moment is the one at 5, index
    // 2. When nothing follows, the result is the count, 3; when nothing precedes, it is -1.
    EXPECT_EQ(t->FirstMomentAtOrAfter(3), 2);
    EXPECT_EQ(t->FirstMomentAtOrAfter(6), 3);
    EXPECT_EQ(t->LastMomentAtOrBefore(-1), -1);
    EXPECT_EQ(t->LastMomentAtOrBefore(4.5), 1);
    // No moment stands at time 4, so the script goes to the last one before it, at time 2, and no
    // new moment is made.
    t->SetMomentScript(4, 8);
    EXPECT_EQ(t->GetMoment(1)->script, 8);
    // Deleting does not fall back on a neighbour the way the setter does, so the count stays 3.
    t->DeleteMoment(3);
    EXPECT_EQ(t->GetMomentCount(), 3);
    t->DeleteMoment(2);
    EXPECT_EQ(t->GetMomentCount(), 2);
    TimeLine_FreeAll();
}
