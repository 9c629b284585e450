// Spatial partitions: the node, its settings, the collection of the
// geode/geometry-set pairs below it and their binning into the grid's
// cells, the grid lines and the copies.
#include <ztPartition.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "nodes/partition.h"
#include "runtime/classes.h"

#include <math.h>
#include <string.h>

// Sorts the geometry below a group into a two-dimensional grid of cells, so that the sets near a
// place can be read from one cell. nb_update() cleans the subtree, walks it to collect geode and
// geometry set pairs, then enters each pair's index in the cells its box overlaps. Settings and
// grid dimensions belong to each buffer copy and travel with UPDATE_GRID, while pairs, cells and
// the grid line geode sit in one block that the buffer copies share. An update through one copy is
// therefore seen by the others.
ztType *ztPartition::classType = NULL;

void ztPartition::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_PARTITION);
}

ZT_CLASS_INIT(ZT_CLASS_PARTITION, ztPartition::init)

_ztPartShared::~_ztPartShared()
{
    // Gives back the reference taken in zt_makeGridLines(). The block goes with its last owner, so
    // the geode lasts as long as some buffer copy still uses it.
    if (gridGeode)
        ztBuffer::unrefDelete(gridGeode);
}

/* ---------------- construction ---------------- */

ztPartition::ztPartition() : ztGroup(_ztCurrentBuffer)
{
    zt_construct();
}

ztPartition::ztPartition(ztBuffer *buffer) : ztGroup(buffer)
{
    zt_construct();
}

void ztPartition::zt_construct()
{
    // Has to run before setType(), since classType may still be NULL. The type set here replaces
    // the one given by the base constructors.
    init();
    setType(classType);
    memset(minSpacing, 0, sizeof minSpacing);
    memset(maxSpacing, 0, sizeof maxSpacing);
    memset(originAnchor, 0, sizeof originAnchor);
    // With no flag set, nb_getAttr() answers NULL for the three vectors, so their zeros don't pass
    // for settings made by the caller.
    flags_ = 0;
    cellExponent = 0.5f;
    memset(gridOrigin, 0, sizeof gridOrigin);
    memset(gridEnd, 0, sizeof gridEnd);
    memset(spacing, 0, sizeof spacing);
    memset(invSpacing, 0, sizeof invSpacing);
    memset(numCells, 0, sizeof numCells);
    // A partition built from scratch starts with its own empty block; only the buffer copy
    // constructor shares an existing one.
    shared = std::make_shared<_ztPartShared>();
}

ztPartition::ztPartition(const ztPartition *src, ztBuffer *buffer)
    : ztGroup(src, buffer), shared(src->shared)
{
    setType(classType);
    zt_copyGrid(src);
}

ztPartition::~ztPartition() = default;

// Copies the settings and the computed grid but not the shared block, which a buffer copy already
// holds. A new per-copy field must be added here as well, or updates will not carry it.
void ztPartition::zt_copyGrid(const ztPartition *src)
{
    memcpy(minSpacing, src->minSpacing, sizeof minSpacing);
    memcpy(maxSpacing, src->maxSpacing, sizeof maxSpacing);
    memcpy(originAnchor, src->originAnchor, sizeof originAnchor);
    flags_ = src->flags_;
    cellExponent = src->cellExponent;
    memcpy(gridOrigin, src->gridOrigin, sizeof gridOrigin);
    memcpy(gridEnd, src->gridEnd, sizeof gridEnd);
    memcpy(spacing, src->spacing, sizeof spacing);
    memcpy(invSpacing, src->invSpacing, sizeof invSpacing);
    memcpy(numCells, src->numCells, sizeof numCells);
}

ztUpdatable *ztPartition::zt_bufferClone(ztBuffer *buffer) { return new ztPartition(this, buffer); }

void ztPartition::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == UPDATE_GRID)
        zt_copyGrid(static_cast<const ztPartition *>(src));
    else
        ztGroup::zt_applyUpdate(src, code);
}

ztNode *ztPartition::nb_clone()
{
    // Unlike a buffer copy, the clone owns a fresh shared block from its constructor, so its pairs
    // and cells are separate from this node's.
    ztPartition *clone = new ztPartition();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}

/* ---------------- settings ---------------- */

void ztPartition::nb_setVal(int which, float val)
{
    // Unknown selectors are ignored. Grid lines are a switch: a value above zero turns them on,
    // and zero, a negative value or NaN turns them off.
    if (which == ZTPART_CELL_EXPONENT)
        cellExponent = val;
    else if (which == ZTPART_GRID_LINES)
        flags_ = val > 0.0f ? flags_ | ZTPART_F_GRID_LINES : flags_ & ~ZTPART_F_GRID_LINES;
}

float ztPartition::nb_getVal(int which) const
{
    // Only the cell exponent can be read back; other selectors, including ZTPART_GRID_LINES, give
    // -1.
    return which == ZTPART_CELL_EXPONENT ? cellExponent : -1.0f;
}

void ztPartition::nb_setAttr(int which, const void *attr)
{
    float *dst;
    uint32_t bit;
    switch (which) {
    case ZTPART_ORIGIN:
        dst = originAnchor, bit = ZTPART_F_ORIGIN;
        break;
    case ZTPART_MIN_SPACING:
        dst = minSpacing, bit = ZTPART_F_MIN_SPACING;
        break;
    case ZTPART_MAX_SPACING:
        dst = maxSpacing, bit = ZTPART_F_MAX_SPACING;
        break;
    default:
        return;
    }
    // Null withdraws the setting by clearing its flag. The old numbers stay in the array, but
    // nb_getAttr() no longer shows them.
    if (attr == NULL) {
        flags_ &= ~bit;
        return;
    }
    // The caller must supply three floats, one per axis.
    memcpy(dst, attr, 3 * sizeof(float));
    flags_ |= bit;
}

// Returns a pointer into the node itself, so a later nb_setAttr() changes what the caller sees
// through it.
const void *ztPartition::nb_getAttr(int which) const
{
    switch (which) {
    case ZTPART_ORIGIN:
        return (flags_ & ZTPART_F_ORIGIN) ? originAnchor : NULL;
    case ZTPART_MIN_SPACING:
        return (flags_ & ZTPART_F_MIN_SPACING) ? minSpacing : NULL;
    case ZTPART_MAX_SPACING:
        return (flags_ & ZTPART_F_MAX_SPACING) ? maxSpacing : NULL;
    default:
        return NULL;
    }
}

/* ---------------- reading the grid ---------------- */

void ztPartition::zt_keptAxes(int *a, int *b) const
{
    // Code 2 drops axis 1 and code 3 drops axis 0; other codes drop axis 2. The result has a < b
    // in each case, and 0 also lands in the default, so callers that care must test for it
    // separately.
    switch (zt_getDroppedAxis()) {
    case 2:
        *a = 0, *b = 2;
        break;
    case 3:
        *a = 1, *b = 2;
        break;
    default:
        *a = 0, *b = 1;
        break;
    }
}

const std::vector<int32_t> *ztPartition::zt_getCell(int i, int j) const
{
    int a, b;
    zt_keptAxes(&a, &b);
    // Code 0 means there is no grid, which zt_keptAxes() alone does not reveal.
    if (zt_getDroppedAxis() == 0 || i < 0 || j < 0 || i >= numCells[a] || j >= numCells[b])
        return NULL;
    // Cells run along the first kept axis fastest. With 4 cells on that axis, i = 1 and j = 2 give
    // 2 * 4 + 1 = 9. The size test below covers dimensions that were set before nb_update() made
    // the cells.
    const size_t k = (size_t)j * (size_t)numCells[a] + (size_t)i;
    return k < shared->cells.size() ? &shared->cells[k] : NULL;
}

int ztPartition::zt_getNumPairs() const { return (int)shared->pairs.size(); }

ztGeoSet *ztPartition::zt_getPairGSet(int p) const
{
    return p >= 0 && p < zt_getNumPairs() ? shared->pairs[p].gset : NULL;
}

int ztPartition::zt_getPairGeodeId(int p) const
{
    return p >= 0 && p < zt_getNumPairs() ? shared->pairs[p].geodeId : -1;
}

/* ---------------- collection and binning ---------------- */

bool zt::partSetAside(const ztNode *node)
{
    static const int kinds[] = {ZT_CLASS_SCS, ZT_CLASS_MORPH, ZT_CLASS_SWITCH, ZT_CLASS_SEQUENCE};
    for (int k : kinds) {
        // A class without a registered type is passed over rather than handed to isOfType().
        ztType *t = _ztClassType(k);
        if (t && node->isOfType(t))
            return true;
    }
    return false;
}

namespace {

// The traversal callback receives only the traverser, so the block being filled is passed through
// this pointer. It is per thread, which keeps collections on different threads apart.
thread_local _ztPartShared *collecting = NULL;

int addToGGList(ztTraverser *trav)
{
    ztNode *node = trav->node;
    if (node->isOfType(ztGeode::getClassType())) {
        ztGeode *geode = static_cast<ztGeode *>(node);
        geode->zt_getCurGsetList();
        // Empty slots are passed over, so a pair's index counts real sets across the whole walk
        // and not positions within a geode.
        for (int i = 0; i < geode->nb_getNumGSets(); i++)
            if (ztGeoSet *gset = geode->nb_getGSet(i))
                collecting->pairs.push_back({(int32_t)geode->zt_getztId(), gset});
        return ZTTRAV_SKIP;
    }
    if (!node->isOfType(ztGroup::getClassType()))
        return ZTTRAV_SKIP;
    // Such a group is noted by id and its subtree skipped, so none of the geometry under it
    // reaches the cells.
    if (zt::partSetAside(node)) {
        collecting->unbinned.push_back((int)node->zt_getztId());
        return ZTTRAV_SKIP;
    }
    return ZTTRAV_NEXT;
}

} // namespace

void ztPartition::zt_buildGGPairList()
{
    shared->pairs.clear();
    shared->unbinned.clear();
    ztTraverser trav;
    trav.mode = ZTTRAV_LOD_EVERY;
    trav.preNodeFunc = addToGGList;
    // Saved and put back, so a collection started inside another on the same thread does not leave
    // the outer one writing to the wrong block.
    _ztPartShared *const outer = collecting;
    collecting = shared.get();
    ztGroup::nb_traverse(&trav);
    collecting = outer;
}

// Enters pair p in the cells its box overlaps on the two kept axes. False is returned only for a
// box that is not finite; an empty set or one outside the grid gives true, so the caller does not
// count it as left out.
bool ztPartition::zt_addToGrid(int p)
{
    ztGeoSet *gset = shared->pairs[p].gset;
    ztBox box;
    gset->getBound(&box);
    int a, b;
    zt_keptAxes(&a, &b);
    // Empty sets lie in no cell; nor do boxes that are not finite.
    for (int k = 0; k < 3; k++) {
        if (!isfinite(box.min[k]) || !isfinite(box.max[k]))
            return false;
        if (box.min[k] > box.max[k])
            return true;
    }
    // First cells, clamped to the grid (geometry may have moved below the
    // origin since the build).
    const float fi = (box.min[a] - gridOrigin[a]) * invSpacing[a];
    const float fj = (box.min[b] - gridOrigin[b]) * invSpacing[b];
    // Written as a negated test so that NaN fails it too. It also keeps the conversion to int
    // below away from values beyond the grid.
    if (!(fi < (float)numCells[a]) || !(fj < (float)numCells[b]))
        return true;
    // With origin 0, spacing 1 and 4 cells, a box from 2.5 to 4.0 starts in cell 2 and also enters
    // cell 3. The comparison with the box's end is strict, so a box ending exactly on a grid line
    // does not enter the cell beyond it.
    const int i0 = fi > 0.0f ? (int)fi : 0;
    for (int j = fj > 0.0f ? (int)fj : 0;
         j < numCells[b] && gridOrigin[b] + (float)j * spacing[b] < box.max[b]; j++)
        for (int i = i0; i < numCells[a] && gridOrigin[a] + (float)i * spacing[a] < box.max[a];
             i++)
            shared->cells[(size_t)j * (size_t)numCells[a] + (size_t)i].push_back(p);
    return true;
}

void ztPartition::nb_update()
{
    const int code = zt_getDroppedAxis();
    const size_t n = code == 0 ? 0 : (size_t)numCells[0] * numCells[1] * numCells[2];
    std::vector<std::vector<int32_t>> &cells = shared->cells;
    // The array grows but does not shrink. Clearing each list below covers leftovers from a larger
    // grid as well, so no stale pair index survives.
    if (cells.size() < n)
        cells.resize(n);
    for (auto &c : cells)
        c.clear();
    // Cleaning comes before collection so that the walk meets a subtree without pending changes.
    nb_clean(SUBTREE_DIRTY | XFORM_DIRTY | LSOURCES_DIRTY | CACHES_DIRTY, NULL);
    zt_buildGGPairList();
    // Without a grid the pair list is still refreshed; only the binning is skipped.
    if (code == 0)
        return;
    int left = 0;
    // Failures are counted rather than reported one by one, so a scene with many bad sets gives a
    // single warning.
    for (int p = 0; p < (int)shared->pairs.size(); p++)
        left += !zt_addToGrid(p);
    if (left)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztPartition::update() %d geometry sets without a finite bound are left out.",
                 left);
}

/* ---------------- cull ---------------- */

int ztPartition::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    // The line geode is held in the shared block and is not entered as a child here, so it needs
    // its own cull call besides the group's.
    if ((flags_ & ZTPART_F_GRID_LINES) && shared->gridGeode)
        shared->gridGeode->nb_cull(mode, parentResult, culler);
    return zt_cullGroup(mode, parentResult, culler, ZTSTATS_NODE_PARTITION, NULL);
}

/* ---------------- grid lines ---------------- */

void ztPartition::zt_makeGridLines()
{
    // A reference to the shared pointer, so the geode made below is stored for the other buffer
    // copies too and reused by later calls.
    ztGeode *&geode = shared->gridGeode;
    ztGeoSet *gset;
    if (geode == NULL) {
        geode = new ztGeode();
        geode->ref();
        ztGeoState *gstate = new ztGeoState();
        // Texture and lighting are turned off so that the lines show the plain colour set below.
        gstate->setMode(ZTSTATE_ENTEXTURE, 0);
        gstate->setMode(ZTSTATE_ENLIGHTING, 0);
        gset = new ztGeoSet();
        gset->setGState(gstate);
        geode->nb_addGSet(gset);
    } else {
        gset = geode->nb_getGSet(0);
    }
    // The arrays of the previous grid go once the set holds the new ones.
    void *oldCoords, *oldColor;
    unsigned short *index;
    // The old arrays must be fetched before setAttr() replaces them, or there would be no pointer
    // left to free them by.
    gset->getAttrLists(ZTGS_COORD3, &oldCoords, &index);
    gset->getAttrLists(ZTGS_COLOR4, &oldColor, &index);
    geode->nb_setTravMask(ZTTRAV_CULL, 0, ZTTRAV_SET_SELF, ZTBITOP_SET);

    int a, b;
    zt_keptAxes(&a, &b);
    // The three axis numbers add up to 3, so subtracting the kept ones leaves the dropped one:
    // axes 0 and 2 give 1.
    const int c = 3 - a - b; // the dropped axis
    // Room for 4 * L vertices. A 4 by 3 by 1 grid gives L = 9 and 36 vertices, exactly the 5 * 4 +
    // 4 * 4 written below. This relies on the dropped axis counting at least one cell.
    const int L = numCells[0] + numCells[1] + numCells[2] + 1;
    ztVec3 *v = static_cast<ztVec3 *>(ztMemory::malloc((unsigned int)(4 * L * sizeof(ztVec3)), NULL));
    ztVec4 *color = static_cast<ztVec4 *>(ztMemory::malloc((unsigned int)sizeof(ztVec4), NULL));
    color->set(1.0f, 0.0f, 0.0f, 1.0f);
    int k = 0;
    // Along each kept axis, at every grid position, two lines parallel to
    // the other kept axis: at the dropped axis' origin and at its end.
    for (int pass = 0; pass < 2; pass++) {
        const int along = pass == 0 ? a : b, other = pass == 0 ? b : a;
        // Runs up to and including the cell count, because n cells have n + 1 boundaries.
        for (int g = 0; g <= numCells[along]; g++) {
            for (float z : {gridOrigin[c], gridEnd[c]}) {
                // The two ends are written one after the other, since each consecutive pair of
                // vertices forms one line.
                for (float o : {gridOrigin[other], gridEnd[other]}) {
                    ztVec3 &p = v[k++];
                    p[along] = gridOrigin[along] + (float)g * spacing[along];
                    p[other] = o;
                    p[c] = z;
                }
            }
        }
    }
    gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
    gset->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, color, NULL);
    gset->setPrimType(ZTGS_LINES);
    // Two vertices make one line, so the 36 vertices of a 4 by 3 grid give 18 primitives.
    gset->setNumPrims(k / 2);
    gset->setLineWidth(1.0f);
    ztMemory::checkDelete(oldCoords);
    ztMemory::checkDelete(oldColor);
}
