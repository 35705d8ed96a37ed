// Code the debugger uploads to evaluate (watch expressions, assignments): its variable,
// function and string references are resolved here, and it runs on the virtual machine's
// checked loop against the paused run's self and other (or a scratch instance between frames)
// with errors made soft. While it runs, built-ins that reach outside the game (native
// libraries and extensions, files, the network, other processes and ending the game) refuse
// with a message and end the evaluation, whose result is then "Unable to evaluate".
#pragma once

#include <cstdint>

constexpr int64_t DEBUG_EVALUATION_LIMIT_US = 2000000;

class CDebugReader;
class CDebugWriter;

// Reads sub-command 9 and appends its sub-reply.
void Debug_EvaluateUnits(CDebugWriter& w, CDebugReader& r);
// True while uploaded code runs.
bool Debug_Evaluating();
// The evaluation's own string table (push of operand kind 7), or null.
const char* Debug_EvaluationString(int index);
// Ends the evaluation in progress with a refusal naming what it called.
void Debug_RefuseCall(const char* what);
// Whether a built-in of this name is refused to uploaded code.
bool Debug_BuiltinRefused(const char* name);
// Called from the link's periodic service: an evaluation that has run past
// DEBUG_EVALUATION_LIMIT_US is ended (uploaded code could loop for ever).
void Debug_CheckEvaluationTime();
// Frees the scratch instance (shutdown, tests).
void Debug_FreeEvaluation();
