// The flat C interface of segments: checks the segment, then forwards.
#include <ztSeg.h>

#include "runtime/capi.h"

// Lets C callers build a segment from two points or from a position, two angles and a length, clip
// one segment into another, and find the closest points of a pair. Pointers are checked first;
// plain floats go through with no range test.
extern "C" void ztMakePtsSeg(ztSeg *seg, const ztVec3 *p1, const ztVec3 *p2)
{
    ZT_CHECK(seg, ztSeg);
    ZT_CHECK(p1, ztVec3);
    ZT_CHECK(p2, ztVec3);
    seg->makePts(*p1, *p2);
}

extern "C" void ztMakePolarSeg(ztSeg *seg, const ztVec3 *pos, float azimuth, float elevation,
                               float length)
{
    ZT_CHECK(seg, ztSeg);
    ZT_CHECK(pos, ztVec3);
    seg->makePolar(*pos, azimuth, elevation, length);
}

extern "C" void ztClipSeg(ztSeg *dst, const ztSeg *src, float d1, float d2)
{
    ZT_CHECK(dst, ztSeg);
    ZT_CHECK(src, ztSeg);
    dst->clip(src, d1, d2);
}

extern "C" int ztClosestPtsOnSeg(const ztSeg *seg, const ztSeg *other, ztVec3 *onSeg,
                                 ztVec3 *onOther)
{
    ZT_CHECK(seg, ztSeg, -1);
    ZT_CHECK(other, ztSeg, -1);
    ZT_CHECK(onSeg, ztVec3, -1);
    ZT_CHECK(onOther, ztVec3, -1);
    // The outputs pair with the inputs by position: onSeg belongs to seg and onOther to other.
    // Exchanging the segments means exchanging the outputs too.
    return seg->closestPtsOn(other, *onSeg, *onOther);
}
