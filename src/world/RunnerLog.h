// The runner's two log streams: start-up, loader and room lines (debug) and error
// texts (output). Every line carries its own "\n".
#pragma once

#include <string>

void RunnerLog_Debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void RunnerLog_Output(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests: while a capture is set, both streams append to it instead of printing.
void RunnerLog_SetCapture(std::string* capture);
