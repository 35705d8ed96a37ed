// The audio system on OpenAL Soft's loopback device: sounds made from generated PCM, frames
// rendered and read back as 32-bit float mono at 44100 Hz.
#pragma once

#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/al/OpenAL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

constexpr int LOOPBACK_RATE = 44100;

// A RIFF WAVE image of 16-bit mono samples.
inline std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples, int rate = LOOPBACK_RATE)
{
    std::vector<uint8_t> out;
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
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    uint32_t bytes = uint32_t(samples.size() * 2);
    tag("RIFF");
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate * 2));
    u16(2);
    u16(16);
    tag("data");
    u32(bytes);
    for (int16_t s : samples)
        u16(uint16_t(s));
    return out;
}

// A square wave of +-amplitude with the period in samples.
inline std::vector<int16_t> Square(int count, int period, int16_t amplitude)
{
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[size_t(i)] = (i % period) < period / 2 ? amplitude : int16_t(-amplitude);
    return s;
}

class AudioLoopbackTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenAL_OpenLoopback(LOOPBACK_RATE, 1));
        ASSERT_TRUE(OpenAL_OpenDefault()); // starts the WAVE reader over the current context
        AudioNoAudio = false;
        AudioNewAudio = true;
        Audio_Init();
    }
    void TearDown() override
    {
        Audio_Quit();
        entries.clear();
        OpenAL_Close();
        AudioNewAudio = false;
    }

    // Appends a package sound of the samples (plain WAVE, prepared) and answers its id.
    int AddSound(const std::vector<int16_t>& samples, const char* name = "snd", float gain = 1.0f)
    {
        std::vector<uint8_t> wave = WaveImage(samples);
        std::vector<uint8_t> entry(4 + wave.size());
        uint32_t size = uint32_t(wave.size());
        std::memcpy(entry.data(), &size, 4);
        std::memcpy(entry.data() + 4, wave.data(), wave.size());
        entries.push_back(std::move(entry));
        auto* sound = new AudioSound();
        sound->fileName = name;
        sound->gain = gain;
        sound->audioEntry = entries.back().data();
        sound->audioEntrySize = size;
        AudioSound_Prepare(sound, 0);
        return Audio_AddSound(sound, name);
    }

    std::vector<float> Render(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames));
        OpenAL_RenderLoopback(out.data(), frames);
        return out;
    }

    std::vector<std::vector<uint8_t>> entries;
};
