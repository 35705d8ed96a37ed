// Where the world meets the audio subsystem: the loader's sound chunks, the sound step of
// preparation, the frame's audio tick and shutdown. Each is one call from its place.
//
// The world meets audio in `src/app/WorldAudio.cpp` (loader rows of SOND, AUDO and AGRP, the
// sound step of preparation, `Sound_Tick` once a frame before the step, shutdown). No output
// device makes the game play silently, as "-noaudio" does. `Audio_RoomSpeed` gives timed changes
// the room speed.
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
