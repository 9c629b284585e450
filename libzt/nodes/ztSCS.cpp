// Static coordinate systems: the matrix blocks, classification, bound,
// the walks through the matrix, flattening, printing and copies; and the
// intersection through a transform, which the dynamic and flux forms
// share.
#include <ztCuller.h>
#include <ztIsector.h>
#include <ztMemory.h>
#include <ztSCS.h>

#include "nodes/walk.h"
#include "nodes/xform.h"
#include "runtime/classes.h"

// Keeps a matrix and its inverse in two reference-counted shared-arena blocks and carries the
// walks over a group's children through them. Construction fills the blocks and then classifies
// the node; the app, ASD, cull and intersection walks test the resulting identity flag first and
// fall back to the plain group walk when it is set. Buffer copies share the blocks, while clones
// get their own. The intersection body takes its matrices as arguments, so other transform nodes
// can run it with theirs.
ztType *ztSCS::classType = NULL;

void ztSCS::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_SCS);
}

ZT_CLASS_INIT(ZT_CLASS_SCS, ztSCS::init)

ztSCS::ztSCS(const ztMatrix *m) : ztSCS(_ztCurrentBuffer, m) {}

ztSCS::ztSCS(ztBuffer *buffer, const ztMatrix *m) : ztSCS(buffer) { zt_construct(m); }

// Leaves both blocks NULL; zt_construct() or a mode 0 zt_copy() must fill them before a walk reads
// the matrix.
ztSCS::ztSCS(ztBuffer *buffer)
    : ztGroup(buffer), mat(NULL), invMat(NULL), maxScale(1.0f), hasScale(0)
{
    if (classType == NULL)
        init();
    setType(classType);
}

ztSCS::ztSCS(const ztSCS *src, ztBuffer *buffer)
    : ztGroup(src, buffer), mat(NULL), invMat(NULL), maxScale(1.0f), hasScale(0)
{
    setType(classType);
    // Only an exact ztSCS source shares its blocks here. For a source of a derived type both
    // pointers stay NULL, and filling them is left to that type.
    if (src->getType() == classType)
        zt_copy(src, 0);
}

ztSCS::~ztSCS() { zt_releaseBlocks(); }

// Drops this node's reference alone, so blocks shared with a buffer copy live on with the other
// holder. The pointers are cleared so that a second call does nothing.
void ztSCS::zt_releaseBlocks()
{
    if (mat)
        ztMemory::unrefDelete(mat);
    if (invMat)
        ztMemory::unrefDelete(invMat);
    mat = invMat = NULL;
}

void ztSCS::zt_construct(const ztMatrix *m)
{
    mat = static_cast<ztMatrix *>(ztMemory::malloc(sizeof(ztMatrix), _ztSharedArena));
    invMat = static_cast<ztMatrix *>(ztMemory::malloc(sizeof(ztMatrix), _ztSharedArena));
    ztMemory::ref(mat);
    ztMemory::ref(invMat);
    if (m == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNewSCS() NULL matrix: the identity is used.");
        mat->makeIdent();
    } else if (!zt::isFinite(*m)) {
        // Its bound would be no number, and every bound above it too.
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNewSCS() Matrix not finite: the identity is used.");
        mat->makeIdent();
    } else {
        *mat = *m;
    }
    // Inverts the stored block rather than m, which may be NULL or have been refused above.
    invMat->invertFull(*mat);
    zt_classify();
}

void ztSCS::zt_classify() { zt::classify(this); }

int ztSCS::zt_statsEntry() const { return ZTSTATS_NODE_SCS; }

void ztSCS::nb_getMat(ztMatrix &m) { m = *nb_getMatPtr(); }

ztMatrix *ztSCS::nb_getMatPtr() { return mat; }

/* ---------------- bound ---------------- */

void ztSCS::nb_clean(uint64_t bits, float *stats)
{
    zt::cleanStatic(this, bits, stats, [](ztSCS *) {});
}

/* ---------------- walks ---------------- */

int ztSCS::app(ztTraverser *trav)
{
    if (flags & XFORM_IDENTITY)
        return ztGroup::app(trav);
    return zt::appThrough(this, trav, *mat);
}

int ztSCS::ASDtrav(ztTraverser *trav)
{
    if (flags & XFORM_IDENTITY)
        return ztGroup::ASDtrav(trav);
    return zt::asdThrough(this, trav, *mat);
}

int ztSCS::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    // An identity culls as a group does, counted as what it is.
    if (flags & XFORM_IDENTITY)
        return zt_cullGroup(mode, parentResult, culler, zt_statsEntry(), NULL);
    // The culler gets the address of this local, so it is valid only until zt_cullGroup() returns.
    const CullXform x = {mat, NULL, maxScale, hasScale, (flags & XFORM_TRANSLATE) != 0, true};
    return zt_cullGroup(mode, parentResult, culler, zt_statsEntry(), &x);
}

int ztSCS::nb_intersect(_ztIsector *isector)
{
    if (flags & XFORM_IDENTITY)
        return ztGroup::nb_intersect(isector);
    return zt_isectThrough(isector, *mat, *invMat);
}

namespace {

constexpr float isectEta = 1e-20f;

// The answer of a callback or a test as the caller sees it.
int seen(int r) { return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r; }

} // namespace

// While r is negative the walk goes on; a value of zero or more is the answer and skips whatever
// remains. The callback runs before the bound test and again after the children, unless one of
// them stopped the walk.
int ztSCS::zt_isectThrough(_ztIsector *isector, const ztMatrix &m, const ztMatrix &inv)
{
    if (!(isector->isectMask & travMask[ZTTRAV_ISECT]))
        return ZTTRAV_NEXT;
    isector->node = this;
    const int level = isector->zt_getLevel();
    if (!isector->pushActiveMask(this))
        return ZTTRAV_NEXT;
    int r = zt_isectCallback(isector, false);
    if (r < 0) {
        // A nonzero result in the low four bits settles the node without visiting its children;
        // seen() turns a skip into "next", so the caller's siblings are still visited.
        if (const int t = zt_isectBoundTest(isector) & 0xf) {
            r = seen(t);
        } else {
            // A matrix that flattens space has no inverse to carry the
            // segments: nothing below can be hit.
            const int segLevel = isector->zt_getSegSetLevel();
            // The singular test comes first, so a refused matrix pushes nothing. The later
            // callback still runs.
            if (!zt::isSingular(m) && isector->pushSegSet()) {
                isector->zt_pushMStack();
                isector->zt_preMultMStack(m);
                // After the push the parent's segments lie one entry below the top; they are read
                // from there and stay unchanged for the siblings.
                const ztSegSet *from = isector->segSetTop - 1;
                ztSegSet *to = isector->segSetTop;
                *to = *from;
                if ((isector->mode & ZTSS_CYLINDER) && isector->cylTop)
                    isector->cylTop->orthoXform(isector->cylTop - 1, inv);
                const uint32_t active = *isector->activeTop;
                for (int s = 0; s < ZT_MAX_SEGS; s++) {
                    if (!(active & (1u << s)))
                        continue;
                    ztSeg &seg = to->segments[s];
                    seg.pos.xformPt(from->segments[s].pos, inv);
                    seg.dir.xformVec(from->segments[s].dir, inv);
                    const float len = seg.dir.length();
                    // The length is scaled by the stretch of the direction, which is then made
                    // unit again. With a matrix that scales by 2, a unit direction comes out 0.5
                    // long, so a segment of length 10 becomes 5 in child space. A direction no
                    // longer than isectEta is not divided.
                    seg.length = from->segments[s].length * len;
                    if (len > isectEta)
                        seg.dir *= 1.0f / len;
                }
                for (int i = children.count - 1; i >= 0 && r < 0; i--) {
                    ztNode *child = zt_child(i);
                    if (child == NULL)
                        continue;
                    // A child's own walk may overwrite index and node, so both are put back before
                    // the next child or the closing callback.
                    const int savedIndex = isector->index;
                    isector->index = i;
                    if (child->nb_intersect(isector) == ZTTRAV_STOP)
                        r = ZTTRAV_STOP;
                    isector->index = savedIndex;
                    isector->node = this;
                }
                // Undone before the closing callback, which therefore sees the segments and matrix
                // stack of the parent's space.
                isector->zt_popMStack();
                isector->zt_restoreSegSetLevel(segLevel);
            }
            if (r < 0)
                r = zt_isectCallback(isector, true);
        }
    }
    isector->zt_restoreLevel(level);
    return r < 0 ? ZTTRAV_NEXT : r;
}

int ztSCS::nb_flatten(ztTraverser *trav) { return zt::flattenStatic(this, trav); }

void ztSCS::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt::writeXform(this, trav, which, verbose, mat, false);
}

/* ---------------- copies ---------------- */

void ztSCS::zt_copy(const ztSCS *src, int mode)
{
    if (mode == 0) {
        // References are taken before the old blocks are released; if both nodes already share a
        // block, it cannot be freed in between.
        ztMemory::ref(src->mat);
        ztMemory::ref(src->invMat);
        zt_releaseBlocks();
        mat = src->mat;
        invMat = src->invMat;
    } else {
        // Values are written into this node's existing blocks, which must not be NULL; every node
        // sharing those blocks sees the change.
        ztGroup::zt_copy(src, 1);
        *mat = *src->mat;
        *invMat = *src->invMat;
    }
    maxScale = src->maxScale;
    hasScale = src->hasScale;
}

// Passing the matrix by value of its contents gives the clone its own blocks and a freshly
// computed inverse.
ztNode *ztSCS::nb_clone() { return zt::cloneInto(this, new ztSCS(mat)); }

ztUpdatable *ztSCS::zt_bufferClone(ztBuffer *buffer) { return new ztSCS(this, buffer); }

void ztSCS::zt_applyUpdate(const ztUpdatable *src, int code)
{
    // Only the scale bound is carried over for this code; all others go to the group.
    if (code == UPDATE_MAX_SCALE)
        maxScale = static_cast<const ztSCS *>(src)->maxScale;
    else
        ztGroup::zt_applyUpdate(src, code);
}
