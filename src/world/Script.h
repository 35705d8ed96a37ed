// Scripts: named pieces of game code that byte code and built-ins call by
// index, their table, the SCPT chunk, preparation and Script_Execute.
#pragma once

#include "data/package/GameImage.h"

#include <cstdint>
#include <string>
#include <vector>

class CCode;
class CInstance;
struct VMValue;

class CScript
{
  public:
    CCode* code = nullptr; // owned; null before preparation
    int codeIndex = -1;    // CODE entry for byte-code games
    std::string text;      // source text for source games
    const char* name = nullptr;

    virtual ~CScript();
    CCode* GetCode() const { return code; }
    const char* GetText() const { return text.c_str(); }
};

bool Script_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
// The same on the chunk at offset of the loaded game file (the loader's chunk walk).
bool Script_LoadChunk(uint32_t offset, uint32_t size);
bool Script_Prepare();
int Script_Count();
bool Script_Exists(int index);
const char* Script_GetName(int index);
int Script_Find(const char* name);
CScript* Script_Get(int index);
// Runs script index with up to 16 arguments; the caller's argument slots are
// restored afterwards. False for an index naming no script or a failed run.
bool Script_Execute(int index, CInstance* self, CInstance* other, int argc, VMValue* result, VMValue* args);
// The same, leaving argument_count as the caller had it: the action that runs a script
// passes a fixed five arguments, which the script must not read as its count.
bool Script_ExecuteKeepingArgumentCount(int index, CInstance* self, CInstance* other, int argc,
                                        VMValue* result, VMValue* args);
void Script_Clear();
void Script_FreeAll();
