/* ztSprite: turns geometry to face the viewer while it is drawn. Between
 * begin and end every geometry set drawn goes through the general draw
 * routine, which asks the current sprite to turn it: about a fixed axis
 * toward the eye point, or fully toward the eye keeping the viewer's up
 * direction or an axis up. Sets with fewer vertices than the sprite's
 * threshold are turned on the processor into two process-wide scratch
 * arrays; larger ones are drawn under a pushed OpenGL matrix.
 *
 * Geometry is modelled facing -Y (its front toward the viewer when not
 * turned) about the sprite's position, which position() gives.
 *
 * Precomputed rotations (back-door records) let the rotation computed at
 * cull time be replayed at draw time. A sprite belongs to no geometry
 * state; begin, end, position and the back doors record into the open
 * display list.
 *
 * Compiles as C and as C++ (in C a ztSprite is an opaque struct). */
#ifndef ZT_SPRITE_H
#define ZT_SPRITE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztGeoSet.h>
#include <ztMatrix.h>

#include <stdio.h>

#ifdef __cplusplus
class ztSprite;
#else
typedef struct ztSprite ztSprite;
#endif

/* Mode tokens and the rotation values. */
#define ZTSPRITE_ROTATION       0
#define ZTSPRITE_CPU_LIMIT      20
#define ZTSPRITE_ABOUT_AXIS     0 /* about the axis, toward the eye */
#define ZTSPRITE_FACE_VIEWER_UP 1 /* toward the eye, the viewer's up kept */
#define ZTSPRITE_FACE_AXIS_UP   2 /* toward the eye, the axis up */

/* The flags word: the axis kind (low 4 bits) and the matrix flag. */
#define ZTSPRITE_AXIS_X      0x1
#define ZTSPRITE_AXIS_Y      0x2
#define ZTSPRITE_AXIS_Z      0x4
#define ZTSPRITE_AXIS_OTHER  0x8
#define ZTSPRITE_AXIS_MASK   0xF
#define ZTSPRITE_NEED_MATRIX 0x100

ZT_EXTERN_C_BEGIN

/* A rotation about the axis, precomputed: position, sine, cosine. */
typedef struct _ztBackDoorSpriteSinCos {
    float pos[3];
    float sine;
    float cosine;
} _ztBackDoorSpriteSinCos;

/* A full rotation, precomputed: position and the 4 x 4 matrix. */
typedef struct _ztBackDoorSpriteMat {
    float pos[3];
    ztMatrix mat;
} _ztBackDoorSpriteMat;

/* The sprite between begin and end (NULL outside). */
extern ZTDLLEXPORT ztSprite *_ztCurSprite;
/* The precomputed record in use, or NULL. */
extern ZTDLLEXPORT void *_ztCurBackDoorSprite;
/* The position last given. */
extern ZTDLLEXPORT float _ztSpritePos[3];
/* What the general draw routine draws a turned set from: the scratch
 * arrays, or the set's own arrays under a pushed matrix. */
extern ZTDLLEXPORT void *_ztSpriteCoords;
extern ZTDLLEXPORT void *_ztSpriteNorms;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztSprite : public ztObject {
public:
    /* Rotation about the axis, the Z axis, a threshold of 10. */
    ztSprite();
    /* Frees the axis matrix; a current sprite is ended first. */
    ~ztSprite() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ZTSPRITE_ROTATION (a rotation value 0-2) or ZTSPRITE_CPU_LIMIT (the
     * threshold); anything else warns and changes nothing. */
    void setMode(int token, int value);
    /* The rotation, the threshold, or a warning and -1. */
    int getMode(int token) const;
    /* A zero axis warns and changes nothing; an axis other than exactly
     * X, Y or Z is normalised and needs the matrix form. */
    void setAxis(float x, float y, float z);
    void getAxis(float *x, float *y, float *z) const;

    /* Record into the open display list, else act now. */
    void begin();
    static void end();
    static void position(float x, float y, float z);
    /* Makes a precomputed rotation current (with this sprite). */
    void qv_doBackDoor(_ztBackDoorSpriteSinCos *rec);
    void qv_doBackDoor(_ztBackDoorSpriteMat *rec);

    /* ---- the draw side ---- */
    /* A record whose kind is this sprite's form (sine and cosine, or the
     * matrix when qv_needMatrix()). */
    void qv_doBackDoor(void *rec);
    void qv_begin();
    static void qv_end();
    static void qv_position(float x, float y, float z);
    /* Pushes the model-view matrix and multiplies it by m (a matrix
     * pushed before is popped first); qv_pop pops it. */
    static void qv_push(const ztMatrix &m);
    static void qv_pop();
    /* Turns gs toward the eye into _ztSpriteCoords and _ztSpriteNorms, or
     * pushes the rotation (gs NULL: push it now). */
    void qv_transform(ztGeoSet *gs);
    int qv_needMatrix() const { return (flags & ZTSPRITE_NEED_MATRIX) != 0; }
    /* The sine and cosine of the turn about the axis toward eye (model
     * coordinates), from the square-root table. */
    void qv_computeRot(_ztBackDoorSpriteSinCos *rec, const float eye[3]) const;
    /* Rows 0-2 of the record's matrix: the full turn toward eye, given
     * the inverse model matrix and the viewer's frame in model
     * coordinates. */
    void qv_computeRot(_ztBackDoorSpriteMat *rec, const float eye[3], const ztMatrix &invModel,
                       const ztMatrix &viewerFrame) const;

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- fields ---- */
    int threshold;
    unsigned char rotation;
    unsigned char reserved;
    unsigned short flags;  /* ZTSPRITE_AXIS_* kind, ZTSPRITE_NEED_MATRIX */
    ztMatrix *axisMat;     /* takes (0, 0, 1) to the axis (kind 8); owned */
    float axis[3];

protected:
    static ztType *classType;

private:
    void qv_updateNeedMatrix();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztSprite *ztNewSprite(void *arena);
extern ZTDLLEXPORT ztType *ztGetSpriteClassType(void);
extern ZTDLLEXPORT void ztSpriteMode(ztSprite *sprite, int token, int value);
extern ZTDLLEXPORT int ztGetSpriteMode(const ztSprite *sprite, int token);
extern ZTDLLEXPORT void ztSpriteAxis(ztSprite *sprite, float x, float y, float z);
extern ZTDLLEXPORT void ztGetSpriteAxis(const ztSprite *sprite, float *x, float *y, float *z);
extern ZTDLLEXPORT void ztBeginSprite(ztSprite *sprite);
extern ZTDLLEXPORT void ztEndSprite(void);
extern ZTDLLEXPORT void ztPositionSprite(float x, float y, float z);
extern ZTDLLEXPORT ztSprite *ztGetCurSprite(void);

ZT_EXTERN_C_END

#endif /* ZT_SPRITE_H */
