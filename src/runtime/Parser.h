// Phase 3 of compiling script text: recursive-descent parser from symbols to a CodeNode tree.
#pragma once

#include "runtime/CodeNode.h"
#include "runtime/Lexer.h"
#include "runtime/Limits.h"

class CCode;


// Parses a program (statements) into root. Errors go to ReportCompileError; false on failure.
bool Code_Phase3_Program(CCode* code, const CodeSymbolList& symbols, CodeNode& root);
// Parses one expression into root; symbols after it are not looked at.
bool Code_Phase3_Expression(CCode* code, const CodeSymbolList& symbols, CodeNode& root);
