// The game's options: the OPTN chunk, "options.ini" beside the game file and the
// ".qbdebug" side file of debugging runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern bool NewAudio;
extern bool ShowCursor;
extern bool SetDisplayMode;
extern int DisplayDepthCode, DisplayResolutionCode, DisplayFrequencyCode;
extern bool AltEnterFullScreen;
extern bool FreezeWhenInactive;
extern bool AllErrorsFatal;
extern bool Option_VariableErrors;
extern bool OptionFullScreen;
extern uint32_t OptionFlags;  // the new form's flag word as read
extern uint32_t WindowColour; // 0xBBGGRR with the alpha byte 0xFF on top
extern std::vector<std::string> OptionConstantNames, OptionConstantValues; // "" where none

// options.ini
extern int OrientLandscape, OrientLandscapeFlipped, OrientPortrait, OrientPortraitFlipped;
extern bool NewDebuggerFlag;
extern std::string DebuggerHost;
extern int DebuggerHostPort;

void Options_SetDefaults();
// The OPTN chunk at offset (absolute in the game image). False only for a new
// form whose version word is not 2; damage is reported through the loader.
bool Options_LoadChunk(uint32_t offset, uint32_t size);

class CIniFile;
// Applies the "DEFAULT" keys of the options file.
void Options_ReadIni(const CIniFile& ini);
// The parsed options file, kept for the rest of the run (owned; null: none).
void Options_KeepIni(CIniFile* ini);
const CIniFile* Options_Ini();

// The debug side file: takes ownership of a block from MEM_ALLOC. Always true; a
// file of the wrong size is kept but gives no tables.
bool DebugInfo_Load(uint8_t* data, uint32_t size);
void DebugInfo_Free();
// The debug line pairs of CODE entry index: count words at words (32-bit, in the
// side file). False when the side file has none for it.
bool DebugInfo_LineTable(uint32_t index, const uint8_t*& words, uint32_t& count);
// The source text of CODE entry index, or null.
const char* DebugInfo_SourceText(uint32_t index);
uint32_t DebugInfo_InstanceCount();
// The name of instance creation code k of the INST table (its entry's first word is the
// name's offset in the side file), or null: no side file, no such entry, offset 0 or a name
// that does not lie whole inside the file.
const char* DebugInfo_InstanceName(uint32_t k);
