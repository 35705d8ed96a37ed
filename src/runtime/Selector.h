// Instance selectors: the values that variable references, with-blocks and instance ids
// use, shared by the byte code, the syntax tree and the world's built-ins; and the choice
// of instances a with-block visits, shared by the virtual machine and the tree interpreter.
#pragma once

#include "runtime/RuntimeHost.h"

#include <cstdint>
#include <vector>

enum : int32_t
{
    SELECTOR_SELF = -1,
    SELECTOR_OTHER = -2,
    SELECTOR_ALL = -3, // the live instances of the current room
    SELECTOR_NOONE = -4,
    SELECTOR_GLOBAL = -5,
    // No instance was written: global when the id was declared with globalvar, else self.
    SELECTOR_UNSPECIFIED = -6,
    SELECTOR_LOCAL = -7,    // the running script's locals
    SELECTOR_LOCALVAR = -8, // local when it exists there, else self
};
// 0 .. FIRST_INSTANCE_ID - 1 is an object index (the object and its descendants).
constexpr int32_t FIRST_INSTANCE_ID = 100000;

// What a with-block over a selector visits.
enum WithChoice
{
    WITH_LOCAL,   // an error: a with-block cannot name the locals
    WITH_GLOBAL,  // an error: nor the globals
    WITH_SELF,    // the body runs once with self
    WITH_OTHER,   // the body runs once with other
    WITH_GATHERED // the body runs for each gathered instance (none for noone, unknown ids and objects)
};

// The live instances (neither marked for destruction nor deactivated) a with-block visits,
// in visiting order. The id vector is the caller's, cleared first, so a reused one makes
// no allocation once warm.
struct WithTargets
{
    std::vector<int32_t>* ids;
    CInstance* first = nullptr; // the first and last gathered instances (null when none)
    CInstance* last = nullptr;
    int count = 0;
};

// The choice for a selector; for WITH_GATHERED the instances are in *targets. An object
// index gathers the live instances of the object's own-and-descendants list; with
// changedLists, when the object exists, also the live instances of exactly that object in
// the pending object-changed and activation-changed lists (the virtual machine looks there,
// the tree interpreter does not).
WithChoice Selector_WithTargets(int32_t selector, bool changedLists, WithTargets* targets);

// Whether an instance can be visited: not null, not marked, not deactivated.
inline bool Selector_IsLive(const CInstance* instance)
{
    CRuntimeHost* host = RuntimeHost();
    return instance && !host->InstanceMarked(instance) && !host->InstanceDeactivated(instance);
}
// The instance a with-block over an instance id visits, or null: what Selector_WithTargets
// gathers for the id, without the id list (a single instance needs none). Inline, as the
// VM's fast loop opens such blocks in place.
inline CInstance* Selector_LiveInstance(int32_t id)
{
    if (id < FIRST_INSTANCE_ID) return nullptr;
    CInstance* instance = RuntimeHost()->FindInstance(id);
    return Selector_IsLive(instance) ? instance : nullptr;
}
