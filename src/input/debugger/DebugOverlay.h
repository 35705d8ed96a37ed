// The debug overlay, drawn over every presented frame by the frame profiler's end
// (render/FrameProfiler.h): with flag 2 of DebugOverlayFlags a bar of this frame's marker
// spans and the frame-rate line, with flag 1 an information panel. A hidden sequence of
// clicks on a 10 x 10 grid of the window opens the panel, a second one expands it with a
// frame-rate switch; its CLOSE area hides it. Main thread only.
//
// Decisions:
// - The pointer is device 0's window position scaled to back-buffer pixels, the space the
//   overlay is drawn in, so a click lands on what it shows whatever the room and views.
// - Every render state (not only cull, depth, lighting and fog), the viewport, all three
//   matrices and the bound shader are saved for the overlay and put back after it, so a
//   game's blend mode or shader never reaches the overlay and the overlay never leaks into
//   the game's next frame.
// - A frame with nothing to show draws nothing and leaves the device alone.
#pragma once

#include <cstdint>

enum DebugOverlayFlag : int
{
    DEBUG_OVERLAY_PANEL = 1,
    DEBUG_OVERLAY_BAR = 2,
    DEBUG_OVERLAY_EXPANDED = 8,
};

// What the overlay reads from the layers above it; null members read as false.
struct DebugOverlayHost
{
    bool (*paused)() = nullptr;        // the game is paused by the debugger: no bar
    bool (*objectFlagged)() = nullptr; // the loader flagged an object definition ('*')
};

constexpr int DEBUG_OVERLAY_OPEN_STEPS = 7;
constexpr int DEBUG_OVERLAY_EXPAND_STEPS = 8;
constexpr float DEBUG_OVERLAY_GRAPH_SCALE = 66666.664f; // microseconds across the window

// Installs the overlay as the frame profiler's frame end; the texture is made at the first
// frame that draws. Called at start-up, after the renderer is up.
void DebugOverlay_Install(const DebugOverlayHost& host);
void DebugOverlay_Init();
// The frame end's work: input, then the bar, the frame-rate line and the panel.
void DebugOverlay_FrameEnd(int wholeFps);
void DebugOverlay_HandleInput();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// The click sequences' entries (column bits 0-7, row 8-15, tolerance 16-23), for tests.
const uint32_t* DebugOverlay_OpenSequence();
const uint32_t* DebugOverlay_ExpandSequence();
// Feeds a click at back-buffer pixel (x, y) as the input step does.
void DebugOverlay_Click(float x, float y);
