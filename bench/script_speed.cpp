// Script speed: seven programs compiled once and run on the VM, beside the same algorithms
// in Lua 5.4 (bench/lua/). Both sides are timed alike: each program's size is defined once
// below and given to both, every run is one call of the work alone (compiled beforehand),
// timed by this process's steady clock, the two sides take turns run by run, and each
// reports the best of RUNS runs after one warm-up. Both run on the one processor this process
// started on (lua5.4 inherits it), so that a virtual machine's processors, whose speeds
// differ from moment to moment, meet both alike. The two results must agree; the ratio is
// runner / lua5.4.
//
// The allocation column counts heap blocks taken during the runner's timed runs, per run:
// programs that make no new strings or arrays take none once warm.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeHost.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

// Every heap block the process takes goes through these (operator new included).
namespace
{
volatile uint64_t Allocations = 0;
}
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* malloc(size_t size)
    {
        Allocations = Allocations + 1;
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        Allocations = Allocations + 1;
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, size_t size)
    {
        Allocations = Allocations + 1;
        return __libc_realloc(p, size);
    }
}

namespace
{

constexpr int RUNS = 21;
constexpr int FIRST_ID = 100000; // self; the others follow
constexpr int OTHERS = 10;

struct BenchInstance
{
    CVariableList variables;
};

class BenchHost : public CRuntimeHost
{
  public:
    BenchInstance instances[1 + OTHERS];
    std::vector<std::pair<std::string, std::unique_ptr<CCode>>> scripts;

    CInstance* Of(int k) { return reinterpret_cast<CInstance*>(&instances[k]); }
    int Index(const CInstance* instance)
    {
        return int(reinterpret_cast<const BenchInstance*>(instance) - instances);
    }
    CInstance* FindInstance(int id) override
    {
        return id >= FIRST_ID && id <= FIRST_ID + OTHERS ? Of(id - FIRST_ID) : nullptr;
    }
    CVariableList* InstanceVariables(CInstance* instance) override
    {
        return &instances[Index(instance)].variables;
    }
    int InstanceId(const CInstance* instance) override { return FIRST_ID + Index(instance); }
    CCode* ScriptCode(int index, const char** name) override
    {
        if (index < 0 || index >= (int)scripts.size()) return nullptr;
        if (name) *name = scripts[index].first.c_str();
        return scripts[index].second.get();
    }
};

BenchHost Host;

int FindScript(const char* name)
{
    for (size_t i = 0; i < Host.scripts.size(); i++)
        if (Host.scripts[i].first == name) return (int)i;
    return -1;
}

template <int K> bool GetArgument(CInstance*, int, VMValue* out)
{
    VMValue_Copy(out, &VM_ArgumentSlots[K]);
    return true;
}

// The scripts the programs call.
const char* const Scripts[][2] = {
    {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)"},
    {"add3", "return argument0 + argument1 * argument2"},
    {"wrap", "return argument0 mod argument1"},
};

// @N in a source stands for the size n.
struct Program
{
    const char* name;
    long n;
    const char* source;
};

const Program Programs[] = {
    {"fib", 33, "return fib(@N)"},
    {"loop", 9000000,
     "var i, s; s = 0; for (i = 0; i < @N; i += 1) { s = s + (i * 3 + 1) / 2 - (i mod 7) } return s"},
    {"strings", 54000, "var i, s; s = \"\"; for (i = 0; i < @N; i += 1) { s = s + \"ab\" } return s"},
    {"array1d", 4200000,
     "var i, s, a; for (i = 0; i < @N; i += 1) { a[i] = i * 2 } s = 0; "
     "for (i = 0; i < @N; i += 1) { s += a[i] } return s"},
    {"array2d", 2100,
     "var i, j, s, a; for (i = 0; i < @N; i += 1) for (j = 0; j < @N; j += 1) a[i, j] = i + j; s = 0; "
     "for (i = 0; i < @N; i += 1) for (j = 0; j < @N; j += 1) s += a[i, j]; return s"},
    {"method", 4000000,
     "var i, s; s = 0; for (i = 0; i < @N; i += 1) { s = wrap(add3(s, i, 3), 1000003) } return s"},
    {"field", 2700000,
     "var i, k, s; fx = 0; fy = 0; for (k = 0; k < 10; k += 1) with (100001 + k) fv = 0; "
     "for (i = 0; i < @N; i += 1) { fx = fx + 1; fy = fy + fx * 2; with (100001 + (i mod 10)) fv = fv + "
     "other.fx } "
     "s = fy; for (k = 0; k < 10; k += 1) with (100001 + k) s += fv; return s"},
};

std::string Source(const Program& p)
{
    std::string text = p.source;
    for (size_t at; (at = text.find("@N")) != std::string::npos;)
        text.replace(at, 2, std::to_string(p.n));
    return text;
}

std::string LuaFolder()
{
    return RUNNER_BENCH_DIR "/lua/";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// lua5.4 running a program: each run is one request and its answer line, timed here.
class CLuaPeer
{
  public:
    bool Start(const Program& p)
    {
        int toLua[2], fromLua[2];
        if (pipe(toLua) != 0) return false;
        if (pipe(fromLua) != 0) return false;
        std::string script = LuaFolder() + p.name + ".lua", n = std::to_string(p.n);
        m_child = fork();
        if (m_child < 0) return false;
        if (m_child == 0)
        {
            dup2(toLua[0], 0);
            dup2(fromLua[1], 1);
            close(toLua[1]);
            close(fromLua[0]);
            execlp("lua5.4", "lua5.4", script.c_str(), n.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(toLua[0]);
        close(fromLua[1]);
        m_out = fdopen(toLua[1], "w");
        m_in = fdopen(fromLua[0], "r");
        return m_out && m_in;
    }
    // Seconds of one run, or -1 when lua5.4 gave no answer.
    double Run(std::string* result)
    {
        char line[256] = {};
        auto start = std::chrono::steady_clock::now();
        fputs("go\n", m_out);
        fflush(m_out);
        if (fgets(line, sizeof(line), m_in) == nullptr) return -1;
        double seconds = Seconds(start);
        line[strcspn(line, "\n")] = 0;
        *result = line;
        return seconds;
    }
    ~CLuaPeer()
    {
        if (m_out) fclose(m_out);
        if (m_in) fclose(m_in);
        int status = 0;
        if (m_child > 0) waitpid(m_child, &status, 0);
    }

  private:
    pid_t m_child = -1;
    FILE* m_out = nullptr;
    FILE* m_in = nullptr;
};

std::string ResultText(const VMValue& v)
{
    char buffer[64];
    double number = VMValue_Kind(&v) == VALUE_STRING ? double(v.str ? strlen(v.str) : 0) : v.real;
    snprintf(buffer, sizeof(buffer), "%.15g", number);
    return buffer;
}

// One run of the program on the VM (compiled beforehand): its seconds, result and the heap
// blocks it took.
double RunnerRun(const Program& p, CCode& code, std::string* result, uint64_t* allocations)
{
    VMValue value{};
    uint64_t before = Allocations;
    auto start = std::chrono::steady_clock::now();
    VM_Execute(p.name, Host.Of(0), Host.Of(0), code.m_byteCode, &value, nullptr, code.m_text);
    double seconds = Seconds(start);
    *allocations = Allocations - before;
    *result = ResultText(value);
    VMValue_Free(&value);
    return seconds;
}

struct Timing
{
    double runner = 1e30, lua = 1e30; // best of RUNS, -1 when a side could not run
    double allocations = 0;           // per timed runner run
    std::string ours, theirs;
};

// Both sides run in turns, a runner run then a lua5.4 run, so that a change in the machine's
// speed meets both alike; each reports its best of RUNS runs after one warm-up.
Timing Measure(const Program& p)
{
    Timing t;
    std::string source = Source(p);
    CCode code(source.c_str(), false);
    if (!code.Compile(p.name) || code.m_byteCode == nullptr)
    {
        fprintf(stderr, "%s: does not compile\n", p.name);
        t.runner = -1;
        return t;
    }
    CLuaPeer lua;
    bool luaRuns = lua.Start(p);
    uint64_t taken = 0;
    for (int run = 0; run <= RUNS; run++)
    {
        uint64_t allocations = 0;
        double ours = RunnerRun(p, code, &t.ours, &allocations);
        double theirs = luaRuns ? lua.Run(&t.theirs) : -1;
        luaRuns = theirs >= 0;
        if (run == 0) continue;
        taken += allocations;
        t.runner = std::min(t.runner, ours);
        t.lua = luaRuns ? std::min(t.lua, theirs) : -1;
    }
    t.allocations = double(taken) / RUNS;
    return t;
}

} // namespace

// With an argument, only the program of that name runs, of size argv[2] when given (for
// instruction counts under callgrind). Fails when a result differs.
int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    long size = argc > 2 ? atol(argv[2]) : 0;
    BuiltinVariable_Init();
    BuiltinVariable_RegisterArgument("argument0", 0, GetArgument<0>, nullptr);
    BuiltinVariable_RegisterArgument("argument1", 1, GetArgument<1>, nullptr);
    BuiltinVariable_RegisterArgument("argument2", 2, GetArgument<2>, nullptr);
    Variable_Global_Init();
    Compiler_Install();
    Code_Constant_Init();
    RuntimeHost_Install(&Host);
    Code_ScriptFind = FindScript;
    for (const auto& script : Scripts)
        Host.scripts.emplace_back(script[0], std::make_unique<CCode>(script[1], false));
    for (auto& script : Host.scripts)
        if (!script.second->Compile(script.first.c_str()))
        {
            fprintf(stderr, "%s script does not compile\n", script.first.c_str());
            return 1;
        }

    int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0) CPU_SET(cpu, &one);
    bool pinned = cpu >= 0 && sched_setaffinity(0, sizeof(one), &one) == 0;
    printf("best of %d runs each, wall time of the work alone%s\n", RUNS,
           pinned ? ", both on one processor" : "");
    printf("%-9s %9s %11s %11s %7s %10s   %s\n", "program", "n", "runner (s)", "lua5.4 (s)", "ratio",
           "allocs/run", "result");
    bool agree = true;
    std::string slower;
    for (const Program& p : Programs)
    {
        if (only != nullptr && strcmp(only, p.name) != 0) continue;
        Program sized = p;
        if (size > 0) sized.n = size;
        Timing t = Measure(sized);
        double runner = t.runner, lua = t.lua, allocations = t.allocations;
        const std::string &ours = t.ours, &theirs = t.theirs;
        bool same = ours == theirs;
        agree = agree && same;
        if (lua > 0 && runner > lua) slower += std::string(slower.empty() ? "" : ", ") + p.name;
        std::string verdict = same ? ours : ours + " DIFFERS from lua5.4's " + theirs;
        if (lua > 0)
            printf("%-9s %9ld %11.4f %11.4f %7.2f %10.1f   %s\n", p.name, sized.n, runner, lua, runner / lua,
                   allocations, verdict.c_str());
        else
            printf("%-9s %9ld %11.4f %11s %7s %10.1f   %s\n", p.name, sized.n, runner, "n/a", "n/a",
                   allocations, ours.c_str());
    }
    printf("slower than lua5.4: %s\n", slower.empty() ? "none" : slower.c_str());
    RuntimeHost_Install(nullptr);
    return agree ? 0 : 1;
}
