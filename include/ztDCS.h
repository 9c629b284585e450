/* Dynamic coordinate systems: transform groups whose matrix the
 * application changes while the scene runs. The matrix is built from a
 * position, an orientation (heading, pitch, roll in degrees) and a scale,
 * or set whole, or both (a matrix set whole can then be rescaled or
 * moved). The setters only record what changed and mark the bounds above;
 * the matrix, its inverse and the moved bound are rebuilt on demand: when
 * the matrix is read, when the scene is cleaned before a walk, and, for
 * the inverse, when an intersection crosses the node.
 *
 * A dynamic coordinate system walks like a ztSCS whose matrix is general
 * (never an identity or translation-only node). Flattening keeps it: the
 * transform above it goes into a new ztSCS wrapped around it.
 *
 * Compiles as C and as C++ (in C a ztDCS is an opaque struct). */
#ifndef ZT_DCS_H
#define ZT_DCS_H

#include <ztCoord.h>
#include <ztSCS.h>

/* State bits of a dynamic coordinate system (ztDCS, ztDoubleDCS). */
#define ZTDCS_SCALED          0x10
#define ZTDCS_UNIFORM         0x20
#define ZTDCS_APPLIED_VALID   0x40
#define ZTDCS_APPLIED_UNIFORM 0x80
#define ZTDCS_POSITIONED      0x100
#define ZTDCS_FROM_COORD      0x1000
#define ZTDCS_SET_WHOLE       0x2000
#define ZTDCS_TYPE_FIXED      0x4000
#define ZTDCS_INVERSE_STALE   0x8000
#define ZTDCS_REBUILD_COORD   0x10000
#define ZTDCS_REBUILD_POS     0x20000
#define ZTDCS_REBUILD_SCALE   0x40000
#define ZTDCS_BOUND_STALE     0x100000

#ifdef __cplusplus

class ZTDLLEXPORT ztDCS : public ztSCS {
public:
    /* Update code of the matrix and its state. */
    enum { UPDATE_DCS = 69 };

    /* The identity, in the current buffer or in `buffer`. */
    ztDCS();
    explicit ztDCS(ztBuffer *buffer);
    ztDCS(const ztDCS *src, ztBuffer *buffer);
    ~ztDCS() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- setters ---- */
    void nb_setMat(const ztMatrix &m);
    void nb_setCoord(const ztCoord *c);
    void nb_setRot(float h, float p, float r);
    void nb_setTrans(float x, float y, float z);
    void nb_setScale(float s);
    void nb_setScale(float x, float y, float z);
    /* Fixes the matrix classification (-1: classify each matrix set). */
    void nb_setMatType(unsigned int type);
    /* The fixed classification, else -1. */
    unsigned int nb_getMatType() const;

    /* ---- rebuilding ---- */
    void zt_cleanMat();
    void zt_cleanXBSphere();
    void zt_dirtyDCS(unsigned int bits);
    void zt_copy(const ztDCS *src, int mode);

    /* ---- overrides ---- */
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    using ztNode::nb_flatten;
    /* The children flattened under the identity: 1 (kept as it is). */
    int nb_flatten(ztTraverser *trav) override;
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;
    void nb_getMat(ztMatrix &m) override;
    ztMatrix *nb_getMatPtr() override;

    /* ---- the layout ---- */
    unsigned int state;
    unsigned int matType;
    ztCoord coord;
    ztVec3 scale;
    ztSphere childBound;
    ztVec3 applied;
    ztMatrix matrix;
    ztMatrix inverse;

protected:
    static ztType *classType;
    int zt_statsEntry() const override;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztDCS ztDCS;
#endif

extern ZTDLLEXPORT ztDCS *ztNewDCS(void);
extern ZTDLLEXPORT ztType *ztGetDCSClassType(void);
extern ZTDLLEXPORT void ztGetDCSMat(ztDCS *dcs, ztMatrix *matrix);
extern ZTDLLEXPORT ztMatrix *ztGetDCSMatPtr(ztDCS *dcs);
extern ZTDLLEXPORT void ztDCSMatType(ztDCS *dcs, unsigned int type);
extern ZTDLLEXPORT unsigned int ztGetDCSMatType(ztDCS *dcs);
extern ZTDLLEXPORT void ztDCSMat(ztDCS *dcs, const ztMatrix *matrix);
extern ZTDLLEXPORT void ztDCSCoord(ztDCS *dcs, const ztCoord *coord);
extern ZTDLLEXPORT void ztDCSRot(ztDCS *dcs, float h, float p, float r);
extern ZTDLLEXPORT void ztDCSTrans(ztDCS *dcs, float x, float y, float z);
extern ZTDLLEXPORT void ztDCSScale(ztDCS *dcs, float s);
extern ZTDLLEXPORT void ztDCSScaleXYZ(ztDCS *dcs, float x, float y, float z);

ZT_EXTERN_C_END

#endif /* ZT_DCS_H */
