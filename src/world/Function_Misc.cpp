// Miscellaneous built-ins. This module's event, external-function and
// variable-by-name built-ins come with their subsystems; registration keeps the
// module's order.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Value.h"
#include "world/Function_Date.h"

namespace
{
// show_debug_message(value): the value's text on the output console, one line.
void F_ShowDebugMessage(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    (void)result;
    if (argc < 1) return;
    if (VMValue_Kind(&args[0]) == VALUE_STRING)
    {
        const char* text = Arg_GetString(args, 0);
        OutputConsole->Output("%s\n", text != nullptr ? text : "");
        return;
    }
    size_t capacity = 256;
    char* buffer = static_cast<char*>(MEM_ALLOC(capacity));
    buffer[0] = '\0';
    char* cursor = buffer;
    VMValue_AppendText(&cursor, &buffer, &capacity, &args[0]);
    OutputConsole->Output("%s\n", buffer);
    MEM_FREE(buffer);
}
} // namespace

void InitMiscFunctions()
{
    BuiltinFunction_Register("show_debug_message", F_ShowDebugMessage, 1);
    // The date and time built-ins close the module.
    InitDateFunctions();
}
