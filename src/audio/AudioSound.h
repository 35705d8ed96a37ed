// Sound records of the audio system and the package's sound chunks (SOND, AUDO, AGRP).
//
// Chunk readers check every count, offset and entry against the image (`CImageView`); an entry
// index outside the AUDO list leaves a sound without data, a record or entry outside the file is
// damage. Group files must hold their whole chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// OpenAL buffer value meaning "none" for sounds made at run time.
constexpr uint32_t AUDIO_NO_BUFFER = 0xFFFFFFFFu;

struct AudioSound
{
    AudioSound();
    ~AudioSound(); // deletes the OpenAL buffer when it is one
    AudioSound(const AudioSound&) = delete;
    AudioSound& operator=(const AudioSound&) = delete;

    std::string fileName;
    float gain = 1.0f;
    float pitch = 1.0f;
    // The AUDO entry {u32 size; bytes} inside the package or a group image; null when none.
    const uint8_t* audioEntry = nullptr;
    uint32_t audioEntrySize = 0; // bytes after the size word, checked against the image
    int32_t bufferIndex = -1;
    int32_t entryIndex = -1;
    uint32_t alBuffer = 0;
    float fadeStep = 0;
    int32_t fadeSteps = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    const uint8_t* oggData = nullptr;
    int32_t oggDataSize = 0;
    std::string filePath; // resolved path of a streamed sound, empty when unresolved
    float length = -1.0f;
    int32_t rate = 0;
    int32_t channels = 1;
    int64_t sampleCount = 0;
    float startOffset = 0;
    int32_t group = 0;
    int32_t queueDataType = 0;
    int32_t queueChannels = 0;
    bool isQueue = false;

    bool StreamedOrCompressed() const { return streamed || compressed; }
    // Deletes the OpenAL buffer only (group unload).
    void Release();
};

// The package's sounds: one slot per SOND record (empty for an empty record), each with its
// name. Ids below the count are these; buffer sounds and queues have ids of their own
// (AudioBufferSound.h).
int Audio_SoundCount();
// Null out of range and for an empty slot.
AudioSound* Audio_PackageSound(int index);
// Null out of range, for an empty slot and for a sound without a name.
const char* Audio_SoundName(int index);
// Appends a sound (owned from now on) named name (null: none); its index.
int Audio_AddSound(AudioSound* sound, const char* name);

// Readers of the package's chunks, over the whole file image (base, size). The chunk body is
// at [offset, offset + size). False (with the reason in error) for a malformed chunk; the
// tables are then left as far as they were read.
bool Audio_Load(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, std::string* error);
bool Audio_WAVs(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, int group,
                std::string* error);
bool AudioGroup_Load(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size,
                     std::string* error);

// Start-up preparation of the group-0 sounds.
void Audio_PrepareSounds();
void AudioSound_Prepare(AudioSound* sound, int group);
// An OpenAL buffer of the whole decoded Ogg data, or 0.
uint32_t DecompressOgg(AudioSound* sound);
// Fills length, rate, channels and sample count of a streamed or compressed sound.
void Audio_ReadStreamInfo(AudioSound* sound);
// Resolves a streamed sound's file for reading; false when it is not there.
bool Audio_ResolveStreamPath(AudioSound* sound);
// The index of the sound named exactly name; among equal names the last; -1 for none.
int Audio_FindSoundByName(const char* name);
// Deletes every package sound and name.
void Audio_FreeSounds();
