/*
 * Times nested stretches of a frame and turns the frame's total into a rate and running
 * statistics. A begin appends a marker and pushes its index on a stack; an end pops the innermost
 * one and stamps it. The frame begin empties both and opens the total as marker 0, which the frame
 * end relies on.
 */
#include "render/FrameProfiler.h"

#include "base/Console.h"
#include "host/Clock.h"
#include "render/Graphics.h"

#include <climits>
#include <string>

namespace
{
uint64_t ProcessClock()
{
    return static_cast<uint64_t>(GetTimeMicros());
}

constexpr int STATS_AFTER_FRAMES = 100; // the first frames run before the game settles

struct FrameProfilerState
{
    ProfileMarker markers[FRAME_PROFILE_MARKER_MAX];
    int count = 0;
    int open[FRAME_PROFILE_MARKER_MAX];
    int top = 0;
    bool begun = false;
    uint64_t frameStart = 0;
    int frameCounter = 0;
    int minimum = INT_MAX, maximum = INT_MIN, average = 30;
    float fps = 0;
    uint64_t (*clock)() = ProcessClock;
    FrameOverlayHook overlay = nullptr;
};

FrameProfilerState& F()
{
    static FrameProfilerState state;
    return state;
}
} // namespace

void FrameProfiler_SetClock(uint64_t (*clock)())
{
    F().clock = clock != nullptr ? clock : ProcessClock;
}

void FrameProfiler_SetOverlay(FrameOverlayHook hook)
{
    F().overlay = hook;
}

void FrameProfiler_Reset()
{
    // The installed clock and overlay are carried over, so a reset clears measurements without
    // undoing the set-up.
    FrameProfilerState& f = F();
    uint64_t (*clock)() = f.clock;
    FrameOverlayHook overlay = f.overlay;
    f = FrameProfilerState();
    f.clock = clock;
    f.overlay = overlay;
}

void ProfileFrameBegin()
{
    FrameProfilerState& f = F();
    f.top = 0;
    // Must be set before ProfileBegin below, which starts a frame itself when none is begun and
    // would otherwise recurse without end.
    f.begun = true;
    f.frameStart = f.clock();
    f.count = 0;
    ProfileBegin(PROFILE_COLOUR_TOTAL, "Total");
}

void ProfileBegin(uint32_t colour, const char* name)
{
    FrameProfilerState& f = F();
    if (!f.begun) ProfileFrameBegin();
    if (f.count >= FRAME_PROFILE_MARKER_MAX) return;
    ProfileMarker& m = f.markers[f.count];
    m.start = f.clock();
    m.end = 0;
    m.colour = colour;
    m.name = name;
    f.open[f.top++] = f.count++;
}

void ProfileEnd()
{
    FrameProfilerState& f = F();
    if (f.top == 0) return;
    f.markers[f.open[--f.top]].end = f.clock();
}

void ProfileFrameEnd()
{
    FrameProfilerState& f = F();
    if (!f.begun) ProfileFrameBegin();
    const uint64_t now = f.clock();
    while (f.top > 0)
        f.markers[f.open[--f.top]].end = now;
    const ProfileMarker& total = f.markers[0];
    // The time spent presenting is added to the measured total. A sum of 20000 microseconds gives
    // 50 frames a second, and the floor of 1 below avoids dividing by zero.
    const int64_t busy = static_cast<int64_t>(total.end - total.start) + PresentTime;
    const float fps = 1000000.0f / static_cast<float>(busy < 1 ? 1 : busy);
    const int whole = static_cast<int>(fps);
    if (f.frameCounter > STATS_AFTER_FRAMES)
    {
        if (whole < f.minimum) f.minimum = whole;
        if (whole > f.maximum) f.maximum = whole;
        // The newest frame weighs as much as all earlier ones together: from 30, a frame at 60
        // gives 45 and another gives 52.
        f.average = (f.average + whole) / 2;
    }
    ++f.frameCounter;
    f.fps = fps;
    // The frame still counts as begun during the hook, so a marker opened there joins this frame
    // instead of clearing its markers.
    if (f.overlay != nullptr) f.overlay(whole);
    f.begun = false;
}

int FrameProfiler_MarkerCount()
{
    return F().count;
}

const ProfileMarker* FrameProfiler_Markers()
{
    return F().markers;
}

uint64_t FrameProfiler_FrameStart()
{
    return F().frameStart;
}

float FrameProfiler_Fps()
{
    return F().fps;
}

int FrameProfiler_FrameCounter()
{
    return F().frameCounter;
}

void FrameProfiler_Stats(int* minimum, int* maximum, int* average)
{
    *minimum = F().minimum;
    *maximum = F().maximum;
    *average = F().average;
}

void FrameProfiler_PrintFpsStats()
{
    static const std::string dashes(63, '-');
    DebugConsole->Output("%s\n", dashes.c_str());
    DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
    DebugConsole->Output("%d, %d, %d\n", F().minimum, F().maximum, F().average);
    DebugConsole->Output("%s\n", dashes.c_str());
}
