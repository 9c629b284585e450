/* ztTexGen: automatic generation of the four texture coordinates (S, T,
 * R, Q). An attribute of a geometry state (ZTSTATE_TEXGEN). Compiles as C
 * and as C++ (in C an opaque struct). */
#ifndef ZT_TEXGEN_H
#define ZT_TEXGEN_H

#include <ztBase.h>
#include <ztObject.h>

#include <stdio.h>

#ifdef __cplusplus
class ztTexGen;
#else
typedef struct ztTexGen ztTexGen;
#endif

/* Generation modes besides GL_EYE_LINEAR, GL_OBJECT_LINEAR and
 * GL_SPHERE_MAP (0 = none). */
#define ZTTG_EYE_PLANE_IDENT         0x23FF /* eye-linear, plane given in eye coordinates */
#define ZTTG_EYE_LINE_IDENT          0x23FE /* eye distance to a line given in eye coordinates */
#define ZTTG_EYE_DISTANCE_TO_LINE    0x81F2 /* point/line generation: eye distance to a line */
#define ZTTG_OBJECT_DISTANCE_TO_LINE 0x81F3 /* point/line generation: object distance */

/* flags: some enabled coordinate uses GL_EYE_LINEAR. */
#define ZTTG_FLAG_EYE_LINEAR 0x8

#ifdef __cplusplus

class ZTDLLEXPORT ztTexGen : public ztObject {
public:
    /* No coordinate generated; planes (1,0,0,0), (0,1,0,0), (0,0,1,0),
     * (0,0,0,1); reference points 0. */
    ztTexGen();
    /* Returns the GL id and forgets itself in every context state. */
    ~ztTexGen() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* coord 0-3. A non-zero mode is stored and enables the coordinate;
     * mode 0 only disables it. GL_SPHERE_MAP on coordinate 2 or 3 is
     * reported and never sent (OpenGL would refuse it). */
    void setMode(int coord, int mode);
    /* The mode when the coordinate is enabled, else 0; -1 for a bad
     * coordinate. */
    int getMode(int coord) const;
    /* The stored mode, enabled or not. */
    int qv_getMode(int coord) const;
    void setPlane(int coord, float a, float b, float c, float d);
    void getPlane(int coord, float *a, float *b, float *c, float *d) const;
    /* A line through (x, y, z) along (dx, dy, dz). */
    void setPoint(int coord, float x, float y, float z, float dx, float dy, float dz);
    void getPoint(int coord, float *x, float *y, float *z) const;
    /* Bits 1 S, 2 T, 4 R, 8 Q of the enabled coordinates. */
    unsigned int getEnabledCoords() const;

    /* Records into the open display list, or applies now. */
    void apply();
    /* Applies now, under the state apply protocol. */
    void qv_apply();

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int getGLHandle() const override { return glId; }

    int glId;
    int changeCount;
    int mode[4];
    int enabled[4];
    float plane[4][4];
    float point[4][8]; /* x, y, z, 1, dx, dy, dz, 1 */
    int flags;         /* ZTTG_FLAG_* */

protected:
    static ztType *classType;

private:
    bool badCoord(const char *message, int coord) const;
    void updateFlags();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztTexGen *ztNewTGen(void *arena);
extern ZTDLLEXPORT ztType *ztGetTGenClassType(void);
extern ZTDLLEXPORT void ztTGenMode(ztTexGen *tgen, int coord, int mode);
extern ZTDLLEXPORT int ztGetTGenMode(const ztTexGen *tgen, int coord);
extern ZTDLLEXPORT void ztTGenPoint(ztTexGen *tgen, int coord, float x, float y, float z,
                                    float dx, float dy, float dz);
extern ZTDLLEXPORT void ztGetTGenPoint(const ztTexGen *tgen, int coord, float *x, float *y,
                                       float *z);
extern ZTDLLEXPORT void ztTGenPlane(ztTexGen *tgen, int coord, float a, float b, float c,
                                    float d);
extern ZTDLLEXPORT void ztGetTGenPlane(const ztTexGen *tgen, int coord, float *a, float *b,
                                       float *c, float *d);
extern ZTDLLEXPORT void ztApplyTGen(ztTexGen *tgen);
/* The global state's current texture generator. */
extern ZTDLLEXPORT ztTexGen *ztGetCurTGen(void);

ZT_EXTERN_C_END

#endif /* ZT_TEXGEN_H */
