// Input through the real path: SDL events pushed onto SDL's queue on the offscreen
// driver, drained by the runner's pump into the window handlers, handed over by
// IO_Update, read by packages and built-ins.
#include "InputHarness.h"

#include "support/BuiltinCall.h"

#include "app/ProcessEntry.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "input/SdlInput.h"
#include "runtime/BuiltinFunction.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

void InitInteractionFunctions();

namespace
{
using Lines = std::vector<std::string>;

TEST(InputGame, KeyEventsAndBuiltinsFollowAPressHoldAndRelease)
{
    const std::string state =
        R"("step " + string(keyboard_check(ord("A"))) + string(keyboard_check_pressed(ord("A"))) +)"
        R"( string(keyboard_check_released(ord("A"))) + " " + keyboard_string + " " + string(keyboard_key) +)"
        R"( " " + string(keyboard_lastkey) + " " + keyboard_lastchar)";
    CPackageWriter w =
        Input_Package({Game_Event(5, 65, Say("\"key A\"")), Game_Event(9, 65, Say("\"press A\"")),
                       Game_Event(10, 65, Say("\"release A\"")), Game_Event(3, 0, Say(state))});
    InputPlayResult r = Input_Play(w, 4,
                                   [](int step)
                                   {
                                       if (step == 0)
                                       {
                                           Push_Key(SDLK_a, true);
                                           Push_Text("a");
                                       }
                                       if (step == 1) Push_Key(SDLK_a, true, true); // auto-repeat
                                       if (step == 2) Push_Key(SDLK_a, false);
                                   });
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"key A", "press A", "step 110 a 65 65 a", "key A", "step 100 a 65 65 a",
                              "release A", "step 001 a 0 65 a", "step 000 a 0 65 a"}));
}

TEST(InputGame, MouseEventsAndPositionFollowMovesClicksAndTheWheel)
{
    const std::string state =
        R"("step " + string(mouse_x) + "," + string(mouse_y) + " " +)"
        R"( string(mouse_check_button(mb_left)) + string(mouse_check_button_pressed(mb_left)) +)"
        R"( string(mouse_check_button_released(mb_left)) + " " + string(mouse_button) + " " +)"
        R"( string(mouse_lastbutton) + " " + string(mouse_wheel_up()) + string(mouse_wheel_down()))";
    CPackageWriter w = Input_Package(
        {Game_Event(6, 50, Say("\"global left\"")), Game_Event(6, 53, Say("\"global left pressed\"")),
         Game_Event(6, 56, Say("\"global left released\"")), Game_Event(6, 60, Say("\"wheel up\"")),
         Game_Event(6, 61, Say("\"wheel down\"")), Game_Event(3, 0, Say(state))});
    InputPlayResult r = Input_Play(w, 5,
                                   [](int step)
                                   {
                                       if (step == 0)
                                       {
                                           Push_Motion(120, 45);
                                           Push_Button(SDL_BUTTON_LEFT, true, 120, 45);
                                       }
                                       if (step == 2) Push_Button(SDL_BUTTON_LEFT, false, 121, 46);
                                       if (step == 3) Push_Wheel(1);
                                       if (step == 4) Push_Wheel(-2);
                                   });
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"global left", "global left pressed", "step 120,45 110 1 1 00", "global left",
                              "step 120,45 100 1 1 00", "global left released", "step 121,46 001 0 1 00",
                              "wheel up", "step 121,46 000 0 1 10", "wheel down", "step 121,46 000 0 1 01"}));
}

// An error message forgets the input, so the key that answered its dialog does not reach the
// game: a key held when the error came reads as up until it is pressed again.
TEST(InputGame, AnErrorMessageClearsTheInput)
{
    CPackageWriter w = Input_Package({Game_Event(
        3, 0,
        R"(if (keyboard_check(ord("A"))) { gamepad_set_button_threshold(0, 5);)"
        R"( show_debug_message("after " + string(keyboard_check(ord("A"))) + keyboard_string); })")});
    InputPlayResult r = Input_Play(w, 2,
                                   [](int step)
                                   {
                                       if (step == 0)
                                       {
                                           Push_Key(SDLK_a, true);
                                           Push_Text("a");
                                       }
                                   });
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"ERROR!!! :: Button threshold is outside the accepted range", "after 0"}));
}

// The input layer alone on a window: events pushed, pumped and handed over.
class InputSteps : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitInteractionFunctions();
        ASSERT_TRUE(MainWindow_Create(320, 240, "input", 0));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SdlInput_Install();
        Clock_SetMessagePump(ProcessMessages);
        if (PendingInputState.firstHandOver) IO_Update();
        IO_Init();
    }
    void TearDown() override
    {
        IO_Shutdown();
        HostWindow_SetEventHandler(nullptr);
        MainWindow_Destroy();
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }
    static void Step()
    {
        ProcessMessages();
        IO_Update();
    }
    static double Call(const char* name, std::vector<CArg> args = {})
    {
        return CallBuiltin(name, args).Real();
    }
    BuiltinFunctionTable saved{};
};

TEST_F(InputSteps, KeyFlagsAcrossSteps)
{
    // Down and up between the same two steps: pressed and released, not down.
    Push_Key(SDLK_SPACE, true);
    Push_Key(SDLK_SPACE, false);
    Step();
    EXPECT_EQ(Call("keyboard_check", {32}), 0);
    EXPECT_EQ(Call("keyboard_check_pressed", {32}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {32}), 1);
    // vk_nokey holds while nothing is down, even in the step of a release.
    EXPECT_EQ(Call("keyboard_check", {0}), 1);
    EXPECT_EQ(Call("keyboard_check", {1}), 0);
    EXPECT_EQ(Call("keyboard_check_pressed", {1}), 1);
    EXPECT_EQ(Call("keyboard_check", {256}), 0);
    EXPECT_EQ(Call("keyboard_check_pressed", {-5}), 0);
    Step();
    EXPECT_EQ(Call("keyboard_check_released", {32}), 0);

    // A repeat whose flag is clear while the key is already down still sets no press.
    Push_Key(SDLK_b, true);
    Step();
    Push_Key(SDLK_b, true);
    Step();
    EXPECT_EQ(Call("keyboard_check", {66}), 1);
    EXPECT_EQ(Call("keyboard_check_pressed", {66}), 0);
    // Releasing another key leaves the current key alone.
    Push_Key(SDLK_c, true);
    Push_Key(SDLK_b, false);
    Step();
    EXPECT_EQ(IO_GetKey(), 67);
}

TEST_F(InputSteps, SdlKeysMapToVirtualKeysWithGenericAndSidedModifiers)
{
    struct Case
    {
        SDL_Keycode sym;
        uint16_t mod;
        std::vector<int> down;
    } cases[] = {
        {SDLK_LSHIFT, 0, {16, 160}},  {SDLK_RSHIFT, 0, {16, 161}}, {SDLK_LCTRL, 0, {17, 162}},
        {SDLK_RALT, 0, {18, 165}},    {SDLK_z, 0, {90}},           {SDLK_7, 0, {55}},
        {SDLK_F12, 0, {123}},         {SDLK_LEFT, 0, {37}},        {SDLK_RETURN, 0, {13}},
        {SDLK_KP_4, KMOD_NUM, {100}}, {SDLK_KP_4, 0, {37}},        {SDLK_SEMICOLON, 0, {186}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        Push_Key(c.sym, true, false, c.mod);
        Step();
        for (int vk : c.down)
            EXPECT_TRUE(IO_KeyDown(vk)) << vk;
        Push_Key(c.sym, false, false, c.mod);
        Step();
        for (int vk : c.down)
            EXPECT_FALSE(IO_KeyDown(vk)) << vk;
        EXPECT_EQ(Call("keyboard_check", {1}), 0);
    }
}

TEST_F(InputSteps, KeyMapRedirectsKeys)
{
    Call("keyboard_set_map", {65, 66});
    EXPECT_EQ(Call("keyboard_get_map", {65}), 66);
    EXPECT_EQ(Call("keyboard_get_map", {300}), 300);
    Push_Key(SDLK_a, true);
    Step();
    EXPECT_TRUE(IO_KeyDown(66));
    EXPECT_FALSE(IO_KeyDown(65));
    Call("keyboard_unset_map");
    EXPECT_EQ(Call("keyboard_get_map", {65}), 65);
}

TEST_F(InputSteps, TypedTextAndItsLimits)
{
    // Control characters and a backspace on an empty text change only the last character.
    Push_Key(SDLK_BACKSPACE, true);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastChar(), 8);
    // A character outside the basic plane is two units; backspace takes one at a time.
    Push_Text("a\xF0\x9F\x98\x80");
    Push_Key(SDLK_BACKSPACE, true, true);
    Step();
    EXPECT_EQ(InputState.text[0], 'a');
    EXPECT_EQ(InputState.text[1], 0xD83D);
    EXPECT_EQ(InputState.text[2], 0);
    // The 1024th character into 1023 restarts the text from the last one.
    IO_SetKeyboardString(std::string(1023, 'x').c_str());
    Push_Text("y");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "xy");
    // A text set longer than 1024 characters keeps the first 1024.
    IO_SetKeyboardString(std::string(1500, 'q').c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u);
    Push_Text("\xC3\xA9");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "q\xC3\xA9");
}

TEST_F(InputSteps, MouseButtonsAcrossSteps)
{
    // Press and release between two steps reach the game as released only.
    Push_Button(SDL_BUTTON_RIGHT, true, 5, 5);
    Push_Button(SDL_BUTTON_RIGHT, false, 5, 5);
    Step();
    EXPECT_EQ(Call("mouse_check_button_pressed", {2}), 0);
    EXPECT_EQ(Call("mouse_check_button_released", {2}), 1);
    EXPECT_EQ(Call("mouse_check_button", {0}), 1);
    EXPECT_EQ(Call("mouse_check_button_pressed", {0}), 1);
    Push_Button(SDL_BUTTON_MIDDLE, true, 5, 5);
    Step();
    EXPECT_EQ(Call("mouse_check_button", {3}), 1);
    EXPECT_EQ(Call("mouse_check_button", {-1}), 1);
    EXPECT_EQ(IO_GetMouseButton(), 3);
    // Releasing any button clears the current button.
    Push_Button(SDL_BUTTON_LEFT, true, 5, 5);
    Push_Button(SDL_BUTTON_LEFT, false, 5, 5);
    Step();
    EXPECT_EQ(IO_GetMouseButton(), 0);
    EXPECT_EQ(Call("mouse_check_button", {3}), 1);
    Call("mouse_clear", {-1});
    EXPECT_EQ(Call("mouse_check_button", {3}), 0);
    // io_clear leaves devices 1 to 9 alone.
    InputState.buttonDown[4][0] = 1;
    Call("io_clear");
    EXPECT_TRUE(IO_MouseDown(1, 4));
}

TEST_F(InputSteps, SynthesisedKeysComeBackThroughTheGamesOwnQueue)
{
    Call("keyboard_key_press", {70});
    Call("keyboard_key_release", {70});
    Step();
    EXPECT_EQ(Call("keyboard_check_pressed", {70}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {70}), 1);
    EXPECT_EQ(Call("keyboard_check", {70}), 0);
    // keyboard_clear of a held key removes it; its next repeat sets it down unpressed.
    Push_Key(SDLK_g, true);
    Step();
    Call("keyboard_clear", {71});
    EXPECT_EQ(Call("keyboard_check", {71}), 0);
    Push_Key(SDLK_g, true, true);
    Step();
    EXPECT_EQ(Call("keyboard_check", {71}), 1);
    EXPECT_EQ(Call("keyboard_check_pressed", {71}), 0);
}

// A synthesised key comes back like a real one: it types its character and the direct check
// counts it as held until its key-up.
TEST_F(InputSteps, SynthesisedKeysTypeTheirCharacterAndAreHeldForTheDirectCheck)
{
    Call("keyboard_key_press", {'B'});
    EXPECT_EQ(Call("keyboard_check_direct", {'B'}), 1);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "b");
    EXPECT_EQ(IO_GetLastChar(), 'b');
    EXPECT_EQ(Call("keyboard_check_direct", {'B'}), 1) << "still held";
    Call("keyboard_key_release", {'B'});
    EXPECT_EQ(Call("keyboard_check_direct", {'B'}), 0);
    // A synthesised Shift makes the capital; the keypad types its digit; Return its control
    // character, which leaves the text alone.
    Call("keyboard_key_press", {160});
    Call("keyboard_key_press", {'C'});
    Step();
    EXPECT_EQ(Call("keyboard_check_direct", {16}), 1) << "the generic code of a sided Shift";
    Call("keyboard_key_release", {'C'});
    Call("keyboard_key_release", {160});
    Call("keyboard_key_press", {99});
    Call("keyboard_key_press", {13});
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "bC3");
    EXPECT_EQ(IO_GetLastChar(), 13);
    EXPECT_EQ(Call("keyboard_check_direct", {300}), 0);
    EXPECT_EQ(Call("keyboard_check_direct", {-1}), 0);
}

// A key pressed since the last direct check counts once, even when it is no longer held: SDL's
// key state does not follow events pushed onto its queue, so these keys are pressed, not held.
TEST_F(InputSteps, TheDirectCheckSeesAKeyPressedSinceItsLastQuery)
{
    Push_Key(SDLK_d, true);
    Push_Key(SDLK_d, false);
    EXPECT_EQ(Call("keyboard_check_direct", {'D'}), 1);
    EXPECT_EQ(Call("keyboard_check_direct", {'D'}), 0);
    Push_Key(SDLK_RSHIFT, true);
    EXPECT_EQ(Call("keyboard_check_direct", {161}), 1);
    EXPECT_EQ(Call("keyboard_check_direct", {16}), 1);
    EXPECT_EQ(Call("keyboard_check_direct", {160}), 0);
    Push_Key(SDLK_e, true, true); // an auto-repeat is no new press
    EXPECT_EQ(Call("keyboard_check_direct", {'E'}), 0);
    Push_Button(SDL_BUTTON_RIGHT, true, 3, 3);
    EXPECT_EQ(Call("keyboard_check_direct", {2}), 1);
    Step();
}

TEST_F(InputSteps, WaitingBuiltinsLeaveOnInputAndOnQuit)
{
    Push_Key(SDLK_k, true);
    Call("keyboard_wait");
    EXPECT_EQ(PendingInputState.lastKey, 75);
    Push_Button(SDL_BUTTON_LEFT, true, 1, 1);
    Call("mouse_wait");
    EXPECT_EQ(PendingInputState.button, 1);
    // Closing the window ends the wait instead of leaving the game hung in it.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Call("keyboard_wait");
    EXPECT_EQ(PendingInputState.lastKey, 0);
    Call("mouse_wait");
}

void HalfScale(int wx, int wy, float* rx, float* ry)
{
    *rx = wx / 2.0f;
    *ry = wy / 2.0f + 10;
}

TEST_F(InputSteps, PointerPositionGoesThroughTheWindowToRoomMapping)
{
    Push_Motion(200, 100);
    Step();
    float x = 0, y = 0;
    IO_MousePositionInRoom(&x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    IO_SetWindowToRoom(HalfScale);
    IO_MousePositionInRoom(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);
    IO_SetWindowToRoom(nullptr);
    EXPECT_EQ(InputState.mouseX, 200);
    EXPECT_EQ(DeviceMouseY[0], 100);
}
} // namespace
