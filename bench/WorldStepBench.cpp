// The world's instance loops: one Step stage over many instances whose object
// inherits a handler, and a whole world step, with native handlers so only the
// dispatch itself is measured.

#include "runtime/Code.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/StepStages.h"

#include <benchmark/benchmark.h>

namespace
{
int Counter = 0;
void Count(CInstance*, CInstance*)
{
    ++Counter;
}

// Puts a native handler straight into the object's event slot, so the object must already exist,
// and Object_BuildEventLists must run after the last of these calls.
void Handle(int object, int type, int subtype)
{
    auto* e = new CEvent();
    e->source = "";
    e->fromByteCode = true;
    e->code = new CCode(static_cast<const char*>(nullptr), false);
    e->code->m_native = Count;
    Object_Lookup(object)->EventSlot(type, subtype) = e;
}

// Object 0 holds both Step handlers and object 1 has only its parent's. Instances alternate
// between them, so of 1000 instances 500 reach the handler by inheritance.
struct World
{
    explicit World(int instances)
    {
        Object_Add();
        Object_Add();
        Object_SetParent(1, 0);
        Handle(0, EVENT_STEP, 0);
        Handle(0, EVENT_STEP, 2);
        Object_BuildEventLists();
        Room_SetLastInstanceId(100000);
        room = new CRoom();
        CurrentRoom = room;
        for (int i = 0; i < instances; ++i)
            room->CreateInstance(static_cast<float>(i), 0, i % 2);
    }
    ~World()
    {
        // The global is cleared first so that it does not point at a deleted room, and the room
        // goes before the objects its instances were made from.
        CurrentRoom = nullptr;
        delete room;
        Object_FreeEventLists();
        Object_FreeAll();
    }
    CRoom* room;
};

void StepStage(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        Run_StepEvents(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StepStage)->Arg(1000)->Arg(10000);

// Items are instances per world step, not handler calls, although each instance has handlers for
// two Step subtypes.
void WholeStep(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        Run_WorldStep();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(WholeStep)->Arg(1000)->Arg(10000);
} // namespace

BENCHMARK_MAIN();
