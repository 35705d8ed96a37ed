// Phase 3 of compiling script text: recursive-descent parser from symbols to a CodeNode tree.
#pragma once

#include "runtime/CodeNode.h"
#include "runtime/Lexer.h"

class CCode;

// How deep statements and expressions may nest in source, and how tall the finished tree may
// be (long operator chains nest in the tree without nesting in the parser). Both keep the
// recursive tree walkers well inside the host stack.
constexpr int PARSER_MAX_NESTING = 256;
constexpr int PARSER_MAX_TREE_HEIGHT = 1000;

// Parses a program (statements) into root. Errors go to ReportCompileError; false on failure.
bool Code_Phase3_Program(CCode* code, const CodeSymbolList& symbols, CodeNode& root);
// Parses one expression into root; symbols after it are not looked at.
bool Code_Phase3_Expression(CCode* code, const CodeSymbolList& symbols, CodeNode& root);
