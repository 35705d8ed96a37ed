// The audio system's view of OpenAL Soft (and ALUT's WAVE reader). This folder is the only
// place that includes the OpenAL headers; the rest of src/audio speaks in these plain types.
// Source and buffer names are the library's own 32-bit names. Every call runs on the thread
// that made the context current (the main thread) or, for the streaming workers, on the
// shared process-wide context, which OpenAL Soft allows.
//
// `audio/al/` is the only place that includes OpenAL and ALUT headers; the rest of the subsystem
// calls `OpenAL_*` in plain types. Tremor sits behind `COggDecoder`, mpg123 behind the media-
// command layer (`audio/mci/Mci.cpp`), which parses the command strings of the legacy path
// (quoted paths: a name holding a quote or a control character is refused by `Mci_QuotePath`)
// and plays MP3 decoded whole into one buffer. "cdaudio" opens and answers that no disc is
// present.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Device and context -------------------------------------------------------------------
// Opens the default output device with a context and makes it current; true when a context
// is current afterwards (also when one already was, e.g. a test's loopback context).
bool OpenAL_OpenDefault();
// A loopback device (no sound card): mono or stereo 32-bit float at the rate. Tests render
// its output with OpenAL_RenderLoopback.
bool OpenAL_OpenLoopback(int rate, int channels);
// frames frames of the loopback device's mix into out (channels floats per frame).
void OpenAL_RenderLoopback(float* out, int frames);
// Releases the context and device this layer opened.
void OpenAL_Close();
bool OpenAL_HasContext();

// The pending error code (0 none), cleared by reading.
int OpenAL_GetError();

// ---- Sources ----------------------------------------------------------------------------------
enum class ALSourceState
{
    Initial,
    Playing,
    Paused,
    Stopped,
};
enum class ALFloatParam
{
    Gain,
    Pitch,
    MaxDistance,
    ReferenceDistance,
    Rolloff,
    SecOffset,
};
enum class ALVectorParam
{
    Position,
    Velocity,
};

bool OpenAL_GenSources(uint32_t* names, int count);
void OpenAL_DeleteSources(const uint32_t* names, int count);
void OpenAL_SourceFloat(uint32_t source, ALFloatParam param, float value);
float OpenAL_GetSourceFloat(uint32_t source, ALFloatParam param);
void OpenAL_SourceVector(uint32_t source, ALVectorParam param, float x, float y, float z);
void OpenAL_SourceLooping(uint32_t source, bool loop);
void OpenAL_SourceRelative(uint32_t source, bool relative);
// buffer 0 detaches.
void OpenAL_SourceBuffer(uint32_t source, uint32_t buffer);
void OpenAL_SourceSampleOffset(uint32_t source, int offset);
int OpenAL_GetSourceSampleOffset(uint32_t source);
ALSourceState OpenAL_GetSourceState(uint32_t source);
int OpenAL_BuffersQueued(uint32_t source);
int OpenAL_BuffersProcessed(uint32_t source);
void OpenAL_Play(uint32_t source);
void OpenAL_Pause(uint32_t source);
void OpenAL_Stop(uint32_t source);
void OpenAL_Queue(uint32_t source, uint32_t buffer);
// One processed buffer off the queue; 0 when none was unqueued.
uint32_t OpenAL_Unqueue(uint32_t source);

// ---- Buffers ----------------------------------------------------------------------------------
bool OpenAL_GenBuffer(uint32_t* name);
void OpenAL_DeleteBuffer(uint32_t buffer);
bool OpenAL_IsBuffer(uint32_t buffer);
// PCM into a buffer: bits 8 (unsigned) or 16 (signed little-endian), channels 1 or 2.
void OpenAL_BufferData(uint32_t buffer, int bits, int channels, const void* data, int bytes, int rate);
struct ALBufferInfo
{
    int size, bits, channels, frequency;
};
bool OpenAL_GetBufferInfo(uint32_t buffer, ALBufferInfo* info);
// A new buffer from an in-memory WAVE image (ALUT); 0 with the reason in error when the
// image is refused.
uint32_t OpenAL_BufferFromWaveImage(const void* image, int size, std::string* error);

// ---- Listener and distance ----------------------------------------------------------------
enum class ALDistanceModel
{
    None,
    Inverse,
    InverseClamped,
    Linear,
    LinearClamped,
    Exponent,
    ExponentClamped,
};
void OpenAL_DistanceModel(ALDistanceModel model);
void OpenAL_ListenerVector(ALVectorParam param, float x, float y, float z);
void OpenAL_ListenerOrientation(const float atUp[6]);
void OpenAL_ListenerGain(float gain);

// ---- Capture ----------------------------------------------------------------------------------
// The names of the capture devices (empty when the library lists none).
std::vector<std::string> OpenAL_CaptureDeviceNames();
// A capture device at rate Hz, 16-bit mono, with room for capacity samples; null on failure.
void* OpenAL_CaptureOpen(const char* name, int rate, int capacity);
void OpenAL_CaptureStart(void* device);
void OpenAL_CaptureStop(void* device);
void OpenAL_CaptureClose(void* device);
// Samples waiting; -1 when they cannot be read.
int OpenAL_CaptureAvailable(void* device);
void OpenAL_CaptureSamples(void* device, void* out, int samples);
