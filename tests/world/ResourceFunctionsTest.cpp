// The resource built-ins for scripts, paths, timelines, objects, rooms and assets, as tables of
// cases run inside a small game, and a timeline moment that deletes its own timeline.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// The default parent -100 is also what object_get_parent reports further down for an object that
// has none, so leaving the argument out makes an object without ancestors.
PackageObject Obj(const std::string& name, std::vector<PackageEvent> events, int parent = -100)
{
    PackageObject o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
}

// The single instance takes id 100001. Tests that place more instances in the returned room number
// them from 100002 up, so no two share an id.
PackageRoom RoomWith(const std::string& name, int object)
{
    PackageRoom r;
    r.name = name;
    PackageInstance in;
    in.object = object;
    in.id = 100001;
    r.instances = {in};
    return r;
}

using Case = std::pair<std::string, std::string>; // code whose value is printed, the line

// Plays a game whose one instance prints each case's value in its create event, in order.
std::vector<std::string> RunCases(CPackageWriter w, const std::vector<Case>& cases)
{
    // All the cases become one create event, so they share state and run in table order: a case
    // sees what the earlier ones added, changed or deleted. Moving or removing a row can therefore
    // change the values expected of the later ones.
    std::string code;
    // The text is pasted in as the argument of a call, so it has to be one expression. A case that
    // must act first and then look adds the two calls together, as in "timeline_clear(0) +
    // timeline_size(0)".
    for (const Case& c : cases)
        code += "show_debug_message(" + c.first + ");";
    // The probe goes in front and becomes object 0, which moves the caller's objects up by one.
    // Object numbers in the cases, and parent numbers given by the caller, must already count it:
    // the first object of w is 1, the second 2.
    w.objects.insert(w.objects.begin(), Obj("obj_probe", {Game_Event(0, 0, code + "game_end();")}));
    // This replaces the rooms the caller may have set, so rm_a is the only room, at index 0, and
    // the first room_add gives 1.
    w.rooms = {RoomWith("rm_a", 0)};
    GameRunResult r = Game_Play(w, 3);
    // An ASSERT macro can't be used here because it returns without a value; the test goes on and
    // the caller compares whatever lines there are.
    EXPECT_TRUE(r.prepared);
    return r.lines;
}

// RunCases works on its own copy of w, so the probe and room it adds don't reach the caller's
// writer.
void ExpectCases(const CPackageWriter& w, const std::vector<Case>& cases)
{
    const std::vector<std::string> lines = RunCases(w, cases);
    std::vector<std::string> wanted;
    for (const Case& c : cases)
        wanted.push_back(c.second);
    // Reported errors may come between the values.
    EXPECT_TRUE(Game_LinesInOrder(lines, wanted)) << ::testing::PrintToString(lines);
}
} // namespace

TEST(ResourceFunctions, Scripts)
{
    CPackageWriter w;
    // The result shows both how many arguments arrived and what the first two were:
    // script_execute(0, 1, 2, 3) gives 3 * 100 + 1 + 2 = 303, the last argument being only
    // counted.
    w.scripts = {{"scr_sum", Game_Code("return argument_count * 100 + argument0 + argument1;")},
                 {"scr_count", Game_Code("return argument_count;")}};
    // Two scripts fill indices 0 and 1, so 2 and -1 lie just outside the table. Executing a script
    // by its name in a string, or by an index with no script, gives 0.
    ExpectCases(w, {{"script_exists(0)", "1"},
                    {"script_exists(2)", "0"},
                    {"script_exists(-1)", "0"},
                    {"script_get_name(1)", "scr_count"},
                    {"script_name(7)", "<undefined>"},
                    {"script_get_text(7)", ""},
                    {"script_execute(0, 1, 2, 3)", "303"},
                    {"script_execute(1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)", "15"},
                    {"script_execute(\"scr_sum\", 1)", "0"},
                    {"script_execute(9)", "0"}});
}

TEST(ResourceFunctions, Paths)
{
    // The writer holds no paths, so the first path_add gives 0. A point number past the end reads
    // as x 0 and speed 1, while reading from a missing path gives -1. Deleting path 0 does not
    // free its number: the next path_add gives 1, unlike timelines, whose later entries move down.
    ExpectCases(CPackageWriter{}, {{"path_add()", "0"},
                                   {"path_get_name(0)", "__newpath0"},
                                   {"path_add_point(0, 10, 20, 100) + path_add_point(0, 30, 40, 50)", "0"},
                                   {"path_get_number(0)", "2"},
                                   {"path_get_point_y(0, 1)", "40"},
                                   {"path_get_point_speed(0, 1)", "50"},
                                   {"path_get_point_x(0, 99)", "0"},
                                   {"path_get_point_speed(0, 99)", "1"},
                                   {"path_get_point_x(-1, 0)", "-1"},
                                   {"path_get_x(5, 0.5)", "-1"},
                                   {"path_get_length(5)", "-1"},
                                   {"path_delete(0)", "1"},
                                   {"path_exists(0)", "0"},
                                   {"path_delete(0)", "0"},
                                   {"path_add()", "1"},
                                   {"path_duplicate(0)", "0"}});
}

TEST(ResourceFunctions, Timelines)
{
    CPackageWriter w;
    PackageTimeline t;
    t.name = "tl_a";
    // The moments stand at steps 10 and 50, leaving room for the cases to add one between them at
    // 30 and to clear at 25, where there is none.
    t.moments = {{10, Game_Code("x = 1;")}, {50, Game_Code("x = 2;")}};
    w.timelines = {t};
    w.scripts = {{"scr_any", Game_Code("return 0;")}};
    // The editing calls add 0 to the sums, so each sum is the size after the edit: 3 with the
    // moment at 30 added, still 3 after clearing the empty step 25, 2 after clearing 30. Later,
    // deleting timeline 1 moves timeline 2 into its place; it keeps the name __newtimeline2 from
    // its creation, and a second delete of index 1 removes it.
    ExpectCases(w, {{"timeline_size(0)", "2"},
                    {"timeline_moment_add_script(0, 30, 0) + timeline_size(0)", "3"},
                    {"timeline_max_moment(0)", "50"},
                    {"timeline_moment_clear(0, 25) + timeline_size(0)", "3"},
                    {"timeline_moment_clear(0, 30) + timeline_size(0)", "2"},
                    {"timeline_size(99)", "0"},
                    {"timeline_max_moment(99)", "0"},
                    {"timeline_add()", "1"},
                    {"timeline_get_name(1)", "__newtimeline1"},
                    {"timeline_max_moment(1)", "0"},
                    {"timeline_add()", "2"},
                    {"timeline_delete(1)", "1"},
                    {"timeline_exists(2)", "0"},
                    {"timeline_get_name(1)", "__newtimeline2"},
                    {"timeline_delete(1)", "1"},
                    {"timeline_exists(1)", "0"},
                    {"timeline_delete(1)", "0"},
                    {"timeline_get_name(0)", "tl_a"},
                    {"timeline_clear(0) + timeline_size(0)", "0"},
                    {"timeline_exists(-1)", "0"}});
}

TEST(ResourceFunctions, ObjectsRoomsAndAssets)
{
    CPackageWriter w;
    // The parent number 1 means obj_parent, since RunCases puts the probe at 0; obj_child itself
    // becomes 2.
    w.objects = {Obj("obj_parent", {}), Obj("obj_child", {}, 1)};
    w.scripts = {{"scr_a", Game_Code("return 0;")}};
    // An object is not its own ancestor. Making obj_child the parent of obj_parent would close a
    // loop, and so would making obj_parent its own parent; both are refused and the parent stays
    // -100. A depth of 7.9 is cut to 7. The asset types seen here are 0 for an object, 3 for a
    // room, 6 for a script and -1 for an unknown name.
    ExpectCases(w, {{"object_exists(2)", "1"},
                    {"object_exists(3)", "0"},
                    {"object_get_name(1)", "obj_parent"},
                    {"object_get_depth(99)", "-1"},
                    {"object_get_solid(99)", "-1"},
                    {"object_is_ancestor(2, 1)", "1"},
                    {"object_is_ancestor(1, 1)", "0"},
                    {"object_is_ancestor(1, 2)", "0"},
                    {"object_set_parent(1, 2) + object_get_parent(1)", "-100"},
                    {"object_set_parent(1, 1) + object_get_parent(1)", "-100"},
                    {"object_set_visible(1, 0) + object_get_visible(1)", "0"},
                    {"object_set_depth(1, 7.9) + object_get_depth(1)", "7"},
                    {"object_add()", "3"},
                    {"object_get_name(3)", "__newobject3"},
                    {"object_delete(3)", "1"},
                    {"object_exists(3)", "0"},
                    {"object_delete(3)", "0"},
                    {"room_exists(0)", "1"},
                    {"room_exists(5)", "0"},
                    {"room_get_name(0)", "rm_a"},
                    {"room_name(5)", "<undefined>"},
                    {"room_add()", "1"},
                    {"room_instance_add(5, 0, 0, 0)", "-1"},
                    {"room_tile_add(1, 99, 0, 0, 16, 16, 0, 0, 0)", "-1"},
                    {"room_duplicate(9)", "0"},
                    {"asset_get_type(\"scr_a\")", "6"},
                    {"asset_get_type(\"rm_a\")", "3"},
                    {"asset_get_type(\"obj_child\")", "0"},
                    {"asset_get_type(\"nothing\")", "-1"},
                    {"asset_get_index(\"obj_child\")", "2"},
                    {"asset_get_index(5)", "-1"}});
}

// A moment's code may delete its own timeline, or clear it: the running moment finishes and
// the game goes on.
TEST(ResourceFunctions, AMomentMayDeleteItsOwnTimeline)
{
    CPackageWriter w;
    PackageTimeline t;
    t.name = "tl_self";
    // The message comes after the delete in the same moment, so it is printed only if the code
    // keeps running once its timeline is gone. The moment at step 1 would print "never" if the
    // deleted timeline were still played.
    t.moments = {{0, Game_Code("timeline_delete(timeline_index); show_debug_message(\"deleted\");")},
                 {1, Game_Code("show_debug_message(\"never\");")}};
    PackageTimeline c;
    c.name = "tl_clear";
    c.moments = {{0, Game_Code("timeline_clear(timeline_index); show_debug_message(\"cleared\");")}};
    // The deleted timeline is the last one, so no later timeline moves into its index.
    w.timelines = {c, t};
    // The step event counts to three before it ends the game, which gives the moment at step 1
    // time to come due. The number printed last is the answer to whether timeline 1 still exists.
    w.objects = {Obj("obj_runner", {Game_Event(0, 0, "timeline_index = 1; timeline_running = true;"),
                                    Game_Event(3, 0,
                                               "n += 1; if (n >= 3) { show_debug_message(timeline_exists(1));"
                                               " game_end(); }")}),
                 Obj("obj_clearer", {Game_Event(0, 0, "timeline_index = 0; timeline_running = true;")})};
    // The step event reads n before it writes it, so the create event has to set it first.
    w.objects[0].events[0].code.source += " n = 0;";
    PackageRoom r = RoomWith("rm", 0);
    PackageInstance second;
    second.object = 1;
    second.id = 100002;
    r.instances.push_back(second);
    w.rooms = {r};
    GameRunResult result = Game_Play(w, 10);
    ASSERT_TRUE(result.prepared);
    // The whole list is compared, not just the order of some lines, so a stray "never" or a
    // reported error fails the test as well.
    EXPECT_EQ(result.lines, (std::vector<std::string>{"deleted", "cleared", "0"}));
}

// Deleting a timeline moves the later ones down; an instance keeps the number it holds, so
// it runs whatever timeline now has that index, or none past the end.
TEST(ResourceFunctions, DeletingATimelineMovesTheLaterOnesDown)
{
    CPackageWriter w;
    std::vector<PackageTimeline> timelines(3);
    const char* names[] = {"tl_a", "tl_b", "tl_c"};
    // Each timeline prints its own name at step 0, so the output tells which one an instance
    // really ran.
    for (int i = 0; i < 3; ++i)
    {
        timelines[size_t(i)].name = names[i];
        timelines[size_t(i)].moments = {
            {0, Game_Code(std::string("show_debug_message(\"") + names[i] + " ran\");")}};
    }
    w.timelines = timelines;
    // With tl_a deleted, tl_b moves to index 0 and tl_c to index 1. The instance holding 1
    // therefore runs tl_c rather than tl_b, and the one holding 2 points past the end and runs
    // nothing.
    w.objects = {
        Obj("obj_deleter", {Game_Event(0, 0, "n = 0; timeline_delete(0);"),
                            Game_Event(3, 0,
                                       "n += 1; if (n >= 2) { show_debug_message(timeline_get_name(1));"
                                       " show_debug_message(timeline_exists(2)); game_end(); }")}),
        Obj("obj_one", {Game_Event(0, 0, "timeline_index = 1; timeline_running = true;")}),
        Obj("obj_two", {Game_Event(0, 0, "timeline_index = 2; timeline_running = true;")})};
    PackageRoom r = RoomWith("rm", 0);
    // The deleter is already in the room as 100001; objects 1 and 2 follow it as instances 100002
    // and 100003.
    for (int object = 1; object <= 2; ++object)
    {
        PackageInstance in;
        in.object = object;
        in.id = 100001 + object;
        r.instances.push_back(in);
    }
    w.rooms = {r};
    GameRunResult result = Game_Play(w, 10);
    ASSERT_TRUE(result.prepared);
    // Only one "ran" line may appear: tl_b is now at index 0, which no instance holds. The other
    // two lines are the name at index 1 and the 0 for the missing index 2.
    EXPECT_EQ(result.lines, (std::vector<std::string>{"tl_c ran", "tl_c", "0"}));
}
