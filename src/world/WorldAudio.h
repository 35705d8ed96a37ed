// Where the world meets the audio subsystem: the loader's sound chunks, the sound step of
// preparation, the frame's audio tick and shutdown. Each is one call from its place.
#pragma once

#include <cstdint>

// Chunk readers of the loader's table (offset and size of the chunk in the game file).
bool WorldAudio_ReadSOND(uint32_t offset, uint32_t size);
bool WorldAudio_ReadAUDO(uint32_t offset, uint32_t size);
bool WorldAudio_ReadAGRP(uint32_t offset, uint32_t size);
// Before the first chunk: empties the legacy tables.
void WorldAudio_ClearAll();
// The sound step of preparation: device, Audio_Init, legacy and audio-system preparation.
bool WorldAudio_Prepare();
void WorldAudio_Tick();
void WorldAudio_Shutdown();
