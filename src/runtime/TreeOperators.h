// The script operators as the syntax-tree interpreter and constant folding apply them. They
// work on reals and strings only and compare reals exactly (the VM's own rules differ).
#pragma once

#include "runtime/Limits.h"
#include "runtime/Value.h"

class CCode;

// Replaces value by op applied to it. A failure is reported against code at position.
bool Code_UnaryOperator(CCode* code, int position, int op, VMValue* value);
// Replaces left by (left op right); right is left as it was.
bool Code_BinaryOperator(CCode* code, int position, int op, VMValue* left, const VMValue* right);
