// The remote debugger's requests and replies: the command handlers, the batch of
// sub-commands, and the reply header (tag 0xbe11c0de, total length, command). Replies go out
// raw on the link's connection, one write each.
//
// A request is read through a bounded reader: a body shorter than its command needs, or a
// reply that would pass DEBUG_MAX_REPLY, makes the request garbage (no reply is sent and the
// link is closed). Ids the peer sends (code, arrays, instances, data structures, buffers) are
// looked up in the live tables; nothing a peer sends is taken as an address.
#pragma once

#include <cstddef>
#include <cstdint>

class CDebugReader;
class CDebugWriter;

constexpr size_t DEBUG_MAX_REPLY = 64 * 1024 * 1024;

enum DebugCommand : uint32_t
{
    DEBUG_STATUS = 1,
    DEBUG_GAME_STRUCTURE = 2,
    DEBUG_PAUSE = 3,
    DEBUG_RUN = 4,
    DEBUG_STEP = 6,
    DEBUG_INSTANCES = 7,
    DEBUG_BREAKPOINTS = 8,
    DEBUG_EVALUATE = 9,
    DEBUG_VM_STATE = 10,
    DEBUG_ARRAYS = 11,
    DEBUG_DS_WINDOWS = 12,
    DEBUG_RESTART = 13,
    DEBUG_MOUSE_INSTANCE = 14,
    DEBUG_BUFFERS = 15,
    DEBUG_DS_SET = 16,
    DEBUG_TEXTURES = 17,
    DEBUG_BATCH = 18,
};

// Answers one whole request (header included) into reply, which is left empty when the
// command has none. False when the request is garbage.
bool ProcessDebugPacket(CDebugWriter& reply, const uint8_t* request, size_t length);
// Reads one sub-command's request body and appends its sub-reply; false for an unknown one.
bool Debug_ReadCommand(uint32_t command, CDebugWriter& reply, CDebugReader& request);
