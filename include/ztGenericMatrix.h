/* ztGenericMatrix: a transform held in single or double precision, with a
 * tag saying which matrix holds the value and at which end of a product
 * double precision was needed. A plain value. Compiles as C and as C++. */
#ifndef ZT_GENERICMATRIX_H
#define ZT_GENERICMATRIX_H

#include <ztMathTypes.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztVec3.h>
#include <ztVec4.h>

#include <stdio.h>

/* The precision tag. Bit 1 (the first letter) says that the left end of a
 * product, the part applied first, needed double precision; bit 0 (the
 * second letter) that the right end did. Only SS uses the float matrix. */
typedef int32_t ztMatrixType;
#define ZTGM_SS 0
#define ZTGM_SD 1
#define ZTGM_DS 2
#define ZTGM_DD 3

#ifdef __cplusplus
class ZTDLLEXPORT ztGenericMatrix {
public:
    ztMatrix mat4f;   /* the value when the tag is SS */
    ztMatrix4d mat4d; /* the value when the tag is SD, DS or DD */
    ztMatrixType type;

    /* result = left x right (left applied first), in the precision the two
     * tags call for; the result's tag is (ltype & 2) | (rtype & 1). The
     * result may be left or right, but not both. */
    typedef void (*MultFunc)(ztGenericMatrix *result, ztMatrixType ltype,
                             const ztGenericMatrix *left, ztMatrixType rtype,
                             const ztGenericMatrix *right);
    /* Indexed by left tag x 4 + right tag; both tags must be 0 to 3. */
    static const MultFunc multFuncs[16];

    static void _multCase_S(ztGenericMatrix *, ztMatrixType, const ztGenericMatrix *,
                            ztMatrixType, const ztGenericMatrix *);
    static void _multCase_promoteL_D(ztGenericMatrix *, ztMatrixType, const ztGenericMatrix *,
                                     ztMatrixType, const ztGenericMatrix *);
    static void _multCase_demoteR_S(ztGenericMatrix *, ztMatrixType, const ztGenericMatrix *,
                                    ztMatrixType, const ztGenericMatrix *);
    static void _multCase_demoteL_S(ztGenericMatrix *, ztMatrixType, const ztGenericMatrix *,
                                    ztMatrixType, const ztGenericMatrix *);
    static void _multCase_D_demoteResult(ztGenericMatrix *, ztMatrixType,
                                         const ztGenericMatrix *, ztMatrixType,
                                         const ztGenericMatrix *);
    static void _multCase_promoteR_D(ztGenericMatrix *, ztMatrixType, const ztGenericMatrix *,
                                     ztMatrixType, const ztGenericMatrix *);
    static void _multCase_D(ztGenericMatrix *, ztMatrixType, const ztGenericMatrix *,
                            ztMatrixType, const ztGenericMatrix *);

    /* The table entry for the two tags, called; a tag outside 0 to 3 is
     * an internal consistency failure (Fatal), after which nothing is
     * multiplied and 0 is answered. Otherwise 1. */
    static int mult(ztGenericMatrix *result, ztMatrixType ltype, const ztGenericMatrix *left,
                    ztMatrixType rtype, const ztGenericMatrix *right);

    /* The value in single precision (narrowed unless the tag is SS) and
     * in double precision (widened when it is SS). */
    void get4f(ztMatrix &m) const;
    void get4d(ztMatrix4d &m) const;

    /* "SS", "SD", "DS", "DD", or "(BAD TYPE!)". */
    static const char *typeName(ztMatrixType type);

    /* The tag, then the float matrix for tag SS and the double matrix for
     * any other tag; the two unsigned values are not used. Answers 1. */
    int print(unsigned which, unsigned verbose, const char *prefix, FILE *file) const;
};

/* Arrays of n vectors transformed by m in single precision; dst may be
 * src; n <= 0 does nothing. A double-precision m is narrowed, with a Debug
 * notice when its tag is SD or DD. */
extern ZTDLLEXPORT void xformVecs(int n, ztVec3 *dst, const ztVec3 *src, const ztGenericMatrix &m);
extern ZTDLLEXPORT void xformPts(int n, ztVec3 *dst, const ztVec3 *src, const ztGenericMatrix &m);
extern ZTDLLEXPORT void fullXformPts(int n, ztVec3 *dst, const ztVec3 *src,
                                     const ztGenericMatrix &m);
extern ZTDLLEXPORT void xform(int n, ztVec4 *dst, const ztVec4 *src, const ztGenericMatrix &m);
#else
struct ztGenericMatrix {
    ztMatrix mat4f;
    ztMatrix4d mat4d;
    ztMatrixType type;
};
#endif

ZT_EXTERN_C_BEGIN

/* Prints gm; a NULL gm is reported and answers -1. */
extern ZTDLLEXPORT int ztGenericMatrixPrint(const ztGenericMatrix *gm, unsigned which,
                                            unsigned verbose, const char *prefix, FILE *file);

ZT_EXTERN_C_END

#endif /* ZT_GENERICMATRIX_H */
