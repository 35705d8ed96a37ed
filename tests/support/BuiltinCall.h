// Calls registered built-ins by name the way the virtual machine does: result cleared to
// the real 0, CurrentBuiltin set, the argument slots freed after the call.
#pragma once

#include "runtime/BuiltinFunction.h"
#include "runtime/Value.h"

#include <cstring>
#include <string>
#include <vector>

// An owned value, convertible from numbers and texts so tables of cases read naturally:
// {"string_copy", {"hello", 4, 10}}.
class CArg
{
  public:
    CArg(double x) { VMValue_SetReal(&m_Value, x); }
    CArg(int x) { VMValue_SetReal(&m_Value, x); }
    CArg(const char* text) { VMValue_SetString(&m_Value, text); }
    explicit CArg(const VMValue& value) { VMValue_Copy(&m_Value, &value); }
    CArg(const CArg& other) { VMValue_Copy(&m_Value, &other.m_Value); }
    CArg& operator=(const CArg& other)
    {
        if (this != &other)
        {
            VMValue_Free(&m_Value);
            m_Value = {};
            VMValue_Copy(&m_Value, &other.m_Value);
        }
        return *this;
    }
    ~CArg() { VMValue_Free(&m_Value); }

    static CArg Kind(uint32_t kindWord)
    {
        CArg arg(0);
        arg.m_Value.kind = kindWord;
        return arg;
    }
    static CArg NullString() { return Kind(VALUE_STRING); }
    static CArg Undefined() { return Kind(VALUE_UNDEFINED); }
    static CArg Int32(int32_t x)
    {
        CArg arg = Kind(VALUE_INT32);
        arg.m_Value.v32 = x;
        return arg;
    }
    static CArg Int64(int64_t x)
    {
        CArg arg = Kind(VALUE_INT64);
        arg.m_Value.v64 = x;
        return arg;
    }

    const VMValue& Value() const { return m_Value; }
    VMValue& Value() { return m_Value; }
    uint32_t KindWord() const { return m_Value.kind; }
    double Real() const { return m_Value.real; }
    // The text of a string value; "" for a null text or any other kind.
    std::string Text() const
    {
        return (m_Value.kind & VALUE_KIND_MASK) == VALUE_STRING && m_Value.str != nullptr ? m_Value.str : "";
    }

  private:
    VMValue m_Value = {};
};

// A built-in's result.
using CResult = CArg;

// Calls the built-in registered under name with copies of args. The slots are the ones the
// routine sees, so a routine that writes into an argument's array writes into the shared
// record. A name that nothing registered gives an undefined result.
inline CResult CallBuiltin(const char* name, const std::vector<CArg>& args)
{
    CResult result = CArg::Undefined();
    int index = -1;
    if (!Code_FindFunction(name, &index) || index < 0 || index >= FUNCTION_INDEX_SCRIPT) return result;
    result = CArg(0);
    std::vector<VMValue> slots(args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i)
        VMValue_Copy(&slots[i], &args[i].Value());
    const BuiltinFunction* previous = CurrentBuiltin;
    CurrentBuiltin = &BuiltinTable.items[index];
    BuiltinTable.items[index].routine(&result.Value(), nullptr, nullptr, static_cast<int>(args.size()),
                                      slots.data());
    CurrentBuiltin = previous;
    for (VMValue& slot : slots)
        VMValue_Free(&slot);
    return result;
}

// The bits of a real, so tests tell -0 from 0 and compare exactly.
inline uint64_t RealBits(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}
