/*
 * Builds the table of package sounds from the file image and makes their audio ready for OpenAL.
 * Audio_Load must come first, as it resets the table and fills the slots; AudioGroup_Load fills
 * AudioGroups, which Audio_WAVs and the preparation consult to decide whether groups count at all.
 * Audio_WAVs then points the sounds of one group at their bytes, and Audio_PrepareSounds turns
 * those of group 0 into buffers or Ogg pointers. The bytes are not copied for compressed sounds,
 * so the image has to stay in memory while they are used.
 */
#include "audio/AudioSound.h"

#include "audio/AudioGroup.h"
#include "audio/AudioSystem.h"
#include "audio/OggDecoder.h"
#include "audio/SoundChunk.h"
#include "audio/al/OpenAL.h"
#include "base/Console.h"
#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/file/LoadSave.h"
#include "data/package/OffsetList.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Of two sounds with one name, a find answers the later.
struct LaterSoundFirst
{
    // With one name at indexes 3 and 7, 7 comes before 3, so a find meets 7 first.
    static bool Before(int a, int b) { return a > b; }
};

NeverDestroyed<CResourceTable<AudioSound, LaterSoundFirst>> Sounds;

void SetStreamKind(AudioSound* sound, int32_t kind)
{
    // 0 or less leaves a plain wave sound, 1 to 100 sets both flags, 102 sets compressed alone and
    // 103 decodes at load. Other values, such as 101, leave the flags false and so take the wave
    // path too.
    if (kind < 100)
        sound->streamed = sound->compressed = kind > 0;
    else if (kind == 100)
        sound->streamed = sound->compressed = true;
    else if (kind == 102)
        sound->compressed = true;
    else if (kind == 103)
        sound->decompressOnLoad = true;
}
} // namespace

AudioSound::AudioSound() = default;

AudioSound::~AudioSound()
{
    // 0 is the starting value and AUDIO_NO_BUFFER is what Release leaves, so neither is passed to
    // OpenAL and a buffer is not deleted a second time after Release.
    if (alBuffer != 0 && alBuffer != AUDIO_NO_BUFFER && OpenAL_IsBuffer(alBuffer))
        OpenAL_DeleteBuffer(alBuffer);
}

void AudioSound::Release()
{
    if (alBuffer != 0 && alBuffer != AUDIO_NO_BUFFER && OpenAL_IsBuffer(alBuffer))
        OpenAL_DeleteBuffer(alBuffer);
    // The entry pointer and the slot stay, so AudioSound_Prepare can fill the sound again later.
    alBuffer = AUDIO_NO_BUFFER;
}

void Audio_FreeSounds()
{
    Sounds->Clear();
}

int Audio_SoundCount()
{
    return Sounds->Count();
}

AudioSound* Audio_PackageSound(int index)
{
    return Sounds->Get(index);
}

const char* Audio_SoundName(int index)
{
    return Sounds->Name(index);
}

int Audio_AddSound(AudioSound* sound, const char* name)
{
    return Sounds->Add(sound, name);
}

bool Audio_Load(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, std::string* error)
{
    DebugConsole->Output("Audio_Load()\n");
    CImageView view{base, imageSize};
    // The audio system has no use for the extension, so a damaged one does not count.
    return SoundChunk_ReadList(
        view, offset, size, false, error, [](int count) { Sounds->Reset(count); },
        [](int i, const SoundRecord& record)
        {
            auto* sound = new AudioSound();
            sound->fileName = record.fileName != nullptr ? record.fileName : "";
            sound->gain = record.volume;
            sound->group = static_cast<int32_t>(record.word28);
            // Just the index is kept here; Audio_WAVs turns it into a pointer once the audio list
            // is known.
            sound->entryIndex = record.entryIndex;
            SetStreamKind(sound, record.kind);
            Sounds->Set(i, sound, record.name);
        });
}

bool Audio_WAVs(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, int group,
                std::string* error)
{
    DebugConsole->Output("Audio_WAVs()\n");
    CImageView view{base, imageSize};
    uint32_t count = 0;
    if (!OffsetList_Check(view, offset, size,
                          {.listDamage = "The audio list does not fit in its chunk.", .error = error}, count))
        return false;
    for (int i = 0; i < Sounds->Count(); ++i)
    {
        AudioSound* sound = Sounds->Get(i);
        if (sound == nullptr) continue;
        // Without groups every sound counts as group 0, whatever its record says, so a call for
        // group 0 covers them all.
        if (AudioGroups.empty()) sound->group = 0;
        // The entry index of a sound in another group does not refer to this list, so it must not
        // be looked up here.
        if (sound->group != group) continue;
        // An entry index outside the list leaves the sound without data: it then plays as a
        // sound that does not start. An entry running off the image is damage.
        if (!SoundChunk_Entry(view, offset, count, sound->entryIndex, &sound->audioEntry,
                              &sound->audioEntrySize))
        {
            *error = "An audio entry lies outside its file.";
            return false;
        }
    }
    return true;
}

bool AudioGroup_Load(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size,
                     std::string* error)
{
    DebugConsole->Output("AudioGroup_Load()\n");
    CImageView view{base, imageSize};
    // An empty slot is a group without a name; it still takes its id.
    return OffsetList_Walk(
        view, offset, size,
        {.listDamage = "The audio group list does not fit in its chunk.", .visitEmpty = true, .error = error},
        [](uint32_t) { AudioGroups_Destroy(); },
        [&](uint32_t i, uint32_t at) -> const char*
        {
            uint32_t nameAt = 0;
            if (at != 0 && !view.U32(at, nameAt)) return "An audio group record lies outside the game file.";
            const char* name = view.Text(nameAt);
            if (nameAt != 0 && name == nullptr) return "An audio group name lies outside the game file.";
            auto* group = new AudioGroup();
            group->id = static_cast<int32_t>(i);
            group->hasName = name != nullptr;
            if (name != nullptr) group->name = name;
            AudioGroups.push_back(group);
            return nullptr;
        });
}

void Audio_PrepareSounds()
{
    if (!AudioNewAudio || AudioNoAudio) return;
    AudioGroups_AssignSounds();
    for (int i = 0; i < Sounds->Count(); ++i)
        if (AudioSound* sound = Sounds->Get(i); sound != nullptr && sound->group == 0)
            AudioSound_Prepare(sound, 0);
}

void AudioSound_Prepare(AudioSound* sound, int group)
{
    // A sound without data keeps alBuffer as it was, 0 for a new one.
    if (AudioNoAudio || sound->audioEntry == nullptr) return;
    if (AudioGroups.empty())
        sound->group = 0;
    else if (sound->group != group)
        return;
    // Skips the 4-byte size word, which audioEntrySize does not include.
    const uint8_t* bytes = sound->audioEntry + 4;
    int32_t size = static_cast<int32_t>(sound->audioEntrySize);
    // Tested first because a streamed sound may be compressed as well. The path is cleared because
    // Audio_ResolveStreamPath keeps a path that is not empty and would not look again.
    if (sound->streamed)
        sound->filePath.clear();
    else if (sound->decompressOnLoad)
    {
        // DecompressOgg reads these two fields, so they are set before the call.
        sound->oggData = bytes;
        sound->oggDataSize = size;
        sound->alBuffer = DecompressOgg(sound);
    }
    else if (sound->compressed)
    {
        sound->oggData = bytes;
        sound->oggDataSize = size;
    }
    else
    {
        // Clears an error left by earlier calls, which would otherwise make a good buffer look
        // failed in the test below.
        OpenAL_GetError();
        std::string reason;
        uint32_t buffer = OpenAL_BufferFromWaveImage(bytes, size, &reason);
        if (buffer != 0 && OpenAL_GetError() == 0) sound->alBuffer = buffer;
    }
}

uint32_t DecompressOgg(AudioSound* sound)
{
    if (sound->oggData == nullptr || sound->oggDataSize == 0) return 0;
    DebugConsole->Output("Decoding ogg %s ...\n", sound->fileName.c_str());
    COggDecoder decoder;
    int code = decoder.OpenMemory(sound->oggData, sound->oggDataSize);
    if (code != 0)
    {
        DebugConsole->Output("Error %d opening ogg stream for %s\n", code, sound->fileName.c_str());
        return 0;
    }
    // Anything but mono is handled as stereo, with 2 bytes per sample: 44100 stereo samples need
    // 44100 * 2 * 2 = 176400 bytes. An unknown length, below 0, counts as 0.
    int channels = decoder.Channels() == 1 ? 1 : 2;
    int64_t total = decoder.TotalSamples();
    int64_t expected = (total < 0 ? 0 : total) * channels * 2;
    // A stream that claims more than a buffer can hold is refused, not allocated.
    if (expected > INT32_MAX)
    {
        DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                             static_cast<long long>(expected), sound->fileName.c_str());
        return 0;
    }
    // Asks for at least 1 byte, since malloc(0) may answer null and would be taken for a failure.
    char* block = static_cast<char*>(std::malloc(expected > 0 ? static_cast<size_t>(expected) : 1));
    if (block == nullptr)
    {
        DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                             static_cast<int>(expected), sound->fileName.c_str());
        return 0;
    }
    int64_t got = 0;
    while (got < expected)
    {
        long n = decoder.Read(block + got, static_cast<int>(expected - got));
        if (n < 0) DebugConsole->Output("ov_read error: %d\n", static_cast<int>(n));
        // 0 is the end of the stream and less is an error. Both end the loop, and what was decoded
        // up to then is still uploaded, with got as its size.
        if (n <= 0) break;
        got += n;
    }
    if (got != expected)
        DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(got),
                             static_cast<int>(expected));
    uint32_t buffer = 0;
    OpenAL_GenBuffer(&buffer);
    OpenAL_BufferData(buffer, 16, channels, block, static_cast<int>(got), decoder.Rate());
    Audio_CheckALError("DecompressOgg: alBufferData");
    // OpenAL has its own copy after the upload, so the block can go.
    std::free(block);
    return buffer;
}

bool Audio_ResolveStreamPath(AudioSound* sound)
{
    if (!sound->filePath.empty()) return true;
    char path[1024];
    if (LoadSave_GetBundlePath(path, sizeof path, sound->fileName.c_str()) &&
        LoadSave_BundleFileExists(sound->fileName.c_str()))
        sound->filePath = path;
    return !sound->filePath.empty();
}

void Audio_ReadStreamInfo(AudioSound* sound)
{
    COggDecoder decoder;
    int code;
    if (sound->streamed)
    {
        Audio_ResolveStreamPath(sound);
        // On this and the other early returns the sound's stream fields stay as they were.
        if (sound->filePath.empty()) return;
        code = decoder.OpenFile(sound->filePath.c_str());
    }
    else if (sound->compressed && sound->oggData != nullptr)
        code = decoder.OpenMemory(sound->oggData, sound->oggDataSize);
    else
        return;
    if (code != 0) return;
    int64_t total = decoder.TotalSamples();
    sound->rate = decoder.Rate();
    sound->channels = decoder.Channels();
    sound->sampleCount = total < 0 ? 0 : total;
    // 88200 samples at a rate of 44100 give 2 seconds. An unknown length or a rate of 0 gives 0,
    // which also avoids the division.
    sound->length =
        (total > 0 && sound->rate > 0) ? static_cast<float>(static_cast<double>(total) / sound->rate) : 0;
}

int Audio_FindSoundByName(const char* name)
{
    return Sounds->Find(name);
}
