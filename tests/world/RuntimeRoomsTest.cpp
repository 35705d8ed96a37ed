#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"

#include <gtest/gtest.h>

// The table with a gap, a room left persistent (its instances out of the id table and the
// object's lists, as leaving it does), the current room, and a carried instance: all of it
// goes, and nothing that outlives it still points into it. The leak check of the test process
// finds whatever is not freed.
TEST(RuntimeRooms, DestroyTakesEveryRoomTheCurrentOneAndTheCarriedInstances)
{
    Object_Add();
    Room_SetLastInstanceId(100000);
    auto* kept = new CRoom();
    CInstance* left = kept->CreateInstance(1, 2, 0);
    const int leftId = left->i_id;
    Object_Lookup(0)->RemoveInstance(left);
    InstanceIdHash_Remove(left);
    auto* current = new CRoom();
    const int currentId = current->CreateInstance(3, 4, 0)->i_id;
    RuntimeRooms = {kept, nullptr, current};
    CurrentRoom = current;
    CarriedInstances.push_back(new CInstance(5, 6, 100100, 0, false));
    ASSERT_EQ(Object_Lookup(0)->instances.count, 1);

    Room_DestroyRuntimeRooms();

    EXPECT_TRUE(RuntimeRooms.empty());
    EXPECT_EQ(CurrentRoom, nullptr);
    EXPECT_TRUE(CarriedInstances.empty());
    EXPECT_EQ(Instance_Lookup(leftId), nullptr);
    EXPECT_EQ(Instance_Lookup(currentId), nullptr);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
    // A second call finds nothing left to free.
    Room_DestroyRuntimeRooms();
    EXPECT_TRUE(RuntimeRooms.empty());
    Object_FreeAll();
}
