/* Terrain nodes: a scene-graph node carrying one continuous
 * level-of-detail terrain (a ztTerrain).
 *
 * Every frame each channel whose terrain walk reaches the node records
 * itself and the node's accumulated matrix; two frames later the compute
 * stage refines the mesh for that channel, with the channel's current
 * eye, and the geometry it outputs hangs under the node's internal group,
 * one child per recorded channel. The cull of a channel culls only its
 * own child, so two channels see two refinements of one terrain. A node
 * first reached in frame k is first evaluated in frame k + 2 (the fourth
 * frame for a node reached from the first).
 *
 * Buffer copies of a node share its terrain and its geometry-state copy;
 * the last copy to go frees them.
 *
 * Compiles as C and as C++ (in C a ztASD is an opaque struct). */
#ifndef ZT_ASD_H
#define ZT_ASD_H

#include <ztASDClipRing.h>
#include <ztBase.h>
#include <ztBox.h>
#include <ztNode.h>
#include <ztTerrain.h>

#include <ztChannel.h>
#include <ztFlux.h>
#include <ztGeoState.h>
#include <ztLODState.h>
#include <ztList.h>

#ifdef __cplusplus
class ztASD;
class ztEngine;
class ztFlux;
class ztGeode;
class ztGeoSet;
class ztPolytope;
struct ztASDQueries;
struct ztASDQueryArray;
#else
#ifndef ZT_ASD_TYPEDEF
#define ZT_ASD_TYPEDEF
typedef struct ztASD ztASD;
#endif
#endif

/* What a query array answers (mask bits). Point arrays: position,
 * normal, a spare float counted in the size check, the frame time stamp
 * at the head of the results and at the head of each element (a double on
 * an 8-byte boundary counted from the start of the record). Triangle
 * arrays: texture coordinates, colours; geometry-set arrays: normals and
 * the coordinates they must have. */
#define ZTASD_QUERY_POSITION 0x1
#define ZTASD_QUERY_NORMAL 0x2
#define ZTASD_QUERY_SPARE 0x8
#define ZTASD_QUERY_HEADER_TIME 0x10
#define ZTASD_QUERY_TIME 0x20
#define ZTASD_QUERY_TEXCOORDS 0x40
#define ZTASD_QUERY_COLORS 0x80
#define ZTASD_QUERY_NORMALS 0x100
#define ZTASD_QUERY_COORDS 0x200

/* Placement of registered triangles (nb_addQueryTriangles' mode): moved
 * to the base point projected on the terrain; turned to the terrain's
 * normal and the heading, to -down and the heading, or to -down and
 * -projection. */
#define ZTASD_PLACE_TRANSLATE 0x1
#define ZTASD_PLACE_ALONG_PROJECTION 0x2
#define ZTASD_PLACE_TERRAIN_NORMAL 0x4
#define ZTASD_PLACE_DOWN 0x8

#ifdef __cplusplus

#include <ztMatrix.h>
#include <ztVec3.h>

#include <mutex>
#include <vector>

/* What every buffer copy of a node shares: the terrain and the lock of the
 * query-array exchange; freed by the last holder. */
struct ztASDTerrainList {
    ztTerrain *terrain;
    std::mutex *lock;    /* made by nb_config */
    ztGeoState **gstates; /* the node's copy of the geometry-state array (the terrain holds it) */
    int numGStates;
    ztBox *ringBoxes;     /* clip-ring count + 1 boxes the terrain fills */
    int holders;
    ztASDQueries *queries; /* the query arrays, made by the first one */
};

/* One node's record of a frame's terrain walks (and the evaluation list's
 * copies of it): the channels by id, in recording order, with the node's
 * matrix and the channel's eye for each. */
struct ztASDTerrainInfo {
    ztASD *owner;
    ztASDTerrainList *tlist;
    std::vector<int> chans;
    std::vector<ztMatrix> mats;
    std::vector<ztVec3> eyes;
    int numChans;
    int *changeFlag; /* shared by a node's two records */
};

class ZTDLLEXPORT ztASD : public ztNode {
public:
    /* Update codes (42 and 44 are the node's flag and bound updates). */
    enum {
        UPDATE_CHANNELS = 150,
        UPDATE_LOD_STATE = 151,
        UPDATE_LOD_STATE_INDEX = 152,
    };

    /* A node with an empty terrain, in the current buffer or in `buffer`. */
    ztASD();
    explicit ztASD(ztBuffer *buffer);
    /* The copy of src for `buffer` (same id): shares src's terrain. */
    ztASD(const ztASD *src, ztBuffer *buffer);
    ~ztASD() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- data, forwarded to the terrain ---- */
    void nb_setAttr(int which, int kinds, int size, void *data);
    void nb_getAttr(int which, int *kinds, int *size, void **data) const;
    void nb_setMorphAttrs(int mask);
    int nb_getMorphAttrs() const;
    void nb_setNumBaseFaces(int n);
    int nb_getNumBaseFaces() const;
    void nb_setFaceBBoxes(ztBox *boxes);
    ztBox *nb_getFaceBBoxes();
    void nb_setFaceBBox(const ztBox *box, int id);
    void nb_getFaceBBox(ztBox *box, int id);
    void nb_getBBox(ztBox *box);
    void nb_setMaxMorphDepth(int depth, float floor);
    void nb_getMaxMorphDepth(int *depth, float *floor) const;
    void nb_setEvalMethod(int method);
    int nb_getEvalMethod() const;
    void nb_setEvalFunc(ztTerrainEvalFuncType fn);
    ztTerrainEvalFuncType nb_getEvalFunc() const;
    void nb_setMask(int mode, int mask, int vertex);
    void nb_setMorphWeight(int vertex, float weight);
    void nb_unsetMorphWeight(int vertex);
    void nb_initMask(int mode);
    void nb_clearAllMasks(int mode);

    /* ---- paging, forwarded ---- */
    void nb_setTileSize(float (*size)[2]);
    float (*nb_getTileSize() const)[2];
    void nb_setPageSize(short (*size)[2]);
    short (*nb_getPageSize() const)[2];
    void nb_setTotalTiles(short (*tiles)[2]);
    short (*nb_getTotalTiles() const)[2];
    void nb_setMaxTileMemSize(int faces, int verts);
    void nb_getMaxTileMemSize(int *faces, int *verts) const;
    void nb_setOrigin(ztVec3 *origins);
    ztVec3 *nb_getOrigin() const;
    void nb_setPageFname(char *prefix);
    char *nb_getPageFname() const;
    int nb_isPaging() const { return paging; }
    int nb_isPageMaster() const { return pageMaster; }
    void nb_initPaging() { paging = pageMaster = 1; }

    /* ---- the node's own ---- */
    /* Copies the n pointers (the previous copy is released). */
    void nb_setGStates(ztGeoState **gstates, int n);
    void nb_getGStates(ztGeoState ***gstates, int *n) const;
    /* Outside 0..count-1: warning and NULL. */
    ztGeoState *nb_getGState(int i) const;
    int nb_getNumGStates() const;
    /* 0 or a group that is not named: warning, the group stays. */
    void nb_setSyncGroup(unsigned int group);
    unsigned int nb_getSyncGroup() const { return syncGroup; }
    void nb_setLODState(ztLODState *state);
    ztLODState *nb_getLODState() const { return lodState; }
    void nb_setLODStateIndex(int index);
    int nb_getLODStateIndex() const { return lodStateIndex; }
    /* Degrees added to the channel's horizontal field of view and factors
     * on its near and far distances, for the evaluation frustum. */
    void nb_setCullEnlarge(float fov, float nearScale, float farScale);
    void nb_getCullEnlarge(float *fov, float *nearScale, float *farScale) const;
    void nb_setCalcVirtualClipTexParamsFunc(ztASDCalcVirtualClipTexParamsFuncType fn)
    {
        calcClipTexParams = fn;
    }
    ztASDCalcVirtualClipTexParamsFuncType nb_getCalcVirtualClipTexParamsFunc() const
    {
        return calcClipTexParams;
    }
    void nb_enableClipRings();
    void nb_setNumClipRings(int n);
    int nb_getNumClipRings() const { return numClipRings; }
    void nb_setClipRings(float *radii);
    float *nb_getClipRings() const { return clipRings; }
    ztBox *zt_getRingBoxes() const { return tlist ? tlist->ringBoxes : NULL; }

    /* The terrain's box (NULL: computed from the data) fixed as the
     * node's static bound. A box given here is kept through nb_config. */
    void nb_setBBox(const ztBox *box);
    /* After the data is installed: the terrain's preprocessing (or its
     * paging when this node pages), then the static bound from the box
     * given to nb_setBBox (before or after), else from the box computed
     * from the base faces. A paged terrain's computed box follows its base
     * faces once the first traversal has read them, and so does the
     * bound. */
    void nb_config();

    /* The children of the internal group the channel's cull draws (or
     * its attached channels'), into list (emptied first). */
    void nb_getActiveGeom(ztChannel *chan, ztList *list);

    /* ---- query arrays ----
     * Arrays of points or triangles answered into the application's
     * results flux after every evaluation of the node for a channel.
     * Before the node's first traversal changes take effect at once,
     * afterwards at the node's next evaluation. An index that names no
     * array of the right kind warns and changes nothing. */
    /* n points (3 floats each), downs NULL for (0, 0, -1): the array's
     * index, or -1 when the results flux is too small. */
    virtual int nb_addQueryArray(float *points, float *downs, int n, unsigned int mask,
                                 ztFlux *results);
    virtual void nb_deleteQueryArray(int index);
    virtual void nb_setQueryArrayElement(int index, int element, float *point, float *down);
    /* 0 none on the terrain, 1 partly, 3 some wholly, 7 all wholly. */
    virtual int nb_containsQueryArray(float *points, float *downs, int n);
    /* n triangles (v 9 floats, t 6, c 12 each), placed by mode (the
     * ZTASD_PLACE_ bits) at base: the index, or -1. */
    virtual int nb_addQueryTriangles(float *v, float *t, float *c, int n, float *base,
                                     float *down, float *projection, float *heading,
                                     unsigned int mode, unsigned int mask, ztFlux *results);
    virtual void nb_deleteQueryGeoSet(int index);
    /* The triangles of a ZTGS_TRIS set (mask must hold
     * ZTASD_QUERY_COORDS): the index (an array answering nothing when the
     * set is refused). */
    virtual int nb_addQueryGeoSet(ztGeoSet *gset, float *down, unsigned int mask,
                                  ztFlux *results);
    virtual void nb_replaceQueryGeoSet(int index, ztGeoSet *gset, float *down);
    /* Where the line through point along down (NULL or zero: (0, 0, -1);
     * normalised) meets the finest surface the terrain has: every face at
     * its final position (not morphed), at the finest level resident,
     * whatever a channel shows. mode 1 (ray) looks from point along down
     * only; 0 (line) both ways, the crossing nearest to point winning
     * (other bits are not read). Answers 1 with position the crossing and
     * normal the unit normal of the face crossed (from its corners'
     * winding: up for a terrain built the usual way, counter-clockwise
     * seen from above); 0 when nothing is crossed, with position = point
     * and normal (0, 0, 1). Coordinates are the node's own, below any
     * transform above it. NULL point, position or normal: 0, nothing
     * written. */
    virtual int nb_projectPointFinestPositionNormal(float *point, float *down, unsigned int mode,
                                                    float *position, float *normal);
    /* The same without the normal. */
    virtual int nb_projectPointFinestPosition(float *point, float *down, unsigned int mode,
                                              float *position);
    virtual void nb_getQueryArrayPositionSpan(int index, ztBox *box);
    /* The evaluation's query step, also for an evaluation made outside
     * the frame: the application's changes taken over, then every array
     * answered for the surface the terrain shows now (within ptope; NULL:
     * wherever it lies). */
    void zt_answerQueryArrays(ztPolytope *ptope, double time, int frame);

    /* ---- the frame ---- */
    /* 1 / the LOD scale of the channel (1 when the scale is 0). */
    float computeLODScale(const ztChannel *chan) const;
    /* Builds the internal group from the output's tree records, or hangs
     * this frame's geosets on the geodes already built. */
    void zt_assignTree(const ztASDDataList *list);
    void zt_mapTree(const ztASDDataList *list);

    ztTerrain *zt_getTerrain() const { return tlist ? tlist->terrain : NULL; }
    ztGroup *zt_getGroup() const;
    ztFlux *zt_getOutputFlux() const { return outFlux; }
    /* The channel table: the child of the internal group recorded for a
     * channel id this frame, or -1. */
    int zt_getChannelChild(int id) const
    {
        return id >= 0 && id < (int)chanTable.size() ? chanTable[(size_t)id] : -1;
    }
    const ztASDTerrainInfo *zt_getRecord(int list) const { return info[list & 1]; }

    /* ---- overrides ---- */
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    /* Outside a clone operation the node itself; inside one a node sharing
     * this node's terrain data. */
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    /* Clip rings, or an APP callback at or below the internal group. */
    int needsApp() override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    int nb_flatten(ztTraverser *trav) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;
    /* The finest surface under the segments, each hit recorded as a
     * geode's is. */
    int nb_intersect(_ztIsector *isector) override;

    /* src's terrain and internal group id shared (deep: a copy of the
     * internal group). */
    void zt_copy(const ztASD *src, int deep);

protected:
    static ztType *classType;

private:
    void zt_construct();
    void zt_releaseList();
    /* The query lists (made on first use), and the list operations take:
     * the evaluation's before the first traversal, the application's
     * after it. */
    ztASDQueries *zt_queries();
    int zt_addToList(ztASDQueryArray *array);
    ztASDQueryArray *zt_arrayAt(int index, int kind, const char *who);
    void zt_setBound(bool report);
    void nb_setBBoxQuiet(const ztBox *box);
    void zt_clearTree();
    /* Gives a geode built for ring `ring` of its channel's group its
     * clip-ring record and callbacks (one warning per node when the first
     * geometry state serves no rings). */
    void zt_attachClipRing(ztGeode *geode, int ring);
    /* The shape of the tree records, as the internal group was built. */
    bool zt_sameShape(const ztASDDataList *list) const;
    int zt_cullChildOf(const ztChannel *chan, int mode, int parentResult, _ztCuller *culler,
                       bool &any);

    ztASDCalcVirtualClipTexParamsFuncType calcClipTexParams;
    int groupId;
    ztASDTerrainList *tlist;
    unsigned int syncGroup;
    ztLODState *lodState;
    int lodStateIndex;
    float *clipRings;
    int numClipRings;
    ztASDTerrainInfo *info[2];
    float nearScale, farScale, fovEnlarge;
    int traversed;
    unsigned int boundSerial; /* the terrain box's serial the static bound was made from */
    int paging, pageMaster;
    int builtSerial;
    std::vector<int> builtShape;              /* kinds and kind-3 values */
    std::vector<std::pair<ztGeode *, int>> geodes; /* geode, its kind-1 record */
    int lastAppFrame;
    int chansThisFrame;
    int highestChan;
    std::vector<int> chanTable;
    int lastChan; /* id, -1 for none */
    int lastAppList;
    int clipRingsRefused; /* the warning that the geometry state serves no rings was given */
    ztFlux *outFlux;
    ztEngine *syncEngine;

    friend struct ztASDFrameAccess;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztASD *ztNewASD(void);
extern ZTDLLEXPORT ztType *ztGetASDClassType(void);
extern ZTDLLEXPORT void ztASDAttr(ztASD *asd, int which, int kinds, int size, void *data);
extern ZTDLLEXPORT void ztGetASDAttr(const ztASD *asd, int which, int *kinds, int *size,
                                     void **data);
extern ZTDLLEXPORT void ztASDMorphAttrs(ztASD *asd, int mask);
extern ZTDLLEXPORT int ztGetASDMorphAttrs(const ztASD *asd);
extern ZTDLLEXPORT void ztGetASDActiveGeom(ztASD *asd, ztChannel *chan, ztList *list);
extern ZTDLLEXPORT void ztASDNumBaseFaces(ztASD *asd, int n);
extern ZTDLLEXPORT int ztGetASDNumBaseFaces(const ztASD *asd);
extern ZTDLLEXPORT void ztASDGStates(ztASD *asd, ztGeoState **gstates, int n);
extern ZTDLLEXPORT void ztGetASDGStates(const ztASD *asd, ztGeoState ***gstates, int *n);
extern ZTDLLEXPORT ztGeoState *ztGetASDGState(const ztASD *asd, int i);
extern ZTDLLEXPORT int ztGetASDNumGStates(const ztASD *asd);
extern ZTDLLEXPORT void ztASDSyncGroup(ztASD *asd, unsigned int group);
extern ZTDLLEXPORT unsigned int ztGetASDSyncGroup(const ztASD *asd);
extern ZTDLLEXPORT void ztASDEnableClipRings(ztASD *asd);
extern ZTDLLEXPORT void ztASDNumClipRings(ztASD *asd, int n);
extern ZTDLLEXPORT void ztASDClipRings(ztASD *asd, float *radii);
extern ZTDLLEXPORT float *ztGetASDClipRings(const ztASD *asd);
extern ZTDLLEXPORT int ztGetASDNumClipRings(const ztASD *asd);
extern ZTDLLEXPORT void ztASDFaceBBoxes(ztASD *asd, ztBox *boxes);
extern ZTDLLEXPORT ztBox *ztGetASDFaceBBoxes(ztASD *asd);
extern ZTDLLEXPORT void ztASDFaceBBox(ztASD *asd, const ztBox *box, int id);
extern ZTDLLEXPORT void ztGetASDFaceBBox(ztASD *asd, ztBox *box, int id);
extern ZTDLLEXPORT void ztASDBBox(ztASD *asd, const ztBox *box);
extern ZTDLLEXPORT void ztGetASDBBox(ztASD *asd, ztBox *box);
extern ZTDLLEXPORT void ztASDConfig(ztASD *asd);
extern ZTDLLEXPORT void ztASDMaxMorphDepth(ztASD *asd, int depth, float floor);
extern ZTDLLEXPORT void ztGetASDMaxMorphDepth(const ztASD *asd, int *depth, float *floor);
extern ZTDLLEXPORT void ztASDLODState(ztASD *asd, ztLODState *state);
extern ZTDLLEXPORT ztLODState *ztGetASDLODState(const ztASD *asd);
extern ZTDLLEXPORT void ztASDLODStateIndex(ztASD *asd, int index);
extern ZTDLLEXPORT int ztGetASDLODStateIndex(const ztASD *asd);
extern ZTDLLEXPORT void ztASDEvalMethod(ztASD *asd, int method);
extern ZTDLLEXPORT int ztGetASDEvalMethod(const ztASD *asd);
extern ZTDLLEXPORT void ztASDEvalFunc(ztASD *asd, ztTerrainEvalFuncType fn);
extern ZTDLLEXPORT ztTerrainEvalFuncType ztGetASDEvalFunc(const ztASD *asd);
extern ZTDLLEXPORT void ztASDMask(ztASD *asd, int mode, int mask, int vertex);
extern ZTDLLEXPORT void ztASDCullEnlarge(ztASD *asd, float fov, float nearScale, float farScale);
extern ZTDLLEXPORT void ztASDMorphWeight(ztASD *asd, int vertex, float weight);
extern ZTDLLEXPORT void ztASDUnsetMorphWeight(ztASD *asd, int vertex);
extern ZTDLLEXPORT void ztASDInitMask(ztASD *asd, int mode);
extern ZTDLLEXPORT void ztASDClearAllMasks(ztASD *asd, int mode);
extern ZTDLLEXPORT void ztASDCalcVirtualClipTexParamsFunc(ztASD *asd,
                                                          ztASDCalcVirtualClipTexParamsFuncType fn);
extern ZTDLLEXPORT ztASDCalcVirtualClipTexParamsFuncType
ztGetASDCalcVirtualClipTexParamsFunc(const ztASD *asd);
extern ZTDLLEXPORT int ztASDIsPaging(const ztASD *asd);
extern ZTDLLEXPORT int ztASDIsPageMaster(const ztASD *asd);
extern ZTDLLEXPORT void ztASDInitPaging(ztASD *asd);
extern ZTDLLEXPORT void ztASDTileSize(ztASD *asd, float (*size)[2]);
extern ZTDLLEXPORT float (*ztGetASDTileSize(const ztASD *asd))[2];
extern ZTDLLEXPORT void ztASDPageSize(ztASD *asd, short (*size)[2]);
extern ZTDLLEXPORT short (*ztGetASDPageSize(const ztASD *asd))[2];
extern ZTDLLEXPORT void ztASDTotalTiles(ztASD *asd, short (*tiles)[2]);
extern ZTDLLEXPORT short (*ztGetASDTotalTiles(const ztASD *asd))[2];
extern ZTDLLEXPORT void ztASDMaxTileMemSize(ztASD *asd, int faces, int verts);
extern ZTDLLEXPORT void ztGetASDMaxTileMemSize(const ztASD *asd, int *faces, int *verts);
extern ZTDLLEXPORT void ztASDOrigin(ztASD *asd, ztVec3 *origins);
extern ZTDLLEXPORT ztVec3 *ztGetASDOrigin(const ztASD *asd);
extern ZTDLLEXPORT void ztASDPageFname(ztASD *asd, char *prefix);
extern ZTDLLEXPORT char *ztGetASDPageFname(const ztASD *asd);
extern ZTDLLEXPORT int ztASDAddQueryArray(ztASD *asd, float *points, float *downs, int n,
                                          unsigned int mask, ztFlux *results);
extern ZTDLLEXPORT int ztASDAddQueryTriangles(ztASD *asd, float *v, float *t, float *c, int n,
                                              float *base, float *down, float *projection,
                                              float *heading, unsigned int mode,
                                              unsigned int mask, ztFlux *results);
extern ZTDLLEXPORT int ztASDAddQueryGeoSet(ztASD *asd, ztGeoSet *gset, float *down,
                                           unsigned int mask, ztFlux *results);
extern ZTDLLEXPORT int ztASDContainsQueryArray(ztASD *asd, float *points, float *downs, int n);
extern ZTDLLEXPORT void ztASDDeleteQueryArray(ztASD *asd, int index);
extern ZTDLLEXPORT void ztASDQueryArrayElement(ztASD *asd, int index, int element, float *point,
                                               float *down);
extern ZTDLLEXPORT void ztASDDeleteQueryGeoSet(ztASD *asd, int index);
extern ZTDLLEXPORT void ztASDReplaceQueryGeoSet(ztASD *asd, int index, ztGeoSet *gset,
                                                float *down);
extern ZTDLLEXPORT void ztASDGetQueryArrayPositionSpan(ztASD *asd, int index, ztBox *box);
/* One-off projections (ztASD::nb_projectPointFinestPositionNormal): the
 * crossing of the line through point along down with the terrain's finest
 * surface, in the node's coordinates. mode 1 looks along down only, 0
 * both ways (the nearest crossing). 1 when found; 0 leaves position =
 * point and normal (0, 0, 1). */
extern ZTDLLEXPORT int ztASDProjectPointFinestPositionNormal(ztASD *asd, float *point,
                                                            float *down, unsigned int mode,
                                                            float *position, float *normal);
extern ZTDLLEXPORT int ztASDProjectPointFinestPosition(ztASD *asd, float *point, float *down,
                                                      unsigned int mode, float *position);

ZT_EXTERN_C_END

#endif /* ZT_ASD_H */
