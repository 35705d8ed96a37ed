/*
 * Answers a game's dialogs through SDL message boxes and the zenity or kdialog programs, or
 * cancels them when there is no display. HostUserDialog_Backend picks the object, and callers then
 * use either the blocking calls or Begin followed by Poll. The base class builds Begin and Poll
 * out of the blocking calls, while the desktop class can start zenity as a child, keep it in m_run
 * and let Poll look for its end. Both ways share StartChooser and CheckChooser, which take the
 * answer from a pipe on the child's standard output.
 */
#include "host/HostUserDialog.h"

#include "host/Clock.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// A driver of offscreen or dummy counts as no display even when DISPLAY is set, and a display
// variable that is set but empty counts as unset.
bool RealDisplay()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The program's full path when it is on PATH, else empty.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all = path;
    size_t start = 0;
    // For /bin:/usr/bin the entries end at 4 and 13; start goes 0, 5, 14, and 14 is past the size
    // of 13, which ends the loop.
    while (start <= all.size())
    {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start);
        // Empty entries are skipped, so they do not stand for the current folder here.
        if (!candidate.empty())
        {
            candidate += '/';
            candidate += name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

// A chooser program running with its output on a pipe.
struct ChooserRun
{
    // A pid of -1 means nothing is running. CheckChooser and StopChooser test it before they touch
    // fd, which is open only while pid is set.
    pid_t pid = -1;
    int fd = -1;
    std::string text;
};

// Starts the chooser with its arguments (no shell, so no text is read as a command).
bool StartChooser(const std::string& program, const std::vector<std::string>& args, ChooserRun* run)
{
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 makes as
    // its standard output does not carry the flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent only reads, so its write end is closed whether or not the spawn worked.
    close(pipeEnds[1]);
    if (rc != 0)
    {
        close(pipeEnds[0]);
        return false;
    }
    // Without this, ReadAvailable would block on a chooser that has printed nothing yet, and the
    // game window would go unserviced.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    *run = ChooserRun{pid, pipeEnds[0], {}};
    return true;
}

// Appends what the pipe holds now and stops at the end of the stream or when a read would have to
// wait.
void ReadAvailable(ChooserRun* run)
{
    char chunk[4096];
    ssize_t n;
    while ((n = read(run->fd, chunk, sizeof chunk)) > 0)
        run->text.append(chunk, size_t(n));
}

// Without waiting: false while the chooser runs; once it has ended, true and whether it
// ended with success (only that is an answer), its output less the final line break in text.
bool CheckChooser(ChooserRun* run, bool* ok)
{
    if (run->pid < 0) return false;
    // Emptying the pipe on each check keeps a long answer from filling it and stalling the
    // chooser. The second read, after the exit, picks up what was written between this one and the
    // end.
    ReadAvailable(run);
    int status = 0;
    pid_t r = waitpid(run->pid, &status, WNOHANG);
    // The chooser is still running, or the wait was interrupted. Any other wait error goes on
    // below and ends the run as not ok.
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    ReadAvailable(run);
    close(run->fd);
    run->pid = -1;
    run->fd = -1;
    *ok = r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run->text.empty() && run->text.back() == '\n') run->text.pop_back();
    return true;
}

// Closes a chooser nobody waits for any more.
void StopChooser(ChooserRun* run)
{
    if (run->pid < 0) return;
    // The child is asked to end and then waited for, so it is collected before its pid is
    // forgotten.
    kill(run->pid, SIGTERM);
    waitpid(run->pid, nullptr, 0);
    close(run->fd);
    *run = ChooserRun();
}

// Runs the chooser to its end, servicing the game window meanwhile; true and what it printed
// when it ended with success.
bool RunChooser(const std::string& program, const std::vector<std::string>& args, std::string* out)
{
    ChooserRun run;
    if (!StartChooser(program, args, &run)) return false;
    bool ok = false;
    while (!CheckChooser(&run, &ok))
    {
        // The game window keeps answering the window system while the chooser is open.
        if (void (*pump)() = Clock_GetMessagePump()) pump();
        SDL_Delay(50);
    }
    // On a cancel or a failure out keeps what the caller had in it.
    if (ok) *out = run.text;
    return ok;
}

// kdialog takes its texts as separate arguments, so one that starts with '-' would be read as
// an option; a leading blank keeps it a text.
std::string KdialogText(const char* text)
{
    std::string t = text ? text : "";
    return !t.empty() && t[0] == '-' ? " " + t : t;
}

void LogAsked(const char* what, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", what, text ? text : "");
}

// No display: nobody can answer, so every dialog is cancelled at once.
class CHeadlessUserDialog : public CUserDialogBackend
{
  public:
    void Message(const char*, const char* text) override { LogAsked("message", text); }
    bool Question(const char*, const char* text) override
    {
        LogAsked("question", text);
        return false;
    }
    bool Input(const char*, const char* prompt, const char*, std::string*) override
    {
        LogAsked("input", prompt);
        return false;
    }
    bool Login(const char*, const char*, std::string*, std::string*) override { return false; }
    bool ChooseFile(const HostFileRequest&, std::string*) override { return false; }
};

// The separator goes only between patterns: *.txt and *.md joined with a blank give *.txt *.md,
// and no patterns give an empty text.
std::string JoinPatterns(const HostFileFilter& f, const char* separator)
{
    std::string out;
    for (const std::string& p : f.patterns)
    {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

// An asynchronous dialog is in one of three states: m_blocking, where the base class already holds
// the answer; m_failed, where zenity did not start and Poll reports one cancelled answer; or a
// child running in m_run. Once the answer is out, m_run has no pid, so further polls return false
// until the next Begin.
class CDesktopUserDialog : public CUserDialogBackend
{
  public:
    // The shared object is static, so a chooser still open when the process exits normally is
    // closed here.
    ~CDesktopUserDialog() override { StopChooser(&m_run); }

    // With zenity the asynchronous dialogs run beside the game; otherwise (and for the login,
    // which takes two of its dialogs) the blocking forms answer them.
    void Begin(const HostDialogRequest& request) override
    {
        // Only one dialog is open at a time, so an earlier chooser is ended before m_run is used
        // again.
        Abandon();
        m_kind = request.kind;
        std::string program = FindProgram("zenity");
        if (program.empty() || request.kind == HOSTDLG_LOGIN)
        {
            // The base form calls this class's own blocking methods and keeps their answer;
            // m_blocking sends Poll there to fetch it.
            m_blocking = true;
            CUserDialogBackend::Begin(request);
            return;
        }
        std::vector<std::string> args;
        // Each text is joined to its option with '=', so one that starts with '-' is not read as
        // an option of its own.
        const std::string title = "--title=" + request.text1, text = "--text=" + request.text2;
        if (request.kind == HOSTDLG_INPUT)
            args = {"--entry", title, text, "--entry-text=" + request.text3};
        else if (request.kind == HOSTDLG_QUESTION)
            args = {"--question", title, text};
        else
            args = {"--info", title, text};
        m_failed = !StartChooser(program, args, &m_run);
    }
    bool Poll(HostDialogAnswer* answer) override
    {
        if (m_blocking) return CUserDialogBackend::Poll(answer);
        bool ok = false;
        if (m_failed)
            m_failed = false;
        else if (!CheckChooser(&m_run, &ok))
            return false;
        *answer = HostDialogAnswer();
        // A message is answered however its window was closed.
        answer->ok = ok || m_kind == HOSTDLG_MESSAGE;
        // Only an input has text to hand back; for a question the exit status alone is the answer.
        if (ok && m_kind == HOSTDLG_INPUT) answer->text = m_run.text;
        return true;
    }
    void Abandon() override
    {
        StopChooser(&m_run);
        m_blocking = m_failed = false;
        CUserDialogBackend::Abandon();
    }

    void Message(const char* caption, const char* text) override
    {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
        Show(caption, text, buttons, 1);
    }
    bool Question(const char* caption, const char* text) override
    {
        // Show gives the id of the pressed button: 1 for Yes, 0 for No, and -1 when the box was
        // closed without a button or could not be shown. Only Yes is therefore true.
        const SDL_MessageBoxButtonData buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                    {0, 0, "No"}};
        return Show(caption, text, buttons, 2) == 1;
    }
    // zenity is tried first, then kdialog. With neither on PATH the prompt is logged and the input
    // counts as cancelled.
    bool Input(const char* caption, const char* prompt, const char* defaultText, std::string* answer) override
    {
        std::string program;
        if (!(program = FindProgram("zenity")).empty())
            return RunChooser(program,
                              {"--entry", std::string("--title=") + Safe(caption),
                               std::string("--text=") + Safe(prompt),
                               std::string("--entry-text=") + Safe(defaultText)},
                              answer);
        if (!(program = FindProgram("kdialog")).empty())
            return RunChooser(program,
                              {"--title", KdialogText(caption), "--inputbox", KdialogText(prompt),
                               KdialogText(defaultText)},
                              answer);
        LogAsked("input (no chooser program installed)", prompt);
        return false;
    }
    // Two boxes follow each other, the password's only when the name's was accepted. When the
    // second is cancelled the result is false although userOut has already been written.
    bool Login(const char* user, const char* password, std::string* userOut,
               std::string* passwordOut) override
    {
        std::string program = FindProgram("zenity");
        if (!program.empty())
            return RunChooser(program,
                              {"--entry", "--title=Login", "--text=Username", "--entry-text=" + Safe(user)},
                              userOut) &&
                   RunChooser(program,
                              {"--entry", "--hide-text", "--title=Login", "--text=Password",
                               "--entry-text=" + Safe(password)},
                              passwordOut);
        if (!(program = FindProgram("kdialog")).empty())
            return RunChooser(program, {"--title", "Login", "--inputbox", "Username", KdialogText(user)},
                              userOut) &&
                   RunChooser(program, {"--title", "Login", "--password", "Password"}, passwordOut);
        return false;
    }
    bool ChooseFile(const HostFileRequest& request, std::string* path) override
    {
        // Folder and name become one start path: saves and a.txt give saves/a.txt, and an empty
        // folder leaves the bare name.
        std::string start = request.folder;
        if (!start.empty() && start.back() != '/') start += '/';
        start += request.name;
        std::string chosen;
        std::string program;
        bool ok = false;
        if (!(program = FindProgram("zenity")).empty())
        {
            std::vector<std::string> args = {"--file-selection"};
            if (request.save)
            {
                args.push_back("--save");
                args.push_back("--confirm-overwrite");
            }
            if (!request.title.empty()) args.push_back("--title=" + request.title);
            if (!start.empty()) args.push_back("--filename=" + start);
            // One option per filter, description first: Text | *.txt *.md.
            for (const HostFileFilter& f : request.filters)
                args.push_back("--file-filter=" + f.description + " | " + JoinPatterns(f, " "));
            ok = RunChooser(program, args, &chosen);
        }
        else if (!(program = FindProgram("kdialog")).empty())
        {
            std::vector<std::string> args;
            if (!request.title.empty()) args = {"--title", KdialogText(request.title.c_str())};
            args.push_back(request.save ? "--getsavefilename" : "--getopenfilename");
            // A relative start is made explicit, so a name starting with '-' stays a path.
            args.push_back(start.empty() ? "." : start[0] == '/' ? start : "./" + start);
            std::string filter;
            // kdialog takes all filters in one argument, a line for each and the patterns first:
            // *.txt *.md|Text.
            for (const HostFileFilter& f : request.filters)
            {
                if (!filter.empty()) filter += '\n';
                filter += JoinPatterns(f, " ") + "|" + f.description;
            }
            if (!filter.empty()) args.push_back(KdialogText(filter.c_str()));
            ok = RunChooser(program, args, &chosen);
        }
        // path is written only for a real choice. The request's default extension is not added
        // here.
        if (!ok || chosen.empty()) return false;
        *path = chosen;
        return true;
    }

  private:
    ChooserRun m_run;
    HostDialogKind m_kind = HOSTDLG_INPUT;
    bool m_blocking = false, m_failed = false;

    static std::string Safe(const char* text) { return text ? text : ""; }
    static int Show(const char* caption, const char* text, const SDL_MessageBoxButtonData* buttons, int count)
    {
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.title = caption ? caption : "";
        data.message = text ? text : "";
        data.numbuttons = count;
        data.buttons = buttons;
        // Stays -1 unless SDL reports a button, so a closed box is never taken for button 0.
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
        return pressed;
    }
};

CUserDialogBackend* Installed = nullptr;
} // namespace

// Runs the matching blocking call to its end, so the answer is complete when this returns. Poll
// then hands it out once and returns false until the next Begin.
void CUserDialogBackend::Begin(const HostDialogRequest& request)
{
    m_answer = HostDialogAnswer();
    const char *t1 = request.text1.c_str(), *t2 = request.text2.c_str(), *t3 = request.text3.c_str();
    switch (request.kind)
    {
    case HOSTDLG_INPUT:
        m_answer.ok = Input(t1, t2, t3, &m_answer.text);
        break;
    case HOSTDLG_QUESTION:
        m_answer.ok = Question(t1, t2);
        break;
    case HOSTDLG_MESSAGE:
        Message(t1, t2);
        m_answer.ok = true;
        break;
    case HOSTDLG_LOGIN:
        m_answer.ok = Login(t1, t2, &m_answer.text, &m_answer.password);
        break;
    }
    // A cancelled dialog must not leak half an answer: a login given up at the password has
    // already filled in the user name.
    if (!m_answer.ok) m_answer = HostDialogAnswer();
    m_pending = true;
}

bool CUserDialogBackend::Poll(HostDialogAnswer* answer)
{
    if (!m_pending) return false;
    m_pending = false;
    *answer = m_answer;
    return true;
}

// Built on the first call and kept until the process exits. Callers share the one object, and with
// it the one asynchronous dialog it can hold.
CUserDialogBackend* HostUserDialog_Desktop()
{
    static CDesktopUserDialog desktop;
    return &desktop;
}

// The choice is not cached: unless a back end is installed, the environment is read again on each
// call.
CUserDialogBackend* HostUserDialog_Backend()
{
    if (Installed) return Installed;
    static CHeadlessUserDialog headless;
    return RealDisplay() ? HostUserDialog_Desktop() : &headless;
}

// Only the pointer is kept and it is never deleted here, so the back end must live for as long as
// it is installed. Installing the returned pointer again brings back the earlier state.
CUserDialogBackend* HostUserDialog_Install(CUserDialogBackend* backend)
{
    CUserDialogBackend* previous = Installed;
    Installed = backend;
    return previous;
}

// With txt, saves/one becomes saves/one.txt, and so does saves.d/one its own folder's one.txt,
// since only the last component is searched for a dot. A name such as one.sav or .one, a path
// ending in '/' and an empty extension leave the path unchanged.
std::string HostUserDialog_WithExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty()) return path;
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last.find('.') != std::string::npos) return path;
    return path + "." + extension;
}
