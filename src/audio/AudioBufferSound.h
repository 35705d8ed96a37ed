// Sounds made at run time from binary buffers, play queues fed with such sounds, and
// recording from a capture device into buffers.
//
// Capture goes through `AudioCaptureBackend` (OpenAL by default); tests install their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioSound;
struct AudioVoice;

extern std::vector<AudioSound*> AudioBufferSounds; // slot i is id 100000 + i
extern std::vector<AudioSound*> AudioQueues;       // slot i is id 200000 + i

int32_t Audio_CreateBufferSound(int bufferId, int dataType, int rate, int offset, int length, int channels);
int Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int dataType, int rate, int channels);
int Audio_FreePlayQueue(int32_t id);
int32_t Audio_QueueSound(int32_t queueId, int bufferId, int offset, int length);
void Audio_ReleaseQueueBuffers(AudioVoice* voice, int32_t queueId, bool shutdown);
void Audio_QueueTick();
void Audio_FreeBufferSounds();

// The capture devices; the OpenAL back end unless a test installs another.
struct AudioCaptureBackend
{
    std::vector<std::string> (*deviceNames)();
    void* (*open)(const char* name, int rate, int capacity);
    void (*start)(void* device);
    void (*stop)(void* device);
    void (*close)(void* device);
    int (*available)(void* device);
    void (*capture)(void* device, void* out, int samples);
};
// Installs a back end (null: the OpenAL one) and answers the previous one.
const AudioCaptureBackend* Audio_SetCaptureBackend(const AudioCaptureBackend* backend);

int Audio_RecorderCount();
int Audio_RecorderInfo(int index); // ds_map id or -1
int Audio_StartRecording(int index);
int Audio_StopRecording(int index);
void Audio_RecordingTick();
void Audio_FreeRecorders();
