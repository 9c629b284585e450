// Double-precision flux coordinate systems: the matrix is the flux's
// current ztMatrix4d.
#include <ztCuller.h>
#include <ztDoubleFCS.h>
#include <ztIsector.h>

#include "nodes/xform.h"
#include "runtime/classes.h"

// Takes its double-precision transform from a flux instead of storing one, so the matrix can
// change without a call on the node. For that reason zt_refresh is called anew wherever the matrix
// is used: in the bound, the cull, the intersection and the getters. Only the inverse is kept in
// the node. A new flux reaches copies in other buffers as UPDATE_FCS.
ztType *ztDoubleFCS::classType = NULL;

void ztDoubleFCS::init()
{
    if (classType)
        return;
    ztDoubleSCS::init();
    classType = _ztClassType(ZT_CLASS_DOUBLE_FCS);
}

ZT_CLASS_INIT(ZT_CLASS_DOUBLE_FCS, ztDoubleFCS::init)

ztDoubleFCS::ztDoubleFCS(ztFlux *f) : ztDoubleFCS(_ztCurrentBuffer, f) {}

// The order matters: ident and flux must be set before zt_refresh is called for the first inverse,
// since it works from both.
ztDoubleFCS::ztDoubleFCS(ztBuffer *buffer, ztFlux *f)
    : ztDoubleSCS(buffer), state(0), matType(~0u), flux(NULL)
{
    if (classType == NULL)
        init();
    setType(classType);
    childBound.center.set(0, 0, 0);
    childBound.radius = -1;
    ident.makeIdent();
    // A flux that fails the check is not taken, and the node starts with none.
    if (zt::fluxFits<ztMatrix4d>(f, "ztDoubleFCS"))
        flux = f;
    invMat = &inverse;
    inverse.invertAff(*zt_refresh());
    maxScale = 1.0;
    hasScale = 1;
}

ztDoubleFCS::ztDoubleFCS(const ztDoubleFCS *src, ztBuffer *buffer) : ztDoubleSCS(src, buffer)
{
    setType(classType);
    // This constructor does not pass through the one above, so ident has to be set here as well,
    // before the copy.
    ident.makeIdent();
    zt_copy(src, 0);
}

ztDoubleFCS::~ztDoubleFCS() { mat = invMat = NULL; }

int ztDoubleFCS::zt_statsEntry() const { return ZTSTATS_NODE_FCS; }

// Looks up the matrix for this moment. A pointer from an earlier call may no longer be the flux's
// current data, so it should not be held.
ztMatrix4d *ztDoubleFCS::zt_refresh() { return zt::fluxMatrix(this, &ident); }

void ztDoubleFCS::nb_setFlux(ztFlux *f)
{
    // A flux that does not fit leaves the present one in use, and no update is recorded.
    if (!zt::fluxFits<ztMatrix4d>(f, "ztDoubleFCS"))
        return;
    flux = f;
    zt_addUpdate(UPDATE_FCS);
}

void ztDoubleFCS::nb_setMatType(unsigned int type) { zt::fcsSetMatType(this, type); }

unsigned int ztDoubleFCS::nb_getMatType() const { return zt::dcsGetMatType(this); }

void ztDoubleFCS::zt_cleanXBSphere()
{
    // Moves the children's sphere by the matrix of this moment; the stale bit is cleared once that
    // is done.
    zt::moveBoundOf(this, childBound, *zt_refresh());
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "XXX ztDoubleFCS::zt_cleanXBSphere -- not rounding upward");
    state &= ~ZTDCS_BOUND_STALE;
}

void ztDoubleFCS::zt_dirtyFCS(unsigned int bits) { zt::dirtyFCS(this, bits); }

void ztDoubleFCS::nb_clean(uint64_t bits, float *stats)
{
    // Sent only when a dirty bound that is not static is about to be redone.
    if ((bits & (SUBTREE_DIRTY | BOUND_DIRTY)) && (flags & BOUND_DIRTY) && !(flags & STATIC_BOUND))
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztDoubleFCS::nb_clean: using single precision bouding spheres\n");
    zt::fcsClean(this, bits, stats);
}

void ztDoubleFCS::nb_getMat(ztMatrix4d &m) { m = *zt_refresh(); }

ztMatrix4d *ztDoubleFCS::nb_getMatPtr() { return zt_refresh(); }

int ztDoubleFCS::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    // The cull gets the matrix current at this visit, in the double-precision slot; the other
    // matrix slot stays NULL.
    const CullXform x = {NULL, zt_refresh(), (float)maxScale, hasScale, 0, false};
    return zt_cullGroup(mode, parentResult, culler, ZTSTATS_NODE_FCS, &x);
}

int ztDoubleFCS::nb_intersect(_ztIsector *isector)
{
    const ztMatrix4d &m = *zt_refresh();
    // There is no stale bit to test, as the flux can change without telling the node, so the
    // inverse is computed at each intersection. A singular matrix keeps the last inverse.
    if (!zt::isSingular(m))
        inverse.invertAff(m);
    return zt_isectNothingBelow(isector, m);
}

int ztDoubleFCS::nb_flatten(ztTraverser *trav) { return zt::flattenMoving(this, trav); }

void ztDoubleFCS::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt::writeXform(this, trav, which, verbose, zt_refresh(), true);
}

void ztDoubleFCS::zt_copy(const ztDoubleFCS *src, int mode)
{
    // The matrix is the flux's data: a clone shares the flux, never
    // writes into it.
    if (mode == 1)
        ztGroup::zt_copy(src, 1);
    zt::fcsCopy(this, src);
}

// The clone is built on the same flux, so both nodes move together.
ztNode *ztDoubleFCS::nb_clone() { return zt::cloneInto(this, new ztDoubleFCS(flux)); }

ztUpdatable *ztDoubleFCS::zt_bufferClone(ztBuffer *buffer) { return new ztDoubleFCS(this, buffer); }

void ztDoubleFCS::zt_applyUpdate(const ztUpdatable *src, int code)
{
    // A flux update is handled here; other codes go to the parent class.
    if (code == UPDATE_FCS)
        zt::fcsUpdate(this, static_cast<const ztDoubleFCS *>(src));
    else
        ztDoubleSCS::zt_applyUpdate(src, code);
}
