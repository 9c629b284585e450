/* Earth/sky models: what a channel shows behind its scene. An earth/sky
 * clears the channel plainly to a colour or draws a "tent" around the
 * eye: a sky dome, a horizon band and a ground plane, coloured per
 * vertex. It models a cloud layer (bottom, top and a transition zone on
 * each side) and a ground-fog layer, and from the eye's height picks,
 * once per frame, the fog the scene is drawn in. It can also build a
 * three-dimensional fog texture that integrates a vertical fog-density
 * profile along lines of sight, and with ZTESKY_FOG_TEXTURE_PASS draw the
 * scene again through it after the scene (the layered fog pass).
 *
 * Heights and distances are in database units, angles in degrees.
 * Channels refer to an earth/sky by id (ztChanESky); the channel draws
 * its clear when the channel's DRAW callback is the default one, and a
 * DRAW callback of one's own calls ztClearChan before ztDraw.
 *
 * The fog is chosen once per frame, from the eye of the first channel
 * the earth/sky clears in that frame, and every channel it clears that
 * frame draws in it (the tent is drawn around each channel's own eye).
 * Channels sharing one earth/sky (a share group under
 * ZTCHAN_SHARE_EARTHSKY, which ZTCHAN_SHARE_DEFAULT holds, or one set on
 * each) should stand at one height; channels at different heights (one
 * in the clouds, one below them) want an earth/sky each, and in one share
 * group a share mask without ZTCHAN_SHARE_EARTHSKY.
 *
 * Compiles as C and as C++ (in C a ztEarthSky is an opaque struct). */
#ifndef ZT_EARTHSKY_H
#define ZT_EARTHSKY_H

#include <ztBase.h>
#include <ztFog.h>
#include <ztTexture.h>
#include <ztType.h>
#include <ztUpdatable.h>

#include <stdint.h>
#include <stdio.h>

/* Modes (ztESkyMode) and their values. */
#define ZTESKY_CLEAR_METHOD          300
#define ZTESKY_CLEAR_FAST            301 /* plain clear, multisample fast clear where there is one */
#define ZTESKY_CLEAR_PLAIN           302 /* colour and depth to the clear colour */
#define ZTESKY_CLEAR_SKY_ONLY        303 /* sky and horizon over the old colour */
#define ZTESKY_CLEAR_FULL_TENT       304 /* sky, horizon and ground */
#define ZTESKY_CLEAR_SKY_OVER_COLOR  307 /* sky and horizon over the clear colour */
#define ZTESKY_UNDERCLOUD            305
#define ZTESKY_UNDERCLOUD_TINT       306 /* under clouds the sky takes the cloud colour */
#define ZTESKY_FOG_TEXTURE_PASS      308 /* 1: the layered fog texture is drawn after the scene */

/* Attributes (ztESkyAttr). */
#define ZTESKY_CLOUD_TOP             310
#define ZTESKY_CLOUD_BOTTOM          311
#define ZTESKY_UPPER_BLEND_TOP       312 /* top of the transition zone above the clouds */
#define ZTESKY_LOWER_BLEND_BOTTOM    313 /* bottom of the transition zone below the clouds */
#define ZTESKY_GROUND_FOG_TOP        316
#define ZTESKY_HORIZON_ANGLE         317
#define ZTESKY_GROUND_HEIGHT         318
#define ZTESKY_PROFILE_BASE          319 /* set only */
#define ZTESKY_GROUND_FOG_FULL       320 /* set only; -1: 0.75 times the ground-fog top */
#define ZTESKY_ATMOSPHERE_TOP        321 /* set only */
#define ZTESKY_FOG_TEXTURE_TOP       322
#define ZTESKY_FOG_TEXTURE_BOTTOM    323
#define ZTESKY_FOG_TEXTURE_NEAR      324
#define ZTESKY_FOG_TEXTURE_FAR       325

/* Colours (ztESkyColor); ZTESKY_CLOUD_TOP and ZTESKY_CLOUD_BOTTOM name
 * the cloud colours seen from above and from below or inside. */
#define ZTESKY_COLOR_ZENITH          350
#define ZTESKY_COLOR_SKY_LOW         351
#define ZTESKY_COLOR_HORIZON         352
#define ZTESKY_COLOR_GROUND_EDGE     353
#define ZTESKY_COLOR_GROUND_BELOW    354
#define ZTESKY_COLOR_CLEAR           357

/* Fogs (ztESkyFog). */
#define ZTESKY_CLOUD_FOG             305 /* inside the clouds; used by the fog texture */
#define ZTESKY_GROUND_FOG            380
#define ZTESKY_DISTANT_FOG           381 /* clear air outside the layers */

/* Layer flags. */
#define ZTESKY_F_CLOUDS              0x1
#define ZTESKY_F_UPPER_BLEND         0x2
#define ZTESKY_F_LOWER_BLEND         0x4
#define ZTESKY_F_GROUND_FOG          0x10
#define ZTESKY_F_DISTANT_FOG         0x40

/* Visibility states: where the eye was at the last visibility step. */
#define ZTESKY_VIS_NONE              0
#define ZTESKY_VIS_IN_CLOUDS         1
#define ZTESKY_VIS_UPPER_BLEND       2
#define ZTESKY_VIS_LOWER_BLEND       4
#define ZTESKY_VIS_GROUND_FOG        16
#define ZTESKY_VIS_DISTANT_FOG       64
#define ZTESKY_VIS_ABOVE_CLOUDS      128

#ifdef __cplusplus

#include <ztVec3.h>

class ztChannel;
class ztGeoSet;
class ztTexEnv;
class ztTexGen;
class ztMaterial;
class ztLightModel;
struct _ztESkyShared;

/* The fields of an earth/sky, apart from the memory block and updatable
 * parts, so that a copy takes exactly these. Pointers marked shared are
 * the same in every buffer copy. */
struct _ztESkyFields {
    int clearMethod;
    float groundHeight;
    float horizonAngle;
    float clearColor[4];
    ztFog *groundFog;
    ztFog *distantFog;
    ztFog *cloudFog;
    ztFog *layerFog;
    ztVec3 *tentCoords;
    float (*tentColors)[4];
    uint16_t *skyIndex;
    uint16_t *horizonIndex;
    uint16_t *groundIndex;
    uint16_t *skyColorIndex;
    uint16_t *horizonColorIndex;
    uint16_t *groundColorIndex;
    ztGeoSet *skyGSet;
    ztGeoSet *horizonGSet;
    ztGeoSet *groundGSet;
    unsigned int layerFlags;
    int16_t cloudPos;
    int16_t visState;
    float cloudTop;
    float cloudBottom;
    float upperBlendTop;
    float lowerBlendBottom;
    float groundFogTop;
    float groundFogFull;
    float profileBase;
    float atmosphereTop;
    ztFog *curFog;
    int underCloud;
    int visFrame;
    ztChannel *visChannel;
    int *visLock;
    int fogTexPass;
    ztTexture *fogTex;
    ztTexEnv *fogTexEnv;
    ztTexGen *fogTexGen;
    ztTexture *userFogTex;
    int fogTexElevCount;
    float *fogTexElevs;
    float *fogTexElevsQ;
    float fogTexTop;
    float fogTexBottom;
    float fogTexNear;
    float fogTexFar;
    int densityCount;
    float *densities;
    float *densityElevs;
    uint8_t *fogImage;
    size_t fogImageSize;
    int colorTableCount;
    uint8_t *colorTable;
    ztMaterial *fogMtl;
    ztLightModel *fogLModel;
    float *secantTable;
    size_t secantTableSize;
    _ztESkyShared *shared;
};

class ZTDLLEXPORT ztEarthSky : public ztUpdatable, private _ztESkyFields {
public:
    /* A new earth/sky in the current buffer, entered in its list of
     * objects updated every frame; in `buffer`, not entered. */
    ztEarthSky();
    explicit ztEarthSky(ztBuffer *buffer);
    /* A buffer's copy of src: src's id, layers, fogs and tent; the
     * objects and arrays of the tent and fog texture are shared. */
    ztEarthSky(const ztEarthSky *src, ztBuffer *buffer);
    /* The last copy frees what the copies share. */
    ~ztEarthSky() override;
    ztEarthSky(const ztEarthSky &) = delete;
    ztEarthSky &operator=(const ztEarthSky &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    /* Takes every earth/sky field of src (pointers, not what they hold). */
    void zt_copyToDraw(const ztUpdatable *src) override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;

    /* One line of a scene-graph dump. */
    void zt_write(FILE *f, int depth, unsigned int mode, unsigned int verbose) const;

    /* ---- application operations ---- */
    void nb_setMode(int mode, int value);
    int nb_getMode(int mode) const;
    void nb_setAttr(int attr, float value);
    float nb_getAttr(int attr) const;
    void nb_setColor(int which, float r, float g, float b, float a);
    void nb_getColor(int which, float *r, float *g, float *b, float *a) const;
    /* Referenced; NULL clears the fog. */
    void nb_setFog(int which, ztFog *fog);
    ztFog *nb_getFog(int which) const;
    /* Not referenced. */
    void nb_setFogTexture(ztTexture *tex);
    ztTexture *nb_getFogTexture() const { return userFogTex; }
    /* The arrays are copied; a negative count, or NULL with a count above
     * 0, is refused. */
    void nb_setFogDensities(int n, const float *heights, const float *densities);
    void nb_getFogDensities(int *n, float **heights, float **densities) const;
    void nb_setFogTextureElevations(int n, const float *elevations);
    void nb_getFogTextureElevations(int *n, float **elevations) const;
    /* Two bytes per entry. Kept for the copies; never loaded here. */
    void nb_setFogTextureColorTable(int n, const uint8_t *table);
    void nb_getFogTextureColorTable(int *n, uint8_t **table) const;
    void nb_loadFogTextureColorTable() {}
    /* Builds the fog texture from the layers, fogs and elevations as
     * they are now. */
    void nb_makeFogTexture();

    /* ---- the draw stage ---- */
    /* Clears the channel's viewport (after its projection is set). */
    void zt_draw(ztChannel *chan);
    /* The layered fog after the scene: the scene drawn again through the
     * fog texture, tinted with the ground fog's colour (white without
     * one). Where the context can draw neither the texture coordinates
     * nor a vertex program that gives them, the clear leaves the ordinary
     * fog on instead, with a notice once per channel. */
    void zt_postDrawFog(ztChannel *chan);
    int zt_needVisibilityUpdate(const ztChannel *chan) const;
    void zt_adjustVisibility(ztChannel *chan, const ztVec3 &xyz, const ztVec3 &hpr);
    void zt_adjustGeometry(ztChannel *chan, const ztVec3 &xyz, const ztVec3 &hpr);

    /* ---- read-outs of the draw state ---- */
    int zt_getVisState() const { return visState; }
    ztFog *zt_getCurFog() const { return curFog; }
    ztFog *zt_getLayerFog() const { return layerFog; }
    unsigned int zt_getLayerFlags() const { return layerFlags; }
    int zt_getCloudPos() const { return cloudPos; }
    int zt_getFogTexPass() const { return fogTexPass; }
    ztTexture *zt_getFogTex() const { return fogTex; }
    /* The texels of the last build (s x t x r bytes), NULL for none. */
    const uint8_t *zt_getFogImage(int *size) const;
    /* The elevations quantised by the last build. */
    const float *zt_getFogTexElevsQ() const { return fogTexElevsQ; }
    /* The tent's vertices (12) and its colour slots (8 of 4 floats). */
    const ztVec3 *zt_getTentCoords() const { return tentCoords; }
    const float *zt_getTentColors() const { return &tentColors[0][0]; }
    /* The colour-slot index lists of the sky, horizon and ground. */
    const uint16_t *zt_getColorIndex(int part) const;

protected:
    static ztType *classType;

private:
    void zt_construct();
    void zt_makeTent();
    void zt_setColors(int sky, int horizon, int ground);
    void zt_beginDraw(ztChannel *chan, const ztVec3 &xyz, const ztVec3 &hpr);
    void zt_endDraw();
    int zt_fogPassMeans(ztChannel *chan, unsigned int *program);
};

/* The fog along a vertical interval [z0, z1] inside one profile segment
 * from layer[0] to layer[1], whose density runs linearly from dens[0] to
 * dens[1]: the density at the middle of the clipped interval times its
 * length times scale. */
ZTDLLEXPORT float _ztESkyIntegrate(float z0, float z1, const float layer[2], const float dens[2],
                                   float scale);
/* The r texture coordinate of an eye at height z among n + 1 ascending
 * elevations: the middle of slice i at elevation i, moving linearly to
 * the next slice's middle between two elevations. */
ZTDLLEXPORT float _ztESkyChooseFogR(float z, int n, const float *elev);

#else
typedef struct ztEarthSky ztEarthSky;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* NULL before ztConfig. */
extern ZTDLLEXPORT ztEarthSky *ztNewESky(void);
extern ZTDLLEXPORT ztType *ztGetESkyClassType(void);
extern ZTDLLEXPORT void ztESkyMode(ztEarthSky *esky, int mode, int value);
extern ZTDLLEXPORT int ztGetESkyMode(const ztEarthSky *esky, int mode);
extern ZTDLLEXPORT void ztESkyAttr(ztEarthSky *esky, int attr, float value);
extern ZTDLLEXPORT float ztGetESkyAttr(const ztEarthSky *esky, int attr);
extern ZTDLLEXPORT void ztESkyColor(ztEarthSky *esky, int which, float r, float g, float b,
                                    float a);
extern ZTDLLEXPORT void ztGetESkyColor(const ztEarthSky *esky, int which, float *r, float *g,
                                       float *b, float *a);
extern ZTDLLEXPORT void ztESkyFog(ztEarthSky *esky, int which, ztFog *fog);
extern ZTDLLEXPORT ztFog *ztGetESkyFog(const ztEarthSky *esky, int which);
extern ZTDLLEXPORT void ztESkyFogDensities(ztEarthSky *esky, int n, const float *heights,
                                           const float *densities);
extern ZTDLLEXPORT void ztGetESkyFogDensities(const ztEarthSky *esky, int *n, float **heights,
                                              float **densities);
extern ZTDLLEXPORT void ztESkyFogTextureElevations(ztEarthSky *esky, int n,
                                                   const float *elevations);
extern ZTDLLEXPORT void ztGetESkyFogTextureElevations(const ztEarthSky *esky, int *n,
                                                      float **elevations);
extern ZTDLLEXPORT void ztESkyFogTexture(ztEarthSky *esky, ztTexture *tex);
extern ZTDLLEXPORT ztTexture *ztGetESkyFogTexture(const ztEarthSky *esky);
extern ZTDLLEXPORT void ztESkyFogTextureColorTable(ztEarthSky *esky, int n,
                                                   const uint8_t *table);
extern ZTDLLEXPORT void ztGetESkyFogTextureColorTable(const ztEarthSky *esky, int *n,
                                                      uint8_t **table);
extern ZTDLLEXPORT void ztESkyLoadFogTextureColorTable(ztEarthSky *esky);
extern ZTDLLEXPORT void ztESkyMakeFogTexture(ztEarthSky *esky);

ZT_EXTERN_C_END

#endif /* ZT_EARTHSKY_H */
