// The service module's device, display and player built-ins against the real layers the
// runner hands them: the virtual-key table, the per-device pointer, the GUI-size settings,
// the application surface and the relaunch request.

#include "app/ProcessEntry.h"
#include "app/ServiceHost.h"
#include "base/Console.h"
#include "data/package/GameImage.h"
#include "host/ProcessSettings.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/GuiSize.h"
#include "services/Services.h"
#include "world/RoomDraw.h"

#include "support/BuiltinCall.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Calls the service built-ins by name, as a script would, and checks the answers against the
// global state behind them. Each test gets an empty built-in table filled by InitQuibFunctions,
// the host hooks from ServiceHost_Install and a fresh virtual-key table. The destructor undoes
// this and resets the display, surface and relaunch settings. Globals it does not cover, such as
// the mouse positions, the letterbox and GameFilePath, are put back by the tests that change them.
class ServiceHostTest : public ::testing::Test
{
  protected:
    ServiceHostTest()
    {
        saved = BuiltinTable;
        // The table is emptied before InitQuibFunctions, so the rows registered here stay apart
        // from the saved ones.
        BuiltinTable = {nullptr, 0, 0};
        InitQuibFunctions();
        ServiceHost_Install();
        VirtualKey_CreateTable();
        GuiSize = GuiSizeSettings();
        Display.clientWidth = 640;
        Display.clientHeight = 480;
    }
    ~ServiceHostTest() override
    {
        VirtualKey_FreeTable();
        GuiSize = GuiSizeSettings();
        AppSurfaceSettings = ApplicationSurfaceSettings();
        PlayerRunRequest = PlayerRunRequestRecord();
        Display.clientWidth = 640;
        Display.clientHeight = 480;
        // This must run before the saved table is put back, because it works on the current
        // BuiltinTable and would otherwise free the saved rows.
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }
    // Returns only what this one call printed to OutputConsole, so an empty string means that the
    // call reported nothing.
    static std::string Errors(const char* name, const std::vector<CArg>& args)
    {
        CConsoleCapture out(OutputConsole);
        CallBuiltin(name, args);
        return out.Text();
    }
    BuiltinFunctionTable saved{};
};

bool Has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A key is made hidden in the first free slot and answers its slot + 1; show and hide flip
// only the visible flag; handles that name no key report and change nothing.
TEST_F(ServiceHostTest, VirtualKeysLiveInTheInputTable)
{
    // The arguments are left, top, width, height and key code. 10.7 is cut to 10, so the right
    // edge is 10 + 30 = 40 and the bottom 20 + 40 = 60.
    EXPECT_EQ(CallBuiltin("virtual_key_add", {10.7, 20, 30, 40, 32}).Real(), 1);
    // The pointer to slot 0 is kept for the whole test, so every later check of k sees the live
    // flags.
    const VirtualKey* k = VirtualKey_Slot(0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);
    EXPECT_EQ(k->x1, 10);
    EXPECT_EQ(k->x2, 40);
    EXPECT_EQ(k->y2, 60);
    EXPECT_EQ(k->key, 32);
    // The Quib_ name reaches the same table: slot 1 is the next free one, so the handle is 2.
    EXPECT_EQ(CallBuiltin("Quib_AddVirtualKey", {0, 0, 5, 5, 65}).Real(), 2);

    EXPECT_EQ(Errors("virtual_key_show", {1}), "");
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE);
    EXPECT_EQ(Errors("Quib_HideVirtualKey", {1}), "");
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);

    // Three kinds of refusal are covered: a handle that names no key, an argument of the wrong
    // type (the string "1" is not taken as a number) and a wrong number of arguments.
    const struct
    {
        const char* name;
        std::vector<CArg> args;
        const char* report;
    } refused[] = {
        {"virtual_key_show", {0}, "Illegal virtual key handle"},
        {"virtual_key_show", {129}, "Illegal virtual key handle"},
        {"virtual_key_show", {3}, "Illegal virtual key handle"}, // a free slot is no key
        {"virtual_key_delete", {-4}, "Illegal virtual key handle"},
        {"virtual_key_hide", {"1"}, "Illegal argument"},
        {"virtual_key_delete", {}, "Illegal argument count"},
        {"virtual_key_add", {1, 2, 3, 4}, "Illegal argument count"},
        {"virtual_key_add", {1, 2, 3, 4, "a"}, "Illegal argument type"},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(Has(Errors(c.name, c.args), c.report)) << c.name;
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);
    // The refused adds must not have taken a slot, so the third one is still empty.
    EXPECT_EQ(VirtualKey_Slot(2)->flags, 0);

    EXPECT_EQ(Errors("virtual_key_delete", {1}), "");
    // Deleting clears the whole flag word, so the slot counts as free again.
    EXPECT_EQ(k->flags, 0);
    // Slot 0 is used again before any higher free slot, which gives handle 1 a second time.
    EXPECT_EQ(CallBuiltin("virtual_key_add", {0, 0, 1, 1, 1}).Real(), 1);
    // Slots 0 and 1 are already taken, so filling starts at 2 and ends with the table exactly
    // full.
    for (int i = 2; i < VIRTUAL_KEY_SLOTS; ++i)
        CallBuiltin("virtual_key_add", {0, 0, 1, 1, 1});
    // A full table answers 0, which can't be mistaken for a key because handles start at 1.
    EXPECT_EQ(CallBuiltin("virtual_key_add", {0, 0, 1, 1, 1}).Real(), 0);
}

// Raw positions are the device's window pixels for devices 0 to 9; the GUI form scales
// them by GUI size over window size and rounds down.
TEST_F(ServiceHostTest, DeviceMousePositions)
{
    DeviceMouseX[3] = 101;
    DeviceMouseY[3] = 75;
    // A fractional device is cut, so 3.9 reads device 3. Devices 10 and -1 are out of range and
    // answer 0. No GUI size is set yet, so the GUI form gives the raw 101.
    const struct
    {
        const char* name;
        double device;
        double want;
    } cases[] = {
        {"device_mouse_raw_x", 3, 101}, {"Quib_MouseYRaw", 3.9, 75},       {"device_mouse_raw_x", 10, 0},
        {"device_mouse_raw_y", -1, 0},  {"device_mouse_x_to_gui", 3, 101}, {"device_mouse_x_to_gui", 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallBuiltin(c.name, {c.device}).Real(), c.want) << c.name << " " << c.device;

    CallBuiltin("display_set_gui_size", {320, 120});
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {3}).Real(), 50); // 320/640 * 101 = 50.5
    EXPECT_EQ(CallBuiltin("device_mouse_y_to_gui", {3}).Real(), 18); // 120/480 * 75 = 18.75
    EXPECT_TRUE(Has(Errors("device_mouse_x_to_gui", {}), "Too few arguments to device_mouse_x_to_gui()"));
    EXPECT_TRUE(Has(Errors("device_mouse_y_to_gui", {"a"}), "device_mouse_y_to_gui()"));
    // The fixture does not reset these arrays, so the test clears its device itself.
    DeviceMouseX[3] = DeviceMouseY[3] = 0;
}

// The GUI size is kept until maximise hands it back to the window, whose optional
// arguments set the scales and offsets in order.
TEST_F(ServiceHostTest, GuiSizeAndMaximise)
{
    // The width is cut to a whole number: 640.9 is kept as 640.
    CallBuiltin("display_set_gui_size", {640.9, 360});
    EXPECT_EQ(CallBuiltin("display_get_gui_width", {}).Real(), 640);
    EXPECT_EQ(CallBuiltin("display_get_gui_height", {}).Real(), 360);
    EXPECT_FALSE(GuiSize.maximise);
    EXPECT_EQ(GuiSize.offsetX, GUI_OFFSET_UNSET);

    CallBuiltin("display_set_gui_maximise", {});
    EXPECT_EQ(CallBuiltin("display_get_gui_width", {}).Real(), 640);
    // The height proves the change, going from the set 360 to the window's 480; the width is 640
    // either way.
    EXPECT_EQ(CallBuiltin("display_get_gui_height", {}).Real(), 480);
    EXPECT_TRUE(GuiSize.maximise);
    EXPECT_EQ(GuiSize.scaleX, 1);

    CallBuiltin("display_set_gui_maximise", {2, 3, 4});
    EXPECT_EQ(GuiSize.scaleX, 2);
    EXPECT_EQ(GuiSize.scaleY, 3);
    EXPECT_EQ(GuiSize.offsetX, 4);
    // Only three arguments were given, so the last offset keeps its unset mark.
    EXPECT_EQ(GuiSize.offsetY, GUI_OFFSET_UNSET);
    Display.clientWidth = 1024;
    // While maximised, the width is taken from the window at the time of the call, and the scale
    // of 2 does not alter it.
    EXPECT_EQ(CallBuiltin("display_get_gui_width", {}).Real(), 1024);
}

TEST_F(ServiceHostTest, ApplicationSurfaceAndPosition)
{
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).Real(), 1);
    // 0.5 still counts as false; the switch back on uses 1.
    CallBuiltin("application_surface_enable", {0.5});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).Real(), 0);
    CallBuiltin("application_surface_enable", {1});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).Real(), 1);

    CallBuiltin("application_surface_draw_enable", {0});
    EXPECT_FALSE(AppSurfaceSettings.drawEnabled);
    EXPECT_TRUE(Has(Errors("application_surface_draw_enable", {"1"}), "application_surface_draw_enable"));
    // The flag was already off, so a string "1" wrongly taken as true would show here.
    EXPECT_FALSE(AppSurfaceSettings.drawEnabled);

    GR_Window_Set_Letterbox(80, 0, 480, 480);
    CResult position = CallBuiltin("application_get_position", {});
    // The kind is masked out first, so other bits in the word do not affect the comparison.
    ASSERT_EQ(position.KindWord() & VALUE_KIND_MASK, VALUE_ARRAY);
    const double want[] = {80, 0, 480, 480};
    for (int i = 0; i < 4; ++i)
    {
        VMValue element{};
        ASSERT_TRUE(VMValue_GetElement(&element, &position.Value(), i));
        EXPECT_EQ(element.real, want[i]) << i;
        // Each element fetched is released before the next one is read.
        VMValue_Free(&element);
    }
    GR_Window_Set_Letterbox(0, 0, 0, 0);
}

// player_run leaves the relaunch for the end of the frame: the game found in the save area
// first, then beside the program, the current game to return to, the folder in the save area.
TEST_F(ServiceHostTest, PlayerRunAndItsQueries)
{
    CGameFolders folders;
    folders.root.Write("prog/next.win", "x");
    const std::string savedGame = GameFilePath;
    GameFilePath = "/games/current.win";

    CallBuiltin("player_run", {"next.win", "work", 0, 0});
    EXPECT_TRUE(PlayerRunRequest.pending);
    // The save area has no next.win yet, so the copy beside the program is chosen.
    EXPECT_EQ(PlayerRunRequest.game, folders.root / "prog/next.win");
    EXPECT_TRUE(PlayerRunRequest.hasExit);
    EXPECT_EQ(PlayerRunRequest.exitGame, "/games/current.win");
    EXPECT_EQ(PlayerRunRequest.saveFolder, folders.root / "save/work");

    folders.root.Write("save/next.win", "y");
    CallBuiltin("player_run", {"next.win", "work", 0, 0});
    // Both copies exist now, and the one in the save area wins.
    EXPECT_EQ(PlayerRunRequest.game, folders.root / "save/next.win");

    // The request is cleared so that the check after the refused calls can't see the earlier
    // pending flag.
    PlayerRunRequest = PlayerRunRequestRecord();
    EXPECT_TRUE(Has(Errors("player_run", {"next.win", "work"}), "Incorrect arguments to player_run()"));
    // The folder must be a string; a number there gets the same message as missing arguments.
    EXPECT_TRUE(Has(Errors("player_run", {"next.win", 1, 0, 0}), "Incorrect arguments to player_run()"));
    EXPECT_FALSE(PlayerRunRequest.pending);
    GameFilePath = savedGame;

    const bool first = FirstLaunch;
    FirstLaunch = true;
    // The answer is the reverse of FirstLaunch: 0 on a first launch, 1 afterwards.
    EXPECT_EQ(CallBuiltin("player_restarted", {}).Real(), 0);
    FirstLaunch = false;
    EXPECT_EQ(CallBuiltin("player_restarted", {}).Real(), 1);
    FirstLaunch = first;

    // The flag and the text belong together and the fixture resets neither, so both are saved here
    // and put back at the end.
    const bool argsSet = PlayerLaunchArgsSet;
    const std::string args = PlayerLaunchArgs;
    PlayerLaunchArgsSet = false;
    EXPECT_EQ(CallBuiltin("player_launch_args", {}).Text(), "");
    PlayerLaunchArgsSet = true;
    PlayerLaunchArgs = "level=3";
    EXPECT_EQ(CallBuiltin("player_launch_args", {}).Text(), "level=3");
    PlayerLaunchArgsSet = argsSet;
    PlayerLaunchArgs = args;
}

TEST_F(ServiceHostTest, ConfigNameAndReleaseModeArguments)
{
    // This local hides the fixture's member of the same name; the destructor still restores the
    // built-in table from the member.
    const std::string saved = ConfigName;
    ConfigName = "Release";
    EXPECT_EQ(CallBuiltin("os_get_config", {}).Text(), "Release");
    ConfigName.clear();
    EXPECT_EQ(CallBuiltin("Quib_GetConfig", {}).Text(), "");
    EXPECT_TRUE(Has(Errors("os_get_config", {1}), "Illegal argument count"));
    ConfigName = saved;
    EXPECT_TRUE(Has(Errors("kwl_release_mode", {}), "Too few arguments to kwl_release_mode()"));
    // An argument of the wrong type gets the same "Too few arguments" report as no argument at
    // all.
    EXPECT_TRUE(Has(Errors("kwl_release_mode", {"1"}), "Too few arguments to kwl_release_mode()"));
}

} // namespace
