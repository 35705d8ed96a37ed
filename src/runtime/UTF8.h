// Character helpers for the runner's UTF-8 texts.
//
// Characters are 16-bit code points written as sequences of one to three bytes. Continuation
// bytes are not validated (scripts rely on the lenient reading), but no helper ever reads
// past the terminating NUL: a sequence cut short by the end of the text takes the missing
// bytes as 0 and leaves the cursor on the NUL.
//
// Script texts are UTF-8 of 16-bit code points read leniently (`src/runtime/UTF8.h`); a sequence
// cut short by the end of the text never reads past its terminator.
#pragma once

#include <cstdint>

// The code point at the cursor; the cursor advances over its bytes (never past the NUL).
uint16_t UTF8DecodeChar(const char*& cursor);
// Writes 1 to 3 bytes for the code point; the cursor advances over them. No NUL is written.
void UTF8EncodeChar(char*& cursor, uint16_t codepoint);
// Number of bytes UTF8EncodeChar writes for the code point: 1, 2 or 3.
int UTF8CharSize(uint16_t codepoint);
// Number of characters of a NUL-terminated text (null counts as empty).
int UTF8Length(const char* text);
// Skips up to count characters; returns the cursor after them (at the NUL when the text is
// shorter).
const char* UTF8Skip(const char* text, int64_t count);
// Code point of a minus that of b at the first difference, up to the end of a; 0 when equal.
int UTF8Compare(const char* a, const char* b);
// The same over at most n characters.
int UTF8CompareN(const char* a, const char* b, int n);

// 0-based character index of the first occurrence of needle in text, -1 when absent or when
// either text is empty or null. Case matters.
int String_FindPos(const char* needle, const char* text);
// Replaces *out (freed first) with a new tracked block holding count characters of text from
// character start (0-based), clamped to the text.
void String_SubString(char** out, const char* text, int start, int count);
// A new tracked block holding only the characters of text below 128; null for a null or empty
// text.
char* String_StripNonAscii(const char* text);
