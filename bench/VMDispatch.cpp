// Virtual-machine dispatch: a counting loop over locals, a loop over an instance
// variable, and recursive script calls, in hand-encoded byte code.
#include "base/MemoryManager.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/Code.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeHost.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Assembles byte code one 32-bit word at a time. Positions and branch offsets count words, not
// bytes, and an offset is measured from the branch word itself, so a position taken with Here()
// stays valid as more words are appended.
struct Program
{
    std::vector<uint32_t> words;

    size_t Here() const { return words.size(); }
    void Op1(uint8_t op, uint8_t t1, int imm = 0) { words.push_back(VM_Word1(op, t1, imm)); }
    void Op2(uint8_t op, uint8_t t1, uint8_t t2) { words.push_back(VM_Word2(op, t1, t2)); }
    // The value travels inside the instruction word, and the instructions that use it here name it
    // VMT_INT. The loop count goes through PushI instead, which gives it a whole word of its own.
    void PushE(int value) { Op1(OP_PUSH, VMT_EMPTY, value); }
    void PushI(int32_t value)
    {
        Op1(OP_PUSH, VMT_INT);
        words.push_back(uint32_t(value));
    }
    // A variable access takes two words: the selector goes into the first, the id into the second
    // beside the VARREF flags. These are joined with OR, so an id must stay clear of the flag
    // bits.
    void Variable(uint8_t op, uint8_t t1, uint8_t t2, int selector, int id)
    {
        words.push_back(VM_Word2(op, t1, t2, selector));
        words.push_back(VARREF_WHOLE | VARREF_SELECTOR_IMM | uint32_t(id));
    }
    void PushVar(int selector, int id) { Variable(OP_PUSH, VMT_VARIABLE, 0, selector, id); }
    void PopVar(uint8_t type, int selector, int id) { Variable(OP_POP, VMT_VARIABLE, type, selector, id); }
    void Call(int index, int argc)
    {
        Op1(OP_CALL, VMT_INT, argc);
        words.push_back(uint32_t(index));
    }
    // Emits a forward branch with offset 0 and returns its position, which has to go to Patch once
    // the target is known.
    size_t Branch(uint8_t op)
    {
        words.push_back(VM_BranchWord(op, 0));
        return words.size() - 1;
    }
    // Here() is read before the word is appended, so it is the branch's own position. In
    // CountingLoop the jump back stands at word 25 and the loop starts at word 6, which gives -19.
    void BranchTo(uint8_t op, size_t target) { words.push_back(VM_BranchWord(op, int32_t(target - Here()))); }
    // Keeps the opcode and replaces the offset: the exit branch at word 11 of CountingLoop, with
    // target 26, gets 15.
    void Patch(size_t at, size_t target)
    {
        words[at] = VM_BranchWord(VM_Opcode(words[at]), int32_t(target - at));
    }

    // The words are copied because the loop benchmarks call this on a temporary Program. The
    // length is in bytes: CountingLoop's 26 words make 104.
    VMBuffer* Buffer() const
    {
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(words.size() * 4));
        std::memcpy(copy, words.data(), words.size() * 4);
        return new VMBuffer(copy, uint32_t(words.size() * 4), true);
    }
};

// for (i = 0; i < count; i++) s += i; over the given selector's variables.
Program CountingLoop(int selector, int count)
{
    int i = Code_Variable_Add("bench_i");
    int s = Code_Variable_Add("bench_s");
    Program p;
    p.PushE(0);
    p.PopVar(VMT_INT, selector, i);
    p.PushE(0);
    p.PopVar(VMT_INT, selector, s);
    size_t loop = p.Here();
    p.PushVar(selector, i);
    p.PushI(count);
    // Operand types are given from the top of the stack down: the count is the int on top, i the
    // variable under it, and the test is i < count.
    p.Op2(OP_SLT, VMT_INT, VMT_VARIABLE);
    size_t exit = p.Branch(OP_BF);
    p.PushVar(selector, s);
    p.PushVar(selector, i);
    p.Op2(OP_ADD, VMT_VARIABLE, VMT_VARIABLE);
    p.PopVar(VMT_VARIABLE, selector, s);
    p.PushVar(selector, i);
    p.PushE(1);
    p.Op2(OP_ADD, VMT_INT, VMT_VARIABLE);
    p.PopVar(VMT_VARIABLE, selector, i);
    p.BranchTo(OP_B, loop);
    // The exit lands just past the last word, as the program has no return instruction and ends by
    // running out of code.
    p.Patch(exit, p.Here());
    return p;
}

void BM_LocalLoop(benchmark::State& state)
{
    VMBuffer* code = CountingLoop(SELECTOR_LOCAL, 100000).Buffer();
    for (auto _ : state)
    {
        VMValue result{};
        VM_Execute("loop", nullptr, nullptr, code, &result, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    delete code;
}
BENCHMARK(BM_LocalLoop);

// One instance whose own variables the loop uses.
struct BenchInstance
{
    CVariableList variables;
};

class CBenchHost : public CRuntimeHost
{
  public:
    // Valid only for pointers that were cast from a BenchInstance, as BM_InstanceLoop does; no
    // real CInstance exists here.
    CVariableList* InstanceVariables(CInstance* instance) override
    {
        return &reinterpret_cast<BenchInstance*>(instance)->variables;
    }
    CCode* ScriptCode(int index, const char** name) override
    {
        if (name) *name = "fib";
        return index == 0 ? fib : nullptr;
    }
    CCode* fib = nullptr;
};

void BM_InstanceLoop(benchmark::State& state)
{
    CBenchHost host;
    CRuntimeHost* previous = RuntimeHost_Install(&host);
    BenchInstance self;
    VMBuffer* code = CountingLoop(SELECTOR_SELF, 100000).Buffer();
    for (auto _ : state)
    {
        VMValue result{};
        VM_Execute("loop", reinterpret_cast<CInstance*>(&self), nullptr, code, &result, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    delete code;
    // The host lives on this function's stack, so the previous one must be back in place before it
    // goes out of scope.
    RuntimeHost_Install(previous);
}
BENCHMARK(BM_InstanceLoop);

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), reading n through a built-in-free path:
// the argument is stored into a local by the caller's convention of this benchmark.
void BM_RecursiveCalls(benchmark::State& state)
{
    // One id serves both the global and the local of this name; the selector in each access tells
    // them apart.
    int n = Code_Variable_Add("bench_n");
    int depthArg = Code_Variable_Add("bench_arg");
    (void)depthArg;
    // The callee takes its argument from a global set by the caller.
    Program fib;
    fib.PushVar(SELECTOR_GLOBAL, n);
    // The nested calls overwrite the global, so n is kept in a local for the second subtraction.
    fib.PopVar(VMT_VARIABLE, SELECTOR_LOCAL, n);
    fib.PushVar(SELECTOR_LOCAL, n);
    fib.PushE(2);
    fib.Op2(OP_SLT, VMT_INT, VMT_VARIABLE);
    size_t recurse = fib.Branch(OP_BF);
    fib.PushVar(SELECTOR_LOCAL, n);
    fib.Op1(OP_RET, VMT_VARIABLE);
    fib.Patch(recurse, fib.Here());
    fib.PushVar(SELECTOR_LOCAL, n);
    fib.PushE(1);
    fib.Op2(OP_SUB, VMT_INT, VMT_VARIABLE);
    fib.PopVar(VMT_VARIABLE, SELECTOR_GLOBAL, n);
    fib.Call(FIRST_SCRIPT_INDEX, 0);
    // The first call's result stays on the stack while the second argument is worked out, and the
    // ADD below joins the two.
    fib.PushVar(SELECTOR_LOCAL, n);
    fib.PushE(2);
    fib.Op2(OP_SUB, VMT_INT, VMT_VARIABLE);
    fib.PopVar(VMT_VARIABLE, SELECTOR_GLOBAL, n);
    fib.Call(FIRST_SCRIPT_INDEX, 0);
    fib.Op2(OP_ADD, VMT_VARIABLE, VMT_VARIABLE);
    fib.Op1(OP_RET, VMT_VARIABLE);

    CCode script(static_cast<const char*>(nullptr), false);
    // There is no source text to compile, so the code is marked as compiled and given its words by
    // hand.
    script.m_compiled = true;
    script.m_byteCode = fib.Buffer();
    CBenchHost host;
    host.fib = &script;
    CRuntimeHost* previous = RuntimeHost_Install(&host);
    Variable_Global_Init();

    Program main;
    // The argument is set anew in each run because the recursion changes the global: its last
    // store, on the way 20, 18, ... 2, 0, leaves 0.
    main.PushE(20);
    main.PopVar(VMT_INT, SELECTOR_GLOBAL, n);
    main.Call(FIRST_SCRIPT_INDEX, 0);
    VMBuffer* code = main.Buffer();
    for (auto _ : state)
    {
        VMValue result{};
        VM_Execute("main", nullptr, nullptr, code, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
    // A call with n below 2 counts one, any other one plus those of its two calls, which comes to
    // 2 * fib(21) - 1 = 2 * 10946 - 1.
    state.SetItemsProcessed(state.iterations() * 21891); // calls of fib(20)
    delete code;
    RuntimeHost_Install(previous);
}
BENCHMARK(BM_RecursiveCalls);
} // namespace

BENCHMARK_MAIN();
