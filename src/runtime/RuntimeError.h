// Run-time errors: the last-error state, compile error texts, the run-time error report
// with its headline and script call stack, the error dialog, and the fatal paths.
// Failures are reported, never thrown. Main thread only.
//
// A fatal error never ends the process with 0: `FatalError` exits with 1, `VM_FatalError` with
// -1.
//
// Run-time errors build the report (headline, line, call stack) in
// `src/runtime/RuntimeError.cpp`; the dialog goes through `src/host/HostDialog.h` (SDL message
// boxes with a display, a headless back end that never blocks, a scripted one for tests).
// "-noerrors" sets `ErrorDialogsSuppressed`, which the options reset at load leaves alone; the
// next parse of a command line (a relaunched game) clears it.
//
// Run-time errors build the report (headline, line, call stack) in
// `src/runtime/RuntimeError.cpp`; the dialog goes through `src/host/HostDialog.h` (SDL message
// boxes with a display, a headless back end that never blocks, a scripted one for tests).
// "-noerrors" sets `ErrorDialogsSuppressed`, which the options reset at load leaves alone; the
// next parse of a command line (a relaunched game) clears it.
#pragma once

class CCode;

// An error has been recorded for the compile or run in progress.
extern bool CodeErrorFlag;
// The last compile or execution error text (tracked block) or null.
extern char* CodeErrorText;
// Set while the remote debugger evaluates a watch: fatal errors only set CodeErrorFlag.
extern bool SoftErrors;
// The error dialog switch; the game options' reset turns it back on.
extern bool ErrorDialogsEnabled;
// "-noerrors": no error dialog for the whole game whose command line gave it, whatever the options reset
// does.
extern bool ErrorDialogsSuppressed;
// Set once an error is ending the game; later errors are dropped.
extern bool ErrorAborting;
// Behind the built-in variables error_last (tracked text or null) and error_occurred.
extern char* ErrorLastText;
extern bool ErrorOccurred;

// The record the error dialog shows: text is borrowed and valid only while it runs.
struct ErrorDialogRecordType
{
    const char* text;
    bool canIgnore;
};
extern ErrorDialogRecordType ErrorDialogRecord;

// Exit codes of the two fatal paths: both 1, the status README documents for a game
// that an error ended. A fatal error never ends the process with 0.
constexpr int EXIT_CODE_FATAL_ERROR = 1;
constexpr int EXIT_CODE_VM_FATAL_ERROR = 1;

// Records the first compile (or tree-interpreter) error of code at a byte position of
// its source text as CodeErrorText.
void ReportCompileError(CCode* code, int position, const char* message);

// A recoverable misuse: the full report (headline, line, call stack) is shown and the
// game goes on unless the user aborts.
void ReportRuntimeError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A report that ends the game (not the process) once it has been shown.
void ReportRuntimeErrorAbort(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Shows one message (dialog or debugger), records it for error_last and prints it;
// ends the game on abort.
void ShowError(const char* message, bool abort);
// The modal error dialog; true when the user chose Abort.
bool ShowErrorDialog(const char* text, bool canIgnore);
// 1 for Abort, 0 for Ignore.
int RunErrorDialog();
// One button press of the error dialog: the dialog's result, or -1 while it stays open.
int ErrorDialogProc(int button);
// The text the dialog's edit box shows (after Clear, one space).
const char* ErrorDialog_ShownText();
void ErrorForm_Create();

// Fatal error of a built-in: reported, then the process ends with EXIT_CODE_FATAL_ERROR.
// Under SoftErrors only CodeErrorFlag is set and the caller continues with its fallback.
void FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Fatal error of the virtual machine: as FatalError, ending with EXIT_CODE_VM_FATAL_ERROR;
// when the process goes on (SoftErrors, tests) the run in progress ends at once.
void VM_FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// How a fatal error ends the process; the default calls std::exit. Tests install a
// handler that records the code and returns, so the failing call then returns normally.
using RuntimeExitHandler = void (*)(int exitCode);
RuntimeExitHandler RuntimeError_SetExitHandler(RuntimeExitHandler handler);

// Forgets the error state (the game is ending flag, the last texts): for a restarted
// game and for tests.
void RuntimeError_Reset();
