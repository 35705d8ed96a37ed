// Play-queue and recording events, streaming pauses and positions, MP3 music through the
// media-command layer, and legacy WAVE sounds, on the loopback device.
#include "AudioLoopback.h"
#include "FixtureTools.h"

#include "audio/AudioBufferSound.h"
#include "audio/SoundLegacy.h"
#include "audio/mci/Mci.h"
#include "base/Console.h"
#include "base/Thread.h"
#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsMap.h"
#include "data/buffer/BufferBlock.h"
#include "data/file/LoadSave.h"
#include "support/AsyncPump.h"
#include "support/ScratchFolder.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

namespace
{
// An event copied out of the async map. A key the map lacks is left out of reals, so at() throws
// and fails the test instead of reading as 0.
struct Event
{
    int subtype;
    std::map<std::string, double> reals;
};

// Drains the waiting async events into plain values. The lookups run inside the callback because
// AsyncLoadMap is read there for the event in hand, and the copies let a test check it afterwards.
std::vector<Event> PumpEvents()
{
    std::vector<Event> events;
    AsyncPump_Run(
        [&](int subtype)
        {
            Event e{subtype, {}};
            for (const char* key : {"queue_id", "buffer_id", "queue_shutdown", "channel_index", "data_len"})
            {
                VMValue k{};
                VMValue_SetString(&k, key);
                if (const DsMapEntry* entry = DsMap_Get(AsyncLoadMap)->Find(&k))
                    e.reals[key] = entry->value.real;
                // The temporary key is released on each pass, whether or not the lookup found an
                // entry.
                VMValue_Free(&k);
            }
            events.push_back(e);
        });
    return events;
}

// A capture device that always has the samples a test gives it.
int FakeSamples = 0;
// The open entry returns the address of FakeSamples just to have a non-null handle; the other
// entries ignore it and work on the global. A test sets FakeSamples and then ticks to offer
// samples.
const AudioCaptureBackend FakeCapture = {
    [] { return std::vector<std::string>{"fake mic"}; },
    [](const char*, int, int) -> void* { return &FakeSamples; },
    [](void*) {},
    [](void*) {},
    [](void*) {},
    [](void*) { return FakeSamples; },
    [](void*, void* out, int samples)
    {
        std::memset(out, 0x11, size_t(samples) * 2);
        // One read empties the device, so the same samples are not offered again at the next tick.
        FakeSamples = 0;
    },
};

// True when the shell exits with 0. Commands joined by && stop at the first failure, so a tool
// that is not installed also gives false.
bool MakeFixture(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AudioEvents : public AudioLoopbackTest
{
  protected:
    void TearDown() override
    {
        // The sounds go while the device is still open, since the base TearDown closes OpenAL.
        // Events and buffers are freed last, after Audio_Quit has run.
        Sound_Quit(); // the legacy slots
        Sound_FreeAll();
        AudioLoopbackTest::TearDown();
        AsyncList_FreeAll();
        Buffer_FreeAll();
    }

    // A compressed sound from an Ogg file made by sox and oggenc.
    int AddOgg(const ScratchFolder& folder, const char* synth)
    {
        std::string wav = folder / "t.wav", ogg = folder / "t.ogg";
        if (!MakeFixture("sox -n -r 44100 -c 1 -b 16 " + wav + " synth " + synth + " && oggenc -Q -o " + ogg +
                         " " + wav))
            return -1;
        // The sound gets a raw pointer, so oggBytes has to keep the data until after TearDown.
        // When the outer vector grows it moves the inner ones, which keep their storage, so
        // pointers given to earlier sounds stay valid.
        oggBytes.push_back(ReadAll(ogg));
        auto* sound = new AudioSound();
        sound->compressed = true;
        sound->oggData = oggBytes.back().data();
        sound->oggDataSize = int32_t(oggBytes.back().size());
        return Audio_AddSound(sound, "ogg");
    }
    std::vector<std::vector<uint8_t>> oggBytes;
};
} // namespace

TEST_F(AudioEvents, QueueBuffersPlayBackToBackAndReportWhenDone)
{
    // 800 bytes hold 400 16-bit samples: 200 at 8192 / 32768 = 0.25, then 200 at -0.25.
    int buffer = Buffer_Create(800, 0, 1);
    IBuffer* b = Buffer_Get(buffer);
    for (int i = 0; i < 400; ++i)
        reinterpret_cast<int16_t*>(b->m_pData)[i] = int16_t(i < 200 ? 8192 : -8192);
    int queue = Audio_CreatePlayQueue(4, LOOPBACK_RATE, 0);
    // Offset and length count bytes, so each region is 200 samples and the second starts at output
    // frame 200.
    Audio_QueueSound(queue, buffer, 0, 400);
    Audio_QueueSound(queue, buffer, 400, 400);
    ASSERT_GE(Audio_PlaySound(queue, 1, 0), AUDIO_VOICE_ID_BASE);
    std::vector<float> out = Render(500);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[199], 0.25f);
    EXPECT_EQ(out[200], -0.25f); // the second region follows at once
    EXPECT_EQ(out[399], -0.25f);
    EXPECT_EQ(out[400], 0.0f);
    // The render has played both regions out; the tick then turns them into one event each for the
    // pump.
    Audio_Tick();
    std::vector<Event> events = PumpEvents();
    ASSERT_EQ(events.size(), 2u);
    for (const Event& e : events)
    {
        EXPECT_EQ(e.subtype, 74);
        EXPECT_EQ(e.reals.at("queue_id"), queue);
        EXPECT_EQ(e.reals.at("buffer_id"), buffer);
        EXPECT_EQ(e.reals.at("queue_shutdown"), 0);
    }
    // Freeing a queue with a region still waiting reports it with queue_shutdown 1.
    Audio_QueueSound(queue, buffer, 0, 400);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reals.at("queue_shutdown"), 1);
    // Played and discarded regions alike must give up their hold on the buffer, which brings the
    // count back to 0.
    EXPECT_EQ(b->m_InUseCount, 0);
}

TEST_F(AudioEvents, RecordingDeliversItsSamplesThroughTheSeam)
{
    // The backend outlives the fixture's own state, so the previous one is kept and put back at
    // the end.
    const AudioCaptureBackend* previous = Audio_SetCaptureBackend(&FakeCapture);
    EXPECT_EQ(Audio_RecorderCount(), 1);
    int recorder = Audio_StartRecording(0);
    EXPECT_EQ(recorder, 0);
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(log.Text(), "audio_start_recording: device 0 already recording\n");
    FakeSamples = 1600; // exactly 0.1 s: not yet
    Audio_Tick();
    EXPECT_TRUE(PumpEvents().empty());
    // One sample past the threshold: 1601 samples of two bytes give a data_len of 3202.
    FakeSamples = 1601;
    Audio_Tick();
    std::vector<Event> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 73);
    EXPECT_EQ(events[0].reals.at("data_len"), 3202);
    EXPECT_EQ(events[0].reals.at("channel_index"), 0);
    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(Audio_StopRecording(0), -1);
    Audio_SetCaptureBackend(previous);
}

TEST_F(AudioEvents, StreamedVoicePausedBeforeItStartsStaysPaused)
{
    ScratchFolder folder;
    int sound = AddOgg(folder, "3 sine 440 vol 0.5");
    if (sound < 0) FIXTURE_TOOLS_MISSING("sox and oggenc");
    int voice = Audio_PlaySound(sound, 1, 0);
    Audio_PauseSound(voice); // at once, before the worker has taken the play command
    // Twenty rounds of 5 ms give the worker about 100 ms to take the play command, so a start that
    // ignored the pause would show up in the render below.
    for (int i = 0; i < 20; ++i)
    {
        Thread_Sleep(5);
        Audio_Tick();
    }
    EXPECT_TRUE(Audio_IsPaused(voice));
    for (float s : Render(2000))
        ASSERT_EQ(s, 0.0f);
    Audio_ResumeSound(voice);
    // These frames are thrown away to let the stream get going before the peak is measured.
    Render(3000);
    double peak = 0;
    for (float s : Render(2000))
        peak = std::max(peak, double(std::fabs(s)));
    // A 440 Hz cycle is about 100 frames, so 2000 frames cover some 20 peaks near 0.5; the margin
    // allows for the lossy codec.
    EXPECT_GT(peak, 0.4);

    // A start at 2.5 s reports its position from there; a looping voice whose length reads 0
    // (unknown) gives a finite position.
    Audio_StopAll(true);
    // The position is set on the sound, and the voice played next starts from it.
    Audio_SetTrackPosition(sound, 2.5f);
    int late = Audio_PlaySound(sound, 1, 1);
    double at = Audio_GetTrackPos(late);
    EXPECT_GE(at, 2.5);
    // Nothing is rendered between the start and the query, so the position can have moved only
    // slightly.
    EXPECT_LT(at, 2.6);
    // Wrapping a looping position by a length of 0 would give NaN, which isfinite rejects.
    Audio_PackageSound(sound)->length = 0;
    EXPECT_TRUE(std::isfinite(Audio_GetTrackPos(late)));
}

TEST_F(AudioEvents, Mp3MusicPlaysThroughTheMediaCommands)
{
    ScratchFolder folder;
    std::string wav = folder / "m.wav", mp3 = folder / "music.mp3";
    if (!MakeFixture("sox -n -r 44100 -c 1 -b 16 " + wav + " synth 1 sine 440 vol 0.5 && lame --quiet " +
                     wav + " " + mp3))
        FIXTURE_TOOLS_MISSING("sox and lame");
    // The fixture's SetUp turns this on; the legacy path needs it off, and the last line restores
    // it.
    AudioNewAudio = false;
    Sound_Play(mp3.c_str(), -1, true);
    std::string mode;
    EXPECT_EQ(Mci_SendString("status MediaFile1 mode", &mode), 0);
    EXPECT_EQ(mode, "playing");
    Render(4000);
    double peak = 0;
    for (float s : Render(4000))
        peak = std::max(peak, double(std::fabs(s)));
    EXPECT_NEAR(peak, 0.5, 0.05);
    EXPECT_TRUE(Sound_IsPlaying(mp3.c_str(), -1));
    // A second file stops and closes the first, and opens under MediaFile1 again.
    Sound_Play(mp3.c_str(), -1, false);
    EXPECT_EQ(Mci_SendString("status MediaFile2 mode", &mode), 263);
    EXPECT_EQ(Mci_SendString("status MediaFile1 mode", &mode), 0);
    Sound_Stop(mp3.c_str(), -1);
    EXPECT_NE(Mci_SendString("status MediaFile1 mode", &mode), 0);
    // A name holding a quote could end the path and add words of its own: it is refused.
    EXPECT_EQ(Mci_QuotePath("a\" alias MediaFile9"), "");
    Sound_Play((folder.Path() + "/x\" type mpegvideo alias MediaFile9 x.mp3").c_str(), -1, false);
    // The quoted name above tries to open a second alias, and this status query shows that none
    // came into being.
    EXPECT_EQ(Mci_SendString("status MediaFile9 mode", &mode), 263);
    Sound_Stop("", -1);
    AudioNewAudio = true;
}

TEST_F(AudioEvents, LegacyWaveSoundsPlayAndFadeAtTheTick)
{
    ScratchFolder folder;
    std::vector<uint8_t> wave = WaveImage(Square(44100, 100, 8192));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Sound_Add loads it.
    std::ofstream(folder / "beep.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    LoadSave_SetWorkingDirectory(folder.Path().c_str());
    LoadSave_SetProgramDirectory(folder.Path().c_str());
    AudioNewAudio = false;
    int index = Sound_Add((folder / "beep.wav").c_str(), 0, true);
    ASSERT_EQ(index, 0);
    CSound* sound = Sound_Data(index);
    ASSERT_GE(sound->slot, 0);
    Sound_Play(sound->fileName.c_str(), sound->slot, true);
    // The sign depends on where in the square wave the frame falls, so just the magnitude is
    // compared.
    EXPECT_EQ(std::fabs(Render(100)[10]), 0.25f);
    // A volume change waits for the tick, then lands in one step.
    Sound_SetSlotVolume(sound->slot, 0.5, 0);
    EXPECT_EQ(std::fabs(Render(600)[500]), 0.25f);
    SoundHardware_Tick();
    // The frames after the tick are discarded so that a gain ramp is over before the level is
    // read: 0.25 x 0.5 = 0.125.
    Render(600);
    EXPECT_EQ(std::fabs(Render(100)[10]), 0.125f);
    EXPECT_TRUE(Sound_IsPlaying(sound->fileName.c_str(), sound->slot));
    Sound_StopAll();
    EXPECT_FALSE(Sound_IsPlaying(sound->fileName.c_str(), sound->slot));
    Sound_FreeAll();
    AudioNewAudio = true;
}
