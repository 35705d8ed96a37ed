// Consoles: every log line and error text of the runner leaves through one of these.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>

// The console interface: printf-style output.
struct tagIConsole
{
    virtual ~tagIConsole() = default;
    void Output(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual void OutputV(const char* fmt, va_list args) = 0;
};

// Log selectors: which command-line log file a console also writes to.
constexpr int CONSOLE_SELECTOR_OUTPUT = 0; // "-output"
constexpr int CONSOLE_SELECTOR_DEBUG = 1;  // "-debugoutput"

// Bytes of one line that reach the debugger capture and the log file (the NUL included);
// standard output always receives the whole text.
constexpr int CONSOLE_LINE_BUFFER = 4096;

// Prints to standard output, hands the line to the debugger's log capture when one is
// installed, and appends it to the selector's log file (opened and closed per line so
// that every line reaches the disk at once). Lines carry their own "\n".
class TConsole : public tagIConsole
{
  public:
    constexpr explicit TConsole(int selector) : m_Selector(static_cast<unsigned char>(selector)) {}
    void OutputV(const char* fmt, va_list args) override __attribute__((format(printf, 2, 0)));

  private:
    friend class CConsoleCapture;
    [[maybe_unused]] int m_Reserved = 0;
    unsigned char m_Selector;
    std::mutex m_CaptureLock;
    std::string* m_pCapture = nullptr;
};

// Collects its output in a growing tracked text; error reports are assembled in one.
class TErrStreamConsole : public tagIConsole
{
  public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    void OutputV(const char* fmt, va_list args) override __attribute__((format(printf, 2, 0)));
    const char* GetText() const { return m_pText; }
    int GetCapacity() const { return m_Capacity; }

  private:
    int m_Capacity;
    char* m_pText;
};

// Log lines, start-up steps, loaders and warnings. Both consoles exist from constant
// initialisation to process exit (they are process-wide tables).
extern tagIConsole* DebugConsole;
// Error texts and the variable dumps of error reports.
extern tagIConsole* OutputConsole;

// Sets (path) or clears (null) the log file of a selector; called by the command line.
void Console_SetLogFile(int selector, const char* path);

// The remote debugger's log capture; null while no debugger captures the log.
extern void (*Console_DebugCapture)(const char* text);

// Collects everything a TConsole prints while the capture lives (tests read it).
class CConsoleCapture
{
  public:
    explicit CConsoleCapture(tagIConsole* console);
    ~CConsoleCapture();
    CConsoleCapture(const CConsoleCapture&) = delete;
    CConsoleCapture& operator=(const CConsoleCapture&) = delete;
    std::string Text() const;

  private:
    TConsole* m_pConsole;
    std::string m_Text;
};

// A modal message box with an OK button; caption null means the game window's caption.
// Returns the id of the button pressed. Without a handler (no window layer, tests) the
// text goes to standard error and the answer is 1 (OK).
using MessageBoxHandler = int (*)(const char* utf8Text, const char* utf8Caption);
MessageBoxHandler MessageBox_SetHandler(MessageBoxHandler handler);
int ShowMessageBox(const char* utf8Text);
int ShowMessageBoxWithCaption(const char* utf8Text, const char* utf8Caption);
