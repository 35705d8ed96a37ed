// What the script runtime needs of the game world (instances, objects, rooms, scripts,
// events, options, the window and the debugger link). The world installs its own host
// at start-up; until then the runtime runs against the empty host below, which has no
// instances, no scripts and no window. Main thread only.
#pragma once

#include <cstddef>

class CInstance;
class CVariableList;
class CCode;
struct VMValue;

// Called per visited instance; returning false stops the walk.
using InstanceVisitor = bool (*)(CInstance* instance, void* context);

class CRuntimeHost
{
  public:
    virtual ~CRuntimeHost() = default;

    // Instances. A null instance is never passed.
    virtual CInstance* FindInstance(int id);                     // the instance-id hash
    virtual int InstanceId(const CInstance* instance);           // i_id
    virtual int InstanceObjectIndex(const CInstance* instance);  // i_objindex
    virtual bool InstanceMarked(const CInstance* instance);      // destroyed, awaiting removal
    virtual bool InstanceDeactivated(const CInstance* instance); // in the deactivated list
    virtual CVariableList* InstanceVariables(CInstance* instance);

    // Walks, in list order: the current room's active instances; the instances of an
    // object and its descendants (false when there is no such object); the pending
    // lists of instances whose object or activation changed this step.
    virtual void VisitRoomInstances(InstanceVisitor visit, void* context);
    virtual bool VisitObjectInstances(int objectIndex, InstanceVisitor visit, void* context);
    virtual void VisitObjectChanged(InstanceVisitor visit, void* context);
    virtual void VisitActivationChanged(InstanceVisitor visit, void* context);

    // Scripts and extension functions, by their index without the 100000 / 500000 base.
    virtual CCode* ScriptCode(int scriptIndex, const char** name);
    virtual bool CallExtension(int id, int argc, VMValue* args, VMValue* result);

    // The event being run, for error headlines.
    virtual void EventContext(int* type, int* number, int* objectIndex, int* action);
    // Long event name ("Create Event", ...) into buffer.
    virtual void EventName(int type, int number, char* buffer, size_t size);
    virtual const char* ObjectName(int objectIndex);
    virtual const char* TimelineName(int timelineIndex);
    // The shader being compiled when the event type is -1, and whether it is the vertex stage.
    virtual const char* ShaderName(bool* vertexStage);

    // Options of the game data.
    virtual bool VariableErrors(); // reading a never-set variable is an error
    virtual bool AllErrorsFatal(); // every error ends the game

    // The window and the game's run state.
    virtual void ExitFullscreen();
    virtual void ClearInput();      // so the click that closed a dialog does not reach the game
    virtual void ProcessMessages(); // keeps the window alive in long loops
    virtual void StopGame();        // pending room change -400 and a quit message

    // The remote debugger link.
    virtual bool DebuggerConnected();
    virtual bool DebuggerRunning();
    virtual void DebuggerTick();
    virtual void DebuggerBreakLoop();
    virtual void DebuggerSetErrorText(const char* text); // null withdraws it
    virtual const char* DebuggerString(int index);       // temporary strings of its evaluations
};

// The installed host; never null. Inline, as every variable access of the VM asks for it.
extern CRuntimeHost* RuntimeHost_Installed;
inline CRuntimeHost* RuntimeHost()
{
    return RuntimeHost_Installed;
}
// Installs a host (null restores the empty one); returns the previous one.
CRuntimeHost* RuntimeHost_Install(CRuntimeHost* host);
