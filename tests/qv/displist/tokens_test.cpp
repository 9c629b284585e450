// Every token of the table, written by the system's own recorder where
// one exists: it writes exactly the cells the table gives, and replay
// steps over exactly those cells (a mark recorded after each token is
// reached, in order). Then the handlers' edge cases.
#include <qv.h>

#include "qv/displist/dlfixture.h"
#include "qv/displist/dltest.h"
#include "state/hooks.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using dltest::StateGL;

namespace {

class Tokens : public StateGL {};

TEST_F(Tokens, EveryTokenIsWrittenAndReplayedByTheTable)
{
    // Large, because the checks below subtract and compare cell pointers, which has a meaning only
    // while the tokens lie in one chunk.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 8192);
    ztDispList *nested = new ztDispList(ZTDL_FLAT, 100);
    ztFrustum *frustum = new ztFrustum;
    ztGeoSet *gs = dltest::newTriangles();
    ztGeoState *g = new ztGeoState;
    // One mode is set, so that g has something to record; the state named empty sets nothing.
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    ztGeoState *empty = new ztGeoState;
    ztList *table = new ztList(ZTLIST_ELT_SIZE, 1);
    // Its owner's reference: a replayed texture-load token releases the
    // one it holds with unrefDelete.
    table->ref();
    ztLight *light = new ztLight;
    ztTexLOD *lod = new ztTexLOD;
    ztPlane plane;
    plane.normal.set(0, 0, 1);
    plane.offset = 0;
    // The lights attribute is given an array of pointers, so it gets one full of nulls where most
    // other attributes get a plain null.
    static ztLight *noLights[ZT_MAX_LIGHTS] = {};
    static const float zeros[4] = {0, 0, 0, 0};
    static const unsigned char record20[20] = {}, record76[76] = {};
    ztMatrix ident;
    ident.makeIdent();

    // Writes opcode op with n argument cells of value v.
    auto raw = [](int op, int n, int v) {
        // A token is its opcode, its argument cells and the closing call, in that order. It goes
        // to ztCurDList, so a list must be open.
        ztCurDList->qv_cmd(op);
        for (int i = 0; i < n; i++)
            ztCurDList->qv_appendI32(v);
        ztCurDList->qv_endCmd();
    };
    auto attr = [](unsigned long long t, void *p) {
        // Turns a mask of one bit into that bit's index: 1 << 5 gives 5. The mask must not be
        // zero, for which __builtin_ctzll has no defined result. The back material alone passes 2
        // as its last argument.
        qvPublicApplyAttr(__builtin_ctzll(t), p, t == ZTSTATE_BACKMTL ? 2 : 1);
    };
    // Keyed by opcode and run while the list is open, so these calls record instead of acting.
    // Some opcodes share a call: it writes several tokens, or writes a different one depending on
    // what was recorded just before.
    std::map<int, std::function<void()>> recorders = {
        {DL_APPLYLM, [&] { attr(ZTSTATE_LIGHTMODEL, nullptr); }},
        {DL_APPLYTEX, [&] { attr(ZTSTATE_TEXTURE, nullptr); }},
        {DL_APPLYTEV, [&] { attr(ZTSTATE_TEXENV, nullptr); }},
        {DL_APPLYCTAB, [&] { attr(ZTSTATE_COLORTABLE, nullptr); }},
        {DL_APPLYFOG, [&] { attr(ZTSTATE_FOG, nullptr); }},
        {DL_APPLYFRONTMTL, [&] { attr(ZTSTATE_FRONTMTL, nullptr); }},
        {DL_APPLYBACKMTL, [&] { attr(ZTSTATE_BACKMTL, nullptr); }},
        {DL_APPLYHL, [&] { attr(ZTSTATE_HIGHLIGHT, nullptr); }},
        {DL_APPLYFRUST, [&] { frustum->apply(); }},
        {DL_APPLYLPSTATE, [&] { attr(ZTSTATE_LPOINTSTATE, nullptr); }},
        {DL_APPLYTGEN, [&] { attr(ZTSTATE_TEXGEN, nullptr); }},
        {DL_APPLYLIGHTS, [&] { attr(ZTSTATE_LIGHTS, noLights); }},
        {DL_LIGHTON, [&] { light->on(); }},
        {DL_LIGHTOFF, [&] { light->off(); }},
        {DL_APPLY_TEXLOD, [&] { lod->apply(); }},
        {DL_APPLYTLOAD, [&] { ztCurDList->qv_recordReferenced(DL_APPLYTLOAD, table, 0); }},
        {DL_APPLYTLOAD_PARTIAL,
         [&] { ztCurDList->qv_recordReferenced(DL_APPLYTLOAD_PARTIAL, table, 64); }},
        {DL_CLEAR, [&] { ztClear(0, nullptr); }},
        {DL_DRAWDL, [&] { nested->draw(); }},
        {DL_DRAW_GSET_GSTATE, [&] { g->qv_dlApply(gs, ztCurDList); }},
        {DL_DRAW_GSET, [&] { g->qv_dlApply(gs, ztCurDList); }},
        {DL_DRAWGLOBJ, [&] { ztDrawGLObj(0); }},
        {DL_DRAW_HL_GSET, [&] { gs->drawHlightOnly(); }},
        {DL_GSETFILTER, [&] { ztGeoSet::setPassFilter(0); }},
        {DL_RASTER,
         [&] {
             ztCurDList->qv_cmd(DL_RASTER);
             ztCurDList->qv_appendPointer(gs);
             ztCurDList->qv_appendPointer(nullptr);
             ztCurDList->qv_appendPointer(nullptr);
             ztCurDList->qv_endCmd();
         }},
        {DL_PUSHMATID, [&] { ztPushIdentMatrix(); }},
        {DL_SCALE, [&] { ztScale(1, 1, 1); }},
        {DL_TRANS, [&] { ztTranslate(0, 0, 0); }},
        {DL_ROT, [&] { ztRotate(2, 0); }},
        {DL_PUSHMAT, [&] { ztPushMatrix(); }},
        {DL_POPMAT, [&] { ztPopMatrix(); }},
        {DL_MULTMAT, [&] { ztMultMatrix(&ident); }},
        {DL_LOADMAT, [&] { ztLoadMatrix(&ident); }},
        {DL_BEGINSPRITE_SINCOS,
         [&] {
             // The pointer fills the cell after the opcode and the length of the data the one
             // after that, which is where the length check below looks for it.
             ztCurDList->qv_cmd(DL_BEGINSPRITE_SINCOS);
             ztCurDList->qv_appendPointer(nullptr);
             ztCurDList->qv_appendData(20, record20, 2);
             ztCurDList->qv_endCmd();
         }},
        {DL_BEGINSPRITE_MAT,
         [&] {
             ztCurDList->qv_cmd(DL_BEGINSPRITE_MAT);
             ztCurDList->qv_appendPointer(nullptr);
             ztCurDList->qv_appendData(76, record76, 2);
             ztCurDList->qv_endCmd();
         }},
        {DL_CULLFACE, [&] { ztCullFace(ZTCF_OFF); }},
        {DL_TRANSP, [&] { ztTransparency(ZTTR_OFF); }},
        {DL_AA, [&] { ztAntialias(ZTAA_OFF); }},
        {DL_DECAL, [&] { ztDecal(ZTDECAL_OFF); }},
        {DL_DECALPLANE, [&] { ztApplyDecalPlane(&plane); }},
        {DL_AFUNC, [&] { ztAlphaFunc(0, GL_ALWAYS); }},
        {DL_ENABLE, [&] { ztEnable(ZTEN_FOG); }},
        {DL_DISABLE, [&] { ztDisable(ZTEN_FOG); }},
        {DL_SHADEMODEL, [&] { ztShadeModel(ZTSM_GOURAUD); }},
        {DL_MSMASK, [&] { _ztMSMask(1); }},
        {DL_GLNORMALIZE, [&] { _ztGLNormalize(0); }},
        {DL_SAVEGS, [&] { empty->apply(); }},
        {DL_RESTOREGS, [&] { empty->apply(); }},
        {DL_FLUSHSTATE, [&] { ztFlushState(); }},
        {DL_OVERRIDE, [&] { ztOverride(0, 1); }},
        {DL_ORFLAG, [&] { ztShadeModel(ZTSM_GOURAUD); }},
        {DL_LOADGSTATE, [&] { empty->load(); }},
        {DL_LOADSTATE, [&] { state_->load(); }},
        {DL_GLOVERRIDE, [&] { ztGLOverride(ZTGL_TRANSPARENCY, 0); }},
        {DL_GSTATE_TABLE, [&] { ztGeoState::applyTable(nullptr); }},
        {DL_PUSHSTATE, [&] { ztPushState(); }},
        {DL_POPSTATE, [&] { ztPopState(); }},
        {DL_SELECTSTATE, [&] { state_->select(); }},
        {DL_BASICSTATE, [&] { ztBasicState(); }},
        {DL_NPDIST, [&] { ztNearPixDist(1236); }},
        {DL_MODELMAT, [&] { ztModelMat(&ident); }},
        {DL_INVMODELMAT, [&] { ztInvModelMat(&ident); }},
        {DL_VIEWMAT, [&] { ztViewMat(&ident); }},
        {DL_INVVIEWMAT, [&] { ztInvViewMat(&ident); }},
        {DL_PROJMAT, [&] { ztProjMat(&ident); }},
        {DL_TEXMAT, [&] { ztTexMat(&ident); }},
        {DL_APPLYTEXMAT, [&] { attr(ZTSTATE_TEXMAT, nullptr); }},
        {DL_PIXSCALE, [&] { ztPixScale(1); }},
        {DL_CALLBACK, [&] { ztDispList::callback([](void *) {}, 0, nullptr); }},
        {DL_FOGSCALE, [&] { ztFogScale(1); }},
        {DL_FOGOFFSET, [&] { ztFogOffset(zeros); }},
    };

    dl->open();
    std::vector<int> want;
    // The opcodes are taken in table order, and each gets a mark carrying its own number, so the
    // replay log should count up from 0.
    for (int op = 0; op < DL_NUM_HANDLED; op++) {
        const ztDLTokenInfo &info = ztDLTokenTable[op];
        std::string what = std::string(info.name) + " (" + std::to_string(op) + ")";
        // Every value is recorded in full, not as the shadow's ORFLAG...
        dl->qv_invalidateState();
        // The first call puts the value in the list's shadow, so the same call made again by the
        // recorder writes only the ORFLAG token.
        if (op == DL_ORFLAG) // ...but for the ORFLAG row itself
            ztShadeModel(ZTSM_GOURAUD);
        // In the same way, g applied here makes the recorder's second apply write the draw without
        // the state.
        if (op == DL_DRAW_GSET) // and the bare draw of a GeoState just recorded
            g->qv_dlApply(gs, dl);
        // Taken after the preparing calls above, so their tokens are not measured as part of this
        // one.
        const DLElt *at = dl->writePos;
        int count = dl->writeCount;
        // An opcode without a recorder gets zeros in as many cells as its row gives. A row of
        // variable length gives no number to fill, so it must have a recorder.
        auto it = recorders.find(op);
        if (it != recorders.end())
            it->second();
        else if (info.cells == ZTDL_VAR_CELLS)
            FAIL() << what << " has no recorder in this test";
        else
            raw(op, info.cells, 0);
        // A call that recorded nothing stops the test here, before the cell at that position is
        // read as a token.
        ASSERT_GE(dl->writeCount, count + 1) << what;
        // The token is the first one written unless it completes a
        // geometry state's record.
        if (op == DL_RESTOREGS || op == DL_DRAW_GSET_GSTATE) {
            // The call writes a group of tokens and the wanted one is not the first, so the search
            // steps from token to token by their lengths. Comparing every cell would risk taking
            // an argument for an opcode.
            const DLElt *t = at;
            while (t < dl->writePos && t->i != op)
                t += ztDispList::qv_tokenLength(t);
            ASSERT_LT(t, dl->writePos) << what << " not written";
            at = t;
        }
        EXPECT_EQ(at->i, op) << what;
        // A variable token keeps its data count in at[2]. With a count of 5 it has 7 argument
        // cells, the pointer, the count and the data, and a token length of 8.
        int cells = info.cells == ZTDL_VAR_CELLS ? at[2].i + 2 : info.cells;
        EXPECT_EQ(ztDispList::qv_tokenLength(at), cells + 1) << what;
        // These three belong to a group written by one call, so the distance to the write position
        // is not the length of this token alone.
        if (op != DL_SAVEGS && op != DL_DRAW_GSET_GSTATE && op != DL_RESTOREGS) {
            EXPECT_EQ(dl->writePos - at, cells + 1) << what << ": the cells written";
        }
        dltest::mark(op);
        want.push_back(op);
    }
    ztDispList::close();
    EXPECT_EQ(ztDLTokenTable[DL_BEGINSPRITE_SINCOS].cells, ZTDL_VAR_CELLS);

    // The log is shared, so it is emptied to hold only the marks of this replay.
    dltest::log().clear();
    int r = dl->draw();
    EXPECT_EQ(r, ZTDL_END_OF_LIST);
    const std::vector<int> &got = dltest::log();
    // Replay finds the next token by the count a handler answers. A wrong count lands in the
    // middle of a token or beyond the next one, so marks go missing or come out of order.
    ASSERT_EQ(got.size(), want.size()) << "a handler answered a count its token does not have";
    for (size_t k = 0; k < got.size(); k++)
        ASSERT_EQ(got[k], want[k]) << "the mark after " << ztDLTokenTable[want[k]].name;
    // The zero arguments may raise OpenGL errors, which this test does not judge. glGetError hands
    // them out one at a time, so the loop runs until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The matrix tokens have changed the modelview matrix, so the identity is loaded again.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    delete dl;
    delete nested;
    delete frustum;
    delete gs;
    delete g;
    delete empty;
    // Gives back the reference taken at the top, after the list that recorded the table is gone.
    // The table is counted, so it is released and not deleted directly.
    table->unrefDelete();
    delete light;
    delete lod;
}

TEST_F(Tokens, MatrixTokensMoveTheVersionAsTheirRowsSay)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    struct Case {
        const char *what;
        void (*record)();
        // How far one replay moves matrixVersion. A plain push only duplicates the top matrix, so
        // nothing changes and the version stays; the other rows change the current matrix and
        // count 1.
        int raises;
    } cases[] = {
        {"PUSHMAT", [] { ztPushMatrix(); }, 0},
        {"PUSHMATID", [] { ztPushIdentMatrix(); }, 1},
        {"POPMAT", [] { ztPopMatrix(); }, 1},
        {"SCALE", [] { ztScale(1, 2, 3); }, 1},
        {"ROT", [] { ztRotate(1, 90); }, 1},
    };
    for (const Case &c : cases) {
        dl->reset();
        dl->open();
        c.record();
        ztDispList::close();
        EXPECT_EQ(dl->matrixChanged, 1) << c.what << ": recorders mark the list";
        glPushMatrix(); // room for the pops
        // The version keeps running from case to case, so only the difference is compared.
        int before = state_->matrixVersion;
        dl->draw();
        EXPECT_EQ(state_->matrixVersion - before, c.raises) << c.what;
        glMatrixMode(GL_MODELVIEW);
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        // Takes the stack down to its bottom, whatever the case and the extra push have left on
        // it.
        while (depth-- > 1)
            glPopMatrix();
    }
    // A recorded rotation about no axis is refused when replayed.
    zttest::NotifyCapture cap;
    dl->reset();
    dl->open();
    ztRotate(3, 45);
    ztDispList::close();
    // With the identity loaded before the draw, a rotation that was warned about but still carried
    // out would show in the matrix read below.
    glLoadIdentity();
    dl->draw();
    EXPECT_TRUE(cap.contains("Bad axis 3"));
    ztMatrix m, ident;
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
    ident.makeIdent();
    EXPECT_TRUE(m.equal(ident));
    EXPECT_NO_GL_ERROR("matrix tokens");
    delete dl;
}

// Replay runs the matrix tokens in place: over long random runs of them,
// mixed with tokens that go through the table, a list leaves what its
// handlers leave called one by one from the table: the modelview matrix
// and its depth, the matrix version, the transform counts and the
// warnings.
TEST_F(Tokens, MatrixTokensReplayedInPlaceDoWhatTheirHandlersDo)
{
    // All that one replay leaves behind. The fields start at zero, so the two ways of replaying
    // are counted from the same point.
    struct Outcome {
        ztMatrix modelView;
        GLint depth = 0;
        int versions = 0;
        float xform[8] = {};
        std::vector<std::string> warnings;
    };
    std::mt19937 rng(7);
    auto uni = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Large enough to keep a run in the first chunk: the walk over the handlers below goes from
    // headChunk straight to writePos.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 1 << 16);
    for (int run = 0; run < 8; run++) {
        // Odd runs replay with the state counters attached and even runs without them, so both
        // ways through the replay are compared.
        const bool counting = run % 2 == 1;
        dl->reset();
        dl->open();
        // Follows the depth the stack will have at replay. No pop goes below the bottom, and with
        // at most 20 pushes the stack reaches 21, within the 32 that OpenGL guarantees.
        int depth = 0;
        for (int t = 0; t < 400; t++) {
            ztMatrix m;
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++)
                    m.mat[i][j] = uni(-2, 2);
            switch (rng() % 10) {
            case 0:
                // At the limit this turn records nothing, so a run may hold fewer than 400 tokens.
                if (depth < 20) {
                    ztPushMatrix();
                    depth++;
                }
                break;
            case 1:
                if (depth < 20) {
                    ztPushIdentMatrix();
                    depth++;
                }
                break;
            case 2:
                if (depth > 0) {
                    ztPopMatrix();
                    depth--;
                }
                break;
            case 3: ztScale(uni(-2, 2), uni(-2, 2), uni(-2, 2)); break;
            case 4: ztTranslate(uni(-9, 9), uni(-9, 9), uni(-9, 9)); break;
            // The cast comes before the subtraction because rng() is unsigned: 0 - 1 would wrap to
            // a huge number instead of giving axis -1.
            case 5: ztRotate((int)(rng() % 5) - 1, uni(-360, 360)); break; // -1 and 3 are refused
            case 6: ztMultMatrix(&m); break;
            case 7: ztLoadMatrix(&m); break;
            // Marks and shade models go through the table, so replay has to switch between its
            // in-place tokens and the handlers in the middle of a run.
            case 8: dltest::mark(t); break;
            default: ztShadeModel(rng() % 2 ? ZTSM_FLAT : ZTSM_GOURAUD); break;
            }
        }
        ztDispList::close();

        // Runs one way of replaying from the identity matrix and collects what it left. Both ways
        // share this frame, so a difference can come only from the replay itself.
        auto replay = [&](const std::function<void()> &run) {
            Outcome o;
            // The transform counts go straight into this outcome's array.
            _ztStateCounters counters = {nullptr, nullptr, nullptr, o.xform};
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            ztCurStateStats = counting ? &counters : nullptr;
            zttest::NotifyCapture capture(ZT_NFY_WARN);
            const int before = state_->matrixVersion;
            run();
            o.versions = state_->matrixVersion - before;
            // The counters live on this lambda's stack, so the global pointer must be cleared
            // before it returns.
            ztCurStateStats = nullptr;
            for (const zttest::Message &m : capture.messages())
                o.warnings.push_back(m.text);
            glGetFloatv(GL_MODELVIEW_MATRIX, &o.modelView.mat[0][0]);
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &o.depth);
            // Works on a copy of the depth, because o.depth is compared later. The next replay
            // then starts at the bottom of the stack again.
            for (GLint d = o.depth; d > 1; d--)
                glPopMatrix();
            return o;
        };
        Outcome inPlace = replay([&] { EXPECT_EQ(dl->draw(), ZTDL_END_OF_LIST); });
        Outcome byTable = replay([&] {
            // Each handler gets the cells behind its opcode. The step comes from qv_tokenLength
            // and not from the handler's answer, so the walk stays on token boundaries.
            for (const DLElt *p = dl->headChunk->cells; p < dl->writePos;
                 p += ztDispList::qv_tokenLength(p))
                ztDispList::dlSwitch[p->i](p + 1);
        });
        // Compared bit for bit: the in-place code has to do the same arithmetic in the same order,
        // not merely come close.
        EXPECT_EQ(memcmp(&inPlace.modelView, &byTable.modelView, sizeof(ztMatrix)), 0)
            << "run " << run;
        EXPECT_EQ(inPlace.depth, byTable.depth) << "run " << run;
        EXPECT_EQ(inPlace.versions, byTable.versions) << "run " << run;
        // Two replays that both did nothing would agree on everything above, so the version must
        // have moved.
        EXPECT_GT(inPlace.versions, 0) << "run " << run;
        EXPECT_EQ(memcmp(inPlace.xform, byTable.xform, sizeof inPlace.xform), 0) << "run " << run;
        // The refused rotations have to give the same texts in the same order.
        EXPECT_EQ(inPlace.warnings, byTable.warnings) << "run " << run;
        EXPECT_NO_GL_ERROR("matrix tokens");
    }
    delete dl;
}

TEST_F(Tokens, ValuesRecordedAsTheyAreAndMarksThatOverridesBlock)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    // GLOVERRIDE carries its value as a float.
    dl->open();
    ztGLOverride(ZTGL_DECAL, 21.5f);
    ztDispList::close();
    // Cell 0 is the opcode and cell 1 the mode, so the value is in cell 2, with its fraction. Once
    // replayed it reads back as 21, without it.
    EXPECT_FLOAT_EQ(dl->headChunk->cells[2].f, 21.5f);
    dl->draw();
    EXPECT_EQ(ztGetGLOverride(ZTGL_DECAL), 21.0f);

    // ORFLAG marks a token set outside any geometry state, unless the
    // token is overridden.
    ztGeoState *glob = ztCurGState;
    dl->reset();
    dl->open();
    dl->qv_recordUI64(DL_ORFLAG, ZTSTATE_FOG | ZTSTATE_CULLFACE);
    ztDispList::close();
    // The masks are set by hand. The replay should add both recorded bits to the global state and
    // take them out of the saved mask, so fog leaves it while the shade model, which is not in the
    // token, stays.
    glob->modifiedMask = 0;
    ztSaveGState->modifiedMask = ZTSTATE_FOG | ZTSTATE_SHADEMODEL;
    dl->draw();
    EXPECT_EQ(glob->modifiedMask, ZTSTATE_FOG | ZTSTATE_CULLFACE);
    EXPECT_EQ(ztSaveGState->modifiedMask, ZTSTATE_SHADEMODEL);
    glob->modifiedMask = 0;
    ztSaveGState->modifiedMask = ZTSTATE_FOG;
    // Only one of the token's two bits is overridden, yet the whole token is blocked: fog is not
    // marked either.
    _ztOverride(ZTSTATE_CULLFACE, 1);
    dl->draw();
    EXPECT_EQ(glob->modifiedMask, 0u) << "an overridden bit: nothing happens";
    EXPECT_EQ(ztSaveGState->modifiedMask, ZTSTATE_FOG);
    _ztOverride(ZTSTATE_CULLFACE, 0);
    ztSaveGState->modifiedMask = 0;

    // LOAD_MTEXTURE loads the texture matrix and leaves the mark.
    static const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.5f, 0, 0, 1};
    dl->reset();
    dl->open();
    dl->qv_cmd(DL_LOAD_MTEXTURE);
    dl->qv_appendNF32(16, m);
    dl->qv_endCmd();
    ztDispList::close();
    dl->draw();
    float got[16];
    glGetFloatv(GL_TEXTURE_MATRIX, got);
    EXPECT_EQ(0, memcmp(got, m, sizeof got));
    // The matrix came from the list's cells and no ztMatrix stands behind it, so the global state
    // gets the mark in place of a pointer.
    EXPECT_EQ(glob->texMat, ZTDL_TEXMAT_UNKNOWN);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // The mark is no matrix: nothing that applies, restores, forces or
    // compares texture matrices reads through it (the texture matrix
    // reaches OpenGL as the texture code sends it).
    _qvAttrOps[qvTokenBit(ZTSTATE_TEXMAT)].qvApply = [](void *tm, int) {
        // Hands the matrix on to the toolkit, so that it reaches OpenGL and can be read back
        // below.
        _ztApplyTMat((ztMatrix *)tm);
    };
    static ztMatrix app, own;
    // The application's matrix moves only Z, the state's own only Y and the token's only X, so the
    // X and Y read back tell whose matrix is loaded.
    app.makeTrans(0, 0, 7);
    own.makeTrans(0, 3, 0);
    ztGeoState *withMat = new ztGeoState, *cull = new ztGeoState;
    withMat->setAttr(ZTSTATE_TEXMAT, &own);
    // This state says nothing about the texture matrix, so applying it after withMat asks for the
    // global value back, which is the mark.
    cull->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    struct After {
        const char *what;
        std::function<void()> run;
        // The restore and the flush expect 0, 3: with only a mark to go back to, the matrix of
        // withMat stays loaded. The other two expect 0.5, 0, the token's matrix left alone.
        float x, y; // the texture matrix's translation after it
    } after[] = {
        {"a restore", [&] { withMat->apply(); cull->apply(); }, 0, 3},
        {"a flush", [&] { withMat->apply(); ztFlushState(); }, 0, 3},
        {"a forced state", [] { _ztForceState(1); }, 0.5f, 0},
        {"a copy of the global state compared and applied",
         [&] {
             ztGeoState *copy = new ztGeoState, *same = new ztGeoState;
             // The copy takes the mark over from the global state, so the comparison sets it
             // against the real matrix in the other state.
             ztGetState(copy);
             same->copy(copy);
             same->setAttr(ZTSTATE_TEXMAT, &own);
             // Swapping the two states must only turn the sign, which an ordering of states
             // depends on. The check after it makes sure that they do differ.
             EXPECT_EQ(copy->compare(same), -same->compare(copy));
             EXPECT_NE(copy->compare(same), 0);
             copy->apply();
             delete copy;
             delete same;
         },
         0.5f, 0},
    };
    for (const After &a : after) {
        // Every case starts from a fresh state, so the matrix that the one before left behind
        // cannot decide the result.
        freshState();
        ztEnable(ZTEN_TEXMAT);
        ztApplyTMat(&app); // the application's, set outside any geometry state
        dl->draw();
        // The case means something only if the mark is in place before it runs, so a failure stops
        // the test here.
        ASSERT_EQ(ztCurGState->texMat, ZTDL_TEXMAT_UNKNOWN) << a.what;
        a.run();
        glGetFloatv(GL_TEXTURE_MATRIX, got);
        // In OpenGL's column order elements 12 and 13 are the X and Y of the translation.
        EXPECT_EQ(got[12], a.x) << a.what;
        EXPECT_EQ(got[13], a.y) << a.what;
        EXPECT_NO_GL_ERROR(a.what);
    }
    ztFlushState();
    delete withMat;
    delete cull;
    // Puts the identity back in the texture matrix and makes GL_MODELVIEW current again.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_NO_GL_ERROR("value tokens");
    delete dl;
}

} // namespace
