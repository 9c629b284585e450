// Display-list preprocessing: lists of state, matrices, geometry states,
// nested lists and sets replay, once preprocessed into a container, to
// the same pixels and OpenGL state as the original; every token is
// written into the container as the preprocess table says, with its cell
// count; the state values follow the tokens; refusals and the walk's
// stops.
#include <qv.h>
#include <ztDispList.h>

#include "qv/displist/dlfixture.h"
#include "support/dlcells.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<uint64_t>;

// Records display lists, preprocesses them into an open container list, and compares the container
// with the source by its tokens, the pixels and OpenGL state of a replay, and the current geometry
// state left behind. The fixture's helpers form the path: recorded builds a source, preprocessed
// fills a container from it, tokens reads a list back, and drawFresh replays one. Drawing and
// preprocessing both change the shared current state, so a comparison needs freshState before
// either one. A container must be open while preprocess runs, and the sets, states and lists that
// tokens point at must outlive the lists holding them.
class Preprocess : public dltest::StateGL {
protected:
    // The tokens written into a list, each as its opcode then its cells,
    // across chunks (SKIPWORDS left out).
    static std::vector<Cells> tokens(const ztDispList *dl) { return zttest::dlCells(dl); }

    // The list of what `record` records, flat, in small chunks.
    static ztDispList *recorded(const std::function<void()> &record, int size = 68)
    {
        ztDispList *dl = new ztDispList(ZTDL_FLAT, size);
        // Opening the list makes it ztCurDList, so the calls inside record append to it instead of
        // acting at once. The list must be closed again before it is drawn or preprocessed.
        dl->open();
        record();
        ztDispList::close();
        return dl;
    }

    // src preprocessed into a new container; answers the container.
    static ztDispList *preprocessed(ztDispList *src, int flag = 0, int *result = nullptr)
    {
        ztDispList *box = new ztDispList(ZTDL_FLAT, 4096);
        box->open();
        // preprocess takes no destination argument: it writes into whichever list is open, so the
        // call has to sit between box's open and close. With no list open it answers -1.
        int r = src->preprocess(flag);
        ztDispList::close();
        if (result)
            *result = r;
        // The caller owns both lists. The container repeats the source's pointers for sets and
        // states, so those objects must stay alive for as long as box may be drawn.
        return box;
    }

    // What a replay leaves behind: the image, and the matrix and modes still in force at the
    // list's end. A container that draws correctly but leaves a different matrix or mode fails on
    // the latter.
    struct Shot {
        std::vector<zttest::Rgba> pixels;
        float modelview[16];
        GLint shadeModel;
        GLboolean cull;
    };
    // Resets the state first, so that two shots differ only through their lists. A list with a
    // frame end is drawn just up to it, and its read position then stays in the middle of the
    // list.
    Shot drawFresh(ztDispList *dl)
    {
        freshState();
        dl->draw();
        Shot s;
        s.pixels = readAll();
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetIntegerv(GL_SHADE_MODEL, &s.shadeModel);
        s.cull = glIsEnabled(GL_CULL_FACE);
        return s;
    }
};

// The Done-when sweep: each source list drawn, then preprocessed into a
// container that is drawn from the same starting state.
TEST_F(Preprocess, ContainerReplaysToTheSamePixels)
{
    // One set serves all the cases, so it is deleted at the very end, after the lists that name
    // it.
    ztGeoSet *tris = dltest::newTriangles();
    ztGeoState *flat = new ztGeoState, *culled = new ztGeoState;
    flat->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    culled->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    culled->setMode(ZTSTATE_TRANSPARENCY, ZTTR_ON);
    // The test keeps a reference of its own to both states until the unrefDelete calls at the end,
    // by which time the lists that use them are gone.
    flat->ref();
    culled->ref();
    // There is no push here, so the half scale stays in force after the list. In the nested case
    // the second inner draw comes out at a quarter, and the flattened container has to carry the
    // matrix on in the same way.
    ztDispList *inner = recorded([&] {
        ztTranslate(0.3f, -0.2f, 0);
        ztScale(0.5f, 0.5f, 1);
        dltest::drawWith(flat, tris);
    });
    // A list with a matrix change and no set, drawn from middle between its push and pop. It makes
    // the nesting two deep, and its rotation must act on middle's set and end at middle's pop.
    ztDispList *innermost = recorded([&] { ztRotate(2, 45); });
    ztDispList *middle = recorded([&] {
        ztPushMatrix();
        innermost->draw();
        dltest::draw(tris);
        ztPopMatrix();
    });
    // Column by column, as OpenGL keeps matrices: scale 0.5 and 0.7, translation -0.2 and 0.1 in
    // the last four. Loaded and then multiplied by itself it gives scale 0.25 and 0.49 and
    // translation -0.3 and 0.17, so a lost or repeated token shows.
    float m[16] = {0.5f, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 1, 0, -0.2f, 0.1f, 0, 1};
    // A lit state: a light and a material of its own; two more materials
    // applied outside any state (one through APPLYMTL, on its back side).
    ztLight *light = new ztLight;
    light->setColor(ZTMTL_DIFFUSE, 0.9f, 0.8f, 0.7f);
    // The last coordinate is 0, which makes the light directional: it shines along z wherever the
    // set is moved.
    light->setPos(0, 0, 1, 0);
    // The remaining entries are null. The attribute is passed as a whole array of ZT_MAX_LIGHTS
    // pointers, so its unused places must be filled too.
    ztLight *lights[ZT_MAX_LIGHTS] = {light};
    ztMaterial *mtl = new ztMaterial, *front = new ztMaterial, *back = new ztMaterial;
    for (ztMaterial *x : {mtl, front, back})
        x->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_OFF);
    mtl->setColor(ZTMTL_DIFFUSE, 0.2f, 0.6f, 0.9f);
    front->setColor(ZTMTL_EMISSION, 0.3f, 0.1f, 0.0f);
    back->setSide(ZTMTL_BACK);
    back->setColor(ZTMTL_EMISSION, 0.0f, 0.4f, 0.2f);
    // These two belong to no geometry state, so the test holds them itself. mtl is reached through
    // lit and gets no reference here.
    front->ref();
    back->ref();
    ztGeoState *lit = new ztGeoState;
    lit->setMode(ZTSTATE_ENLIGHTING, 1);
    lit->setAttr(ZTSTATE_FRONTMTL, mtl);
    lit->setAttr(ZTSTATE_LIGHTS, lights);
    lit->ref();

    struct Case {
        const char *name;
        std::function<void()> record;
    } cases[] = {
        {"matrices",
         [&] {
             ztPushMatrix();
             ztTranslate(0.1f, 0.2f, 0);
             ztRotate(2, 30);
             ztScale(0.8f, 0.6f, 1);
             dltest::draw(tris);
             ztPopMatrix();
             // This second push starts from identity and the load then replaces the top, so
             // nothing of the first block's transforms may reach the second set. Both pushes are
             // popped, which brings the matrix back to where it began.
             ztPushIdentMatrix();
             ztLoadMatrix((ztMatrix *)m);
             ztMultMatrix((ztMatrix *)m);
             dltest::draw(tris);
             ztPopMatrix();
         }},
        {"geometry states, restored lazily",
         [&] {
             dltest::drawWith(flat, tris);
             ztTranslate(0.2f, 0, 0);
             dltest::drawWith(culled, tris);
             // The same state twice in a row, after a switch away and back: the container must
             // cope both with a real change of state and with one that changes nothing.
             dltest::drawWith(flat, tris);
             dltest::drawWith(flat, tris);
             // The state is applied with no set of its own, then a rotation and a plain set
             // follow, so the restore has to happen somewhere other than directly after a set
             // drawn with a state.
             culled->qv_dlApply(NULL, ztCurDList);
             ztRotate(2, 180);
             dltest::draw(tris);
         }},
        {"nested lists",
         [&] {
             inner->draw();
             ztRotate(2, 90);
             inner->draw();
             middle->draw();
         }},
        {"modes, clear and the state stack",
         [&] {
             ztVec4 red;
             red.set(0.5f, 0, 0, 1);
             ztClear(ZTCL_COLOR, &red);
             ztShadeModel(ZTSM_FLAT);
             ztCullFace(ZTCF_FRONT);
             dltest::draw(tris);
             // The modes set between push and pop must not leak out: the third set is drawn with
             // front culling again and without wireframe.
             ztPushState();
             ztCullFace(ZTCF_OFF);
             ztEnable(ZTEN_WIREFRAME);
             dltest::draw(tris);
             ztPopState();
             ztRotate(2, 180);
             dltest::draw(tris);
             ztFlushState();
         }},
        {"lights and materials",
         [&] {
             dltest::drawWith(lit, tris);
             ztEnable(ZTEN_LIGHTING);
             // Written as a raw token, so that preprocess has to choose the side from the
             // material. EveryTokenAsTheTableSays covers a material with its default side, which
             // turns into APPLYFRONTMTL.
             ztCurDList->qv_recordPointer(DL_APPLYMTL, back);
             front->apply();
             ztCullFace(ZTCF_OFF);
             ztRotate(2, 180);
             dltest::draw(tris);
             ztDisable(ZTEN_LIGHTING);
         }},
        {"a frame end in the middle",
         [&] {
             dltest::draw(tris);
             // Ends the walk early: the first draw or preprocess covers just the set before it,
             // and the rotation and second set wait for the next call.
             ztDispList::addCmd(ZTDL_END_OF_FRAME);
             ztRotate(2, 90);
             dltest::draw(tris);
         }},
    };
    // The source is recorded, drawn, then preprocessed, and the container is drawn last. Without
    // the reset before preprocess, its tracked values would start from what the draw left and not
    // from what the draw started with.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        ztDispList *src = recorded(c.record);
        Shot want = drawFresh(src);
        EXPECT_NO_GL_ERROR("the source's replay");
        // preprocess picks up where the last walk stopped. Without this second draw it would start
        // at the rotation and answer ZTDL_END_OF_LIST, and the container would lack the first set.
        if (src->readPos != src->headChunk->cells)
            src->draw(); // the rest after a frame end: back to the start
        // Preprocess from the same starting state as the draw.
        freshState();
        int r = 0;
        ztDispList *box = preprocessed(src, 0, &r);
        Shot got = drawFresh(box);
        EXPECT_NO_GL_ERROR("the container's replay");
        // Two black images would also compare equal, so at least one pixel needs some colour;
        // alpha does not count. This local hides the geometry state of the same name inside the
        // loop.
        bool lit = false;
        for (const zttest::Rgba &p : want.pixels)
            lit = lit || p.r || p.g || p.b;
        EXPECT_TRUE(lit) << "the case draws something";
        EXPECT_TRUE(memcmp(want.pixels.data(), got.pixels.data(),
                           want.pixels.size() * sizeof(zttest::Rgba)) == 0);
        // Compared bit for bit, with no tolerance: the container repeats the same matrix
        // operations in the same order, so not even rounding may differ.
        EXPECT_EQ(memcmp(want.modelview, got.modelview, sizeof want.modelview), 0);
        EXPECT_EQ(want.shadeModel, got.shadeModel);
        EXPECT_EQ(want.cull, got.cull);
        for (const Cells &t : tokens(box))
            EXPECT_NE(t[0], (uint64_t)DL_DRAWDL) << "nested lists are flattened";
        // The case is picked by its name, so renaming it in the table above silently drops these
        // checks.
        if (std::string(c.name) == "a frame end in the middle") {
            EXPECT_EQ(r, ZTDL_END_OF_FRAME);
            // The rest comes with the next call, as a draw would.
            ztDispList *rest = preprocessed(src, 0, &r);
            EXPECT_EQ(r, ZTDL_END_OF_LIST);
            EXPECT_EQ(tokens(rest).size(), 2u) << "the rotation and the set";
            delete rest;
        }
        delete box;
        delete src;
    }
    // Lists go before the states, materials and set they point at, and middle goes before the
    // innermost list it draws.
    delete inner;
    delete middle;
    delete innermost;
    flat->unrefDelete();
    culled->unrefDelete();
    lit->unrefDelete();
    front->unrefDelete();
    back->unrefDelete();
    tris->checkDelete();
}

// Every token through its preprocess handler: what the container holds
// for it, and that each handler steps over the cells the table gives.
TEST_F(Preprocess, EveryTokenAsTheTableSays)
{
    // Holds a single token, so the DRAWDL in the source must turn into exactly one CULLFACE in the
    // container.
    ztDispList *nested = recorded([] { ztCullFace(ZTCF_BACK); });
    ztGeoState *loaded = new ztGeoState;
    loaded->ref();
    ztList *table = new ztList(4, 1);
    table->ref();
    ztMaterial *material = new ztMaterial;
    material->ref();
    // Made-up addresses will do, since neither list is drawn here and the array is compared by its
    // bytes alone.
    void *lights[ZT_MAX_LIGHTS] = {(void *)0x10, (void *)0x20};
    const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The argument cells of each opcode.
    auto args = [&](int op) -> Cells {
        auto p = [](const void *v) { return (uint64_t)(uintptr_t)v; };
        // A float fills the first four bytes of an eight-byte cell. The other four must be zero,
        // because the cells are later compared whole.
        auto f = [](float v) {
            uint64_t c = 0;
            memcpy(&c, &v, 4);
            return c;
        };
        // Sixteen floats take 64 bytes, which is eight cells.
        auto matrix = [&] {
            Cells c(8, 0);
            memcpy(c.data(), ident, sizeof ident);
            return c;
        };
        switch (op) {
        case DL_APPLYLM: case DL_APPLYCTAB: case DL_APPLYLPSTATE: case DL_DECALPLANE:
            return {0};
        case DL_APPLYLIGHTS: return {p(lights)};
        case DL_APPLYMTL: return {p(material)};
        case DL_DRAWDL: return {p(nested)};
        case DL_CULLFACE: return {ZTCF_BACK};
        case DL_TRANSP: case DL_AA: case DL_DECAL: return {0};
        case DL_AFUNC: return {f(0.5f), GL_GREATER};
        case DL_ENABLE: case DL_DISABLE: return {ZTEN_TEXMAT};
        case DL_SHADEMODEL: return {ZTSM_FLAT};
        // An empty mask. A real one would hold back the values that the tokens after it are meant
        // to set.
        case DL_OVERRIDE: return {0, 0};
        case DL_ORFLAG: return {ZTSTATE_CULLFACE};
        case DL_LOADGSTATE: return {p(loaded)};
        case DL_LOADSTATE: case DL_SELECTSTATE: return {p(state_)};
        case DL_GLOVERRIDE: return {ZTGL_TRANSPARENCY, f(0)};
        case DL_GSTATE_TABLE: return {p(table)};
        case DL_NPDIST: return {f(2000)};
        case DL_PIXSCALE: case DL_FOGSCALE: return {f(1)};
        case DL_MULTMAT: case DL_LOADMAT: case DL_LOAD_MTEXTURE: case DL_MODELMAT:
        case DL_INVMODELMAT: case DL_VIEWMAT: case DL_INVVIEWMAT: case DL_PROJMAT:
        case DL_TEXMAT:
            return matrix();
        // The second cell counts the cells after it: 3 here for 1, 2, 3, then 10 and 2 in the next
        // two tokens. A handler that misread the count would land inside the arguments and upset
        // all that follows.
        case DL_BEGINSPRITE_SINCOS: return {0x5, 3, 1, 2, 3};
        case DL_BEGINSPRITE_MAT: return {0x6, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        case DL_CALLBACK: return {0x7, 2, 11, 12};
        // No arrays: a copied raster command copies the arrays it holds.
        case DL_RASTER: return {0x1000 + 16 * (uint64_t)op, 0, 0};
        default: {
            Cells c;
            // Builds cells that tell where they came from: opcode 3 with two cells gives 0x1030
            // and 0x1031. A cell taken from the wrong token or the wrong place then shows up in
            // the comparison.
            for (int k = 0; k < ztDLTokenTable[op].cells; k++)
                c.push_back(0x1000 + 16 * (uint64_t)op + (uint64_t)k);
            return c;
        }
        }
    };
    std::vector<Cells> want;
    ztDispList *src = recorded(
        [&] {
            // All the opcodes go into one list, and want grows beside it in the same order. A
            // handler that steps too far or too short therefore spoils the tokens after its own as
            // well.
            for (int op = 0; op < DL_NUM_HANDLED; op++) {
                Cells a = args(op);
                // Checks the arguments above against the table before anything is written. A
                // failed ASSERT leaves only this lambda; recorded still closes the list and the
                // test runs on with a short want.
                ASSERT_TRUE(ztDLTokenTable[op].cells == ZTDL_VAR_CELLS ||
                            (int)a.size() == ztDLTokenTable[op].cells)
                    << ztDLTokenTable[op].name;
                ztCurDList->qv_cmd(op);
                for (uint64_t c : a)
                    ztCurDList->qv_appendUI64(c);
                ztCurDList->qv_endCmd();
                Cells t = a;
                t.insert(t.begin(), (uint64_t)op);
                switch (op) {
                case DL_DRAWDL: // the nested list's tokens instead
                    for (const Cells &n : tokens(nested))
                        want.push_back(n);
                    break;
                case DL_DRAW_GSET_GSTATE:
                    // The set is drawn without a state of its own, so the state in force is ended
                    // first. GeometryStateAroundASet follows the same pair through the state
                    // values.
                    want.push_back({DL_RESTOREGS});
                    want.push_back({DL_DRAW_GSET, a[0]});
                    break;
                case DL_APPLYMTL: // the material's own side records itself
                    want.push_back({DL_APPLYFRONTMTL, a[0]});
                    break;
                case DL_SELECT_CALLIGRAPHIC:
                case DL_NPDIST: // run now, not written
                    break;
                case DL_PIXSCALE: // recorded by the pixel scale, then copied
                    want.push_back(t);
                    want.push_back(t);
                    break;
                default:
                    want.push_back(t);
                }
            }
        },
        4096);
    // In place before preprocess runs, to catch its warnings. They do not stop the walk: the
    // answer is still ZTDL_END_OF_LIST.
    zttest::NotifyCapture cap;
    int r = 0;
    ztDispList *box = preprocessed(src, 0, &r);
    EXPECT_EQ(r, ZTDL_END_OF_LIST);
    EXPECT_TRUE(cap.has("Cannot preprocess a RASTER DRAW TOKEN !"));
    EXPECT_TRUE(cap.has("Cannot preprocess a CALLIGRAPHIC DRAW TOKEN !"));
    for (const zttest::Message &m : cap.messages())
        if (m.text.find("Cannot preprocess") == 0) {
            EXPECT_EQ(m.severity, ZT_NFY_WARN);
            EXPECT_EQ(m.errorClass, ZT_NFY_INTERNAL);
        }
    std::vector<Cells> got = tokens(box);
    // The sizes are settled first, because the loop below indexes got by want's positions.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
        const char *name = ztDLTokenTable[want[k][0]].name;
        if (want[k][0] == DL_APPLYLIGHTS) {
            // The container's own copy of the eight lights.
            ASSERT_EQ(got[k].size(), 2u);
            // A different address with the same bytes proves a copy. The array in this test is a
            // local one, which a container must not depend on.
            EXPECT_NE(got[k][1], want[k][1]);
            EXPECT_EQ(memcmp((void *)(uintptr_t)got[k][1], lights, sizeof lights), 0);
            continue;
        }
        EXPECT_EQ(got[k], want[k]) << "token " << k << ": " << name;
    }
    // What the state values hold now.
    EXPECT_EQ(ztGetNearPixDist(), 2000.0f);
    // Finds the matrix inside the container: t + 1 is the first cell after the opcode. Stepping by
    // token length up to writePos works only while all tokens sit in the head chunk, which the
    // container's size of 4096 allows.
    const ztMatrix *texMat = nullptr;
    for (const DLElt *t = box->headChunk->cells; t < box->writePos;
         t += ztDispList::qv_tokenLength(t))
        if (t->i == DL_TEXMAT)
            texMat = (const ztMatrix *)(t + 1);
    // The state points into the container's own cells and not at a copy, so this has to be checked
    // before box is deleted.
    EXPECT_EQ(ztCurGState->texMat, texMat) << "the matrix as the container holds it";
    delete box;
    delete src;
    delete nested;
    loaded->unrefDelete();
    table->unrefDelete();
    material->unrefDelete();
}

// SAVEGS g, APPLYTEX t, DRAW_GSET_GSTATE s: the container holds SAVEGS g,
// APPLYTEX t, RESTOREGS, DRAW_GSET s, and t stays the texture in force.
TEST_F(Preprocess, GeometryStateAroundASet)
{
    ztGeoState *g = new ztGeoState;
    g->ref();
    void *texture = (void *)0x7e70;
    ztGeoSet *s = dltest::newTriangles();
    // No RESTOREGS is recorded. The set's token has to end the state that SAVEGS opened, which is
    // why ztInGStateFlag is expected to be 0 afterwards.
    ztDispList *src = recorded([&] {
        ztCurDList->qv_recordPointer(DL_SAVEGS, g);
        ztCurDList->qv_recordPointer(DL_APPLYTEX, texture);
        ztCurDList->qv_recordPointer(DL_DRAW_GSET_GSTATE, s);
        ztCurDList->qv_recordUI64(DL_ENABLE, ZTEN_TEXLOD);
        ztCurDList->qv_recordUI64(DL_ENABLE, ZTEN_TEXMAT);
    });
    ztDispList *box = preprocessed(src);
    std::vector<Cells> want = {{DL_SAVEGS, (uint64_t)(uintptr_t)g},
                               {DL_APPLYTEX, (uint64_t)(uintptr_t)texture},
                               {DL_RESTOREGS},
                               {DL_DRAW_GSET, (uint64_t)(uintptr_t)s},
                               {DL_ENABLE, ZTEN_TEXLOD},
                               {DL_ENABLE, ZTEN_TEXMAT}};
    EXPECT_EQ(tokens(box), want);
    EXPECT_EQ(ztCurGState->texture, (ztTexture *)texture);
    // The bit outlives the RESTOREGS: it marks a value that still differs from the global one, for
    // the next state to put right.
    EXPECT_TRUE(ztCurModVec & ZTSTATE_TEXTURE);
    EXPECT_EQ(ztInGStateFlag, 0u);
    EXPECT_EQ(ztCurGState->enTexLOD, 1);
    EXPECT_EQ(ztCurGState->enTexMat, 1);
    // The global state's masks: the cull face set outside, then a state.
    freshState();
    ztDispList *outside = recorded([&] {
        ztCurDList->qv_recordI32(DL_SHADEMODEL, ZTSM_FLAT);
        ztCurDList->qv_recordI32(DL_CULLFACE, ZTCF_BACK);
        ztCurDList->qv_recordPointer(DL_SAVEGS, g);
        // The global value is BACK and the one inside is FRONT. RESTOREGS leaves FRONT in place,
        // and only a later SAVEGS would bring BACK again.
        ztCurDList->qv_recordI32(DL_CULLFACE, ZTCF_FRONT);
        ztCurDList->qv_recordOp(DL_RESTOREGS);
    });
    // Only the state values matter here, so the container is dropped at once.
    delete preprocessed(outside);
    EXPECT_TRUE(ztCurModVec & ZTSTATE_SHADEMODEL) << "SAVEGS takes the global mask";
    EXPECT_TRUE(ztSaveGState->modifiedMask & ZTSTATE_SHADEMODEL) << "and saves it";
    EXPECT_EQ(ztCurGState->cullFace, ZTCF_FRONT) << "set inside, left until restored";
    // An override keeps the value.
    freshState();
    // Set before the walk, so neither the BACK outside nor the FRONT inside may take effect, and
    // the value stays at the fresh state's OFF.
    ztOverride(ZTSTATE_CULLFACE, 1);
    delete preprocessed(outside);
    EXPECT_EQ(ztCurGState->cullFace, ZTCF_OFF);
    delete outside;
    delete box;
    delete src;
    g->unrefDelete();
    s->checkDelete();
}

// A refused call answers -1 with a usage warning and leaves the container untouched. A repeated
// list met during a walk costs just that list, and the walk goes on to its end.
TEST_F(Preprocess, RefusalsAndCycles)
{
    ztDispList *src = recorded([] { ztCullFace(ZTCF_BACK); });
    ztDispList *ring = new ztDispList(ZTDL_RING, 200);
    zttest::NotifyCapture cap;
    EXPECT_EQ(src->preprocess(1), -1);
    // The flag is stored even when the call is refused.
    EXPECT_EQ(ztDispList::_flag, 1);
    EXPECT_TRUE(cap.has("ztDispList::preprocess -  Cannot preprocess a Display List outside a "
                        "container Display List."));
    ztDispList *box = new ztDispList(ZTDL_FLAT, 100);
    box->open();
    // box is the open container here, so preprocessing it would mean writing a list into itself.
    EXPECT_EQ(box->preprocess(0), -1);
    EXPECT_TRUE(cap.has("ztDispList::preprocess() - Recursive display list"));
    // box stays open for this call, so the refusal is about the ring and not about a missing
    // container.
    EXPECT_EQ(ring->preprocess(0), -1);
    EXPECT_TRUE(cap.has("ztDispList::preprocess -  Cannot preprocess a RING Display List."));
    EXPECT_EQ(ztPreprocessDList(NULL, 0), -1);
    EXPECT_TRUE(cap.has("ztPreprocessDList() NULL ztDispList*."));
    for (const zttest::Message &m : cap.messages()) {
        EXPECT_EQ(m.severity, ZT_NFY_WARN);
        EXPECT_EQ(m.errorClass, ZT_NFY_USAGE);
    }
    EXPECT_EQ(box->writeCount, 0) << "refusals write nothing";
    ztDispList::close();

    // A list that draws its container, and two lists that draw each
    // other: the repeated list is skipped with a warning, the rest kept.
    ztDispList *a = new ztDispList(ZTDL_FLAT, 100), *b = new ztDispList(ZTDL_FLAT, 100);
    // The walk of a writes TRANS, enters b and writes CULLFACE, then meets a again and skips it
    // with a warning. Back in a it meets box, the open container, and warns a second time. That
    // leaves two tokens and two messages.
    b->open();
    ztCullFace(ZTCF_FRONT);
    // a is still empty at this point. The open list records a reference to it and not its
    // contents, so a can be filled afterwards and the cycle closed.
    a->draw();
    ztDispList::close();
    a->open();
    ztTranslate(1, 2, 3);
    b->draw();
    box->draw();
    ztDispList::close();
    // Drops the refusals' messages, so that the count below covers the cycles alone.
    cap.clear();
    box->open();
    EXPECT_EQ(ztPreprocessDList(a, 0), ZTDL_END_OF_LIST);
    ztDispList::close();
    EXPECT_EQ(cap.messages().size(), 2u);
    EXPECT_TRUE(cap.has("ztDispList::preprocess() - Recursive display list"));
    std::vector<Cells> got = tokens(box);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], (uint64_t)DL_TRANS);
    EXPECT_EQ(got[1][0], (uint64_t)DL_CULLFACE);
    delete a;
    delete b;
    delete box;
    delete ring;
    delete src;
}

// The state values a preprocess leaves are those a draw of the same list
// leaves, for every token the values follow: set outside a geometry
// state, overridden, set inside one and restored by the next, and kept
// by an override when the next one restores.
TEST_F(Preprocess, TrackedTokensLeaveTheValuesADrawLeaves)
{
    auto p = [](uintptr_t v) { return (uint64_t)v; };
    // Packs two floats into one cell: f(1, 2) and f(3, 4) give the four fog offsets 1, 2, 3, 4.
    // With one argument the second half is zero.
    auto f = [](float a, float b = 0) {
        uint64_t c = 0;
        memcpy(&c, &a, 4);
        memcpy((char *)&c + 4, &b, 4);
        return c;
    };
    struct Case {
        int op;
        unsigned long long bit;
        Cells cells;
        // Needed where a token sets more than one value. AFUNC sets the function and the
        // reference, so it runs with the function overridden, then the reference, then both.
        std::vector<unsigned long long> overrides; // besides the bit itself
    } cases[] = {
        {DL_APPLYLM, ZTSTATE_LIGHTMODEL, {p(0x1110)}, {}},
        {DL_APPLYTEX, ZTSTATE_TEXTURE, {p(0x1120)}, {}},
        {DL_APPLYTEV, ZTSTATE_TEXENV, {p(0x1130)}, {}},
        {DL_APPLYFOG, ZTSTATE_FOG, {p(0x1150)}, {}},
        {DL_APPLYFRONTMTL, ZTSTATE_FRONTMTL, {p(0x1160)}, {}},
        {DL_APPLYBACKMTL, ZTSTATE_BACKMTL, {p(0x1170)}, {}},
        {DL_APPLYHL, ZTSTATE_HIGHLIGHT, {p(0x1180)}, {}},
        {DL_APPLYTGEN, ZTSTATE_TEXGEN, {p(0x11b0)}, {}},
        {DL_APPLY_TEXLOD, ZTSTATE_TEXLOD, {p(0x14c0)}, {}},
        {DL_CULLFACE, ZTSTATE_CULLFACE, {ZTCF_BACK}, {}},
        {DL_TRANSP, ZTSTATE_TRANSPARENCY, {ZTTR_ON}, {}},
        {DL_AA, ZTSTATE_ANTIALIAS, {ZTAA_SMOOTH}, {}},
        {DL_DECAL, ZTSTATE_DECAL, {ZTDECAL_BASE}, {}},
        {DL_SHADEMODEL, ZTSTATE_SHADEMODEL, {ZTSM_FLAT}, {}},
        {DL_AFUNC, ZTSTATE_ALPHAFUNC, {f(0.5f), GL_GREATER},
         {ZTSTATE_ALPHAREF, ZTSTATE_ALPHAFUNC | ZTSTATE_ALPHAREF}},
        {DL_FOGSCALE, ZTSTATE_FOGSCALE, {f(2)}, {}},
        {DL_FOGOFFSET, ZTSTATE_FOGOFFSET, {f(1, 2), f(3, 4)}, {}},
    };
    ztGeoState *g = new ztGeoState;
    g->ref();
    // Every value the tokens may touch, in the global and the saved
    // levels, with the masks (less the `unmarked` bits of the global mask).
    auto values = [](unsigned long long unmarked = 0) {
        // The values are turned into text, so one comparison covers them all and a failure prints
        // both sides in full.
        std::string s;
        char line[256];
        for (const ztGeoState *v : {(const ztGeoState *)ztCurGState, (const ztGeoState *)ztSaveGState}) {
            snprintf(line, sizeof line,
                     "lm %p fm %p bm %p tx %p te %p tg %p tl %p fog %p hl %p | cf %u tr %u dc %u "
                     "aa %u sm %u af %u ar %g fs %g fo %g %g %g %g | mask %llx\n",
                     (void *)v->lightModel, (void *)v->frontMtl, (void *)v->backMtl,
                     (void *)v->texture, (void *)v->texEnv, (void *)v->texGen, (void *)v->texLOD,
                     (void *)v->fog, (void *)v->highlight, v->cullFace, v->transparency, v->decal,
                     v->antialias, v->shadeModel, v->alphaFunc, v->alphaRef, v->fogScale,
                     v->fogOffset[0], v->fogOffset[1], v->fogOffset[2], v->fogOffset[3],
                     v == ztCurGState ? v->modifiedMask & ~unmarked : v->modifiedMask);
            s += line;
        }
        snprintf(line, sizeof line, "modvec %llx in %d override %llx\n",
                 (unsigned long long)ztCurModVec, (int)ztInGStateFlag,
                 ztCurGState->overrideMask);
        return s + line;
    };
    for (const Case &c : cases) {
        auto token = [&] {
            ztCurDList->qv_cmd(c.op);
            for (uint64_t cell : c.cells)
                ztCurDList->qv_appendUI64(cell);
            ztCurDList->qv_endCmd();
        };
        auto override = [&](unsigned long long mask) {
            ztCurDList->qv_cmd(DL_OVERRIDE);
            ztCurDList->qv_appendUI64(mask);
            ztCurDList->qv_appendI32(1);
            ztCurDList->qv_endCmd();
        };
        std::vector<unsigned long long> masks = {c.bit};
        masks.insert(masks.end(), c.overrides.begin(), c.overrides.end());
        struct Scenario {
            std::string name;
            std::function<void()> record;
        };
        std::vector<Scenario> scenarios = {{"outside", token}};
        // m is captured by copy because the lambda runs later, after this loop's variable is gone.
        // The names captured by reference live until the scenarios have run.
        for (unsigned long long m : masks)
            scenarios.push_back({"overridden " + std::to_string(m), [&, m] {
                                     override(m);
                                     token();
                                 }});
        // The second SAVEGS is what restores. For CULLFACE the fresh OFF becomes BACK inside,
        // stays BACK past the first RESTOREGS, and returns to OFF when the next state is saved.
        scenarios.push_back({"inside, restored by the next state", [&] {
                                 ztCurDList->qv_recordPointer(DL_SAVEGS, g);
                                 token();
                                 ztCurDList->qv_recordOp(DL_RESTOREGS);
                                 ztCurDList->qv_recordPointer(DL_SAVEGS, g);
                                 ztCurDList->qv_recordOp(DL_RESTOREGS);
                             }});
        // The override comes after the value is set, so it protects the token's value: CULLFACE
        // stays at BACK where the scenario before goes back to OFF.
        scenarios.push_back({"inside, then overridden: kept", [&] {
                                 ztCurDList->qv_recordPointer(DL_SAVEGS, g);
                                 token();
                                 ztCurDList->qv_recordOp(DL_RESTOREGS);
                                 override(c.bit);
                                 ztCurDList->qv_recordPointer(DL_SAVEGS, g);
                                 ztCurDList->qv_recordOp(DL_RESTOREGS);
                             }});
        // The scenario names also steer the checks below: "restored" picks the fog exception and
        // "outside" the test for a real change. Renaming one changes what is checked.
        for (const Scenario &s : scenarios) {
            SCOPED_TRACE(std::string(ztDLTokenTable[c.op].name) + ", " + s.name);
            // A draw restores the fog values through their setters, which
            // mark them as set; a preprocess copies them back unmarked.
            unsigned long long unmarked =
                s.name.find("restored") != std::string::npos &&
                        (c.bit & (ZTSTATE_FOGSCALE | ZTSTATE_FOGOFFSET))
                    ? c.bit
                    : 0;
            ztDispList *src = recorded(s.record);
            freshState();
            std::string fresh = values();
            // Runs the list to its end, so the preprocess below starts again from its first token.
            src->draw();
            std::string drawn = values(unmarked);
            freshState();
            delete preprocessed(src);
            EXPECT_EQ(values(unmarked), drawn);
            if (s.name == "outside") {
                // Equal strings would prove nothing if the token had no effect. This is asked only
                // of the plain scenario, because an overridden token is meant to change nothing.
                EXPECT_NE(drawn, fresh) << "the token changes the values";
            }
            delete src;
        }
    }
    g->unrefDelete();
}

// What the light-point pre-passes read is set at once and not written:
// the calligraphic channel and the near-pixel distance.
TEST_F(Preprocess, ChannelAndDistanceSetAtOnce)
{
    setenv("ZT_LPOINT_BOARD", "1", 1); // the debug board: channels can be selected
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    ztCalligraphic *channel = new ztCalligraphic();
    ztDispList *src = recorded([&] {
        ztSelectCallig(channel);
        ztNearPixDist(1500);
        ztCullFace(ZTCF_BACK);
    });
    // Clears the selection directly, so that finding channel selected afterwards can be due only
    // to the preprocess.
    _ztSelectCallig(NULL);
    ASSERT_EQ(ztGetCurCallig(), nullptr);
    ztDispList *box = preprocessed(src);
    EXPECT_EQ(ztGetCurCallig(), channel);
    EXPECT_EQ(ztGetNearPixDist(), 1500.0f);
    std::vector<Cells> got = tokens(box);
    // Three tokens were recorded. The channel and the distance were acted on, so the cull face is
    // all that remains.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], (uint64_t)DL_CULLFACE);
    delete box;
    delete src;
    // The channel is deselected before it is deleted, so the current selection does not point at a
    // deleted object, and the board is closed last.
    _ztSelectCallig(NULL);
    qvDelete(channel);
    ztCalligraphic::closeBoard(0);
}

// Texture loads: the container's copy holds a reference of its own while
// the source's token still holds one, and each is given back once.
TEST_F(Preprocess, TextureLoadReferences)
{
    ztList *load = new ztList(4, 1);
    load->ref();
    ztDispList *src = recorded([&] {
        ztCurDList->qv_recordReferenced(DL_APPLYTLOAD, load, 0);
        ztCurDList->qv_recordReferenced(DL_APPLYTLOAD_PARTIAL, load, 500);
    });
    // One reference is the test's own and one belongs to each of the two tokens.
    EXPECT_EQ(load->getRef(), 3);
    ztDispList *box = preprocessed(src);
    // The container's two copies add two more, 3 to 5, while the source's tokens keep theirs.
    EXPECT_EQ(load->getRef(), 5);
    std::vector<Cells> got = tokens(box);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1][2], 500u);
    // The first replay gives back the container's two references, 5 to 3. The second finds nothing
    // left to give back, so the count must not fall further.
    box->draw();
    box->draw();
    EXPECT_EQ(load->getRef(), 3) << "released at the first replay only";
    // Gives back the source's two references, 3 to 1, which leaves the test's own.
    src->draw();
    // Replayed, the source's tokens hold nothing: copies hold nothing.
    ztDispList *again = preprocessed(src);
    EXPECT_EQ(load->getRef(), 1);
    delete again;
    delete box;
    delete src;
    // Deleting the lists must not give back again what their replays already released. One release
    // too many here would free load before the test lets go of it.
    EXPECT_EQ(load->getRef(), 1);
    load->unrefDelete();
}

} // namespace
