// The table of bound native functions: binding a library export to an entry, calling an
// entry with script values, releasing libraries.
//
// Libraries are opened with dlopen (RTLD_NOW | RTLD_LOCAL) at the paths of
// NativeLibrary_Candidates, the first that opens winning; calls go through libffi with a call
// interface prepared when the function is bound, so a call allocates nothing but the copy of
// a string result. Arguments are reals (doubles) or strings (pointers to the runner's UTF-8
// text, valid during the call); results a real or a string, copied at once (a null pointer
// gives the empty string). At most 16 arguments, and strings only among at most 4.
//
// An export is looked up under its plain name first, then under the decorated stdcall form
// ("_name@bytes", 8 bytes a real, 4 a string) that Windows libraries use; an ELF library
// rarely holds the second. The stdcall flag only records which name was found: x86-64 has one
// calling convention, so both are called alike, whatever convention the game asked for.
//
// A call passes the number of a value bound as real (0 for a value that is no number) and the
// text of a value bound as string (the empty text for a value that is no string): a library
// is never handed a pointer that is not a text. With "-ext" (ExtensionCallsDisabled) a call
// returns real 0 without entering the library.
//
// Entries are never removed or reordered, so an index stays valid; a released library's
// entries do nothing when called. Binding the same resolved path again reuses its handle.
// Main thread only.
#pragma once

struct VMValue;

constexpr int NATIVE_MAX_ARGUMENTS = 16;
// Functions of more arguments take reals only.
constexpr int NATIVE_MAX_MIXED_ARGUMENTS = 4;

// Argument and result kinds.
constexpr int NATIVE_KIND_REAL = 0;
constexpr int NATIVE_KIND_STRING = 1;

// Binds function of library; argKinds holds argCount kinds (null: all real). The calling
// convention is not consulted. The new entry's index, or -1 when the library or the export
// is not found or the arguments are more than the limits allow.
int DLLDefine(const char* library, const char* function, int callingConvention, int argCount,
              const int* argKinds, bool resultIsString);

// Calls entry index; result is always written (real 0 unless the call is made): nothing is
// called for an index that names no entry, an argument count other than the bound one or a
// released library.
void DLLCall(int index, int argc, const VMValue* args, VMValue* result);

// Releases the library at library (the stored path, or a name that resolves to it); its
// entries then do nothing.
void DLLFree(const char* library);

// The number of bound entries.
int DLL_Count();
// Whether entry index was bound under the decorated name.
bool DLL_IsStdcall(int index);
// The path entry index loaded its library from ("" for no entry).
const char* DLL_LibraryPath(int index);

// Empties the table at shutdown; the libraries stay loaded.
void DLL_FreeAll();
