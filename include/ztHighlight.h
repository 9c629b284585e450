/* ztHighlight: how a highlighted geometry set is drawn over (or instead
 * of) its normal rendering: filled in a colour, stippled or textured,
 * outlined (plain or stippled), with its vertices as points, its normals
 * as lines, or its bounding box, in a foreground and a background colour
 * with an alpha.
 *
 * A geometry state holds the current highlight (ZTSTATE_HIGHLIGHT) and
 * ZTSTATE_ENHIGHLIGHTING switches highlighting on; a geometry set may
 * carry a highlight of its own (ztGeoSet::setHlight). While a set is
 * drawn with a highlight, its geometry is copied into the highlight's
 * private scratch set (qv_copyGSet) and drawn in the highlight's styles
 * (qv_draw).
 *
 * Compiles as C and as C++ (in C a ztHighlight is an opaque struct). */
#ifndef ZT_HIGHLIGHT_H
#define ZT_HIGHLIGHT_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztGeoState.h>
#include <ztGeoSet.h>
#include <ztMaterial.h>
#include <ztTexture.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>

#include <stdint.h>
#include <stdio.h>

#ifndef __cplusplus
#ifndef ZT_HIGHLIGHT_TYPEDEF
#define ZT_HIGHLIGHT_TYPEDEF
typedef struct ztHighlight ztHighlight;
#endif
#endif

/* Mode bits (setMode keeps the low 14). */
#define ZTHL_OUTLINE            0x0001 /* outlines (wireframe) */
#define ZTHL_OUTLINE_SWAPCOLORS 0x0002 /* outlines in the background colour first */
#define ZTHL_OUTLINE_STIPPLE    0x0004 /* stippled outlines, foreground line pattern */
#define ZTHL_OUTLINE_STIPPLE2   0x0008 /* two-tone stippled outlines */
#define ZTHL_FILL               0x0010 /* filled */
#define ZTHL_FILL_STIPPLE       0x0020 /* stippled fill, foreground fill pattern */
#define ZTHL_FILL_STIPPLE2      0x0040 /* two-tone stippled fill */
#define ZTHL_FILL_TEXTURE       0x0080 /* textured fill */
#define ZTHL_FILL_SWAPCOLORS    0x0100 /* fills in the background colour first */
#define ZTHL_ONLY               0x0200 /* the highlight without the set itself */
#define ZTHL_VERTICES           0x0400 /* the vertices as points */
#define ZTHL_NORMALS            0x0800 /* the normals as lines */
#define ZTHL_BOX_OUTLINE        0x1000 /* the bounding box's edges */
#define ZTHL_BOX_FILL           0x2000 /* the bounding box's faces */
#define ZTHL_MODE_MASK          0x3FFF

/* Colour and pattern selectors of setColor, setLinePat, setFillPat. */
#define ZTHL_FG 1
#define ZTHL_BG 2

#ifdef __cplusplus

class ZTDLLEXPORT ztHighlight : public ztObject {
public:
    /* ZTHL_FILL; white foreground, black background, alpha 1; a scratch
     * geometry set in the highlight's arena; point size 3, line width 2,
     * normal length 0 plus 0.1 of the bound; the default patterns. */
    ztHighlight();
    /* Releases the texture, environment and generator (in use and the
     * user's), the geometry state and the scratch set; forgets itself in
     * every context state. */
    ~ztHighlight() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Mode 0 is refused (Debug message); otherwise the low 14 bits are
     * kept and the colour roles and stipple styles follow. */
    void setMode(unsigned int mode);
    unsigned int getMode() const { return mode; }

    /* A geometry state applied before the highlight draws, held by
     * reference, or (setGStateIndex) an index into the geometry-state
     * table in force; a negative index clears it. */
    void setGState(ztGeoState *gs);
    void setGStateIndex(int i);
    /* The index, or -1 when the geometry state is not an index. */
    int getGStateIndex() const;
    /* The geometry state, or the table's entry at the index (NULL
     * outside the table or without one). */
    ztGeoState *getGState() const;

    /* which ZTHL_FG or ZTHL_BG: the RGB of that colour (alpha apart);
     * other values change or fill nothing. */
    void setColor(unsigned int which, float r, float g, float b);
    void getColor(unsigned int which, float *r, float *g, float *b) const;
    /* The alpha, also of both colours. */
    void setAlpha(float a);
    float getAlpha() const { return alpha; }

    void setLinePat(int which, unsigned short pattern);
    /* A bad selector warns and answers 0. */
    unsigned short getLinePat(int which) const;
    /* 128 bytes (32 x 32 bits, rows bottom up, as glPolygonStipple). */
    void setFillPat(int which, const unsigned int *pattern);
    void getFillPat(int which, unsigned int *pattern) const;

    /* The user's texture, environment and generator for textured fills
     * (NULL: the private defaults); each takes a reference and releases
     * what it replaces. */
    void setTex(ztTexture *tex);
    ztTexture *getTex() const { return userTex; }
    void setTEnv(ztTexEnv *tenv);
    ztTexEnv *getTEnv() const { return userTEnv; }
    void setTGen(ztTexGen *tgen);
    ztTexGen *getTGen() const { return userTGen; }

    void setPntSize(float size) { pointSize = size; }
    float getPntSize() const { return pointSize; }
    void setLineWidth(float width) { lineWidth = width; }
    float getLineWidth() const { return lineWidth; }
    /* Normals are drawn length + boundsScale x the largest extent of the
     * set's bound long. */
    void setNormalLength(float length, float boundsScale);
    void getNormalLength(float *length, float *boundsScale) const;

    /* Records into the open display list, else qv_apply(). */
    void apply();
    /* Makes this the global state's highlight now (apply protocol). */
    void qv_apply();

    /* The highlight a set is drawn with: the global state's when it
     * overrides the highlight, else the set's own, else the global one
     * (NULL for none; the marker (ztHighlight *)1 is none). */
    static ztHighlight *qv_resolveHlight(const ztGeoSet *gs);
    /* The set's geometry (and what the styles need of its bindings) into
     * the scratch set. */
    void qv_copyGSet(ztGeoSet *gs);
    /* The styles over the scratch set's geometry. */
    void qv_draw();

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    /* Distinct highlights never compare equal. */
    int compare(const ztMemory *other) const override;
    /* Everything but the geometry state and the private material. */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- fields ---- */
    unsigned int mode;
    unsigned char gstateIsIndex;
    /* The scratch set's per-vertex normals come one per vertex whatever
     * its type: they are the normal list of a set drawn from its packed
     * array (set by qv_copyGSet). */
    unsigned char listNormalsPerVertex;
    float fgColor[4];
    float bgColor[4];
    /* Each points at fgColor or bgColor (the swap bits exchange them). */
    const float *outlineColor, *outlineColor2;
    const float *fillColor, *fillColor2;
    ztGeoSet *gset;          /* the scratch set (held) */
    ztMaterial *mtl;         /* lit fills; made on first need (held) */
    ztTexture *tex, *userTex;
    ztTexEnv *tenv, *userTEnv;
    ztTexGen *tgen, *userTGen;
    union {
        ztGeoState *ptr;
        intptr_t index;      /* gstateIsIndex */
    } gstate;
    float alpha;
    float normalLength;
    float normalBoundsScale;
    float pointSize;
    float lineWidth;
    short fillStippleStyle;    /* 0, 1 or 2 */
    short outlineStippleStyle; /* 1 or 2 */
    unsigned short fgLinePat, bgLinePat;
    unsigned char fgFillPat[128];
    unsigned char bgFillPat[128];

protected:
    static ztType *classType;

private:
    void qv_setRoles();
    void qv_releaseGState();
    void qv_drawScratch();
    void qv_doMtl();
    void qv_initMtl();
    void qv_initTex();
    void qv_hlFill();
    void qv_hlStipple();
    void qv_hlTex();
    void qv_hlLines();
    void qv_hlPoints();
    void qv_hlNormals();
    void qv_hlBBox(int flags);
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztHighlight *ztNewHlight(void *arena);
extern ZTDLLEXPORT ztType *ztGetHlightClassType(void);
extern ZTDLLEXPORT void ztHlightMode(ztHighlight *hl, unsigned int mode);
extern ZTDLLEXPORT unsigned int ztGetHlightMode(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightGState(ztHighlight *hl, ztGeoState *gstate);
extern ZTDLLEXPORT ztGeoState *ztGetHlightGState(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightGStateIndex(ztHighlight *hl, int i);
extern ZTDLLEXPORT int ztGetHlightGStateIndex(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightColor(ztHighlight *hl, unsigned int which, float r, float g,
                                      float b);
extern ZTDLLEXPORT void ztGetHlightColor(const ztHighlight *hl, unsigned int which, float *r,
                                         float *g, float *b);
extern ZTDLLEXPORT void ztHlightAlpha(ztHighlight *hl, float a);
extern ZTDLLEXPORT float ztGetHlightAlpha(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightNormalLength(ztHighlight *hl, float length, float boundsScale);
extern ZTDLLEXPORT void ztGetHlightNormalLength(const ztHighlight *hl, float *length,
                                                float *boundsScale);
extern ZTDLLEXPORT void ztHlightLineWidth(ztHighlight *hl, float width);
extern ZTDLLEXPORT float ztGetHlightLineWidth(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightPntSize(ztHighlight *hl, float size);
extern ZTDLLEXPORT float ztGetHlightPntSize(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightLinePat(ztHighlight *hl, int which, unsigned short pattern);
extern ZTDLLEXPORT unsigned short ztGetHlightLinePat(const ztHighlight *hl, int which);
extern ZTDLLEXPORT void ztHlightFillPat(ztHighlight *hl, int which, const unsigned int *pattern);
extern ZTDLLEXPORT void ztGetHlightFillPat(const ztHighlight *hl, int which,
                                           unsigned int *pattern);
extern ZTDLLEXPORT void ztHlightTex(ztHighlight *hl, ztTexture *tex);
extern ZTDLLEXPORT ztTexture *ztGetHlightTex(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightTEnv(ztHighlight *hl, ztTexEnv *tenv);
extern ZTDLLEXPORT ztTexEnv *ztGetHlightTEnv(const ztHighlight *hl);
extern ZTDLLEXPORT void ztHlightTGen(ztHighlight *hl, ztTexGen *tgen);
extern ZTDLLEXPORT ztTexGen *ztGetHlightTGen(const ztHighlight *hl);
extern ZTDLLEXPORT void ztApplyHlight(ztHighlight *hl);
/* The global geometry state's highlight. */
extern ZTDLLEXPORT ztHighlight *ztGetCurHlight(void);

ZT_EXTERN_C_END

#endif /* ZT_HIGHLIGHT_H */
