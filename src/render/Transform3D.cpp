/*
 * Sets the camera, projection and world matrices for 3-D drawing and keeps a stack of saved world
 * matrices. The matrices are read and written through Graphics, so only the stack is held here.
 * Set and Add both build their matrix in Make and change nothing if it fails. Points are treated
 * as row vectors, with the translation in elements 12 to 14.
 */
#include "render/Transform3D.h"

#include "base/VectorMath.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"

#include <cmath>
#include <cstring>

namespace
{
Matrix WorldStack[51];
// Index of the newest saved matrix, -1 when there is none.
int StackTopIndex = -1;

Matrix Identity()
{
    Matrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

Matrix GetWorld()
{
    Matrix m;
    Graphics::GetMatrix(MATRIX_WORLD, m.m);
    return m;
}

// False for a rotation about an axis of length 0.
bool Make(Matrix* m, WorldTransform kind, float a, float b, float c, float angle)
{
    *m = Identity();
    switch (kind)
    {
    case WorldTransform::Identity:
        return true;
    case WorldTransform::Translation:
        m->m[12] = a, m->m[13] = b, m->m[14] = c;
        return true;
    case WorldTransform::Scaling:
        m->m[0] = a, m->m[5] = b, m->m[10] = c;
        return true;
    case WorldTransform::RotationX:
        Matrix_RotationX(m, angle);
        return true;
    case WorldTransform::RotationY:
        Matrix_RotationY(m, angle);
        return true;
    case WorldTransform::RotationZ:
        Matrix_RotationZ(m, angle);
        return true;
    case WorldTransform::RotationAxis:
    {
        // Written as a negated test so that a non-number in the axis is refused as well as a zero
        // length.
        if (!(a * a + b * b + c * c > 0.0f)) return false;
        Vec3 axis = {a, b, c};
        // Only the free-axis rotation has its angle negated; the X, Y and Z kinds pass it on
        // unchanged.
        Matrix_RotationAxis(m, &axis, -angle);
        return true;
    }
    }
    return false;
}

// Looks along z at the middle of the rectangle from depth eyeZ. The angle turns the up vector and
// so rolls the picture about that middle; at 0 up is (0, 1, 0). For a 640 by 480 area at the
// origin the eye stands at (320, 240, eyeZ).
void ViewFromCentre(float x, float y, float w, float h, float eyeZ, float angleRadians)
{
    float cx = x + w / 2, cy = y + h / 2;
    Vec3 eye = {cx, cy, eyeZ}, at = {cx, cy, 0}, up = {std::sin(angleRadians), std::cos(angleRadians), 0};
    Matrix view;
    Matrix_LookAt(&view, &eye, &at, &up);
    Graphics::SetMatrix(MATRIX_VIEW, view.m);
}
} // namespace

bool GR_3D_Set_Enabled(bool on)
{
    if (on == GR_3D_Mode) return true;
    // Vertices queued so far must be drawn under the old mode, before the states below change.
    Graphics::FlushBatch();
    GR_3D_Mode = on;
    GR_3D_Set_Perspective(on);
    GR_3D_Set_Hidden(on);
    // Leaving 3-D resets the depth to 0; entering it keeps the current value.
    if (!on) DrawDepth = 0.0f;
    return true;
}

// Places the camera only; the projection matrix stays whatever was set last.
void GR_3D_Set_Projection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                          float uz)
{
    Vec3 eye = {fx, fy, fz}, at = {tx, ty, tz}, up = {ux, uy, uz};
    Matrix view;
    Matrix_LookAt(&view, &eye, &at, &up);
    Graphics::SetMatrix(MATRIX_VIEW, view.m);
}

void GR_3D_Set_Projection_Ext(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                              float uz, float angle, float aspect, float znear, float zfar)
{
    GR_3D_Set_Projection(fx, fy, fz, tx, ty, tz, ux, uy, uz);
    Graphics::ProjectionNear = znear;
    Graphics::ProjectionFar = zfar;
    Graphics::PerspectiveProjection = true;
    Matrix p;
    // The angle is given in degrees and converted here: 90 becomes about 1.5708.
    Matrix_PerspectiveFov(&p, static_cast<float>(angle * 0.01745329238474369), aspect, znear, zfar);
    Graphics::SetMatrix(MATRIX_PROJECTION, p.m);
    GameOrthoProjection = false;
}

// The eye stands at z = -16000 with a range of 1 to 32000, so depths from -15999 to 16000 are
// visible.
void GR_3D_Set_Projection_Ortho(float x, float y, float w, float h, float angle)
{
    ViewFromCentre(x, y, w, h, -16000.0f, -angle * 3.1415927f / 180.0f);
    Graphics::ProjectionNear = 1.0f;
    Graphics::ProjectionFar = 32000.0f;
    Graphics::PerspectiveProjection = false;
    Matrix p;
    // The negative height flips the vertical axis, so larger y is drawn lower.
    Matrix_Ortho(&p, w, -h, 1.0f, 32000.0f);
    Graphics::SetMatrix(MATRIX_PROJECTION, p.m);
    GameOrthoProjection = true;
}

// The eye stands w away from the plane z = 0, and the view is 1 wide and h / w high at distance 1.
// The plane therefore shows exactly w by h: 640 by 480 gives 1 by 0.75 at distance 1, and 640 by
// 480 at distance 640. w must not be 0.
void GR_3D_Set_Projection_Perspective(float x, float y, float w, float h, float angle)
{
    ViewFromCentre(x, y, w, h, -w, static_cast<float>(-angle * 0.01745329238474369));
    Graphics::ProjectionNear = 1.0f;
    Graphics::ProjectionFar = 32000.0f;
    Graphics::PerspectiveProjection = true;
    Matrix p;
    Matrix_Perspective(&p, 1.0f, h / w, 1.0f, 32000.0f);
    Graphics::SetMatrix(MATRIX_PROJECTION, p.m);
    GameOrthoProjection = false;
}

void GR_3D_Transform_Set(WorldTransform kind, float a, float b, float c, float angle)
{
    Matrix m;
    if (Make(&m, kind, a, b, c, angle)) Graphics::SetMatrix(MATRIX_WORLD, m.m);
}

void GR_3D_Transform_Add(WorldTransform kind, float a, float b, float c, float angle)
{
    Matrix m;
    if (!Make(&m, kind, a, b, c, angle)) return;
    Matrix w = GetWorld(), out;
    // The new transform acts on the result of the current one. With a move of 10 along x in place,
    // adding a scale of 2 sends x = 0 to 20, not 10.
    Matrix_Multiply(&out, &w, &m);
    Graphics::SetMatrix(MATRIX_WORLD, out.m);
}

// Forgets the saved matrices; the world matrix in use does not change.
void GR_3D_Transform_Stack_Clear()
{
    StackTopIndex = -1;
}

bool GR_3D_Transform_Stack_Empty()
{
    return StackTopIndex < 0;
}

bool GR_3D_Transform_Stack_Push()
{
    // The last free slot is 50, so a 52nd push without a pop is refused.
    if (StackTopIndex >= 50) return false;
    WorldStack[++StackTopIndex] = GetWorld();
    return true;
}

// Restores the newest saved matrix and drops it. GR_3D_Transform_Stack_Top restores without
// dropping, and GR_3D_Transform_Stack_Discard drops without restoring.
bool GR_3D_Transform_Stack_Pop()
{
    if (StackTopIndex < 0) return false;
    Graphics::SetMatrix(MATRIX_WORLD, WorldStack[StackTopIndex--].m);
    return true;
}

bool GR_3D_Transform_Stack_Top()
{
    if (StackTopIndex < 0) return false;
    Graphics::SetMatrix(MATRIX_WORLD, WorldStack[StackTopIndex].m);
    return true;
}

bool GR_3D_Transform_Stack_Discard()
{
    if (StackTopIndex < 0) return false;
    --StackTopIndex;
    return true;
}

// Moves a point in place by the world matrix. The fourth column is not read, so there is no divide
// by w. A translation of (10, 0, 0) takes (1, 2, 3) to (11, 2, 3).
void GR_3D_Transform_Vertex(float* x, float* y, float* z)
{
    Matrix w = GetWorld();
    const float* m = w.m;
    // The inputs are copied first because each result needs all three old values.
    float X = *x, Y = *y, Z = *z;
    *x = X * m[0] + Y * m[4] + Z * m[8] + m[12];
    *y = X * m[1] + Y * m[5] + Z * m[9] + m[13];
    *z = X * m[2] + Y * m[6] + Z * m[10] + m[14];
}
