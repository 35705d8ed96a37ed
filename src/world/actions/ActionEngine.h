// Points the drag-and-drop actions' drawing, window and resource-replacing seams at the
// renderer, the sprite, background and font tables. The run-time start-up calls it once and
// installs the show-cursor seam itself (the option lives there); the dialog, high-score,
// effect and particle seams stay as they are until those subsystems exist.
#pragma once

void ActionEngine_Install();
