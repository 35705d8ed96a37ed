// Run-time error reports carry a headline and a call stack around the message; these
// helpers look only at the messages, in the order they were reported.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline ::testing::AssertionResult ReportedInOrder(const std::string& output,
                                                  const std::vector<std::string>& messages)
{
    size_t at = 0;
    for (const std::string& m : messages)
    {
        size_t found = output.find(m + "\n", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << m << "\" not reported (in order) in:\n" << output;
        at = found + m.size();
    }
    return ::testing::AssertionSuccess();
}
