/*
 * Builds transform matrices and tests spheres against the view frustum. The frustum functions
 * share one table of planes: the build fills it from the current view and projection matrices, and
 * the sphere test and the plane getter read that snapshot. A camera change reaches them only after
 * another build.
 */
#include "render/3d/Frustum3D.h"

#include "base/VectorMath.h"
#include "render/Graphics.h"

#include <cmath>

namespace
{
float Planes[6][4];
constexpr double DEGREES = 0.01745329238474369;
} // namespace

void GR_3D_Matrix_Build(float x, float y, float z, float xrotation, float yrotation, float zrotation,
                        float xscale, float yscale, float zscale, float out[16])
{
    const float a = static_cast<float>(-xrotation * DEGREES), b = static_cast<float>(-yrotation * DEGREES),
                c = static_cast<float>(-zrotation * DEGREES);
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    // Translation fills elements 12 to 14, the last row, as row vectors need; each scale
    // multiplies a whole column because scaling follows the rotations.
    const float m[16] = {(cc * cb - sb * sa * sc) * xscale,
                         (sc * cb + sb * sa * cc) * yscale,
                         -sb * ca * zscale,
                         0,
                         -sc * ca * xscale,
                         cc * ca * yscale,
                         sa * zscale,
                         0,
                         (sa * sc * cb + cc * sb) * xscale,
                         (sc * sb - sa * cc * cb) * yscale,
                         cb * ca * zscale,
                         0,
                         x,
                         y,
                         z,
                         1};
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
}

void GR_3D_Matrix_Multiply(const float a[16], const float b[16], float out[16])
{
    // Working copies let out be the same array as a or b.
    Matrix ma, mb, m;
    for (int i = 0; i < 16; ++i)
    {
        ma.m[i] = a[i];
        mb.m[i] = b[i];
    }
    Matrix_Multiply(&m, &ma, &mb);
    for (int i = 0; i < 16; ++i)
        out[i] = m.m[i];
}

void GR_3D_Frustum_Build()
{
    Matrix view, projection, m;
    Graphics::GetMatrix(MATRIX_VIEW, view.m);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection.m);
    Matrix_Multiply(&m, &view, &projection);
    auto column = [&m](int j, int row) { return m.m[row * 4 + j]; };
    for (int r = 0; r < 4; ++r)
    {
        Planes[0][r] = column(0, r) + column(3, r);
        Planes[1][r] = column(3, r) - column(0, r);
        Planes[2][r] = column(3, r) - column(1, r);
        Planes[3][r] = column(1, r) + column(3, r);
        // Near is the z column alone, since clip depth runs from 0 to w, while x and y run from -w
        // to w.
        Planes[4][r] = column(2, r);
        Planes[5][r] = column(3, r) - column(2, r);
    }
    for (auto& p : Planes)
    {
        // d is divided too, so the plane value becomes a distance comparable with a radius.
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A plane without a direction (a degenerate projection) stays as it is rather than
        // becoming non-numbers that no sphere could fail.
        if (length == 0) continue;
        for (float& v : p)
            v /= length;
    }
}

bool GR_3D_Frustum_Test_Sphere(float x, float y, float z, float radius)
{
    // With plane (1, 0, 0, 5), a sphere at x = -7 with radius 1 gives -1 and fails; radius 2 gives
    // 0 and passes.
    for (const auto& p : Planes)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + radius < 0) return false;
    return true;
}

const float* GR_3D_Frustum_Planes()
{
    return &Planes[0][0];
}
