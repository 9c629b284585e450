// The math and volume records have one layout, the same in C and C++:
// their fields and nothing else, in the documented order.
#include <qv.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

extern "C" const size_t ztTestCLayout[];
extern "C" const size_t ztTestCLayoutCount;

TEST(Layout, CAndCppAgree)
{
    const size_t cpp[] = {
        sizeof(ztVec2), sizeof(ztVec3), sizeof(ztVec4), sizeof(ztVec2d),
        sizeof(ztVec3d), sizeof(ztVec4d), sizeof(ztMatrix), sizeof(ztMatrix4d),
        sizeof(ztSeg), offsetof(ztSeg, dir), offsetof(ztSeg, length),
        sizeof(ztPlane), offsetof(ztPlane, offset),
        sizeof(ztBox), offsetof(ztBox, max),
        sizeof(ztSphere), offsetof(ztSphere, radius),
        sizeof(ztSpheredf), offsetof(ztSpheredf, radius),
        sizeof(ztSpheredd), offsetof(ztSpheredd, radius),
        sizeof(ztCylinder), offsetof(ztCylinder, radius), offsetof(ztCylinder, axis),
        offsetof(ztCylinder, halfLength),
        sizeof(ztSegSet), offsetof(ztSegSet, segUserData),
        offsetof(ztSegSet, segments), offsetof(ztSegSet, activeSegs),
        offsetof(ztSegSet, segIsectMask), offsetof(ztSegSet, segBound),
        offsetof(ztSegSet, discriminator),
        sizeof(ztQuat), sizeof(ztQuatd), sizeof(ztCoord), offsetof(ztCoord, hpr),
        sizeof(ztCoordd), offsetof(ztCoordd, hpr),
        sizeof(ztGenericMatrix), offsetof(ztGenericMatrix, mat4d),
        offsetof(ztGenericMatrix, type),
    };
    ASSERT_EQ(ztTestCLayoutCount, sizeof cpp / sizeof cpp[0]);
    for (size_t i = 0; i < ztTestCLayoutCount; i++)
        EXPECT_EQ(ztTestCLayout[i], cpp[i]) << "entry " << i;
}

TEST(Layout, RecordsHoldTheirFieldsInOrder)
{
    EXPECT_EQ(sizeof(ztSeg), 7 * sizeof(float));
    EXPECT_EQ(sizeof(ztBox), 6 * sizeof(float));
    EXPECT_EQ(sizeof(ztCylinder), 8 * sizeof(float));
    EXPECT_EQ(offsetof(ztCylinder, axis), 4 * sizeof(float));
    EXPECT_EQ(offsetof(ztSpheredf, radius), 3 * sizeof(double));
    EXPECT_EQ(sizeof(ztSpheredd), 4 * sizeof(double));
    EXPECT_EQ(sizeof(ztQuatd), 4 * sizeof(double));
    EXPECT_EQ(offsetof(ztCoordd, hpr), 3 * sizeof(double));
    // The generic matrix: float matrix, double matrix, tag, laid out by the
    // compiler (200 bytes here; callers size storage with sizeof).
    EXPECT_EQ(offsetof(ztGenericMatrix, mat4d), sizeof(ztMatrix));
    EXPECT_EQ(offsetof(ztGenericMatrix, type), sizeof(ztMatrix) + sizeof(ztMatrix4d));

    // The segment set on x86-64: the pointer fields are pointer-sized, the
    // masks stay 32-bit.
    EXPECT_EQ(offsetof(ztSegSet, segUserData), sizeof(void *));
    EXPECT_EQ(offsetof(ztSegSet, segments), 2 * sizeof(void *));
    EXPECT_EQ(offsetof(ztSegSet, activeSegs), offsetof(ztSegSet, segments) + ZT_MAX_SEGS * sizeof(ztSeg));
    EXPECT_EQ(offsetof(ztSegSet, segIsectMask), offsetof(ztSegSet, activeSegs) + 4);
    EXPECT_EQ(offsetof(ztSegSet, segBound) % alignof(void *), 0u);
    EXPECT_EQ(offsetof(ztSegSet, discriminator), offsetof(ztSegSet, segBound) + sizeof(void *));
    EXPECT_TRUE(std::is_trivially_copyable_v<ztSegSet>);
    EXPECT_TRUE(std::is_standard_layout_v<ztSegSet>);
}
