/*
 * Turns the loaded packages into a table of callable functions and routes calls by id to the
 * native libraries. Extension_Prepare must run after loading and before calls, because until then
 * no id is inside the table. Searches by name and for argument counts walk the packages
 * themselves, while kinds and calls go through the table. Init and final functions share one walk,
 * and Extension_Free returns to the unprepared state.
 */
#include "services/ext/Extension.h"

#include "data/file/GameFolders.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "services/ext/NativeCall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

std::vector<std::unique_ptr<CExtensionPackage>> ExtensionPackages;

namespace
{
struct ExtensionFunctionRow
{
    int libraryEntry = -1;
    int kind = EXTENSION_ROW_NATIVE;
};

// Rows 0..maxId, kept only for the ids functions use: the ids come from the file, and a
// damaged one must not make a table of billions of rows. An id no function uses reads as
// the default row (native, no library entry).
std::unordered_map<int, ExtensionFunctionRow> ExtensionFunctionTable;
int MaxId = -1; // -1 before the game is prepared

// The row of id, or null outside 0..maxId.
const ExtensionFunctionRow* Row(int id)
{
    // Static, so the returned pointer outlives the call. With functions 3 and 7 alone, id 5 gets
    // this row and id 8 gets null.
    static const ExtensionFunctionRow unused;
    if (id < 0 || id > MaxId) return nullptr;
    auto it = ExtensionFunctionTable.find(id);
    return it != ExtensionFunctionTable.end() ? &it->second : &unused;
}
// Set once init functions have run; final functions run only then, once.
bool InitFunctionsRan = false;

// Visits packages, files and functions in order until visit returns true; this order decides which
// function is the first when names or ids repeat.
template <typename Visit> void ForEachFunction(Visit&& visit)
{
    for (const std::unique_ptr<CExtensionPackage>& p : ExtensionPackages)
    {
        if (!p) continue;
        for (const CExtensionFile& file : p->files)
            for (const CExtensionFunction& f : file.functions)
                if (visit(f)) return;
    }
}

void BindNative(const CExtensionFile& file, const CExtensionFunction& f, ExtensionFunctionRow& row)
{
    int kinds[EXTENSION_MAX_ARGUMENT_KINDS + 1] = {};
    // Any kind other than string is bound as a real, matching how the return kind is tested below.
    for (int i = 0; i < EXTENSION_MAX_ARGUMENT_KINDS; ++i)
        kinds[i] = f.argKinds[i] == EXTENSION_KIND_STRING ? NATIVE_KIND_STRING : NATIVE_KIND_REAL;
    // The two texts are joined as they are, so the folder must end with its own separator.
    const std::string path = GetProgramDirectory() + file.fileName;
    row.libraryEntry = DLLDefine(path.c_str(), f.externalName.c_str(), f.callingConvention, f.argCount, kinds,
                                 f.returnKind == EXTENSION_KIND_STRING);
    row.kind = EXTENSION_ROW_NATIVE;
}

// One init or final function of a file of package p.
bool RunNamed(const CExtensionPackage& p, const std::string& name, ExtensionScriptRunner runScript,
              const char* missing)
{
    // With no runner, every name is treated as having no script and is looked up among the
    // package's functions.
    const int ran = runScript != nullptr ? runScript(name.c_str()) : -1;
    if (ran == 0)
    {
        ShowError(CodeErrorText != nullptr ? CodeErrorText : "", true);
        return false;
    }
    if (ran == 1) return true;
    for (const CExtensionFile& file : p.files)
        for (const CExtensionFunction& f : file.functions)
            if (f.name == name)
            {
                // Zeroed first because a call may leave the result unwritten, and it is freed
                // either way.
                VMValue result{};
                Extension_CallById(f.id, 0, nullptr, &result);
                VMValue_Free(&result);
                return true;
            }
    char text[1100];
    // The message must hold exactly one %s; a long name is cut to fit the buffer.
    std::snprintf(text, sizeof text, missing, name.c_str());
    ShowError(text, true);
    return false;
}

// The first failure ends the walk, so the files after it are not run.
bool RunAll(bool init, ExtensionScriptRunner runScript)
{
    for (const std::unique_ptr<CExtensionPackage>& p : ExtensionPackages)
    {
        if (!p) continue;
        for (const CExtensionFile& file : p->files)
        {
            const std::string& name = init ? file.initName : file.finalName;
            if (name.empty()) continue;
            if (!RunNamed(*p, name, runScript,
                          init ? "Could not locate initialization function %s"
                               : "Could not locate finalization function %s"))
                return false;
        }
    }
    return true;
}
} // namespace

bool Extension_Prepare()
{
    for (std::unique_ptr<CExtensionPackage>& p : ExtensionPackages)
    {
        if (!p) continue;
        if (p->folderName == EXTENSION_TOOL_FOLDER)
        {
            // Dropping the package before the steps below keeps its constants unregistered and its
            // ids out of maxId. The slot stays, so other packages keep their positions.
            p.reset();
            continue;
        }
        // The value text is not handed on: an extension constant holds the real 0.
        for (const CExtensionFile& file : p->files)
            for (const CExtensionConstant& c : file.constants)
                AddUserConstant(c.name.c_str(), nullptr);
    }

    // Starting at 0 puts id 0 inside the table even when there are no functions; negative ids
    // never raise it.
    int maxId = 0;
    ForEachFunction(
        [&](const CExtensionFunction& f)
        {
            maxId = std::max(maxId, f.id);
            return false;
        });
    ExtensionFunctionTable.clear();
    MaxId = maxId;

    for (std::unique_ptr<CExtensionPackage>& p : ExtensionPackages)
    {
        if (!p) continue;
        for (CExtensionFile& file : p->files)
            for (CExtensionFunction& f : file.functions)
            {
                // The package is held by pointer, so this address stays valid even if the package
                // vector moves its elements.
                f.package = p.get();
                // Negative ids name no row.
                if (f.id < 0) continue;
                // Functions with the same id share one row, and a later binding replaces an
                // earlier one, whereas the searches by id stop at the first.
                ExtensionFunctionRow& row = ExtensionFunctionTable[f.id];
                switch (file.kind)
                {
                case EXTENSION_FILE_NATIVE:
                    BindNative(file, f, row);
                    break;
                case EXTENSION_FILE_SCRIPT:
                    // No source text reaches here, so the function keeps no code.
                    break;
                case EXTENSION_FILE_OTHER:
                    row.kind = EXTENSION_ROW_OTHER;
                    break;
                // The row already exists with its defaults, so such a function reads as native
                // with no library entry.
                default:
                    break;
                }
            }
    }
    return true;
}

int Extension_Find(const char* name)
{
    int id = -1;
    if (name == nullptr) return id;
    ForEachFunction(
        [&](const CExtensionFunction& f)
        {
            if (f.name != name) return false;
            id = f.id;
            return true;
        });
    return id;
}

int Extension_GetArgCount(int id)
{
    // Kept apart from -1, which is a valid count meaning any number of arguments.
    int count = -100;
    ForEachFunction(
        [&](const CExtensionFunction& f)
        {
            if (f.id != id) return false;
            count = f.argCount;
            return true;
        });
    return count;
}

const char* Extension_GetName(int id)
{
    const char* name = nullptr;
    ForEachFunction(
        [&](const CExtensionFunction& f)
        {
            if (f.id != id || f.name.empty()) return false;
            // Points into the function's own string, so it lasts only as long as the package.
            name = f.name.c_str();
            return true;
        });
    return name;
}

int Extension_GetKind(int id)
{
    const ExtensionFunctionRow* row = Row(id);
    return row != nullptr ? row->kind : -1;
}

bool Extension_CallById(int id, int argc, const VMValue* args, VMValue* result)
{
    const ExtensionFunctionRow* row = Row(id);
    if (row == nullptr) return false;
    switch (row->kind)
    {
    case EXTENSION_ROW_NATIVE:
        DLLCall(row->libraryEntry, argc, args, result);
        return true;
    case EXTENSION_ROW_OTHER:
        return true;
    default:
        return false;
    }
}

bool Extension_RunInitFunctions(ExtensionScriptRunner runScript)
{
    // Set before the run, so the final functions are still due when an init function fails.
    InitFunctionsRan = true;
    return RunAll(true, runScript);
}

bool Extension_RunFinalFunctions(ExtensionScriptRunner runScript)
{
    if (!InitFunctionsRan) return true;
    // Cleared before the run, so a call made meanwhile or after a failure does nothing and returns
    // true.
    InitFunctionsRan = false;
    return RunAll(false, runScript);
}

void Extension_Free()
{
    // Function names and package pointers handed out earlier end here.
    ExtensionPackages.clear();
    ExtensionFunctionTable.clear();
    MaxId = -1;
    InitFunctionsRan = false;
}
