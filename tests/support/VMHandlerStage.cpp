/*
 * Drives single instruction handlers on a hand-made run state, with no program loaded. Push turns
 * text items into typed cells, Run looks a handler up in VMOpTable and calls it on them, and Top
 * and Depth look at what it left. All of them work on the same m_state, whose stack grows down
 * from framePointer to sp, so the two are equal when it is empty. Run also catches a fatal error
 * raised by the handler and keeps its message.
 */
#include "support/VMHandlerStage.h"

#include "support/FatalErrorCapture.h"
#include "support/VMTestCode.h"

#include "base/MemoryManager.h"
#include "runtime/vm/VMStack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CHandlerStage::CHandlerStage()
{
    m_state.stackSize = VM_STACK_BLOCK;
    m_state.stackBase = static_cast<uint8_t*>(MEM_ALLOC(VM_STACK_BLOCK));
    m_state.tags = static_cast<uint8_t*>(MEM_ALLOC(VM_STACK_BLOCK / 4));
    m_state.framePointer = m_state.StackEnd() - VM_STACK_TOP_GAP;
    m_state.sp = m_state.framePointer;
    // Static, so the code pointer outlives the constructor; it covers one zero word, hence the
    // length of 4.
    static uint32_t noCode = 0;
    m_state.code = reinterpret_cast<const uint8_t*>(&noCode);
    m_state.codeLength = 4;
}

CHandlerStage::~CHandlerStage()
{
    VM_ReleaseRegion(&m_state, m_state.sp, m_state.framePointer);
}

int CHandlerStage::Depth() const
{
    return int(m_state.framePointer - m_state.sp);
}

void CHandlerStage::Push(const std::string& item)
{
    VMExecState* s = &m_state;
    // Only the first colon splits: "v:i32:3" gives kind "v" and rest "i32:3".
    std::string kind = item.substr(0, item.find(':'));
    std::string rest = item.find(':') == std::string::npos ? "" : item.substr(item.find(':') + 1);
    uint8_t*& sp = s->sp;
    // sp is lowered by the item's size before the store, so the new item starts at sp. Base 0 lets
    // whole numbers be written in hex: "i:0x10" pushes 16.
    if (kind == "d")
        sp -= 8, VM_StoreRaw(s, sp, std::strtod(rest.c_str(), nullptr));
    else if (kind == "f")
        sp -= 4, VM_StoreRaw(s, sp, float(std::strtod(rest.c_str(), nullptr)));
    else if (kind == "i" || kind == "b")
        sp -= 4, VM_StoreRaw(s, sp, int32_t(std::strtol(rest.c_str(), nullptr, 0)));
    else if (kind == "l")
        sp -= 8, VM_StoreRaw(s, sp, int64_t(std::strtoll(rest.c_str(), nullptr, 0)));
    else if (kind == "s")
        sp -= 4, VM_StoreString(s, sp, rest == "null" ? 0 : VM_NewString(s, rest.c_str()));
    else
    {
        // Other prefixes end up here as a 16-byte value. The quote is tested first, so "v:'undef"
        // is a string, and text matching no form is parsed as a real.
        VMValue v{};
        if (rest.rfind("'", 0) == 0)
            VMValue_SetString(&v, rest.c_str() + 1);
        else if (rest.rfind("i32:", 0) == 0)
            v.kind = VALUE_INT32, v.v32 = int32_t(std::strtol(rest.c_str() + 4, nullptr, 0));
        else if (rest.rfind("i64:", 0) == 0)
            v.kind = VALUE_INT64, v.v64 = std::strtoll(rest.c_str() + 4, nullptr, 0);
        else if (rest == "undef")
            v.kind = VALUE_UNDEFINED;
        else if (rest.rfind("ptr:", 0) == 0)
            v.kind = VALUE_PTR, v.v64 = std::strtoll(rest.c_str() + 4, nullptr, 0);
        else if (rest == "array")
        {
            VMValue one{};
            VMValue_SetElement(&v, &one, 0);
        }
        else if (rest.rfind("kind:", 0) == 0)
            v.kind = uint32_t(std::strtol(rest.c_str() + 5, nullptr, 0));
        else
            VMValue_SetReal(&v, std::strtod(rest.c_str(), nullptr));
        sp -= 16;
        VM_StoreValue(s, sp, v);
    }
}

bool CHandlerStage::Run(uint32_t word, const void* operand)
{
    m_error.clear();
    CFatalErrorCapture fatal;
    m_state.aborted = false;
    m_state.pc = 0;
    VM_CurrentRun = nullptr;
    // The top byte of the word picks the handler, and the stack pointer it returns becomes the
    // stage's, so the next Push or Top carries on from there.
    m_state.sp = VMOpTable[(word >> 24) & OPCODE_SLOT_MASK](word, m_state.sp,
                                                            static_cast<const uint8_t*>(operand), &m_state);
    if (!fatal.ExitCode()) return true;
    // The report quotes the message after the headline's blank lines.
    std::string output = fatal.Output();
    size_t at = output.find(":\n\n\n");
    if (at != std::string::npos)
    {
        size_t start = at + 4;
        // With no newline after the message, find gives npos and the count reaches to the end of
        // the output.
        m_error = output.substr(start, output.find('\n', start) - start);
    }
    else
        m_error = output;
    return false;
}

std::string CHandlerStage::Top(int rawType) const
{
    const VMExecState* s = &m_state;
    const uint8_t* p = s->sp;
    if (p >= s->framePointer) return "empty";
    char text[128];
    // Tags decide before rawType does: only cells that are neither a value nor a string are read
    // as rawType.
    if (VM_IsValue(s, p))
    {
        VMValue v = VM_LoadValue(p);
        std::string d = TestCode_Describe(v);
        // TestCode_Describe gives a bare number for a real, so the kind is added here: 5 becomes
        // "v real 5".
        if (VMValue_Kind(&v) == VALUE_REAL) d = "real " + d;
        return "v " + d;
    }
    if (*s->Tag(p) == VMTAG_STRING)
    {
        const char* str = s->strings.Get(VM_Load<uint32_t>(p));
        return str ? "s \"" + std::string(str) + "\"" : "s null";
    }
    switch (rawType)
    {
    case VMT_DOUBLE:
        std::snprintf(text, sizeof text, "d %.17g", VM_Load<double>(p));
        break;
    case VMT_FLOAT:
        std::snprintf(text, sizeof text, "f %.9g", double(VM_Load<float>(p)));
        break;
    case VMT_LONG:
        std::snprintf(text, sizeof text, "l %lld", static_cast<long long>(VM_Load<int64_t>(p)));
        break;
    case VMT_BOOL:
        std::snprintf(text, sizeof text, "b %d", VM_Load<int32_t>(p));
        break;
    default:
        std::snprintf(text, sizeof text, "i %d", VM_Load<int32_t>(p));
        break;
    }
    return text;
}
