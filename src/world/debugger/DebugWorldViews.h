// The debugger's views of the game world: one instance with its built-in fields, the current
// room's instance list, windows of at most 50 entries of the data structures and the setters
// of one element, the global state, and pages of binary buffers. Ids come from the peer and
// are looked up in the live tables; what is missing is answered in-band.
#pragma once

#include <cstdint>

class CDebugReader;
class CDebugWriter;
class CInstance;
struct VMValue;

constexpr int DEBUG_WINDOW = 50;
constexpr int DEBUG_GRID_CELLS = 400;
constexpr int DEBUG_ARRAY_ROWS = 10;
constexpr int DEBUG_BUFFER_PAGE = 1024;

void Debug_WriteInstance(CDebugWriter& w, CInstance* instance);
void Debug_WriteInstanceList(CDebugWriter& w, bool wanted);
void Debug_WriteDSCounts(CDebugWriter& w);
void Debug_WriteGlobalState(CDebugWriter& w, int32_t flags);
void Debug_WriteVMState(CDebugWriter& w, int32_t flags);
// Answers total and the count of the window from start (start < 0: all when they fit).
int Debug_WriteWindowHeader(CDebugWriter& w, int total, int start);
// kind 0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid; false for another kind.
bool Debug_WriteDSWindow(CDebugWriter& w, int kind, int index, int start);
bool Debug_SetDSValue(int kind, int index, int position, int second, const VMValue* value);
// Rows of an array from row first (first < 0: all when at most 10).
void Debug_WriteArrayRows(CDebugWriter& w, uint64_t arrayId, int32_t first);
void Debug_WriteBufferPage(CDebugWriter& w, int32_t index, uint32_t page);
// s32 -1 when there is nothing to read (or it is asked off the main thread); else the ids, the size and the
// pixels as read back.
void Debug_WriteTexturePixels(CDebugWriter& w, int32_t id, bool texturePage);
// u32 35, the 32 render states, the draw colour, alpha and the 3-D switch; u32 0 when not wanted.
void Debug_WriteRenderStatus(CDebugWriter& w, bool wanted);
// s32 the number of textures; when there are any, the application surface and the surfaces.
void Debug_WriteSurfaces(CDebugWriter& w, bool wanted);
