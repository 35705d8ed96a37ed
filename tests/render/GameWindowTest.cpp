// The game window's state: caption, cursor, the letterbox, and the transition settings the
// scripts can still see.
#include "base/Console.h"
#include "host/Window.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/Transition.h"
#include "runtime/BuiltinFunction.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Window : ::testing::Test
{
    static void SetUpTestSuite() { ASSERT_TRUE(MainWindow_Create(64, 48, "window test", 0)); }
    static void TearDownTestSuite() { MainWindow_Destroy(); }
};
} // namespace

TEST_F(Window, CaptionIsKeptAndShownOnTheWindow)
{
    GR_Window_Set_Caption("Level 2 \xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(GR_Window_Get_Caption(), "Level 2 \xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(HostWindow_GetCaption(), "Level 2 \xC3\xA9t\xC3\xA9");
    GR_Window_Set_Caption(nullptr);
    EXPECT_STREQ(GR_Window_Get_Caption(), "");
    EXPECT_STREQ(HostWindow_GetCaption(), "");
}

TEST_F(Window, CursorConstantsChooseTheirCursor)
{
    struct Case
    {
        int constant, cursor;
    };
    const Case cases[] = {
        {0, HOST_CURSOR_ARROW},      {-1, HOST_CURSOR_NONE},     {-2, HOST_CURSOR_ARROW},
        {-3, HOST_CURSOR_CROSS},     {-4, HOST_CURSOR_IBEAM},    {-5, HOST_CURSOR_NONE},
        {-6, HOST_CURSOR_SIZENESW},  {-7, HOST_CURSOR_SIZENS},   {-8, HOST_CURSOR_SIZENWSE},
        {-9, HOST_CURSOR_SIZEWE},    {-10, HOST_CURSOR_UPARROW}, {-11, HOST_CURSOR_WAIT},
        {-12, HOST_CURSOR_HAND},     {-13, HOST_CURSOR_NO},      {-18, HOST_CURSOR_NO},
        {-19, HOST_CURSOR_APPSTART}, {-20, HOST_CURSOR_HELP},    {-21, HOST_CURSOR_HAND},
        {-22, HOST_CURSOR_SIZEALL},
    };
    for (const Case& c : cases)
    {
        GR_Window_Set_Cursor(c.constant);
        EXPECT_EQ(GR_Window_Get_Cursor(), c.constant);
        EXPECT_EQ(HostWindow_GetCursor(), c.cursor) << c.constant;
    }
    // A constant without a cursor is stored and leaves the cursor as it was.
    GR_Window_Set_Cursor(-3);
    for (int constant : {-23, 1, 500})
    {
        GR_Window_Set_Cursor(constant);
        EXPECT_EQ(GR_Window_Get_Cursor(), constant);
        EXPECT_EQ(HostWindow_GetCursor(), HOST_CURSOR_CROSS);
    }
    GR_Window_Init_Cursor(false);
    EXPECT_EQ(GR_Window_Get_Cursor(), -1);
    EXPECT_EQ(HostWindow_GetCursor(), HOST_CURSOR_NONE);
    GR_Window_Init_Cursor(true);
    EXPECT_EQ(GR_Window_Get_Cursor(), 0);
}

namespace
{
void PushWindowEvent(Uint8 kind, int w = 0, int h = 0)
{
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(MainWindow_Sdl());
    e.window.event = kind;
    e.window.data1 = w;
    e.window.data2 = h;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}
} // namespace

// Focus follows the window's focus events; a size change the user makes becomes the pending
// size with a reset asked for, except the first after start-up and any while full screen.
TEST_F(Window, FocusAndSizeEventsBecomeTheWindowsState)
{
    HostWindow_SetChangeHandler(GR_Window_OnChange);
    Display.backBufferWidth = 64;
    Display.backBufferHeight = 48;
    Display.resetRequested = false;
    Display.pendingWidth = Display.pendingHeight = -1;

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_FALSE(GR_Window_Has_Focus());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_TRUE(GR_Window_Has_Focus());

    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 100, 80); // the window's first size report
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_FALSE(Display.resetRequested);
    EXPECT_EQ(Display.pendingWidth, -1);

    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 120, 90);
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_TRUE(Display.resetRequested);
    EXPECT_TRUE(Display.keepPosition);
    EXPECT_EQ(Display.pendingWidth, 120);
    EXPECT_EQ(Display.pendingHeight, 90);

    // The size the back buffer already has asks for no reset.
    Display.resetRequested = false;
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 64, 48);
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_FALSE(Display.resetRequested);

    Display.fullScreen = true;
    Display.pendingWidth = -1;
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 200, 150);
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_FALSE(Display.resetRequested);
    EXPECT_EQ(Display.pendingWidth, -1);
    Display.fullScreen = false;
    Display.keepPosition = false;
    HostWindow_SetChangeHandler(nullptr);
}

TEST(Letterbox, KeepsTheSurfacesAspectCentredInWholePixels)
{
    struct Case
    {
        int W, H, A, B;
        bool keep;
        LetterboxRect want;
    };
    const Case cases[] = {
        {640, 480, 320, 240, true, {0, 0, 640, 480}},  // same aspect: the whole buffer
        {800, 480, 320, 240, true, {80, 0, 640, 480}}, // wider window: bars left and right
        {640, 600, 320, 240, true, {0, 60, 640, 480}}, // taller window: bars above and below
        {801, 480, 320, 240, true, {80, 0, 640, 480}}, // the left edge truncates
        {100, 101, 100, 50, true, {0, 25, 100, 50}},
        {800, 480, 320, 240, false, {0, 0, 800, 480}}, // aspect not kept: stretched
        {800, 480, 0, 240, true, {0, 0, 800, 480}},    // no surface size: the whole buffer
    };
    for (const Case& c : cases)
    {
        LetterboxRect r = GR_Window_Compute_Letterbox(c.W, c.H, c.A, c.B, c.keep);
        EXPECT_EQ(r.x, c.want.x) << c.W << "x" << c.H;
        EXPECT_EQ(r.y, c.want.y) << c.W << "x" << c.H;
        EXPECT_EQ(r.width, c.want.width) << c.W << "x" << c.H;
        EXPECT_EQ(r.height, c.want.height) << c.W << "x" << c.H;
    }
}

namespace
{
void Nothing(VMValue*, CInstance*, CInstance*, int, VMValue*) {}
} // namespace

TEST(Transition, StepsExistsAndDefinedKinds)
{
    for (auto [set, want] : {std::pair{12, 12}, {0, 1}, {-5, 1}, {80, 80}})
    {
        GR_Transition_Set_Steps(set);
        EXPECT_EQ(GR_Transition_Get_Steps(), want) << set;
    }

    CConsoleCapture log(DebugConsole);
    EXPECT_TRUE(GR_Transition_Exists(1));
    EXPECT_TRUE(GR_Transition_Exists(21));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(GR_Transition_Exists(22));
    EXPECT_FALSE(GR_Transition_Exists(0));
    EXPECT_EQ(log.Text(), "TransFunctionExists()\nTransFunctionExists()\n");

    static const BuiltinRow rows[] = {{"test_fade_transition", Nothing, 5}};
    BuiltinFunction_RegisterRows(rows);
    int index = -1;
    ASSERT_TRUE(Code_FindFunction("test_fade_transition", &index));
    EXPECT_TRUE(GR_Transition_Define(5, "test_fade_transition"));
    std::string name;
    EXPECT_EQ(GR_Transition_Get_Defined(5, &name), index);
    EXPECT_EQ(name, "test_fade_transition");
    EXPECT_EQ(GR_Transition_Get_Defined(6, nullptr), -1);
    // A kind far past the table grows it; a defined custom kind still does not "exist".
    EXPECT_TRUE(GR_Transition_Define(22, "test_fade_transition"));
    EXPECT_EQ(GR_Transition_Get_Defined(22, nullptr), index);
    EXPECT_FALSE(GR_Transition_Exists(22));
    // Unknown names record nothing; kind 0 and kinds past 999999 are found but not kept.
    EXPECT_FALSE(GR_Transition_Define(7, "no_such_function"));
    EXPECT_EQ(GR_Transition_Get_Defined(7, nullptr), -1);
    EXPECT_TRUE(GR_Transition_Define(0, "test_fade_transition"));
    EXPECT_EQ(GR_Transition_Get_Defined(0, nullptr), -1);
    EXPECT_TRUE(GR_Transition_Define(1000000, "test_fade_transition"));
    EXPECT_EQ(GR_Transition_Get_Defined(1000000, nullptr), -1);
    EXPECT_FALSE(GR_Transition_Define(8, nullptr));
}

namespace
{
std::vector<int> Changes;
void RecordChange(int change, int, int)
{
    Changes.push_back(change);
}
void PushKey(SDL_Keycode key, Uint16 mod, Uint8 repeat)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(MainWindow_Sdl());
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}
} // namespace

// Alt+Enter is reported once per press; Enter alone, a key repeat or Alt with another key
// report nothing. Going full screen keeps the windowed size for the way back.
TEST_F(Window, AltEnterIsReportedAndFullScreenIsARequest)
{
    HostWindow_SetChangeHandler(RecordChange);
    Changes.clear();
    PushKey(SDLK_RETURN, KMOD_LALT, 0);
    PushKey(SDLK_RETURN, KMOD_LALT, 1);
    PushKey(SDLK_RETURN, KMOD_NONE, 0);
    PushKey(SDLK_a, KMOD_RALT, 0);
    PushKey(SDLK_KP_ENTER, KMOD_RALT, 0);
    ASSERT_TRUE(HostWindow_PumpEvents());
    EXPECT_EQ(Changes, (std::vector<int>{HOST_WINDOW_ALT_ENTER, HOST_WINDOW_ALT_ENTER}));
    HostWindow_SetChangeHandler(nullptr);

    Display.backBufferWidth = 64;
    Display.backBufferHeight = 48;
    Display.resetRequested = false;
    GR_Window_Set_Fullscreen(false); // already windowed: nothing
    EXPECT_FALSE(Display.resetRequested);
    GR_Window_Set_Fullscreen(true);
    EXPECT_TRUE(GR_Window_Get_Fullscreen());
    EXPECT_TRUE(Display.resetRequested);
    EXPECT_EQ(Display.rememberedWidth, 64);
    EXPECT_EQ(Display.rememberedHeight, 48);
    Display.fullScreen = false;
    Display.resetRequested = false;
    Display.rememberedWidth = Display.rememberedHeight = -1;
}
