// Double-precision static coordinate systems: the matrix blocks, the bound
// with its rounding allowance, the walks through the matrix, flattening,
// printing and copies.
#include <ztCuller.h>
#include <ztDoubleSCS.h>
#include <ztIsector.h>
#include <ztMemory.h>

#include "nodes/xform.h"
#include "runtime/classes.h"

// Places a group's children under a fixed double-precision matrix. The matrix and its inverse live
// in two reference-counted blocks: buffer copies share them, while a clone gets blocks of its own.
// The app, ASD and cull walks test XFORM_IDENTITY first and then behave as a plain group,
// otherwise they hand the matrix on. Since the blocks are shared, maxScale is the one value of
// this class that travels between buffers as an update.
ztType *ztDoubleSCS::classType = NULL;

void ztDoubleSCS::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_DOUBLE_SCS);
}

ZT_CLASS_INIT(ZT_CLASS_DOUBLE_SCS, ztDoubleSCS::init)

ztDoubleSCS::ztDoubleSCS(const ztMatrix4d *m) : ztDoubleSCS(_ztCurrentBuffer, m) {}

ztDoubleSCS::ztDoubleSCS(ztBuffer *buffer, const ztMatrix4d *m) : ztDoubleSCS(buffer)
{
    zt_construct(m);
}

ztDoubleSCS::ztDoubleSCS(ztBuffer *buffer)
    : ztGroup(buffer), mat(NULL), invMat(NULL), maxScale(1.0), hasScale(0)
{
    // A node may be built before anything else has initialised the class, and setType needs a
    // filled classType.
    if (classType == NULL)
        init();
    setType(classType);
}

ztDoubleSCS::ztDoubleSCS(const ztDoubleSCS *src, ztBuffer *buffer)
    : ztGroup(src, buffer), mat(NULL), invMat(NULL), maxScale(1.0), hasScale(0)
{
    setType(classType);
    // Only a source of exactly this type shares its blocks here; for a derived source both
    // pointers are still NULL when this constructor ends.
    if (src->getType() == classType)
        zt_copy(src, 0);
}

ztDoubleSCS::~ztDoubleSCS() { zt_releaseBlocks(); }

// Gives up this node's reference on each block. The pointers are cleared so that a second call
// does nothing.
void ztDoubleSCS::zt_releaseBlocks()
{
    if (mat)
        ztMemory::unrefDelete(mat);
    if (invMat)
        ztMemory::unrefDelete(invMat);
    mat = invMat = NULL;
}

// Expects a node without blocks, since the old pointers are overwritten unreleased.
void ztDoubleSCS::zt_construct(const ztMatrix4d *m)
{
    mat = static_cast<ztMatrix4d *>(ztMemory::malloc(sizeof(ztMatrix4d), _ztSharedArena));
    invMat = static_cast<ztMatrix4d *>(ztMemory::malloc(sizeof(ztMatrix4d), _ztSharedArena));
    ztMemory::ref(mat);
    ztMemory::ref(invMat);
    if (m == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNewDoubleSCS() NULL matrix: the identity is used.");
        mat->makeIdent();
    } else if (!zt::isFinite(*m)) {
        // Its bound would be no number, and every bound above it too.
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztNewDoubleSCS() Matrix not finite: the identity is used.");
        mat->makeIdent();
    } else {
        *mat = *m;
    }
    // Inverts the stored matrix, not the argument, so the inverse also fits when the identity was
    // put in its place.
    invMat->invertFull(*mat);
    zt_classify();
}

void ztDoubleSCS::zt_classify() { zt::classify(this); }

int ztDoubleSCS::zt_statsEntry() const { return ZTSTATS_NODE_SCS; }

void ztDoubleSCS::nb_getMat(ztMatrix4d &m) { m = *nb_getMatPtr(); }

// Hands out the shared block itself: a write through it shows in every buffer copy and leaves
// invMat and maxScale as they were.
ztMatrix4d *ztDoubleSCS::nb_getMatPtr() { return mat; }

void ztDoubleSCS::nb_clean(uint64_t bits, float *stats)
{
    zt::cleanStatic(this, bits, stats, [](ztDoubleSCS *n) { zt::widenForFloatCentre(n); });
}

int ztDoubleSCS::app(ztTraverser *trav)
{
    if (flags & XFORM_IDENTITY)
        return ztGroup::app(trav);
    return zt::appThrough(this, trav, *mat);
}

int ztDoubleSCS::ASDtrav(ztTraverser *trav)
{
    if (flags & XFORM_IDENTITY)
        return ztGroup::ASDtrav(trav);
    return zt::asdThrough(this, trav, *mat);
}

int ztDoubleSCS::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    // An identity culls as a group does, counted as what it is.
    if (flags & XFORM_IDENTITY)
        return zt_cullGroup(mode, parentResult, culler, zt_statsEntry(), NULL);
    // The matrix goes in the double slot and the float slot stays NULL, the reverse of what
    // ztFCS::nb_cull does.
    const CullXform x = {NULL, mat, (float)maxScale, hasScale, (flags & XFORM_TRANSLATE) != 0,
                         false};
    return zt_cullGroup(mode, parentResult, culler, zt_statsEntry(), &x);
}

int ztDoubleSCS::nb_intersect(_ztIsector *)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "Assertion failed: %s in %s at line %d", "_exp",
             "ztDoubleSCS", 432);
    return ZTTRAV_NEXT;
}

int ztDoubleSCS::zt_isectNothingBelow(_ztIsector *isector, const ztMatrix4d &m)
{
    if (!(isector->isectMask & travMask[ZTTRAV_ISECT]))
        return ZTTRAV_NEXT;
    isector->node = this;
    // Taken before the mask is pushed, so that zt_restoreLevel can undo the push on the way out.
    const int level = isector->zt_getLevel();
    if (!isector->pushActiveMask(this))
        return ZTTRAV_NEXT;
    // A negative result means the callback decided nothing and the bound is tested next.
    int r = zt_isectCallback(isector, false);
    if (r < 0) {
        // A bound test that says skip only ends this node, so the caller is told to go on with the
        // next one.
        if (const int t = zt_isectBoundTest(isector) & 0xf) {
            r = t == ZTTRAV_SKIP ? ZTTRAV_NEXT : t;
        } else {
            isector->zt_pushMStack();
            isector->zt_preMultMStackd(m);
            isector->zt_popMStack();
            r = zt_isectCallback(isector, true);
        }
    }
    isector->zt_restoreLevel(level);
    return r < 0 ? ZTTRAV_NEXT : r;
}

int ztDoubleSCS::nb_flatten(ztTraverser *trav) { return zt::flattenStatic(this, trav); }

void ztDoubleSCS::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt::writeXform(this, trav, which, verbose, mat, false);
}

void ztDoubleSCS::zt_copy(const ztDoubleSCS *src, int mode)
{
    if (mode == 0) {
        // The new blocks are referenced before the old ones are released, so a block that is both
        // never drops to zero in between.
        ztMemory::ref(src->mat);
        ztMemory::ref(src->invMat);
        zt_releaseBlocks();
        mat = src->mat;
        invMat = src->invMat;
    } else {
        ztGroup::zt_copy(src, mode);
        *mat = *src->mat;
        *invMat = *src->invMat;
    }
    maxScale = src->maxScale;
    hasScale = src->hasScale;
}

ztNode *ztDoubleSCS::nb_clone() { return zt::cloneInto(this, new ztDoubleSCS(mat)); }

ztUpdatable *ztDoubleSCS::zt_bufferClone(ztBuffer *buffer) { return new ztDoubleSCS(this, buffer); }

void ztDoubleSCS::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == UPDATE_MAX_SCALE)
        maxScale = static_cast<const ztDoubleSCS *>(src)->maxScale;
    else
        ztGroup::zt_applyUpdate(src, code);
}
