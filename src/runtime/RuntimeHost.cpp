/*
 * Gives neutral answers to what the script runtime asks of the game world, and keeps the pointer
 * to the host in use. A world derives from the class, overrides what it can answer and installs
 * its object; whatever it does not override falls back to the bodies here. Calls reach the host
 * through one shared pointer, which starts at the empty host and returns to it when null is
 * installed.
 */
#include "runtime/RuntimeHost.h"

#include <cstdio>

CInstance* CRuntimeHost::FindInstance(int)
{
    return nullptr;
}
int CRuntimeHost::InstanceId(const CInstance*)
{
    return 0;
}
int CRuntimeHost::InstanceObjectIndex(const CInstance*)
{
    return -1;
}
bool CRuntimeHost::InstanceMarked(const CInstance*)
{
    return false;
}
bool CRuntimeHost::InstanceDeactivated(const CInstance*)
{
    return false;
}
CVariableList* CRuntimeHost::InstanceVariables(CInstance*)
{
    return nullptr;
}
void CRuntimeHost::VisitRoomInstances(InstanceVisitor, void*) {}
bool CRuntimeHost::VisitObjectInstances(int, InstanceVisitor, void*)
{
    // False means there is no such object, so Selector_WithTargets skips the pending lists as
    // well.
    return false;
}
void CRuntimeHost::VisitObjectChanged(InstanceVisitor, void*) {}
void CRuntimeHost::VisitActivationChanged(InstanceVisitor, void*) {}
CCode* CRuntimeHost::ScriptCode(int, const char** name)
{
    if (name) *name = nullptr;
    return nullptr;
}
bool CRuntimeHost::CallExtension(int, int, VMValue*, VMValue*)
{
    return false;
}
void CRuntimeHost::EventContext(int* type, int* number, int* objectIndex, int* action)
{
    *type = 0;
    *number = 0;
    *objectIndex = -1;
    *action = 0;
}
void CRuntimeHost::EventName(int, int, char* buffer, size_t size)
{
    std::snprintf(buffer, size, "<Unknown Event>");
}
const char* CRuntimeHost::ObjectName(int)
{
    return "<undefined>";
}
const char* CRuntimeHost::TimelineName(int)
{
    return "<undefined>";
}
const char* CRuntimeHost::ShaderName(bool* vertexStage)
{
    *vertexStage = true;
    return "";
}
bool CRuntimeHost::VariableErrors()
{
    return false;
}
bool CRuntimeHost::AllErrorsFatal()
{
    return false;
}
void CRuntimeHost::ExitFullscreen() {}
void CRuntimeHost::ClearInput() {}
void CRuntimeHost::ProcessMessages() {}
void CRuntimeHost::StopGame() {}
bool CRuntimeHost::DebuggerConnected()
{
    return false;
}
bool CRuntimeHost::DebuggerRunning()
{
    return false;
}
void CRuntimeHost::DebuggerTick() {}
void CRuntimeHost::DebuggerBreakLoop() {}
void CRuntimeHost::DebuggerSetErrorText(const char*) {}
const char* CRuntimeHost::DebuggerString(int)
{
    return nullptr;
}

namespace
{
CRuntimeHost EmptyHost;
} // namespace

// The address is a constant, so the pointer is set before dynamic initializers run.
CRuntimeHost* RuntimeHost_Installed = &EmptyHost;

CRuntimeHost* RuntimeHost_Install(CRuntimeHost* host)
{
    CRuntimeHost* previous = RuntimeHost_Installed;
    RuntimeHost_Installed = host ? host : &EmptyHost;
    // The empty host is reported as null, so the answer can be passed back to RuntimeHost_Install
    // to restore the earlier state.
    return previous == &EmptyHost ? nullptr : previous;
}
