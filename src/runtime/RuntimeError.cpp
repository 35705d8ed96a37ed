/*
 * Turns compile, run-time and fatal errors into readable reports and decides whether the game goes
 * on. Run-time and fatal errors meet in Report, which gathers the event, source line and call
 * stack of the run in progress and passes the text to ShowError; that asks the user or the
 * debugger, logs the text and stops the game when so decided. Compile errors take a separate path
 * and are only stored, as text in CodeErrorText. Two flags steer this: ErrorAborting silences
 * reports once the game is ending, and SoftErrors turns off dialogs and stops.
 */
#include "runtime/RuntimeError.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/Limits.h"
#include "host/HostDialog.h"
#include "runtime/Code.h"
#include "runtime/RuntimeHost.h"
#include "runtime/vm/VM.h"
#include "runtime/VariableList.h"

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// While this is set, ReportCompileError keeps the first text and ignores later errors, so it has
// to be cleared before another compile can record one. Fatal also sets it in soft mode, without
// touching CodeErrorText.
bool CodeErrorFlag = false;
char* CodeErrorText = nullptr;
bool SoftErrors = false;
bool ErrorDialogsEnabled = true;
bool ErrorDialogsSuppressed = false;
bool ErrorAborting = false;
char* ErrorLastText = nullptr;
bool ErrorOccurred = false;
ErrorDialogRecordType ErrorDialogRecord = {nullptr, false};

namespace
{
constexpr int FATAL_TEXT_SIZE = 1024;
// Event type of a time-line moment: the event number is then printed as the time step, and the
// event object is a time-line index rather than an object index.
constexpr int TIMELINE_EVENT = 100000;
constexpr int SHADER_EVENT = -1;

const std::string DashRule = std::string(92, '-') + "\n";
const std::string HashRule = std::string(92, '#') + "\n";

void ExitProcess(int exitCode)
{
    std::fflush(stdout);
    // Runs the static destructors, ProcessTables_Teardown among them.
    std::exit(exitCode);
}

RuntimeExitHandler ExitHandler = ExitProcess;

// What the dialog's edit box shows.
std::string ShownText;

bool DialogsOn()
{
    return ErrorDialogsEnabled && !ErrorDialogsSuppressed && !SoftErrors;
}

std::string FormatV(const char* fmt, va_list args)
{
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args for
    // the real pass. A null fmt measures as 0 and returns before the second pass could use it.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, fmt ? fmt : "", copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(size_t(length), '\0');
    std::vsnprintf(text.data(), size_t(length) + 1, fmt, args);
    return text;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = FormatV(fmt, args);
    va_end(args);
    return text;
}

// The trailing decimal digits of a "kwl_Object..." marker name set the action number.
void TakeActionNumber(const char* name, int* action)
{
    // A name without trailing digits leaves the action as it was. For example, "kwl_Object12_7"
    // gives 7, since only the last run of digits counts.
    if (!name || std::strncmp(name, "kwl_Object", 10) != 0) return;
    size_t end = std::strlen(name);
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1])))
        --start;
    if (start < end) *action = std::atoi(name + start);
}

struct LineInfo
{
    // Stays false without a debug buffer; line is then -1 and both texts are empty, and Report
    // prints only the unit's name.
    bool mapped = false; // the code has a line map
    int line = -1;
    std::string marker; // a "#line" marker's name, if any
    std::string lineText;
};

LineInfo LookUpLine(const VMBuffer* debugBuffer, const char* text, uint32_t pc)
{
    LineInfo info;
    if (!debugBuffer) return info;
    info.mapped = true;
    const uint32_t* pair = DebugLineMap_Find(debugBuffer, pc);
    char* marker = nullptr;
    info.line = DebugLineMap_GetLine(pair, text, &marker);
    if (marker)
    {
        info.marker = marker;
        // The marker name is handed over as an allocated string, so it is copied and released
        // here.
        MEM_FREE(marker);
    }
    info.lineText = DebugLineMap_GetLineText(pair, text);
    return info;
}

std::string CallStackText(const VMExecState* state, const std::string& name, const LineInfo& here,
                          int* action)
{
    std::string text;
    if (!state || state->depth <= 0) return text;
    text += DashRule;
    text += Format("stack frame is\n%s (line %d)\n", name.c_str(), here.line);
    // Walks from the innermost caller outwards and ends at the first frame without code. Each
    // marker that ends in digits overwrites the action, so the outermost such caller decides the
    // number in the headline.
    for (int i = state->depth - 1; i >= 0 && size_t(i) < state->frames.size(); --i)
    {
        const VMCallFrame& frame = state->frames[size_t(i)];
        if (!frame.codeBuffer) break;
        const char* frameName = frame.name ? frame.name : "";
        if (frame.debugBuffer)
        {
            // The saved pc lies past the call; its last word still belongs to the call.
            uint32_t pc = frame.savedPc >= 4 ? uint32_t(frame.savedPc - 4) : 0;
            LineInfo caller = LookUpLine(frame.debugBuffer, frame.sourceText, pc);
            const char* shown = caller.marker.empty() ? frameName : caller.marker.c_str();
            TakeActionNumber(caller.marker.c_str(), action);
            text += Format("called from - %s (line %d) - %s\n", shown, caller.line, caller.lineText.c_str());
        }
        else
            text += Format("%s\n", frameName);
    }
    return text;
}

void DumpVariables(const VMExecState* state)
{
    if (state && state->locals && state->locals->Count() > 0)
    {
        OutputConsole->Output("%sLocal Variables : \n", DashRule.c_str());
        state->locals->Dump(OutputConsole);
    }
    if (state && state->self)
    {
        CVariableList* selfVariables = RuntimeHost()->InstanceVariables(state->self);
        if (selfVariables && selfVariables->Count() > 0)
        {
            OutputConsole->Output("%sSelf Variables : \n", DashRule.c_str());
            selfVariables->Dump(OutputConsole);
        }
    }
    if (GlobalVariables && GlobalVariables->Count() > 0)
    {
        OutputConsole->Output("%sGlobal Variables : \n", DashRule.c_str());
        GlobalVariables->Dump(OutputConsole);
    }
}

void Report(const char* message, bool abort)
{
    // Once an error is ending the game, later ones are dropped silently: no report, no
    // variable dump.
    if (ErrorAborting) return;
    if (!message) message = "";
    CRuntimeHost* host = RuntimeHost();
    int eventType, eventNumber, eventObject, eventAction;
    host->EventContext(&eventType, &eventNumber, &eventObject, &eventAction);
    // Event actions count from 0 and the report counts from 1: action 0 prints as 1. Markers found
    // below replace this value.
    int action = eventAction + 1;
    const VMExecState* state = VM_CurrentRun;
    LineInfo here;
    std::string name;
    if (state)
    {
        here = LookUpLine(state->debugBuffer, state->sourceText, uint32_t(state->instructionPc));
        TakeActionNumber(here.marker.c_str(), &action);
        name = !here.marker.empty() ? here.marker : (state->name ? state->name : "");
    }
    // Must come before the headline is built, because the walk may still change the action number
    // printed there.
    std::string callStack = CallStackText(state, name, here, &action);

    const char* prefix = abort ? "FATAL " : "";
    std::string headline;
    if (eventType == SHADER_EVENT)
    {
        bool vertex = true;
        const char* shader = host->ShaderName(&vertex);
        headline = vertex ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                          : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ";
        headline += Format("%s\n\n\n%s\n", shader ? shader : "", message);
    }
    else if (eventType == TIMELINE_EVENT)
        headline = Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                          action, eventNumber, host->TimelineName(eventObject), message);
    else
    {
        char eventName[512];
        host->EventName(eventType, eventNumber, eventName, sizeof eventName);
        headline = Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
                          eventName, host->ObjectName(eventObject), message);
    }
    // Bounds the headline alone; the source position and the call stack are added afterwards in
    // full.
    if (headline.size() > ERROR_HEADLINE_LIMIT) headline.resize(ERROR_HEADLINE_LIMIT);

    std::string report = HashRule + headline + "\n";
    if (state && here.mapped)
        report += Format(" at %s (line %d) - %s\n", name.c_str(), here.line, here.lineText.c_str());
    else if (state)
        report += Format("at %s\n", state->name ? state->name : "");
    report += HashRule;
    report += callStack;

    ShowError(report.c_str(), abort);
    // ShowError may just have set ErrorAborting. The dump does not test it, so the error that ends
    // the game still gets its variables listed.
    if (DialogsOn()) DumpVariables(state);
}

void Fatal(int exitCode, const char* fmt, va_list args)
{
    // In soft mode nothing is reported and the process lives on; the caller gets control back and
    // sees only the flag.
    if (SoftErrors)
    {
        CodeErrorFlag = true;
        return;
    }
    char text[FATAL_TEXT_SIZE];
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    // Prints nothing when an earlier error is already ending the game, but the exit handler below
    // is called all the same.
    Report(text, true);
    ExitHandler(exitCode);
}
} // namespace

void ReportCompileError(CCode* code, int position, const char* message)
{
    RuntimeHost()->ExitFullscreen();
    if (CodeErrorFlag) return;
    CodeErrorFlag = true;
    MEM_FREE(CodeErrorText);
    CodeErrorText = nullptr;
    const char* text = code && code->m_source ? code->m_source : "";
    int length = int(std::strlen(text));
    // Positions outside the text are pulled to its ends, so the scans below stay inside the
    // string.
    if (position < 0) position = 0;
    if (position > length) position = length;
    int line = 1, column = 0;
    for (int i = 0; i < position; ++i)
    {
        if (text[i] == '\n')
            ++line, column = 0;
        else if (text[i] != '\r')
            ++column;
    }
    int start = position;
    while (start > 0 && text[start - 1] != '\n')
        --start;
    int end = start;
    while (text[end] && text[end] != '\n')
        ++end;
    std::string lineText(text + start, size_t(end - start));
    std::string result;
    if (code && code->m_kind == CODE_PROGRAM)
        result = Format("Error in code at line %d:\n   %s\n\nat position %d: %s", line, lineText.c_str(),
                        column + 1, message ? message : "");
    else
        result =
            Format("Error in expression: %s\n position %d: %s", text, column + 1, message ? message : "");
    CodeErrorText = MEM_STRDUP(result.c_str());
}

void ReportRuntimeError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Formatted here once; Report takes finished text, so a percent sign in an argument is not
    // read as a format again.
    std::string text = FormatV(fmt, args);
    va_end(args);
    Report(text.c_str(), false);
}

void ReportRuntimeErrorAbort(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = FormatV(fmt, args);
    va_end(args);
    Report(text.c_str(), true);
}

// The message must not be ErrorLastText itself, which is freed before the message is copied.
void ShowError(const char* message, bool abort)
{
    if (ErrorAborting) return;
    CRuntimeHost* host = RuntimeHost();
    // A watch evaluation of the remote debugger never ends the game, whatever the options.
    if (SoftErrors)
        abort = false;
    else if (host->AllErrorsFatal())
        abort = true;
    host->ExitFullscreen();
    if (DialogsOn())
    {
        // With the end already decided the dialog offers no way to ignore and its answer is not
        // used; otherwise the answer decides.
        if (abort)
            ShowErrorDialog(message, false);
        else
            abort = ShowErrorDialog(message, true);
    }
    host->ClearInput();
    MEM_FREE(ErrorLastText);
    ErrorLastText = message ? MEM_STRDUP(message) : nullptr;
    if (!SoftErrors) OutputConsole->Output("ERROR!!! :: %s\n", message ? message : "");
    ErrorOccurred = true;
    if (abort)
    {
        // Set before the game is told to stop, so errors raised while it stops are dropped.
        ErrorAborting = true;
        host->StopGame();
    }
}

bool ShowErrorDialog(const char* text, bool canIgnore)
{
    CRuntimeHost* host = RuntimeHost();
    host->ExitFullscreen();
    if (!text) text = "";
    std::string shown = "\r\n" + std::string(43, '_') + "\r\n";
    // Room for the rule and some growth. Tabs widen to seven characters, so many of them can pass
    // it: 100 tabs give a limit of 456, and the text is cut there.
    size_t limit = std::strlen(text) * 2 + 256;
    for (const char* p = text; *p && shown.size() < limit;)
    {
        if (*p == '\r' || *p == '\n')
        {
            ++p;
            // Two adjacent line-break characters of either kind count as one break, so "\r\n" and
            // "\n\n" both give a single new line. A break at the very end is dropped.
            if (*p == '\r' || *p == '\n') ++p;
            if (*p) shown += "\r\n";
            continue;
        }
        if (*p == '\t')
            shown += "       ";
        else
            shown += *p;
        ++p;
    }
    if (shown.size() > limit) shown.resize(limit);
    ShownText = shown;
    // Borrowed from ShownText and valid only while the dialog is up; it is set back to null before
    // returning.
    ErrorDialogRecord.text = ShownText.c_str();
    ErrorDialogRecord.canIgnore = canIgnore;
    bool abort;
    if (host->DebuggerConnected())
    {
        host->DebuggerSetErrorText(ShownText.c_str());
        host->DebuggerBreakLoop();
        host->DebuggerSetErrorText(nullptr);
        // With a debugger attached the break loop replaces the dialog, and the answer is to go on.
        // ShowError still ends the game if it had already decided to.
        abort = false;
    }
    else
        abort = RunErrorDialog() == 1;
    ErrorDialogRecord.text = nullptr;
    return abort;
}

int ErrorDialogProc(int button)
{
    // Answers 1 to abort, 0 to ignore and -1 to keep the dialog open, which is also what Ignore
    // gives when ignoring is not allowed.
    switch (button)
    {
    case HOSTDLG_ABORT:
        return 1;
    case HOSTDLG_IGNORE:
        return ErrorDialogRecord.canIgnore ? 0 : -1;
    case HOSTDLG_COPY:
        if (ErrorDialogRecord.text) HostDialog_Backend()->SetClipboardText(ErrorDialogRecord.text);
        return -1;
    case HOSTDLG_CLEAR:
        // Dropped so that a later Copy does nothing instead of copying the blank.
        ErrorDialogRecord.text = nullptr;
        ShownText.assign(1, ' ');
        return -1;
    default:
        return -1;
    }
}

const char* ErrorDialog_ShownText()
{
    return ShownText.c_str();
}

int RunErrorDialog()
{
    CHostDialogBackend* backend = HostDialog_Backend();
    for (int i = 0; i < 2; ++i)
    {
        // Only a dialog that a person sees waits; the messages are processed twice in either case.
        if (backend->Interactive()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RuntimeHost()->ProcessMessages();
    }
    // A back end that never closes the dialog would hang the game: after many presses
    // that keep it open, the dialog ends as Abort.
    for (int presses = 0; presses < 10000; ++presses)
    {
        int result =
            ErrorDialogProc(backend->ErrorDialogButton(ShownText.c_str(), ErrorDialogRecord.canIgnore));
        if (result >= 0) return result;
    }
    return 1;
}

void ErrorForm_Create()
{
    ErrorDialogRecord.text = nullptr;
    ErrorDialogRecord.canIgnore = false;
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
    // Still here: the run in progress ends at once.
    VM_EndRun(VM_CurrentRun);
}

// Null puts the default exit back. The previous handler is returned so that a caller can restore
// it later.
RuntimeExitHandler RuntimeError_SetExitHandler(RuntimeExitHandler handler)
{
    RuntimeExitHandler previous = ExitHandler;
    ExitHandler = handler != nullptr ? handler : ExitProcess;
    return previous;
}

// Clears the record of past errors only; SoftErrors, the dialog switches and the exit handler keep
// their settings.
void RuntimeError_Reset()
{
    CodeErrorFlag = false;
    MEM_FREE(CodeErrorText);
    CodeErrorText = nullptr;
    ErrorAborting = false;
    MEM_FREE(ErrorLastText);
    ErrorLastText = nullptr;
    ErrorOccurred = false;
    ShownText.clear();
}
