/*
 * Answers the script runtime's questions about the world and frees the world's tables at the end.
 * World_Install hands one stateless host object to the runtime and sets the function pointers and
 * name finders that the lower layers call back through, so those layers need not include the
 * world's headers. From then on control comes in from the runtime: each call is passed on to the
 * instance, object, script or debugger code, or reads a world global at that moment.
 * World_ResetTables runs before a load, and World_Shutdown once the game has ended.
 */
#include "app/WorldHost.h"

#include "app/Options.h"
#include "assets/Background.h"
#include "assets/FontTable.h"
#include "assets/Sprite.h"
#include "assets/particles/Effect.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeHost.h"
#include "services/ext/Extension.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/Script.h"
#include "world/SkeletonHooks.h"
#include "world/TimeLine.h"
#include "world/WorldRunState.h"
#include "world/WorldPhysics.h"
#include "world/debugger/DebugEvaluate.h"
#include "world/debugger/DebugLink.h"
#include "world/motion/Path.h"

#include <cstdio>
#include <cstring>

namespace
{
// Keeps no fields, so nothing here can go stale when a room or table changes. The id getters read
// straight through the pointer and need a live instance, whereas FindInstance takes an id and
// looks it up.
class CWorldHost : public CRuntimeHost
{
  public:
    CInstance* FindInstance(int id) override { return Instance_Lookup(id); }
    int InstanceId(const CInstance* i) override { return i->i_id; }
    int InstanceObjectIndex(const CInstance* i) override { return i->i_objindex; }
    bool InstanceMarked(const CInstance* i) override { return i->i_marked; }
    bool InstanceDeactivated(const CInstance* i) override { return i->i_deactivated; }
    CVariableList* InstanceVariables(CInstance* i) override { return i->i_variables; }

    // Walks the current room's active list until the visitor answers false. Without a current room
    // nothing is visited, and the caller is not told which of the two happened.
    void VisitRoomInstances(InstanceVisitor visit, void* context) override
    {
        if (!CurrentRoom) return;
        for (CInstance* i = CurrentRoom->active.first; i;)
        {
            // The successor is taken before the visit, because the visitor may unlink or free the
            // instance it is given. The saved successor itself must stay valid until its turn.
            CInstance* next = i->i_next;
            if (!visit(i, context)) return;
            i = next;
        }
    }
    // The answer tells whether the object exists, not whether the walk was completed: a visitor
    // that stops early still gives true, as does an object without instances.
    bool VisitObjectInstances(int objectIndex, InstanceVisitor visit, void* context) override
    {
        CObject* o = Object_Lookup(objectIndex);
        if (!o) return false;
        for (ObjectInstanceNode* n = o->instancesAll.head; n;)
        {
            ObjectInstanceNode* next = n->next;
            if (!visit(n->instance, context)) break;
            n = next;
        }
        return true;
    }
    void VisitObjectChanged(InstanceVisitor visit, void* context) override
    {
        // Count() is read again on each turn, so entries appended by a visitor are visited in the
        // same pass.
        for (int i = 0; i < ObjectChangedList.Count(); ++i)
            if (!visit(ObjectChangedList[i], context)) return;
    }
    void VisitActivationChanged(InstanceVisitor visit, void* context) override
    {
        for (int i = 0; i < ActivationChangedList.Count(); ++i)
            if (!visit(ActivationChangedList[i], context)) return;
    }

    // An unknown index gives null for both the code and the name. The name is optional: pass null
    // when only the code is wanted.
    CCode* ScriptCode(int scriptIndex, const char** name) override
    {
        CScript* s = Script_Get(scriptIndex);
        if (name) *name = s ? Script_GetName(scriptIndex) : nullptr;
        return s ? s->GetCode() : nullptr;
    }
    bool CallExtension(int id, int argc, VMValue* args, VMValue* result) override
    {
        // While the debugger evaluates an expression, extension calls are refused. The result is
        // left unwritten, so the caller must look at the returned false first.
        if (Debug_Evaluating())
        {
            Debug_RefuseCall("an extension function");
            return false;
        }
        return Extension_CallById(id, argc, args, result);
    }

    bool DebuggerConnected() override { return Debug_IsConnected(); }
    bool DebuggerRunning() override { return Debug_ServerRunning(); }
    void DebuggerTick() override { Debug_Tick(); }
    void DebuggerBreakLoop() override { Debug_BreakLoop(); }
    void DebuggerSetErrorText(const char* text) override { Debug_SetErrorText(text); }
    const char* DebuggerString(int index) override { return Debug_EvaluationString(index); }

    void EventContext(int* type, int* number, int* objectIndex, int* action) override
    {
        *type = CurrentEventType;
        *number = CurrentEventNumber;
        *objectIndex = CurrentEventObject;
        *action = CurrentEventAction;
    }
    void EventName(int type, int number, char* buffer, size_t size) override
    {
        // The name goes through "%s", so a percent sign in it is not read as a format. A name
        // longer than the buffer is cut and still terminated.
        std::snprintf(buffer, size, "%s", GetEventName(type, number));
    }
    const char* ObjectName(int objectIndex) override { return Object_GetName(objectIndex); }
    const char* TimelineName(int timelineIndex) override { return TimeLine_GetName(timelineIndex); }

    bool VariableErrors() override { return Option_VariableErrors; }
    // The "::" is needed: without it the name would mean this member function and not the global
    // flag.
    bool AllErrorsFatal() override { return ::AllErrorsFatal; }
    void ClearInput() override { IO_Clear(); }
    // The quit message ends the process loop's pass as closing the window would,
    // also where no frame runs to read the room code.
    void StopGame() override
    {
        NewRoomCode = -400;
        HostWindow_PostQuit();
    }
};

CWorldHost Host;
} // namespace

void World_ResetTables()
{
    Script_Clear();
    TimeLine_Clear();
    Object_Init();
    Room_ClearTemplates();
}

// What the effects need of the current room and the frame rate.
static EffectRoom EffectRoomNow()
{
    EffectRoom r;
    // Without a current room only the frame rate is filled in, and the other fields keep what
    // EffectRoom's construction gave them.
    if (CurrentRoom != nullptr)
    {
        r.width = CurrentRoom->width;
        r.height = CurrentRoom->height;
        r.speed = CurrentRoom->speed;
    }
    r.fps = Fps;
    return r;
}

void World_Shutdown()
{
    // No events run here: the game has ended before shutdown.
    Room_DestroyRuntimeRooms();
    InstanceIdHash_DestroyAll();
    Room_ClearTemplates();
    Object_FreeEventLists();
    Object_FreeAll();
    Script_FreeAll();
    Library_FreeInitCode();
    TimeLine_FreeAll();
}

void World_Install()
{
    // The runtime receives the address of a file-level object, which lives as long as the program,
    // so there is nothing to uninstall.
    RuntimeHost_Install(&Host);
    WorldPhysics_Install();
    WorldSkeleton_Install();
    Code_ScriptFind = Script_Find;
    Code_ExtensionFind = Extension_Find;
    Code_ExtensionArgCount = Extension_GetArgCount;
    // Resource names compile to their indices.
    Constants_SetResourceFinder(CONSTANT_RESOURCE_OBJECT, Object_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_SPRITE, Sprite_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_BACKGROUND, Background_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_FONT, Font_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_PATH, Path_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_TIMELINE, TimeLine_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_SCRIPT, Script_Find);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_ROOM, Room_Find);
    // The function is installed, not its result, so each query sees the room and frame rate of
    // that moment.
    Effect_RoomQuery = EffectRoomNow;
}
