// The messages of the run-time error reports in a console text, one line
// "ERROR!!! :: <message>\n" each, without the reports' headlines, rules and call stacks.
#pragma once

#include <string>

inline std::string ErrorReport_Messages(const std::string& text)
{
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
        messages +=
            mark + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
    }
    return messages;
}
