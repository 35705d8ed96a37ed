/*
 * Plays a built package either inside this process or on the runner binary, and returns the
 * printed lines. Game_Play copies the package into the game image, loads and prepares the
 * resources, then steps the world and obeys NewRoomCode after each step. Game_PlayOnRunner writes
 * the package to a scratch folder and starts the runner on it. The small builders below them make
 * the package parts that tests combine.
 */
#include "support/GameHarness.h"

#include "support/RunnerProcess.h"
#include "support/ScratchFolder.h"

#include "app/GameData.h"
#include "app/RunGlobals.h"
#include "app/WorldHost.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/Constants.h"
#include "runtime/VariableList.h"
#include "support/GameChunks.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/SavedGame.h"
#include "world/Script.h"
#include "world/StepStages.h"
#include "world/TimeLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

RunnerRunResult Game_PlayOnRunner(const CPackageWriter& package)
{
    RunnerRunResult r;
    ScratchFolder dir;
    const std::string game = dir / "data.win";
    // A package that could not be written gives exit code -1 and no lines.
    if (!package.WriteFile(game)) return r;
    RunnerResult run = RunRunner({"-game", game}, "", 0, 60000);
    // A run that timed out or died by a signal also reports -1, whatever exit code came with it.
    r.exitCode = run.timedOut || run.signal != 0 ? -1 : run.exitCode;
    r.lines = TestGame_Lines(run.out);
    return r;
}

bool Game_LinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    size_t at = 0;
    // Each line can satisfy one wanted entry at most, so a text wanted twice must be printed
    // twice. With wanted {A, B}, the lines A, C, B move at to 2 and match; B, A stops at 1. An
    // empty wanted list matches anything.
    for (const std::string& line : lines)
        if (at < wanted.size() && line == wanted[at]) ++at;
    return at == wanted.size();
}

PackageEvent Game_Event(int type, int subtype, const std::string& source)
{
    PackageEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = source;
    return e;
}

PackageCodeSlot Game_Code(const std::string& source)
{
    PackageCodeSlot s;
    s.source = source;
    return s;
}

PackageInstance Game_Instance(int object, int id, int x, int y)
{
    PackageInstance in;
    in.object = object;
    in.id = id;
    in.x = x;
    in.y = y;
    return in;
}

PackageRoom Game_Room(const std::string& name, std::vector<PackageInstance> instances, bool persistent)
{
    PackageRoom r;
    r.name = name;
    r.caption = name;
    r.persistent = persistent;
    r.instances = std::move(instances);
    return r;
}

GameRunResult Game_Play(const CPackageWriter& package, int maxSteps)
{
    GameRunResult r;
    std::vector<uint8_t> bytes = package.Build();
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string error;
    // Both captures start before the runtime is set up, so output from loading is caught too.
    // Debug output is only kept off the test's console, while out supplies the result.
    CConsoleCapture quiet(DebugConsole);
    CConsoleCapture out(OutputConsole);
    TestGame_InitRuntime();
    bool loaded =
        GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error) && GetHeaderInformation();
    // The code table is a position inside the image, so the image must be set first. It is null
    // when the package has no code.
    if (loaded)
        Code_SetChunk(GameImage, GameImageSize, CodePresent ? GameImage + CodeTableOffset : nullptr,
                      static_cast<int>(CodeCount));
    // Preparing stops at the first failure, and prepared then stays false, so the game never
    // starts.
    if (loaded && TestGame_LoadChunks())
        r.prepared = Script_Prepare() && TimeLine_Prepare() && Object_Prepare() && Room_Prepare();
    if (r.prepared)
    {
        StartGame();
        bool running = true;
        while (running && r.steps < maxSteps)
        {
            SavedGame_ApplyPending();
            if (Run_WorldStep()) ++StepCounter;
            // Each pass counts here, even when Run_WorldStep returns false and StepCounter stands
            // still, so maxSteps always bounds the loop.
            ++r.steps;
            // -1 keeps the current room, -100 and -400 end the play, and -200 ends and starts the
            // game again. Another value is taken as the room to enter.
            switch (NewRoomCode)
            {
            case -1:
                break;
            case -100:
            case -400:
                running = false;
                break;
            case -200:
                EndGame();
                StartGame();
                break;
            default:
                Run_GotoRoom(NewRoomCode);
                break;
            }
        }
        // This also runs when the step limit ended the loop, and before the output is read, so
        // lines printed at game end are included.
        EndGame();
    }
    SavedGame_Reset();
    r.lines = TestGame_Lines(out.Text());
    TestGame_Free();
    // NewRoomCode is global, so a code left from this play would otherwise act on the next one.
    NewRoomCode = -1;
    return r;
}
