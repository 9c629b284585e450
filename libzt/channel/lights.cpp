// A channel's light sources: the lights switched on for the light sources
// of a cull, the records of the sources that project a texture or cast a
// shadow, the shadow maps culled and rendered from those lights, and the
// multipass draw that adds their passes to the scene.
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztCullDraw.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGfxType.h>
#include <ztLight.h>
#include <ztLightModel.h>
#include <ztLightSource.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztScene.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>

#include "channel/chan.h"
#include "cull/hooks.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <string.h>
#include <vector>

// A light source that projects a texture or casts a shadow, as the
// channel last met it.
struct _ztLSourceState {
    ztLightSource *source;
    ztLight *light;      // the channel light switched on for it; NULL when it is off
    ztMatrix xform;      // light to world, when culled
    ztMatrix invXform;   // world to light
    int shadow;
    int projTex;
    int active;          // met in the current cull
    ztDispList *shadowDList; // the scene culled from the light
    bool compareWarned;  // the missing depth compare was reported for it
    bool mapWarned;      // shadow mode without a shadow texture was reported
};

struct _ztLSourceStateList {
    std::vector<_ztLSourceState> states;
    std::vector<ztMatrix> texMats; // the projected textures' matrices of phase 0
};

void _ztChanShared::freeLights()
{
    for (ztLight *light : lights)
        ztMemory::unrefDelete(light);
    if (lsourceStates) {
        for (_ztLSourceState &s : lsourceStates->states)
            ztMemory::unrefDelete(s.shadowDList);
        delete lsourceStates;
    }
    lsourceStates = NULL;
}

namespace {

// The objects every channel's multipass draw shares, made on first use.
struct Shared {
    ztTexGen *texGen = NULL;
    ztTexEnv *modulate = NULL;
    ztMaterial *grey = NULL;
    ztLightModel *greyModel = NULL;
    ztMaterial *black = NULL;
    ztLightModel *blackModel = NULL;
    float greyColor[4] = {-1, -1, -1, -1};
};
Shared common;

void makeShared()
{
    if (common.texGen)
        return;
    // The generated coordinates are the eye coordinates.
    common.texGen = new ztTexGen;
    ztMemory::ref(common.texGen);
    for (int c = 0; c < 4; c++) {
        common.texGen->setMode(c, ZTTG_EYE_PLANE_IDENT);
        common.texGen->setPlane(c, c == 0, c == 1, c == 2, c == 3);
    }
    common.modulate = new ztTexEnv;
    ztMemory::ref(common.modulate);
    common.modulate->setMode(GL_MODULATE);
    common.black = new ztMaterial;
    ztMemory::ref(common.black);
    common.black->setSide(ZTMTL_BOTH);
    common.black->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_OFF);
    for (int which : {ZTMTL_AMBIENT, ZTMTL_DIFFUSE, ZTMTL_EMISSION, ZTMTL_SPECULAR})
        common.black->setColor(which, 0, 0, 0);
    common.black->setAlpha(1.0f);
    common.blackModel = new ztLightModel;
    ztMemory::ref(common.blackModel);
    common.blackModel->setAmbient(0, 0, 0);
}

// Whether OpenGL compares texture depths (1.4, or the shadow extension).
bool depthCompare()
{
    static int known = -1;
    if (known < 0) {
        const char *ext = (const char *)glGetString(GL_EXTENSIONS);
        known = _ztCurGfxType.glVersion >= 1.4f || (ext && strstr(ext, "GL_ARB_shadow"));
    }
    return known == 1;
}

// The bias from clip coordinates to texture coordinates, r scaled by
// rScale and moved by rMove.
ztMatrix biasMatrix(float rScale, float rMove)
{
    ztMatrix b;
    b.makeScale(0.5f, 0.5f, rScale);
    b.mat[3][0] = 0.5f;
    b.mat[3][1] = 0.5f;
    b.mat[3][2] = rMove;
    return b;
}

// The turn of a light's frame that brings its spot direction onto +Y, the
// direction the light looks along for its projected texture and its
// shadow map. False when there is nothing to turn: no spot direction, or
// +Y itself.
bool spotTurn(const ztLightSource *source, ztMatrix &turn)
{
    const ztLight *lt = source->zt_getLight();
    ztVec3 dir(lt->spotDir[0], lt->spotDir[1], lt->spotDir[2]);
    if (!(dir.length() > 0.0f))
        return false;
    dir.normalize();
    turn.makeVecRotVec(dir, ztVec3(0, 1, 0));
    ztMatrix ident;
    ident.makeIdent();
    return turn != ident;
}

// World to the light's view: its frame's inverse, then the turn of its
// spot direction.
ztMatrix lightView(const _ztLSourceState &s)
{
    ztMatrix m = s.invXform, turn;
    if (spotTurn(s.source, turn))
        m.postMult(turn);
    return m;
}

void addLSourceHook(ztChannel *chan, ztLightSource *source, const ztMatrix &m)
{
    chan->zt_addLSource(source, m);
}

struct HookInstaller {
    HookInstaller() { _ztCullHooks.addLSource = addLSourceHook; }
} installer;

} // namespace

/* ---------------- the cull stage ---------------- */

void ztChannel::zt_beginLSources()
{
    flags &= ~(ZTCHAN_F_MULTIPASS | ZTCHAN_F_SHADOWS);
    zt_clearActiveLSources();
}

void ztChannel::zt_clearActiveLSources()
{
    if (shared->lsourceStates)
        for (_ztLSourceState &s : shared->lsourceStates->states)
            s.active = 0;
}

void ztChannel::zt_addLSource(ztLightSource *source, const ztMatrix &xform)
{
    if (source == NULL)
        return;
    ztLight *light = NULL;
    if (source->nb_isOn()) {
        if (shared->numLights >= 8) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "Too many lights: %d > %d",
                     shared->numLights + 1, 8);
            return;
        }
        ztLight *&slot = shared->lights[shared->numLights];
        if (slot == NULL) {
            slot = new ztLight;
            ztMemory::ref(slot);
        }
        light = slot;
        light->copy(source->zt_getLight());
        const float k = source->zt_getIntensity();
        if (k != 1.0f)
            for (float *c : {light->specular, light->diffuse, light->ambient})
                for (int i = 0; i < 3; i++)
                    c[i] *= k;
        light->on();
        shared->numLights++;
    }
    if (!source->zt_isMultipass())
        return;
    if (shared->lsourceStates == NULL)
        shared->lsourceStates = new _ztLSourceStateList;
    std::vector<_ztLSourceState> &states = shared->lsourceStates->states;
    _ztLSourceState *st = NULL;
    for (_ztLSourceState &s : states)
        if (s.source == source)
            st = &s;
    if (st == NULL) {
        states.push_back(_ztLSourceState{});
        st = &states.back();
    }
    // Shadow mode without a shadow texture casts no shadow: the light
    // lights the scene as if its shadow mode were off.
    const bool noMap = source->zt_getShadEnable() && source->zt_getShadowTex() == NULL;
    if (noMap && !st->mapWarned)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztChannel::addLSource() Light source %p casts shadows without a shadow "
                 "texture: it is drawn without its shadow.\n",
                 (void *)source);
    st->mapWarned = noMap;
    st->projTex = source->zt_getProjEnable();
    st->shadow = source->zt_getShadEnable() && !noMap;
    if (!st->projTex && !st->shadow) {
        st->source = source;
        st->active = 0;
        return;
    }
    flags |= ZTCHAN_F_MULTIPASS;
    if (st->shadow) {
        flags |= ZTCHAN_F_SHADOWS;
        if (st->shadowDList == NULL) {
            st->shadowDList = new ztDispList(ZTDL_FLAT, 2048);
            ztMemory::ref(st->shadowDList);
        }
    }
    st->light = light;
    st->source = source;
    st->xform = xform;
    st->active = 1;
    st->invXform.invertAff(xform);
}

void ztChannel::zt_disableLSources()
{
    for (int i = 0; i < shared->numLights; i++)
        shared->lights[i]->off();
    shared->numLights = 0;
}

void ztChannel::zt_cullShadows(_ztCuller *culler)
{
    ztChannel *dc = culler->getDrawChan();
    const unsigned int marks = ZTCHAN_F_MULTIPASS | ZTCHAN_F_SHADOWS;
    flags = (flags & ~marks) | (dc->flags & marks);
    if (!(flags & ZTCHAN_F_SHADOWS) || dc->shared->lsourceStates == NULL)
        return;
    // The view is saved and restored as it stands, without the setters'
    // propagation to the share group and their updates.
    const unsigned int savedFlags = flags;
    const ztMatrix savedView = viewMat, savedOffsetView = offsetViewMat;
    const ztMatrix4d savedViewD = viewMatD, savedOffsetViewD = offsetViewMatD;
    const bool savedDouble = viewDouble;
    const ztVec3 savedLOD = lodViewPoint, savedViewVec = offsetViewVec;
    ztFrustum savedBase, savedWorld;
    savedBase.copy(baseFrust);
    savedWorld.copy(viewFrust);
    flags &= ~(ZTCHAN_F_CULL_PTOPE | ZTCHAN_F_OFFSETS);
    for (_ztLSourceState &s : dc->shared->lsourceStates->states) {
        if (!s.active || !s.shadow || s.source->zt_keepsShadowMap())
            continue;
        const ztFrustum *pf = s.source->zt_getProjFrustum();
        if (pf == NULL)
            continue;
        // The light looks along its spot direction, as its map is
        // rendered and looked up.
        ztMatrix lightView = s.xform;
        ztMatrix turn;
        if (spotTurn(s.source, turn)) {
            ztMatrix back;
            back.transpose(turn);
            lightView.preMult(back);
        }
        zt_holdView(lightView);
        lodViewPoint = savedLOD;
        ztVec3 ll, lr, ul, ur;
        pf->getNear(ll, lr, ul, ur);
        float n, f;
        pf->getNearFar(&n, &f);
        if (pf->getFrustType() == ZTFRUST_ORTHO) {
            baseFrust->makeOrtho(ll[0], ur[0], ll[2], ur[2]);
            baseFrust->setNearFar(n, f);
        } else {
            baseFrust->setNearFar(n, f);
            baseFrust->makePersp(ll[0], ur[0], ll[2], ur[2]);
        }
        viewFrust->orthoXform(baseFrust, offsetViewMat);

        ztScene *scene = zt_getScene();
        culler->nb_reset();
        culler->zt_setRoot(scene);
        ztGeoState::applyTable(gstateTable);
        s.shadowDList->reset();
        s.shadowDList->open();
        culler->nb_cull();
        culler->nb_draw(0);
        ztDispList::addCmd(ZTDL_END_OF_FRAME);
        ztDispList::close();
    }
    viewMat = savedView;
    offsetViewMat = savedOffsetView;
    viewMatD = savedViewD;
    offsetViewMatD = savedOffsetViewD;
    viewDouble = savedDouble;
    lodViewPoint = savedLOD;
    offsetViewVec = savedViewVec;
    baseFrust->copy(&savedBase);
    viewFrust->copy(&savedWorld);
    flags = savedFlags;
}

/* ---------------- the draw stage ---------------- */

void ztChannel::zt_drawShadows()
{
    if (!(flags & ZTCHAN_F_SHADOWS) || shared->lsourceStates == NULL)
        return;
    ztGLOverride(ZTGL_DECAL, 22);
    for (_ztLSourceState &s : shared->lsourceStates->states)
        if (s.active && s.shadow && !s.source->zt_keepsShadowMap())
            s.source->zt_makeShadowMap(this, s.shadowDList, lightView(s));
    ztGLOverride(ZTGL_DECAL, 0);
}

namespace {

// One phase of the multipass draw: its bins and what it has drawn.
struct Phase {
    int index;
    bool depthWritten = false;
    bool colourDrawn = false;

    // Depth writes with LEQUAL for the first pass that writes depth,
    // else EQUAL over the depth already there.
    void depthSetup()
    {
        if (!depthWritten) {
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            depthWritten = true;
        } else {
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_EQUAL);
        }
    }
    // Additive over a colour pass already drawn. The first colour pass of
    // the transparent bin blends it by its alpha, whatever blend function
    // an earlier pass left in OpenGL (the depth-only pass, which sets it
    // through the bin's own transparency, is not drawn in every mode).
    void blendSetup()
    {
        if (colourDrawn) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        } else if (index == 0) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    // The phase's bins through the draw stage's begin and end steps.
    void drawBins() const
    {
        if (index == 0) {
            ztDrawBin(-1);
            ztDrawBin(0);
        } else {
            glEnable(GL_BLEND);
            ztDrawBin(1);
        }
    }
};

// The light of a state placed in the world by the source's transform, as
// the plain pass places it: the position moved by it (for a directional
// light, the negated spot direction turned by it), and the spot cone
// turned by it.
void placeLight(const _ztLSourceState &s)
{
    ztLight *lt = s.light;
    const ztLight *src = s.source->zt_getLight();
    ztVec3 d(src->spotDir[0], src->spotDir[1], src->spotDir[2]);
    d.xformVec(d, s.xform);
    if (src->position[3] != 0.0f) {
        ztVec3 v(src->position[0], src->position[1], src->position[2]);
        v.xformPt(v, s.xform);
        lt->setPos(v[0], v[1], v[2], 1.0f);
    } else {
        lt->setPos(-d[0], -d[1], -d[2], 0.0f);
    }
    if (d[0] != lt->spotDir[0] || d[1] != lt->spotDir[1] || d[2] != lt->spotDir[2])
        lt->setSpotDir(d[0], d[1], d[2]);
}

} // namespace

ztMatrix ztChannel::zt_lightTexMat(const _ztLSourceState &s, bool shadow) const
{
    ztMatrix m;
    m.makeRot(90.0f, 1, 0, 0);
    m.postMult(offsetViewMat);
    m.postMult(lightView(s));
    ztMatrix down;
    down.makeRot(-90.0f, 1, 0, 0);
    m.postMult(down);
    ztMatrix proj;
    s.source->zt_getProjFrustum()->getGLProjMat(proj);
    m.postMult(proj);
    // A shadow's depth is biased toward the light by the source's depth
    // near value.
    const float r = shadow ? (1.0f - s.source->zt_getDepthNear()) * 0.5f : 1.0f;
    m.postMult(biasMatrix(r, shadow ? r : 0.0f));
    return m;
}

void ztChannel::zt_drawMultipass()
{
    makeShared();
    _ztLSourceStateList *list = shared->lsourceStates;
    std::vector<_ztLSourceState> empty;
    std::vector<_ztLSourceState> &states = list ? list->states : empty;
    const int mode = travMode[ZTTRAV_MULTIPASS];
    ztMatrix savedTex;
    glGetFloatv(GL_TEXTURE_MATRIX, &savedTex.mat[0][0]);

    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    ztGLOverride(ZTGL_DECAL, 22);
    ztLight *current[8];
    const int c = ztGetCurLights(current);
    if (list)
        list->texMats.resize(states.size());
    // The lights of the passes of their own go off; the others light the
    // lit pass.
    int ordinary = c;
    for (const _ztLSourceState &s : states)
        if (s.active && s.light) {
            for (int i = 0; i < c; i++)
                if (current[i] == s.light)
                    ordinary--;
            s.light->qv_off();
        }
    ztPushState();
    ztPushMatrix();
    const bool opaqueOnly = (mode & 0x10) != 0;
    if (opaqueOnly)
        ztGLOverride(ZTGL_TRANSPARENCY, 11);
    const int phases = opaqueOnly ? 1 : 2;
    const unsigned long long texGenOverride = ZTSTATE_ENTEXTURE | ZTSTATE_ENTEXGEN | ZTSTATE_TEXGEN;
    for (int p = 0; p < phases; p++) {
        Phase phase;
        phase.index = p;
        // Depth only.
        if (!(mode & 0x0c)) {
            ztPushState();
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            ztDisable(ZTEN_LIGHTING);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_BLEND);
            ztEnable(ZTEN_TEXTURE);
            if (p == 0) {
                zt_drawBin(-1);
                zt_drawBin(0);
            } else {
                zt_drawBin(1);
            }
            phase.depthWritten = true;
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            ztPopState();
            if (p == 1 && (mode & 0x20)) {
                // Black where the transparent fragments are fully opaque.
                ztPushState();
                ztDisable(ZTEN_TEXTURE);
                ztEnable(ZTEN_LIGHTING);
                ztOverride(ZTSTATE_ENLIGHTING | ZTSTATE_ENTEXTURE, 1);
                glDepthMask(GL_FALSE);
                glDepthFunc(GL_EQUAL);
                common.black->apply();
                ztOverride(ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL, 1);
                common.blackModel->apply();
                ztOverride(ZTSTATE_LIGHTMODEL, 1);
                ztAlphaFunc(1.0f, GL_EQUAL);
                ztOverride(ZTSTATE_ALPHAFUNC | ZTSTATE_ALPHAREF, 1);
                zt_drawBin(1);
                ztOverride(ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL | ZTSTATE_LIGHTMODEL |
                               ZTSTATE_ALPHAFUNC | ZTSTATE_ALPHAREF,
                           0);
                ztPopState();
            }
        }
        // Lit by the ordinary lights.
        if (ordinary > 0) {
            ztPushState();
            ztDisable(ZTEN_TEXTURE);
            ztOverride(ZTSTATE_ENTEXTURE | ZTSTATE_TEXTURE, 1);
            ztEnable(ZTEN_LIGHTING);
            phase.depthSetup();
            phase.blendSetup();
            if (p == 1) {
                for (int i = 0; i < c; i++)
                    current[i]->qv_on();
                for (const _ztLSourceState &s : states)
                    if (s.active && s.light)
                        s.light->qv_off();
            }
            phase.drawBins();
            phase.colourDrawn = true;
            ztOverride(ZTSTATE_ENTEXTURE | ZTSTATE_TEXTURE, 0);
            ztPopState();
        }
        for (int i = 0; i < c; i++)
            if (current[i]->isOn())
                current[i]->off();

        // One pass per projected texture, then one per shadow map.
        for (int kind = 0; kind < 2; kind++) {
            ztPushState();
            ztEnable(ZTEN_TEXTURE);
            ztEnable(ZTEN_TEXGEN);
            ztEnable(ZTEN_LIGHTING);
            common.texGen->apply();
            ztOverride(ZTSTATE_ENLIGHTING | texGenOverride, 1);
            for (size_t i = 0; i < states.size(); i++) {
                _ztLSourceState &s = states[i];
                if (!s.active || !(kind == 0 ? s.projTex : s.shadow))
                    continue;
                // A texture or a frustum taken away since the cull (in a
                // DRAW callback) leaves the pass out.
                ztTexture *tex = kind == 0 ? s.source->zt_getProjTex() : s.source->zt_getShadowTex();
                if (tex == NULL || s.source->zt_getProjFrustum() == NULL)
                    continue;
                ztMatrix m;
                if (kind == 1)
                    m = zt_lightTexMat(s, true);
                else if (p == 0)
                    m = list->texMats[i] = zt_lightTexMat(s, false);
                else
                    m = list->texMats[i];
                phase.depthSetup();
                phase.blendSetup();
                ztTexMat(&m);
                glMatrixMode(GL_TEXTURE);
                glLoadMatrixf(&m.mat[0][0]);
                glMatrixMode(GL_MODELVIEW);
                ztOverride(ZTSTATE_TEXTURE | ZTSTATE_TEXENV, 0);
                tex->apply();
                common.modulate->apply();
                ztOverride(ZTSTATE_TEXTURE | ZTSTATE_TEXENV, 1);
                ztTransparency(0);
                ztOverride(ZTSTATE_TRANSPARENCY, 1);
                ztFlushState();
                if (kind == 1) {
                    if (depthCompare()) {
                        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE,
                                        GL_COMPARE_R_TO_TEXTURE);
                        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
                    } else if (!s.compareWarned) {
                        s.compareWarned = true;
                        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                                 "GL_SHADOW_AMBIENT_ORUX not supported [%d %s]\n", __LINE__,
                                 "ztChannel");
                    }
                }
                if (s.source->zt_getFogEnable()) {
                    ztOverride(ZTSTATE_ENFOG | ZTSTATE_FOG, 0);
                    ztEnable(ZTEN_FOG);
                    s.source->zt_getFog()->apply();
                    ztOverride(ZTSTATE_ENFOG | ZTSTATE_FOG, 1);
                }
                if (s.light) {
                    placeLight(s);
                    s.light->on();
                }
                phase.drawBins();
                if (kind == 1 && depthCompare())
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
                ztOverride(ZTSTATE_TRANSPARENCY, 0);
                if (s.light)
                    s.light->qv_off();
                phase.colourDrawn = true;
                ztOverride(ZTSTATE_TEXTURE | ZTSTATE_TEXENV, 0);
            }
            ztPopState();
            ztOverride(ZTSTATE_ENLIGHTING | texGenOverride | ZTSTATE_ENFOG | ZTSTATE_FOG, 0);
            ztDisable(ZTEN_TEXGEN);
        }

        // An untextured pass through pass filter 4.
        if (mode & 0x02) {
            ztDisable(ZTEN_TEXTURE);
            ztOverride(ZTSTATE_ENTEXTURE | ZTSTATE_TEXTURE, 1);
            ztGeoSet::setPassFilter(4);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            if (p == 0)
                glDisable(GL_BLEND);
            phase.drawBins();
            ztGeoSet::setPassFilter(0);
            ztOverride(ZTSTATE_ENTEXTURE | ZTSTATE_TEXTURE, 0);
        }
        // The base texture modulates what the passes drew.
        if (!(mode & 0x04)) {
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(&savedTex.mat[0][0]);
            glMatrixMode(GL_MODELVIEW);
            ztTexMat(&savedTex);
            ztDisable(ZTEN_LIGHTING);
            ztOverride(ZTSTATE_ENLIGHTING, 1);
            common.modulate->apply();
            ztOverride(ZTSTATE_TEXENV, 1);
            ztTransparency(0);
            ztOverride(ZTSTATE_TRANSPARENCY, 1);
            ztFlushState();
            glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
            glEnable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            ztGeoSet::setPassFilter(1);
            if (p == 0) {
                ztDrawBin(-1);
                ztDrawBin(0);
            } else {
                ztDrawBin(1);
            }
            ztGeoSet::setPassFilter(0);
            ztOverride(ZTSTATE_TRANSPARENCY | ZTSTATE_TEXENV | ZTSTATE_ENLIGHTING, 0);
        }
    }
    if (opaqueOnly)
        ztGLOverride(ZTGL_TRANSPARENCY, 0);
    ztPopMatrix();
    ztPopState();
    glPopAttrib();
    ztGLOverride(ZTGL_DECAL, 0);
}

void ztChannel::zt_greyOn(float r, float g, float b, float a) const
{
    if (common.grey == NULL) {
        common.grey = new ztMaterial;
        ztMemory::ref(common.grey);
        common.grey->setSide(ZTMTL_BOTH);
        common.grey->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_OFF);
        for (int which : {ZTMTL_DIFFUSE, ZTMTL_EMISSION, ZTMTL_SPECULAR})
            common.grey->setColor(which, 0, 0, 0);
        common.greyModel = new ztLightModel;
        ztMemory::ref(common.greyModel);
        common.greyModel->setAmbient(1, 1, 1);
    }
    float *last = common.greyColor;
    if (last[0] != r || last[1] != g || last[2] != b || last[3] != a) {
        common.grey->setColor(ZTMTL_AMBIENT, r, g, b);
        common.grey->setAlpha(a);
        last[0] = r, last[1] = g, last[2] = b, last[3] = a;
    }
    const unsigned long long mask =
        ZTSTATE_ENLIGHTING | ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL | ZTSTATE_LIGHTMODEL;
    ztOverride(mask, 0);
    common.grey->apply();
    common.greyModel->apply();
    ztEnable(ZTEN_LIGHTING);
    ztOverride(mask, 1);
}
