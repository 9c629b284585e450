/* Flux coordinate systems: transform groups whose matrix is the current
 * data of a flux holding a ztMatrix. Whoever writes the flux moves the
 * subtree; every walk reads the flux's current data afresh, so a new
 * matrix written into the flux moves the children in the next frame with
 * no call on the node. The node takes no reference on its flux: the flux
 * must outlive it.
 *
 * The bound follows the flux's matrix only when it is recomputed (the
 * children's bound changed, or zt_dirtyFCS); its radius is never scaled.
 * A flux whose data is smaller than a matrix is refused with a warning;
 * without a flux the node holds the identity.
 *
 * Compiles as C and as C++ (in C a ztFCS is an opaque struct). */
#ifndef ZT_FCS_H
#define ZT_FCS_H

#include <ztFlux.h>
#include <ztSCS.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztFCS : public ztSCS {
public:
    /* Update code of the flux and the state. */
    enum { UPDATE_FCS = 153 };

    /* A node on flux f (NULL or too small: warning, the identity until
     * nb_setFlux), in the current buffer or in `buffer`. */
    explicit ztFCS(ztFlux *f);
    ztFCS(ztBuffer *buffer, ztFlux *f);
    ztFCS(const ztFCS *src, ztBuffer *buffer);
    ~ztFCS() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* NULL or a flux smaller than a matrix: refused with a warning. */
    void nb_setFlux(ztFlux *f);
    ztFlux *nb_getFlux() const { return flux; }
    /* Fixes the classification (-1: none); the scale and non-orthogonal
     * bits set the has-scale flag. */
    void nb_setMatType(unsigned int type);
    unsigned int nb_getMatType() const;

    void zt_cleanXBSphere();
    void zt_dirtyFCS(unsigned int bits);
    void zt_copy(const ztFCS *src, int mode);

    /* ---- overrides ---- */
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    int nb_flatten(ztTraverser *trav) override;
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;
    void nb_getMat(ztMatrix &m) override;
    ztMatrix *nb_getMatPtr() override;

    /* The flux's current data made the matrix in force. */
    ztMatrix *zt_refresh();

    /* ---- the layout ---- */
    unsigned int state;
    unsigned int matType;
    ztSphere childBound;
    ztMatrix inverse;
    ztFlux *flux;
    ztMatrix ident; /* the matrix without a flux */

protected:
    static ztType *classType;
    int zt_statsEntry() const override;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztFCS ztFCS;
#endif

extern ZTDLLEXPORT ztFCS *ztNewFCS(ztFlux *flux);
extern ZTDLLEXPORT ztType *ztGetFCSClassType(void);
extern ZTDLLEXPORT void ztGetFCSMat(ztFCS *fcs, ztMatrix *matrix);
extern ZTDLLEXPORT ztMatrix *ztGetFCSMatPtr(ztFCS *fcs);
extern ZTDLLEXPORT void ztFCSMatType(ztFCS *fcs, unsigned int type);
extern ZTDLLEXPORT unsigned int ztGetFCSMatType(ztFCS *fcs);
extern ZTDLLEXPORT void ztFCSFlux(ztFCS *fcs, ztFlux *flux);
extern ZTDLLEXPORT ztFlux *ztGetFCSFlux(ztFCS *fcs);

ZT_EXTERN_C_END

#endif /* ZT_FCS_H */
