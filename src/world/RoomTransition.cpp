#include "world/RoomTransition.h"

#include "assets/particles/Effect.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "runtime/CodeExecute.h"
#include "runtime/Value.h"
#include "services/ext/Extension.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/StepStages.h"
#include "world/debugger/DebugLink.h"

std::vector<CRoom*> RuntimeRooms;
CRoom* CurrentRoom = nullptr;
int CurrentRoomIndex = 0;
std::vector<CInstance*> CarriedInstances;

namespace
{
void RunCodeOnTemporary(CCode* code)
{
    CInstance temp(0, 0, 0, 0, false);
    VMValue result{};
    Code_ExecuteAndReport(&temp, &temp, code, &result);
    VMValue_Free(&result);
}

void RemoveMarked()
{
    if (CurrentRoom) CurrentRoom->RemoveMarkedInstances();
}

// An extension's init or final function that names a script runs that script, on a fresh
// instance as self and other.
int RunExtensionScript(const char* name)
{
    const int script = Script_Find(name);
    if (script < 0) return -1;
    CInstance temp(0, 0, 0, 0, false);
    VMValue result{};
    const bool ok = Script_Execute(script, &temp, &temp, 0, &result, nullptr);
    VMValue_Free(&result);
    return ok ? 1 : 0;
}

void FreeCarried()
{
    for (CInstance* c : CarriedInstances)
        delete c;
    CarriedInstances.clear();
}
} // namespace

void StartGame()
{
    DebugConsole->Output("StartGame()\n");
    Object_BuildEventLists();
    Score = 0;
    Lives = -1;
    CursorSprite = -1;
    StepCounter = 0;
    TransitionKind = 0;
    Library_RunInitCode();
    if (!Extension_RunInitFunctions(RunExtensionScript)) return;
    Room_DestroyRuntimeRooms();
    // A slot for every room from the start, so that a game saved before every room was visited
    // writes them all.
    RuntimeRooms.assign(static_cast<size_t>(Room_Count()), nullptr);
    CarriedInstances.reserve(10);
    int first = Room_First();
    // A game waiting for its debugger enters the first room once the debugger resumes it.
    if (first >= 0 && !Debug_WaitingForDebugger()) Run_StartRoom(first, true);
    DebugConsole->Output("StartGame() - DONE\n");
    MemoryManager::DumpUsage();
}

void Run_StartRoom(int n, bool gameStart)
{
    NewRoomCode = -1;
    if (gameStart) IO_Clear();
    Effect_Clear();
    if (n < 0) return;
    if (RuntimeRooms.size() < static_cast<size_t>(n) + 1)
        RuntimeRooms.resize(static_cast<size_t>(n) + 1, nullptr);
    CurrentRoomIndex = n;
    CRoom*& slot = RuntimeRooms[static_cast<size_t>(n)];
    const bool firstVisit = slot == nullptr;
    if (firstVisit)
    {
        slot = new CRoom();
        slot->CopyFrom(Room_GetTemplate(n), true);
    }
    else
    {
        for (CInstance* inst = slot->active.first; inst; inst = inst->i_next)
        {
            if (inst->i_object) inst->i_object->AddInstance(inst);
            InstanceIdHash_Add(inst);
        }
        for (CInstance* inst = slot->deactivated.first; inst; inst = inst->i_next)
            InstanceIdHash_Add(inst);
    }
    CurrentRoom = slot;

    for (CInstance* c : CarriedInstances)
    {
        CInstance* target = nullptr;
        for (CInstance* inst = CurrentRoom->active.first; inst; inst = inst->i_next)
            if (inst->i_id == c->i_id)
            {
                target = inst;
                break;
            }
        if (target)
        {
            // The room's instance keeps its place in the list: events run in
            // the room's order, whatever depth the carried state brings.
            target->CopyFrom(c, true);
            target->RecreatePhysicsBody(CurrentRoom);
        }
        else
        {
            target = new CInstance(c->i_x, c->i_y, c->i_id, c->i_objindex, false);
            // The carried instance joins its object's lists here, so it gets its events.
            target->CopyFrom(c, true);
            target->RecreatePhysicsBody(CurrentRoom);
            CurrentRoom->AddInstance(target);
        }
        target->i_carriedover = true;
        delete c;
    }
    CarriedInstances.clear();

    if (firstVisit)
    {
        std::vector<int> ids;
        ids.swap(CurrentRoom->creationIds);
        for (int id : ids)
        {
            CInstance* inst = Instance_Lookup(id);
            if (!inst) continue;
            if (inst->i_carriedover)
            {
                inst->i_carriedover = false;
                continue;
            }
            if (inst->i_marked) continue;
            PerformEventObject(inst, inst, inst->i_objindex, EVENT_CREATE, 0);
            if (inst->i_creationcode)
            {
                VMValue result{};
                Code_ExecuteAndReport(inst, inst, inst->i_creationcode, &result);
                VMValue_Free(&result);
            }
            inst->i_createdone = true;
        }
    }
    RemoveMarked();
    if (gameStart)
    {
        PerformEventAll(EVENT_OTHER, EV_GAME_START);
        RemoveMarked();
    }
    if (firstVisit && CurrentRoom->creationCode) RunCodeOnTemporary(CurrentRoom->creationCode);
    PerformEventAll(EVENT_OTHER, EV_ROOM_START);
    RemoveMarked();
}

void Run_EndRoom(bool gameEnd)
{
    if (!CurrentRoom) return;
    RemoveMarked();
    const int keptCode = NewRoomCode;
    NewRoomCode = -1;
    PerformEventAll(EVENT_OTHER, EV_ROOM_END);
    RemoveMarked();
    if (gameEnd)
    {
        PerformEventAll(EVENT_OTHER, EV_GAME_END);
        RemoveMarked();
    }
    // Changes the end events queued belong to this room: apply them before it
    // is left, so no pending list points into a room that is not current.
    World_ApplyPending();
    NewRoomCode = keptCode;
    // Virtual keys belong to the room that made them.
    VirtualKey_ClearAll();

    FreeCarried();
    CarriedInstances.reserve(10);
    for (CInstance* inst = CurrentRoom->active.first; inst; inst = inst->i_next)
    {
        if (inst->i_marked || inst->i_deactivated || !inst->i_persistent) continue;
        auto* copy = new CInstance(inst->i_x, inst->i_y, inst->i_id, inst->i_objindex, false);
        copy->CopyFrom(inst, false);
        CarriedInstances.push_back(copy);
        inst->Mark();
    }
    RemoveMarked();

    if (CurrentRoom->persistent)
    {
        for (CInstance* inst = CurrentRoom->active.first; inst; inst = inst->i_next)
        {
            if (inst->i_marked || inst->i_deactivated || inst->i_persistent) continue;
            if (inst->i_object) inst->i_object->RemoveInstance(inst);
            InstanceIdHash_Remove(inst);
        }
        // Deactivated instances stay in the room too; while it is not current no
        // id lookup may reach them.
        for (CInstance* inst = CurrentRoom->deactivated.first; inst; inst = inst->i_next)
            InstanceIdHash_Remove(inst);
    }
    else
    {
        for (CRoom*& r : RuntimeRooms)
            if (r == CurrentRoom) r = nullptr;
        delete CurrentRoom;
    }
    DepthChangedList.Clear();
    ObjectChangedList.Clear();
    ActivationChangedList.Clear();
    CurrentRoom = nullptr;
}

void Run_GotoRoom(int n)
{
    Run_EndRoom(false);
    Run_StartRoom(n, false);
}

void EndGame()
{
    Run_EndRoom(true);
    Room_DestroyRuntimeRooms();
    Extension_RunFinalFunctions(RunExtensionScript);
}

void Room_DestroyRuntimeRooms()
{
    for (CRoom* r : RuntimeRooms)
        delete r;
    RuntimeRooms.clear();
    CurrentRoom = nullptr;
    FreeCarried();
}
