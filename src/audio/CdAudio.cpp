/*
 * Controls a CD drive with text commands to the device cdaudio and reads its state from the
 * answers. The time format is a setting of the device that outlasts a command, so functions that
 * need milliseconds switch to them and put tmsf (track, minute, second, frame) back at the end.
 * Without a disc the queries answer 0 or false.
 */
#include "audio/CdAudio.h"

#include "audio/mci/Mci.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr size_t ANSWER_SIZE = 19; // the answer buffer holds 20 characters with the NUL

std::string Send(const char* command)
{
    std::string answer;
    Mci_SendString(command, &answer);
    if (answer.size() > ANSWER_SIZE) answer.resize(ANSWER_SIZE);
    return answer;
}

int Number(const std::string& text)
{
    return std::atoi(text.c_str());
}
} // namespace

void Cd_Init()
{
    // Closing first drops an earlier open, so the device starts afresh. The answers are ignored,
    // as nothing may have been open.
    Send("close cdaudio");
    Send("open cdaudio");
}

bool Cd_Present()
{
    Send("open cdaudio");
    return Send("status cdaudio media present") == "true";
}

int Cd_Number()
{
    Send("open cdaudio");
    if (!Cd_Present()) return 0;
    return Number(Send("status cdaudio number of tracks"));
}

bool Cd_Playing()
{
    Send("open cdaudio");
    if (!Cd_Present()) return false;
    return Send("status cdaudio mode") == "playing";
}

bool Cd_Paused()
{
    Send("open cdaudio");
    if (!Cd_Present()) return false;
    std::string mode = Send("status cdaudio mode");
    // A stopped disc counts as paused too.
    return mode == "paused" || mode == "stopped";
}

int Cd_Track()
{
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!Cd_Present()) return 0;
    // In tmsf the position reads like 03:01:25:10, so the first two characters are the track.
    return Number(Send("status cdaudio position").substr(0, 2));
}

int Cd_Length()
{
    Send("open cdaudio");
    Send("set cdaudio time format ms wait");
    int length = Cd_Present() ? Number(Send("status cdaudio length wait")) : 0;
    // Cd_Play sends bare track numbers, which would be taken as milliseconds if this were left
    // out.
    Send("set cdaudio time format tmsf wait");
    return length;
}

int Cd_TrackLength(int track)
{
    Send("open cdaudio");
    if (track <= 0 || track > Cd_Number()) return 0;
    Send("set cdaudio time format milliseconds wait");
    int length = 0;
    if (Cd_Present())
    {
        char command[256];
        std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
        length = Number(Send(command));
    }
    Send("set cdaudio time format tmsf wait");
    return length;
}

int Cd_Position()
{
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    int position = Cd_Present() ? Number(Send("status cdaudio position")) : 0;
    Send("set cdaudio time format tmsf wait");
    return position;
}

int Cd_TrackPosition()
{
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!Cd_Present()) return 0;
    std::string at = Send("status cdaudio position");
    int minutes = at.size() >= 5 ? Number(at.substr(3, 2)) : 0;
    int seconds = at.size() >= 8 ? Number(at.substr(6, 2)) : 0;
    // For 03:01:25:10 this is (1 * 60 + 25) * 1000 = 85000; the frames are dropped.
    return (minutes * 60 + seconds) * 1000;
}

void Cd_Play(int first, int last)
{
    if (!Cd_Present()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first <= 0) first = 1;
    char command[256];
    // The end is the start of the next track, so 2 to 3 on a disc of 10 becomes "from 2 to 4". The
    // last track has no next one, so the end is left out.
    if (last < Cd_Number())
        std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    else
        std::snprintf(command, sizeof command, "play cdaudio from %d", first);
    Send(command);
}

void Cd_Stop()
{
    if (Cd_Present()) Send("stop cdaudio");
}

void Cd_Pause()
{
    if (Cd_Present()) Send("pause cdaudio");
}

void Cd_Resume()
{
    if (Cd_Present()) Send("play cdaudio");
}

void Cd_SetPosition(int ms)
{
    if (!Cd_Present()) return;
    Send("set cdaudio time format milliseconds wait");
    char command[256];
    std::snprintf(command, sizeof command, Cd_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
    Send(command);
    Send("set cdaudio time format tmsf");
}

void Cd_SetTrackPosition(int ms)
{
    if (!Cd_Present()) return;
    int track = Cd_Track();
    if (track <= 0) return;
    char position[64];
    // For track 2 and 83500 ms this gives 2:1:23; the part below a second is lost.
    std::snprintf(position, sizeof position, "%d:%d:%d", track, ms / 60000, (ms % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    std::string command = (Cd_Playing() ? "play cdaudio from " : "seek cdaudio to ") + std::string(position);
    Send(command.c_str());
    Send("set cdaudio time format tmsf");
}

void Cd_OpenDoor()
{
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void Cd_CloseDoor()
{
    Send("open cdaudio");
    Send("set cdaudio door closed");
}
