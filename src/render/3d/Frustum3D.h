// The matrix a game builds from a position, three rotations and three scales, and the view
// frustum: six planes taken from the view and projection matrices, and the sphere test
// against them. Main thread only.
#pragma once

// rotation_y x rotation_x x rotation_z x scaling x translation, angles in degrees; not applied
// to the device.
void GR_3D_Matrix_Build(float x, float y, float z, float xrotation, float yrotation, float zrotation,
                        float xscale, float yscale, float zscale, float out[16]);
// out = a x b (row vectors: a acts first).
void GR_3D_Matrix_Multiply(const float a[16], const float b[16], float out[16]);
// Planes left, right, top, bottom, near, far from view x projection, each normalised by the
// length of its (a, b, c).
void GR_3D_Frustum_Build();
// False as soon as the sphere lies wholly outside one plane. Before any build every plane is
// zero, so every sphere of radius 0 or more passes.
bool GR_3D_Frustum_Test_Sphere(float x, float y, float z, float radius);
// The six planes (a, b, c, d) in that order.
const float* GR_3D_Frustum_Planes();
