/*
 * Answers the script runtime's requests from the runner's options, run state and window, through
 * one static host object that is installed at start-up and withdrawn at shutdown.
 */
#include "world/RunnerHost.h"

#include "host/Window.h"
#include "world/Options.h"
#include "world/ProcessEntry.h"
#include "world/RunGlobals.h"


namespace
{
CRunnerHost Host;
bool Installed = false;
} // namespace

bool CRunnerHost::VariableErrors() { return Option_VariableErrors; }
bool CRunnerHost::AllErrorsFatal() { return ::AllErrorsFatal; }
// The leading :: is needed: without it the method would call itself without end.
void CRunnerHost::ProcessMessages() { ::ProcessMessages(); }

void CRunnerHost::StopGame()
{
    NewRoomCode = ROOM_CODE_STOP;
    HostWindow_PostQuit();
}

// Installed makes a repeated call do nothing.
void RunnerHost_Install()
{
    if (!Installed) RuntimeHost_Install(&Host);
    Installed = true;
}

void RunnerHost_Remove()
{
    if (Installed) RuntimeHost_Install(nullptr);
    Installed = false;
}
