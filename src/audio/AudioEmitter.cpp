/*
 * Keeps a table of emitters that pass their settings and movement on to the voices attached to
 * them, and sends the listener's state to OpenAL. A voice and its emitter point at each other, and
 * both links must be cut together. Pitch and falloff changes reach playing voices at once, a gain
 * change is just stored, and position and velocity are sent by Audio_EmitterTick. Freeing an
 * emitter marks it inactive but keeps the object, which Audio_CreateEmitter resets and hands out
 * again under the same index.
 */
#include "audio/AudioEmitter.h"

#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/al/OpenAL.h"
#include "base/Console.h"

std::vector<AudioEmitter*> AudioEmitters;
AudioListener* AudioTheListener = nullptr;
uint32_t AudioDefaultListenerMask = 1;

namespace
{
constexpr size_t EMITTER_GROWTH = 8;

bool Off()
{
    return AudioNoAudio || !AudioNewAudio;
}

// Unlinks the voices without deleting them, as the emitter does not own them. A voice that has
// moved to another emitter keeps its new link.
void DetachAll(AudioEmitter* emitter)
{
    for (AudioVoice*& voice : emitter->voices)
        if (voice != nullptr && voice->emitter == emitter) voice->emitter = nullptr;
    emitter->voices.clear();
}
} // namespace

// Also run by the constructor, which relies on it to fill the fields without initializers. It
// leaves the emitter inactive, so the creator must set active afterwards.
void AudioEmitter::Reset()
{
    x = y = z = 0;
    vx = vy = vz = 0;
    active = false;
    referenceDistance = 100;
    maxDistance = 100000;
    falloffFactor = 1;
    gain = 1;
    pitch = 1;
    listenerMask = AudioDefaultListenerMask;
    DetachAll(this);
}

void AudioEmitter::AddVoice(AudioVoice* voice)
{
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    // Reuses the first empty slot or one whose voice has ended, so the list grows only when its
    // voices are all active.
    for (AudioVoice*& slot : voices)
        if (slot == nullptr || !slot->active)
        {
            if (slot != nullptr && slot->emitter == this) slot->emitter = nullptr;
            slot = voice;
            return;
        }
    voices.push_back(voice);
}

void AudioEmitter::RemoveVoice(AudioVoice* voice)
{
    if (voice->emitter == this) voice->emitter = nullptr;
    // Slots are emptied, not erased, so the list keeps its size and a loop running over it stays
    // valid.
    for (AudioVoice*& slot : voices)
        if (slot == voice) slot = nullptr;
}

void AudioListener::Apply()
{
    if (!OpenAL_HasContext()) return;
    // Clears an older error, so that each check below speaks for the call just before it.
    OpenAL_GetError();
    OpenAL_ListenerVector(ALVectorParam::Position, x, y, z);
    int error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error setting listener position %d\n", error);
    OpenAL_ListenerVector(ALVectorParam::Velocity, vx, vy, vz);
    error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error setting listener velocity %d\n", error);
    OpenAL_ListenerOrientation(orientation);
    error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("Error setting listener orientation %d\n", error);
}

// Answers the lowest index that is not in use, or -1 while audio is off. Empty slots get their
// emitter when first reached; a full table grows by eight slots, of which just the first is
// filled.
int32_t Audio_CreateEmitter()
{
    if (Off()) return -1;
    for (size_t i = 0; i < AudioEmitters.size(); ++i)
    {
        if (AudioEmitters[i] == nullptr) AudioEmitters[i] = new AudioEmitter();
        if (!AudioEmitters[i]->active)
        {
            // A freed emitter keeps its settings and list; a new owner starts from defaults.
            AudioEmitters[i]->Reset();
            AudioEmitters[i]->active = true;
            return static_cast<int32_t>(i);
        }
    }
    size_t index = AudioEmitters.size();
    AudioEmitters.resize(index + EMITTER_GROWTH, nullptr);
    AudioEmitters[index] = new AudioEmitter();
    AudioEmitters[index]->active = true;
    return static_cast<int32_t>(index);
}

AudioEmitter* Audio_GetEmitter(int32_t index)
{
    if (Off() || index < 0 || index >= static_cast<int32_t>(AudioEmitters.size())) return nullptr;
    return AudioEmitters[static_cast<size_t>(index)];
}

void Audio_FreeEmitter(int32_t index)
{
    AudioEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) return;
    // Voices already stopping or without a source are left alone. The object itself survives, so a
    // pointer to it stays valid until Audio_FreeEmitters.
    for (AudioVoice* voice : emitter->voices)
        if (voice != nullptr && voice->active && voice->stopCountdown == 0 && voice->sourceIndex >= 0)
            Audio_StopSound(voice->voiceId);
    emitter->active = false;
}

bool Audio_EmitterExists(int32_t index)
{
    AudioEmitter* emitter = AudioNoAudio ? nullptr : Audio_GetEmitter(index);
    return emitter != nullptr && emitter->active;
}

void Audio_EmitterSetGain(int32_t index, float gain)
{
    AudioEmitter* emitter = Audio_GetEmitter(index);
    // The new gain is heard once Audio_ApplyVoiceGain next runs for a voice. Negative values and
    // NaN fail the test and are ignored.
    if (emitter != nullptr && gain >= 0) emitter->gain = gain;
}

void Audio_EmitterSetPitch(int32_t index, float pitch)
{
    AudioEmitter* emitter = Audio_GetEmitter(index);
    // Written as a negated test so that NaN is refused along with negative values.
    if (emitter == nullptr || !(pitch >= 0)) return;
    emitter->pitch = pitch;
    for (AudioVoice* voice : emitter->voices)
    {
        if (voice == nullptr || !voice->active || voice->stopCountdown != 0 || voice->sourceIndex < 0)
            continue;
        AudioSound* sound = Audio_GetSound(voice->soundId);
        // The emitter's pitch multiplies the sound's: 1.5 and 2 give 3. Audio_SetPitch uses the
        // same product for a sound id.
        if (sound != nullptr)
            OpenAL_SourceFloat(Audio_VoiceSource(voice), ALFloatParam::Pitch, sound->pitch * pitch);
    }
}

void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor)
{
    AudioEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) return;
    // Stored even when nothing is playing; voices that are playing get the same three values
    // straight away.
    emitter->referenceDistance = reference;
    emitter->maxDistance = maximum;
    emitter->falloffFactor = factor;
    for (AudioVoice* voice : emitter->voices)
    {
        if (voice == nullptr || !Audio_VoiceIsPlaying(voice)) continue;
        uint32_t source = Audio_VoiceSource(voice);
        OpenAL_SourceFloat(source, ALFloatParam::MaxDistance, maximum);
        OpenAL_SourceFloat(source, ALFloatParam::ReferenceDistance, reference);
        OpenAL_SourceFloat(source, ALFloatParam::Rolloff, factor);
        if (OpenAL_GetError() != 0) DebugConsole->Output("Error updating emitter\n");
    }
}

// Moves live voices along with their emitter and lets go of those that have ended.
void Audio_EmitterTick()
{
    for (AudioEmitter* emitter : AudioEmitters)
    {
        if (emitter == nullptr || !emitter->active) continue;
        for (AudioVoice*& voice : emitter->voices)
        {
            if (voice == nullptr) continue;
            bool alive = false;
            if (voice->active)
            {
                AudioSound* sound = Audio_GetSound(voice->soundId);
                ALSourceState state = OpenAL_GetSourceState(Audio_VoiceSource(voice));
                // A streamed source can stop when its queue runs dry, so its state does not prove
                // that the sound is over; its voice stays attached while it is active.
                alive = (sound != nullptr && sound->StreamedOrCompressed()) ||
                        state == ALSourceState::Playing || state == ALSourceState::Paused;
            }
            if (alive)
            {
                uint32_t source = Audio_VoiceSource(voice);
                OpenAL_SourceVector(source, ALVectorParam::Position, emitter->x, emitter->y, emitter->z);
                OpenAL_SourceVector(source, ALVectorParam::Velocity, emitter->vx, emitter->vy, emitter->vz);
                if (OpenAL_GetError() != 0) DebugConsole->Output("Error updating emitter\n");
                continue;
            }
            // Clearing the flags marks the voice as no longer in use. The last line writes through
            // the reference and so empties the emitter's slot.
            voice->active = false;
            voice->stopCountdown = 0;
            voice->finished = false;
            voice->emitter = nullptr;
            voice = nullptr;
        }
    }
}

void Audio_SetFalloffModel(int model)
{
    if (AudioNoAudio) return;
    // The number is cast straight to the enum below, so values outside 0 to 6 are turned away
    // here.
    if (model < 0 || model > 6)
    {
        DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    OpenAL_DistanceModel(static_cast<ALDistanceModel>(model));
}

void Audio_FreeEmitters()
{
    for (AudioEmitter* emitter : AudioEmitters)
    {
        // Voices outlive the emitters, so their back pointers are cleared before the delete.
        if (emitter != nullptr) DetachAll(emitter);
        delete emitter;
    }
    AudioEmitters.clear();
}
