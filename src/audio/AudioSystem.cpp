/*
 * Holds the flags and the room-speed hook the audio code shares, turns milliseconds into ticks and
 * prints pending OpenAL errors.
 */
#include "audio/AudioSystem.h"

#include "audio/al/OpenAL.h"
#include "base/Console.h"

bool AudioNoAudio = false;
bool AudioNewAudio = false;

namespace
{
int NoRoom()
{
    return 30;
}
} // namespace

int (*Audio_RoomSpeed)() = NoRoom;

int Audio_TimeToTicks(int ms)
{
    int speed = Audio_RoomSpeed != nullptr ? Audio_RoomSpeed() : 30;
    if (speed <= 0) speed = 30;
    // At speed 60 the whole-number step is 16, so 1000 ms gives 62 ticks.
    int step = 1000 / speed;
    if (step < 1) step = 1;
    int ticks = ms / step;
    return ticks < 1 ? 1 : ticks;
}

int Audio_CheckALError(const char* label)
{
    int error = OpenAL_GetError();
    if (error == 0) return 0;
    if (label != nullptr)
        DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    else
        DebugConsole->Output("OpenAL error: %d\n", error);
    return error;
}
