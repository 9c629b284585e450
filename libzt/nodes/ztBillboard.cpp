// Billboards: the sprite, the positions (own array or flux), the bound
// around the turned sets, the cull, drawing one set turned toward the
// eye, flattening and copies.
#include <ztBillboard.h>
#include <ztCuller.h>
#include <ztDispList.h>
#include <ztGfxType.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "cull/hooks.h"
#include "nodes/parentdrops.h"
#include "nodes/gsetlists.h"
#include "nodes/xform.h"
#include "runtime/classes.h"

#include <math.h>
#include <string.h>

// Draws a node's geosets so that each one turns toward the eye about its own position. One sprite,
// held by reference, works out the turn; the positions sit either in an array the node owns or in
// a flux, and posFlux tells which. Cleaning builds a bound that holds for whatever way the sets
// face, culling puts the whole node on the culler, and the hooks filled in at load time lead from
// there to the drawing calls. Position changes are recorded as updates, which a copy in another
// buffer replays by copying the positions again.
ztType *ztBillboard::classType = NULL;

// Runs from the load-time class setup or from the first constructor, whichever comes first; the
// test on classType makes later calls do nothing. The parent class is set up before this one.
void ztBillboard::init()
{
    if (classType)
        return;
    ztGeode::init();
    classType = _ztClassType(ZT_CLASS_BILLBOARD);
}

ZT_CLASS_INIT(ZT_CLASS_BILLBOARD, ztBillboard::init)

namespace {

// Stands in for a position that was not set or lies out of range.
const ztVec3 kOrigin = {0.0f, 0.0f, 0.0f};

int numGSets(ztBillboard *b) { return b->nb_getNumGSets(); }
ztGeoSet *gsetOf(ztBillboard *b, int i) { return b->nb_getGSet(i); }
void posOf(ztBillboard *b, int i, ztVec3 &pos) { b->zt_getPos(i, pos); }
void beginOf(ztBillboard *b) { b->zt_begin(); }
// The culler ends the sprite itself once its sets are drawn.
void drawOf(ztBillboard *b, int i, _ztCuller *culler, ztVec3 *eye)
{
    b->zt_draw(NULL, NULL, NULL, i, culler, eye);
}
void drawIntoOf(ztBillboard *b, ztGeoState *gstate, ztDispList *dl, ztStatsValGeom *stats, int i,
                _ztCuller *culler, ztVec3 *eye)
{
    b->zt_draw(gstate, dl, stats, i, culler, eye);
}

// The length of a row, with the toolkit's shortcut near 1.
float rowLength(const float *row)
{
    // Near 1 the square root of sq is close to (sq + 1) / 2, which saves the sqrtf. For sq =
    // 1.0008 the shortcut gives 1.0004, and the true root is 1.0003999.
    const float sq = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
    return (sq > 0.9996f && sq < 1.001f) ? 0.5f * (sq + 1.0f) : sqrtf(sq);
}

} // namespace

// The cull code reaches billboards only through these pointers, so they are filled in at load,
// before a billboard can be culled.
QV_AT_LOAD(ztBillboardCullHooks, {
    _ztCullHooks.bboardNumGSets = numGSets;
    _ztCullHooks.bboardGSet = gsetOf;
    _ztCullHooks.bboardPos = posOf;
    _ztCullHooks.bboardBegin = beginOf;
    _ztCullHooks.bboardDraw = drawOf;
    _ztCullHooks.bboardDrawInto = drawIntoOf;
})

/* ---------------- construction ---------------- */

ztBillboard::ztBillboard() : ztBillboard(_ztCurrentBuffer) {}

// The sprite is referenced as soon as it is made, which pairs with the unrefDelete in the
// destructor and in zt_copy.
ztBillboard::ztBillboard(ztBuffer *buffer)
    : ztGeode(buffer), sprite(NULL), positions(NULL), capacity(0), posFlux(NULL)
{
    zt_construct();
    sprite = new ztSprite();
    ztMemory::ref(sprite);
}

// Makes the copy that lives in another buffer. The sprite starts as NULL because zt_copy in mode 0
// takes a reference to the source's sprite, so both copies share one.
ztBillboard::ztBillboard(const ztBillboard *src, ztBuffer *buffer)
    : ztGeode(src, buffer), sprite(NULL), positions(NULL), capacity(0), posFlux(NULL)
{
    zt_construct();
    zt_copy(src, 0);
}

// Shared by both constructors. It leaves one slot at the origin, so positions and capacity are
// usable before a position is set.
void ztBillboard::zt_construct()
{
    if (classType == NULL)
        init();
    setType(classType);
    zt_ownArray(1, NULL, 0);
}

// With a flux, positions points into the flux's data and must not be freed; only the reference is
// given back. Without one, the array belongs to the node.
ztBillboard::~ztBillboard()
{
    if (posFlux)
        ztMemory::unrefDelete(posFlux);
    else
        ztMemory::free(positions);
    posFlux = NULL;
    positions = NULL;
    if (sprite)
        ztMemory::unrefDelete(sprite);
    sprite = NULL;
}

ztUpdatable *ztBillboard::zt_bufferClone(ztBuffer *buffer) { return new ztBillboard(this, buffer); }

/* ---------------- sprite and mode ---------------- */

void ztBillboard::nb_setAxis(const ztVec3 &axis) { sprite->setAxis(axis[0], axis[1], axis[2]); }

void ztBillboard::nb_getAxis(ztVec3 &axis) const
{
    sprite->getAxis(&axis.vec[0], &axis.vec[1], &axis.vec[2]);
}

// A wrong mode or a value outside 0 to 2 is reported and leaves the sprite as it was.
void ztBillboard::nb_setMode(int mode, int value)
{
    if (mode != ZTBB_ROT)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBboardMode() unknown mode: %d", mode);
    else if (value < 0 || value > 2)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBboardMode() unknown value %d for ZTBB_ROT", value);
    else
        sprite->setMode(ZTSPRITE_ROTATION, value);
}

// Returns -1 for an unknown mode, which is outside the 0 to 2 that nb_setMode accepts.
int ztBillboard::nb_getMode(int mode) const
{
    if (mode != ZTBB_ROT) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetBboardMode() unknown mode: %d", mode);
        return -1;
    }
    return sprite->getMode(ZTSPRITE_ROTATION);
}

/* ---------------- positions ---------------- */

void ztBillboard::zt_ownArray(int n, const ztVec3 *from, int keep)
{
    // At least one slot is made even for a node with no sets.
    if (n < 1)
        n = 1;
    // The previous array is neither freed nor changed here, since from may point into it; the
    // caller frees it afterwards. If the allocation fails, positions and capacity keep their old
    // values, and nb_setPos detects that by comparing the pointer.
    ztVec3 *array = static_cast<ztVec3 *>(ztMemory::malloc(sizeof(ztVec3) * (unsigned int)n));
    if (array == NULL)
        return;
    if (keep > n)
        keep = n;
    if (keep > 0)
        memcpy(array, from, sizeof(ztVec3) * (size_t)keep);
    // Slots past the kept ones start at the origin, so growing the array leaves no unset values.
    for (int k = keep > 0 ? keep : 0; k < n; k++)
        array[k] = kOrigin;
    positions = array;
    capacity = n;
}

// The flux may hand out a different buffer as its data advances, so the pointer is fetched again
// before positions are read. With an own array this does nothing.
void ztBillboard::zt_refreshPos()
{
    if (posFlux)
        positions = static_cast<ztVec3 *>(posFlux->getCurData());
}

// Gives the origin, without a warning, for an index that has no slot. The bound and the draw both
// read through here, so a set added without a position is still placed the same way in both.
void ztBillboard::zt_getPos(int i, ztVec3 &pos)
{
    zt_refreshPos();
    pos = (i >= 0 && i < capacity && positions) ? positions[i] : kOrigin;
}

// Stores one position, in the flux if there is one, otherwise in the own array, which grows as
// needed. Values that are not finite are refused before anything changes.
void ztBillboard::nb_setPos(int i, const ztVec3 &pos)
{
    if (!zt::finiteArgs(this, "nb_setPos", pos[0], pos[1], pos[2]))
        return;
    // An own array can grow up to ZTBB_MAX_POSITIONS, so the upper limit is tested here only
    // without a flux; a flux has a fixed size and is tested against capacity below.
    if (i < 0 || (!posFlux && i >= ZTBB_MAX_POSITIONS)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBboardPos() position %ld out of range [0, %d) \n",
                 (long)i, posFlux ? capacity : ZTBB_MAX_POSITIONS);
        return;
    }
    if (posFlux) {
        if (i >= capacity) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBillboard::setPos() position %d will not fit in position flux.", i);
            return;
        }
        // writeComplete closes the write that getWritableData opened. When no writable buffer is
        // given, the current data is changed in place.
        if (ztVec3 *w = static_cast<ztVec3 *>(posFlux->getWritableData())) {
            w[i] = pos;
            posFlux->writeComplete();
        } else {
            static_cast<ztVec3 *>(posFlux->getCurData())[i] = pos;
        }
        return;
    }
    if (i >= capacity) {
        // Doubles until index i fits: from capacity 1, i = 5 gives 2, 4, then 8. Past half the
        // limit it jumps to the limit itself, so n cannot overflow, and the loop ends because i
        // was checked to be below that limit.
        int n = capacity < 1 ? 1 : capacity;
        while (n <= i)
            n = n > ZTBB_MAX_POSITIONS / 2 ? ZTBB_MAX_POSITIONS : 2 * n;
        ztVec3 *old = positions;
        const int had = capacity;
        zt_ownArray(n, old, had);
        // An unchanged pointer means the allocation failed; the old array is still in use and must
        // not be freed.
        if (positions == old)
            return;
        ztMemory::free(old);
    }
    positions[i] = pos;
    // The position moves the node's bound, and the recorded update carries the change to the
    // copies in other buffers.
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    zt_addUpdate(UPDATE_POSITIONS);
}

// The range is that of the slots, not of the sets: after growth to 8 slots for index 5, index 7 is
// accepted and reads as the origin.
void ztBillboard::nb_getPos(int i, ztVec3 &pos)
{
    if (i < 0 || i >= capacity) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGetBboardPos() position %ld out of range [0, %d) \n", (long)i, capacity);
        pos = kOrigin;
        return;
    }
    zt_getPos(i, pos);
}

// Switches between a flux and an own array. The old storage is released last, because its contents
// may still be needed for the new one.
void ztBillboard::nb_setPosFlux(ztFlux *flux)
{
    if (flux == posFlux)
        return;
    ztFlux *old = posFlux;
    ztVec3 *oldArray = positions;
    const int oldCapacity = capacity;
    if (flux) {
        ztMemory::ref(flux);
        // Only whole positions count: with 12-byte vectors, 64 bytes of data give a capacity of 5.
        capacity = (int)(flux->getDataSize() / sizeof(ztVec3));
        positions = static_cast<ztVec3 *>(flux->getCurData());
        if (capacity < gsets.count)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBillboard::setPosFlux() flux is too small for number of gset children.");
    } else {
        // Here old cannot be NULL, since flux is NULL and differs from posFlux. The flux's current
        // values are copied so that the sets stay where they are, for as many sets as the flux
        // covered; further ones go to the origin.
        const ztVec3 *from = static_cast<const ztVec3 *>(old->getCurData());
        zt_ownArray(gsets.count, from, oldCapacity < gsets.count ? oldCapacity : gsets.count);
    }
    posFlux = flux;
    // With an old flux, oldArray was the flux's memory, so only the reference is dropped;
    // otherwise it was the node's own array and is freed.
    if (old)
        ztMemory::unref(old);
    else
        ztMemory::free(oldArray);
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    zt_addUpdate(UPDATE_POSITIONS);
}

/* ---------------- the bound ---------------- */

void ztBillboard::nb_clean(uint64_t bits, float *stats)
{
    // Returns at once when none of the requested bits is dirty.
    if (!(flags & bits))
        return;
    if (stats)
        stats[ZTSTATS_NODE_BILLBOARD] += 1.0f;
    uint64_t rest = bits;
    if (bits & (SUBTREE_DIRTY | BOUND_DIRTY)) {
        // A static bound is left as set, though its dirty bits are still cleared below.
        if ((flags & BOUND_DIRTY) && !(flags & STATIC_BOUND)) {
            zt_refreshPos();
            ztBox box;
            box.makeEmpty();
            for (int i = 0; i < gsets.count; i++) {
                ztBox b;
                if (ztGeoSet *g = nb_getGSet(i))
                    g->getBound(&b);
                else
                    continue;
                // An empty box has min above max and would give a false reach, so the set is
                // skipped.
                if (b.min[0] > b.max[0])
                    continue;
                // The set turns about its position in any direction: its
                // reach is its farthest corner from the position.
                float r2 = 0.0f;
                for (int c = 0; c < 3; c++) {
                    const float a = fmaxf(fabsf(b.min[c]), fabsf(b.max[c]));
                    r2 += a * a;
                }
                // For a box from (-1, 0, 0) to (2, 1, 2) the largest magnitudes are 2, 1 and 2, so
                // r is 3 and the set adds a cube reaching 3 to each side of its position.
                const float r = sqrtf(r2);
                ztVec3 p;
                zt_getPos(i, p);
                // A position that is not finite (from a flux) adds
                // nothing: the box takes finite corners only.
                box.extendBy(p - ztVec3(r, r, r));
                box.extendBy(p + ztVec3(r, r, r));
            }
            const ztBox *one = &box;
            bound.around(&one, 1);
            zt_addUpdate(UPDATE_BOUND);
        }
        flags &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
        // The bound bits are taken out of rest so that the parent's clean is not asked to redo a
        // bound that is finished here.
        rest &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    ztGeode::nb_clean(rest, NULL);
}

/* ---------------- cull and draw ---------------- */

int ztBillboard::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_BILLBOARD, v);
    // A result of zero or more means the visit is already decided, and the node is not added.
    if (entered >= 0)
        return entered;
    if (culler->statsMode & ZTTRAV_COUNT_CALLBACKS)
        culler->nodesVisible[ZTSTATS_NODE_BILLBOARD_GSET] += (float)gsets.count;
    // The node goes in as one item; its sets are fetched later through the cull hooks.
    culler->add(this);
    return zt_cullLeave(culler, v, false);
}

// Fills in the turn for set i and hands it to the sprite. The record belongs to the caller because
// the sprite keeps a pointer to it until the set is drawn.
void ztBillboard::zt_turn(int i, _ztCuller *culler, ztVec3 *eye, Turn &turn)
{
    // Without an eye the origin is used.
    const float e[3] = {eye ? (*eye)[0] : 0.0f, eye ? (*eye)[1] : 0.0f, eye ? (*eye)[2] : 0.0f};
    ztVec3 p;
    zt_getPos(i, p);
    // When the graphics type lacks ZTGFX_SPRITE, the rotation is computed here; otherwise the
    // record carries the position and no rotation.
    const bool host = (_ztGetGfxType() & ZTGFX_SPRITE) == 0;
    if (sprite->qv_needMatrix()) {
        _ztBackDoorSpriteMat &rec = turn.mat;
        memset(&rec, 0, sizeof rec);
        for (int c = 0; c < 3; c++)
            rec.pos[c] = p[c];
        rec.mat.makeIdent();
        if (host) {
            ztMatrix inv;
            const ztGenericMatrix *g = culler->zt_getInvXform();
            // No inverse means identity. A single-precision one is used as it is, and another type
            // is narrowed from double element by element.
            if (g == NULL)
                inv.makeIdent();
            else if (g->type == ZTGM_SS)
                inv = g->mat4f;
            else
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 4; c++)
                        inv.mat[r][c] = (float)g->mat4d.mat[r][c];
            const ztMatrix *full = culler->zt_getFullInvXform();
            sprite->qv_computeRot(&rec, e, inv, full ? *full : inv);
        }
        sprite->qv_doBackDoor(&rec);
    } else {
        _ztBackDoorSpriteSinCos &rec = turn.sinCos;
        for (int c = 0; c < 3; c++)
            rec.pos[c] = p[c];
        // Sine 0 and cosine 1 stand for no turn.
        rec.sine = 0.0f;
        rec.cosine = 1.0f;
        if (host)
            sprite->qv_computeRot(&rec, e);
        sprite->qv_doBackDoor(&rec);
    }
}

// Draws one set at once. The turn must outlive the draw and be dropped before this call returns,
// which fixes the order of the steps.
void ztBillboard::zt_draw(int i, _ztCuller *culler, ztVec3 *eye)
{
    ztGeoSet *g = nb_getGSet(i);
    if (g == NULL)
        return;
    Turn turn;
    zt_turn(i, culler, eye, turn);
    g->draw();
    zt_dropTurn();
    // The sprite is ended after the set with the highest index, so this form counts on the sets
    // being drawn in index order.
    if (i == gsets.count - 1)
        ztSprite::end();
}

void ztBillboard::zt_draw(ztGeoState *gstate, ztDispList *dl, ztStatsValGeom *stats, int i,
                          _ztCuller *culler, ztVec3 *eye)
{
    ztGeoSet *g = nb_getGSet(i);
    if (g == NULL)
        return;
    Turn turn;
    zt_turn(i, culler, eye, turn);
    // With no state, list or statistics given, the set takes the plain draw; otherwise all three
    // are passed on.
    if (gstate == NULL && dl == NULL && stats == NULL)
        g->draw();
    else
        g->qv_draw(gstate, dl, stats);
    if (dl == NULL)
        zt_dropTurn();
}

void ztBillboard::zt_dropTurn()
{
    // A turn used at once lives on the drawing call's stack: the sprite
    // keeps no pointer to it once the set is drawn (a recorded turn was
    // copied into the list).
    if (ztCurDList == NULL)
        sprite->qv_doBackDoor(static_cast<void *>(NULL));
}

/* ---------------- flattening ---------------- */

int ztBillboard::nb_flatten(ztTraverser *trav)
{
    // Returning 1 refuses to flatten: values in a flux can change later and would undo the
    // transform.
    if (posFlux)
        return 1;
    // With no matrix on the stack there is nothing to apply, and the node is its own result.
    if (trav->matDepth == 0) {
        trav->node = this;
        return 0;
    }
    // Every set is checked before anything is changed, so a refusal here leaves the node
    // untouched.
    for (int i = 0; i < gsets.count; i++) {
        int lo, hi;
        if (!zt::attrRange(static_cast<ztGeoSet *>(gsets[i]), ZTGS_COORD3, &lo, &hi))
            return 1;
    }
    ztBillboard *target = this;
    // With two or more parents left, a clone takes the transform, so the other parents still see
    // the original.
    if (zt::parentsLeft(this) >= 2) {
        target = new ztBillboard();
        if (target == NULL)
            return 1;
        target->zt_copy(this, 1);
    }
    ztMatrix m;
    trav->getMat(m);
    // The sets turn to the eye when drawn, so their coordinates take only the scale, while the
    // position takes the whole matrix. With a scale of 2 and a move of (10, 0, 0), a vertex at (1,
    // 0, 0) becomes (2, 0, 0) and a position at (3, 0, 0) becomes (16, 0, 0).
    const float s = rowLength(m.mat[0]);
    for (int i = 0; i < gsets.count; i++) {
        ztGeoSet *g = static_cast<ztGeoSet *>(target->gsets[i]);
        void *coords = g->qv_getList(ZTGS_COORD3);
        // Scaling in place needs the node, the set and its coordinate list all unshared; otherwise
        // other users would be scaled too.
        const bool inPlace = target == this && ztMemory::getRef(g) < 2 && ztMemory::getRef(coords) < 2;
        if (!inPlace) {
            ztGeoSet *copy = new (ztMemory::getArena(g)) ztGeoSet();
            if (copy == NULL)
                continue;
            copy->copy(g);
            target->nb_replaceGSet(g, copy);
            g = copy;
        }
        int lo, hi;
        zt::attrRange(g, ZTGS_COORD3, &lo, &hi);
        if (hi >= lo)
            if (ztVec3 *c = zt::ownList(g, ZTGS_COORD3, lo, hi))
                for (int k = lo; k <= hi; k++)
                    c[k] *= s;
        // The bound set for the old coordinates no longer fits the scaled ones.
        g->setBound(NULL, 2);
        ztVec3 p, moved;
        // Read from this node, not from target; when they are the same, slot i has not been
        // rewritten yet.
        zt_getPos(i, p);
        moved.xformPt(p, m);
        target->nb_setPos(i, moved);
    }
    target->zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    trav->node = target;
    return 0;
}

/* ---------------- copies and updates ---------------- */

void ztBillboard::zt_copyPos(const ztBillboard *src)
{
    // Copies as many positions as the source has sets, not as many as it has slots.
    const int n = src->gsets.count;
    if (src->posFlux) {
        // Both already share the flux, so the reference is kept as it is.
        if (posFlux == src->posFlux)
            return;
        ztMemory::ref(src->posFlux);
        if (posFlux)
            ztMemory::unref(posFlux);
        else
            ztMemory::free(positions);
        posFlux = src->posFlux;
        capacity = src->capacity;
        positions = static_cast<ztVec3 *>(posFlux->getCurData());
        return;
    }
    // positions pointed into the flux, so it is cleared to keep the code below from freeing it.
    if (posFlux) {
        ztMemory::unref(posFlux);
        posFlux = NULL;
        positions = NULL;
        capacity = 0;
    }
    if (n > capacity || positions == NULL) {
        ztMemory::free(positions);
        positions = NULL;
        zt_ownArray(n, NULL, 0);
    }
    // A source with 3 sets but 2 slots gives two copied positions, and the third becomes the
    // origin, just as zt_getPos reads it in the source.
    const int keep = src->capacity < n ? src->capacity : n;
    if (keep > 0)
        memcpy(positions, src->positions, sizeof(ztVec3) * (size_t)keep);
    for (int k = keep > 0 ? keep : 0; k < n; k++)
        positions[k] = kOrigin;
}

// Mode 1 makes a clone, which copies the sprite's contents into its own sprite so the two can
// change apart. In the other mode the sprite is shared, and the new one is referenced before the
// old one is released.
void ztBillboard::zt_copy(const ztBillboard *src, int mode)
{
    if (mode == 1) {
        ztMemory::copy(sprite, src->sprite);
        ztNode::zt_copy(src, 1);
    } else if (sprite != src->sprite) {
        ztMemory::ref(src->sprite);
        if (sprite)
            ztMemory::unrefDelete(sprite);
        sprite = src->sprite;
    }
    ztGeode::zt_copy(src, mode);
    zt_copyPos(src);
}

// A position update copies the whole set of positions; other codes belong to the parent class.
void ztBillboard::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == UPDATE_POSITIONS)
        zt_copyPos(static_cast<const ztBillboard *>(src));
    else
        ztGeode::zt_applyUpdate(src, code);
}

ztNode *ztBillboard::nb_clone()
{
    // Outside a clone operation there is no clone buffer, and the node itself is returned.
    if (_ztCloneBuffer == NULL)
        return this;
    ztBillboard *clone = new ztBillboard();
    if (clone)
        clone->zt_copy(this, 1);
    return clone;
}
