/* Spatial partitions: groups that make intersections with large, mostly
 * static geometry cheap. A build lays a uniform grid of cells over the two
 * axes along which the geometry below is largest, choosing spacing and
 * origin per axis for the least predicted work; an update bins every
 * geometry set of the geodes below into the cells its box overlaps. An
 * intersection then walks each segment through the cells it crosses and
 * meets only the sets binned there; the subtrees below transforms,
 * switches, sequences and morphs are not binned and are intersected
 * whole. Geometry changed after an update is seen at the next update or
 * build. With segment-set mode ZTPART_ISECT_GROUP the partition is
 * intersected as a plain group.
 *
 * Application, cull, find and printing are those of a group; with grid
 * lines on, the cull also draws the grid.
 *
 * Compiles as C and as C++ (in C a ztPartition is an opaque struct). */
#ifndef ZT_PARTITION_H
#define ZT_PARTITION_H

#include <ztGroup.h>

/* Values. */
#define ZTPART_CELL_EXPONENT 1 /* exponent of the cell count in the build's cost (0.5) */
#define ZTPART_GRID_LINES    2 /* above 0: the cull draws the grid (set only) */
/* Attributes: three floats each, or NULL to clear. */
#define ZTPART_ORIGIN      1 /* a point every kept axis has a grid line through */
#define ZTPART_MIN_SPACING 2 /* lower bound of the spacing per axis */
#define ZTPART_MAX_SPACING 3 /* upper bound of the spacing per axis */

/* Segment-set mode bit: intersect the partition as a plain group. */
#define ZTPART_ISECT_GROUP 0x800

/* Largest grid: cells per kept axis (so at most 2^20 cells in all); a
 * build warns when its spacings would give more. */
#define ZTPART_MAX_AXIS_CELLS 1024

/* Traversal mode of a level-of-detail node that visits every child. */
#ifndef ZTTRAV_LOD_EVERY
#define ZTTRAV_LOD_EVERY 0x20000 /* every child */
#endif

#ifdef __cplusplus

#include <memory>
#include <vector>

class ztGeode;
class _ztPartShared;

class ZTDLLEXPORT ztPartition : public ztGroup {
public:
    /* Update code of the grid (applied between copies; nothing records
     * it). */
    enum { UPDATE_GRID = 77 };

    ztPartition();
    explicit ztPartition(ztBuffer *buffer);
    /* The copy for `buffer`: the group part, the grid, and the shared
     * pairs, cells and grid geode. */
    ztPartition(const ztPartition *src, ztBuffer *buffer);
    ~ztPartition() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- settings, used by the next build ---- */
    void nb_setVal(int which, float val);
    /* ZTPART_CELL_EXPONENT; any other token -1. */
    float nb_getVal(int which) const;
    void nb_setAttr(int which, const void *attr);
    /* The stored vector while set, else NULL. */
    const void *nb_getAttr(int which) const;

    /* ---- the grid ---- */
    /* Chooses the grid for the geometry below, then updates. */
    void nb_build();
    /* Collects and bins the geometry again with the grid it has. */
    void nb_update();

    /* Dropped-axis code: 0 no grid, 1 Z, 2 Y, 3 X dropped. */
    int zt_getDroppedAxis() const { return (int)(flags_ & 3u); }
    const float *zt_getGridOrigin() const { return gridOrigin; }
    const float *zt_getGridEnd() const { return gridEnd; }
    const float *zt_getSpacing() const { return spacing; }
    const int *zt_getNumCells() const { return numCells; }
    /* The pair indices binned in cell (i, j), i along the lower-numbered
     * kept axis; NULL outside the grid. */
    const std::vector<int32_t> *zt_getCell(int i, int j) const;
    int zt_getNumPairs() const;
    /* The set of pair p and its geode's id. */
    ztGeoSet *zt_getPairGSet(int p) const;
    int zt_getPairGeodeId(int p) const;
    /* The cells the walk of segment `seg` (in the partition's
     * coordinates) tests, as "i j" pairs in walk order, for checking the
     * walk. */
    void zt_walkCells(const ztSeg &seg, std::vector<int> *cells) const;

    /* ---- overrides ---- */
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    using ztGroup::nb_clone;
    /* A partition with the group part and clones of the children, without
     * grid until built. */
    ztNode *nb_clone() override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    int nb_intersect(_ztIsector *isector) override;

protected:
    static ztType *classType;

private:
    void zt_construct();
    void zt_copyGrid(const ztPartition *src);
    void zt_makeGridLines();
    void zt_buildGGPairList();
    /* False for a set whose bound is not finite. */
    bool zt_addToGrid(int pair);
    /* The kept axes a < b of the current code. */
    void zt_keptAxes(int *a, int *b) const;
    int zt_segIsect(_ztIsector *isector, int s);
    /* The cell (column c along map[0], row r) under pos; false outside
     * the grid. */
    bool zt_cellUnder(const ztVec3 &pos, const int *map, int *c, int *r) const;
    int zt_cellIsectIJNorm(_ztIsector *isector, int s, const int *map);
    int zt_cellIsectIJStep(_ztIsector *isector, int s, const int *map);
    int zt_cellIsectIJ(_ztIsector *isector, int s, int c, int r, const int *map,
                       uint32_t *visited);
    /* The walk over the cells of a clipped segment: calls test(c, r) for
     * every cell it crosses, column by column along map[0]; `limit`
     * answers, after each column, the segment's present end (false while
     * it has not moved). test answering nonzero ends the walk with it. */
    template <class Test, class Limit>
    int zt_walk(const ztSeg &seg, const int *map, Test test, Limit limit) const;

    float minSpacing[3];
    float maxSpacing[3];
    float originAnchor[3];
    uint32_t flags_;
    float cellExponent;
    float gridOrigin[3];
    float gridEnd[3];
    float spacing[3];
    float invSpacing[3];
    int32_t numCells[3];
    std::shared_ptr<_ztPartShared> shared;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztPartition ztPartition;
#endif

extern ZTDLLEXPORT ztPartition *ztNewPart(void);
extern ZTDLLEXPORT ztType *ztGetPartClassType(void);
extern ZTDLLEXPORT void ztPartVal(ztPartition *part, int which, float val);
extern ZTDLLEXPORT float ztGetPartVal(ztPartition *part, int which);
extern ZTDLLEXPORT void ztPartAttr(ztPartition *part, int which, void *attr);
extern ZTDLLEXPORT void *ztGetPartAttr(ztPartition *part, int which);
extern ZTDLLEXPORT void ztBuildPart(ztPartition *part);
extern ZTDLLEXPORT void ztUpdatePart(ztPartition *part);

ZT_EXTERN_C_END

#endif /* ZT_PARTITION_H */
