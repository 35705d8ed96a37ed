// The frame profiler's markers, frame rate and statistics on a clock the test sets.
#include "render/FrameProfiler.h"

#include "render/Graphics.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
uint64_t Time = 0;
uint64_t TestClock()
{
    return Time;
}

class FrameProfiler : public testing::Test
{
  protected:
    void SetUp() override
    {
        Time = 1000;
        PresentTime = 0;
        FrameProfiler_SetOverlay(nullptr);
        FrameProfiler_SetClock(TestClock);
        FrameProfiler_Reset();
    }
    void TearDown() override
    {
        FrameProfiler_SetClock(nullptr);
        FrameProfiler_Reset();
        PresentTime = 0;
    }
    static void Frame(uint64_t micros)
    {
        ProfileFrameBegin();
        Time += micros;
        ProfileFrameEnd();
    }
};

int OverlayCalls = 0, OverlayFps = 0;
void Overlay(int fps)
{
    ++OverlayCalls;
    OverlayFps = fps;
}

TEST_F(FrameProfiler, FrameRateCountsThePreviousPresentAndReachesTheOverlay)
{
    FrameProfiler_SetOverlay(Overlay);
    OverlayCalls = 0;
    PresentTime = 4000;
    Frame(16000); // 20 ms with the present
    EXPECT_FLOAT_EQ(FrameProfiler_Fps(), 50.0f);
    EXPECT_EQ(OverlayCalls, 1);
    EXPECT_EQ(OverlayFps, 50);
    PresentTime = 0;
    Frame(16667);
    EXPECT_EQ(OverlayFps, 59); // truncated
    // A frame of no measurable length does not divide by zero.
    Frame(0);
    EXPECT_FLOAT_EQ(FrameProfiler_Fps(), 1000000.0f);
    FrameProfiler_SetOverlay(nullptr);
}

TEST_F(FrameProfiler, StatisticsIgnoreTheFirst101Frames)
{
    for (int i = 0; i < 101; ++i)
        Frame(i % 2 ? 10000 : 50000);
    int minimum, maximum, average;
    FrameProfiler_Stats(&minimum, &maximum, &average);
    EXPECT_EQ(minimum, INT_MAX);
    EXPECT_EQ(maximum, INT_MIN);
    EXPECT_EQ(average, 30);
    Frame(25000); // 40 fps
    Frame(20000); // 50 fps
    FrameProfiler_Stats(&minimum, &maximum, &average);
    EXPECT_EQ(minimum, 40);
    EXPECT_EQ(maximum, 50);
    EXPECT_EQ(average, ((30 + 40) / 2 + 50) / 2);
    EXPECT_EQ(FrameProfiler_FrameCounter(), 103);
}

TEST_F(FrameProfiler, MarkersNestAndAFrameAlwaysHasItsTotal)
{
    // The frame end begins a frame nobody began: "Total" alone.
    ProfileFrameEnd();
    ASSERT_EQ(FrameProfiler_MarkerCount(), 1);
    EXPECT_STREQ(FrameProfiler_Markers()[0].name, "Total");
    EXPECT_EQ(FrameProfiler_Markers()[0].colour, PROFILE_COLOUR_TOTAL);

    // A marker before any frame begin begins the frame.
    Time = 2000;
    ProfileBegin(PROFILE_COLOUR_UPDATE, "Update");
    EXPECT_EQ(FrameProfiler_FrameStart(), 2000u);
    Time = 2100;
    {
        ProfileMarkerScope text(PROFILE_COLOUR_TEXT, "Text");
        Time = 2150;
    }
    Time = 2200;
    ProfileEnd();
    ProfileEnd(); // closes "Total" early
    ProfileEnd(); // nothing open: nothing happens
    ProfileBegin(PROFILE_COLOUR_DRAW, "Draw");
    Time = 2300;
    ProfileFrameEnd(); // "Draw" is still open: the end closes it
    const ProfileMarker* m = FrameProfiler_Markers();
    ASSERT_EQ(FrameProfiler_MarkerCount(), 4);
    const struct
    {
        const char* name;
        uint64_t start, end;
    } expected[] = {
        {"Total", 2000, 2200}, {"Update", 2000, 2200}, {"Text", 2100, 2150}, {"Draw", 2200, 2300}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(m[i].name, expected[i].name);
        EXPECT_EQ(m[i].start, expected[i].start) << expected[i].name;
        EXPECT_EQ(m[i].end, expected[i].end) << expected[i].name;
    }
    EXPECT_FLOAT_EQ(FrameProfiler_Fps(), 5000.0f); // "Total" lasted 200 microseconds
}

TEST_F(FrameProfiler, MarkersBeyondTheLimitAreDropped)
{
    ProfileFrameBegin();
    Time = 1100;
    for (int i = 0; i < FRAME_PROFILE_MARKER_MAX + 200; ++i)
        ProfileBegin(PROFILE_COLOUR_TEXT, "Text");
    EXPECT_EQ(FrameProfiler_MarkerCount(), FRAME_PROFILE_MARKER_MAX);
    Time = 1200;
    // The 1023 recorded ends close every marker, "Total" last; the extra ends find nothing.
    for (int i = 0; i < FRAME_PROFILE_MARKER_MAX + 200; ++i)
        ProfileEnd();
    Time = 5000;
    ProfileFrameEnd();
    EXPECT_EQ(FrameProfiler_MarkerCount(), FRAME_PROFILE_MARKER_MAX);
    EXPECT_EQ(FrameProfiler_Markers()[0].end, 1200u);
    EXPECT_EQ(FrameProfiler_Markers()[FRAME_PROFILE_MARKER_MAX - 1].end, 1200u);
    // The next frame starts from an empty array.
    Frame(100);
    EXPECT_EQ(FrameProfiler_MarkerCount(), 1);
}
} // namespace
