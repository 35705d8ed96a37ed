// Saved games are outside input: any bytes must either load whole or be refused with the
// running state untouched. A loaded game must save again, load from its own saved form, and
// free. The world has two objects and two rooms, so records can name them.
#include "base/Console.h"
#include "data/buffer/BufferBlock.h"
#include "runtime/CodeVariable.h"
#include "runtime/VariableList.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/SavedGame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
void FreeRunningState()
{
    Room_DestroyRuntimeRooms();
    Object_ClearAllInstanceLists();
    InstanceIdHash_DestroyAll();
    Variable_Global_Init();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = []
    {
        for (const char* name : {"a", "b", "hp", "name"})
            Code_Variable_Add(name);
        Object_Add();
        Object_Add();
        Room_Add();
        Room_Add();
        Variable_Global_Init();
        return true;
    }();
    (void)ready;
    CConsoleCapture quiet(DebugConsole);

    if (size == 0 || size > 1u << 22) return 0;
    IBuffer stored(static_cast<int>(size), eBuffer_Fixed, 1);
    std::memcpy(stored.m_pData, data, size);
    if (SavedGame_LoadFromBuffer(&stored))
    {
        IBuffer written(1024, eBuffer_Grow, 1);
        if (!SavedGame_SaveToBuffer(&written)) __builtin_trap();
        written.Seek(0, 0);
        // What this runner wrote, it reads back.
        if (!SavedGame_LoadFromBuffer(&written)) __builtin_trap();
    }
    FreeRunningState();
    return 0;
}
