/* Geodes: the leaves that carry geometry, an ordered list of geometry
 * sets. The list holds a reference on each entry (the same set may stand
 * more than once); an entry may be the data of a flux, and the geode then
 * follows the flux's current data at every walk. The bound is the sphere
 * around the sets' boxes, recomputed lazily by cleaning.
 *
 * The cull visit tests the bound, optionally each set's box (mode bit 4,
 * with no transform pushed), and hands the sets to the culler. The
 * intersection visit tests the bound (with ZTSS_BOUND_HITS it records hits
 * on the bounding sphere), then intersects the sets' geometry. Flattening
 * takes the accumulated transform into the sets' coordinates and
 * normals.
 *
 * Compiles as C and as C++ (in C a ztGeode is an opaque struct). */
#ifndef ZT_GEODE_H
#define ZT_GEODE_H

#include <ztGeoSet.h>
#include <ztNode.h>

#ifdef __cplusplus

#include <ztValueList.h>

class ZTDLLEXPORT ztGeode : public ztNode {
public:
    /* Update code of the geometry-set list. */
    enum { UPDATE_GSETS = 70 };

    /* An empty geode in the current buffer, or in `buffer`. */
    ztGeode();
    explicit ztGeode(ztBuffer *buffer);
    /* The copy of src for `buffer`: its entries (no references taken) and,
     * when static, its bound. */
    ztGeode(const ztGeode *src, ztBuffer *buffer);
    ~ztGeode() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- the geometry sets ---- */
    int nb_getNumGSets() const { return gsets.count; }
    /* Entry i, a flux-held one read from its flux; NULL outside
     * 0..count-1. */
    ztGeoSet *nb_getGSet(int i) const;
    /* Refreshes every flux-held entry from its flux. */
    void zt_getCurGsetList();

    /* ---- copies ---- */
    /* Mode 0 (a buffer copy): the entries without references, and a
     * static bound; mode 1 (a clone): the entries with a reference each
     * and the node part. */
    void zt_copy(const ztGeode *src, int mode);

    /* ---- overrides ---- */
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    /* A copy during a buffer clone, else the geode itself (clones share
     * geodes). */
    ztNode *nb_clone() override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    /* 0 when the transform was taken into the geometry (the traverser's
     * current node is the geode to keep in this place), 1 when it cannot
     * be: flux-held sets, object-space texture-coordinate generation, or
     * an index range reaching past its array. */
    int nb_flatten(ztTraverser *trav) override;
    /* ZTTRAV_ISECT masks reach the sets' intersection masks. */
    void nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

    /* ---- intersection with the geometry ----
     * With segment-set mode ZTSS_TRIS or ZTSS_BOX the sets are intersected
     * with the active segments after the bound test. Every accepted hit
     * goes through the request's discriminator (without one it clips its
     * segment, so the last hit recorded is the nearest) and into the
     * segment's hit record, with the geode, the node path and the
     * transform. Answers ZTTRAV_STOP when every segment has terminated. */
    int nb_intersect(_ztIsector *isector) override;
    using ztNode::zt_isect;
    /* The same visit for one set and one segment (0-31; other numbers warn
     * and answer ZTTRAV_NEXT, as a NULL set does): what a spatial
     * partition calls for the sets of the cells a segment crosses. */
    int zt_isect(_ztIsector *isector, int segment, ztGeoSet *gset);
    /* The discriminator the geode installs in the segment set: it gives
     * the request's discriminator its say, then clips the stacked
     * segments and fills the segment's hit record. */
    static int zt_discFunc(ztHit *hit);
    /* Runs body(set, ctx) with the isector's segment set prepared for
     * the segments of `segs` (the isector's mode, mask and bound, and
     * zt_discFunc with what it needs per segment), then restores the set:
     * how a node with its own geometry intersects it as a geode does.
     * ZTTRAV_STOP when every segment has terminated. */
    static int zt_isectPrepared(_ztIsector *isector, uint32_t segs,
                                void (*body)(ztSegSet *set, void *ctx), void *ctx);

    /* ---- virtual operations after ztNode's, in slot order ----
     * Each accepts a ztFlux in place of a set (standing for its current
     * data); 1 when done, 0 when the set to replace or remove is not in
     * the list, -1 (warning) for NULL or a bad index. */
    virtual int nb_addGSet(ztGeoSet *gset);
    virtual int nb_insertGSet(int index, ztGeoSet *gset);
    virtual int nb_replaceGSet(ztGeoSet *oldGSet, ztGeoSet *newGSet);
    virtual int nb_removeGSet(ztGeoSet *gset);

    _ztVoidList gsets;
    int fluxCount; /* entries added as flux-held sets */

protected:
    static ztType *classType;

private:
    void zt_changed();
    /* Stores gset (or its flux's data) at index, referenced. */
    int zt_store(int index, ztGeoSet *gset);
    /* The set a ztFlux stands for, and whether it is flux-held. */
    static ztGeoSet *zt_resolve(ztGeoSet *g, bool *fluxHeld);
    void zt_refresh()
    {
        if (fluxCount > 0)
            zt_getCurGsetList();
    }
    int zt_flattenSets(ztTraverser *trav);
    /* The intersection visit for the segments of `segs` and every set, or
     * `only`. */
    int zt_isectVisit(_ztIsector *isector, uint32_t segs, ztGeoSet *only);
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztGeode ztGeode;
#endif

extern ZTDLLEXPORT ztGeode *ztNewGeode(void);
extern ZTDLLEXPORT ztType *ztGetGeodeClassType(void);
extern ZTDLLEXPORT int ztAddGSet(ztGeode *geode, ztGeoSet *gset);
extern ZTDLLEXPORT int ztInsertGSet(ztGeode *geode, int index, ztGeoSet *gset);
extern ZTDLLEXPORT int ztReplaceGSet(ztGeode *geode, ztGeoSet *oldGSet, ztGeoSet *newGSet);
extern ZTDLLEXPORT int ztRemoveGSet(ztGeode *geode, ztGeoSet *gset);
extern ZTDLLEXPORT ztGeoSet *ztGetGSet(const ztGeode *geode, int i);
extern ZTDLLEXPORT int ztGetNumGSets(const ztGeode *geode);

ZT_EXTERN_C_END

#endif /* ZT_GEODE_H */
