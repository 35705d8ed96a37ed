// The sound module of built-ins: the legacy sound_* functions, CD audio and MCI_command, then
// the audio_* functions of the audio system.
#include "audio/AudioBufferSound.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioGroup.h"
#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/CdAudio.h"
#include "audio/SoundLegacy.h"
#include "audio/al/OpenAL.h"
#include "audio/mci/Mci.h"
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CheckArguments.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"

#include <iterator>

namespace
{
// ---- Legacy sounds ------------------------------------------------------------------------
bool LegacyOff()
{
    // Either flag turns the sound_* functions off: the new audio plays through the audio_*
    // functions instead, and under no audio nothing may sound. A function that returns on this
    // test leaves its result as the caller set it.
    return AudioNewAudio || AudioNoAudio;
}

// The sound of the index, or null after reporting it missing.
CSound* LegacySound(int index)
{
    // An index without a sound gives null, which is reported here once, so callers just stop on
    // null. F_SoundIsPlaying goes to Sound_Data itself, so that asking about a missing sound
    // reports nothing.
    CSound* sound = Sound_Data(index);
    if (sound == nullptr) ReportRuntimeError("Sound does not exist.");
    return sound;
}

// Shared body of sound_play and sound_loop, which differ in the loop flag alone. The slot is
// fetched before the play because both the play and the volume call address the sound through it.
void PlayLegacy(const VMValue* args, bool loop)
{
    if (LegacyOff()) return;
    CSound* sound = LegacySound(Arg_GetRoundInt32(args, 0));
    if (sound == nullptr) return;
    int slot = CSound_GetSlot(sound);
    Sound_Play(sound->fileName.c_str(), slot, loop);
    // Set after the play, so that the level applies to what has just been started. It comes from
    // the sound, where sound_volume stored it: a volume of 0.5 set before the play is still used
    // here.
    Sound_SetSlotVolume(slot, sound->volume, 1);
}

void F_SoundPlay(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PlayLegacy(args, false);
}
void F_SoundLoop(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PlayLegacy(args, true);
}
void F_SoundStop(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (LegacyOff()) return;
    // Uses the slot the sound already has instead of CSound_GetSlot, so that stopping a sound does
    // not make a slot for it.
    if (CSound* sound = LegacySound(Arg_GetRoundInt32(args, 0)))
        Sound_Stop(sound->fileName.c_str(), sound->slot);
}
void F_SoundStopAll(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    if (!LegacyOff()) Sound_StopAll();
}
void F_SoundIsPlaying(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (LegacyOff()) return;
    // A missing sound, like a switched-off legacy path, writes no result, so the caller's preset
    // value is the answer. 0 is written just for a sound that exists and is not playing.
    CSound* sound = Sound_Data(Arg_GetRoundInt32(args, 0));
    if (sound != nullptr)
        VMValue_SetReal(result, Sound_IsPlaying(sound->fileName.c_str(), sound->slot) ? 1 : 0);
}
void F_SoundVolume(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (LegacyOff()) return;
    CSound* sound = LegacySound(Arg_GetRoundInt32(args, 0));
    if (sound == nullptr) return;
    // Keeping the level on the sound, and not just in the slot, is what makes it outlast this
    // play: PlayLegacy reads it again at the next start.
    sound->volume = Arg_GetReal(args, 1);
    Sound_SetSlotVolume(CSound_GetSlot(sound), sound->volume, 1);
}
// Changes the slot's level but not sound->volume, so the fade does not carry over to the next
// play. A sound with volume 0.8 that was faded to 0 starts again at 0.8.
void F_SoundFade(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (LegacyOff()) return;
    CSound* sound = LegacySound(Arg_GetRoundInt32(args, 0));
    if (sound != nullptr)
        Sound_SetSlotVolume(CSound_GetSlot(sound), Arg_GetReal(args, 1), Arg_GetRoundInt32(args, 2));
}
// sound_pan, the effects and the 3-D settings make the slot and change nothing audible.
void F_SoundMakeSlot(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (LegacyOff()) return;
    if (CSound* sound = LegacySound(Arg_GetRoundInt32(args, 0))) CSound_GetSlot(sound);
}
// The 3-D settings also report a missing sound when the audio system is in use.
void F_Sound3DMakeSlot(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioNoAudio) return;
    // The lookup comes before the AudioNewAudio test, since swapping them would lose the report of
    // a missing sound. The slot belongs to the legacy path, so the new audio gets none.
    if (CSound* sound = LegacySound(Arg_GetRoundInt32(args, 0)))
        if (!AudioNewAudio) CSound_GetSlot(sound);
}
// Stays registered so that a call by name is found; it reads no argument and leaves the result
// alone.
void F_SoundNoEffect(VMValue*, CInstance*, CInstance*, int, VMValue*) {}
void F_SoundGlobalVolume(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Works on the legacy path alone. audio_master_gain needs the opposite state of AudioNewAudio,
    // so of the two calls at most one has an effect.
    if (!LegacyOff()) SoundHardware_SetMasterVolume(Arg_GetFloat(args, 0));
}

// ---- CD audio and MCI -----------------------------------------------------------------------
void F_CdInit(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // The CD functions look at neither audio flag, here or in the Cd_ functions they call, so the
    // flags do not switch them off. Where the answer is yes or no, it becomes 1 or 0, because
    // results go to the script as reals.
    Cd_Init();
}
void F_CdPresent(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Present() ? 1 : 0);
}
void F_CdNumber(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Number());
}
void F_CdPlaying(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Playing() ? 1 : 0);
}
void F_CdPaused(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Paused() ? 1 : 0);
}
void F_CdTrack(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Track());
}
void F_CdLength(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Length());
}
void F_CdTrackLength(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Cd_TrackLength answers 0 for a track outside 1 to the number of tracks, so the script's
    // number needs no check here.
    VMValue_SetReal(result, Cd_TrackLength(Arg_GetRoundInt32(args, 0)));
}
void F_CdPosition(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_Position());
}
void F_CdTrackPosition(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Cd_TrackPosition());
}
void F_CdPlay(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Both track numbers belong to the range: 2 and 3 play tracks 2 and 3. A last track below the
    // first plays nothing, and otherwise a first track of 0 or less becomes 1.
    Cd_Play(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1));
}
void F_CdStop(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_Stop();
}
void F_CdPause(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_Pause();
}
void F_CdResume(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_Resume();
}
void F_CdSetPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Milliseconds from the start of the disc, while cd_set_track_position counts from the start
    // of the current track.
    Cd_SetPosition(Arg_GetRoundInt32(args, 0));
}
void F_CdSetTrackPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Cd_SetTrackPosition(Arg_GetRoundInt32(args, 0));
}
void F_CdOpenDoor(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_OpenDoor();
}
void F_CdCloseDoor(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_CloseDoor();
}
void F_MciCommand(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* command = Arg_GetString(args, 0);
    std::string answer;
    // An argument without a string is sent as an empty command instead of a null pointer.
    Mci_SendString(command != nullptr ? command : "", &answer);
    // The script sees at most 255 characters, so an answer of 300 comes back as its first 255.
    // This is wider than the 19 characters the CD functions keep of their answers.
    if (answer.size() > 255) answer.resize(255);
    VMValue_SetString(result, answer.c_str());
}

// ---- Audio system ---------------------------------------------------------------------------
// Three arguments from first on, as a position or velocity.
void ReadVector(const VMValue* args, int first, float* x, float* y, float* z)
{
    *x = Arg_GetFloat(args, first);
    *y = Arg_GetFloat(args, first + 1);
    *z = Arg_GetFloat(args, first + 2);
}

// Listener 0's gain, never below 0.
void SetMasterGain(float gain)
{
    // AudioTheListener is used without a check, so callers have to test it first. The clamped
    // value is both stored and sent to OpenAL: a gain of -0.5 becomes 0 and is read back as 0.
    // There is no upper limit, so 2 stays 2.
    AudioTheListener->gain = gain < 0 ? 0 : gain;
    OpenAL_ListenerGain(AudioTheListener->gain);
}

void F_AudioListenerPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Without a listener the call does nothing and reads no argument. The position is just stored
    // in the listener; unlike the gain, it is not sent to OpenAL from here.
    if (AudioTheListener == nullptr) return;
    ReadVector(args, 0, &AudioTheListener->x, &AudioTheListener->y, &AudioTheListener->z);
}
void F_AudioListenerVelocity(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioTheListener == nullptr) return;
    ReadVector(args, 0, &AudioTheListener->vx, &AudioTheListener->vy, &AudioTheListener->vz);
}
void F_AudioListenerOrientation(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioTheListener == nullptr) return;
    // The first three values are the look-at vector and the last three the up vector, the order in
    // which F_AudioListenerGetData names them.
    for (int i = 0; i < 6; ++i)
        AudioTheListener->orientation[i] = Arg_GetFloat(args, i);
}
void F_AudioEmitterPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // An index that gives no emitter makes the call do nothing. The position is in arguments 1 to
    // 3, since argument 0 is the emitter.
    if (AudioEmitter* e = Audio_GetEmitter(Arg_GetRoundInt32(args, 0)))
    {
        ReadVector(args, 1, &e->x, &e->y, &e->z);
    }
}
void F_AudioEmitterVelocity(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioEmitter* e = Audio_GetEmitter(Arg_GetRoundInt32(args, 0)))
    {
        ReadVector(args, 1, &e->vx, &e->vy, &e->vz);
    }
}
void F_AudioSystem(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // Tells which path is in use, not whether sound can be heard: AudioNoAudio has no part in the
    // answer.
    VMValue_SetReal(result, AudioNewAudio ? 1 : 0);
}
void F_AudioEmitterCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Audio_CreateEmitter());
}
void F_AudioEmitterFree(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_FreeEmitter(Arg_GetRoundInt32(args, 0));
}
void F_AudioPlaySound(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Written before the argument check, so a refused call answers -1. Voice ids count up from
    // 300000, so a script can tell this value from a started voice.
    VMValue_SetReal(result, -1);
    if (!CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    VMValue_SetReal(result, Audio_PlaySound(Arg_GetRoundInt32(args, 0), Arg_GetReal(args, 1),
                                            Arg_GetRoundInt32(args, 2)));
}
void F_AudioPlaySoundOn(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The loop comes before the priority here, but after it in audio_play_sound. The arguments are
    // matched by position, so the two calls cannot share one reading order.
    VMValue_SetReal(result, Audio_PlaySoundOn(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                                              Arg_GetRoundInt32(args, 2), Arg_GetReal(args, 3)));
}
void F_AudioPlaySoundAt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Argument 0 is the sound and 1 to 3 its position. Then come the reference distance, the
    // maximum distance and the rolloff in 4 to 6, the loop in 7 and the priority in 8.
    VMValue_SetReal(
        result, Audio_PlaySoundAt(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                  Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                  Arg_GetFloat(args, 6), Arg_GetRoundInt32(args, 7), Arg_GetReal(args, 8)));
}
void F_AudioFalloffSetModel(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_SetFalloffModel(Arg_GetRoundInt32(args, 0));
}
void F_AudioStopSound(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_StopSound(Arg_GetRoundInt32(args, 0));
}
void F_AudioPauseSound(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_PauseSound(Arg_GetRoundInt32(args, 0));
}
void F_AudioResumeSound(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_ResumeSound(Arg_GetRoundInt32(args, 0));
}
void F_AudioPauseAll(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Neither audio flag is tested here, unlike in audio_stop_all, which tests both before it
    // calls on.
    Audio_PauseAll();
}
void F_AudioResumeAll(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Audio_ResumeAll();
}
void F_AudioIsPlaying(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_IsPlaying(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioIsPaused(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_IsPaused(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_Exists(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioMasterGain(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Needs the new audio, sound output and a listener. The last test is what lets SetMasterGain
    // use the listener without a check of its own.
    if (!AudioNewAudio || AudioNoAudio || AudioTheListener == nullptr) return;
    SetMasterGain(Arg_GetFloat(args, 0));
}
void F_AudioEmitterExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_EmitterExists(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioGetType(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The lookup is skipped under no audio, so that state gives the same answer as an unknown id.
    AudioSound* sound = AudioNoAudio ? nullptr : Audio_GetSound(Arg_GetRoundInt32(args, 0));
    // -1 means no such sound, 1 a streamed one and 0 everything else. A compressed sound held in
    // memory counts as 0, because the streamed flag alone decides.
    VMValue_SetReal(result, sound == nullptr ? -1 : (sound->streamed ? 1 : 0));
}
void F_AudioEmitterGain(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_EmitterSetGain(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1));
}
void F_AudioEmitterPitch(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_EmitterSetPitch(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1));
}
void F_AudioEmitterFalloff(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_EmitterSetFalloff(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                            Arg_GetFloat(args, 3));
}
void F_AudioChannelNum(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_SetChannelCount(Arg_GetRoundInt32(args, 0));
}
void F_AudioPlayMusic(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // The music calls stay in the table so that a script using them still finds them. They print a
    // notice and do nothing else: no argument is read and no playing sound is touched.
    DebugConsole->Output("audio_play_music :: deprecated function\n");
}
void F_AudioStopMusic(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("audio_stop_music :: deprecated function\n");
}
void F_AudioPauseMusic(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("audio_pause_music :: deprecated function\n");
}
void F_AudioResumeMusic(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("audio_resume_music :: deprecated function\n");
}
void F_AudioMusicIsPlaying(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Writes no result, so the answer a script gets is whatever the caller had put there.
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
}
void F_AudioMusicGain(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("audio_music_gain :: deprecated function\n");
}
void F_AudioSoundGain(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_SetGain(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetRoundInt32(args, 2));
}
void F_AudioSoundPitch(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_SetPitch(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1));
}
void F_AudioStopAll(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Tests both flags before the call, and passes false so that the voices are not asked to stop
    // immediately.
    if (!AudioNoAudio && AudioNewAudio) Audio_StopAll(false);
}
void F_AudioSoundLength(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_GetSoundLength(Arg_GetRoundInt32(args, 0)));
}

// The emitter getters: the field, or the default for a bad index or without new audio.
template <float AudioEmitter::*Field, int Default>
void F_AudioEmitterGet(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The member pointer in the template picks the field at compile time, so one body serves eight
    // rows of the table. Default is a whole number, which is enough: the pitch falls back to 1, a
    // neutral factor, and the other fields to 0.
    AudioEmitter* e = Audio_GetEmitter(Arg_GetRoundInt32(args, 0));
    VMValue_SetReal(result, e != nullptr ? static_cast<double>(e->*Field) : Default);
}

// Listener 0 is the only listener; the index is read only when there is one.
bool Listener0(const VMValue* args)
{
    return AudioTheListener != nullptr && Arg_GetRoundInt32(args, 0) == 0;
}
void F_AudioListenerSetPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (!Listener0(args)) return;
    // Starts at argument 1 because argument 0 is the listener index; audio_listener_position has
    // no index and starts at 0. Both write the same fields, so the later call wins.
    ReadVector(args, 1, &AudioTheListener->x, &AudioTheListener->y, &AudioTheListener->z);
}
void F_AudioListenerSetVelocity(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (!Listener0(args)) return;
    ReadVector(args, 1, &AudioTheListener->vx, &AudioTheListener->vy, &AudioTheListener->vz);
}
void F_AudioListenerSetOrientation(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (!Listener0(args)) return;
    // The shift by one skips the listener index: orientation[0] comes from argument 1 and
    // orientation[5] from argument 6, the last of the seven in the table row.
    for (int i = 0; i < 6; ++i)
        AudioTheListener->orientation[i] = Arg_GetFloat(args, i + 1);
}
void F_AudioListenerGetData(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (!Listener0(args))
    {
        // A failed call answers -1 instead of a map, so a script has to test for it before it
        // reads any key.
        VMValue_SetReal(result, -1);
        return;
    }
    const AudioListener* l = AudioTheListener;
    const char* none = nullptr;
    // An entry is a key, a number and a text, so the count of 12 is followed by 36 values. A field
    // added here needs the count raised too, or count and values no longer match. These entries
    // are numbers, so their text is null.
    VMValue_SetReal(result,
                    CreateDsMap(12, "x", double(l->x), none, "y", double(l->y), none, "z", double(l->z), none,
                                "vx", double(l->vx), none, "vy", double(l->vy), none, "vz", double(l->vz),
                                none, "lookat_x", double(l->orientation[0]), none, "lookat_y",
                                double(l->orientation[1]), none, "lookat_z", double(l->orientation[2]), none,
                                "up_x", double(l->orientation[3]), none, "up_y", double(l->orientation[4]),
                                none, "up_z", double(l->orientation[5]), none));
}
void F_AudioSetMasterGain(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The flags are tested first, so the listener index is not read while the audio is off.
    if (!AudioNewAudio || AudioNoAudio || !Listener0(args)) return;
    SetMasterGain(Arg_GetFloat(args, 1));
}
void F_AudioGetMasterGain(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Reads back the stored gain after the clamp, not the value last passed in. Without a
    // listener, or for another index, the answer is 0, which looks the same as a gain of 0.
    VMValue_SetReal(result, Listener0(args) ? AudioTheListener->gain : 0);
}
void F_AudioSoundGetGain(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_GetGain(Arg_GetRoundInt32(args, 0)));
}
void F_AudioSoundGetPitch(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_GetPitch(Arg_GetRoundInt32(args, 0)));
}
void F_AudioGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Audio_GetName(Arg_GetRoundInt32(args, 0)));
}
void F_AudioSoundSetTrackPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Audio_SetTrackPosition(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1));
}
void F_AudioSoundGetTrackPosition(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_GetTrackPos(Arg_GetRoundInt32(args, 0)));
}
void F_AudioGroupLoad(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, AudioGroups_LoadGroup(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioGroupUnload(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, AudioGroups_UnloadGroup(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioGroupIsLoaded(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, AudioGroups_IsLoaded(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_AudioGroupLoadProgress(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, AudioGroups_Progress(Arg_GetRoundInt32(args, 0)));
}
void F_AudioGroupName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, AudioGroups_Name(Arg_GetRoundInt32(args, 0)));
}
void F_AudioGroupStopAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    AudioGroups_StopAll(Arg_GetRoundInt32(args, 0));
}
void F_AudioGroupSetGain(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // A refused call ends before a value is read, so the group's gain stays as it was.
    if (!CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    AudioGroups_SetGain(Arg_GetRoundInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetRoundInt32(args, 2));
}
void F_AudioCreateBufferSound(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Set first, so that both early returns below answer -1. Ids of buffer sounds start at 100000,
    // so -1 names none of them.
    VMValue_SetReal(result, -1);
    if (!CheckArguments(argc, args, 6, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL,
                        VALUE_REAL))
        return;
    // Comes after the argument check, so a call with wrong arguments is refused in the same way
    // whether the audio is on or off.
    if (AudioNoAudio || !AudioNewAudio) return;
    VMValue_SetReal(result, Audio_CreateBufferSound(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                                                    Arg_GetRoundInt32(args, 2), Arg_GetRoundInt32(args, 3),
                                                    Arg_GetRoundInt32(args, 4), Arg_GetRoundInt32(args, 5)));
}
void F_AudioFreeBufferSound(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Audio_FreeBufferSound(Arg_GetRoundInt32(args, 0)));
}
void F_AudioCreatePlayQueue(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // Under no audio or on the legacy path the -1 set above stands; ids of queues start at 200000.
    if (AudioNoAudio || !AudioNewAudio) return;
    VMValue_SetReal(result, Audio_CreatePlayQueue(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                                                  Arg_GetRoundInt32(args, 2)));
}
void F_AudioFreePlayQueue(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // No result is set before this check, so a refused call leaves the caller's value in place,
    // where the create functions leave -1. Queueing, recording and the recorder query follow the
    // same pattern.
    if (!CheckArguments(argc, args, 1, VALUE_REAL)) return;
    VMValue_SetReal(result, Audio_FreePlayQueue(Arg_GetRoundInt32(args, 0)));
}
void F_AudioQueueSound(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArguments(argc, args, 4, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    VMValue_SetReal(result, Audio_QueueSound(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                                             Arg_GetRoundInt32(args, 2), Arg_GetRoundInt32(args, 3)));
}
void F_AudioStartRecording(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArguments(argc, args, 1, VALUE_REAL)) return;
    VMValue_SetReal(result, Audio_StartRecording(Arg_GetRoundInt32(args, 0)));
}
void F_AudioStopRecording(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArguments(argc, args, 1, VALUE_REAL)) return;
    VMValue_SetReal(result, Audio_StopRecording(Arg_GetRoundInt32(args, 0)));
}
void F_AudioGetRecorderCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Audio_RecorderCount());
}
void F_AudioGetRecorderInfo(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArguments(argc, args, 1, VALUE_REAL)) return;
    VMValue_SetReal(result, Audio_RecorderInfo(Arg_GetRoundInt32(args, 0)));
}
void F_AudioSoundGetListenerMask(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int32_t id = Arg_GetInt32(args, 0);
    // A mask belongs to a voice. An id below 300000, such as 5, is a sound and is not looked up,
    // and neither is any id while the new audio is off.
    AudioVoice* voice =
        (AudioNoAudio || !AudioNewAudio || id < AUDIO_VOICE_ID_BASE) ? nullptr : Audio_FindVoice(id);
    // Without a voice the answer is 1, the mask a new voice starts with.
    VMValue_SetReal(result, voice != nullptr ? voice->listenerMask : 1u);
}
void F_AudioSoundSetListenerMask(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    int32_t id = Arg_GetInt32(args, 0);
    AudioVoice* voice =
        (AudioNoAudio || !AudioNewAudio || id < AUDIO_VOICE_ID_BASE) ? nullptr : Audio_FindVoice(id);
    // The value goes through a signed number, so -1 sets all 32 bits and is read back as
    // 4294967295. An id without a voice changes nothing.
    if (voice != nullptr) voice->listenerMask = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}
void F_AudioEmitterGetListenerMask(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    AudioEmitter* e = Audio_GetEmitter(Arg_GetInt32(args, 0));
    // The null test comes before the mask is read. A bad index and no audio both answer 1, the
    // second whatever the emitter holds.
    VMValue_SetReal(result, e != nullptr && !AudioNoAudio ? e->listenerMask : 1u);
}
void F_AudioEmitterSetListenerMask(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioEmitter* e = Audio_GetEmitter(Arg_GetInt32(args, 0)))
        e->listenerMask = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}
void F_AudioGetListenerMask(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // One value for the whole game, not tied to a voice or an emitter, and answered whatever the
    // audio flags say.
    VMValue_SetReal(result, AudioDefaultListenerMask);
}
void F_AudioSetListenerMask(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    AudioDefaultListenerMask = static_cast<uint32_t>(Arg_GetInt32(args, 0));
}
void F_AudioGetListenerInfo(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int32_t index = Arg_GetInt32(args, 0);
    // Tests the index alone and not AudioTheListener, so index 0 gives a map even while there is
    // no listener, where audio_listener_get_data answers -1.
    if (index != 0)
    {
        VMValue_SetReal(result, -1);
        return;
    }
    // Three entries of key, number and text make nine values. The name is a text, so its 0.0 just
    // fills the number's place; mask and index are numbers with a null text. The mask is the
    // constant 1, not AudioDefaultListenerMask.
    VMValue_SetReal(result,
                    CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, static_cast<const char*>(nullptr),
                                "index", 0.0, static_cast<const char*>(nullptr)));
}
void F_AudioGetListenerCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // A constant that matches the functions above, which accept no listener index but 0.
    VMValue_SetReal(result, 1);
}

// A row holds the script name, its handler and the number of arguments. The number must cover the
// highest argument the handler reads, because many handlers index args without looking at argc:
// audio_play_sound_at reads up to argument 8 and so has 9. Where a handler calls CheckArguments,
// the number there has to agree with the row, as the 6 of audio_create_buffer_sound does. Names
// may share a handler, as the sound_effect_ rows do.
const BuiltinRow SoundRows[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundMakeSlot, 2},
    {"sound_background_tempo", F_SoundNoEffect, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundNoEffect, 1},
    {"sound_effect_set", F_SoundMakeSlot, 2},
    {"sound_effect_chorus", F_SoundMakeSlot, 8},
    {"sound_effect_compressor", F_SoundMakeSlot, 7},
    {"sound_effect_echo", F_SoundMakeSlot, 6},
    {"sound_effect_flanger", F_SoundMakeSlot, 8},
    {"sound_effect_gargle", F_SoundMakeSlot, 3},
    {"sound_effect_equalizer", F_SoundMakeSlot, 4},
    {"sound_effect_reverb", F_SoundMakeSlot, 5},
    {"sound_3d_set_sound_position", F_SoundMakeSlot, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DMakeSlot, 4},
    {"sound_3d_set_sound_distance", F_Sound3DMakeSlot, 3},
    {"sound_3d_set_sound_cone", F_Sound3DMakeSlot, 7},

    {"cd_init", F_CdInit, 0},
    {"cd_present", F_CdPresent, 0},
    {"cd_number", F_CdNumber, 0},
    {"cd_playing", F_CdPlaying, 0},
    {"cd_paused", F_CdPaused, 0},
    {"cd_track", F_CdTrack, 0},
    {"cd_length", F_CdLength, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdPosition, 0},
    {"cd_track_position", F_CdTrackPosition, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdStop, 0},
    {"cd_pause", F_CdPause, 0},
    {"cd_resume", F_CdResume, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", F_CdOpenDoor, 0},
    {"cd_close_door", F_CdCloseDoor, 0},
    {"MCI_command", F_MciCommand, 1},

    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGet<&AudioEmitter::gain, 0>, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGet<&AudioEmitter::pitch, 1>, 1},
    {"audio_emitter_get_x", F_AudioEmitterGet<&AudioEmitter::x, 0>, 1},
    {"audio_emitter_get_y", F_AudioEmitterGet<&AudioEmitter::y, 0>, 1},
    {"audio_emitter_get_z", F_AudioEmitterGet<&AudioEmitter::z, 0>, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGet<&AudioEmitter::vx, 0>, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGet<&AudioEmitter::vy, 0>, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGet<&AudioEmitter::vz, 0>, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
};
// Stops the build when a row is lost or added by accident; a wanted change to the table has to
// change this number with it.
static_assert(std::size(SoundRows) == 122);
} // namespace

// Hands over the whole table at once. The names are not registered from here until this has run,
// so it has to come before a script needs them.
void InitSoundFunctions()
{
    BuiltinFunction_RegisterRows(SoundRows);
}
