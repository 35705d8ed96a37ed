// The eight 3-D lights and the ambient colour. Each definition goes to the device's
// fixed-function lighting and to the light table that shader uniforms are made from.
// Main thread only.
//
// A directional light given a zero vector keeps a zero direction (it lights nothing) rather
// than one of non-numbers.
#pragma once

#include <cstdint>

struct LightTable
{
    float colour[8][4];
    float positionRange[8][4];
    float direction[8][4]; // towards the light, w 1
    float enabled[8];
    uint32_t ambient; // script colour word
    uint8_t lightingEnabled;
};
extern LightTable Lights;

// The built-ins' side: the table, then the device. Indexes are 0..7 (the caller checks).
void GR_3D_Light_Set_Ambient(uint32_t colour);
void GR_3D_Light_Set_Direction(int index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_Light_Set_Point(int index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_Light_Set_Enabled(int index, bool on);

// The device side.
void GR_3D_Light_Define_Ambient(uint32_t colour);
void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_Light_Enable(int index, bool on);

// Back to the start of a run.
void GR_3D_Lights_Reset();
