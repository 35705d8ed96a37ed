// Gain with timed fades, pitch, sound length and play position.
#include "audio/AudioEmitter.h"
#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/OggAudio.h"
#include "audio/al/OpenAL.h"
#include "base/Console.h"

#include <cmath>

namespace
{
bool Off()
{
    return AudioNoAudio || !AudioNewAudio;
}

// A voice with a running stop countdown is on its way out and no longer takes gain or pitch
// changes made through its sound.
bool Live(const AudioVoice* voice)
{
    return voice->active && voice->stopCountdown == 0;
}
} // namespace

// The source gets the product of the voice, sound and emitter gains: 0.5, 0.8 and 0.5 give 0.2. A
// missing sound or emitter counts as 1.
void Audio_ApplyVoiceGain(AudioVoice* voice)
{
    if (!Live(voice) || voice->sourceIndex < 0) return;
    AudioSound* sound = AudioNoAudio ? nullptr : Audio_GetSound(voice->soundId);
    float gain = voice->gain * (sound != nullptr ? sound->gain : 1.0f);
    if (voice->emitter != nullptr) gain *= voice->emitter->gain;
    OpenAL_SourceFloat(Audio_VoiceSource(voice), ALFloatParam::Gain, gain);
}

void Audio_ApplySoundGain(int32_t soundId)
{
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == soundId && Live(voice)) Audio_ApplyVoiceGain(voice);
}

// Sets a voice's gain at once when ms is 0; otherwise it just records a fade and sends nothing to
// OpenAL here.
void Audio_SetVoiceGain(AudioVoice* voice, float gain, int ms)
{
    if (AudioNoAudio || voice == nullptr) return;
    if (ms != 0)
    {
        int ticks = Audio_TimeToTicks(ms);
        // The change is spread evenly over the ticks: going from 1 to 0 in 10 ticks gives a step
        // of -0.1.
        voice->fadeStep = (gain - voice->gain) / static_cast<float>(ticks);
        voice->fadeSteps = ticks;
        return;
    }
    // Setting the current gain is skipped only when no fade is running, because otherwise the call
    // must still cancel the fade.
    if (gain == voice->gain && voice->fadeSteps == 0) return;
    voice->gain = gain;
    voice->fadeSteps = 0;
    Audio_ApplyVoiceGain(voice);
}

// An id in the voice range changes that one voice. A lower id changes the sound itself and,
// through Audio_ApplySoundGain, its live voices.
void Audio_SetGain(int32_t id, float gain, int ms)
{
    if (Off()) return;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, ms);
        return;
    }
    AudioSound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    if (ms != 0)
    {
        int ticks = Audio_TimeToTicks(ms);
        sound->fadeStep = (gain - sound->gain) / static_cast<float>(ticks);
        sound->fadeSteps = ticks;
        return;
    }
    if (gain == sound->gain && sound->fadeSteps == 0) return;
    sound->gain = gain;
    sound->fadeSteps = 0;
    Audio_ApplySoundGain(id);
}

// Gives the gain as it stands, which during a fade is not the target, since just the step and the
// remaining count are stored. Unknown ids give 0.
float Audio_GetGain(int32_t id)
{
    if (Off()) return 0;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        AudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->gain : 0;
    }
    AudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0;
}

void Audio_SetPitch(int32_t id, float pitch)
{
    if (Off()) return;
    // The limits are about 1/256 and 256, the same ratio down as up.
    if (!(pitch >= 0.0039f)) pitch = 0.0039f; // NaN too
    if (pitch > 256) pitch = 256;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        AudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return;
        voice->pitch = pitch;
        if (voice->sourceIndex >= 0) OpenAL_SourceFloat(Audio_VoiceSource(voice), ALFloatParam::Pitch, pitch);
        return;
    }
    AudioSound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    sound->pitch = pitch;
    // Live voices follow at once, each scaled by the pitch of the emitter it hangs on, or by 1
    // without one.
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == id && Live(voice))
            OpenAL_SourceFloat(Audio_VoiceSource(voice), ALFloatParam::Pitch,
                               pitch * (voice->emitter != nullptr ? voice->emitter->pitch : 1.0f));
}

float Audio_GetPitch(int32_t id)
{
    if (Off()) return 1;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        AudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->pitch : 1;
    }
    AudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1;
}

// Length in seconds, worked out on first demand and then kept in the sound. A voice id is first
// turned into the id of its sound.
double Audio_GetSoundLength(int32_t id)
{
    if (Off()) return -1;
    if (id >= AUDIO_VOICE_ID_BASE)
    {
        AudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return -1;
        id = voice->soundId;
    }
    AudioSound* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1;
    // A negative length means not known yet; 0 is a real answer and is returned as it is.
    if (sound->length >= 0) return sound->length;
    if (sound->StreamedOrCompressed())
    {
        Audio_ReadStreamInfo(sound);
        return sound->length;
    }
    if (sound->alBuffer == AUDIO_NO_BUFFER || sound->alBuffer == 0) return sound->length;
    ALBufferInfo info{};
    if (!OpenAL_GetBufferInfo(sound->alBuffer, &info)) return -1;
    // Bytes become frames and then seconds: 176400 bytes of 16-bit stereo are 44100 frames, which
    // last 1 second at 44100.
    int frames = info.size / info.channels / (info.bits / 8);
    sound->length = static_cast<float>(frames) / static_cast<float>(info.frequency);
    return sound->length;
}

// For a sound id this stores a start offset and leaves playing voices alone; for a voice id it
// moves the playback itself.
void Audio_SetTrackPosition(int32_t id, float seconds)
{
    if (Off()) return;
    // Negative values and NaN both become the beginning.
    if (!(seconds >= 0)) seconds = 0;
    if (id >= AUDIO_QUEUE_BASE && id < AUDIO_VOICE_ID_BASE)
    {
        DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id >= 0 && id < AUDIO_VOICE_ID_BASE)
    {
        AudioSound* sound = Audio_GetSound(id);
        // The offset must lie before the end, so an unknown length of -1 leaves the old offset in
        // place.
        if (sound != nullptr && Audio_GetSoundLength(id) > seconds) sound->startOffset = seconds;
        return;
    }
    AudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    AudioSound* sound = Audio_GetSound(voice->soundId);
    // A streamed source holds just the queued part of the sound, so the decoder has to seek; a
    // fully loaded one takes the offset directly.
    if (sound != nullptr && sound->StreamedOrCompressed())
        OggAudio_Seek(voice->sourceIndex, seconds);
    else if (Audio_VoiceIsPlaying(voice))
    {
        OpenAL_SourceFloat(Audio_VoiceSource(voice), ALFloatParam::SecOffset, seconds);
        Audio_CheckALError("Set track position failed");
    }
}

// A sound id answers its stored start offset, while a queue or voice id answers how far its voice
// has played.
double Audio_GetTrackPos(int32_t id)
{
    if (Off()) return 0;
    AudioVoice* voice;
    if (id >= AUDIO_VOICE_ID_BASE)
        voice = Audio_FindVoice(id);
    else if (id >= AUDIO_QUEUE_BASE)
        voice = Audio_FindVoiceBySound(id);
    else if (id >= 0)
    {
        AudioSound* sound = Audio_GetSound(id);
        return sound != nullptr ? sound->startOffset : 0;
    }
    else
        return 0;
    if (voice == nullptr) return 0;
    AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return 0;
    uint32_t source = Audio_VoiceSource(voice);
    if (!sound->StreamedOrCompressed()) return OpenAL_GetSourceFloat(source, ALFloatParam::SecOffset);
    if (voice->finished) return 0;
    int offset = OpenAL_GetSourceSampleOffset(source);
    Audio_CheckALError("Audio_GetTrackPos");
    // The rate is the divisor below, so it is read from the stream if still missing, and 0 is
    // returned if that fails.
    if (sound->rate < 1) Audio_ReadStreamInfo(sound);
    OggChannelPosition channel{};
    if (!OggAudio_ChannelPosition(voice->sourceIndex, &channel) || sound->rate < 1) return 0;
    // Until the channel has started, the place it was sent to is the position.
    if (channel.starting) return channel.seekSeconds;
    int frameBytes = sound->channels * 2;
    // Counts finished buffers of 32768 bytes plus the offset in the queued part. In stereo a
    // buffer holds 8192 frames, so 10 buffers and an offset of 6280 make 88200 frames, or 2
    // seconds at 44100; a seek to 5 makes it 7.
    double position =
        (static_cast<double>(channel.buffersPlayed) * (32768 / frameBytes) + offset) / sound->rate +
        channel.seekSeconds;
    // A stream whose length is not known (0) has nothing to wrap or clamp against.
    if (sound->length > 0 && position > sound->length)
        position = voice->loop ? std::fmod(position, static_cast<double>(sound->length)) : sound->length;
    return position;
}
