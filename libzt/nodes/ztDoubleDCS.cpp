// Double-precision dynamic coordinate systems: the dynamic form's setters
// and rebuilds on a ztMatrix4d.
#include <ztDoubleDCS.h>
#include <ztIsector.h>

#include "nodes/xform.h"
#include "runtime/classes.h"

// Keeps a changing transform in double precision, for scenes whose coordinates are too large for
// floats. It shares its helpers with the single-precision form: setters mark what is out of date,
// and the matrix and inverse are rebuilt when needed. The bounding spheres stay in single
// precision, so the moved bound is widened after each rebuild. Copies in other buffers follow
// through UPDATE_DCS.
ztType *ztDoubleDCS::classType = NULL;

void ztDoubleDCS::init()
{
    if (classType)
        return;
    ztDoubleSCS::init();
    classType = _ztClassType(ZT_CLASS_DOUBLE_DCS);
}

ZT_CLASS_INIT(ZT_CLASS_DOUBLE_DCS, ztDoubleDCS::init)

ztDoubleDCS::ztDoubleDCS() : ztDoubleDCS(_ztCurrentBuffer) {}

ztDoubleDCS::ztDoubleDCS(ztBuffer *buffer)
    : ztDoubleSCS(buffer), state(0), matType(~0u), coord(), scale(1, 1, 1), applied(1, 1, 1)
{
    if (classType == NULL)
        init();
    setType(classType);
    coord.xyz.set(0, 0, 0);
    coord.hpr.set(0, 0, 0);
    childBound.center.set(0, 0, 0);
    childBound.radius = -1;
    matrix.makeIdent();
    inverse.makeIdent();
    // The parent class reads the transform through these pointers, which lead to this node's own
    // members.
    mat = &matrix;
    invMat = &inverse;
}

ztDoubleDCS::ztDoubleDCS(const ztDoubleDCS *src, ztBuffer *buffer) : ztDoubleSCS(src, buffer)
{
    setType(classType);
    zt_copy(src, 0);
}

// Cleared because they point into the object being destroyed.
ztDoubleDCS::~ztDoubleDCS() { mat = invMat = NULL; }

// Counted under the same statistics entry as the single-precision form.
int ztDoubleDCS::zt_statsEntry() const { return ZTSTATS_NODE_DCS; }

void ztDoubleDCS::nb_setMat(const ztMatrix4d &m) { zt::dcsSetMat(this, m); }
void ztDoubleDCS::nb_setCoordd(const ztCoordd *c)
{
    // A NULL coordinate leaves the transform as it is.
    if (c)
        zt::dcsSetCoord(this, *c);
}
void ztDoubleDCS::nb_setRot(double h, double p, double r) { zt::dcsSetRot(this, h, p, r); }
void ztDoubleDCS::nb_setTrans(double x, double y, double z) { zt::dcsSetTrans(this, x, y, z); }
void ztDoubleDCS::nb_setScale(double s) { zt::dcsSetScale(this, s, s, s, true); }
void ztDoubleDCS::nb_setScale(double x, double y, double z)
{
    zt::dcsSetScale(this, x, y, z, false);
}
void ztDoubleDCS::nb_setMatType(unsigned int type) { zt::dcsSetMatType(this, type); }
unsigned int ztDoubleDCS::nb_getMatType() const { return zt::dcsGetMatType(this); }
void ztDoubleDCS::zt_cleanMat() { zt::dcsCleanMat(this, "ztDoubleDCS"); }
void ztDoubleDCS::zt_cleanXBSphere()
{
    // The moved centre far out is rounded to single precision as a double
    // SCS's is: the bound allows for it in the same way.
    zt::dcsCleanXBSphere(this);
    // Must come second, because it widens the sphere that the call before it has just computed.
    zt::widenForFloatCentre(this);
}
void ztDoubleDCS::zt_dirtyDCS(unsigned int bits) { zt::dirtyDCS(this, bits); }

void ztDoubleDCS::nb_clean(uint64_t bits, float *stats)
{
    // The notice is sent only when the bound will really be redone: it was asked for, is dirty and
    // is not static.
    if ((bits & (SUBTREE_DIRTY | BOUND_DIRTY)) && (flags & BOUND_DIRTY) && !(flags & STATIC_BOUND))
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztDoubleDCS::nb_clean: using single precision bounding spheres\n");
    zt::dcsClean(this, bits, stats);
}

void ztDoubleDCS::nb_getMat(ztMatrix4d &m) { m = *nb_getMatPtr(); }

// Rebuilds first when a setter has left the matrix out of date, so callers need no clean pass
// before reading it. The pointer is to the node's own matrix.
ztMatrix4d *ztDoubleDCS::nb_getMatPtr()
{
    if (state & zt::dcsRebuild)
        zt_cleanMat();
    return &matrix;
}

int ztDoubleDCS::nb_intersect(_ztIsector *isector)
{
    // The inverse is computed at most once per change. A singular matrix leaves the stale bit set
    // and the earlier inverse in place.
    if ((state & ZTDCS_INVERSE_STALE) && !zt::isSingular(matrix)) {
        inverse.invertAff(matrix);
        state &= ~ZTDCS_INVERSE_STALE;
    }
    // Only the matrix is passed on; the inverse refreshed above stays in the node, where invMat
    // points.
    return zt_isectNothingBelow(isector, matrix);
}

int ztDoubleDCS::nb_flatten(ztTraverser *trav) { return zt::flattenMoving(this, trav); }

void ztDoubleDCS::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt::writeXform(this, trav, which, verbose, &matrix, true);
}

void ztDoubleDCS::zt_copy(const ztDoubleDCS *src, int mode)
{
    // Only a clone copies the parent's part here; for a buffer copy the parent's constructor has
    // done it.
    if (mode == 1)
        ztDoubleSCS::zt_copy(src, 1);
    zt::dcsCopy(this, src);
}

ztNode *ztDoubleDCS::nb_clone() { return zt::cloneInto(this, new ztDoubleDCS()); }

ztUpdatable *ztDoubleDCS::zt_bufferClone(ztBuffer *buffer) { return new ztDoubleDCS(this, buffer); }

void ztDoubleDCS::zt_applyUpdate(const ztUpdatable *src, int code)
{
    // The cast relies on an update being replayed from a node of the same class.
    if (code == UPDATE_DCS)
        zt::dcsUpdate(this, static_cast<const ztDoubleDCS *>(src));
    else
        ztDoubleSCS::zt_applyUpdate(src, code);
}
