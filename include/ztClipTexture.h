/* ztClipTexture: a texture for a virtual image far larger than texture
 * memory, kept as a level-of-detail pyramid. Every level finer than the
 * clip size (a clipped level) keeps only a square window of clip size
 * texels around a centre: each is an image cache loading into the
 * texture. The coarser levels (the pyramid levels) fit whole: each is an
 * image tile or an image cache covering its level. Level 0 is the finest.
 *
 * Each frame the application sets the centre and applies the clip
 * texture: the memory regions of the clipped levels follow the centre
 * (paging tiles), then their texture regions (loading texels) within a
 * time budget per frame; dynamic texture resolution (DTR) shrinks what
 * does not fit and raises the finest level of detail drawn, smoothed
 * over frames.
 *
 * This platform has no clip-map extension: the first apply (or format)
 * drops the clipped levels, and the pyramid levels, moved down to level
 * 0, make a plain mipmap pyramid of clip size texels. No clip-map
 * parameter is ever sent. update() (memory and texture regions, no
 * support check, nothing sent) still drives clipped levels whose caches
 * load into textures the application gave them.
 *
 * Ownership: the clip texture holds a reference on each level. A level
 * cache that loads into the clip texture does not keep it alive: the
 * clip texture gives back the reference such a cache holds on it (when
 * the level is set and at each update), and the cache, holding none,
 * releases nothing when the application gives it a texture of its own
 * (with a reference taken for the cache, as setTex asks); so a clip
 * texture lives while the application holds it and goes with its last
 * holder. A cache leaving the clip texture (replaced, dropped, or with
 * the clip texture destroyed) forgets the clip texture as its
 * destination. A copy (plain or a slave's) holds the level caches it
 * shares with its source but leaves where they load to the source.
 *
 * Compiles as C and as C++ (in C a ztClipTexture is an opaque struct). */
#ifndef ZT_CLIPTEXTURE_H
#define ZT_CLIPTEXTURE_H

#include <ztBase.h>
#include <ztImageCache.h>
#include <ztImageTile.h>
#include <ztList.h>
#include <ztObject.h>
#include <ztTexLoad.h>
#include <ztTexture.h>

#include <stdio.h>

#ifdef __cplusplus
class ztClipTexture;
#else
typedef struct ztClipTexture ztClipTexture;
#endif

/* Dirty mask bits. */
#define ZTCT_DIRTY_BORDER  0x1 /* invalid border set */
#define ZTCT_DIRTY_CENTER  0x4 /* centre set */
#define ZTCT_DIRTY_INVALID 0x8 /* invalidated */

/* Levels a clip texture has at most (level masks are 32 bits). */
#define ZTCT_MAX_LEVELS 32

/* The effective minification token and the GL filter of clip textures. */
#define ZTTEX_CLIPMAP_FILTER    0x28000
#define ZTTEX_GL_CLIPMAP_FILTER 0x8170

/* Records the DTR diagnostics keep. */
#define ZT_DTR_RECORD_MAX 259200

ZT_EXTERN_C_BEGIN

/* One frame of dynamic texture resolution, 16 bytes in host order. */
typedef struct _ztDTRRecord {
    int32_t frame;      /* ztGetFrameCount() of the update (0 without libzt) */
    int32_t levelFloor; /* the DTR level floor */
    float targetLOD;    /* the target before smoothing */
    float minDTRLOD;    /* the minimum DTR LOD after smoothing */
} _ztDTRRecord;

/* Levels finer than (minimum DTR LOD - this count) are not updated;
 * _ZTCLIPTEX_DTR_APPLY_COUNT, read by the first clip texture made,
 * replaces the default 1. */
extern ZTDLLEXPORT int _ztClipTexDTRApplyCount;
/* While nonzero (1 at start), each texture-region update adds a record
 * at _ztDTRrecordN (up to ZT_DTR_RECORD_MAX records). */
extern ZTDLLEXPORT int _ztDTRrecording;
extern ZTDLLEXPORT int _ztDTRrecordN;
extern ZTDLLEXPORT _ztDTRRecord _ztDTRrecord[ZT_DTR_RECORD_MAX];

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztClipTexture : public ztTexture {
public:
    /* Virtual size 32768 x 32768 x 1, clip size 1024 (5 clipped levels),
     * invalid border 8, 16 effective levels, a time budget of 6.0 per
     * frame, the DTR mode 7 (or _ZTDTRMODE); clamped wraps, the clip-map
     * filter, the subload format. */
    ztClipTexture();
    /* Destroys its slaves (a slave held elsewhere is cut loose), makes
     * its level caches forget it, releases its levels, invalidation loads
     * and lists. */
    ~ztClipTexture() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- object operations ---- */
    using ztTexture::compare;
    using ztTexture::copy;
    using ztTexture::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- levels (0 .. ZTCT_MAX_LEVELS - 1): an image cache or an image
     * tile, referenced; a cache gets the clip texture's DTR mode ---- */
    void setLevel(int level, ztObject *object);
    /* The level's object (the detail texture for the detail level and
     * for ZTTEX_DEFAULT), NULL below 0 or when none. */
    ztObject *getLevel(int level) const;

    /* ---- centre, sizes, border (getters skip NULL outputs) ---- */
    void setCenter(int s, int t, int r);
    void getCenter(int *s, int *t, int *r) const;
    void getCurCenter(int *s, int *t, int *r) const;
    void getOffset(int *s, int *t, int *r) const;
    void setClipSize(int n);
    int getClipSize() const { return clipSize; }
    int getNumClippedLevels() const { return numClipped; }
    void setVirtualSize(int s, int t, int r);
    void getVirtualSize(int *s, int *t, int *r) const;
    void setInvalidBorder(int n);
    int getInvalidBorder() const { return invalidBorder; }
    void setNumEffectiveLevels(int n) { numEffLevels = n; }
    int getNumEffectiveLevels() const { return numEffLevels; }
    void setVirtualLODOffset(int n) { virtLODOffset = n; }
    int getVirtualLODOffset() const { return virtLODOffset; }
    /* Below 0 (the default): the number of levels set. */
    void setNumAllocatedLevels(int n) { numAllocLevels = n; }
    int getNumAllocatedLevels() const;

    /* ---- per level (0-31) ---- */
    void setLevelPhaseMargin(int level, int margin);
    int getLevelPhaseMargin(int level) const;
    void setLevelPhaseShift(int level, int s, int t, int r);
    void getLevelPhaseShift(int level, int *s, int *t, int *r) const;

    /* ---- loading and dynamic texture resolution ---- */
    void setTexLoadTime(float time) { texLoadTime = time; }
    float getTexLoadTime() const { return texLoadTime; }
    void setDTRBlurMargin(float fraction) { blurMargin = fraction; }
    float getDTRBlurMargin() const { return blurMargin; }
    void setDTRMode(int mode);
    int getDTRMode() const { return dtrMode; }
    /* The most the minimum DTR LOD moves per update is 1 / n (0: no
     * limit); a negative n is refused. */
    void setDTRFadeCount(int n);
    int getDTRFadeCount() const;
    float getMinDTRLOD() const { return minDTRLOD; }
    /* 1 + the coarsest level that was not valid or that DTR shrank in the
     * last update (0 when none). */
    int getDTRLevelFloor() const { return levelFloor; }
    /* Obsolete: a notice each; the ratio is stored all the same. */
    void setMinClipSizeRatio(float ratio);
    float getMinClipSizeRatio() const;

    /* ---- limits, stored and answered only ---- */
    void setLODOffsetLimit(int low, int high);
    void getLODOffsetLimit(int *low, int *high) const;
    void setNumEffectiveLevelsLimit(int low, int high);
    void getNumEffectiveLevelsLimit(int *low, int *high) const;
    void setMinLODLimit(float low, float high);
    void getMinLODLimit(float *low, float *high) const;
    void setMaxLODLimit(float low, float high);
    void getMaxLODLimit(float *low, float *high) const;
    void setLODBiasLimit(float sLow, float sHigh, float tLow, float tHigh, float rLow,
                         float rHigh);
    void getLODBiasLimit(float *sLow, float *sHigh, float *tLow, float *tHigh, float *rLow,
                         float *rHigh) const;

    /* ---- the clip texture's own LOD range and bias ---- */
    /* A range that is not finite is refused with a warning. */
    void setLODRange(float min, float max) override;
    void getLODRange(float *min, float *max) const override;
    /* A bias that is not finite is refused with a warning. */
    virtual void setLODBias(float s, float t, float r);
    virtual void getLODBias(float *s, float *t, float *r) const;
    /* Those it draws with: what its last apply gave its bind (the range
     * raised to the minimum DTR LOD), else what the next one gives. A
     * master and its slaves draw with one GL object, each with its own
     * LOD, sent at its bind. */
    void getCurLODRange(float *min, float *max) const;
    void getCurLODBias(float *s, float *t, float *r) const;

    /* ---- virtual clip textures ---- */
    /* The override when set (not -1), else whether 2^(effective levels -
     * 1) is below the largest virtual size. */
    int isVirtual() const;
    void qv_setIsVirtual(int v) { virtualOverride = v; }
    int qv_getIsVirtual() const { return virtualOverride; }
    /* The texture OpenGL calls and loads address: this one, or the
     * master's for a slave. A slave applied, bound or drawn (as the
     * texture of a geometry state) binds this texture's GL object. */
    ztTexture *qv_getTexture() const { return applyTex; }

    /* ---- updating ---- */
    /* Every level reloads (over the next updates). */
    void invalidate();
    /* Takes the centre requested (s, t rounded down to 8 and every
     * dimension held in the virtual image) and the invalidation. */
    void clean();
    /* applyMemReg() then applyTexReg(). */
    void apply();
    /* Decides clip-map support once, cleans, updates the memory regions. */
    void applyMemReg();
    /* Updates the texture regions, then applies the centre, border and
     * LOD (or records them into the open display list). */
    void applyTexReg();
    /* updateMemReg() then updateTexReg(): no clean, nothing applied. */
    void update();
    void updateMemReg();
    void updateTexReg();
    void applyVirtualParams(int offset, int n);
    void applyCenter(int s, int t, int r);
    /* The draw side of applyTexReg: formats and applies the apply
     * texture with the LOD range and bias; answers the number of levels
     * in use from the virtual LOD offset on. */
    using ztTexture::qv_apply;
    int qv_apply(int s, int t, int r, int border, float minLOD, float maxLOD, float biasS,
                 float biasT, float biasR);
    /* A texture load for reloading pyramid level `level` (two banks of
     * loads used in turn). */
    ztTexLoad *qv_getInvalidateTexLoad(int level);
    /* Loads at once into the current context what the levels hold: each
     * pyramid tile whole, each level cache's current texture region from
     * its resident tiles (for a context that missed earlier updates'
     * loads). Nothing before the first apply. */
    void qv_loadLevels();

    /* ---- masters and slaves: a slave shows the same virtual image; its
     * levels share the master's tiles and load into the master's apply
     * texture ---- */
    void setMaster(ztClipTexture *master);
    ztClipTexture *getMaster() const { return master; }
    ztList *getSlaves() const { return slaves; }
    void qv_addSlave(ztClipTexture *slave);
    /* 1 on success, 0 with a warning. */
    int qv_copySlave(ztClipTexture *master);

    /* ---- formatting (the texture's format calls these) ---- */
    /* Fits the clip texture to texture memory and, without clip-map
     * support, turns it into a plain mipmap pyramid. */
    void qv_clipTexSupport();
    /* Defines the GL levels from the pyramid (target bound). */
    void qv_formatClip(int target, int internal);

protected:
    static ztType *classType;

private:
    bool validLevel(int level) const { return level >= 0 && level < ZTCT_MAX_LEVELS; }
    int numLevels() const;
    ztImageCache *cacheAt(int level) const;
    ztImageTile *tileAt(int level) const;
    /* The level's centre (64-bit arithmetic, as an int). */
    int levelCenter(int level, int dim) const;
    int firstLevel() const;
    bool pyramidCacheVisited(int level) const;
    /* The LOD range the next applyTexReg gives the bind. */
    void nextLODRange(float *min, float *max) const;
    /* Its bind sends, until its next apply, what that apply gives. */
    void holdLOD();
    /* Before the levels are walked: when the walk loads into an apply
     * texture whose clip-map support is still undecided, decides it (the
     * format such a load starts would otherwise rearrange the levels in
     * the middle of the walk). */
    void settleSupport(bool memRegions);
    void copyParams(const ztClipTexture *src);
    /* The reference level caches hold on the apply texture. */
    void adoptLevelCaches();
    void releaseLevel(int level);
    /* setLevel; `shared`: a cache taken from another clip texture. */
    void storeLevel(int level, ztObject *object, bool shared);
    void pointAtApplyTexture(ztImageCache *cache, int level);
    void dropLevels();
    void cutLoose();

    int center[3];
    int curCenter[3];
    int offset[3];
    int virtSize[3];
    int invalidBorder;
    int clipSize;
    int numClipped;
    int virtLODOffset;
    int numEffLevels;
    int numAllocLevels;
    unsigned int dirty;
    int phaseShift[ZTCT_MAX_LEVELS][3];
    int phaseMargin[ZTCT_MAX_LEVELS];
    unsigned int invalidLevels;
    ztClipTexture *master; /* not referenced */
    ztList *slaves;        /* referenced; each slave holds a reference on itself */
    int dtrMode;
    float minDTRLOD;
    float lodRange[2];
    float texLoadTime;
    float blurMargin;
    int levelFloor;
    float minClipRatio;
    int minClipSize;
    float fadeStep;
    int lodOffsetLimit[2];
    int effLevelsLimit[2];
    float minLODLimit[2];
    float maxLODLimit[2];
    float lodBiasLimit[6];
    int invalToggle;
    ztList *invalLoads;    /* referenced; each load referenced */
    float lodBias[3];
    int virtualOverride;
    ztTexture *applyTex;   /* this, or the master's apply texture */
    /* Level caches a copy took from another clip texture: where they load
     * is that clip texture's business (no reference given back, no
     * destination changed or forgotten). */
    unsigned int sharedCaches;
    int unfit;               /* no clip size fits texture memory: not formatted */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztClipTexture *ztNewClipTexture(void *arena);
extern ZTDLLEXPORT ztType *ztGetClipTextureClassType(void);
extern ZTDLLEXPORT void ztClipTextureLevel(ztClipTexture *ct, int level, ztObject *object);
extern ZTDLLEXPORT ztObject *ztGetClipTextureLevel(ztClipTexture *ct, int level);
extern ZTDLLEXPORT void ztClipTextureCenter(ztClipTexture *ct, int s, int t, int r);
extern ZTDLLEXPORT void ztGetClipTextureCenter(ztClipTexture *ct, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetClipTextureCurCenter(ztClipTexture *ct, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztClipTextureClipSize(ztClipTexture *ct, int n);
extern ZTDLLEXPORT int ztGetClipTextureClipSize(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureVirtualLODOffset(ztClipTexture *ct, int n);
extern ZTDLLEXPORT int ztGetClipTextureVirtualLODOffset(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureNumEffectiveLevels(ztClipTexture *ct, int n);
extern ZTDLLEXPORT int ztGetClipTextureNumEffectiveLevels(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureNumAllocatedLevels(ztClipTexture *ct, int n);
extern ZTDLLEXPORT int ztGetClipTextureNumAllocatedLevels(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureVirtualSize(ztClipTexture *ct, int s, int t, int r);
extern ZTDLLEXPORT void ztGetClipTextureVirtualSize(ztClipTexture *ct, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztClipTextureInvalidBorder(ztClipTexture *ct, int n);
extern ZTDLLEXPORT int ztGetClipTextureInvalidBorder(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureLevelPhaseMargin(ztClipTexture *ct, int level, int margin);
extern ZTDLLEXPORT int ztGetClipTextureLevelPhaseMargin(ztClipTexture *ct, int level);
extern ZTDLLEXPORT void ztClipTextureLevelPhaseShift(ztClipTexture *ct, int level, int s, int t,
                                                     int r);
extern ZTDLLEXPORT void ztGetClipTextureLevelPhaseShift(ztClipTexture *ct, int level, int *s,
                                                        int *t, int *r);
extern ZTDLLEXPORT void ztGetClipTextureOffset(ztClipTexture *ct, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztClipTextureTexLoadTime(ztClipTexture *ct, float time);
extern ZTDLLEXPORT float ztGetClipTextureTexLoadTime(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureMaster(ztClipTexture *ct, ztClipTexture *master);
extern ZTDLLEXPORT ztClipTexture *ztGetClipTextureMaster(ztClipTexture *ct);
extern ZTDLLEXPORT ztList *ztGetClipTextureSlaves(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureMinClipSizeRatio(ztClipTexture *ct, float ratio);
extern ZTDLLEXPORT float ztGetClipTextureMinClipSizeRatio(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureDTRMode(ztClipTexture *ct, int mode);
extern ZTDLLEXPORT int ztGetClipTextureDTRMode(ztClipTexture *ct);
extern ZTDLLEXPORT float ztGetClipTextureMinDTRLOD(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureDTRFadeCount(ztClipTexture *ct, int n);
extern ZTDLLEXPORT int ztGetClipTextureDTRFadeCount(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureDTRBlurMargin(ztClipTexture *ct, float fraction);
extern ZTDLLEXPORT float ztGetClipTextureDTRBlurMargin(ztClipTexture *ct);
extern ZTDLLEXPORT void ztClipTextureLODOffsetLimit(ztClipTexture *ct, int low, int high);
extern ZTDLLEXPORT void ztGetClipTextureLODOffsetLimit(ztClipTexture *ct, int *low, int *high);
extern ZTDLLEXPORT void ztClipTextureNumEffectiveLevelsLimit(ztClipTexture *ct, int low,
                                                             int high);
extern ZTDLLEXPORT void ztGetClipTextureNumEffectiveLevelsLimit(ztClipTexture *ct, int *low,
                                                                int *high);
extern ZTDLLEXPORT void ztClipTextureMinLODLimit(ztClipTexture *ct, float low, float high);
extern ZTDLLEXPORT void ztGetClipTextureMinLODLimit(ztClipTexture *ct, float *low, float *high);
extern ZTDLLEXPORT void ztClipTextureMaxLODLimit(ztClipTexture *ct, float low, float high);
extern ZTDLLEXPORT void ztGetClipTextureMaxLODLimit(ztClipTexture *ct, float *low, float *high);
extern ZTDLLEXPORT void ztClipTextureLODBiasLimit(ztClipTexture *ct, float sLow, float sHigh,
                                                  float tLow, float tHigh, float rLow,
                                                  float rHigh);
extern ZTDLLEXPORT void ztGetClipTextureLODBiasLimit(ztClipTexture *ct, float *sLow,
                                                     float *sHigh, float *tLow, float *tHigh,
                                                     float *rLow, float *rHigh);
extern ZTDLLEXPORT void ztClipTextureLODRange(ztClipTexture *ct, float min, float max);
extern ZTDLLEXPORT void ztGetClipTextureLODRange(ztClipTexture *ct, float *min, float *max);
extern ZTDLLEXPORT void ztClipTextureLODBias(ztClipTexture *ct, float s, float t, float r);
extern ZTDLLEXPORT void ztGetClipTextureLODBias(ztClipTexture *ct, float *s, float *t, float *r);
extern ZTDLLEXPORT void ztGetClipTextureCurLODRange(ztClipTexture *ct, float *min, float *max);
extern ZTDLLEXPORT void ztGetClipTextureCurLODBias(ztClipTexture *ct, float *s, float *t,
                                                   float *r);
extern ZTDLLEXPORT void ztApplyClipTexture(ztClipTexture *ct);
extern ZTDLLEXPORT void ztApplyClipTextureMemReg(ztClipTexture *ct);
extern ZTDLLEXPORT void ztApplyClipTextureTexReg(ztClipTexture *ct);
extern ZTDLLEXPORT void ztUpdateClipTextureMemReg(ztClipTexture *ct);
extern ZTDLLEXPORT void ztUpdateClipTextureTexReg(ztClipTexture *ct);
extern ZTDLLEXPORT void ztUpdateClipTexture(ztClipTexture *ct);
extern ZTDLLEXPORT void ztInvalidateClipTexture(ztClipTexture *ct);
extern ZTDLLEXPORT void ztApplyClipTextureVirtualParams(ztClipTexture *ct, int offset, int n);
extern ZTDLLEXPORT void ztApplyClipTextureCenter(ztClipTexture *ct, int s, int t, int r);
extern ZTDLLEXPORT int ztIsClipTextureVirtual(ztClipTexture *ct);

ZT_EXTERN_C_END

#endif /* ZT_CLIPTEXTURE_H */
