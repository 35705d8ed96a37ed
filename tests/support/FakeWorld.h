// A small stand-in for the game world behind the runtime's host seam: instances with
// ids, objects with parents, a room order, scripts and the event context. Installs
// itself while it lives.
#pragma once

#include "runtime/RuntimeHost.h"
#include "runtime/VariableList.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeInstance
{
    int id = 0;
    int objectIndex = 0;
    bool marked = false;
    bool deactivated = false;
    CVariableList variables;
};

class CFakeWorld : public CRuntimeHost
{
  public:
    CFakeWorld();
    ~CFakeWorld() override;

    // A new instance in the room (appended to the room order and its object's list).
    CInstance* Add(int id, int objectIndex);
    static FakeInstance* Fake(CInstance* instance) { return reinterpret_cast<FakeInstance*>(instance); }
    static CInstance* AsInstance(FakeInstance* fake) { return reinterpret_cast<CInstance*>(fake); }
    // Removes the instance from the room and the id table (it stays allocated).
    void Remove(CInstance* instance);
    void SetParent(int objectIndex, int parentIndex) { m_parents[objectIndex] = parentIndex; }
    void AddScript(int index, const char* name, CCode* code) { m_scripts[index] = {name, code}; }

    CInstance* FindInstance(int id) override;
    int InstanceId(const CInstance* instance) override;
    int InstanceObjectIndex(const CInstance* instance) override;
    bool InstanceMarked(const CInstance* instance) override;
    bool InstanceDeactivated(const CInstance* instance) override;
    CVariableList* InstanceVariables(CInstance* instance) override;
    void VisitRoomInstances(InstanceVisitor visit, void* context) override;
    bool VisitObjectInstances(int objectIndex, InstanceVisitor visit, void* context) override;
    void VisitObjectChanged(InstanceVisitor visit, void* context) override;
    void VisitActivationChanged(InstanceVisitor visit, void* context) override;
    CCode* ScriptCode(int scriptIndex, const char** name) override;
    void EventContext(int* type, int* number, int* objectIndex, int* action) override;
    void EventName(int type, int number, char* buffer, size_t size) override;
    const char* ObjectName(int objectIndex) override;
    const char* TimelineName(int timelineIndex) override;
    bool VariableErrors() override { return variableErrors; }
    bool AllErrorsFatal() override { return allErrorsFatal; }
    void StopGame() override { ++stopRequests; }

    // Instances whose object changed this step (not in any object list yet).
    std::vector<CInstance*> objectChanged;
    std::vector<CInstance*> activationChanged;
    std::map<int, std::string> objectNames;
    int eventType = 0, eventNumber = 0, eventObject = 0, eventAction = 0;
    bool variableErrors = false;
    bool allErrorsFatal = false;
    int stopRequests = 0;

  private:
    bool IsA(int objectIndex, int ancestor) const;

    std::vector<std::unique_ptr<FakeInstance>> m_instances;
    std::vector<CInstance*> m_room;
    std::map<int, int> m_parents;
    std::map<int, std::pair<std::string, CCode*>> m_scripts;
    CRuntimeHost* m_previous;
};
