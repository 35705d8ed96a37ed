/*
 * Formats messages and passes each one to several outputs. Output packs its arguments for the
 * virtual OutputV; TConsole sends the text to stdout, an active CConsoleCapture, the debug hook
 * and a log file, while TErrStreamConsole appends it to a growing memory block. Captures are
 * guarded by a lock in each console and log files by one shared lock, and the two are not held
 * together. Message boxes go to an installed handler or else to stderr.
 */
#include "base/Console.h"

#include "base/MemoryManager.h"
#include "base/NeverDestroyed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The consoles must work from the first static initialiser to the last static
// destructor.
constinit NeverDestroyed<TConsole> s_debugConsole(CONSOLE_SELECTOR_DEBUG);
constinit NeverDestroyed<TConsole> s_outputConsole(CONSOLE_SELECTOR_OUTPUT);

// Guards the paths and flags below. It is also held while a line is written, so lines from
// different threads do not mix.
std::mutex s_logFileLock;
// Plain blocks, never freed: a static destructor may still log after the others ran.
char* s_logFiles[2] = {nullptr, nullptr};
bool s_logFileOn[2] = {false, false};

MessageBoxHandler s_messageBoxHandler = nullptr;

constexpr int ERR_STREAM_INITIAL_CAPACITY = 102400;
constexpr int ERR_STREAM_SCRATCH = 16384;
} // namespace

// Constant-initialised too, so a static initialiser of any file may log.
constinit tagIConsole* DebugConsole = s_debugConsole.Get();
constinit tagIConsole* OutputConsole = s_outputConsole.Get();

void (*Console_DebugCapture)(const char* text) = nullptr;

void tagIConsole::Output(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    OutputV(fmt, args);
    va_end(args);
}

void TConsole::OutputV(const char* fmt, va_list args)
{
    if (fmt == nullptr) return;
    // A va_list can be walked once, so each formatting pass works on its own copy of args.
    va_list forStdout;
    va_copy(forStdout, args);
    std::vfprintf(stdout, fmt, forStdout);
    va_end(forStdout);

    // The debug hook and the log file get this copy, cut to the buffer's size; stdout and the
    // capture get the full text.
    char line[CONSOLE_LINE_BUFFER];
    va_list forLine;
    va_copy(forLine, args);
    std::vsnprintf(line, sizeof(line), fmt, forLine);
    va_end(forLine);

    {
        // Held until the text is appended, so a CConsoleCapture ending on another thread waits
        // before its string goes away.
        std::lock_guard<std::mutex> guard(m_CaptureLock);
        if (m_pCapture != nullptr)
        {
            va_list forCapture;
            va_copy(forCapture, args);
            // This pass only measures. For "%d" with 42 the length is 2; the string is made 3 long
            // for the terminator, which pop_back then removes.
            int length = std::vsnprintf(nullptr, 0, fmt, forCapture);
            va_end(forCapture);
            if (length > 0)
            {
                std::string text(static_cast<size_t>(length) + 1, '\0');
                va_copy(forCapture, args);
                std::vsnprintf(text.data(), text.size(), fmt, forCapture);
                va_end(forCapture);
                text.pop_back();
                *m_pCapture += text;
            }
        }
    }

    if (Console_DebugCapture != nullptr) Console_DebugCapture(line);

    {
        std::lock_guard<std::mutex> guard(s_logFileLock);
        // Selectors above the debug one have no entry in the log arrays.
        if (m_Selector <= CONSOLE_SELECTOR_DEBUG && s_logFileOn[m_Selector])
        {
            // A log file that cannot be opened only loses this line.
            if (FILE* file = std::fopen(s_logFiles[m_Selector], "a+"))
            {
                std::fputs(line, file);
                std::fclose(file);
            }
        }
    }
    std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : m_Capacity(ERR_STREAM_INITIAL_CAPACITY),
      m_pText(static_cast<char*>(MEM_ALLOC(ERR_STREAM_INITIAL_CAPACITY)))
{
}

TErrStreamConsole::~TErrStreamConsole()
{
    MEM_FREE(m_pText);
}

void TErrStreamConsole::OutputV(const char* fmt, va_list args)
{
    if (fmt == nullptr) return;
    char scratch[ERR_STREAM_SCRATCH];
    int written = std::vsnprintf(scratch, sizeof(scratch), fmt, args);
    if (written < 0) return;
    // Measured from the buffer because vsnprintf returns the uncut length: a message of 20000
    // characters returns 20000, but 16383 are stored.
    int newLength = static_cast<int>(std::strlen(scratch));
    int currentLength = static_cast<int>(std::strlen(m_pText));
    // With 102000 characters held and 500 new ones, 102502 exceeds the capacity of 102400, so the
    // block grows by 500 + 1024 to 103924.
    if (currentLength + newLength + 2 >= m_Capacity)
    {
        m_Capacity += newLength + 1024;
        MEM_RESIZE(m_pText, static_cast<size_t>(m_Capacity));
    }
    std::memcpy(m_pText + currentLength, scratch, static_cast<size_t>(newLength) + 1);
}

void Console_SetLogFile(int selector, const char* path)
{
    if (selector != CONSOLE_SELECTOR_OUTPUT && selector != CONSOLE_SELECTOR_DEBUG) return;
    std::lock_guard<std::mutex> guard(s_logFileLock);
    // The path is copied, so the caller keeps ownership of its own string. A null path turns the
    // log file off.
    std::free(s_logFiles[selector]);
    s_logFiles[selector] = path != nullptr ? strdup(path) : nullptr;
    s_logFileOn[selector] = s_logFiles[selector] != nullptr;
}

// The cast gives null for a console that is not a TConsole, and the capture then stays empty.
CConsoleCapture::CConsoleCapture(tagIConsole* console) : m_pConsole(dynamic_cast<TConsole*>(console))
{
    if (m_pConsole == nullptr) return;
    std::lock_guard<std::mutex> guard(m_pConsole->m_CaptureLock);
    // A console has one capture slot, so captures on the same console must not overlap.
    m_pConsole->m_pCapture = &m_Text;
}

CConsoleCapture::~CConsoleCapture()
{
    if (m_pConsole == nullptr) return;
    std::lock_guard<std::mutex> guard(m_pConsole->m_CaptureLock);
    m_pConsole->m_pCapture = nullptr;
}

std::string CConsoleCapture::Text() const
{
    if (m_pConsole == nullptr) return m_Text;
    std::lock_guard<std::mutex> guard(m_pConsole->m_CaptureLock);
    // Copied under the lock, since another thread may be appending.
    return m_Text;
}

// Returns the previous handler so that a caller can put it back afterwards.
MessageBoxHandler MessageBox_SetHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = s_messageBoxHandler;
    s_messageBoxHandler = handler;
    return previous;
}

int ShowMessageBoxWithCaption(const char* utf8Text, const char* utf8Caption)
{
    if (s_messageBoxHandler != nullptr) return s_messageBoxHandler(utf8Text, utf8Caption);
    std::fprintf(stderr, "%s%s%s\n", utf8Caption != nullptr ? utf8Caption : "",
                 utf8Caption != nullptr ? ": " : "", utf8Text != nullptr ? utf8Text : "");
    return 1;
}

int ShowMessageBox(const char* utf8Text)
{
    return ShowMessageBoxWithCaption(utf8Text, nullptr);
}
