#include "AudioLoopback.h"

#include "audio/AudioEmitter.h"
#include "audio/AudioBufferSound.h"
#include "audio/SoundLegacy.h"
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "support/BuiltinCall.h"

#include <cmath>

// A constant 16-bit level of 8192 renders as 0.25 through a centred mono source.
constexpr int16_t LEVEL = 8192;
constexpr float FULL = 0.25f;

TEST_F(AudioLoopbackTest, SoundStartsLoopsAndStops)
{
    int once = AddSound(Square(200, 100, LEVEL));
    int firstId = AudioNextVoiceId;
    int voice = Audio_PlaySound(once, 1, 0);
    EXPECT_EQ(voice, firstId);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    std::vector<float> out = Render(400);
    // Sample-exact: the square wave, then silence after its 200 samples.
    EXPECT_EQ(out[0], FULL);
    EXPECT_EQ(out[49], FULL);
    EXPECT_EQ(out[50], -FULL);
    EXPECT_EQ(out[199], -FULL);
    EXPECT_EQ(out[200], 0.0f);
    EXPECT_FALSE(Audio_IsPlaying(voice));

    int looped = Audio_PlaySound(once, 1, 1);
    out = Render(1000);
    for (int i = 0; i < 1000; i += 50)
        EXPECT_EQ(out[size_t(i)], (i / 50) % 2 == 0 ? FULL : -FULL) << i;
    EXPECT_TRUE(Audio_IsPlaying(looped));

    // A soft stop silences at once and is no longer playing; the voice is free two ticks on.
    AudioVoice* v = Audio_FindVoice(looped);
    ASSERT_NE(v, nullptr);
    Audio_StopSound(looped);
    EXPECT_FALSE(Audio_IsPlaying(looped));
    Render(256); // the library ramps the gain to 0 over its first samples
    for (float s : Render(200))
        EXPECT_EQ(s, 0.0f);
    Audio_Tick();
    EXPECT_TRUE(v->active);
    Audio_Tick();
    EXPECT_FALSE(v->active);
    EXPECT_GT(AudioNextVoiceId, looped);
}

TEST_F(AudioLoopbackTest, GainAndPitchChangeTheOutput)
{
    int sound = AddSound(Square(44100, 100, LEVEL), "snd", 0.5f);
    int voice = Audio_PlaySound(sound, 1, 1);
    EXPECT_EQ(Render(64)[10], FULL * 0.5f); // the sound's own gain
    Audio_SetGain(voice, 0.5f, 0);
    Render(512);
    EXPECT_EQ(std::fabs(Render(100)[0]), FULL * 0.25f);

    // A fade: one second at 30 frames per second (no room) is 30 ticks of the step.
    Audio_SetGain(voice, 1.0f, 1000);
    for (int i = 0; i < 15; ++i)
        Audio_Tick();
    EXPECT_NEAR(Audio_GetGain(voice), 0.75, 1e-6);
    for (int i = 0; i < 20; ++i)
        Audio_Tick();
    EXPECT_NEAR(Audio_GetGain(voice), 1.0, 1e-6);
    EXPECT_EQ(AudioVoices[0]->fadeSteps, 0);

    // Pitch 2 plays a 200-sample sound in 100 frames.
    Audio_StopAll(true);
    int shortSound = AddSound(Square(200, 100, LEVEL));
    Audio_SetPitch(shortSound, 2.0f);
    Audio_PlaySound(shortSound, 1, 0);
    std::vector<float> out = Render(200);
    EXPECT_NEAR(out[10], FULL, 1e-6);
    EXPECT_NEAR(out[30], -FULL, 1e-6);
    EXPECT_EQ(out[150], 0.0f);

    Audio_SetPitch(shortSound, 0);
    EXPECT_FLOAT_EQ(Audio_GetPitch(shortSound), 0.0039f);
    Audio_SetPitch(shortSound, 1000);
    EXPECT_EQ(Audio_GetPitch(shortSound), 256.0f);
}

TEST_F(AudioLoopbackTest, PrioritiesDecideWhichVoiceIsStolen)
{
    Audio_SetChannelCount(2);
    int sound = AddSound(Square(44100, 100, LEVEL));
    int a = Audio_PlaySound(sound, 5, 1);
    int b = Audio_PlaySound(sound, 5, 1);
    EXPECT_EQ(Audio_PlaySound(sound, 5, 1), -1);
    int c = Audio_PlaySound(sound, 6, 1);
    EXPECT_GT(c, b);
    EXPECT_FALSE(Audio_IsPlaying(a)); // the earliest of the equal lowest was taken
    EXPECT_TRUE(Audio_IsPlaying(b));
    // A soft-stopped voice goes first, whatever its priority was.
    Audio_StopSound(b);
    int d = Audio_PlaySound(sound, 1, 1);
    EXPECT_TRUE(Audio_IsPlaying(d));
    EXPECT_TRUE(Audio_IsPlaying(c));
    // Voice ids keep counting across channel changes.
    Audio_SetChannelCount(4);
    EXPECT_EQ(Audio_PlaySound(sound, 1, 0), d + 1);
}

TEST_F(AudioLoopbackTest, EmitterDistanceFallsOffAndReusedEmittersStartFresh)
{
    int sound = AddSound(Square(44100, 100, LEVEL));
    int e = Audio_CreateEmitter();
    AudioEmitter* emitter = Audio_GetEmitter(e);
    emitter->x = 200; // inverse distance: 100 / (100 + 1 x (200 - 100)) = 0.5
    Audio_PlaySoundOn(e, sound, 1, 1);
    std::vector<float> out = Render(2000);
    EXPECT_NEAR(std::fabs(out[1500]), FULL * 0.5f, 1e-4);
    emitter->x = 300; // moves at the next tick: 100 / 300
    Audio_Tick();
    Render(1000);
    EXPECT_NEAR(std::fabs(Render(10)[5]), FULL / 3, 1e-4);
    Audio_EmitterSetGain(e, -1);
    EXPECT_EQ(emitter->gain, 1.0f);

    Audio_EmitterSetPitch(e, 2);
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_EmitterExists(e));
    EXPECT_EQ(Audio_CreateEmitter(), e);
    EXPECT_EQ(emitter->x, 0.0f);
    EXPECT_EQ(emitter->pitch, 1.0f);
    EXPECT_TRUE(emitter->voices.empty());

    CConsoleCapture log(DebugConsole);
    Audio_SetFalloffModel(7);
    EXPECT_EQ(log.Text(), "Attempting to set audio falloff to unknown model\n");
}

TEST_F(AudioLoopbackTest, MissingSoundsAndNoAudio)
{
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(Audio_PlaySound(55, 1, 0), 0);
    EXPECT_EQ(log.Text(), "Error: no sound exists for soundid 55\n");
    AudioNoAudio = true;
    EXPECT_EQ(Audio_PlaySound(55, 1, 0), -1);
    EXPECT_FALSE(Audio_IsPlaying(AUDIO_VOICE_ID_BASE));
    EXPECT_EQ(Audio_GetPitch(0), 1.0f);
    AudioNoAudio = false;
}

TEST_F(AudioLoopbackTest, BufferSoundsAndQueues)
{
    // A negative length is refused instead of making a sound of a negative size.
    struct Case
    {
        int type, rate, offset, length, channels;
        int32_t expected;
        double seconds;
    } cases[] = {
        {4, 11025, 0, 0, 1, AUDIO_BUFFER_SOUND_BASE, 1.0},       // 44100 bytes s16 stereo
        {1, 8000, 0, 8000, 0, AUDIO_BUFFER_SOUND_BASE + 1, 1.0}, // u8 mono
        {1, 500, 0, 1000, 0, AUDIO_BUFFER_SOUND_BASE + 2, 1.0},  // rate 500 becomes 1000
        {1, 8000, 0, -10, 0, -1, 0},
        {1, 8000, 44000, 200, 0, -1, 0},
    };
    int buffer = Buffer_Create(44100, 0, 1);
    for (const Case& c : cases)
    {
        int32_t id = Audio_CreateBufferSound(buffer, c.type, c.rate, c.offset, c.length, c.channels);
        EXPECT_EQ(id, c.expected) << c.length;
        if (id > 0)
        {
            EXPECT_NEAR(Audio_GetSoundLength(id), c.seconds, 1e-6);
        }
    }
    EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE), 1);
    EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE), 0);

    int queue = Audio_CreatePlayQueue(4, 44100, 0);
    EXPECT_EQ(queue, AUDIO_QUEUE_BASE);
    int voice = Audio_QueueSound(queue, buffer, 0, 200);
    EXPECT_EQ(Audio_QueueSound(queue, buffer, 200, 200), voice);
    EXPECT_GE(Audio_PlaySound(queue, 1, 0), AUDIO_VOICE_ID_BASE);
    EXPECT_EQ(Audio_PlaySound(queue, 1, 0), -1); // already playing
    Render(1000);
    Audio_Tick();
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    AsyncList_FreeAll();
    Audio_FreeBufferSounds();
    Buffer_FreeAll();
}

// Both sound tables find names through the resource table: the audio system answers the last
// of equal names, the legacy path the first; a deleted legacy sound is neither found nor
// named, and replacing it brings a sound back without a name.
TEST_F(AudioLoopbackTest, SoundTablesFindAndNameTheirSounds)
{
    int first = AddSound(Square(10, 2, LEVEL), "twin");
    int second = AddSound(Square(10, 2, LEVEL), "twin");
    EXPECT_EQ(Audio_FindSoundByName("twin"), second);
    EXPECT_EQ(Audio_FindSoundByName("Twin"), -1);
    EXPECT_STREQ(Audio_GetName(first), "twin");
    EXPECT_STREQ(Audio_GetName(second + 1), "<undefined>");

    int a = Sound_Add("missing.wav", 0, false); // nothing to load: -1, the slot stays counted
    int b = Sound_Add("missing.wav", 0, false);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    ASSERT_EQ(Sound_Count(), 2);
    EXPECT_EQ(Sound_Find("missing.wav"), 0);
    EXPECT_TRUE(Sound_Delete(0));
    EXPECT_FALSE(Sound_Delete(0));
    EXPECT_EQ(Sound_Find("missing.wav"), 1);
    EXPECT_EQ(Sound_GetName(0), "<undefined>");
    EXPECT_FALSE(Sound_Replace(2, "missing.wav", 0, false));
    EXPECT_FALSE(Sound_Replace(0, "missing.wav", 0, false));
    EXPECT_TRUE(Sound_Exists(0));
    EXPECT_EQ(Sound_GetName(0), "");
    EXPECT_EQ(Sound_Find(nullptr), -1);
    Sound_FreeAll();
    EXPECT_EQ(Sound_Find("missing.wav"), -1);
}
