// A package with sounds on the runner binary (null audio driver): a sound plays, its position
// moves and it ends; an audio group loads from its side file and reports through event 72.
#include "support/RunnerProcess.h"
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
// A RIFF WAVE image of a 16-bit mono 440 Hz square wave.
std::vector<uint8_t> Tone(int samples, int rate = 22050)
{
    // The finished image is a 44-byte header followed by the samples. The lambdas below append to
    // this vector, so the order of the calls is the file layout.
    std::vector<uint8_t> out;
    // Shifting out the low byte first gives the little-endian order RIFF requires, whatever the
    // host's own order is.
    auto u32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Copies exactly four characters and drops the terminating zero, so a shorter name needs
    // padding, as in "fmt ".
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    uint32_t bytes = uint32_t(samples) * 2;
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format 1 is uncompressed PCM; the next field is the channel count.
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    // Bytes per second: one channel of two-byte samples, so 22050 Hz gives 44100.
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(bytes);
    // The sign flips every 25 samples, so a period is 50 samples, or 441 Hz at the default rate.
    for (int i = 0; i < samples; ++i)
        u16(uint16_t((i / 25) % 2 ? 4000 : -4000));
    return out;
}

CPackageWriter AudioGame(std::vector<PackageEvent> events)
{
    CPackageWriter w = OneInstanceGame("obj_main", std::move(events), 30);
    w.optionFlags |= 0x4; // the audio system
    return w;
}
} // namespace

// The Create event starts the sound and prints its state; the Step event then counts in n, samples
// the position at 6 and, at 120, checks that playback is over before ending the game.
TEST(AudioGame, SoundPlaysMovesAndEnds)
{
    std::string dir = MakeTempFolder();
    CPackageWriter w = AudioGame(
        {SourceEvent(0, 0,
                     "n = 0; v = audio_play_sound(snd_beep, 1, 0);"
                     "show_debug_message(\"playing \" + string(audio_is_playing(v)));"
                     "show_debug_message(\"length \" + string(audio_sound_length(snd_beep)));"),
         SourceEvent(
             3, 0,
             "n += 1;"
             "if (n == 6) { p = audio_sound_get_track_position(v);"
             "  show_debug_message(\"moving \" + string(p > 0 && p < 1)); }"
             "if (n == 120) { show_debug_message(\"ended \" + string(audio_is_playing(v))); game_end(); }")});
    PackageSound beep;
    beep.name = "snd_beep";
    beep.fileName = "beep.wav";
    // Index into w.audio, whose only element is the tone set below.
    beep.entry = 0;
    w.sounds = {beep};
    w.audio = {Tone(22050)}; // one second: the checks keep a margin on a loaded machine
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));
    RunnerResult r = RunRunner({"-game", dir + "/data.win"});
    // "-noaudio": the same game plays silently.
    RunnerResult silent = RunRunner({"-game", dir + "/data.win", "-noaudio"});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(silent.exitCode, 0) << silent.out;
    // Searching for both lines as one string also requires that nothing is printed between them.
    EXPECT_NE(silent.out.find("playing 0\nlength -1\n"), std::string::npos) << silent.out;
    EXPECT_NE(silent.out.find("ended 0\n"), std::string::npos) << silent.out;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    size_t at = 0;
    for (const char* line : {"Audio_Load()\n", "Audio_WAVs()\n", "Sound_Prepare() \n", "playing 1\n",
                             "length 1\n", "moving 1\n", "ended 0\n"})
    {
        size_t found = r.out.find(line, at);
        // The assertion has to stop the loop here, because a failed search would otherwise become
        // the next start offset.
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
        at = found;
    }
}

// Playing before the load must fail with -1. The event 72 handler then plays the sound again and
// holds the only game_end call, so the game's normal end depends on the load being reported.
TEST(AudioGame, GroupLoadsFromItsFileAndReportsIt)
{
    std::string dir = MakeTempFolder();
    CPackageWriter w = AudioGame(
        {SourceEvent(0, 0,
                     "show_debug_message(\"before \" + string(audio_play_sound(snd_far, 1, 0)));"
                     "show_debug_message(\"load \" + string(audio_group_load(1)));"),
         SourceEvent(7, 72,
                     "show_debug_message(ds_map_find_value(async_load, \"type\") + \" \" + "
                     "string(ds_map_find_value(async_load, \"group_id\")));"
                     "show_debug_message(\"progress \" + string(audio_group_load_progress(1)));"
                     "show_debug_message(\"after \" + string(audio_play_sound(snd_far, 1, 0) >= 300000));"
                     "game_end();")});
    PackageSound far;
    far.name = "snd_far";
    far.fileName = "far.wav";
    // This number has to agree with three others: the position of "ag_far" in audioGroups, the
    // argument of audio_group_load and the digit in the side file's name.
    far.groupOrPreload = 1;
    far.entry = 0;
    w.sounds = {far};
    w.audioGroups = {"audiogroup_default", "ag_far"};
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));
    // audiogroup1.dat: FORM, size, AUDO, chunk size, then {count; offset} and the entry.
    std::vector<uint8_t> wave = Tone(2205);
    // 28 bytes precede the wave: two 8-byte chunk headers, the count, the offset and the wave's
    // length. Tone(2205) is 4454 bytes, so the file is 4482, FORM holds 4474 and AUDO 4466.
    std::vector<uint8_t> file(16 + 8 + 4 + wave.size());
    auto put = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    std::memcpy(file.data(), "FORM", 4);
    put(4, uint32_t(file.size() - 8));
    std::memcpy(file.data() + 8, "AUDO", 4);
    put(12, uint32_t(file.size() - 16));
    put(16, 1);
    // Counted from the start of the file, and it points at the length word, not at the wave data
    // behind it.
    put(20, 24);
    put(24, uint32_t(wave.size()));
    std::memcpy(file.data() + 28, wave.data(), wave.size());
    FILE* f = std::fopen((dir + "/audiogroup1.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    // Closing flushes the buffered bytes, so it must come before the runner starts and reads the
    // file.
    std::fclose(f);
    RunnerResult r = RunRunner({"-game", dir + "/data.win"});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    size_t at = 0;
    // "load 1" is also the tail of "audiogroup_load 1". Requiring "Loaded" after it keeps that
    // later line from standing in for a missing return value.
    for (const char* line :
         {"snd_far: Audio Group 1 is not loaded\n", "before -1\n", "Audio group 1 -> Loading...\n",
          "load 1\n", "Audio group 1 -> Loaded\n", "audiogroup_load 1\n", "progress 100\n", "after 1\n"})
    {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
        at = found;
    }
}
