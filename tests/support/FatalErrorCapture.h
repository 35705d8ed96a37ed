// Keeps fatal errors from ending the test process and records what they reported.
#pragma once

#include "base/Console.h"
#include "runtime/RuntimeError.h"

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
    std::string Messages() const
    {
        const std::string text = Output();
        const std::string mark = "ERROR!!! :: ";
        const std::string rule = "\n" + std::string(92, '#');
        std::string messages;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        {
            size_t start = at + mark.size();
            size_t end;
            if (text.compare(start, rule.size() - 1, rule, 1, std::string::npos) == 0)
            {
                size_t headline = text.find(":\n\n\n", start);
                start = headline == std::string::npos ? start : headline + 4;
                end = text.find(rule, start);
            }
            else
                end = text.find('\n', start);
            messages += mark + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        }
        return messages;
    }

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
