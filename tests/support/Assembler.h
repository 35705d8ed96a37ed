// Byte-code assembler for tests: turns a text listing into byte-code words.
//
// One instruction per line; ';' starts a comment; "name:" defines a label.
//   mnemonic[.T1[.T2]] [arguments]      types: d f i l b v s e, or a digit 0-15
//   push.e 5 | push.i 70000 | push.l 3000000000 | push.d 0.5 | push.b 1 | push.f 1.5
//   push.s 3 | push.s "text"            index into the code strings, or a text entered there
//   push.v self.x | pop.v.i other.hp[] | push.v stack.count | push.v 100003.#100002
//         selector: self other all noone global local stack (taken from the stack) or a
//         number (100000 and up become an instance id); variable: a name (resolved as
//         the compiler does) or #id; "[]" takes an element index from the stack
//   pop.e.v 257                         T1 = e: no reference, the argument is imm16
//   call.i 12 2 | call.i name 2         function index or name, then the argument count
//   dup.i 1 | break.e -1 | exit.i | popz.v | ret.v | conv.i.v | add.s.s ...
//   b label | bt +2 | bf -3 | pushenv label | popenv label | popenv drop
//   .word 0xff0fffff [more words]       raw words
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AssembledCode
{
    bool ok = false;
    std::string error; // "line N: what"
    std::vector<uint32_t> words;

    std::vector<uint8_t> Bytes() const;
};

AssembledCode Assembler_Assemble(const std::string& listing);

// One instruction without labels (branch arguments must be numeric offsets).
bool Assembler_AssembleLine(const std::string& line, std::vector<uint32_t>& out, std::string& error);
