// Variable lists, globals and globalvar flags, access by target, the debug printer and
// user variable names.
#include "data/buffer/ValueSerialise.h"
#include "support/FakeWorld.h"
#include "support/FatalErrorCapture.h"
#include "support/VMTestCode.h"

#include "base/Console.h"
#include "data/buffer/Buffer.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/CodeVariable.h"
#include "runtime/VariableList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
// Exercises variable lists from the single list up to the functions that reach lists through an
// object or instance number. Values are built on the stack, handed to a list by pointer and then
// checked by reading back, by the debug printer's text or by the saved bytes. The fake world
// supplies instances and the switch for missing-variable errors. The name table and the global
// list outlive a single test, so names carry a prefix of their own and the global test starts from
// a fresh initialisation.
VMValue Real(double d)
{
    VMValue v{};
    VMValue_SetReal(&v, d);
    return v;
}

std::string Dumped(CVariableList& list)
{
    TErrStreamConsole console;
    list.Dump(&console);
    return console.GetText() ? console.GetText() : "";
}
} // namespace

TEST(VariableList, BucketsIterateNewestFirst)
{
    CVariableList list;
    VMValue one = Real(1), two = Real(2), three = Real(3);
    list.Set(100000, ARRAY_INDEX_NONE, &one);
    list.Set(100064, ARRAY_INDEX_NONE, &two); // same bucket as 100000
    list.Set(100001, ARRAY_INDEX_NONE, &three);
    std::vector<int> order;
    for (VariableNode* node = list.First(); node; node = list.Next(node))
        order.push_back(node->id);
    // The order holds per bucket, not across the list: 100064 comes before the older 100000 in
    // their shared bucket, while 100001, set last, still follows both because its bucket is
    // visited later.
    EXPECT_EQ(order, (std::vector<int>{100064, 100000, 100001}));
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
}

TEST(VariableList, MissingVariablesAndElementWrites)
{
    CFakeWorld world;
    CVariableList list;
    VMValue out = Real(5);
    // With variable errors off, reading a missing variable succeeds and overwrites the preset 5
    // with 0.
    EXPECT_TRUE(list.Get(100010, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(TestCode_Describe(out), "0");
    world.variableErrors = true;
    EXPECT_FALSE(list.Get(100010, ARRAY_INDEX_NONE, &out));
    // The failed read also writes its out value, so a caller has to test the returned flag and
    // cannot expect the old value to survive.
    EXPECT_EQ(out.real, 12345678.9);
    world.variableErrors = false;

    VMValue seven = Real(7);
    // An element index packs row and column into one number. Row 1, column 2 on a missing variable
    // creates the array with an empty row 0 and a row 1 of length 3.
    EXPECT_TRUE(list.Set(100011, 1 * ARRAY_ROW_STRIDE + 2, &seven));
    VMValue* array = list.Find(100011);
    ASSERT_EQ(VMValue_Kind(array), VALUE_ARRAY);
    EXPECT_EQ(array->arr->rowCount, 2);
    EXPECT_EQ(array->arr->rows[0].length, 0);
    EXPECT_EQ(array->arr->rows[1].length, 3);

    // Copies are deep: the copy's array is its own.
    CVariableList copy;
    copy.CopyFrom(&list);
    EXPECT_NE(copy.Find(100011)->arr, array->arr);
    // The owner has to name the slot in the copy; a pointer carried over from the source would tie
    // the new array to the other list's variable.
    EXPECT_EQ(copy.Find(100011)->arr->owner, copy.Find(100011));
}

TEST(VariableList, DumpPrintsEveryKind)
{
    int id = Code_Variable_Add("dump_me");
    CVariableList list;
    VMValue v{};
    VMValue one = Real(1), half = Real(0.5);
    VMValue_SetElement(&v, &one, 0);
    VMValue_SetElement(&v, &half, 1);
    // The index ARRAY_ROW_STRIDE is row 1, column 0, which gives the dump a second row.
    VMValue_SetElement(&v, &one, ARRAY_ROW_STRIDE);
    list.Set(id, ARRAY_INDEX_NONE, &v);
    // The value is freed before the dump below, so the list must have its own hold on the array by
    // now.
    VMValue_Free(&v);
    std::string name = "dump_me(" + std::to_string(id) + ") = ";
    // Whole reals print without decimals and others with six, so 1 and 0.5 look different inside
    // the same row.
    EXPECT_EQ(Dumped(list), name + "{ { 1 ,0.500000},  { 1},   }\n");
    VMValue text{};
    VMValue_SetString(&text, "hi");
    list.Set(id, ARRAY_INDEX_NONE, &text);
    VMValue_Free(&text);
    EXPECT_EQ(Dumped(list), name + "\"hi\"\n");
    VMValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    list.Set(id, ARRAY_INDEX_NONE, &undefined);
    EXPECT_EQ(Dumped(list), name + "undefined\n");

    // An array that holds itself is shown once, not walked without end.
    VMValue self{};
    VMValue_SetElement(&self, &one, 0);
    VMValue_SetElement(&self, &self, 1);
    list.Set(id, ARRAY_INDEX_NONE, &self);
    EXPECT_EQ(Dumped(list), name + "{ { 1 ,{ ... }},   }\n");
    // The self-reference is overwritten with a number before the list and then the test let go of
    // the array, so that neither release has to deal with a cycle.
    VMValue_SetElement(&self, &one, 1);
    list.Set(id, ARRAY_INDEX_NONE, &undefined);
    VMValue_Free(&self);
}

TEST(VariableList, GlobalVarFlagsGrowByThousands)
{
    Variable_Global_Init();
    EXPECT_EQ(Variable_GlobalVarFlagCount(), 10000);
    // Index 10500 lies past the 10000 flags that exist, and asking about it must answer false
    // without growing the table.
    EXPECT_FALSE(Variable_IsGlobalVar(100000 + 10500));
    EXPECT_NE(Variable_DeclareGlobal(100000 + 10500), nullptr);
    // Growth goes to the next full thousand above the index, so 10500 gives 11000.
    EXPECT_EQ(Variable_GlobalVarFlagCount(), 11000);
    EXPECT_TRUE(Variable_IsGlobalVar(100000 + 10500));
    Variable_DeclareGlobal(100000 + 12000);
    // Index 12000 needs 12001 flags, so a table of 12000 would be one short and the count becomes
    // 13000.
    EXPECT_EQ(Variable_GlobalVarFlagCount(), 13000);
    // An id below 100000 would give a negative flag index and is refused with null.
    EXPECT_EQ(Variable_DeclareGlobal(99999), nullptr);
    EXPECT_TRUE(GlobalVariables->Contains(100000 + 12000));
    Variable_Global_Init();
    EXPECT_FALSE(Variable_IsGlobalVar(100000 + 10500));
}

TEST(VariableList, TargetsReadTheFirstAndWriteAll)
{
    CFakeWorld world;
    // Object 6 becomes a child of object 5, so a write aimed at 5 must reach the instance of 6 as
    // well.
    world.SetParent(6, 5);
    CInstance* first = world.Add(100001, 5);
    world.Add(100002, 5);
    world.Add(100003, 5);
    CInstance* child = world.Add(100004, 6);
    CInstance* changed = world.Add(100005, 5);
    world.objectChanged.push_back(changed);
    int id = Code_Variable_Add("target_v");
    VMValue four = Real(4);
    EXPECT_TRUE(Variable_SetByTarget(5, id, ARRAY_INDEX_NONE, &four));
    for (int instance = 100001; instance <= 100005; ++instance)
        EXPECT_TRUE(CFakeWorld::Fake(world.FindInstance(instance))->variables.Contains(id)) << instance;
    VMValue one = Real(1);
    // The other instances keep 4, so reading 1 back through object 5 shows that the first instance
    // answered.
    CFakeWorld::Fake(first)->variables.Set(id, ARRAY_INDEX_NONE, &one);
    VMValue out{};
    EXPECT_TRUE(Variable_GetByTarget(5, id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 1);
    EXPECT_TRUE(Variable_GetByTarget(100004, id, ARRAY_INDEX_NONE, &out));
    // The variable is still in the instance's list; the mark alone makes the read by instance id
    // fail.
    CFakeWorld::Fake(child)->marked = true;
    EXPECT_FALSE(Variable_GetByTarget(100004, id, ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(Variable_GetByTarget(-1, id, ARRAY_INDEX_NONE, &out));
    CFatalErrorCapture fatal;
    // A write that finds no instance raises a fatal error, unlike the reads above, which only
    // return false.
    EXPECT_FALSE(Variable_SetByTarget(100099, id, ARRAY_INDEX_NONE, &four));
    EXPECT_THAT(fatal.Output(), testing::HasSubstr("Unable to find any instance for object index '100099'"));
}

TEST(UserVariableNames, IdsInOrderOfFirstUse)
{
    int first = Code_Variable_Add("uvn_first");
    int second = Code_Variable_Add("uvn_second");
    // Consecutive ids hold only if neither name was added earlier in the process.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Code_Variable_Add("uvn_first"), first);
    EXPECT_NE(Code_Variable_Add("UVN_FIRST"), first);
    EXPECT_EQ(Code_Variable_Find("uvn_never"), -1);
    EXPECT_STREQ(Code_Variable_GetName(second), "uvn_second");
    // Ids run from the first user id without gaps, so adding the count gives the first id that is
    // not in use.
    EXPECT_STREQ(Code_Variable_GetName(FIRST_USER_VARIABLE_ID + Code_Variable_Count()), "<unknown variable>");
    if (BuiltinVariable_Find("uvn_builtin") < 0) BuiltinVariable_Register("uvn_builtin", nullptr, nullptr);
    // Taken after the additions above, so an unchanged count shows that resolving a built-in name
    // adds no user variable.
    int count = Code_Variable_Count();
    EXPECT_EQ(Code_Variable_Resolve("uvn_builtin"), BuiltinVariable_Find("uvn_builtin"));
    EXPECT_EQ(Code_Variable_Count(), count);
}

TEST(VariableList, SavedFormRoundTripsAndSkipsUnknownNames)
{
    int a = Code_Variable_Add("saved_a");
    int b = Code_Variable_Add("saved_b");
    CVariableList list;
    VMValue one = Real(1.5);
    VMValue text{};
    VMValue_SetString(&text, "kept");
    list.Set(a, ARRAY_INDEX_NONE, &one);
    list.Set(b, 2, &text);
    VMValue_Free(&text);
    Buffer_Standard buffer(256, eBuffer_Grow, 1);
    VariableList_Serialise(&list, &buffer);
    // Writing leaves the position at the end, and reading starts from the position.
    buffer.m_Position = 0;
    CVariableList back;
    ASSERT_TRUE(VariableList_Deserialise(&back, &buffer));
    EXPECT_EQ(Dumped(back), Dumped(list));

    // The exact bytes: s32 count, then the name and the value's stored form.
    CVariableList single;
    single.Set(a, ARRAY_INDEX_NONE, &one);
    Buffer_Standard bytes(64, eBuffer_Grow, 1);
    VariableList_Serialise(&single, &bytes);
    // After the count and the zero-ended name come four zero bytes and then 1.5 as a little-endian
    // double, whose last two bytes are F8 3F.
    const std::vector<int> expected = {1, 0, 0, 0, 's', 'a', 'v', 'e', 'd', '_', 'a',  0,
                                       0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   0xF8, 0x3F};
    std::vector<int> written;
    for (int i = 0; i < bytes.m_Position; ++i)
        written.push_back(bytes.PeekByte(i));
    EXPECT_EQ(written, expected);

    // A saved name the game does not know is warned about and skipped; a cut-short
    // form is refused.
    Buffer_Standard foreign(256, eBuffer_Grow, 1);
    double count = 1;
    foreign.Write(eBuffer_S32, &count);
    foreign.WriteString("not_in_this_game");
    VMValue_Serialise(&one, &foreign);
    foreign.m_Position = 0;
    CConsoleCapture log(DebugConsole);
    EXPECT_TRUE(VariableList_Deserialise(&back, &foreign));
    // The list still held two variables from the first load, so a count of 0 also shows that
    // loading empties it first.
    EXPECT_EQ(back.Count(), 0);
    EXPECT_THAT(log.Text(),
                testing::HasSubstr("WARNING: Load game failed to find variable \"not_in_this_game\"\n"));
    Buffer_Standard cut(8, eBuffer_Fixed, 1);
    // The count promises five variables, but only four bytes remain after it in the fixed buffer.
    count = 5;
    cut.Write(eBuffer_S32, &count);
    cut.m_Position = 0;
    EXPECT_FALSE(VariableList_Deserialise(&back, &cut));
}
