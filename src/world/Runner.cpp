/*
 * Takes the runner from defaults to the main loop and cleans up afterwards. Runner_PreInit has to
 * come before Runner_StartUp, because it resets the header, options and run state that start-up
 * then works with. Runner_StartUp loads the game, creates the window, sets up graphics and calls
 * PrepareGame, which loads the game data, walks the preparation table and hands over to Run_Start.
 * A failing stage ends the chain, and ExitCode carries the outcome: a later stage sets it only
 * while it is still 0.
 */
#include "world/Runner.h"

#include "host/Window.h"
#include "runtime/Function_Math.h"
#include "world/CommandLine.h"
#include "world/FrameLoop.h"
#include "world/Function_Date.h"
#include "world/GameData.h"
#include "world/Options.h"
#include "world/ProcessEntry.h"
#include "world/RunGlobals.h"
#include "world/RunnerLog.h"

#include <cstdlib>
#include <ctime>

namespace
{
// 0 means that no failure has been recorded. The start-up code tests for it so that one failure is
// not reported twice.
int ExitCode = 0;
// Calendar time in seconds, taken once the game is loaded and before its header is read.
int64_t StartCalendarTime = 0;
// Read by Run_Start after the loop has been entered: when set, the game starts paused.
bool WaitForDebugger = false;

// One row of the preparation table: when run returns false, failure is shown in a message box and
// the remaining rows are not run.
struct PrepareStep
{
    // Carries its own line break, because the log adds none.
    const char* printed;
    bool (*run)();
    const char* failure;
};

// The preparation steps of the subsystems that are not built yet succeed at once.
bool NotBuiltYet() { return true; }

// The rows run from top to bottom, so their order here is the order of preparation.
const PrepareStep PrepareSteps[] = {
    {"Extension_Prepare() \n", NotBuiltYet, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", NotBuiltYet, "Failed to define the constants."},
    {"Script_Prepare() \n", NotBuiltYet, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", NotBuiltYet, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", NotBuiltYet, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", NotBuiltYet, "Failed to prepare the rooms."},
    {"Sound_Prepare() \n", NotBuiltYet, "Failed to prepare the sounds."},
};

// Unlike a PrepareStep, init returns nothing, so a module has no way to stop start-up.
struct ModuleStep
{
    const char* progress;
    void (*init)();
};

void NoModule() {}

// The built-in modules in registration order; modules not built yet register
// nothing, but their progress text still shows where they belong.
const ModuleStep Modules[] = {
    {"HighScore..", NoModule}, {"Game..", NoModule},     {"Math..", Function_Math_Init}, {"Graphic..", NoModule},
    {"Action..", NoModule},    {"File..", NoModule},     {"Resource..", NoModule}, {"Interaction..", NoModule},
    {"3D..", NoModule},        {"Particle..", NoModule}, {"Misc..", InitDateFunctions}, {"DS..", NoModule},
    {"Sound..", NoModule},     {"Physics..", NoModule},  {"Gamepad..", NoModule},  {"Buffers..", NoModule},
    {"Networking..", NoModule}, {"Shaders..", NoModule}, {"Quib..", NoModule},
};

// The debug server: the remote debugger is not part of this build, so a game
// built for it runs without one and start-up never waits.
void StartDebugServer()
{
    if (DebugGameFlag != 0) return;
    if (!OldDebugMode)
        NewDebuggerFlag = true;
    else if (!NewDebuggerFlag)
        return;
    RunnerLog_Output("Start debug server\n");
    RunnerLog_Output("The remote debugger is not available in this runner.\n");
    RunnerLog_Output("Failed to create debug server\n");
    WaitForDebugger = false;
}

// Display-mode codes of the OPTN chunk; -1 keeps the current value.
int DepthFromCode(int code) { return code == 1 ? 16 : code == 2 ? 32 : -1; }
// Code 2 picks row 1 and gives 640 by 480; 0, 7 or any other code outside 1 to 6 sets both values
// to -1.
void ResolutionFromCode(int code, int& w, int& h)
{
    static const int sizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    if (code >= 1 && code <= 6)
    {
        w = sizes[code - 1][0];
        h = sizes[code - 1][1];
    }
    else
        w = h = -1;
}
// Code 3 gives 85; a code outside 1 to 5 gives -1.
int FrequencyFromCode(int code)
{
    static const int rates[] = {60, 70, 85, 100, 120};
    return code >= 1 && code <= 5 ? rates[code - 1] : -1;
}
} // namespace

void Runner_SetExitCode(int code) { ExitCode = code; }
int Runner_ExitCode() { return ExitCode; }

// Overwrites whatever exit code was set before, so a caller that wants to keep an earlier one
// tests for 0 first, as Runner_StartUp does.
void Runner_FatalStartError(const char* text)
{
    Window_ShowMessage(text);
    Runner_SetExitCode(1);
}

int Runner_FindBuiltin(const char*) { return -1; }

// No step here reports a failure, so the result is true on every call.
bool Runner_PreInit()
{
    Run_TimeMicros();
    RunGlobals_Init();
    GameData_ResetHeader();
    Options_SetDefaults();
    WaitForDebugger = false;
    ProcessMessages();
    return true;
}

// The progress texts have no line break, so they build up one log line, "HighScore..Game..Math..",
// which "Fini" closes.
void InitKWLFunctions()
{
    for (const ModuleStep& m : Modules)
    {
        RunnerLog_Debug("%s", m.progress);
        m.init();
    }
    RunnerLog_Debug("Fini\n");
}

// Only HostWindow_InitGraphics can make this fail; the texture lines are logged after it has
// succeeded.
bool InitGraphics()
{
    if (SetDisplayMode)
    {
        // Left without initial values because ResolutionFromCode sets both on every path.
        int w, h;
        ResolutionFromCode(DisplayResolutionCode, w, h);
        // Display modes are the window layer's; a window-sized desktop is kept.
        (void)DepthFromCode(DisplayDepthCode);
        (void)FrequencyFromCode(DisplayFrequencyCode);
    }
    RunnerLog_Debug("GR_D3D_Init()\n");
    if (!HostWindow_InitGraphics()) return false;
    RunnerLog_Debug("Background_InitTextures()\n");
    RunnerLog_Debug("Sprite_InitTextures()\n");
    RunnerLog_Debug("Font_InitTextures()\n");
    return true;
}

// Each stage needs the one before it: the window takes its size and title after the header has
// been read, and graphics are set up after the window is created.
void Runner_StartUp()
{
    if (!RunnerLoadGame()) return;
    StartCalendarTime = static_cast<int64_t>(std::time(nullptr));

    RunnerLog_Debug("Get Resolution\n");
    if (!GetHeaderInformation())
    {
        // A non-zero code means the failure was already recorded, so the damage text is shown only
        // when nothing else has set one.
        if (Runner_ExitCode() == 0) Runner_FatalStartError(GameData_DamageText());
        return;
    }
    RunnerLog_Debug("Create Window\n");
    MainWindow_Create(WindowWidth, WindowHeight, DisplayName.c_str());
    RunnerLog_Debug("Init Graphics\n");
    if (!InitGraphics())
    {
        Runner_SetExitCode(1);
        return;
    }
    RunnerLog_Debug("IO Init\n");
    RunnerLog_Debug("Process Messages\n");
    ProcessMessages();
    RunnerLog_Debug("Start Frame\n");
    RunnerLog_Debug("Part Create Textures\n");
    RunnerLog_Debug("Debug Init Remote Interface\n");
    RunnerLog_Debug("VM Init\n");
    StartDebugServer();
    RunnerLog_Debug("Create Score Form\n");
    RunnerLog_Debug("Create Load Form\n");
    RunnerLog_Debug("Create Error Form\n");
    RunnerLog_Debug("Do The Work\n");
    // PrepareGame can fail without setting a code; 1 is filled in then, and a code set earlier is
    // kept.
    if (!PrepareGame() && Runner_ExitCode() == 0) Runner_SetExitCode(1);
}

bool PrepareGame()
{
    // A fixed seed gives std::rand the same sequence on every run.
    std::srand(2101988);
    if (!LoadGameData())
    {
        RunnerLog_Debug("Failed to load the game\n");
        // The message box appears only for damaged data; another load failure leaves just the log
        // line.
        if (GameData_IsDamaged()) Window_ShowMessage(GameData_DamageText());
        return false;
    }
    RunnerLog_Debug("PrepareGame()\n");
    if (!Game_Prepare()) return false;
    RunnerLog_Debug("Run_Start\n");
    Run_Start();
    return true;
}

// Stops at the first failing row, so later subsystems are not prepared on top of one that failed.
bool Game_Prepare()
{
    for (const PrepareStep& s : PrepareSteps)
    {
        RunnerLog_Debug("%s", s.printed);
        if (!s.run())
        {
            Window_ShowMessage(s.failure);
            return false;
        }
    }
    RunnerLog_Debug("InitGraphics() \n");
    RunnerLog_Debug("Finished PrepareGame() \n");
    return true;
}

// Puts the counters back to their starting values for a new game. Run_Start calls it only when no
// game is running yet.
void Runner_StartGame()
{
    RunnerLog_Debug("StartGame()\n");
    Score = 0;
    Lives = -1;
    CursorSprite = -1;
    StepCounter = 0;
    TransitionKind = 0;
    // The first room of the room order is entered here once rooms exist.
    RunnerLog_Debug("StartGame() - DONE\n");
}

void Runner_EndGame()
{
    // Leaving the current room and the extensions' final functions come with them.
}

// Pending window messages are handled before the first step is timed.
void Run_EnterLoop()
{
    Run_ResetFrameClock();
    ProcessMessages();
    RunnerLog_Debug("**********************************.\n");
    RunnerLog_Debug("Entering main loop.\n");
    RunnerLog_Debug("**********************************.\n");
    // Taken last, so the time spent on messages and logging above does not count towards the first
    // step.
    LastStepTime = Run_TimeMicros();
}

void Run_Start()
{
    if (!GameRunning)
    {
        // Set before the start code runs, so that code already sees a running game. A second
        // Run_Start finds the flag set, skips the start and only enters the loop again.
        GameRunning = true;
        Runner_StartGame();
    }
    GameRunning = true;
    DebuggerPaused = false;
    Run_EnterLoop();
    if (WaitForDebugger)
    {
        DebuggerPaused = true;
        RunnerLog_Output("...Waiting for debugger to connect...\n");
    }
}

// The window goes before the game data, and the options end at their defaults rather than at the
// finished game's values.
void Runner_Shutdown()
{
    MainWindow_Destroy();
    GameData_Free();
    Options_SetDefaults();
}
