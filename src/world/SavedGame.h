// Saved games: the whole running state (run-state values, globals, every runtime room with its
// tiles and instances, the virtual keys) written into a buffer or a file in the save area, and
// read back at the start of the next step.
//
// Decisions:
// - A saved game is outside input. Loading reads and checks the whole buffer into fresh rooms,
//   instances and a fresh global list first; only when every section read cleanly does it replace
//   the running state, so a damaged or cut-short buffer changes nothing (the running game goes on
//   as it was). Every count is bounded by the bytes left, every text must end inside the buffer.
// - Refused as damaged: a current-room index that names no saved room, a room slot or a pending
//   room code that names no room of this game, an instance of an object this game lacks.
// - An instance is put into the active or the deactivated list by its own flag, so an activation
//   pending when the game was saved has taken effect once it is loaded.
// - game_save writes through the save area's whole-file write: the fresh file replaces the old
//   one only when every byte is in place.
// - The virtual-key section is the input layer's block, read with the rest and applied with it.
// - Applying a queued load first clears the input state, whether or not the load then succeeds.
#pragma once

class IBuffer;

// The first word of a run-state section and of a virtual-key section.
constexpr int SAVED_GAME_MARKER = 851;

// The first word the last load read.
extern int SavedGameVersion;

// game_save: true when the file was written whole.
bool SavedGame_SaveFile(const char* name);
// game_save_buffer: writes at the buffer's position; false when the index names no buffer.
bool SavedGame_SaveBuffer(int bufferIndex);
bool SavedGame_SaveToBuffer(IBuffer* buffer);
// game_load: reads the file (save area first, then the program folder) and queues it.
bool SavedGame_LoadFile(const char* name);
// game_load_buffer: queues the buffer; read at the start of the next step.
bool SavedGame_QueueLoad(int bufferIndex);
// The first thing of every step: applies a queued load. True when a load took effect.
bool SavedGame_ApplyPending();
// Reads a saved game from the buffer's position and, when all of it is sound, makes it the
// running state. False (nothing changed) otherwise.
bool SavedGame_LoadFromBuffer(IBuffer* buffer);
// Forgets a queued load (game end).
void SavedGame_Reset();
