/* ztTexture: the texture object. It holds one texel image (or a list of
 * frame textures, or a set of level textures), the formats in which the
 * image is handed to OpenGL, the filters, wraps, border, detail and spline
 * settings, the load settings and an optional LOD range and bias of its
 * own. Setters only record values and advance the change count; the GL
 * texture is made, filled and bound later, on the draw side.
 *
 * Fields the application may leave unset hold ZTTEX_DEFAULT (0x7fff;
 * 32767.0 for floats).
 *
 * Compiles as C and as C++ (in C a ztTexture is an opaque struct). */
#ifndef ZT_TEXTURE_H
#define ZT_TEXTURE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztTexLOD.h>
#include <ztTextureValidMap.h>
#include <ztVec2.h>
#include <ztVec4.h>

#include <stdio.h>

#ifdef __cplusplus
class ztTexture;
class ztGeoState;
#else
typedef struct ztTexture ztTexture;
#endif

/* The unset marker. */
#define ZTTEX_DEFAULT 0x7fff
#define ZTTEX_DEFAULT_FLOAT 32767.0f

/* Format kinds (setFormat, getFormat). */
#define ZTTEX_INTERNAL_FORMAT   1
#define ZTTEX_EXTERNAL_TYPE     2
#define ZTTEX_DETAIL_FORMAT     3
#define ZTTEX_GEN_MIPMAP_FORMAT 4
#define ZTTEX_SUBLOAD_FORMAT    6
#define ZTTEX_3D_FORMAT         8
#define ZTTEX_EXTERNAL_FORMAT   9

/* Filter selectors (setFilter, getFilter). */
#define ZTTEX_MAGFILTER   1
#define ZTTEX_MINFILTER   2
#define ZTTEX_MAGFILTER_A 5
#define ZTTEX_MAGFILTER_B 9

/* Filter tokens: bits combined. */
#define ZTTEX_MIPMAP        0x10
#define ZTTEX_SHARPEN       0x20
#define ZTTEX_DETAIL        0x40
#define ZTTEX_POINT         0x1000
#define ZTTEX_LINEAR        0x2000
#define ZTTEX_BILINEAR      0x4000
#define ZTTEX_TRILINEAR     0x8000
#define ZTTEX_QUADLINEAR    0x10000
#define ZTTEX_MIPMAP_LINEAR 0x2010
#define ZTTEX_FAST          ((int)0x80000000) /* minification only */

/* Wrap selectors (setRepeat, getRepeat): ZTTEX_WRAP for all, else the GL
 * parameter names GL_TEXTURE_WRAP_S, _T and _R. */
#define ZTTEX_WRAP 0x300

/* Load modes (setLoadMode, getLoadMode). */
#define ZTTEX_LOAD_LIST   1 /* 0, 1 or 2 */
#define ZTTEX_LOAD_BASE   2 /* 0 or 1 */
#define ZTTEX_LOAD_SOURCE 3 /* 0-4 */
#define ZTTEX_LOAD_MODE4  4 /* any 16-bit value */

/* Levels in loads and formatting; ZTTEX_DEFAULT names the detail texture
 * in setLevel and getLevel. */
#define ZTTEX_LEVEL_BASE 0x7ffe
#define ZTTEX_LEVEL_ALL  0x7ffd

/* Mode flags (modeFlags). */
#define ZTTEX_MODE_LIST_MASK  0x3    /* list load mode, 1 or 2 */
#define ZTTEX_MODE_BASE_LOAD  0x4    /* load the base level at every apply */
#define ZTTEX_MODE_IS_DETAIL  0x40   /* this texture is a detail texture */
#define ZTTEX_MODE_SUBLOAD    0x80   /* subload format */
#define ZTTEX_MODE_MIPMAPS    0x200  /* build mipmaps */
#define ZTTEX_MODE_3D         0x400  /* three-dimensional target allowed */
#define ZTTEX_MODE_ZERO_LOAD  0x800  /* load size is zero */
#define ZTTEX_MODE_OWN_BIAS   0x1000 /* the texture's own LOD bias is set */
#define ZTTEX_MODE_OWN_RANGE  0x2000 /* the texture's own LOD range is set */

/* Load sources (setLoadMode(ZTTEX_LOAD_SOURCE, ...), subload). Sources 2-4
 * name inputs this platform does not have: loads from them transfer
 * nothing. */
#define ZTTEX_SRC_IMAGE       0 /* image memory: the image given, else the texture's */
#define ZTTEX_SRC_FRAMEBUFFER 1 /* the current read buffer */

/* State flags (stateFlags). */
#define ZTTEX_STATE_FORMATTED_DETAIL 0x1 /* last formatted as a detail texture */
#define ZTTEX_STATE_FREE_IMAGE       0x2 /* release the image after the next format */
#define ZTTEX_STATE_LEVELS_CHANGED   0x4
#define ZTTEX_STATE_FILE_LEVEL       0x8 /* a level texture an image file brought */
#define ZTTEX_STATE_BIAS_NOTED       0x10 /* told that its LOD bias axes differ */

#ifdef __cplusplus

class ZTDLLEXPORT ztTexture : public ztObject {
public:
    ztTexture();
    /* Returns the GL id, forgets itself in every context state and
     * releases everything it references. Its GL texture (or display list)
     * is deleted now in the current context, and in other name spaces when
     * a state of theirs is next selected. */
    ~ztTexture() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    /* Takes src's image and settings; keeps its own GL id, LOD object and
     * valid map. */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* The GL texture name of this texture in the current context (with
     * texture objects; else its GL display list), -1 when none. */
    int getGLHandle() const override;
    /* Deletes the GL texture name; the next apply formats again. */
    void deleteGLHandle() override;

    /* ---- LOD range (virtual), bias ---- */
    /* A range with a value that is infinite or not a number is refused
     * with a warning; the range set before stays. */
    virtual void setLODRange(float min, float max);
    virtual void getLODRange(float *min, float *max) const;
    /* A bias that is infinite or not a number is refused with a warning.
     * A finite one is kept as given; where OpenGL takes one bias it is
     * sent within the context's GL_MAX_TEXTURE_LOD_BIAS, as OpenGL would
     * apply it (a bias of 1e9 selects the coarsest level). */
    void setLODBias(float s, float t, float r);
    void getLODBias(float *s, float *t, float *r) const;
    /* The range or bias in force for this texture: its own when set, else
     * that of the current texture LOD of the global state (when texture
     * LOD is enabled there), else the defaults. */
    void getCurLODRange(float *min, float *max) const;
    void getCurLODBias(float *s, float *t, float *r) const;
    ztTexLOD *getLOD() const { return lod; }

    /* ---- image and formats ---- */
    void setName(const char *name);
    const char *getName() const { return name; }
    void setImage(unsigned int *image, int components, int s, int t, int r);
    void getImage(unsigned int **image, int *components, int *s, int *t, int *r) const;
    void setLoadImage(unsigned int *image);
    unsigned int *getLoadImage() const { return loadImage; }
    /* The image is released after the next format. */
    void freeImage();
    void setFormat(int kind, int value);
    int getFormat(int kind) const;
    void setBorderColor(const ztVec4 &color);
    void getBorderColor(ztVec4 *color) const;
    void setBorderType(int type);
    int getBorderType() const { return borderType; }

    /* ---- filters and wraps ---- */
    void setFilter(int selector, int token);
    int getFilter(int selector) const;
    void setRepeat(int selector, int wrap);
    int getRepeat(int selector) const;

    /* ---- detail, levels, splines ---- */
    void setDetail(int level, ztTexture *detail);
    void getDetail(int *level, ztTexture **detail) const;
    ztTexture *getDetailTex() const { return detailTex; }
    void setDetailTexTile(int j, int k, int m, int n, int s);
    void getDetailTexTile(int *j, int *k, int *m, int *n, int *s) const;
    /* A level texture the application sets stays the application's: the
     * texture holds no reference on it, and one destroyed leaves the
     * level lists. Level textures an image file brought
     * (ZTTEX_STATE_FILE_LEVEL) are the texture's own and go with it. */
    void setLevel(int level, ztTexture *tex);
    ztTexture *getLevel(int level) const;
    void setSpline(int kind, const ztVec2 *points, float clamp);
    void getSpline(int kind, ztVec2 *points, float *clamp) const;

    /* ---- frames ---- */
    void setList(ztList *list);
    ztList *getList() const { return texList; }
    void setFrame(float frame) { this->frame = frame; }
    float getFrame() const { return frame; }

    /* ---- loads ---- */
    void setLoadMode(int mode, int value);
    int getLoadMode(int mode) const;
    void setLoadOrigin(int which, int s, int t);
    void getLoadOrigin(int which, int *s, int *t) const;
    void setLoadSize(int s, int t);
    void getLoadSize(int *s, int *t) const;
    /* Four values per texture and context, kept by the current context
     * state. */
    void setLoadVal(int slot, void *value);
    void *getLoadVal(int slot) const;

    /* ---- valid map ---- */
    void setValidMap(ztTextureValidMap *map);
    ztTextureValidMap *getValidMap() const { return validMap; }

    /* ---- estimates ---- */
    /* Bytes of a texel of the internal format getFormat answers. */
    int qv_getTexelSize() const;
    /* Bytes of texture memory the texture takes (mipmaps included when
     * the minification filter mipmaps). */
    long long qv_getMemUse() const;
    /* Bytes a load of s x t x r texels moves into the given level. */
    long long qv_calcTexLoadSize(int s, int t, int r, int level) const;
    /* The smallest power of two not below n (1 for n <= 1). */
    static long long nextPowerOfTwo(long long n);

    /* ---- draw side: formatting, loading, binding (each records into the
     * open display list, else acts on the current context) ---- */
    /* Makes the GL texture when the texture changed since this context
     * last formatted it. */
    void format();
    /* Formats when needed, binds, and loads the load source into the
     * texture (every level, or one). */
    void load();
    void loadLevel(int level);
    /* Loads a region of a source into the texture: the region xsize x
     * ysize at (xsrc, ysrc) of rows srcwid texels long goes to (xdst,
     * ydst). -1 sizes and row width: the whole load size, the texture's
     * width. */
    void subload(int source, unsigned int *image, int xsrc, int ysrc, int srcwid, int xdst,
                 int ydst, int xsize, int ysize);
    void subloadLevel(int source, unsigned int *image, int xsrc, int ysrc, int srcwid,
                      int xdst, int ydst, int xsize, int ysize, int level);
    /* Makes this texture (or the frame of its texture list) the current
     * texture and binds it, formatting and loading it first when needed. */
    void apply();
    /* LOD range and bias sent to this texture's GL object. */
    void applyMinLOD(float value);
    void applyMaxLOD(float value);
    /* Refuses a bias that is not finite, as setLODBias does. */
    void applyLODBias(float s, float t, float r);
    /* Lowers the texture's priority: it may leave texture memory first. */
    void idle();
    /* 1 when the current context holds the texture as it is now. */
    int isFormatted() const;
    /* Whether the GL texture is resident (0 when not formatted, -1
     * without texture objects). */
    int isLoaded() const;
    /* Reads or writes an image file (.zti raw texture, .icc colour
     * cells, any other name a run-length RGB image); the name is searched
     * along the file path. 1 on success, 0 with a warning. */
    int loadFile(const char *name);
    int saveFile(const char *name);

    /* dirty < 0: format when the dirty check says so; 0: nothing; else
     * format. Answers 0. */
    int qv_format(int dirty, int level);
    /* The load entry of loads, subloads and applies (id -1: the GL id of
     * the texture loaded into). */
    void qv_subload(int isLoad, int id, int dirty, int source, unsigned int *image, int xsrc,
                    int ysrc, int srcwid, int xdst, int ydst, int xsize, int ysize, int level);
    void qv_load(int id, int dirty, int level);
    void qv_idle();
    /* glAreTexturesResident of `name` (> 0) or of this texture's name. */
    int qv_isLoadedTarget(int name) const;
    int qv_getBindTarget() const { return bindTarget; }
    /* The offset in 32-bit words of texel (x, y) in rows of `width`
     * texels, padded up to a multiple of 4 words. */
    static long long qv_calcTexLoadOffset(int width, int x, int y, int components, int type);
    void qv_apply();
    /* Binds the GL object of GL id `id` (-1: its own) and makes this the
     * current texture; stats is the open statistics block or NULL. */
    void qv_bind(int id, ztGeoState *global, void *stats);
    /* The texture an apply binds: this one, or the frame of its texture
     * list (NULL for a bad frame or a list that leads back to itself). */
    ztTexture *qv_getApply(int idleOthers);
    /* The immediate forms of the LOD applies (display-list replay). */
    void qv_applyMinLOD(float value);
    void qv_applyMaxLOD(float value);
    void qv_applyLODBias(float s, float t, float r);
    /* The image files; 1 on success, 0 on failure. */
    int qv_load_zti_image(const char *path);
    int qv_save_zti_image(const char *path);
    int qv_load_icc_image(const char *path);
    int qv_save_icc_image(const char *path);
    int qv_load_oru_image(const char *path);
    int qv_save_oru_image(const char *path);

    /* This texture's four load values in the current context: created
     * (zeroed) when create is set; NULL without a current context. */
    void **qv_getStateTexData(int create) const;
    /* Advances the change count: the next apply formats again. */
    void qv_changed() { changeCount++; }

    /* ---- fields (read and written by the formatting, binding and file
     * code) ---- */
    int glId;            /* GL object id; id - 2048 indexes the context tables */
    int changeCount;     /* compared by the dirty check */
    unsigned int modeFlags;  /* ZTTEX_MODE_* */
    unsigned int stateFlags; /* ZTTEX_STATE_* */
    int loadSource;      /* 0 = own image, 1-4 = other sources */
    int components;      /* 1-4, -1 unset */
    int size[3];         /* s, t, r */
    int srcOrigin[3];    /* load source origin s, t, r */
    int dstOrigin[3];    /* load destination origin s, t, r */
    int loadSize[3];     /* -1 = whole image */
    int minFilter;       /* effective minification token */
    int magFilter;       /* effective magnification token */
    int magFilterReq;    /* requested, selector 1 */
    int minFilterReq;    /* requested, selector 2 */
    int magFilterBReq;   /* requested, selector 9 */
    int magFilterAReq;   /* requested, selector 5 */
    int internalFormatReq; /* format kind 1 */
    int externalType;    /* format kind 2 */
    int externalFormat;  /* format kind 9 */
    int internalFormat;  /* resolved: what GL receives */
    int glMinFilter;
    int glMagFilter;
    int wrap;            /* wrap all */
    int wrapT, wrapS, wrapR;
    int splinePointCount;
    int detailCombine;   /* GL_MODULATE or GL_ADD */
    int bindTarget;
    int enableTarget;
    float borderColor[4];
    int borderType;      /* 0, 1 or 2 */
    int borderWidth;
    int detailLevel;     /* magnification level of the detail texture */
    float splineClamp;   /* clamp of the spline set last */
    float frame;         /* frame of the texture list in use; -1 none */
    float spline2Clamp;
    ztVec2 spline2[8];   /* points in use */
    ztVec2 spline3[8];
    ztVec2 spline2Given[4];
    ztVec2 spline3Given[4];
    ztTexture *detailTex;    /* referenced */
    ztList *texList;         /* frames; referenced */
    unsigned int *image;     /* referenced */
    unsigned int *loadImage; /* referenced unless the load source is not the image */
    unsigned int *effLoadImage; /* the load image, or the image */
    int loadImageHeld;       /* this texture holds a reference on loadImage */
    ztList *levelTexs;       /* per mipmap level; see setLevel for references */
    ztList *levelsToLoad;    /* the same entries, cleared once downloaded */
    ztTexLOD *lod;           /* referenced */
    ztTextureValidMap *validMap; /* referenced */
    char *name;              /* referenced */
    int clipSupport;         /* -1 unchecked, 1 clip mapping, 0 none */
    int loadMode4;
    float spline3Clamp;

protected:
    static ztType *classType;
    /* The level lists (each referenced; the first holds a reference on
     * a clip texture's levels and on the level textures a file brought,
     * none on the application's). */
    void makeLevelLists();
    void releaseLevelLists();

private:
    void qv_construct();
    void resolveInternalFormat();
    int estimateFormat() const;
    void setMinFilter(int token);
    void setMagFilter(int token);
    void setSplitMagFilter(int selector, int token);
    void setDetailCombine(int bits);
    void qv_forgetInContext();
    /* Defines the GL texture (the body of qv_format). */
    void qv_define(int level);
    void qv_defineLevels(int level, bool noData, int internal, int extFormat);
    void qv_transfer(int source, unsigned int *image, int xsrc, int ysrc, int srcwid,
                     int xdst, int ydst, int xsize, int ysize, int level);
    /* The GL id a load without one goes into. */
    int qv_loadIntoId();
    /* Apply step of a list owner whose frames load into its own object. */
    void qv_reload(ztTexture *frame);
    /* The apply: answers the texture whose GL object it bound (the frame,
     * or this texture), NULL when it bound nothing. */
    ztTexture *qv_applyBound();
    /* The target of the GL object the LOD applies of this texture reach
     * (the texture applied first unless current); 0 when the apply bound
     * nothing. */
    int qv_lodTarget();
    /* Whether `list` leads back to this texture through the frames. */
    bool qv_listLeadsHere(const ztList *list) const;
    /* Guards against a texture reached again while it formats or while
     * its texture list is resolved. */
    unsigned char qvBusy;
    /* The texture's own LOD object, made when missing. */
    ztTexLOD *qv_ownLOD();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztTexture *ztNewTex(void *arena);
extern ZTDLLEXPORT ztType *ztGetTexClassType(void);
/* The global state's current texture. */
extern ZTDLLEXPORT ztTexture *ztGetCurTex(void);

extern ZTDLLEXPORT void ztTexName(ztTexture *tex, const char *name);
extern ZTDLLEXPORT const char *ztGetTexName(const ztTexture *tex);
extern ZTDLLEXPORT void ztTexImage(ztTexture *tex, unsigned int *image, int components, int s,
                                   int t, int r);
extern ZTDLLEXPORT void ztGetTexImage(const ztTexture *tex, unsigned int **image,
                                      int *components, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztTexLoadImage(ztTexture *tex, unsigned int *image);
extern ZTDLLEXPORT unsigned int *ztGetTexLoadImage(const ztTexture *tex);
extern ZTDLLEXPORT void ztFreeTexImage(ztTexture *tex);
extern ZTDLLEXPORT void ztTexFormat(ztTexture *tex, int kind, int value);
extern ZTDLLEXPORT int ztGetTexFormat(const ztTexture *tex, int kind);
extern ZTDLLEXPORT void ztTexBorderColor(ztTexture *tex, const ztVec4 *color);
extern ZTDLLEXPORT void ztGetTexBorderColor(const ztTexture *tex, ztVec4 *color);
extern ZTDLLEXPORT void ztTexBorderType(ztTexture *tex, int type);
extern ZTDLLEXPORT int ztGetTexBorderType(const ztTexture *tex);
extern ZTDLLEXPORT void ztTexFilter(ztTexture *tex, int selector, int token);
extern ZTDLLEXPORT int ztGetTexFilter(const ztTexture *tex, int selector);
extern ZTDLLEXPORT void ztTexRepeat(ztTexture *tex, int selector, int wrap);
extern ZTDLLEXPORT int ztGetTexRepeat(const ztTexture *tex, int selector);
extern ZTDLLEXPORT void ztTexLODRange(ztTexture *tex, float min, float max);
extern ZTDLLEXPORT void ztGetTexLODRange(const ztTexture *tex, float *min, float *max);
extern ZTDLLEXPORT void ztTexLODBias(ztTexture *tex, float s, float t, float r);
extern ZTDLLEXPORT void ztGetTexLODBias(const ztTexture *tex, float *s, float *t, float *r);
extern ZTDLLEXPORT void ztGetCurTexLODRange(const ztTexture *tex, float *min, float *max);
extern ZTDLLEXPORT void ztGetCurTexLODBias(const ztTexture *tex, float *s, float *t, float *r);
extern ZTDLLEXPORT void ztTexSpline(ztTexture *tex, int kind, const ztVec2 *points, float clamp);
extern ZTDLLEXPORT void ztGetTexSpline(const ztTexture *tex, int kind, ztVec2 *points,
                                       float *clamp);
extern ZTDLLEXPORT void ztTexDetail(ztTexture *tex, int level, ztTexture *detail);
extern ZTDLLEXPORT void ztGetTexDetail(const ztTexture *tex, int *level, ztTexture **detail);
extern ZTDLLEXPORT ztTexture *ztGetTexDetailTex(const ztTexture *tex);
extern ZTDLLEXPORT void ztDetailTexTile(ztTexture *tex, int j, int k, int m, int n, int s);
extern ZTDLLEXPORT void ztGetDetailTexTile(const ztTexture *tex, int *j, int *k, int *m,
                                           int *n, int *s);
extern ZTDLLEXPORT void ztTexList(ztTexture *tex, ztList *list);
extern ZTDLLEXPORT ztList *ztGetTexList(const ztTexture *tex);
extern ZTDLLEXPORT void ztTexFrame(ztTexture *tex, float frame);
extern ZTDLLEXPORT float ztGetTexFrame(const ztTexture *tex);
extern ZTDLLEXPORT void ztTexLoadMode(ztTexture *tex, int mode, int value);
extern ZTDLLEXPORT int ztGetTexLoadMode(const ztTexture *tex, int mode);
extern ZTDLLEXPORT void ztTexLoadVal(ztTexture *tex, int slot, void *value);
extern ZTDLLEXPORT void *ztGetTexLoadVal(const ztTexture *tex, int slot);
extern ZTDLLEXPORT void ztTexLevel(ztTexture *tex, int level, ztTexture *levelTex);
extern ZTDLLEXPORT ztTexture *ztGetTexLevel(const ztTexture *tex, int level);
extern ZTDLLEXPORT void ztTexLoadOrigin(ztTexture *tex, int which, int s, int t);
extern ZTDLLEXPORT void ztGetTexLoadOrigin(const ztTexture *tex, int which, int *s, int *t);
extern ZTDLLEXPORT void ztTexLoadSize(ztTexture *tex, int s, int t);
extern ZTDLLEXPORT void ztGetTexLoadSize(const ztTexture *tex, int *s, int *t);
extern ZTDLLEXPORT void ztTexValidMap(ztTexture *tex, ztTextureValidMap *map);
extern ZTDLLEXPORT ztTextureValidMap *ztGetTexValidMap(const ztTexture *tex);

/* Draw side. */
extern ZTDLLEXPORT void ztApplyTex(ztTexture *tex);
extern ZTDLLEXPORT void ztApplyTexMinLOD(ztTexture *tex, float value);
extern ZTDLLEXPORT void ztApplyTexMaxLOD(ztTexture *tex, float value);
extern ZTDLLEXPORT void ztApplyTexLODBias(ztTexture *tex, float s, float t, float r);
extern ZTDLLEXPORT void ztFormatTex(ztTexture *tex);
extern ZTDLLEXPORT void ztLoadTex(ztTexture *tex);
extern ZTDLLEXPORT void ztLoadTexLevel(ztTexture *tex, int level);
extern ZTDLLEXPORT void ztSubloadTex(ztTexture *tex, int source, unsigned int *image, int xsrc,
                                     int ysrc, int srcwid, int xdst, int ydst, int xsize,
                                     int ysize);
extern ZTDLLEXPORT void ztSubloadTexLevel(ztTexture *tex, int source, unsigned int *image,
                                          int xsrc, int ysrc, int srcwid, int xdst, int ydst,
                                          int xsize, int ysize, int level);
extern ZTDLLEXPORT void ztIdleTex(ztTexture *tex);
extern ZTDLLEXPORT int ztIsTexLoaded(const ztTexture *tex);
extern ZTDLLEXPORT int ztIsTexFormatted(const ztTexture *tex);
extern ZTDLLEXPORT int ztLoadTexFile(ztTexture *tex, const char *name);
extern ZTDLLEXPORT int ztSaveTexFile(ztTexture *tex, const char *name);

ZT_EXTERN_C_END

#endif /* ZT_TEXTURE_H */
