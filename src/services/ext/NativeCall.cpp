/*
 * Binds exports of shared libraries to table entries and calls them with script values through
 * libffi. DLLDefine resolves the library and the export, prepares the call description and appends
 * an entry; DLLCall later needs just the entry's index. The file-wide table is also the record of
 * which handles are open: binding looks there before dlopen, and DLLFree clears the handles it
 * closes but keeps the entries. An entry must therefore be checked for a null module before its
 * procedure address is used.
 */
#include "services/ext/NativeCall.h"

#include "host/ProcessSettings.h"
#include "runtime/Value.h"
#include "services/ext/NativeLibraryPath.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct ExternalFunctionEntry
{
    std::string libraryPath;
    void* module = nullptr; // null once the library is released
    std::string functionName;
    void* procedure = nullptr;
    int stdcall = 0;
    int argCount = 0;
    int argKinds[NATIVE_MAX_ARGUMENTS + 1] = {};
    int resultKind = NATIVE_KIND_REAL;
    ffi_cif cif{};
    ffi_type* argTypes[NATIVE_MAX_ARGUMENTS] = {};
};

// Entries live on the heap because ffi_prep_cif leaves a pointer to argTypes inside cif. Growing
// the vector moves the unique_ptrs but not the entries, so that pointer stays good; storing
// entries by value would break it.
std::vector<std::unique_ptr<ExternalFunctionEntry>> ExtensionDllList;

// The handle of the last entry loaded from path, when it is still loaded.
void* LoadedHandle(const std::string& path)
{
    // Searched from the newest entry because released ones keep their path with a null module.
    // After bind, free and bind again, entry 0 holds null and entry 1 the live handle; a search
    // from the front would find null and open the library a second time, raising its dlopen count
    // although DLLFree closes a handle once.
    for (auto it = ExtensionDllList.rbegin(); it != ExtensionDllList.rend(); ++it)
        if ((*it)->libraryPath == path) return (*it)->module;
    return nullptr;
}

// The first candidate that is loaded already or opens; its path in *path.
void* OpenLibrary(const char* library, std::string* path)
{
    for (const std::string& candidate : NativeLibrary_Candidates(library))
    {
        void* handle = LoadedHandle(candidate);
        if (handle == nullptr) handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
        {
            *path = candidate;
            return handle;
        }
    }
    return nullptr;
}

// The export under its plain name, else under the decorated stdcall name.
void* FindExport(void* module, const char* name, int argBytes, int* stdcall)
{
    *stdcall = 0;
    if (void* p = dlsym(module, name)) return p;
    char decorated[1100];
    // argBytes counts 8 for a real and 4 for a string, so a function f taking one of each is
    // looked up as "_f@12".
    std::snprintf(decorated, sizeof decorated, "_%s@%d", name, argBytes);
    if (void* p = dlsym(module, decorated))
    {
        *stdcall = 1;
        return p;
    }
    return nullptr;
}

ExternalFunctionEntry* Entry(int index)
{
    // A negative or too large index gives null, which the callers turn into their own neutral
    // result.
    if (index < 0 || index >= static_cast<int>(ExtensionDllList.size())) return nullptr;
    return ExtensionDllList[static_cast<size_t>(index)].get();
}
} // namespace

int DLLDefine(const char* library, const char* function, int, int argCount, const int* argKinds,
              bool resultIsString)
{
    if (argCount < 0 || argCount > NATIVE_MAX_ARGUMENTS || function == nullptr) return -1;
    int argBytes = 0;
    bool anyString = false;
    for (int i = 0; i < argCount; ++i)
    {
        const bool text = argKinds != nullptr && argKinds[i] == NATIVE_KIND_STRING;
        anyString = anyString || text;
        argBytes += text ? 4 : 8;
    }
    // The argument count alone is not enough to refuse: 16 reals pass, while 5 arguments with one
    // string among them do not.
    if (argCount > NATIVE_MAX_MIXED_ARGUMENTS && anyString) return -1;

    // The entry joins the table only after each step has succeeded, so a failed binding uses up no
    // index.
    auto entry = std::make_unique<ExternalFunctionEntry>();
    entry->module = OpenLibrary(library, &entry->libraryPath);
    if (entry->module == nullptr) return -1;
    entry->functionName = function;
    entry->procedure = FindExport(entry->module, function, argBytes, &entry->stdcall);
    // The library stays loaded, as a failed binding on Windows leaves it.
    if (entry->procedure == nullptr) return -1;
    entry->argCount = argCount;
    for (int i = 0; i < argCount; ++i)
    {
        // A kind other than NATIVE_KIND_STRING is stored as real, which keeps argKinds and
        // argTypes in agreement for DLLCall.
        entry->argKinds[i] =
            argKinds != nullptr && argKinds[i] == NATIVE_KIND_STRING ? NATIVE_KIND_STRING : NATIVE_KIND_REAL;
        entry->argTypes[i] = entry->argKinds[i] == NATIVE_KIND_STRING ? &ffi_type_pointer : &ffi_type_double;
    }
    entry->resultKind = resultIsString ? NATIVE_KIND_STRING : NATIVE_KIND_REAL;
    ffi_type* resultType = resultIsString ? &ffi_type_pointer : &ffi_type_double;
    if (ffi_prep_cif(&entry->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(argCount), resultType,
                     entry->argTypes) != FFI_OK)
        return -1;
    ExtensionDllList.push_back(std::move(entry));
    return static_cast<int>(ExtensionDllList.size()) - 1;
}

void DLLCall(int index, int argc, const VMValue* args, VMValue* result)
{
    // The result is overwritten before the arguments are read, so it must not be one of args.
    // Setting it to 0 first lets the early returns below leave a valid value.
    VMValue_Free(result);
    VMValue_SetReal(result, 0);
    ExternalFunctionEntry* e = Entry(index);
    if (e == nullptr || argc != e->argCount || e->module == nullptr) return;
    if (ExtensionCallsDisabled) return;
    double reals[NATIVE_MAX_ARGUMENTS];
    const char* texts[NATIVE_MAX_ARGUMENTS];
    // libffi takes the address of each argument. For a string that is the address of the pointer
    // in texts[i], not the text itself, so both arrays must outlive ffi_call.
    void* values[NATIVE_MAX_ARGUMENTS];
    for (int i = 0; i < argc; ++i)
    {
        if (e->argKinds[i] == NATIVE_KIND_STRING)
        {
            const char* text = VMValue_Text(&args[i]);
            texts[i] = text != nullptr ? text : "";
            values[i] = &texts[i];
        }
        else
        {
            reals[i] = VMValue_Number(&args[i]);
            values[i] = &reals[i];
        }
    }
    union
    {
        double real;
        const char* text;
        // libffi may write a whole register word for a result; this member keeps the buffer at
        // least that wide.
        ffi_arg word;
    } out{};
    ffi_call(&e->cif, FFI_FN(e->procedure), &out, values);
    if (e->resultKind == NATIVE_KIND_STRING)
        VMValue_SetString(result, out.text != nullptr ? out.text : "");
    else
        VMValue_SetReal(result, out.real);
}

void DLLFree(const char* library)
{
    if (library == nullptr) return;
    std::vector<std::string> names = NativeLibrary_Candidates(library);
    // The name as given is compared too, so a stored path still matches when its file no longer
    // passes the candidate checks. Entries under any candidate are released, not just those under
    // the first one found.
    names.insert(names.begin(), library);
    // Each handle is released once, however many entries share it.
    std::vector<void*> released;
    for (const std::unique_ptr<ExternalFunctionEntry>& e : ExtensionDllList)
    {
        if (e->module == nullptr) continue;
        bool match = false;
        for (const std::string& name : names)
            match = match || e->libraryPath == name;
        if (!match) continue;
        bool known = false;
        for (void* h : released)
            known = known || h == e->module;
        if (!known)
        {
            released.push_back(e->module);
            dlclose(e->module);
        }
        // Cleared for entries that share an already closed handle as well, since their procedure
        // addresses are no longer valid either.
        e->module = nullptr;
    }
}

int DLL_Count()
{
    return static_cast<int>(ExtensionDllList.size());
}

bool DLL_IsStdcall(int index)
{
    const ExternalFunctionEntry* e = Entry(index);
    return e != nullptr && e->stdcall != 0;
}

// The pointer belongs to the entry: it outlives DLLFree, which keeps the path, but not
// DLL_FreeAll.
const char* DLL_LibraryPath(int index)
{
    const ExternalFunctionEntry* e = Entry(index);
    return e != nullptr ? e->libraryPath.c_str() : "";
}

void DLL_FreeAll()
{
    // Old indices must not be used after this, as the next binding starts again at 0.
    ExtensionDllList.clear();
}
