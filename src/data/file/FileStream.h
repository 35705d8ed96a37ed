// LoadSaveFile: the runner's own file stream. Opening for reading loads the whole file
// (program folder first, then the save area) into a grow buffer that every read works on;
// opening for writing collects everything in the buffer and writes it into the save area in
// one piece when the stream is closed.
#pragma once

#include <string>

class IBuffer;

struct LoadSaveFile
{
    IBuffer* buffer = nullptr; // grow buffer, alignment 1; its position is the stream's
    bool text = false;         // opened with "t"
    std::string writeName;     // the name given at opening, kept when the stream may write
    bool writeBack = false;    // the buffer goes to the save area at closing
};

// mode letters anywhere: "t" text, "r" read, "w" and "+" write, "a" read, write and append.
// Null when only reading was asked and the file was not found.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// A read stream over a copy of the bytes of a text (no byte-order mark handling).
LoadSaveFile* LoadSave_fopenFromText(const char* text);
// Writes back when asked and frees the stream; false when a needed write-back failed.
bool LoadSave_fclose(LoadSaveFile* f);
int LoadSave_ftell(LoadSaveFile* f);
int LoadSave_fseek(LoadSaveFile* f, int offset, int origin);
int LoadSave_fsize(LoadSaveFile* f);
bool LoadSave_feof(LoadSaveFile* f);
bool LoadSave_feoln(LoadSaveFile* f);
// The byte at the position, which advances by 1; at or beyond the end 0xFF (still advancing).
int LoadSave_fgetc(LoadSaveFile* f);
// Skips white space, converts a decimal number (sign, digits, point and digits, exponent)
// and answers the bytes the number took; 0 and nothing taken when there is none.
int LoadSave_ReadReal(LoadSaveFile* f, double* out);
int LoadSave_fread(void* destination, int elementSize, int count, LoadSaveFile* f);
int LoadSave_fwrite(const void* bytes, int elementSize, int count, LoadSaveFile* f);
