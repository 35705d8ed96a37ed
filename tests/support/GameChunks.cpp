/*
 * Sets up, fills and empties the runtime's global tables for games played inside the test process.
 * The order of use is TestGame_InitRuntime, then the image, then TestGame_LoadChunks, and
 * TestGame_Free at the end. Everything works on process-wide state, so one play must be freed
 * before the next begins.
 */
#include "support/GameChunks.h"

#include "app/GameData.h"
#include "app/RunGlobals.h"
#include "app/Runner.h"
#include "app/WorldHost.h"
#include "assets/particles/Particle.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "base/MemoryManager.h"
#include "data/package/GameImage.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/Constants.h"
#include "runtime/VariableList.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "support/PackageWriter.h"
#include "world/TimeLine.h"

#include <cstring>
#include <sstream>

bool TestGame_LoadChunks()
{
    // Chunks are read in the order GameChunks lists them. A tag without a branch counts as read,
    // and the first reader that fails ends the walk.
    for (const GameChunk& c : GameChunks)
    {
        bool ok = true;
        if (c.tag == ChunkTag("GEN8"))
            ok = Header_Load(c.offset, c.size);
        else if (c.tag == ChunkTag("SPRT"))
            ok = Sprite_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("BGND"))
            ok = Background_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("SCPT"))
            ok = Script_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("TMLN"))
            ok = TimeLine_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("OBJT"))
            ok = Object_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("ROOM"))
            ok = Room_LoadChunk(c.offset, c.size);
        if (!ok) return false;
    }
    return true;
}

bool TestGame_LoadSprites(const CPackageWriter& w)
{
    const std::vector<uint8_t> bytes = w.Build();
    // The bytes are copied because the vector ends with this function, while the image must
    // outlive it.
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string error;
    if (!GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error)) return false;
    // A package without a SPRT chunk still gives true and loads no sprites.
    for (const GameChunk& c : GameChunks)
        if (c.tag == ChunkTag("SPRT") && !Sprite_LoadChunk(c.offset, c.size)) return false;
    return true;
}

std::vector<std::string> TestGame_Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void TestGame_InitRuntime()
{
    World_Install();
    Runner_InstallVariableLists();
    Compiler_Install();
    // The runner registers the built-in constants before it compiles anything; without them
    // self, global, true and the rest would compile as plain variables that read 0.
    Code_Constant_Free();
    Code_Constant_Init();
    BuiltinVariable_Init();
    RunGlobals_Init();
    // Every play starts with fresh globals, as a game loaded by the runner does.
    Variable_Global_Init();
    Particle_Reset();
}

void TestGame_Free()
{
    // Event lists go while their objects still exist, and the resources go before the code tables.
    Object_FreeEventLists();
    Object_FreeAll();
    Room_ClearTemplates();
    Script_Clear();
    TimeLine_Clear();
    Sprite_Clear();
    Background_Clear();
    Particle_Reset();
    BuiltinFunction_FreeAll();
    BuiltinVariable_Free();
    Code_FreeAll();
    Code_Constant_Free();
    // The code chunk is set with pointers into the image, so it is cleared before the image is
    // freed.
    Code_ClearChunk();
    GameData_Free();
}
