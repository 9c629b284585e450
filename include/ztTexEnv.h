/* ztTexEnv: how texels combine with the fragment colour (the texture
 * environment mode and its blend colour). An attribute of a geometry
 * state (ZTSTATE_TEXENV). Compiles as C and as C++ (in C an opaque
 * struct). */
#ifndef ZT_TEXENV_H
#define ZT_TEXENV_H

#include <ztBase.h>
#include <ztObject.h>

#include <stdio.h>

#ifdef __cplusplus
class ztTexEnv;
#else
typedef struct ztTexEnv ztTexEnv;
#endif

#ifdef __cplusplus

class ZTDLLEXPORT ztTexEnv : public ztObject {
public:
    /* GL_MODULATE, blend colour (1, 1, 1, 1), component 0. */
    ztTexEnv();
    /* Returns the GL id and forgets itself in every context state. */
    ~ztTexEnv() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* A mode other than GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE,
     * GL_ADD and GL_COMBINE is reported and kept, but never sent: OpenGL
     * would refuse it. */
    void setMode(int mode);
    int getMode() const { return mode; }
    /* Stored, compared and copied; not sent to OpenGL. */
    void setComponent(int component);
    int getComponent() const { return component; }
    void setBlendColor(float r, float g, float b, float a);
    /* Fills each non-NULL pointer. */
    void getBlendColor(float *r, float *g, float *b, float *a) const;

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
    /* The GL id. */
    int getGLHandle() const override { return glId; }

    int glId;
    int changeCount;
    int mode;
    float blendColor[4];
    int component;

protected:
    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztTexEnv *ztNewTEnv(void *arena);
extern ZTDLLEXPORT ztType *ztGetTEnvClassType(void);
extern ZTDLLEXPORT void ztTEnvMode(ztTexEnv *tenv, int mode);
extern ZTDLLEXPORT int ztGetTEnvMode(const ztTexEnv *tenv);
extern ZTDLLEXPORT void ztTEnvComponent(ztTexEnv *tenv, int component);
extern ZTDLLEXPORT int ztGetTEnvComponent(const ztTexEnv *tenv);
extern ZTDLLEXPORT void ztTEnvBlendColor(ztTexEnv *tenv, float r, float g, float b, float a);
extern ZTDLLEXPORT void ztGetTEnvBlendColor(const ztTexEnv *tenv, float *r, float *g, float *b,
                                            float *a);
extern ZTDLLEXPORT void ztApplyTEnv(ztTexEnv *tenv);
/* The global state's current texture environment. */
extern ZTDLLEXPORT ztTexEnv *ztGetCurTEnv(void);

ZT_EXTERN_C_END

#endif /* ZT_TEXENV_H */
