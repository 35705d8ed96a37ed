// Instance variables and with-blocks over one instance in the fast loop: every listing runs
// once verified and once with a word that fails verification added at its end (jumped over,
// so never run), and both runs must give the same result, the same messages and leave the
// same variables behind.
#include "support/FakeWorld.h"
#include "support/FatalErrorCapture.h"
#include "support/VMTestCode.h"

#include "runtime/BuiltinVariable.h"
#include "runtime/CodeVariable.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// A world that can hand out a second list for one instance, as a host may move an
// instance's variables between two instructions: reading test_move_variables switches
// the instance to the other list.
class CMovingWorld : public CFakeWorld
{
  public:
    CVariableList* InstanceVariables(CInstance* instance) override
    {
        return instance == mover && moved ? &moved_list : CFakeWorld::InstanceVariables(instance);
    }
    CInstance* mover = nullptr;
    bool moved = false;
    CVariableList moved_list;
};

CMovingWorld* MovingWorld = nullptr;

bool ReadMoveVariables(CInstance*, int, VMValue* out)
{
    MovingWorld->moved = !MovingWorld->moved;
    VMValue_SetReal(out, MovingWorld->moved ? 1 : 0);
    return true;
}

std::string Describe(CVariableList& list, const std::string& owner)
{
    std::string text;
    for (VariableNode* node = list.First(); node; node = list.Next(node))
        text += owner + "." + Code_Variable_GetName(node->id) + "=" + TestCode_Describe(node->value) + " ";
    return text;
}

struct Outcome
{
    std::string result;
    std::string messages;
    std::string variables;
};

class VMInstanceAccess : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (BuiltinVariable_Find("test_move_variables") < 0)
            BuiltinVariable_Register("test_move_variables", ReadMoveVariables, nullptr);
        MovingWorld = &world;
        self = world.Add(100001, 0);
        visited = world.Add(100002, 0);
        inner = world.Add(100003, 0);
        CFakeWorld::Fake(world.Add(100004, 0))->marked = true;
        CFakeWorld::Fake(world.Add(100005, 0))->deactivated = true;
        world.mover = visited;
    }
    void TearDown() override
    {
        MovingWorld = nullptr;
        // A watch left on would keep every later test of this process out of register form.
        VM_SetCodeWordWatch(false);
    }

    // One run from a clean world, gv declared with globalvar.
    Outcome Run(const std::string& listing, CInstance* runSelf, CInstance* runOther)
    {
        Variable_Global_Init();
        Variable_DeclareGlobal(Code_Variable_Resolve("gv"));
        for (CInstance* instance : {self, visited, inner})
            CFakeWorld::Fake(instance)->variables.Clear();
        world.moved_list.Clear();
        world.moved = false;
        CFatalErrorCapture fatal;
        VMValue value = TestCode_Eval(listing, runSelf, runOther);
        Outcome o{TestCode_Describe(value), fatal.Messages(), ""};
        VMValue_Free(&value);
        for (CInstance* instance : {self, visited, inner})
            o.variables += Describe(CFakeWorld::Fake(instance)->variables,
                                    std::to_string(CFakeWorld::Fake(instance)->id));
        o.variables += Describe(world.moved_list, "moved") + Describe(*Variable_Globals(), "global");
        return o;
    }

    CMovingWorld world;
    CInstance* self = nullptr;
    CInstance* visited = nullptr;
    CInstance* inner = nullptr;
};

// with (id) { body }
std::string With(const char* id, const char* label, const std::string& body)
{
    return std::string("push.i ") + id + "\n pushenv " + label + "_end\n" + label + ":\n" + body + label +
           "_end:\n popenv " + label + "\n";
}

TEST_F(VMInstanceAccess, FastLoopAgreesWithCheckedLoop)
{
    const std::string fx3 = "push.e 3\n pop.v.i self.fx\n";
    // fx = fx + 1; fy = fy + fx * 2
    const std::string steps =
        "push.v -6.fx\n push.e 1\n add.i.v\n pop.v.v -6.fx\n push.v -6.fy\n push.v -6.fx\n"
        " push.e 2\n mul.i.v\n add.v.v\n pop.v.v -6.fy\n";
    // fv = fv + other.fx
    const std::string pair = " push.v self.fv\n push.v other.fx\n add.v.v\n pop.v.v self.fv\n";
    const std::string cases[] = {
        // Reals, a missing variable (fy), a string and an array where a real is expected.
        fx3 + steps + "push.v -6.fy\n",
        steps + "push.v -6.fy\n",
        "push.s \"a\"\n pop.v.s self.fx\n" + steps + "push.v -6.fy\n",
        "push.s \"a\"\n pop.v.s self.fy\n" + fx3 + steps + "push.v -6.fy\n",
        "push.e 5\n conv.i.v\n push.e -1\n push.e 2\n pop.v.v stack.fy[]\n" + fx3 + steps +
            "push.e -1\n push.e 2\n push.v stack.fy[]\n",
        "push.e 5\n conv.i.v\n push.e -1\n push.e 2\n pop.v.v stack.fx[]\n" + steps + "push.v -6.fy\n",
        // Stores of other widths, a chain of constant operations, a division by zero in a pair.
        "push.d 2.5\n pop.v.d -6.fx\n push.i 7\n pop.v.i other.fz\n push.v self.fx\n push.v other.fz\n "
        "push.e 3\n"
        " mul.i.v\n push.e 1\n sub.i.v\n sub.v.v\n pop.v.v other.fw\n push.v self.fw\n",
        fx3 + "push.e 0\n pop.v.i self.fz\n push.v self.fx\n push.v -6.fz\n div.v.v\n pop.v.v self.fw\n"
              " push.v self.fw\n",
        fx3 + "push.v self.fx\n push.v self.fx\n push.e 0\n mod.i.v\n add.v.v\n pop.v.v self.fw\n push.v "
              "self.fw\n",
        // Locals into self and self into locals.
        fx3 + "push.e 4\n pop.v.i local.i\n push.v local.i\n push.e 1\n add.i.v\n pop.v.v self.fx\n"
              " push.v self.fx\n push.v local.i\n add.v.v\n pop.v.v local.j\n push.v local.j\n push.v -6.fx\n"
              " push.e 10\n slt.i.v\n bf +2\n push.e 1\n",
        // An .i combined with a chain's result as an index: a division by zero, a result
        // past the index range, a value where the .i should be, and a chain stopped short.
        fx3 + "push.i 5\n push.v self.fx\n push.e 3\n sub.i.v\n div.v.i\n conv.v.i\n conv.i.v\n",
        fx3 + "push.i 5\n push.v self.fx\n push.i 1000000\n mul.i.v\n push.i 1000000\n mul.i.v\n mul.v.i\n"
              " conv.v.i\n conv.i.v\n",
        fx3 + "push.e 5\n conv.i.v\n push.v self.fx\n push.e 1\n add.i.v\n add.v.i\n conv.v.i\n conv.i.v\n",
        fx3 + "push.i -9\n push.v self.fx\n push.e 3\n mod.i.v\n push.e 0\n div.i.v\n sub.v.i\n conv.v.i\n"
              " conv.i.v\n",
        "push.d 7.75\n pop.v.d local.x\n push.i -9\n push.v local.x\n push.e 2\n mul.i.v\n sub.v.i\n "
        "conv.v.i\n"
        " conv.i.v\n",
        // A globalvar name through -6 is the global; self.gv is self's, the same id read
        // through one and stored through the other.
        "push.e 4\n pop.v.i -6.gv\n push.e 9\n pop.v.i self.gv\n push.v self.gv\n push.e 1\n add.i.v\n"
        " pop.v.v -6.gv\n push.v -6.gv\n push.v self.gv\n add.v.v\n pop.v.v self.gv\n push.v self.gv\n"
        " push.v -6.gv\n sub.v.v\n",
        "push.e 4\n pop.v.i -6.gv\n push.v -6.gv\n push.e 1\n add.i.v\n pop.v.v -6.gv\n push.e 9\n"
        " pop.v.i self.gv\n push.v -6.gv\n push.v self.gv\n add.v.v\n pop.v.v -6.gv\n push.v -6.gv\n",
        // The with-block of the benchmark, over a computed id, a missing, a destroyed and a
        // deactivated instance, and over self's own id.
        fx3 + With("100002", "a", pair) + With("100002", "b", pair) + "push.v 100002.fv\n",
        fx3 +
            "push.e 0\n pop.v.i local.i\n push.i 100001\n push.v local.i\n push.e 10\n mod.i.v\n push.e 1\n"
            " add.i.v\n add.v.i\n conv.v.i\n pushenv e\nb:\n" +
            pair + "e:\n popenv b\n push.v 100002.fv\n",
        fx3 + With("100099", "a", pair) + With("100004", "b", pair) + With("100005", "c", pair) +
            "push.v self.fx\n",
        fx3 + With("100001", "a", pair) + "push.v self.fv\n",
        // Nested blocks: other is the outer block's instance, and both come back after.
        fx3 + "push.e 7\n pop.v.i 100002.fx\n" +
            With("100002", "o",
                 With("100003", "i", "push.v other.fx\n push.e 1\n add.i.v\n pop.v.v self.fv\n" + pair) +
                     pair) +
            "push.v self.fx\n push.v 100003.fv\n add.v.v\n push.v 100002.fv\n add.v.v\n",
        // Other's variables stored through sequences inside a block.
        fx3 +
            With("100002", "a",
                 "push.v other.fx\n push.e 2\n mul.i.v\n pop.v.v other.fx\n push.v other.fx\n"
                 " push.v self.fv\n add.v.v\n pop.v.v other.fy\n") +
            "push.v self.fy\n",
        // A block whose instance gets another list of variables part way through, and a
        // block left early.
        fx3 +
            With("100002", "a",
                 pair + "push.v self.test_move_variables\n popz.v\n" + pair +
                     "push.v self.test_move_variables\n push.e 1\n add.i.v\n pop.v.v self.fm\n" + pair) +
            "push.v 100002.fv\n",
        fx3 + "push.i 100002\n pushenv e\ns:\n" + pair +
            " b out\ne:\n popenv s\n b after\nout:\n popenv drop\n"
            "after:\n push.v self.fx\n push.v 100002.fv\n add.v.v\n",
    };
    TestCodeOptions expression;
    expression.expression = true;
    for (bool errors : {false, true})
        for (bool watch : {false, true})
            for (const std::string& listing : cases)
            {
                world.variableErrors = errors;
                VM_SetCodeWordWatch(watch);
                ASSERT_TRUE(TestCode_Make(listing, expression)->m_byteCode->Verified()) << listing;
                std::string checked = listing + " b +2\n .word 0x01000000\n";
                ASSERT_FALSE(TestCode_Make(checked, expression)->m_byteCode->Verified()) << listing;
                for (CInstance* other : {self, visited, static_cast<CInstance*>(nullptr)})
                    for (CInstance* runSelf : {self, static_cast<CInstance*>(nullptr)})
                    {
                        Outcome a = Run(listing, runSelf, other), b = Run(checked, runSelf, other);
                        std::string where = listing + " watching words: " + std::to_string(watch) +
                                            " variable errors: " + std::to_string(errors) +
                                            " self: " + std::to_string(runSelf != nullptr) + " other: " +
                                            (other ? std::to_string(CFakeWorld::Fake(other)->id) : "none");
                        EXPECT_EQ(a.result, b.result) << where;
                        EXPECT_EQ(a.messages, b.messages) << where;
                        EXPECT_EQ(a.variables, b.variables) << where;
                    }
            }
    world.variableErrors = false;
    EXPECT_EQ(Run(cases[0], self, self).result, "8");
    EXPECT_EQ(Run(cases[14], nullptr, nullptr).result, "-24");
    EXPECT_EQ(Run(cases[15], self, self).result, "9");
    EXPECT_EQ(Run(cases[16], self, self).result, "14");
    EXPECT_EQ(Run(cases[17], self, self).result, "6");
    EXPECT_EQ(Run(cases[21], self, self).result, "21");
    // The write between the move and the move back went to the second list.
    Outcome moved = Run(cases[23], self, self);
    EXPECT_NE(moved.variables.find("100002.fv=6 100002.fm=1 moved.fv=3 "), std::string::npos)
        << moved.variables;
}
} // namespace
