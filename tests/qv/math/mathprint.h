// Readable failure output for the math value types in test assertions.
#ifndef ZT_TESTS_QV_MATH_MATHPRINT_H
#define ZT_TESTS_QV_MATH_MATHPRINT_H

#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztQuat.h>
#include <ztQuatd.h>
#include <ztVec2.h>
#include <ztVec2d.h>
#include <ztVec3.h>
#include <ztVec3d.h>
#include <ztVec4.h>
#include <ztVec4d.h>

#include <ostream>

// Writes vectors and matrices as text for failed test assertions. The two printMathValue templates
// take the shared base classes, so a concrete type reaches one of them by conversion to its base.
// The macro below then gives each concrete type its own PrintTo, which only forwards to them.
template <class D, class T, int N>
void printMathValue(const ztVecBase<D, T, N> &v, std::ostream *os)
{
    *os << "(";
    for (int i = 0; i < N; i++)
        *os << (i ? ", " : "") << v.vec[i];
    *os << ")";
}

// Bars separate the rows: an identity comes out as [1 0 0 0 | 0 1 0 0 | 0 0 1 0 | 0 0 0 1].
template <class D, class T, class V>
void printMathValue(const ztMatBase<D, T, V> &m, std::ostream *os)
{
    for (int i = 0; i < 4; i++) {
        *os << (i ? " | " : "[");
        for (int j = 0; j < 4; j++)
            *os << (j ? " " : "") << m.mat[i][j];
    }
    *os << "]";
}

// GoogleTest looks for an exact PrintTo overload of each type.
#define ZT_TEST_PRINTER(Type)                                                \
    inline void PrintTo(const Type &v, std::ostream *os) { printMathValue(v, os); }
ZT_TEST_PRINTER(ztVec2)
ZT_TEST_PRINTER(ztVec3)
ZT_TEST_PRINTER(ztVec4)
ZT_TEST_PRINTER(ztVec2d)
ZT_TEST_PRINTER(ztVec3d)
ZT_TEST_PRINTER(ztVec4d)
ZT_TEST_PRINTER(ztMatrix)
ZT_TEST_PRINTER(ztMatrix4d)
ZT_TEST_PRINTER(ztQuat)
ZT_TEST_PRINTER(ztQuatd)
#undef ZT_TEST_PRINTER

#endif
