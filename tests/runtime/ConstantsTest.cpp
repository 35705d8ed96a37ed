/*
 * Checks the table of named constants: the position and value of built-in entries, exact and
 * caseless lookup, which source wins when a name is defined twice, and how user constants get
 * their values. The table is shared by the whole process and CompilerTest_Init fills it only when
 * it is empty. Tests that change it therefore restore it before they end, or later tests would see
 * the changed list.
 */
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/Constants.h"

namespace
{

// A name that isn't found is recorded as a failure, but the test goes on. The number is read
// before VMValue_Free releases the value.
double RealOf(const char* name)
{
    VMValue v{};
    EXPECT_TRUE(ResolveIdentifier(name, &v)) << name;
    double real = v.real;
    VMValue_Free(&v);
    return real;
}

// Anchors across the whole list: every group's first row, and the last rows.
TEST(Constants, BuiltinOrder)
{
    CompilerTest_Init();
    // Values are compared exactly. The expected pi is the single-precision one widened to double,
    // and colours keep blue in the highest byte: c_aqua is 255 * 65536 + 255 * 256 = 16776960.
    struct Row
    {
        int index;
        const char* name;
        double value;
    } rows[] = {
        {0, "self", -1},
        {5, "local", -7},
        {6, "true", 1},
        {8, "pi", 3.1415927410125732},
        {9, "pr_pointlist", 1},
        {15, "c_aqua", 16776960},
        {33, "c_orange", 4235519},
        {34, "bm_normal", 0},
        {51, "bm_src_alpha_sat", 11},
        {52, "se_none", 0},
        {60, "fa_left", 0},
        {66, "mb_any", -1},
        {71, "vk_nokey", 0},
        {126, "vk_ralt", 165},
        {127, "gp_face1", 32769},
        {147, "ev_create", 0},
        {237, "ev_gui", 64},
        {238, "ty_real", 0},
        {240, "dll_cdecl", 0},
        {241, "dll_stdcall", 1},
        {242, "fa_readonly", 1},
        {248, "cr_default", 0},
        {269, "cr_size_all", -22},
        {270, "pt_shape_pixel", 0},
        {284, "ps_distr_linear", 0},
        {299, "ef_explosion", 0},
        {311, "display_landscape", 0},
        {315, "phy_joint_anchor_1_x", 0},
        {322, "phy_joint_angle", 8},
        {341, "audio_falloff_none", 0},
        {353, "ov_friends", 0},
        {359, "lb_sort_none", 0},
        {366, "timezone_local", 0},
        {367, "timezone_utc", 1},
    };
    // Asserted, not just expected, because the loop below indexes into the list.
    ASSERT_GE(Constants_Count(), BUILTIN_CONSTANT_COUNT);
    for (const Row& r : rows)
    {
        ASSERT_LT(r.index, Constants_Count());
        EXPECT_STREQ(Constants_Name(r.index), r.name) << r.index;
        EXPECT_EQ(Constants_Value(r.index)->real, r.value) << r.name;
    }
}

TEST(Constants, LookupsAndValues)
{
    CompilerTest_Init();
    EXPECT_EQ(RealOf("c_red"), 255);
    EXPECT_EQ(RealOf("c_silver"), RealOf("c_ltgray"));
    EXPECT_EQ(RealOf("bm_inv_dest_colour"), 10);
    VMValue v{};
    // Only the "colour" spelling of this name exists, and ResolveIdentifier respects case, whereas
    // FindConstantNoCase does not.
    EXPECT_FALSE(ResolveIdentifier("bm_inv_dest_color", &v));
    EXPECT_FALSE(ResolveIdentifier("C_RED", &v));
    const VMValue* left = FindConstantNoCase("VK_LEFT");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->real, 37);
    EXPECT_EQ(FindConstantNoCase("no_such_constant"), nullptr);
}

// Claims c_blue as object 3 and answers -1, meaning not found, for the rest.
int FindFakeObject(const char* name)
{
    return strcmp(name, "c_blue") == 0 ? 3 : -1;
}

TEST(Constants, ResourceNamesComeBeforeConstants)
{
    CompilerTest_Init();
    Constants_SetResourceFinder(CONSTANT_RESOURCE_OBJECT, FindFakeObject);
    EXPECT_EQ(RealOf("c_blue"), 3);
    // Removing the finder uncovers the constant again: 255 * 65536 = 16711680. It also keeps the
    // fake object out of later tests.
    Constants_SetResourceFinder(CONSTANT_RESOURCE_OBJECT, nullptr);
    EXPECT_EQ(RealOf("c_blue"), 16711680);
}

TEST(Constants, UserConstantsHoldTheValueOfTheirText)
{
    CompilerTest_Init();
    // Blanks and tabs around the name are dropped, so it is found as "uc_answer".
    EXPECT_TRUE(AddUserConstant("  uc_answer\t", "40 + 2"));
    EXPECT_EQ(RealOf("uc_answer"), 42);
    // The text may use other constants: 255 | 16711680 = 16711935.
    EXPECT_TRUE(AddUserConstant("uc_colour", "c_red | c_blue"));
    EXPECT_EQ(RealOf("uc_colour"), 16711935);
    EXPECT_TRUE(AddUserConstant("uc_text", "\"hi\""));
    VMValue v{};
    ASSERT_TRUE(ResolveIdentifier("uc_text", &v));
    EXPECT_STREQ(v.str, "hi");
    VMValue_Free(&v);
    // A text that does not fold (a call) leaves the constant at 0.
    EXPECT_TRUE(AddUserConstant("uc_call", "t_sum(1, 2)"));
    EXPECT_EQ(RealOf("uc_call"), 0);
    EXPECT_TRUE(AddUserConstant("uc_empty", nullptr));
    EXPECT_EQ(RealOf("uc_empty"), 0);
    // Newest first: a user constant named like a built-in one hides it.
    EXPECT_TRUE(AddUserConstant("c_white", "1"));
    EXPECT_EQ(RealOf("c_white"), 1);
    // The compiler sees user constants too and folds the whole expression, 42 * 2, into one value.
    EXPECT_EQ(CompilerTest_Compile("uc_answer * 2", true).tree, "const 84");
    // The user constants (and the hidden c_white) must not outlive this test.
    Code_Constant_Free();
}

TEST(Constants, InvalidUserConstantNamesAreRejected)
{
    CompilerTest_Init();
    // A leading digit, an operator character, an empty name and one of blanks only.
    for (const char* name : {"1abc", "a-b", "", "   "})
        EXPECT_FALSE(AddUserConstant(name, "1")) << name;
    EXPECT_TRUE(IsValidConstantName("_a1"));
    EXPECT_FALSE(IsValidConstantName("a b"));
}

} // namespace

namespace
{

TEST(Constants, SteamLeavesOutTheCallingConventions)
{
    CompilerTest_Init();
    // The list must be emptied first so that it is built anew without the two dll_ entries.
    Code_Constant_Free();
    Code_Constant_Init(true);
    EXPECT_EQ(Constants_Count(), BUILTIN_CONSTANT_COUNT - 2);
    VMValue v{};
    EXPECT_FALSE(ResolveIdentifier("dll_cdecl", &v));
    EXPECT_FALSE(ResolveIdentifier("dll_stdcall", &v));
    // Rebuilds the full list by hand, since CompilerTest_Init would keep the shorter one: it isn't
    // empty.
    Code_Constant_Free();
    Code_Constant_Init();
    EXPECT_EQ(Constants_Count(), BUILTIN_CONSTANT_COUNT);
}

} // namespace
