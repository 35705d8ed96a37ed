// The run-state globals of one game: what the frame, the step and saved games share.
#pragma once

#include "world/WorldRunState.h"

void RunGlobals_Init();
// End of a pass: captions, the game path, the working directory and the folder
// caches freed, the header words reset.
void RunGlobals_Free();
