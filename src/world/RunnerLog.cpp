/*
 * Formats both log streams through one function, which sends the text to standard output or to a
 * capture string.
 */
#include "world/RunnerLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace
{
// Not owned: the string must outlive its use here, and passing null to RunnerLog_SetCapture ends
// the capture.
std::string* Capture = nullptr;

// Until the shared consoles take over, both streams go to standard output.
void Write(const char* fmt, va_list args)
{
    // Measuring uses up an argument list, so it works on a copy and leaves args for the real
    // formatting.
    va_list copy;
    va_copy(copy, args);
    int len = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (len < 0) return;
    // One byte more for the terminator: "Fini\n" measures 5, needs 6 and prints 5.
    std::vector<char> text(static_cast<size_t>(len) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    if (Capture != nullptr)
    {
        Capture->append(text.data(), static_cast<size_t>(len));
        return;
    }
    std::fwrite(text.data(), 1, static_cast<size_t>(len), stdout);
    std::fflush(stdout);
}
} // namespace

void RunnerLog_Debug(const char* fmt, ...)
{
    if (fmt == nullptr) return;
    va_list args;
    va_start(args, fmt);
    Write(fmt, args);
    va_end(args);
}

void RunnerLog_Output(const char* fmt, ...)
{
    if (fmt == nullptr) return;
    va_list args;
    va_start(args, fmt);
    Write(fmt, args);
    va_end(args);
}

void RunnerLog_SetCapture(std::string* capture) { Capture = capture; }
