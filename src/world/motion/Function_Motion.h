// The movement, path, motion-planning and collision rows of the game module, registered by
// InitGameFunctions before the module's other rows.
#pragma once

void InitMotionFunctions();
