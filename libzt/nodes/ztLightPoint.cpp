// Light points: the points' geometry set, geometry state and light-point
// state, the bound, the cull, flattening, writing and copies.
#include <ztLightPoint.h>
#include <ztBox.h>
#include <ztCuller.h>
#include <ztMatrix.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "nodes/parentdrops.h"
#include "runtime/classes.h"

#include <GL/gl.h>
#include <cmath>

// Draws a set of points as one node, built from a geometry set, a geometry state and a light-point
// state that the constructor makes and wires together. Positions, colours and the shared normal
// live in the set's arrays; setters write there or into the light-point state, and only the
// rotation angles are kept in the node. Moving a point dirties the bound, which nb_clean computes
// again from the set. Buffer copies share the three objects and do not own them, while clones and
// flattened copies fill their own.
ztType *ztLightPoint::classType = NULL;

namespace {

// The labels of the direction modes.
const char dirLabels[3][256] = {"ZTLP_OMNIDIRECTIONAL", "ZTLP_UNIDIRECTIONAL",
                                "dirMode == ZTLP_UNIDIRECTIONAL"};

// A block of n T, or NULL when n of them would not fit a block (n is
// bounded before it is multiplied).
template <class T> T *block(int n)
{
    // Dividing the limit by the element size keeps n * sizeof(T) from overflowing. Callers must
    // handle NULL, which also covers counts below 1.
    if (n < 1 || (unsigned int)n > ZT_MEMORY_MAX_SIZE / sizeof(T))
        return NULL;
    return static_cast<T *>(ztMemory::malloc((unsigned int)(n * sizeof(T)), NULL));
}

} // namespace

void ztLightPoint::init()
{
    if (classType)
        return;
    ztNode::init();
    classType = _ztClassType(ZT_CLASS_LIGHT_POINT);
}

ZT_CLASS_INIT(ZT_CLASS_LIGHT_POINT, ztLightPoint::init)

ztLightPoint::ztLightPoint(int n) : ztLightPoint(n, false) {}

// Builds the states, then the arrays, then the set that ties them together. With quiet set the
// notice at the end is left out, which is how nb_clone and nb_flatten make their copies.
ztLightPoint::ztLightPoint(int n, bool quiet) : ztNode(_ztCurrentBuffer), owner(true)
{
    if (classType == NULL)
        init();
    setType(classType);
    // The set has at least one point, so colors()[0] and the per-point loops have something to
    // work on.
    if (n < 1)
        n = 1;
    rot[0] = rot[1] = rot[2] = 0.0f;
    lpstate = new ztLPointState;
    lpstate->setMode(ZTLPS_SIZING, 0);
    lpstate->setMode(ZTLPS_FADING, 0);
    lpstate->setMode(ZTLPS_DISTANCE, 0);
    lpstate->setMode(ZTLPS_DIRECTIONALITY, 0);
    lpstate->setMode(ZTLPS_FOGGING, 1);
    // Read back through nb_getFogScale, this default is a range of 1 / 0.25 = 4.
    lpstate->setVal(ZTLPS_FOG_DISTANCE_SCALE, 0.25f);

    gstate = new ztGeoState;
    gstate->setAttr(ZTSTATE_LPOINTSTATE, lpstate);
    gstate->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
    gstate->setMode(ZTSTATE_ENLPOINTSTATE, 1);
    gstate->setMode(ZTSTATE_ENFOG, 0);
    gstate->setMode(ZTSTATE_ENLIGHTING, 0);
    gstate->setMode(ZTSTATE_ENTEXTURE, 0);
    // Together with the reference below, only fragments with alpha above about 1/255 are drawn, so
    // fully transparent ones are dropped.
    gstate->setMode(ZTSTATE_ALPHAFUNC, GL_GREATER);
    gstate->setVal(ZTSTATE_ALPHAREF, 0.003921569f);
    // The node holds the two states it made: the set may be given another
    // state, and the state another light-point state, later.
    ztMemory::ref(lpstate);
    ztMemory::ref(gstate);

    // The points' arrays first (the larger one first): a count they cannot
    // hold makes one point.
    ztVec4 *col = block<ztVec4>(n);
    ztVec3 *c = col ? block<ztVec3>(n) : NULL;
    if (c == NULL || col == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightPoint() Cannot make %d points; making 1.", n);
        ztMemory::free(c);
        ztMemory::free(col);
        // From here on n must match the arrays really made, as it sets the number of primitives
        // and the loop's end.
        n = 1;
        c = block<ztVec3>(1);
        col = block<ztVec4>(1);
    }
    // One normal serves all points, bound as ZTGS_OVERALL; nb_setRot turns it.
    ztVec3 *normal = block<ztVec3>(1);
    gset = new ztGeoSet;
    ztMemory::ref(gset);
    gset->setPrimType(ZTGS_POINTS);
    gset->setNumPrims(n);
    gset->setGState(gstate);
    for (int i = 0; i < n; i++) {
        c[i].set(0, 0, 0);
        col[i].set(1, 1, 1, 1);
    }
    normal->set(0, 1, 0);
    gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, c, NULL);
    gset->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, col, NULL);
    gset->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, normal, NULL);
    flags |= NEEDS_UPDATE;
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    if (!quiet)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztLightPoint is an obsolete node type. See the ztLPointState man page "
                 "instead.\n");
}

// A buffer copy borrows the source's set and states through zt_copy mode 0 and takes no
// references, hence owner is false.
ztLightPoint::ztLightPoint(const ztLightPoint *src, ztBuffer *buffer)
    : ztNode(src, buffer), owner(false)
{
    setType(classType);
    zt_copy(src, 0);
}

ztLightPoint::~ztLightPoint()
{
    // Only the node that made the objects holds references on them; a buffer copy letting go here
    // would take away references it never had.
    if (owner) {
        ztBuffer::unrefDelete(gset);
        ztBuffer::unrefDelete(gstate);
        ztBuffer::unrefDelete(lpstate);
    }
}

ztVec3 *ztLightPoint::coords() const
{
    // Points straight into the set's array, so whoever writes through it must also dirty the
    // bound.
    return static_cast<ztVec3 *>(gset->qv_getList(ZTGS_COORD3));
}

ztVec4 *ztLightPoint::colors() const
{
    return static_cast<ztVec4 *>(gset->qv_getList(ZTGS_COLOR4));
}

/* ---------------- settings ---------------- */

void ztLightPoint::nb_setFogScale(float, float opaque)
{
    // The onset argument is unnamed and ignored; only the opaque range counts. The negated test
    // rejects NaN as well as 0 and negative values.
    if (!(opaque > 0.0f) || !std::isfinite(opaque)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztLPointFogScale() Opaque range %f must be above 0 and finite.", (double)opaque);
        return;
    }
    // The state stores the inverse: an opaque range of 50 becomes 0.02.
    lpstate->setVal(ZTLPS_FOG_DISTANCE_SCALE, 1.0f / opaque);
}

void ztLightPoint::nb_getFogScale(float *onset, float *opaque) const
{
    // There is one stored scale, so onset and opaque come back equal.
    const float v = 1.0f / lpstate->getVal(ZTLPS_FOG_DISTANCE_SCALE);
    if (onset)
        *onset = v;
    if (opaque)
        *opaque = v;
}

void ztLightPoint::nb_setRot(float azimuth, float elevation, float roll)
{
    ztMatrix m;
    m.makeEuler(azimuth, elevation, roll);
    ztVec3 n;
    // Row 1 is where the matrix takes the y axis. Zero angles thus give (0, 1, 0), the normal the
    // constructor starts with.
    m.getRow(1, n);
    *static_cast<ztVec3 *>(gset->qv_getList(ZTGS_NORMAL3)) = n;
    // The angles are kept because nb_getRot could not recover them from the normal, and
    // nb_setShape needs the roll.
    rot[0] = azimuth;
    rot[1] = elevation;
    rot[2] = roll;
    zt_addUpdate(UPDATE_ROT);
}

void ztLightPoint::nb_getRot(float *azimuth, float *elevation, float *roll) const
{
    if (azimuth)
        *azimuth = rot[0];
    if (elevation)
        *elevation = rot[1];
    if (roll)
        *roll = rot[2];
}

void ztLightPoint::nb_setShape(int mode, float henv, float venv, float falloff)
{
    // The sign of an envelope angle carries no meaning here, so -30 is stored as 30.
    henv = fabsf(henv);
    venv = fabsf(venv);
    // Mode 1 becomes directional with backside 0, and mode 2 directional with backside 1. Any
    // other value leaves the direction modes alone but still sets the envelope.
    if (mode == ZTLP_OMNIDIRECTIONAL) {
        lpstate->setMode(ZTLPS_DIRECTIONALITY, 0);
    } else if (mode == 1 || mode == 2) {
        lpstate->setMode(ZTLPS_DIRECTIONALITY, 1);
        lpstate->setMode(ZTLPS_BACKSIDE, mode - 1);
    }
    // The roll comes from the last nb_setRot, so set the rotation before the shape.
    lpstate->setShape(henv, venv, rot[2], falloff, 0.0f);
}

void ztLightPoint::nb_getShape(int *mode, float *henv, float *venv, float *falloff) const
{
    float roll, ambient;
    lpstate->getShape(henv, venv, &roll, falloff, &ambient);
    if (mode)
        *mode = zt_getDirMode();
}

// Works the direction mode out from the light-point state, the reverse of nb_setShape. nb_write
// uses the result as an index into dirLabels and nb_cull as an offset into the statistics, so it
// must stay within the three modes.
int ztLightPoint::zt_getDirMode() const
{
    if (lpstate->getMode(ZTLPS_DIRECTIONALITY) == 0)
        return ZTLP_OMNIDIRECTIONAL;
    const int back = lpstate->getMode(ZTLPS_BACKSIDE);
    return back == 0 ? ZTLP_UNIDIRECTIONAL : back == 1 || back == 2 ? 2 : 0;
}

void ztLightPoint::nb_setPos(int i, const ztVec3 &p)
{
    if (i < 0 || i >= nb_getNumPoints()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLPointPos() Bad index %d", i);
        return;
    }
    coords()[i] = p;
    // The bound is built from the positions, so a moved point makes it stale. nb_setColor needs no
    // such step.
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
}

void ztLightPoint::nb_getPos(int i, ztVec3 &p) const
{
    if (i < 0 || i >= nb_getNumPoints()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLPointPos() Bad index %d", i);
        return;
    }
    p = coords()[i];
}

void ztLightPoint::nb_setColor(int i, const ztVec4 &c)
{
    const int n = nb_getNumPoints();
    if (i >= n) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLPointColor() Bad index %d", i);
        return;
    }
    ztVec4 *col = colors();
    // A negative index colours all the points; only indices past the end are refused.
    if (i >= 0)
        col[i] = c;
    else
        for (int k = 0; k < n; k++)
            col[k] = c;
}

void ztLightPoint::nb_getColor(int i, ztVec4 &c) const
{
    if (i >= nb_getNumPoints()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLPointColor() Bad index %d", i);
        return;
    }
    // A negative index reads the first point, which stands for all after nb_setColor with a
    // negative index.
    c = colors()[i < 0 ? 0 : i];
}

/* ---------------- the bound and the walks ---------------- */

void ztLightPoint::nb_clean(uint64_t bits, float *stats)
{
    if (stats)
        stats[ZTSTATS_NODE_LPOINT] += 1.0f;
    uint64_t rest = bits;
    if (bits & (SUBTREE_DIRTY | BOUND_DIRTY)) {
        // A static bound is left as it is, though its dirty flag is still cleared below.
        if ((flags & BOUND_DIRTY) && !(flags & STATIC_BOUND)) {
            // The set's box is the box of the points.
            gset->setBound(NULL, 2);
            ztBox box;
            gset->getBound(&box);
            const ztBox *boxes[1] = {&box};
            bound.around(boxes, 1);
            zt_addUpdate(UPDATE_BOUND);
        }
        flags &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
        // Bits dealt with here are taken out of what the base class is asked to clean.
        rest &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    ztNode::nb_clean(rest, NULL);
    flags &= ~bits;
}

// Counts the node and its points when statistics are on, then adds the whole set to the culler;
// points are not culled one by one.
int ztLightPoint::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_LPOINT, v);
    if (entered >= 0)
        return entered;
    const float n = (float)nb_getNumPoints();
    if (culler->statsMode & ZTTRAV_COUNT_NODE_STATS)
        culler->nodesTraversed[ZTSTATS_NODE_LPOINT_POINTS] += n;
    if (culler->statsMode & ZTTRAV_COUNT_CALLBACKS) {
        const int dm = zt_getDirMode();
        culler->nodesVisible[ZTSTATS_NODE_LPOINT_POINTS] += n;
        // The direction mode is added to the first counter's index, so the counters must follow
        // the order of the modes.
        culler->nodesVisible[ZTSTATS_NODE_LPOINT_OMNI + dm] += 1.0f;
        culler->nodesVisible[ZTSTATS_NODE_LPOINT_OMNI_POINTS + dm] += n;
    }
    culler->add(gset);
    return zt_cullLeave(culler, v, false);
}

int ztLightPoint::nb_flatten(ztTraverser *trav)
{
    // With no matrix on the stack there is nothing to apply, and the node itself is the result.
    if (trav->matDepth == 0) {
        trav->node = this;
        return 0;
    }
    ztLightPoint *target = this;
    // A node with other parents left must not be changed in place, since its points would move
    // under those parents too. The matrix then goes into a copy.
    if (zt::parentsLeft(this) > 1) {
        target = new ztLightPoint(nb_getNumPoints(), true);
        if (target == NULL)
            return 1;
        target->zt_copy(this, 1);
    }
    ztMatrix m;
    trav->getMat(m);
    const ztVec3 *from = coords();
    ztVec3 *to = target->coords();
    // Reads this node's points and writes the target's, which are the same array when the node is
    // flattened in place.
    for (int i = 0; i < nb_getNumPoints(); i++)
        to[i].xformPt(from[i], m);
    // The set's bound follows its points, in a copy as in place.
    target->gset->setBound(NULL, 2);
    target->zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    // The caller finds the flattened node here, either this one or the copy.
    trav->node = target;
    return 0;
}

// Points offer nothing to hit, so after the usual entry tests the node leaves with -1 and never
// reports a hit of its own.
int ztLightPoint::nb_intersect(_ztIsector *isector)
{
    int level;
    const int r = zt_isectEnter(isector, false, &level);
    return r >= 0 ? r : zt_isectLeave(isector, level, -1);
}

// Writes more as verbose grows: size, fog and shape at 0, the rotation from 1, and each point with
// its colour from 3.
void ztLightPoint::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    if (FILE *f = trav->writeFile) {
        const float scale = lpstate->getVal(ZTLPS_FOG_DISTANCE_SCALE);
        trav->zt_indent(0);
        fprintf(f, "Num Points: %d, Size: %f FogScales: %f %f\n", nb_getNumPoints(),
                (double)nb_getSize(), (double)scale, (double)scale);
        int mode;
        float h, v, falloff;
        nb_getShape(&mode, &h, &v, &falloff);
        trav->zt_indent(0);
        fprintf(f, "%sShape: dir=%s henv=%f venv=%f falloff=%f\n", "  ", dirLabels[mode],
                (double)h, (double)v, (double)falloff);
        if (verbose) {
            trav->zt_indent(0);
            fprintf(f, "%sRot: azim=%f elev=%f roll=%f\n", "  ", (double)rot[0], (double)rot[1],
                    (double)rot[2]);
        }
        if (verbose > 2) {
            const ztVec3 *p = coords();
            const ztVec4 *c = colors();
            for (int i = 0; i < nb_getNumPoints(); i++) {
                trav->zt_indent(0);
                fprintf(f, "%sPoint %2d: %f %f %f\n", "  ", i, (double)p[i][0], (double)p[i][1],
                        (double)p[i][2]);
                trav->zt_indent(0);
                fprintf(f, "%s%scolor %2d: %f %f %f %f\n", "  ", "  ", i, (double)c[i][0],
                        (double)c[i][1], (double)c[i][2], (double)c[i][3]);
            }
        }
    }
    zt_postWrite(trav, which, verbose);
}

/* ---------------- copies and updates ---------------- */

void ztLightPoint::zt_copy(const ztLightPoint *src, int mode)
{
    // Mode 0 shares the source's objects without counting references, which fits a node that is
    // not the owner. Any other mode copies contents into this node's own objects, so these must
    // already exist, as after the constructor that takes a count.
    if (mode == 0) {
        gset = src->gset;
        gstate = src->gstate;
        lpstate = src->lpstate;
    } else {
        ztNode::zt_copy(src, 1);
        // The smaller count is used because the constructor falls back to one point when it cannot
        // make the arrays, leaving the copy shorter than its source.
        const int n = nb_getNumPoints() < src->nb_getNumPoints() ? nb_getNumPoints()
                                                                 : src->nb_getNumPoints();
        for (int i = 0; i < n; i++) {
            coords()[i] = src->coords()[i];
            colors()[i] = src->colors()[i];
        }
        *static_cast<ztVec3 *>(gset->qv_getList(ZTGS_NORMAL3)) =
            *static_cast<const ztVec3 *>(src->gset->qv_getList(ZTGS_NORMAL3));
        gset->setPntSize(src->gset->getPntSize());
        // The state's copy lets go of this node's light-point state, which
        // then goes back in.
        ztMemory::ref(lpstate);
        gstate->copy(src->gstate);
        lpstate->copy(src->lpstate);
        gstate->setAttr(ZTSTATE_LPOINTSTATE, lpstate);
        ztMemory::unref(lpstate);
    }
    // The angles belong to the node and not to the shared objects, so both modes copy them.
    for (int i = 0; i < 3; i++)
        rot[i] = src->rot[i];
}

ztNode *ztLightPoint::nb_clone()
{
    // Without a clone buffer the node is shared, not copied, and the caller gets this same node
    // back.
    if (_ztCloneBuffer == NULL)
        return this;
    ztLightPoint *clone = new ztLightPoint(nb_getNumPoints(), true);
    if (clone)
        clone->zt_copy(this, 1);
    return clone;
}

ztUpdatable *ztLightPoint::zt_bufferClone(ztBuffer *buffer)
{
    return new ztLightPoint(this, buffer);
}

void ztLightPoint::zt_applyUpdate(const ztUpdatable *from, int code)
{
    // Only the angles need copying: the turned normal sits in the set, which buffer copies share
    // with the owner.
    if (code == UPDATE_ROT) {
        const ztLightPoint *src = static_cast<const ztLightPoint *>(from);
        for (int i = 0; i < 3; i++)
            rot[i] = src->rot[i];
    } else {
        ztNode::zt_applyUpdate(from, code);
    }
}
