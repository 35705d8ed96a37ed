// Whole games played in the test process: the order of events over a game's
// life, rooms and persistence, timelines and the instance built-ins.
#include "support/GameHarness.h"

#include "runtime/CodeExecute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// The text goes between the quotes unescaped, so a double quote in it would end the literal early.
// The closing semicolon lets a caller append more source directly.
std::string Say(const std::string& text)
{
    return "show_debug_message(\"" + text + "\");";
}

// parent is an index into the package's object list, such as the 0 that obj_child passes for
// obj_parent. A persistent object without a parent has to spell out -100 to reach the last
// parameter.
PackageObject Obj(const std::string& name, std::vector<PackageEvent> events, int parent = -100,
                  bool persistent = false)
{
    PackageObject o;
    o.name = name;
    o.parent = parent;
    o.persistent = persistent;
    o.events = std::move(events);
    return o;
}

} // namespace

// obj_child has no Step event, so "parent step" shows plain inheritance, while its own Create
// replaces the parent's and reaches it through event_inherited. global.n counts from 0 without
// being set, so End Step ends the game in step 3.
TEST(Game, EventsRunInTheOrderOfAGamesLife)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj_parent", {Game_Event(0, 0, Say("parent create")), Game_Event(3, 0, Say("parent step"))}),
        Obj("obj_child",
            {Game_Event(0, 0, Say("child create") + "event_inherited(); alarm[0] = 2;"),
             Game_Event(7, 2, Say("child game start")), Game_Event(7, 4, Say("child room start")),
             Game_Event(3, 1, Say("child begin step")), Game_Event(2, 0, Say("child alarm")),
             Game_Event(3, 2, Say("child end step") + "global.n += 1; if (global.n >= 3) game_end();"),
             Game_Event(8, 0, Say("child draw")), Game_Event(7, 5, Say("child room end")),
             Game_Event(7, 3, Say("child game end"))},
            0),
        Obj("obj_spawner", {Game_Event(0, 0, Say("spawner create") + "instance_create(0, 0, 3);")}),
        Obj("obj_doomed",
            {Game_Event(0, 0, Say("doomed create") + "instance_destroy();"),
             Game_Event(1, 0, Say("doomed destroy")), Game_Event(7, 4, Say("doomed room start")),
             Game_Event(3, 1, Say("doomed begin step"))}),
    };
    // Object 1 is obj_child and object 2 is obj_spawner. The spawner's Create makes an instance of
    // object 3, which destroys itself in its own Create, so the doomed lines fall before the
    // spawner's creation code.
    PackageRoom room = Game_Room("rm_main", {Game_Instance(1, 100001), Game_Instance(2, 100002)});
    room.creation = Game_Code(Say("room creation code"));
    room.instances[1].creation = Game_Code(Say("spawner creation code"));
    w.rooms = {room};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // Instances are finished before Game Start; the room's creation code and then Room Start
    // follow. The doomed instance is gone by then, so its Room Start and Begin Step texts must be
    // absent. The alarm goes from 2 to 1 in step 1 and to 0 in step 2, where it fires between
    // Begin Step and Step.
    EXPECT_EQ(
        r.lines,
        (Lines{"child create", "parent create", "spawner create", "doomed create", "doomed destroy",
               "spawner creation code", "child game start", "room creation code", "child room start",
               // step 1
               "child begin step", "parent step", "child end step", "child draw",
               // step 2: the alarm set to 2 fires
               "child begin step", "child alarm", "parent step", "child end step", "child draw",
               // step 3 ends the game after End Step
               "child begin step", "parent step", "child end step", "child room end", "child game end"}));
    // The step that calls game_end counts, even though it stops before drawing.
    EXPECT_EQ(r.steps, 3);

    // The runner plays the same package to the same lines and ends with 0.
    RunnerRunResult onRunner = Game_PlayOnRunner(w);
    EXPECT_EQ(onRunner.exitCode, 0);
    EXPECT_TRUE(Game_LinesInOrder(onRunner.lines, r.lines));
}

// The keeper's Step event drives the game: global.t becomes 1 and leads to room 1, then 2 and
// leads back, then 3 and ends it. This also guards the takeover, since a second keeper living in
// room 1 would raise global.t twice per step.
TEST(Game, PersistentInstancesAndRoomsAcrossRoomChanges)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj_keeper",
            {Game_Event(0, 0, Say("keeper create")),
             Game_Event(7, 4, Say("keeper room start") + "show_debug_message(room);"),
             Game_Event(3, 0,
                        "global.t += 1; if (global.t == 1) room_goto(1); if "
                        "(global.t == 2) room_goto(0);"
                        "if (global.t == 3) game_end();"),
             Game_Event(7, 5, Say("keeper room end"))},
            -100, true),
        Obj("obj_local",
            {Game_Event(0, 0, Say("local create") + "show_debug_message(room);"),
             Game_Event(7, 4, Say("local room start")), Game_Event(7, 5, Say("local room end"))}),
    };
    // Room 1 has its own copy of the keeper under the same id: the carried one
    // takes it over.
    w.rooms = {Game_Room("rm_kept", {Game_Instance(0, 100001), Game_Instance(1, 100002)}, true),
               Game_Room("rm_passing", {Game_Instance(1, 100003), Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // Room 1 lists the local first, so its lines lead there. Back in room 0 the local that stayed
    // has no Create line, and it now runs ahead of the keeper, which left and came back; on the
    // first visit the keeper was ahead.
    EXPECT_EQ(r.lines,
              (Lines{"keeper create", "local create", "0", "keeper room start", "0", "local room start",
                     // room 1, first visit: no create for the carried keeper
                     "keeper room end", "local room end", "local create", "1", "local room start",
                     "keeper room start", "1",
                     // back in the persistent room: no create events, Room Start runs
                     "local room end", "keeper room end", "local room start", "keeper room start", "0",
                     // game end
                     "local room end", "keeper room end"}));
    RunnerRunResult onRunner = Game_PlayOnRunner(w);
    EXPECT_EQ(onRunner.exitCode, 0);
    EXPECT_TRUE(Game_LinesInOrder(onRunner.lines, r.lines));
}

// A carried instance that takes over the room's instance of its id keeps that
// instance's place in the room, ahead of instances of equal depth after it.
TEST(Game, ACarriedInstanceTakesTheRoomInstancesPlace)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj_keeper",
            {Game_Event(7, 4, Say("keeper room start")),
             Game_Event(3, 0, "if (room == 0) room_goto(1); else game_end();")},
            -100, true),
        Obj("obj_local", {Game_Event(7, 4, Say("local room start"))}),
    };
    // The keeper is listed ahead of the local in the second room. In the test above it is listed
    // last there, so appending it would give the same order; here appending would swap the last
    // two lines.
    w.rooms = {Game_Room("rm_first", {Game_Instance(0, 100001)}),
               Game_Room("rm_second", {Game_Instance(0, 100001), Game_Instance(1, 100003)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"keeper room start", "keeper room start", "local room start"}));
}

namespace
{
// A timeline whose moments print the running instance's x and "m<time>", run
// by instances at x = 1, 2, 3 (one creation code each sets it up), and a clock
// instance whose Step event is clockStep.
CPackageWriter TimelineGame(const std::vector<int>& times, const std::vector<std::string>& setups,
                            const std::string& clockStep)
{
    CPackageWriter w;
    PackageTimeline t;
    t.name = "tl_moments";
    for (int time : times)
        t.moments.push_back({time, Game_Code("show_debug_message(x); show_debug_message(\"m" +
                                             std::to_string(time) + "\");")});
    w.timelines = {t};
    // Create selects timeline 0 and starts it. The instance's creation code runs after Create, so
    // a setup string can override speed, position or looping before the first step.
    w.objects = {
        Obj("obj_runner", {Game_Event(0, 0, "timeline_index = 0; timeline_running = 1;")}),
        Obj("obj_clock", {Game_Event(3, 0, clockStep)}),
    };
    // The clock's id is fixed while the runners count up from 100001, so there is space for three
    // setups; a fourth would get the clock's id.
    PackageRoom room = Game_Room("rm", {Game_Instance(1, 100004)});
    for (size_t i = 0; i < setups.size(); ++i)
    {
        // Inserting before the last element keeps the clock at the end and puts runner i at index
        // i, which the next statement relies on. For i = 1 the new runner lands between the first
        // one and the clock, with id 100002 and x = 2.
        room.instances.insert(room.instances.end() - 1,
                              Game_Instance(0, 100001 + static_cast<int>(i), 1 + static_cast<int>(i)));
        room.instances[i].creation = Game_Code(setups[i]);
    }
    w.rooms = {room};
    return w;
}
} // namespace

// A step runs the moments from the current position up to, but not including, the one it moves to.
// At speed 2, step 1 covers 0 to 2 and runs m0 and m1, and step 2 covers 2 to 4 and runs m3.
// Backwards the start is again included: from 5 at speed -1, step 1 runs m5 and step 3, starting
// at 3, runs m3.
TEST(Game, TimelinesAtSeveralSpeeds)
{
    CPackageWriter w = TimelineGame(
        {0, 1, 3, 5},
        {"timeline_speed = 1;", "timeline_speed = 2;", "timeline_speed = -1; timeline_position = 5;"},
        "global.s += 1; if (global.s == 6) game_end();");
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // The clock ends the game in the Step event of step 6, yet that step's m5 and m0 are expected,
    // because timelines advance before Step events.
    EXPECT_EQ(r.lines, (Lines{// step 1
                              "1", "m0", "2", "m0", "2", "m1", "3", "m5",
                              // step 2
                              "1", "m1", "2", "m3",
                              // step 3
                              "2", "m5", "3", "m3",
                              // step 4
                              "1", "m3",
                              // step 5
                              "3", "m1",
                              // step 6
                              "1", "m5", "3", "m0"}));
    RunnerRunResult onRunner = Game_PlayOnRunner(w);
    EXPECT_EQ(onRunner.exitCode, 0);
    EXPECT_TRUE(Game_LinesInOrder(onRunner.lines, r.lines));
}

// The first runner keeps the default speed of 1: after m4 in step 5 its position is 5, past the
// last moment, and goes back to 0, so step 6 runs m0 again. At speed 0.5 the second needs four
// steps to reach 2 and runs m2 in step 5.
TEST(Game, TimelinesThatLoopStandStillOrMoveByFractions)
{
    // The clock addresses the third runner by its id and moves it in the Step event of step 2,
    // after that step's timelines. Its m0 and m2 therefore appear in step 3, and with speed 0 it
    // then stays at 3 and prints nothing more.
    CPackageWriter w =
        TimelineGame({0, 2, 4}, {"timeline_loop = 1;", "timeline_speed = 0.5;", "timeline_speed = 0;"},
                     "global.s += 1; if (global.s == 2) (100003).timeline_position = 3;"
                     "if (global.s == 6) game_end();");
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // 1 wraps to 0 once past the last moment (which ran); 3 stands until moved,
    // then runs the moments it was moved over.
    EXPECT_EQ(r.lines, (Lines{// step 1
                              "1", "m0", "2", "m0",
                              // step 3
                              "1", "m2", "3", "m0", "3", "m2",
                              // step 5
                              "1", "m4", "2", "m2",
                              // step 6
                              "1", "m0"}));
}

// The answer is -1 when the room is at an end of the order, absent from it or no room at all. A
// search that gave -1 for a missing room and then added 1 would land on entry 0 and answer 2 for
// room_next(1).
TEST(Game, NeighboursInTheRoomOrder)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj", {Game_Event(0, 0,
                               "show_debug_message(room_next(2)); show_debug_message(room_previous(2));"
                               "show_debug_message(room_next(0)); show_debug_message(room_previous(1));"
                               "show_debug_message(room_next(1)); show_debug_message(room_next(7));"
                               "show_debug_message(room_previous(-1)); game_end();")})};
    // Room 1 is not in the order.
    w.rooms = {Game_Room("rm_a", {}), Game_Room("rm_b", {}), Game_Room("rm_c", {Game_Instance(0, 100001)})};
    // The order starts with room 2, the one room with an instance, so the game begins where Create
    // can print.
    w.roomOrder = {2, 0};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"0", "-1", "-1", "-1", "-1", "-1", "-1"}));
}

TEST(Game, InstanceCommandsWithinOneStage)
{
    CPackageWriter w;
    // global.k reads 0 before it is set and lets each block run once. Taking lives from 1 to 0
    // runs its event at once in both obj_b instances, the changed one included, hence two lines
    // ahead of the second "2". That count is taken before the destroy calls.
    w.objects = {
        Obj("obj_a", {Game_Event(3, 0,
                                 "if (global.k == 0) { global.k = 1; "
                                 "show_debug_message(instance_number(0));"
                                 "instance_change(1, 0); show_debug_message(instance_number(1));"
                                 "lives = 1; lives = 0; }")}),
        Obj("obj_b", {Game_Event(1, 0, Say("b destroy")), Game_Event(7, 6, Say("no more lives")),
                      Game_Event(3, 0,
                                 "if (global.k == 1) { global.k = 2; "
                                 "show_debug_message(instance_number(1));"
                                 "instance_destroy(); instance_destroy(); game_end(); }")}),
    };
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001), Game_Instance(1, 100002)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // The changed instance counts under its new object at once, and gets the
    // new object's events; the destroy event runs once.
    EXPECT_EQ(r.lines, (Lines{"1", "2", "no more lives", "no more lives", "2", "b destroy"}));
}

// User event n is subtype 10 + n of type 7, so event_user(3) runs the 7, 13 event.
// event_perform(3, 2) finds the base's End Step by inheritance, and event_perform_object(0, 7, 13)
// runs the base's event directly, skipping the probe's.
TEST(Game, EventAndVariableBuiltIns)
{
    CPackageWriter w;
    // The 5 at index 1 is read again after two writes at far negative indexes and must be
    // unchanged. event_user(2147483647) prints nothing; adding 10 to it does not fit a 32-bit int,
    // so it must not wrap round to some other subtype.
    w.objects = {
        Obj("obj_base", {Game_Event(7, 13, Say("base user 3")), Game_Event(3, 2, Say("base end step"))}),
        Obj("obj_probe",
            {Game_Event(7, 13, Say("probe user 3") + "event_inherited();"),
             Game_Event(3, 0,
                        "event_user(3); event_perform(3, 2); event_perform_object(0, 7, 13);"
                        "variable_global_set(\"gy\", 7); show_debug_message(variable_global_get(\"gy\"));"
                        "variable_global_array_set(\"ga\", 1, 5); "
                        "show_debug_message(variable_global_array_get(\"ga\", 1));"
                        // Rows far before the start stay out of range: nothing is written.
                        "variable_global_array_set(\"ga\", -10000000000, 6);"
                        "variable_global_array2_set(\"ga\", -100000, 0, 7);"
                        "show_debug_message(variable_global_array_get(\"ga\", 1)); event_user(2147483647);"
                        "show_debug_message(variable_global_exists(\"never_set\"));"
                        "variable_local_set(\"hp\", 3); show_debug_message(hp);"
                        "x = 4; show_debug_message(variable_local_get(\"x\"));"
                        "variable_local_array_set(\"arr\", 2, 9); show_debug_message(arr[2]);"
                        "game_end();")},
            0),
    };
    w.rooms = {Game_Room("rm", {Game_Instance(1, 100001)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // variable_global_exists gives 1 even for a name that was never set. The list ends at "9"
    // although the probe inherits an End Step event, because game_end in Step keeps that stage
    // from running.
    EXPECT_EQ(r.lines, (Lines{"probe user 3", "base user 3", "base end step", "base user 3", "7", "5", "5",
                              "1", "3", "4", "9"}));
}

// The nested call comes first, so the outer arguments are read after another script has used the
// same names: scr_inner(4) gives 40, then argument_count must be 2 again, not the inner call's 1.
TEST(Game, ScriptsTakeTheirArgumentsAndGiveThemBack)
{
    CPackageWriter w;
    PackageScript inner;
    inner.name = "scr_inner";
    inner.code = Game_Code("return argument0 * 10;");
    PackageScript outer;
    outer.name = "scr_outer";
    outer.code = Game_Code("var r; r = scr_inner(argument1); show_debug_message(argument0);"
                           "show_debug_message(argument_count); show_debug_message(argument2); return r;");
    w.scripts = {inner, outer};
    w.objects = {
        Obj("obj_caller", {Game_Event(0, 0, "show_debug_message(scr_outer(\"first\", 4)); game_end();")})};
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // After the nested call argument0 is the outer one's again; unset slots read 0.
    EXPECT_EQ(r.lines, (Lines{"first", "2", "0", "40"}));
}

// Creation code is compiled during preparation, so the syntax error is known before a step runs.
// The broken room stands first so that a success follows the failure and could overwrite it.
TEST(Game, AnyFailedCreationCodeFailsPreparation)
{
    CPackageWriter w;
    w.objects = {Obj("obj", {})};
    PackageRoom broken = Game_Room("rm_broken", {Game_Instance(0, 100001)});
    broken.instances[0].creation = Game_Code("x = ;");
    PackageRoom fine = Game_Room("rm_fine", {Game_Instance(0, 100002)});
    fine.instances[0].creation = Game_Code("x = 1;");
    w.rooms = {broken, fine};
    GameRunResult r = Game_Play(w);
    EXPECT_FALSE(r.prepared) << "a later room compiling cleanly does not hide the failure";
    ASSERT_FALSE(r.lines.empty());
    bool reported = false;
    for (const std::string& line : r.lines)
        reported |= line.find("COMPILATION ERROR in room script") != std::string::npos;
    EXPECT_TRUE(reported);
}

// The events are added in the reverse of their compile order: 5/65, 4/1, 4/0. Compilation stops at
// the first failure, and each source uses its own name so that the error text tells which one was
// reached.
TEST(Game, ObjectEventsCompileInTypeAndSubtypeOrder)
{
    CPackageWriter w;
    // The first failure is the one reported: the collision with object 0 comes
    // before the one with object 1 and before the keyboard event.
    w.objects = {
        Obj("obj", {Game_Event(5, 65, "keyboard_broken = ;"), Game_Event(4, 1, "with_one_broken = ;"),
                    Game_Event(4, 0, "with_zero_broken = ;")}),
        Obj("obj_other", {})};
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w);
    EXPECT_FALSE(r.prepared);
    std::string all;
    for (const std::string& line : r.lines)
        all += line + "\n";
    EXPECT_NE(all.find("with_zero_broken"), std::string::npos) << all;
    EXPECT_EQ(all.find("with_one_broken"), std::string::npos) << all;
    EXPECT_EQ(all.find("keyboard_broken"), std::string::npos) << all;
}

// restarted goes from 0 to 1 in the first Create and to 2 just before the restart. Because it
// survives, the second Create prints health and the next Step ends the game; if it were lost, the
// game would restart until the step limit.
TEST(Game, RestartsKeepGlobalsAndHealth)
{
    CPackageWriter w;
    w.objects = {Obj(
        "obj",
        {Game_Event(0, 0,
                    "show_debug_message(score); show_debug_message(lives); score = 5; lives = 3;"
                    "if (variable_global_get(\"restarted\") == 0) { variable_global_set(\"restarted\", 1);"
                    "health = 50; } else { show_debug_message(health); }"),
         Game_Event(3, 0,
                    "if (variable_global_get(\"restarted\") == 1) { variable_global_set(\"restarted\", 2);"
                    "game_restart(); } else game_end();"),
         Game_Event(7, 3, Say("game end"))})};
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // Score and lives were 5 and 3 before the restart and are back at 0 and -1 after it. Game End
    // runs for the restart as well as for the real end.
    EXPECT_EQ(r.lines, (Lines{"0", "-1", "game end", "0", "-1", "50", "game end"}));
}

// n is global, so it reads 2 after the restart; kept in the instance it would start over with the
// room.
TEST(Game, RoomRestartMakesTheRoomAgain)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj", {Game_Event(0, 0, Say("create")), Game_Event(7, 4, Say("room start")),
                    Game_Event(3, 0,
                               "variable_global_set(\"n\", variable_global_get(\"n\") + 1);"
                               "if (variable_global_get(\"n\") == 1) room_restart(); else game_end();")})};
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"create", "room start", "create", "room start"}));
}

TEST(Game, DrawEventsRunBackToFront)
{
    CPackageWriter w;
    // Subtypes 72, 0 and 64 run in this order, so going by the numbers would put the plain draw
    // first.
    auto drawer = [](const std::string& name, int depth)
    {
        PackageObject o =
            Obj(name, {Game_Event(8, 72, Say(name + " draw begin")), Game_Event(8, 0, Say(name + " draw")),
                       Game_Event(8, 64, Say(name + " draw gui"))});
        o.depth = depth;
        return o;
    };
    w.objects = {drawer("front", -10), drawer("back", 10),
                 Obj("obj_stop", {Game_Event(3, 2,
                                             "variable_global_set(\"d\", variable_global_get(\"d\") + 1);"
                                             "if (variable_global_get(\"d\") == 2) game_end();")})};
    w.rooms = {
        Game_Room("rm", {Game_Instance(0, 100001), Game_Instance(1, 100002), Game_Instance(2, 100003)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // One pass covers both drawers before the next begins, and depth 10 goes before -10 although
    // the front instance was placed first. End Step of step 2 ends the game ahead of drawing,
    // which leaves a single frame.
    EXPECT_EQ(r.lines, (Lines{"back draw begin", "front draw begin", "back draw", "front draw",
                              "back draw gui", "front draw gui"}));
}

// If the speed were added after the jump to 5, the position would be 6 and "five" would never
// print; if the jump were lost, "one" would come next.
TEST(Game, TimelineMomentsThatMoveThePositionOrEndTheGame)
{
    CPackageWriter w;
    PackageTimeline jump;
    jump.name = "tl_jump";
    jump.moments = {{0, Game_Code(Say("jump") + "timeline_position = 5;")},
                    {1, Game_Code(Say("one"))},
                    {5, Game_Code(Say("five"))}};
    // The clock runs this timeline at speed 2, so moments 0 and 1 fall due in the same step and
    // game_end has to cut off the second. At speed 1 the later moment would not be due yet.
    PackageTimeline stop;
    stop.name = "tl_stop";
    stop.moments = {{0, Game_Code(Say("stop") + "game_end();")}, {1, Game_Code(Say("after stop"))}};
    w.timelines = {jump, stop};
    w.objects = {Obj("obj_runner", {Game_Event(0, 0, "timeline_running = 1;")}),
                 Obj("obj_clock", {Game_Event(3, 0,
                                              "variable_global_set(\"c\", variable_global_get(\"c\") + 1);"
                                              "if (variable_global_get(\"c\") == 2) { timeline_index = 1;"
                                              "timeline_speed = 2; timeline_running = 1; }")})};
    PackageRoom room = Game_Room("rm", {Game_Instance(0, 100001), Game_Instance(1, 100002)});
    room.instances[0].creation = Game_Code("timeline_index = 0;");
    w.rooms = {room};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // The jump keeps its position (no speed added), so step 2 runs moment 5; in
    // step 3 the clock's timeline ends the game and its later moment never runs.
    EXPECT_EQ(r.lines, (Lines{"jump", "five", "stop"}));
}

// The running instance belongs to object 1 and object 0 has none, so a global access that
// went to object 0 instead fails with "Unable to find any instance for object index '0'".
TEST(Game, GlobalAccessesAndBuiltInConstantsOnBothMachines)
{
    CPackageWriter w;
    // points exists twice, as a global holding 5 and as an instance variable holding 1, which
    // plain and self access must read. globalvar makes gv and global.gv one variable, so 3 doubled
    // reads back as 6.
    w.objects = {
        Obj("obj_absent", {}),
        Obj("obj_main", {Game_Event(0, 0,
                                    "global.score = 5; global.score += 2; show_debug_message(global.score);"
                                    "global.points = 5; points = 1; show_debug_message(global.points);"
                                    "show_debug_message(points); show_debug_message(self.points);"
                                    "globalvar gv; gv = 3; global.gv *= 2; show_debug_message(gv);"
                                    "show_debug_message(true); show_debug_message(c_red);"
                                    "show_debug_message(noone); game_end();")})};
    w.rooms = {Game_Room("rm", {Game_Instance(1, 100001)})};
    const bool savedMode = Code_ByteCodeMode;
    // One package runs in both modes against one expected list, and the label names the mode that
    // strays.
    for (bool byteCode : {true, false})
    {
        Code_ByteCodeMode = byteCode;
        GameRunResult r = Game_Play(w);
        ASSERT_TRUE(r.prepared);
        EXPECT_EQ(r.lines, (Lines{"7", "5", "1", "1", "6", "1", "255", "-4"})) << (byteCode ? "vm" : "tree");
    }
    Code_ByteCodeMode = savedMode;
}

// An instance activated in a stage waits in the deactivated list until the
// stage ends, yet with() already reaches it: a depth or object change made
// there must not unlink it from the active list it is not in.
TEST(Game, ChangesToInstancesActivatedInTheSameStage)
{
    CPackageWriter w;
    // global.k picks one action per step: deactivate, then activate and change, then count. The
    // count waits for step 3 so that the changes queued in step 2 have been applied.
    w.objects = {
        Obj("obj_a", {Game_Event(3, 0,
                                 "global.k += 1;"
                                 "if (global.k == 1) instance_deactivate_object(1);"
                                 "if (global.k == 2) { instance_activate_object(1);"
                                 "with (1) { depth = 5; instance_change(2, false); } }"
                                 "if (global.k == 3) { show_debug_message(instance_number(2));"
                                 "with (2) show_debug_message(id); game_end(); }")}),
        Obj("obj_b", {}),
        Obj("obj_c", {}),
    };
    w.rooms = {
        Game_Room("rm", {Game_Instance(1, 100002), Game_Instance(0, 100001), Game_Instance(1, 100003)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"2", "100002", "100003"}));
}

// The room's creation code runs on a temporary instance; what it queues for
// that instance goes with it.
TEST(Game, RoomCreationCodeQueuingChangesOfItsTemporaryInstance)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj_a", {Game_Event(7, 4, "show_debug_message(instance_number(1));"),
                      Game_Event(3, 0, "show_debug_message(instance_exists(0)); game_end();")}),
        Obj("obj_b", {}),
    };
    PackageRoom room = Game_Room("rm", {Game_Instance(0, 100001)});
    room.creation = Game_Code("instance_change(1, false); depth = 3; instance_deactivate_object(self);");
    w.rooms = {room};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    // Room Start runs after the creation code, and its 0 shows that no obj_b instance came out of
    // the change. The 1 shows that the room's own obj_a instance was not caught by the
    // deactivation.
    EXPECT_EQ(r.lines, (Lines{"0", "1"}));
}

// Frame numbers beyond any integer type still wrap by the image count (0
// without a sprite), and an assigned sprite still resets them.
TEST(Game, FrameNumbersBeyondTheIntegerRange)
{
    // With an image count of 0 the wrap takes nothing off, so image_index is still huge in the
    // Step event. The animation advances before Step, which puts "anim end" first.
    CPackageWriter w;
    w.objects = {
        Obj("obj_a", {Game_Event(0, 0, "image_index = power(10, 30);"), Game_Event(7, 7, Say("anim end")),
                      Game_Event(3, 0,
                                 "show_debug_message(image_index > 1000000); sprite_index = -1;"
                                 "show_debug_message(image_index); game_end();")})};
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"anim end", "1", "0"}));
}
