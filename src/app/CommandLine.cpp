/*
 * Turns a command line, given as one text or as an argument vector, into global switches for the
 * rest of the program. A parse first resets part of those switches, then wraps its input in a
 * TokenSource, so one loop serves both forms. A switch with an argument pulls it from the same
 * source, which keeps the loop from reading it as a switch. Text tokens pass through the shared
 * CommandToken buffer and are copied out before the next is read.
 */
#include "app/CommandLine.h"

#include "base/Console.h"
#include "runtime/CodeExecute.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"

#include <cstdlib>
#include <cstring>

char CommandToken[COMMAND_TOKEN_SIZE];

namespace
{
bool IsSeparator(char c)
{
    // The signed reading makes bytes from 0x80 up negative, so they separate as well: 0xC3 reads
    // as -61. The terminating zero also passes, which is why the callers test for it first.
    return static_cast<signed char>(c) <= 32;
}

void AddParameter(const std::string& token)
{
    if (ParameterList.size() < static_cast<size_t>(PARAMETER_LIST_MAX)) ParameterList.push_back(token);
}

// Switches not listed here, such as VM_CallTrace or GameFilePathSet, are carried from one parse
// into the next.
void ResetSwitches()
{
    OldDebugMode = false;
    ExtensionCallsDisabled = false;
    InputRecordOn = false;
    InputPlaybackOn = false;
    Code_ByteCodeMode = true;
    // "-noerrors" holds for the pass whose command line gave it.
    ErrorDialogsSuppressed = false;
    AudioEnabled = true;
    ForceWindowed = false;
    DebugOverlayFlags = 0;
}

// Steps through the tokens of one parse, whatever form they came in.
struct TokenSource
{
    virtual ~TokenSource() = default;
    // Next token, or false at the end.
    virtual bool Next(std::string& token) = 0;
};

struct TextTokens : TokenSource
{
    const char* text;
    int pos = 0;
    explicit TextTokens(const char* t) : text(t) {}
    bool Next(std::string& token) override
    {
        // Looks ahead because an empty CommandToken does not mean the end: two quotes with nothing
        // between them are an empty token and must still return true.
        int p = pos;
        while (text[p] != '\0' && IsSeparator(text[p]))
            ++p;
        if (text[p] == '\0')
        {
            pos = p;
            return false;
        }
        pos = NextCommandToken(pos, text);
        token = CommandToken;
        return true;
    }
};

struct ArgTokens : TokenSource
{
    const std::vector<std::string>& args;
    size_t i = 0;
    explicit ArgTokens(const std::vector<std::string>& a) : args(a) {}
    bool Next(std::string& token) override
    {
        if (i >= args.size()) return false;
        token = args[i++];
        AddParameter(token);
        return true;
    }
};

// The argument of a switch: the next token, or the empty text when none is left.
std::string SwitchArgument(TokenSource& src)
{
    std::string arg;
    // The token is taken whatever it looks like: "-game -debug" makes "-debug" the path and leaves
    // the debug mode alone.
    if (!src.Next(arg)) arg.clear();
    return arg;
}

void ApplyLaunchArgs(const std::string& token)
{
    std::string t = token;
    if (!t.empty() && t.back() == '/') t.pop_back();
    PlayerLaunchArgs = t.compare(0, 11, "kwplayer://") == 0 ? t.substr(11) : t.substr(9);
    PlayerLaunchArgsSet = true;
}

void ParseTokens(TokenSource& src)
{
    // Tokens that match nothing are passed over. Order counts: "-game x -debug" finds the path
    // already set and leaves the old debug mode off.
    std::string token;
    while (src.Next(token))
    {
        if (token == "-debug")
        {
            // Only a runner that was given no game yet runs in the old debug mode.
            if (!GameFilePathSet)
            {
                OldDebugMode = true;
                DebugOverlayFlags = 2;
            }
        }
        else if (token == "-trace")
            VM_CallTrace = true;
        else if (token == "-ext")
            ExtensionCallsDisabled = true;
        else if (token == "-noerrors")
        {
            ErrorDialogsEnabled = false;
            ErrorDialogsSuppressed = true; // holds past the options reset of the load
        }
        else if (token == "-oldexec")
            Code_ByteCodeMode = false;
        else if (token == "-noaudio")
            AudioEnabled = false;
        else if (token == "-inawindow")
            ForceWindowed = true;
        else if (token == "-game")
        {
            GameFilePath = SwitchArgument(src);
            GameFilePathSet = true;
        }
        else if (token == "-exit")
        {
            ExitGamePath = SwitchArgument(src);
            ExitGamePathSet = true;
        }
        else if (token == "-dir")
            DirectorySwitch = SwitchArgument(src);
        else if (token == "-record")
        {
            InputRecordOn = true;
            InputRecordFile = SwitchArgument(src);
        }
        else if (token == "-steam")
            SteamSwitch = true;
        else if (token == "-software")
            SoftwareVertexProcessing = true;
        else if (token == "-intel")
            ManualClearWorkaround = true;
        else if (token == "-audiodebug")
            DebugOverlayFlags |= 16;
        else if (token == "-networkdebug")
            NetworkDebug = true;
        else if (token == "-vanillaGFX")
            VanillaGraphics = true;
        else if (token == "-playback")
        {
            InputPlaybackOn = true;
            // Shares the file name with -record, so the later of the two switches names the file.
            InputRecordFile = SwitchArgument(src);
        }
        else if (token == "-output")
        {
            OutputLogFile = SwitchArgument(src);
            Console_SetLogFile(CONSOLE_SELECTOR_OUTPUT, OutputLogFile.c_str());
        }
        else if (token == "-debugoutput")
        {
            DebugOutputLogFile = SwitchArgument(src);
            Console_SetLogFile(CONSOLE_SELECTOR_DEBUG, DebugOutputLogFile.c_str());
        }
        else if (token == "-profiledump")
        {
            ProfileDumpFile = SwitchArgument(src);
            std::string seconds = SwitchArgument(src);
            ProfileDumpInterval = std::atoi(seconds.c_str());
        }
        else if (token.compare(0, 9, "kwplayer:") == 0)
            ApplyLaunchArgs(token);
    }
}
} // namespace

void CommandLine_SetArgs(int argc, const char* const* argv)
{
    CommandLineArgs.clear();
    size_t used = 0;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    {
        size_t sep = i > 0 ? 1 : 0;
        // At least one byte must fit after the separator, which also keeps the unsigned room from
        // wrapping. With 8188 bytes used, room is 2: a longer argument is cut to 2 bytes and the
        // next one ends the loop.
        if (used + sep >= static_cast<size_t>(COMMAND_LINE_MAX)) break;
        size_t room = COMMAND_LINE_MAX - used - sep;
        std::string arg(argv[i]);
        if (arg.size() > room) arg.resize(room);
        used += sep + arg.size();
        CommandLineArgs.push_back(arg);
    }
}

int NextCommandToken(int position, const char* text)
{
    CommandToken[0] = '\0';
    if (text == nullptr || text[position] == '\0') return position;
    while (text[position] != '\0' && IsSeparator(text[position]))
        ++position;
    if (text[position] == '\0') return position;

    // Quotes may open inside a token: a" b"c reads as one token, a bc. An unclosed quote runs to
    // the end of the text.
    bool quoting = false;
    int len = 0;
    while (text[position] != '\0')
    {
        char c = text[position];
        if (c == '"')
            quoting = !quoting;
        else if (!quoting && IsSeparator(c))
            break;
        else if (len < COMMAND_TOKEN_SIZE - 1)
            CommandToken[len++] = c;
        // Also steps over bytes that no longer fit, so the tail of an overlong token is dropped
        // instead of becoming the next token.
        ++position;
    }
    CommandToken[len] = '\0';
    AddParameter(CommandToken);
    return position;
}

void ParseCommandLine(const char* text)
{
    ResetSwitches();
    // Returns before the clear below, so the list of the previous parse stays.
    if (text == nullptr) return;
    ParameterList.clear();
    TextTokens src(text);
    ParseTokens(src);
}

void ParseCommandArgs(const std::vector<std::string>& args)
{
    ResetSwitches();
    ParameterList.clear();
    ArgTokens src(args);
    ParseTokens(src);
}
