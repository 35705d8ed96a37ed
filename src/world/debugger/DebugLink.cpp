#include "world/debugger/DebugLink.h"

#include "base/Console.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "runtime/Profiler.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMDebugViews.h"
#include "services/net/NetServer.h"
#include "services/net/NetSocket.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/motion/Collision.h"
#include "world/RoomTransition.h"
#include "world/WorldRunState.h"
#include "world/debugger/DebugEvaluate.h"
#include "world/debugger/DebugProtocol.h"
#include "world/debugger/DebugRequestReader.h"

#include "input/dialog/ModalDialog.h"

#include <arpa/inet.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstring>
#include <string>

namespace
{
qbServer* DebugServer = nullptr;
qbSocket* Client = nullptr; // the logged-in debugger, or null
CDebugRequestReader Reader;
int64_t PartialSince = 0;
CDebugWriter Reply;
bool Connected = false;
bool Waiting = false;
bool Capturing = false;
std::string Capture;
const char* PendingError = nullptr;
int MouseInstance = -1;
bool LastMouseDown = false;
float FpsSum = 0;
int FpsCount = 0;

std::string PingHost;
int PingPort = 0;
qbSocket* PingSocket = nullptr;
int64_t LastPing = 0;
bool PingSent = false;

// The keep-alive service: a thread that serves the link while a modal dialog holds the main
// thread, which runs no game code meanwhile.
std::thread KeepAlive;
std::mutex TermMutex;
bool KeepAliveQuit = false;
thread_local bool OnKeepAliveThread = false;

void KeepAliveThread()
{
    OnKeepAliveThread = true;
    for (;;)
    {
        // The main thread is held in the dialog inside game code: the words go out while the
        // link is served, so the breakpoint table never changes under an armed word.
        VM_DisarmBreakpoints();
        if (DebugServer) DebugServer->Process();
        VM_ArmBreakpoints();
        {
            std::lock_guard<std::mutex> lock(TermMutex);
            if (KeepAliveQuit) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

void DialogBracket(bool open)
{
    if (open)
    {
        if (Connected) Debug_StartKeepAlive();
    }
    else
        Debug_StopKeepAlive();
}

void Connect(qbSocket* client);
void Disconnect(qbSocket* client);
NetDebuggerLink Hooks{Connect, Debug_Serve, Disconnect};

void DestroyPingSocket()
{
    if (!PingSocket) return;
    OutputConsole->Output("DebuggerDestroyIPSocket %d\n", PingSocket->fd);
    delete PingSocket;
    PingSocket = nullptr;
}

void CreatePingSocket()
{
    if (PingHost.empty()) return;
    OutputConsole->Output("DebuggerCreateIPSocket\n");
    PingSocket = new qbSocket(1);
    if (!PingSocket->OpenPlain())
    {
        delete PingSocket;
        PingSocket = nullptr;
    }
}

void PingIP()
{
    const int64_t now = GetTimeMicros();
    if (PingSent && now - LastPing <= 500000) return;
    PingSent = true;
    LastPing = now;
    OutputConsole->Output("PingIP %s Port:%d\n", PingHost.c_str(), PingPort);
    const int sent = PingSocket->SendPacketTo(PingHost.c_str(), PingPort, "RCM:Tvhl", 8);
    DebugConsole->Output("---sent= %d\n", sent);
}

void Connect(qbSocket* client)
{
    DestroyPingSocket();
    Client = client;
    Reader.Reset();
    Debug_SetConnected(true);
}

void Disconnect(qbSocket* client)
{
    if (client != Client) return;
    Client = nullptr;
    Reader.Reset();
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

// Whether the address names this machine, so that listening on loopback reaches it.
bool IsLoopbackHost(const std::string& host)
{
    if (host.empty()) return true;
    uint32_t address = 0;
    if (!ResolveAddress(host.c_str(), &address)) return true;
    return (ntohl(address) >> 24) == 127;
}

void Poll()
{
    VMDebug_StampPoll();
    if (DebugServer) DebugServer->Process();
}
} // namespace

bool Debug_StartServer(int port, const char* pingHost, int pingPort)
{
    if (DebugServer) return true;
    OutputConsole->Output("Start debug server\n");
    PingHost = pingHost ? pingHost : "";
    PingPort = pingPort;
    DebugServer = new qbServer();
    DebugServer->debugger = &Hooks;
    DebugServer->bindAddress = IsLoopbackHost(PingHost) ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
    DebugConsole->Output("Creating Debugger server port:%d\n", port);
    if (DebugServer->Init(0, port, 1) != 0)
    {
        OutputConsole->Output("Failed to create debug server\n");
        DebugServer->Close();
        delete DebugServer;
        DebugServer = nullptr;
        return false;
    }
    Capturing = true;
    Console_DebugCapture = Debug_CaptureLog;
    ModalDialog_Bracket = DialogBracket;
    CreatePingSocket();
    Waiting = true;
    VM_DebuggerActive = true;
    return true;
}

bool Debug_ServerRunning()
{
    return DebugServer != nullptr;
}

void Debug_PrintAddress()
{
    if (!DebugServer) return;
    const uint32_t address = ntohl(DebugServer->bindAddress);
    if (address == INADDR_ANY)
        OutputConsole->Output("Debugger server: every address, port %d\n", Debug_ServerPort());
    else
        OutputConsole->Output("Debugger server: %u.%u.%u.%u port %d\n", address >> 24, (address >> 16) & 255,
                              (address >> 8) & 255, address & 255, Debug_ServerPort());
}

int Debug_ServerPort()
{
    return DebugServer && DebugServer->listening ? DebugServer->listening->port : 0;
}

void Debug_StopServer()
{
    Debug_StopKeepAlive();
    if (ModalDialog_Bracket == DialogBracket) ModalDialog_Bracket = nullptr;
    if (DebugServer)
    {
        DebugServer->Close();
        delete DebugServer;
        DebugServer = nullptr;
    }
    DestroyPingSocket();
    Client = nullptr;
    Reader.Reset();
    Connected = false;
    Waiting = false;
    Capturing = false;
    if (Console_DebugCapture == Debug_CaptureLog) Console_DebugCapture = nullptr;
    Capture.clear();
    Capture.shrink_to_fit();
    PendingError = nullptr;
    VM_DebuggerActive = false;
    VM_StepMode = -1;
    VM_Init();
    VMDebug_ClearHandles();
    PingSent = false;
}

bool Debug_WaitingForDebugger()
{
    return Waiting;
}

void Debug_SetConnected(bool connected)
{
    Connected = connected;
    if (connected)
    {
        OutputConsole->Output("Debugger connected\n");
        return;
    }
    OutputConsole->Output("Debugger disconnected\n");
    FramePacing = true;
    CProfiler::SetDebuggerEnabled(false);
    VMDebug_DropArrayHandles();
}

bool Debug_IsConnected()
{
    return Connected;
}

void Debug_SetPaused(bool paused)
{
    CProfiler::SetSuspended(paused);
    DebuggerPaused = paused;
    VM_StepLine = -1;
    VM_StepSourceText = nullptr;
    if (!paused)
    {
        VMDebug_DropArrayHandles();
        // The window belongs to the main thread.
        if (!OnKeepAliveThread) MainWindow_Focus();
    }
}

void Debug_ClearBreakpoints()
{
    // Words may be armed (served from an error's break loop): put them back first.
    VM_DisarmBreakpoints();
    VM_Init();
}

void Debug_Tick()
{
    if (!DebugServer) return;
    // Reached from the VM's periodic poll while uploaded code runs inside this very service.
    if (Debug_Evaluating())
    {
        Debug_CheckEvaluationTime();
        return;
    }
    VM_DisarmBreakpoints();
    Poll();
    VM_ArmBreakpoints();
    // The first room is entered between frames, never from the poll of a script that runs
    // before it (an extension's initialisation).
    if (Waiting && !DebuggerPaused && !VM_CurrentRun)
    {
        Waiting = false;
        const int first = Room_First();
        if (first >= 0) Run_StartRoom(first, true);
        DebuggerPaused = false;
    }
    if (PingSocket) PingIP();
    if (DebuggerPaused)
    {
        Debug_TrackInstanceUnderMouse();
        if (DebuggerPaused) return;
    }
    FpsSum += FpsReal;
    ++FpsCount;
}

int Debug_BreakLoop()
{
    // Reached from a break word (the words are out of the code then) or from a run-time error
    // (they may be in): the link is served with them out, and they go back only for the error,
    // as the break-word handler puts them back itself.
    // Code the debugger uploaded is run from inside a served request: a break there would serve
    // the link again and nest evaluations without end, so it runs on.
    if (Debug_Evaluating()) return 0;
    const bool forError = PendingError != nullptr;
    if (forError) VM_DisarmBreakpoints();
    DebuggerPaused = true;
    int result = 0;
    while (DebugServer)
    {
        Debug_TrackInstanceUnderMouse();
        IO_ProcessMessages();
        Poll();
        if (VM_StepMode >= 0)
        {
            result = 1;
            break;
        }
        if (!DebuggerPaused || !GameRunning) break;
        SleepMicros(1000);
    }
    if (forError) VM_ArmBreakpoints();
    return result;
}

void Debug_TrackInstanceUnderMouse()
{
    const bool down = PendingInputState.buttonDown[0] != 0;
    if (down == LastMouseDown) return;
    LastMouseDown = down;
    if (!down) return;
    MouseInstance = -1;
    if (!CurrentRoom) return;
    float x = 0, y = 0;
    IO_WindowToRoom(PendingInputState.pointerX, PendingInputState.pointerY, &x, &y);
    for (CInstance* i = CurrentRoom->active.first; i; i = i->i_next)
    {
        if (i->i_marked || i->i_deactivated) continue;
        if (Collision_Point(*i, x, y, true))
        {
            MouseInstance = i->i_id;
            return;
        }
    }
}

void Debug_StartKeepAlive()
{
    CProfiler::SetSuspended(true);
    if (KeepAlive.joinable()) return;
    KeepAliveQuit = false;
    KeepAlive = std::thread(KeepAliveThread);
}

bool Debug_ServingOffMainThread()
{
    return OnKeepAliveThread;
}

void Debug_StopKeepAlive()
{
    if (!KeepAlive.joinable()) return;
    CProfiler::SetSuspended(false);
    {
        std::lock_guard<std::mutex> lock(TermMutex);
        KeepAliveQuit = true;
    }
    KeepAlive.join();
}

int Debug_InstanceUnderMouse()
{
    return MouseInstance;
}

void Debug_CaptureLog(const char* text)
{
    if (!Capturing || !text) return;
    if (Capture.capacity() < DEBUG_CAPTURE_SIZE) Capture.reserve(DEBUG_CAPTURE_SIZE);
    const size_t n = std::strlen(text);
    if (Capture.size() + n > DEBUG_CAPTURE_SIZE - 2) return;
    Capture.append(text, n);
}

const char* Debug_CaptureText()
{
    return Capture.c_str();
}

void Debug_ClearCapture()
{
    Capture.clear();
}

void Debug_SetErrorText(const char* text)
{
    PendingError = text;
}

const char* Debug_ErrorText()
{
    return PendingError;
}

int Debug_TakeAverageFps()
{
    const int average = FpsCount > 0 ? int(FpsSum / float(FpsCount)) : 0;
    FpsSum = 0;
    FpsCount = 0;
    return average;
}

int64_t Debug_OwnBufferBytes()
{
    return int64_t(Reply.Vector().capacity()) + int64_t(Capture.capacity());
}

void Debug_Send(const uint8_t* bytes, size_t length)
{
    if (Client && length > 0) Client->Write(bytes, int(length));
}

bool Debug_Serve(qbSocket* client, bool readable)
{
    if (client != Client) return false;
    if (!readable)
    {
        // A request left half-way too long ends the link.
        return !(Reader.Partial() && GetTimeMicros() - PartialSince > DEBUG_STALL_US);
    }
    const int waiting = client->Available();
    // Readable with nothing to read: the peer closed.
    if (waiting <= 0) return false;
    // One poll takes at most this much, so a flooding peer cannot hold the game.
    int64_t budget = 4 * int64_t(DEBUG_MAX_REQUEST);
    uint8_t chunk[16384];
    while (budget > 0 && Client == client)
    {
        const int available = client->Available();
        if (available <= 0) break;
        size_t want = Reader.Missing();
        if (want > sizeof chunk) want = sizeof chunk;
        if (want > size_t(available)) want = size_t(available);
        const int n = client->Read(chunk, int(want));
        if (n <= 0) return false;
        budget -= n;
        if (!Reader.Partial()) PartialSince = GetTimeMicros();
        CDebugRequestReader::Result result;
        Reader.Feed(chunk, size_t(n), &result);
        if (result == CDebugRequestReader::Result::Garbage)
        {
            OutputConsole->Output("Debugger sent an invalid request; the link is closed\n");
            return false;
        }
        if (result == CDebugRequestReader::Result::Request)
        {
            const bool good = ProcessDebugPacket(Reply, Reader.Request(), Reader.RequestSize());
            Reader.Next();
            if (!good)
            {
                OutputConsole->Output("Debugger sent an invalid request; the link is closed\n");
                return false;
            }
            if (Client != client) return false;
            Debug_Send(Reply.Data(), Reply.Size());
        }
    }
    return true;
}
