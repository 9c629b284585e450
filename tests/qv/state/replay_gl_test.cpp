// Calls made at once, and the same calls recorded into a display list and
// replayed, leave OpenGL and the global state alike: fog after a flush, a
// pop or a load of the state (a fog those leave behind fogs nothing, and
// neither does fog enabled without a fog), and a geometry state changed
// after it was applied and applied again (every mode and attribute token,
// set anew or inherited), which is applied in full. The two runs use two
// contexts on one window, each with its own graphics state and objects.
#include "qv/lighting/lighttest.h"

#include "state/hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What a checkpoint finds: OpenGL's state and the global state's values,
// attributes as their place among the run's objects.
using Snapshot = std::vector<float>;

struct Checkpoint {
    std::string name;
    Snapshot state;
};

// The objects of one run; the same values every time. Each attribute token
// has two objects, the first set first.
struct Scene {
    ztMaterial *mtl[2];
    ztTexture *tex[2];
    ztTexEnv *tenv[2];
    ztColortable *ctab[2];
    ztFog *fog[2];
    ztLightModel *lm[2];
    ztLight *light[2];
    ztLight *lights[2][ZT_MAX_LIGHTS] = {};
    ztLPointState *lps[2];
    ztTexGen *tgen[2];
    ztMatrix texMat[2];
    ztTexLOD *tlod[2];
    ztPlane plane[2];
    std::vector<ztGeoState *> gstates;

    Scene()
    {
        for (int i = 0; i < 2; i++) {
            mtl[i] = ztNewMtl(NULL);
            mtl[i]->setColor(ZTMTL_DIFFUSE, 0.2f + 0.5f * i, 0.4f, 0.6f - 0.3f * i);
            tex[i] = ztNewTex(NULL);
            auto *texels = (unsigned int *)ztMemory::calloc(4, 4, NULL);
            texels[i] = 0xffffffffu;
            tex[i]->setImage(texels, 4, 2, 2, 1);
            tenv[i] = ztNewTEnv(NULL);
            tenv[i]->setMode(i ? GL_DECAL : GL_MODULATE);
            ctab[i] = ztNewCtab(4 + i, NULL);
            fog[i] = ztNewFog(NULL);
            fog[i]->setFogType(i ? ZTFOG_LINEAR : ZTFOG_EXP);
            fog[i]->setColor(0.1f * i, 0.5f, 0.9f);
            lm[i] = ztNewLModel(NULL);
            lm[i]->setAmbient(0.1f + 0.3f * i, 0.2f, 0.3f);
            light[i] = ztNewLight(NULL);
            light[i]->setColor(ZTLT_DIFFUSE, 0.3f + 0.6f * i, 0.5f, 0.2f);
            lights[i][i + 2] = light[i];
            lps[i] = ztNewLPState(NULL);
            lps[i]->setVal(ZTLPS_MAX_PIXELS, 4.0f + i);
            tgen[i] = ztNewTGen(NULL);
            tgen[i]->setMode(0, i ? GL_EYE_LINEAR : GL_OBJECT_LINEAR);
            texMat[i].makeScale(1.0f + i, 2.0f, 1.0f);
            tlod[i] = ztNewTLOD(NULL);
            tlod[i]->setRange(0.0f, 4.0f + i);
            plane[i].normal.set(0.0f, (float)i, 1.0f - i);
            plane[i].offset = (float)i;
            for (ztObject *o : objects(i))
                ztRef(o); // the scene's own
        }
    }
    std::vector<ztObject *> objects(int i)
    {
        return {mtl[i], tex[i], tenv[i], ctab[i], fog[i], lm[i], light[i], lps[i], tgen[i], tlod[i]};
    }
    ~Scene()
    {
        // Geometry states first (they hold the objects), then the objects.
        for (ztGeoState *g : gstates)
            qvUnrefDelete(g);
        for (int i = 0; i < 2; i++)
            for (ztObject *o : objects(i))
                qvUnrefDelete(o);
    }

    ztGeoState *newGState()
    {
        ztGeoState *g = ztNewGState(NULL);
        ztRef(g); // kept until the recorded list is replayed
        gstates.push_back(g);
        return g;
    }

    // The first or second object of attribute token t.
    void *attr(unsigned long long t, int i)
    {
        switch (t) {
        case ZTSTATE_FRONTMTL:
        case ZTSTATE_BACKMTL: return mtl[i];
        case ZTSTATE_TEXTURE: return tex[i];
        case ZTSTATE_TEXENV: return tenv[i];
        case ZTSTATE_COLORTABLE: return ctab[i];
        case ZTSTATE_FOG: return fog[i];
        case ZTSTATE_LIGHTMODEL: return lm[i];
        case ZTSTATE_LIGHTS: return lights[i];
        case ZTSTATE_LPOINTSTATE: return lps[i];
        case ZTSTATE_TEXGEN: return tgen[i];
        case ZTSTATE_TEXMAT: return &texMat[i];
        case ZTSTATE_TEXLOD: return tlod[i];
        case ZTSTATE_DECAL_PLANE: return &plane[i];
        }
        return nullptr;
    }

    // An object's place among this run's objects: -1 for NULL, -2 for
    // any other.
    int indexOf(const void *p)
    {
        if (p == nullptr)
            return -1;
        int k = 0;
        for (int bit = 0; bit <= ZTSTATE_LAST_BIT; bit++)
            for (int i = 0; i < 2; i++, k++)
                if (attr(1ULL << bit, i) == p)
                    return k;
        return -2;
    }
};

Snapshot snapshot(Scene &s)
{
    Snapshot v;
    const GLenum caps[] = {GL_FOG,          GL_LIGHTING,       GL_CULL_FACE,     GL_BLEND,
                           GL_ALPHA_TEST,   GL_TEXTURE_2D,     GL_POLYGON_OFFSET_FILL,
                           GL_STENCIL_TEST, GL_COLOR_MATERIAL, GL_LINE_SMOOTH,   GL_POINT_SMOOTH,
                           GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_DEPTH_TEST};
    for (GLenum c : caps)
        v.push_back(glIsEnabled(c));
    for (int i = 0; i < ZT_MAX_LIGHTS; i++)
        v.push_back(glIsEnabled((GLenum)(GL_LIGHT0 + i)));
    const GLenum ints[] = {GL_CULL_FACE_MODE, GL_SHADE_MODEL,  GL_ALPHA_TEST_FUNC, GL_FOG_MODE,
                           GL_BLEND_SRC,      GL_BLEND_DST,    GL_DEPTH_WRITEMASK, GL_DEPTH_FUNC};
    for (GLenum e : ints)
        v.push_back((float)lighttest::glInt(e));
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    v.push_back((float)envMode);
    for (GLenum e : {GL_ALPHA_TEST_REF, GL_FOG_START, GL_FOG_END, GL_FOG_DENSITY, GL_FOG_COLOR,
                     GL_LIGHT_MODEL_AMBIENT}) {
        const lighttest::F4 f = lighttest::glFloats(e);
        v.insert(v.end(), f.begin(), f.end());
    }
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        const lighttest::F4 f = lighttest::material(face, GL_DIFFUSE);
        v.insert(v.end(), f.begin(), f.end());
    }
    float m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    v.insert(v.end(), m, m + 16);

    // The global state, token by token.
    const ztGeoState *g = ztCurGState;
    for (int bit = 0; bit <= ZTSTATE_LAST_BIT; bit++) {
        switch (qvTokens[bit].kind) {
        case QV_TOK_ENABLE: v.push_back(qvGetEnable(g, bit)); break;
        case QV_TOK_MODE: v.push_back(qvGetModeField(g, bit)); break;
        case QV_TOK_ATTR:
            if ((1ULL << bit) == ZTSTATE_LIGHTS) {
                for (int i = 0; i < ZT_MAX_LIGHTS; i++)
                    v.push_back((float)s.indexOf(g->lights[i]));
            } else {
                v.push_back((float)s.indexOf(qvGetAttrField(g, bit)));
            }
            break;
        case QV_TOK_VALUE: v.push_back(g->fogScale); break;
        case QV_TOK_MULTI: v.insert(v.end(), g->fogOffset, g->fogOffset + 4); break;
        }
    }
    v.push_back(g->alphaRef);
    return v;
}

// The checkpoints of the run in progress, taken where the run passes them:
// at once, or where the replay reaches their callback token.
std::vector<Checkpoint> *taken = nullptr;
Scene *scene = nullptr;

struct CheckpointData {
    int index;
    int fogOn; // what glIsEnabled(GL_FOG) must answer; -1 anything
};
std::vector<std::string> checkpointNames;

void takeCheckpoint(void *data)
{
    CheckpointData d;
    memcpy(&d, data, sizeof d);
    const std::string &name = checkpointNames[(size_t)d.index];
    if (d.fogOn >= 0) {
        EXPECT_EQ(glIsEnabled(GL_FOG), (GLboolean)d.fogOn) << name;
    }
    if (d.fogOn == 0) {
        EXPECT_EQ(ztGetCurFog(), nullptr) << name;
    }
    taken->push_back({name, snapshot(*scene)});
}

void checkpoint(const std::string &name, int fogOn = -1)
{
    CheckpointData d = {(int)checkpointNames.size(), fogOn};
    checkpointNames.push_back(name);
    ztDispList::callback(takeCheckpoint, sizeof d, &d);
}

// OpenGL's fog switched on behind the toolkit's back (a context that lost
// its state), at once or where the replay reaches it.
void fogOnInOpenGL(void *) { glEnable(GL_FOG); }

// The geometry-state changes: each token set to its first value, applied,
// changed (to its second value, or inherited again), applied again.
struct Change {
    const char *name;
    unsigned long long token;
    int first, second; // mode and enable values
};

const Change kModes[] = {
    {"lighting enable", ZTSTATE_ENLIGHTING, 1, 0},
    {"texture enable", ZTSTATE_ENTEXTURE, 1, 0},
    {"fog enable", ZTSTATE_ENFOG, 1, 0},
    {"wireframe enable", ZTSTATE_ENWIREFRAME, 1, 0},
    {"colour-table enable", ZTSTATE_ENCOLORTABLE, 1, 0},
    {"highlighting enable", ZTSTATE_ENHIGHLIGHTING, 1, 0},
    {"light-point enable", ZTSTATE_ENLPOINTSTATE, 1, 0},
    {"texgen enable", ZTSTATE_ENTEXGEN, 1, 0},
    {"texture-matrix enable", ZTSTATE_ENTEXMAT, 1, 0},
    {"texture-LOD enable", ZTSTATE_ENTEXLOD, 1, 0},
    {"transparency", ZTSTATE_TRANSPARENCY, ZTTR_ON, ZTTR_OFF | ZTTR_NO_OCCLUDE},
    {"alpha function", ZTSTATE_ALPHAFUNC, GL_GREATER, GL_LESS},
    {"antialiasing", ZTSTATE_ANTIALIAS, ZTAA_ON, ZTAA_OFF},
    {"cull face", ZTSTATE_CULLFACE, ZTCF_BACK, ZTCF_FRONT},
    {"decal", ZTSTATE_DECAL, ZTDECAL_BASE, ZTDECAL_OFF},
    {"shade model", ZTSTATE_SHADEMODEL, ZTSM_FLAT, ZTSM_GOURAUD},
};

const unsigned long long kAttrs[] = {
    ZTSTATE_FRONTMTL,   ZTSTATE_TEXTURE,     ZTSTATE_TEXENV, ZTSTATE_COLORTABLE,
    ZTSTATE_BACKMTL,    ZTSTATE_FOG,         ZTSTATE_LIGHTMODEL, ZTSTATE_LIGHTS,
    ZTSTATE_LPOINTSTATE, ZTSTATE_TEXGEN,     ZTSTATE_TEXMAT, ZTSTATE_TEXLOD,
    ZTSTATE_DECAL_PLANE};

// Sets the token in g to its first (0) or second (1) value.
using Setter = std::function<void(ztGeoState *g, Scene &s, int which)>;

struct Token {
    std::string name;
    unsigned long long token;
    Setter set;
};

std::vector<Token> tokens()
{
    std::vector<Token> all;
    for (const Change &c : kModes) {
        const Change k = c;
        all.push_back({k.name, k.token, [k](ztGeoState *g, Scene &, int which) {
                           g->setMode(k.token, which ? k.second : k.first);
                       }});
    }
    for (unsigned long long t : kAttrs)
        all.push_back({std::string("attribute ") + qvTokenName(t), t,
                       [t](ztGeoState *g, Scene &s, int which) { g->setAttr(t, s.attr(t, which)); }});
    all.push_back({"alpha reference", ZTSTATE_ALPHAFUNC, [](ztGeoState *g, Scene &, int which) {
                       g->setVal(ZTSTATE_ALPHAREF, which ? 0.25f : 0.75f);
                   }});
    all.push_back({"fog scale", ZTSTATE_FOGSCALE, [](ztGeoState *g, Scene &, int which) {
                       g->setVal(0, which ? 3.0f : 2.0f);
                   }});
    all.push_back({"fog offset", ZTSTATE_FOGOFFSET, [](ztGeoState *g, Scene &, int which) {
                       const float o[4] = {1.0f + which, 2.0f, 3.0f, 4.0f};
                       g->setMultiVal(0, o);
                   }});
    return all;
}

// The calls under test; each public call records while a list is open.
void run(Scene &s, ztState *state)
{
    // Fog: fog enabled in the global state, without a global fog.
    ztGeoState *foggy = s.newGState();
    foggy->setAttr(ZTSTATE_FOG, s.fog[0]);
    ztEnable(ZTEN_FOG);
    checkpoint("fog enabled without a fog", 0);
    foggy->apply();
    checkpoint("a geometry state with a fog", 1);
    ztFlushState();
    checkpoint("fog after a flush", 0);
    ztPushState();
    foggy->apply();
    checkpoint("a geometry state with a fog, pushed", 1);
    ztPopState();
    checkpoint("fog after a pop", 0);
    foggy->apply();
    state->load();
    checkpoint("fog after a load of the state", 0);
    int none = 0;
    ztDispList::callback(fogOnInOpenGL, sizeof none, &none);
    state->load();
    checkpoint("fog enabled without a fog, forced", 0);
    s.fog[1]->apply();
    checkpoint("a global fog", 1);
    ztFlushState();
    checkpoint("a global fog after a flush", 1);
    ztDisable(ZTEN_FOG);

    // Geometry states changed after their apply, token by token.
    for (const Token &t : tokens()) {
        for (bool inherit : {false, true}) {
            const std::string what = t.name + (inherit ? ", inherited again" : ", set anew");
            auto change = [&](ztGeoState *g) {
                if (inherit)
                    g->setInherit(t.token);
                else
                    t.set(g, s, 1);
            };
            ztGeoState *g = s.newGState();
            t.set(g, s, 0);
            g->apply();
            change(g);
            g->apply();
            checkpoint(what + ": applied again");
            ztFlushState();
            // The same from two states: the second as the first became.
            ztGeoState *before = s.newGState(), *after = s.newGState();
            t.set(before, s, 0);
            t.set(after, s, 0);
            change(after);
            before->apply();
            after->apply();
            checkpoint(what + ": another state so set");
            ztFlushState();
        }
    }
}

class Replay : public lighttest::LitGLTest {};

TEST_F(Replay, ReplayLeavesTheStateOfTheCallsMadeAtOnce)
{
    std::vector<Checkpoint> immediate, replayed;
    checkpointNames.clear();
    {
        Scene s;
        scene = &s;
        taken = &immediate;
        run(s, state_);
        EXPECT_NO_GL_ERROR("immediate run");
        scene = nullptr;
    }
    // A changed geometry state applied again is applied in full: as another
    // state with its new settings would be.
    const std::string again = ": applied again";
    for (size_t i = 0; i + 1 < immediate.size(); i++) {
        const std::string &n = immediate[i].name;
        if (n.size() < again.size() || n.compare(n.size() - again.size(), again.size(), again))
            continue;
        ASSERT_EQ(immediate[i].state.size(), immediate[i + 1].state.size());
        for (size_t k = 0; k < immediate[i].state.size(); k++)
            if (immediate[i].state[k] != immediate[i + 1].state[k]) {
                ADD_FAILURE() << immediate[i].name << ": entry " << k << " is "
                              << immediate[i].state[k] << ", from another state "
                              << immediate[i + 1].state[k];
                break;
            }
    }

    // A second context on the same window, with a graphics state of its own.
    inSecondContext([&](ztState *state2) {
        Scene s;
        scene = &s;
        taken = &replayed;
        checkpointNames.clear();
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 1000);
        dl->open();
        run(s, state2);
        ztDispList::close();
        EXPECT_TRUE(replayed.empty()) << "recording took no checkpoint";
        dl->draw();
        EXPECT_NO_GL_ERROR("replay");
        qvDelete(dl);
        scene = nullptr;
    });
    ASSERT_EQ(immediate.size(), replayed.size());
    for (size_t i = 0; i < immediate.size(); i++) {
        ASSERT_EQ(immediate[i].state.size(), replayed[i].state.size());
        for (size_t k = 0; k < immediate[i].state.size(); k++)
            if (immediate[i].state[k] != replayed[i].state[k]) {
                ADD_FAILURE() << immediate[i].name << ": entry " << k << " is "
                              << immediate[i].state[k] << " at once, " << replayed[i].state[k]
                              << " replayed";
                break;
            }
    }
    taken = nullptr;
}

} // namespace
