// The language's named constants: the built-in table, the game's user constants, and the
// identifier lookup of the compiler's symbol pass (resource names first, then constants).
//
// `Constants` holds the built-in constants (order checked by a test) and the game's user
// constants, whose value texts are compiled and folded. Resource names resolve through finders
// that each resource module plugs in with `Constants_SetResourceFinder`, asked in the fixed
// order object, sprite, sound, audio, background, path, font, time line, script, room.
#pragma once

#include "runtime/Value.h"

// The number of built-in constants Code_Constant_Init registers (without -steam).
constexpr int BUILTIN_CONSTANT_COUNT = 368;

// Resource tables asked by ResolveIdentifier, in the order they are asked.
enum ConstantResourceKind
{
    CONSTANT_RESOURCE_OBJECT,
    CONSTANT_RESOURCE_SPRITE,
    CONSTANT_RESOURCE_SOUND,
    CONSTANT_RESOURCE_AUDIO,
    CONSTANT_RESOURCE_BACKGROUND,
    CONSTANT_RESOURCE_PATH,
    CONSTANT_RESOURCE_FONT,
    CONSTANT_RESOURCE_TIMELINE,
    CONSTANT_RESOURCE_SCRIPT,
    CONSTANT_RESOURCE_ROOM,
    CONSTANT_RESOURCE_KIND_COUNT
};

// A resource table's name lookup: the index of the resource with exactly that name, or -1.
using ConstantResourceFinder = int (*)(const char* name);

// Each resource module plugs its finder in when its table exists (null unplugs it).
void Constants_SetResourceFinder(ConstantResourceKind kind, ConstantResourceFinder finder);
// The finder plugged in for a kind, or null (asset_get_type asks the tables one by one).
ConstantResourceFinder Constants_GetResourceFinder(ConstantResourceKind kind);

// Appends a row with copies of name and value; a later row hides an earlier one of the same name.
void AddConstant(const char* name, const VMValue* value);
void AddConstantReal(const char* name, double value);
void AddConstantString(const char* name, const char* text);

// The symbol pass's lookup: a resource index (as a real), else the newest constant of exactly
// that name (a copy). Unknown names answer false and leave out a real.
bool ResolveIdentifier(const char* name, VMValue* out);

// Case-insensitive lookup, newest first; the row's value (borrowed) or null.
const VMValue* FindConstantNoCase(const char* name);

bool IsValidConstantName(const char* text);

// Adds a game or extension constant. The name is trimmed of bytes up to 32; an invalid name
// shows its message box and answers false. The value text is compiled as an expression and
// the constant holds its folded value (real 0 when there is none or it does not fold).
bool AddUserConstant(const char* name, const char* valueText);

// Registers the built-in constants (pre-initialisation). With Steam support switched on by the
// command line, dll_cdecl and dll_stdcall are left out.
void Code_Constant_Init(bool steamEnabled = false);

// One user constant of the game, as read from the options chunk.
struct UserConstantText
{
    const char* name;
    const char* value;
};

// Registers the game's user constants in order; false at the first invalid name.
bool Code_Constant_Prepare(const UserConstantText* constants, int count);

// Frees every row (shutdown).
void Code_Constant_Free();

// Rows for tests and the debugger: count, and the name and value of row i (oldest first).
int Constants_Count();
const char* Constants_Name(int i);
const VMValue* Constants_Value(int i);
