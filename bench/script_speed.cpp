// Script speed: five programs compiled once and run on the VM, beside the same algorithms in
// Lua 5.4 (bench/lua/). Each pair's times and the ratio runner / lua5.4 are printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/Compiler.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeHost.h"
#include "runtime/VM.h"
#include "runtime/VariableList.h"

namespace
{

// One instance to run against, and the scripts the programs call.
struct BenchInstance
{
    CVariableList variables;
};

class BenchHost : public CRuntimeHost
{
  public:
    BenchInstance self;
    std::vector<std::pair<std::string, std::unique_ptr<CCode>>> scripts;

    CVariableList* InstanceVariables(CInstance*) override { return &self.variables; }
    int InstanceId(const CInstance*) override { return 100000; }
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

bool GetArgument0(CInstance*, int, VMValue* out)
{
    VMValue_Copy(out, &VM_ArgumentSlots[0]);
    return true;
}

struct Program
{
    const char* name;
    const char* lua;
    int n;
    int reps;
    const char* source;
};

const Program Programs[] = {
    {"fib", "fib.lua", 25, 4, "return fib(25)"},
    {"loop", "loop.lua", 1000000, 2,
     "var i, s; for (i = 0; i < 1000000; i += 1) { s = s + (i * 3 + 1) / 2 - (i mod 7) } return s"},
    {"strings", "strings.lua", 20000, 5,
     "var i, s; s = \"\"; for (i = 0; i < 20000; i += 1) { s = s + \"ab\" } return s"},
    {"array1d", "array1d.lua", 30000, 4,
     "var i, s, a; for (i = 0; i < 30000; i += 1) { a[i] = i * 2 } s = 0; "
     "for (i = 0; i < 30000; i += 1) { s += a[i] } return s"},
    {"array2d", "array2d.lua", 150, 40,
     "var i, j, s, a; for (i = 0; i < 150; i += 1) for (j = 0; j < 150; j += 1) a[i, j] = i + j; s = 0; "
     "for (i = 0; i < 150; i += 1) for (j = 0; j < 150; j += 1) s += a[i, j]; return s"},
};

std::string LuaFolder()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/lua/";
}

// Runs the Lua script and reads the seconds it reports (process start-up is not counted).
double LuaSeconds(const Program& p, std::string* result)
{
    std::string command =
        "lua5.4 " + LuaFolder() + p.lua + " " + std::to_string(p.n) + " " + std::to_string(p.reps);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256] = {};
    bool got = fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    if (!got) return -1;
    char* tab = strchr(line, '\t');
    if (tab == nullptr) return -1;
    *result = std::string(line, tab - line);
    return atof(tab + 1);
}

std::string ResultText(const VMValue& v)
{
    if (VMValue_Kind(&v) == VALUE_STRING) return std::to_string(v.str ? strlen(v.str) : 0) + " chars";
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.15g", v.real);
    return buffer;
}

// Best of three timed rounds of reps runs.
double RunnerSeconds(const Program& p, std::string* result)
{
    CCode code(p.source, false);
    if (!code.Compile(p.name) || code.m_byteCode == nullptr)
    {
        fprintf(stderr, "%s: does not compile\n", p.name);
        return -1;
    }
    CInstance* self = reinterpret_cast<CInstance*>(&Host.self);
    double best = 1e30;
    for (int round = 0; round < 3; round++)
    {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < p.reps; r++)
        {
            VMValue value{};
            VM_Execute(p.name, self, self, code.m_byteCode, &value, nullptr, code.m_text);
            if (r == p.reps - 1 && round == 0) *result = ResultText(value);
            VMValue_Free(&value);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    return best;
}

} // namespace

// With an argument, only the program of that name runs.
int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    BuiltinVariable_Init();
    BuiltinVariable_RegisterArgument("argument0", 0, GetArgument0, nullptr);
    Variable_Global_Init();
    Compiler_Install();
    Code_Constant_Init();
    RuntimeHost_Install(&Host);
    Code_ScriptFind = FindScript;
    Host.scripts.emplace_back(
        "fib",
        std::make_unique<CCode>(
            "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)", false));
    if (!Host.scripts[0].second->Compile("fib"))
    {
        fprintf(stderr, "fib script does not compile\n");
        return 1;
    }

    printf("%-10s %12s %12s %8s   %s\n", "program", "runner (s)", "lua5.4 (s)", "ratio", "results");
    for (const Program& p : Programs)
    {
        if (only != nullptr && strcmp(only, p.name) != 0) continue;
        std::string ours, theirs;
        double runner = RunnerSeconds(p, &ours);
        double lua = LuaSeconds(p, &theirs);
        if (lua > 0)
            printf("%-10s %12.4f %12.4f %8.2f   %s / %s\n", p.name, runner, lua, runner / lua, ours.c_str(),
                   theirs.c_str());
        else
            printf("%-10s %12.4f %12s %8s   %s\n", p.name, runner, "n/a", "n/a", ours.c_str());
    }
    RuntimeHost_Install(nullptr);
    return 0;
}
