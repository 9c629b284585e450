/* Double-precision dynamic coordinate systems: a ztDCS (see ztDCS.h, whose
 * ZTDCS_* state bits it shares) on a ztMatrix4d, built from a double
 * position, orientation and scale or set whole. Nothing below it is hit by
 * an intersection, nor view-culled: all of it is drawn and counted visible
 * (ztDoubleSCS.h).
 *
 * Compiles as C and as C++ (in C a ztDoubleDCS is an opaque struct). */
#ifndef ZT_DOUBLEDCS_H
#define ZT_DOUBLEDCS_H

#include <ztCoordd.h>
#include <ztDCS.h>
#include <ztDoubleSCS.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztDoubleDCS : public ztDoubleSCS {
public:
    enum { UPDATE_DCS = 157 };

    ztDoubleDCS();
    explicit ztDoubleDCS(ztBuffer *buffer);
    ztDoubleDCS(const ztDoubleDCS *src, ztBuffer *buffer);
    ~ztDoubleDCS() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void nb_setMat(const ztMatrix4d &m);
    void nb_setCoordd(const ztCoordd *c);
    void nb_setRot(double h, double p, double r);
    void nb_setTrans(double x, double y, double z);
    void nb_setScale(double s);
    void nb_setScale(double x, double y, double z);
    void nb_setMatType(unsigned int type);
    unsigned int nb_getMatType() const;

    void zt_cleanMat();
    void zt_cleanXBSphere();
    void zt_dirtyDCS(unsigned int bits);
    void zt_copy(const ztDoubleDCS *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    using ztNode::nb_flatten;
    int nb_flatten(ztTraverser *trav) override;
    /* Finds nothing below. */
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;
    void nb_getMat(ztMatrix4d &m) override;
    ztMatrix4d *nb_getMatPtr() override;

    unsigned int state; /* the ZTDCS_* bits of ztDCS.h */
    unsigned int matType;
    ztCoordd coord;
    ztVec3d scale;
    ztSphere childBound;
    ztVec3d applied;
    ztMatrix4d matrix;
    ztMatrix4d inverse;

protected:
    static ztType *classType;
    int zt_statsEntry() const override;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztDoubleDCS ztDoubleDCS;
#endif

extern ZTDLLEXPORT ztType *ztGetDoubleDCSClassType(void);
extern ZTDLLEXPORT ztDoubleDCS *ztNewDoubleDCS(void);
extern ZTDLLEXPORT void ztGetDoubleDCSMat(ztDoubleDCS *dcs, ztMatrix4d *matrix);
extern ZTDLLEXPORT ztMatrix4d *ztGetDoubleDCSMatPtr(ztDoubleDCS *dcs);
extern ZTDLLEXPORT void ztDoubleDCSMatType(ztDoubleDCS *dcs, unsigned int type);
extern ZTDLLEXPORT unsigned int ztGetDoubleDCSMatType(ztDoubleDCS *dcs);
extern ZTDLLEXPORT void ztDoubleDCSMat(ztDoubleDCS *dcs, const ztMatrix4d *matrix);
extern ZTDLLEXPORT void ztDoubleDCSCoordd(ztDoubleDCS *dcs, const ztCoordd *coord);
extern ZTDLLEXPORT void ztDoubleDCSRot(ztDoubleDCS *dcs, double h, double p, double r);
extern ZTDLLEXPORT void ztDoubleDCSTrans(ztDoubleDCS *dcs, double x, double y, double z);
extern ZTDLLEXPORT void ztDoubleDCSScale(ztDoubleDCS *dcs, double s);
extern ZTDLLEXPORT void ztDoubleDCSScaleXYZ(ztDoubleDCS *dcs, double x, double y, double z);

ZT_EXTERN_C_END

#endif /* ZT_DOUBLEDCS_H */
