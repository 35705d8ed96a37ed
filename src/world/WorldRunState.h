// The run-state and frame globals the world reads and writes; start-up and the
// frame loop own them.
#pragma once

#include "world/FrameLoop.h"
#include "world/RunGlobals.h"
