/*
 * Builds code units straight from bytes or assembled listings and runs them through Code_Execute.
 * TestCode_Eval chains the steps: it assembles an expression unit, runs it and returns the result.
 * Both builders copy their byte code into buffers of their own, so the caller's vectors may go
 * away.
 */
#include "support/VMTestCode.h"

#include "support/Assembler.h"

#include "base/MemoryManager.h"
#include "runtime/CodeExecute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace
{
VMBuffer* OwnedBuffer(const void* data, size_t size)
{
    // At least one byte is allocated, so empty data still gives a block; the copy is skipped then
    // because an empty vector's data() may be null.
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    return new VMBuffer(copy, uint32_t(size), true);
}
} // namespace

std::unique_ptr<CCode> TestCode_FromBytes(const std::vector<uint8_t>& bytes, const char* name)
{
    auto code = std::make_unique<CCode>(static_cast<const char*>(nullptr), false);
    code->m_compiled = true;
    code->m_name = MEM_STRDUP(name);
    code->m_byteCode = OwnedBuffer(bytes.data(), bytes.size());
    return code;
}

std::unique_ptr<CCode> TestCode_Make(const std::string& listing, const TestCodeOptions& options)
{
    AssembledCode assembled = Assembler_Assemble(listing);
    EXPECT_TRUE(assembled.ok) << assembled.error;
    auto code = std::make_unique<CCode>(options.source, options.expression);
    code->m_compiled = true;
    code->m_text = options.source;
    code->m_name = MEM_STRDUP(options.name);
    // The buffer size is in bytes, so 3 words make a 12-byte buffer.
    if (assembled.ok) code->m_byteCode = OwnedBuffer(assembled.words.data(), assembled.words.size() * 4);
    if (!options.debugPairs.empty())
        code->m_debugInfo = OwnedBuffer(options.debugPairs.data(), options.debugPairs.size() * 4);
    return code;
}

VMValue TestCode_Run(CCode* code, CInstance* self, CInstance* other)
{
    VMValue result{};
    // Set before the run, so a unit that writes no result can be told from one that gives 0.
    VMValue_SetReal(&result, UNTOUCHED_RESULT);
    Code_Execute(self, other, code, &result);
    return result;
}

VMValue TestCode_Eval(const std::string& listing, CInstance* self, CInstance* other)
{
    TestCodeOptions options;
    options.expression = true;
    auto code = TestCode_Make(listing, options);
    return TestCode_Run(code.get(), self, other);
}

std::string TestCode_Describe(const VMValue& value)
{
    char text[128];
    switch (VMValue_Kind(&value))
    {
    case VALUE_REAL:
        std::snprintf(text, sizeof text, "%.17g", value.real);
        return text;
    case VALUE_STRING:
        // A null string shows as "", the same as an empty one.
        return std::string("\"") + (value.str ? value.str : "") + "\"";
    case VALUE_INT32:
        return "int32 " + std::to_string(value.v32);
    case VALUE_INT64:
        return "int64 " + std::to_string(value.v64);
    case VALUE_UNDEFINED:
        return "undefined";
    case VALUE_ARRAY:
        return "array";
    case VALUE_PTR:
        return "pointer";
    default:
        return "kind " + std::to_string(VMValue_Kind(&value));
    }
}
