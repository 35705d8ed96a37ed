// The collision searches over a room of many instances: place_free for a mover
// among solid instances, and a point search through an object's instances.
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/motion/CollisionSearch.h"
#include "world/motion/Motion.h"

#include <benchmark/benchmark.h>

namespace
{
// Ignores the sprite index and fills in one fixed shape, so the room needs no sprites loaded.
bool SquareShape(int, MotionShape* out)
{
    *out = {0, 0, 15, 15, 8, 8, 16, 16, 1, false};
    return true;
}

struct CrowdedRoom
{
    explicit CrowdedRoom(int count)
    {
        Motion_SpriteShape = SquareShape;
        Object_Add();
        Object_Add();
        // Only object 0, the crowd's, is made solid; the mover is of object 1.
        Object_Lookup(0)->flags = OBJECT_SOLID;
        Room_SetLastInstanceId(100000);
        CurrentRoom = &room;
        // Rows of 40, 20 pixels apart: instance 41 stands at (20, 20), and 1,000 instances fill 25
        // rows down to y 480.
        for (int i = 0; i < count; ++i)
            room.CreateInstance(static_cast<float>(20 * (i % 40)), static_cast<float>(20 * (i / 40)), 0);
        mover = room.CreateInstance(10, 10, 1);
    }
    ~CrowdedRoom()
    {
        // This body runs before the room member is destroyed, so CurrentRoom is not left pointing
        // at a dead room.
        CurrentRoom = nullptr;
        Object_FreeAll();
    }
    CRoom room;
    CInstance* mover = nullptr;
};

void PlaceFree(benchmark::State& state)
{
    CrowdedRoom crowd(static_cast<int>(state.range(0)));
    float x = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Command_PlaceFree(crowd.mover, x, 9));
        // Sweeps the tested position across the rows, 0 to 781.5 in steps of 1.5, then starts
        // again.
        x = x > 780 ? 0 : x + 1.5f;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlaceFree)->Arg(100)->Arg(1000);

void CollisionPointByObject(benchmark::State& state)
{
    CrowdedRoom crowd(static_cast<int>(state.range(0)));
    // The crowd ends at x 780 and y 480, so the point hits nothing and no early hit cuts the
    // search short.
    for (auto _ : state)
        benchmark::DoNotOptimize(Command_CollisionPoint(crowd.mover, 5000, 5000, 0, true, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CollisionPointByObject)->Arg(1000);
} // namespace

BENCHMARK_MAIN();
