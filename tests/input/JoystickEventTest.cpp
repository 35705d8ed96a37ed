// Joystick events of objects on a virtual joystick where SDL offers one: a stick arriving
// while the game runs is found, its position and buttons raise their events in the step,
// and once it leaves nothing more fires.
#include "InputHarness.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace
{
using Lines = std::vector<std::string>;

struct VirtualStick
{
    int device = -1;
    SDL_Joystick* joystick = nullptr;
    bool failed = false;

    void Attach()
    {
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 8, 0);
        if (device >= 0) joystick = SDL_JoystickOpen(device);
        failed = joystick == nullptr;
    }
    // A position as the stage reads it: 0..65535 with 32767 at rest.
    void At(int x, int y)
    {
        if (!joystick) return;
        SDL_JoystickSetVirtualAxis(joystick, 0, static_cast<Sint16>(x - 32767));
        SDL_JoystickSetVirtualAxis(joystick, 1, static_cast<Sint16>(y - 32767));
    }
    void Button(int n, bool down)
    {
        if (joystick) SDL_JoystickSetVirtualButton(joystick, n - 1, down ? 1 : 0);
    }
    void Detach()
    {
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        device = -1;
    }
};

TEST(JoystickEvents, AStickFoundWhileRunningRaisesItsEventsUntilItLeaves)
{
    auto say = [](int subtype, const char* text)
    { return Game_Event(6, subtype, Say(std::string("\"") + text + "\"")); };
    CPackageWriter w =
        Input_Package({say(16, "1 left"), say(17, "1 right"), say(18, "1 up"), say(19, "1 down"),
                       say(21, "1 button 1"), say(23, "1 button 3"), say(28, "1 button 8"), say(31, "2 left"),
                       say(36, "2 button 1"), Game_Event(3, 0, Say("\"step\""))});
    VirtualStick stick, second;
    InputPlayResult r = Input_Play(w, 5,
                                   [&](int step)
                                   {
                                       if (step == 1)
                                       {
                                           // Both arrive after the first step looked and found none.
                                           stick.Attach();
                                           stick.At(10000, 32767);
                                           stick.Button(3, true);
                                           second.Attach();
                                           second.At(0, 32767);
                                           second.Button(1, true);
                                       }
                                       if (step == 2)
                                       {
                                           stick.At(44001, 19999);
                                           stick.Button(3, false);
                                           stick.Button(8, true);
                                       }
                                       if (step == 3)
                                           stick.At(20000, 44000); // the bounds themselves are at rest
                                       if (step == 3) second.Detach();
                                       if (step == 4) stick.Detach();
                                   });
    stick.Detach();
    second.Detach();
    if (stick.failed || second.failed)
        GTEST_SKIP() << "SDL offers no virtual joystick here: " << SDL_GetError();
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines,
              (Lines{"step", "1 left", "1 button 3", "2 left", "2 button 1", "step", "1 right", "1 up",
                     "1 button 8", "2 left", "2 button 1", "step", "1 button 8", "step", "step"}));
}
} // namespace
