/*
 * Fills the built-in variable table from two small registration runs and checks lookup, access,
 * shutdown and overflow. The rows share one getter and one setter, which keep a value and the last
 * array index in file statics, so a test can see what reached the engine side. The fixture sets
 * the two runs before Init, which gives the rows x, id, score, x at 0 to 3. Small ids pick a row;
 * large ones go to the user hooks, which are cleared after each test.
 */
#include "runtime/BuiltinVariable.h"

#include "base/Console.h"
#include "runtime/VariableList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
double s_engineValue = 0;
int s_lastArrayIndex = 0;

bool GetValue(CInstance*, int arrayIndex, VMValue* out)
{
    s_lastArrayIndex = arrayIndex;
    VMValue_SetReal(out, s_engineValue);
    return true;
}

bool SetValue(CInstance*, int arrayIndex, VMValue* value)
{
    s_lastArrayIndex = arrayIndex;
    // The kind is tested before the store, so a refused string leaves the engine value as it was,
    // though the index has already been noted.
    if (VMValue_Kind(value) != VALUE_REAL) return false;
    s_engineValue = value->real;
    return true;
}

// The two registration runs of a small world.
void InstanceRun()
{
    BuiltinVariable_Register("x", GetValue, SetValue);
    BuiltinVariable_Register("id", GetValue, nullptr);
}

void GlobalRun()
{
    BuiltinVariable_Register("score", GetValue, SetValue);
    // A second x, this time without a setter: it takes row 3 and shares its name with the writable
    // row 0.
    BuiltinVariable_Register("x", GetValue, nullptr);
}

class BuiltinVariableTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        BuiltinVariable_SetLists(InstanceRun, GlobalRun);
        BuiltinVariable_Init();
        s_engineValue = 0;
    }
    void TearDown() override
    {
        BuiltinVariable_SetLists(nullptr, nullptr);
        BuiltinVariable_UserGet = nullptr;
        BuiltinVariable_UserSet = nullptr;
        BuiltinVariable_Free();
    }
};
} // namespace

TEST_F(BuiltinVariableTest, RowsInRegistrationOrderAndFirstNameWins)
{
    EXPECT_EQ(BuiltinVariableTable.count, 4);
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("id"), 1);
    EXPECT_EQ(BuiltinVariable_Find("score"), 2);
    EXPECT_EQ(BuiltinVariable_Find("X"), -1);
    EXPECT_STREQ(BuiltinVariable_Name(2), "score");
    // With four rows, 4 is the first index past the end; it and -1 both give the placeholder text
    // instead of a null pointer.
    EXPECT_STREQ(BuiltinVariable_Name(4), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_Name(-1), "<unknown built-in variable>");

    BuiltinVariable_Init(); // a second run starts over
    EXPECT_EQ(BuiltinVariableTable.count, 4);

    // Shutdown empties the table together with the globals.
    Variable_Global_Init();
    Variable_Free();
    EXPECT_EQ(BuiltinVariableTable.count, 0);
    EXPECT_EQ(BuiltinVariable_Find("x"), -1);
    EXPECT_EQ(GlobalVariables, nullptr);
    EXPECT_EQ(Variable_GlobalVarFlagCount(), 0);
}

TEST_F(BuiltinVariableTest, GetAndSetGoThroughTheRowWithTheArrayIndex)
{
    VMValue value{};
    VMValue_SetReal(&value, 12);
    // The row stride is 32000, so row 3, column 1 folds into 3 * 32000 + 1 = 96001, and the
    // accessor receives that flat number.
    EXPECT_TRUE(BuiltinVariable_Set(nullptr, 0, 3 * ARRAY_ROW_STRIDE + 1, &value));
    EXPECT_EQ(s_lastArrayIndex, 96001);
    VMValue out{};
    EXPECT_TRUE(BuiltinVariable_Get(nullptr, 0, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 12.0);
    EXPECT_EQ(s_lastArrayIndex, ARRAY_INDEX_NONE);

    VMValue text{};
    VMValue_SetString(&text, "no");
    EXPECT_FALSE(BuiltinVariable_Set(nullptr, 2, ARRAY_INDEX_NONE, &text)) << "the setter refuses";
    VMValue_Free(&text);
}

TEST_F(BuiltinVariableTest, ReadOnlyRowsRefuseAndLeaveTheEngineAlone)
{
    s_engineValue = 5;
    VMValue value{};
    VMValue_SetReal(&value, 99);
    EXPECT_FALSE(BuiltinVariable_Set(nullptr, 1, ARRAY_INDEX_NONE, &value));
    EXPECT_FALSE(BuiltinVariable_Set(nullptr, 3, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(s_engineValue, 5.0);
    EXPECT_FALSE(BuiltinVariable_Set(nullptr, 400, ARRAY_INDEX_NONE, &value)) << "never registered";
    VMValue out{};
    EXPECT_FALSE(BuiltinVariable_Get(nullptr, 400, ARRAY_INDEX_NONE, &out));
}

TEST_F(BuiltinVariableTest, UserVariableIdsGoToTheInstanceList)
{
    VMValue value{};
    VMValue_SetReal(&value, 1);
    VMValue out{};
    // Without a hook a write still answers true while a read answers false, so the result of Set
    // does not prove that anything was kept.
    EXPECT_TRUE(BuiltinVariable_Set(nullptr, 100000, ARRAY_INDEX_NONE, &value)) << "no list: stored nowhere";
    EXPECT_FALSE(BuiltinVariable_Get(nullptr, 100000, ARRAY_INDEX_NONE, &out));

    // Static because the hooks are lambdas without captures, which cannot reach an ordinary local.
    static int s_setId = 0;
    BuiltinVariable_UserSet = [](CInstance*, int id, int, VMValue*) { s_setId = id; };
    BuiltinVariable_UserGet = [](CInstance*, int id, int, VMValue* result)
    {
        VMValue_SetReal(result, id);
        return true;
    };
    EXPECT_TRUE(BuiltinVariable_Set(nullptr, 100001, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(s_setId, 100001);
    // 10000 already counts as a user id, whereas 400 is refused as an unregistered row, so the
    // boundary lies between them.
    EXPECT_TRUE(BuiltinVariable_Get(nullptr, 10000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 10000.0);
}

TEST_F(BuiltinVariableTest, RowsBeyondTheCapacityAreDroppedWithAnInternalError)
{
    static int s_boxes = 0;
    static std::string s_text;
    MessageBoxHandler previous = MessageBox_SetHandler(
        [](const char* text, const char*)
        {
            ++s_boxes;
            s_text = text;
            return 1;
        });
    // Starts after the four fixture rows and fills the table exactly to capacity, which must not
    // raise a box yet.
    for (int i = BuiltinVariableTable.count; i < BUILTIN_VARIABLE_CAPACITY; ++i)
        BuiltinVariable_Register(("v" + std::to_string(i)).c_str(), GetValue, nullptr);
    EXPECT_EQ(s_boxes, 0);
    BuiltinVariable_Register("one_too_many", GetValue, nullptr);
    MessageBox_SetHandler(previous);
    EXPECT_EQ(s_boxes, 1);
    EXPECT_EQ(s_text, "INTERNAL ERROR: Adding too many variables");
    EXPECT_EQ(BuiltinVariableTable.count, BUILTIN_VARIABLE_CAPACITY);
    EXPECT_EQ(BuiltinVariable_Find("one_too_many"), -1);
}
