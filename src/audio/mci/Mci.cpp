/*
 * Carries out text commands on MP3 players that are addressed by alias. Mci_SendString splits the
 * command into words and sends "cdaudio" to CdCommand and "open" to Open, which decodes the whole
 * file into one OpenAL buffer and stores a player under its alias. The other verbs look that
 * player up and drive its source directly. Each stored player owns one source and one buffer,
 * which Close releases together. The player map has no lock, so commands belong on one thread.
 */
#include "audio/mci/Mci.h"

#include "audio/al/OpenAL.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
enum MciError
{
    MCI_OK = 0,
    MCI_UNRECOGNIZED_COMMAND = 261,
    MCI_INVALID_DEVICE = 263,
    MCI_FILE_NOT_FOUND = 275,
    MCI_MISSING_PARAMETER = 273,
    MCI_DEVICE_NOT_READY = 276,
};

struct MciPlayer
{
    uint32_t buffer = 0;
    uint32_t source = 0;
    bool paused = false;
};
// Keyed by the alias in lower case, so "MediaFile1" and "mediafile1" are the same player.
std::map<std::string, MciPlayer> Players;

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // non-ASCII bytes have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Words of a command; a quoted word may hold spaces and ends at the next quote.
std::vector<std::string> Words(const char* command)
{
    // For example, open "my song.mp3" alias a gives four words: open, my song.mp3, alias and a.
    std::vector<std::string> words;
    const char* p = command;
    while (*p != '\0')
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0') break;
        std::string word;
        if (*p == '"')
        {
            // An empty pair of quotes still yields an empty word, which keeps later words at their
            // positions. A missing closing quote lets the word run to the end of the command.
            ++p;
            while (*p != '\0' && *p != '"')
                word += *p++;
            if (*p == '"') ++p;
        }
        else
            while (*p != '\0' && *p != ' ' && *p != '\t')
                word += *p++;
        words.push_back(word);
    }
    return words;
}

// The whole MP3 decoded as 16-bit PCM into one buffer; 0 when it cannot be read.
uint32_t DecodeMp3(const std::string& path)
{
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return 0;
    // Clears the accepted formats, then allows signed 16-bit at each rate mpg123 lists. The
    // decoder keeps the file's own rate, and the samples fit the 16-bit upload below.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    uint32_t buffer = 0;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK &&
        mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK)
    {
        std::vector<unsigned char> pcm;
        unsigned char block[16384];
        size_t done = 0;
        int code;
        do
        {
            code = mpg123_read(handle, block, sizeof block, &done);
            // Appended before the code is tested, because the read that reports the end can still
            // deliver bytes. An error also ends the loop, and what was decoded up to then is used.
            pcm.insert(pcm.end(), block, block + done);
        } while (code == MPG123_OK);
        // With no samples the buffer stays 0, which Open reports as a file that cannot be played.
        // The size grows with the length: three minutes of 44100 Hz stereo take 180 * 44100 * 4 =
        // 31752000 bytes.
        if (!pcm.empty() && OpenAL_GenBuffer(&buffer))
            OpenAL_BufferData(buffer, 16, channels == 1 ? 1 : 2, pcm.data(), static_cast<int>(pcm.size()),
                              static_cast<int>(rate));
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return buffer;
}

// Does nothing for an unknown alias, which Open relies on. The source is stopped and detached
// before the deletions because OpenAL refuses to delete a buffer still attached to a source.
// Mci_CloseAll passes a reference to the map's own key, so alias must not be used after the erase.
void Close(const std::string& alias)
{
    auto it = Players.find(alias);
    if (it == Players.end()) return;
    OpenAL_Stop(it->second.source);
    OpenAL_SourceBuffer(it->second.source, 0);
    OpenAL_DeleteSources(&it->second.source, 1);
    OpenAL_DeleteBuffer(it->second.buffer);
    Players.erase(it);
}

// There is no CD drive: the device opens and reports that no disc is present.
int CdCommand(const std::vector<std::string>& w, std::string* answer)
{
    std::string verb = Lower(w[0]);
    if (verb == "open" || verb == "close") return MCI_OK;
    if (verb == "status" && w.size() >= 4 && Lower(w[2]) == "media" && Lower(w[3]) == "present")
    {
        if (answer) *answer = "false";
        return MCI_OK;
    }
    return MCI_DEVICE_NOT_READY;
}

int Open(const std::vector<std::string>& w)
{
    std::string alias;
    // In open "file" type mpegvideo alias MediaFile1 the match is at word 4 and the name is word
    // 5. The bound keeps a trailing "alias" without a name from reading past the end.
    for (size_t i = 2; i + 1 < w.size(); ++i)
        if (Lower(w[i]) == "alias") alias = Lower(w[i + 1]);
    if (alias.empty()) return MCI_MISSING_PARAMETER;
    // Opening an alias again replaces its player. The old one is closed before decoding, so it is
    // gone even if the new file fails.
    Close(alias);
    MciPlayer player;
    player.buffer = DecodeMp3(w[1]);
    if (player.buffer == 0) return MCI_FILE_NOT_FOUND;
    if (!OpenAL_GenSources(&player.source, 1))
    {
        // The player is not in the map yet, so Close could not release this buffer later.
        OpenAL_DeleteBuffer(player.buffer);
        return MCI_DEVICE_NOT_READY;
    }
    // At the default position, a source relative to the listener stays on the listener wherever it
    // moves, so distance does not change the music's level.
    OpenAL_SourceRelative(player.source, true);
    OpenAL_SourceBuffer(player.source, player.buffer);
    Players[alias] = player;
    return MCI_OK;
}
} // namespace

std::string Mci_QuotePath(const std::string& path)
{
    // As unsigned char, the bytes of a UTF-8 name are 0x80 or more and pass; as signed values they
    // would be negative and be refused as control characters.
    for (unsigned char c : path)
        if (c == '"' || c < 0x20) return std::string();
    return "\"" + path + "\"";
}

std::string Mci_ErrorText(int error)
{
    switch (error)
    {
    case MCI_OK:
        return "The specified command was carried out.";
    case MCI_UNRECOGNIZED_COMMAND:
        return "The specified command is not recognized.";
    case MCI_INVALID_DEVICE:
        return "The specified device is not open or is not recognized.";
    case MCI_FILE_NOT_FOUND:
        return "The specified file cannot be found or played.";
    case MCI_MISSING_PARAMETER:
        return "The specified command requires a parameter.";
    default:
        return "The device is not ready.";
    }
}

int Mci_SendString(const char* command, std::string* answer)
{
    if (answer) answer->clear();
    std::vector<std::string> w = Words(command != nullptr ? command : "");
    if (w.size() < 2) return MCI_UNRECOGNIZED_COMMAND;
    std::string verb = Lower(w[0]);
    // Tested before the context check, so the disc queries are answered without a sound device.
    if (Lower(w[1]) == "cdaudio") return CdCommand(w, answer);
    if (verb == "open") return Open(w);
    if (!OpenAL_HasContext()) return MCI_DEVICE_NOT_READY;
    std::string alias = Lower(w[1]);
    auto it = Players.find(alias);
    if (it == Players.end()) return MCI_INVALID_DEVICE;
    MciPlayer& p = it->second;
    if (verb == "close")
        Close(alias);
    else if (verb == "play")
    {
        // Looping is set on each play, so a plain play also ends the repeat of an earlier one.
        OpenAL_SourceLooping(p.source, w.size() >= 3 && Lower(w[2]) == "repeat");
        OpenAL_Play(p.source);
        p.paused = false;
    }
    else if (verb == "pause" || (verb == "stop"))
    {
        // Both verbs pause here, and stop then goes on to a full stop. A later play continues
        // after a pause but begins at the start after a stop.
        OpenAL_Pause(p.source);
        p.paused = verb == "pause";
        if (verb == "stop") OpenAL_Stop(p.source);
    }
    else if (verb == "resume")
        OpenAL_Play(p.source);
    else if (verb == "seek")
    {
        // Read before the stop below changes it. A player that was paused ends up stopped at the
        // new position, and resume then starts from there.
        bool playing = OpenAL_GetSourceState(p.source) == ALSourceState::Playing;
        OpenAL_Stop(p.source);
        // Positions are milliseconds: "seek MediaFile1 to 1500" sets 1.5 seconds. "start" needs no
        // offset because the stop has already rewound the source.
        if (w.size() >= 4 && Lower(w[3]) != "start")
            OpenAL_SourceFloat(p.source, ALFloatParam::SecOffset,
                               static_cast<float>(std::atof(w[3].c_str()) / 1000.0));
        if (playing) OpenAL_Play(p.source);
    }
    else if (verb == "set")
        return MCI_OK; // time format and seek mode: milliseconds and exact are all there is
    else if (verb == "setaudio")
    {
        if (w.size() < 5) return MCI_MISSING_PARAMETER;
        // The level runs in thousandths: "setaudio MediaFile1 volume to 500" sets a gain of 0.5.
        OpenAL_SourceFloat(p.source, ALFloatParam::Gain,
                           static_cast<float>(std::atoi(w[4].c_str()) / 1000.0));
    }
    else if (verb == "status")
    {
        if (w.size() < 3 || Lower(w[2]) != "mode") return MCI_MISSING_PARAMETER;
        ALSourceState state = OpenAL_GetSourceState(p.source);
        if (answer)
            *answer = state == ALSourceState::Playing
                          ? "playing"
                          : (state == ALSourceState::Paused ? "paused" : "stopped");
    }
    else
        return MCI_UNRECOGNIZED_COMMAND;
    return MCI_OK;
}

// Each player holds its whole file in one buffer, so there is nothing to refill between frames.
void Mci_Tick() {}

void Mci_CloseAll()
{
    while (!Players.empty())
        Close(Players.begin()->first);
}
