// Single-precision vectors and 4x4 matrices in Direct3D's conventions: row-major,
// row vectors multiplied on the left, translation in m[12..14], left-handed.
#pragma once

struct Vec3
{
    float x;
    float y;
    float z;

    void Set(float newX, float newY, float newZ)
    {
        x = newX;
        y = newY;
        z = newZ;
    }
    // out = this / |this| in single precision; a zero vector gives NaNs.
    void Normalise(Vec3* out) const;
    void NormaliseSelf();
};

// Row r, column c at m[4r + c].
struct Matrix
{
    float m[16];
};

// Degrees to radians in single precision.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// out = a x b; out may be a or b.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b);
// The single-axis rotations carry the signs of the transposed Direct3D matrices (for
// row vectors they turn by the negative angle); the axis rotation has Direct3D's.
void Matrix_RotationX(Matrix* out, float degrees);
void Matrix_RotationY(Matrix* out, float degrees);
void Matrix_RotationZ(Matrix* out, float degrees);
// Normalises the caller's axis in place first.
void Matrix_RotationAxis(Matrix* out, Vec3* axis, float degrees);
void Matrix_LookAt(Matrix* out, const Vec3* eye, const Vec3* at, const Vec3* up);
// fov in radians.
void Matrix_PerspectiveFov(Matrix* out, float fov, float aspect, float nearPlane, float farPlane);
void Matrix_Perspective(Matrix* out, float width, float height, float nearPlane, float farPlane);
void Matrix_Ortho(Matrix* out, float width, float height, float nearPlane, float farPlane);
