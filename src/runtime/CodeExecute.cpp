/*
 * Runs a code unit on the tree interpreter when byte-code mode is off, and otherwise as a folded
 * constant, a native routine or byte code, in that order. Two wrappers add their own handling of a
 * false answer: one reports the error text, the other puts a string in the result.
 */
#include "runtime/CodeExecute.h"

#include "runtime/Code.h"
#include "runtime/Profiler.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"

bool Code_ByteCodeMode = true;

namespace
{
CodeTreeRunner TreeRunner = nullptr;
}

void Code_SetTreeRunner(CodeTreeRunner runner)
{
    TreeRunner = runner;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    CodeErrorFlag = false;
    // No code counts as success, and result is left as the caller set it.
    if (!code) return true;
    if (!Code_ByteCodeMode)
    {
        if (!TreeRunner)
        {
            ReportCompileError(code, 0, "Internal Error: no tree interpreter.");
            return false;
        }
        return TreeRunner(self, other, code, result);
    }
    if (code->m_kind == CODE_CONSTANT)
    {
        if (result) VMValue_Copy(result, &code->m_constant);
        return true;
    }
    // The run itself may switch the profiler. Remembering the state at entry keeps Pop from
    // running without a matching Push.
    const bool profiled = g_ProfilerActive;
    if (profiled) CProfiler::Push(ProfileKind_Code, uint32_t(code->m_index));
    // A native routine wins over byte code and is given no result to fill. A unit with neither
    // does nothing and still succeeds.
    if (code->m_native)
        code->m_native(self, other);
    else if (code->m_byteCode)
        VM_Execute(code->m_name, self, other, code->m_byteCode, result, code->m_debugInfo, code->m_text);
    if (profiled && g_ProfilerActive) CProfiler::Pop();
    return true;
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    bool ok = Code_Execute(self, other, code, result);
    if (!ok)
    {
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        ReportRuntimeError("%s", CodeErrorText ? CodeErrorText : "");
        CodeErrorFlag = false;
    }
    return ok;
}

bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    bool ok = Code_Execute(self, other, code, result);
    if (!ok && result)
    {
        // The run may have left a value in result before it failed, so that is released before
        // being overwritten.
        VMValue_Free(result);
        VMValue_SetString(result, "ERROR");
    }
    return ok;
}
