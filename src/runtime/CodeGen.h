// The code generator: one walk over a compiled syntax tree writing byte code. It tracks the
// static type of every item it leaves on the value stack and converts where an instruction
// needs another type; branches resolve through labels with per-label fix-up lists.
#pragma once

#include "runtime/CodeNode.h"

class VMBuffer;

// Generates a program (the statements of the root block) or an expression (its value left
// as one VMValue). byteCode is null when no code was written; debugInfo is null (the
// generator writes no debug pairs). Both are owned by the caller.
void CodeGen_Generate(const CodeNode& root, bool isExpression, VMBuffer** byteCode, VMBuffer** debugInfo);
