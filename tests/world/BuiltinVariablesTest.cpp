/*
 * Checks the built-in variables by looking each one up by name and then getting or setting it by
 * row id, with one room and one instance behind the calls. The fixture registers the rows and
 * builds that room before each test, and its helpers turn plain numbers and text into values and
 * free them again. Many tests write a variable and then read it back or look at the instance or
 * room field behind it. The rows also work on process-wide state such as the current room, the
 * time zone choice and the display size, so tests that change the zone or the size put them back.
 * The working directory test stands outside the fixture and needs no room.
 */
#include "base/Console.h"
#include "data/package/GameImage.h"
#include "render/Graphics.h"
#include "runtime/BuiltinVariable.h"
#include "services/ServicePlatform.h"
#include "world/BuiltinVariables.h"
#include "world/Date.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// The position of a name here is its row number, which is also the id the lookup returns.
// Inserting or moving a row therefore shifts the ids of those after it, and this list has to
// change in the same place.
const char* const ExpectedOrder[] = {
    // instance run
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
    "friction", "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible",
    "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
    "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
    "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend",
    "image_speed", "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed",
    "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
    "timeline_speed", "timeline_running", "timeline_loop", "async_load", "iap_data", "phy_rotation",
    "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
    "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
    "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
    "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled",
    // global run
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid",
    "pointer_null", "undefined", "room", "room_first", "room_last", "transition_kind", "transition_steps",
    "score", "lives", "health", "game_id", "game_guid", "game_display_name", "game_project_name",
    "game_save_id", "working_directory", "temp_directory", "program_directory", "instance_count",
    "instance_id", "room_width", "room_height", "room_caption", "room_speed", "room_persistent",
    "background_color", "background_showcolor", "background_colour", "background_showcolour",
    "background_visible", "background_foreground", "background_index", "background_x", "background_y",
    "background_width", "background_height", "background_htiled", "background_vtiled", "background_xscale",
    "background_yscale", "background_hspeed", "background_vspeed", "background_blend", "background_alpha",
    "view_enabled", "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
    "view_xport", "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder",
    "view_hspeed", "view_vspeed", "view_object", "view_surface_id", "mouse_x", "mouse_y", "mouse_button",
    "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar", "keyboard_string",
    "cursor_sprite", "show_score", "show_lives", "show_health", "caption_score", "caption_lives",
    "caption_health", "fps", "fps_real", "current_time", "current_year", "current_month", "current_day",
    "current_weekday", "current_hour", "current_minute", "current_second", "event_type", "event_number",
    "event_object", "event_action", "secure_mode", "error_occurred", "error_last", "application_surface",
    // system rows
    "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height"};
// The array has no written size, so its length is the number of names above. A row count raised
// without a name added here stops the build instead of failing at run time.
static_assert(sizeof(ExpectedOrder) / sizeof(ExpectedOrder[0]) ==
              INSTANCE_VARIABLE_COUNT + GLOBAL_VARIABLE_COUNT + OS_VARIABLE_COUNT);

VMValue Real(double d)
{
    VMValue v{};
    VMValue_SetReal(&v, d);
    return v;
}

// Gives each test a freshly registered table and a room holding one instance, at x 10 and y 20, of
// the single object added here. The tests rely on those starting values, for example when writing
// x = 10 has to count as no change.
class BuiltinVariablesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The two registration functions have to be in place before the table is initialised, and
        // the name lookups in the helpers work only after that.
        BuiltinVariable_SetLists(InitInstanceVariables, InitGlobalVariables);
        BuiltinVariable_Init();
        Object_Add();
        // Sets the same last instance id before each test, so ids do not carry on from the test
        // before.
        Room_SetLastInstanceId(100000);
        room = new CRoom();
        CurrentRoom = room;
        inst = room->CreateInstance(10, 20, 0);
    }
    void TearDown() override
    {
        // Cleared before the room goes, so the global never points at a deleted room.
        CurrentRoom = nullptr;
        delete room;
        // A test that writes depth leaves its instance on this process-wide list, and the next
        // test must not start with that entry.
        DepthChangedList.Clear();
        Object_FreeAll();
        BuiltinVariable_Free();
    }

    // A name that is not found is recorded as a failure without stopping the test, so the negative
    // id still goes on to the caller.
    int Id(const char* name)
    {
        int id = BuiltinVariable_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // Takes over the value: its text is freed here whether or not the setter accepts it, so a
    // caller must not use or free that string afterwards. A setter that keeps text therefore needs
    // its own copy. The result tells whether the row accepted the write.
    bool Set(const char* name, VMValue v, int index = ARRAY_INDEX_NONE)
    {
        bool ok = BuiltinVariable_Set(inst, Id(name), index, &v);
        VMValue_Free(&v);
        return ok;
    }
    // Expects the read to succeed and takes the numeric member without looking at the kind, so it
    // suits only rows that give numbers. Reads that should fail call the table directly.
    double Get(const char* name, int index = ARRAY_INDEX_NONE)
    {
        VMValue out{};
        EXPECT_TRUE(BuiltinVariable_Get(inst, Id(name), index, &out)) << name;
        double d = out.real;
        VMValue_Free(&out);
        return d;
    }
    std::string GetText(const char* name)
    {
        VMValue out{};
        EXPECT_TRUE(BuiltinVariable_Get(inst, Id(name), ARRAY_INDEX_NONE, &out));
        EXPECT_EQ(VMValue_Kind(&out), VALUE_STRING);
        // Text may be null, and a std::string must not be built from a null pointer, so null reads
        // as empty.
        std::string s = out.str ? out.str : "";
        VMValue_Free(&out);
        return s;
    }

    // The room is owned by the fixture and deleted in TearDown. The instance is created by the
    // room and is not deleted separately.
    CRoom* room = nullptr;
    CInstance* inst = nullptr;
};
} // namespace

TEST_F(BuiltinVariablesTest, RowsAreRegisteredInTheirFixedOrder)
{
    // Fatal on purpose: with more rows than names, the loop below would read past the end of the
    // list.
    ASSERT_EQ(BuiltinVariableTable.count,
              INSTANCE_VARIABLE_COUNT + GLOBAL_VARIABLE_COUNT + OS_VARIABLE_COUNT);
    for (int i = 0; i < BuiltinVariableTable.count; ++i)
        EXPECT_STREQ(BuiltinVariable_Name(i), ExpectedOrder[i]) << "row " << i;
    // A sample of read-only rows from both the instance and the global run; x follows as the
    // writable counterpart.
    for (const char* ro : {"object_index", "id", "bbox_left", "image_number", "path_index", "phy_mass",
                           "room_first", "instance_count", "fps", "event_type", "application_surface"})
        EXPECT_FALSE(BuiltinVariableTable.rows[Id(ro)].canSet) << ro;
    EXPECT_TRUE(BuiltinVariableTable.rows[Id("x")].canSet);
}

TEST_F(BuiltinVariablesTest, NumericConversionsOfTheSetters)
{
    // Each case writes one number and reads the same variable back. Whole-number rows round with
    // ties going to the even side, so score 2.5 gives 2 and 3.5 gives 4. Flags read back as 0 or 1
    // by differing rules: -1 makes visible 1 but -3 makes show_score 0. path_position is held
    // between 0 and 1, image_index is not wrapped at 100, and x passes through a float, so 0.1
    // returns as the nearest float.
    struct Case
    {
        const char* name;
        double written;
        double read;
    } cases[] = {
        {"visible", -1, 1},
        {"visible", 0.4, 0},
        {"solid", 2.6, 1},
        {"timeline_running", 0.5, 0},
        {"timeline_running", 0.51, 1},
        {"timeline_loop", 1.5, 1},
        {"show_score", 0.5, 0},
        {"show_score", 1.5, 1},
        {"show_score", -3, 0},
        {"path_position", 1.5, 1},
        {"path_position", -0.2, 0},
        {"image_index", 100, 100},
        {"score", 2.5, 2},
        {"score", 3.5, 4},
        {"x", 0.1, static_cast<double>(0.1f)},
        {"timeline_index", 7.6, 8},
        {"room_persistent", 0.7, 1},
        {"view_xport", 2.5, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.name << " = " << c.written);
        ASSERT_TRUE(Set(c.name, Real(c.written)));
        EXPECT_EQ(Get(c.name), c.read);
    }
}

TEST_F(BuiltinVariablesTest, InputAndTransitionRowsKeepOnlyWhatTheirStateAccepts)
{
    // Applied in order: a refused value leaves the one before it. keyboard_lastkey clears
    // only the pending current key, which the next step's hand-over brings in.
    struct Case
    {
        // The variable read back can differ from the one written, which is how the
        // keyboard_lastkey write of 66 is shown to leave keyboard_key at 65.
        const char* name;
        double written;
        const char* readName;
        double read;
    } cases[] = {
        {"transition_steps", 12, "transition_steps", 12}, {"transition_steps", 0, "transition_steps", 1},
        {"transition_steps", -5, "transition_steps", 1},  {"mouse_button", 2, "mouse_button", 2},
        {"mouse_button", 4, "mouse_button", 2},           {"mouse_button", 0, "mouse_button", 2},
        {"mouse_lastbutton", 3, "mouse_lastbutton", 3},   {"mouse_lastbutton", -1, "mouse_lastbutton", 3},
        {"keyboard_key", 65, "keyboard_key", 65},         {"keyboard_key", 300, "keyboard_key", 65},
        {"keyboard_lastkey", 66, "keyboard_key", 65},     {"keyboard_lastkey", 67, "keyboard_lastkey", 67},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.name << " = " << c.written);
        // Even the values that are not taken return true here: mouse button 4 is dropped quietly
        // and button 2 stays, while transition_steps 0 is raised to 1. Only the read-back shows
        // the difference.
        ASSERT_TRUE(Set(c.name, Real(c.written)));
        EXPECT_EQ(Get(c.readName), c.read);
    }
    EXPECT_EQ(Get("application_surface"), -17899859) << "the unset marker";
}

TEST_F(BuiltinVariablesTest, NumericSettersRefuseStrings)
{
    // Set directly in the field to a value other than 12, so a string wrongly converted to a
    // number would show.
    inst->i_x = 5;
    VMValue s{};
    VMValue_SetString(&s, "12");
    EXPECT_FALSE(Set("x", s));
    EXPECT_FLOAT_EQ(inst->i_x, 5);
    VMValue_SetString(&s, "3");
    EXPECT_FALSE(Set("score", s));
}

TEST_F(BuiltinVariablesTest, IndexedSlotsAndAlarms)
{
    // Out-of-range and missing indexes address slot 0 or alarm 0.
    ASSERT_TRUE(Set("view_xview", Real(10), 3));
    EXPECT_EQ(Get("view_xview", 3), 10);
    EXPECT_EQ(Get("view_xview"), 0);
    // Index 9 is past the last view, so the 4 lands in slot 0, where the reads with no index and
    // with -1 find it.
    ASSERT_TRUE(Set("view_xview", Real(4), 9));
    EXPECT_EQ(Get("view_xview"), 4);
    EXPECT_EQ(Get("view_xview", -1), 4);
    ASSERT_TRUE(Set("alarm", Real(5), 12));
    EXPECT_EQ(inst->i_timer[0], 5);
    EXPECT_EQ(Get("alarm"), 5);
    // 11 is the last alarm, while 12 above fell back to alarm 0. The 2.5 is rounded to the even 2.
    ASSERT_TRUE(Set("alarm", Real(2.5), 11));
    EXPECT_EQ(inst->i_timer[11], 2);
    CInstance* second = room->CreateInstance(0, 0, 0);
    EXPECT_EQ(Get("instance_id", 1), second->i_id);
    // Unlike views and alarms, an index outside the instance list does not fall back to the first
    // entry but gives -4.
    EXPECT_EQ(Get("instance_id", 2), -4);
    EXPECT_EQ(Get("instance_id", -1), -4);
    EXPECT_EQ(Get("instance_count"), 2);
    // A walk in order, then again after the list changed.
    CInstance* third = room->CreateInstance(0, 0, 0);
    EXPECT_EQ(Get("instance_id", 0), inst->i_id);
    EXPECT_EQ(Get("instance_id", 2), third->i_id);
    // With the second instance gone, the third moves from index 2 to index 1. Reading 1 first and
    // 0 after it would expose a list position remembered from the earlier reads.
    second->Mark();
    room->RemoveMarkedInstances();
    EXPECT_EQ(Get("instance_id", 1), third->i_id);
    EXPECT_EQ(Get("instance_id", 0), inst->i_id);
}

TEST_F(BuiltinVariablesTest, SideEffectsOfTheSetters)
{
    // depth: the pending list only on a change, once.
    ASSERT_TRUE(Set("depth", Real(inst->i_depth)));
    EXPECT_TRUE(DepthChangedList.Empty());
    ASSERT_TRUE(Set("depth", Real(3)));
    ASSERT_TRUE(Set("depth", Real(4)));
    // The writes of 3 and 4 both change the depth, yet the instance is queued once.
    EXPECT_EQ(DepthChangedList.Count(), 1);

    // x: the box is dirty only on a change.
    inst->ComputeBoundingBox();
    ASSERT_TRUE(Set("x", Real(10)));
    EXPECT_FALSE(inst->i_bboxdirty);
    ASSERT_TRUE(Set("x", Real(12)));
    EXPECT_TRUE(inst->i_bboxdirty);
    // Reading an edge brings a dirty box up to date, so the left edge has followed x to 12.
    EXPECT_EQ(Get("bbox_left"), 12);

    // image_single.
    inst->i_imageindex = 2;
    // A negative value restarts the animation at speed 1 and keeps the frame. The 3 written next
    // picks that frame and stops the animation with speed 0.
    ASSERT_TRUE(Set("image_single", Real(-1)));
    EXPECT_EQ(inst->i_imagespeed, 1);
    EXPECT_EQ(inst->i_imageindex, 2);
    ASSERT_TRUE(Set("image_single", Real(3)));
    EXPECT_EQ(inst->i_imageindex, 3);
    EXPECT_EQ(inst->i_imagespeed, 0);
    // While the speed is not 0, image_single reads as -1 whatever the current frame is.
    inst->i_imagespeed = 0.5f;
    EXPECT_EQ(Get("image_single"), -1);

    // room_speed refuses 0.4 and stores 0.6 as 1.
    EXPECT_FALSE(Set("room_speed", Real(0.4)));
    EXPECT_EQ(room->speed, 30);
    ASSERT_TRUE(Set("room_speed", Real(0.6)));
    EXPECT_EQ(room->speed, 1);

    // transition_kind reads back 0 and logs the line.
    std::string log;
    {
        // Captures only within this block, and the text has to be copied out before the capture is
        // destroyed at its end.
        CConsoleCapture capture(DebugConsole);
        ASSERT_TRUE(Set("transition_kind", Real(5)));
        log = capture.Text();
    }
    EXPECT_EQ(Get("transition_kind"), 0);
    EXPECT_NE(log.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);

    // error_occurred compares without rounding.
    ASSERT_TRUE(Set("error_occurred", Real(0.5)));
    EXPECT_EQ(Get("error_occurred"), 1);
    ASSERT_TRUE(Set("error_occurred", Real(0.49)));
    EXPECT_EQ(Get("error_occurred"), 0);
}

TEST_F(BuiltinVariablesTest, TextVariables)
{
    VMValue s{};
    VMValue_SetString(&s, "Points: ");
    ASSERT_TRUE(Set("caption_score", s));
    EXPECT_EQ(GetText("caption_score"), "Points: ");
    VMValue a{}, b{};
    // Both copies are held at once, because freeing the first before the second read could let the
    // same address be used again. Each is then freed by the caller.
    BuiltinVariable_Get(inst, Id("caption_score"), ARRAY_INDEX_NONE, &a);
    BuiltinVariable_Get(inst, Id("caption_score"), ARRAY_INDEX_NONE, &b);
    EXPECT_NE(a.str, b.str) << "each read is its own copy";
    VMValue_Free(&a);
    VMValue_Free(&b);

    VMValue empty{};
    VMValue_SetString(&empty, "");
    ASSERT_TRUE(Set("keyboard_lastchar", empty));
    EXPECT_EQ(GetText("keyboard_lastchar"), "");
    VMValue none{};
    none.kind = VALUE_STRING;
    ASSERT_TRUE(Set("keyboard_lastchar", none)) << "a value without text changes nothing";
    EXPECT_EQ(GetText("keyboard_lastchar"), "");
    // The loaded package's name, or the default when none was loaded in this process.
    EXPECT_EQ(GetText("game_display_name"), DisplayName);
}

// The fixture's instance has no physics body, so both reading and writing have to return false.
// The read goes to the table directly because the Get helper expects success.
TEST_F(BuiltinVariablesTest, PhysicsVariablesFailWithoutABody)
{
    VMValue out{};
    EXPECT_FALSE(BuiltinVariable_Get(inst, Id("phy_mass"), ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(Set("phy_rotation", Real(1)));
}

TEST_F(BuiltinVariablesTest, ClockFieldsFollowTheChosenTimeZone)
{
    const char* old = getenv("TZ");
    // Copied because setenv can invalidate the pointer getenv returned. Afterwards the old pointer
    // is only tested for null.
    const std::string saved = old ? old : "";
    setenv("TZ", "XYZ-5", 1); // five hours ahead of UTC, so the two zones differ
    // localtime_r need not reread TZ by itself, so the change is applied explicitly, and again
    // after the restore.
    tzset();
    for (bool local : {false, true})
    {
        SCOPED_TRACE(local ? "local" : "UTC");
        DateTimeZoneLocal = local;
        std::time_t before = 0, after = 0;
        double hour = 0, day = 0;
        // Repeats until both clock readings fall in the same second, so the hour, the day and the
        // expected time describe one moment. If 13:59:59 turned into 14:00:00 between the calls,
        // the values could disagree without any error in the rows.
        do
        {
            before = std::time(nullptr);
            hour = Get("current_hour");
            day = Get("current_day");
            after = std::time(nullptr);
        } while (before != after);
        std::tm expected{};
        local ? localtime_r(&before, &expected) : gmtime_r(&before, &expected);
        EXPECT_EQ(hour, expected.tm_hour);
        EXPECT_EQ(day, expected.tm_mday);
    }
    DateTimeZoneLocal = true;
    // A variable that was not set before is removed again, since setting it to empty text is not
    // the same as leaving it unset.
    old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST(WorkingDirectory, TheLastSlashWins)
{
    // Initialisation does nothing once this flag is set, so it is cleared before each path that
    // should take effect.
    WorkingDirectorySet = false;
    WorkingDirectory_Init("C:\\games\\a/b\\c\\data.win");
    // Only the forward slash counts: the cut comes after "a/", although backslashes follow it, and
    // the slash itself is kept.
    EXPECT_EQ(WorkingDirectory, "C:\\games\\a/");
    WorkingDirectory_Init("/other/data.win");
    EXPECT_EQ(WorkingDirectory, "C:\\games\\a/") << "set once per process";
    WorkingDirectorySet = false;
    WorkingDirectory_Init("data.win");
    // A path without a forward slash gives an empty directory, replacing the one stored earlier.
    EXPECT_EQ(WorkingDirectory, "");
}

// The system rows answer for this platform: no device and no browser, the kernel's
// version, and the window's size in place of a browser's.
TEST_F(BuiltinVariablesTest, SystemRowsAnswerForThisPlatform)
{
    // The display size is shared by the whole process, so it is saved here and put back at the
    // end. The 800 and 600 make the browser rows' source recognisable.
    const int savedW = Display.clientWidth, savedH = Display.clientHeight;
    Display.clientWidth = 800;
    Display.clientHeight = 600;
    const struct
    {
        const char* name;
        double value;
    } cases[] = {{"os_type", 0},         {"os_device", -1},
                 {"os_browser", -1},     {"os_version", double(ServicePlatform_GetOSVersion())},
                 {"browser_width", 800}, {"browser_height", 600}};
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.name), c.value) << c.name;
    // The table compares the version with the same platform call, so this adds that the number is
    // a real one above 0.
    EXPECT_GT(Get("os_version"), 0);
    Display.clientWidth = savedW;
    Display.clientHeight = savedH;
}
