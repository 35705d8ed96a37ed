// Miscellaneous built-ins: events, the external-function bridge, debug output and
// variables by name; registration keeps the module's order. The external built-ins
// exist only while Steam support is off.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/package/GameImage.h"
#include "host/ProcessSettings.h"
#include "input/PlatformRows.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"
#include "services/ext/NativeCall.h"
#include "world/Event.h"
#include "world/Function_Date.h"
#include "world/Object.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{
// ---- event built-ins ---------------------------------------------------------

void F_EventInherited(VMValue*, CInstance* self, CInstance* other, int, VMValue*)
{
    // The search for a parent starts at CurrentEventObject, not at an object read from self, so
    // the step up the chain is relative to whatever that global names at the moment of the call.
    CObject* o = Object_Lookup(CurrentEventObject);
    // Without a known object or an existing parent the call ends silently. The order of the tests
    // matters, since o->parent may be read only once o is known to be non-null.
    if (!o || !Object_Exists(o->parent)) return;
    PerformEventObject(self, other, o->parent, CurrentEventType, CurrentEventNumber);
}

// Arguments are the event type and then the event number. Neither is checked here, and self and
// other go through unchanged, so the event runs for the calling pair.
void F_EventPerform(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    PerformEventInstance(self, other, Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_EventUser(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    // Wide, so a huge n names no event rather than overflowing.
    int64_t subtype = int64_t{Arg_ReadRoundInt32(args, 0)} + EV_USER0;
    // The test must come before the narrowing cast. With n = 2147483647 and a positive EV_USER0
    // the sum is past INT32_MAX, and the call returns without performing anything.
    if (subtype > INT32_MAX) return;
    PerformEventInstance(self, other, EVENT_OTHER, static_cast<int>(subtype));
}

// The object index comes first here, so type and number move to arguments 1 and 2, one place later
// than in event_perform. The event is looked up on that object but still runs for self and other.
void F_EventPerformObject(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    PerformEventObject(self, other, Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                       Arg_ReadRoundInt32(args, 2));
}

// ---- the external-function bridge ------------------------------------------------

void DefineResult(VMValue* result, int index)
{
    // The index is stored before the check, so a failed definition reports its error and still
    // leaves the negative number in the result for the caller to test.
    VMValue_SetReal(result, index);
    if (index < 0) ReportRuntimeError("Error defining an external function.");
}

// (library, name, call type, result type, n, type 1, ..., type n)
void F_ExternalDefine(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Five fixed arguments come before the types, and the fifth states how many types follow. The
    // argc test must stand first because args[4] exists only when it passes. Example: 7 arguments
    // with args[4] = 2 are accepted and give n = 2.
    if (argc < 5 || argc - 5 != Arg_ReadRoundInt32(args, 4))
    {
        ReportRuntimeError("Wrong number of arguments to external_define()");
        return;
    }
    const int n = argc - 5;
    // This limit has to be enforced before the loop below, which writes kinds[0] to kinds[n - 1]
    // into an array of fixed size.
    if (n > NATIVE_MAX_ARGUMENTS)
    {
        ReportRuntimeError("DLL functions can have at most 16 arguments");
        return;
    }
    int kinds[NATIVE_MAX_ARGUMENTS + 1] = {};
    for (int i = 0; i < n; ++i)
    {
        // Type i lies at args[5 + i], straight after the count.
        const int type = Arg_ReadRoundInt32(args, 5 + i);
        // Past the mixed limit a nonzero type is refused, even one that the line below would take
        // as a real. With 3 arguments a type of 2 counts as a real; with 6 arguments the same 2
        // raises the error.
        if (n > NATIVE_MAX_MIXED_ARGUMENTS && type != 0)
        {
            ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        kinds[i] = type == 1 ? NATIVE_KIND_STRING : NATIVE_KIND_REAL;
    }
    // The result type follows the same rule as the arguments: exactly 1 means a string, and other
    // numbers mean a real.
    DefineResult(result, DLLDefine(Arg_ReadText(args, 0), Arg_ReadText(args, 1), Arg_ReadRoundInt32(args, 2),
                                   n, kinds, Arg_ReadRoundInt32(args, 3) == 1));
}

// Up to 4 arguments: (library, name, type 1, ..., type N, result type); from 5 on all reals:
// (library, name, result type).
template <int N> void F_ExternalDefineN(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The number of type arguments also fixes where the result type lies. For N = 2 the types are
    // args[2] and args[3] and the result type is args[4], 5 arguments in all; for N = 6 there are
    // no types and the result type is args[2], 3 in all.
    constexpr int typed = N <= NATIVE_MAX_MIXED_ARGUMENTS ? N : 0;
    int kinds[NATIVE_MAX_ARGUMENTS + 1] = {};
    // With typed at 0 the loop does not run, and the kinds handed on keep their zero initial
    // value.
    for (int i = 0; i < typed; ++i)
        kinds[i] = Arg_ReadRoundInt32(args, 2 + i) == 1 ? NATIVE_KIND_STRING : NATIVE_KIND_REAL;
    // The call type is fixed at 0 in these forms; external_define takes it from the script
    // instead.
    DefineResult(result, DLLDefine(Arg_ReadText(args, 0), Arg_ReadText(args, 1), 0, N, kinds,
                                   Arg_ReadRoundInt32(args, 2 + typed) == 1));
}

// (id, argument 1, ..., argument k): the bound function checks k itself.
void F_ExternalCall(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The row accepts a variable argument count, so a call without even an id can arrive here. It
    // returns and leaves the result as it was.
    if (argc < 1) return;
    DLLCall(Arg_ReadRoundInt32(args, 0), argc - 1, args + 1, result);
}

// The count passed on is N from the template, not argc. The two agree because each row registers N
// + 1 arguments, the id being the extra one.
template <int N> void F_ExternalCallN(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    DLLCall(Arg_ReadRoundInt32(args, 0), N, args + 1, result);
}

void F_ExternalFree(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Freeing goes by the library's name, while calling goes by the id that a define returned.
    DLLFree(Arg_ReadText(args, 0));
}

// ---- variables by name ---------------------------------------------------------

// The element index of a by-name access: none for the plain forms, i or
// (i, j) for the array forms; false (after the message) past the limit.
bool ElementIndex(const VMValue* args, int first, int count, int* index)
{
    // On success *index has been written; on failure it has not, so callers must return before
    // using it.
    if (count == 0)
    {
        *index = ARRAY_INDEX_NONE;
        return true;
    }
    int i = Arg_ReadRoundInt32(args, first);
    int j = count == 2 ? Arg_ReadRoundInt32(args, first + 1) : 0;
    // Both parts are tested before they are combined, as a column that is too large would
    // otherwise land in a later row. Negative numbers pass this test and are dealt with below.
    if (i > 31999 || j > 31999)
    {
        ReportRuntimeError("Array index >= 32000");
        return false;
    }
    // Worked out wide: a far negative row must neither overflow nor land on the
    // "whole value" marker, so it stays an index before the start.
    int64_t combined = count == 2 ? int64_t{i} * ARRAY_ROW_STRIDE + j : i;
    *index = static_cast<int>(std::max<int64_t>(combined, int64_t{ARRAY_INDEX_NONE} + 1));
    return true;
}

int ResolveName(const VMValue* args)
{
    // A null text is replaced by an empty name, so the resolver is not handed a null pointer.
    // Reads and writes share this step and therefore get the same id for the same name.
    const char* name = Value_GetText(&args[0]);
    return Code_Variable_Resolve(name ? name : "");
}

// The value leaves by plain structure assignment, so whatever it owns passes to the caller, who
// has to free it or hand it on.
bool ReadVariable(bool global, CInstance* self, const VMValue* args, int indexCount, VMValue* out)
{
    int index;
    // The index is checked before the name is resolved. After an index error *out is untouched,
    // which is why the callers zero their value first.
    if (!ElementIndex(args, 1, indexCount, &index)) return false;
    int id = ResolveName(args);
    VMValue value{};
    bool ok = global ? Variable_Global_Get(id, index, &value) : BuiltinVariable_Get(self, id, index, &value);
    *out = value;
    return ok;
}

// The new value sits behind the name and the indexes. For the two-index form the arguments are
// name, i, j, value, so indexCount = 2 gives args[3].
void WriteVariable(bool global, CInstance* self, VMValue* args, int indexCount)
{
    int index;
    if (!ElementIndex(args, 1, indexCount, &index)) return;
    int id = ResolveName(args);
    VMValue* value = &args[1 + indexCount];
    if (global)
        Variable_Global_Set(id, index, value);
    else
        BuiltinVariable_Set(self, id, index, value);
}

template <bool Global> void F_VariableExists(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    VMValue value{};
    bool ok = ReadVariable(Global, self, args, 0, &value);
    // Only the success of the read matters here. The value may own a string and is not passed on,
    // so it is freed on both outcomes.
    VMValue_Free(&value);
    VMValue_SetReal(result, ok ? 1 : 0);
}

// The row's argument count is 1 + Indexes. The success flag is dropped, so after an index error
// the result receives the zeroed value.
template <bool Global, int Indexes>
void F_VariableGet(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    VMValue value{};
    ReadVariable(Global, self, args, Indexes, &value);
    *result = value;
}

// The row's argument count is 2 + Indexes: the name, the indexes and the value.
template <bool Global, int Indexes>
void F_VariableSet(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    WriteVariable(Global, self, args, Indexes);
}

// show_debug_message(value): the value's text on the output console, one line.
void F_ShowDebugMessage(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    (void)result;
    if (argc < 1) return;
    if (VMValue_Kind(&args[0]) == VALUE_STRING)
    {
        // A string needs no conversion buffer. It goes through "%s" instead of being the format
        // itself, so a percent sign in the text prints as it is.
        const char* text = Arg_GetString(args, 0);
        OutputConsole->Output("%s\n", text != nullptr ? text : "");
        return;
    }
    size_t capacity = 256;
    char* buffer = static_cast<char*>(MEM_ALLOC(capacity));
    // The buffer is terminated at once, so it is a valid empty string even if nothing gets
    // appended.
    buffer[0] = '\0';
    char* cursor = buffer;
    // Cursor, buffer and capacity are passed by address because appending may have to move the
    // text to a larger block. The printing and the freeing below must therefore use buffer as it
    // stands afterwards.
    VMValue_AppendText(&cursor, &buffer, &capacity, &args[0]);
    OutputConsole->Output("%s\n", buffer);
    MEM_FREE(buffer);
}

// show_debug_overlay(show): only a single real argument switches the frame graph.
void F_ShowDebugOverlay(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 1 || VMValue_Kind(&args[0]) != VALUE_REAL) return;
    // Just the bit of value 2 is changed, and the other overlay flags survive. An argument of
    // exactly 0.5 switches it off.
    if (Arg_ReadReal(args, 0) > 0.5)
        DebugOverlayFlags |= 2;
    else
        DebugOverlayFlags &= ~2;
}
} // namespace

namespace
{
// The order fixes the function indexes; the platform rows of the input subsystem
// (input/PlatformRows.h) stand between the groups.
const BuiltinRow MiscEventRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};
// The counts follow the templates' argument layouts: defines up to 4 take N + 3, defines from 5 on
// take 3, and numbered calls take N + 1.
const BuiltinRow MiscExternalRows[] = {
    {"external_define", F_ExternalDefine, BUILTIN_ARGC_ANY},
    {"external_call", F_ExternalCall, BUILTIN_ARGC_ANY},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefineN<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},
    {"external_define1", F_ExternalDefineN<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},
    {"external_define2", F_ExternalDefineN<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},
    {"external_define3", F_ExternalDefineN<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},
    {"external_define4", F_ExternalDefineN<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},
    {"external_define5", F_ExternalDefineN<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},
    {"external_define6", F_ExternalDefineN<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},
    {"external_define7", F_ExternalDefineN<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},
    {"external_define8", F_ExternalDefineN<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};
// Three general rows and a define and call pair for each N from 0 to 8 make 3 + 2 * 9 = 21. The
// check catches a lost row but not two rows swapped.
static_assert(std::size(MiscExternalRows) == 21);
const BuiltinRow MiscDebugRows[] = {
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
};
// The global and local halves must stay parallel; they differ in the first template argument
// alone. The set forms take one argument more than the matching get forms.
const BuiltinRow MiscVariableRows[] = {
    {"variable_global_exists", F_VariableExists<true>, 1},
    {"variable_global_get", F_VariableGet<true, 0>, 1},
    {"variable_global_array_get", F_VariableGet<true, 1>, 2},
    {"variable_global_array2_get", F_VariableGet<true, 2>, 3},
    {"variable_global_set", F_VariableSet<true, 0>, 2},
    {"variable_global_array_set", F_VariableSet<true, 1>, 3},
    {"variable_global_array2_set", F_VariableSet<true, 2>, 4},
    {"variable_local_exists", F_VariableExists<false>, 1},
    {"variable_local_get", F_VariableGet<false, 0>, 1},
    {"variable_local_array_get", F_VariableGet<false, 1>, 2},
    {"variable_local_array2_get", F_VariableGet<false, 2>, 3},
    {"variable_local_set", F_VariableSet<false, 0>, 2},
    {"variable_local_array_set", F_VariableSet<false, 1>, 3},
    {"variable_local_array2_set", F_VariableSet<false, 2>, 4},
};
// 4 event rows, 2 debug rows and 14 variable rows.
static_assert(std::size(MiscEventRows) + std::size(MiscDebugRows) + std::size(MiscVariableRows) == 20);
} // namespace

void InitMiscFunctions()
{
    BuiltinFunction_RegisterRows(MiscEventRows);
    // With SteamEnabled set these 21 names are not registered at all, and the groups after them
    // follow the event rows directly.
    if (!SteamEnabled) BuiltinFunction_RegisterRows(MiscExternalRows);
    BuiltinFunction_RegisterRows(PlatformWindowRows);
    BuiltinFunction_RegisterRows(MiscDebugRows);
    BuiltinFunction_RegisterRows(PlatformProgramRows);
    BuiltinFunction_RegisterRows(MiscVariableRows);
    BuiltinFunction_RegisterRows(PlatformClipboardRows);
    // The date and time built-ins close the module.
    InitDateFunctions();
}
