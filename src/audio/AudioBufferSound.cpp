/*
 * Turns binary buffer data into OpenAL sounds, feeds such sounds to play queues, and records from
 * capture devices into new buffers. Sounds, queues and recorders live in tables whose free slots
 * are null and get reused; a sound or queue id is a base number plus its slot. A queue holds no
 * samples itself: Audio_QueueSound makes a buffer sound for each piece and hands its OpenAL buffer
 * to the voice playing the queue, and Audio_QueueTick later frees the played pieces and posts an
 * event for them. For recording, Audio_RecorderCount must run first, because it fills the device
 * list that the info and start calls index. Audio_RecordingTick then moves captured samples into
 * buffers and posts them.
 */
#include "audio/AudioBufferSound.h"

#include "audio/AudioEmitter.h"
#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/al/OpenAL.h"
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "data/buffer/BufferBlock.h"
#include "runtime/RuntimeError.h"

std::vector<AudioSound*> AudioBufferSounds;
std::vector<AudioSound*> AudioQueues;

namespace
{
// The sound table grows by this many null slots at a time, so several sounds can be made before
// the next resize.
constexpr size_t BUFFER_SOUND_GROWTH = 16;
constexpr int ASYNC_AUDIO_PLAYBACK = 74;
constexpr int ASYNC_AUDIO_RECORDING = 73;
constexpr int RECORD_RATE = 16000;
constexpr int RECORD_CAPACITY = 32000;
constexpr int QUEUE_PRIORITY = 10;

// Tests the id range alone, so a true answer does not mean that the queue exists; callers still
// look the slot up.
bool IsQueueId(int32_t id)
{
    return id >= AUDIO_QUEUE_BASE && id < AUDIO_VOICE_ID_BASE;
}

// Pulls a rate into 1000 to 48000 instead of refusing it: 500 becomes 1000 and 96000 becomes
// 48000.
int ClampRate(int rate)
{
    return rate < 1000 ? 1000 : (rate > 48000 ? 48000 : rate);
}

// One running capture. It owns the open device handle, which must be stopped and closed before the
// record is deleted. Its slot in Recorders is the channel number handed to callers, which is
// unrelated to the device index.
struct AudioRecorder
{
    int rate = RECORD_RATE;
    std::string deviceName;
    bool recording = false;
    void* device = nullptr;
};
std::vector<AudioRecorder*> Recorders;
// A snapshot taken by Audio_RecorderCount and not refreshed elsewhere. Before the first count it
// is empty, so no device index is accepted.
std::vector<std::string> DeviceNames;

const AudioCaptureBackend OpenALCapture = {
    OpenAL_CaptureDeviceNames, OpenAL_CaptureOpen,      OpenAL_CaptureStart,  OpenAL_CaptureStop,
    OpenAL_CaptureClose,       OpenAL_CaptureAvailable, OpenAL_CaptureSamples};
// A device handle belongs to the back end that opened it, yet stop and close go through whichever
// one is installed at that moment. Swap back ends while no recorder is running.
const AudioCaptureBackend* Capture = &OpenALCapture;
} // namespace

// Loads a byte range of the buffer into a new OpenAL buffer and gives back the sound's id, or -1
// when an argument is refused. The rate is clamped rather than refused, and nothing is allocated
// until the arguments have passed.
int32_t Audio_CreateBufferSound(int bufferId, int dataType, int rate, int offset, int length, int channels)
{
    if (dataType != 1 && dataType != 4)
    {
        ShowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr)
    {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (buffer->m_Size == 0)
    {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    rate = ClampRate(rate);
    if (channels < 0 || channels > 2)
    {
        ShowError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3D",
                  false);
        return -1;
    }
    if (offset < 0) offset = 0;
    // A negative length would pass the size test and give a negative byte count.
    if (length < 0 || static_cast<int64_t>(offset) + length > buffer->m_Size)
    {
        DebugConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
            offset, length);
        return -1;
    }
    // A length of 0 means the rest of the buffer: size 1000 with offset 200 gives 800 bytes.
    int bytes = length == 0 ? buffer->m_Size - offset : length;
    // Takes the lowest free slot. A full table is extended first, and the slot just past the old
    // end is used.
    size_t slot = 0;
    while (slot < AudioBufferSounds.size() && AudioBufferSounds[slot] != nullptr)
        ++slot;
    if (slot == AudioBufferSounds.size()) AudioBufferSounds.resize(slot + BUFFER_SOUND_GROWTH, nullptr);
    auto* sound = new AudioSound();
    sound->alBuffer = AUDIO_NO_BUFFER;
    uint32_t name = 0;
    OpenAL_GenBuffer(&name);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    // Only value 1 gives two channels. Values 0 and 2 both load as mono, and OpenAL positions mono
    // buffers in space but not stereo ones.
    int outChannels = channels == 1 ? 2 : 1;
    int sampleBytes = dataType == 1 ? 1 : 2;
    OpenAL_BufferData(name, sampleBytes * 8, outChannels, buffer->m_pData + offset, bytes, rate);
    Audio_CheckALError("Audio_CreateBufferSound(2)");
    sound->alBuffer = name;
    sound->channels = outChannels;
    sound->rate = rate;
    sound->bufferIndex = bufferId;
    // Bytes become frames and then seconds: 88200 bytes of 16-bit stereo are 22050 frames, which
    // last 1 second at a rate of 22050.
    sound->length = static_cast<float>(static_cast<double>(bytes) / (outChannels * sampleBytes) / rate);
    // Counts this sound as a user of the buffer. Audio_FreeBufferSound takes the count back
    // through bufferIndex, so each sound made must be freed through it.
    buffer->m_InUseCount++;
    AudioBufferSounds[slot] = sound;
    return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

// Answers 1 when a sound was freed and 0 for an id outside the table or an empty slot, so freeing
// an id twice in a row does no harm.
int Audio_FreeBufferSound(int32_t id)
{
    // Subtracting in 64 bits keeps a very negative id from overflowing before the range test.
    int64_t slot = static_cast<int64_t>(id) - AUDIO_BUFFER_SOUND_BASE;
    if (slot < 0 || slot >= static_cast<int64_t>(AudioBufferSounds.size()) ||
        AudioBufferSounds[slot] == nullptr)
        return 0;
    // Voices are stopped while the sound is still in the table, so none goes on playing a deleted
    // sound. A queue's voice carries the queue id and is not matched here.
    for (AudioVoice* voice : AudioVoices)
        if (voice->soundId == id) Audio_StopVoice(voice, true);
    AudioSound* sound = AudioBufferSounds[slot];
    // The buffer is looked up again by id because it may be gone by now, and the count is kept
    // from dropping below zero.
    if (IBuffer* buffer = Buffer_Get(sound->bufferIndex))
        if (buffer->m_InUseCount > 0) buffer->m_InUseCount--;
    delete sound;
    AudioBufferSounds[slot] = nullptr;
    return 1;
}

// Makes just the record that fixes the format of later pieces. The queue has no OpenAL buffer and
// no voice until the first Audio_QueueSound.
int32_t Audio_CreatePlayQueue(int dataType, int rate, int channels)
{
    if (channels < 0 || channels > 2)
    {
        ShowError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3D", false);
        return -1;
    }
    rate = ClampRate(rate);
    if (dataType != 1 && dataType != 4)
    {
        ShowError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    size_t slot = 0;
    while (slot < AudioQueues.size() && AudioQueues[slot] != nullptr)
        ++slot;
    // Queue ids must stay below the voice ids, or a queue would be taken for a voice wherever ids
    // are told apart by range.
    if (slot + AUDIO_QUEUE_BASE >= AUDIO_VOICE_ID_BASE) return -1;
    if (slot == AudioQueues.size()) AudioQueues.push_back(nullptr);
    auto* queue = new AudioSound();
    queue->isQueue = true;
    queue->rate = rate;
    queue->queueDataType = dataType;
    queue->queueChannels = channels;
    queue->length = 0;
    AudioQueues[slot] = queue;
    return AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
}

int Audio_FreePlayQueue(int32_t id)
{
    int64_t slot = static_cast<int64_t>(id) - AUDIO_QUEUE_BASE;
    if (slot < 0 || slot >= static_cast<int64_t>(AudioQueues.size()) || AudioQueues[slot] == nullptr)
        return 0;
    // The queue's voice is found through the queue id and stopped before the record it refers to
    // is deleted.
    Audio_StopVoice(Audio_FindVoiceBySound(id), true);
    delete AudioQueues[slot];
    AudioQueues[slot] = nullptr;
    return 1;
}

// Adds one piece of a buffer to a queue and answers the id of the voice that plays the queue, not
// that of the new sound. The piece stays in AudioBufferSounds until Audio_ReleaseQueueBuffers
// finds it played.
int32_t Audio_QueueSound(int32_t queueId, int bufferId, int offset, int length)
{
    if (AudioNoAudio || !AudioNewAudio) return -1;
    AudioSound* queue = IsQueueId(queueId) ? Audio_GetSound(queueId) : nullptr;
    if (queue == nullptr)
    {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Format, rate and channels come from the queue, so its pieces all match, as OpenAL requires
    // of buffers queued on one source.
    int32_t soundId = Audio_CreateBufferSound(bufferId, queue->queueDataType, queue->rate, offset, length,
                                              queue->queueChannels);
    if (soundId < 0)
    {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    AudioSound* sound = Audio_GetSound(soundId);
    AudioVoice* voice = Audio_FindVoiceBySound(queueId);
    // The first piece claims a voice and sets up its source; later pieces find that voice by the
    // queue id and skip the setup.
    if (voice == nullptr)
    {
        voice = Audio_AllocVoice(queueId, QUEUE_PRIORITY);
        if (voice == nullptr)
        {
            // A piece that was not queued would never be reported as processed, so it has to be
            // freed here.
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        voice->voiceId = AudioNextVoiceId++;
        voice->soundId = queueId;
        voice->gain = 1;
        voice->fadeSteps = 0;
        voice->listenerMask = AudioDefaultListenerMask;
        voice->loop = false;
        voice->priority = QUEUE_PRIORITY;
        uint32_t source = Audio_VoiceSource(voice);
        OpenAL_SourceFloat(source, ALFloatParam::MaxDistance, 100000.0f);
        OpenAL_SourceFloat(source, ALFloatParam::Gain, queue->gain);
        OpenAL_SourceFloat(source, ALFloatParam::Pitch, queue->pitch);
        // A position of zero relative to the listener keeps the queue at the listener's own place,
        // wherever the listener moves.
        OpenAL_SourceRelative(source, true);
        OpenAL_SourceVector(source, ALVectorParam::Position, 0, 0, 0);
        OpenAL_SourceVector(source, ALVectorParam::Velocity, 0, 0, 0);
    }
    uint32_t source = Audio_VoiceSource(voice);
    // Reads away an older error so that the next check reports on the queueing alone.
    OpenAL_GetError();
    OpenAL_Queue(source, sound->alBuffer);
    if (OpenAL_GetError() != 0)
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source repeats its whole queue and reports no buffer as processed, so its pieces
    // would never be released.
    OpenAL_SourceLooping(source, false);
    if (OpenAL_GetError() != 0)
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->voiceId;
}

// Takes the played buffers off the voice's source, frees the sounds that own them and posts one
// event for each. A null voice or one without a source is ignored.
void Audio_ReleaseQueueBuffers(AudioVoice* voice, int32_t queueId, bool shutdown)
{
    if (voice == nullptr || voice->sourceIndex < 0) return;
    uint32_t source = Audio_VoiceSource(voice);
    int processed = OpenAL_BuffersProcessed(source);
    for (int i = 0; i < processed; ++i)
    {
        // Unqueueing comes before freeing, because OpenAL does not delete a buffer that is still
        // attached to a source.
        uint32_t buffer = OpenAL_Unqueue(source);
        // Stays -1 in the event when no buffer sound owns the unqueued buffer.
        int bufferId = -1;
        for (size_t slot = 0; slot < AudioBufferSounds.size(); ++slot)
        {
            AudioSound* sound = AudioBufferSounds[slot];
            if (sound == nullptr || sound->alBuffer != buffer) continue;
            // Read before the free below, which deletes the sound holding it.
            bufferId = sound->bufferIndex;
            Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot));
            break;
        }
        if (IsQueueId(voice->soundId))
        {
            int map =
                CreateDsMap(3, "queue_id", static_cast<double>(queueId), static_cast<const char*>(nullptr),
                            "buffer_id", static_cast<double>(bufferId), static_cast<const char*>(nullptr),
                            "queue_shutdown", shutdown ? 1.0 : 0.0, static_cast<const char*>(nullptr));
            PostAsyncEvent(map, ASYNC_AUDIO_PLAYBACK);
        }
    }
}

// A queue without a voice costs only the lookup, since the release returns at once on null.
void Audio_QueueTick()
{
    for (size_t i = 0; i < AudioQueues.size(); ++i)
    {
        if (AudioQueues[i] == nullptr) continue;
        int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(i);
        Audio_ReleaseQueueBuffers(Audio_FindVoiceBySound(id), id, false);
    }
}

void Audio_FreeBufferSounds()
{
    // Going through Audio_FreeBufferSound stops the voices and gives back the buffers' use counts,
    // which a plain delete would not do.
    for (size_t i = 0; i < AudioBufferSounds.size(); ++i)
        if (AudioBufferSounds[i] != nullptr)
            Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(i));
    AudioBufferSounds.clear();
    for (AudioSound* queue : AudioQueues)
        delete queue;
    AudioQueues.clear();
}

const AudioCaptureBackend* Audio_SetCaptureBackend(const AudioCaptureBackend* backend)
{
    const AudioCaptureBackend* previous = Capture;
    Capture = backend != nullptr ? backend : &OpenALCapture;
    return previous;
}

// Asks the back end again on each call, so a device may have a different index afterwards.
int Audio_RecorderCount()
{
    DeviceNames = Capture->deviceNames();
    return static_cast<int>(DeviceNames.size());
}

int Audio_RecorderInfo(int index)
{
    // The map describes the fixed recording format: rate 16000 matches RECORD_RATE, and format 4
    // is the 16-bit type Audio_CreateBufferSound accepts.
    int count = static_cast<int>(DeviceNames.size());
    if (index >= 0 && index < count && !DeviceNames[static_cast<size_t>(index)].empty())
        return CreateDsMap(5, "name", 0.0, DeviceNames[static_cast<size_t>(index)].c_str(), "index",
                           static_cast<double>(index), static_cast<const char*>(nullptr), "data_format", 4.0,
                           static_cast<const char*>(nullptr), "sample_rate", 16000.0,
                           static_cast<const char*>(nullptr), "channels", 0.0,
                           static_cast<const char*>(nullptr));
    if (index >= 0 && index <= count)
        DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", index);
    else
        DebugConsole->Output("audio_get_recorder_info: device %d not available\n", index);
    return -1;
}

// Takes a device index and answers a channel number, which is what Audio_StopRecording expects and
// what the recording events carry.
int Audio_StartRecording(int index)
{
    int count = static_cast<int>(DeviceNames.size());
    if (index < 0 || index > count)
    {
        DebugConsole->Output("audio_start_recording: device %d out of range\n", index);
        return -1;
    }
    // The test against count must come first, as it keeps the subscript inside the list.
    if (index == count || DeviceNames[static_cast<size_t>(index)].empty())
    {
        DebugConsole->Output("audio_start_recording: device %d not available\n", index);
        return -1;
    }
    const std::string& name = DeviceNames[static_cast<size_t>(index)];
    // Compares names, not indexes, because the device list may have been refreshed since the other
    // recorder started.
    for (AudioRecorder* r : Recorders)
        if (r != nullptr && r->recording && r->deviceName == name)
        {
            DebugConsole->Output("audio_start_recording: device %d already recording\n", index);
            return -1;
        }
    size_t slot = 0;
    while (slot < Recorders.size() && Recorders[slot] != nullptr)
        ++slot;
    // If opening fails below, the new slot simply stays null and the next call reuses it.
    if (slot == Recorders.size()) Recorders.push_back(nullptr);
    void* device = Capture->open(name.c_str(), RECORD_RATE, RECORD_CAPACITY);
    Audio_CheckALError("alcCaptureOpenDevice");
    if (device == nullptr)
    {
        DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
        return -1;
    }
    auto* recorder = new AudioRecorder();
    recorder->deviceName = name;
    recorder->device = device;
    Capture->start(device);
    Audio_CheckALError("alcCaptureStart");
    recorder->recording = true;
    Recorders[slot] = recorder;
    return static_cast<int>(slot);
}

// Takes the channel number from Audio_StartRecording. Samples captured since the last tick are not
// delivered.
int Audio_StopRecording(int index)
{
    AudioRecorder* recorder = index >= 0 && index < static_cast<int>(Recorders.size())
                                  ? Recorders[static_cast<size_t>(index)]
                                  : nullptr;
    if (recorder == nullptr || !recorder->recording)
    {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
        return -1;
    }
    Capture->stop(recorder->device);
    Capture->close(recorder->device);
    delete recorder;
    Recorders[static_cast<size_t>(index)] = nullptr;
    return 0;
}

// Empties each running device into a new buffer once enough has gathered, and posts the buffer
// with its channel number and byte count.
void Audio_RecordingTick()
{
    for (size_t i = 0; i < Recorders.size(); ++i)
    {
        AudioRecorder* r = Recorders[i];
        if (r == nullptr || !r->recording) continue;
        int samples = Capture->available(r->device);
        // Waits for more than a tenth of a second so that events do not carry tiny pieces: at
        // 16000, 1600 samples are still held back and 1601 are taken.
        if (samples <= 0 || static_cast<double>(samples) / r->rate <= 0.1) continue;
        int id = Buffer_Create(samples * 2, 3, 1);
        IBuffer* buffer = Buffer_Get(id);
        // Nothing has been read from the device yet, so a failed buffer leaves the samples there
        // for a later tick.
        if (buffer == nullptr) continue;
        Capture->capture(r->device, buffer->m_pData, samples);
        // The capture writes straight into the buffer's memory, so the used size has to be set by
        // hand: two bytes for each sample, capped at the buffer's size.
        buffer->m_UsedSize = samples * 2 < buffer->m_Size ? samples * 2 : buffer->m_Size;
        int map =
            CreateDsMap(3, "buffer_id", static_cast<double>(id), static_cast<const char*>(nullptr),
                        "channel_index", static_cast<double>(i), static_cast<const char*>(nullptr),
                        "data_len", static_cast<double>(samples * 2), static_cast<const char*>(nullptr));
        PostAsyncEventWithBuffer(map, id, ASYNC_AUDIO_RECORDING);
    }
}

// Recorders in the table hold open devices, so each is stopped and closed before its record goes.
void Audio_FreeRecorders()
{
    for (AudioRecorder* r : Recorders)
    {
        if (r == nullptr) continue;
        Capture->stop(r->device);
        Capture->close(r->device);
        delete r;
    }
    Recorders.clear();
}
