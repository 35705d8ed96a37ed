// Extension packages: named groups of files whose functions scripts call like built-ins.
//
// The packages come from the EXTN chunk. A native-library file (kind 1) names a library
// beside the game file whose exports are bound through the native-call table (NativeCall.h)
// when the game is prepared; a script-source file (kind 2) would carry script functions, but
// the chunk holds no source text, so its functions keep no code and their calls do nothing;
// a file of kind 4 declares functions this platform does not implement (calls do nothing);
// any other kind is never bound. Byte code addresses extension function id i as function
// index 500000 + i.
//
// The package of the authoring tool itself (folder name exactly "QuibGames") is dropped when
// the game is prepared. A function that cannot be bound (missing library or export, more
// than 16 arguments) is silent: its calls leave the real 0.
//
// Each file's init function runs when the game starts, its final function when it ends: a
// script of that name when there is one, else the function of that name in the same
// package. Final functions run only after init functions have run and then once, so a game
// that never started (or ended twice in a row) does not finalise a library it never set up.
//
// The chunk is outside input: counts and offsets are checked against the image, a damaged
// record fails the load with its damage reported. Main thread only.
#pragma once

#include "data/package/GameImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VMValue;

constexpr int EXTENSION_MAX_ARGUMENT_KINDS = 16;
// Argument and return kinds of an extension function: 1 a string, any other value a real.
constexpr int EXTENSION_KIND_STRING = 1;
constexpr int EXTENSION_KIND_REAL = 2;

// File kinds.
constexpr int EXTENSION_FILE_NATIVE = 1;
constexpr int EXTENSION_FILE_SCRIPT = 2;
constexpr int EXTENSION_FILE_OTHER = 4;

// Rows of the extension function table.
constexpr int EXTENSION_ROW_NATIVE = 0;
constexpr int EXTENSION_ROW_SCRIPT = 1;
constexpr int EXTENSION_ROW_OTHER = 2;

// The folder name of the authoring tool's own package.
constexpr const char* EXTENSION_TOOL_FOLDER = "QuibGames";

struct CExtensionPackage;

struct CExtensionFunction
{
    std::string name;         // what scripts call it by
    std::string externalName; // the library's export
    int callingConvention = 0;
    int id = 0;
    int argCount = -1;
    int argKinds[EXTENSION_MAX_ARGUMENT_KINDS] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int returnKind = EXTENSION_KIND_REAL;
    const CExtensionPackage* package = nullptr; // set when prepared

    // The kind of argument i; past the 16th, a real.
    int ArgKind(int i) const { return i >= 0 && i < EXTENSION_MAX_ARGUMENT_KINDS ? argKinds[i] : 2; }
};

struct CExtensionConstant
{
    std::string name, value;
};

struct CExtensionFile
{
    std::string fileName;
    int kind = 0;
    std::string initName, finalName; // empty: none
    std::vector<CExtensionFunction> functions;
    std::vector<CExtensionConstant> constants; // the chunk carries none
};

struct CExtensionPackage
{
    std::string folderName;
    std::string name;
    std::string thirdText; // stored only
    std::vector<CExtensionFile> files;
};

// The package table; a null slot is empty (an empty chunk slot or a dropped package).
extern std::vector<std::unique_ptr<CExtensionPackage>> ExtensionPackages;

// Reads the EXTN chunk at data (size bytes) of image, replacing the table. False (after the
// damage is reported) for a damaged chunk.
bool Extension_Load(const uint8_t* data, uint32_t size, const CImageView& image);
// The same on the chunk at offset of the loaded game file (the loader's chunk walk).
bool Extension_LoadChunk(uint32_t offset, uint32_t size);

// Drops the tool's package, registers the files' constants, builds the function table and
// binds the native functions, libraries looked for in the game file's folder.
bool Extension_Prepare();

// The id of the first function of exactly that name (packages, files and functions in
// order), or -1.
int Extension_Find(const char* name);
// The argument count of the first function with that id (-1 any); -100 when none has it.
int Extension_GetArgCount(int id);
// The name of the first function with that id whose name is not empty; null when none.
const char* Extension_GetName(int id);
// The table row kind of id; -1 outside the table.
int Extension_GetKind(int id);

// Calls function id with argc values into result, which the caller has preset: a native
// function writes its result (real 0 when it is not bound); a function of another platform
// leaves the preset. False for an id outside the table or a script row (which has no code).
bool Extension_CallById(int id, int argc, const VMValue* args, VMValue* result);

// Runs a script by name on a fresh instance with no arguments: 1 it ran, 0 it failed (the
// error text in CodeErrorText), -1 there is no script of that name.
using ExtensionScriptRunner = int (*)(const char* name);

// Each kept file's init (final) function, packages and files in order. False, after the
// error is shown with abort, when a script fails or no function has the name.
bool Extension_RunInitFunctions(ExtensionScriptRunner runScript);
bool Extension_RunFinalFunctions(ExtensionScriptRunner runScript);

// Empties the package table and the function table (shutdown, tests).
void Extension_Free();
