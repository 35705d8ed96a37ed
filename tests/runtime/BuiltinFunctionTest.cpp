/*
 * Checks the table of built-in functions and the readers that turn a built-in's arguments into C++
 * values. Registering adds a row with a routine and an argument count; a lookup turns a name into
 * an index, and the index leads to the count. Scripts and extensions share that index space and
 * are looked up through hooks. The readers differ in how they meet a wrong kind: the Arg_Get ones
 * end the process with a message, the Arg_Read ones quietly give 0, null or a fallback. Table,
 * hooks and CurrentBuiltin are global, so the fixture restores or clears them after each test.
 */
#include "runtime/BuiltinFunction.h"

#include "support/FatalErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Both routines do nothing; the tests only compare their addresses to see which one a row holds.
void RoutineA(VMValue*, CInstance*, CInstance*, int, VMValue*) {}
void RoutineB(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// Each test starts from an empty table and leaves the process table as it found it.
class BuiltinFunctionTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_Saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
    }
    void TearDown() override
    {
        // The test's own rows must be freed while BuiltinTable still refers to them, before the
        // saved table returns. CurrentBuiltin may point at one of those rows, so it is cleared
        // too.
        BuiltinFunction_FreeAll();
        BuiltinTable = m_Saved;
        Code_ScriptFind = nullptr;
        Code_ExtensionFind = nullptr;
        Code_ExtensionArgCount = nullptr;
        CurrentBuiltin = nullptr;
    }

  private:
    BuiltinFunctionTable m_Saved{};
};

VMValue Real(double real)
{
    VMValue value{};
    VMValue_SetReal(&value, real);
    return value;
}

// Sets kind and payload directly, for kinds that Real cannot make. The payload fills all 64 bits,
// whatever the kind.
VMValue Typed(uint32_t kind, int64_t payload)
{
    VMValue value{};
    value.kind = kind;
    value.v64 = payload;
    return value;
}
} // namespace

TEST_F(BuiltinFunctionTest, TableGrowsBy500AndIndexIsRegistrationOrder)
{
    // The 500 rows exactly fill the first block, and one more takes the capacity to 1000.
    // Registering returns the new count, 501, while the row's index is 500. The names are
    // temporary strings, yet they are found later, so the table keeps its own copies.
    for (int i = 0; i < 500; ++i)
        BuiltinFunction_Register(("f" + std::to_string(i)).c_str(), RoutineA, 1);
    EXPECT_EQ(BuiltinTable.capacity, 500);
    EXPECT_EQ(BuiltinFunction_Register("f500", RoutineA, 2), 501);
    EXPECT_EQ(BuiltinTable.capacity, 1000);

    int index;
    ASSERT_TRUE(Code_FindFunction("f499", &index));
    EXPECT_EQ(index, 499);
    ASSERT_TRUE(Code_FindFunction("f500", &index));
    EXPECT_EQ(index, 500);
    EXPECT_EQ(BuiltinFunction_ArgCount(500), 2);
}

TEST_F(BuiltinFunctionTest, RepeatedNamesResolveToTheFirstAndReplaceTouchesOnlyIt)
{
    BuiltinFunction_Register("twice", RoutineA, 1);
    BuiltinFunction_Register("twice", RoutineA, 3);
    // Replace finds its row by name as a lookup does, so the second "twice" keeps RoutineA.
    BuiltinFunction_Replace("twice", RoutineB);
    BuiltinFunction_Replace("missing", RoutineB);
    int index;
    ASSERT_TRUE(Code_FindFunction("twice", &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(BuiltinTable.items[0].routine, &RoutineB);
    EXPECT_EQ(BuiltinTable.items[1].routine, &RoutineA);
    EXPECT_FALSE(Code_FindFunction("Twice", &index)) << "names are case-sensitive";
}

TEST_F(BuiltinFunctionTest, LongNamesAreCutTo63Characters)
{
    std::string name(80, 'x');
    BuiltinFunction_Register(name.c_str(), RoutineA, 0);
    EXPECT_EQ(std::strlen(BuiltinTable.items[0].name), 63u);
}

TEST_F(BuiltinFunctionTest, ScriptsHideExtensionsWhichHideBuiltins)
{
    BuiltinFunction_Register("shared", RoutineA, 1);
    BuiltinFunction_Register("only_builtin", RoutineA, 1);
    // Each hook returns an id, or -1 for a name it does not know. The lookup adds a base that
    // tells the kinds apart: script 7 becomes 100007 and extension 3 becomes 500003, while a
    // built-in keeps its plain row number.
    Code_ScriptFind = [](const char* name) { return std::strcmp(name, "shared") == 0 ? 7 : -1; };
    Code_ExtensionFind = [](const char* name)
    { return std::strcmp(name, "shared") == 0 || std::strcmp(name, "ext") == 0 ? 3 : -1; };

    struct Case
    {
        const char* name;
        bool found;
        int index;
    } cases[] = {
        {"shared", true, 100007}, {"ext", true, 500003}, {"only_builtin", true, 1},
        {"nothing", false, -1},   {"", false, -1},       {nullptr, false, -1},
    };
    for (const Case& c : cases)
    {
        // A start value that no case expects shows that a failed lookup writes -1 to the index,
        // even for a null name.
        int index = 12345;
        EXPECT_EQ(Code_FindFunction(c.name, &index), c.found) << (c.name ? c.name : "null");
        EXPECT_EQ(index, c.index) << (c.name ? c.name : "null");
    }
}

TEST_F(BuiltinFunctionTest, ArgCountOfEveryIndexRange)
{
    BuiltinFunction_Register("any", RoutineA, BUILTIN_ARGC_ANY);
    BuiltinFunction_Register("two", RoutineA, 2);
    EXPECT_EQ(BuiltinFunction_ArgCount(0), -1);
    EXPECT_EQ(BuiltinFunction_ArgCount(1), 2);
    EXPECT_EQ(BuiltinFunction_ArgCount(2), -100) << "one past the last";
    EXPECT_EQ(BuiltinFunction_ArgCount(-1), -100);
    // Every index checked in the script range, 100000 to 499999, gives -1, the same answer as a
    // built-in that takes any number of arguments. -100 means that no such function is known.
    EXPECT_EQ(BuiltinFunction_ArgCount(100000), -1);
    EXPECT_EQ(BuiltinFunction_ArgCount(499999), -1);
    EXPECT_EQ(BuiltinFunction_ArgCount(500000), -100) << "no extension loaded";
    Code_ExtensionArgCount = [](int id) { return id == 4 ? 3 : -100; };
    // The hook gets the index less 500000, so 500004 asks about extension function 4. For 500005
    // the -100 is the hook's own answer.
    EXPECT_EQ(BuiltinFunction_ArgCount(500004), 3);
    EXPECT_EQ(BuiltinFunction_ArgCount(500005), -100);
}

TEST_F(BuiltinFunctionTest, NumberReadersConvert)
{
    VMValue args[] = {
        Real(-2.7),
        Typed(VALUE_INT64, (1LL << 32) + 5),
        Typed(VALUE_INT32, static_cast<uint32_t>(-6)),
        Real(3),
        Real(std::nan("")),
        Typed(VALUE_PTR, 0x1122334455667788LL),
        Real(1e30),
        Real(-1e30),
    };
    // Only the low half now holds -6 and the high half is zero. A reader that took all 64 bits
    // would see 4294967290, so this shows that the kind decides how much is read.
    args[2].v64 = 0;
    args[2].v32 = -6;
    args[3].kind |= VALUE_FLAG_MAP;

    EXPECT_EQ(Arg_GetInt32(args, 0), -2);
    // Keeps the low 32 bits: (1 << 32) + 5 gives 5. A real is cut toward zero instead, so -2.7
    // gives -2.
    EXPECT_EQ(Arg_GetInt32(args, 1), 5);
    EXPECT_EQ(Arg_GetInt32(args, 2), -6);
    EXPECT_EQ(Arg_GetInt32(args, 3), 3) << "flags are ignored";
    EXPECT_EQ(Arg_GetInt32(args, 4), INT32_MIN) << "NaN is defined";
    EXPECT_EQ(Arg_GetInt64(args, 0), -2);
    EXPECT_EQ(Arg_GetInt64(args, 1), (1LL << 32) + 5);
    EXPECT_EQ(Arg_GetInt64(args, 2), -6) << "int32 sign-extends";
    EXPECT_EQ(Arg_GetInt64(args, 4), 0) << "NaN reads as 0";
    EXPECT_EQ(Arg_GetInt64(args, 6), INT64_MAX) << "64-bit conversions saturate";
    EXPECT_EQ(Arg_GetInt64(args, 7), INT64_MIN);
    EXPECT_EQ(Arg_GetReal(args, 0), -2.7);
    EXPECT_EQ(Arg_GetReal(args, 1), 4294967301.0);
    EXPECT_EQ(Arg_GetReal(args, 2), -6.0);
    EXPECT_EQ(Arg_GetFloat(args, 0), -2.7f);
    EXPECT_EQ(Arg_GetPtrOrInt(args, 0), -2);
    EXPECT_EQ(Arg_GetPtrOrInt(args, 1), 5);
    EXPECT_EQ(Arg_GetPtrOrInt(args, 5), 0x55667788);
    EXPECT_EQ(Arg_GetPointer(args, 5), reinterpret_cast<void*>(0x1122334455667788LL));
}

TEST_F(BuiltinFunctionTest, RoundedAndUncheckedReadersConvert)
{
    VMValue text{};
    VMValue_SetString(&text, "7");
    VMValue args[] = {Real(2.5),
                      Real(-3.5),
                      Real(1e30),
                      Real(-1e30),
                      Real(std::nan("")),
                      Typed(VALUE_INT64, 9),
                      text,
                      Typed(VALUE_UNDEFINED, 0),
                      Real(0.5),
                      Real(0.49)};
    // Ties go to even; out of range the plain form gives the minimum, the clamped one holds the end.
    EXPECT_EQ(Arg_GetRoundInt32(args, 0), 2);
    EXPECT_EQ(Arg_GetRoundInt32(args, 1), -4);
    EXPECT_EQ(Arg_GetRoundInt32(args, 2), INT32_MIN);
    EXPECT_EQ(Arg_GetClampedInt32(args, 2), INT32_MAX);
    EXPECT_EQ(Arg_GetClampedInt32(args, 3), INT32_MIN);
    EXPECT_EQ(Arg_GetClampedInt32(args, 1), -4);
    // Clamping does not turn NaN into 0; it gives the minimum, as the plain conversion does.
    EXPECT_EQ(Arg_GetClampedInt32(args, 4), INT32_MIN);
    // The unchecked readers take any number and read every other kind as 0, silently.
    CFatalErrorCapture fatal;
    EXPECT_EQ(Arg_ReadRoundInt32(args, 0), 2);
    // Without Round in its name the reader cuts toward zero, so -3.5 gives -3 here and -4 from the
    // rounding readers.
    EXPECT_EQ(Arg_ReadInt32(args, 1), -3);
    EXPECT_EQ(Arg_ReadReal(args, 5), 9.0);
    EXPECT_EQ(Arg_ReadReal(args, 6), 0.0) << "a text is no number";
    EXPECT_EQ(Arg_ReadInt32(args, 7), 0);
    EXPECT_EQ(Arg_ReadInt64(args, 2), INT64_MAX);
    EXPECT_EQ(Arg_ReadRoundInt64(args, 1), -4);
    EXPECT_TRUE(Arg_ReadFlag(args, 8));
    EXPECT_FALSE(Arg_ReadFlag(args, 9));
    EXPECT_STREQ(Arg_ReadText(args, 6), "7");
    EXPECT_EQ(Arg_ReadText(args, 5), nullptr);
    // An id read with a fallback: only a number gives a number, so no other kind names id 0.
    EXPECT_EQ(Arg_ReadRoundInt32Or(args, 0, -1), 2);
    EXPECT_EQ(Arg_ReadInt32Or(args, 1, -1), -3);
    EXPECT_EQ(Arg_ReadRoundInt32Or(args, 5, -1), 9);
    EXPECT_EQ(Arg_ReadRoundInt32Or(args, 6, -1), -1);
    EXPECT_EQ(Arg_ReadInt32Or(args, 7, -1), -1);
    // 1e30 is out of range but still a number, so the result is the conversion's minimum and not
    // the fallback.
    EXPECT_EQ(Arg_ReadInt32Or(args, 2, -1), INT32_MIN);
    EXPECT_FALSE(fatal.ExitCode().has_value());
    EXPECT_EQ(fatal.Output(), "");
    VMValue_Free(&text);
}

TEST_F(BuiltinFunctionTest, ColourFlagAndInRangeReadersConvert)
{
    VMValue text{};
    VMValue_SetString(&text, "1");
    VMValue args[] = {Real(-1),
                      Real(0.4999999999),
                      Real(0.5),
                      Real(0.5000001),
                      Real(2147483647.4),
                      Real(2147483647.6),
                      Real(-2147483648.5),
                      Typed(VALUE_INT64, 1LL << 31),
                      Typed(VALUE_INT64, -(1LL << 31)),
                      Real(std::nan("")),
                      text,
                      Typed(VALUE_UNDEFINED, 0),
                      Real(2.5)};
    // A negative colour keeps its bits.
    EXPECT_EQ(Arg_GetColour(args, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Arg_ReadColour(args, 12), 2u);
    // The drawing flags narrow first: a real just below 0.5 becomes 0.5f and is set.
    EXPECT_TRUE(Arg_GetFloatFlag(args, 1));
    // The same argument read as a double stays below 0.5, so this flag is not set. The two Above
    // forms need more than 0.5, so exactly 0.5 leaves them unset.
    EXPECT_FALSE(Arg_ReadFlag(args, 1));
    EXPECT_FALSE(Arg_GetFloatFlagAbove(args, 2));
    EXPECT_TRUE(Arg_GetFloatFlagAbove(args, 3));
    EXPECT_FALSE(Arg_ReadFlagAbove(args, 2));
    EXPECT_TRUE(Arg_ReadFlagAbove(args, 3));

    CFatalErrorCapture fatal;
    EXPECT_FALSE(Arg_ReadFlagAbove(args, 10)) << "a text is no number";
    EXPECT_EQ(Arg_ReadColour(args, 11), 0u);
    struct Case
    {
        int arg;
        bool ok;
        int32_t value;
    } cases[] = {{4, true, INT32_MAX}, {5, false, 0}, {6, true, INT32_MIN}, {7, false, 0},
                 {8, true, INT32_MIN}, {9, false, 0}, {10, false, 0},       {11, false, 0},
                 {12, true, 2},        {0, true, -1}};
    // Rounding comes before the range check: 2147483647.4 rounds down to the maximum and passes,
    // while 2147483647.6 rounds up past it and fails. -2147483648.5 is a tie that goes to the even
    // -2147483648 and passes. On failure the output keeps its 77, so a caller can put a default
    // there first.
    for (const Case& c : cases)
    {
        int32_t out = 77;
        EXPECT_EQ(Arg_TryRoundInt32(args, c.arg, &out), c.ok) << "argument " << c.arg;
        EXPECT_EQ(out, c.ok ? c.value : 77) << "argument " << c.arg;
    }
    EXPECT_FALSE(fatal.ExitCode().has_value());
    EXPECT_EQ(fatal.Output(), "");
    VMValue_Free(&text);
}

TEST_F(BuiltinFunctionTest, StringReaderReturnsTheValuesOwnText)
{
    VMValue text{};
    VMValue_SetString(&text, "abc");
    // The pointers are equal, so the text is not copied and is good only as long as the value
    // holds it.
    EXPECT_EQ(Arg_GetString(&text, 0), text.str);
    VMValue nullText{};
    nullText.kind = VALUE_STRING;
    EXPECT_EQ(Arg_GetString(&nullText, 0), nullptr);
    VMValue_Free(&text);
}

TEST_F(BuiltinFunctionTest, WrongKindsAreFatalNamingTheBuiltinAndArgument)
{
    BuiltinFunction_Register("draw_thing", RoutineA, 3);
    CurrentBuiltin = &BuiltinTable.items[0];
    VMValue text{};
    VMValue_SetString(&text, "abc");
    VMValue args[] = {Real(1), Typed(VALUE_UNDEFINED, 0), text, Typed(VALUE_ARRAY, 0), Real(2)};

    // Argument numbers in the messages start at 1, so index 1 is reported as argument 2. The
    // lambdas turn each result into a double so that one table can hold all the readers. A number
    // is refused by the pointer reader, although Arg_GetPtrOrInt takes both, and that one falls
    // back to -1 instead of 0.
    struct Case
    {
        const char* reader;
        double (*read)(const VMValue*);
        double fallback;
        const char* message;
    } cases[] = {
        {"real", [](const VMValue* a) { return Arg_GetReal(a, 1); }, 0,
         "draw_thing argument 2 incorrect type expecting a Number"},
        {"float", [](const VMValue* a) { return double(Arg_GetFloat(a, 2)); }, 0,
         "draw_thing argument 3 incorrect type expecting a Number"},
        {"int32", [](const VMValue* a) { return double(Arg_GetInt32(a, 3)); }, 0,
         "draw_thing argument 4 incorrect type expecting a Number"},
        {"int64", [](const VMValue* a) { return double(Arg_GetInt64(a, 2)); }, 0,
         "draw_thing argument 3 incorrect type expecting a Number"},
        {"ptr or int", [](const VMValue* a) { return double(Arg_GetPtrOrInt(a, 2)); }, -1,
         "draw_thing argument 3 incorrect type expecting a Number or Pointer"},
        {"pointer", [](const VMValue* a) { return Arg_GetPointer(a, 0) == nullptr ? 0.0 : 1.0; }, 0,
         "draw_thing argument 1 incorrect type expecting a Pointer"},
        {"string", [](const VMValue* a) { return Arg_GetString(a, 4) == nullptr ? 0.0 : 1.0; }, 0,
         "draw_thing argument 5 incorrect type expecting a String"},
        {"rounded", [](const VMValue* a) { return double(Arg_GetRoundInt32(a, 2)); }, 0,
         "draw_thing argument 3 incorrect type expecting a Number"},
        {"clamped", [](const VMValue* a) { return double(Arg_GetClampedInt32(a, 1)); }, 0,
         "draw_thing argument 2 incorrect type expecting a Number"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps its exit code and output apart from the others. It
        // also lets the reader return, which is how the fallback can be checked.
        CFatalErrorCapture fatal;
        EXPECT_EQ(c.read(args), c.fallback) << c.reader;
        EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_FATAL_ERROR) << c.reader;
        EXPECT_NE(fatal.Output().find(c.message), std::string::npos) << c.reader << ": " << fatal.Output();
    }
    VMValue_Free(&text);
}

TEST(BuiltinFunctionDeathTest, WrongKindEndsTheProcessWithAFailureCode)
{
    VMValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    // No capture is in place here, so the process really ends; the death test runs the call in a
    // child process and looks at its exit code.
    EXPECT_EXIT(Arg_GetReal(&undefined, 0), testing::ExitedWithCode(EXIT_CODE_FATAL_ERROR), "");
}
