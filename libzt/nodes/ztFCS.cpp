// Flux coordinate systems: the matrix is the flux's current data, read
// afresh by every walk, query, bound recomputation and printout.
#include <ztCuller.h>
#include <ztFCS.h>
#include <ztIsector.h>

#include "nodes/xform.h"
#include "runtime/classes.h"

// Places a group's children under a matrix that lives in a flux. zt_refresh fetches that matrix,
// with the node's own identity at hand, and the walks call it instead of keeping a copy. The
// inverse is a member, recomputed when an intersection needs it, and the bound is made from
// childBound and the matrix of the moment.
ztType *ztFCS::classType = NULL;

void ztFCS::init()
{
    if (classType)
        return;
    ztSCS::init();
    classType = _ztClassType(ZT_CLASS_FCS);
}

ZT_CLASS_INIT(ZT_CLASS_FCS, ztFCS::init)

ztFCS::ztFCS(ztFlux *f) : ztFCS(_ztCurrentBuffer, f) {}

ztFCS::ztFCS(ztBuffer *buffer, ztFlux *f) : ztSCS(buffer), state(0), matType(~0u), flux(NULL)
{
    if (classType == NULL)
        init();
    setType(classType);
    childBound.center.set(0, 0, 0);
    childBound.radius = -1;
    // Must precede the zt_refresh call below, which passes ident on.
    ident.makeIdent();
    // A flux that does not fit is left out and flux stays NULL.
    if (zt::fluxFits<ztMatrix>(f, "ztFCS"))
        flux = f;
    invMat = &inverse;
    inverse.invertAff(*zt_refresh());
    maxScale = 1.0f;
    hasScale = 1;
}

ztFCS::ztFCS(const ztFCS *src, ztBuffer *buffer) : ztSCS(src, buffer)
{
    setType(classType);
    ident.makeIdent();
    zt_copy(src, 0);
}

// invMat points at a member and the matrix belongs to the flux, so both are cleared before the
// base destructor runs and could release them.
ztFCS::~ztFCS() { mat = invMat = NULL; }

int ztFCS::zt_statsEntry() const { return ZTSTATS_NODE_FCS; }

ztMatrix *ztFCS::zt_refresh() { return zt::fluxMatrix(this, &ident); }

// A flux that does not fit leaves the present one in place; an accepted one reaches the other
// buffers through UPDATE_FCS.
void ztFCS::nb_setFlux(ztFlux *f)
{
    if (!zt::fluxFits<ztMatrix>(f, "ztFCS"))
        return;
    flux = f;
    zt_addUpdate(UPDATE_FCS);
}

void ztFCS::nb_setMatType(unsigned int type) { zt::fcsSetMatType(this, type); }

unsigned int ztFCS::nb_getMatType() const { return zt::dcsGetMatType(this); }

void ztFCS::zt_cleanXBSphere()
{
    zt::moveBoundOf(this, childBound, *zt_refresh());
    // Cleared only once the bound has been moved by the current matrix.
    state &= ~ZTDCS_BOUND_STALE;
}

void ztFCS::zt_dirtyFCS(unsigned int bits) { zt::dirtyFCS(this, bits); }

void ztFCS::nb_clean(uint64_t bits, float *stats) { zt::fcsClean(this, bits, stats); }

void ztFCS::nb_getMat(ztMatrix &m) { m = *zt_refresh(); }

// The pointer may lead to other data on a later call, as the flux moves on.
ztMatrix *ztFCS::nb_getMatPtr() { return zt_refresh(); }

int ztFCS::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    // The transform pushed stays on the culler when a child ends the walk:
    // the culler starts every cull with empty stacks.
    const CullXform x = {zt_refresh(), NULL, maxScale, hasScale, 0, false};
    return zt_cullGroup(mode, parentResult, culler, ZTSTATS_NODE_FCS, &x);
}

int ztFCS::nb_intersect(_ztIsector *isector)
{
    const ztMatrix &m = *zt_refresh();
    // A singular matrix, such as one scaling an axis to 0, has no inverse; the one from the last
    // invertible matrix is then kept.
    if (!zt::isSingular(m))
        inverse.invertAff(m);
    return zt_isectThrough(isector, m, inverse);
}

int ztFCS::nb_flatten(ztTraverser *trav) { return zt::flattenMoving(this, trav); }

void ztFCS::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt::writeXform(this, trav, which, verbose, zt_refresh(), true);
}

void ztFCS::zt_copy(const ztFCS *src, int mode)
{
    // The matrix is the flux's data: a clone shares the flux, never
    // writes into it.
    if (mode == 1)
        ztGroup::zt_copy(src, 1);
    zt::fcsCopy(this, src);
}

ztNode *ztFCS::nb_clone() { return zt::cloneInto(this, new ztFCS(flux)); }

ztUpdatable *ztFCS::zt_bufferClone(ztBuffer *buffer) { return new ztFCS(this, buffer); }

void ztFCS::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == UPDATE_FCS)
        zt::fcsUpdate(this, static_cast<const ztFCS *>(src));
    else
        ztSCS::zt_applyUpdate(src, code);
}
