/*
 * Keeps a table of eight lights and an ambient colour in step with the device's lighting. Each Set
 * function writes the shared table first and then calls its Define or Enable partner, which
 * returns without effect when there is no device, so the table is filled either way. Both sides
 * mask the slot number with 7.
 */
#include "render/3d/Lights3D.h"

#include "render/Device.h"

#include <cmath>

LightTable Lights = {{}, {}, {}, {}, 0xFFFFFFFFu, 0};

namespace
{
// Red is the lowest byte of the colour word, so 0x0000FF gives (1, 0, 0). The top byte is ignored
// and alpha comes from the caller.
void Diffuse(uint32_t colour, float alpha, float out[4])
{
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = alpha;
}

void Normalise(float* dx, float* dy, float* dz)
{
    const float length = std::sqrt(*dx * *dx + *dy * *dy + *dz * *dz);
    if (length == 0) return;
    const float inverse = 1.0f / length;
    *dx *= inverse;
    *dy *= inverse;
    *dz *= inverse;
}

void Set4(float out[4], float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}
} // namespace

void GR_3D_Light_Set_Ambient(uint32_t colour)
{
    Lights.ambient = colour;
    GR_3D_Light_Define_Ambient(colour);
}

void GR_3D_Light_Set_Direction(int index, float dx, float dy, float dz, uint32_t colour)
{
    colour |= 0xFF000000u;
    Normalise(&dx, &dy, &dz);
    const int i = index & 7;
    Diffuse(colour, 1.0f, Lights.colour[i]);
    // The table wants the vector towards the light, the device the way the light travels: (0, 0,
    // -2) is normalised to (0, 0, -1), stored as (0, 0, 1) and sent on unflipped. Zeroing the
    // position row clears what a point light left in the slot.
    Set4(Lights.direction[i], -dx, -dy, -dz, 1.0f);
    Set4(Lights.positionRange[i], 0, 0, 0, 0);
    GR_3D_Light_Define_Direction(i, dx, dy, dz, colour);
}

void GR_3D_Light_Set_Point(int index, float x, float y, float z, float range, uint32_t colour)
{
    colour |= 0xFF000000u;
    const int i = index & 7;
    Diffuse(colour, 1.0f, Lights.colour[i]);
    Set4(Lights.direction[i], 0, 0, 0, 0);
    Set4(Lights.positionRange[i], x, y, z, range);
    GR_3D_Light_Define_Point(i, x, y, z, range, colour);
}

void GR_3D_Light_Set_Enabled(int index, bool on)
{
    Lights.enabled[index & 7] = on ? 1.0f : 0.0f;
    GR_3D_Light_Enable(index, on);
}

void GR_3D_Light_Define_Ambient(uint32_t colour)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    DeviceMaterial m;
    Set4(m.diffuse, 1, 1, 1, 1);
    Set4(m.ambient, 1, 1, 1, 1);
    Set4(m.specular, 1, 1, 1, 1);
    m.power = 1;
    d->SetMaterial(m);
    // The device word has red and blue the other way round: 0x00112233 becomes 0x00332211.
    d->SetRenderState(DRS_AMBIENT,
                      (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF));
}

void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    DeviceLight l;
    l.type = DLIGHT_DIRECTIONAL;
    Diffuse(colour, 0.0f, l.diffuse);
    l.direction[0] = dx;
    l.direction[1] = dy;
    l.direction[2] = dz;
    d->SetLight(index & 7, l);
}

void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    DeviceLight l;
    l.type = DLIGHT_POINT;
    Diffuse(colour, 0.0f, l.diffuse);
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    l.range = range;
    l.attenuation[0] = 1.0f;
    // A range of 200 gives 0.005; zero or less gives 0 instead of a division by zero.
    l.attenuation[1] = range > 0 ? 1.0f / range : 0.0f;
    d->SetLight(index & 7, l);
}

void GR_3D_Light_Enable(int index, bool on)
{
    CDevice* d = Graphics_Device();
    if (d != nullptr) d->LightEnable(index & 7, on);
}

void GR_3D_Lights_Reset()
{
    Lights = {{}, {}, {}, {}, 0xFFFFFFFFu, 0};
}
