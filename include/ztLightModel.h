/* ztLightModel: the lighting-model switches of OpenGL (local viewer,
 * two-sided lighting) and the global ambient colour. A geometry state
 * holds one (ZTSTATE_LIGHTMODEL).
 *
 * Compiles as C and as C++ (in C a ztLightModel is an opaque struct). */
#ifndef ZT_LIGHTMODEL_H
#define ZT_LIGHTMODEL_H

#include <ztBase.h>
#include <ztObject.h>

#ifdef __cplusplus
class ztLightModel;
#else
typedef struct ztLightModel ztLightModel;
#endif

#ifdef __cplusplus

class ZTDLLEXPORT ztLightModel : public ztObject {
public:
    /* A GL id; infinite viewer, one-sided, ambient (0.2, 0.2, 0.2, 1). */
    ztLightModel();
    /* Releases the GL id; every context state forgets it. */
    ~ztLightModel() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void setLocal(int local);
    int getLocal() const { return local; }
    void setTwoSide(int twoSide);
    int getTwoSide() const { return twoSide; }
    /* Kept only (never sent). */
    void setColorControl(int control);
    int getColorControl() const { return colorControl; }
    void setAmbient(float r, float g, float b);
    void getAmbient(float *r, float *g, float *b) const;
    /* Kept only (never sent). */
    void setAtten(float constant, float linear, float quadratic);
    void getAtten(float *constant, float *linear, float *quadratic) const;

    /* Records into the open display list, else qv_apply(). */
    void apply();
    /* Applies now under the state protocol; sends only when this is not
     * the current light model or it changed since this context saw it. */
    void qv_apply();

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int getGLHandle() const override { return glId; }

    /* ---- fields ---- */
    int glId;
    int changeCount;
    int twoSide;
    int colorControl;
    int local;
    float ambient[4];
    float atten[3];

protected:
    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztLightModel *ztNewLModel(void *arena);
extern ZTDLLEXPORT ztType *ztGetLModelClassType(void);
extern ZTDLLEXPORT void ztLModelLocal(ztLightModel *lm, int local);
extern ZTDLLEXPORT int ztGetLModelLocal(const ztLightModel *lm);
extern ZTDLLEXPORT void ztLModelTwoSide(ztLightModel *lm, int twoSide);
extern ZTDLLEXPORT int ztGetLModelTwoSide(const ztLightModel *lm);
extern ZTDLLEXPORT void ztLModelColorControl(ztLightModel *lm, int control);
extern ZTDLLEXPORT int ztGetLModelColorControl(const ztLightModel *lm);
extern ZTDLLEXPORT void ztLModelAmbient(ztLightModel *lm, float r, float g, float b);
extern ZTDLLEXPORT void ztGetLModelAmbient(const ztLightModel *lm, float *r, float *g,
                                           float *b);
extern ZTDLLEXPORT void ztLModelAtten(ztLightModel *lm, float constant, float linear,
                                      float quadratic);
extern ZTDLLEXPORT void ztGetLModelAtten(const ztLightModel *lm, float *constant,
                                         float *linear, float *quadratic);
extern ZTDLLEXPORT void ztApplyLModel(ztLightModel *lm);
extern ZTDLLEXPORT ztLightModel *ztGetCurLModel(void);

ZT_EXTERN_C_END

#endif /* ZT_LIGHTMODEL_H */
