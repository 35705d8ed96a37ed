// The runner's side of the script runtime's host seam: the options, the window and
// the run state that running game code needs. The world's instances, objects and
// scripts join it as they are built.
#pragma once

#include "runtime/RuntimeHost.h"

class CRunnerHost : public CRuntimeHost
{
  public:
    bool VariableErrors() override;
    bool AllErrorsFatal() override;
    void ProcessMessages() override;
    // An error ended the game: stop after this frame.
    void StopGame() override;
};

// Installs the runner's host for the pass (start-up) and removes it (shutdown).
void RunnerHost_Install();
void RunnerHost_Remove();
