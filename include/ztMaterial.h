/* ztMaterial: the surface material of a geometry state: the OpenGL
 * lighting material of the front side, the back side or both, with the
 * colour-material (colour tracking) mode of each side. A geometry state
 * holds one material for the front (ZTSTATE_FRONTMTL) and one for the back
 * (ZTSTATE_BACKMTL).
 *
 * Setters change only the object and advance its change count; applying
 * sends to OpenGL the components that differ from the material applied
 * before it on that side and that colour tracking does not drive, or
 * records a command while a display list is open.
 *
 * Compiles as C and as C++ (in C a ztMaterial is an opaque struct). */
#ifndef ZT_MATERIAL_H
#define ZT_MATERIAL_H

#include <ztBase.h>
#include <ztObject.h>

#ifdef __cplusplus
class ztMaterial;
#else
typedef struct ztMaterial ztMaterial;
#endif

/* Sides (GL_FRONT, GL_BACK, GL_FRONT_AND_BACK). */
#define ZTMTL_FRONT 1
#define ZTMTL_BACK  2
#define ZTMTL_BOTH  3

/* Colours: the OpenGL enumerants. */
#define ZTMTL_AMBIENT  0x1200 /* GL_AMBIENT */
#define ZTMTL_DIFFUSE  0x1201 /* GL_DIFFUSE */
#define ZTMTL_SPECULAR 0x1202 /* GL_SPECULAR */
#define ZTMTL_EMISSION 0x1600 /* GL_EMISSION */

/* Colour modes: one of the colour enumerants above, both ambient and
 * diffuse, or no tracking on that side. */
#define ZTMTL_CMODE_AMBIENT_AND_DIFFUSE 0x1602 /* GL_AMBIENT_AND_DIFFUSE */
#define ZTMTL_CMODE_OFF                 0

/* The largest shininess OpenGL accepts. */
#define ZTMTL_MAX_SHININESS 128.0f

#ifdef __cplusplus

class ZTDLLEXPORT ztMaterial : public ztObject {
public:
    /* A GL id, front side, grey ambient and diffuse, no shininess, both
     * sides tracking ambient and diffuse. */
    ztMaterial();
    /* Releases the GL id; the material is forgotten by every context
     * state that still points at it. */
    ~ztMaterial() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- sides ---- */
    /* The side apply uses (ZTMTL_FRONT, _BACK, _BOTH). */
    void setSide(int side);
    int getSide() const { return applySide; }
    /* Sets the apply side alone (a geometry state tells a material the
     * side it holds it for). */
    void qv_setSide(int side);

    /* ---- colour tracking ---- */
    /* A mode OpenGL does not know is kept as given but tracks nothing. */
    void setColorMode(int side, int mode);
    /* The front mode for 1, the back mode for 2, otherwise -1. */
    int getColorMode(int side) const;

    /* ---- values ---- */
    /* Also the alpha of every colour. */
    void setAlpha(float alpha);
    float getAlpha() const { return alpha; }
    /* Clamped to 0..128. */
    void setShininess(float shininess);
    float getShininess() const { return shininess; }
    void setColor(int which, float r, float g, float b);
    void getColor(int which, float *r, float *g, float *b) const;

    /* True when a side tracks the emission colour or the emission colour
     * has a component above 0 (the pass filter of geometry sets asks). */
    int isEmissive() const { return emissive; }
    /* The colour the tracking of a side (1 front, 2 back) replaces. */
    const float *qv_getTrackedColor(int side) const
    {
        return side == ZTMTL_BACK ? backTracked : frontTracked;
    }

    /* ---- apply ---- */
    /* qv_applySide(the apply side). */
    void apply();
    /* Records into the open display list, else qv_apply(side). */
    void qv_applySide(int side);
    /* Applies now to the sides given (1, 2 or 3) under the state
     * protocol. */
    void qv_apply(int side);
    /* Sends the components that colour tracking does not drive and that
     * differ from the previous material's. */
    void qv_applyImmediate(unsigned int glSide, int mode, const ztMaterial *prev, int prevMode);

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int getGLHandle() const override { return glId; }

    /* ---- fields ---- */
    int glId;                     /* from _ztNewId */
    int changeCount;              /* the stamp of the last change */
    int applySide;                /* side used by apply */
    int side;                     /* side last given to setSide */
    unsigned short frontColorMode;
    unsigned short backColorMode;
    float alpha;
    float ambient[4];
    float diffuse[4];
    float emission[4];
    float specular[4];
    float sentSpecular[4];        /* specular as sent: (0, 0, 0, 1) without shininess */
    float *frontTracked;          /* the colour front tracking replaces */
    float *backTracked;
    float shininess;
    int emissive;                 /* derived: see isEmissive */

protected:
    static ztType *classType;

private:
    void qv_computeDerived();
    void qv_refreshSentSpecular();
    void qv_changed();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztMaterial *ztNewMtl(void *arena);
extern ZTDLLEXPORT ztType *ztGetMtlClassType(void);
extern ZTDLLEXPORT void ztMtlSide(ztMaterial *mtl, int side);
extern ZTDLLEXPORT int ztGetMtlSide(const ztMaterial *mtl);
extern ZTDLLEXPORT void ztMtlAlpha(ztMaterial *mtl, float alpha);
extern ZTDLLEXPORT float ztGetMtlAlpha(const ztMaterial *mtl);
extern ZTDLLEXPORT void ztMtlShininess(ztMaterial *mtl, float shininess);
extern ZTDLLEXPORT float ztGetMtlShininess(const ztMaterial *mtl);
extern ZTDLLEXPORT void ztMtlColor(ztMaterial *mtl, int which, float r, float g, float b);
extern ZTDLLEXPORT void ztGetMtlColor(const ztMaterial *mtl, int which, float *r, float *g,
                                      float *b);
extern ZTDLLEXPORT void ztMtlColorMode(ztMaterial *mtl, int side, int mode);
extern ZTDLLEXPORT int ztGetMtlColorMode(const ztMaterial *mtl, int side);
extern ZTDLLEXPORT void ztApplyMtl(ztMaterial *mtl);
/* The global state's current front (1) or back (2) material. */
extern ZTDLLEXPORT ztMaterial *ztGetCurMtl(int side);

ZT_EXTERN_C_END

#endif /* ZT_MATERIAL_H */
