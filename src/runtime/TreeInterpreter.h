// The syntax-tree interpreter of tree mode ("-oldexec"): runs a compiled code unit by walking
// its tree. Errors are recorded through ReportCompileError and unwind as outcome -1.
#pragma once

#include "runtime/compiler/CodeNode.h"
#include "runtime/Limits.h"
#include "runtime/Value.h"

class CCode;
class CInstance;
class CVariableList;

// Statement outcomes.
enum ExecOutcome
{
    EXEC_NORMAL = 0,
    EXEC_ERROR = -1,
    EXEC_EXIT = -2, // also return
    EXEC_BREAK = -3,
    EXEC_CONTINUE = -4,
};

// One tree-mode run; lives on the caller's stack.
struct ExecContext
{
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    CVariableList* locals = nullptr; // made on the first write to a local, destroyed with the run
    CCode* code = nullptr;
};

// The tree-mode entry of code execution. result receives the value of an expression or of a
// return statement.
bool Exec_Run(CInstance* self, CInstance* other, CCode* code, VMValue* result);

int Exec_Program(ExecContext* context, const CodeNode& root, VMValue* result);
int Exec_Block(ExecContext* context, const CodeNode& node, VMValue* result);
int Exec_Statement(ExecContext* context, const CodeNode& node, VMValue* result);
// 0, or -1 on error; result is overwritten (free it first when it may own something).
int Exec_Expression(ExecContext* context, const CodeNode& node, VMValue* result);
