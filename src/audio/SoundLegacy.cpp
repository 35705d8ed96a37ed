// The legacy sound path: CSound tables, the slot table of SoundHardware, WAVE buffers played
// on four sources in turn, volume fades, and music files through the media-command layer.
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/SoundChunk.h"
#include "audio/SoundLegacy.h"
#include "audio/al/OpenAL.h"
#include "audio/mci/Mci.h"
#include "base/Console.h"
#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/file/LoadSave.h"
#include "data/package/OffsetList.h"
#include "runtime/Profiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

// One loaded wave: a single OpenAL buffer attached to four sources, so up to four plays of the
// same sound can overlap. Fades are counted in calls of SoundHardware_Tick.
struct SoundBuffer
{
    uint32_t buffer = 0;
    uint32_t sources[4] = {0, 0, 0, 0};
    int nextSource = 0;
    // Held without the master volume, which is multiplied in only when a gain is sent to a source.
    float volume = 1.0f;
    float fadeStep = 0;
    int fadeSteps = 0;
};

namespace
{
// A slot's index is the handle a CSound keeps, so entries are reused in place and never erased one
// by one.
struct SoundSlot
{
    bool inUse = false;
    bool paused = false;
    int kind = 0;
    // Owned by the slot and freed in Sound_Quit; null for a slot that has no loaded wave.
    SoundBuffer* buffer = nullptr;
};

NeverDestroyed<CResourceTable<CSound>> Sounds;
std::vector<SoundSlot> Slots;

bool Initialised = false;
float MasterVolume = 1.0f;
std::string MusicName;
// Number in the MediaFile alias of the current music; 0 means no alias is held, and MciVolume then
// sends nothing.
int AliasCounter = 0;
float MusicVolume = 1.0f;
float MusicFadeStep = 0;
int MusicFadeSteps = 0;

void CheckError()
{
    int error = OpenAL_GetError();
    if (error != 0) DebugConsole->Output("AL Error : %08x(%d)\n", error, error);
}

// Takes the first free slot or appends one: with slots 0 and 2 in use it returns 1. Appending can
// reallocate Slots, so hold the index, not a reference, across a call.
int NewSlot(int kind)
{
    size_t i = 0;
    while (i < Slots.size() && Slots[i].inUse)
        ++i;
    if (i == Slots.size()) Slots.emplace_back();
    Slots[i] = SoundSlot{true, false, kind == 3 ? 1 : kind, nullptr};
    return static_cast<int>(i);
}

// Uploads a wave image once and attaches it to all four sources, so PlayBuffer only has to set
// gain and looping. Returns null when audio is off or the image does not load; otherwise the
// caller owns the result.
SoundBuffer* Load(const uint8_t* image, uint32_t size)
{
    if (AudioNoAudio) return nullptr;
    // Reads out an error left by earlier calls, so the check after the upload reports only this
    // load.
    OpenAL_GetError();
    std::string reason;
    uint32_t name = OpenAL_BufferFromWaveImage(image, static_cast<int>(size), &reason);
    if (name == 0)
    {
        DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", 0, 0, reason.c_str());
        return nullptr;
    }
    int error = OpenAL_GetError();
    if (error != 0)
    {
        DebugConsole->Output("AL error on load %08x(%d)\n", error, error);
        OpenAL_DeleteBuffer(name);
        return nullptr;
    }
    auto* buffer = new SoundBuffer();
    buffer->buffer = name;
    OpenAL_GenSources(buffer->sources, 4);
    CheckError();
    for (uint32_t source : buffer->sources)
        OpenAL_SourceBuffer(source, name);
    CheckError();
    return buffer;
}

void FreeBuffer(SoundBuffer* buffer)
{
    if (buffer == nullptr) return;
    for (uint32_t source : buffer->sources)
        OpenAL_Stop(source);
    // Sources go first, since OpenAL refuses to delete a buffer that is still attached to one.
    OpenAL_DeleteSources(buffer->sources, 4);
    OpenAL_DeleteBuffer(buffer->buffer);
    delete buffer;
}

bool EndsWith(const std::string& text, const char* ending)
{
    size_t n = std::strlen(ending);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, ending) == 0;
}

std::string MciStatus()
{
    char command[64];
    std::snprintf(command, sizeof command, "status MediaFile%d mode", AliasCounter);
    std::string answer;
    int error = Mci_SendString(command, &answer);
    if (error != 0) DebugConsole->Output("error getting mp3 status - %s\n", Mci_ErrorText(error).c_str());
    return answer;
}

void MciVolume(float volume)
{
    if (AliasCounter == 0) return;
    char command[96];
    int level = static_cast<int>(volume * 1000);
    std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", AliasCounter, level);
    int error = Mci_SendString(command, nullptr);
    if (error != 0)
        DebugConsole->Output("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), level,
                             Mci_ErrorText(error).c_str());
}

// errorLine is a printf format: it needs two %s, path then reason, when path is given, and one
// when path is null. A failure is only logged, so callers carry on with their next command.
void SendWithLine(const char* command, const char* errorLine, const char* path)
{
    int error = Mci_SendString(command, nullptr);
    if (error == 0) return;
    if (path != nullptr)
        DebugConsole->Output(errorLine, path, Mci_ErrorText(error).c_str());
    else
        DebugConsole->Output(errorLine, Mci_ErrorText(error).c_str());
}

// The reported mode decides whether seek and stop are sent, while close is sent for any held
// alias. MusicName is cleared even when no alias is held.
void StopMusic()
{
    if (AudioNoAudio) return;
    MusicName.clear();
    if (AliasCounter == 0) return;
    char command[64];
    std::string mode = MciStatus();
    if (strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0)
    {
        std::snprintf(command, sizeof command, "seek MediaFile%d to start", AliasCounter);
        SendWithLine(command, "error stopping mp3 file seeking - %s\n", nullptr);
        std::snprintf(command, sizeof command, "stop MediaFile%d", AliasCounter);
        SendWithLine(command, "error stopping mp3 - %s\n", nullptr);
    }
    // A music that has ended by itself still holds its alias: it is closed too.
    std::snprintf(command, sizeof command, "close MediaFile%d", AliasCounter);
    SendWithLine(command, "error closing mp3 - %s\n", nullptr);
    // Reset last, because the commands above are built from this number.
    AliasCounter = 0;
}

// Opens name under a new alias and starts it at the current MusicVolume. A leading slash or
// backslash keeps the path as it is; otherwise the file is looked up in the program directory.
// Callers stop the previous music first, since its alias number is lost here.
void OpenMusic(const std::string& name, bool loop)
{
    std::string path = (!name.empty() && (name[0] == '/' || name[0] == '\\'))
                           ? name
                           : LoadSave_ProgramDirectory() + "/" + name;
    std::string quoted = Mci_QuotePath(path);
    ++AliasCounter;
    char command[1400];
    if (quoted.empty())
    {
        DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), Mci_ErrorText(275).c_str());
        return;
    }
    std::snprintf(command, sizeof command, "open %s type mpegvideo alias MediaFile%d", quoted.c_str(),
                  AliasCounter);
    SendWithLine(command, "error opening mp3 file %s - %s\n", path.c_str());
    std::snprintf(command, sizeof command, "set MediaFile%d time format milliseconds", AliasCounter);
    SendWithLine(command, "error opening set file time format for %s - %s\n", path.c_str());
    std::snprintf(command, sizeof command, "set MediaFile%d seek exactly on", AliasCounter);
    SendWithLine(command, "error opening set file seek exactly for %s - %s\n", path.c_str());
    std::snprintf(command, sizeof command, loop ? "play MediaFile%d repeat" : "play MediaFile%d",
                  AliasCounter);
    SendWithLine(command, "error playing file for %s - %s\n", path.c_str());
    MciVolume(MusicVolume);
}

void PlayMusic(const std::string& name, bool loop)
{
    if (AudioNoAudio) return;
    if (!MusicName.empty()) StopMusic();
    MusicName = name;
    OpenMusic(name, loop);
}

// A MIDI request plays the MP3 of the same name: the extension after the last dot becomes
// "mp3" (".mid" and ".midi" alike).
void PlayMidi(const std::string& name, bool loop)
{
    if (AudioNoAudio) return;
    if (!MusicName.empty()) StopMusic();
    size_t dot = name.find_last_of('.');
    // The + 1 keeps the dot: "song.midi" gives "song." and then "song.mp3", and "song" without a
    // dot gives the same.
    MusicName = (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + "mp3";
    OpenMusic(MusicName, loop);
}

// Uses the sources in rotation, 0, 1, 2, 3, 0, without checking whether one is free: a fifth play
// restarts the source of the first and cuts it off if it still sounds.
void PlayBuffer(SoundBuffer* b, bool loop)
{
    if (b == nullptr) return;
    uint32_t source = b->sources[b->nextSource];
    b->nextSource = (b->nextSource + 1) & 3;
    OpenAL_SourceFloat(source, ALFloatParam::Gain, b->volume * MasterVolume);
    OpenAL_SourceLooping(source, loop);
    OpenAL_Play(source);
}

// Filters slot numbers for the callers: -1, an index past the end and a slot without a wave give
// null, which they treat as nothing to do.
SoundBuffer* SlotBuffer(int slot)
{
    return slot >= 0 && slot < static_cast<int>(Slots.size()) && Slots[static_cast<size_t>(slot)].inUse
               ? Slots[static_cast<size_t>(slot)].buffer
               : nullptr;
}

bool LoadFromFile(CSound* sound, const char* file, int kind, bool preload)
{
    *sound = CSound();
    std::string path = LoadSave_BundlePath(file);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return false;
    sound->stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string name = file;
    size_t slash = name.find_last_of("/\\");
    sound->fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = sound->fileName.find_last_of('.');
    // The extension keeps its dot, as CSound_Prepare expects: "snd/boom.wav" gives file name
    // "boom.wav" and extension ".wav".
    sound->extension = dot == std::string::npos ? "" : sound->fileName.substr(dot);
    sound->kind = kind;
    sound->preload = preload;
    if (preload) CSound_Prepare(sound);
    return true;
}
} // namespace

void Sound_ClearAll()
{
    Sound_FreeAll();
}

// Fills the sound table from the SOND list. The audio bytes are known here only by entry index, so
// Wave_Init must follow before these sounds are prepared.
bool Sound_Init(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, std::string* error)
{
    DebugConsole->Output("Sound_Init()\n");
    CImageView view{base, imageSize};
    return SoundChunk_ReadList(
        view, offset, size, true, error, [](int count) { Sounds->Reset(count); },
        [](int i, const SoundRecord& record)
        {
            auto* sound = new CSound();
            sound->kind = record.kind;
            sound->extension = record.extension ? record.extension : "";
            sound->fileName = record.fileName ? record.fileName : "";
            sound->effects = record.effects;
            sound->volume = record.volume;
            sound->pan = record.pan;
            sound->preload = record.word28 != 0;
            sound->entryIndex = record.entryIndex;
            Sounds->Set(i, sound, record.name);
        });
}

// Resolves each sound's entry index against the AUDO list. audioEntry points into the package
// image, so the image must stay in memory as long as a sound may still be prepared. An index
// outside the list or an empty list slot leaves it null and is no error.
bool Wave_Init(const uint8_t* base, uint32_t imageSize, uint32_t offset, uint32_t size, std::string* error)
{
    DebugConsole->Output("Wave_Init()\n");
    CImageView view{base, imageSize};
    uint32_t count = 0;
    if (!OffsetList_Check(view, offset, size,
                          {.listDamage = "The audio list does not fit in its chunk.", .error = error}, count))
        return false;
    for (int i = 0; i < Sounds->Count(); ++i)
    {
        CSound* sound = Sounds->Get(i);
        if (sound == nullptr) continue;
        const uint8_t* entry = nullptr;
        uint32_t bytes = 0;
        if (!SoundChunk_Entry(view, offset, count, sound->entryIndex, &entry, &bytes))
        {
            sound->audioEntry = nullptr;
            *error = "An audio entry lies outside the game file.";
            return false;
        }
        sound->audioEntry = entry;
        if (entry != nullptr) sound->audioEntrySize = bytes;
    }
    return true;
}

bool Sound_PrepareAll()
{
    for (int i = 0; i < Sounds->Count(); ++i)
        if (CSound* sound = Sounds->Get(i); sound != nullptr && sound->preload) CSound_Prepare(sound);
    return true;
}

void Sound_FreeAll()
{
    Sounds->Clear();
}

int Sound_Count()
{
    return Sounds->Count();
}

bool Sound_Exists(int index)
{
    return Sounds->Exists(index);
}

std::string Sound_GetName(int index)
{
    if (!Sound_Exists(index)) return "<undefined>";
    const char* name = Sounds->Name(index);
    return name != nullptr ? name : "";
}

int Sound_Find(const char* name)
{
    return Sounds->Find(name);
}

CSound* Sound_Data(int index)
{
    return Sounds->Get(index);
}

int Sound_Add(const char* file, int kind, bool preload)
{
    int index = Sounds->Add(new CSound(), file);
    return LoadFromFile(Sounds->Get(index), file, kind, preload) ? index : -1;
}

// The name stays with the slot; a slot emptied by Sound_Delete gets its sound back unnamed.
bool Sound_Replace(int index, const char* file, int kind, bool preload)
{
    if (!Sounds->InRange(index)) return false;
    if (Sounds->Exists(index))
        Sounds->Replace(index, new CSound());
    else
        Sounds->Set(index, new CSound(), nullptr);
    return LoadFromFile(Sounds->Get(index), file, kind, preload);
}

bool Sound_Delete(int index)
{
    return Sounds->Delete(index);
}

// Gives the sound a slot and returns it, or -1. An ".mp3" of nonzero kind gets a slot without a
// buffer, because Sound_Play plays it by file name. Kinds 0 to 2 load a wave, from the package
// entry if there is one, else from the bytes of a file.
int CSound_Prepare(CSound* sound)
{
    if (sound->kind != 0 && sound->extension.compare(0, 4, ".mp3") == 0)
    {
        sound->slot = NewSlot(sound->kind);
        return sound->slot;
    }
    int slot = -1;
    if (sound->kind >= 0 && sound->kind <= 2)
    {
        if (sound->audioEntry == nullptr && sound->stream.empty()) return sound->slot = -1;
        // The entry starts with its 4-byte size, so the wave begins at + 4; stream holds the file
        // from its first byte.
        SoundBuffer* buffer = sound->audioEntry != nullptr
                                  ? Load(sound->audioEntry + 4, sound->audioEntrySize)
                                  : Load(sound->stream.data(), static_cast<uint32_t>(sound->stream.size()));
        if (buffer != nullptr)
        {
            slot = NewSlot(sound->kind);
            Slots[static_cast<size_t>(slot)].buffer = buffer;
        }
        else
            sound->kind = 3;
    }
    // Also reached when a wave failed to load, as the kind was just set to 3: the sound gets a
    // valid slot, but SlotBuffer returns null and PlayBuffer does nothing.
    if (sound->kind == 3) slot = NewSlot(3);
    sound->slot = slot;
    if (slot >= 0) Sound_SetSlotVolume(slot, sound->volume, 0);
    return slot;
}

int CSound_GetSlot(CSound* sound)
{
    return sound->slot >= 0 ? sound->slot : CSound_Prepare(sound);
}

// Drops only the index, so the next CSound_GetSlot prepares the sound anew.
void CSound_Release(CSound* sound)
{
    sound->slot = -1;
}

// The ending of the file name picks the path: the music endings ignore slot and replace the
// current music, and anything else plays the slot's wave.
void Sound_Play(const char* fileName, int slot, bool loop)
{
    if (AudioNoAudio) return;
    std::string name = fileName;
    if (EndsWith(name, ".mp3"))
        PlayMusic(name, loop);
    else if (EndsWith(name, ".mid") || EndsWith(name, ".midi"))
        PlayMidi(name, loop);
    else
        PlayBuffer(SlotBuffer(slot), loop);
}

// A name equal to the current music stops that and leaves the slot alone. Otherwise all four
// sources stop, since overlapping plays share the slot.
void Sound_Stop(const char* fileName, int slot)
{
    if (AudioNoAudio) return;
    if (!MusicName.empty() && MusicName == fileName)
    {
        StopMusic();
        return;
    }
    if (SoundBuffer* b = SlotBuffer(slot))
        for (uint32_t source : b->sources)
            OpenAL_Stop(source);
}

// For the current music the media layer is asked, so a paused one gives false; for a wave, one
// playing source out of four is enough.
bool Sound_IsPlaying(const char* fileName, int slot)
{
    if (AudioNoAudio) return false;
    if (!MusicName.empty() && MusicName == fileName) return strcasecmp(MciStatus().c_str(), "playing") == 0;
    if (SoundBuffer* b = SlotBuffer(slot))
        for (uint32_t source : b->sources)
            if (OpenAL_GetSourceState(source) == ALSourceState::Playing) return true;
    return false;
}

void Sound_StopAll()
{
    for (SoundSlot& slot : Slots)
        if (slot.inUse && slot.buffer != nullptr)
            for (uint32_t source : slot.buffer->sources)
                OpenAL_Stop(source);
    StopMusic();
}

// Sets up a linear fade that SoundHardware_Tick carries out: from volume 1 to 0.5 over 10 ticks
// the step is -0.05. Slots of kind 1 share the one music volume, so a fade on any of them affects
// whatever music is playing. A new call replaces a running fade and starts from the volume reached
// so far.
void Sound_SetSlotVolume(int slot, double volume, int ms)
{
    if (AudioNoAudio || slot < 0 || slot >= static_cast<int>(Slots.size())) return;
    int ticks = Audio_TimeToTicks(ms);
    SoundSlot& s = Slots[static_cast<size_t>(slot)];
    if (s.kind == 1)
    {
        MusicFadeStep = (static_cast<float>(volume) - MusicVolume) / static_cast<float>(ticks);
        MusicFadeSteps = ticks;
    }
    else if (s.buffer != nullptr)
    {
        s.buffer->fadeStep = (static_cast<float>(volume) - s.buffer->volume) / static_cast<float>(ticks);
        s.buffer->fadeSteps = ticks;
    }
}

void Sound_InitHardware()
{
    MasterVolume = 1.0f;
    Slots.clear();
    if (!AudioNoAudio)
    {
        // No output device: the game plays silently, as under "-noaudio".
        if (!OpenAL_OpenDefault())
        {
            DebugConsole->Output("No audio device; sound is off.\n");
            AudioNoAudio = true;
        }
        else
        {
            Initialised = true;
            MusicName.clear();
            CheckError();
        }
    }
    Audio_Init();
}

// Frees the wave buffers while the device is still open, because deleting sources and buffers
// needs it. Clearing Initialised makes a second call return early.
void Sound_Quit()
{
    for (SoundSlot& slot : Slots)
        FreeBuffer(slot.buffer);
    Slots.clear();
    if (AudioNoAudio || !Initialised) return;
    Audio_Quit();
    StopMusic();
    Mci_CloseAll();
    OpenAL_Close();
    Initialised = false;
}

// Only stores the value: a playing source keeps its gain until its buffer's next fade step, and
// newly started ones pick it up in PlayBuffer.
void SoundHardware_SetMasterVolume(float volume)
{
    MasterVolume = volume;
}

const char* SoundHardware_MusicName()
{
    return MusicName.c_str();
}

void SoundHardware_Tick()
{
    if (AudioNoAudio) return;
    Audio_CheckALError("SoundHardware::Tick");
    for (SoundSlot& slot : Slots)
    {
        SoundBuffer* b = slot.inUse ? slot.buffer : nullptr;
        if (b == nullptr || b->fadeSteps <= 0) continue;
        float v = b->volume + b->fadeStep;
        // Keeps rounding in the summed steps, or a target outside 0 to 1, from carrying the volume
        // out of range.
        b->volume = v < 0 ? 0 : (v > 1 ? 1 : v);
        --b->fadeSteps;
        // Idle sources are skipped, as PlayBuffer sets the gain when it starts one.
        for (uint32_t source : b->sources)
            if (OpenAL_GetSourceState(source) == ALSourceState::Playing)
                OpenAL_SourceFloat(source, ALFloatParam::Gain, b->volume * MasterVolume);
    }
    if (MusicFadeSteps >= 1)
    {
        --MusicFadeSteps;
        MusicVolume += MusicFadeStep;
        // Without a held alias the fade still advances and nothing is sent, so the next music
        // starts at the volume reached.
        MciVolume(MusicVolume);
    }
    Mci_Tick();
}

void Sound_Tick()
{
    ProfileScope scope(PROFILE_SoundTick);
    if (AudioNoAudio) return;
    if (Initialised) SoundHardware_Tick();
    Audio_Tick();
}
