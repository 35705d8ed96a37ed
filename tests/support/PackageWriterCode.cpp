/*
 * Assembles a listing, then walks its words one instruction at a time to note which instructions
 * name a variable or a built-in function. Each step depends on the operand size, so a wrong size
 * would make operand data be read as instructions.
 */
#include "support/PackageWriterCode.h"

#include "runtime/BuiltinFunction.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/CodeVariable.h"
#include "support/Assembler.h"

#include <gtest/gtest.h>

namespace
{
uint32_t OperandBytes(uint32_t word)
{
    // Indexed by bits 16 to 19 of the instruction word. Entry 0 is 8 bytes, so the walk steps 1 +
    // 8 / 4 = 3 words.
    static const uint32_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t opcode = static_cast<uint8_t>(word >> 24);
    if ((opcode & OPCODE_HAS_OPERAND) == 0 || (opcode & OPCODE_BRANCH_FORM) != 0) return 0;
    return sizes[(word >> 16) & 0xf];
}
} // namespace

PackageCode PackageCode_Assemble(const std::string& name, const std::string& listing)
{
    PackageCode code;
    code.name = name;
    AssembledCode a = Assembler_Assemble(listing);
    EXPECT_TRUE(a.ok) << a.error;
    code.words = a.words;
    for (uint32_t i = 0; i < code.words.size(); i += 1 + OperandBytes(code.words[i]) / 4)
    {
        uint32_t w = code.words[i];
        uint8_t opcode = static_cast<uint8_t>(w >> 24);
        uint32_t type1 = (w >> 16) & 0xf;
        if (i + 1 >= code.words.size()) break;
        uint32_t operand = code.words[i + 1];
        // The operand splits into a 29-bit variable id and three top bits: 0xA0000007 gives 7 and
        // 5. The position kept is the instruction's word, not the operand's.
        if ((opcode == OP_PUSH && type1 == VMT_VARIABLE) || (opcode == OP_POP && type1 != VMT_EMPTY))
            code.variables.push_back(
                {Code_Variable_GetName(static_cast<int>(operand & 0x1FFFFFFFu)), i, operand >> 29});
        else if (opcode == OP_CALL)
        {
            int index = static_cast<int>(operand);
            EXPECT_TRUE(index >= 0 && index < BuiltinTable.count) << "call of " << index << " in " << name;
            // EXPECT_TRUE does not stop the function, so the range is tested again before the
            // table is read.
            if (index >= 0 && index < BuiltinTable.count)
                code.functions.push_back({BuiltinTable.items[index].name, i, 0});
        }
    }
    return code;
}
