// Image files: JPEG, GIF and PNG decoding from memory, and the PNG writer of the
// screen, surface, sprite and background saves. Decoded pixels are 32-bit 0xAARRGGBB
// words (bytes B, G, R, A), rows top first, no gaps. Image bytes are outside input:
// a damaged or truncated image fails the decode, never the runner.
//
// Image decoders never end the process: libjpeg's errors return to the decoder, 16-bit, grey and
// palette PNGs become 8-bit BGRA, a GIF frame takes its own descriptor's size.
#pragma once

#include <cstdint>

// New memory-manager blocks the caller frees; null when the bytes do not decode.
uint32_t* JPEG_Decode(const uint8_t* data, uint32_t size, int* width, int* height);
uint32_t* GIF_Decode(const uint8_t* data, uint32_t size, int* width, int* height);

// The PNG decode slot: the pixels belong to the slot until PNG_Release. While the slot
// is full a further decode returns the image already in it. On failure width and
// height are -1.
uint32_t* PNG_Decode(const uint8_t* data, uint32_t size, int* width, int* height, bool halve);
void PNG_Release();

// Chooses the decoder by the first bytes (JPEG, GIF, PNG, in that order) and returns
// a new block the caller frees; null when none matches or the decoder fails.
uint32_t* Image_Decode(const uint8_t* data, uint32_t size, int* width, int* height);

// Writes an 8-bit RGBA PNG (pixels as R, G, B, A bytes) under the name in the save area.
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);
// The same to a path as given (the callers above resolve the name first).
bool PNG_WriteFile(const char* path, const uint8_t* pixels, int width, int height);

// Pixel helpers of the savers.
void Bitmap_SetOpaque(uint32_t* pixels, int width, int height);
void Bitmap_SwapRedBlue(uint32_t* pixels, int width, int height);
