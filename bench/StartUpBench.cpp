// Start-up of a package in source text: the loader's walk over the chunks and the
// preparation that compiles every script and object event. Compiling resolves each
// identifier through the resource finders (object, path, time line, script, room)
// and each call through the script table, so this is where the name lookups of a
// large package add up. Arguments: scripts, objects.

#include "app/GameData.h"
#include "app/RunGlobals.h"
#include "app/Runner.h"
#include "app/WorldHost.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/Constants.h"
#include "runtime/VariableList.h"
#include "support/PackageWriter.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"
#include "world/motion/Path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string ScriptName(int i)
{
    return "scr_step_" + std::to_string(i);
}
std::string ObjectName(int i)
{
    return "obj_unit_" + std::to_string(i);
}

// Every script calls two others and names three objects; `level` is a local, so it
// is looked up in every table and found in none, as most identifiers are.
std::vector<uint8_t> BuildPackage(int scripts, int objects)
{
    CPackageWriter w;
    for (int i = 0; i < scripts; ++i)
    {
        PackageScript s;
        s.name = ScriptName(i);
        s.code.source = "var level;\nlevel = argument0;\n"
                        "if (level <= 0) return " +
                        ObjectName(i % objects) + " + " + ObjectName((i * 7) % objects) +
                        ";\n"
                        "return " +
                        ScriptName((i + 1) % scripts) + "(level - 1) + " + ScriptName((i * 13) % scripts) +
                        "(0) + " + ObjectName((i + 3) % objects) + ";\n";
        w.scripts.push_back(s);
    }
    for (int i = 0; i < objects; ++i)
    {
        PackageObject o;
        o.name = ObjectName(i);
        PackageEvent create;
        create.code.source =
            "x = " + ScriptName((i * 10) % scripts) + "(1) + " + ObjectName((i + 1) % objects) + ";";
        o.events.push_back(create);
        w.objects.push_back(o);
    }
    PackageRoom room;
    room.name = "rm_start";
    w.rooms.push_back(room);
    return w.Build();
}

// The set-up the runner makes before it loads a game, and the release after it.
void BeginGame()
{
    World_Install();
    Compiler_Install();
    Code_Constant_Free();
    Code_Constant_Init();
    BuiltinVariable_Init();
    RunGlobals_Init();
    Variable_Global_Init();
}

void EndGame()
{
    Object_FreeEventLists();
    Object_FreeAll();
    Room_ClearTemplates();
    Script_Clear();
    TimeLine_Clear();
    Path_ClearAll();
    BuiltinFunction_FreeAll();
    BuiltinVariable_Free();
    Code_FreeAll();
    Code_Constant_Free();
    Code_ClearChunk();
    GameData_Free();
}

// The loader logs every chunk and object to stdout, and would bury the figures.
int Silence()
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
    {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    return saved;
}

void Restore(int saved)
{
    std::fflush(stdout);
    if (saved < 0) return;
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

void LoadAndPrepare(benchmark::State& state)
{
    const int scripts = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    const std::vector<uint8_t> package = BuildPackage(scripts, objects);
    for (auto _ : state)
    {
        state.PauseTiming();
        BeginGame();
        const int savedStdout = Silence();
        auto* image = static_cast<uint8_t*>(MEM_ALLOC(package.size()));
        std::memcpy(image, package.data(), package.size());
        state.ResumeTiming();

        std::string error;
        bool ok =
            GameData_SetImage(image, static_cast<uint32_t>(package.size()), error) && GetHeaderInformation();
        if (ok) Code_SetChunk(GameImage, GameImageSize, nullptr, 0);
        ok = ok && LoadGameData() && Game_Prepare();

        state.PauseTiming();
        Restore(savedStdout);
        const bool complete = ok && Script_Count() == scripts && Object_Count() == objects;
        EndGame();
        if (!complete)
        {
            state.SkipWithError("the package did not load and prepare");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (scripts + objects));
}
BENCHMARK(LoadAndPrepare)->Args({300, 30})->Args({3000, 300})->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
