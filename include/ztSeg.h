/* ztSeg: a line segment (start point, unit direction, length). A plain
 * value. Compiles as C and as C++. */
#ifndef ZT_SEG_H
#define ZT_SEG_H

#include <ztMathTypes.h>
#include <ztVec3.h>
#include <ztVolume.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztSeg {
public:
    ztVec3 pos;   /* start point */
    ztVec3 dir;   /* unit direction */
    float length; /* the end point is pos + length dir */

    /* From p1 to p2; coincident points give a zero direction, length 0. */
    void makePts(const ztVec3 &p1, const ztVec3 &p2);
    /* Azimuth 0 and elevation 0 point along +Y; positive azimuth turns
     * towards -X, positive elevation towards +Z (degrees). */
    void makePolar(const ztVec3 &pos, float azimuth, float elevation, float length);
    /* The part of seg between distances d1 and d2 along it; seg may be
     * this segment. */
    void clip(const ztSeg *seg, float d1, float d2);
    /* The closest points of the two segments, each clamped to its
     * segment; answers 0 for parallel segments and writes nothing. */
    int closestPtsOn(const ztSeg *other, ztVec3 &onThis, ztVec3 &onOther) const;
};

/* 1 with the distance t along s when s crosses the triangle (edges
 * included) within its length, else 0. */
extern ZTDLLEXPORT int ztTriIsectSeg(const ztVec3 &p1, const ztVec3 &p2, const ztVec3 &p3,
                                     const ztSeg *s, float *t);
#else
struct ztSeg {
    ztVec3 pos;
    ztVec3 dir;
    float length;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakePtsSeg(ztSeg *seg, const ztVec3 *p1, const ztVec3 *p2);
extern ZTDLLEXPORT void ztMakePolarSeg(ztSeg *seg, const ztVec3 *pos, float azimuth,
                                       float elevation, float length);
extern ZTDLLEXPORT void ztClipSeg(ztSeg *dst, const ztSeg *src, float d1, float d2);
extern ZTDLLEXPORT int ztClosestPtsOnSeg(const ztSeg *seg, const ztSeg *other, ztVec3 *onSeg,
                                         ztVec3 *onOther);

ZT_EXTERN_C_END

#endif /* ZT_SEG_H */
