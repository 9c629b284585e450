/* Light sources: leaves that place a light in the scene graph. A light
 * source wraps a ztLight (colours, position, spot, attenuation) and adds
 * an on/off switch, an intensity and three effects the channel draws in
 * passes of their own: a texture projected from the light through a
 * projection frustum, shadows from a depth map rendered from the light,
 * and a fog applied in the light's pass.
 *
 * The transform above the node places the light: the cull's light-source
 * pass visits each light source under its accumulated matrix and hands
 * it to the channel, which turns it on for the frame (at most eight per
 * channel). Flattening moves the position and spot direction into the
 * light itself, transformed as OpenGL transforms them (by the matrix).
 *
 * A geometry state's light array (ZTSTATE_LIGHTS) is the whole set of
 * lights for what that state draws: every light on that is not in it is
 * turned off meanwhile. A light array in a scene's geometry state
 * therefore turns the light sources off for the whole scene; one on a
 * geometry set's own state lights that set alone, the light sources
 * coming back on after it.
 *
 * Compiles as C and as C++ (in C a ztLightSource is an opaque struct). */
#ifndef ZT_LIGHTSOURCE_H
#define ZT_LIGHTSOURCE_H

#include <ztFog.h>
#include <ztFrustum.h>
#include <ztLight.h>
#include <ztNode.h>
#include <ztTexture.h>

/* Modes (ztLSourceMode). */
#define ZTLSOURCE_PROJECTION      0 /* project the projected texture */
#define ZTLSOURCE_SHADOW          1 /* cast shadows */
#define ZTLSOURCE_FOG             2 /* apply the light's fog in its pass */
#define ZTLSOURCE_KEEP_SHADOW_MAP 3 /* neither cull nor render the shadow map again */

/* Values (ztLSourceVal). */
#define ZTLSOURCE_SHADOW_FILTER 9  /* GL filter of the shadow texture */
#define ZTLSOURCE_OFFSET_FACTOR 10 /* polygon offset of the map's render; 1: none */
#define ZTLSOURCE_DEPTH_NEAR    11 /* near end of the map's depth range, and the shadow bias */
#define ZTLSOURCE_SHADOW_SIZE   12 /* the map's width and height, a power of two */
#define ZTLSOURCE_INTENSITY     13 /* factor of the light's colours */

/* Attributes (ztLSourceAttr). */
#define ZTLSOURCE_SHADOW_TEXTURE 20 /* ztTexture: the depth texture of the map */
#define ZTLSOURCE_PROJ_TEXTURE   21 /* ztTexture */
#define ZTLSOURCE_FOG_OBJECT     22 /* ztFog */
#define ZTLSOURCE_PROJ_FRUSTUM   23 /* ztFrustum: the light's viewing volume */

#ifdef __cplusplus

class ztDispList;

class ZTDLLEXPORT ztLightSource : public ztNode {
public:
    enum {
        UPDATE_LIGHT = 98, /* the light's contents */
        UPDATE_MODES = 99, /* on flag, modes, keep-shadow-map, intensity */
        UPDATE_ATTRS = 100 /* attributes and values */
    };

    /* A light source in the current buffer, entered in its light-source
     * list: on, no modes, map size 256, filter GL_LINEAR, offset factor
     * 1, depth near 1/512, intensity 1. */
    ztLightSource();
    /* The copy of src for `buffer`, with a light of its own. */
    ztLightSource(const ztLightSource *src, ztBuffer *buffer);
    ~ztLightSource() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- the light ---- */
    void nb_setColor(int which, float r, float g, float b);
    void nb_getColor(int which, float *r, float *g, float *b) const;
    void nb_setAmbient(float r, float g, float b);
    void nb_getAmbient(float *r, float *g, float *b);
    void nb_setPos(float x, float y, float z, float w);
    void nb_getPos(float *x, float *y, float *z, float *w) const;
    void nb_setAtten(float c, float l, float q);
    void nb_getAtten(float *c, float *l, float *q) const;
    void nb_setSpotDir(float x, float y, float z);
    void nb_getSpotDir(float *x, float *y, float *z) const;
    void nb_setSpotCone(float a, float b);
    void nb_getSpotCone(float *a, float *b) const;
    void nb_setSpotCutoffDelta(float d);
    float nb_getSpotCutoffDelta() const;
    void nb_on();
    void nb_off();
    int nb_isOn() const { return on; }

    /* ---- modes, values and attributes ----
     * Unknown selectors are reported and change nothing (getters: -1,
     * -1.0 and NULL). Projection and shadows need the platform's
     * projective and depth textures. Turning shadows on makes the depth
     * texture the map is rendered into. Values that are not finite, and
     * a size that is no power of two, are refused; each attribute must be
     * of its class (textures, a fog, a frustum) or NULL. */
    void nb_setMode(int mode, int value);
    int nb_getMode(int mode) const;
    void nb_setVal(int which, float value);
    float nb_getVal(int which) const;
    void nb_setAttr(int which, void *obj);
    void *nb_getAttr(int which) const;

    /* ---- what the channel reads ---- */
    ztLight *zt_getLight() const { return light; }
    /* Records the light's contents after a caller changed it directly. */
    void zt_updateLight() { zt_addUpdate(UPDATE_LIGHT); }
    int zt_getProjEnable() const { return projMode && projFrustum && projTex; }
    int zt_getShadEnable() const { return shadowMode && projFrustum; }
    int zt_getFogEnable() const { return fogMode && fog; }
    int zt_isMultipass() const { return zt_getProjEnable() || zt_getShadEnable(); }
    ztTexture *zt_getShadowTex() const { return shadowTex; }
    ztTexture *zt_getProjTex() const { return projTex; }
    ztFrustum *zt_getProjFrustum() const { return projFrustum; }
    ztFog *zt_getFog() const { return fog; }
    float zt_getIntensity() const { return intensity; }
    float zt_getDepthNear() const { return depthNear; }
    int zt_keepsShadowMap() const { return keepShadowMap != 0; }
    /* Renders the channel's culled shadow casters (dl) from the light
     * (m: world to the light's view, which looks along +Y with its spot
     * direction turned onto it) and copies the depth into the shadow
     * texture.
     * A channel smaller than the map is given a Notice; one too small
     * to hold any of it (after the 32-pixel alignment) gets no map. */
    void zt_makeShadowMap(ztChannel *chan, ztDispList *dl, const ztMatrix &m);

    /* ---- copies ---- */
    /* Mode 0 (a buffer copy) makes the copy's own light first and shares
     * the attributes; mode 1 (a node of its own) references them. Both
     * copy the light's contents, flags, modes and values. */
    void zt_copy(const ztLightSource *src, int mode);

    /* ---- overrides ---- */
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    int nb_flatten(ztTraverser *trav) override;
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

protected:
    static ztType *classType;

private:
    void zt_makeShadowTex();
    void zt_lightChanged();

    ztLight *light;
    uint8_t on;
    uint8_t projMode;
    uint8_t shadowMode;
    uint8_t fogMode;
    int32_t keepShadowMap;
    ztTexture *shadowTex;
    int32_t shadowSize;
    int32_t shadowFilter;
    float offsetFactor;
    float depthNear;
    float intensity;
    ztTexture *projTex;
    ztFrustum *projFrustum;
    ztFog *fog;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztLightSource ztLightSource;
#endif

/* Getters fill the outputs that are not NULL. */
extern ZTDLLEXPORT ztLightSource *ztNewLSource(void);
extern ZTDLLEXPORT ztType *ztGetLSourceClassType(void);
extern ZTDLLEXPORT void ztLSourceColor(ztLightSource *ls, int which, float r, float g, float b);
extern ZTDLLEXPORT void ztGetLSourceColor(const ztLightSource *ls, int which, float *r, float *g,
                                          float *b);
extern ZTDLLEXPORT void ztLSourceAmbient(ztLightSource *ls, float r, float g, float b);
extern ZTDLLEXPORT void ztGetLSourceAmbient(ztLightSource *ls, float *r, float *g, float *b);
extern ZTDLLEXPORT void ztLSourcePos(ztLightSource *ls, float x, float y, float z, float w);
extern ZTDLLEXPORT void ztGetLSourcePos(const ztLightSource *ls, float *x, float *y, float *z,
                                        float *w);
extern ZTDLLEXPORT void ztLSourceAtten(ztLightSource *ls, float c, float l, float q);
extern ZTDLLEXPORT void ztGetLSourceAtten(const ztLightSource *ls, float *c, float *l, float *q);
extern ZTDLLEXPORT void ztSpotLSourceCutoffDelta(ztLightSource *ls, float d);
extern ZTDLLEXPORT float ztGetSpotLSourceCutoffDelta(const ztLightSource *ls);
extern ZTDLLEXPORT void ztSpotLSourceDir(ztLightSource *ls, float x, float y, float z);
extern ZTDLLEXPORT void ztGetSpotLSourceDir(const ztLightSource *ls, float *x, float *y,
                                            float *z);
extern ZTDLLEXPORT void ztSpotLSourceCone(ztLightSource *ls, float a, float b);
extern ZTDLLEXPORT void ztGetSpotLSourceCone(const ztLightSource *ls, float *a, float *b);
extern ZTDLLEXPORT void ztLSourceOn(ztLightSource *ls);
extern ZTDLLEXPORT void ztLSourceOff(ztLightSource *ls);
extern ZTDLLEXPORT int ztIsLSourceOn(const ztLightSource *ls);
extern ZTDLLEXPORT void ztLSourceMode(ztLightSource *ls, int mode, int value);
extern ZTDLLEXPORT int ztGetLSourceMode(const ztLightSource *ls, int mode);
extern ZTDLLEXPORT void ztLSourceVal(ztLightSource *ls, int which, float value);
extern ZTDLLEXPORT float ztGetLSourceVal(const ztLightSource *ls, int which);
extern ZTDLLEXPORT void ztLSourceAttr(ztLightSource *ls, int which, void *attr);
extern ZTDLLEXPORT void *ztGetLSourceAttr(const ztLightSource *ls, int which);

ZT_EXTERN_C_END

#endif /* ZT_LIGHTSOURCE_H */
