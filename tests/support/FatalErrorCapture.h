// Keeps fatal errors from ending the test process and records what they reported.
#pragma once

#include "base/Console.h"
#include "runtime/RuntimeError.h"
#include "support/ErrorReportText.h"

#include <optional>
#include <string>

class CFatalErrorCapture
{
  public:
    CFatalErrorCapture() : m_Output(OutputConsole), m_Previous(RuntimeError_SetExitHandler(Record))
    {
        LastExitCode() = std::nullopt;
        RuntimeError_Reset();
    }
    ~CFatalErrorCapture() { RuntimeError_SetExitHandler(m_Previous); }
    CFatalErrorCapture(const CFatalErrorCapture&) = delete;
    CFatalErrorCapture& operator=(const CFatalErrorCapture&) = delete;

    // The exit code a fatal error asked for, if one happened.
    std::optional<int> ExitCode() const { return LastExitCode(); }
    // Everything printed to the OutputConsole meanwhile.
    std::string Output() const { return m_Output.Text(); }
    // One line "ERROR!!! :: <message>\n" per error printed meanwhile: the message alone,
    // without the report's headline, rules and call stack.
    std::string Messages() const { return ErrorReport_Messages(Output()); }

  private:
    static std::optional<int>& LastExitCode()
    {
        static std::optional<int> code;
        return code;
    }
    static void Record(int exitCode) { LastExitCode() = exitCode; }

    CConsoleCapture m_Output;
    RuntimeExitHandler m_Previous;
};
