/*
 * Turns a selector into the choice of what a with-block visits. The special selectors are answered
 * at once; the others walk the host's lists with one shared visitor, which filters the instances
 * and appends to the caller's targets.
 */
#include "runtime/Selector.h"

#include "runtime/RuntimeHost.h"

namespace
{
struct Gather
{
    CRuntimeHost* host;
    WithTargets* targets;
    int objectIndex; // -1: any
};

// Returns true for skipped instances too, since false would end the walk.
bool GatherLive(CInstance* instance, void* context)
{
    Gather* g = static_cast<Gather*>(context);
    if (g->host->InstanceMarked(instance) || g->host->InstanceDeactivated(instance)) return true;
    if (g->objectIndex >= 0 && g->host->InstanceObjectIndex(instance) != g->objectIndex) return true;
    WithTargets* t = g->targets;
    t->ids->push_back(g->host->InstanceId(instance));
    if (!t->first) t->first = instance;
    t->last = instance;
    ++t->count;
    return true;
}
} // namespace

WithChoice Selector_WithTargets(int32_t selector, bool changedLists, WithTargets* targets)
{
    targets->ids->clear();
    targets->first = targets->last = nullptr;
    targets->count = 0;
    switch (selector)
    {
    case SELECTOR_LOCAL:
        return WITH_LOCAL;
    case SELECTOR_GLOBAL:
        return WITH_GLOBAL;
    case SELECTOR_SELF:
    case SELECTOR_UNSPECIFIED:
        return WITH_SELF;
    case SELECTOR_OTHER:
        return WITH_OTHER;
    default:
        break;
    }
    CRuntimeHost* host = RuntimeHost();
    Gather gather{host, targets, -1};
    if (selector == SELECTOR_ALL)
        host->VisitRoomInstances(GatherLive, &gather);
    else if (selector >= FIRST_INSTANCE_ID)
    {
        if (CInstance* instance = host->FindInstance(selector)) GatherLive(instance, &gather);
    }
    else if (selector >= 0)
    {
        if (host->VisitObjectInstances(selector, GatherLive, &gather) && changedLists)
        {
            // The filter is set only now: the first walk must let descendants through, whose
            // object index differs from the selector, while the pending lists may only add
            // instances of exactly this object.
            gather.objectIndex = selector;
            host->VisitObjectChanged(GatherLive, &gather);
            host->VisitActivationChanged(GatherLive, &gather);
        }
    }
    // noone and the other negative values name no instance.
    return WITH_GATHERED;
}
