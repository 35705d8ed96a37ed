// The game's side of the remote debugger: the debug server (one client at most), the wait
// before the first room, pause, run and single-step, breakpoints, the break loop that holds
// the game inside the virtual machine, and the console capture the status replies carry.
//
// Safety decisions:
// - The server listens on the loopback address; only an "options.ini" "debugIP" that names
//   another machine opens it on every address (the debugger runs there).
// - The client must complete the greeting exchange and login (services/net) before any
//   request is read; the login words are compared in constant time and wiped after use.
// - Requests are cut by CDebugRequestReader, bounded before anything is allocated; garbage,
//   a request left half-way for DEBUG_STALL_US, or a peer that closes ends the link: the
//   breakpoints are removed, the game resumes and the server listens for the next debugger.
// - Breakpoints are code id + offset; the id must name live byte code and the offset the
//   start of an instruction, or the request is ignored.
// Main thread only, but for the keep-alive service.
#pragma once

#include <cstddef>
#include <cstdint>

class qbSocket;

constexpr int DEBUG_DEFAULT_PORT = 6502;
constexpr int64_t DEBUG_STALL_US = 5000000;
constexpr int DEBUG_CAPTURE_SIZE = 32768;

// Starts the server on port (logging as the start-up step does); the ping goes to pingHost at
// pingPort when a host is given. False, with "Failed to create debug server", when it cannot
// listen: the game runs without a debugger then.
bool Debug_StartServer(int port, const char* pingHost, int pingPort);
bool Debug_ServerRunning();
// Prints where the server waits for the debugger (address and port).
void Debug_PrintAddress();
// The port the server listens on (0 without one).
int Debug_ServerPort();
// Closes the server and forgets all link state (tests; a run keeps its server to the end).
void Debug_StopServer();

// Set from the server's start until the game enters its first room after the first resume.
bool Debug_WaitingForDebugger();

void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
void Debug_SetPaused(bool paused);
void Debug_ClearBreakpoints();
// Serves the link once: at the end of every frame and from long script runs.
void Debug_Tick();
// Holds the game inside the virtual machine while serving the link; 1 when left for a step,
// 0 when resumed.
int Debug_BreakLoop();
void Debug_TrackInstanceUnderMouse();
// Serve the link from a thread of its own while a modal dialog holds the main thread (only
// while a debugger is connected); the dialog's bracket calls them.
void Debug_StartKeepAlive();
void Debug_StopKeepAlive();
// True while the keep-alive thread serves the link: the window and the renderer's device
// belong to the main thread, so requests served then make no calls on them.
bool Debug_ServingOffMainThread();
int Debug_InstanceUnderMouse();
// Console output while the server runs; a line that does not fit is dropped whole.
void Debug_CaptureLog(const char* text);
const char* Debug_CaptureText();
void Debug_ClearCapture();
// The formatted run-time error while the break loop runs for it (null otherwise).
void Debug_SetErrorText(const char* text);
const char* Debug_ErrorText();
// The fps accumulator of the status reply: its truncated average, then zeroed.
int Debug_TakeAverageFps();
// Bytes the link's own buffers hold (left out of the heap figure).
int64_t Debug_OwnBufferBytes();
// Sends a reply on the connection.
void Debug_Send(const uint8_t* bytes, size_t length);
// Reads what the client sent (the server's serve routine); false drops it.
bool Debug_Serve(qbSocket* client, bool readable);
