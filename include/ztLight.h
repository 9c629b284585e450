/* ztLight: one OpenGL light source: colours, position, spot direction and
 * cone, attenuation. A geometry state holds an array of eight lights
 * (ZTSTATE_LIGHTS). While on, a light occupies one of the eight GL light
 * slots of the current context; a slot is chosen when the light is turned
 * on, and a light prefers the slot it had before in that context.
 *
 * Position and spot direction are sent when the light is turned on, so
 * they are taken in the coordinates of the model-view matrix current then.
 *
 * Compiles as C and as C++ (in C a ztLight is an opaque struct). */
#ifndef ZT_LIGHT_H
#define ZT_LIGHT_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztGeoState.h>

#ifdef __cplusplus
class ztLight;
#else
typedef struct ztLight ztLight;
#endif

/* Colours: the OpenGL enumerants. */
#define ZTLT_AMBIENT  0x1200 /* GL_AMBIENT */
#define ZTLT_DIFFUSE  0x1201 /* GL_DIFFUSE */
#define ZTLT_SPECULAR 0x1202 /* GL_SPECULAR */

#ifdef __cplusplus

class ZTDLLEXPORT ztLight : public ztObject {
public:
    /* A GL id; off; black ambient, white diffuse and specular; a
     * directional light along +Z; no spot; constant attenuation 1. */
    ztLight();
    /* Releases the GL id. A light that is on in the current context is
     * switched off there; every context state forgets it. */
    ~ztLight() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- values ---- */
    void setColor(int which, float r, float g, float b);
    void getColor(int which, float *r, float *g, float *b) const;
    /* Obsolete forms of the ambient colour (with an Info message). */
    void setAmbient(float r, float g, float b);
    void getAmbient(float *r, float *g, float *b) const;
    /* w = 0: directional; w > 0: positional. */
    void setPos(float x, float y, float z, float w);
    void getPos(float *x, float *y, float *z, float *w) const;
    /* Values OpenGL refuses (a negative attenuation, a spot exponent
     * outside 0..128, a cutoff outside 0..90 other than 180) are replaced
     * by the nearest it accepts, with an Info note. */
    void setAtten(float constant, float linear, float quadratic);
    void getAtten(float *constant, float *linear, float *quadratic) const;
    void setSpotDir(float x, float y, float z);
    void getSpotDir(float *x, float *y, float *z) const;
    void setSpotCone(float exponent, float cutoff);
    void getSpotCone(float *exponent, float *cutoff) const;
    void setSpotCutoffDelta(float delta);
    float getSpotCutoffDelta() const { return cutoffDelta; }

    /* ---- on and off ---- */
    /* Turn the light on or off in the current state (recorded when a
     * display list is open). */
    void on();
    void off();
    int isOn() const { return onFlag > 0; }
    /* Makes the lights of an array of eight (NULL entries allowed) the
     * lights that are on: the others are turned off, these on. */
    static void apply(ztLight **lights);

    /* ---- draw side ---- */
    void qv_on();
    void qv_off();
    static void qv_apply(ztLight **lights);
    /* Sets or clears the per-vertex lighting bit (ZTSHADE_LOCAL) of a
     * geometry state's shade-tracking byte: set when its light model has
     * a local viewer, or else any of its lights is positional. */
    static void qv_computeLocalLighting(ztGeoState *gstate);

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
    int glId;
    int changeCount;
    int onFlag;            /* 1 while on in some state */
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float position[4];
    float spotDir[3];
    float spotExponent;
    float spotCutoff;      /* degrees */
    float atten[3];        /* constant, linear, quadratic */
    float cutoffDelta;     /* kept, never sent */

protected:
    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztLight *ztNewLight(void *arena);
extern ZTDLLEXPORT ztType *ztGetLightClassType(void);
extern ZTDLLEXPORT void ztLightColor(ztLight *lt, int which, float r, float g, float b);
extern ZTDLLEXPORT void ztGetLightColor(const ztLight *lt, int which, float *r, float *g,
                                        float *b);
extern ZTDLLEXPORT void ztLightAmbient(ztLight *lt, float r, float g, float b);
extern ZTDLLEXPORT void ztGetLightAmbient(const ztLight *lt, float *r, float *g, float *b);
extern ZTDLLEXPORT void ztLightPos(ztLight *lt, float x, float y, float z, float w);
extern ZTDLLEXPORT void ztGetLightPos(const ztLight *lt, float *x, float *y, float *z,
                                      float *w);
extern ZTDLLEXPORT void ztLightAtten(ztLight *lt, float constant, float linear,
                                     float quadratic);
extern ZTDLLEXPORT void ztGetLightAtten(const ztLight *lt, float *constant, float *linear,
                                        float *quadratic);
extern ZTDLLEXPORT void ztSpotLightDir(ztLight *lt, float x, float y, float z);
extern ZTDLLEXPORT void ztGetSpotLightDir(const ztLight *lt, float *x, float *y, float *z);
extern ZTDLLEXPORT void ztSpotLightCone(ztLight *lt, float exponent, float cutoff);
extern ZTDLLEXPORT void ztGetSpotLightCone(const ztLight *lt, float *exponent,
                                           float *cutoff);
extern ZTDLLEXPORT void ztSpotLightCutoffDelta(ztLight *lt, float delta);
extern ZTDLLEXPORT float ztGetSpotLightCutoffDelta(const ztLight *lt);
extern ZTDLLEXPORT void ztLightOn(ztLight *lt);
extern ZTDLLEXPORT void ztLightOff(ztLight *lt);
extern ZTDLLEXPORT int ztIsLightOn(const ztLight *lt);
/* Copies the lights on in the global state, packed in slot order, into
 * out (room for eight) and answers their number. */
extern ZTDLLEXPORT int ztGetCurLights(ztLight **out);

ZT_EXTERN_C_END

#endif /* ZT_LIGHT_H */
