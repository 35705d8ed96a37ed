// Variable access of the byte code: the selector table for reads and writes, element
// indexes, stored kinds, dup, popz, the stack rearrangement and the access errors.
#include "support/FakeWorld.h"
#include "support/FatalErrorCapture.h"
#include "support/VMHandlerStage.h"
#include "support/VMTestCode.h"

#include "runtime/BuiltinVariable.h"
#include "runtime/CodeVariable.h"
#include "runtime/vm/VMStack.h"
#include "runtime/VariableList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
// Reads as 77 and is registered without a setter, so a write to it has to fail with the read-only
// error.
bool ReadOnlyGet(CInstance*, int, VMValue* out)
{
    VMValue_SetReal(out, 77);
    return true;
}

// Puts a different number in each place sv can live: 1, 2 and 3 on a, b and c, and 5 in the
// globals. A value read back therefore tells which place the selector reached. a and c belong to
// object 1, b to object 2.
class VMVariablesTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        Variable_Global_Init();
        sv = Code_Variable_Add("sv");
        gv = Code_Variable_Add("gv");
        // The table of built-in variables outlives a single test, so the variable is registered
        // only the first time.
        if (BuiltinVariable_Find("test_readonly") < 0)
            BuiltinVariable_Register("test_readonly", ReadOnlyGet, nullptr);
        a = world.Add(100001, 1);
        b = world.Add(100002, 2);
        c = world.Add(100003, 1);
        Set(a, 1);
        Set(b, 2);
        Set(c, 3);
        VMValue five{};
        VMValue_SetReal(&five, 5);
        Variable_Global_Set(sv, ARRAY_INDEX_NONE, &five);
    }

    // ARRAY_INDEX_NONE addresses the plain variable and not an element of an array.
    void Set(CInstance* instance, double value)
    {
        VMValue v{};
        VMValue_SetReal(&v, value);
        CFakeWorld::Fake(instance)->variables.Set(sv, ARRAY_INDEX_NONE, &v);
    }

    // Gives "none" for a variable the list doesn't hold, which keeps a missing variable apart from
    // one set to 0. The value fetched is freed once its text is made.
    static std::string Get(CVariableList& list, int id)
    {
        if (!list.Contains(id)) return "none";
        VMValue v{};
        list.Get(id, ARRAY_INDEX_NONE, &v);
        std::string text = TestCode_Describe(v);
        VMValue_Free(&v);
        return text;
    }
    std::string Of(CInstance* instance) { return Get(CFakeWorld::Fake(instance)->variables, sv); }

    // Runs the listing with a as self and b as other, so self.sv reads 1 and other.sv reads 2.
    std::string Read(const std::string& listing)
    {
        VMValue result = TestCode_Eval(listing, a, b);
        std::string text = TestCode_Describe(result);
        VMValue_Free(&result);
        return text;
    }

    CFakeWorld world;
    CInstance* a = nullptr;
    CInstance* b = nullptr;
    CInstance* c = nullptr;
    int sv = 0, gv = 0;
};
} // namespace

TEST_F(VMVariablesTest, ReadsBySelector)
{
    // Selectors that can name several instances read from the first: all and object 1 both give
    // a's 1, and noone gives 0. The selector -8 takes the local when there is one, here 8, and
    // otherwise falls back to self.
    struct Case
    {
        const char* listing;
        const char* expected;
    } cases[] = {
        {"push.v self.sv", "1"},
        {"push.v other.sv", "2"},
        {"push.v all.sv", "1"},
        {"push.v noone.sv", "0"},
        {"push.v global.sv", "5"},
        {"push.v -6.sv", "1"},
        {"push.v 1.sv", "1"},
        {"push.v 100003.sv", "3"},
        {"push.i 100002\n push.v stack.sv", "2"},
        {"push.d 8\n pop.v.d local.sv\n push.v local.sv", "8"},
        {"push.v -8.sv", "1"},
        {"push.d 8\n pop.v.d local.sv\n push.v -8.sv", "8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.listing), c.expected) << c.listing;
    // Until now -6 read from self, because sv was not declared as a global. The declaration alone
    // moves the same listing from a's 1 to the global 5.
    Variable_DeclareGlobal(sv);
    EXPECT_EQ(Read("push.v -6.sv"), "5");
    // A destroyed first instance is passed over; an object without live ones is an error.
    CFakeWorld::Fake(a)->marked = true;
    // Object 1 still has c, so its 3 is read once a is marked. When c is deactivated too, no
    // instance is left and the read becomes an error.
    EXPECT_EQ(Read("push.v 1.sv"), "3");
    CFakeWorld::Fake(c)->deactivated = true;
    CFatalErrorCapture fatal;
    Read("push.v 1.sv");
    EXPECT_THAT(fatal.Output(), testing::HasSubstr("Unable to find any instance for object index '1'"));
}

TEST_F(VMVariablesTest, WritesBySelector)
{
    // Stores 9 through the given selector and returns sv of a, b, c and the globals in that order.
    // Changes stay between calls, so each expected string builds on the one before it; Set puts an
    // instance back where a new 9 would not be visible.
    auto write = [&](const std::string& listing)
    {
        auto code = TestCode_Make("push.d 9\n pop.v.d " + listing + "\n");
        TestCode_Run(code.get(), a, b);
        return Of(a) + " " + Of(b) + " " + Of(c) + " " + Get(*GlobalVariables, sv);
    };
    EXPECT_EQ(write("self.sv"), "9 2 3 5");
    EXPECT_EQ(write("other.sv"), "9 9 3 5");
    EXPECT_EQ(write("global.sv"), "9 9 3 9");
    Set(a, 1), Set(b, 2);
    // Unlike a read, a write through an object number reaches all its instances: a and c become 9,
    // while b keeps its 2 and the global its 9 from the write before.
    EXPECT_EQ(write("1.sv"), "9 2 9 9"); // every instance of the object
    EXPECT_EQ(write("100002.sv"), "9 9 9 9");
    Set(a, 1);
    EXPECT_EQ(write("-6.sv"), "9 9 9 9");
    Set(a, 1);
    EXPECT_EQ(write("-8.sv"), "9 9 9 9"); // no such local: self
    Set(a, 1);
    // The 1 on a shows that the write went to a local and left the instance's own sv alone.
    EXPECT_EQ(write("local.sv"), "1 9 9 9");
    Variable_DeclareGlobal(gv);
    auto code = TestCode_Make("push.d 4\n pop.v.d -6.gv\n");
    TestCode_Run(code.get(), a, b);
    EXPECT_EQ(Get(*GlobalVariables, gv), "4");
    // With gv declared as a global, -6 writes to the globals and must not create a variable of
    // that name on self.
    EXPECT_EQ(Get(CFakeWorld::Fake(a)->variables, gv), "none");
}

TEST_F(VMVariablesTest, AccessErrors)
{
    VMValue three{};
    VMValue_SetReal(&three, 3);
    CFakeWorld::Fake(a)->variables.Set(sv, 1 * 32000 + 2, &three); // rows 0 and 1, row 1 of length 3
    int missing = Code_Variable_Add("never_set");
    std::string m = std::to_string(missing);
    // In the range messages an index splits into row and column by 32000: 64002 is [2,2], a row
    // that doesn't exist and so reports length -1, and 32005 is [1,5], past the length 3 of row 1.
    struct Case
    {
        std::string listing;
        std::string message;
    } cases[] = {
        {"push.d 1\n pop.v.d noone.sv",
         "Pop :: Execution Error - Variable references invalid object (-4).sv"},
        {"push.d 1\n pop.v.d all.sv", "Pop :: Execution Error - Variable references invalid object (-3).sv"},
        {"push.d 1\n pop.v.d -9.sv", "Pop :: Execution Error - Variable references invalid object (-9).sv"},
        {"push.d 1\n pop.v.d 7.sv", "Unable to find any instance for object index '7'"},
        {"push.d 1\n pop.v.d 100099.sv", "Unable to find any instance for object index '100099'"},
        {"push.d 1\n pop.v.d self.test_readonly",
         "Pop :: Execution Error - Variable set failed test_readonly - read only variable?"},
        {"push.d 1\n push.i -1\n pop.v.d self.sv[]",
         "Pop :: Execution Error - Variable index out of range sv"},
        {"push.i 64002\n push.v self.sv[]",
         "Push :: Execution Error - Variable Index [2,2] out of range [2,-1] - -1.sv(" + std::to_string(sv) +
             ",64002)"},
        {"push.i 32005\n push.v self.sv[]",
         "Push :: Execution Error - Variable Index [1,5] out of range [2,3] - -1.sv(" + std::to_string(sv) +
             ",32005)"},
        {"push.v 7.sv", "Unable to find any instance for object index '7'"},
        {"push.d 1\n .word 0x41010000 0", "Pop :: Execution Error - Instruction malformed"},
        // pop.e that would cut a whole value in two (m = 4 bytes over a value's top half).
        {"push.s \"t\"\n conv.s.v\n .word 0x410f0001", "Pop :: Execution Error - Instruction malformed"},
        {"push.f 1\n pop.v.f self.sv", "Pop :: Execution Engine"},
        // An instance-biased selector from the stack near the int32 limit: the id it would
        // make lies past the range and names no instance.
        {"push.i 2147483647\n .word 0xc0050000 " + std::to_string(0xc0000000u | uint32_t(sv)),
         "Unable to find any instance for object index '2147483647'"},
        {"push.d 1\n push.i 2147483600\n .word 0x41050000 " + std::to_string(0xc0000000u | uint32_t(sv)),
         "Unable to find any instance for object index '2147483647'"},
    };
    for (const Case& c : cases)
    {
        CFatalErrorCapture fatal;
        auto code = TestCode_Make(c.listing);
        TestCode_Run(code.get(), a, b);
        EXPECT_THAT(fatal.Output(), testing::HasSubstr(c.message)) << c.listing;
    }
    // A never-set variable reads as 0, or with the variable-errors option fails.
    EXPECT_EQ(Read("push.v self.never_set"), "0");
    // The same read gave 0 a moment ago; only this option turns a variable that was never set into
    // an error. In the message, -1 is the self selector.
    world.variableErrors = true;
    CFatalErrorCapture fatal;
    Read("push.v self.never_set");
    EXPECT_THAT(fatal.Output(), testing::HasSubstr("Push :: Execution Error - Variable Get -1.never_set(" +
                                                   m + ", -2147483648)"));
}

TEST_F(VMVariablesTest, ElementsAndStoredKinds)
{
    // a[2, 5] = "s" addresses element 2 * 32000 + 5; a read of it comes back.
    EXPECT_EQ(
        Read("push.s \"s\"\n push.i 2\n push.i 32000\n mul.i.i\n push.e 5\n add.i.i\n pop.v.s local.sv[]\n"
             "push.i 64005\n push.v local.sv[]"),
        "\"s\"");
    auto code = TestCode_Make("push.b 1\n pop.v.b self.sv\n push.e 7\n pop.v.i other.sv\n"
                              "push.l 5\n conv.l.v\n pop.v.v global.sv\n"
                              // pop.i: the value on top, the reference items below.
                              "push.i 100003\n push.d 2.5\n pop.i.d stack.sv\n");
    // Here a gets the 1 pushed as .b, b the int 7 and the globals the 5. The last store takes its
    // target from the stack: 100003 is c, which receives 2.5.
    TestCode_Run(code.get(), a, b);
    EXPECT_EQ(Of(a), "1");
    EXPECT_EQ(Of(b), "7");
    EXPECT_EQ(Of(c), "2.5");
    EXPECT_EQ(Get(*GlobalVariables, sv), "5"); // conv.l.v gives a real
    VMValue big{};
    // 1 << 40 is 1099511627776, too large for 32 bits. A real could hold it exactly, so it is the
    // "int64" in the description that proves the kind survives the push and the pop.
    big.kind = VALUE_INT64;
    big.v64 = 1LL << 40;
    CFakeWorld::Fake(b)->variables.Set(sv, ARRAY_INDEX_NONE, &big);
    auto keep = TestCode_Make("push.v other.sv\n pop.v.v self.sv\n");
    TestCode_Run(keep.get(), a, b);
    EXPECT_EQ(Of(a), "int64 1099511627776");
}

TEST(VMStackItems, DupPopzAndRearrangement)
{
    {
        CHandlerStage stage;
        stage.Push("i:1");
        stage.Push("i:2");
        // The count is one less than the number of items copied, so 1 copies both ints: 1 2
        // becomes 1 2 1 2, four items of 4 bytes. The pop then uncovers the copied 1.
        ASSERT_TRUE(stage.Run(VM_Word1(OP_DUP, VMT_INT, 1)));
        EXPECT_EQ(stage.Depth(), 16);
        EXPECT_EQ(stage.Top(VMT_INT), "i 2");
        ASSERT_TRUE(stage.Run(VM_Word1(OP_POPZ, VMT_INT)));
        EXPECT_EQ(stage.Top(VMT_INT), "i 1");
    }
    {
        // dup.v copies the value; popz.v of an array gives back one reference.
        CHandlerStage stage;
        stage.Push("v:array");
        ASSERT_TRUE(stage.Run(VM_Word1(OP_DUP, VMT_VARIABLE, 0)));
        // This load takes the bytes without adding a reference, so the count of 2 is the original
        // and the dup. After popz.v the original still holds the array, which keeps copy.arr valid
        // for the last check.
        VMValue copy = VM_LoadValue(stage.State()->sp);
        EXPECT_EQ(copy.arr->refCount, 2);
        ASSERT_TRUE(stage.Run(VM_Word1(OP_POPZ, VMT_VARIABLE)));
        EXPECT_EQ(copy.arr->refCount, 1);
    }
    {
        // A copied string is a string of its own; dup with a type above .s does nothing.
        CHandlerStage stage;
        stage.Push("s:ab");
        // Again the count 1 means two items, but here both are copies of the top string: one item
        // of 4 bytes grows to three, 12 bytes in all, with three live strings.
        ASSERT_TRUE(stage.Run(VM_Word1(OP_DUP, VMT_STRING, 1)));
        EXPECT_EQ(stage.Depth(), 12);
        EXPECT_EQ(stage.State()->strings.Live(), 3u);
        ASSERT_TRUE(stage.Run(VM_Word2(OP_DUP, VMT_STRING, VMT_INT, 0)));
        EXPECT_EQ(stage.Depth(), 12);
    }
    {
        // A block copy of a value's bytes gives numbers that own nothing.
        CHandlerStage stage;
        stage.Push("v:'text");
        // The count 3 copies four ints, the 16 bytes of one value. The bytes look like the string
        // value but hold no share in it, so popz.v must refuse them; otherwise the string could be
        // released twice.
        ASSERT_TRUE(stage.Run(VM_Word1(OP_DUP, VMT_INT, 3)));
        EXPECT_FALSE(stage.Run(VM_Word1(OP_POPZ, VMT_VARIABLE)));
        EXPECT_THAT(stage.Error(), testing::HasSubstr("no value"));
    }
    {
        // pop.e with m = n swaps the top item with the one below.
        CHandlerStage stage;
        stage.Push("v:'below");
        stage.Push("v:'top");
        // The 4 counts units of 4 bytes, so the top item is 16 bytes, a whole value, the same size
        // as the one below it.
        ASSERT_TRUE(stage.Run(VM_Word2(OP_POP, VMT_EMPTY, VMT_VARIABLE, 4)));
        EXPECT_EQ(stage.Top(VMT_VARIABLE), "v \"below\"");
        ASSERT_TRUE(stage.Run(VM_Word1(OP_POPZ, VMT_VARIABLE)));
        EXPECT_EQ(stage.Top(VMT_VARIABLE), "v \"top\"");
    }
}

TEST(VMStackItems, PushConstantsAndStrings)
{
    // -32768 is the lowest number that fits the 16-bit operand of push.e. On the next line,
    // 3000000000 is above the int32 limit, so it comes back right only if push.l keeps all 64
    // bits.
    EXPECT_EQ(TestCode_Describe(TestCode_Eval("push.e -32768\n conv.i.v")), "-32768");
    EXPECT_EQ(TestCode_Describe(TestCode_Eval("push.l 3000000000\n conv.l.v")), "3000000000");
    VMValue text = TestCode_Eval("push.s \"hi\"\n conv.s.v");
    EXPECT_EQ(TestCode_Describe(text), "\"hi\"");
    VMValue_Free(&text);
    EXPECT_EQ(TestCode_Describe(TestCode_Eval("push.f 1.5\n conv.f.v")), "1.5");
    CFatalErrorCapture fatal;
    // Here push.s gets a bare index and no text, one that names no string, so the push itself has
    // to fail before conv.s.v runs.
    TestCode_Eval("push.s 99999\n conv.s.v");
    EXPECT_THAT(fatal.Output(), testing::HasSubstr("Push :: Execution Error - no string with index 99999"));
}
