/*
 * Runs compiled scripts by walking their syntax trees. Exec_Run has the unit checked and a context
 * opened with self, other and the code; statements and expressions then call each other
 * recursively, child by child. Statements answer an outcome (normal, break, continue, exit or
 * error) that travels up until a loop, with, switch or the run itself takes it, while values
 * travel through the result slot. An error is reported near where it arises and then passed up as
 * an outcome. Script calls nest a new run and use the VM's argument slots, which are saved and
 * restored around each call.
 */
#include "runtime/TreeInterpreter.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/CodeVariable.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/Limits.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"
#include "runtime/TreeOperators.h"
#include "runtime/VariableList.h"
#include "runtime/vm/VM.h"

namespace
{

// Tree-mode runs open at once: every script call nests a run, so this bounds recursion.
int RunNesting = 0;

// A variable reference with its instance and index expressions already evaluated, so that it can
// be read and then written without running them twice.
struct VariableRef
{
    // A SELECTOR_ value, an object index or an instance id.
    int selector;
    int id;
    int index; // ARRAY_INDEX_NONE for the whole value
};

// A value slot that frees what it holds when it goes out of scope.
struct TempValue
{
    // Starts empty, so the destructor has a valid value to free even when the evaluation failed.
    // Copying is deleted because two slots would then free the same value.
    VMValue v{};
    TempValue() = default;
    TempValue(const TempValue&) = delete;
    TempValue& operator=(const TempValue&) = delete;
    ~TempValue() { VMValue_Free(&v); }
};

bool IsReal(const VMValue& v)
{
    return VMValue_Kind(&v) == VALUE_REAL;
}

// Answers EXEC_ERROR so that callers can report and return in one statement; the bool routines use
// the comma form to answer false instead.
int Fail(ExecContext* context, int position, const char* message)
{
    ReportCompileError(context->code, position, message);
    return EXEC_ERROR;
}

// Evaluates an array index child: a real, rounded, in 0..31999.
bool ArrayIndex(ExecContext* context, const CodeNode& node, int* index)
{
    TempValue value;
    if (Exec_Expression(context, node, &value.v) != EXEC_NORMAL) return false;
    if (!IsReal(value.v)) return Fail(context, node.position, "Wrong type of array index"), false;
    // The range is tested after rounding, so -0.4 is accepted as 0 while 31999.6 becomes 32000 and
    // is refused. *index is written only on success.
    int n = Real_RoundInt32(value.v.real);
    if (n < 0) return Fail(context, node.position, "Negative array index"), false;
    if (n >= ARRAY_ROW_STRIDE) return Fail(context, node.position, "Array index >= 32000"), false;
    *index = n;
    return true;
}

// Evaluates the parts of a variable node in order: the instance, then the first and the second
// index. It stops at the first failure, which has been reported by then, so callers just return
// EXEC_ERROR.
bool Resolve(ExecContext* context, const CodeNode& node, VariableRef* ref)
{
    ref->id = node.op;
    ref->index = ARRAY_INDEX_NONE;
    // A fixed variable carries its selector in the node and has no index, so nothing is evaluated.
    if (node.kind == NODE_FIXED_VARIABLE)
    {
        ref->selector = node.instance;
        return true;
    }
    TempValue instance;
    if (Exec_Expression(context, node.Child(0), &instance.v) != EXEC_NORMAL) return false;
    if (!IsReal(instance.v))
        return Fail(context, node.Child(0).position, "Wrong type of variable index"), false;
    ref->selector = Real_RoundInt32(instance.v.real);
    if (node.Count() >= 2)
    {
        int first = 0;
        if (!ArrayIndex(context, node.Child(1), &first)) return false;
        ref->index = first;
        if (node.Count() >= 3)
        {
            int second = 0;
            if (!ArrayIndex(context, node.Child(2), &second)) return false;
            // Two indices fold into one number: [2, 5] gives 2 * 32000 + 5 = 64005. A single index
            // [5] stays 5, the same element as [0, 5]. With both held to 31999 the largest result
            // is 1023999999, which still fits an int.
            ref->index = first * ARRAY_ROW_STRIDE + second;
        }
    }
    return true;
}

// False means that the variable or element could not be read; ReadVariable decides what follows
// from that.
bool ReadBySelector(ExecContext* context, const VariableRef& ref, VMValue* out)
{
    switch (ref.selector)
    {
    case SELECTOR_LOCAL:
        // A local exists only once written; reading it earlier is an unknown variable.
        return context->locals != nullptr && context->locals->Contains(ref.id) &&
               context->locals->Get(ref.id, ref.index, out);
    // No instance was written, so a globalvar declaration made before this read decides between
    // global and self. The check is made on each access, as the declaration is itself a statement
    // that runs.
    case SELECTOR_UNSPECIFIED:
        if (Variable_IsGlobalVar(ref.id)) return Variable_Global_Get(ref.id, ref.index, out);
        return Variable_InstanceGet(context->self, ref.id, ref.index, out);
    case SELECTOR_GLOBAL:
        return Variable_Global_Get(ref.id, ref.index, out);
    case SELECTOR_NOONE:
        return false;
    case SELECTOR_OTHER:
        return Variable_InstanceGet(context->other, ref.id, ref.index, out);
    case SELECTOR_SELF:
        return Variable_InstanceGet(context->self, ref.id, ref.index, out);
    default:
        // Zero and above covers both object indexes and instance ids. Negative selectors not
        // handled above name nothing to read.
        if (ref.selector == SELECTOR_ALL || ref.selector >= 0)
            return Variable_GetByTarget(ref.selector, ref.id, ref.index, out);
        return false;
    }
}

int ReadVariable(ExecContext* context, const VariableRef& ref, int position, VMValue* out)
{
    // The slot is emptied and set to real 0 before the read, and again after a failed one, so a
    // failed read leaves no partial value behind.
    VMValue_Free(out);
    VMValue_SetReal(out, 0.0);
    if (ReadBySelector(context, ref, out)) return EXEC_NORMAL;
    VMValue_Free(out);
    VMValue_SetReal(out, 0.0);
    if (RuntimeHost()->VariableErrors()) return EXEC_NORMAL;
    std::string message = std::string("Unknown variable ") + Code_Variable_GetName(ref.id);
    // The hint about bounds is added for indexes above 0 only: a failed read of element 0 is
    // worded like that of a plain variable.
    if (ref.index != ARRAY_INDEX_NONE && ref.index != 0) message += " or array index out of bounds";
    return Fail(context, position, message.c_str());
}

// Mirrors the selector choice of ReadBySelector. A selector that names no target, such as noone,
// leaves written false and ends in the error below.
int WriteVariable(ExecContext* context, const VariableRef& ref, int position, VMValue* value)
{
    bool written = false;
    switch (ref.selector)
    {
    case SELECTOR_LOCAL:
        // The list of locals is created by the first write, so a run without locals allocates
        // none. RunUnit deletes it when the run ends.
        if (context->locals == nullptr) context->locals = new CVariableList();
        written = context->locals->Set(ref.id, ref.index, value);
        break;
    case SELECTOR_UNSPECIFIED:
        if (Variable_IsGlobalVar(ref.id))
            written = Variable_Global_Set(ref.id, ref.index, value);
        else
            written = Variable_InstanceSet(context->self, ref.id, ref.index, value);
        break;
    case SELECTOR_GLOBAL:
        written = Variable_Global_Set(ref.id, ref.index, value);
        break;
    case SELECTOR_OTHER:
        written = Variable_InstanceSet(context->other, ref.id, ref.index, value);
        break;
    case SELECTOR_SELF:
        written = Variable_InstanceSet(context->self, ref.id, ref.index, value);
        break;
    default:
        if (ref.selector == SELECTOR_ALL || ref.selector >= 0)
            written = Variable_SetByTarget(ref.selector, ref.id, ref.index, value);
        break;
    }
    if (!written) return Fail(context, position, "Cannot assign to the variable");
    return EXEC_NORMAL;
}

// Maps a compound assignment token to its binary operator, += to + for example; 0 for a token that
// is not listed.
int CompoundOperator(int assignment)
{
    switch (assignment)
    {
    case TOKEN_ASSIGN_PLUS:
        return TOKEN_PLUS;
    case TOKEN_ASSIGN_MINUS:
        return TOKEN_MINUS;
    case TOKEN_ASSIGN_TIMES:
        return TOKEN_TIMES;
    case TOKEN_ASSIGN_DIVIDE:
        return TOKEN_DIVIDE;
    case TOKEN_ASSIGN_OR:
        return TOKEN_BIT_OR;
    case TOKEN_ASSIGN_AND:
        return TOKEN_BIT_AND;
    case TOKEN_ASSIGN_XOR:
        return TOKEN_BIT_XOR;
    }
    return 0;
}

// Resolves the target once, then evaluates the right side, then reads the current value. For
// a[f()] += 1 this calls f a single time, and both the read and the write use the element it gave.
int Exec_Assign(ExecContext* context, const CodeNode& node)
{
    VariableRef ref{};
    if (!Resolve(context, node.Child(0), &ref)) return EXEC_ERROR;
    TempValue value;
    if (Exec_Expression(context, node.Child(1), &value.v) != EXEC_NORMAL) return EXEC_ERROR;
    if (node.op == TOKEN_ASSIGN) return WriteVariable(context, ref, node.position, &value.v);

    TempValue current;
    // Read after the right side has run, so changes made there count: with x at 5, x += f() where
    // f sets x to 10 and returns 1 stores 11.
    if (ReadVariable(context, ref, node.position, &current.v) != EXEC_NORMAL) return EXEC_ERROR;
    if (!Code_BinaryOperator(context->code, node.position, CompoundOperator(node.op), &current.v, &value.v))
        return EXEC_ERROR;
    // The operator has left its answer in current, its left operand.
    return WriteVariable(context, ref, node.position, &current.v);
}

// Runs a script the way a script call does in tree mode: its arguments in the argument slots
// for the duration of the call.
bool CallScript(ExecContext* context, int scriptIndex, int argc, VMValue* args, VMValue* result)
{
    const char* name = nullptr;
    CCode* script = RuntimeHost()->ScriptCode(scriptIndex, &name);
    // Nothing is reported here; Exec_Call adds the message when no error has been flagged yet.
    if (script == nullptr) return false;
    // The caller's arguments are set aside for the call and come back afterwards.
    VMValue saved[MAX_CALL_ARGUMENTS];
    // The values are moved as raw bytes, and the slots are cleared right after. Ownership then
    // lies with saved alone, so filling and freeing the slots for the callee does not touch the
    // caller's strings.
    memcpy(saved, VM_ArgumentSlots, sizeof(saved));
    int savedCount = VM_ArgumentCount;
    int savedTop = VM_ArgumentTop;
    for (VMValue& slot : VM_ArgumentSlots)
        slot = VMValue{};
    VM_ArgumentTop = 0;
    for (int i = 0; i < argc && i < MAX_CALL_ARGUMENTS; i++)
        VMValue_Copy(VM_ArgumentSlotForWrite(i), &args[i]);
    VM_ArgumentCount = argc;
    // The script runs with the caller's self and other, so it acts on the same instances as the
    // calling code.
    bool ok = Exec_Run(context->self, context->other, script, result);
    // A script that ends without return gives real 0, as a byte-code call does.
    if (VMValue_Kind(result) == VALUE_UNDEFINED) VMValue_SetReal(result, 0.0);
    // The callee's arguments must be freed before the saved bytes are copied back, since the copy
    // overwrites the slots without releasing what they hold. This also runs after a failed script,
    // so the caller's arguments return either way.
    for (VMValue& slot : VM_ArgumentSlots)
        VMValue_Free(&slot);
    memcpy(VM_ArgumentSlots, saved, sizeof(saved));
    VM_ArgumentTop = savedTop;
    VM_ArgumentCount = savedCount;
    return ok;
}

// Evaluates the arguments from left to right, then picks the built-in table, a script or an
// extension by the range in which the function index lies. When an argument fails, the function is
// not called.
int Exec_Call(ExecContext* context, const CodeNode& node, VMValue* result)
{
    // All slots start empty, so the loop at the end can free every one of them even when
    // evaluation stopped halfway.
    VMValue args[MAX_CALL_ARGUMENTS] = {};
    // Children past MAX_CALL_ARGUMENTS are neither evaluated nor passed.
    int argc = node.Count() < MAX_CALL_ARGUMENTS ? node.Count() : MAX_CALL_ARGUMENTS;
    int outcome = EXEC_NORMAL;
    for (int i = 0; i < argc && outcome == EXEC_NORMAL; i++)
        outcome = Exec_Expression(context, node.Child(i), &args[i]);

    if (outcome == EXEC_NORMAL)
    {
        // Real 0 is the value of a routine that writes no result.
        VMValue_Free(result);
        VMValue_SetReal(result, 0.0);
        int index = node.op;
        if (index >= 0 && index < FUNCTION_INDEX_SCRIPT)
        {
            if (index >= BuiltinTable.count || BuiltinTable.items[index].routine == nullptr)
                outcome = Fail(context, node.position, "Unknown function or script.");
            else
            {
                // A routine may lead to further calls, for instance by running a script, so the
                // entry is put back instead of being cleared.
                const BuiltinFunction* previous = CurrentBuiltin;
                CurrentBuiltin = &BuiltinTable.items[index];
                CurrentBuiltin->routine(result, context->self, context->other, argc, args);
                CurrentBuiltin = previous;
            }
        }
        else if (index >= FUNCTION_INDEX_SCRIPT && index < FUNCTION_INDEX_EXTENSION)
        {
            // The base is taken off first: with a base of 100000, index 100003 is script 3.
            if (!CallScript(context, index - FUNCTION_INDEX_SCRIPT, argc, args, result)) outcome = EXEC_ERROR;
        }
        else if (index >= FUNCTION_INDEX_EXTENSION)
        {
            if (!RuntimeHost()->CallExtension(index - FUNCTION_INDEX_EXTENSION, argc, args, result))
                outcome = EXEC_ERROR;
        }
        // Covers failures that nobody has reported, such as a script index without code. An error
        // already flagged keeps its own message.
        if (outcome == EXEC_ERROR && !CodeErrorFlag)
            Fail(context, node.position, "Unknown function or script.");
    }
    for (VMValue& arg : args)
        VMValue_Free(&arg);
    return outcome;
}

// A real condition, or an error with message at the condition's position.
bool Condition(ExecContext* context, const CodeNode& node, const char* message, double* value)
{
    TempValue v;
    if (Exec_Expression(context, node, &v.v) != EXEC_NORMAL) return false;
    if (!IsReal(v.v)) return Fail(context, node.position, message), false;
    *value = v.v.real;
    return true;
}

// Loop bodies: 0 and continue go on, break ends the loop normally, anything else returns.
bool LoopGoesOn(int outcome, int* result)
{
    // Break turns into a normal outcome here, so it ends just the innermost loop; exit and error
    // pass through and unwind the loops around it too.
    if (outcome == EXEC_NORMAL || outcome == EXEC_CONTINUE) return true;
    *result = outcome == EXEC_BREAK ? EXEC_NORMAL : outcome;
    return false;
}

// Tests before each round, so the body may not run at all.
int Exec_While(ExecContext* context, const CodeNode& node, VMValue* result)
{
    for (;;)
    {
        double c = 0;
        if (!Condition(context, node.Child(0), "bool expression expected", &c)) return EXEC_ERROR;
        // The comparison is made in float: 0.5 counts as true, and so does 0.49999999, which
        // rounds to 0.5f.
        if ((float)c < 0.5f) return EXEC_NORMAL;
        // Drops any value that an earlier round left in the slot.
        VMValue_Free(result);
        int outcome = 0;
        if (!LoopGoesOn(Exec_Statement(context, node.Child(1), result), &outcome)) return outcome;
    }
}

// Runs the body before the first test, so it runs at least once. Continue also goes on to the
// test, which ends the loop once it is true.
int Exec_Do(ExecContext* context, const CodeNode& node, VMValue* result)
{
    for (;;)
    {
        int outcome = 0;
        if (!LoopGoesOn(Exec_Statement(context, node.Child(0), result), &outcome)) return outcome;
        double c = 0;
        if (!Condition(context, node.Child(1), "bool expression expected", &c)) return EXEC_ERROR;
        if ((float)c >= 0.5f) return EXEC_NORMAL;
    }
}

// The children are the start statement, the condition, the step and the body, in that order; the
// body is child 3 although it runs before the step.
int Exec_For(ExecContext* context, const CodeNode& node, VMValue* result)
{
    int outcome = Exec_Statement(context, node.Child(0), result);
    if (outcome != EXEC_NORMAL) return outcome;
    for (;;)
    {
        double c = 0;
        if (!Condition(context, node.Child(1), "Expression expected", &c)) return EXEC_ERROR;
        if ((float)c < 0.5f) return EXEC_NORMAL;
        if (!LoopGoesOn(Exec_Statement(context, node.Child(3), result), &outcome)) return outcome;
        // A continue in the body arrives here as well, so the step is not skipped and the loop
        // still advances.
        outcome = Exec_Statement(context, node.Child(2), result);
        if (outcome != EXEC_NORMAL) return outcome;
    }
}

int Exec_Repeat(ExecContext* context, const CodeNode& node, VMValue* result)
{
    double count = 0;
    if (!Condition(context, node.Child(0), "Repeat count must be a number", &count)) return EXEC_ERROR;
    // The count is evaluated once and rounded to an integer, so changes the body makes to the
    // variables behind it have no effect. In the default rounding mode halves go to the even
    // number: 2.5 repeats twice. Zero and negative counts run nothing.
    int64_t n = Real_ToInt64(std::nearbyint(count));
    for (int64_t i = 0; i < n; i++)
    {
        int outcome = 0;
        if (!LoopGoesOn(Exec_Statement(context, node.Child(1), result), &outcome)) return outcome;
    }
    return EXEC_NORMAL;
}

// Runs the body once for self or other, or once per gathered instance, by swapping self and other
// in the context. All exits from the loop pass the restore below it, so the code after the block
// sees its own instances again.
int Exec_With(ExecContext* context, const CodeNode& node, VMValue* result)
{
    double target = 0;
    if (!Condition(context, node.Child(0), "Object id expected", &target)) return EXEC_ERROR;
    int selector = Real_RoundInt32(target);
    // The ids are gathered first, so instances the body creates are not visited and one it
    // destroys is not reached through a stale pointer. Each is looked up again when its turn
    // comes: one the body destroyed or deactivated meanwhile is passed over.
    std::vector<int32_t> ids;
    WithTargets targets{&ids};
    // False leaves out the pending object-changed and activation-changed lists.
    WithChoice choice = Selector_WithTargets(selector, false, &targets);
    if (choice == WITH_LOCAL) return Fail(context, node.position, "Cannot use local in with statement.");
    if (choice == WITH_GLOBAL) return Fail(context, node.position, "Cannot use global in with statement.");
    CRuntimeHost* host = RuntimeHost();
    // Taken before the context is changed; used only when the body runs once.
    CInstance* single = choice == WITH_OTHER ? context->other : context->self;

    CInstance* savedSelf = context->self;
    CInstance* savedOther = context->other;
    int outcome = EXEC_NORMAL;
    bool once = choice != WITH_GATHERED;
    size_t runs = once ? 1 : ids.size();
    for (size_t i = 0; i < runs; i++)
    {
        CInstance* instance = single;
        if (!once)
        {
            instance = host->FindInstance(ids[i]);
            if (!Selector_IsLive(instance)) continue;
        }
        context->self = instance;
        // Inside the body, other is the instance that ran the with: when A runs it over B, self is
        // B and other is A. This is set anew for each instance and uses savedSelf, not the self of
        // the previous round.
        context->other = savedSelf;
        outcome = Exec_Statement(context, node.Child(1), result);
        // Break ends the whole with-block, not just the turn of this instance. Continue matches
        // neither test and moves on to the next instance.
        if (outcome == EXEC_BREAK)
        {
            outcome = EXEC_NORMAL;
            break;
        }
        if (outcome == EXEC_ERROR || outcome == EXEC_EXIT) break;
    }
    context->self = savedSelf;
    context->other = savedOther;
    // A continue in the last turn must not leak out, or it would act on a loop around the
    // with-block.
    return outcome == EXEC_CONTINUE ? EXEC_NORMAL : outcome;
}

bool IsLabel(int kind)
{
    return kind == NODE_CASE || kind == NODE_CONSTANT_CASE || kind == NODE_DEFAULT;
}

// Values of different kinds do not match, so the real 1 is not equal to the string "1". Reals are
// compared exactly, with no tolerance, and strings byte by byte.
bool LabelMatches(const VMValue& label, const VMValue& value)
{
    if (VMValue_Kind(&label) != VMValue_Kind(&value)) return false;
    if (VMValue_Kind(&value) == VALUE_REAL) return label.real == value.real;
    if (VMValue_Kind(&value) == VALUE_STRING)
    {
        // strcmp must not be given null, so a null string matches only another null one.
        if (label.str == nullptr || value.str == nullptr) return label.str == value.str;
        return strcmp(label.str, value.str) == 0;
    }
    return false;
}

// Child 0 is the value; the others are a flat list in which labels and statements alternate as
// written. The first loop finds the label to start from, the second runs the statements after it.
int Exec_Switch(ExecContext* context, const CodeNode& node, VMValue* result)
{
    TempValue value;
    if (Exec_Expression(context, node.Child(0), &value.v) != EXEC_NORMAL) return EXEC_ERROR;
    int start = -1;
    for (int i = 1; i < node.Count() && start < 0; i++)
    {
        const CodeNode& child = node.Child(i);
        if (child.kind == NODE_DEFAULT)
            start = i;
        else if (child.kind == NODE_CONSTANT_CASE)
        {
            if (LabelMatches(child.Child(0).value, value.v)) start = i;
        }
        else if (child.kind == NODE_CASE)
        {
            TempValue label;
            // Labels that are expressions are evaluated in order and only until one matches, so
            // the calls in later labels do not run.
            if (Exec_Expression(context, child.Child(0), &label.v) != EXEC_NORMAL) return EXEC_ERROR;
            if (LabelMatches(label.v, value.v)) start = i;
        }
    }
    if (start < 0) return EXEC_NORMAL;
    for (int i = start + 1; i < node.Count(); i++)
    {
        // Labels met on the way are passed over, which gives fall-through: in case 1: A; case 2:
        // B; the value 1 runs A and then B.
        if (IsLabel(node.Child(i).kind)) continue;
        int outcome = Exec_Statement(context, node.Child(i), result);
        if (outcome == EXEC_BREAK) return EXEC_NORMAL;
        // Continue is returned as it is, for the loop around the switch to take.
        if (outcome != EXEC_NORMAL) return outcome;
    }
    return EXEC_NORMAL;
}

// Checks that the unit can run, then runs it in a context of its own. The checks come before the
// nesting count is raised, so their early returns need not lower it.
bool RunUnit(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    // A constant unit needs no tree, as its value is stored in the code itself.
    if (!code->m_compiled || (code->m_kind != CODE_CONSTANT && code->m_tree == nullptr))
    {
        ReportCompileError(code, 0, "Internal Error: Executing non-compiled code->");
        return false;
    }
    // Handled before the instance check, so a constant can be read with a null self or other.
    if (code->m_kind == CODE_CONSTANT)
    {
        VMValue_Free(result);
        *result = VMValue{};
        VMValue_Copy(result, &code->m_constant);
        return true;
    }
    if (self == nullptr || other == nullptr)
    {
        ReportCompileError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    // Each nested run also uses native stack through the recursive walk; this limit turns endless
    // script recursion into a script error.
    if (RunNesting >= TREE_MAX_NESTED_RUNS)
    {
        ReportCompileError(code, 0, "Stack overflow...");
        return false;
    }
    ExecContext context;
    context.self = self;
    context.other = other;
    context.code = code;
    // Emptied before the run: CallScript tells by an undefined result that no return gave a value.
    VMValue_Free(result);
    RunNesting++;
    int outcome = code->m_kind == CODE_EXPRESSION ? Exec_Expression(&context, *code->m_tree, result)
                                                  : Exec_Program(&context, *code->m_tree, result);
    RunNesting--;
    // The locals live for one run only; the pointer is still null when none was written, and
    // deleting null does nothing.
    delete context.locals;
    // Exit, and a break or continue outside a loop, also count as a successful end.
    return outcome != EXEC_ERROR;
}

} // namespace

// Leaves the value in result, replacing what was there. Nested calls use the same slot for the
// first operand, so result should not be a slot that the expression still has to read.
int Exec_Expression(ExecContext* context, const CodeNode& node, VMValue* result)
{
    switch (node.kind)
    {
    case NODE_CONSTANT:
        VMValue_Free(result);
        *result = VMValue{};
        VMValue_Copy(result, &node.value);
        return EXEC_NORMAL;
    case NODE_CALL:
        return Exec_Call(context, node, result);
    case NODE_VARIABLE:
    case NODE_FIXED_VARIABLE:
    {
        VariableRef ref{};
        if (!Resolve(context, node, &ref)) return EXEC_ERROR;
        return ReadVariable(context, ref, node.position, result);
    }
    case NODE_UNARY:
    {
        const CodeNode& operand = node.Child(0);
        // The operand is evaluated straight into result and the operator changes it in place.
        if (Exec_Expression(context, operand, result) != EXEC_NORMAL) return EXEC_ERROR;
        return Code_UnaryOperator(context->code, operand.position, node.op, result) ? EXEC_NORMAL
                                                                                    : EXEC_ERROR;
    }
    case NODE_BINARY:
    {
        // Both operands are always evaluated, && and || included.
        if (Exec_Expression(context, node.Child(0), result) != EXEC_NORMAL) return EXEC_ERROR;
        TempValue right;
        if (Exec_Expression(context, node.Child(1), &right.v) != EXEC_NORMAL) return EXEC_ERROR;
        // result holds the left operand and receives the answer, so only the right one needs a
        // temporary slot.
        return Code_BinaryOperator(context->code, node.Child(1).position, node.op, result, &right.v)
                   ? EXEC_NORMAL
                   : EXEC_ERROR;
    }
    }
    return Fail(context, node.position, "(Sub-)expression expected.");
}

// Answers how control goes on after the statement. result receives a value only through a return
// somewhere below; other statements use it as a slot to pass down.
int Exec_Statement(ExecContext* context, const CodeNode& node, VMValue* result)
{
    switch (node.kind)
    {
    case NODE_CALL:
    {
        // The value of a call used as a statement goes to its own slot and is freed there, so it
        // cannot be taken for the script's return value.
        TempValue ignored;
        return Exec_Call(context, node, &ignored.v);
    }
    case NODE_IF:
    {
        double c = 0;
        if (!Condition(context, node.Child(0), "Expression expected", &c)) return EXEC_ERROR;
        // More than 0.5 is needed here, compared as a double: a condition of exactly 0.5 takes the
        // else branch, whereas a while loop runs on it.
        if (c > 0.5) return Exec_Statement(context, node.Child(1), result);
        if (node.Count() > 2) return Exec_Statement(context, node.Child(2), result);
        return EXEC_NORMAL;
    }
    case NODE_WHILE:
        return Exec_While(context, node, result);
    case NODE_DO:
        return Exec_Do(context, node, result);
    case NODE_FOR:
        return Exec_For(context, node, result);
    case NODE_REPEAT:
        return Exec_Repeat(context, node, result);
    case NODE_EXIT:
        return EXEC_EXIT;
    case NODE_BREAK:
        return EXEC_BREAK;
    case NODE_CONTINUE:
        return EXEC_CONTINUE;
    case NODE_WITH:
        return Exec_With(context, node, result);
    case NODE_RETURN:
        // Return shares its outcome with exit; the difference is that the value is left in result.
        return Exec_Expression(context, node.Child(0), result) == EXEC_NORMAL ? EXEC_EXIT : EXEC_ERROR;
    case NODE_SWITCH:
        return Exec_Switch(context, node, result);
    // Exec_Switch passes over its own labels, so one that arrives here stands outside a switch.
    case NODE_CASE:
        return Fail(context, node.position, "Case statement only allowed inside switch statement.");
    case NODE_DEFAULT:
        return Fail(context, node.position, "Default statement only allowed inside switch statement.");
    // Declaring a local does nothing at run time; it comes into being with its first write.
    case NODE_VAR:
    case NODE_EMPTY:
        return EXEC_NORMAL;
    // From here on, references to these names without an instance go to the global variables
    // instead of self.
    case NODE_GLOBALVAR:
        for (const CodeNode& name : node.children)
            Variable_DeclareGlobal(name.op);
        return EXEC_NORMAL;
    case NODE_ASSIGN:
        return Exec_Assign(context, node);
    case NODE_BLOCK:
        return Exec_Block(context, node, result);
    }
    return Fail(context, node.position, "Statement expected.");
}

// Stops at the first statement whose outcome is not normal and hands that outcome up.
int Exec_Block(ExecContext* context, const CodeNode& node, VMValue* result)
{
    for (const CodeNode& statement : node.children)
    {
        // Cleared before each statement, not after, so that the value of a return, which ends the
        // block, survives.
        VMValue_Free(result);
        int outcome = Exec_Statement(context, statement, result);
        if (outcome != EXEC_NORMAL) return outcome;
    }
    return EXEC_NORMAL;
}

// An empty program is a success and leaves result untouched.
int Exec_Program(ExecContext* context, const CodeNode& root, VMValue* result)
{
    if (root.kind == NODE_EMPTY_PROGRAM) return EXEC_NORMAL;
    if (root.kind == NODE_BLOCK) return Exec_Block(context, root, result);
    return Fail(context, root.position, "This is not a program.");
}

// Entry point of a run, also used for nested script calls. False means an error; a script ended by
// exit or return answers true.
bool Exec_Run(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    // Callers that want no value may pass no result.
    VMValue ignored{};
    VMValue* out = result != nullptr ? result : &ignored;
    bool ok = RunUnit(self, other, code, out);
    VMValue_Free(&ignored);
    return ok;
}
