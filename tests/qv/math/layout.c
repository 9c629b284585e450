/* The layouts of the math and volume records as a C compiler sees them,
 * for layout_test.cpp to compare with the C++ classes. */
#include <qv.h>

#include <stddef.h>

/* Collects the sizes and field offsets that a C compiler gives the math and volume records into
   one flat array. The macro holds the whole list, which becomes the initializer of ztTestCLayout,
   and the count beside it tells C++ code how many entries there are. Entries are matched by
   position alone, so one added, removed or moved here needs the same change in the list in
   layout_test.cpp. */
#define ZT_LAYOUT_ENTRIES                                                       \
    sizeof(ztVec2), sizeof(ztVec3), sizeof(ztVec4), sizeof(ztVec2d),            \
    sizeof(ztVec3d), sizeof(ztVec4d), sizeof(ztMatrix), sizeof(ztMatrix4d),     \
    sizeof(ztSeg), offsetof(ztSeg, dir), offsetof(ztSeg, length),               \
    sizeof(ztPlane), offsetof(ztPlane, offset),                                 \
    sizeof(ztBox), offsetof(ztBox, max),                                        \
    sizeof(ztSphere), offsetof(ztSphere, radius),                               \
    sizeof(ztSpheredf), offsetof(ztSpheredf, radius),                           \
    sizeof(ztSpheredd), offsetof(ztSpheredd, radius),                           \
    sizeof(ztCylinder), offsetof(ztCylinder, radius), offsetof(ztCylinder, axis), \
    offsetof(ztCylinder, halfLength),                                           \
    sizeof(ztSegSet), offsetof(ztSegSet, segUserData),                          \
    offsetof(ztSegSet, segments), offsetof(ztSegSet, activeSegs),               \
    offsetof(ztSegSet, segIsectMask), offsetof(ztSegSet, segBound),             \
    offsetof(ztSegSet, discriminator),                                         \
    sizeof(ztQuat), sizeof(ztQuatd), sizeof(ztCoord), offsetof(ztCoord, hpr),   \
    sizeof(ztCoordd), offsetof(ztCoordd, hpr),                                  \
    sizeof(ztGenericMatrix), offsetof(ztGenericMatrix, mat4d),                  \
    offsetof(ztGenericMatrix, type)

const size_t ztTestCLayout[] = {ZT_LAYOUT_ENTRIES};
/* Computed from the array so that it follows the list; the C++ side declares the array without a
   size and cannot use sizeof on it. */
const size_t ztTestCLayoutCount = sizeof ztTestCLayout / sizeof ztTestCLayout[0];
