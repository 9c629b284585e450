/* ztTexLoad: one download job, copying a box of texels out of an image
 * tile into a texture at a given origin and level. apply() records
 * DL_APPLYTLOAD into the open display list (holding a reference on the
 * load until the replay, in the reference mode) or loads at once;
 * apply(n) loads at most n more texels of the box, continuing where the
 * last partial load stopped. The load holds no references on its source
 * or destination.
 *
 * Compiles as C and as C++ (in C a ztTexLoad is an opaque struct). */
#ifndef ZT_TEXLOAD_H
#define ZT_TEXLOAD_H

#include <ztBase.h>
#include <ztObject.h>

#include <stdio.h>

#ifdef __cplusplus
class ztTexLoad;
class ztImageTile;
class ztTexture;
#else
typedef struct ztTexLoad ztTexLoad;
#endif

/* setAttr / getAttr */
#define ZTTLOAD_SOURCE 0
#define ZTTLOAD_DEST   1

/* setMode / getMode */
#define ZTTLOAD_SOURCE_TYPE 0 /* 1: image tile */
#define ZTTLOAD_DEST_TYPE   1 /* 0: texture */
#define ZTTLOAD_MODE2       2
#define ZTTLOAD_REF_MODE    3 /* a recorded apply holds a reference */
#define ZTTLOAD_MODE4       4
#define ZTTLOAD_SRC_IMAGETILE 1
#define ZTTLOAD_DST_TEXTURE   0

/* setVal / getVal */
#define ZTTLOAD_SRC_S     0
#define ZTTLOAD_SRC_T     1
#define ZTTLOAD_SRC_R     2
#define ZTTLOAD_DST_S     3
#define ZTTLOAD_DST_T     4
#define ZTTLOAD_DST_R     5
#define ZTTLOAD_SIZE_S    6
#define ZTTLOAD_SIZE_T    7
#define ZTTLOAD_SIZE_R    8
#define ZTTLOAD_DST_LEVEL 9
#define ZTTLOAD_SRC_LEVEL 10

/* Dirty mask bits. */
#define ZTTLOAD_DIRTY_SRCTYPE 0x1
#define ZTTLOAD_DIRTY_DSTTYPE 0x2
#define ZTTLOAD_DIRTY_MODE2   0x4
#define ZTTLOAD_DIRTY_SRC     0x8  /* source, its origin or level */
#define ZTTLOAD_DIRTY_DST     0x10 /* destination, its origin or level */
#define ZTTLOAD_DIRTY_SIZE    0x20
#define ZTTLOAD_DIRTY_FRAME   0x40

#ifdef __cplusplus

class ZTDLLEXPORT ztTexLoad : public ztObject {
public:
    /* Origins and levels 0, size -1 (the source tile's), source an image
     * tile, destination a texture, reference mode on, everything dirty. */
    ztTexLoad();
    ~ztTexLoad() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void setAttr(int which, void *p);
    void *getAttr(int which) const;
    void setMode(int which, int value);
    int getMode(int which) const;
    /* Stored as integers (truncated). */
    void setVal(int which, float value);
    float getVal(int which) const;

    void setSrcOrg(int s, int t, int r);
    void getSrcOrg(int *s, int *t, int *r) const;
    void setDstOrg(int s, int t, int r);
    void getDstOrg(int *s, int *t, int *r) const;
    /* -1 on an axis: the source tile's size there (filled in when the load
     * is cleaned). */
    void setSize(int s, int t, int r);
    void getSize(int *s, int *t, int *r) const;
    void setSrc(void *src);
    void *getSrc() const { return src; }
    void setDst(void *dst);
    void *getDst() const { return dst; }
    void setSrcLevel(int level);
    int getSrcLevel() const { return srcLevel; }
    void setDstLevel(int level);
    int getDstLevel() const { return dstLevel; }
    void setFrame(int frame);
    int getFrame() const { return frame; }
    int getPrevLoadedTexels() const { return loadedTexels; }
    int getDirty() const { return dirty; }
    void setDirty(int bits) { dirty |= bits; }
    /* 1 when the whole box is loaded, 2 when part of it is, else 0. */
    int getStatus();

    /* Records into the open display list, or loads now. Answer 0. */
    int apply();
    int apply(int n);
    /* Loads now: the whole box, or at most n more texels of it (a load
     * applied again after it completed starts over). Answer 0. */
    int qv_apply();
    int qv_apply(int n);
    void qv_clean();

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    bool transfer(ztImageTile *tile, ztTexture *tex, long long n);
    ztImageTile *scratchTile(ztImageTile *tile);
    bool boxInside(const ztImageTile *tile) const;

    int srcOrg[3];
    int srcLevel;
    int dstOrg[3];
    int dstLevel;
    int srcType;
    int dstType;
    int size[3];
    int loadedTexels;
    int completed;
    int dirty;
    int frame;
    int mode2;
    int mode4;
    int refMode;
    void *src;
    void *dst;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztTexLoad *ztNewTLoad(void *arena);
extern ZTDLLEXPORT ztType *ztGetTLoadClassType(void);
extern ZTDLLEXPORT void ztTLoadAttr(ztTexLoad *load, int which, void *p);
extern ZTDLLEXPORT void *ztGetTLoadAttr(ztTexLoad *load, int which);
extern ZTDLLEXPORT void ztTLoadMode(ztTexLoad *load, int which, int value);
extern ZTDLLEXPORT int ztGetTLoadMode(ztTexLoad *load, int which);
extern ZTDLLEXPORT void ztTLoadVal(ztTexLoad *load, int which, float value);
extern ZTDLLEXPORT float ztGetTLoadVal(ztTexLoad *load, int which);
extern ZTDLLEXPORT void ztTLoadSrcOrg(ztTexLoad *load, int s, int t, int r);
extern ZTDLLEXPORT void ztGetTLoadSrcOrg(ztTexLoad *load, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztTLoadDstOrg(ztTexLoad *load, int s, int t, int r);
extern ZTDLLEXPORT void ztGetTLoadDstOrg(ztTexLoad *load, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztTLoadSrc(ztTexLoad *load, void *src);
extern ZTDLLEXPORT void *ztGetTLoadSrc(ztTexLoad *load);
extern ZTDLLEXPORT void ztTLoadSrcLevel(ztTexLoad *load, int level);
extern ZTDLLEXPORT int ztGetTLoadSrcLevel(ztTexLoad *load);
extern ZTDLLEXPORT void ztTLoadDst(ztTexLoad *load, void *dst);
extern ZTDLLEXPORT void *ztGetTLoadDst(ztTexLoad *load);
extern ZTDLLEXPORT void ztTLoadDstLevel(ztTexLoad *load, int level);
extern ZTDLLEXPORT int ztGetTLoadDstLevel(ztTexLoad *load);
extern ZTDLLEXPORT void ztTLoadSize(ztTexLoad *load, int s, int t, int r);
extern ZTDLLEXPORT void ztGetTLoadSize(ztTexLoad *load, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztTLoadFrame(ztTexLoad *load, int frame);
extern ZTDLLEXPORT int ztGetTLoadFrame(ztTexLoad *load);
extern ZTDLLEXPORT int ztGetTLoadPrevLoadedTexels(ztTexLoad *load);
extern ZTDLLEXPORT int ztGetTLoadDirty(ztTexLoad *load);
/* Ors bits into the dirty mask; answers the mask. */
extern ZTDLLEXPORT int ztTLoadDirty(ztTexLoad *load, int bits);
extern ZTDLLEXPORT int ztGetTLoadStatus(ztTexLoad *load);
extern ZTDLLEXPORT int ztApplyTLoad(ztTexLoad *load);
extern ZTDLLEXPORT int ztApplyPartial(ztTexLoad *load, int n);

ZT_EXTERN_C_END

#endif /* ZT_TEXLOAD_H */
