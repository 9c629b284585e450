/* Double-precision flux coordinate systems: a ztFCS (see ztFCS.h) whose
 * flux holds a ztMatrix4d. Its bound is moved in single precision without
 * a rounding allowance (each recomputation says so). Nothing below it is
 * hit by an intersection, nor view-culled: all of it is drawn and counted
 * visible (ztDoubleSCS.h).
 *
 * Compiles as C and as C++ (in C a ztDoubleFCS is an opaque struct). */
#ifndef ZT_DOUBLEFCS_H
#define ZT_DOUBLEFCS_H

#include <ztDoubleSCS.h>
#include <ztFlux.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztDoubleFCS : public ztDoubleSCS {
public:
    enum { UPDATE_FCS = 158 };

    /* f must hold a ztMatrix4d (NULL or smaller: warning, the identity
     * until nb_setFlux). */
    explicit ztDoubleFCS(ztFlux *f);
    ztDoubleFCS(ztBuffer *buffer, ztFlux *f);
    ztDoubleFCS(const ztDoubleFCS *src, ztBuffer *buffer);
    ~ztDoubleFCS() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void nb_setFlux(ztFlux *f);
    ztFlux *nb_getFlux() const { return flux; }
    void nb_setMatType(unsigned int type);
    unsigned int nb_getMatType() const;

    void zt_cleanXBSphere();
    void zt_dirtyFCS(unsigned int bits);
    void zt_copy(const ztDoubleFCS *src, int mode);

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
    void nb_getMat(ztMatrix4d &m) override;
    ztMatrix4d *nb_getMatPtr() override;

    ztMatrix4d *zt_refresh();

    unsigned int state;
    unsigned int matType;
    ztSphere childBound;
    ztMatrix4d inverse;
    ztFlux *flux;
    ztMatrix4d ident;

protected:
    static ztType *classType;
    int zt_statsEntry() const override;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztDoubleFCS ztDoubleFCS;
#endif

extern ZTDLLEXPORT ztType *ztGetDoubleFCSClassType(void);
extern ZTDLLEXPORT ztDoubleFCS *ztNewDoubleFCS(ztFlux *flux);
extern ZTDLLEXPORT void ztGetDoubleFCSMat(ztDoubleFCS *fcs, ztMatrix4d *matrix);
extern ZTDLLEXPORT ztMatrix4d *ztGetDoubleFCSMatPtr(ztDoubleFCS *fcs);
extern ZTDLLEXPORT void ztDoubleFCSMatType(ztDoubleFCS *fcs, unsigned int type);
extern ZTDLLEXPORT unsigned int ztGetDoubleFCSMatType(ztDoubleFCS *fcs);
extern ZTDLLEXPORT void ztDoubleFCSFlux(ztDoubleFCS *fcs, ztFlux *flux);
extern ZTDLLEXPORT ztFlux *ztGetDoubleFCSFlux(ztDoubleFCS *fcs);

ZT_EXTERN_C_END

#endif /* ZT_DOUBLEFCS_H */
