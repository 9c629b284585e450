// Materials, lights and light models recorded into a display list and
// replayed leave OpenGL and the toolkit's state as the same calls made at
// once. The two runs use two contexts on one window, each with its own
// graphics state and its own objects, so neither sees the other's slots
// or stamps.
#include "qv/lighting/lighttest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lighttest::F4;

// The objects of one run; the same values every time.
struct Scene {
    ztMaterial *front, *both, *back;
    ztLight *a, *b, *c;
    ztLightModel *lm;
    ztGeoState *g;
    ztLight *arr[ZT_MAX_LIGHTS];

    Scene()
    {
        front = ztNewMtl(NULL);
        front->setColorMode(ZTMTL_BOTH, 0);
        front->setColor(ZTMTL_DIFFUSE, 0.9f, 0.1f, 0.1f);
        front->setShininess(12);
        front->setColor(ZTMTL_SPECULAR, 0.4f, 0.4f, 0.4f);
        both = ztNewMtl(NULL);
        both->setSide(ZTMTL_BOTH);
        both->setColorMode(ZTMTL_FRONT, GL_EMISSION);
        both->setColor(ZTMTL_AMBIENT, 0.1f, 0.6f, 0.2f);
        back = ztNewMtl(NULL);
        back->setColorMode(ZTMTL_BOTH, 0);
        back->setColor(ZTMTL_EMISSION, 0.3f, 0.2f, 0.1f);
        a = ztNewLight(NULL);
        a->setPos(0.5f, 0.5f, 1, 1);
        b = ztNewLight(NULL);
        b->setColor(ZTLT_DIFFUSE, 0.2f, 0.3f, 0.4f);
        c = ztNewLight(NULL);
        c->setPos(-1, 0, 0.5f, 1);
        c->setSpotDir(1, 0, -1);
        c->setSpotCone(4, 40);
        c->setAtten(1, 0.1f, 0.01f);
        lm = ztNewLModel(NULL);
        lm->setTwoSide(1);
        lm->setAmbient(0.05f, 0.1f, 0.15f);
        for (ztLight *&l : arr)
            l = NULL;
        arr[1] = c;
        arr[5] = b;
        // A geometry state with its own material, lights and light model.
        g = ztNewGState(NULL);
        ztMaterial *gm = ztNewMtl(NULL);
        gm->setColor(ZTMTL_EMISSION, 0.0f, 0.5f, 0.5f);
        g->setAttr(ZTSTATE_FRONTMTL, gm);
        ztLight *gl[ZT_MAX_LIGHTS] = {a};
        g->setAttr(ZTSTATE_LIGHTS, gl);
        ztLightModel *glm = ztNewLModel(NULL);
        glm->setLocal(1);
        g->setAttr(ZTSTATE_LIGHTMODEL, glm);
    }
    ~Scene()
    {
        qvDelete(g); // and what only it holds
        for (ztObject *o : std::vector<ztObject *>{front, both, back, a, b, c, lm})
            qvDelete(o);
    }

    // The calls under test; each public call records while a list is open.
    void run()
    {
        ztEnable(ZTEN_LIGHTING);
        lm->apply();
        front->apply();
        front->apply(); // already current
        both->apply();
        back->qv_applySide(ZTMTL_BACK);
        a->on();
        b->on();
        a->off();
        ztLight::apply(arr);
        ztTranslate(0, 0, -3);
        ztLight::apply(arr); // the same lights under another model-view
        g->apply();
        ztTranslate(1, 0, 0);
        g->apply(); // its light again under the new model-view
        c->on();
        g->apply(); // in full again: c goes off
        front->apply();
        lm->apply();
    }

    // An object of this scene by its index in the scene (for comparing
    // the state of two runs), -1 for NULL, -2 for a stranger.
    int indexOf(const void *p) const
    {
        if (p == NULL)
            return -1;
        const void *all[] = {front, both, back, a, b, c, lm};
        for (int i = 0; i < 7; i++)
            if (all[i] == p)
                return i;
        if (p == g->getAttr(ZTSTATE_FRONTMTL))
            return 7;
        if (p == g->getAttr(ZTSTATE_LIGHTMODEL))
            return 8;
        return -2;
    }
};

// What a run leaves: OpenGL's lighting state and the toolkit's.
std::vector<float> snapshot(const Scene &s)
{
    std::vector<float> v;
    auto add = [&](const F4 &f, int n) { v.insert(v.end(), f.begin(), f.begin() + n); };
    v.push_back(glIsEnabled(GL_LIGHTING));
    v.push_back(glIsEnabled(GL_COLOR_MATERIAL));
    v.push_back((float)lighttest::glInt(GL_COLOR_MATERIAL_FACE));
    v.push_back((float)lighttest::glInt(GL_COLOR_MATERIAL_PARAMETER));
    add(lighttest::glFloats(GL_CURRENT_COLOR), 4);
    add(lighttest::glFloats(GL_LIGHT_MODEL_AMBIENT), 4);
    v.push_back((float)lighttest::glInt(GL_LIGHT_MODEL_TWO_SIDE));
    v.push_back((float)lighttest::glInt(GL_LIGHT_MODEL_LOCAL_VIEWER));
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    v.insert(v.end(), mv, mv + 16);
    for (GLenum face : {GL_FRONT, GL_BACK})
        for (GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS})
            add(lighttest::material(face, p), p == GL_SHININESS ? 1 : 4);
    for (int i = 0; i < ZT_MAX_LIGHTS; i++) {
        v.push_back(glIsEnabled((GLenum)(GL_LIGHT0 + i)));
        for (GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION})
            add(lighttest::light(i, p), 4);
        add(lighttest::light(i, GL_SPOT_DIRECTION), 3);
        for (GLenum p : {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION,
                         GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION})
            add(lighttest::light(i, p), 1);
        v.push_back((float)s.indexOf(ztCurGState->lights[i]));
        v.push_back((float)s.indexOf(ztCurGLNames->lights[i]));
    }
    v.push_back((float)s.indexOf(ztGetCurMtl(ZTMTL_FRONT)));
    v.push_back((float)s.indexOf(ztGetCurMtl(ZTMTL_BACK)));
    v.push_back((float)s.indexOf(ztGetCurLModel()));
    v.push_back((float)(ztCurGState->shadeFlags & ZTSHADE_LOCAL));
    v.push_back((float)ztCurGState->modifiedMask);
    for (ztLight *l : {s.a, s.b, s.c})
        v.push_back((float)l->isOn());
    return v;
}

class RecordedLighting : public lighttest::LitGLTest {};

TEST_F(RecordedLighting, ReplayLeavesTheStateOfTheCallsMadeAtOnce)
{
    std::vector<float> immediate, replayed;
    {
        Scene s;
        s.run();
        EXPECT_NO_GL_ERROR("immediate run");
        // Something to compare: the run leaves lights, materials and a
        // moved model-view behind.
        EXPECT_TRUE(s.a->isOn());
        EXPECT_FALSE(s.c->isOn()) << "the geometry state has only a";
        EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), s.back);
        EXPECT_TRUE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
        immediate = snapshot(s);
    }

    // A second context on the same window, with a graphics state of its own.
    inSecondContext([&](ztState *) {
        Scene s;
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 1000);
        dl->open();
        s.run();
        ztDispList::close();
        // Recording sent nothing.
        EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), nullptr);
        EXPECT_FALSE(s.a->isOn());
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        dl->draw();
        EXPECT_NO_GL_ERROR("replay");
        replayed = snapshot(s);
        qvDelete(dl);
    });
    ASSERT_EQ(immediate.size(), replayed.size());
    for (size_t i = 0; i < immediate.size(); i++)
        EXPECT_EQ(immediate[i], replayed[i]) << "snapshot entry " << i;
}

// Outside a geometry state's record, a material or light model already
// current in the list's shadow is recorded as an ORFLAG; lights are always
// recorded, and a light on or off is its own token.
TEST_F(RecordedLighting, TokensWritten)
{
    ztMaterial *m = ztNewMtl(NULL);
    ztLightModel *lm = ztNewLModel(NULL);
    ztLight *l = ztNewLight(NULL);
    ztLight *arr[ZT_MAX_LIGHTS] = {l};
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 1000);
    dl->open();
    m->apply();
    m->apply();
    m->setSide(ZTMTL_BOTH);
    m->apply();
    lm->apply();
    lm->apply();
    ztLight::apply(arr);
    ztLight::apply(arr);
    l->on();
    l->off();
    ztDispList::close();
    std::vector<int> ops;
    std::vector<const void *> args;
    for (const DLElt *t = dl->headChunk->cells; t < dl->writePos; t += ztDispList::qv_tokenLength(t)) {
        ops.push_back(t->i);
        args.push_back(t[1].p);
    }
    const std::vector<int> want = {DL_APPLYFRONTMTL, DL_ORFLAG,    DL_ORFLAG, DL_APPLYBACKMTL,
                                   DL_APPLYLM,       DL_ORFLAG,    DL_APPLYLIGHTS,
                                   DL_APPLYLIGHTS,   DL_LIGHTON,   DL_LIGHTOFF};
    ASSERT_EQ(ops, want);
    EXPECT_EQ(args[0], m);
    EXPECT_EQ(dl->headChunk->cells[3].u64, ZTSTATE_FRONTMTL);
    EXPECT_EQ(args[3], m);
    EXPECT_EQ(args[4], lm);
    EXPECT_NE(args[6], (const void *)arr) << "the list holds its own copy of the array";
    EXPECT_EQ(((ztLight *const *)args[6])[0], l);
    EXPECT_EQ(args[8], l);
    EXPECT_EQ(args[9], l);
    qvDelete(dl);
    qvDelete(m);
    qvDelete(lm);
    qvDelete(l);
}

} // namespace
