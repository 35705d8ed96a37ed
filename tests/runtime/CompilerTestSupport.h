// Shared helpers of the compiler tests: compiling source text into a tree and printing trees.
#pragma once

#include <string>
#include <vector>

#include "runtime/compiler/CodeNode.h"

class CCode;

// Registers the built-in constants and the test built-ins once per process:
// t_any (any count), t_two (two arguments), t_sum (adds its real arguments), t_concat,
// t_out (logs its arguments), t_arg(n) (argument n of the running script) and t_mark(id)
// (marks an instance for destruction).
void CompilerTest_Init();

// The tree of a code unit as an S-expression, for example (block (= x@-6 (+ 1 y@-6))).
std::string CompilerTest_Dump(const CodeNode& node);

struct CompileOutcome
{
    bool ok = false;
    std::string tree;  // CompilerTest_Dump of the root when ok
    std::string error; // CodeErrorText when not ok
};

// Compiles source text (a program, or an expression) as a code unit would.
CompileOutcome CompilerTest_Compile(const char* source, bool isExpression = false);

struct ScriptRun
{
    bool compiled = false;
    bool ok = false;    // the run reported no error (tree mode)
    std::string log;    // what t_out printed, one item per call, each followed by ';'
    std::string result; // the run's result value as text
    std::string error;  // compile error, or the tree interpreter's error
};

struct TestScript
{
    const char* name;
    const char* source;
};

// Registers the read-only built-in variable t_builtin (always 7) when the table lacks it.
void CompilerTest_EnsureBuiltinVariable();
// A run through CompilerTest_Run with register form on or off: whether it compiled (else
// its error text), its output log, result and the fatal-error output it made.
struct RegisterRun
{
    bool compiled = false;
    std::string error, log, result, output;
};
RegisterRun CompilerTest_RunRegisters(bool registers, const char* source,
                                      const std::vector<TestScript>& scripts);

// Registers test_argument0 .. test_argument2 and test_argument_count, the script argument
// variables as the game registers argument0 and the rest, under names of their own.
void CompilerTest_EnsureArguments();

// Compiles and runs a program against a small world: self is instance 100001 of object 0,
// other is 100002 of object 1, 100003 is a third instance of object 1, and 140000 (an id
// beyond the 16-bit immediate) belongs to object 3; object 2 has no instances.
// In tree mode the syntax tree is interpreted, otherwise the byte code runs on the VM.
ScriptRun CompilerTest_Run(const char* source, bool treeMode, const std::vector<TestScript>& scripts = {});
