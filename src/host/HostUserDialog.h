// The platform side of the dialogs a game opens itself (messages, questions, text and number
// input, the login, file choosers). One small interface, three back ends: the desktop one
// (SDL message boxes, and the desktop's own chooser program for input and files), a
// headless one that answers every dialog as cancelled without blocking, and a scripted one
// that tests install (tests/support/ScriptedUserDialog.h). The error dialog has its own
// back ends (host/HostDialog.h).
#pragma once

#include <string>
#include <vector>

// One row of a file dialog's filter: what the person reads and the patterns it stands for.
struct HostFileFilter
{
    std::string description;
    std::vector<std::string> patterns; // "*.txt", "*.*", ...
};

struct HostFileRequest
{
    bool save = false;
    std::vector<HostFileFilter> filters;
    std::string name;             // the name proposed
    std::string folder;           // the folder to start in; empty: the current one
    std::string title;            // empty: the back end's own
    std::string defaultExtension; // save: added afterwards to a chosen name without one
};

// An asynchronous dialog: what it asks, and once answered what the person gave.
enum HostDialogKind : int
{
    HOSTDLG_INPUT = 0,
    HOSTDLG_QUESTION = 1,
    HOSTDLG_MESSAGE = 2,
    HOSTDLG_LOGIN = 3,
};
struct HostDialogRequest
{
    HostDialogKind kind = HOSTDLG_INPUT;
    std::string text1, text2, text3; // caption, prompt or text, default; login: user, password
};
struct HostDialogAnswer
{
    bool ok = false;
    std::string text, password; // input: the text; login: the user name and password
};

class CUserDialogBackend
{
  public:
    virtual ~CUserDialogBackend() = default;
    // The asynchronous dialogs, one open at a time: Begin shows it and returns; Poll answers
    // true, with the answer, once it has been answered; Abandon closes one no longer wanted.
    // These first forms run the blocking call in Begin, for back ends that answer at once.
    virtual void Begin(const HostDialogRequest& request);
    virtual bool Poll(HostDialogAnswer* answer);
    virtual void Abandon() { m_pending = false; }

    // Each call blocks until the person answers; false means cancelled (or not shown).
    virtual void Message(const char* caption, const char* text) = 0;
    virtual bool Question(const char* caption, const char* text) = 0;
    virtual bool Input(const char* caption, const char* prompt, const char* defaultText,
                       std::string* answer) = 0;
    virtual bool Login(const char* user, const char* password, std::string* userOut,
                       std::string* passwordOut) = 0;
    virtual bool ChooseFile(const HostFileRequest& request, std::string* path) = 0;

  private:
    bool m_pending = false;
    HostDialogAnswer m_answer;
};

// The back end in use: the installed one, else the desktop one with a real display, else
// the headless one.
CUserDialogBackend* HostUserDialog_Backend();
// The desktop back end itself, whatever the display (for tests of the chooser programs).
CUserDialogBackend* HostUserDialog_Desktop();
// Installs a back end (null restores the automatic choice); returns the previous one.
CUserDialogBackend* HostUserDialog_Install(CUserDialogBackend* backend);

// Adds the default extension to a chosen save name whose last component has no extension.
std::string HostUserDialog_WithExtension(const std::string& path, const std::string& extension);
