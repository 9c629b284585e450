// Dynamic coordinate systems: the setters record what changed; the clean
// passes rebuild the matrix and the moved bound, the intersection the
// inverse.
#include <ztDCS.h>
#include <ztIsector.h>

#include "nodes/xform.h"
#include "runtime/classes.h"

// Keeps a single-precision transform that may change at any time. The setters, cleaning and
// copying go through helpers shared with the double-precision form, and the state bits say which
// derived values are out of date. The matrix is rebuilt when it is asked for or when the node is
// cleaned, and the inverse only when an intersection needs it. Changes reach copies in other
// buffers as UPDATE_DCS.
ztType *ztDCS::classType = NULL;

void ztDCS::init()
{
    if (classType)
        return;
    ztSCS::init();
    classType = _ztClassType(ZT_CLASS_DCS);
}

ZT_CLASS_INIT(ZT_CLASS_DCS, ztDCS::init)

ztDCS::ztDCS() : ztDCS(_ztCurrentBuffer) {}

ztDCS::ztDCS(ztBuffer *buffer)
    : ztSCS(buffer), state(0), matType(~0u), coord(), scale(1, 1, 1), applied(1, 1, 1)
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
    // The parent class works through these pointers, so it sees this node's own matrix and
    // inverse.
    mat = &matrix;
    invMat = &inverse;
}

ztDCS::ztDCS(const ztDCS *src, ztBuffer *buffer) : ztSCS(src, buffer)
{
    setType(classType);
    zt_copy(src, 0);
}

// Both pointers lead into this object, so they are cleared before the parent's destructor runs.
ztDCS::~ztDCS() { mat = invMat = NULL; }

int ztDCS::zt_statsEntry() const { return ZTSTATS_NODE_DCS; }

void ztDCS::nb_setMat(const ztMatrix &m) { zt::dcsSetMat(this, m); }
void ztDCS::nb_setCoord(const ztCoord *c)
{
    // A NULL coordinate is ignored.
    if (c)
        zt::dcsSetCoord(this, *c);
}
void ztDCS::nb_setRot(float h, float p, float r) { zt::dcsSetRot(this, h, p, r); }
void ztDCS::nb_setTrans(float x, float y, float z) { zt::dcsSetTrans(this, x, y, z); }
// The last argument tells the helper that one factor serves all three axes.
void ztDCS::nb_setScale(float s) { zt::dcsSetScale(this, s, s, s, true); }
void ztDCS::nb_setScale(float x, float y, float z) { zt::dcsSetScale(this, x, y, z, false); }
void ztDCS::nb_setMatType(unsigned int type) { zt::dcsSetMatType(this, type); }
unsigned int ztDCS::nb_getMatType() const { return zt::dcsGetMatType(this); }
void ztDCS::zt_cleanMat() { zt::dcsCleanMat(this, "ztDCS"); }
void ztDCS::zt_cleanXBSphere() { zt::dcsCleanXBSphere(this); }
void ztDCS::zt_dirtyDCS(unsigned int bits) { zt::dirtyDCS(this, bits); }
void ztDCS::nb_clean(uint64_t bits, float *stats) { zt::dcsClean(this, bits, stats); }

void ztDCS::nb_getMat(ztMatrix &m) { m = *nb_getMatPtr(); }

// Gives the node's own matrix, not a copy. A later setter can leave it out of date until this is
// called again or the node is cleaned.
ztMatrix *ztDCS::nb_getMatPtr()
{
    if (state & zt::dcsRebuild)
        zt_cleanMat();
    return &matrix;
}

int ztDCS::nb_intersect(_ztIsector *isector)
{
    // A singular matrix cannot be inverted: the stale bit stays set and the earlier inverse is
    // passed on, so the test is made again at the next intersection.
    if ((state & ZTDCS_INVERSE_STALE) && !zt::isSingular(matrix)) {
        inverse.invertAff(matrix);
        state &= ~ZTDCS_INVERSE_STALE;
    }
    return zt_isectThrough(isector, matrix, inverse);
}

int ztDCS::nb_flatten(ztTraverser *trav) { return zt::flattenMoving(this, trav); }

void ztDCS::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt::writeXform(this, trav, which, verbose, &matrix, true);
}

void ztDCS::zt_copy(const ztDCS *src, int mode)
{
    // In mode 0 the parent's part was already copied by its own buffer constructor.
    if (mode == 1)
        ztSCS::zt_copy(src, 1);
    zt::dcsCopy(this, src);
}

ztNode *ztDCS::nb_clone() { return zt::cloneInto(this, new ztDCS()); }

ztUpdatable *ztDCS::zt_bufferClone(ztBuffer *buffer) { return new ztDCS(this, buffer); }

void ztDCS::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == UPDATE_DCS)
        zt::dcsUpdate(this, static_cast<const ztDCS *>(src));
    else
        ztSCS::zt_applyUpdate(src, code);
}
