/*
 * Builds rotation, view and projection matrices and the small vector operations behind them. Each
 * builder clears the whole matrix and then sets only the elements that can be non-zero, so nothing
 * old in out survives. The rotations share one degree-based sine and cosine helper, while the
 * field of view is taken in radians. Results are meant for row vectors: a point times the matrix,
 * followed by a divide by w for the perspective forms.
 */
#include "base/VectorMath.h"

#include <cmath>
#include <cstring>

namespace
{
void Clear(Matrix* out)
{
    std::memset(out->m, 0, sizeof(out->m));
}

Vec3 Subtract(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Normalised(const Vec3& v)
{
    Vec3 out;
    v.Normalise(&out);
    return out;
}

// The angle is stored as f32 before its sine and cosine are taken.
void SinCos(float degrees, float* s, float* c)
{
    float radians = degrees * DEGREES_TO_RADIANS;
    *s = std::sin(radians);
    *c = std::cos(radians);
}
} // namespace

void Vec3::Normalise(Vec3* out) const
{
    // The scale is computed before anything is written and each component is read before its own
    // overwrite, so out may be this vector, as NormaliseSelf relies on.
    float inverse = 1.0f / std::sqrt(x * x + y * y + z * z);
    out->x = x * inverse;
    out->y = y * inverse;
    out->z = z * inverse;
}

void Vec3::NormaliseSelf()
{
    Normalise(this);
}

void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b)
{
    // Collected in a local because out may be a or b, whose elements are still needed for later
    // cells.
    Matrix product;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[4 * r + k] * b->m[4 * k + c];
            product.m[4 * r + c] = sum;
        }
    }
    *out = product;
}

void Matrix_RotationX(Matrix* out, float degrees)
{
    float s, c;
    SinCos(degrees, &s, &c);
    Clear(out);
    out->m[0] = 1.0f;
    out->m[5] = c;
    // At 90 degrees s is 1 and c is 0, so the row vector (0,1,0) becomes (0,0,-1).
    out->m[6] = -s;
    out->m[9] = s;
    out->m[10] = c;
    out->m[15] = 1.0f;
}

void Matrix_RotationY(Matrix* out, float degrees)
{
    float s, c;
    SinCos(degrees, &s, &c);
    Clear(out);
    out->m[0] = c;
    out->m[2] = s;
    out->m[5] = 1.0f;
    out->m[8] = -s;
    out->m[10] = c;
    out->m[15] = 1.0f;
}

void Matrix_RotationZ(Matrix* out, float degrees)
{
    float s, c;
    SinCos(degrees, &s, &c);
    Clear(out);
    out->m[0] = c;
    out->m[1] = -s;
    out->m[4] = s;
    out->m[5] = c;
    out->m[10] = 1.0f;
    out->m[15] = 1.0f;
}

void Matrix_RotationAxis(Matrix* out, Vec3* axis, float degrees)
{
    axis->NormaliseSelf();
    float s, c;
    SinCos(degrees, &s, &c);
    float t = 1.0f - c;
    float x = axis->x, y = axis->y, z = axis->z;
    Clear(out);
    out->m[0] = c + x * x * t;
    // The sine terms have the opposite sign to those in Matrix_RotationZ: about (0,0,1) by 90
    // degrees, (1,0,0) goes to (0,1,0) here and to (0,-1,0) there.
    out->m[1] = x * y * t + z * s;
    out->m[2] = x * z * t - y * s;
    out->m[4] = x * y * t - z * s;
    out->m[5] = c + y * y * t;
    out->m[6] = y * z * t + x * s;
    out->m[8] = x * z * t + y * s;
    out->m[9] = y * z * t - x * s;
    out->m[10] = c + z * z * t;
    out->m[15] = 1.0f;
}

void Matrix_LookAt(Matrix* out, const Vec3* eye, const Vec3* at, const Vec3* up)
{
    Vec3 zAxis = Normalised(Subtract(*at, *eye));
    // With up (0,1,0) and a view along (0,0,1) this gives (1,0,0). An up parallel to the view, or
    // eye equal to at, leaves a zero vector to normalise and fills the matrix with NaNs.
    Vec3 xAxis = Normalised(Cross(Normalised(*up), zAxis));
    Vec3 yAxis = Normalised(Cross(zAxis, xAxis));
    Clear(out);
    out->m[0] = xAxis.x;
    out->m[1] = yAxis.x;
    out->m[2] = zAxis.x;
    out->m[4] = xAxis.y;
    out->m[5] = yAxis.y;
    out->m[6] = zAxis.y;
    out->m[8] = xAxis.z;
    out->m[9] = yAxis.z;
    out->m[10] = zAxis.z;
    // The axes stand in columns, so these negated dot products move eye to the origin of view
    // space.
    out->m[12] = -Dot(xAxis, *eye);
    out->m[13] = -Dot(yAxis, *eye);
    out->m[14] = -Dot(zAxis, *eye);
    out->m[15] = 1.0f;
}

void Matrix_PerspectiveFov(Matrix* out, float fov, float aspect, float nearPlane, float farPlane)
{
    float f = 1.0f / std::tan(fov / 2.0f);
    Clear(out);
    out->m[0] = f / aspect;
    out->m[5] = f;
    // Depth runs from 0 at the near plane to 1 at the far plane after the divide by w, which m[11]
    // sets to z. With planes 1 and 5, m[10] is 1.25 and m[14] is -1.25: z = 5 gives 5, divided by
    // 5. The planes must differ.
    out->m[10] = farPlane / (farPlane - nearPlane);
    out->m[11] = 1.0f;
    out->m[14] = -nearPlane * farPlane / (farPlane - nearPlane);
}

void Matrix_Perspective(Matrix* out, float width, float height, float nearPlane, float farPlane)
{
    Clear(out);
    // Width and height are measured on the near plane: there x = width / 2 gives nearPlane, and
    // dividing by w, also nearPlane, gives 1.
    out->m[0] = 2.0f * nearPlane / width;
    out->m[5] = 2.0f * nearPlane / height;
    out->m[10] = farPlane / (farPlane - nearPlane);
    out->m[11] = 1.0f;
    out->m[14] = -nearPlane * farPlane / (farPlane - nearPlane);
}

void Matrix_Ortho(Matrix* out, float width, float height, float nearPlane, float farPlane)
{
    Clear(out);
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    // Depth is linear here, since w stays 1. Planes 1 and 5 give 0.25 and -0.25, so z = 1 maps to
    // 0 and z = 5 to 1.
    out->m[10] = 1.0f / (farPlane - nearPlane);
    out->m[14] = nearPlane / (nearPlane - farPlane);
    out->m[15] = 1.0f;
}
