// The drag-and-drop actions on small visual-editor style games: each game's instances call the
// actions from their events and print what changed. Drawing is watched on the recording device;
// the high-score table and particles, not built yet, through their hooks.
#include "support/GameHarness.h"

#include "assets/TextLayout.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "runtime/BuiltinFunction.h"
#include "support/RecordingDevice.h"
#include "support/GameFolders.h"
#include "support/ScriptedUserDialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Declared outside the unnamed namespace so that it links to the real registration function; the
// first test calls it on an emptied table.
void InitActionFunctions();

namespace
{
PackageObject Obj(const std::string& name, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.events = std::move(events);
    return o;
}

PackageInstance At(int object, int x, int y, int id)
{
    PackageInstance in;
    in.object = object;
    in.x = x;
    in.y = y;
    in.id = id;
    return in;
}

// A one-room game: object 0 runs code in its create event at (100, 200) and ends the game;
// extra objects follow it.
GameRunResult PlayCreate(const std::string& code, std::vector<PackageObject> more = {},
                         std::vector<PackageScript> scripts = {})
{
    CPackageWriter w;
    // The code is joined to game_end() as plain text, so it has to end with a semicolon or a
    // closing brace. Objects in more get the indexes 1, 2 and so on, which is how the tests' game
    // code names them by number.
    w.objects.push_back(Obj("obj_probe", {Game_Event(0, 0, code + "game_end();")}));
    for (PackageObject& o : more)
        w.objects.push_back(std::move(o));
    w.scripts = std::move(scripts);
    PackageRoom room;
    room.name = "rm_a";
    room.instances = {At(0, 100, 200, 100001)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 3);
    // EXPECT and not ASSERT, as ASSERT can only return from a void function.
    EXPECT_TRUE(r.prepared);
    return r;
}

void ExpectLines(const GameRunResult& r, const std::vector<std::string>& wanted)
{
    // On failure the whole output is printed, so a reported runtime error shows up beside the
    // wanted lines.
    EXPECT_TRUE(Game_LinesInOrder(r.lines, wanted)) << ::testing::PrintToString(r.lines);
}

std::string Show(const std::string& expr)
{
    // expr is game code, not a value: text to print needs its own escaped quotes.
    return "show_debug_message(" + expr + ");";
}

} // namespace

TEST(ActionFunctions, RegisterInOrderWithTheirCounts)
{
    // The global table is set aside and emptied, so the indexes count from 0 and hold only what
    // InitActionFunctions registers.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitActionFunctions();
    static const std::pair<const char*, int> expected[] = {
        {"action_move", 2},
        {"action_set_motion", 2},
        {"action_set_hspeed", 1},
        {"action_set_vspeed", 1},
        {"action_set_gravity", 2},
        {"action_set_friction", 1},
        {"action_move_point", 3},
        {"action_move_to", 2},
        {"action_move_start", 0},
        {"action_move_random", 2},
        {"action_snap", 2},
        {"action_wrap", 1},
        {"action_reverse_xdir", 0},
        {"action_reverse_ydir", 0},
        {"action_move_contact", 3},
        {"action_bounce", 2},
        {"action_path", 4},
        {"action_path_end", 0},
        {"action_path_position", 1},
        {"action_path_speed", 1},
        {"action_linear_step", 4},
        {"action_potential_step", 4},
        {"action_create_object", 3},
        {"action_create_object_motion", 5},
        {"action_create_object_random", 6},
        {"action_change_object", 2},
        {"action_kill_object", 0},
        {"action_kill_position", 2},
        {"action_set_sprite", 2},
        {"action_sprite_set", 3},
        {"action_sprite_transform", 4},
        {"action_sprite_color", 2},
        {"action_sprite_colour", 2},
        {"action_sound", 2},
        {"action_end_sound", 1},
        {"action_if_sound", 1},
        {"action_another_room", 2},
        {"action_current_room", 1},
        {"action_previous_room", 1},
        {"action_next_room", 1},
        {"action_if_previous_room", 0},
        {"action_if_next_room", 0},
        {"action_set_alarm", 2},
        {"action_sleep", 2},
        {"action_set_timeline", 2},
        {"action_set_timeline_position", 1},
        {"action_set_timeline_speed", 1},
        {"action_timeline_set", 4},
        {"action_timeline_start", 0},
        {"action_timeline_pause", 0},
        {"action_timeline_stop", 0},
        {"action_if_empty", 3},
        {"action_if_collision", 3},
        {"action_if_object", 3},
        {"action_if_number", 3},
        {"action_if", 1},
        {"action_if_question", 1},
        {"action_if_dice", 1},
        {"action_if_mouse", 1},
        {"action_if_aligned", 2},
        {"action_if_variable", 3},
        {"action_set_relative", 1},
        {"action_execute_script", 6},
        {"action_inherited", 0},
        {"action_message", 1},
        {"action_show_info", 0},
        {"action_show_video", 3},
        {"action_end_game", 0},
        {"action_restart_game", 0},
        {"action_save_game", 1},
        {"action_load_game", 1},
        {"action_replace_sprite", 3},
        {"action_replace_sound", 2},
        {"action_replace_background", 2},
        {"action_set_score", 1},
        {"action_if_score", 2},
        {"action_draw_score", 3},
        {"action_highscore_show", 11},
        {"action_highscore_clear", 0},
        {"action_set_life", 1},
        {"action_if_life", 2},
        {"action_draw_life", 3},
        {"action_draw_life_images", 3},
        {"action_set_health", 1},
        {"action_if_health", 2},
        {"action_draw_health", 6},
        {"action_set_caption", 6},
        {"action_draw_variable", 3},
        {"action_draw_sprite", 4},
        {"action_draw_background", 4},
        {"action_draw_text", 3},
        {"action_draw_text_transformed", 6},
        {"action_draw_rectangle", 5},
        {"action_draw_gradient_hor", 6},
        {"action_draw_gradient_vert", 6},
        {"action_draw_ellipse", 5},
        {"action_draw_ellipse_gradient", 6},
        {"action_draw_line", 4},
        {"action_draw_arrow", 5},
        {"action_color", 1},
        {"action_colour", 1},
        {"action_font", 2},
        {"action_fullscreen", 1},
        {"action_snapshot", 1},
        {"action_effect", 6},
        {"action_partsyst_create", 1},
        {"action_partsyst_destroy", 0},
        {"action_partsyst_clear", 0},
        {"action_parttype_create_old", 6},
        {"action_parttype_create", 6},
        {"action_parttype_color", 6},
        {"action_parttype_colour", 6},
        {"action_parttype_life", 3},
        {"action_parttype_speed", 6},
        {"action_parttype_gravity", 3},
        {"action_parttype_secondary", 5},
        {"action_partemit_create", 6},
        {"action_partemit_destroy", 1},
        {"action_partemit_burst", 3},
        {"action_partemit_stream", 3},
        {"action_cd_play", 2},
        {"action_cd_stop", 0},
        {"action_cd_pause", 0},
        {"action_cd_resume", 0},
        {"action_cd_present", 0},
        {"action_cd_playing", 0},
        {"action_set_cursor", 2},
        {"action_webpage", 1},
        {"action_path_old", 3},
        {"action_draw_font", 1},
        {"action_draw_font_old", 6},
        {"action_fill_color", 1},
        {"action_fill_colour", 1},
        {"action_line_color", 1},
        {"action_line_colour", 1},
        {"action_highscore", 0},
    };
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        // Compared by position, so a name moved within the list fails as well as a missing one.
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].first) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].second) << expected[i].first;
    }
    // The shared routines.
    auto routine = [](const char* name)
    {
        for (int i = 0; i < BuiltinTable.count; ++i)
            if (std::strcmp(BuiltinTable.items[i].name, name) == 0) return BuiltinTable.items[i].routine;
        // A name not found gives an empty routine, and two of those would compare equal; the loop
        // above has already checked that the names are there.
        return BuiltinRoutine{};
    };
    EXPECT_EQ(routine("action_sprite_color"), routine("action_sprite_colour"));
    EXPECT_EQ(routine("action_color"), routine("action_colour"));
    EXPECT_EQ(routine("action_parttype_color"), routine("action_parttype_colour"));
    // Not two spellings of one name, as in the pairs above: these take 3 and 0 arguments, yet
    // share a routine.
    EXPECT_EQ(routine("action_path_old"), routine("action_highscore"));
    // Frees the test's table while it is still the global one; after the next line the same call
    // would act on the saved one.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}

// Each case: set-up code, the action, and what the printed expression gives with the flag clear
// and set. The probe stands at (100, 200).
struct RelativeCase
{
    // Game code run before the flag is set; when not empty it ends with a semicolon.
    const char* setup;
    // Without a semicolon, which the loop adds.
    const char* action;
    const char* shown;
    const char* absolute;
    const char* relative;
};

TEST(ActionFunctions, TheRelativeFlagAddsPositionsOrValues)
{
    // Expected text follows string(): a fraction shows two decimals, as in 0.50. Positions add to
    // the probe's place, 5,7 becoming 105,207; values add to the current one, speed 2 and 3 giving
    // 5. Score and the timeline position drop the fraction: 10 and 2.5 give 12, 3 and 2.4 give 5.
    // An alarm at -1 is not running, so nothing is added to it and 10 stays 10.
    static const RelativeCase cases[] = {
        {"", "action_move_to(5, 7)", "string(x) + \",\" + string(y)", "5,7", "105,207"},
        {"speed = 2;", "action_move(\"000001000\", 3)", "speed", "3", "5"},
        {"hspeed = 2;", "action_set_hspeed(3)", "hspeed", "3", "5"},
        {"vspeed = 2;", "action_set_vspeed(-3)", "vspeed", "-3", "-1"},
        {"gravity = 1; gravity_direction = 90;", "action_set_gravity(180, 0.5)",
         "string(gravity_direction) + \",\" + string(gravity)", "180,0.50", "270,1.50"},
        {"friction = 1;", "action_set_friction(0.25)", "friction", "0.25", "1.25"},
        {"path_speed = 1;", "action_path_speed(2)", "path_speed", "2", "3"},
        {"alarm[0] = 5;", "action_set_alarm(10, 0)", "alarm[0]", "10", "15"},
        {"alarm[0] = -1;", "action_set_alarm(10, 0)", "alarm[0]", "10", "10"},
        {"timeline_position = 3;", "action_set_timeline_position(2.4)", "timeline_position", "2", "5"},
        {"timeline_speed = 1;", "action_set_timeline_speed(0.5)", "timeline_speed", "0.50", "1.50"},
        {"score = 10;", "action_set_score(2.5)", "score", "2", "12"},
        {"lives = 3;", "action_set_life(2)", "lives", "2", "5"},
        {"health = 5;", "action_set_health(2.5)", "health", "2.50", "7.50"},
        // The speed of move_towards_point is never relative.
        {"", "action_move_point(100, 300, 4)", "speed", "4", "4"},
        // A value action sets from the flag, the unmarked one ignores it.
        {"x = 3;", "action_move_start()", "x", "100", "100"},
        {"", "action_create_object(1, 10, 20)", "string(obj_mark.x) + \",\" + string(obj_mark.y)", "10,20",
         "110,220"},
    };
    // Each case is played twice, each time in a new game, so its set-up does not reach the next
    // play.
    for (const RelativeCase& c : cases)
        for (int relative = 0; relative < 2; ++relative)
        {
            const std::string code = std::string(c.setup) + "action_set_relative(" +
                                     std::to_string(relative) + ");" + c.action + ";" + Show(c.shown);
            // obj_mark becomes object 1, the one the last case creates and reads back by name.
            GameRunResult r = PlayCreate(code, {Obj("obj_mark", {})});
            ExpectLines(r, {relative ? c.relative : c.absolute});
            SCOPED_TRACE(c.action);
        }
}

TEST(ActionFunctions, RelativeFlagStaysInsideItsHandler)
{
    // The probe sets the flag, creates an instance whose create event reads it, and reads it
    // again; the next handler (its step event) starts clear.
    CPackageWriter w;
    // Object 0 creates object 1 in the middle of its own handler, so the child's create event runs
    // nested in it.
    w.objects.push_back(
        Obj("obj_probe", {Game_Event(0, 0,
                                     "action_set_relative(1);"
                                     "action_create_object(1, 0, 0);" +
                                         Show("\"after \" + string(argument_relative)")),
                          Game_Event(3, 0, Show("\"step \" + string(argument_relative)") + "game_end();")}));
    // The child sets the flag to 0 as its last act; the creator still reads 1 afterwards, so the
    // flag belongs to the running handler.
    w.objects.push_back(
        Obj("obj_child",
            {Game_Event(0, 0, Show("\"child \" + string(argument_relative)") + "action_set_relative(0);")}));
    PackageRoom room;
    room.name = "rm_a";
    room.instances = {At(0, 0, 0, 100001)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 3);
    ExpectLines(r, {"child 0", "after 1", "step 0"});
}

TEST(ActionFunctions, AppliesToTheInstanceRunningTheAction)
{
    // A visual-editor action that applies to another object runs inside a with-block.
    CPackageWriter w;
    // Both targets run the block with the flag set, so each moves from its own place. The probe
    // prints its own x and hspeed to show that the actions did not touch it.
    w.objects.push_back(
        Obj("obj_probe", {Game_Event(0, 0,
                                     "with (obj_target) { action_set_relative(1);"
                                     "action_move_to(1, 2); action_set_hspeed(3); }"
                                     "action_set_relative(0);" +
                                         Show("string(x) + \",\" + string(hspeed)") + "with (obj_target) " +
                                         Show("string(x) + \",\" + string(y) + \",\" + string(hspeed)") +
                                         "with (obj_target) action_kill_object();" +
                                         Show("instance_number(obj_target)") + "game_end();")}));
    w.objects.push_back(Obj("obj_target", {}));
    PackageRoom room;
    room.name = "rm_a";
    room.instances = {At(0, 0, 0, 100001), At(1, 50, 60, 100002), At(1, 70, 80, 100003)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 3);
    // From 50,60 and 70,80 the relative move by 1,2 gives 51,62 and 71,82, and hspeed goes from 0
    // to 3. The last 0 is the count of targets right after both were killed.
    ExpectLines(r, {"0,0", "51,62,3", "71,82,3", "0"});
}

TEST(ActionFunctions, MotionEdgeCases)
{
    // In action_move the middle one of nine marks stops the instance, and nine zeros leave the
    // motion alone, so the speed stays 2. A string of eight marks is reported and changes nothing.
    // Wrapping a left-moving probe at -1 puts it 640 further right, at 639.
    GameRunResult r = PlayCreate(
        "speed = 2; direction = 90; action_move(\"000010000\", 7);" +
        Show("string(speed) + \",\" + string(direction)") + "speed = 2; action_move(\"000000000\", 7);" +
        Show("speed") + "action_move(\"00001000\", 7);" + Show("speed") +
        "hspeed = -1; x = -1; action_wrap(0);" + Show("x") +
        "hspeed = 0; vspeed = 0;"
        "action_set_motion(0, 2); action_set_relative(1); action_set_motion(90, 2); action_set_relative(0);" +
        Show("string(hspeed) + \",\" + string(vspeed)") + "hspeed = 3; action_reverse_xdir();" +
        Show("hspeed") + "image_xscale = 1; action_sprite_transform(2, 3, 45, 3);" +
        Show("string(image_xscale) + \",\" + string(image_yscale) + \",\" + string(image_angle)"));
    // 2.00 is string() on an hspeed that is no longer exactly whole once motion at 90 degrees was
    // added; vspeed is -2 since up is negative. The mirror argument 3 flips both scales, so 2 and
    // 3 become -2 and -3.
    ExpectLines(r, {"0,0", "2", "Wrong argument to action_move().", "2", "639", "2.00,-2", "-3", "-2,-3,45"});
}

TEST(ActionFunctions, PathStartsRelativeByItsOwnArgument)
{
    // The last argument of action_path decides where the path starts: with 0 it is moved to the
    // probe, whose x stays 100, and with 1 it is used as laid out, so x jumps to 0. The relative
    // flag stays clear throughout.
    GameRunResult r = PlayCreate(
        "p = path_add(); path_add_point(p, 0, 0, 100); path_add_point(p, 50, 0, 100);"
        "action_path(p, 4, 0, 0);" +
        Show("string(path_index) + \",\" + string(x) + \",\" + string(path_speed)") +
        "action_path_end(); action_path(p, 4, 0, 1);" + Show("string(path_index) + \",\" + string(x)") +
        "action_path_position(2);" + Show("path_position"));
    // The first number is the index path_add gave, 0 for the first path; position 2 is held to the
    // end of the path, 1.
    ExpectLines(r, {"0,100,4", "0,0", "1"});
}

TEST(ActionFunctions, Questions)
{
    // Both dice throws are certain, as a die of one side or less succeeds. Object 0 has one
    // instance and obj_none, object 1, has none, so both number questions hold: 0 equals 0, and 1
    // is larger than 0. A snap size of 0 leaves that axis unchecked, so y = 17 matters only in the
    // second alignment question.
    GameRunResult r = PlayCreate(
        Show("action_if_dice(1)") + Show("action_if_dice(0.5)") + Show("action_if_variable(1, \"a\", 0)") +
            Show("action_if_variable(\"abc\", \"abd\", 1)") + Show("action_if_variable(3, 3, 3)") +
            Show("action_if_variable(3, 2, 4)") + Show("action_if_variable(3, 2, 0)") +
            Show("action_if(\"txt\")") + Show("action_if_number(1, 0, 0)") +
            Show("action_if_number(0, 0, 2)") + Show("action_if_empty(10, 10, 1)") + "x = 32; y = 17;" +
            Show("action_if_aligned(16, 0)") + Show("action_if_aligned(16, 16)") +
            Show("action_if_previous_room()") + Show("action_if_next_room()"),
        {Obj("obj_none", {})});
    // Comparing 1 with "a" prints a message and still answers 0. "abc" is less than "abd", 3 does
    // not equal 2, and action_if hands its argument back unchanged. A game of one room has neither
    // a previous nor a next one.
    ExpectLines(r, {"1", "1", "Cannot compare arguments.", "0", "1", "1", "1", "0", "txt", "1", "1", "1", "1",
                    "0", "0", "0"});
}

TEST(ActionFunctions, CreatingInstances)
{
    // Numbers 7, 8, 9 and -1 name no object here, so the random choice makes nothing and only the
    // probe is counted. In the later call 2 is the sole existing object among the four, which
    // makes the random result certain.
    GameRunResult r = PlayCreate(
        "action_create_object(9, 0, 0);"
        "action_create_object_random(7, 8, 9, -1, 0, 0);" +
            Show("\"none \" + string(instance_number(all))") +
            "action_create_object_motion(1, 5, 5, 3, 90);" +
            Show("string(obj_mover.speed) + \",\" + string(obj_mover.direction)") +
            "action_create_object_random(-1, 2, -5, 40, 0, 0);" + Show("instance_number(obj_other)") +
            "with (obj_other) action_change_object(1, 0);" + Show("instance_number(obj_mover)"),
        {Obj("obj_mover", {Game_Event(0, 0, Show("\"create \" + string(speed)"))}), Obj("obj_other", {})});
    // "create 3" shows that the speed is already set when the new instance's create event runs.
    // Turning the single obj_other into object 1 brings obj_mover to 2.
    ExpectLines(r, {"Creating instance for non-existing object: 9", "none 1", "create 3", "3,90", "1", "2"});
}

TEST(ActionFunctions, ExecuteScriptLeavesTheArgumentCount)
{
    GameRunResult r =
        PlayCreate(Show("action_execute_script(0, 1, 2, 3, 4, 5)") + Show("script_execute(0, 1, 2)") +
                       "action_execute_script(9, 0, 0, 0, 0, 0);",
                   {},
                   {{"scr_sum", Game_Code("return string(argument_count) + \":\" + "
                                          "string(argument0 + argument4);")}});
    // The action passes five arguments, yet argument_count reads 0, while script_execute with two
    // reads 2. The sums are 1 + 5 and 1 + 0, as argument4 was not given the second time. The call
    // on script 9, which does not exist, comes after both lines.
    ExpectLines(r, {"0:6", "2:1"});
}

TEST(ActionFunctions, LivesAndHealthRaiseTheirEventsOnTheStepToNothing)
{
    CPackageWriter w;
    // Lives go from 3 to 0, then 0 to 0; health goes from 5 to 0, then to -1. Only the first step
    // of each goes from above 0 to nothing, so only that one raises its event.
    w.objects.push_back(
        Obj("obj_probe",
            {Game_Event(0, 0,
                        "lives = 3; action_set_life(0); action_set_life(0);"
                        "health = 5; action_set_relative(1); action_set_health(-5);" +
                            Show("health") + "action_set_health(-1); action_set_relative(0);" +
                            Show("string(action_if_life(1, 1)) + string(action_if_health(0, 2)) + "
                                 "string(action_if_score(0, 0))") +
                            "game_end();"),
             Game_Event(7, 6, Show("\"no more lives\"")), Game_Event(7, 9, Show("\"no more health\""))}));
    PackageRoom room;
    room.name = "rm_a";
    room.instances = {At(0, 0, 0, 100001)};
    w.rooms = {room};
    GameRunResult played = Game_Play(w, 3);
    // Both events run inside the action call, before the health value 0 is printed. 101 is three
    // answers joined: lives 0 is less than 1, health -1 is not larger than 0, and score 0 equals
    // 0.
    ExpectLines(played, {"no more lives", "no more health", "0", "101"});
    // Counted separately to show that the second action_set_life and action_set_health raised
    // nothing.
    int livesEvents = 0, healthEvents = 0;
    for (const std::string& line : played.lines)
    {
        livesEvents += line == "no more lives";
        healthEvents += line == "no more health";
    }
    EXPECT_EQ(livesEvents, 1);
    EXPECT_EQ(healthEvents, 1);
}

namespace
{
// The vertices of every draw call the game's create event makes, on a recording device of
// its own (a fresh renderer and built-in font for each play, so two plays compare).
std::vector<std::vector<uint8_t>> DrawnBy(const std::string& code)
{
    CRecordingDevice device;
    RenderStateCache::Init();
    // The earlier device is put back at the end, before the local one goes out of scope; otherwise
    // the renderer would be left with a dangling pointer.
    CDevice* previous = Graphics_SetDevice(&device);
    EXPECT_TRUE(GR_D3D_Init(640, 480, 0));
    GR_D3D_Start_Frame();
    // Drops what starting the frame recorded, so only the game's own drawing is compared.
    device.Forget();
    // Each play starts from white, the built-in font and left alignment, so drawing state kept
    // from an earlier play cannot make two recordings differ.
    PlayCreate("draw_set_colour(16777215); draw_set_font(-1); draw_set_halign(0);" + code);
    // Vertices still waiting in the batch have to reach the device before the copy below, or the
    // last shapes would be absent from it.
    Graphics::FlushBatch();
    // Copied before the shutdown calls, which still run on the recording device.
    std::vector<std::vector<uint8_t>> drawn = device.drawn;
    GR_D3D_Finish_Frame(false);
    GR_Text_Reset();
    GR_Texture_Free_All();
    GR_D3D_Finish();
    Graphics_SetDevice(previous);
    return drawn;
}

} // namespace

// Each drawing action draws exactly what the renderer's built-in draws with the text, corners
// and colours the action makes of its arguments: the caption and the number, positions made
// relative, the health bar's colour choices (at 50 the bar shows the half colour, at 100 the
// full one, near 0 the empty one), the gradients' corner order.
TEST(ActionFunctions, DrawingActionsDrawWhatTheBuiltinsDrawWithTheirArguments)
{
    struct Case
    {
        const char* name;
        const char* action;
        // The same picture through the built-in, with the arguments worked out by hand: a corner
        // at 1,2 under the relative flag is written as 101,202.
        const char* builtin;
    };
    // Colours: 255 red, 65280 green, 65535 yellow, 8421504 grey, 16777215 white.
    const Case cases[] = {
        {"score with a caption", "score = 42; action_draw_score(10, 10, \"Score: \");",
         "draw_text(10, 10, \"Score: 42\");"},
        {"score without a caption", "score = 42; action_draw_score(10, 10, 0);",
         "draw_text(10, 10, \"42\");"},
        {"lives, relative", "action_set_relative(1); lives = 3; action_draw_life(1, 2, \"L\");",
         "draw_text(101, 202, \"L3\");"},
        {"a variable", "action_draw_variable(1.5, 0, 0);", "draw_text(0, 0, \"1.50\");"},
        {"text", "action_draw_text(\"hi\", 3, 4);", "draw_text(3, 4, \"hi\");"},
        {"text transformed", "action_draw_text_transformed(\"hi\", 3, 4, 2, 1, 90);",
         "draw_text_transformed(3, 4, \"hi\", 2, 1, 90);"},
        {"font and alignment", "action_font(-1, 1); action_draw_text(\"hi\", 30, 4);",
         "draw_set_font(-1); draw_set_halign(1); draw_text(30, 4, \"hi\");"},
        {"health, no back, half", "health = 50; action_draw_health(0, 0, 100, 10, 0, 0);",
         "draw_healthbar(0, 0, 100, 10, 50, 0, 65535, 65535, 0, false, true);"},
        {"health, no back, full", "health = 100; action_draw_health(0, 0, 100, 10, 0, 0);",
         "draw_healthbar(0, 0, 100, 10, 100, 0, 65280, 65280, 0, false, true);"},
        {"health, no back, empty", "health = 0.05; action_draw_health(0, 0, 100, 10, 0, 0);",
         "draw_healthbar(0, 0, 100, 10, 0.05, 0, 255, 255, 0, false, true);"},
        {"health, grey back, half grey", "health = 50; action_draw_health(0, 0, 100, 10, 2, 1);",
         "draw_healthbar(0, 0, 100, 10, 50, 8421504, 8421504, 8421504, 0, true, true);"},
        {"health, grey back, full white", "health = 100; action_draw_health(0, 0, 100, 10, 2, 1);",
         "draw_healthbar(0, 0, 100, 10, 100, 8421504, 16777215, 16777215, 0, true, true);"},
        {"health, grey back, empty black", "health = 0.05; action_draw_health(0, 0, 100, 10, 2, 1);",
         "draw_healthbar(0, 0, 100, 10, 0.05, 8421504, 0, 0, 0, true, true);"},
        {"health, back beyond the menu, one menu colour",
         "health = 50; action_draw_health(0, 0, 100, 10, 17, 5);",
         "draw_healthbar(0, 0, 100, 10, 50, 0, 16777215, 16777215, 0, true, true);"},
        {"health, relative", "action_set_relative(1); health = 50; action_draw_health(0, 0, 100, 10, 0, 0);",
         "draw_healthbar(100, 200, 200, 210, 50, 0, 65535, 65535, 0, false, true);"},
        {"horizontal gradient", "action_draw_gradient_hor(0, 0, 5, 5, 255, 65280);",
         "draw_rectangle_colour(0, 0, 5, 5, 255, 65280, 65280, 255, false);"},
        {"vertical gradient", "action_draw_gradient_vert(0, 0, 5, 5, 255, 65280);",
         "draw_rectangle_colour(0, 0, 5, 5, 255, 255, 65280, 65280, false);"},
        {"rectangle outline, relative, in the action colour",
         "action_set_relative(1); action_color(255); action_draw_rectangle(1, 2, 3, 4, 1);",
         "draw_set_colour(255); draw_rectangle(101, 202, 103, 204, true);"},
        {"ellipse", "action_draw_ellipse(0, 0, 8, 6, 0);", "draw_ellipse(0, 0, 8, 6, false);"},
        {"ellipse gradient", "action_draw_ellipse_gradient(0, 0, 8, 6, 255, 65280);",
         "draw_ellipse_colour(0, 0, 8, 6, 255, 65280, false);"},
        {"line", "action_draw_line(0, 1, 5, 7);", "draw_line(0, 1, 5, 7);"},
        {"arrow", "action_draw_arrow(0, 0, 20, 10, 4);", "draw_arrow(0, 0, 20, 10, 4);"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the flag for the cases that set it; the others are unaffected.
        const std::vector<std::vector<uint8_t>> byAction =
            DrawnBy(std::string(c.action) + "action_set_relative(0);");
        // Two empty recordings would compare equal, so an action that draws nothing has to fail
        // here.
        ASSERT_FALSE(byAction.empty());
        EXPECT_EQ(byAction, DrawnBy(c.builtin));
    }
}

TEST(ActionFunctions, HighscoreTableIsShownAroundTheRoomCentre)
{
    CGameFolders folders; // the changed table is written at the end of each game
    const std::vector<std::vector<uint8_t>> byAction =
        DrawnBy("highscore_clear(); highscore_add(\"ann\", 50); action_highscore_show(0, 0, 0, 0, 0, 0, 0, "
                "0, 0, 0, 0);");
    ASSERT_FALSE(byAction.empty());
    // The table reaches 100 either side of the room centre 320,240: x from 220 to 420, y from 140
    // to 340.
    EXPECT_EQ(byAction,
              DrawnBy("highscore_clear(); highscore_add(\"ann\", 50); draw_highscore(220, 140, 420, 340);"));
    // Moving one edge by a pixel must change the recording, which shows that the match above
    // depends on the position.
    EXPECT_NE(byAction,
              DrawnBy("highscore_clear(); highscore_add(\"ann\", 50); draw_highscore(220, 141, 420, 340);"));
}

// The question action asks with an empty caption, the text converted as messages are, and
// branches on the answer.
TEST(ActionFunctions, QuestionActionBranchesOnTheAnswer)
{
    // The answers are used up in order: Ok for the first question and Cancel for the second,
    // giving 1 and 0.
    CScriptedUserDialog dialogs({Ok(), Cancel()});
    GameRunResult r =
        PlayCreate(Show("action_if_question(\"go#on?\")") + Show("action_if_question(\"again\")"));
    ExpectLines(r, {"1", "0"});
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].kind, "question");
    EXPECT_EQ(dialogs.asked[0].caption, "");
    // The # of the game text arrives as a carriage return.
    EXPECT_EQ(dialogs.asked[0].text, "go\ron?");
}

// The actions' own system and slots on the particle layer: the slots start at 0, a type slot
// is filled when first needed, the system is made again after it was destroyed.
TEST(ActionFunctions, ParticleSlotsAreFilledWhenFirstNeeded)
{
    GameRunResult r = PlayCreate(
        "action_parttype_life(0, 5.5, 9);" // slots start at 0: no type is made
        + Show("\"made \" + string(part_system_exists(0)) + string(part_type_exists(0))") +
        "action_partsyst_create(3.4);"    // the same system, every slot emptied
        "action_partemit_burst(1, 0, 4);" // never created
        "action_parttype_life(0, 1, 2);"  // a type made now
        "action_partemit_create(1, 0, 0, 10, 0, 10); action_partemit_burst(1, 0, 4);" +
        Show("\"burst \" + string(part_type_exists(0)) + string(part_particles_count(0))") +
        "action_partemit_stream(1, 0, 3); part_system_update(0);" +
        Show("\"stream \" + string(part_particles_count(0))") + "action_partsyst_clear();" +
        Show("\"clear \" + string(part_particles_count(0))") + "action_partsyst_destroy();" +
        Show("\"gone \" + string(part_system_exists(0))") + "action_parttype_life(0, 1, 2);" +
        Show("\"again \" + string(part_system_exists(0))") +
        "action_effect(ef_ring, 0, 0, 1, c_red, 0); action_effect(ef_explosion, 0, 0, 0, c_red, 1);" +
        Show("\"effects \" + string(part_particles_count(1)) + \" \" + string(part_particles_count(2))"));
    // "made 10" is two answers side by side: the system exists, type 0 does not. In "burst 14" the
    // type exists and 4 particles were made. With a life of 1 to 2 they no longer count after the
    // update, which adds the stream's 3. The effects go to two other systems, 1 and 2, by the last
    // argument: one particle for the ring and 21 for the explosion.
    ExpectLines(r, {"made 10", "The particle emitter must first be created.", "burst 14", "stream 3",
                    "clear 0", "gone 0", "again 1", "effects 1 21"});
}

TEST(ActionFunctions, ParticleBurstBeforeAnEmitterIsReported)
{
    // A system alone is not enough: slot 2 has no emitter yet, so the burst is reported instead of
    // made.
    GameRunResult r = PlayCreate("action_partsyst_create(0); action_partemit_burst(2, 0, 1);");
    ExpectLines(r, {"The particle emitter must first be created."});
}

TEST(ActionFunctions, GameAndMessages)
{
    // The visibility arguments end up as switches: 1 and 0.6 read back as 1, and 2 as 0. A caption
    // given as the number 0 becomes empty. That gives 1, 1, 0, then "S:", an empty text and "H"
    // between bars.
    GameRunResult r =
        PlayCreate("action_set_caption(1, \"S:\", 0.6, 0, 2, \"H\");" +
                   Show("string(show_score) + string(show_lives) + string(show_health) + caption_score + "
                        "\"|\" + caption_lives + \"|\" + caption_health") +
                   "action_snapshot(\"\"); action_draw_sprite(3, 0, 0, 0); action_draw_background(2, 0, "
                   "0, 0); action_replace_sound(40, \"x\");" +
                   Show("action_message(2)"));
    // Four actions in a row fail with a message and the code goes on: the closing 1, from
    // action_message, could not appear otherwise.
    ExpectLines(r, {"110S:||H", "Trying to save screen to empty image file name.",
                    "Trying to draw a non-existing sprite.", "Trying to draw a non-existing background.",
                    "Trying to replace non-existing resource.", "1"});
}

TEST(ActionFunctions, RoomsMoveThroughTheRoomOrder)
{
    CPackageWriter w;
    // The handler runs at each room's start and picks the way on by room number: the next room
    // from 0, a jump to 2 from 1, and the end of the game from 2.
    w.objects.push_back(
        Obj("obj_probe", {Game_Event(7, 4,
                                     Show("room") + "if (room == 0) action_next_room(0);"
                                                    "else if (room == 1) action_another_room(2, 5);"
                                                    "else action_end_game();")}));
    PackageRoom a, b, c;
    a.name = "rm_a";
    b.name = "rm_b";
    c.name = "rm_c";
    // With its own probe in each room, the event runs there without one being carried over.
    a.instances = {At(0, 0, 0, 100001)};
    b.instances = {At(0, 0, 0, 100002)};
    c.instances = {At(0, 0, 0, 100003)};
    w.rooms = {a, b, c};
    GameRunResult r = Game_Play(w, 10);
    ExpectLines(r, {"0", "1", "2"});
}

// Input gathered before a message, the game information, a video or a question is dropped
// when the game resumes.
TEST(ActionFunctions, ModalActionsClearTheInput)
{
    for (const char* action : {"action_message(\"m\")", "action_show_info()",
                               "action_show_video(\"v.avi\", 0, 0)", "action_if_question(\"q\")"})
    {
        SCOPED_TRACE(action);
        // keyboard_string is the gathered input looked at here. It is printed before the action to
        // show that it was set, and in brackets afterwards, so that an empty text is visible as
        // [].
        GameRunResult r = PlayCreate(std::string("keyboard_string = \"typed\";") + Show("keyboard_string") +
                                     action + ";" + Show("\"[\" + keyboard_string + \"]\""));
        ExpectLines(r, {"typed", "[]"});
    }
}
