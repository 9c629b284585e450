/* Static coordinate systems: groups whose children are placed by a fixed
 * matrix (row vectors, translation in row 3). Every walk applies the
 * matrix to the children: the application and terrain walks push it on the
 * traverser's matrix stack, the cull on the culler's transform stack, and
 * the intersection carries its segments into the children's space. The
 * bound is the children's bound moved by the matrix, its radius stretched
 * by the matrix's largest scale. Flattening moves the matrix into the
 * geometry below and leaves an identity.
 *
 * The matrix and its inverse are reference-counted blocks shared by the
 * node's buffer copies. A node built from the identity (flag bits 24 and
 * 25) walks as a plain group; a pure translation has bit 24 alone.
 *
 * The dynamic (ztDCS) and flux-driven (ztFCS) forms derive from it.
 *
 * Compiles as C and as C++ (in C a ztSCS is an opaque struct). */
#ifndef ZT_SCS_H
#define ZT_SCS_H

#include <ztGroup.h>
#include <ztMatrix.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztSCS : public ztGroup {
public:
    /* Update code of the maximum scale. */
    enum { UPDATE_MAX_SCALE = 68 };

    /* A node placed by m (NULL: warning, the identity) in the current
     * buffer, or in `buffer`. */
    explicit ztSCS(const ztMatrix *m);
    ztSCS(ztBuffer *buffer, const ztMatrix *m);
    /* The base of the derived forms: no matrix of its own (both pointers
     * NULL until the derived class sets them). */
    explicit ztSCS(ztBuffer *buffer);
    /* The copy of src for `buffer`: shares src's matrix blocks. */
    ztSCS(const ztSCS *src, ztBuffer *buffer);
    ~ztSCS() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- copies ---- */
    /* Mode 0 (a buffer copy) shares src's blocks; any other mode copies
     * the group part and src's matrices into this node's own blocks. Both
     * copy the maximum scale and the has-scale flag. */
    void zt_copy(const ztSCS *src, int mode);

    /* ---- overrides ---- */
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    /* The matrix moves into the children's geometry; the node becomes an
     * identity: 0. */
    int nb_flatten(ztTraverser *trav) override;
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

    /* ---- virtual operations after ztGroup's, in slot order ---- */
    /* The matrix in force (a derived form rebuilds or rereads it first). */
    virtual void nb_getMat(ztMatrix &m);
    virtual ztMatrix *nb_getMatPtr();

    /* ---- the layout the walks read ---- */
    ztMatrix *mat;
    ztMatrix *invMat;
    float maxScale;  /* the largest factor the matrix stretches a length by */
    int hasScale;

protected:
    static ztType *classType;

    /* The statistics entry of the culler's tables this node counts in. */
    virtual int zt_statsEntry() const;
    /* Sets the flags and scale fields from *mat's classification. */
    void zt_classify();
    /* The intersection visit with the children under m, the segments
     * carried by inv. A singular m, or a segment-set stack that is full,
     * leaves the children unvisited. */
    int zt_isectThrough(_ztIsector *isector, const ztMatrix &m, const ztMatrix &inv);

private:
    void zt_construct(const ztMatrix *m);
    void zt_releaseBlocks();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
#ifndef ZT_SCS_TYPEDEF
#define ZT_SCS_TYPEDEF
typedef struct ztSCS ztSCS;
#endif
#endif

extern ZTDLLEXPORT ztSCS *ztNewSCS(const ztMatrix *matrix);
extern ZTDLLEXPORT ztType *ztGetSCSClassType(void);
extern ZTDLLEXPORT void ztGetSCSMat(ztSCS *scs, ztMatrix *matrix);
extern ZTDLLEXPORT ztMatrix *ztGetSCSMatPtr(ztSCS *scs);

ZT_EXTERN_C_END

#endif /* ZT_SCS_H */
