/*
 * Puts playback, buffer, listener and capture calls of OpenAL Soft behind functions that take
 * plain types. The open functions go through MakeContext, which records one device and one context
 * in file-level variables; OpenAL_Close releases them and empties the variables. The source,
 * buffer and listener calls act on the context that is current, so one of the open functions has
 * to succeed first. Many of them leave an error pending for OpenAL_GetError, while the calls that
 * return success read and clear it themselves. Capture devices are separate: the caller holds them
 * as opaque pointers and closes them.
 */
#include "audio/al/OpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

namespace
{
// Set once MakeContext has made its context current. It stays null when OpenAL_OpenDefault finds a
// context made elsewhere, and OpenAL_Close then leaves that context alone.
ALCdevice* OpenedDevice = nullptr;
ALCcontext* OpenedContext = nullptr;
bool AlutStarted = false;
// An extension function, so it is looked up at run time by OpenAL_OpenLoopback. While it is null,
// OpenAL_RenderLoopback does nothing.
LPALCRENDERSAMPLESSOFT RenderSamples = nullptr;

// Takes ownership of the device: on failure it is closed here. A null device is accepted and
// reported as failure, so callers can pass the result of an open call straight in.
bool MakeContext(ALCdevice* device, const ALCint* attributes)
{
    if (device == nullptr) return false;
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr || !alcMakeContextCurrent(context))
    {
        // The context has to go before its device, because alcCloseDevice refuses a device that
        // still has contexts.
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    OpenedDevice = device;
    OpenedContext = context;
    // ALUT's WAVE reader needs ALUT started; the context is ours.
    if (!AlutStarted) AlutStarted = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
    // A failed ALUT start does not fail the opening. OpenAL_BufferFromWaveImage then refuses its
    // images, and the next OpenAL_OpenDefault tries ALUT again.
    return true;
}

ALenum FloatParam(ALFloatParam param)
{
    switch (param)
    {
    case ALFloatParam::Gain:
        return AL_GAIN;
    case ALFloatParam::Pitch:
        return AL_PITCH;
    case ALFloatParam::MaxDistance:
        return AL_MAX_DISTANCE;
    case ALFloatParam::ReferenceDistance:
        return AL_REFERENCE_DISTANCE;
    case ALFloatParam::Rolloff:
        return AL_ROLLOFF_FACTOR;
    case ALFloatParam::SecOffset:
        return AL_SEC_OFFSET;
    }
    return AL_GAIN;
}

ALenum VectorParam(ALVectorParam param)
{
    return param == ALVectorParam::Position ? AL_POSITION : AL_VELOCITY;
}
} // namespace

bool OpenAL_OpenDefault()
{
    if (alcGetCurrentContext() != nullptr)
    {
        // The current context may come from elsewhere or from an opening where ALUT did not start,
        // so ALUT gets its chance here too.
        if (!AlutStarted) AlutStarted = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
        return true;
    }
    return MakeContext(alcOpenDevice(nullptr), nullptr);
}

bool OpenAL_OpenLoopback(int rate, int channels)
{
    // A second context would overwrite the recorded device and context, and the first pair could
    // no longer be released.
    if (alcGetCurrentContext() != nullptr) return false;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    RenderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (openLoopback == nullptr || RenderSamples == nullptr) return false;
    // Key and value pairs ended by a 0. A channel count other than 1 selects stereo, so each
    // rendered frame is then two floats.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 0};
    return MakeContext(openLoopback(nullptr), attributes);
}

void OpenAL_RenderLoopback(float* out, int frames)
{
    if (OpenedDevice != nullptr && RenderSamples != nullptr) RenderSamples(OpenedDevice, out, frames);
}

void OpenAL_Close()
{
    // ALUT ends first, while a context is still current for it to work with. After that the
    // context is detached, destroyed, and its device closed, in the order ALC requires.
    if (AlutStarted) alutExit();
    AlutStarted = false;
    if (OpenedContext != nullptr)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(OpenedContext);
    }
    if (OpenedDevice != nullptr) alcCloseDevice(OpenedDevice);
    OpenedContext = nullptr;
    OpenedDevice = nullptr;
}

bool OpenAL_HasContext()
{
    return alcGetCurrentContext() != nullptr;
}

int OpenAL_GetError()
{
    // Without a current context there is no error state to read, so the answer is 0.
    return alcGetCurrentContext() != nullptr ? alGetError() : 0;
}

bool OpenAL_GenSources(uint32_t* names, int count)
{
    alGenSources(count, names);
    return alGetError() == AL_NO_ERROR;
}
void OpenAL_DeleteSources(const uint32_t* names, int count)
{
    alDeleteSources(count, names);
}
void OpenAL_SourceFloat(uint32_t source, ALFloatParam param, float value)
{
    alSourcef(source, FloatParam(param), value);
}
float OpenAL_GetSourceFloat(uint32_t source, ALFloatParam param)
{
    float value = 0;
    alGetSourcef(source, FloatParam(param), &value);
    return value;
}
void OpenAL_SourceVector(uint32_t source, ALVectorParam param, float x, float y, float z)
{
    alSource3f(source, VectorParam(param), x, y, z);
}
void OpenAL_SourceLooping(uint32_t source, bool loop)
{
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}
void OpenAL_SourceRelative(uint32_t source, bool relative)
{
    alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}
void OpenAL_SourceBuffer(uint32_t source, uint32_t buffer)
{
    // OpenAL accepts a change of buffer on an initial or stopped source; a playing or paused one
    // must be stopped first.
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
}
void OpenAL_SourceSampleOffset(uint32_t source, int offset)
{
    alSourcei(source, AL_SAMPLE_OFFSET, offset);
}
int OpenAL_GetSourceSampleOffset(uint32_t source)
{
    ALint value = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &value);
    return value;
}
ALSourceState OpenAL_GetSourceState(uint32_t source)
{
    // The preset value makes a source that cannot be queried read as Initial.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state)
    {
    case AL_PLAYING:
        return ALSourceState::Playing;
    case AL_PAUSED:
        return ALSourceState::Paused;
    case AL_STOPPED:
        return ALSourceState::Stopped;
    default:
        return ALSourceState::Initial;
    }
}
int OpenAL_BuffersQueued(uint32_t source)
{
    ALint value = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &value);
    return value;
}
int OpenAL_BuffersProcessed(uint32_t source)
{
    ALint value = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &value);
    return value;
}
void OpenAL_Play(uint32_t source)
{
    alSourcePlay(source);
}
void OpenAL_Pause(uint32_t source)
{
    alSourcePause(source);
}
void OpenAL_Stop(uint32_t source)
{
    alSourceStop(source);
}
void OpenAL_Queue(uint32_t source, uint32_t buffer)
{
    alSourceQueueBuffers(source, 1, &buffer);
}
uint32_t OpenAL_Unqueue(uint32_t source)
{
    // A failed unqueue leaves this variable alone, which is how the caller gets 0.
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
    return buffer;
}

bool OpenAL_GenBuffer(uint32_t* name)
{
    alGenBuffers(1, name);
    return alGetError() == AL_NO_ERROR;
}
void OpenAL_DeleteBuffer(uint32_t buffer)
{
    alDeleteBuffers(1, &buffer);
}
bool OpenAL_IsBuffer(uint32_t buffer)
{
    return alcGetCurrentContext() != nullptr && alIsBuffer(buffer) == AL_TRUE;
}
void OpenAL_BufferData(uint32_t buffer, int bits, int channels, const void* data, int bytes, int rate)
{
    // Channel counts other than 2 are taken as mono and bit depths other than 8 as 16. At 16 bits
    // and 2 channels a frame is 4 bytes, so one second at 44100 Hz is 176400 bytes.
    ALenum format = channels == 2 ? (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16)
                                  : (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16);
    alBufferData(buffer, format, data, bytes, rate);
}
bool OpenAL_GetBufferInfo(uint32_t buffer, ALBufferInfo* info)
{
    // Drops an older error so that the check below speaks for these four queries alone.
    alGetError();
    alGetBufferi(buffer, AL_SIZE, &info->size);
    alGetBufferi(buffer, AL_BITS, &info->bits);
    alGetBufferi(buffer, AL_CHANNELS, &info->channels);
    alGetBufferi(buffer, AL_FREQUENCY, &info->frequency);
    // A true result means channels, bits and frequency are usable as divisors, for example when
    // turning size into a duration. The size itself may be 0.
    return alGetError() == AL_NO_ERROR && info->channels > 0 && info->bits >= 8 && info->frequency > 0;
}
uint32_t OpenAL_BufferFromWaveImage(const void* image, int size, std::string* error)
{
    if (!AlutStarted)
    {
        if (error) *error = "ALUT is not initialised";
        return 0;
    }
    // Discards an error left by an earlier ALUT call, which would otherwise be blamed on this
    // image.
    alutGetError();
    ALuint buffer = alutCreateBufferFromFileImage(image, size);
    ALenum alutError = alutGetError();
    if (buffer == AL_NONE || alutError != ALUT_ERROR_NO_ERROR)
    {
        if (error) *error = alutGetErrorString(alutError);
        return 0;
    }
    return buffer;
}

void OpenAL_DistanceModel(ALDistanceModel model)
{
    // Indexed by the value of ALDistanceModel, so both lists must keep the same order:
    // InverseClamped is 2 and picks AL_INVERSE_DISTANCE_CLAMPED.
    static const ALenum models[] = {AL_NONE,
                                    AL_INVERSE_DISTANCE,
                                    AL_INVERSE_DISTANCE_CLAMPED,
                                    AL_LINEAR_DISTANCE,
                                    AL_LINEAR_DISTANCE_CLAMPED,
                                    AL_EXPONENT_DISTANCE,
                                    AL_EXPONENT_DISTANCE_CLAMPED};
    alDistanceModel(models[static_cast<int>(model)]);
}
void OpenAL_ListenerVector(ALVectorParam param, float x, float y, float z)
{
    alListener3f(VectorParam(param), x, y, z);
}
void OpenAL_ListenerOrientation(const float atUp[6])
{
    alListenerfv(AL_ORIENTATION, atUp);
}
void OpenAL_ListenerGain(float gain)
{
    alListenerf(AL_GAIN, gain);
}

std::vector<std::string> OpenAL_CaptureDeviceNames()
{
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is a run of NUL-terminated names closed by an empty one. For "Mic", "Line" the
    // first step is 3 + 1 characters and lands on the L; after "Line" the pointer meets the
    // closing NUL and the loop ends.
    while (list != nullptr && *list != '\0')
    {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}
void* OpenAL_CaptureOpen(const char* name, int rate, int capacity)
{
    return alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), AL_FORMAT_MONO16, capacity);
}
void OpenAL_CaptureStart(void* device)
{
    alcCaptureStart(static_cast<ALCdevice*>(device));
}
void OpenAL_CaptureStop(void* device)
{
    alcCaptureStop(static_cast<ALCdevice*>(device));
}
void OpenAL_CaptureClose(void* device)
{
    alcCaptureCloseDevice(static_cast<ALCdevice*>(device));
}
int OpenAL_CaptureAvailable(void* device)
{
    // Kept at -1 so that a failed query cannot look like an empty device.
    ALCint samples = -1;
    alcGetIntegerv(static_cast<ALCdevice*>(device), ALC_CAPTURE_SAMPLES, 1, &samples);
    return alcGetError(static_cast<ALCdevice*>(device)) == ALC_NO_ERROR ? samples : -1;
}
void OpenAL_CaptureSamples(void* device, void* out, int samples)
{
    // The device was opened as 16-bit mono, so out needs 2 bytes per sample. Asking for more
    // samples than OpenAL_CaptureAvailable reports is an ALC error.
    alcCaptureSamples(static_cast<ALCdevice*>(device), out, samples);
}
