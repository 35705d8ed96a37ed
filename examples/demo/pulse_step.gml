// The blue channel of the room colour goes up and down.
t += PULSE_STEP;
shade = t mod 512;
if (shade > 255) shade = 511 - shade;
background_colour = shade * 65536 + 24 * 256 + 8;
