// Input recording and playback: "-record file" writes the game-visible input of every
// step to a file, "-playback file" feeds a later run from it instead of the window.
//
// Record files are written field by field, little-endian, 3034 bytes a frame; a frame cut short
// or with values no runner writes ends playback with a message on the output console.
#pragma once

#include <cstdint>

struct InputStateRecord;

// Bytes of one frame in the file.
constexpr int INPUT_RECORD_FRAME_SIZE = 3034;

// Opens the file the command line named (IO_Init); playback wins over recording.
void InputRecord_Open();
void InputRecord_Close();
bool InputRecord_Recording();
bool InputRecord_Playing();
// Appends the game-visible state as one frame.
void InputRecord_RecordFrame();
// Reads the next frame over the game-visible state; at the end of the file (or a
// frame cut short) playback stops with a message and the state stays as it was left.
void InputRecord_PlaybackFrame();

// One frame in the file's layout, and back; false when the bytes are not a whole
// frame (nothing is changed then).
void InputRecord_Encode(const InputStateRecord& state, uint8_t out[INPUT_RECORD_FRAME_SIZE]);
bool InputRecord_Decode(const uint8_t* bytes, int length, InputStateRecord* state);
