#include "AudioLoopback.h"
#include "FixtureTools.h"

#include "audio/AudioBufferSound.h"
#include "audio/AudioGroup.h"
#include "audio/SoundLegacy.h"
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsCommon.h"
#include "data/file/LoadSave.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

void InitSoundFunctions();

namespace
{
class SoundBuiltins : public AudioLoopbackTest
{
  protected:
    void SetUp() override
    {
        AudioLoopbackTest::SetUp();
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitSoundFunctions();
    }
    void TearDown() override
    {
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
        AudioLoopbackTest::TearDown();
    }
    std::string LastError() const { return ErrorLastText != nullptr ? ErrorLastText : ""; }
    BuiltinFunctionTable saved{};
};
} // namespace

TEST_F(SoundBuiltins, RegisterInOrderAndCheckTheirArguments)
{
    ASSERT_EQ(BuiltinTable.count, 122);
    EXPECT_STREQ(BuiltinTable.items[0].name, "sound_play");
    EXPECT_STREQ(BuiltinTable.items[22].name, "sound_3d_set_sound_cone");
    EXPECT_STREQ(BuiltinTable.items[41].name, "MCI_command");
    EXPECT_STREQ(BuiltinTable.items[42].name, "audio_listener_position");
    EXPECT_STREQ(BuiltinTable.items[121].name, "audio_get_listener_count");

    int sound = AddSound(Square(400, 100, 8192));
    // Count first: too few, or too many with wrong kinds, is only the count message.
    EXPECT_EQ(CallBuiltin("audio_play_sound", {sound, 1}).Real(), -1);
    EXPECT_EQ(LastError().find("Illegal argument count") != std::string::npos, true) << LastError();
    EXPECT_EQ(CallBuiltin("audio_play_sound", {sound, "x", 0}).Real(), -1);
    EXPECT_NE(LastError().find("Illegal argument type"), std::string::npos) << LastError();
    // A map id straight from an event carries the map mark and is not a plain real.
    CArg marked(0);
    marked.Value().kind |= 0x80000000u;
    EXPECT_EQ(CallBuiltin("audio_play_sound", {sound, marked, 0}).Real(), -1);
    EXPECT_FALSE(Audio_IsPlaying(sound));
    double voice = CallBuiltin("audio_play_sound", {sound, 1, 0}).Real();
    EXPECT_EQ(voice, AudioNextVoiceId - 1);
    EXPECT_EQ(CallBuiltin("audio_is_playing", {voice}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_get_name", {voice}).Text(), "snd");
    EXPECT_EQ(CallBuiltin("audio_get_name", {AUDIO_BUFFER_SOUND_BASE}).Text(), "<undefined>");
    EXPECT_EQ(CallBuiltin("audio_get_type", {999999}).Real(), -1);
    EXPECT_EQ(CallBuiltin("audio_sound_get_listener_mask", {sound}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_get_listener_info", {1}).Real(), -1);
    EXPECT_EQ(CallBuiltin("audio_group_name", {5}).Text(), "<undefined>");
    EXPECT_EQ(CallBuiltin("audio_group_is_loaded", {0}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_group_load_progress", {0}).Real(), 100);
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("audio_music_is_playing", {}).Real(), 0);
    EXPECT_EQ(log.Text(), "audio_music_is_playing :: deprecated function\n");
}

// Group 0 is always loaded; any other id only when that group exists and is loaded, also
// in a package without groups.
TEST_F(SoundBuiltins, GroupIsLoadedOnlyForGroupZeroOrALoadedGroup)
{
    struct Case
    {
        const char* what;
        int groups; // table size, 0 for a package without AGRP
        int group1State;
        int id;
        double expected;
    };
    const Case cases[] = {
        {"no groups, group 0", 0, 0, 0, 1},
        {"no groups, group 1", 0, 0, 1, 0},
        {"no groups, negative id", 0, 0, -1, 0},
        {"unloaded group", 2, AUDIO_GROUP_UNLOADED, 1, 0},
        {"loading group", 2, AUDIO_GROUP_LOADING, 1, 0},
        {"loaded group", 2, AUDIO_GROUP_LOADED, 1, 1},
        {"unloading group", 2, AUDIO_GROUP_UNLOADING, 1, 0},
        {"id past the table", 2, AUDIO_GROUP_LOADED, 2, 0},
        {"group 0 of a table", 2, AUDIO_GROUP_UNLOADED, 0, 1},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < c.groups; ++i)
        {
            auto* group = new AudioGroup();
            group->id = i;
            group->state = i == 1 ? c.group1State : AUDIO_GROUP_UNLOADED;
            AudioGroups.push_back(group);
        }
        EXPECT_EQ(CallBuiltin("audio_group_is_loaded", {c.id}).Real(), c.expected) << c.what;
        AudioGroups_Destroy();
    }
}

// Without groups every sound counts as group 0, whatever group its record names.
TEST_F(SoundBuiltins, WithoutGroupsASoundOfAnyGroupPlays)
{
    int sound = AddSound(Square(400, 100, 8192));
    Audio_PackageSound(sound)->group = 3;
    EXPECT_GE(CallBuiltin("audio_play_sound", {sound, 1, 0}).Real(), AUDIO_VOICE_ID_BASE);
    EXPECT_TRUE(Audio_IsPlaying(sound));
}

TEST_F(SoundBuiltins, NoCaptureDeviceAndNoDisc)
{
    CConsoleCapture log(DebugConsole);
    AudioCaptureBackend none = {
        [] { return std::vector<std::string>(); }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const AudioCaptureBackend* previous = Audio_SetCaptureBackend(&none);
    EXPECT_EQ(CallBuiltin("audio_get_recorder_count", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("audio_start_recording", {0}).Real(), -1);
    EXPECT_EQ(log.Text(), "audio_start_recording: device 0 not available\n");
    Audio_SetCaptureBackend(previous);
    EXPECT_EQ(CallBuiltin("cd_present", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("cd_number", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("MCI_command", {"status cdaudio media present"}).Text(), "false");
}

// A group file cut short must not be read past its end: the chunk size names more bytes
// than the file holds.
TEST_F(AudioLoopbackTest, ShortAudioGroupFileIsAFormatError)
{
    ScratchFolder folder;
    LoadSave_SetWorkingDirectory(folder.Path().c_str());
    LoadSave_SetProgramDirectory(folder.Path().c_str());
    auto* group0 = new AudioGroup();
    auto* group1 = new AudioGroup();
    group1->id = 1;
    AudioGroups = {group0, group1};
    int sound = AddSound(Square(100, 10, 100));
    Audio_PackageSound(sound)->group = 1;
    AudioGroups_AssignSounds();
    std::string bytes = std::string("FORM\x10\0\0\0AUDO\xff\0\0\0", 16) + std::string("\x01\0\0\0", 4);
    std::ofstream(folder / "audiogroup1.dat", std::ios::binary) << bytes;
    CConsoleCapture log(DebugConsole);
    EXPECT_FALSE(AudioGroups_LoadGroup(1));
    EXPECT_EQ(log.Text(), "Format error loading audiogroup1.dat\n");
    EXPECT_EQ(group1->state, AUDIO_GROUP_UNLOADED);
    EXPECT_EQ(Audio_PlaySound(sound, 1, 0), -1); // its group is not loaded
    AudioGroups_Destroy();
}

// An audio entry is a size word and that many bytes; one whose size runs past the end of its
// file is damage, in the package and in a group file alike, and binds nothing. The same
// image serves both: FORM, AUDO and its size, then the list {count 1; offset 24} and the
// entry at 24.
TEST_F(AudioLoopbackTest, AudioEntriesMustLieInsideTheirFile)
{
    const std::vector<uint8_t> wave = WaveImage(Square(100, 10, 100));
    const struct
    {
        const char* what;
        uint32_t size;
        bool good;
    } cases[] = {
        {"entry fits exactly", uint32_t(wave.size()), true},
        {"entry one byte past the file", uint32_t(wave.size() + 1), false},
        {"entry size near 4 GiB", 0xFFFFFFFCu, false},
    };
    ScratchFolder folder;
    LoadSave_SetWorkingDirectory(folder.Path().c_str());
    LoadSave_SetProgramDirectory(folder.Path().c_str());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image(28);
        auto put = [&](size_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
        std::memcpy(image.data(), "FORM", 4);
        std::memcpy(image.data() + 8, "AUDO", 4);
        image.insert(image.end(), wave.begin(), wave.end());
        put(4, uint32_t(image.size() - 8));
        put(12, uint32_t(image.size() - 16));
        put(16, 1);
        put(20, 24);
        put(24, c.size);

        // The package's own entries (group 0).
        int sound = AddSound(Square(100, 10, 100));
        AudioSound* s = Audio_PackageSound(sound);
        s->entryIndex = 0;
        std::string error;
        EXPECT_EQ(
            Audio_WAVs(image.data(), uint32_t(image.size()), 16, uint32_t(image.size() - 16), 0, &error),
            c.good);
        EXPECT_EQ(error, c.good ? "" : "An audio entry lies outside its file.");
        EXPECT_EQ(s->audioEntry, c.good ? image.data() + 24 : nullptr);
        EXPECT_EQ(s->audioEntrySize, c.good ? wave.size() : 0u);

        // The same entries in audiogroup1.dat, for a sound of group 1.
        auto* group0 = new AudioGroup();
        auto* group1 = new AudioGroup();
        group1->id = 1;
        AudioGroups = {group0, group1};
        s->group = 1;
        s->audioEntry = nullptr;
        s->audioEntrySize = 0;
        AudioGroups_AssignSounds();
        std::ofstream(folder / "audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        CConsoleCapture log(DebugConsole);
        EXPECT_EQ(AudioGroups_LoadGroup(1), c.good);
        for (int i = 0; c.good && i < 500 && group1->state != AUDIO_GROUP_LOADED; ++i)
        {
            AudioGroups_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(group1->state, c.good ? AUDIO_GROUP_LOADED : AUDIO_GROUP_UNLOADED);
        EXPECT_EQ(log.Text().find("Format error loading audiogroup1.dat") != std::string::npos, !c.good)
            << log.Text();
        EXPECT_EQ(s->audioEntrySize, c.good ? wave.size() : 0u);
        AudioGroups_Destroy();
        Audio_Quit();
        Audio_Init();
    }
    // The loaded group posted its event.
    AsyncList_FreeAll();
    Ds_FreeAll();
}

// A ".midi" request plays the MP3 of the same name, not "name.mmp3"; stopping the music
// closes its alias even when it has already ended.
TEST_F(AudioLoopbackTest, MidiNamesAndTheMusicAlias)
{
    CConsoleCapture log(DebugConsole);
    AudioNewAudio = false;
    Sound_Play("/nowhere/tune.midi", -1, false);
    EXPECT_STREQ(SoundHardware_MusicName(), "/nowhere/tune.mp3");
    EXPECT_NE(log.Text().find("error opening mp3 file /nowhere/tune.mp3"), std::string::npos) << log.Text();
    Sound_Stop("/nowhere/tune.mp3", -1);
    EXPECT_NE(log.Text().find("error closing mp3"), std::string::npos);
    EXPECT_STREQ(SoundHardware_MusicName(), "");
    AudioNewAudio = true;
}

// A compressed sound made by oggenc plays through the streaming threads to its end, and its
// voice is freed at the next pass after the source stops.
TEST_F(AudioLoopbackTest, CompressedSoundStreamsThroughItsEnd)
{
    ScratchFolder folder;
    std::string wav = folder / "tone.wav", ogg = folder / "tone.ogg";
    std::string make = "sox -n -r 44100 -c 1 -b 16 " + wav +
                       " synth 0.5 sine 440 vol 0.5 2>/dev/null && oggenc -Q -o " + ogg + " " + wav;
    if (std::system(make.c_str()) != 0) FIXTURE_TOOLS_MISSING("sox and oggenc");
    std::ifstream in(ogg, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* sound = new AudioSound();
    sound->compressed = true;
    sound->oggData = data.data();
    sound->oggDataSize = int32_t(data.size());
    int id = Audio_AddSound(sound, "tone");
    EXPECT_NEAR(Audio_GetSoundLength(id), 0.5, 1e-3);
    int voice = Audio_PlaySound(id, 1, 0);
    ASSERT_GE(voice, AUDIO_VOICE_ID_BASE);
    double peak = 0;
    for (int i = 0; i < 200 && Audio_IsPlaying(voice); ++i)
    {
        for (float s : Render(441))
            peak = std::max(peak, double(std::fabs(s)));
        Audio_Tick();
        Thread_Sleep(2);
    }
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_NEAR(peak, 0.5, 0.05); // the tone's amplitude, within the codec's error
}
