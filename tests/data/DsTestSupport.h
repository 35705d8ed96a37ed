/*
 * Lets a test call a built-in by name and hold its answer. R and S make the arguments, CallBuiltin
 * hands them to the routine, and the answer comes back in an Owned that frees itself. A value
 * given to CallBuiltin belongs to it from then on, so a test must neither free it nor pass it
 * again. DsTest resets the tables and the error state that tests would otherwise share.
 */
#pragma once

// Calling the ds built-ins as the virtual machine does: arguments made, the result
// preset to the real 0, the arguments freed afterwards.

#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsCommon.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

inline VMValue R(double r)
{
    VMValue v{};
    VMValue_SetReal(&v, r);
    return v;
}

inline VMValue S(const char* text)
{
    VMValue v{};
    VMValue_SetString(&v, text);
    return v;
}

// An owned value (freed on destruction).
class Owned
{
  public:
    Owned() = default;
    // Takes over the value without copying it, so the caller must not free it as well.
    explicit Owned(const VMValue& v) : m_v(v) {}
    // The source is reset so that the two destructors do not free the same string or array.
    Owned(Owned&& o) noexcept : m_v(o.m_v) { o.m_v = VMValue{}; }
    Owned& operator=(Owned&& o) noexcept
    {
        if (this != &o)
        {
            VMValue_Free(&m_v);
            m_v = o.m_v;
            o.m_v = VMValue{};
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    ~Owned() { VMValue_Free(&m_v); }

    VMValue* p() { return &m_v; }
    const VMValue& v() const { return m_v; }
    uint32_t Kind() const { return m_v.kind; }
    double Real() const { return m_v.real; }
    // Number and kind must both match exactly: -0 passes for 0, but an integer or a marked kind
    // does not.
    bool IsReal(double r) const { return m_v.kind == VALUE_REAL && m_v.real == r; }
    bool IsText(const char* t) const
    {
        return m_v.kind == VALUE_STRING && std::string(m_v.str ? m_v.str : "") == t;
    }
    bool IsUndefined() const { return m_v.kind == VALUE_UNDEFINED; }
    std::string Text() const { return m_v.kind == VALUE_STRING && m_v.str ? m_v.str : ""; }

  private:
    VMValue m_v{};
};

inline ::testing::AssertionResult RealIs(const Owned& o, double r)
{
    if (o.IsReal(r)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "kind " << o.Kind() << " value " << o.Real() << " text \""
                                         << o.Text() << "\", expected real " << r;
}

inline ::testing::AssertionResult TextIs(const Owned& o, const char* t)
{
    if (o.IsText(t)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "kind " << o.Kind() << " value " << o.Real() << " text \""
                                         << o.Text() << "\", expected text \"" << t << "\"";
}

inline Owned CallBuiltin(const char* name, std::vector<VMValue> args)
{
    // One flag serves the whole test program, since the static of an inline function is shared by
    // all files that include it.
    static bool registered = false;
    if (!registered)
    {
        InitDSFunctions();
        registered = true;
    }
    int index = -1;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; an unknown
    // name answers the preset 0.
    EXPECT_TRUE(Code_FindFunction(name, &index)) << name;
    Owned result;
    if (index < 0) return result;
    CurrentBuiltin = &BuiltinTable.items[index];
    BuiltinTable.items[index].routine(result.p(), nullptr, nullptr, int(args.size()), args.data());
    for (VMValue& a : args)
        VMValue_Free(&a);
    return result;
}

inline int CallId(const char* name, std::vector<VMValue> args = {})
{
    return int(CallBuiltin(name, std::move(args)).Real());
}

// Every test starts with empty tables and the start-up state.
class DsTest : public ::testing::Test
{
  protected:
    void SetUp() override { RuntimeError_Reset(); }
    void TearDown() override
    {
        RuntimeError_Reset(); // an aborting report would silence the next test's reports
        AsyncList_FreeAll();
        Ds_FreeAll();
        SelectGridAccessors(true);
    }
};

// Must match the reported wording exactly, as the tests search the console text for it.
constexpr const char* kNoSuchDs = "Data structure with index does not exist.";
