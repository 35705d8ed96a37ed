// A small remote-debugger client for tests: it connects to a game's debug server over
// loopback, speaks the greeting exchange and the request and reply format byte by byte as a
// debugger must, and parses the replies the tests look at (values, variables, the VM state
// and the game-structure packet).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A request body under construction.
struct DebugBody
{
    std::vector<uint8_t> bytes;
    DebugBody& U32(uint32_t v);
    DebugBody& S32(int32_t v) { return U32(uint32_t(v)); }
    DebugBody& U64(uint64_t v);
    DebugBody& F64(double v);
    DebugBody& String(const std::string& text); // u32 length with the NUL, the text, NUL
    DebugBody& Bytes(const std::vector<uint8_t>& b);
};

// Reads a reply body; a read past the end sets failed and answers 0.
struct DebugParse
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool failed = false;
    explicit DebugParse(const std::vector<uint8_t>& b, size_t from = 0) : bytes(b), at(from) {}
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    float F32();
    double F64();
    std::string String();
    void Skip(size_t n);
};

// One debugger value.
struct DebugValue
{
    uint32_t kind = 5;
    double real = 0;
    std::string text;
    uint64_t id = 0; // arrays
    int64_t integer = 0;
};
DebugValue DebugParseValue(DebugParse& p);
// A variables block: id to value.
std::map<uint32_t, DebugValue> DebugParseVariables(DebugParse& p);

struct DebugCodeUnit
{
    uint32_t index;
    std::string name;
    std::vector<uint8_t> code;
};
struct DebugHandler
{
    int type, subtype;
    uint32_t codeIndex;
    uint64_t codeId;
    std::string name;
};
struct DebugObject
{
    uint32_t index;
    std::string name;
    std::vector<DebugHandler> handlers;
};
struct DebugStructure
{
    std::vector<DebugCodeUnit> code;
    std::vector<DebugObject> objects;
    std::vector<std::string> functions, builtinVariables;
    std::map<std::string, uint32_t> userVariables; // name to id
    std::map<std::string, uint64_t> scripts;       // name to code id
    bool ok = false;
};
// Parses a whole structure packet (header included); ok is false when any part is short.
DebugStructure DebugParseStructure(const std::vector<uint8_t>& packet);

class CDebugClient
{
  public:
    ~CDebugClient() { Close(); }
    // Connects to the port on loopback, retrying while the game starts (up to timeoutMs).
    bool Connect(int port, int timeoutMs = 15000);
    // The greeting exchange; a wrong login word is sent when good is false.
    bool LogIn(bool good = true);
    void Close();
    bool SendRaw(const void* bytes, size_t n);
    bool Send(uint32_t command, const DebugBody& body = DebugBody());
    // One whole reply (header included) within timeoutMs; empty when none comes.
    std::vector<uint8_t> Receive(int timeoutMs = 5000);
    // Send, then the reply; empty when none comes.
    std::vector<uint8_t> Ask(uint32_t command, const DebugBody& body = DebugBody());
    // Whether the game closed the connection within timeoutMs.
    bool ClosedByPeer(int timeoutMs = 5000);
    int fd = -1;

  private:
    bool ReadExactly(uint8_t* out, size_t n, int timeoutMs);
};

// A loopback TCP port nobody listens on right now.
int DebugFreePort();
