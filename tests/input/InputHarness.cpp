/*
 * Builds a package into bytes, runs them through the runner's own load, prepare, step and teardown
 * calls inside the test process, and hands back the captured output as lines. A run works on
 * process-wide state such as the window, the pending input and the room code, so runs must follow
 * one another and each finishes with its own teardown. The push helpers just queue SDL events; the
 * input layer sees them when the pump drains the queue, which is why the per-step callback runs
 * right before it.
 */
#include "InputHarness.h"

#include "app/FrameLoop.h"
#include "app/GameData.h"
#include "app/ProcessEntry.h"
#include "app/RunGlobals.h"
#include "app/WorldHost.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "input/SdlInput.h"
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
#include "world/Script.h"
#include "world/StepStages.h"
#include "world/TimeLine.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <sstream>

namespace
{
void Push(SDL_Event& e)
{
    SDL_PushEvent(&e);
}
} // namespace

InputPlayResult Input_Play(const CPackageWriter& package, int steps, const std::function<void(int)>& before)
{
    InputPlayResult r;
    std::vector<uint8_t> bytes = package.Build();
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string error;
    // Both captures start before the runtime does, so loading messages are caught too; only the
    // output console's text is returned.
    CConsoleCapture quiet(DebugConsole);
    CConsoleCapture out(OutputConsole);
    TestGame_InitRuntime();
    MainWindow_Create(640, 480, "input test", 0);
    // The runner's first present shows the window; these games run steps without frames.
    HostWindow_Show();
    // Drops events left by window creation or an earlier run, so step 0 sees just what the
    // callback pushed.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SdlInput_Install();
    Clock_SetMessagePump(ProcessMessages);
    // The first hand-over of a process takes the game's state over the pending one; it
    // is made here so the events of step 0 count.
    if (PendingInputState.firstHandOver) IO_Update();
    bool loaded =
        GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error) && GetHeaderInformation();
    IO_Init();
    if (loaded)
        Code_SetChunk(GameImage, GameImageSize, CodePresent ? GameImage + CodeTableOffset : nullptr,
                      static_cast<int>(CodeCount));
    if (loaded && TestGame_LoadChunks())
        r.prepared = Script_Prepare() && TimeLine_Prepare() && Object_Prepare() && Room_Prepare();
    // A failed load or prepare skips the play but still reaches the teardown below; the caller
    // then sees prepared false and 0 steps.
    if (r.prepared)
    {
        GameRunning = true;
        StartGame();
        bool running = true;
        while (running && r.steps < steps)
        {
            before(r.steps);
            ProcessMessages();
            IO_CopyPointerSlots();
            Run_Step();
            ++r.steps;
            // The step that asks for the end is already counted. Codes from 0 up are rooms to
            // enter before the next step; other negative codes keep the current room.
            if (NewRoomCode == -100 || NewRoomCode == -400)
                running = false;
            else if (NewRoomCode >= 0)
                Run_GotoRoom(NewRoomCode);
        }
        EndGame();
    }
    IO_Shutdown();
    r.lines = TestGame_Lines(out.Text());
    TestGame_Free();
    HostWindow_SetEventHandler(nullptr);
    MainWindow_Destroy();
    // The code is global, so a run that ended on -100 or -400 would otherwise hand it on to the
    // next run.
    NewRoomCode = -1;
    return r;
}

void Push_Key(int32_t sdlKey, bool down, bool repeat, uint16_t mod)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sdlKey;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    e.key.keysym.mod = mod;
    Push(e);
}

void Push_Text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event is zeroed and one byte is held back, so the text stays terminated; longer input is
    // cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    Push(e);
}

void Push_Motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void Push_Button(int sdlButton, bool down, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(sdlButton);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

// Positive dy turns the wheel up and negative turns it down, as in 1 and -2 in the mouse test.
void Push_Wheel(int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

CPackageWriter Input_Package(std::vector<PackageEvent> events)
{
    CPackageWriter w;
    PackageObject o;
    o.name = "obj_player";
    o.events = std::move(events);
    w.objects = {o};
    PackageRoom room;
    room.name = "room0";
    PackageInstance in;
    in.object = 0;
    in.id = 100001;
    room.instances = {in};
    w.rooms = {room};
    return w;
}

// The argument is script source, so literal text needs its own quotes: "\"step\"" becomes
// show_debug_message("step");
std::string Say(const std::string& expression)
{
    return "show_debug_message(" + expression + ");";
}

PackageEvent Game_Event(int type, int subtype, const std::string& source)
{
    PackageEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = source;
    return e;
}
