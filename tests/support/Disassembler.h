// Byte-code listing for tests, in the assembler's syntax: assembling the listing gives
// the same words back. Branch targets inside the code get labels "L<byte offset>";
// a word that no instruction line would reproduce is listed as ".word".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string Disassembler_Listing(const uint8_t* code, size_t bytes);
std::string Disassembler_Listing(const std::vector<uint32_t>& words);
