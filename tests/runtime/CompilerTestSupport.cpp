/*
 * Compiles source text, prints the resulting trees as text and runs programs through the tree
 * interpreter or the VM, against a fake host with a few instances and scripts. The pieces share
 * file-level state: OutLog collects what t_out prints, and Host holds the instances and scripts of
 * the current run. CompilerTest_Init comes before compiling, because the names, functions and host
 * it installs must be in place by then. CompilerTest_Run fills Host, compiles the scripts and then
 * the main program, runs it and copies log and result into strings. CompilerTest_RunRegisters
 * wraps such a run, choosing the register form and capturing fatal output.
 */
#include "CompilerTestSupport.h"

#include "support/FatalErrorCapture.h"

#include <cstdio>

#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/CodeVariable.h"
#include "runtime/Constants.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"
#include "runtime/TreeInterpreter.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <memory>

namespace
{

// Leaves the result untouched, so it suits tests that look at the shape of a call rather than its
// value.
void T_Any(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// Emptied just before the main program starts, so it holds the output of one run.
std::string OutLog;

// Strings come out without quotes, unlike in ValueText. Seventeen significant digits tell any two
// different doubles apart, so 0.1 reads 0.10000000000000001.
std::string Text(const VMValue& v)
{
    if (VMValue_Kind(&v) == VALUE_STRING) return v.str ? v.str : "";
    if (VMValue_Kind(&v) == VALUE_REAL)
    {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "%.17g", v.real);
        return buffer;
    }
    if (VMValue_Kind(&v) == VALUE_ARRAY)
    {
        // The text is a separate allocation that the caller must release, hence the copy before
        // MEM_FREE.
        char* text = VMValue_ToString(&v);
        std::string result = text;
        MEM_FREE(text);
        return result;
    }
    return "<kind " + std::to_string(VMValue_Kind(&v)) + ">";
}

void T_Out(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The semicolon follows each argument, not each call: t_out(1, "a") appends "1;a;".
    for (int i = 0; i < argc; i++)
        OutLog += Text(args[i]) + ";";
}

bool GetBuiltinSeven(CInstance*, int, VMValue* out)
{
    VMValue_SetReal(out, 7);
    return true;
}

// Reads the VM's argument slots directly. The bound is the slot array's size, not the number of
// arguments passed, and an n outside it leaves the result as it was.
void T_Arg(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int n = (int)Arg_GetReal(args, 0);
    if (n >= 0 && n < MAX_CALL_ARGUMENTS) VMValue_Copy(result, &VM_ArgumentSlots[n]);
}

// A handful of instances: enough for with, other and object selectors.
struct FakeInstance
{
    int id;
    int object;
    CVariableList variables;
    // Set by t_mark and reported by InstanceMarked. A marked instance stays in the list and is
    // still found and visited.
    bool marked = false;
};

// The CInstance pointers handed out here really point at FakeInstance objects, so nothing may read
// CInstance fields through them. The only valid use is to hand them back to the host, which casts
// them back with AsFake.
CInstance* AsInstance(FakeInstance* f)
{
    return reinterpret_cast<CInstance*>(f);
}
FakeInstance* AsFake(const CInstance* i)
{
    return reinterpret_cast<FakeInstance*>(const_cast<CInstance*>(i));
}

class TestHost : public CRuntimeHost
{
  public:
    // Held by pointer, so an instance keeps its address when the vector grows.
    std::vector<std::unique_ptr<FakeInstance>> instances;
    // A script's position here is its index: FindScript returns it and ScriptCode takes it.
    std::vector<std::pair<std::string, std::unique_ptr<CCode>>> scripts;

    CInstance* FindInstance(int id) override
    {
        for (auto& f : instances)
            if (f->id == id) return AsInstance(f.get());
        return nullptr;
    }
    int InstanceId(const CInstance* i) override { return AsFake(i)->id; }
    int InstanceObjectIndex(const CInstance* i) override { return AsFake(i)->object; }
    bool InstanceMarked(const CInstance* i) override { return AsFake(i)->marked; }
    CVariableList* InstanceVariables(CInstance* i) override { return &AsFake(i)->variables; }
    // Visits in order of creation and stops as soon as the visitor returns false.
    void VisitRoomInstances(InstanceVisitor visit, void* context) override
    {
        for (auto& f : instances)
            if (!visit(AsInstance(f.get()), context)) return;
    }
    // The return value says whether the object exists, not whether anything was visited. Object 2
    // gives true without a single visit, object 4 gives false, and a visitor that stops early
    // still gives true.
    bool VisitObjectInstances(int objectIndex, InstanceVisitor visit, void* context) override
    {
        if (objectIndex < 0 || objectIndex > 3) return false;
        for (auto& f : instances)
            if (f->object == objectIndex && !visit(AsInstance(f.get()), context)) break;
        return true;
    }
    // The name points into the scripts vector, so it is valid only until that is cleared. Callers
    // that don't need it pass null.
    CCode* ScriptCode(int index, const char** name) override
    {
        if (index < 0 || index >= (int)scripts.size()) return nullptr;
        if (name) *name = scripts[index].first.c_str();
        return scripts[index].second.get();
    }
};

// Lives as long as the process, so the pointer given to RuntimeHost_Install stays valid between
// runs.
TestHost Host;

// t_mark(id): marks that instance for destruction, as instance_destroy would.
void T_Mark(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // An id that no instance has is ignored.
    if (CInstance* instance = Host.FindInstance((int)Arg_GetReal(args, 0))) AsFake(instance)->marked = true;
}

// Assigned to Code_ScriptFind as a plain function, which is why it reads the global Host. The
// match is case-sensitive, and the first of two equal names wins.
int FindScript(const char* name)
{
    for (size_t i = 0; i < Host.scripts.size(); i++)
        if (Host.scripts[i].first == name) return (int)i;
    return -1;
}

void T_Sum(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; i++)
        sum += Arg_GetReal(args, i);
    VMValue_SetReal(result, sum);
}

// A null string counts as empty text, since appending a null pointer to std::string is undefined.
void T_Concat(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    std::string text;
    for (int i = 0; i < argc; i++)
    {
        const char* s = Arg_GetString(args, i);
        text += s != nullptr ? s : "";
    }
    VMValue_SetString(result, text.c_str());
}

// Serves assignments, unary and binary nodes alike. Assignment has its own code, so "=" (101) and
// the comparison "==" (206) stay distinct. An unknown code prints "?" and so shows up as a
// mismatch in the expected dump.
const char* OperatorText(int op)
{
    switch (op)
    {
    case 101:
        return "=";
    case 102:
        return "+=";
    case 103:
        return "-=";
    case 104:
        return "*=";
    case 105:
        return "/=";
    case 114:
        return "|=";
    case 115:
        return "&=";
    case 116:
        return "^=";
    case 201:
        return "and";
    case 202:
        return "or";
    case 203:
        return "!";
    case 204:
        return "<";
    case 205:
        return "<=";
    case 206:
        return "==";
    case 207:
        return "!=";
    case 208:
        return ">=";
    case 209:
        return ">";
    case 210:
        return "+";
    case 211:
        return "-";
    case 212:
        return "*";
    case 213:
        return "/";
    case 214:
        return "div";
    case 215:
        return "mod";
    case 216:
        return "xor";
    case 217:
        return "|";
    case 218:
        return "&";
    case 219:
        return "^";
    case 220:
        return "~";
    case 221:
        return "<<";
    case 222:
        return ">>";
    }
    return "?";
}

// The quotes keep the string "1" apart from the number 1 in a dump. Any kind other than a string
// is printed through its real field.
std::string ValueText(const VMValue& v)
{
    if (VMValue_Kind(&v) == VALUE_STRING) return std::string("\"") + (v.str ? v.str : "") + "\"";
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.17g", v.real);
    return buffer;
}

// An index outside the function table prints as its number, for example "#100005".
std::string FunctionName(int index)
{
    if (index >= 0 && index < BuiltinTable.count) return BuiltinTable.items[index].name;
    return "#" + std::to_string(index);
}

// Recurses through CompilerTest_Dump and puts a space before each child, so a node without
// children becomes "(head)" with no trailing space.
std::string Children(const CodeNode& node, int from)
{
    std::string out;
    for (int i = from; i < node.Count(); i++)
        out += " " + CompilerTest_Dump(node.Child(i));
    return out;
}

std::string Form(const char* head, const CodeNode& node, int from = 0)
{
    return std::string("(") + head + Children(node, from) + ")";
}

} // namespace

void CompilerTest_Init()
{
    // Other suites of this binary empty the function table and install hosts of their own,
    // so every call puts back what the compiler tests rely on.
    Compiler_Install();
    // Only an empty list is filled. User constants left by a test would therefore survive this
    // call, and the test that adds them has to free the list.
    if (Constants_Count() == 0) Code_Constant_Init();
    int index = -1;
    // The test functions are registered together, so looking up t_arg answers for the whole group.
    if (!Code_FindFunction("t_arg", &index))
    {
        BuiltinFunction_Register("t_any", T_Any, -1);
        BuiltinFunction_Register("t_two", T_Any, 2);
        BuiltinFunction_Register("t_sum", T_Sum, -1);
        BuiltinFunction_Register("t_concat", T_Concat, -1);
        BuiltinFunction_Register("t_out", T_Out, -1);
        BuiltinFunction_Register("t_arg", T_Arg, 1);
        BuiltinFunction_Register("t_mark", T_Mark, 1);
    }
    // Installed without a check: another suite's host may be active even while the test functions
    // are still registered.
    RuntimeHost_Install(&Host);
    Code_ScriptFind = FindScript;
}

namespace
{
// The argument number is a template parameter because the getter's own index selects an element
// within the argument, not the argument itself.
template <int K> bool GetTestArgument(CInstance*, int index, VMValue* out)
{
    return VMValue_GetElement(out, &VM_ArgumentSlots[K], index);
}
bool GetTestArgumentCount(CInstance*, int, VMValue* out)
{
    VMValue_SetReal(out, VM_ArgumentCount);
    return true;
}
} // namespace

// Each name is looked up first, so repeated calls don't register it twice. The registered number
// and the template's slot must match, as with 1 and GetTestArgument<1>.
void CompilerTest_EnsureArguments()
{
    if (BuiltinVariable_Find("test_argument0") < 0)
        BuiltinVariable_RegisterArgument("test_argument0", 0, GetTestArgument<0>, nullptr);
    if (BuiltinVariable_Find("test_argument1") < 0)
        BuiltinVariable_RegisterArgument("test_argument1", 1, GetTestArgument<1>, nullptr);
    if (BuiltinVariable_Find("test_argument2") < 0)
        BuiltinVariable_RegisterArgument("test_argument2", 2, GetTestArgument<2>, nullptr);
    if (BuiltinVariable_Find("test_argument_count") < 0)
        BuiltinVariable_Register("test_argument_count", GetTestArgumentCount, nullptr);
}

// The argument variables are registered before the run because the source may name them when it is
// compiled. Register form ends up on, whatever it was before the call.
RegisterRun CompilerTest_RunRegisters(bool registers, const char* source,
                                      const std::vector<TestScript>& scripts)
{
    CompilerTest_Init();
    CompilerTest_EnsureArguments();
    VM_SetRegisterForm(registers);
    CFatalErrorCapture fatal;
    ScriptRun run = CompilerTest_Run(source, false, scripts);
    VM_SetRegisterForm(true);
    return RegisterRun{run.compiled, run.error, run.log, run.result, fatal.Output()};
}

void CompilerTest_EnsureBuiltinVariable()
{
    if (BuiltinVariable_Find("t_builtin") < 0)
        BuiltinVariable_Register("t_builtin", GetBuiltinSeven, nullptr);
}

// A variable with a fixed instance is a leaf such as x@-6, while other variables print as a "(v
// name ...)" form with their children. An unlisted kind prints its number instead of failing.
std::string CompilerTest_Dump(const CodeNode& node)
{
    switch (node.kind)
    {
    case NODE_EMPTY_PROGRAM:
        return "<empty>";
    case NODE_EMPTY:
        return ";";
    case NODE_CONSTANT:
        return ValueText(node.value);
    case NODE_CALL:
        return Form(FunctionName(node.op).c_str(), node);
    case NODE_VARIABLE:
        return Form((std::string("v ") + Code_Variable_GetName(node.op)).c_str(), node);
    case NODE_FIXED_VARIABLE:
        return std::string(Code_Variable_GetName(node.op)) + "@" + std::to_string(node.instance);
    case NODE_IF:
        return Form("if", node);
    case NODE_WHILE:
        return Form("while", node);
    case NODE_DO:
        return Form("do", node);
    case NODE_FOR:
        return Form("for", node);
    case NODE_REPEAT:
        return Form("repeat", node);
    case NODE_EXIT:
        return "exit";
    case NODE_BREAK:
        return "break";
    case NODE_CONTINUE:
        return "continue";
    case NODE_WITH:
        return Form("with", node);
    case NODE_RETURN:
        return Form("return", node);
    case NODE_SWITCH:
        return Form("switch", node);
    case NODE_CASE:
        return Form("case", node);
    case NODE_CONSTANT_CASE:
        return Form("case=", node);
    case NODE_DEFAULT:
        return "default";
    case NODE_VAR:
    case NODE_GLOBALVAR:
    {
        // The children carry only a variable number in op, so they are printed as bare names and
        // not dumped as nodes.
        std::string out = node.kind == NODE_VAR ? "(var" : "(globalvar";
        for (const CodeNode& name : node.children)
            out += std::string(" ") + Code_Variable_GetName(name.op);
        return out + ")";
    }
    case NODE_ASSIGN:
        return Form(OperatorText(node.op), node);
    case NODE_BLOCK:
        return Form("block", node);
    case NODE_UNARY:
        // Minus shares code 211 between its unary and binary use; "neg" tells them apart.
        return Form(node.op == 211 ? "neg" : OperatorText(node.op), node);
    case NODE_BINARY:
        return Form(OperatorText(node.op), node);
    }
    return "<kind " + std::to_string(node.kind) + ">";
}

// An expression that folds completely has a value instead of a tree to show, so it is reported as
// "const 84", for example.
CompileOutcome CompilerTest_Compile(const char* source, bool isExpression)
{
    CompilerTest_Init();
    CompileOutcome outcome;
    CCode code(source, isExpression);
    outcome.ok = code.Compile("test");
    if (outcome.ok)
        outcome.tree = code.m_kind == CODE_CONSTANT ? "const " + ValueText(code.m_constant)
                                                    : CompilerTest_Dump(*code.m_tree);
    else
        outcome.error = CodeErrorText != nullptr ? CodeErrorText : "";
    // The flag is global; left set, it would carry this failure into the next compile. The text
    // has already been copied.
    CodeErrorFlag = false;
    return outcome;
}

ScriptRun CompilerTest_Run(const char* source, bool treeMode, const std::vector<TestScript>& scripts)
{
    CompilerTest_Init();
    ScriptRun run;
    // Put back on both ways out, after a script that fails to compile as well as at the end.
    bool savedMode = Code_ByteCodeMode;
    // Set before the first compile, so that the scripts and the main program are compiled under
    // the same mode.
    Code_ByteCodeMode = !treeMode;
    Variable_Global_Init();
    Host.instances.clear();
    for (auto [id, object] :
         {std::pair{100001, 0}, std::pair{100002, 1}, std::pair{100003, 1}, std::pair{140000, 3}})
    {
        auto f = std::make_unique<FakeInstance>();
        f->id = id;
        f->object = object;
        Host.instances.push_back(std::move(f));
    }
    // Names first, so that scripts can call each other whatever their order.
    Host.scripts.clear();
    for (const TestScript& s : scripts)
        Host.scripts.emplace_back(s.name, std::make_unique<CCode>(s.source, false));
    // A script that fails ends the run with compiled still false and its error text set. What then
    // remains in Host is cleared at the start of the next run.
    for (auto& [name, code] : Host.scripts)
    {
        if (!code->Compile(name.c_str()))
        {
            run.error = CodeErrorText ? CodeErrorText : "";
            CodeErrorFlag = false;
            Code_ByteCodeMode = savedMode;
            return run;
        }
    }
    CCode code(source, false);
    run.compiled = code.Compile("test");
    if (!run.compiled)
        run.error = CodeErrorText ? CodeErrorText : "";
    else
    {
        OutLog.clear();
        VMValue result{};
        CInstance* self = Host.FindInstance(100001);
        CInstance* other = Host.FindInstance(100002);
        if (treeMode)
        {
            run.ok = Exec_Run(self, other, &code, &result);
            if (!run.ok) run.error = CodeErrorText ? CodeErrorText : "";
        }
        else
        {
            // VM_Execute's outcome is not examined, so ok says nothing about the run here;
            // CompilerTest_RunRegisters shows fatal errors through its captured output.
            run.ok = true;
            if (code.m_byteCode)
                VM_Execute("test", self, other, code.m_byteCode, &result, code.m_debugInfo, code.m_text);
        }
        run.log = OutLog;
        // Turned into text before VMValue_Free, which ends the value's life.
        run.result = Text(result);
        VMValue_Free(&result);
    }
    CodeErrorFlag = false;
    Host.scripts.clear();
    Host.instances.clear();
    Code_ByteCodeMode = savedMode;
    return run;
}
