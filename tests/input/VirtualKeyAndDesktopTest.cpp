// Virtual keys hit by the pressed pointer, and the desktop rows of the miscellaneous
// module (priority levels, the clipboard, the window handle).
#include "InputHarness.h"

#include "support/BuiltinCall.h"

#include "app/ProcessEntry.h"
#include "data/file/Ini.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "host/HostDesktop.h"
#include "input/InputState.h"
#include "input/PlatformRows.h"
#include "input/SdlInput.h"
#include "input/VirtualKey.h"
#include "runtime/Constants.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace
{
// Feeds mouse events through SDL into the input layer and checks which keys and buttons the
// virtual keys raise, then tests a few desktop functions on their own. A test fills slots with
// Add, queues events with Push_Button and calls Step; the query functions show the effect only
// after that Step. The slot table and the input state are global, so the fixture starts and shuts
// down input around each of its tests.
class VirtualKeys : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(MainWindow_Create(320, 240, "keys", 0));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SdlInput_Install();
        Clock_SetMessagePump(ProcessMessages);
        if (PendingInputState.firstHandOver) IO_Update();
        IO_Init();
    }
    void TearDown() override
    {
        IO_Shutdown();
        // The handler comes off while the window still exists, so events from destroying the
        // window do not reach it.
        HostWindow_SetEventHandler(nullptr);
        MainWindow_Destroy();
    }
    // Plays one frame of input: pumps the queued events, copies the pointer slots, then updates
    // the key states. A press reads as pressed after one Step and as down after the next.
    static void Step()
    {
        ProcessMessages();
        IO_CopyPointerSlots();
        IO_Update();
    }
    // Overwrites the whole slot with a hidden key. The far corner is derived: 10, 10, 20, 20
    // reaches up to, but not including, 30, 30.
    static void Add(int slot, int x, int y, int w, int h, int key, int button)
    {
        *VirtualKey_Slot(slot) = VirtualKey{
            VIRTUAL_KEY_IN_USE, static_cast<uint16_t>(slot), x, y, x + w, y + h, w, h, 0, 0, key, button};
    }
};

TEST_F(VirtualKeys, APressedPointerActsAsTheKeyInTheFirst32Slots)
{
    // Only slots 0 to 31 register; keys in slots 32 to 127 never do, under the same pointer.
    Add(31, 10, 10, 20, 20, 'Z', 0);
    Add(32, 10, 10, 20, 20, 'Y', 0);
    Add(127, 10, 10, 20, 20, 'X', 0);
    Add(40, 10, 10, 20, 20, 'W', 0);
    Add(3, 100, 100, 10, 10, 0, 2); // hidden (not visible), acting as the right button
    Add(5, 200, 200, 5, 5, 0, 0);   // neither key nor button
    auto laterSlotsSilent = []
    {
        for (int key : {'Y', 'X', 'W'})
            EXPECT_FALSE(IO_KeyPressed(key) || IO_KeyDown(key) || IO_KeyReleased(key)) << char(key);
    };
    Push_Button(SDL_BUTTON_LEFT, true, 15, 15);
    Step();
    EXPECT_TRUE(IO_KeyPressed('Z'));
    EXPECT_FALSE(IO_KeyDown('Z'));
    laterSlotsSilent();
    Step();
    EXPECT_TRUE(IO_KeyDown('Z'));
    EXPECT_FALSE(IO_KeyPressed('Z'));
    laterSlotsSilent();
    Push_Button(SDL_BUTTON_LEFT, false, 15, 15);
    Step();
    EXPECT_TRUE(IO_KeyReleased('Z'));
    laterSlotsSilent();
    // The right and bottom edges are outside.
    Push_Button(SDL_BUTTON_LEFT, true, 110, 105);
    Step();
    EXPECT_FALSE(IO_MousePressed(2));
    Push_Button(SDL_BUTTON_LEFT, false, 110, 105);
    // The release and this press share one Step, and the press must still count, now on the last
    // pixel inside slot 3 (100 + 10 - 1).
    Push_Button(SDL_BUTTON_LEFT, true, 109, 109);
    Step();
    EXPECT_TRUE(IO_MousePressed(2));
    Push_Button(SDL_BUTTON_LEFT, true, 202, 202);
    Step();
    // Slot 5 is under the pointer, but its zero key must not read as a press of key code 0.
    EXPECT_FALSE(IO_KeyPressed(0));
    EXPECT_EQ(VirtualKey_Alloc(), VirtualKey_Slot(0));
    VirtualKey_ClearAll();
    EXPECT_EQ(VirtualKey_Slot(31)->flags, 0);
}

// The options file is read before "IO Init": its buttons make the table and are still there
// once input starts, and they act like any key.
TEST_F(VirtualKeys, OptionsFileButtonsAreThereWhenInputStarts)
{
    // Undoes the fixture's IO_Init so that the table is filled before input starts; the IO_Init
    // below pairs with the shutdown in TearDown.
    IO_Shutdown();
    Code_Constant_Init(); // the names the buttons give
    CIniFile ini;
    ini.OpenFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\nTEXTURE=pad\n"
                       "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=1\nV=2\nKEY=vk_left\n"
                       "[IO_BUTTON_1]\nX=100\nY=100\nW=8\nH=8\nKEY=MB_RIGHT\nBUTTON=mb_right\n"
                       "[IO_BUTTON_2]\nKEY=q\n");
    VirtualKey_LoadIni(ini);
    // The names are gone before the checks, so the slots must already hold plain codes.
    Code_Constant_Free();
    IO_Init();
    const VirtualKey* k = VirtualKey_Slot(0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);
    EXPECT_EQ(k->key, 37);
    EXPECT_EQ(k->x2, 40);
    EXPECT_EQ(k->y2, 60);
    EXPECT_EQ(VirtualKey_Slot(1)->key, 0);
    EXPECT_EQ(VirtualKey_Slot(1)->button, 2);
    EXPECT_EQ(VirtualKey_Slot(2)->key, 'q');
    EXPECT_EQ(VirtualKey_Slot(3)->flags, 0);
    Push_Button(SDL_BUTTON_LEFT, true, 39, 59);
    Step();
    EXPECT_TRUE(IO_KeyPressed(37));
}

// Nice values run backwards, a lower one meaning more priority. The unlisted level 7 gives the
// neutral 0 and is not clamped to level 3's -15.
TEST(Desktop, PriorityLevelsNeverAskForRealTime)
{
    struct Case
    {
        int level, nice;
    } cases[] = {{-3, 19}, {-2, 10}, {-1, 5}, {0, 0}, {7, 0}, {1, -5}, {2, -10}, {3, -15}};
    for (const Case& c : cases)
        EXPECT_EQ(HostDesktop_NiceOfLevel(c.level), c.nice) << c.level;
}

TEST(Desktop, ClipboardAndWindowRows)
{
    ASSERT_TRUE(MainWindow_Create(64, 64, "clip", 0));
    // Sets the shared table aside so that only the rows registered below exist.
    // BuiltinFunction_FreeAll has to run before the saved table is put back, or it would free the
    // saved rows instead.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    BuiltinFunction_RegisterRows(PlatformClipboardRows);
    BuiltinFunction_RegisterRows(PlatformWindowRows);
    BuiltinFunction_RegisterRows(PlatformProgramRows);
    CallBuiltin("clipboard_set_text", {"h\xC3\xA9llo"});
    EXPECT_EQ(CallBuiltin("clipboard_has_text", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("clipboard_get_text", {}).Text(), "h\xC3\xA9llo");
    CResult handle = CallBuiltin("window_handle", {});
    EXPECT_EQ(VMValue_Kind(&handle.Value()), uint32_t{VALUE_PTR});
    EXPECT_EQ(handle.Value().ptr, static_cast<void*>(MainWindow_Sdl()));
    CallBuiltin("set_application_title", {"New title"});
    EXPECT_STREQ(SDL_GetWindowTitle(MainWindow_Sdl()), "New title");
    CallBuiltin("set_application_title", {5});
    EXPECT_STREQ(SDL_GetWindowTitle(MainWindow_Sdl()), "New title");
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
    MainWindow_Destroy();
}
} // namespace
