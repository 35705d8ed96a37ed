// The compiler driver: runs the phases over a code unit made from text (lexer, symbol pass,
// parser, post-pass and, in byte-code mode, the code generator).
#pragma once

class CCode;

// Installs the driver, the tree release and the tree interpreter into the code units (once, at
// pre-initialisation). In byte-code mode (Code_ByteCodeMode) the driver also generates byte code.
void Compiler_Install();

// Compiles a unit made from text. On failure the unit stays uncompiled with no tree and the
// first error is in CodeErrorText.
bool Compiler_Compile(CCode* code);
