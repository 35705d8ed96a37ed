// Phase 3 of compiling script text: recursive-descent parser from symbols to a CodeNode tree.
//
// Nesting deeper than `PARSER_MAX_NESTING` in source, or a tree taller than
// `PARSER_MAX_TREE_HEIGHT`, is the compile error "Code nesting is too deep.", so the recursive
// walkers never exhaust the host stack. Trees are freed without recursion. In tree mode every
// script call nests a run; more than `TREE_MAX_NESTED_RUNS` (1000) ends with "Stack
// overflow...", as on the VM.
#pragma once

#include "runtime/compiler/CodeNode.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/Limits.h"

class CCode;

// Parses a program (statements) into root. Errors go to ReportCompileError; false on failure.
bool Code_Phase3_Program(CCode* code, const CodeSymbolList& symbols, CodeNode& root);
// Parses one expression into root; symbols after it are not looked at.
bool Code_Phase3_Expression(CCode* code, const CodeSymbolList& symbols, CodeNode& root);
