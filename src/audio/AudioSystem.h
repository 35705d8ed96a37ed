// Flags and host services the whole audio subsystem shares. The world sets the flags before
// preparation and installs the room-speed source; everything here runs on the main thread.
//
// Decisions: a reused emitter is reset; a buffer sound of negative length is refused; the play
// position of a stream of unknown length is neither wrapped nor clamped; a ".mid"/".midi"
// request plays the file with its extension replaced by ".mp3"; stopping the music closes its
// alias even when it has ended.
#pragma once

#include <cstdint>

// "-noaudio": every operation returns its empty result.
extern bool AudioNoAudio;
// The package's new-audio option: audio_* built-ins over AudioSound, else the legacy path.
extern bool AudioNewAudio;

// The current room's speed for timed changes; 30 when no room is current (returns 0 or less).
extern int (*Audio_RoomSpeed)();
// Ticks of a timed change of ms milliseconds: step = 1000 / room speed (at least 1),
// ticks = ms / step, at least 1.
int Audio_TimeToTicks(int ms);

// Prints "OpenAL error: %d (%s)\n" (or without a label) when an error is pending; answers it.
int Audio_CheckALError(const char* label);

// The first voice id; voice ids count up from here for the whole run.
constexpr int32_t AUDIO_VOICE_ID_BASE = 300000;
constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
