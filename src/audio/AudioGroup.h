// Audio groups: sets of sounds whose data lives in "audiogroup%d.dat" beside the game, loaded
// on a worker thread per group and unloaded again on request. Group 0 is the package itself.
#pragma once

#include "base/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct AudioSound;

enum AudioGroupState : int32_t
{
    AUDIO_GROUP_UNLOADED = 0,
    AUDIO_GROUP_LOADING = 1,
    AUDIO_GROUP_LOADED = 2,
    AUDIO_GROUP_UNLOADING = 3,
};

struct AudioGroup
{
    ~AudioGroup(); // waits for a loader that is still running before anything is freed

    int32_t state = AUDIO_GROUP_UNLOADED;
    int32_t id = 0;
    int32_t soundCount = 0;
    int32_t soundsAdded = 0;
    std::atomic<int32_t> soundsPrepared{0};
    int32_t progress = 0; // percent, under the loader's lock
    uint8_t* fileImage = nullptr;
    uint32_t fileImageSize = 0;
    std::string name;
    bool hasName = false;
    Thread* loader = nullptr;
    std::vector<AudioSound*> sounds;
};

// Made from the AGRP chunk (AudioGroup_Load in AudioSound.h); empty without one.
extern std::vector<AudioGroup*> AudioGroups;

void AudioGroups_AssignSounds();
bool AudioGroups_LoadGroup(int id);
bool AudioGroups_UnloadGroup(int id);
// True for group 0; otherwise only for a group of the table that is loaded (also when the
// table is empty: the play path, not this answer, lets every sound of such a package play).
bool AudioGroups_IsLoaded(int id);
int AudioGroups_Progress(int id);
// The group's name, "" for a group without one, "<undefined>" outside the table.
const char* AudioGroups_Name(int id);
void AudioGroups_Tick();
void AudioGroups_StopAll(int id);
void AudioGroups_SetGain(int id, float gain, int ms);
bool AudioGroups_NoLiveVoice(int id);
void AudioGroups_Destroy();
