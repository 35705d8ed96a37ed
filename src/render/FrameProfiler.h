// The frame profiler: named, coloured stretches of each presented frame ("markers"), the
// frame rate they give, and the minimum, maximum and running average of it for the line
// printed at shutdown. The renderer begins and ends its frame here; the overlay that draws
// the markers sits above (input/debugger/DebugOverlay.h) and is reached through the hook it
// installs, so the renderer stays below the input layer. Main thread only.
//
// Decisions:
// - At most FRAME_PROFILE_MARKER_MAX markers a frame; further ones are not recorded (their
//   end then closes an enclosing marker early). Nothing is allocated.
// - The frame end closes every marker still open, not only the innermost, so no marker of
//   the frame is left without an end time.
#pragma once

#include <cstdint>

constexpr int FRAME_PROFILE_MARKER_MAX = 1024;
constexpr uint32_t PROFILE_COLOUR_TOTAL = 0xFF000080u;
constexpr uint32_t PROFILE_COLOUR_IO = 0xFF00FF00u;
constexpr uint32_t PROFILE_COLOUR_UPDATE = 0xFF0000FFu;
constexpr uint32_t PROFILE_COLOUR_DRAW = 0xFF00FFFFu;
constexpr uint32_t PROFILE_COLOUR_SCROLL = 0xFF008080u;
constexpr uint32_t PROFILE_COLOUR_TEXT = 0xFFFFFF00u;

struct ProfileMarker
{
    uint64_t start;   // microseconds
    uint64_t end;     // 0 while open
    uint32_t colour;  // 0xAABBGGRR
    const char* name; // not owned
};

void ProfileFrameBegin();
// Closes the frame's markers, updates the frame rate and its statistics, then lets the
// installed overlay handle its input and draw.
void ProfileFrameEnd();
void ProfileBegin(uint32_t colour, const char* name);
void ProfileEnd();

// This frame's markers, in the order they were opened, and the frame's start.
int FrameProfiler_MarkerCount();
const ProfileMarker* FrameProfiler_Markers();
uint64_t FrameProfiler_FrameStart();
// The frame rate of the last ended frame (fps_real and the debugger read it).
float FrameProfiler_Fps();
int FrameProfiler_FrameCounter();
void FrameProfiler_Stats(int* minimum, int* maximum, int* average);
// The minimum, maximum and average frame rate to the debug console.
void FrameProfiler_PrintFpsStats();
// Back to the start-up state (statistics included).
void FrameProfiler_Reset();

// Called by the frame end with the whole frame rate; null removes it.
using FrameOverlayHook = void (*)(int wholeFps);
void FrameProfiler_SetOverlay(FrameOverlayHook hook);
// The clock (microseconds); null puts back the process clock. For tests.
void FrameProfiler_SetClock(uint64_t (*clock)());

// A marker open for the scope.
class ProfileMarkerScope
{
  public:
    ProfileMarkerScope(uint32_t colour, const char* name) { ProfileBegin(colour, name); }
    ~ProfileMarkerScope() { ProfileEnd(); }
    ProfileMarkerScope(const ProfileMarkerScope&) = delete;
    ProfileMarkerScope& operator=(const ProfileMarkerScope&) = delete;
};
