// Byte code comes from the game-data file: whatever the words, the virtual machine
// reports a run-time error or runs to the end, and never reads or frees what is not
// its own. Branch offsets are forced forward so that a run always ends. The words are
// script 0 as well, and their second half script 1, so calls (recursion included) open and
// close frames over hostile code. Two instances, 100000 and 100001, exist for with-blocks and
// instance variables; they start each input with no variables.
#include "base/MemoryManager.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/Code.h"
#include "runtime/RuntimeHost.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void KeepRunning(int) {}

struct FuzzInstance
{
    CVariableList variables;
};

class CFuzzHost : public CRuntimeHost
{
  public:
    CCode* scripts[2] = {};
    FuzzInstance instances[2];
    CInstance* FindInstance(int id) override
    {
        return id == 100000 || id == 100001 ? reinterpret_cast<CInstance*>(&instances[id - 100000]) : nullptr;
    }
    int InstanceId(const CInstance* instance) override
    {
        return 100000 + int(reinterpret_cast<const FuzzInstance*>(instance) - instances);
    }
    CVariableList* InstanceVariables(CInstance* instance) override
    {
        return &reinterpret_cast<FuzzInstance*>(instance)->variables;
    }
    CCode* ScriptCode(int index, const char** name) override
    {
        if (index < 0 || index > 1) return nullptr;
        if (name) *name = index == 0 ? "fuzz" : "fuzz_half";
        return scripts[index];
    }
};

// A unit over the bytes at data (not owned: the buffer is borrowed).
CCode* ScriptOver(const uint8_t* data, uint32_t size)
{
    CCode* code = new CCode("", false);
    code->m_byteCode = new VMBuffer(data, size, false);
    return code;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = []
    {
        RuntimeError_SetExitHandler(KeepRunning);
        ErrorDialogsEnabled = false;
        return true;
    }();
    (void)once;
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    for (uint32_t& w : words)
    {
        const VMOpInfo* info = VM_OpInfo(VM_Opcode(w));
        if (info && info->form == OPFORM_BRANCH && w != VM_POPENV_DROP_WORD)
            w = VM_BranchWord(VM_Opcode(w), 1 + int32_t(w & 3));
    }
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(words.size() * 4 + 4));
    if (!words.empty()) std::memcpy(copy, words.data(), words.size() * 4);
    VMBuffer code(copy, uint32_t(words.size() * 4), true);
    static CFuzzHost host;
    host.scripts[0] = ScriptOver(copy, uint32_t(words.size() * 4));
    size_t half = words.size() / 2;
    host.scripts[1] = ScriptOver(copy + half * 4, uint32_t((words.size() - half) * 4));
    CRuntimeHost* previous = RuntimeHost_Install(&host);
    VMValue result{};
    VM_Execute("fuzz", nullptr, nullptr, &code, &result, nullptr, nullptr);
    VMValue_Free(&result);
    RuntimeHost_Install(previous);
    for (FuzzInstance& instance : host.instances)
        instance.variables.Clear();
    delete host.scripts[0];
    delete host.scripts[1];
    RuntimeError_Reset();
    return 0;
}
