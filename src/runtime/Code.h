// Code units: one per piece of game code (script, event action, creation code,
// time-line moment, constant text), made from source text or from an entry of the
// game data's CODE chunk.
#pragma once

#include "runtime/vm/ByteCode.h"
#include "runtime/Value.h"

#include <cstdint>

class CInstance;
struct CodeNode;

enum CodeKind : int32_t
{
    CODE_PROGRAM = 1,
    CODE_EXPRESSION = 2,
    CODE_CONSTANT = 3, // an expression folded to one value
};

// A routine that runs in place of the unit's byte code (made outside the runtime).
using CodeNativeRoutine = void (*)(CInstance* self, CInstance* other);

class CCode
{
  public:
    // From text: source is borrowed (it lies in the game data or belongs to the creator).
    CCode(const char* source, bool isExpression);
    // From CODE entry index of the loaded game data (see Code_SetChunk).
    CCode(int index, bool isExpression);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // Compiles a unit made from text; true on success. The name is copied with every
    // white-space character made '_'.
    bool Compile(const char* name);
    const char* GetText() const { return m_source; }

    CCode* m_next = nullptr; // list of units made from the CODE chunk
    int32_t m_kind = CODE_PROGRAM;
    bool m_compiled = false;
    const char* m_source = nullptr;
    CodeNode* m_tree = nullptr; // syntax tree of a compiled unit (owned)
    VMValue m_constant{};       // the value of a constant unit
    VMBuffer* m_byteCode = nullptr;
    VMBuffer* m_debugInfo = nullptr;
    const char* m_text = nullptr; // the text error reports and the debugger show
    char* m_name = nullptr;
    int32_t m_index = -1;
    bool m_fromText = true;
    CodeNativeRoutine m_native = nullptr;
    char* m_ownedText = nullptr; // the copy of the source a compiled unit keeps
};

// The compiler phases, installed by the compiler: lex, parse, fold and (in byte-code
// mode) generate for code. They store the tree, the kind, the constant and the byte
// code in the unit, and record their first error with ReportCompileError.
using CodeCompiler = bool (*)(CCode* code);
void Code_SetCompiler(CodeCompiler compiler);
// Releases a unit's syntax tree; installed by the compiler.
using CodeTreeFree = void (*)(CodeNode* tree);
void Code_SetTreeFree(CodeTreeFree release);

// The loaded game data's CODE chunk: its offset table (count little-endian words) and
// the image they point into; an entry at offset 0 (an empty slot) or not inside the
// image loads as a unit without byte code. Debug side-file texts and line tables per
// entry may be given too.
void Code_SetChunk(const uint8_t* image, size_t imageSize, const uint8_t* offsets, int count);
void Code_SetDebugInfo(int index, const char* source, const uint8_t* lineTable, size_t lineTableSize);
void Code_ClearChunk();
bool Code_ChunkPresent();
int Code_ChunkCount();

// The units made from the CODE chunk, newest first.
CCode* Code_ChunkUnits();
int Code_ChunkUnitCount();

// The process-wide code array of the room loader.
int Code_Add(int index, bool isExpression);
CCode* Code_Get(int slot);
int Code_Count();
int Code_Capacity();
void Code_FreeAll();
