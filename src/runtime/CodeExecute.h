// The one door through which game code runs: a compiled code unit against a self and
// an other instance, on the virtual machine or (under "-oldexec") on the tree
// interpreter.
#pragma once

class CInstance;
class CCode;
struct VMValue;

// Byte-code mode (the default); "-oldexec" clears it.
extern bool Code_ByteCodeMode;

// The tree interpreter's entry, installed by it; false when the run failed (the error
// text is in CodeErrorText).
using CodeTreeRunner = bool (*)(CInstance* self, CInstance* other, CCode* code, VMValue* result);
void Code_SetTreeRunner(CodeTreeRunner runner);

// Runs code; in byte-code mode always true (the VM reports its own errors).
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, VMValue* result);
// As Code_Execute; a failure is reported with the last error text and the flag cleared.
bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, VMValue* result);
// As Code_Execute; on failure the result is released and becomes the string "ERROR".
bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, VMValue* result);
