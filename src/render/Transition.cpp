/*
 * Holds a step count and a growable table of script-defined kinds for scripts to set and read
 * back; nothing here draws.
 */
#include "render/Transition.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"

#include <vector>

namespace
{
constexpr int START_STEPS = 80, BUILT_IN_KINDS = 21, MAX_CUSTOM_KIND = 999999, GROWTH = 1000;

int Steps = START_STEPS;
std::vector<int> CustomIndex;
std::vector<std::string> CustomName;
} // namespace

int GR_Transition_Get_Steps()
{
    return Steps;
}

void GR_Transition_Set_Steps(int steps)
{
    // Zero and negative counts become 1, so a reader may divide by the result.
    Steps = steps > 0 ? steps : 1;
}

bool GR_Transition_Exists(int kind)
{
    if (kind >= 1 && kind <= BUILT_IN_KINDS) return true;
    DebugConsole->Output("TransFunctionExists()\n");
    return false;
}

bool GR_Transition_Define(int kind, const char* name)
{
    int index = -1;
    if (name == nullptr || !Code_FindFunction(name, &index)) return false;
    // The name was found, so the answer is true even though a kind outside 1 to 999999 is not
    // recorded.
    if (kind < 1 || kind > MAX_CUSTOM_KIND) return true;
    if (static_cast<size_t>(kind) >= CustomIndex.size())
    {
        // Kind 5 on an empty table gives 1005 entries; the new ones hold -1, which reads back as
        // none.
        CustomIndex.resize(static_cast<size_t>(kind) + GROWTH, -1);
        CustomName.resize(static_cast<size_t>(kind) + GROWTH);
    }
    CustomIndex[static_cast<size_t>(kind)] = index;
    CustomName[static_cast<size_t>(kind)] = name;
    return true;
}

int GR_Transition_Get_Defined(int kind, std::string* name)
{
    if (kind < 1 || static_cast<size_t>(kind) >= CustomIndex.size()) return -1;
    if (name != nullptr) *name = CustomName[static_cast<size_t>(kind)];
    return CustomIndex[static_cast<size_t>(kind)];
}
