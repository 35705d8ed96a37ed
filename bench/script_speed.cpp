// Script speed: seven programs compiled once and run on the VM in the three places game code
// runs from: as a script (a code unit run by itself), as an object's Step event (through the
// world's Step stage) and as a timeline moment (through the world's moment dispatch), beside
// the same algorithms in Lua 5.4 and in LuaJIT's interpreter (luajit -joff; bench/lua/). Every
// side is timed alike: each program's size is defined once below and given to all (the Lua
// programs read it into a local of the work function), every run is one call of the work
// alone (compiled beforehand), timed by this process's steady clock, the sides take turns
// run by run, and each reports the best of RUNS runs after one warm-up. All run on the one
// processor this process started on (the Lua processes inherit it), so that a virtual
// machine's processors, whose speeds differ from moment to moment, meet all alike. The
// results must agree (strings in full); the ratios are runner / lua5.4 for each place, then
// runner script / luajit -joff.
//
// The event and the timeline moment end with bench_out(result), a built-in call as event code
// has them; the script returns its result. The allocation columns count heap blocks taken
// during the runner's timed runs, per run: programs that make no new strings or arrays take
// none once warm.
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
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/StepStages.h"
#include "world/TimeLine.h"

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

// What the VM asks of the world, answered as the world's own host answers it, for the
// instances of a room made for the benchmark and the benchmark's scripts.
class BenchHost : public CRuntimeHost
{
  public:
    std::vector<std::pair<std::string, std::unique_ptr<CCode>>> scripts;

    CInstance* FindInstance(int id) override { return Instance_Lookup(id); }
    CVariableList* InstanceVariables(CInstance* instance) override { return instance->i_variables; }
    int InstanceId(const CInstance* instance) override { return instance->i_id; }
    int InstanceObjectIndex(const CInstance* instance) override { return instance->i_objindex; }
    bool InstanceMarked(const CInstance* instance) override { return instance->i_marked; }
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

// bench_out(x): the result of an event or a moment, which have none of their own.
VMValue Out{};
void BenchOut(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_Free(&Out);
    VMValue_Copy(&Out, &args[0]);
}

// The scripts the programs call.
const char* const Scripts[][2] = {
    {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)"},
    {"add3", "return argument0 + argument1 * argument2"},
    {"wrap", "return argument0 mod argument1"},
};

// @N in a source stands for the size n. Sizes keep clear of the points where a Lua table
// grows (powers of two): array1d's 3,000,000 elements and array2d's rows of 1500.
struct Program
{
    const char* name;
    long n;
    const char* body;
    const char* result;
};

const Program Programs[] = {
    {"fib", 33, "", "fib(@N)"},
    {"loop", 9000000, "var i, s; s = 0; for (i = 0; i < @N; i += 1) { s = s + (i * 3 + 1) / 2 - (i mod 7) }",
     "s"},
    {"strings", 54000, "var i, s; s = \"\"; for (i = 0; i < @N; i += 1) { s = s + \"ab\" }", "s"},
    {"array1d", 3000000,
     "var i, s, a; for (i = 0; i < @N; i += 1) { a[i] = i * 2 } s = 0; "
     "for (i = 0; i < @N; i += 1) { s += a[i] }",
     "s"},
    {"array2d", 1500,
     "var i, j, s, a; for (i = 0; i < @N; i += 1) for (j = 0; j < @N; j += 1) a[i, j] = i + j; s = 0; "
     "for (i = 0; i < @N; i += 1) for (j = 0; j < @N; j += 1) s += a[i, j];",
     "s"},
    {"method", 4000000, "var i, s; s = 0; for (i = 0; i < @N; i += 1) { s = wrap(add3(s, i, 3), 1000003) }",
     "s"},
    {"field", 2700000,
     "var i, k, s; fx = 0; fy = 0; for (k = 0; k < 10; k += 1) with (100001 + k) fv = 0; "
     "for (i = 0; i < @N; i += 1) { fx = fx + 1; fy = fy + fx * 2; with (100001 + (i mod 10)) fv = fv + "
     "other.fx } "
     "s = fy; for (k = 0; k < 10; k += 1) with (100001 + k) s += fv;",
     "s"},
};

enum Place
{
    PLACE_SCRIPT,
    PLACE_EVENT,
    PLACE_TIMELINE,
    PLACES
};
const char* const PlaceNames[PLACES] = {"script", "event", "timeline"};

std::string Sized(const std::string& source, long n)
{
    std::string text = source;
    for (size_t at; (at = text.find("@N")) != std::string::npos;)
        text.replace(at, 2, std::to_string(n));
    return text;
}

std::string Source(const Program& p, Place place)
{
    std::string body = p.body;
    if (place == PLACE_SCRIPT) return Sized(body + " return " + p.result, p.n);
    return Sized(body + " bench_out(" + p.result + ")", p.n);
}

std::string LuaFolder()
{
    return RUNNER_BENCH_DIR "/lua/";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A Lua interpreter running a program: each run is one request and its answer line, timed
// here.
class CLuaPeer
{
  public:
    bool Start(const Program& p, const char* interpreter, const char* option)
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
            if (option)
                execlp(interpreter, interpreter, option, script.c_str(), n.c_str(), (char*)nullptr);
            else
                execlp(interpreter, interpreter, script.c_str(), n.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(toLua[0]);
        close(fromLua[1]);
        m_out = fdopen(toLua[1], "w");
        m_in = fdopen(fromLua[0], "r");
        return m_out && m_in;
    }
    // Seconds of one run, or -1 when the interpreter gave no answer.
    double Run(std::string* result)
    {
        auto start = std::chrono::steady_clock::now();
        fputs("go\n", m_out);
        fflush(m_out);
        ssize_t got = getline(&m_line, &m_room, m_in);
        if (got <= 0) return -1;
        double seconds = Seconds(start);
        m_line[strcspn(m_line, "\n")] = 0;
        *result = m_line;
        return seconds;
    }
    ~CLuaPeer()
    {
        if (m_out) fclose(m_out);
        if (m_in) fclose(m_in);
        free(m_line);
        int status = 0;
        if (m_child > 0) waitpid(m_child, &status, 0);
    }

  private:
    pid_t m_child = -1;
    FILE* m_out = nullptr;
    FILE* m_in = nullptr;
    char* m_line = nullptr;
    size_t m_room = 0;
};

// A string in full, a number as the Lua side writes it.
std::string ResultText(const VMValue& v)
{
    if (VMValue_Kind(&v) == VALUE_STRING) return v.str ? v.str : "";
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.15g", v.real);
    return buffer;
}

// The room the event and the timeline run in: self is instance 100000 of object 0, whose Step
// event is the program; the ten others (100001 on) are of object 1. Timeline 0 has the
// program as its one moment.
struct BenchWorld
{
    CRoom* room = nullptr;
    CInstance* self = nullptr;
    CEvent* step = nullptr;
    CEvent* moment = nullptr;
    int timeline = -1;
    std::string stepSource, momentSource;

    BenchWorld()
    {
        Object_Add();
        Object_Add();
        step = new CEvent();
        step->source = "";
        Object_Lookup(0)->EventSlot(EVENT_STEP, 0) = step;
        Object_BuildEventLists();
        Room_SetLastInstanceId(FIRST_ID - 1);
        room = new CRoom();
        CurrentRoom = room;
        self = room->CreateInstance(0, 0, 0);
        for (int k = 0; k < OTHERS; ++k)
            room->CreateInstance(0, 0, 1);
        timeline = TimeLine_Add();
        moment = new CEvent();
        moment->source = "";
        TimeLine_Get(timeline)->moments.push_back(TimeLineMoment{0, moment, -1});
    }
    ~BenchWorld()
    {
        TimeLine_FreeAll();
        CurrentRoom = nullptr;
        delete room;
        Object_FreeEventLists();
        Object_FreeAll();
    }
    // The program's code for the event and the moment.
    bool Set(const Program& p)
    {
        for (CEvent* e : {step, moment})
        {
            // The code keeps the text it was made from.
            std::string& text = e == step ? stepSource : momentSource;
            delete e->code;
            text = Source(p, e == step ? PLACE_EVENT : PLACE_TIMELINE);
            e->code = new CCode(text.c_str(), false);
            if (!e->code->Compile(p.name))
            {
                fprintf(stderr, "%s\n", CodeErrorText ? CodeErrorText : "");
                return false;
            }
        }
        return true;
    }
};

BenchWorld* World = nullptr;

// One run of the program on the VM (compiled beforehand) in a place: its seconds, result and
// the heap blocks it took.
double RunnerRun(const Program& p, Place place, CCode& script, std::string* result, uint64_t* allocations)
{
    VMValue value{};
    uint64_t before = Allocations;
    auto start = std::chrono::steady_clock::now();
    if (place == PLACE_SCRIPT)
        VM_Execute(p.name, World->self, World->self, script.m_byteCode, &value, nullptr, script.m_text);
    else if (place == PLACE_EVENT)
        Run_StepEvents(0);
    else
        TimeLine_RunMoment(World->self, World->self, World->timeline, 0);
    double seconds = Seconds(start);
    *allocations = Allocations - before;
    *result = ResultText(place == PLACE_SCRIPT ? value : Out);
    VMValue_Free(&value);
    VMValue_Free(&Out);
    return seconds;
}

struct Timing
{
    double runner[PLACES] = {1e30, 1e30, 1e30}; // best of RUNS, -1 when the program did not compile
    double lua = 1e30, luajit = 1e30;           // -1 when the interpreter could not run
    double allocations[PLACES] = {};            // per timed runner run
    std::string ours[PLACES], theirs, jit;
};

// The sides run in turns, the runner in each place and then each Lua, so that a change in the
// machine's speed meets all alike; each reports its best of RUNS runs after one warm-up.
Timing Measure(const Program& p)
{
    Timing t;
    std::string source = Source(p, PLACE_SCRIPT);
    CCode code(source.c_str(), false);
    if (!code.Compile(p.name) || code.m_byteCode == nullptr || !World->Set(p))
    {
        fprintf(stderr, "%s: does not compile\n", p.name);
        for (double& r : t.runner)
            r = -1;
        return t;
    }
    CLuaPeer lua, luajit;
    bool luaRuns = lua.Start(p, "lua5.4", nullptr);
    bool jitRuns = luajit.Start(p, "luajit", "-joff");
    uint64_t taken[PLACES] = {};
    for (int run = 0; run <= RUNS; run++)
    {
        double ours[PLACES];
        for (int place = 0; place < PLACES; ++place)
        {
            uint64_t allocations = 0;
            ours[place] = RunnerRun(p, Place(place), code, &t.ours[place], &allocations);
            if (run > 0) taken[place] += allocations;
        }
        double theirs = luaRuns ? lua.Run(&t.theirs) : -1;
        double jit = jitRuns ? luajit.Run(&t.jit) : -1;
        luaRuns = theirs >= 0;
        jitRuns = jit >= 0;
        if (run == 0) continue;
        for (int place = 0; place < PLACES; ++place)
            t.runner[place] = std::min(t.runner[place], ours[place]);
        t.lua = luaRuns ? std::min(t.lua, theirs) : -1;
        t.luajit = jitRuns ? std::min(t.luajit, jit) : -1;
    }
    for (int place = 0; place < PLACES; ++place)
        t.allocations[place] = double(taken[place]) / RUNS;
    return t;
}

std::string Ratio(double ours, double theirs)
{
    if (theirs <= 0 || ours < 0) return "n/a";
    char text[32];
    snprintf(text, sizeof(text), "%.2f", ours / theirs);
    return text;
}

// A long result (the strings program's text) is shown by its length and ends.
std::string Shown(const std::string& result)
{
    if (result.size() <= 24) return result;
    return std::to_string(result.size()) + " chars " + result.substr(0, 6) + "..." +
           result.substr(result.size() - 6);
}

} // namespace

// With an argument, only the program of that name runs, of size argv[2] when given (for
// instruction counts under callgrind). A first argument --fast-loop runs verified code without
// the register form, for the figures that weigh the two loops. Fails when a result differs.
int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--fast-loop") == 0)
    {
        VM_SetRegisterForm(false);
        --argc, ++argv;
        printf("register form off: verified code runs in the fast loop\n");
    }
    const char* only = argc > 1 ? argv[1] : nullptr;
    long size = argc > 2 ? atol(argv[2]) : 0;
    BuiltinVariable_Init();
    BuiltinVariable_RegisterArgument("argument0", 0, GetArgument<0>, nullptr);
    BuiltinVariable_RegisterArgument("argument1", 1, GetArgument<1>, nullptr);
    BuiltinVariable_RegisterArgument("argument2", 2, GetArgument<2>, nullptr);
    BuiltinFunction_Register("bench_out", BenchOut, 1);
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
    World = new BenchWorld();

    int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0) CPU_SET(cpu, &one);
    bool pinned = cpu >= 0 && sched_setaffinity(0, sizeof(one), &one) == 0;
    printf("best of %d runs each, wall time of the work alone%s; ratios runner / lua5.4 by place, and "
           "runner script / luajit -joff\n",
           RUNS, pinned ? ", all on one processor" : "");
    printf("%-8s %8s %9s %9s %9s %9s %6s %6s %6s %9s %6s %14s   %s\n", "program", "n", "script(s)",
           "event(s)", "tmline(s)", "lua5.4(s)", "script", "event", "tmline", "luajit(s)", "jit",
           "allocs/run", "result");
    bool agree = true;
    std::string slower;
    for (const Program& p : Programs)
    {
        if (only != nullptr && strcmp(only, p.name) != 0) continue;
        Program sized = p;
        if (size > 0) sized.n = size;
        Timing t = Measure(sized);
        bool same = true;
        for (const std::string& ours : t.ours)
            same = same && ours == t.ours[PLACE_SCRIPT];
        std::string verdict = Shown(t.ours[PLACE_SCRIPT]);
        if (!same)
            verdict += " DIFFERS between places: event " + Shown(t.ours[PLACE_EVENT]) + ", timeline " +
                       Shown(t.ours[PLACE_TIMELINE]);
        if (t.lua > 0 && t.theirs != t.ours[PLACE_SCRIPT])
            same = false, verdict += " DIFFERS from lua5.4's " + Shown(t.theirs);
        if (t.luajit > 0 && t.jit != t.ours[PLACE_SCRIPT])
            same = false, verdict += " DIFFERS from luajit's " + Shown(t.jit);
        agree = agree && same;
        for (int place = 0; place < PLACES; ++place)
            if (t.lua > 0 && t.runner[place] > t.lua)
                slower += std::string(slower.empty() ? "" : ", ") + p.name + " (" + PlaceNames[place] + ")";
        char allocations[64];
        snprintf(allocations, sizeof(allocations), "%.0f/%.0f/%.0f", t.allocations[0], t.allocations[1],
                 t.allocations[2]);
        printf("%-8s %8ld %9.4f %9.4f %9.4f %9.4f %6s %6s %6s %9.4f %6s %14s   %s\n", p.name, sized.n,
               t.runner[0], t.runner[1], t.runner[2], t.lua, Ratio(t.runner[0], t.lua).c_str(),
               Ratio(t.runner[1], t.lua).c_str(), Ratio(t.runner[2], t.lua).c_str(), t.luajit,
               Ratio(t.runner[0], t.luajit).c_str(), allocations, verdict.c_str());
    }
    printf("slower than lua5.4: %s\n", slower.empty() ? "none" : slower.c_str());
    delete World;
    RuntimeHost_Install(nullptr);
    return agree ? 0 : 1;
}
