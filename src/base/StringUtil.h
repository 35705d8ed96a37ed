// Small text helpers over tracked blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// Joins the non-empty texts among s1..s10 into a new tracked block that replaces
// *buffer (the old block is freed; arguments may point into it) and returns it. When
// every text is null or empty the result is null and *buffer is left alone.
char* String_Concat(char** buffer, const char* s1, const char* s2 = nullptr, const char* s3 = nullptr,
                    const char* s4 = nullptr, const char* s5 = nullptr, const char* s6 = nullptr,
                    const char* s7 = nullptr, const char* s8 = nullptr, const char* s9 = nullptr,
                    const char* s10 = nullptr);

// Stores in *holder (a tracked block or null) text without leading and trailing blanks,
// reusing the block when it is big enough; text may be *holder itself. Blanks are the
// bytes 0 to 32. A null text frees the block and leaves *holder null.
void VCL_Trim(char** holder, const char* text);

// Byte-wise widening (each byte zero-extended to a 16-bit unit) and narrowing (the low
// byte of each unit) into new tracked blocks; null gives null.
uint16_t* String_AsciiToWide(const char* text);
char* String_WideToAscii(const uint16_t* wide);

// Writes count copies of the length bytes of unit to out (room for length * count + 1
// bytes) and the terminator. Copies double in size, so a long repetition of a short text
// takes a few dozen copies instead of one per repeat.
void String_FillRepeated(char* out, const char* unit, size_t length, size_t count);

// Rewrites a message text in place: '#' becomes CR, "\#" becomes '#'. Answers the number of
// characters written.
int ConvertMessageText(char* text);
