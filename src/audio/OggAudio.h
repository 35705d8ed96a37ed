// The streaming player: four worker threads decode streamed (file) and compressed
// (in-memory) Ogg Vorbis sounds into two buffers queued on each channel's source. The main
// thread only posts commands under a thread's "OggMutex" and reads back whether a channel is
// still in use.
//
// Streaming threads: the main thread posts commands under each thread's "OggMutex"; a pause is
// recorded under the lock as well, so a start the worker makes meanwhile comes up paused; a
// channel keeps its in-use flag while a new play command waits, so a stream's end never frees
// the voice that just asked for it. The counters the play position reads are atomic. Shutdown
// joins the threads, and a group's destructor joins its loader, before anything they use is
// freed.
#pragma once

#include <cstdint>
#include <vector>

struct AudioSound;
struct AudioVoice;

struct OggChannelPosition
{
    int32_t buffersPlayed;
    float seekSeconds;
    bool starting; // the stream has not started yet: the position is seekSeconds
};

void OggAudio_Init(int threadCount, int channelCount);
bool OggAudio_PlaySound(int channel, AudioSound* sound, bool loop, float offsetSeconds);
void OggAudio_Stop(int channel);
void OggAudio_Seek(int channel, float seconds);
void OggAudio_Pause(int channel);
void OggAudio_Resume(int channel);
// The values the play position is made from; false when the channel's thread is not running.
bool OggAudio_ChannelPosition(int channel, OggChannelPosition* out);
void OggAudio_Tick(std::vector<AudioVoice*>& voices);
void OggAudio_Shutdown();
