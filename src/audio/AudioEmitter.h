// Emitters (script-made 3-D sources whose voices follow them) and the one listener.
#pragma once

#include <cstdint>
#include <vector>

struct AudioVoice;

struct AudioEmitter
{
    AudioEmitter() { Reset(); }
    void Reset();
    void AddVoice(AudioVoice* voice);
    void RemoveVoice(AudioVoice* voice);

    float x, y, z;
    float vx, vy, vz;
    bool active = false;
    float referenceDistance, maxDistance, falloffFactor;
    float gain, pitch;
    uint32_t listenerMask;
    std::vector<AudioVoice*> voices;
};

struct AudioListener
{
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float orientation[6] = {0, 0, 1, 0, 1, 0}; // at, then up
    float gain = 1;
    void Apply();
};

extern std::vector<AudioEmitter*> AudioEmitters;
extern AudioListener* AudioTheListener; // made by Audio_Init
extern uint32_t AudioDefaultListenerMask;

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
// The emitter at a script index, or null for a bad index (active or not).
AudioEmitter* Audio_GetEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
void Audio_EmitterSetGain(int32_t index, float gain);
void Audio_EmitterSetPitch(int32_t index, float pitch);
void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_EmitterTick();
void Audio_SetFalloffModel(int model);
void Audio_FreeEmitters();
