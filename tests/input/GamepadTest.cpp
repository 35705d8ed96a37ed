// Gamepads on SDL's game controllers: a virtual controller where SDL offers one, and
// the pad arithmetic on its own.
#include "InputHarness.h"

#include "input/Gamepad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Lines = std::vector<std::string>;

// Makes a game that reports pad 0 in every step and prints each asynchronous event of the 7, 75
// kind with its pad index. The feature bits are passed in because they decide whether the game
// looks for pads at all.
CPackageWriter PadPackage(uint64_t featureBits)
{
    // Prints four digits for connected, held, just pressed and just released, then the left
    // stick's vertical axis times ten, then whether the right trigger is at least half way. "pad
    // 1110 5 1" is thus a connected pad whose button went down in this step, with the axis at 0.5.
    const std::string state =
        R"("pad " + string(gamepad_is_connected(0)) + string(gamepad_button_check(0, gp_face1)) +)"
        R"( string(gamepad_button_check_pressed(0, gp_face1)) + string(gamepad_button_check_released(0, gp_face1)) +)"
        R"( " " + string(gamepad_axis_value(0, gp_axislv) * 10) + " " + string(gamepad_button_value(0, gp_shoulderrb) >= 0.5))";
    CPackageWriter w = Input_Package(
        {Game_Event(3, 0, Say(state)),
         Game_Event(
             7, 75,
             Say(R"(ds_map_find_value(async_load, "event_type") + " " + string(ds_map_find_value(async_load, "pad_index")))"))});
    w.featureBits = featureBits;
    return w;
}

// Owns one virtual SDL controller. When SDL can't provide it, failed is set and the other methods
// do nothing, so a test can play through and skip afterwards.
struct VirtualPad
{
    int device = -1;
    SDL_Joystick* joystick = nullptr;
    bool failed = false;

    void Attach()
    {
        // Asking for the full number of axes and buttons makes each SDL controller constant a
        // valid index in Button and Axis.
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        if (device >= 0) joystick = SDL_JoystickOpen(device);
        failed = joystick == nullptr;
    }
    void Button(SDL_GameControllerButton b, bool down)
    {
        if (joystick) SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    }
    void Axis(SDL_GameControllerAxis a, int v)
    {
        if (joystick) SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(v));
    }
    void Detach()
    {
        // The joystick is closed before its device is detached. Clearing both fields makes a
        // second call do nothing, which the tests rely on when they detach again after the run.
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        device = -1;
    }
};

TEST(Gamepad, AVirtualControllerIsFoundReadAndLost)
{
    VirtualPad pad;
    InputPlayResult r = Input_Play(PadPackage(~0ull), 4,
                                   [&pad](int step)
                                   {
                                       if (step == 0)
                                       {
                                           pad.Attach();
                                           pad.Button(SDL_CONTROLLER_BUTTON_A, true);
                                           pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 16384); // half way down
                                           // Just over half of SDL's 32767 maximum, so the
                                           // script's test for 0.5 holds.
                                           pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16500);
                                       }
                                       if (step == 2) pad.Button(SDL_CONTROLLER_BUTTON_A, false);
                                       if (step == 3) pad.Detach();
                                   });
    // Covers a run that stopped before step 3, so that the virtual device does not stay behind for
    // later tests.
    pad.Detach();
    if (pad.failed) GTEST_SKIP() << "SDL offers no virtual joystick here: " << SDL_GetError();
    ASSERT_TRUE(r.prepared);
    // The button is down in step 0 (1110), still held in step 1 (1100) and let go in step 2
    // (1001). The Step event runs before the asynchronous one, so the pad already reads as
    // connected one line before it is announced, and as gone one line before it is reported lost.
    EXPECT_EQ(r.lines, (Lines{"pad 1110 5 1", "gamepad discovered 0", "pad 1100 5 1", "pad 1001 5 1",
                              "pad 0000 0 0", "gamepad lost 0"}));
}

TEST(Gamepad, PadsAreNotScannedWithoutTheGamesFeatureBit)
{
    VirtualPad pad;
    InputPlayResult r = Input_Play(PadPackage(0), 2,
                                   [&pad](int step)
                                   {
                                       if (step == 0) pad.Attach();
                                   });
    pad.Detach();
    if (pad.failed) GTEST_SKIP() << "SDL offers no virtual joystick here: " << SDL_GetError();
    // The pad is attached just as in the test above, yet it reads as absent and no discovery event
    // is posted.
    EXPECT_EQ(r.lines, (Lines{"pad 0000 0 0", "pad 0000 0 0"}));
}

TEST(Gamepad, IndexesThresholdsAndDeadZones)
{
    // The pad is fed from plain arrays here, so this test needs no SDL device.
    CGamepad pad(GAMEPAD_BUTTONS, GAMEPAD_AXES);
    float buttons[GAMEPAD_BUTTONS] = {};
    float axes[GAMEPAD_AXES] = {0.5f, -0.2f, 0, 0};
    // The two triggers sit on either side of the limit: 128/256 is 0.5 and counts as pressed,
    // 127/256 is about 0.496 and does not.
    buttons[10] = 128 / 256.0f;
    buttons[11] = 127 / 256.0f;
    pad.Update(buttons, axes);
    EXPECT_TRUE(pad.ButtonCheck(Gamepad_MapButton(0x8007))) << "a trigger at 128 is pressed";
    EXPECT_FALSE(pad.ButtonCheck(Gamepad_MapButton(0x8008)));
    pad.deadZone = 0.25f;
    // The range beyond the dead zone is stretched back to 0 to 1: (0.5 - 0.25) / (1 - 0.25) = 1/3.
    // The other axis, at -0.2, lies within 0.25 of the centre and reads 0.
    EXPECT_NEAR(pad.AxisValue(0), 1.0 / 3, 1e-6);
    EXPECT_EQ(pad.AxisValue(1), 0);
    EXPECT_EQ(pad.ButtonValue(0x1000), 0.5f) << "axis 0 as a button";
    EXPECT_NEAR(pad.ButtonValue(0x1000 | 0x2000 | 1), 0.0, 1e-6) << "-0.2 is inside the dead zone";
    EXPECT_EQ(Gamepad_MapAxis(0x8012), 1 | 0x8000);
    EXPECT_EQ(Gamepad_MapAxis(0x8015), 0);
    EXPECT_EQ(Gamepad_MapButton(0x8015), 0);
    EXPECT_EQ(Gamepad_MapButton(0x8001), 12);
    // With a dead zone of 1 the divisor 1 - deadZone becomes zero, and a fully pushed axis would
    // give 0/0. The result must still be a number.
    pad.deadZone = 1;
    axes[0] = 1;
    pad.Update(buttons, axes);
    EXPECT_FALSE(std::isnan(pad.AxisValue(0)));
    // Indexes outside the arrays, below or above, read as 0 or not pressed.
    EXPECT_EQ(pad.AxisValue(-3), 0);
    EXPECT_EQ(pad.AxisValue(7), 0);
    EXPECT_FALSE(pad.ButtonCheck(99));
}
} // namespace
