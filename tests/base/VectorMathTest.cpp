/*
 * Checks matrix and vector helpers against values worked out by hand. Matrices are 16 floats
 * stored row by row, and vectors multiply from the left, so a translation sits in elements 12 to
 * 14. Transform and Identity are written independently of the code under test, to keep an error
 * there from cancelling out. Results that pass through trigonometry are compared within 1e-6.
 */
#include "base/VectorMath.h"

#include <gtest/gtest.h>

namespace
{
Matrix Identity()
{
    Matrix m{};
    // Every fifth element is on the diagonal; the braces above set the rest to zero.
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// Row vector times matrix.
void Transform(const float in[4], const Matrix& m, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[c] + in[1] * m.m[4 + c] + in[2] * m.m[8 + c] + in[3] * m.m[12 + c];
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6f) << "element " << i;
}
} // namespace

TEST(VectorMath, MultiplyByIdentityEitherSideAndInPlace)
{
    Matrix a{};
    // Sixteen different values, so a swapped row or column cannot go unnoticed.
    for (int i = 0; i < 16; ++i)
        a.m[i] = static_cast<float>(i + 1);
    Matrix identity = Identity();
    Matrix out;
    Matrix_Multiply(&out, &a, &identity);
    ExpectMatrixNear(out, a);
    Matrix_Multiply(&out, &identity, &a);
    ExpectMatrixNear(out, a);

    Matrix b = a;
    Matrix expected;
    Matrix_Multiply(&expected, &a, &a);
    // Output and both inputs are the same matrix, so no element may be overwritten while it is
    // still needed.
    Matrix_Multiply(&b, &b, &b);
    ExpectMatrixNear(b, expected);
    // 1*1 + 2*5 + 3*9 + 4*13 = 90.
    EXPECT_FLOAT_EQ(expected.m[0], 90.0f); // row 0 of a dotted with column 0
}

TEST(VectorMath, RotationsTurnRowVectors)
{
    Matrix z;
    Matrix_RotationZ(&z, 90.0f);
    const float x[4] = {1, 0, 0, 1};
    float out[4];
    // The x axis picks out row 0, so a turn by 90 degrees takes it to negative y.
    Transform(x, z, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], -1.0f, 1e-6f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);

    Matrix rx;
    Matrix_RotationX(&rx, 90.0f);
    EXPECT_NEAR(rx.m[6], -1.0f, 1e-6f);
    EXPECT_NEAR(rx.m[9], 1.0f, 1e-6f);
    Matrix ry;
    Matrix_RotationY(&ry, 90.0f);
    EXPECT_NEAR(ry.m[2], 1.0f, 1e-6f);
    EXPECT_NEAR(ry.m[8], -1.0f, 1e-6f);

    // The axis form has the opposite sign convention and normalises its axis.
    Vec3 axis{0, 0, 2};
    Matrix about;
    Matrix_RotationAxis(&about, &axis, 90.0f);
    // The length of 2 is brought to 1 in the caller's own vector, so the argument is changed.
    EXPECT_FLOAT_EQ(axis.z, 1.0f);
    EXPECT_NEAR(about.m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(about.m[4], -1.0f, 1e-6f);
}

TEST(VectorMath, ProjectionsAndView)
{
    Matrix ortho;
    Matrix_Ortho(&ortho, 2, 2, 0, 1);
    // A view volume 2 wide, 2 high and from 0 to 1 deep needs no scaling or shift.
    ExpectMatrixNear(ortho, Identity());

    Matrix perspective;
    Matrix_Perspective(&perspective, 2, 4, 1, 3);
    // Width 2, height 4, near 1, far 3: 2*1/2 = 1 across, 2*1/4 = 0.5 down, 3/(3-1) = 1.5 in
    // depth, and -1 * 1.5 as the depth offset.
    EXPECT_FLOAT_EQ(perspective.m[0], 1.0f);
    EXPECT_FLOAT_EQ(perspective.m[5], 0.5f);
    EXPECT_FLOAT_EQ(perspective.m[10], 1.5f);
    // Copies z into w for the later division.
    EXPECT_FLOAT_EQ(perspective.m[11], 1.0f);
    EXPECT_FLOAT_EQ(perspective.m[14], -1.5f);
    EXPECT_FLOAT_EQ(perspective.m[15], 0.0f);

    Matrix fov;
    Matrix_PerspectiveFov(&fov, 1.5707964f, 2.0f, 1, 3);
    // Half of the 90 degree angle has a cotangent of 1; the aspect ratio of 2 halves it across
    // only.
    EXPECT_NEAR(fov.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(fov.m[5], 1.0f, 1e-6f);

    // Looking down +z from (0, 0, -5) with y up is a pure translation.
    Vec3 eye{0, 0, -5}, at{0, 0, 0}, up{0, 3, 0};
    Matrix view;
    Matrix_LookAt(&view, &eye, &at, &up);
    Matrix expected = Identity();
    // The world origin lies 5 in front of the eye. The up vector of length 3 must not scale the
    // result.
    expected.m[14] = 5.0f;
    ExpectMatrixNear(view, expected);
}

TEST(VectorMath, NormaliseInSinglePrecision)
{
    Vec3 v{3, 0, 4};
    Vec3 unit;
    v.Normalise(&unit);
    // The length of (3, 0, 4) is 5, which gives 0.6 and 0.8.
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    v.NormaliseSelf();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
}
