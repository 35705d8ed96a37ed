/*
 * Joins the game file's sound chunks and the run's audio options to two sound systems, the legacy
 * one and the newer one. NewAudio picks which of them reads the SOND and AUDO chunks, while
 * clearing, preparing and shutting down touch both. Readers return false after reporting damage.
 */
#include "app/WorldAudio.h"

#include "app/CommandLine.h"
#include "app/GameData.h"
#include "app/Options.h"
#include "app/RunGlobals.h"
#include "audio/AudioSound.h"
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/SoundLegacy.h"
#include "runtime/Constants.h"
#include "world/Room.h"
#include "world/RoomTransition.h"

#include <string>

namespace
{
int RoomSpeed()
{
    // Falls back to 30 while there is no current room.
    return CurrentRoom != nullptr ? CurrentRoom->speed : 30;
}

// Takes error by reference, so the text a loader writes within the same call expression is seen
// here whatever order the arguments are evaluated in.
bool Report(bool ok, const std::string& error)
{
    if (!ok) GameData_ReportDamage("The game file is damaged: %s\n", error.c_str());
    return ok;
}

int FindLegacySound(const char* name)
{
    return Sound_Find(name);
}
} // namespace

void WorldAudio_ClearAll()
{
    Sound_ClearAll();
    Audio_FreeSounds();
    AudioNoAudio = !AudioEnabled;
    // Stores the function, not its value, so later calls follow room changes.
    Audio_RoomSpeed = RoomSpeed;
    Constants_SetResourceFinder(CONSTANT_RESOURCE_SOUND, FindLegacySound);
    Constants_SetResourceFinder(CONSTANT_RESOURCE_AUDIO, Audio_FindSoundByName);
}

bool WorldAudio_ReadSOND(uint32_t offset, uint32_t size)
{
    CImageView image = GameData_View();
    std::string error;
    AudioNewAudio = NewAudio;
    if (NewAudio) return Report(Audio_Load(image.base, image.size, offset, size, &error), error);
    return Report(Sound_Init(image.base, image.size, offset, size, &error), error);
}

bool WorldAudio_ReadAUDO(uint32_t offset, uint32_t size)
{
    CImageView image = GameData_View();
    std::string error;
    if (NewAudio) return Report(Audio_WAVs(image.base, image.size, offset, size, 0, &error), error);
    return Report(Wave_Init(image.base, image.size, offset, size, &error), error);
}

bool WorldAudio_ReadAGRP(uint32_t offset, uint32_t size)
{
    // Audio groups belong to the newer system; with the legacy one the chunk is accepted unread.
    if (!NewAudio) return true;
    CImageView image = GameData_View();
    std::string error;
    return Report(AudioGroup_Load(image.base, image.size, offset, size, &error), error);
}

bool WorldAudio_Prepare()
{
    AudioNewAudio = NewAudio;
    AudioNoAudio = !AudioEnabled;
    Sound_InitHardware();
    // A false result ends the preparation chain in Game_Prepare, which then shows the failure
    // message for sounds.
    if (!Sound_PrepareAll()) return false;
    Audio_PrepareSounds();
    return true;
}

void WorldAudio_Tick()
{
    Sound_Tick();
}

void WorldAudio_Shutdown()
{
    Sound_Quit();
    Sound_FreeAll();
    Audio_FreeSounds();
}
