// Run-time errors: the last-error state and the reporting entry points that built-ins,
// the compiler and the virtual machine call. Failures are reported, never thrown.
#pragma once

// An error has been recorded for the compile or run in progress.
extern bool CodeErrorFlag;
// The last compile or execution error text (tracked block) or null.
extern char* CodeErrorText;
// Set while the remote debugger evaluates a watch: fatal errors only set CodeErrorFlag.
extern bool SoftErrors;
// The error dialog switch ("-noerrors" clears it).
extern bool ErrorDialogsEnabled;

// Exit codes of the two fatal paths. A fatal error never ends the process with 0.
constexpr int EXIT_CODE_FATAL_ERROR = 1;
constexpr int EXIT_CODE_VM_FATAL_ERROR = -1;

// A recoverable misuse: reported and the game goes on.
void ReportRuntimeError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A report that ends the game (not the process) once it has been shown.
void ReportRuntimeErrorAbort(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Fatal error of a built-in: reported, then the process ends with EXIT_CODE_FATAL_ERROR.
// Under SoftErrors only CodeErrorFlag is set and the caller continues with its fallback.
void FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Fatal error of the virtual machine: as FatalError, ending with EXIT_CODE_VM_FATAL_ERROR.
void VM_FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// How a fatal error ends the process; the default calls std::exit. Tests install a
// handler that records the code and returns, so the failing call then returns normally.
using RuntimeExitHandler = void (*)(int exitCode);
RuntimeExitHandler RuntimeError_SetExitHandler(RuntimeExitHandler handler);
