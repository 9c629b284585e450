/* Hit records: the result of an intersection, one record per segment,
 * read through numbered query tokens.
 *
 * Records are not made per call: every process that intersects owns a
 * pool of 33 records (one per segment and a spare) and 32 hit lists, made
 * on its first intersection and reused by every later one. A result stays
 * valid until the same process's next intersection; a caller that keeps
 * one copies it (ztHit::copy). ztHits holds the static operations on the
 * pools.
 *
 * Compiles as C and as C++ (in C a ztHit is an opaque struct). */
#ifndef ZT_HIT_H
#define ZT_HIT_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztMatrix.h>
#include <ztSeg.h>
#include <ztSegSet.h>
#include <ztVec3.h>

/* Status flags. */
#define ZTHITF_HIT    0x01 /* the segment hit something */
#define ZTHITF_POINT  0x02 /* the point is valid */
#define ZTHITF_NORMAL 0x04 /* the normal is valid */
#define ZTHITF_PRIM   0x08 /* the primitive and triangle indices are valid */
#define ZTHITF_TRI    0x10 /* the hit lies on a triangle, not only on a bound */
#define ZTHITF_VERTS  0x20 /* the triangle vertices are valid */
#define ZTHITF_MATRIX 0x40 /* the matrix is valid */

/* Query tokens of ztHit::query and mQuery, and the bytes each answers.
 * Answers that hold a pointer (geoset, string, node, node name, path)
 * take the size of a pointer. */
#define ZTQHIT_STATUS    1  /* 4: status flags */
#define ZTQHIT_SEGINDEX  2  /* 4: segment index */
#define ZTQHIT_SEGMENT   3  /* 28: position, direction, length */
/* The point and the normal of a hit in the scene graph are in the
 * coordinates of the geometry hit, not the world's (a tower placed at
 * (100, 200, 5) under a transform answers a point of its own model); the
 * matrix (ZTQHIT_MATRIX: the transforms above the geometry, with
 * ZTHITF_MATRIX; the identity without) carries them out:
 *     ztQueryHit(hit, ZTQHIT_POINT, &p); ztQueryHit(hit, ZTQHIT_MATRIX, &m);
 *     ztXformPt3(&world, &p, &m);
 * (a normal likewise with ztXformVec3 where the matrix only turns and
 * moves). */
#define ZTQHIT_POINT     4  /* 12: point, or zeros */
#define ZTQHIT_NORMAL    5  /* 12: normal, or zeros */
#define ZTQHIT_TRIVERTS  6  /* 36: the triangle's vertices, or zeros */
#define ZTQHIT_TRIINDEX  7  /* 4: triangle within its primitive, or -1 */
#define ZTQHIT_PRIMINDEX 8  /* 4: primitive, or -1 */
#define ZTQHIT_GEOSET    9  /* pointer: the geometry set */
#define ZTQHIT_STRING    10 /* pointer: the string */
#define ZTQHIT_CHARINDEX 11 /* 4: character index */
#define ZTQHIT_RESERVED  12 /* 4: a word no operation sets */
#define ZTQHIT_NODE      20 /* pointer: the node */
#define ZTQHIT_NODENAME  21 /* pointer: the node's name */
#define ZTQHIT_MATRIX    22 /* 64: the matrix, or the identity */
#define ZTQHIT_PATH      23 /* pointer: the path list */

/* Records and hit lists per process in the pools. */
#define ZTHIT_RECORDS_PER_PROCESS 33
#define ZTHIT_LISTS_PER_PROCESS   32

#ifdef __cplusplus
class ztHit;
class ztHits;
class ztGeoSet;
#else
typedef struct ztHit ztHit;
typedef struct ztHits ztHits;
#ifndef ZT_GEOSET_TYPEDEF
#define ZT_GEOSET_TYPEDEF
typedef struct ztGeoSet ztGeoSet;
#endif
#endif

#ifdef __cplusplus

class ZTDLLEXPORT ztHit : public ztObject {
public:
    ztHit();
    /* A record whose path is `path` (the scene-graph intersection's). */
    explicit ztHit(ztList *path);
    ~ztHit() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Writes one answer at dst and answers its size in bytes; an unknown
     * token warns and answers 0. */
    int query(unsigned int token, void *dst) const;
    /* The answers of a zero-terminated token list, one after the other;
     * answers the bytes written. */
    int mQuery(const unsigned int *tokens, void *dst) const;

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    using ztObject::setUserData;
    /* Copies the result fields (not the segment set, character index,
     * reserved word or user data); answers 1. */
    int copy(const ztMemory *src) override;
    /* Records compare by address. */
    int compare(const ztMemory *other) const override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* User data of a hit is any pointer, kept without a reference, in any
     * slot number 0 and up. */
    int setUserData(void *data) override;
    int setUserData(int slot, void *data) override;
    void destroy() override;
    /* Copies what an intersection found: the segment index, status,
     * segment, point, normal, triangle vertices, triangle and primitive
     * indices, geoset and string. */
    void qv_copyResult(const ztHit *src);

    ztSegSet *segSet;   /* the request the hit answers */
    int segIndex;
    unsigned int status; /* ZTHITF_ bits */
    ztSeg seg;          /* the segment as it stood when the hit was found */
    ztVec3 point;
    ztVec3 normal;
    ztVec3 triVerts[3];
    int triIndex;       /* triangle within its primitive */
    int primIndex;
    ztGeoSet *gset;
    void *string;       /* the string whose character set was hit */
    int charIndex;
    void *node;         /* scene-graph intersection: the node hit */
    char *nodeName;
    ztMatrix matrix;    /* scene-graph intersection: the transformation */
    ztList *path;
    int reserved;

protected:
    static ztType *classType;

private:
    void qv_dropUserData();
};

/* The static operations on the per-process pools. Never instantiated. */
class ZTDLLEXPORT ztHits : public ztObject {
public:
    ~ztHits() override;

    /* Registers the type "ztHits"; start-up does not call it. */
    static void init();
    static ztType *getClassType() { return classType; }

    /* Makes the pools and registers the calling process when needed;
     * *index gets its position. Answers 1 when anything was made. */
    static int checkNewProcess(int *index);
    /* hits[i] = segment i's hit list for every active segment, NULL for
     * the inactive ones up to the highest active one. */
    static void reset(ztSegSet *segSet, ztHit **hits[]);
    /* Copies hit's result fields into segment index's record. */
    static void add(ztSegSet *segSet, ztHit **hits[], ztHit *hit, int index);
    /* The active segments whose record has ZTHITF_HIT. */
    static int getNofHits(ztSegSet *segSet, ztHit **hits[]);
    /* The calling process's spare record. */
    static ztHit *getSpareHitAtom();

protected:
    static ztType *classType;

private:
    ztHits();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The pools: process ids, 33 records and 32 hit lists per process (a
 * process's position p in the id list indexes the other two), and the
 * lock word, made only when a semaphore arena exists (never here). */
extern ZTDLLEXPORT ztList *_qvHitPIDList;
extern ZTDLLEXPORT ztList *_qvHitList;
extern ZTDLLEXPORT ztList *_qvHitListList;
extern ZTDLLEXPORT int *_qvHitLock;

extern ZTDLLEXPORT ztType *ztGetHitClassType(void);
extern ZTDLLEXPORT int ztQueryHit(const ztHit *hit, unsigned int token, void *dst);
extern ZTDLLEXPORT int ztMQueryHit(const ztHit *hit, const unsigned int *tokens, void *dst);

extern ZTDLLEXPORT ztType *ztGetHitsClassType(void);
extern ZTDLLEXPORT int ztHitsCheckNewProcess(int *index);
extern ZTDLLEXPORT void ztHitsReset(ztSegSet *segSet, ztHit **hits[]);
extern ZTDLLEXPORT void ztHitsAdd(ztSegSet *segSet, ztHit **hits[], ztHit *hit, int index);
extern ZTDLLEXPORT int ztGetHitsNofHits(ztSegSet *segSet, ztHit **hits[]);
extern ZTDLLEXPORT ztHit *ztGetHitsSpareHitAtom(void);

ZT_EXTERN_C_END

#endif /* ZT_HIT_H */
