#include "runtime/ProcessTables.h"

#include "base/Random.h"

namespace
{
struct ProcessTable
{
    const char* name;
    void (*init)();    // the initial state; null when constant initialisation gives it
    void (*release)(); // null when there is nothing to release
};

// The list, in construction order; releases run last row first. A table listed here
// must not also release itself in a static destructor, or the order is lost: keep it
// in storage without one (NeverDestroyed, plain data, or made by its init row)
// and give its release here. The global-variable flags come first in the runner's
// order and are added by the variables module ahead of the random state. The consoles
// are constant-initialised where they are declared (base/Console.cpp); their rows keep
// their place in the order.
const ProcessTable s_tables[] = {
    {"RandomState", [] { Random_Seed(0); }, nullptr},
    {"DebugConsole", nullptr, nullptr},
    {"OutputConsole", nullptr, nullptr},
};

bool s_initialised = false;

struct ProcessTablesLifetime
{
    ProcessTablesLifetime() { ProcessTables_Init(); }
    ~ProcessTablesLifetime() { ProcessTables_Teardown(); }
};
// Right after the out-of-memory handler (priority 101), before every other table.
__attribute__((init_priority(102))) ProcessTablesLifetime s_lifetime;
} // namespace

void ProcessTables_Init()
{
    if (s_initialised) return;
    s_initialised = true;
    for (const ProcessTable& table : s_tables)
    {
        if (table.init != nullptr) table.init();
    }
}

void ProcessTables_Teardown()
{
    if (!s_initialised) return;
    for (int i = static_cast<int>(sizeof(s_tables) / sizeof(s_tables[0])) - 1; i >= 0; --i)
    {
        if (s_tables[i].release != nullptr) s_tables[i].release();
    }
    s_initialised = false;
}
