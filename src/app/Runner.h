// Start-up and shutdown of one pass of the process loop: pre-initialisation,
// the start-up steps (each named on the debug console before it runs), the
// preparation chain and the entry into the main loop.
//
// The preparation chain (`PrepareSteps` in `src/app/Runner.cpp`) calls the world's
// `Script_Prepare`, `TimeLine_Prepare`, `Object_Prepare`, `Room_Prepare` and the game's
// constants; the frame's step is input and services (when built), then `Run_WorldStep`.
//
// A game made for the remote debugger starts its debug server (world/debugger/DebugLink.h)
// after "VM Init" and waits paused before its first room until a debugger resumes it.
#pragma once

#include <cstdint>

// Calendar time (seconds) at which the game file was read.
extern int64_t GameStartCalendarTime;

// Hands the built-in variable table its two registration runs (the world's variable files).
void Runner_InstallVariableLists();
bool Runner_PreInit();
void Runner_StartUp();
void InitKWLFunctions();
// The resource module in its order: sprites and backgrounds, sounds, fonts, then scripts,
// paths, timelines, objects, rooms and assets, each registered by its subsystem's file.
void InitResourceModule();
// The graphics module in its order: the renderer's drawing-state, colour, shape, primitive
// and texture rows, surfaces, display and window, then sprites, backgrounds, text, skeletons
// and tiles.
void InitGraphicModule();
bool InitGraphics();
bool PrepareGame();
bool Game_Prepare();
void Run_Start();
void Run_EnterLoop();
void Runner_Shutdown();
// kwl_release_mode: the unchecked fast variants of the ds_grid accessors when on,
// the argument-checking ones when off.
void SetReleaseMode(bool on);

// The exit code of the process for this pass: 0, or non-zero after a failed start.
void Runner_SetExitCode(int code);
int Runner_ExitCode();
// A start-up failure the player must see: the message, then exit code 1.
void Runner_FatalStartError(const char* text);
