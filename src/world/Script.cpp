/*
 * Holds the table of scripts, gives each one runnable code and runs them by index. Loading fills
 * the table from the SCPT chunk and notes whether the game carries byte code; Script_Prepare then
 * builds a code object per script, so it has to come after loading and before the first call. A
 * call goes through the virtual machine's shared argument slots, which RunScript saves, fills and
 * puts back, so one script can call another without losing its own arguments.
 */
#include "world/Script.h"

#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "runtime//Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/Limits.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"
#include "runtime/Value.h"

#include <cstdio>

namespace
{
NeverDestroyed<CResourceTable<CScript>> Scripts;
// Set at each load. It tells Script_Prepare which field of a script was filled in: codeIndex when
// true, text when false.
bool ScriptsHaveByteCode = false;
} // namespace

CScript::~CScript()
{
    delete code;
}

bool Script_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& img)
{
    return OffsetList_Walk(
        img, img.OffsetOf(data), size, {.listDamage = "SCPT chunk is malformed\n", .discard = Script_Clear},
        [&](uint32_t count)
        {
            Script_Clear();
            ScriptsHaveByteCode = img.codePresent;
            Scripts->Reset(static_cast<int>(count));
        },
        [&](uint32_t i, uint32_t rec) -> const char*
        {
            // A record is two 32-bit words: the name's offset, then either a code index (byte-code
            // game) or the offset of the source text.
            uint32_t nameAt = 0, word = 0;
            const char* name = nullptr;
            const char* text = nullptr;
            // A name offset of 0 is a script without a name; any other must name a text.
            bool ok = img.U32(rec, nameAt) && img.U32(rec + 4ull, word) &&
                      (name = nameAt == 0 ? "" : img.Text(nameAt)) != nullptr;
            // A text offset of 0 is accepted too and leaves the script with empty source.
            if (ok && !img.codePresent) ok = (text = img.Text(word)) != nullptr || word == 0;
            if (!ok) return "SCPT record %u is malformed\n";
            auto* s = new CScript();
            s->name = name;
            if (img.codePresent)
                s->codeIndex = static_cast<int>(word);
            else if (text)
                s->text = text;
            Scripts->Set(static_cast<int>(i), s, name);
            return nullptr;
        });
}

// Stops at the first script that does not compile, shows the error and returns false; scripts
// later in the table are then not prepared.
bool Script_Prepare()
{
    char buf[1100];
    for (int i = 0; i < Scripts->Count(); ++i)
    {
        CScript* s = Scripts->Get(i);
        if (!s) continue;
        delete s->code;
        if (ScriptsHaveByteCode)
        {
            s->code = new CCode(s->codeIndex, false);
            continue;
        }
        s->code = new CCode(s->text.c_str(), false);
        std::snprintf(buf, sizeof buf, "Script.%s", Scripts->Name(i));
        if (!s->code->Compile(buf))
        {
            std::snprintf(buf, sizeof buf, "COMPILATION ERROR in Script: %s\n%.1000s", Scripts->Name(i),
                          (CodeErrorText ? CodeErrorText : ""));
            ShowError(buf, true);
            return false;
        }
    }
    return true;
}

int Script_Count()
{
    return Scripts->Count();
}

bool Script_Exists(int index)
{
    return Scripts->Exists(index);
}

CScript* Script_Get(int index)
{
    return Scripts->Get(index);
}

const char* Script_GetName(int index)
{
    return Script_Exists(index) ? Scripts->Name(index) : "<undefined>";
}

int Script_Find(const char* name)
{
    return Scripts->Find(name);
}

namespace
{
// Returns false without touching the slots when the index names no script. A script without code
// counts as a failed run.
bool RunScript(int index, CInstance* self, CInstance* other, int argc, VMValue* result, VMValue* args,
               bool setArgumentCount)
{
    CScript* s = Script_Get(index);
    if (!s) return false;
    // The slots hold sixteen arguments; a call never writes past them.
    if (argc > MAX_CALL_ARGUMENTS) argc = MAX_CALL_ARGUMENTS;
    if (argc < 0) argc = 0;
    VMValue* slots = VM_ArgumentSlots;
    // The callee uses the same global slots, so the caller's values are copied aside first.
    VMValue saved[MAX_CALL_ARGUMENTS];
    for (int i = 0; i < MAX_CALL_ARGUMENTS; ++i)
    {
        saved[i] = VMValue{};
        VMValue_Copy(&saved[i], &slots[i]);
    }
    int savedTop = VM_ArgumentTop;
    for (int i = 0; i < argc; ++i)
    {
        VMValue_Free(&slots[i]);
        VMValue_Copy(VM_ArgumentSlotForWrite(i), &args[i]);
    }
    // Emptied so that a script called with two arguments cannot read its caller's values in slots
    // 2 to 15.
    for (int i = argc; i < MAX_CALL_ARGUMENTS; ++i)
    {
        VMValue_Free(&slots[i]);
        slots[i] = VMValue{};
    }
    // Every slot past the arguments is empty now.
    VM_ArgumentTop = argc;
    int savedCount = VM_ArgumentCount;
    if (setArgumentCount) VM_ArgumentCount = argc;
    bool ok = s->code && Code_ExecuteForResult(self, other, s->code, result);
    if (!ok)
    {
        // Built in a local buffer because the old error text, which is part of the new one, is
        // freed before the copy is made. Text beyond 1023 characters is cut.
        char buf[1024];
        std::snprintf(buf, sizeof buf, "In script %s:\n%s", Script_GetName(index),
                      (CodeErrorText ? CodeErrorText : ""));
        MEM_FREE(CodeErrorText);
        CodeErrorText = MEM_STRDUP(buf);
    }
    VM_ArgumentCount = savedCount;
    for (int i = 0; i < MAX_CALL_ARGUMENTS; ++i)
    {
        VMValue_Free(&slots[i]);
        // Plain assignment hands the saved value back to its slot, so the saved array must not be
        // freed as well.
        slots[i] = saved[i];
    }
    VM_ArgumentTop = savedTop;
    return ok;
}
} // namespace

bool Script_Execute(int index, CInstance* self, CInstance* other, int argc, VMValue* result, VMValue* args)
{
    return RunScript(index, self, other, argc, result, args, true);
}

bool Script_ExecuteKeepingArgumentCount(int index, CInstance* self, CInstance* other, int argc,
                                        VMValue* result, VMValue* args)
{
    return RunScript(index, self, other, argc, result, args, false);
}

void Script_Clear()
{
    Scripts->Clear();
}

void Script_FreeAll()
{
    Script_Clear();
}

bool Script_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Script_LoadChunk);
}
