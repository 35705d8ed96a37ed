// The desktop dialog back end's chooser programs, stood in for by a script named zenity on
// PATH that records its arguments one per line and answers as told: every text reaches the
// program as its own argument, nothing a game passes is run, and only success is an answer.
#include "host/HostUserDialog.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class ChooserProgram : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The value is copied before setenv, which may make the returned pointer invalid.
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        // Replaces PATH instead of adding to it, so a chooser installed on the machine is not
        // found.
        setenv("PATH", (root / "bin").c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

    // A zenity that writes its arguments to args.txt, prints reply and exits with code.
    void Chooser(const std::string& reply, int code, const std::string& before = "")
    {
        root.Write("bin/.keep", "");
        // The arguments are recorded first, then before runs, then the reply is printed. The reply
        // stands in single quotes, so the shell prints $(...) as it is, but a reply must not
        // contain a single quote itself. The output file is written anew on each run.
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                   root / "args.txt" + "'\n" + before + "\nprintf '%s\\n' '" + reply +
                                   "'\nexit " + std::to_string(code) + "\n";
        root.Write("bin/zenity", script);
        // A program is started through PATH only if it may be executed.
        chmod((root / "bin/zenity").c_str(), 0755);
    }
    // Gives one entry per line, so an argument that contains a line break would come back as
    // several.
    std::vector<std::string> Args()
    {
        std::ifstream in(root / "args.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ScratchFolder root;

  private:
    std::string m_oldPath;
};

TEST_F(ChooserProgram, TextsArePassedAsArgumentsAndNeverRun)
{
    Chooser("typed $(answer)", 0);
    std::string answer;
    const std::string marker = root / "ran";
    // Holds both forms of command substitution; if a shell expanded either one, the marker file
    // would appear.
    const std::string prompt = "$(touch " + marker + "); `touch " + marker + "`";
    ASSERT_TRUE(HostUserDialog_Desktop()->Input("Caption; rm -rf x", prompt.c_str(), "-x 'y'", &answer));
    // The line break the script prints after its reply is not part of the answer.
    EXPECT_EQ(answer, "typed $(answer)");
    // Each text is joined to its option by an equals sign, so a default that starts with a dash
    // cannot be read as an option.
    EXPECT_EQ(Args(), (std::vector<std::string>{"--entry", "--title=Caption; rm -rf x", "--text=" + prompt,
                                                "--entry-text=-x 'y'"}));
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a text was run";
}

TEST_F(ChooserProgram, OnlyAChooserThatSucceedsAnswers)
{
    // The script prints a reply and still exits with 1, so the output alone must not count as an
    // answer.
    Chooser("ignored", 1);
    std::string answer = "untouched";
    EXPECT_FALSE(HostUserDialog_Desktop()->Input("c", "p", "d", &answer));
    EXPECT_EQ(answer, "untouched");
    HostFileRequest request;
    std::string path;
    EXPECT_FALSE(HostUserDialog_Desktop()->ChooseFile(request, &path));
}

TEST_F(ChooserProgram, FileRequestsCarryTheirFiltersFolderAndTitle)
{
    Chooser("/home/p/notes", 0);
    HostFileRequest request;
    request.save = true;
    // Each filter becomes one argument, its name and patterns parted by a bar and the patterns by
    // blanks. Folder and name are joined into a single starting path.
    request.filters = {{"Text files", {"*.txt", "*.md"}}, {"All", {"*.*"}}};
    request.name = "notes";
    request.folder = "/home/p";
    request.title = "Save as";
    std::string path;
    ASSERT_TRUE(HostUserDialog_Desktop()->ChooseFile(request, &path));
    EXPECT_EQ(path, "/home/p/notes");
    EXPECT_EQ(Args(),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--title=Save as", "--filename=/home/p/notes",
                                        "--file-filter=Text files | *.txt *.md", "--file-filter=All | *.*"}));
}

// Asynchronous dialogs run beside the game: Begin returns at once and Poll answers once the
// chooser has ended.
TEST_F(ChooserProgram, AsynchronousDialogsAnswerWhenTheChooserEnds)
{
    struct Case
    {
        HostDialogKind kind;
        int code;
        bool ok;
        // The script prints "typed" in every case, but only an input dialog that succeeded passes
        // the text on. A message has nothing to refuse, so it is answered with ok even when the
        // program exits with 1.
        const char* text;
        const char* firstArg;
    };
    const Case cases[] = {{HOSTDLG_INPUT, 0, true, "typed", "--entry"},
                          {HOSTDLG_INPUT, 1, false, "", "--entry"},
                          {HOSTDLG_QUESTION, 0, true, "", "--question"},
                          {HOSTDLG_QUESTION, 1, false, "", "--question"},
                          {HOSTDLG_MESSAGE, 1, true, "", "--info"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstArg + std::to_string(c.code));
        Chooser("typed", c.code);
        HostDialogRequest request;
        request.kind = c.kind;
        request.text1 = "cap";
        request.text2 = "text";
        CUserDialogBackend* desktop = HostUserDialog_Desktop();
        desktop->Begin(request);
        HostDialogAnswer answer;
        int polls = 0;
        // Waits 10 ms between polls and gives up after 200 of them, about two seconds, so a
        // chooser that never answers fails the test instead of hanging it.
        while (!desktop->Poll(&answer) && polls < 200)
        {
            ++polls;
            usleep(10000);
        }
        ASSERT_LT(polls, 200);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.text, c.text);
        // Checked first, because taking element 0 of an empty vector is undefined.
        ASSERT_FALSE(Args().empty());
        EXPECT_EQ(Args()[0], c.firstArg);
        EXPECT_FALSE(desktop->Poll(&answer)) << "one answer per dialog";
    }
}

TEST_F(ChooserProgram, AnAbandonedChooserIsClosed)
{
    // exec puts sleep in the shell's own process, so ending the chooser ends the sleep too and
    // leaves no child of the shell running.
    Chooser("late", 0, "exec /bin/sleep 30"); // PATH holds only the stand-in
    HostDialogRequest request;
    CUserDialogBackend* desktop = HostUserDialog_Desktop();
    desktop->Begin(request);
    HostDialogAnswer answer;
    EXPECT_FALSE(desktop->Poll(&answer));
    const auto start = std::chrono::steady_clock::now();
    desktop->Abandon();
    // Far below the 30 seconds of the sleep, so Abandon cannot have waited for the program to end
    // by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // An abandoned dialog gives no late answer.
    EXPECT_FALSE(desktop->Poll(&answer));
}

// Chooser is not called, so PATH leads to no program. The failed start counts as a cancelled
// dialog and leaves the caller's string as it was.
TEST_F(ChooserProgram, WithoutAChooserProgramInputIsCancelled)
{
    std::string answer = "untouched";
    EXPECT_FALSE(HostUserDialog_Desktop()->Input("c", "p", "d", &answer));
    EXPECT_EQ(answer, "untouched");
}
} // namespace
