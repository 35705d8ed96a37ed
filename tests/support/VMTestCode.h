// Code units from assembler listings, and running them on the virtual machine.
#pragma once

#include "runtime/Code.h"
#include "runtime/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;

struct TestCodeOptions
{
    const char* name = "test_code";
    bool expression = false;
    const char* source = nullptr;     // source text for line lookups
    std::vector<uint32_t> debugPairs; // {code offset, text offset} pairs
};

inline TestCodeOptions TestCode_Named(const char* name)
{
    TestCodeOptions options;
    options.name = name;
    return options;
}

// A compiled unit holding the assembled listing; a listing that does not assemble
// fails the test and gives a unit without byte code.
std::unique_ptr<CCode> TestCode_Make(const std::string& listing, const TestCodeOptions& options = {});
// A unit holding exactly these bytes.
std::unique_ptr<CCode> TestCode_FromBytes(const std::vector<uint8_t>& bytes, const char* name = "test_code");

// The value marking a result the run left untouched.
constexpr double UNTOUCHED_RESULT = -424242.0;
// Runs code through Code_Execute; the result starts as UNTOUCHED_RESULT.
VMValue TestCode_Run(CCode* code, CInstance* self = nullptr, CInstance* other = nullptr);
// Runs a listing as an expression unit and gives its result.
VMValue TestCode_Eval(const std::string& listing, CInstance* self = nullptr, CInstance* other = nullptr);
// The text form of a value ("3", "ab", "int32 5", "int64 7", "undefined", ...) for tables.
std::string TestCode_Describe(const VMValue& value);
