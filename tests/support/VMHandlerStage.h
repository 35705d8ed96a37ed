// A run state with a stack, for driving one instruction handler at a time: push typed
// items, run one instruction word, read what the handler left on top.
#pragma once

#include "runtime/vm/VM.h"

#include <string>

class CHandlerStage
{
  public:
    CHandlerStage();
    ~CHandlerStage();
    CHandlerStage(const CHandlerStage&) = delete;
    CHandlerStage& operator=(const CHandlerStage&) = delete;

    // Pushes an item written as "d:1.5", "f:2", "i:7", "l:9", "b:1", "s:text", "s:" (empty),
    // "s:null", or a whole value "v:1.5" (real), "v:'ab" (string), "v:i32:3", "v:i64:4",
    // "v:undef", "v:ptr:5", "v:array", "v:kind:9" (a malformed kind).
    void Push(const std::string& item);
    // Runs one instruction word (with an optional operand); false when it raised an error,
    // whose message (the part after the report's headline) is then in Error().
    bool Run(uint32_t word, const void* operand = nullptr);
    // The top item: "d 1.5", "i 3", "l 7", "b 1", "s \"ab\"", "v real 5", "v int32 3", ...
    // read by its cell tags (a raw 4- or 8-byte number is read as the given type).
    std::string Top(int rawType) const;
    // Bytes on the stack.
    int Depth() const;
    const std::string& Error() const { return m_error; }
    VMExecState* State() { return &m_state; }

  private:
    VMExecState m_state;
    std::string m_error;
};
