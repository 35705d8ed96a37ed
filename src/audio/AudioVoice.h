// Voices: one playing instance of a sound, bound for life to one OpenAL source of the pool.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct AudioSound;
struct AudioEmitter;

constexpr float AUDIO_STOPPING_PRIORITY = -1000000000.0f;

struct AudioVoice
{
    bool loop = false;
    bool active = false;
    int32_t stopCountdown = 0;
    bool streamed = false;
    bool finished = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float fadeStep = 0;
    int32_t fadeSteps = 0;
    uint32_t listenerMask = 1;
    AudioEmitter* emitter = nullptr;
};

extern std::vector<AudioVoice*> AudioVoices;
extern std::vector<uint32_t> AudioSources; // the pool; source i belongs to voice i
extern int32_t AudioChannelCount;
extern int32_t AudioNextVoiceId;

// Opens the output (unless a context is current already) and builds the pool. No device:
// the game plays silently, as under "-noaudio".
void Audio_Init();
void Audio_CreateSources(int count);
void Audio_SetChannelCount(int count);
void Audio_Quit();
void Audio_Tick();
void Sound_Tick();

AudioSound* Audio_GetSound(int32_t id);
AudioVoice* Audio_FindVoice(int32_t voiceId);
AudioVoice* Audio_FindVoiceBySound(int32_t soundId);
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
uint32_t Audio_VoiceSource(const AudioVoice* voice); // 0 when unbound

int32_t Audio_PlaySound(int32_t soundId, double priority, int loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float refDistance, float maxDistance,
                          float rolloff, int loop, double priority);
int32_t Audio_PlaySoundOn(int32_t emitter, int32_t soundId, int loop, double priority);
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
void Audio_StopVoice(AudioVoice* voice, bool immediate);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_FreeVoice(AudioVoice* voice);
void Audio_PauseVoice(AudioVoice* voice);
void Audio_ResumeVoice(AudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_VoiceIsPlaying(AudioVoice* voice);
bool Audio_VoiceIsPaused(AudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
const char* Audio_GetName(int32_t id); // "<undefined>" when there is none

// Gain, pitch, length and position (AudioGain.cpp).
void Audio_ApplyVoiceGain(AudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
void Audio_SetVoiceGain(AudioVoice* voice, float gain, int ms);
void Audio_SetGain(int32_t id, float gain, int ms);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
double Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
double Audio_GetTrackPos(int32_t id);
