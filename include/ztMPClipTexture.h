/* Multiprocess clip textures: the pipeline's driver of one clip texture.
 * The application changes the settings that follow the viewer (centre,
 * LOD bias and range, invalid border, effective levels, virtual LOD
 * offset, the load control of dynamic texture resolution) here; the pipe
 * the driver is added to applies it once a frame in its draw stage, and
 * only then are the changed settings pushed into the clip texture (an
 * apply mask names them) and its regions updated.
 *
 * Drivers can be tied as one master and its slaves: a slave's share mask
 * names the groups of settings it takes from its master (those cannot be
 * set on the slave, and its getters answer the master's). The master
 * updates its memory region, lets its slaves go, then loads its texture
 * region.
 *
 * Every apply can record the settings it pushes to a file and can take
 * them from such a file instead (record and playback files: 48-byte
 * little-endian records, a -1 frame ending the file).
 *
 * Compiles as C and as C++ (in C a ztMPClipTexture is an opaque struct). */
#ifndef ZT_MPCLIPTEXTURE_H
#define ZT_MPCLIPTEXTURE_H

#include <ztBase.h>
#include <ztClipTexture.h>
#include <ztList.h>
#include <ztPipe.h>
#include <ztType.h>
#include <ztUpdatable.h>

#include <stdio.h>

/* Apply-mask bits: the settings an apply pushes into the clip texture. */
#define ZTMPCT_DTR_MODE        0x1
#define ZTMPCT_LOD_BIAS        0x2
#define ZTMPCT_LOD_RANGE       0x4
#define ZTMPCT_MAG_FILTER      0x8
#define ZTMPCT_DTR_FADE_COUNT  0x10
#define ZTMPCT_TEX_LOAD_TIME   0x20
#define ZTMPCT_DTR_BLUR_MARGIN 0x40
#define ZTMPCT_INVALID_BORDER  0x100
#define ZTMPCT_EFFECTIVE_LEVELS 0x200
#define ZTMPCT_VIRTUAL_LOD_OFFSET 0x400
#define ZTMPCT_LIMITS          0x800

/* Share-mask bits: the groups a slave takes from its master. */
#define ZTMPCT_SHARE_CENTER    0x1
#define ZTMPCT_SHARE_DTR       0x2
#define ZTMPCT_SHARE_LOD_BIAS  0x4
#define ZTMPCT_SHARE_LOD_RANGE 0x8
#define ZTMPCT_SHARE_LEVELS    0x10
#define ZTMPCT_SHARE_ALL       0x1f

#ifdef __cplusplus

#include <ztIdList.h>

class ZTDLLEXPORT ztMPClipTexture : public ztUpdatable {
public:
    /* A driver in the current buffer (or in `buffer`) with every setting
     * marked for the first apply. */
    ztMPClipTexture();
    explicit ztMPClipTexture(ztBuffer *buffer);
    /* A buffer's copy of src (no pipe, fresh master and slave lists). */
    ztMPClipTexture(const ztMPClipTexture *src, ztBuffer *buffer);
    /* Leaves its pipe and its master, clears the master of its slaves,
     * closes its record and playback files (no terminator), releases its
     * clip texture and slaves. */
    ~ztMPClipTexture() override;
    ztMPClipTexture(const ztMPClipTexture &) = delete;
    ztMPClipTexture &operator=(const ztMPClipTexture &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    /* 0 while referenced; otherwise handed to deferred deletion: 1. */
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    /* Mode 0: src's clip texture and master and slave lists; mode 1: its
     * clip texture and the base part. Then every setting. */
    void zt_copy(const ztMPClipTexture *src, int mode);

    /* ---- the clip texture ---- */
    /* Takes the clip texture's own settings (offset and levels only when
     * unset here). */
    void nb_setClipTexture(ztClipTexture *ct);
    ztClipTexture *nb_getClipTexture() const { return clipTex; }

    /* ---- settings: a setting of a group the master shares is ignored on
     * a slave, and its getter answers the master's ---- */
    void nb_setCenter(int s, int t, int r);
    void nb_getCenter(int *s, int *t, int *r) const;
    void nb_setInvalidBorder(int border);
    int nb_getInvalidBorder() const;
    void nb_setVirtualLODOffset(int offset);
    int nb_getVirtualLODOffset() const;
    void nb_setNumEffectiveLevels(int levels);
    int nb_getNumEffectiveLevels() const;
    void nb_setLODRange(float min, float max);
    void nb_getLODRange(float *min, float *max) const;
    void nb_setLODBias(float s, float t, float r);
    void nb_getLODBias(float *s, float *t, float *r) const;
    void nb_setDTRMode(unsigned int mode);
    unsigned int nb_getDTRMode() const;
    void nb_setDTRFadeCount(int count);
    int nb_getDTRFadeCount() const;
    void nb_setDTRBlurMargin(float margin);
    float nb_getDTRBlurMargin() const;
    /* Negative: the pipe shares its budget (see ztPipe). */
    void nb_setTexLoadTime(float t);
    float nb_getTexLoadTime() const;
    void nb_setTexLoadTimeFrac(float f);
    float nb_getTexLoadTimeFrac() const;
    void zt_setCurTexLoadTime(float t);
    float nb_getCurTexLoadTime() const;
    /* Not shared. */
    void nb_setMagFilter(int filter);
    int nb_getMagFilter() const { return magFilter; }
    void nb_setShareMask(unsigned int mask);
    unsigned int nb_getShareMask() const { return shareMask; }
    void nb_setLODOffsetLimit(int low, int high);
    void nb_getLODOffsetLimit(int *low, int *high) const;
    void nb_setNumEffectiveLevelsLimit(int low, int high);
    void nb_getNumEffectiveLevelsLimit(int *low, int *high) const;
    void nb_setMinLODLimit(float low, float high);
    void nb_getMinLODLimit(float *low, float *high) const;
    void nb_setMaxLODLimit(float low, float high);
    void nb_getMaxLODLimit(float *low, float *high) const;
    void nb_setLODBiasLimit(float sLow, float sHigh, float tLow, float tHigh, float rLow,
                            float rHigh);
    void nb_getLODBiasLimit(float *sLow, float *sHigh, float *tLow, float *tHigh, float *rLow,
                            float *rHigh) const;
    unsigned int zt_getApplyMask() const { return applyMask; }

    /* ---- pipe, master and slaves ---- */
    ztPipe *nb_getPipe() const { return pipe; }
    void zt_setPipe(ztPipe *p) { pipe = p; }
    /* Makes this driver a slave of `master`. Refused with a warning, and
     * nothing changed, when either has no clip texture, when master is
     * this driver, a slave, or when this driver already has a master or
     * has slaves, or when the clip texture refuses the master's. */
    void nb_setMaster(ztMPClipTexture *master);
    /* NULL without a master (or once it is destroyed). */
    ztMPClipTexture *nb_getMaster() const;
    ztList *nb_getSlaves() const { return slaves; }
    const _ztMPClipTextureList *zt_getSlaves() const { return &slaveIds; }
    void zt_addSlave(ztMPClipTexture *slave);
    void *zt_getSync() const { return sync; }

    /* ---- applying (the pipe's draw stage, once a frame) ---- */
    void nb_apply();

    /* ---- record and playback files; the file opens at the next apply,
     * and closes at the apply after the end ---- */
    void nb_beginRecord(const char *name);
    void nb_endRecord();
    int nb_isRecording() const { return recordName != NULL; }
    void nb_beginPlay(const char *name);
    void nb_endPlay();
    int nb_isPlaying() const { return playName != NULL; }
    /* The two file steps of an apply, in this order: the next due record
     * of the playback file replaces the settings it holds (when they fit
     * the clip texture's limits), then the settings are recorded. */
    void read_from_play_file();
    void write_to_record_file();

protected:
    static ztType *classType;

private:
    void construct();
    // Whether a slave takes the share group `bit` from its master: the
    // master then, else NULL.
    const ztMPClipTexture *sharer(unsigned int bit) const;
    void changed(int code, unsigned int bit);
    void takeFromMaster(const ztMPClipTexture *m);
    void pushSettings();
    void leaveMaster();
    // Holds ct (referenced) in place of the clip texture held before.
    void holdClipTexture(ztClipTexture *ct);
    // Copies of src's record and playback names.
    void copyNames(const ztMPClipTexture *src);
    void closePlayFile(const char *message);
    // Whether a played record's values fit the clip texture's limits; a
    // warning names the first that does not.
    bool playedValuesFit(const int32_t ints[], const float range[2]) const;

    ztPipe *pipe;
    int center[3];
    int invalidBorder;
    ztClipTexture *clipTex;
    int virtualLODOffset;
    int numEffectiveLevels;
    float lodRange[2];
    unsigned int applyMask;
    _ztMPClipTextureList masters;
    _ztMPClipTextureList slaveIds;
    ztList *slaves;
    int *sync;
    int ownsSync;
    unsigned int shareMask;
    unsigned int dtrMode;
    char *recordName;
    FILE *recordFile;
    char *recordFileName; // the open file's name, kept for its closing messages
    long recordEnd;       // where the last whole record ends
    char *playName;
    FILE *playFile;
    char *playFileName;
    int recordedBase;
    int curStamp;
    int playBase;
    float lodBias[3];
    int magFilter;
    int fadeCount;
    float texLoadTime;
    float texLoadTimeFrac;
    float curTexLoadTime;
    float blurMargin;
    int lodOffsetLimit[2];
    int levelsLimit[2];
    float minLODLimit[2];
    float maxLODLimit[2];
    float lodBiasLimit[6];
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztMPClipTexture *ztNewMPClipTexture(void);
extern ZTDLLEXPORT ztType *ztGetMPClipTextureClassType(void);
extern ZTDLLEXPORT void ztMPClipTextureClipTexture(ztMPClipTexture *mpct, ztClipTexture *ct);
extern ZTDLLEXPORT ztClipTexture *ztGetMPClipTextureClipTexture(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureCenter(ztMPClipTexture *mpct, int s, int t, int r);
extern ZTDLLEXPORT void ztGetMPClipTextureCenter(const ztMPClipTexture *mpct, int *s, int *t,
                                                 int *r);
extern ZTDLLEXPORT void ztMPClipTextureInvalidBorder(ztMPClipTexture *mpct, int border);
extern ZTDLLEXPORT int ztGetMPClipTextureInvalidBorder(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureVirtualLODOffset(ztMPClipTexture *mpct, int offset);
extern ZTDLLEXPORT int ztGetMPClipTextureVirtualLODOffset(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureNumEffectiveLevels(ztMPClipTexture *mpct, int levels);
extern ZTDLLEXPORT int ztGetMPClipTextureNumEffectiveLevels(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureMaster(ztMPClipTexture *mpct, ztMPClipTexture *master);
extern ZTDLLEXPORT ztMPClipTexture *ztGetMPClipTextureMaster(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT ztList *ztGetMPClipTextureSlaves(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureShareMask(ztMPClipTexture *mpct, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetMPClipTextureShareMask(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureLODRange(ztMPClipTexture *mpct, float min, float max);
extern ZTDLLEXPORT void ztGetMPClipTextureLODRange(const ztMPClipTexture *mpct, float *min,
                                                   float *max);
extern ZTDLLEXPORT ztPipe *ztGetMPClipTexturePipe(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureDTRMode(ztMPClipTexture *mpct, unsigned int mode);
extern ZTDLLEXPORT unsigned int ztGetMPClipTextureDTRMode(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureLODBias(ztMPClipTexture *mpct, float s, float t, float r);
extern ZTDLLEXPORT void ztGetMPClipTextureLODBias(const ztMPClipTexture *mpct, float *s,
                                                  float *t, float *r);
extern ZTDLLEXPORT void ztMPClipTextureMagFilter(ztMPClipTexture *mpct, unsigned int filter);
extern ZTDLLEXPORT unsigned int ztGetMPClipTextureMagFilter(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureDTRFadeCount(ztMPClipTexture *mpct, int count);
extern ZTDLLEXPORT int ztGetMPClipTextureDTRFadeCount(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureDTRBlurMargin(ztMPClipTexture *mpct, float margin);
extern ZTDLLEXPORT float ztGetMPClipTextureDTRBlurMargin(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureTexLoadTime(ztMPClipTexture *mpct, float t);
extern ZTDLLEXPORT float ztGetMPClipTextureTexLoadTime(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureTexLoadTimeFrac(ztMPClipTexture *mpct, float f);
extern ZTDLLEXPORT float ztGetMPClipTextureTexLoadTimeFrac(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT float ztGetMPClipTextureCurTexLoadTime(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureBeginRecord(ztMPClipTexture *mpct, const char *name);
extern ZTDLLEXPORT void ztMPClipTextureEndRecord(ztMPClipTexture *mpct);
extern ZTDLLEXPORT int ztMPClipTextureIsRecording(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureBeginPlay(ztMPClipTexture *mpct, const char *name);
extern ZTDLLEXPORT void ztMPClipTextureEndPlay(ztMPClipTexture *mpct);
extern ZTDLLEXPORT int ztMPClipTextureIsPlaying(const ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztMPClipTextureLODOffsetLimit(ztMPClipTexture *mpct, int low, int high);
extern ZTDLLEXPORT void ztGetMPClipTextureLODOffsetLimit(const ztMPClipTexture *mpct, int *low,
                                                         int *high);
extern ZTDLLEXPORT void ztMPClipTextureNumEffectiveLevelsLimit(ztMPClipTexture *mpct, int low,
                                                               int high);
extern ZTDLLEXPORT void ztGetMPClipTextureNumEffectiveLevelsLimit(const ztMPClipTexture *mpct,
                                                                  int *low, int *high);
extern ZTDLLEXPORT void ztMPClipTextureMinLODLimit(ztMPClipTexture *mpct, float low, float high);
extern ZTDLLEXPORT void ztGetMPClipTextureMinLODLimit(const ztMPClipTexture *mpct, float *low,
                                                      float *high);
extern ZTDLLEXPORT void ztMPClipTextureMaxLODLimit(ztMPClipTexture *mpct, float low, float high);
extern ZTDLLEXPORT void ztGetMPClipTextureMaxLODLimit(const ztMPClipTexture *mpct, float *low,
                                                      float *high);
extern ZTDLLEXPORT void ztMPClipTextureLODBiasLimit(ztMPClipTexture *mpct, float sLow,
                                                    float sHigh, float tLow, float tHigh,
                                                    float rLow, float rHigh);
extern ZTDLLEXPORT void ztGetMPClipTextureLODBiasLimit(const ztMPClipTexture *mpct, float *sLow,
                                                       float *sHigh, float *tLow, float *tHigh,
                                                       float *rLow, float *rHigh);
extern ZTDLLEXPORT void ztApplyMPClipTexture(ztMPClipTexture *mpct);

ZT_EXTERN_C_END

#endif /* ZT_MPCLIPTEXTURE_H */
