// The game's 3-D drawing mode: the switch between 2-D and 3-D drawing, the camera and
// projection set-ups, the world transform and its stack of 51 saved matrices. The matrices
// themselves live with the frame (Graphics::GetMatrix / SetMatrix). Main thread only.
//
// A rotation about an axis of length 0 leaves the world matrix as it was instead of filling
// it with non-numbers.
#pragma once

bool GR_3D_Set_Enabled(bool on);
void GR_3D_Set_Projection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                          float uz);
void GR_3D_Set_Projection_Ext(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                              float uz, float angle, float aspect, float znear, float zfar);
void GR_3D_Set_Projection_Ortho(float x, float y, float w, float h, float angle);
void GR_3D_Set_Projection_Perspective(float x, float y, float w, float h, float angle);

// World transforms: Set replaces the world matrix, Add multiplies it after the current one.
enum class WorldTransform
{
    Identity,
    Translation,
    Scaling,
    RotationX,
    RotationY,
    RotationZ,
    RotationAxis
};
void GR_3D_Transform_Set(WorldTransform kind, float a, float b, float c, float angle);
void GR_3D_Transform_Add(WorldTransform kind, float a, float b, float c, float angle);
void GR_3D_Transform_Stack_Clear();
bool GR_3D_Transform_Stack_Empty();
bool GR_3D_Transform_Stack_Push();
bool GR_3D_Transform_Stack_Pop();
bool GR_3D_Transform_Stack_Top();
bool GR_3D_Transform_Stack_Discard();
void GR_3D_Transform_Vertex(float* x, float* y, float* z);
