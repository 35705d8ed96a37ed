#include "runtime/RuntimeError.h"

#include "base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool CodeErrorFlag = false;
char* CodeErrorText = nullptr;
bool SoftErrors = false;
bool ErrorDialogsEnabled = true;

namespace
{
constexpr int FATAL_TEXT_SIZE = 1024;

void ExitProcess(int exitCode)
{
    std::fflush(stdout);
    std::exit(exitCode);
}

RuntimeExitHandler s_exitHandler = ExitProcess;

void Report(const char* message, bool /*abort*/)
{
    if (SoftErrors) return;
    OutputConsole->Output("ERROR!!! :: %s\n", message != nullptr ? message : "");
}

void ReportV(bool abort, const char* fmt, va_list args)
{
    char text[FATAL_TEXT_SIZE];
    std::vsnprintf(text, sizeof(text), fmt != nullptr ? fmt : "", args);
    Report(text, abort);
}

void Fatal(int exitCode, const char* fmt, va_list args)
{
    if (SoftErrors)
    {
        CodeErrorFlag = true;
        return;
    }
    ReportV(true, fmt, args);
    s_exitHandler(exitCode);
}
} // namespace

void ReportRuntimeError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    ReportV(false, fmt, args);
    va_end(args);
}

void ReportRuntimeErrorAbort(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    ReportV(true, fmt, args);
    va_end(args);
}

void FatalError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    Fatal(EXIT_CODE_FATAL_ERROR, fmt, args);
    va_end(args);
}

void VM_FatalError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    Fatal(EXIT_CODE_VM_FATAL_ERROR, fmt, args);
    va_end(args);
}

RuntimeExitHandler RuntimeError_SetExitHandler(RuntimeExitHandler handler)
{
    RuntimeExitHandler previous = s_exitHandler;
    s_exitHandler = handler != nullptr ? handler : ExitProcess;
    return previous;
}
