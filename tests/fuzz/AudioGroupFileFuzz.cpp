// Audio-group files: the input is written as "audiogroup1.dat" and group 1 is loaded from it.
#include "audio/AudioGroup.h"
#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "data/file/LoadSave.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Runs one input through the group loader with three sounds, entries 0 to 2, tied to group 1.
// Sounds are added and assigned before the load, and groups and sounds are torn down after it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string folder = []
    {
        // mkdtemp rewrites the X's in place, so the template must be a writable array.
        char templ[] = "/tmp/audiogroup_fuzz_XXXXXX";
        std::string path = mkdtemp(templ);
        LoadSave_SetWorkingDirectory(path.c_str());
        LoadSave_SetProgramDirectory(path.c_str());
        return path;
    }();
    FILE* f = std::fopen((folder + "/audiogroup1.dat").c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the loader sees the whole input.
    std::fclose(f);
    AudioNoAudio = true; // the entries are bound; nothing is decoded
    AudioNewAudio = true;
    // Slot 0 only fills the place before group 1.
    AudioGroups = {new AudioGroup(), new AudioGroup()};
    AudioGroups[1]->id = 1;
    for (int i = 0; i < 3; ++i)
    {
        auto* sound = new AudioSound();
        sound->group = 1;
        sound->entryIndex = i;
        Audio_AddSound(sound, "s");
    }
    AudioGroups_AssignSounds();
    AudioGroups_LoadGroup(1);
    AudioGroups_Destroy();
    Audio_FreeSounds();
    return 0;
}
