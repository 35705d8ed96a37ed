/*
 * Builds code units from source text or from entries of a loaded image, and keeps an array of them
 * addressed by slot. Code_SetChunk comes first because it drops the debug entries, then
 * Code_SetDebugInfo, then Code_Add, since the unit's constructor reads both. The image and line
 * tables are borrowed and must outlive the units that point into them. A unit from an entry counts
 * as compiled at once, while one from text waits for Compile and the installed compiler.
 */
#include "runtime/Code.h"

#include "base/MemoryManager.h"
#include "runtime/RuntimeError.h"

#include <cctype>
#include <cstring>
#include <unordered_map>

namespace
{
struct DebugEntry
{
    const char* source = nullptr;
    const uint8_t* lineTable = nullptr;
    size_t lineTableSize = 0;
};

struct CodeChunk
{
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
    const uint8_t* offsets = nullptr; // null: the game has no CODE chunk
    int count = 0;
    std::unordered_map<int, DebugEntry> debug;
};

CodeChunk Chunk;
// Head of the list linked through m_next. The index constructor adds a unit and the destructor
// takes it out, so the list does not own its units.
CCode* ChunkUnits = nullptr;
int ChunkUnitCount = 0;

CCode** CodeArray = nullptr;
int CodeArrayCount = 0;
int CodeArrayCapacity = 0;

CodeCompiler Compiler = nullptr;
CodeTreeFree TreeFree = nullptr;

uint32_t ReadWord(const uint8_t* p)
{
    // Words in the image may lie at any alignment, which a direct 32-bit read would not allow for.
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// A NUL-terminated text at offset inside the image, or null.
const char* ImageText(size_t offset)
{
    if (!Chunk.image || offset == 0 || offset >= Chunk.imageSize) return nullptr;
    // The terminator has to lie inside the image, otherwise a later reader of the text would run
    // past its end.
    const void* end = std::memchr(Chunk.image + offset, 0, Chunk.imageSize - offset);
    return end ? reinterpret_cast<const char*>(Chunk.image + offset) : nullptr;
}
} // namespace

void Code_SetCompiler(CodeCompiler compiler)
{
    Compiler = compiler;
}

void Code_SetTreeFree(CodeTreeFree release)
{
    TreeFree = release;
}

void Code_SetChunk(const uint8_t* image, size_t imageSize, const uint8_t* offsets, int count)
{
    Chunk.image = image;
    Chunk.imageSize = imageSize;
    Chunk.offsets = offsets;
    // Without an offset table the count is forced to 0, so the range test in the constructor also
    // protects against reading a null table.
    Chunk.count = offsets && count > 0 ? count : 0;
    // Debug entries are keyed by entry index and would otherwise attach to the new chunk's units.
    Chunk.debug.clear();
}

void Code_SetDebugInfo(int index, const char* source, const uint8_t* lineTable, size_t lineTableSize)
{
    Chunk.debug[index] = DebugEntry{source, lineTable, lineTableSize};
}

void Code_ClearChunk()
{
    Code_SetChunk(nullptr, 0, nullptr, 0);
}

bool Code_ChunkPresent()
{
    return Chunk.offsets != nullptr;
}

int Code_ChunkCount()
{
    return Chunk.count;
}

CCode* Code_ChunkUnits()
{
    return ChunkUnits;
}

int Code_ChunkUnitCount()
{
    return ChunkUnitCount;
}

CCode::CCode(const char* source, bool isExpression)
{
    m_kind = isExpression ? CODE_EXPRESSION : CODE_PROGRAM;
    m_source = source;
    m_index = -1;
    m_fromText = true;
}

CCode::CCode(int index, bool isExpression)
{
    m_fromText = false;
    m_index = index;
    m_kind = isExpression ? CODE_EXPRESSION : CODE_PROGRAM;
    // There is no text to compile here, and this makes Compile refuse the unit.
    m_compiled = true;
    m_source = "";
    if (index >= 0 && index < Chunk.count)
    {
        // Each table word is 4 bytes, so index 3 is read at byte 12.
        uint32_t entry = ReadWord(Chunk.offsets + size_t(index) * 4);
        // The entry: name reference, byte-code length, byte code. An offset of 0 is an
        // empty slot of the table, not the file's first bytes.
        if (entry != 0 && uint64_t(entry) + 8 <= Chunk.imageSize)
        {
            const char* name = ImageText(ReadWord(Chunk.image + entry));
            m_name = name ? MEM_STRDUP(name) : nullptr;
            uint32_t length = ReadWord(Chunk.image + entry + 4);
            // The 64-bit sum keeps a huge length from wrapping past the test. An entry that does
            // not fit keeps its name but gets no byte code; false marks the bytes as borrowed.
            if (uint64_t(entry) + 8 + length <= Chunk.imageSize)
                m_byteCode = new VMBuffer(Chunk.image + entry + 8, length, false);
        }
        // The empty text set above remains only for an index outside the chunk; an entry without
        // debug information has a null source.
        m_source = nullptr;
        auto debug = Chunk.debug.find(index);
        if (debug != Chunk.debug.end())
        {
            m_source = debug->second.source;
            const DebugEntry& info = debug->second;
            if (info.lineTable && info.lineTableSize >= 4)
            {
                // The table's first word counts the words after it. Three pairs make 6 words, or
                // 24 bytes, so the table must hold at least 28.
                uint64_t bytes = uint64_t(ReadWord(info.lineTable)) * 4;
                if (bytes <= info.lineTableSize - 4)
                    m_debugInfo = new VMBuffer(info.lineTable + 4, uint32_t(bytes), false);
            }
        }
    }
    m_text = m_source;
    // An index beyond the chunk joins the list as well. The destructor makes the same test, so
    // m_index and m_fromText must not change during the unit's life.
    if (index >= 0)
    {
        m_next = ChunkUnits;
        ChunkUnits = this;
        ++ChunkUnitCount;
    }
}

CCode::~CCode()
{
    if (!m_fromText && m_index >= 0)
    {
        // The walk holds the address of each link, so the head and a later unit are unlinked in
        // the same way.
        for (CCode** link = &ChunkUnits; *link; link = &(*link)->m_next)
        {
            if (*link == this)
            {
                *link = m_next;
                --ChunkUnitCount;
                break;
            }
        }
    }
    if (m_compiled)
    {
        if (m_tree && TreeFree) TreeFree(m_tree);
    }
    else
        VMValue_Free(&m_constant);
    delete m_byteCode;
    delete m_debugInfo;
    MEM_FREE(m_name);
    MEM_FREE(m_ownedText);
}

bool CCode::Compile(const char* name)
{
    // The name is replaced before the checks below, so even a refused call changes it, and a null
    // name clears it.
    MEM_FREE(m_name);
    m_name = nullptr;
    if (name)
    {
        m_name = MEM_STRDUP(name);
        // std::isspace is undefined for negative values, which a plain char above 127 can have.
        for (char* p = m_name; *p; ++p)
            if (std::isspace(static_cast<unsigned char>(*p))) *p = '_';
    }
    if (m_compiled)
    {
        ReportCompileError(this, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    if (!Compiler)
    {
        ReportCompileError(this, 0, "Internal Error: no compiler.");
        return false;
    }
    return Compiler(this);
}

int Code_Add(int index, bool isExpression)
{
    if (CodeArrayCount + 1 > CodeArrayCapacity)
    {
        // Growth is by half, rounded up: 10 slots become 15. The first allocation takes the
        // chunk's entry count, and the last test ensures room for one more when that count is 0.
        int capacity = (3 * CodeArrayCapacity + 1) / 2;
        if (capacity == 0) capacity = Chunk.count;
        if (capacity < CodeArrayCount + 1) capacity = CodeArrayCount + 1;
        MEM_RESIZE(CodeArray, size_t(capacity) * sizeof(CCode*));
        CodeArrayCapacity = capacity;
    }
    CCode* code = nullptr;
    if (Code_ChunkPresent())
    {
        // Index -1 leaves a null unit but still uses up a slot, so Code_Get can answer null for a
        // slot in range. Without a chunk, index is instead the offset of the source text in the
        // image.
        if (index != -1) code = new CCode(index, isExpression);
    }
    else
        code = new CCode(index > 0 ? ImageText(size_t(index)) : nullptr, isExpression);
    CodeArray[CodeArrayCount] = code;
    return CodeArrayCount++;
}

CCode* Code_Get(int slot)
{
    return slot >= 0 && slot < CodeArrayCount ? CodeArray[slot] : nullptr;
}

int Code_Count()
{
    return CodeArrayCount;
}

int Code_Capacity()
{
    return CodeArrayCapacity;
}

void Code_FreeAll()
{
    // The array owns its units. Deleting one also unlinks it from the chunk list, and deleting an
    // empty slot's null does nothing.
    for (int i = 0; i < CodeArrayCount; ++i)
        delete CodeArray[i];
    MEM_FREE(CodeArray);
    CodeArray = nullptr;
    CodeArrayCount = 0;
    CodeArrayCapacity = 0;
}
