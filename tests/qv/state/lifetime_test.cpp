// Objects the current state points at without a reference, destroyed
// while it does: a context state, attributes, geometry states, shared
// name spaces. Every later use of the state must stay clear of the freed
// memory (the sanitizers watch).
#include "statetest.h"

#include <gtest/gtest.h>

using zttest::GfxScope;
using zttest::StateGLTest;
using zttest::TestAttr;
using zttest::glInt;
using zttest::glOn;

TEST_F(StateGLTest, DestroyingTheCurrentStateClearsTheCurrentObjects)
{
    ztGeoState *g = ztNewGState(NULL);
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    g->apply();
    ztPushState();
    qvDelete(state_);
    state_ = nullptr;
    EXPECT_EQ(ztCurState, nullptr);
    EXPECT_EQ(ztCurGState, nullptr);
    EXPECT_EQ(ztSaveGState, nullptr);
    EXPECT_EQ(ztCurGLNames, nullptr);

    // Everything acting on the current state now does nothing.
    g->apply();
    g->load();
    ztPushState();
    ztPopState();
    ztFlushState();
    ztBasicState();
    _ztForceState(1);
    ztOverride(ZTSTATE_CULLFACE, 1);
    _ztCullFace(ZTCF_FRONT);
    ztEnable(ZTEN_LIGHTING);
    EXPECT_EQ(ztGetOverride(), 0u);
    EXPECT_EQ(ztGetCullFace(), -1);
    EXPECT_EQ(g->getCurMode(ZTSTATE_ENFOG), -1);
    EXPECT_EQ(ztGetCurGState(), nullptr);
    EXPECT_EQ(_ztDirtCheck(2048, 1), 1);
    EXPECT_NO_GL_ERROR("calls without a state");
    qvDelete(g);

    // A new state becomes current and works.
    state_ = ztNewState(NULL);
    ztLoadState(state_);
    _ztCullFace(ZTCF_FRONT);
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT);
}

TEST_F(StateGLTest, DestroyingAnotherStateLeavesTheCurrentOne)
{
    ztState *other = ztNewState(NULL); // current now
    ztSelectState(state_);
    qvDelete(other);
    EXPECT_EQ(ztCurState, state_);
    EXPECT_EQ(ztCurGState, &state_->geoStack[0]);
    EXPECT_EQ(ztCurGLNames, state_->glNames);
}

TEST_F(StateGLTest, ADestroyedAttributeLeavesEveryLevel)
{
    TestAttr *appFog = new TestAttr(1), *ownFog = new TestAttr(2);
    ztLight *lights[ZT_MAX_LIGHTS] = {(ztLight *)new TestAttr(3)};
    TestAttr::destroyed = 0;
    // The application's fog in the global state (no reference taken).
    qvApplyAttr(qvTokenBit(ZTSTATE_FOG), appFog, 0);
    _ztEnable(ZTEN_FOG);
    _ztEnable(ZTEN_LIGHTING);
    // A geometry state replaces it: the saved level holds the
    // application's fog, the global one the state's.
    ztGeoState *g = ztNewGState(NULL);
    g->setAttr(ZTSTATE_FOG, ownFog);
    g->setAttr(ZTSTATE_LIGHTS, lights);
    g->apply();
    ASSERT_EQ((void *)ztSaveGState->fog, (void *)appFog);
    ASSERT_EQ((void *)ztCurGState->fog, (void *)ownFog);
    ztPushState(); // flushes, then copies level 0 up
    g->apply();
    ztPushState();
    state_->glNames->lights[0] = lights[0];

    // The geometry state goes, and with it the last references of its
    // fog and light; then the application deletes its own fog.
    qvDelete(g);
    EXPECT_EQ(TestAttr::destroyed, 2);
    qvDelete(appFog);
    for (int i = 0; i < ZT_STATE_STACK_DEPTH; i++) {
        for (ztGeoState *level : {&state_->geoStack[i], &state_->savedStack[i]}) {
            EXPECT_EQ(level->fog, nullptr) << "level " << i;
            EXPECT_EQ(level->lights[0], nullptr) << "level " << i;
        }
    }
    EXPECT_EQ(state_->glNames->lights[0], nullptr);

    // Pops, flushes and applies reapply what is left.
    ztGeoState *other = ztNewGState(NULL);
    other->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    other->apply();
    ztPopState();
    ztFlushState();
    ztPopState();
    other->apply();
    ztFlushState();
    _ztForceState(1);
    EXPECT_EQ(state_->depth, 0);
    EXPECT_NO_GL_ERROR("after the attributes went");
    qvDelete(other);
}

// Texture matrices and decal planes are plain objects that cannot forget
// themselves: when the geometry state that held the last reference lets
// one go (the state goes, or takes another), every level forgets it, and
// no later restore hands the freed matrix to OpenGL (which reads it).
TEST_F(StateGLTest, ATextureMatrixOrDecalPlaneFreedByItsGeometryStateLeavesEveryLevel)
{
    _qvAttrOps[qvTokenBit(ZTSTATE_TEXMAT)].qvApply = [](void *m, int) {
        _ztApplyTMat((ztMatrix *)m);
    };
    GfxScope gfx(0x70 | QV_GFX_REFPLANE);
    ztMatrix plain;
    plain.makeTrans(1, 2, 3);
    ztGeoState *other = ztNewGState(NULL), *third = ztNewGState(NULL);
    other->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    third->setAttr(ZTSTATE_TEXMAT, &plain);
    enum How { Goes, Replaced, HeldElsewhere };
    for (How how : {Goes, Replaced, HeldElsewhere}) {
        const char *what = how == Goes ? "the state goes" : how == Replaced ? "replaced" : "held elsewhere";
        qvDelete(state_);
        state_ = ztNewState(NULL);
        ztLoadState(state_);
        _ztEnable(ZTEN_TEXMAT);
        // A global level that does not know its decal plane: a NULL saved
        // plane is not restored, so the global keeps g's. A forgotten
        // texture matrix leaves NULL, which comes back as the identity;
        // the global takes g's matrix as its own, outside the apply.
        ztCurGState->texMat = NULL;
        ztMatrix *m = (ztMatrix *)ztMemory::malloc(sizeof(ztMatrix), NULL);
        m->makeTrans(4, 5, 6);
        ztPlane *p = (ztPlane *)ztMemory::malloc(sizeof(ztPlane), NULL);
        p->normal.set(0, 0, 1);
        p->offset = 2;
        if (how == HeldElsewhere) {
            ztRef(m);
            ztRef(p);
        }
        ztGeoState *g = ztNewGState(NULL);
        g->setAttr(ZTSTATE_TEXMAT, m);
        g->setAttr(ZTSTATE_DECAL_PLANE, p);
        g->apply();
        other->apply(); // no saved plane: the global level keeps g's
        float loaded[16];
        glGetFloatv(GL_TEXTURE_MATRIX, loaded);
        EXPECT_EQ(loaded[12], 0.0f) << what << ": the identity restored";
        _ztApplyTMat(m);
        ASSERT_EQ(ztCurGState->texMat, m) << what;
        ASSERT_EQ(ztCurGState->decalPlane, p) << what;
        third->apply(); // saves g's matrix
        ASSERT_EQ(ztSaveGState->texMat, m) << what;
        if (how == Replaced) {
            g->setAttr(ZTSTATE_TEXMAT, &plain);
            g->setAttr(ZTSTATE_DECAL_PLANE, NULL);
        } else {
            qvDelete(g);
        }
        bool kept = how == HeldElsewhere;
        if (kept) {
            EXPECT_EQ(ztSaveGState->texMat, m) << what << ": still alive, still owed";
        } else {
            for (int i = 0; i < ZT_STATE_STACK_DEPTH; i++) {
                for (ztGeoState *level : {&state_->geoStack[i], &state_->savedStack[i]}) {
                    EXPECT_NE(level->texMat, m) << what << ", level " << i;
                    EXPECT_NE(level->decalPlane, p) << what << ", level " << i;
                }
            }
        }
        other->apply(); // restores what third replaced: m, or the identity
        glGetFloatv(GL_TEXTURE_MATRIX, loaded);
        EXPECT_EQ(loaded[12], kept ? 4.0f : 0.0f) << what;
        EXPECT_NO_GL_ERROR(what);
        ztFlushState();
        if (how == Replaced)
            qvDelete(g);
        if (kept) {
            qvUnrefDelete(m);
            qvUnrefDelete(p);
        }
    }
    qvDelete(other);
    qvDelete(third);
}

namespace {

int posts = 0;
int countPost(ztGeoState *, void *)
{
    posts++;
    return 0;
}

} // namespace

TEST_F(StateGLTest, ADestroyedGeometryStateIsForgotten)
{
    ztGeoState *g = ztNewGState(NULL);
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    g->setFuncs(NULL, countPost, NULL);
    g->apply();
    ASSERT_EQ(ztGetCurGState(), g);
    qvDelete(g);
    EXPECT_EQ(ztGetCurGState(), nullptr);
    EXPECT_EQ(ztSaveGState->postFunc, nullptr) << "its post callback cannot run on it";
    ztFlushState();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK) << "never culled before: nothing to restore";
    EXPECT_FALSE(glOn(GL_CULL_FACE));
}

TEST_F(StateGLTest, AttachedStatesShareTheirNameSpace)
{
    ztState *first = state_, *second = ztNewState(NULL);
    _ztGLNameSpace *ns = first->glNames;
    EXPECT_EQ(ztCurGLNames, second->glNames);
    ztAttachState(first, second);
    EXPECT_EQ(second->glNames, ns);
    EXPECT_EQ(ztCurGLNames, ns) << "the current state's names follow";
    EXPECT_EQ(ztGetRef(ns), 2);
    EXPECT_EQ(ztGetRef(ns->dlNames), 2) << "held by both states";
    qvDelete(first);
    state_ = second;
    EXPECT_EQ(ztGetRef(ns), 1);
    unsigned int name = _ztNewDLName(ztCurGLNames);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(name + 1, ns->nextDLName);
    EXPECT_NO_GL_ERROR("names after the first state went");
}

TEST_F(StateGLTest, AStateMadeCurrentInstallsItsOwnTable)
{
    ztList *table = ztNewList(sizeof(void *), 1, NULL);
    ztApplyGStateTable(table); // level 0 of the first state
    ztState *other = ztNewState(NULL);
    EXPECT_EQ(ztGetCurGStateTable(), nullptr) << "the new state's level has no table";
    ztSelectState(state_);
    EXPECT_EQ(ztGetCurGStateTable(), table);
    other->qv_load(1);
    EXPECT_EQ(ztGetCurGStateTable(), nullptr) << "loading makes current as selecting does";
    ztLoadState(state_);
    EXPECT_EQ(ztGetCurGStateTable(), table);
    ztApplyGStateTable(NULL);
    qvDelete(other);
    qvDelete(table);
}

namespace {

ztVec4 tableColours[2];
ztVec4 *coloursOf(void *) { return tableColours; }

} // namespace

TEST_F(StateGLTest, TheCurrentColoursFollowTheGlobalColourTable)
{
    qvStateHooks saved = _qvStateHooks;
    _qvStateHooks.colortableColors = coloursOf;
    TestAttr *ctab = new TestAttr;
    ztRef(ctab);

    // The application's table at a pushed level: gone with the pop.
    ztPushState();
    qvApplyAttr(qvTokenBit(ZTSTATE_COLORTABLE), ctab, 0);
    EXPECT_EQ(ztCurCtab, tableColours);
    ztPopState();
    EXPECT_EQ(ztCurGState->colortable, nullptr);
    EXPECT_EQ(ztCurCtab, nullptr) << "level 0 has no colour table";

    // A geometry state's table: gone with the flush.
    ztGeoState *g = ztNewGState(NULL);
    g->setAttr(ZTSTATE_COLORTABLE, ctab);
    g->apply();
    EXPECT_EQ(ztCurCtab, tableColours);
    ztFlushState();
    EXPECT_EQ(ztCurGState->colortable, nullptr);
    EXPECT_EQ(ztCurCtab, nullptr) << "the restored global state has no colour table";

    // So the table can go without leaving its colours in force.
    g->apply();
    qvDelete(g);
    ztPushState();
    qvUnrefDelete(ctab);
    EXPECT_EQ(ztCurCtab, nullptr);
    _qvStateHooks = saved;
}
