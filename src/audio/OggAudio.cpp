/*
 * Streams Ogg sounds through OpenAL sources, with worker threads decoding into two buffers per
 * channel that take turns in the source's queue. The calls from the game leave a command and its
 * parameters in the channel under the thread's lock; the worker copies them at the start of its
 * next pass and acts on them outside the lock. Word comes back through inUse: the worker clears it
 * when a stream ends, fails or is stopped, and OggAudio_Tick then frees the voice. OggAudio_Init
 * has to come first, threads start on first use, and OggAudio_Shutdown waits for them before
 * freeing their memory.
 */
#include "audio/OggAudio.h"

#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/OggDecoder.h"
#include "audio/al/OpenAL.h"
#include "base/Console.h"
#include "base/Thread.h"
#include "host/Clock.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// One buffer's worth of 16-bit samples. Stereo at 44100 Hz takes 4 bytes a frame, so 32768 bytes
// last about 186 ms, well over the 16 ms between worker passes.
constexpr int HALF_BYTES = 32768;
constexpr int LOG_BYTES = 2048;
constexpr int PERIOD_MS = 16;

// Bits of one command byte, where 0 means nothing is waiting. A looping play from an offset is
// 0x01 + 0x02 + 0x10 = 0x13.
enum : uint8_t
{
    CMD_PLAY = 0x01,
    CMD_LOOP = 0x02,
    CMD_START_PAUSED = 0x04,
    CMD_STOP = 0x08,
    CMD_SEEK = 0x10,
};

enum ChannelState
{
    CHANNEL_IDLE = 0,
    CHANNEL_PLAYING = 1,
    CHANNEL_LOOPING = 2,
    // The decoder has nothing more to give, but buffers already queued may still be sounding.
    CHANNEL_DRAINING = 3,
};

struct OggChannel
{
    COggDecoder decoder;
    int channels = 1;
    int rate = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    // Stays -1 for a record that got no source; the worker, the tick and Channel() all pass over
    // such records.
    int32_t index = -1;
    AudioSound* sound = nullptr;
    int32_t state = CHANNEL_IDLE; // worker only
    bool buffersMade = false;
    // Under the thread's lock:
    bool inUse = false;
    uint8_t command = 0;
    // Kept apart from sound so that a new play can be posted while the worker is still using the
    // old one; the worker copies it over under the lock.
    AudioSound* pendingSound = nullptr;
    bool wantPaused = false; // the game paused the voice; a start or restart keeps it paused
    bool starting = false;   // a play command is on its way: the source still shows the old stream
    float seekSecondsRequest = 0;
    // Read by the main thread for the play position while the worker writes them.
    std::atomic<int32_t> buffersPlayed{0};
    // Where the stream was last started or sought to; buffersPlayed counts from this point, so the
    // two are reset together.
    std::atomic<float> seekSeconds{0};
    int32_t seekPositionMs = 0; // worker only
};

struct OggThread
{
    // Worker messages collect here until OggAudio_Tick prints them on the caller's thread.
    char log[LOG_BYTES] = {};
    bool logPending = false;
    bool quitRequested = false;
    bool running = false;
    OggChannel* channels = nullptr;
    int channelCount = 0;
    int index = -1;
    char* block = nullptr; // two halves of HALF_BYTES
    int half = 0;
    // One command byte per channel, copied under the lock so the pass can run without holding it.
    uint8_t* snapshot = nullptr;
    Mutex* lock = nullptr;
    Thread thread;
};

OggThread* Threads = nullptr;
int ThreadCount = 0;
int ChannelTotal = 0;

void Log(OggThread* t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Log(OggThread* t, const char* fmt, ...)
{
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    t->lock->Lock();
    size_t used = std::strlen(t->log);
    // Leaves space for the terminator: with 2000 characters used, 47 more fit and the rest of the
    // line is dropped.
    size_t room = LOG_BYTES - 1 - used;
    std::strncat(t->log, line, room);
    t->logPending = true;
    t->lock->Unlock();
}

// Clears in-use unless a new play command is already waiting: the voice that sent it must
// not be freed for the end of the stream before it.
void Release(OggThread* t, OggChannel* c)
{
    t->lock->Lock();
    if ((c->command & CMD_PLAY) == 0) c->inUse = false;
    t->lock->Unlock();
}

// Decodes up to one half into a buffer; the bytes given to it, 0 when nothing came.
int Decode(OggThread* t, OggChannel* c, uint32_t buffer, bool loop)
{
    char* out = t->block + t->half * HALF_BYTES;
    int got = 0;
    bool rewound = false; // a stream that gives nothing even from its start would loop forever
    // A read may return less than was asked for, so reading goes on until the half is full. A
    // looping sound rewinds inside this loop, which puts its end and its start in the same buffer
    // with no gap.
    while (got < HALF_BYTES)
    {
        long n = c->decoder.Read(out + got, HALF_BYTES - got);
        if (n == 0)
        {
            if (!loop || rewound) break;
            int code = c->decoder.RawSeek(0);
            if (code != 0)
            {
                Log(t, "ov_raw_seek error %d\n", code);
                break;
            }
            rewound = true;
            continue;
        }
        // Data arrived, so the next end of stream may rewind again; a very short loop can wrap
        // many times within one half.
        rewound = false;
        if (n < 0)
        {
            Log(t, "ov_read error: %d\n", static_cast<int>(n));
            // Whatever was decoded before the error is dropped, and the 0 makes the caller treat
            // it as the end of the stream.
            t->half ^= 1;
            return 0;
        }
        got += static_cast<int>(n);
    }
    // The last piece of a stream is uploaded at its real length, not padded to a full half.
    if (got > 0) OpenAL_BufferData(buffer, 16, c->channels == 1 ? 1 : 2, out, got, c->rate);
    t->half ^= 1;
    return got;
}

void UnqueueAll(OggChannel* c)
{
    int queued = OpenAL_BuffersQueued(c->source);
    for (int i = 0; i < queued; ++i)
        OpenAL_Unqueue(c->source);
}

void Reset(OggChannel* c)
{
    if (c->state == CHANNEL_IDLE) return;
    // The stop has to come before the unqueueing, because OpenAL only gives back processed buffers
    // and stopping marks them all processed. inUse is left alone: a restart still needs it, and
    // the other callers clear it through Release.
    OpenAL_Stop(c->source);
    UnqueueAll(c);
    c->decoder.Close();
    c->state = CHANNEL_IDLE;
    c->buffersPlayed = 0;
}

// Catches a pause requested while the source was stopped or being filled. OggAudio_Pause then
// finds nothing playing and only sets the flag, so it is applied here once playback has begun.
void ApplyWantedPause(OggThread* t, OggChannel* c)
{
    t->lock->Lock();
    if (c->wantPaused) OpenAL_Pause(c->source);
    t->lock->Unlock();
}

// Fills both buffers from the current stream position and plays; false when nothing came.
bool FillAndPlay(OggThread* t, OggChannel* c)
{
    bool loop = c->state == CHANNEL_LOOPING;
    t->half = 0;
    if (Decode(t, c, c->buffers[0], loop) == 0) return false;
    int second = Decode(t, c, c->buffers[1], loop);
    OpenAL_Queue(c->source, c->buffers[0]);
    // A sound that fits in one half leaves the second buffer empty and unqueued; Refill then finds
    // the end when the first has played.
    if (second > 0) OpenAL_Queue(c->source, c->buffers[1]);
    OpenAL_Play(c->source);
    return true;
}

void Start(OggThread* t, OggChannel* c, bool loop, int offsetMs)
{
    AudioSound* sound = c->sound;
    int code;
    if (sound == nullptr)
        code = -1;
    else if (sound->streamed)
    {
        code = c->decoder.OpenFile(sound->filePath.c_str());
        if (code == -1)
            Log(t, "Could not open Ogg file %s\n", sound->filePath.c_str());
        else if (code != 0)
            Log(t, "ov_open error %d\n", code);
    }
    else
    {
        code = c->decoder.OpenMemory(sound->oggData, sound->oggDataSize);
        if (code != 0) Log(t, "ov_open_callbacks error %d\n", code);
    }
    // The state is still idle here, so there is nothing to reset; releasing lets the tick free the
    // voice.
    if (code != 0)
    {
        Release(t, c);
        return;
    }
    c->state = loop ? CHANNEL_LOOPING : CHANNEL_PLAYING;
    c->channels = c->decoder.Channels();
    c->rate = c->decoder.Rate();
    c->buffersPlayed = 0;
    // Clears any older error so the checks below report only their own calls.
    OpenAL_GetError();
    // OpenAL refuses to queue onto a source that has a static buffer attached.
    OpenAL_SourceBuffer(c->source, 0);
    if (int e = OpenAL_GetError()) Log(t, "AL Error %x detaching buffer", e);
    // Looping is done by rewinding in Decode. A looping source would repeat its queue and never
    // report buffers as processed, so Refill would get none back.
    OpenAL_SourceLooping(c->source, false);
    if (int e = OpenAL_GetError()) Log(t, "AL Error %x set looping to false", e);
    if (offsetMs > 0) c->decoder.TimeSeekMs(offsetMs);
    if (!FillAndPlay(t, c))
    {
        Reset(c);
        Release(t, c);
        return;
    }
    ApplyWantedPause(t, c);
}

void Seek(OggThread* t, OggChannel* c, int ms)
{
    if (c->state == CHANNEL_IDLE) return;
    // Read before the stop, which would wipe out the paused state.
    bool paused = OpenAL_GetSourceState(c->source) == ALSourceState::Paused;
    OpenAL_Stop(c->source);
    UnqueueAll(c);
    c->buffersPlayed = 0;
    c->decoder.TimeSeekMs(ms);
    if (!FillAndPlay(t, c))
    {
        Reset(c);
        Release(t, c);
        return;
    }
    OpenAL_SourceSampleOffset(c->source, 0);
    if (paused) OpenAL_Pause(c->source);
    ApplyWantedPause(t, c);
}

void Refill(OggThread* t, OggChannel* c)
{
    bool loop = c->state == CHANNEL_LOOPING;
    int processed = OpenAL_BuffersProcessed(c->source);
    for (int i = 0; i < processed; ++i)
    {
        uint32_t buffer = OpenAL_Unqueue(c->source);
        if (buffer == 0) break;
        // Counted before the refill, so the position moves on even when the stream has no more
        // data.
        ++c->buffersPlayed;
        // Once draining, finished buffers are taken off and not queued again, so the queue empties
        // and the source stops by itself.
        if (c->state == CHANNEL_DRAINING || Decode(t, c, buffer, loop) == 0)
            c->state = CHANNEL_DRAINING;
        else
            OpenAL_Queue(c->source, buffer);
    }
    // A playing or paused source needs nothing more; a paused one in particular must not be
    // restarted below.
    if (OpenAL_GetSourceState(c->source) != ALSourceState::Stopped) return;
    if (c->state == CHANNEL_DRAINING)
    {
        Reset(c);
        Release(t, c);
    }
    else
        OpenAL_Play(c->source); // it ran dry before the worker came round
}

// Each pass takes all commands in one short locked step, then carries them out and tops up the
// buffers channel by channel.
int ThreadLoop(Thread* thread)
{
    auto* t = static_cast<OggThread*>(thread->GetUserData());
    for (;;)
    {
        int64_t t0 = GetTimeMicros();
        t->lock->Lock();
        bool quit = t->quitRequested;
        for (int i = 0; i < t->channelCount; ++i)
        {
            OggChannel* c = &t->channels[i];
            t->snapshot[i] = c->command;
            if (c->command & CMD_PLAY) c->sound = c->pendingSound;
            c->seekPositionMs = static_cast<int32_t>(c->seekSecondsRequest * 1000.0f);
            if (c->command & (CMD_PLAY | CMD_SEEK)) c->seekSeconds = c->seekSecondsRequest;
            // A play takes its pause state from its own command bit, so a pause left from the
            // previous sound does not carry over.
            if (c->command & CMD_PLAY) c->wantPaused = (c->command & CMD_START_PAUSED) != 0;
            // Commands posted from here on wait for the next pass.
            c->command = 0;
        }
        t->lock->Unlock();
        if (quit) break;
        for (int i = 0; i < t->channelCount; ++i)
        {
            OggChannel* c = &t->channels[i];
            uint8_t cmd = t->snapshot[i];
            if (c->index < 0 || (cmd == 0 && c->state == CHANNEL_IDLE)) continue;
            // A play over a running stream resets it without releasing, since inUse now belongs to
            // the new sound. Only a plain stop releases.
            if (((cmd & CMD_PLAY) || cmd == CMD_STOP) && c->state != CHANNEL_IDLE)
            {
                Reset(c);
                if (cmd == CMD_STOP) Release(t, c);
            }
            else if (cmd == CMD_STOP)
                Release(t, c);
            if (cmd & CMD_PLAY)
            {
                Start(t, c, (cmd & CMD_LOOP) != 0, (cmd & CMD_SEEK) ? c->seekPositionMs : 0);
                t->lock->Lock();
                // If another play arrived during Start, the flag stays set on its behalf.
                if ((c->command & CMD_PLAY) == 0) c->starting = false;
                t->lock->Unlock();
            }
            else if (cmd & CMD_SEEK)
                Seek(t, c, c->seekPositionMs);
            if (c->state != CHANNEL_IDLE) Refill(t, c);
        }
        int elapsed = static_cast<int>((GetTimeMicros() - t0) / 1000);
        // Work counts towards the period: 5 ms of it leaves 11 ms of sleep, and 16 ms or more
        // leaves none.
        if (PERIOD_MS - elapsed > 0) Thread_Sleep(PERIOD_MS - elapsed);
    }
    for (int i = 0; i < t->channelCount; ++i)
    {
        OggChannel* c = &t->channels[i];
        if (c->state == CHANNEL_IDLE) continue;
        Reset(c);
        t->lock->Lock();
        c->inUse = false;
        t->lock->Unlock();
    }
    return 0;
}

// Only for a thread that has ended or never started, as it frees the lock and the memory the
// worker uses. The sources belong to AudioSources and are not deleted.
void TearDown(OggThread* t)
{
    for (int i = 0; i < t->channelCount; ++i)
        if (t->channels[i].buffersMade)
        {
            OpenAL_DeleteBuffer(t->channels[i].buffers[0]);
            OpenAL_DeleteBuffer(t->channels[i].buffers[1]);
        }
    delete[] t->channels;
    std::free(t->block);
    delete[] t->snapshot;
    delete t->lock;
    t->channels = nullptr;
    t->block = nullptr;
    t->snapshot = nullptr;
    t->lock = nullptr;
    t->channelCount = 0;
    t->running = false;
    t->index = -1;
}

bool CreateThread(int index)
{
    OggThread* t = &Threads[index];
    t->index = index;
    t->channelCount = std::max(ChannelTotal / ThreadCount, 0);
    const size_t channels = static_cast<size_t>(t->channelCount);
    t->channels = new OggChannel[channels];
    t->block = static_cast<char*>(std::malloc(2 * HALF_BYTES));
    t->half = 0;
    for (int i = 0; i < t->channelCount; ++i)
    {
        OggChannel* c = &t->channels[i];
        // Channels are dealt out in turn: with 4 threads, thread 1 has channels 1, 5, 9 and so on.
        int channel = index + ThreadCount * i;
        if (channel >= static_cast<int>(AudioSources.size())) continue; // no source for it
        c->source = AudioSources[static_cast<size_t>(channel)];
        Audio_CheckALError("SOggChannel before alGenBuffers");
        OpenAL_GenBuffer(&c->buffers[0]);
        OpenAL_GenBuffer(&c->buffers[1]);
        Audio_CheckALError("SOggChannel alGenBuffers");
        c->buffersMade = true;
        c->index = channel;
    }
    t->snapshot = new uint8_t[channels]();
    t->lock = new Mutex("OggMutex");
    t->quitRequested = false;
    t->log[0] = '\0';
    t->logPending = false;
    // Everything the worker reads has to be in place before Start, since it may run at once.
    if (t->block == nullptr || !t->thread.Start(ThreadLoop, t))
    {
        DebugConsole->Output("Error %d creating ogg thread\n", static_cast<int>(t->thread.GetLastError()));
        TearDown(t);
        return false;
    }
    t->running = true;
    return true;
}

// The channel record of a channel, starting its thread first; null when it cannot run.
OggChannel* Channel(int channel, OggThread** thread, bool create)
{
    if (Threads == nullptr || channel < 0 || channel >= ChannelTotal) return nullptr;
    OggThread* t = &Threads[channel % ThreadCount];
    if (!t->running && (!create || !CreateThread(channel % ThreadCount))) return nullptr;
    *thread = t;
    // The reverse of the numbering in CreateThread: with 4 threads, channel 9 is thread 9 % 4 = 1,
    // record 9 / 4 = 2.
    OggChannel* c = &t->channels[channel / ThreadCount];
    return c->index == channel ? c : nullptr;
}
} // namespace

void OggAudio_Init(int threadCount, int channelCount)
{
    ThreadCount = threadCount;
    // Rounded up so each thread gets the same number: 30 channels on 4 threads become 32. The
    // thread count must be at least 1, as it is the divisor.
    ChannelTotal = threadCount * ((channelCount + threadCount - 1) / threadCount);
    Threads = new OggThread[static_cast<size_t>(threadCount)];
}

// True means the play was handed over, not that it sounds; a file that fails to open later shows
// up in the log and as a released voice.
bool OggAudio_PlaySound(int channel, AudioSound* sound, bool loop, float offsetSeconds)
{
    if (sound->streamed && sound->filePath.empty())
    {
        DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                             sound->fileName.c_str());
        return false;
    }
    OggThread* t = nullptr;
    OggChannel* c = Channel(channel, &t, true);
    if (c == nullptr) return false;
    t->lock->Lock();
    // Overwrites any command still waiting, so the latest play wins.
    c->command = CMD_PLAY | (loop ? CMD_LOOP : 0);
    if (offsetSeconds > 0)
        c->command |= CMD_SEEK;
    else
        offsetSeconds = 0;
    c->seekSecondsRequest = offsetSeconds;
    c->seekSeconds = offsetSeconds; // the position reads from here before the worker starts
    c->pendingSound = sound;
    c->wantPaused = false;
    c->starting = true;
    c->inUse = true;
    c->buffersPlayed = 0;
    t->lock->Unlock();
    return true;
}

void OggAudio_Stop(int channel)
{
    OggThread* t = nullptr;
    OggChannel* c = Channel(channel, &t, true);
    if (c == nullptr) return;
    t->lock->Lock();
    // Replaces a waiting play as well; the sound goes quiet on the worker's next pass, not here.
    c->command = CMD_STOP;
    t->lock->Unlock();
}

void OggAudio_Seek(int channel, float seconds)
{
    OggThread* t = nullptr;
    OggChannel* c = Channel(channel, &t, true);
    if (c == nullptr) return;
    t->lock->Lock();
    // Added to what is waiting, so a play not yet picked up simply starts from the new position.
    c->command |= CMD_SEEK;
    c->seekSecondsRequest = seconds;
    t->lock->Unlock();
}

void OggAudio_Pause(int channel)
{
    OggThread* t = nullptr;
    OggChannel* c = Channel(channel, &t, true);
    if (c == nullptr) return;
    // Under the lock, so a start the worker is making meanwhile sees the request.
    t->lock->Lock();
    c->wantPaused = true;
    // The worker sets wantPaused again from this bit when it takes the play, so the flag alone
    // would be lost.
    if (c->command & CMD_PLAY) c->command |= CMD_START_PAUSED;
    if (OpenAL_GetSourceState(c->source) == ALSourceState::Playing) OpenAL_Pause(c->source);
    t->lock->Unlock();
}

void OggAudio_Resume(int channel)
{
    OggThread* t = nullptr;
    OggChannel* c = Channel(channel, &t, true);
    if (c == nullptr) return;
    t->lock->Lock();
    c->wantPaused = false;
    if (c->command & CMD_PLAY) c->command &= static_cast<uint8_t>(~CMD_START_PAUSED);
    if (OpenAL_GetSourceState(c->source) == ALSourceState::Paused) OpenAL_Play(c->source);
    t->lock->Unlock();
}

bool OggAudio_ChannelPosition(int channel, OggChannelPosition* out)
{
    OggThread* t = nullptr;
    // Asking for a position does not start a thread; without one there is none to report.
    OggChannel* c = Channel(channel, &t, false);
    if (c == nullptr) return false;
    t->lock->Lock();
    out->starting = c->starting;
    t->lock->Unlock();
    out->buffersPlayed = c->buffersPlayed.load();
    out->seekSeconds = c->seekSeconds.load();
    return true;
}

void OggAudio_Tick(std::vector<AudioVoice*>& voices)
{
    for (int i = 0; i < ThreadCount && Threads != nullptr; ++i)
    {
        OggThread* t = &Threads[i];
        if (!t->running) continue;
        t->lock->Lock();
        if (t->logPending)
        {
            DebugConsole->Output("(%d): ", t->index);
            DebugConsole->Output("%s", t->log);
            t->log[0] = '\0';
            t->logPending = false;
        }
        t->lock->Unlock();
        for (int s = 0; s < t->channelCount; ++s)
        {
            OggChannel* c = &t->channels[s];
            if (c->index < 0) continue;
            // Indexes rise with s, so the later records would be out of range too.
            if (c->index >= static_cast<int>(voices.size())) break;
            AudioVoice* voice = voices[static_cast<size_t>(c->index)];
            if (!voice->active || !voice->streamed) continue;
            t->lock->Lock();
            bool inUse = c->inUse;
            t->lock->Unlock();
            // Called with the lock already given back.
            if (!inUse) Audio_FreeVoice(voice);
        }
    }
}

void OggAudio_Shutdown()
{
    if (Threads == nullptr) return;
    for (int i = 0; i < ThreadCount; ++i)
    {
        OggThread* t = &Threads[i];
        if (!t->running) continue;
        t->lock->Lock();
        t->quitRequested = true;
        t->lock->Unlock();
        // The worker must be gone before TearDown frees its channels and lock.
        t->thread.WaitForExit();
        TearDown(t);
    }
    delete[] Threads;
    // With this null, Channel() turns later calls away and a second shutdown returns at once.
    Threads = nullptr;
    ThreadCount = 0;
}
