/* ztSegSet: an intersection request of up to 32 segments, filled by the
 * caller and handed to the geometry-set, node, string and terrain
 * intersections. A plain record with no file form. Compiles as C and as
 * C++. */
#ifndef ZT_SEGSET_H
#define ZT_SEGSET_H

#include <ztMathTypes.h>
#include <ztSeg.h>

#include <stdint.h>

/* Segments in one request; bit i of the masks stands for segment i. */
#define ZT_MAX_SEGS 32

/* Mode bits (segMode). Other bits belong to the scene-graph intersection. */
#define ZTSS_TRIS       0x01 /* test triangles */
#define ZTSS_BOX        0x02 /* report entry into and exit from bounding boxes */
#define ZTSS_NORMALS    0x08 /* give each hit a normal */
#define ZTSS_CULL_BACK  0x10 /* hits from the front only */
#define ZTSS_CULL_FRONT 0x20 /* hits from the back only */

/* Discriminator answers: a code in the low four bits, flags above. */
#define ZTDISC_CONT       0x000 /* go on */
#define ZTDISC_PRUNE      0x001
#define ZTDISC_STOP       0x002 /* this segment is done */
#define ZTDISC_IGNORE     0x100 /* reject this candidate */
#define ZTDISC_ALL        0x200 /* widens the codes to the whole request */
#define ZTDISC_CLIP_START 0x400 /* shorten the segment to start at the hit */
#define ZTDISC_CLIP_END   0x800 /* shorten the segment to end at the hit */

#ifdef __cplusplus
class ztHit;
typedef int (*ztSegSetDiscFunc)(ztHit *hit);

class ZTDLLEXPORT ztSegSet {
public:
    int segMode;                   /* ZTSS_* bits */
    void *segUserData;             /* handed to every hit */
    ztSeg segments[ZT_MAX_SEGS];   /* start, unit direction, length */
    uint32_t activeSegs;           /* bit i: segment i takes part */
    uint32_t segIsectMask;         /* ANDed with the intersected object's mask */
    ztCylinder *segBound;          /* a bound of the segments, or NULL */
    ztSegSetDiscFunc discriminator; /* judges each candidate hit, or NULL */
};
#else
struct ztHit;
typedef int (*ztSegSetDiscFunc)(struct ztHit *hit);

typedef struct ztSegSet {
    int segMode;
    void *segUserData;
    ztSeg segments[ZT_MAX_SEGS];
    uint32_t activeSegs;
    uint32_t segIsectMask;
    ztCylinder *segBound;
    ztSegSetDiscFunc discriminator;
} ztSegSet;
#endif

#endif /* ZT_SEGSET_H */
