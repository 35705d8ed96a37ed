/*
 * Plays sounds by pairing each one with a voice, and each voice with one audio source of the same
 * index. The play functions check the sound, take a voice from Audio_AllocVoice, set up its source
 * and pass it to Audio_StartVoice, which picks the queue, stream or buffer route. Ids share one
 * number space: those from AUDIO_VOICE_ID_BASE up name a single playback, lower ones a sound and
 * so possibly several voices. Audio_Init must come first, and Audio_Tick has to run regularly,
 * since fades and gentle stops advance only there.
 */
#include "audio/AudioBufferSound.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioGroup.h"
#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/OggAudio.h"
#include "audio/al/OpenAL.h"
#include "base/Console.h"

// Grows on demand in Audio_AllocVoice up to AudioChannelCount. Voices are reused rather than
// deleted, until DeleteSources removes them all.
std::vector<AudioVoice*> AudioVoices;
// Indexed by a voice's sourceIndex.
std::vector<uint32_t> AudioSources;
int32_t AudioChannelCount = 0;
// Goes up with every playback, so a reused voice gets a new id and the id of its earlier playback
// no longer finds it.
int32_t AudioNextVoiceId = AUDIO_VOICE_ID_BASE;

namespace
{
constexpr int AUDIO_START_CHANNELS = 128;
constexpr int OGG_THREADS = 4;

// The id alone decides, so this also works when the queue itself no longer exists.
bool IsQueueId(int32_t id)
{
    return id >= AUDIO_QUEUE_BASE && id < AUDIO_VOICE_ID_BASE;
}

bool Off()
{
    return AudioNoAudio || !AudioNewAudio;
}

// The countdown is 0 in normal play and counts up from 1 after a gentle stop.
bool Stopping(const AudioVoice* voice)
{
    return voice->stopCountdown > 0;
}

// Moves the gain one step and holds it within 0 to 1: 0.9 with a step of 0.25 becomes 1. The step
// count still goes down when the gain is held at a limit.
void FadeSound(AudioSound* sound)
{
    if (sound == nullptr || sound->fadeSteps <= 0) return;
    float gain = sound->gain + sound->fadeStep;
    sound->gain = gain < 0 ? 0 : (gain > 1 ? 1 : gain);
    --sound->fadeSteps;
}

// Buffers are detached first, because OpenAL refuses to delete a buffer that is still attached to
// a source.
void DeleteSources()
{
    for (uint32_t source : AudioSources)
        OpenAL_SourceBuffer(source, 0);
    if (!AudioSources.empty())
        OpenAL_DeleteSources(AudioSources.data(), static_cast<int>(AudioSources.size()));
    AudioSources.clear();
    for (AudioVoice* voice : AudioVoices)
        delete voice;
    AudioVoices.clear();
}

// The checks of the play operations shared by all three; 0 or -1 answers at once.
bool PlayChecks(int32_t soundId, bool plain, AudioSound** out, int32_t* result)
{
    // On failure only *result is set, on success only *out, so a caller must look at the return
    // value before using either.
    AudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr)
    {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        *result = 0;
        return false;
    }
    // A package without groups counts every sound as group 0, whatever its record names.
    if (!AudioGroups.empty() && !AudioGroups_IsLoaded(sound->group))
    {
        // The answer depends on the caller: -1 for Audio_PlaySound, 0 for the positioned and
        // emitter forms.
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        *result = plain ? -1 : 0;
        return false;
    }
    *out = sound;
    return true;
}

// Resets what an earlier playback left in a reused voice. The voice's own gain starts at 1 and is
// separate from the gain of the sound. Zero and negative loop values both mean a single play.
void SetUpVoice(AudioVoice* voice, int32_t soundId, int loop, double priority)
{
    voice->voiceId = AudioNextVoiceId++;
    voice->soundId = soundId;
    voice->loop = loop > 0;
    voice->gain = 1;
    voice->fadeSteps = 0;
    voice->fadeStep = 0;
    voice->priority = static_cast<float>(priority);
}
} // namespace

// Gives 0 for a null voice or an index outside the table; OpenAL does not use 0 as the name of a
// source.
uint32_t Audio_VoiceSource(const AudioVoice* voice)
{
    if (voice == nullptr || voice->sourceIndex < 0 ||
        voice->sourceIndex >= static_cast<int>(AudioSources.size()))
        return 0;
    return AudioSources[static_cast<size_t>(voice->sourceIndex)];
}

void Audio_Init()
{
    if (AudioNoAudio)
    {
        // With the new audio flag off as well, functions that test only that flag, such as
        // Audio_Tick, do nothing either.
        AudioNewAudio = false;
        return;
    }
    if (!AudioNewAudio) return;
    if (AudioTheListener == nullptr) AudioTheListener = new AudioListener();
    Audio_CreateSources(AUDIO_START_CHANNELS);
    OpenAL_DistanceModel(ALDistanceModel::Inverse);
    OpenAL_ListenerVector(ALVectorParam::Position, 0, 0, 0);
    // Two vectors in a row: the listener faces along +z, with +y as up.
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    OpenAL_ListenerOrientation(orientation);
    Audio_CheckALError("Audio_Init");
}

void Audio_CreateSources(int count)
{
    AudioSources.assign(static_cast<size_t>(count), 0);
    if (!OpenAL_GenSources(AudioSources.data(), count))
        DebugConsole->Output("Error creating audio sources %d\n", count);
    // The stream side gets the same count, because streams are addressed by a voice's sourceIndex.
    OggAudio_Init(OGG_THREADS, count);
    AudioChannelCount = count;
    Audio_CheckALError("Audio_CreateSources");
}

// Changing the count rebuilds everything, so all playback ends and existing voice ids stop
// matching. A request for 0 or 1 becomes 2, and asking for the present size leaves playback alone.
void Audio_SetChannelCount(int count)
{
    if (Off()) return;
    if (count < 2) count = 2;
    if (count == static_cast<int>(AudioSources.size())) return;
    DebugConsole->Output("Audio setting channel count to %d\n", count);
    // Order matters: voices stop while their sources exist, streaming ends before the sources go,
    // and the emitters drop their voices before DeleteSources deletes them.
    Audio_StopAll(true);
    OggAudio_Shutdown();
    for (AudioEmitter* emitter : AudioEmitters)
        if (emitter != nullptr) emitter->voices.clear();
    DeleteSources();
    Audio_CreateSources(count);
}

// Loader threads are waited for in AudioGroups_Destroy before the sounds they work on are freed,
// and the sources let go of their buffers before Audio_FreeSounds runs.
void Audio_Quit()
{
    if (Off()) return;
    Audio_StopAll(true);
    OggAudio_Shutdown();
    AudioGroups_Destroy();
    for (AudioEmitter* emitter : AudioEmitters)
        if (emitter != nullptr) emitter->voices.clear();
    DeleteSources();
    Audio_FreeSounds();
    Audio_FreeBufferSounds();
    Audio_FreeRecorders();
    Audio_FreeEmitters();
    delete AudioTheListener;
    AudioTheListener = nullptr;
    AudioChannelCount = 0;
}

// Tries package sounds, then buffer sounds, then queues. A slot within range is returned as it
// stands, so callers must expect null even for an id that looks valid.
AudioSound* Audio_GetSound(int32_t id)
{
    if (id >= 0 && id < Audio_SoundCount()) return Audio_PackageSound(id);
    // Worked out in 64 bits so that a very low id minus the base cannot overflow; it just gives a
    // negative slot.
    int64_t slot = static_cast<int64_t>(id) - AUDIO_BUFFER_SOUND_BASE;
    if (slot >= 0 && slot < static_cast<int64_t>(AudioBufferSounds.size()))
        return AudioBufferSounds[static_cast<size_t>(slot)];
    slot = static_cast<int64_t>(id) - AUDIO_QUEUE_BASE;
    if (slot >= 0 && slot < static_cast<int64_t>(AudioQueues.size()))
        return AudioQueues[static_cast<size_t>(slot)];
    return nullptr;
}

// A voice that has been told to stop is no longer found, although its source may run for another
// tick or two. Callers thus see it as ended at once.
AudioVoice* Audio_FindVoice(int32_t voiceId)
{
    for (AudioVoice* voice : AudioVoices)
        if (voice->active && !Stopping(voice) && voice->voiceId == voiceId) return voice;
    return nullptr;
}

// Does not ask for an active voice, so a queue finds the voice it used before even when that one
// is idle.
AudioVoice* Audio_FindVoiceBySound(int32_t soundId)
{
    for (AudioVoice* voice : AudioVoices)
        if (!Stopping(voice) && voice->soundId == soundId) return voice;
    return nullptr;
}

// Picks a voice in order of cost: the queue's own voice, an idle or ended one, a new one while
// channels remain, and at last the least important one still playing. Returns null when nothing
// may be displaced. The caller has to give the voice its new id and sound.
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority)
{
    if (AudioNoAudio) return nullptr;
    AudioSound* sound = Audio_GetSound(soundId);
    bool newStreamed = sound != nullptr && sound->StreamedOrCompressed();
    if (sound != nullptr && sound->isQueue)
        if (AudioVoice* voice = Audio_FindVoiceBySound(soundId)) return voice;

    for (AudioVoice* voice : AudioVoices)
    {
        uint32_t source = Audio_VoiceSource(voice);
        // A queue voice with buffers left on its source is passed over even when idle, since
        // another sound would disturb that queue.
        if (IsQueueId(voice->soundId) && OpenAL_BuffersQueued(source) > 0) continue;
        if (!voice->active) return voice;
        if (!voice->streamed)
        {
            // A plain sound that ran out is noticed here: the voice is still marked active while
            // its source has stopped, so it is freed and reused. A paused source does not qualify.
            ALSourceState state = OpenAL_GetSourceState(source);
            if (state == ALSourceState::Stopped || state == ALSourceState::Initial)
            {
                Audio_FreeVoice(voice);
                return voice;
            }
            continue;
        }
        // A finished streamed voice goes only to another streamed or compressed sound.
        if (voice->finished && newStreamed)
        {
            if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
            return voice;
        }
    }
    if (static_cast<int>(AudioVoices.size()) < AudioChannelCount)
    {
        auto* voice = new AudioVoice();
        // The index is taken before the push, so the first voice gets 0 and voice and source
        // positions stay equal.
        voice->sourceIndex = static_cast<int32_t>(AudioVoices.size());
        voice->listenerMask = AudioDefaultListenerMask;
        AudioVoices.push_back(voice);
        return voice;
    }
    AudioVoice* chosen = nullptr;
    // Only a strictly lower priority can be displaced, and the lowest one wins. With a new sound
    // at 6 and voices at 5, 3 and 8, the threshold goes 6, 5, 3 and the second voice is taken. If
    // all were at 6, the result would be null.
    float threshold = priority;
    for (AudioVoice* voice : AudioVoices)
    {
        // Stopping a stream is handed to the stream side and does not free the voice at once, so a
        // plain sound cannot take it over here.
        if (voice->streamed && !newStreamed) continue;
        if (voice->priority < threshold)
        {
            chosen = voice;
            threshold = voice->priority;
        }
    }
    if (chosen != nullptr) Audio_StopVoice(chosen, true);
    return chosen;
}

// Returns the new voice id, 0 for an unknown sound, or -1 when audio is off, the group is not
// loaded, no voice can be had or the queue is already playing.
int32_t Audio_PlaySound(int32_t soundId, double priority, int loop)
{
    if (Off()) return -1;
    AudioSound* sound = nullptr;
    int32_t result = 0;
    if (!PlayChecks(soundId, true, &sound, &result)) return result;
    AudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr) return -1;
    uint32_t source = Audio_VoiceSource(voice);
    // A queue has one voice, so playing it again must not give that voice a new id while it
    // sounds.
    if (sound->isQueue && OpenAL_GetSourceState(source) == ALSourceState::Playing) return -1;
    SetUpVoice(voice, soundId, loop, priority);
    voice->listenerMask = AudioDefaultListenerMask;
    // Reading the error also clears it, so the check after the start reports only what happened in
    // between.
    int error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error before playing sample %d\n", error);
    OpenAL_SourceFloat(source, ALFloatParam::MaxDistance, 100000.0f);
    OpenAL_SourceFloat(source, ALFloatParam::Gain, sound->gain);
    OpenAL_SourceFloat(source, ALFloatParam::Pitch, sound->pitch);
    // A position of zero relative to the listener keeps the sound at the listener wherever that
    // moves, so distance does not weaken it.
    OpenAL_SourceRelative(source, true);
    OpenAL_SourceVector(source, ALVectorParam::Position, 0, 0, 0);
    OpenAL_SourceVector(source, ALVectorParam::Velocity, 0, 0, 0);
    Audio_StartVoice(sound, voice);
    error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error playing simple sound %d\n", error);
    return voice->voiceId;
}

// The position is in world space and stays where it is set here; the two distances and the rolloff
// control how the sound weakens. Failures give 0 from the shared checks and -1 otherwise.
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float refDistance, float maxDistance,
                          float rolloff, int loop, double priority)
{
    if (Off()) return -1;
    AudioSound* sound = nullptr;
    int32_t result = 0;
    if (!PlayChecks(soundId, false, &sound, &result)) return result;
    AudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr) return -1;
    uint32_t source = Audio_VoiceSource(voice);
    SetUpVoice(voice, soundId, loop, priority);
    if (OpenAL_GetError() != 0) DebugConsole->Output("Error prior to playing sample\n");
    OpenAL_SourceRelative(source, false);
    OpenAL_SourceFloat(source, ALFloatParam::Gain, sound->gain);
    OpenAL_SourceFloat(source, ALFloatParam::Pitch, sound->pitch);
    if (OpenAL_GetError() != 0) DebugConsole->Output("Error setting sample buffer\n");
    OpenAL_SourceFloat(source, ALFloatParam::MaxDistance, maxDistance);
    if (OpenAL_GetError() != 0) DebugConsole->Output("Error playing sample\n");
    OpenAL_SourceFloat(source, ALFloatParam::ReferenceDistance, refDistance);
    OpenAL_SourceFloat(source, ALFloatParam::Rolloff, rolloff);
    OpenAL_SourceVector(source, ALVectorParam::Position, x, y, z);
    OpenAL_SourceVector(source, ALVectorParam::Velocity, 0, 0, 0);
    if (OpenAL_GetError() != 0) DebugConsole->Output("Error updating sample position\n");
    Audio_StartVoice(sound, voice);
    return voice->voiceId;
}

// Works like Audio_PlaySoundAt, but takes position, velocity and falloff from the emitter. The
// emitter is checked before the sound, so a bad emitter gives -1 even if the sound is unknown too.
int32_t Audio_PlaySoundOn(int32_t emitterIndex, int32_t soundId, int loop, double priority)
{
    if (Off()) return -1;
    int error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error prior to playing sample 2 %d\n", error);
    if (emitterIndex < 0 || emitterIndex >= static_cast<int32_t>(AudioEmitters.size())) return -1;
    AudioEmitter* emitter = AudioEmitters[static_cast<size_t>(emitterIndex)];
    if (emitter == nullptr || !emitter->active)
    {
        DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n",
                             emitterIndex);
        return -1;
    }
    AudioSound* sound = nullptr;
    int32_t result = 0;
    if (!PlayChecks(soundId, false, &sound, &result)) return result;
    AudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr) return -1;
    uint32_t source = Audio_VoiceSource(voice);
    SetUpVoice(voice, soundId, loop, priority);
    // Ties the voice to the emitter; Audio_FreeVoice undoes this when the voice ends.
    emitter->AddVoice(voice);
    error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error prior to playing sample %d\n", error);
    OpenAL_SourceRelative(source, false);
    OpenAL_SourceFloat(source, ALFloatParam::MaxDistance, emitter->maxDistance);
    // Gain and pitch of emitter and sound are multiplied: an emitter at 0.5 with a sound at 0.8
    // starts at 0.4.
    OpenAL_SourceFloat(source, ALFloatParam::Gain, emitter->gain * sound->gain);
    OpenAL_SourceFloat(source, ALFloatParam::Pitch, emitter->pitch * sound->pitch);
    OpenAL_SourceFloat(source, ALFloatParam::ReferenceDistance, emitter->referenceDistance);
    OpenAL_SourceFloat(source, ALFloatParam::Rolloff, emitter->falloffFactor);
    OpenAL_SourceVector(source, ALVectorParam::Position, emitter->x, emitter->y, emitter->z);
    OpenAL_SourceVector(source, ALVectorParam::Velocity, emitter->vx, emitter->vy, emitter->vz);
    Audio_StartVoice(sound, voice);
    error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error playing sample %d\n", error);
    return voice->voiceId;
}

// Marks the voice active only after the start got through, so a sound without a usable buffer or
// stream returns false with the voice's flags unchanged.
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice)
{
    if (AudioNoAudio) return false;
    uint32_t source = Audio_VoiceSource(voice);
    // A queue's buffers are already on the source, so it only has to be set going.
    if (sound->isQueue)
        OpenAL_Play(source);
    else if (sound->StreamedOrCompressed())
    {
        if (sound->streamed) Audio_ResolveStreamPath(sound);
        if (!OggAudio_PlaySound(voice->sourceIndex, sound, voice->loop, sound->startOffset)) return false;
    }
    else
    {
        if (sound->alBuffer == 0 || sound->alBuffer == AUDIO_NO_BUFFER) return false;
        OpenAL_SourceBuffer(source, sound->alBuffer);
        if (OpenAL_GetError() != 0) DebugConsole->Output("Error setting sample buffer\n");
        OpenAL_SourceLooping(source, voice->loop);
        // The offset can only be set once the buffer is attached, and is set before playing so
        // that the start of the sound is not heard first.
        if (sound->startOffset > 0)
        {
            OpenAL_SourceFloat(source, ALFloatParam::SecOffset, sound->startOffset);
            Audio_CheckALError("set track position offset failed");
        }
        OpenAL_Play(source);
    }
    voice->finished = false;
    // Kept on the voice so that Audio_AllocVoice can tell streams from plain sounds without
    // looking up the sound.
    voice->streamed = sound->StreamedOrCompressed();
    voice->active = true;
    return true;
}

// An immediate stop ends the playback now. A gentle one silences the source and leaves the real
// stop to Audio_Tick, which calls back with immediate set.
void Audio_StopVoice(AudioVoice* voice, bool immediate)
{
    if (voice == nullptr || AudioNoAudio) return;
    // An idle queue voice is let through because its source may still hold queued buffers.
    if (!voice->active && !IsQueueId(voice->soundId)) return;
    uint32_t source = Audio_VoiceSource(voice);
    if (immediate)
    {
        voice->finished = true;
        AudioSound* sound = Audio_GetSound(voice->soundId);
        if (sound != nullptr && sound->StreamedOrCompressed())
        {
            // The stream side does the stopping, so the voice is only marked finished here and is
            // not freed as a plain one is.
            voice->stopCountdown = 0;
            OggAudio_Stop(voice->sourceIndex);
            return;
        }
        OpenAL_Stop(source);
        int error = OpenAL_GetError();
        if (error != 0)
            DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        Audio_FreeVoice(voice);
        return;
    }
    // A repeated request must not set the countdown back to 1, which would put off the stop.
    if (Stopping(voice)) return;
    voice->gain = 0;
    // Audio_Tick raises this to 2 on its first pass and to 3 on the second, where it exceeds 2 and
    // the voice is stopped for good.
    voice->stopCountdown = 1;
    voice->priority = AUDIO_STOPPING_PRIORITY;
    OpenAL_SourceFloat(source, ALFloatParam::Gain, 0);
}

void Audio_StopSound(int32_t id)
{
    if (Off()) return;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        // An outdated id finds no voice, and Audio_StopVoice ignores the null.
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == id) Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool immediate)
{
    for (AudioVoice* voice : AudioVoices)
        Audio_StopVoice(voice, immediate);
}

// The voice keeps its soundId and sourceIndex, so it can be reused in place and a queue can find
// it again. Loops that match by sound id therefore rely on an active check.
void Audio_FreeVoice(AudioVoice* voice)
{
    voice->active = false;
    voice->stopCountdown = 0;
    voice->finished = false;
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    // Queued buffers are given back before the source is detached from its buffer.
    Audio_ReleaseQueueBuffers(voice, voice->soundId, true);
    OpenAL_SourceBuffer(Audio_VoiceSource(voice), 0);
}

namespace
{
// Pausing and resuming are one change in two directions: a streamed voice is handed to its
// stream, a plain one changes only from the state the other direction leaves.
void SetVoicePaused(AudioVoice* voice, bool pause)
{
    if (voice == nullptr || !voice->active) return;
    AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return;
    if (sound->StreamedOrCompressed())
    {
        if (pause)
            OggAudio_Pause(voice->sourceIndex);
        else
            OggAudio_Resume(voice->sourceIndex);
        return;
    }
    uint32_t source = Audio_VoiceSource(voice);
    // The check keeps a resume from restarting a source that has stopped or never played, as
    // playing such a source would begin at its start.
    if (OpenAL_GetSourceState(source) != (pause ? ALSourceState::Playing : ALSourceState::Paused)) return;
    if (pause)
        OpenAL_Pause(source);
    else
        OpenAL_Play(source);
    int error = OpenAL_GetError();
    if (error != 0)
        DebugConsole->Output("Error %s sound %d error code %d\n", pause ? "pausing" : "resuming",
                             voice->soundId, error);
}

// A voice id changes that voice; a sound id every voice of the sound.
void SetSoundPaused(int32_t id, bool pause)
{
    if (Off()) return;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        SetVoicePaused(Audio_FindVoice(id), pause);
        return;
    }
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == id) SetVoicePaused(voice, pause);
}

void SetAllPaused(bool pause)
{
    if (Off()) return;
    for (AudioVoice* voice : AudioVoices)
        SetVoicePaused(voice, pause);
}
} // namespace

void Audio_PauseVoice(AudioVoice* voice)
{
    SetVoicePaused(voice, true);
}

void Audio_ResumeVoice(AudioVoice* voice)
{
    SetVoicePaused(voice, false);
}

void Audio_PauseSound(int32_t id)
{
    SetSoundPaused(id, true);
}

void Audio_ResumeSound(int32_t id)
{
    SetSoundPaused(id, false);
}

void Audio_PauseAll()
{
    SetAllPaused(true);
}

void Audio_ResumeAll()
{
    SetAllPaused(false);
}

// A paused voice counts as playing. A streamed voice does so for as long as it is active, whatever
// its source reports.
bool Audio_VoiceIsPlaying(AudioVoice* voice)
{
    if (voice == nullptr || !voice->active) return false;
    AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound != nullptr && sound->StreamedOrCompressed()) return true;
    ALSourceState state = OpenAL_GetSourceState(Audio_VoiceSource(voice));
    return state == ALSourceState::Playing || state == ALSourceState::Paused;
}

bool Audio_VoiceIsPaused(AudioVoice* voice)
{
    return voice != nullptr && voice->active &&
           OpenAL_GetSourceState(Audio_VoiceSource(voice)) == ALSourceState::Paused;
}

// For a sound id, one playing voice is enough. A paused sound gives true here and in
// Audio_IsPaused.
bool Audio_IsPlaying(int32_t id)
{
    if (Off()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == id && Audio_VoiceIsPlaying(voice)) return true;
    return false;
}

bool Audio_IsPaused(int32_t id)
{
    if (Off()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) return Audio_VoiceIsPaused(Audio_FindVoice(id));
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == id && Audio_VoiceIsPaused(voice)) return true;
    return false;
}

// A voice id exists while its playback lasts. A sound id is looked up among the package sounds
// only, so buffer sounds and queues give false.
bool Audio_Exists(int32_t id)
{
    if (AudioNoAudio) return false;
    if (id >= AUDIO_VOICE_ID_BASE) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    return Audio_PackageSound(id) != nullptr;
}

// A voice id is first turned into the id of its sound. The result is never null.
const char* Audio_GetName(int32_t id)
{
    if (!AudioNewAudio) return "<undefined>";
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        AudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return "<undefined>";
        id = voice->soundId;
    }
    const char* name = Audio_SoundName(id);
    return name != nullptr ? name : "<undefined>";
}

void Audio_Tick()
{
    if (!AudioNewAudio) return;
    // Runs before the voices are stopped below, so a group whose last voice ends in this tick is
    // released in a later one.
    AudioGroups_Tick();
    if (AudioTheListener != nullptr) AudioTheListener->Apply();
    Audio_CheckALError("Audio_Tick Start");
    OggAudio_Tick(AudioVoices);
    // Sound fades advance before the voice loop, so gains applied there come after this tick's
    // step.
    for (int i = 0; i < Audio_SoundCount(); ++i)
        FadeSound(Audio_PackageSound(i));
    for (AudioSound* sound : AudioBufferSounds)
        FadeSound(sound);
    for (AudioSound* sound : AudioQueues)
        FadeSound(sound);
    for (AudioVoice* voice : AudioVoices)
    {
        if (!voice->active) continue;
        if (Stopping(voice))
        {
            // A stopping voice skips its fade and gain update, so nothing here raises the silenced
            // source again.
            if (++voice->stopCountdown > 2) Audio_StopVoice(voice, true);
            continue;
        }
        if (voice->fadeSteps > 0)
        {
            // A gain of 0.5 with a step of -0.2 over three ticks gives 0.3, 0.1 and then 0, held
            // there instead of going to -0.1.
            float gain = voice->gain + voice->fadeStep;
            voice->gain = gain < 0 ? 0 : (gain > 1 ? 1 : gain);
            --voice->fadeSteps;
        }
        // Done on every tick, with or without a voice fade.
        if (voice->sourceIndex >= 0) Audio_ApplyVoiceGain(voice);
    }
    Audio_EmitterTick();
    Audio_RecordingTick();
    Audio_QueueTick();
    Audio_CheckALError("Audio_Tick End");
}
