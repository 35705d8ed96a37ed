// Script-string routines behind the string built-ins, free of script values.
//
// Texts are the runner's UTF-8 of 16-bit code points (runtime/UTF8.h). Character positions
// are 1-based, as scripts give them, already rounded to integers by the caller; a position
// below 1 counts as 1 unless a routine says otherwise. Every char* answered is a new tracked
// block (MEM_ALLOC) the caller owns, never null unless a routine says so.
#pragma once

#include <cstdint>

// The decimal number that starts text once its non-ASCII characters are removed and blanks
// trimmed: [sign] digits [. digits] [e [sign] digits]; 0 when there is none or text is null.
// Hexadecimal, "inf" and "nan" forms read as 0, as any other non-decimal text does.
double String_ToReal(const char* text);
// x in fixed notation, at least total + decimals characters wide with decimals digits after
// the point; widths and precisions are held to 2^20 characters. The C locale's point.
char* String_FormatReal(double x, int64_t total, int64_t decimals);
// The text of one character (code 0 gives ""): 1 to 3 bytes and the NUL into out.
void String_FromCode(char out[4], uint16_t code);
// How often needle occurs in text, overlaps counted; 0 when either is null or empty.
int String_Count(const char* needle, const char* text);
// count characters of text from index into *out (a new block; nothing freed first); false,
// and *out left alone, when the text ends before index (or before index + count for a
// negative count, which takes nothing).
bool String_Copy(char** out, const char* text, int64_t index, int64_t count);
// The character at index into out (1 to 3 bytes and the NUL; "" past the end).
void String_CharAt(char out[4], const char* text, int64_t index);
// The code point at index, -1 past the end.
int String_OrdAt(const char* text, int64_t index);
// The byte (as a signed byte) at index held to the text; 0 for an empty text.
int String_ByteAt(const char* text, int64_t index);
// Sets the byte at index (1-based, no clamping) of a text to the low 8 bits of value; false
// when index lies outside the text.
bool String_SetByteAt(char* text, int64_t index, int64_t value);
// text less count characters from index; a copy of text when index lies outside it or count
// is not positive. Null text gives "".
char* String_Delete(const char* text, int64_t index, int64_t count);
// text with insert placed before character index (held to 1 .. length + 1).
char* String_Insert(const char* insert, const char* text, int64_t index);
// text with the first (or every) needle replaced; the inserted text is never searched again.
// A null or empty needle matches nothing; a null replacement is "".
char* String_Replace(const char* text, const char* needle, const char* replacement, bool every);
// count copies of text ("" for a null or empty text or a count below 1); null when the result
// would pass the 32-bit length scripts measure strings in.
char* String_Repeat(const char* text, int64_t count);
// text with its letters mapped to upper or lower case in the user's locale; null gives "".
char* String_ChangeCase(const char* text, bool toUpper);
// Only the ASCII letters and/or digits of text; null gives "".
char* String_Filter(const char* text, bool letters, bool digits);
