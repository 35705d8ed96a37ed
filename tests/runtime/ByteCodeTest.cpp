/*
 * Pins down the byte code format at the word level: opcode and type tables, instruction encoding,
 * the growing write buffer, the debug line map and the string table. The assembler turns text into
 * 32-bit words that are compared with hand-written values, and the disassembler's listing is
 * assembled again to show that the two agree. Variable and string indices are taken from the Add
 * calls instead of being assumed, because those tables outlive a single test.
 */
#include "support/Assembler.h"
#include "support/Disassembler.h"

#include "base/MemoryManager.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ByteCode, OpcodeTableFollowsTheHandlerSlots)
{
    // ORDER OP: every opcode's handler slot is its low five bits, and no two opcodes
    // other than popz and break share one.
    int slotUse[VM_HANDLER_SLOTS] = {};
    for (int i = 0; i < VM_OPCODE_COUNT; ++i)
        ++slotUse[VMOpInfoTable[i].opcode & OPCODE_SLOT_MASK];
    // Popz and break meet in slot 31 (0xff & 31), so that slot is counted twice and each other
    // slot once; a gap and an unplanned clash both fail here.
    for (int slot = 0; slot < VM_HANDLER_SLOTS; ++slot)
        EXPECT_EQ(slotUse[slot], slot == (OP_POPZ & OPCODE_SLOT_MASK) ? 2 : 1) << slot;
    for (int i = 0; i < VM_OPCODE_COUNT; ++i)
    {
        const VMOpInfo& info = VMOpInfoTable[i];
        EXPECT_EQ(info.form == OPFORM_BRANCH, (info.opcode & OPCODE_BRANCH_FORM) && info.opcode != OP_BREAK &&
                                                  !(info.opcode & OPCODE_HAS_OPERAND))
            << info.mnemonic;
    }
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(VM_IsKnownOpcode(uint8_t(byte)), VM_OpInfo(byte) != nullptr) << byte;
    EXPECT_STREQ(VM_OpName(0xda), "call");
    EXPECT_STREQ(VM_OpName(0x01), "unknown");
}

TEST(ByteCode, TypeTables)
{
    // Operand bytes follow the instruction word, item bytes lie on the stack, and the two can
    // differ: type 5 (.v) has a 4-byte operand but a 16-byte item. Type 15 (.e) has neither, since
    // its value sits in the low 16 bits of the word.
    const int operand[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    const int item[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int t = 0; t < 16; ++t)
    {
        EXPECT_EQ(VM_OperandSize(t), operand[t]) << t;
        EXPECT_EQ(VM_StackItemSize(t), item[t]) << t;
    }
    EXPECT_STREQ(VM_TypeSuffix(VMT_VARIABLE), ".v");
    EXPECT_STREQ(VM_TypeSuffix(VMT_EMPTY), ".e");
    EXPECT_STREQ(VM_TypeSuffix(7), "");
}

TEST(ByteCode, AssemblerEncodesTheWordShapes)
{
    int sx = Code_Variable_Add("asm_x");
    // The top byte is the opcode, the next holds type2 then type1, and the low 16 bits an
    // immediate: conv.i.v is 03, 52, 0000. Branches use the low 24 bits, so -1 is ffffff. A 64-bit
    // operand goes low word first. Instance self is -1 in the immediate, while 100005 is stored as
    // 5 with different top bits in the variable word.
    struct Case
    {
        const char* line;
        std::vector<uint32_t> words;
    } cases[] = {
        {"push.e -32768", {0xc00f8000u}},
        {"push.i 70000", {0xc0020000u, 70000u}},
        {"push.l 3000000000", {0xc0030000u, 3000000000u, 0u}},
        {"add.i.d", {0x08020000u}}, // type1 .i (top), type2 .d (below)
        {"conv.i.v", {0x03520000u}},
        {"call.i 42 3", {0xda020003u, 42u}},
        {"dup.i 1", {0x82020001u}},
        {"break.e -1", {0xff0fffffu}},
        {"popenv drop", {VM_POPENV_DROP_WORD}},
        {"b -1", {0xb7ffffffu}},
        {"push.v self.asm_x", {0xc005ffffu, 0xa0000000u | uint32_t(sx)}},
        {"push.v 100005.asm_x", {0xc0050005u, 0xe0000000u | uint32_t(sx)}},
        {"pop.v.d stack.asm_x[]", {0x41050000u, uint32_t(sx)}},
        {"pop.e.v 257", {0x415f0101u}},
    };
    for (const Case& c : cases)
    {
        AssembledCode code = Assembler_Assemble(c.line);
        ASSERT_TRUE(code.ok) << c.line << ": " << code.error;
        EXPECT_EQ(code.words, c.words) << c.line;
    }
    EXPECT_FALSE(Assembler_Assemble("frob.i").ok);
    EXPECT_FALSE(Assembler_Assemble("b nowhere").ok);
    EXPECT_FALSE(Assembler_Assemble("push.v 200000.asm_x").ok); // beyond the immediate
}

TEST(ByteCode, LabelsResolveToWordOffsets)
{
    AssembledCode code = Assembler_Assemble("top:\n push.e 1\n bt top\n b end\n push.d 1.5\nend:\n");
    ASSERT_TRUE(code.ok) << code.error;
    // Offsets count from the branch's own word: bt is word 1 and top is word 0, giving -1. The b
    // at word 2 has to reach word 6.
    EXPECT_EQ(VM_BranchOffset(code.words[1]), -1);
    EXPECT_EQ(VM_BranchOffset(code.words[2]), 4); // over itself and the 3 words of push.d
}

TEST(ByteCode, ListingReassemblesToTheSameWords)
{
    CodeStrings_Add("hello \"world\"");
    Code_Variable_Add("listing_y");
    const char* listing = "start:\n"
                          "    push.s \"hello \\\"world\\\"\"\n"
                          "    push.d 0.10000000000000001\n"
                          "    push.v other.listing_y[]\n"
                          "    pushenv done\n"
                          "    popenv start\n"
                          "done:\n"
                          "    pop.i.b -6.listing_y\n"
                          "    .word 0xffff0000\n"  // an armed breakpoint is listed as a word
                          "    .word 0x45123456\n"; // unknown opcode with an operand bit
    AssembledCode first = Assembler_Assemble(listing);
    ASSERT_TRUE(first.ok) << first.error;
    std::string text = Disassembler_Listing(first.words);
    AssembledCode second = Assembler_Assemble(text);
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    // Words are compared rather than text, since the listing names labels by offset and start and
    // done do not survive.
    EXPECT_EQ(second.words, first.words) << text;
    EXPECT_NE(text.find("push.v other.listing_y[]"), std::string::npos) << text;
    EXPECT_NE(text.find("; \"hello \\\"world\\\"\""), std::string::npos) << text;
}

TEST(ByteCode, WriteBufferDoublesAsItFills)
{
    VMWriteBuffer buffer(16);
    uint32_t words[5] = {1, 2, 3, 4, 5};
    buffer.Write(words, 5);
    // 20 bytes do not fit in 16, so the capacity doubles to 32; the later writes end at byte 40
    // and force another growth.
    EXPECT_EQ(buffer.Capacity(), 32u);
    buffer.WriteDouble(0.5);
    buffer.WriteInt64(-2);
    buffer.WriteBool(true);
    buffer.Finish();
    EXPECT_EQ(buffer.m_size, 4u * 10);
    double d;
    std::memcpy(&d, buffer.m_data + 20, 8);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(buffer.Word(28), 0xfffffffeu);
    EXPECT_EQ(buffer.Word(32), 0xffffffffu);
    EXPECT_EQ(buffer.Word(36), 1u);
}

TEST(ByteCode, DebugLineMapFindsTheLastPairAtOrBeforePc)
{
    EXPECT_EQ(DebugLineMap_Find(nullptr, 0), nullptr);
    VMBuffer empty(nullptr, 0, false);
    EXPECT_EQ(DebugLineMap_Find(&empty, 0), nullptr);
    // Two pairs of code offset and source text offset, sorted by the first; the lookup returns a
    // pointer into this array, not a copy.
    uint32_t pairs[] = {8, 0, 40, 17};
    VMBuffer map(reinterpret_cast<const uint8_t*>(pairs), sizeof pairs, false);
    EXPECT_EQ(DebugLineMap_Find(&map, 4), nullptr);
    EXPECT_EQ(DebugLineMap_Find(&map, 39), pairs);
    EXPECT_EQ(DebugLineMap_Find(&map, 40), pairs + 2);
    EXPECT_EQ(DebugLineMap_Find(&map, 400), pairs + 2);
}

TEST(ByteCode, DebugLineMapCountsLinesAndMarkers)
{
    const char* marked = "a = 1;\n#line foo 10\nb = 2;\n";
    uint32_t third[2] = {0, 22};
    char* name = nullptr;
    // Text offset 22 lies in "b = 2;", the line right after the marker, so it takes the marker's
    // number 10 and its name. The name is allocated for the caller, who frees it.
    EXPECT_EQ(DebugLineMap_GetLine(third, marked, &name), 10);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "foo");
    MemoryManager::Free(name);

    const char* firstLine = "#line foo 10\nx\ny = 3;\n";
    uint32_t inThird[2] = {0, 16};
    // A marker on the very first line does not renumber: offset 16 is in the third physical line,
    // and name is reset to null.
    EXPECT_EQ(DebugLineMap_GetLine(inThird, firstLine, &name), 3);
    EXPECT_EQ(name, nullptr);

    uint32_t beyond[2] = {0, 1000};
    EXPECT_EQ(DebugLineMap_GetLine(beyond, "one\ntwo\n", nullptr), 2); // clamped to the last byte
    EXPECT_EQ(DebugLineMap_GetLine(nullptr, "x", nullptr), -1);

    uint32_t second[2] = {0, 5};
    EXPECT_STREQ(DebugLineMap_GetLineText(second, "one\r\ntwo\r\nthree"), "two");
    EXPECT_STREQ(DebugLineMap_GetLineText(second, "one\ntwo\nthree"), "two");
    EXPECT_STREQ(DebugLineMap_GetLineText(nullptr, "x"), "<unknown source line>");
}

TEST(ByteCode, CodeStringsKeepRunTimeTextsAcrossGameTables)
{
    int added = CodeStrings_Add("entered");
    EXPECT_EQ(CodeStrings_Add("entered"), added);
    // Entries: "ab" at 8, one whose length runs past the image, one without its NUL.
    std::vector<uint8_t> image = {0,   0, 0,  0, 0, 0, 0,   0, 2, 0, 0, 0,   'a',
                                  'b', 0, 50, 0, 0, 0, 'x', 1, 0, 0, 0, 'y', 'z'};
    // Offset 0 is no entry, though the image's first bytes would read as an empty text.
    uint32_t offsets[] = {8, 15, 20, 1000, 0};
    // An entry is a 4-byte length, the bytes and a NUL. In this 26-byte image the entry at 15
    // claims 50 bytes, the one at 20 has z where its NUL belongs, and 1000 lies outside.
    CodeStrings_SetGameTable(image.data(), image.size(), reinterpret_cast<const uint8_t*>(offsets), 5);
    EXPECT_EQ(CodeStrings_Count(), 5);
    EXPECT_STREQ(CodeStrings_Get(0), "ab");
    EXPECT_EQ(CodeStrings_Get(1), nullptr);
    EXPECT_EQ(CodeStrings_Get(2), nullptr);
    EXPECT_EQ(CodeStrings_Get(3), nullptr);
    EXPECT_EQ(CodeStrings_Get(4), nullptr);
    EXPECT_EQ(CodeStrings_Get(5), nullptr);
    EXPECT_EQ(CodeStrings_Get(-1), nullptr);
    // Run-time strings are numbered apart from the game table, so this index neither moved nor hit
    // one of the five entries.
    EXPECT_STREQ(CodeStrings_Get(added), "entered");
    CodeStrings_SetGameTable(nullptr, 0, nullptr, 0);
}
