#include "app/Runner.h"

#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "app/GameData.h"
#include "app/Options.h"
#include "app/ProcessEntry.h"
#include "app/RunGlobals.h"
#include "app/ServiceHost.h"
#include "app/WorldAudio.h"
#include "app/WorldHost.h"
#include "assets/AssetDownload.h"
#include "assets/FontTable.h"
#include "assets/TextLayout.h"
#include "assets/particles/Particle.h"
#include "base/CRC32.h"
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "data/codec/Json.h"
#include "data/ds/DsCommon.h"
#include "data/file/FilePaths.h"
#include "data/file/FileSlots.h"
#include "data/file/LoadSave.h"
#include "host/Clock.h"
#include "host/HostFiles.h"
#include "host/Window.h"
#include "input/Highscore.h"
#include "input/InputState.h"
#include "input/SdlInput.h"
#include "input/debugger/DebugOverlay.h"
#include "render/EmbeddedImage.h"
#include "render/FrameProfiler.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/Shader.h"
#include "render/ShaderTable.h"
#include "render/VertexBuffer.h"
#include "render/TextureTable.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/Constants.h"
#include "services/http/HttpTransport.h"
#include "runtime/Function_Math.h"
#include "runtime/Profiler.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"
#include "services/Push.h"
#include "services/Services.h"
#include "services/ext/Extension.h"
#include "services/ext/NativeCall.h"
#include "services/net/Network.h"
#include "services/steam/Steam.h"
#include "world/BuiltinVariables.h"
#include "world/Event.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomAssetDraw.h"
#include "world/RoomTransition.h"
#include "world/SavedGame.h"
#include "world/Script.h"
#include "world/debugger/DebugLink.h"
#include "world/debugger/DebugStructure.h"
#include "world/TimeLine.h"
#include "world/motion/MotionPlanning.h"
#include "world/motion/Path.h"

#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
int ExitCode = 0;
bool WaitForDebugger = false;

struct PrepareStep
{
    const char* printed;
    bool (*run)();
    const char* failure;
};

bool PrepareConstants()
{
    std::vector<UserConstantText> constants;
    for (size_t i = 0; i < OptionConstantNames.size(); ++i)
        if (!OptionConstantNames[i].empty())
            constants.push_back({OptionConstantNames[i].c_str(), OptionConstantValues[i].c_str()});
    return Code_Constant_Prepare(constants.data(), static_cast<int>(constants.size()));
}

const PrepareStep PrepareSteps[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", PrepareConstants, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, "Failed to prepare the rooms."},
    {"Sound_Prepare() \n", WorldAudio_Prepare, "Failed to prepare the sounds."},
};

struct ModuleStep
{
    const char* progress;
    void (*init)();
};

// The file module also registers the JSON, zip and HTTP built-ins, after its own.
void InitFileModule()
{
    InitFileFunctions();
    InitJsonFunctions();
    InitHttpFunctions();
}

} // namespace

namespace
{
// The mouse reaches room space through the letterbox and the view under the pointer.
void MouseWindowToRoom(int windowX, int windowY, float* roomX, float* roomY)
{
    GR_Window_To_Room(static_cast<float>(windowX), static_cast<float>(windowY), -1, roomX, roomY);
}
} // namespace

// The registration routines of the built-in files.
void InitGameFunctions();
void InitGraphicFunctions(void (*pathRows)(), void (*assetTextureRows)());
void InitDrawPathFunctions();
void InitAssetTextureFunctions();
void InitActionFunctions();
void InitMiscFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitSoundResourceFunctions();
void InitInteractionFunctions();
void InitGamepadFunctions();
void InitResourceFunctions();
void InitSpriteResourceFunctions();
void InitSpriteDrawFunctions();
void InitBackgroundDrawFunctions();
void InitTileFunctions();
void InitFontResourceFunctions();
void InitTextFunctions();
void InitSkeletonFunctions();
void InitNetworkFunctions();
void InitParticleFunctions();
void InitSteamFunctions();
void Function_3D_Init();

void InitResourceModule()
{
    InitSpriteResourceFunctions();
    InitSoundResourceFunctions();
    InitFontResourceFunctions();
    InitResourceFunctions();
}

// The vertex-buffer built-ins follow the buffer ones.
void InitBuffersModule()
{
    InitBufferFunctions();
    Function_VertexBuffer_Init();
}

// The shader built-ins come first; push notifications come last.
void InitShadersModule()
{
    Function_Shader_Init();
    Function_VertexFormat_Init();
    InitSteamFunctions();
    InitPushFunctions();
}

void InitQuibModule()
{
    InitQuibFunctions();
    InitWin8Functions();
}

void InitGraphicModule()
{
    InitGraphicFunctions(InitDrawPathFunctions, InitAssetTextureFunctions);
    InitSpriteDrawFunctions();
    InitBackgroundDrawFunctions();
    InitTextFunctions();
    InitSkeletonFunctions();
    InitTileFunctions();
}

namespace
{

// The built-in modules in registration order; modules not built yet register
// nothing, but their progress text still shows where they belong.
const ModuleStep Modules[] = {
    {"HighScore..", Highscore_Load},
    {"Game..", InitGameFunctions},
    {"Math..", Function_Math_Init},
    {"Graphic..", InitGraphicModule},
    {"Action..", InitActionFunctions},
    {"File..", InitFileModule},
    {"Resource..", InitResourceModule},
    {"Interaction..", InitInteractionFunctions},
    {"3D..", Function_3D_Init},
    {"Particle..", InitParticleFunctions},
    {"Misc..", InitMiscFunctions},
    {"DS..", InitDSFunctions},
    {"Sound..", InitSoundFunctions},
    {"Physics..", InitPhysicsFunctions},
    {"Gamepad..", InitGamepadFunctions},
    {"Buffers..", InitBuffersModule},
    {"Networking..", InitNetworkFunctions},
    {"Shaders..", InitShadersModule},
    {"Quib..", InitQuibModule},
};

// The debug server of the remote debugger; start-up waits for a debugger before the first
// room when it listens.
void StartDebugServer()
{
    if (DebugGameFlag != 0) return;
    if (!OldDebugMode)
        NewDebuggerFlag = true;
    else if (!NewDebuggerFlag)
        return;
    Debug_InstanceCodeName = DebugInfo_InstanceName;
    Debug_StartServer(DebuggerPort, DebuggerHost.c_str(), DebuggerHostPort);
    WaitForDebugger = Debug_WaitingForDebugger();
}

// "-profiledump": a name with a folder part is used as given, a bare name lands in the save area.
std::string ProfileDumpPath()
{
    if (ProfileDumpFile.find('/') != std::string::npos) return ProfileDumpFile;
    std::string path = LoadSave_SavePath(ProfileDumpFile.c_str());
    if (path.empty()) return ProfileDumpFile;
    HostFile_CreateDirectories(LoadSave_SaveDirectory()); // the area is made at its first write
    return path;
}

bool OverlayPaused()
{
    return DebuggerPaused;
}
bool OverlayObjectFlagged()
{
    return ObjectSpriteMarker != 0;
}
} // namespace

int64_t GameStartCalendarTime = 0;

void Runner_SetExitCode(int code)
{
    ExitCode = code;
}
int Runner_ExitCode()
{
    return ExitCode;
}

void Runner_FatalStartError(const char* text)
{
    ShowMessageBox(text);
    Runner_SetExitCode(1);
}

void Runner_InstallVariableLists()
{
    BuiltinVariable_SetLists(InitInstanceVariables, InitGlobalVariables);
}

bool Runner_PreInit()
{
    EmbeddedImage_SetTable(EmbeddedImageData, EmbeddedImageDataSize);
    HostWindow_InstallMessageBox();
    Asset_HttpGet = HttpGet;
    static bool worldInstalled = false;
    Runner_InstallVariableLists();
    if (!worldInstalled) World_Install();
    ServiceHost_Install();
    worldInstalled = true; // World_Install also hands the compiler its resource-name lookups
    InitTimeMicros();
    Clock_SetMessagePump(ProcessMessages);
    CRC32_Init();
    FileM_StartUp();
    RunGlobals_Init();
    // An error that ended the previous game must not silence the errors of this one.
    RuntimeError_Reset();
    BuiltinVariable_Init();
    Compiler_Install();
    Code_Constant_Init(SteamSwitch);
    InitQuibConstants(); // the service module's constants end the language's table
    Particle_Reset();
    GameData_ResetHeader();
    Options_SetDefaults();
    Highscore_Init();
    WaitForDebugger = false;
    ProcessMessages();
    return true;
}

void InitKWLFunctions()
{
    for (const ModuleStep& m : Modules)
    {
        DebugConsole->Output("%s", m.progress);
        m.init();
    }
    DebugConsole->Output("Fini\n");
}

bool InitGraphics()
{
    // The display mode the OPTN chunk may ask for (SetDisplayMode and its codes) is set
    // by the renderer's window layer once it has display modes.
    DebugConsole->Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(WindowWidth, WindowHeight, InfoFlags)) return false;
    DebugConsole->Output("Background_InitTextures()\n");
    DebugConsole->Output("Sprite_InitTextures()\n");
    DebugConsole->Output("Font_InitTextures()\n");
    return true;
}

// The window's changes: focus and size go to the game window's state; losing the focus to
// another program raises the pause event, and Alt+Enter toggles full screen while the
// game's options allow it.
void OnWindowChange(int change, int width, int height)
{
    GR_Window_OnChange(change, width, height);
    if (change == HOST_WINDOW_FOCUS_LOST) RegisterPauseEvent();
    if (change == HOST_WINDOW_ALT_ENTER && AltEnterFullScreen)
        GR_Window_Set_Fullscreen(!GR_Window_Get_Fullscreen());
}

void Runner_StartUp()
{
    if (!RunnerLoadGame()) return;
    GameStartCalendarTime = static_cast<int64_t>(std::time(nullptr));

    DebugConsole->Output("Get Resolution\n");
    if (!GetHeaderInformation())
    {
        if (Runner_ExitCode() == 0) Runner_FatalStartError(GameData_DamageText());
        return;
    }
    if (const char* save = GetSaveDirectory()) LoadSave_SetSaveDirectory(save);
    DebugConsole->Output("Create Window\n");
    if (MainWindow_Create(WindowWidth, WindowHeight, DisplayName.c_str(), InfoFlags))
    {
        GR_Window_Set_Caption(DisplayName.empty() ? "Made with Kilnworks: Vantro" : DisplayName.c_str());
        GR_Window_Init_Cursor((InfoFlags & 0x20) != 0);
        HostWindow_SetChangeHandler(OnWindowChange);
    }
    DebugConsole->Output("Init Graphics\n");
    if (!InitGraphics())
    {
        Runner_SetExitCode(1);
        return;
    }
    RoomAssets_Install();
    DebugOverlay_Install({OverlayPaused, OverlayObjectFlagged});
    DebugConsole->Output("IO Init\n");
    SdlInput_Install();
    IO_Init();
    IO_SetWindowToRoom(MouseWindowToRoom);
    DebugConsole->Output("Process Messages\n");
    ProcessMessages();
    DebugConsole->Output("Start Frame\n");
    DebugConsole->Output("Part Create Textures\n");
    Particle_CreateShapeTextures();
    DebugConsole->Output("Debug Init Remote Interface\n");
    DebugConsole->Output("VM Init\n");
    VM_Init();
    StartDebugServer();
    DebugConsole->Output("Create Score Form\n");
    DebugConsole->Output("Create Load Form\n");
    DebugConsole->Output("Create Error Form\n");
    ErrorForm_Create();
    DebugConsole->Output("Do The Work\n");
    if (!PrepareGame() && Runner_ExitCode() == 0) Runner_SetExitCode(1);
}

bool PrepareGame()
{
    std::srand(2101988);
    if (!LoadGameData())
    {
        DebugConsole->Output("Failed to load the game\n");
        if (GameData_IsDamaged()) ShowMessageBox(GameData_DamageText());
        return false;
    }
    Variable_Global_Init();
    DebugConsole->Output("PrepareGame()\n");
    if (!Game_Prepare()) return false;
    DebugConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

bool Game_Prepare()
{
    for (const PrepareStep& s : PrepareSteps)
    {
        DebugConsole->Output("%s", s.printed);
        if (!s.run())
        {
            ShowMessageBox(s.failure);
            return false;
        }
    }
    DebugConsole->Output("InitGraphics() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}

void SetReleaseMode(bool on)
{
    // The per-vertex built-ins choose their variants once the renderer has them.
    SelectGridAccessors(!on);
}

void Run_EnterLoop()
{
    Run_ResetFrameClock();
    ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    LastStepTime = GetTimeMicros();
}

void Run_Start()
{
    if (!GameRunning)
    {
        GameRunning = true;
        StartGame();
    }
    GameRunning = true;
    DebuggerPaused = false;
    Run_EnterLoop();
    if (WaitForDebugger && Debug_WaitingForDebugger())
    {
        DebuggerPaused = true;
        CProfiler::Init(nullptr, 0);
        OutputConsole->Output("...Waiting for debugger to connect...\n");
        Debug_PrintAddress();
    }
    else if (!ProfileDumpFile.empty())
        CProfiler::Init(ProfileDumpPath().c_str(), ProfileDumpInterval);
}

void Runner_Shutdown()
{
    // The report names built-ins and code units, which go below.
    CProfiler::DumpAtExit();
    CProfiler::Shutdown();
    Services_End();
    Network_Shutdown();
    Steam_Shutdown();
    // A relaunched game brings its own packages; bound libraries stay loaded.
    Extension_Free();
    DLL_FreeAll();
    WorldAudio_Shutdown();
    Highscore_SaveIfChanged();
    IO_Shutdown();
    Code_Constant_Free();
    BuiltinFunction_FreeAll();
    VM_FreeArgumentSlots();
    VM_FreeStates();
    File_CloseAll();
    // Pending records may still hold buffers, so they go before the buffer table.
    AsyncList_FreeAll();
    SavedGame_Reset();
    Buffer_FreeAll();
    VertexBuffer_DeleteAll();
    VertexFormat_FreeAll();
    Ds_FreeAll();
    // The rooms with their instances, then the objects, scripts and timelines.
    Room_ClearTemplates();
    StepCounter = 0;
    Object_FreeEventLists();
    Object_FreeAll();
    FileM_ShutDown();
    Script_FreeAll();
    Variable_Free();
    Library_FreeInitCode();
    TimeLine_FreeAll();
    Path_ClearAll();
    Shader_FreeAll();
    MpGrid_FreeAll();
    Code_FreeAll();
    GameData_Free();
    Options_KeepIni(nullptr);
    Options_SetDefaults();
    // The fonts' textures go before the renderer's; the renderer's textures and device
    // before the window that holds its context.
    Particle_Shutdown();
    GR_Text_Reset();
    Font_Shutdown();
    GR_Texture_Free_All();
    FrameProfiler_PrintFpsStats();
    GR_D3D_Finish();
    MainWindow_Destroy();
}
