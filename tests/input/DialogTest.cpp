// The game's own dialogs through the scripted back end (answers queued, questions recorded)
// and, with nothing installed, through the automatic choice, which under the offscreen
// driver is the headless back end that cancels every dialog.
#include "InputHarness.h"

#include "data/AsyncEvent.h"
#include "input/dialog/FileDialog.h"
#include "support/GameFolders.h"
#include "support/ScriptedUserDialog.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Plays a game whose Create event (0, 0) runs the given code, placed ahead of the events in more.
// The number of steps is an upper limit, since a game_end in the script stops the run sooner. A
// failed preparation is recorded without aborting, so the caller still gets the result and its own
// checks run too.
InputPlayResult PlayCreate(
    const std::string& code, std::vector<PackageEvent> more = {}, int steps = 3,
    const std::function<void(int)>& before = [](int) {})
{
    more.insert(more.begin(), Game_Event(0, 0, code));
    InputPlayResult r = Input_Play(Input_Package(std::move(more)), steps, before);
    EXPECT_TRUE(r.prepared);
    return r;
}

// The Dialog event printing the map's id (relative to the first id), then its other keys.
PackageEvent DialogEvent(const std::string& keys)
{
    // The script must have set global.first to the first request's id before this event runs.
    // Printing ids as differences keeps the expected lines free of how many ids earlier tests have
    // used up. The keys text has to start with a plus sign, as it is pasted into the middle of the
    // show_debug_message argument.
    return Game_Event(7, 63,
                      "m = async_load; show_debug_message(\"ev \" + string(ds_map_find_value(m, \"id\") - "
                      "global.first)" +
                          keys + ");");
}
// Builds one more piece of the printed line: a space, then the map's value for the key. Because
// the space is put in regardless, an empty value shows up in the expected lines as two spaces in a
// row.
std::string Key(const char* key)
{
    return std::string(" + \" \" + string(ds_map_find_value(m, \"") + key + "\"))";
}

// Compares the whole list, so an extra line, a lost line or a wrong order fails as well as a wrong
// text.
void ExpectLines(const InputPlayResult& r, const std::vector<std::string>& wanted)
{
    EXPECT_EQ(r.lines, wanted);
}

TEST(Dialogs, ModalAnswersReachTheScript)
{
    // Answers are used up in the order the script asks: three messages, two questions, two
    // get_string calls and four get_integer calls make eleven. Adding a dialog to the script means
    // adding its answer at the same place here and its row in the wanted table below.
    CScriptedUserDialog dialogs({Ok(), Ok(), Ok(), Ok(), Cancel(), Ok("alice"), Cancel(), Cancel(),
                                 Ok("12.5"), Ok("abc"), Ok("  -3x")});
    InputPlayResult r =
        PlayCreate("window_set_caption(\"Dlg\");" + Say("show_message(3)") +
                   "show_message(2.5); show_message(\"a#b\\#c\");" + Say("show_question(\"q?\")") +
                   Say("show_question(\"q2\")") + Say("get_string(\"name\", \"bob\")") +
                   Say("\"[\" + get_string(\"p\", 3) + \"]\"") + Say("get_integer(\"n\", 7)") +
                   Say("get_integer(\"n\", 7)") + Say("get_integer(\"n\", 6.6)") +
                   Say("get_integer(\"n\", \"5\")") + "game_end();");
    // Cancelling differs by kind: the question gives 0, get_string gives an empty text rather than
    // its default, and get_integer gives its default of 7. The typed numbers are read from their
    // leading part, so "  -3x" becomes -3 and "abc" becomes 0, while 12.5 keeps its fraction and
    // prints as 12.50.
    ExpectLines(r, {"1", "1", "0", "alice", "[]", "7", "12.50", "0", "-3"});
    struct Asked
    {
        const char *kind, *text, *defaultText;
    };
    // What the player is shown, after conversion. A # turns into a carriage return, and the
    // script's \# into a plain #. A real message prints as "3" or "2.50", yet the real default of
    // get_string arrives as "3.00". The get_integer default is rounded, 6.6 to 7, and may also be
    // given as the text "5".
    const Asked wanted[] = {{"message", "3", ""},   {"message", "2.50", ""}, {"message", "a\rb#c", ""},
                            {"question", "q?", ""}, {"question", "q2", ""},  {"input", "name", "bob"},
                            {"input", "p", "3.00"}, {"input", "n", "7"},     {"input", "n", "7"},
                            {"input", "n", "7"},    {"input", "n", "5"}};
    // Must stop the test on a mismatch, because the loop below indexes the recorded questions by
    // the length of the wanted list.
    ASSERT_EQ(dialogs.asked.size(), std::size(wanted));
    for (size_t i = 0; i < std::size(wanted); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialogs.asked[i].kind, wanted[i].kind);
        // The title comes from the window_set_caption call at the start of the script and applies
        // to each of the eleven dialogs.
        EXPECT_EQ(dialogs.asked[i].caption, "Dlg");
        EXPECT_EQ(dialogs.asked[i].text, wanted[i].text);
        EXPECT_EQ(dialogs.asked[i].defaultText, wanted[i].defaultText);
    }
}

// A null text shows nothing: show_message and get_string with a value that is no text.
TEST(Dialogs, NullTextsShowNothing)
{
    // An answer is queued although none should be used; if a dialog did open, it would be recorded
    // and the check for an empty list would fail.
    CScriptedUserDialog dialogs({Ok("x")});
    InputPlayResult r =
        PlayCreate(Say("show_message(undefined)") + Say("\"[\" + get_string(\"p\", undefined) + \"]\"") +
                   Say("get_integer(\"p\", undefined)") + "game_end();");
    // The calls still return: show_message gives its usual 1, get_string an empty text and
    // get_integer 0.
    ExpectLines(r, {"1", "[]", "0"});
    EXPECT_TRUE(dialogs.asked.empty());
}

// A key held to answer the dialog does not reach the game afterwards.
TEST(Dialogs, InputIsClearedAfterAModalDialog)
{
    // The dialog opens from inside the Step event while Enter is down, and the same event reads
    // the key again right after the answer.
    CScriptedUserDialog dialogs({Ok()});
    InputPlayResult r =
        PlayCreate("",
                   {Game_Event(3, 0,
                               "if (keyboard_check(vk_enter)) { show_debug_message(\"held\"); "
                               "show_question(\"?\"); show_debug_message(keyboard_check(vk_enter)); "
                               "game_end(); }")},
                   3,
                   [](int step)
                   {
                       // No matching release is ever pushed, so the 0 printed after the question
                       // can only come from the dialog clearing the input.
                       if (step == 0) Push_Key(SDLK_RETURN, true);
                   });
    ExpectLines(r, {"held", "0"});
}

// Requests are shown one at a time, oldest first: answering one opens the next just before
// its own event runs; ids count up from the first.
TEST(Dialogs, AsynchronousInputsQueueAndPostTheirEvents)
{
    // The second request is cancelled to show that a cancelled one still posts its event and lets
    // the queue move on to the third.
    CScriptedUserDialog dialogs({Ok("one"), Cancel(), Ok("12")});
    // Holds how many dialogs had been shown at the start of each step, which tells when a request
    // was opened and not just that it was.
    std::vector<size_t> askedBefore;
    InputPlayResult r = PlayCreate(
        "global.first = get_string_async(\"first\", \"x\"); b = get_string_async(\"second\", \"\");"
        "c = get_integer_async(\"third\", 4.6);" +
            Say("\"ids \" + string(b - global.first) + \" \" + string(c - b)"),
        {DialogEvent(Key("result") + Key("value") + Key("status"))}, 5,
        [&](int) { askedBefore.push_back(dialogs.asked.size()); });
    // The ids line comes first because the Create event prints it before an answer is delivered.
    // For the cancelled request the result is empty, hence the two spaces, with value 0 and status
    // 0. The integer request has the typed "12" as both result and value.
    ExpectLines(r, {"ids 1 1", "ev 0 one 0 1", "ev 1  0 0", "ev 2 12 12 1"});
    ASSERT_GE(askedBefore.size(), 1u);
    EXPECT_EQ(askedBefore[0], 1u) << "only the oldest request is shown until it is answered";
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[0].text, "first");
    EXPECT_EQ(dialogs.asked[0].defaultText, "x");
    // The default 4.6 is rounded before it is shown, as in the modal get_integer.
    EXPECT_EQ(dialogs.asked[2].defaultText, "5");
}

// The game keeps stepping while an asynchronous dialog is open; the next request opens only
// once the first is answered, and one still open when the game ends is closed.
TEST(Dialogs, TheGameGoesOnWhileAnAsynchronousDialogIsOpen)
{
    CScriptedUserDialog dialogs({Ok("late"), Ok("later"), Ok("third"), Ok("open")});
    // Delays the scripted answers, so that the game's steps can be counted while a dialog is open.
    // The first answer is expected only after the Step event has counted two steps.
    dialogs.pollsToWait = 2;
    std::vector<size_t> askedBefore;
    InputPlayResult r = PlayCreate(
        "global.first = get_string_async(\"a\", \"\"); get_string_async(\"b\", \"\"); global.steps = 0;",
        {Game_Event(
             7, 63,
             "m = async_load; r = ds_map_find_value(m, \"result\");"
             "show_debug_message(\"ev \" + string(ds_map_find_value(m, \"id\") - global.first) + \" \" + r +"
             "\" at \" + string(global.steps)); if (r == \"later\") get_string_async(\"c\", \"\");"),
         Game_Event(
             3, 0,
             "global.steps += 1; if (global.steps == 9) { get_string_async(\"d\", \"\"); game_end(); }")},
        12, [&](int) { askedBefore.push_back(dialogs.asked.size()); });
    ExpectLines(r, {"ev 0 late at 2", "ev 1 later at 3", "ev 2 third at 4"});
    // One entry for each step played, nine in all because game_end runs in the ninth. Request a is
    // alone for two steps, b is open by the third and c, asked for inside b's event, by the
    // fourth. Request d is made during the ninth step, after the last entry was taken, so the list
    // never shows a 4.
    EXPECT_EQ(askedBefore, (std::vector<size_t>{1, 1, 2, 3, 3, 3, 3, 3, 3}));
    // The end of the game does not close request d by itself; the count moves from 0 to 1 only
    // with the call below.
    EXPECT_EQ(dialogs.abandoned, 0);
    AsyncList_FreeAll(); // as shutdown does
    EXPECT_EQ(dialogs.abandoned, 1) << "the dialog still open is closed with its request";
}

TEST(Dialogs, AsynchronousQuestionMessageAndLoginMaps)
{
    // The first six calls take these answers in order. The seventh, get_login_async with a real as
    // the user name, returns -1 and opens nothing, so it needs no answer and the count of
    // questions stays at six.
    CScriptedUserDialog dialogs({Cancel(), Ok(), Ok("ab#c", "secret"), Ok("", "pw2"), Cancel(), Ok()});
    InputPlayResult r = PlayCreate(
        "global.first = show_question_async(\"q\"); show_message_async(\"m\");"
        "get_login_async(\"ab#c\", \"pw\"); get_login_async(\"\", \"\"); get_login_async(\"u\", \"p\");"
        "show_question_async(\"q2\");" +
            Say("get_login_async(1, \"p\")"),
        {DialogEvent(Key("result") + Key("value") + Key("username") + Key("password") + Key("status"))}, 8);
    // A key the map has not reads as undefined.
    ExpectLines(r, {"-1", "ev 0  0 undefined undefined 0", "ev 1 undefined undefined undefined undefined 1",
                    "ev 2 undefined undefined ab#c secret 5", "ev 3 undefined undefined  pw2 0",
                    "ev 4 undefined undefined   0", "ev 5 1 1 undefined undefined 1"});
    ASSERT_EQ(dialogs.asked.size(), 6u);
    // A login records its user name as the text and its password as the default text. Unlike in
    // show_message, the # in the name is left as it is.
    EXPECT_EQ(dialogs.asked[2].kind, "login");
    EXPECT_EQ(dialogs.asked[2].text, "ab#c");
    EXPECT_EQ(dialogs.asked[2].defaultText, "pw");
}

// With no display and no script every dialog is cancelled at once and the game goes on.
TEST(Dialogs, WithoutAPersonEveryDialogIsCancelledAndTheGameGoesOn)
{
    // The null result shows that no scripted back end from another test is still installed;
    // otherwise its answers would be used here in place of the automatic choice.
    ASSERT_EQ(HostUserDialog_Install(nullptr), nullptr);
    InputPlayResult r =
        PlayCreate("show_message(\"hi\");" + Say("show_question(\"q\")") + Say("get_integer(\"n\", 7)") +
                       Say("\"[\" + get_string(\"s\", \"d\") + \"]\"") +
                       Say("\"[\" + get_open_filename(\"a|*.a\", \"x\") + \"]\"") +
                       Say("\"[\" + get_save_filename_ext(\"a|*.a\", \"x\", \"\", \"t\") + \"]\"") +
                       "global.first = get_string_async(\"p\", \"d\"); global.steps = 0;",
                   {DialogEvent(Key("result") + Key("status")),
                    Game_Event(3, 0, "global.steps += 1; if (global.steps == 2) game_end();")},
                   5);
    // Cancelled dialogs give the same values as scripted cancels: 0, the default 7 and empty
    // texts, even though "d" and "x" were offered as defaults. The asynchronous one still posts
    // its event, with an empty result and status 0.
    ExpectLines(r, {"0", "7", "[]", "[]", "[]", "ev 0  0"});
    // Two steps out of the five allowed: the run ended through the script's own game_end, so no
    // dialog held it up.
    EXPECT_EQ(r.steps, 2);
}

TEST(FileDialogs, FiltersParseIntoRowsAndTheDefaultExtension)
{
    struct Case
    {
        const char* filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> rows;
        const char* extension;
    };
    // Each case gives the filter, its rows and the default extension, which comes from the first
    // pattern of the first row. A *.* pattern gives no extension, and save*.dat still gives dat. A
    // description without a pattern gets *.*, a trailing bar adds no row, and an empty filter has
    // no rows.
    const Case cases[] = {
        {"Text files|*.txt|All files|*.*", {{"Text files", {"*.txt"}}, {"All files", {"*.*"}}}, "txt"},
        {"Images|*.png;*.bmp", {{"Images", {"*.png", "*.bmp"}}}, "png"},
        {"Anything|*.*", {{"Anything", {"*.*"}}}, ""},
        {"Only a description", {{"Only a description", {"*.*"}}}, ""},
        {"Saves|save*.dat|", {{"Saves", {"save*.dat"}}}, "dat"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter);
        std::vector<HostFileFilter> rows = FileDialog_ParseFilter(c.filter);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].description, c.rows[i].first);
            EXPECT_EQ(rows[i].patterns, c.rows[i].second);
        }
        EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.extension);
    }
    // The dot in the folder name a.b does not count as an extension, so one is added; a name that
    // already has an extension keeps it, even when it differs from the default.
    EXPECT_EQ(HostUserDialog_WithExtension("/a.b/notes", "txt"), "/a.b/notes.txt");
    EXPECT_EQ(HostUserDialog_WithExtension("/a/notes.md", "txt"), "/a/notes.md");
}

// A path the player chose is handed back as given (with the save dialog's default extension
// on a name without one) and may then be written or read where it is.
TEST(FileDialogs, ChosenPathsComeBackAndMayBeUsed)
{
    CGameFolders folders;
    const std::string outside = folders.root / "elsewhere";
    std::filesystem::create_directories(outside);
    {
        // The unnamed stream is destroyed at the end of the statement, so the text is on disk
        // before the game opens the file.
        std::ofstream(outside + "/in.txt") << "hello\n";
    }
    // The last answer is full of characters a shell would act on and has to come back to the
    // script unchanged.
    CScriptedUserDialog dialogs(
        {Ok(outside + "/notes"), Ok(outside + "/in.txt"), Cancel(), Ok("$(rm -rf x); y")});
    InputPlayResult r = PlayCreate(
        "p = get_save_filename(\"Text files|*.txt|All|*.*\", \"notes\");" + Say("p") +
        "f = file_text_open_write(p); file_text_write_string(f, \"saved\"); file_text_close(f);"
        "q = get_open_filename_ext(\"Text|*.txt\", \"in.txt\", \"" +
        outside + "\", \"Pick one\"); f = file_text_open_read(q);" + Say("file_text_read_string(f)") +
        "file_text_close(f);" + Say("\"[\" + get_open_filename(1, \"x\") + \"]\"") +
        Say("\"[\" + get_open_filename(\"a|*.a\", \"x\") + \"]\"") +
        Say("get_open_filename(\"a|*.a\", \"x\")") + "game_end();");
    // The save path gains .txt from the first filter row. The two empty brackets have different
    // causes: the real argument opens no dialog, while the call after it is cancelled.
    ExpectLines(r, {outside + "/notes.txt", "hello", "[]", "[]", "$(rm -rf x); y"});
    // Reads the file straight from disk, which shows that the script's write went to the chosen
    // path and not into the save area.
    std::ifstream written(outside + "/notes.txt");
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line, "saved");
    ASSERT_EQ(dialogs.asked.size(), 4u) << "a real argument shows no dialog";
    const HostFileRequest& save = dialogs.asked[0].file;
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.name, "notes");
    ASSERT_EQ(save.filters.size(), 2u);
    EXPECT_EQ(save.filters[0].description, "Text files");
    const HostFileRequest& open = dialogs.asked[1].file;
    EXPECT_FALSE(open.save);
    // Only the _ext call passes a folder and a title, as its third and fourth arguments.
    EXPECT_EQ(open.folder, outside);
    EXPECT_EQ(open.title, "Pick one");
    EXPECT_EQ(open.name, "in.txt");
}
} // namespace
