// Variable lists come back from saved games: any bytes must load as a list of named
// values or be refused, and whatever was loaded must save, dump and free. A few names are
// known so that loaded values land in the list instead of being dropped as unknown.
#include "../support/TestBuffer.h"
#include "base/Console.h"
#include "data/buffer/ValueSerialise.h"
#include "runtime/CodeVariable.h"
#include "runtime/VariableList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = []
    {
        for (const char* name : {"a", "b", "score", "name"})
            Code_Variable_Add(name);
        return true;
    }();
    (void)ready;
    CConsoleCapture quiet(DebugConsole);
    CConsoleCapture quietDump(OutputConsole);

    CTestBuffer stored(data, size);
    CVariableList list;
    if (VariableList_Deserialise(&list, &stored))
    {
        CTestBuffer written;
        VariableList_Serialise(&list, &written);
    }
    list.Dump(OutputConsole);
    list.Clear();

    CTestBuffer global(data, size);
    Variable_Global_Init();
    if (Variable_Global_Load(&global))
    {
        CTestBuffer written;
        Variable_Global_Save(&written);
    }
    Variable_Global_Init();
    return 0;
}
