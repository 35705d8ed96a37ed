// Reduces the full run-time error reports in a console text to one line each,
// "ERROR!!! :: <message>\n", so tests can compare the messages of several reports at once.
#pragma once

#include <string>

inline std::string ErrorReport_Condense(const std::string& text)
{
    const std::string start = "ERROR!!! :: " + std::string(92, '#') + "\n";
    const std::string rule = std::string(92, '#') + "\n";
    std::string out;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t at = text.find(start, pos);
        if (at == std::string::npos)
        {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, at - pos);
        size_t body = text.find("\n\n\n", at + start.size());
        size_t end = body == std::string::npos ? std::string::npos : text.find(rule, body);
        if (end == std::string::npos)
        {
            out += text.substr(at);
            break;
        }
        std::string message = text.substr(body + 3, end - body - 3);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        out += "ERROR!!! :: " + message + "\n";
        // Past the closing rule and the line end of the report's own output line.
        pos = end + rule.size();
        size_t lineEnd = text.find('\n', pos);
        pos = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    }
    return out;
}
