// The stored forms of values and variable lists, as saved games and buffers write them.
#pragma once

class CVariableList;
class IBuffer;
struct VMValue;

// The stored form of saved games: the kind word, then the payload. An array met again
// inside itself, or one that would lie deeper than the reader accepts, is stored as
// undefined, so whatever is written reads back.
void VMValue_Serialise(const VMValue* value, IBuffer* buffer);
// Reads the stored form into value, which holds no payload. Stored data is outside
// input: a bad kind, count or length, or data cut short, gives false and leaves value
// undefined.
bool VMValue_Deserialise(VMValue* value, IBuffer* buffer);

// A variable list as its count, then each variable's name and stored value.
void VariableList_Serialise(CVariableList* list, IBuffer* buffer);
// Replaces the list's content; false when the stored data is damaged (what was read
// stays). A name the game does not know is reported and skipped.
bool VariableList_Deserialise(CVariableList* list, IBuffer* buffer);

// The global variables and their globalvar flags.
void Variable_Global_Save(IBuffer* buffer);
bool Variable_Global_Load(IBuffer* buffer);
