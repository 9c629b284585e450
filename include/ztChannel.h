/* Channels: one view of a scene. A channel places a frustum in the world
 * with a view matrix, draws into a rectangle of one of its pipe's
 * windows, calls its stage callbacks (APP, CULL, DRAW, LPOINT,
 * POSTLPOINT) with the traversal modes and masks those stages read,
 * keeps its level-of-detail and stress state, and owns the sort bins its
 * culled geometry goes into.
 *
 * Eye coordinates look along +Y with +Z up; a view matrix maps the eye
 * into the world with row vectors (its second row is the direction the
 * eye looks, its fourth row the eye's position). Angles are in degrees.
 *
 * Every setter works on the current buffer's copy and recomputes what
 * depends on it at once; under the channel's share mask a setter also
 * changes the other channels of its share group.
 *
 * Compiles as C and as C++ (in C a ztChannel is an opaque struct). */
#ifndef ZT_CHANNEL_H
#define ZT_CHANNEL_H

#include <ztBase.h>
#include <ztBox.h>
#include <ztCalligraphic.h>
#include <ztCylinder.h>
#include <ztEarthSky.h>
#include <ztFrameStats.h>
#include <ztFrustum.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztLODState.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztNode.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>
#include <ztPolytope.h>
#include <ztSphere.h>
#include <ztType.h>
#include <ztUpdatable.h>
#include <ztVec3.h>
#include <ztVec3d.h>

/* Traversal selectors: the masks, modes and callbacks of a channel are
 * those of ZTTRAV_APP, ZTTRAV_CULL and ZTTRAV_DRAW (ztNode.h) and these.
 * A mode of 0 turns the stage off for the channel. */
#define ZTTRAV_LPOINT     4
#define ZTTRAV_MULTIPASS  5 /* a mode word only */
#define ZTTRAV_POSTLPOINT 6 /* a callback only */

/* Flags of a channel. */
#define ZTCHAN_F_OFFSETS    0x1   /* view offsets are set */
#define ZTCHAN_F_CULL_PTOPE 0x2   /* a cull polytope replaces the frustum in culling */
#define ZTCHAN_F_MULTIPASS  0x4   /* a light of the last cull needs passes of its own */
#define ZTCHAN_F_SHADOWS    0x8   /* a shadow-casting light was met in the last cull */
#define ZTCHAN_F_LOD_STATE  0x100 /* the channel's LOD state is not neutral */
#define ZTCHAN_F_STRESSED   0x200 /* the stress multiplier is above 1 */

/* Projection modes: where the GL viewport lies. */
#define ZTCHAN_PROJ_VIEWPORT 0 /* the output rectangle */
#define ZTCHAN_PROJ_CLIPPED  1 /* the viewport, scissored to the output rectangle */
#define ZTCHAN_PROJ_WINDOW   2 /* the whole window, the rectangle in the projection */

/* Which frustum extent follows the viewport's aspect ratio. */
#define ZTCHAN_AUTO_ASPECT_NONE       0
#define ZTCHAN_AUTO_ASPECT_VERTICAL   1 /* the vertical extent is kept */
#define ZTCHAN_AUTO_ASPECT_HORIZONTAL 2 /* the horizontal extent is kept */

/* Picking: the mode bit that asks for every hit, sorted by distance from
 * the eye (else the nearest alone), and the intersection mask the pick
 * selects nodes by (ztNodePickSetup sets it below a node). The rest of a
 * pick's mode is the segment set's mode (ztSegSet.h, ztIsector.h), and it
 * must hold ZTSS_TRIS (or ZTSS_BOX, or ZTSS_BOUND_HITS), or nothing is
 * ever hit. */
#define ZTCHAN_PICK_ALL  0x800
#define ZTCHAN_PICK_MASK 0x80000000u

/* Spaces of ztGetChanCullPtope. */
#define ZTCHAN_EYE_SPACE   0
#define ZTCHAN_WORLD_SPACE 1

/* Share bits: what the channels of a share group keep equal. */
#define ZTCHAN_SHARE_PROJECTION      0x1
#define ZTCHAN_SHARE_VIEW            0x2
#define ZTCHAN_SHARE_NEARFAR         0x4
#define ZTCHAN_SHARE_SCENE           0x10
#define ZTCHAN_SHARE_STRESS          0x20
#define ZTCHAN_SHARE_LOD             0x40
#define ZTCHAN_SHARE_EARTHSKY        0x80 /* one earth/sky, fogged by the first eye: ztEarthSky.h */
#define ZTCHAN_SHARE_LOCKED_PIPES    0x100
#define ZTCHAN_SHARE_VIEW_OFFSETS    0x200
#define ZTCHAN_SHARE_STATS_MODE      0x400
#define ZTCHAN_SHARE_APP_FUNC        0x1000
#define ZTCHAN_SHARE_CULL_FUNC       0x2000
#define ZTCHAN_SHARE_DRAW_FUNC       0x4000
#define ZTCHAN_SHARE_VIEWPORT        0x8000
#define ZTCHAN_SHARE_SWAP_GROUP      0x10000
#define ZTCHAN_SHARE_CULL_PTOPE      0x20000
#define ZTCHAN_SHARE_GSTATE          0x40000
#define ZTCHAN_SHARE_LPOINT_FUNC     0x100000
#define ZTCHAN_SHARE_POSTLPOINT_FUNC 0x200000
#define ZTCHAN_SHARE_DEFAULT         0x3875F7 /* ZTCHAN_SHARE_EARTHSKY among them */

/* LOD attributes of a channel. A LOD's ranges are ranges for a reference
 * channel 1024 pixels wide with a 45-degree field of view (1236.08 pixels
 * per unit at unit distance): a channel of near pixel distance P (the
 * larger of half its width in pixels over the tangent of half its
 * horizontal field of view, and the same vertically) measures the eye's
 * distance times 1 - w + w x 1236.08 / P, w the field-of-view weight (1
 * by default; an orthographic channel takes the factor as 1), and times
 * the range scale. A 3,000 m range switches at about 937 m in a 320 x 240
 * channel of 45 degrees; with the weight 0 it switches at 3,000 m in any
 * channel. */
#define ZTCHANLOD_RANGE_SCALE       2 /* every distance is multiplied by it */
#define ZTCHANLOD_FADE_RANGE        3 /* cross-fade zone (0: none); kept with multisampling only */
#define ZTCHANLOD_STRESS_SIZE_LIMIT 4 /* stress applies to LODs smaller than this many pixels */
#define ZTCHANLOD_FOV_WEIGHT        5 /* weight of the field-of-view correction */

/* Entries of the stress and load records. */
#define ZTCHAN_RECORD_SIZE 256

/* Sort bins: the answer of ztGetChanBinSort for a bin without a sort,
 * the word that ends a bin's sort tokens, how many tokens a bin keeps,
 * and the light-point bin (bin 0 is opaque, bin 1 transparent). */
#define ZTSORT_NO_SORT       (-99)
#define ZTSORT_END_OF_TOKENS (~(uint64_t)0)
#define ZTSORT_MAX_TOKENS    62
#define ZTSORT_LPSTATE_BIN   2

#ifdef __cplusplus
class ztChannel;
class ztScene;
class ztDispList;
class ztPipeVideoChannel;
class _ztCuller;
class ztLightSource;
#else
#ifndef ZT_SCENE_TYPEDEF
#define ZT_SCENE_TYPEDEF
typedef struct ztScene ztScene;
#endif
#endif

ZT_EXTERN_C_BEGIN
/* A stage callback: the channel and its channel data. */
typedef void (*ztChanFuncType)(ztChannel *chan, void *data);
ZT_EXTERN_C_END

#ifdef __cplusplus

#include <ztIdList.h>
#include <ztValueList.h>

/* Storage every copy of a channel shares; the last copy frees it. */
struct _ztChanShared;
/* A light source with passes of its own, as the channel last met it. */
struct _ztLSourceState;

class ZTDLLEXPORT ztChannel : public ztUpdatable {
public:
    /* A channel of `pipe` in the current buffer, entered in its list of
     * objects updated every frame; it joins the pipe and, when the pipe
     * has pipe windows, the first of them. */
    explicit ztChannel(ztPipe *pipe);
    /* The same in `buffer`, not entered in that list. */
    ztChannel(ztBuffer *buffer, ztPipe *pipe);
    /* A buffer's copy of src: src's id and settings; the sort bins, the
     * stress and load records and the lights are shared with src. */
    ztChannel(const ztChannel *src, ztBuffer *buffer);
    /* The last copy leaves its pipe and pipe window and frees what the
     * copies share. */
    ~ztChannel() override;
    ztChannel(const ztChannel &) = delete;
    ztChannel &operator=(const ztChannel &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }
    /* The default callback of a selector (NULL for one without). */
    static ztChanFuncType zt_getDefaultFunc(int which);

    /* ---- virtual operations ---- */
    void zt_copyToDraw(const ztUpdatable *src) override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;

    /* ---- frame statistics ---- */
    /* The statistics the DRAW hooks fill: the application buffer's copy
     * when it holds one, else the current buffer's; NULL for none. */
    ztFrameStats *nb_getFStats() const;
    /* Asks for the overlay of `stats` (NULL: none) in this pipe frame. */
    void zt_drawStats(ztFrameStats *stats);
    /* Mode 1 sets the statistics mode (its low 24 bits); answers 1. */
    int nb_setStatsMode(unsigned int mode, unsigned int value);
    /* Asks for the overlay of the channel's own statistics. */
    void nb_drawStats();
    void zt_setStatsDisplayed(ztFrameStats *stats);
    /* Draws the overlay asked for in this pipe frame. */
    void zt_drawDrawStats();

    /* ---- statistics hooks of the stages ----
     * Each does nothing for a channel without statistics. The draw side
     * fills the upstream buffer after the swap; the application side
     * takes it in ztSync (zt_updateAppStats). */
    void zt_updateAppStats(double wakeUp, double syncStart, double appEnd, int numSequences);
    void zt_fillUpstreamBuffer();
    /* The number of upstream buffers, and one of them (NULL outside). */
    int zt_getNumUpBuffers() const;
    ztChanUpBuffer *zt_getUpBuffer(int i) const;
    /* After the channel's draw: swap is the pipe's after-swap time. */
    void zt_updateDrawStatsPreSwap(ztFrameStats *other, double swap, double chanDrawStart,
                                   double chanDrawEnd, double incStart, double incEnd, double t5);
    void zt_updateDrawStatsPostSwap();
    void zt_startDrawStats();
    void nb_startCullStats();
    void zt_updateCullStats(double updateBegin, double updateEnd, double cullBegin,
                            double cullEnd, _ztCuller *culler);
    void zt_updateCullIncStats(double incBegin, double incEnd);
    void nb_startLPointStats();
    void zt_updateLPointStats(ztFrameStats *source, double begin, double end);
    void zt_frameTimes(double frameStart, double frameEnd, int isectFrame, double isectBegin,
                       double isectEnd, int computeFrame, double computeBegin, double computeEnd,
                       int dbaseFrame, double dbaseBegin, double dbaseEnd);
    void zt_updateAftSync(int frame, double time);
    void zt_drawPreSwapTime(double time);
    void zt_getLPBStats();
    /* The default LPOINT callback's work; 1. */
    int zt_processLPoints();
    int zt_getProfFlag() const { return statsRequestFrame; }
    int zt_getProfDrawMode() const { return statsMode; }
    int zt_KavelStatsEnabled() const;
    /* The four draw times: the channel's draw, the measured graphics draw
     * and the two graphics-pipeline times. */
    void zt_getDrawTimes(float *t0, float *t1, float *t2, float *t3) const;
    void zt_updateFrameStats();

    /* ---- where the channel draws ---- */
    /* Resolved in the application buffer when it holds them, else in
     * the current buffer; NULL for none. */
    ztPipe *nb_getPipe() const;
    ztPipeWindow *nb_getPWin() const;
    /* The channel's position in its pipe window's list (-1: none). */
    int nb_getPWinIndex() const;
    int nb_getPWinPVChanIndex() const { return pwinPVChanIndex; }
    void nb_getViewport(float *l, float *r, float *b, float *t) const;
    int nb_getProjMode() const { return projMode; }
    float nb_getPixScale() const { return pixScale; }
    float nb_getMinPixScale() const { return minPixScale; }
    float nb_getMaxPixScale() const { return maxPixScale; }
    int nb_getCalligEnable() const { return calligEnable; }
    ztCalligraphic *nb_getCallig() const { return callig; }
    /* The channel's board: its own when set, else that of the video
     * channel it is displayed on; NULL for none. */
    ztCalligraphic *nb_getCurCallig() const;
    unsigned int nb_getShare() const { return share; }

    /* ---- viewport and output ---- */
    /* Fractions of the pipe window (origin lower left); refused with a
     * warning unless left < right and bottom < top. The viewport also
     * reshapes the frustum; the output viewport is the rectangle drawn
     * into (the viewport until one is set). */
    void nb_setViewport(float l, float r, float b, float t);
    void nb_setOutputViewport(float l, float r, float b, float t);
    void nb_getOutputViewport(float *l, float *r, float *b, float *t) const;
    /* In pixels of the pipe window: the origin truncated, the size
     * rounded. */
    void nb_getOrigin(int *x, int *y) const;
    void nb_getSize(int *w, int *h) const;
    void nb_getOutputOrigin(int *x, int *y) const;
    void nb_getOutputSize(int *w, int *h) const;
    void nb_setPixScale(float s);
    void nb_setMinPixScale(float s);
    void nb_setMaxPixScale(float s);
    /* ZTCHAN_PROJ_VIEWPORT, _CLIPPED or _WINDOW (any other value works as
     * ZTCHAN_PROJ_VIEWPORT). */
    void nb_setProjMode(int mode);
    void nb_setCalligEnable(int enable);
    void nb_setCallig(ztCalligraphic *c);
    void nb_setPWinPVChanIndex(int index);
    /* The pipe video channel the channel is shown on (NULL: none),
     * resolved for the application and for the calling stage. */
    ztPipeVideoChannel *nb_getPVChan() const;
    ztPipeVideoChannel *nb_getFramePVChan() const;
    /* The output viewport follows the frame's video channel under
     * dynamic resize: the viewport scaled by the video channel's pixel
     * scales about the video output's origin. Without resize (or a scale)
     * it is the viewport. */
    void zt_calcDVROutputViewport();
    /* Brings the channel's view into OpenGL in the selected pipe window:
     * scissor, pixel scale, viewport, projection, the clear of a channel
     * drawn by the default DRAW callback, and the view matrices. */
    void zt_applyView(int lpointPass);
    /* Clears the channel's rectangle: its earth/sky's clear (turning on
     * the fog the earth/sky chose for the frame, or turning fog off),
     * else colour and depth to black. The default DRAW callback's view
     * set-up calls it; a DRAW callback of the application's own is not
     * cleared for and calls it (ztClearChan) before ztDraw. */
    void nb_clear();

    /* ---- stage hooks ---- */
    /* The APP and terrain traversals of the scene. */
    void zt_app();
    void zt_callASDFunc();
    /* The APP callback, at most once per pipe frame. */
    void zt_callAppFunc();
    /* Installs the channel's geometry-state table, calls the CULL
     * callback. */
    void zt_callCullFunc();
    void zt_callDrawFunc();
    void zt_callLPointFunc();
    void zt_callPostLPointFunc();
    /* The light and scene display lists: made once, emptied every cull
     * (the bins' lists too). */
    void zt_initDLists();
    void zt_resetDLists() const;
    ztDispList *zt_getLightDList() const { return lightDList; }
    ztDispList *zt_getSceneDList() const { return sceneDList; }
    ztDispList *zt_getLPointDrawDList() const { return lpointDList; }
    int zt_haveLPointDLs() const { return lpointProcess; }
    void zt_resetLPointDrawDList();
    void zt_drawLPointDrawDList();
    /* Replays what the cull recorded: the scene list, then the bins in
     * draw order; one bin (-1: the scene list); nothing for a list that
     * does not exist. */
    void zt_draw();
    void zt_drawBin(int bin);
    void zt_drawScene();
    void zt_postDrawEsky();
    int zt_isMultipass() const { return (flags & ZTCHAN_F_MULTIPASS) ? 1 : 0; }
    unsigned int zt_getFlags() const { return flags; }

    /* ---- light sources ----
     * A cull begins by clearing the marks of the last one; each light
     * source met turns on one of the channel's eight lights (recorded
     * into the open light list) and, when it projects a texture or casts
     * a shadow, refreshes its record, which makes the draw multipass. */
    void zt_beginLSources();
    void zt_addLSource(ztLightSource *source, const ztMatrix &xform);
    /* Records the lights of this cull off. */
    void zt_disableLSources();
    /* Culls the scene from each shadow-casting light into its list. */
    void zt_cullShadows(_ztCuller *culler);
    /* Renders the shadow maps (before the view is applied). */
    void zt_drawShadows();
    /* Draws the bins in passes: depth, lit, projected textures, shadows,
     * base texture. */
    void zt_drawMultipass();
    /* Forces a flat, ambient-only material of that colour. */
    void zt_greyOn(float r, float g, float b, float a) const;
    /* Marks every record as not met in this cull (after the draw). */
    void zt_clearActiveLSources();
    /* The draw start and end times of the last draw calls. */
    void zt_ztDrawTimes(double start, double end);
    void zt_getDrawTimes(float *start, float *end) const;
    ztScene *zt_getScene() const;

    /* ---- view ---- */
    /* Components whose magnitude is below 1e-7 are stored as 0. */
    void nb_setView(const ztVec3 &xyz, const ztVec3 &hpr);
    void nb_getView(ztVec3 &xyz, ztVec3 &hpr) const;
    void nb_setViewMat(const ztMatrix &m);
    void nb_getViewMat(ztMatrix &m) const { m = viewMat; }
    /* The view matrix with the view offsets applied in eye space first. */
    void nb_getOffsetViewMat(ztMatrix &m) const { m = offsetViewMat; }
    /* The view in double precision: kept as given, so that a scene far
     * from the origin is drawn relative to the eye without the rounding
     * of single precision (the single-precision view is its rounding). */
    void nb_setViewD(const ztVec3d &xyz, const ztVec3d &hpr);
    void nb_getViewD(ztVec3d &xyz, ztVec3d &hpr) const;
    void nb_setViewMatD(const ztMatrix4d &m);
    void nb_getViewMatD(ztMatrix4d &m) const;
    /* An eye displaced and turned relative to the view. */
    void nb_setViewOffsets(const ztVec3 &xyz, const ztVec3 &hpr);
    void nb_getViewOffsets(ztVec3 &xyz, ztVec3 &hpr) const;

    /* ---- frustum ---- */
    /* A field of view outside (0, 180) is not given: with one given the
     * other follows the viewport's aspect; with neither, 45 degrees
     * vertically. */
    void nb_setFOV(float horiz, float vert);
    void zt_setFOV(float horiz, float vert);
    /* The world frustum's fields of view (0 for an orthographic one). */
    void nb_getFOV(float *horiz, float *vert) const;
    void nb_setNearFar(float n, float f);
    void nb_getNearFar(float *n, float *f) const;
    void nb_setAspect(int which, float widthToHeight);
    float nb_getAspect() const;
    void nb_setAutoAspect(int which);
    int nb_getAutoAspect() const { return autoAspect; }
    /* Extents at the near plane; auto aspect goes off. */
    void nb_makePersp(float l, float r, float b, float t);
    void nb_makeOrtho(float l, float r, float b, float t);
    void nb_makeSimple(float fov);
    /* The world frustum becomes src moved by m, until the next view or
     * frustum change. */
    void nb_orthoXform(const ztFrustum *src, const ztMatrix &m);
    int nb_getFrustType() const;
    /* The world frustum's near and far corners: lower-left, lower-right,
     * upper-left, upper-right. */
    void nb_getNear(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const;
    void nb_getFar(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const;
    int nb_getEye(ztVec3 &eye) const;
    /* The world frustum's facets. */
    void nb_getPtope(ztPolytope *dst) const;
    void nb_getBaseFrust(ztFrustum *dst) const;
    /* Loads the channel's projection (recorded while a display list is
     * open). */
    void nb_apply() const;

    /* ---- cull volume ---- */
    /* A polytope in eye space that culls in place of the frustum; NULL
     * goes back to the frustum. */
    void nb_setCullPtope(const ztPolytope *ptope);
    /* Copies the cull volume of ZTCHAN_EYE_SPACE or ZTCHAN_WORLD_SPACE
     * (the frustum when no polytope is set): 1 when a polytope is set. */
    int nb_getCullPtope(ztPolytope *dst, int space) const;
    int nb_contains(const ztVec3 &p) const;
    int nb_contains(const ztSphere *s) const;
    int nb_contains(const ztBox *b) const;
    int nb_contains(const ztCylinder *c) const;
    /* The culler's tests: the cull polytope when set, else the world
     * frustum over the facets whose mask bit is clear. */
    int zt_cull(const ztSphere *s, unsigned int mask) const;
    int zt_cull(const ztBox *b, unsigned int mask) const;

    /* ---- derived view quantities, for culling and LOD ---- */
    const ztFrustum *zt_getBaseFrust() const { return baseFrust; }
    const ztFrustum *zt_getViewFrust() const { return viewFrust; }
    /* The offset view in double precision: composed in double for a view
     * given in double, else the single-precision offset view widened. */
    void zt_getOffsetViewMatD(ztMatrix4d &m) const;
    /* The inverse of the offset view that the draw loads, inverted in
     * double precision when the view was given in double. */
    void zt_invertView(ztMatrix &inv) const;
    void zt_invertViewD(ztMatrix4d &inv) const;
    /* What follows a new view: the quantities derived from it, and under
     * the view share bit every other member given the view's position and
     * angles and the matrices `mat` and `matD` (the view as passed in). */
    void zt_viewSet(const ztMatrix &mat, const ztMatrix4d &matD);
    /* Whether the view was given in double precision (ztChanViewD,
     * ztChanViewMatD, or those of a member sharing the view), whatever its
     * values: its offsets are then composed, and its inverse taken, in
     * double. */
    bool zt_viewIsDouble() const;
    /* Refuses, with a warning naming `setter`, a view that would not be
     * drawn with finite numbers: `own` (widened when given in single
     * precision; `isDouble` when given in double) on this channel with its
     * offsets, or `shared` on a member of its view share group with that
     * member's offsets. */
    bool zt_viewRefused(const char *setter, const ztMatrix4d &own, const ztMatrix4d &shared,
                        bool isDouble);
    /* Puts the single-precision view `m` in place for a while, without
     * offsets, derived quantities, updates or the share group (a shadow
     * pass, which restores the fields it saved). */
    void zt_holdView(const ztMatrix &m);
    void zt_getViewPoint(ztVec3 &p) const;
    /* The offset view as a position and heading, pitch, roll: the view's
     * own without offsets, else those of the offset view matrix. */
    void zt_getOffsetView(ztVec3 &xyz, ztVec3 &hpr) const;
    const ztVec3 &zt_getOffsetViewVec() const { return offsetViewVec; }
    const ztVec3 &zt_getLODViewPoint() const { return lodViewPoint; }
    /* Holds until the next view computation. */
    void zt_setLODViewPoint(const ztVec3 &p) { lodViewPoint = p; }
    float zt_getNearPixDist() const { return nearPixDist; }
    float zt_getLODFovFactorSq() const { return lodFovFactorSq; }
    float zt_getLODRangeScaleSq() const { return lodRangeScaleSq; }
    float zt_getNearPixDistSq() const { return nearPixDistSq; }
    /* The frustum follows the pipe window's size and the viewport. */
    void zt_calcFrust();
    void zt_calcAutoAspect();
    void zt_calcViewFrust();
    void zt_calcView();

    /* ---- channel data ---- */
    /* A block of the channel's own (the size rounded up to 4 bytes),
     * replaced when the size differs from the stored one. */
    void *nb_allocChanData(int size);
    /* The caller's block: the channel never frees it. */
    void nb_setChanData(void *data, unsigned int size);
    void *nb_getChanData() const { return chanData; }
    unsigned int nb_getChanDataSize() const { return chanDataSize; }
    /* Hands the data to the other stages' copies this frame. */
    void nb_passChanData();

    /* ---- stages ---- */
    /* Selectors 1-4 and 6; NULL restores the default. A DRAW callback of
     * one's own clears the channel itself (ztClearChan) before ztDraw.
     * Each channel of a pipe window starts its drawing from the window's
     * state: what its DRAW callback sets through the toolkit (ztEnable,
     * ztApplyFog, materials, face culling, transparency, shading) goes
     * with it, but plain OpenGL state it changes (glPolygonMode,
     * glEnable(GL_FOG), glDisable(GL_DEPTH_TEST)) reaches the channels
     * drawn after it: a callback restores the OpenGL state it changes. */
    void nb_setTravFunc(int which, ztChanFuncType func);
    ztChanFuncType nb_getTravFunc(int which) const;
    /* Selectors 1-5. */
    void nb_setTravMode(int which, int mode);
    int nb_getTravMode(int which) const;
    /* Selectors 1-4 (0 is accepted and ignored). */
    void nb_setTravMask(int which, unsigned int mask);
    unsigned int nb_getTravMask(int which) const;
    void nb_setScene(ztScene *scene);
    ztScene *nb_getScene() const;
    /* The earth/sky that clears the channel (NULL: a plain clear to
     * black); no reference is taken. Under ZTCHAN_SHARE_EARTHSKY (in the
     * default share mask) every channel of the share group gets it. An
     * earth/sky chooses its fog once a frame, from the eye height of the
     * first channel it clears that frame, and every channel it clears
     * draws in that fog: channels whose eyes stand at different heights
     * (one in the clouds, one below them) want an earth/sky each, and,
     * in one share group, a share mask without ZTCHAN_SHARE_EARTHSKY. */
    void nb_setESky(ztEarthSky *esky);
    ztEarthSky *nb_getESky() const;
    void zt_setESky(ztEarthSky *esky);
    /* The earth/sky in the current buffer (NULL for none), and its id. */
    ztEarthSky *zt_getESky() const;
    int zt_getESkyRef() const { return esky; }

    /* ---- intersection and picking ---- */
    /* The intersection of segs with node's subgraph, level-of-detail and
     * other channel-dependent nodes following this channel; m, when
     * given, carries the segments out of the node's coordinates. hits is
     * an array of one hit list per segment (as for ztNode::zt_isect:
     * room for ZT_MAX_SEGS lists, or up to the highest active segment),
     * not the single list a pick answers. */
    int nb_isect(ztNode *node, ztSegSet *segs, ztHit **hits[], const ztMatrix *m);
    /* What the channel shows at (x, y), normalised coordinates of its
     * viewport (0 to 1 from left to right and bottom to top): the
     * segment through the frustum from the near to the far plane under
     * that point (a cylinder of that radius around it when radius is not
     * 0), intersected with the scene through the nodes whose ISECT mask
     * has ZTCHAN_PICK_MASK. The mode is also the segment set's mode, and
     * only its geometry bits make anything a hit: ZTSS_TRIS meets the
     * triangles of geometry sets, text characters and terrain; ZTSS_BOX
     * where the line enters and leaves each geometry set's bounding box
     * (with ZTSS_TRIS as well, both); ZTSS_BOUND_HITS where it enters and
     * leaves each leaf node's bounding sphere. Mode 0, or ZTCHAN_PICK_ALL
     * alone, hits nothing and answers 0, without a warning. ZTSS_NORMALS
     * adds normals, ZTSS_CULL_BACK or ZTSS_CULL_FRONT keeps one side,
     * ZTSS_PATHS records node paths. *hits gets the nearest hit, or with
     * ZTCHAN_PICK_ALL every hit nearest first; the answer is their
     * number. A hit's point and normal (ZTQHIT_POINT, ZTQHIT_NORMAL) are
     * in the coordinates of the geometry hit, not the world's: its
     * matrix (ZTQHIT_MATRIX, the transforms above it; the identity
     * without ZTHITF_MATRIX) carries them to the world, the point as
     * ztXformPt3(&world, &point, &matrix). Hits stay valid until the
     * process's next pick (or, for the nearest, its next intersection).
     * Without a scene: 0, *hits untouched. */
    int nb_pick(int mode, float x, float y, float radius, ztHit ***hits);
    /* The geometry state and the table of indexed geometry states the
     * channel applies (NULL: none). The channel references what it holds
     * (so that ztDelete of it answers 0) and releases it when it is
     * replaced and when the channel goes; so it does its LOD-state
     * list. */
    void nb_setGState(ztGeoState *gstate);
    ztGeoState *nb_getGState() const { return gstate; }
    void nb_setGStateTable(ztList *table);
    ztList *nb_getGStateTable() const { return gstateTable; }

    /* ---- stress ---- */
    /* Low and high are stored in order; the frame fraction is the
     * channel's own, the rest is shared. */
    void nb_setStressFilter(float frac, float low, float high, float scale, float max);
    void nb_getStressFilter(float *frac, float *low, float *high, float *scale,
                            float *max) const;
    /* The stress of the next stress computation. */
    void nb_setStress(float s);
    float nb_getStress() const { return stress; }
    float nb_getLoad() const { return load; }
    float zt_getLowLoad() const { return stressLow; }
    float zt_getHighLoad() const { return stressHigh; }
    float zt_getStressParam() const { return stressScale; }
    /* ZTCHAN_RECORD_SIZE values each: element 0 the largest of the
     * window before the newest, element 1 the newest, then older ones. */
    const float *zt_getStressRecord() const;
    const float *zt_getLoadRecord() const;
    /* The load from the last draw: its time as a fraction of the frame
     * time, over the stress filter's frame fraction. */
    void zt_computeLoad();
    /* The stress filter's step for `frame`, and the records. */
    void zt_computeStress(int frame);
    /* Stress, the LOD multipliers, and, sharing LOD, the group's maxima
     * once every member has computed its stress in `frame`. */
    void zt_computeLODMult(int frame);
    /* The draw time of the last frame, for the load. */
    void zt_setDrawTime(float t) { drawTimes[0] = t; }
    float zt_getDrawTime() const;
    /* Whether the draw stage waits for the graphics pipeline to finish. */
    int zt_needsFinish() const;
    int zt_getStressFrame() const { return stressFrame; }

    /* ---- levels of detail ---- */
    /* Attributes ZTCHANLOD_RANGE_SCALE to ZTCHANLOD_FOV_WEIGHT; another
     * is refused with a warning (the getter answers -1). The fade range
     * is the one the channel uses: the range asked while its pipe window
     * is open with samples, 0 while the window has none or is not open
     * (a channel in no window goes by the graphics type). */
    void nb_setLODAttr(int attr, float value);
    float nb_getLODAttr(int attr) const;
    /* Copies the attributes of state (NULL is ignored) into the
     * channel's own LOD state; the getter copies them out. */
    void nb_setLODState(const ztLODState *state);
    void nb_getLODState(ztLODState *state) const;
    /* The LOD states LOD nodes pick by index (NULL: none). */
    void nb_setLODStateList(ztList *list);
    ztList *nb_getLODStateList() const { return lodStateList; }
    /* What LOD evaluation reads. */
    const ztLODState *zt_getLODState() const { return lodState; }
    float zt_getLODScale() const { return lodScale; }
    float zt_getLODStressMult() const { return lodStressMult; }
    float zt_getLODStressMultSq() const { return lodStressMultSq; }
    float zt_getLODStressPixLimitSq() const { return lodStressPixLimitSq; }
    float zt_getLODFade() const { return lodFade; }

    /* ---- sort bins ---- */
    /* A bin's sort and its tokens (mode 1 only, up to the first
     * ZTSORT_END_OF_TOKENS or ZTSORT_MAX_TOKENS). */
    void nb_setBinSort(int bin, int sortType, const uint64_t *sortOrders);
    /* The sort, ZTSORT_NO_SORT for a bin without one; the tokens and
     * ZTSORT_END_OF_TOKENS go to sortOrders (room for
     * ZTSORT_MAX_TOKENS + 1). */
    int nb_getBinSort(int bin, uint64_t *sortOrders) const;
    /* A bin's draw order: bins are drawn by ascending order, a bin
     * placed later behind those of its order; a negative order draws
     * the bin's geometry at once in the cull. */
    void nb_setBinOrder(int bin, int order);
    int nb_getBinOrder(int bin) const;
    /* A bin number no bin of the draw order uses, 3 or more. */
    int nb_getFreeBin() const;
    /* The culler's side: a bin's sort descriptor (NULL: none), the draw
     * order, and recording into a bin's own display list. */
    const uint64_t *zt_getBinSortOrders(int bin) const;
    int zt_getNumBinsDrawn() const;
    int zt_getBinDrawn(int i) const;
    void zt_openBin(int bin);
    void zt_closeBin() const;
    ztDispList *zt_getBinDList(int bin) const;
    /* The draw order of each bin (negative: drawn at once). */
    const _ztIntList &zt_getBinOrders() const;

    /* The culler of the channel. */
    _ztCuller *zt_getCuller() const;

    /* ---- pipe window ---- */
    /* Moves the channel out of its pipe window into `pwin` (NULL: none). */
    void zt_setPWin(ztPipeWindow *pwin);

    /* ---- share group ---- */
    /* The share mask, set on every member of the group. */
    void nb_setShare(unsigned int mask);
    /* other (resolved in the current buffer) and its group join this
     * channel's group and take its shared attributes and mask: 1; -1 for
     * NULL or the channel itself. */
    int nb_attach(ztChannel *other);
    /* other leaves the group: 1, or 0 when it is no member. */
    int nb_detach(ztChannel *other);
    /* other joins or leaves the channels whose terrain evaluation this
     * one shares (this channel's list only): 1 when done, 0 when
     * nothing changes, -1 for NULL or the channel itself. */
    int nb_ASDattach(ztChannel *other);
    int nb_ASDdetach(ztChannel *other);
    int zt_attach(ztChannel *other);
    int zt_detach(ztChannel *other);
    int zt_ASDattach(ztChannel *other);
    int zt_ASDdetach(ztChannel *other);
    /* The other members; member i resolved in the current buffer (NULL
     * for one that no longer exists); the first member, or the channel
     * itself when alone. */
    int zt_getNumGroup() const { return shareGroup.count; }
    ztChannel *zt_getGroup(int i) const { return zt_member(shareGroup, i); }
    ztChannel *zt_getGroupBase();
    int zt_getNumASDGroup() const { return asdGroup.count; }
    ztChannel *zt_getASDGroup(int i) const { return zt_member(asdGroup, i); }
    ztChannel *zt_getASDGroupBase();
    /* The channels of the share group (not the channel itself). */
    _ztChannelList &zt_getShareGroup() { return shareGroup; }
    /* The object of id `id` is being destroyed (a channel, an earth/sky,
     * frame statistics): every channel that names it by id lets it go, so
     * that none resolves the id again once another object takes it. */
    static void zt_forget(int id);

protected:
    static ztType *classType;

private:
    void zt_construct(ztBuffer *buffer, ztPipe *pipe);
    /* The channel's own frame statistics: made with the channel, released
     * by its last copy. */
    void zt_makeFrameStats(ztBuffer *buffer);
    void zt_releaseFrameStats();
    void zt_makeUpBuffers();
    void zt_freeUpBuffers();
    void zt_copyChanData(const ztChannel *src);
    void zt_freeChanData();
    void zt_initSortBins();
    uint64_t *zt_binDescriptor(int bin) const;
    uint64_t *zt_newBinDescriptor(int bin);
    template <class F> void zt_forShared(unsigned int bit, F f);
    /* Entry i of a list of channels when it still names a channel. */
    static ztChannel *zt_member(const _ztChannelList &list, int i);
    /* m's group becomes this channel's without m, with this channel. */
    void zt_giveGroup(ztChannel *m);
    /* Gives j this channel's attribute of share bit `bit`. */
    void zt_copyShared(ztChannel *j, unsigned int bit, ztChannel *other);
    /* A perspective or orthographic frustum of the given extents, on the
     * channel and its projection group. */
    void zt_makeFrust(int ortho, float l, float r, float b, float t);
    ztPipeWindow *zt_getPWin() const;
    /* The fade range the channel's window lets it use, and that range
     * made the one LOD evaluation reads. */
    float zt_fadeInUse() const;
    void zt_useFade();
    /* The multipliers LOD evaluation reads, and the stressed flag. */
    void zt_useLODMult(float rangeSq, float stressMult, float pixSq);
    /* The pixel size the channel's frustum follows: its pipe window's,
     * else its pipe's screen's while the window has none; 0 without a
     * pipe window or a known size. */
    int zt_getPixelSize(int *w, int *h) const;
    void zt_joinFirstPWin(ztPipe *pipe);
    void zt_leavePWin();
    /* The texture matrix of a light's pass: eye coordinates to the
     * light's texture coordinates (a shadow's depth biased). */
    ztMatrix zt_lightTexMat(const _ztLSourceState &s, bool shadow) const;

    unsigned int flags;
    int parentPipe;
    int parentPWin;
    int pwinPVChanIndex;
    int projMode;
    float pixScale;
    float minPixScale;
    float maxPixScale;
    ztVec3 viewXYZ;
    ztVec3 viewHPR;
    ztMatrix viewMat;
    ztMatrix offsetViewMat;
    ztMatrix4d viewMatD;       /* the view in double: viewMat is its rounding */
    ztMatrix4d offsetViewMatD; /* the offset view in double */
    bool viewDouble;           /* the view was given in double precision */
    ztVec3d viewHPRd;
    ztVec3 lodViewPoint;
    ztVec3 viewOffsetXYZ;
    ztVec3 viewOffsetHPR;
    ztMatrix viewOffsetMat;
    ztVec3 offsetViewVec;
    ztFrustum *baseFrust;
    ztFrustum *viewFrust;
    ztPolytope *cullPtope;
    ztPolytope *worldCullPtope;
    float fovH;
    float fovV;
    int autoAspect;
    float nearPixDist;
    float viewport[4];
    float viewportSize[2];
    float outputViewport[4];
    float outputViewportSize[2];
    float lodScale;
    float lodFovFactorSq;
    float lodFovWeight;
    float lodRangeScaleSq;
    float lodStressMult;
    float lodStressMultSq;
    float lodStressPixLimitSq;
    float nearPixDistSq;
    float lodFadeAsked; /* the fade range the application asked */
    float lodFade;      /* the one in use, by the window's samples */
    float lodFadeSq;
    float lodFadeInvHalf;
    ztLODState *lodState;
    ztList *lodStateList;
    float load;
    float prevLoad;
    float stressLow;
    float stressHigh;
    float stressMax;
    float stressFrac;
    float stressScale;
    float stress;
    int stressManual;
    int stressFrame;
    _ztChannelList shareGroup;
    _ztChannelList asdGroup;
    unsigned int share;
    unsigned int travMask[5];
    int travMode[6];
    ztChanFuncType travFunc[7];
    ztGeoState *gstate;
    ztList *gstateTable;
    void *chanData;
    unsigned int chanDataSize;
    int chanDataFrame;
    int chanDataOwned;
    int appFrame;
    int statsRequestFrame;
    int statsMode;
    float drawTimes[4];
    float drawStartTime;
    float drawEndTime;
    int drawStats;
    int statsToDraw;
    int frameStats;
    _ztVoidList binDLists;
    ztDispList *lightDList;
    ztDispList *sceneDList;
    ztDispList *lpointDList;
    int lpointProcess;
    int esky;
    int scene;
    ztCalligraphic *callig;
    int calligEnable;
    _ztChanShared *shared;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* ---- the object ---- */
/* NULL before ztConfig, and for a NULL pipe (with a warning). */
extern ZTDLLEXPORT ztChannel *ztNewChan(ztPipe *pipe);
extern ZTDLLEXPORT ztType *ztGetChanClassType(void);
extern ZTDLLEXPORT ztPipe *ztGetChanPipe(const ztChannel *chan);
extern ZTDLLEXPORT ztFrameStats *ztGetChanFStats(const ztChannel *chan);
/* Mode 1: the statistics mode (low 24 bits); 1, or 0 for a NULL channel. */
extern ZTDLLEXPORT int ztChanStatsMode(ztChannel *chan, unsigned int mode, unsigned int val);
extern ZTDLLEXPORT void ztDrawChanStats(ztChannel *chan);
extern ZTDLLEXPORT ztPipeWindow *ztGetChanPWin(const ztChannel *chan);
extern ZTDLLEXPORT int ztGetChanPWinIndex(const ztChannel *chan);
extern ZTDLLEXPORT int ztGetChanPWinPVChanIndex(const ztChannel *chan);
extern ZTDLLEXPORT void ztGetChanViewport(const ztChannel *chan, float *l, float *r, float *b,
                                          float *t);
extern ZTDLLEXPORT int ztGetChanProjMode(const ztChannel *chan);
extern ZTDLLEXPORT float ztGetChanPixScale(const ztChannel *chan);
extern ZTDLLEXPORT float ztGetChanMinPixScale(const ztChannel *chan);
extern ZTDLLEXPORT float ztGetChanMaxPixScale(const ztChannel *chan);
extern ZTDLLEXPORT int ztGetChanCalligEnable(const ztChannel *chan);
extern ZTDLLEXPORT ztCalligraphic *ztGetChanCallig(const ztChannel *chan);
extern ZTDLLEXPORT ztCalligraphic *ztGetChanCurCallig(const ztChannel *chan);
extern ZTDLLEXPORT unsigned int ztGetChanShare(const ztChannel *chan);

/* ---- view ---- */
extern ZTDLLEXPORT void ztChanView(ztChannel *chan, const ztVec3 *xyz, const ztVec3 *hpr);
extern ZTDLLEXPORT void ztGetChanView(const ztChannel *chan, ztVec3 *xyz, ztVec3 *hpr);
extern ZTDLLEXPORT void ztChanViewD(ztChannel *chan, const ztVec3d *xyz, const ztVec3d *hpr);
extern ZTDLLEXPORT void ztGetChanViewD(const ztChannel *chan, ztVec3d *xyz, ztVec3d *hpr);
extern ZTDLLEXPORT void ztChanViewMat(ztChannel *chan, const ztMatrix *m);
extern ZTDLLEXPORT void ztGetChanViewMat(const ztChannel *chan, ztMatrix *m);
extern ZTDLLEXPORT void ztChanViewMatD(ztChannel *chan, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztGetChanViewMatD(const ztChannel *chan, ztMatrix4d *m);
extern ZTDLLEXPORT void ztGetChanOffsetViewMat(const ztChannel *chan, ztMatrix *m);
extern ZTDLLEXPORT void ztChanViewOffsets(ztChannel *chan, const ztVec3 *xyz, const ztVec3 *hpr);
extern ZTDLLEXPORT void ztGetChanViewOffsets(const ztChannel *chan, ztVec3 *xyz, ztVec3 *hpr);

/* ---- frustum ---- */
extern ZTDLLEXPORT void ztChanFOV(ztChannel *chan, float horiz, float vert);
extern ZTDLLEXPORT void ztGetChanFOV(const ztChannel *chan, float *horiz, float *vert);
extern ZTDLLEXPORT void ztChanNearFar(ztChannel *chan, float n, float f);
extern ZTDLLEXPORT void ztGetChanNearFar(const ztChannel *chan, float *n, float *f);
extern ZTDLLEXPORT void ztChanAspect(ztChannel *chan, int which, float widthToHeight);
extern ZTDLLEXPORT float ztGetChanAspect(const ztChannel *chan);
extern ZTDLLEXPORT void ztChanAutoAspect(ztChannel *chan, int which);
extern ZTDLLEXPORT int ztGetChanAutoAspect(const ztChannel *chan);
extern ZTDLLEXPORT void ztMakePerspChan(ztChannel *chan, float l, float r, float b, float t);
extern ZTDLLEXPORT void ztMakeOrthoChan(ztChannel *chan, float l, float r, float b, float t);
extern ZTDLLEXPORT void ztMakeSimpleChan(ztChannel *chan, float fov);
extern ZTDLLEXPORT void ztOrthoXformChan(ztChannel *chan, const ztFrustum *src, const ztMatrix *m);
extern ZTDLLEXPORT int ztGetChanFrustType(const ztChannel *chan);
extern ZTDLLEXPORT void ztGetChanNear(const ztChannel *chan, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                                      ztVec3 *ur);
extern ZTDLLEXPORT void ztGetChanFar(const ztChannel *chan, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                                     ztVec3 *ur);
extern ZTDLLEXPORT int ztGetChanEye(const ztChannel *chan, ztVec3 *eye);
extern ZTDLLEXPORT void ztGetChanPtope(const ztChannel *chan, ztPolytope *dst);
extern ZTDLLEXPORT void ztGetChanBaseFrust(const ztChannel *chan, ztFrustum *dst);
extern ZTDLLEXPORT void ztApplyChan(ztChannel *chan);

/* ---- cull volume ---- */
/* A NULL polytope goes back to the frustum. */
extern ZTDLLEXPORT void ztChanCullPtope(ztChannel *chan, const ztPolytope *ptope);
extern ZTDLLEXPORT int ztGetChanCullPtope(const ztChannel *chan, ztPolytope *dst, int space);
extern ZTDLLEXPORT int ztChanContainsPt(const ztChannel *chan, const ztVec3 *p);
extern ZTDLLEXPORT int ztChanContainsSphere(const ztChannel *chan, const ztSphere *s);
extern ZTDLLEXPORT int ztChanContainsBox(const ztChannel *chan, const ztBox *b);
extern ZTDLLEXPORT int ztChanContainsCyl(const ztChannel *chan, const ztCylinder *c);

/* ---- channel data ---- */
extern ZTDLLEXPORT void *ztAllocChanData(ztChannel *chan, int size);
extern ZTDLLEXPORT void ztChanData(ztChannel *chan, void *data, unsigned int size);
extern ZTDLLEXPORT void *ztGetChanData(const ztChannel *chan);
extern ZTDLLEXPORT unsigned int ztGetChanDataSize(const ztChannel *chan);
extern ZTDLLEXPORT void ztPassChanData(ztChannel *chan);

/* ---- stages ---- */
extern ZTDLLEXPORT void ztChanTravFunc(ztChannel *chan, int which, ztChanFuncType func);
extern ZTDLLEXPORT ztChanFuncType ztGetChanTravFunc(const ztChannel *chan, int which);
extern ZTDLLEXPORT void ztChanTravMode(ztChannel *chan, int which, int mode);
extern ZTDLLEXPORT int ztGetChanTravMode(const ztChannel *chan, int which);
extern ZTDLLEXPORT void ztChanTravMask(ztChannel *chan, int which, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetChanTravMask(const ztChannel *chan, int which);
extern ZTDLLEXPORT void ztChanScene(ztChannel *chan, ztScene *scene);
extern ZTDLLEXPORT ztScene *ztGetChanScene(const ztChannel *chan);
extern ZTDLLEXPORT void ztChanESky(ztChannel *chan, ztEarthSky *esky);
extern ZTDLLEXPORT ztEarthSky *ztGetChanESky(const ztChannel *chan);
/* What chan shows at (x, y) of its viewport (0 to 1), as
 * ztChannel::nb_pick: the mode must hold ZTSS_TRIS (or ZTSS_BOX or
 * ZTSS_BOUND_HITS), else nothing is hit; ZTCHAN_PICK_ALL asks for every
 * hit. The pick's segment takes the intersection mask ZTCHAN_PICK_MASK:
 * nodes and sets whose ISECT masks lack that bit are never picked (the
 * default masks hold it; ztNodePickSetup sets it below a node).
 * *pickList gets ONE list of hit pointers, the answer their number:
 *     ztHit **list;
 *     int n = ztChanPick(chan, ZTSS_TRIS | ZTCHAN_PICK_ALL, x, y, 0, &list);
 * Each hit's point is in the coordinates of the geometry hit; its matrix
 * (ZTQHIT_MATRIX) carries it to the world. */
extern ZTDLLEXPORT int ztChanPick(ztChannel *chan, int mode, float x, float y, float radius,
                                  ztHit ***pickList);
/* segs intersected with node's subgraph as chan sees it (levels of
 * detail and the like follow chan), m (or NULL) carrying the segments out
 * of node's coordinates. Unlike ztChanPick's, hits is an array of one hit
 * list per segment, as for ztNodeIsectSegs (segs->segIsectMask must meet
 * the nodes' and sets' intersection masks, 0xffffffff meeting everything:
 * left at 0 it hits nothing):
 *     ztHit **hits[ZT_MAX_SEGS];
 *     int n = ztChanNodeIsectSegs(chan, node, &segs, hits, NULL);
 * hits[i][0] is segment i's record (ZTQHIT_STATUS 0 when it hit nothing).
 * The answer is the number of segments hit. */
extern ZTDLLEXPORT int ztChanNodeIsectSegs(ztChannel *chan, ztNode *node, ztSegSet *segs,
                                           ztHit ***hits, ztMatrix *m);
/* ORs ZTCHAN_PICK_MASK into the ISECT mask of node and every node below. */
extern ZTDLLEXPORT void ztNodePickSetup(ztNode *node);
extern ZTDLLEXPORT void ztChanGState(ztChannel *chan, ztGeoState *gstate);
extern ZTDLLEXPORT ztGeoState *ztGetChanGState(const ztChannel *chan);
extern ZTDLLEXPORT void ztChanGStateTable(ztChannel *chan, ztList *table);
extern ZTDLLEXPORT ztList *ztGetChanGStateTable(const ztChannel *chan);

/* ---- stress ---- */
extern ZTDLLEXPORT void ztChanStressFilter(ztChannel *chan, float frac, float low, float high,
                                           float scale, float max);
extern ZTDLLEXPORT void ztGetChanStressFilter(const ztChannel *chan, float *frac, float *low,
                                              float *high, float *scale, float *max);
extern ZTDLLEXPORT void ztChanStress(ztChannel *chan, float stress);
extern ZTDLLEXPORT float ztGetChanStress(const ztChannel *chan);
extern ZTDLLEXPORT float ztGetChanLoad(const ztChannel *chan);

/* ---- levels of detail ---- */
extern ZTDLLEXPORT void ztChanLODAttr(ztChannel *chan, int attr, float value);
extern ZTDLLEXPORT float ztGetChanLODAttr(const ztChannel *chan, int attr);
extern ZTDLLEXPORT void ztChanLODState(ztChannel *chan, const ztLODState *state);
extern ZTDLLEXPORT void ztGetChanLODState(const ztChannel *chan, ztLODState *state);
extern ZTDLLEXPORT void ztChanLODStateList(ztChannel *chan, ztList *list);
extern ZTDLLEXPORT ztList *ztGetChanLODStateList(const ztChannel *chan);

/* ---- share groups ---- */
extern ZTDLLEXPORT void ztChanShare(ztChannel *chan, unsigned int mask);
extern ZTDLLEXPORT int ztAttachChan(ztChannel *chan, ztChannel *other);
extern ZTDLLEXPORT int ztDetachChan(ztChannel *chan, ztChannel *other);
extern ZTDLLEXPORT int ztASDattachChan(ztChannel *chan, ztChannel *other);
extern ZTDLLEXPORT int ztASDdetachChan(ztChannel *chan, ztChannel *other);

/* ---- sort bins ---- */
extern ZTDLLEXPORT void ztChanBinSort(ztChannel *chan, int bin, int sortType,
                                      const uint64_t *sortOrders);
extern ZTDLLEXPORT int ztGetChanBinSort(const ztChannel *chan, int bin, uint64_t *sortOrders);
extern ZTDLLEXPORT void ztChanBinOrder(ztChannel *chan, int bin, int order);
extern ZTDLLEXPORT int ztGetChanBinOrder(const ztChannel *chan, int bin);
extern ZTDLLEXPORT int ztGetChanFreeBin(const ztChannel *chan);

/* ---- viewport and output ---- */
extern ZTDLLEXPORT void ztChanViewport(ztChannel *chan, float l, float r, float b, float t);
extern ZTDLLEXPORT void ztChanOutputViewport(ztChannel *chan, float l, float r, float b, float t);
extern ZTDLLEXPORT void ztGetChanOutputViewport(const ztChannel *chan, float *l, float *r, float *b,
                                                float *t);
extern ZTDLLEXPORT void ztGetChanOrigin(const ztChannel *chan, int *x, int *y);
extern ZTDLLEXPORT void ztGetChanSize(const ztChannel *chan, int *w, int *h);
extern ZTDLLEXPORT void ztGetChanOutputOrigin(const ztChannel *chan, int *x, int *y);
extern ZTDLLEXPORT void ztGetChanOutputSize(const ztChannel *chan, int *w, int *h);
extern ZTDLLEXPORT void ztChanPixScale(ztChannel *chan, float s);
extern ZTDLLEXPORT void ztChanMinPixScale(ztChannel *chan, float s);
extern ZTDLLEXPORT void ztChanMaxPixScale(ztChannel *chan, float s);
extern ZTDLLEXPORT void ztChanProjMode(ztChannel *chan, int mode);
extern ZTDLLEXPORT void ztChanCalligEnable(ztChannel *chan, int enable);
extern ZTDLLEXPORT void ztChanCallig(ztChannel *chan, ztCalligraphic *callig);
extern ZTDLLEXPORT void ztChanPWinPVChanIndex(ztChannel *chan, int index);
extern ZTDLLEXPORT ztPipeVideoChannel *ztGetChanPVChan(const ztChannel *chan);
extern ZTDLLEXPORT ztPipeVideoChannel *ztGetChanFramePVChan(const ztChannel *chan);
/* Clears chan as its earth/sky asks (its clear method, and the fog the
 * earth/sky chose for the frame turned on; without an earth/sky, colour
 * and depth to black). The frame loop clears a channel itself only while
 * its DRAW callback is the default one: a DRAW callback of one's own
 * calls ztClearChan(chan) before ztDraw(), or the channel keeps what the
 * window held and draws without its earth/sky's fog. */
extern ZTDLLEXPORT void ztClearChan(ztChannel *chan);

ZT_EXTERN_C_END

#endif /* ZT_CHANNEL_H */
