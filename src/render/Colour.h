// Colour conversions shared by every drawer: script colours are 0xBBGGRR, vertex colours
// 0xAARRGGBB. Pure functions; any thread.
//
// A byte from a fraction is x * 255 + 0.5 truncated and clamped to 0..255; an alpha byte is
// alpha * 255 truncated and clamped. Merging wraps a channel whose mix leaves 0..255 (amounts
// outside 0..1), as the mix is defined per channel on the low 8 bits.
#pragma once

#include <cstdint>

// RGB form: byte 0 blue, 1 green, 2 red; HSV form: byte 0 hue (255 = 360 degrees), 1
// saturation, 2 value.
struct ColourTriple
{
    uint8_t b[3] = {0, 0, 0};
};

uint32_t Colour_ToARGB(uint32_t colour, float alpha);
// The alpha byte of a real alpha, truncated (the drawing state's rule).
uint32_t Colour_AlphaByte(double alpha);
// The same, rounded to the nearest (the drawers that round).
uint32_t Colour_AlphaByteRounded(float alpha);
void ColourTriple_SetRGB(ColourTriple* triple, int red, int green, int blue);
void HSVTriple_Set(ColourTriple* triple, int hue, int saturation, int value);
uint32_t Colour_FromRGBTriple(const ColourTriple& triple);
ColourTriple Colour_ToHSVTriple(uint32_t colour);
ColourTriple Colour_RGBToHSV(const ColourTriple& rgb);
ColourTriple Colour_HSVToRGB(const ColourTriple& hsv);
uint32_t Colour_FromHSVTriple(const ColourTriple& hsv);
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);
