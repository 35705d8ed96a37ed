/*
 * Moves a sound group through unloaded, loading, loaded and unloading, with the file read on the
 * calling thread and the sounds prepared on a worker. AudioGroups_AssignSounds has to fill each
 * group's list first, since a group with no sounds is refused. AudioGroups_LoadGroup and
 * AudioGroups_UnloadGroup only begin a change; AudioGroups_Tick completes it once the worker has
 * ended or the last voice of the group is gone. Worker and callers share the progress value under
 * the loader's lock, while the state is changed outside the worker.
 */
#include "audio/AudioGroup.h"

#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/AsyncEvent.h"
#include "data/file/LoadSave.h"

#include <cstdio>
#include <cstring>

std::vector<AudioGroup*> AudioGroups;

namespace
{
constexpr int ASYNC_AUDIO_GROUP_LOAD = 72;
const char* const StateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// The state indexes StateNames, so it must be 0 to 3 and the names must keep the order of
// AudioGroupState.
void SetState(AudioGroup* group, int32_t state)
{
    group->state = state;
    DebugConsole->Output("Audio group %d -> %s\n", group->id, StateNames[state]);
}

// Gives null for an id outside the table, which covers the -1 of SoundGroup and the case of an
// empty table.
AudioGroup* Find(int id)
{
    if (id < 0 || id >= static_cast<int>(AudioGroups.size())) return nullptr;
    return AudioGroups[static_cast<size_t>(id)];
}

// The group a sound belongs to; -1 (no group) for an empty slot.
int SoundGroup(const AudioSound* sound)
{
    return sound != nullptr ? sound->group : -1;
}

bool Off()
{
    return AudioNoAudio || !AudioNewAudio;
}

// The loader thread: prepares the group's sounds and publishes the progress under its lock.
int LoaderRoutine(Thread* thread)
{
    // The worker walks the list without a lock, so the list must not be rebuilt while a load is
    // running.
    auto* group = static_cast<AudioGroup*>(thread->GetUserData());
    for (AudioSound* sound : group->sounds)
    {
        // Lets the destructor end a long load after the current sound instead of after the whole
        // list.
        if (thread->ShouldQuit()) break;
        AudioSound_Prepare(sound, group->id);
        int prepared = group->soundsPrepared.fetch_add(1) + 1;
        thread->GetMutex()->Lock();
        // Whole percent, rounded down: 3 of 8 sounds prepared gives 300 / 8 = 37.
        group->progress = group->soundCount > 0 ? prepared * 100 / group->soundCount : 100;
        thread->GetMutex()->Unlock();
    }
    return 0;
}

// Can be called with no image held, as the destructor does for a group that was never loaded.
void FreeImage(AudioGroup* group)
{
    if (group->fileImage != nullptr) MEM_FREE(group->fileImage);
    group->fileImage = nullptr;
    group->fileImageSize = 0;
}
} // namespace

AudioGroup::~AudioGroup()
{
    // The worker uses this group and its sounds, so it must have ended before the thread object
    // and the image are freed.
    if (loader != nullptr)
    {
        loader->RequestQuit();
        loader->WaitForExit();
        delete loader;
    }
    FreeImage(this);
}

// Counts first and fills second, so that each list is reserved at its final size. Sounds whose
// group is outside the table are left out of both passes, which makes soundsAdded end equal to
// soundCount.
void AudioGroups_AssignSounds()
{
    if (AudioGroups.empty()) return;
    for (AudioGroup* group : AudioGroups)
    {
        group->soundCount = 0;
        group->soundsAdded = 0;
        group->sounds.clear();
    }
    for (int i = 0; i < Audio_SoundCount(); ++i)
        if (AudioGroup* group = Find(SoundGroup(Audio_PackageSound(i)))) ++group->soundCount;
    for (AudioGroup* group : AudioGroups)
        group->sounds.reserve(static_cast<size_t>(group->soundCount));
    for (int i = 0; i < Audio_SoundCount(); ++i)
    {
        AudioSound* sound = Audio_PackageSound(i);
        AudioGroup* group = Find(SoundGroup(sound));
        if (group == nullptr) continue;
        group->sounds.push_back(sound);
        ++group->soundsAdded;
    }
}

// Returns true once loading has begun, not when it is complete. Group 0, an unknown id, a group
// without sounds and a group in any state but unloaded are refused.
bool AudioGroups_LoadGroup(int id)
{
    AudioGroup* group = id > 0 ? Find(id) : nullptr;
    if (group == nullptr || group->soundCount == 0 || group->state != AUDIO_GROUP_UNLOADED) return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", id);
    int size = 0;
    uint8_t* image = LoadSave_ReadBundleFile(name, &size);
    if (image == nullptr)
    {
        DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    uint32_t chunkSize = 0;
    // The header must be there whole and the chunk must lie inside the file.
    bool good = size >= 16 && std::memcmp(image + 8, "AUDO", 4) == 0;
    // Read only after the size test, because the four bytes end exactly at the 16-byte header's
    // end.
    if (good) std::memcpy(&chunkSize, image + 12, 4);
    // The subtraction cannot wrap, as good already implies a size of at least 16. A file of 100
    // bytes allows a chunk of 1 to 84 bytes.
    good = good && chunkSize != 0 && chunkSize <= static_cast<uint32_t>(size) - 16;
    std::string error;
    if (good)
    {
        // The group holds the image before the entries are bound to it; the failure branch takes
        // it back and frees it.
        group->fileImage = image;
        group->fileImageSize = static_cast<uint32_t>(size);
        good = Audio_WAVs(image, static_cast<uint32_t>(size), 16, chunkSize, id, &error);
    }
    if (!good)
    {
        DebugConsole->Output("Format error loading %s\n", name);
        // Entries bound before the damage was found point into the image; clear them all.
        for (AudioSound* sound : group->sounds)
        {
            sound->audioEntry = nullptr;
            sound->audioEntrySize = 0;
        }
        // Cleared so that the destructor does not free the same image a second time.
        group->fileImage = nullptr;
        group->fileImageSize = 0;
        MEM_FREE(image);
        return false;
    }
    // Set before the worker starts, so a second request for this group is refused from here on.
    // The counters are reset before the start too, since the worker writes both.
    SetState(group, AUDIO_GROUP_LOADING);
    group->soundsPrepared = 0;
    group->progress = 0;
    if (group->loader == nullptr) group->loader = new Thread();
    // The thread object is kept from one load to the next, so an earlier run must have ended
    // before it is started again.
    group->loader->WaitForExit();
    if (!group->loader->Start(LoaderRoutine, group))
    {
        // Without a worker the sounds are prepared here, so the group still loads.
        for (AudioSound* sound : group->sounds)
            AudioSound_Prepare(sound, id);
        // The state stays at loading here; AudioGroups_Tick sees no running worker and posts the
        // same event as after a threaded load.
        group->progress = 100;
    }
    return true;
}

// Only asks the voices to stop. The data stays until AudioGroups_Tick finds no live voice, because
// a stopping voice remains active for a while.
bool AudioGroups_UnloadGroup(int id)
{
    AudioGroup* group = id > 0 ? Find(id) : nullptr;
    if (group == nullptr || group->state != AUDIO_GROUP_LOADED) return false;
    SetState(group, AUDIO_GROUP_UNLOADING);
    AudioGroups_StopAll(id);
    return true;
}

bool AudioGroups_IsLoaded(int id)
{
    if (id == 0) return true;
    AudioGroup* group = Find(id);
    return group != nullptr && group->state == AUDIO_GROUP_LOADED;
}

// Gives 0 for an unknown, unloaded or unloading group, and takes the loader's lock only while
// loading.
int AudioGroups_Progress(int id)
{
    if (id == 0) return 100;
    AudioGroup* group = Find(id);
    if (group == nullptr) return 0;
    if (group->state == AUDIO_GROUP_LOADED) return 100;
    if (group->state == AUDIO_GROUP_LOADING && group->loader != nullptr)
    {
        group->loader->GetMutex()->Lock();
        int progress = group->progress;
        group->loader->GetMutex()->Unlock();
        return progress;
    }
    return 0;
}

const char* AudioGroups_Name(int id)
{
    AudioGroup* group = Find(id);
    if (group == nullptr) return "<undefined>";
    return group->hasName ? group->name.c_str() : "";
}

void AudioGroups_Tick()
{
    // Starts at 1 because group 0 is never loaded or unloaded here.
    for (size_t i = 1; i < AudioGroups.size(); ++i)
    {
        AudioGroup* group = AudioGroups[i];
        if (group->state == AUDIO_GROUP_UNLOADING && AudioGroups_NoLiveVoice(group->id))
        {
            for (AudioSound* sound : group->sounds)
            {
                // The sounds let go of their data and pointers before FreeImage, so none is left
                // pointing into freed memory.
                sound->Release();
                sound->audioEntry = nullptr;
                sound->audioEntrySize = 0;
                sound->oggData = nullptr;
                sound->oggDataSize = 0;
            }
            FreeImage(group);
            SetState(group, AUDIO_GROUP_UNLOADED);
        }
        else if (group->state == AUDIO_GROUP_LOADING &&
                 (group->loader == nullptr || !group->loader->IsRunning()))
        {
            // The state changes before the event is posted, so a handler already finds the group
            // loaded.
            SetState(group, AUDIO_GROUP_LOADED);
            int map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id",
                                  static_cast<double>(group->id), static_cast<const char*>(nullptr));
            PostAsyncEvent(map, ASYNC_AUDIO_GROUP_LOAD);
        }
    }
}

void AudioGroups_StopAll(int id)
{
    if (Off()) return;
    for (AudioVoice* voice : AudioVoices)
    {
        // An idle voice keeps the id of its last sound, so only active voices are matched to the
        // group.
        AudioSound* sound = voice->active ? Audio_GetSound(voice->soundId) : nullptr;
        if (sound != nullptr && sound->group == id) Audio_StopVoice(voice, false);
    }
}

void AudioGroups_SetGain(int id, float gain, int ms)
{
    if (Off()) return;
    for (AudioVoice* voice : AudioVoices)
    {
        AudioSound* sound = voice->active ? Audio_GetSound(voice->soundId) : nullptr;
        if (sound != nullptr && sound->group == id) Audio_SetVoiceGain(voice, gain, ms);
    }
}

// A voice that is fading out to a stop still counts as live, which holds back the release of the
// group's data.
bool AudioGroups_NoLiveVoice(int id)
{
    for (AudioVoice* voice : AudioVoices)
    {
        AudioSound* sound = voice->active ? Audio_GetSound(voice->soundId) : nullptr;
        if (sound != nullptr && sound->group == id) return false;
    }
    return true;
}

void AudioGroups_Destroy()
{
    // Each group's destructor waits for its loader before the image goes.
    for (AudioGroup* group : AudioGroups)
        delete group;
    AudioGroups.clear();
}
