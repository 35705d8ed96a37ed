// Resource names in source text compile to the resources' indices.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ResourceNames, CompileToTheirIndices)
{
    CPackageWriter w;
    PackageObject a;
    a.name = "obj_first";
    PackageObject b;
    b.name = "obj_second";
    // The message needs all three names to compile to the right numbers. Since game_end stands
    // outside the condition, a wrong index shows up as a missing line and the game still ends.
    b.events = {
        Game_Event(0, 0,
                   "if (obj_first == 0 && obj_second == 1 && rm_only == 0) show_debug_message(\"indices\");"
                   "game_end();")};
    w.objects = {a, b};
    PackageRoom room;
    room.name = "rm_only";
    room.caption = "rm_only";
    PackageInstance in;
    // Only obj_second is placed, because its create event does the checking.
    in.object = 1;
    in.id = 100001;
    room.instances = {in};
    w.rooms = {room};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    EXPECT_TRUE(Game_LinesInOrder(r.lines, {"indices"})) << ::testing::PrintToString(r.lines);
}
