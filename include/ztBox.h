/* ztBox: an axis-aligned box. Empty when max.x < min.x; the empty value
 * (min +3.4e37, max -3.4e37) merges into any box without changing it.
 * A plain value. Compiles as C and as C++. */
#ifndef ZT_BOX_H
#define ZT_BOX_H

#include <ztMathTypes.h>
#include <ztVec3.h>
#include <ztVolume.h>

/* The coordinate of the empty box: 3.4028235e37 (bits 0x7dcccccc). */
#define ZT_EMPTY_BOX_COORD 3.4028235e37f

#ifdef __cplusplus
class ZTDLLEXPORT ztBox {
public:
    ztVec3 min; /* lowest corner */
    ztVec3 max; /* highest corner */

    ztBox *makeEmpty();
    /* Bounds take finite values only: a point, box, sphere or cylinder
     * with a coordinate or size that is infinite or not a number
     * contributes nothing. */
    void extendBy(const ztVec3 &p);
    void extendBy(const ztBox *b);
    /* The smallest box around the inputs; none (or only empty spheres and
     * cylinders) gives the empty box. */
    void around(const ztVec3 *pts, int n);
    void around(const ztBox **boxes, int n);
    void around(const ztSphere **spheres, int n);
    void around(const ztCylinder **cyls, int n);
    /* The axis-aligned box around b transformed by m; b may be this box. */
    void xform(const ztBox *b, const ztMatrix &m);

    /* 1 when p lies within the box, faces included. */
    int contains(const ztVec3 &p) const;
    /* 0 apart (or either box empty), 3 overlapping, 7 o wholly inside. */
    int contains(const ztBox *o);
    int contains(const ztSphere *s) const;
    /* 0 when s misses, else the result bits with the entry and exit
     * distances along s (both outputs required). */
    int isect(const ztSeg *s, float *d1, float *d2) const;
    /* The outward normal of the face that p lies on (zero when none). */
    void qv_calcNorm(const ztVec3 &p, ztVec3 &n) const;
};
#else
struct ztBox {
    ztVec3 min;
    ztVec3 max;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakeEmptyBox(ztBox *box);
extern ZTDLLEXPORT int ztBoxContainsPt(const ztBox *box, const ztVec3 *p);
extern ZTDLLEXPORT int ztBoxContainsBox(ztBox *box, const ztBox *o);
extern ZTDLLEXPORT int ztBoxContainsSphere(const ztBox *box, const ztSphere *s);
extern ZTDLLEXPORT void ztXformBox(ztBox *dst, const ztBox *src, const ztMatrix *m);
extern ZTDLLEXPORT void ztBoxAroundPts(ztBox *box, const ztVec3 *pts, int n);
extern ZTDLLEXPORT void ztBoxAroundSpheres(ztBox *box, const ztSphere **spheres, int n);
extern ZTDLLEXPORT void ztBoxAroundBoxes(ztBox *box, const ztBox **boxes, int n);
extern ZTDLLEXPORT void ztBoxAroundCyls(ztBox *box, const ztCylinder **cyls, int n);
extern ZTDLLEXPORT void ztBoxExtendByPt(ztBox *box, const ztVec3 *p);
extern ZTDLLEXPORT void ztBoxExtendByBox(ztBox *box, const ztBox *b);
extern ZTDLLEXPORT int ztBoxIsectSeg(const ztBox *box, const ztSeg *s, float *d1, float *d2);

ZT_EXTERN_C_END

#endif /* ZT_BOX_H */
