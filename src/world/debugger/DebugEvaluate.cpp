/*
 * Runs small units of byte code sent by the debugger and writes one value back for each.
 * Debug_EvaluateUnits decodes a unit, patches resolved variable and function numbers into a
 * private copy of its code, then hands it to Evaluate, which swaps the VM's global error and step
 * settings for its own, executes, and puts them back. Refusals and timeouts arrive from inside
 * that execution: they raise CodeErrorFlag and end the run, and Evaluate turns the flag into a
 * failure text. The file-level state describes a single evaluation at a time, so evaluations must
 * not nest.
 */
#include "world/debugger/DebugEvaluate.h"

#include "base/Console.h"
#include "host/Clock.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMDebugViews.h"
#include "world/Instance.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t NAME_LIMIT = 4096;
constexpr size_t STRING_LIMIT = 1024 * 1024;
constexpr uint32_t PUSH_DEBUG_STRING = 0xc0070000u;

bool Evaluating = false;
int64_t EvaluationStart = 0;
// Borrowed from Evaluate's caller, and set only while its code runs.
const std::vector<std::string>* Strings = nullptr;
// Owned here and reused by later evaluations until Debug_FreeEvaluation.
CInstance* Scratch = nullptr;

// Built-ins that reach outside the game, by name prefix (or whole name, ending in '\0').
const char* const RefusedPrefixes[] = {
    "file_",
    "directory_",
    "ini_",
    "buffer_save",
    "buffer_load",
    "load_csv",
    "screen_save",
    "sprite_save",
    "surface_save",
    "background_save",
    "game_save",
    "game_load",
    "highscore_",
    "sprite_add",
    "sprite_replace",
    "background_add",
    "background_replace",
    "sound_add",
    "sound_replace",
    "font_add",
    "audio_create_stream",
    "export_",
    "import_",
    "registry_",
    "network_",
    "http_",
    "url_",
    "steam_",
    "achievement_",
    "iap_",
    "push_",
    "external_",
    "extension_",
    "execute_",
    "shell_",
    "game_end",
    "game_restart",
    "game_change",
    "environment_",
};

// A case-sensitive prefix match, so "file_" covers "file_delete" and "sprite_add" also covers
// longer names that start with it.
bool Refused(const char* name)
{
    for (const char* prefix : RefusedPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

void F_RefusedToDebugger(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Debug_RefuseCall(CurrentBuiltin ? CurrentBuiltin->name : "a built-in");
}

// Puts the refusing routine in place of every refused built-in while uploaded code runs (one
// request's units, all of them).
class CRefusedBuiltins
{
  public:
    // Originals are remembered by table index, so the table must keep its order while this object
    // lives. Entries without a routine stay empty.
    CRefusedBuiltins()
    {
        for (int i = 0; i < BuiltinTable.count; ++i)
        {
            BuiltinFunction& f = BuiltinTable.items[i];
            if (!f.routine || !Refused(f.name)) continue;
            m_saved.push_back({i, f.routine});
            f.routine = F_RefusedToDebugger;
        }
    }
    ~CRefusedBuiltins()
    {
        for (const auto& s : m_saved)
            BuiltinTable.items[s.first].routine = s.second;
    }
    // A copy would write the saved routines back a second time, perhaps while the other object
    // still needs the refusals in place.
    CRefusedBuiltins(const CRefusedBuiltins&) = delete;
    CRefusedBuiltins& operator=(const CRefusedBuiltins&) = delete;

  private:
    std::vector<std::pair<int, BuiltinRoutine>> m_saved;
};

// Bits set in keepMask stay as the code has them; the rest come from value. With mask 0xe0000000,
// word 0xa0000007 and value 5 give 0xa0000005. A word that would pass the end is left unwritten
// and clears *ok, which is never set back to true, so one bad site condemns the unit. In 12 bytes
// of code, offset 8 fits and 9 does not.
void PatchWord(std::vector<uint8_t>& code, uint64_t at, uint32_t keepMask, uint32_t value, bool* ok)
{
    if (at + 4 > code.size())
    {
        *ok = false;
        return;
    }
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    word = (word & keepMask) | (value & ~keepMask);
    std::memcpy(code.data() + at, &word, 4);
}

void Evaluate(std::vector<uint8_t>& code, const std::vector<std::string>& strings, VMValue* result)
{
    VMValue_SetReal(result, 0);
    if (!Scratch) Scratch = new CInstance(0, 0, 0, 0, false);
    CInstance* self = Scratch;
    CInstance* other = Scratch;
    if (VM_CurrentRun && VM_CurrentRun->self)
    {
        self = VM_CurrentRun->self;
        other = VM_CurrentRun->other ? VM_CurrentRun->other : self;
    }
    // An evaluation can happen while a script is held in the break loop, so these settings belong
    // to that script and must return to it unchanged.
    const bool softBefore = SoftErrors;
    const bool dialogsBefore = ErrorDialogsEnabled;
    const int stepBefore = VM_StepMode;
    SoftErrors = true;
    ErrorDialogsEnabled = false;
    CodeErrorFlag = false;
    // A negative mode means no step is pending; Debug_BreakLoop leaves for a step on zero or
    // above.
    VM_StepMode = -1;
    Strings = &strings;
    Evaluating = true;
    // Restarted for each unit, so the time limit applies per unit and not per request.
    EvaluationStart = GetTimeMicros();
    // Code shorter than one word, or not whole words, never reaches the VM.
    if (code.size() >= 4 && code.size() % 4 == 0)
    {
        VMBuffer unit(code.data(), uint32_t(code.size()), false);
        // Lends the paused run's locals to the uploaded code for this one execution; between
        // frames there are none to lend.
        VM_SharedLocals = VM_CurrentRun ? VM_CurrentRun->locals : nullptr;
        VM_Execute("watch", self, other, &unit, result, nullptr, nullptr);
        VM_SharedLocals = nullptr;
    }
    else
        CodeErrorFlag = true;
    Evaluating = false;
    Strings = nullptr;
    VM_StepMode = stepBefore;
    SoftErrors = softBefore;
    ErrorDialogsEnabled = dialogsBefore;
    if (CodeErrorFlag)
    {
        if (CodeErrorText) DebugConsole->Output("Debugger evaluation failed: %s\n", CodeErrorText);
        // The code may have stored a value before it failed, so that is released before the text
        // replaces it.
        VMValue_Free(result);
        VMValue_SetString(result, "Unable to evaluate");
    }
    CodeErrorFlag = false;
}
} // namespace

// Debug_Tick and Debug_BreakLoop ask this so that uploaded code, itself run from a served request,
// cannot serve the link again.
bool Debug_Evaluating()
{
    return Evaluating;
}

// The pointer is into the unit's own table and must not be kept after the evaluation ends. With
// two strings, indexes 0 and 1 answer and 2 gives null.
const char* Debug_EvaluationString(int index)
{
    if (!Strings || index < 0 || size_t(index) >= Strings->size()) return nullptr;
    return (*Strings)[size_t(index)].c_str();
}

void Debug_RefuseCall(const char* what)
{
    OutputConsole->Output("Unable to evaluate: %s may not be called from the debugger\n", what);
    CodeErrorFlag = true;
    VM_EndRun(VM_CurrentRun);
}

bool Debug_BuiltinRefused(const char* name)
{
    return Refused(name);
}

// The limit is inclusive: 2000000 microseconds still passes, one more ends the run and reports
// 2000 ms.
void Debug_CheckEvaluationTime()
{
    if (!Evaluating || GetTimeMicros() - EvaluationStart <= DEBUG_EVALUATION_LIMIT_US) return;
    OutputConsole->Output("Unable to evaluate: the code ran longer than %d ms\n",
                          int(DEBUG_EVALUATION_LIMIT_US / 1000));
    CodeErrorFlag = true;
    VM_EndRun(VM_CurrentRun);
}

// Clearing the pointer lets a later evaluation create a fresh instance and makes a repeated call
// harmless.
void Debug_FreeEvaluation()
{
    delete Scratch;
    Scratch = nullptr;
}

void Debug_EvaluateUnits(CDebugWriter& w, CDebugReader& r)
{
    const uint32_t n = r.U32();
    // Six 32-bit fields make 24 bytes, the least a unit takes besides its name.
    if (!r.CountFits(n, 24)) return;
    w.U32(n);
    // Scoped to the whole function, so the early returns below also restore the built-ins.
    const CRefusedBuiltins refused;
    for (uint32_t u = 0; u < n && !r.Failed(); ++u)
    {
        const uint32_t id = r.U32();
        // The name is unused, but must be read to reach the fields after it.
        r.String(NAME_LIMIT);
        const uint32_t length = r.U32();
        const uint8_t* bytes = r.Take(length);
        if (!bytes) return;
        std::vector<uint8_t> code(bytes, bytes + length);
        // Tracks bad patch offsets, which fail this unit alone; a reader failure abandons the rest
        // of the request.
        bool ok = true;
        const uint32_t variables = r.U32();
        for (uint32_t v = 0; v < variables && !r.Failed(); ++v)
        {
            // A variable site is the offset of an instruction whose operand is the next word: site
            // 8 patches bytes 12 to 15. The operand's top three bits are kept.
            const int varId = Code_Variable_Resolve(r.String(NAME_LIMIT).c_str());
            const uint32_t sites = r.U32();
            r.CountFits(sites, 4);
            for (uint32_t s = 0; s < sites && !r.Failed(); ++s)
                PatchWord(code, uint64_t(r.U32()) + 4, 0xe0000000u, uint32_t(varId), &ok);
        }
        const uint32_t functions = r.U32();
        for (uint32_t f = 0; f < functions && !r.Failed(); ++f)
        {
            int index = -1;
            Code_FindFunction(r.String(NAME_LIMIT).c_str(), &index);
            const uint32_t sites = r.U32();
            r.CountFits(sites, 4);
            for (uint32_t s = 0; s < sites && !r.Failed(); ++s)
                PatchWord(code, uint64_t(r.U32()) + 4, 0, uint32_t(index), &ok);
        }
        std::vector<std::string> strings;
        const uint32_t count = r.U32();
        r.CountFits(count, 4);
        for (uint32_t s = 0; s < count && !r.Failed(); ++s)
            strings.push_back(r.String(STRING_LIMIT));
        const uint32_t stringSites = r.U32();
        r.CountFits(stringSites, 4);
        for (uint32_t s = 0; s < stringSites && !r.Failed(); ++s)
        {
            // String sites point at the operand, so the word before it is replaced and the operand
            // stays as sent. Below 4 the subtraction would wrap, and PatchWord's addition would
            // wrap it back past the bounds check.
            const uint32_t at = r.U32();
            if (at < 4)
                ok = false;
            else
                PatchWord(code, uint64_t(at) - 4, 0, PUSH_DEBUG_STRING, &ok);
        }
        // Checked before running, so a unit that was cut short is never executed.
        if (r.Failed()) return;
        VMValue result{};
        if (ok)
            Evaluate(code, strings, &result);
        else
            VMValue_SetString(&result, "Unable to evaluate");
        w.U32(id);
        VMDebug_WriteValue(w, &result);
        VMValue_Free(&result);
    }
}
