/* ztTexLOD: the LOD range and bias of the current texture. An attribute
 * of a geometry state (ZTSTATE_TEXLOD); a ztTexture keeps one of its own
 * for its own range and bias. Compiles as C and as C++ (in C an opaque
 * struct). */
#ifndef ZT_TEXLOD_H
#define ZT_TEXLOD_H

#include <ztBase.h>
#include <ztObject.h>

#include <stdio.h>

#ifdef __cplusplus
class ztTexLOD;
#else
typedef struct ztTexLOD ztTexLOD;
#endif

/* flags: set when the LOD object is applied as a texture's own. */
#define ZTTLOD_OWN_BIAS  0x1000
#define ZTTLOD_OWN_RANGE 0x2000
/* flags: told that its bias axes differ where OpenGL takes one bias. */
#define ZTTLOD_BIAS_NOTED 0x4000

/* The range and bias an unset value (32767.0) stands for. */
#define ZTTLOD_MIN_DEFAULT (-1000.0f)
#define ZTTLOD_MAX_DEFAULT 1000.0f

#ifdef __cplusplus

class ZTDLLEXPORT ztTexLOD : public ztObject {
public:
    /* Range -1000 .. 1000, bias 0, 0, 0. */
    ztTexLOD();
    /* Returns the GL id and forgets itself in every context state. */
    ~ztTexLOD() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* 32767.0 stands for -1000 (min) and 1000 (max). */
    void setRange(float min, float max);
    void getRange(float *min, float *max) const;
    /* 32767.0 stands for 0 on each axis. A bias that is infinite or not
     * a number is refused with a warning; a finite one is kept as given
     * and sent within the context's GL_MAX_TEXTURE_LOD_BIAS, the bias
     * OpenGL applies. */
    void setBias(float s, float t, float r);
    void getBias(float *s, float *t, float *r) const;

    /* Records into the open display list, or applies now. */
    void apply();
    /* Applies now, under the state apply protocol, to the current texture. */
    void qv_apply();
    /* Applies as the own LOD object of the texture just bound; mask holds
     * ZTTLOD_OWN_BIAS and ZTTLOD_OWN_RANGE for what the texture sets.
     * `always`: sent even when this context sent it last (the texture's
     * GL object takes other LOD objects too). */
    void qv_texApply(int mask, bool always = false);

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    int glId;
    int changeCount;
    float range[2];
    float bias[3];
    int flags; /* ZTTLOD_* */

protected:
    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztTexLOD *ztNewTLOD(void *arena);
extern ZTDLLEXPORT ztType *ztGetTLODClassType(void);
extern ZTDLLEXPORT void ztTLODRange(ztTexLOD *tlod, float min, float max);
extern ZTDLLEXPORT void ztGetTLODRange(const ztTexLOD *tlod, float *min, float *max);
extern ZTDLLEXPORT void ztTLODBias(ztTexLOD *tlod, float s, float t, float r);
extern ZTDLLEXPORT void ztGetTLODBias(const ztTexLOD *tlod, float *s, float *t, float *r);
extern ZTDLLEXPORT void ztApplyTLOD(ztTexLOD *tlod);
/* The global state's current texture LOD. */
extern ZTDLLEXPORT ztTexLOD *ztGetCurTLOD(void);

ZT_EXTERN_C_END

#endif /* ZT_TEXLOD_H */
