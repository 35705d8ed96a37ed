// The legacy sound path (packages without the new-audio option): CSound records read from the
// SOND and AUDO chunks, played as WAVE buffers on four sources each, music files through the
// media-command layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundBuffer;

struct CSound
{
    int32_t kind = -1;
    std::string extension;
    std::string fileName;
    std::vector<uint8_t> stream; // the whole file of a sound added at run time
    bool preload = false;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0;
    int32_t slot = -1;
    const uint8_t* audioEntry = nullptr;
    uint32_t audioEntrySize = 0;
    int32_t entryIndex = -1;
};

void Sound_ClearAll();
bool Sound_Init(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, std::string* error);
bool Wave_Init(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, std::string* error);
bool Sound_PrepareAll();
void Sound_FreeAll();
int Sound_Count();
bool Sound_Exists(int index);
std::string Sound_GetName(int index);
int Sound_Find(const char* name);
CSound* Sound_Data(int index);
int Sound_Add(const char* file, int kind, bool preload);
bool Sound_Replace(int index, const char* file, int kind, bool preload);
bool Sound_Delete(int index);
int CSound_Prepare(CSound* sound);
int CSound_GetSlot(CSound* sound);
void CSound_Release(CSound* sound);
void Sound_Play(const char* fileName, int slot, bool loop);
void Sound_Stop(const char* fileName, int slot);
bool Sound_IsPlaying(const char* fileName, int slot);
void Sound_StopAll();
void Sound_SetSlotVolume(int slot, double volume, int ms);

// The back end shared by both paths: opens the device, then runs Audio_Init.
void Sound_InitHardware();
void Sound_Quit();
void SoundHardware_SetMasterVolume(float volume);
void SoundHardware_Tick();
// The current music file name ("" when none).
const char* SoundHardware_MusicName();
