// A window with the toolkit's graphics state current, for the tests that
// record state into lists and replay it.
#ifndef ZT_TESTS_QV_DISPLIST_DLFIXTURE_H
#define ZT_TESTS_QV_DISPLIST_DLFIXTURE_H

#include <qv.h>

#include "geoset/drawtables.h"
#include "support/gltest.h"
#include "support/standins.h"

#include <gtest/gtest.h>

#include <vector>

namespace dltest {

class StateGL : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        qvInit();
        freshState();
    }
    void TearDown() override
    {
        ztDispList::close();
        if (state_ != nullptr)
            delete state_;
        state_ = nullptr;
        GLWindowTest::TearDown();
    }

    // A new graphics state, current and forced into GL; identity matrices.
    void freshState()
    {
        if (state_ != nullptr)
            delete state_;
        state_ = new ztState;
        state_->load();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::vector<zttest::Rgba> readAll()
    {
        std::vector<zttest::Rgba> px(kWidth * kHeight);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    ztState *state_ = nullptr;
    // The lists' tests use any object as an attribute.
    zttest::StandInAttrs standIns_;
};

// Draws a set through the active draw table, as the draw token does.
inline void drawNow(ztGeoSet *gs)
{
    _ztGSetDrawFuncs[gs->drawIndex](gs, (char *)gs->coordList, (char *)gs->normalList,
                                    (char *)gs->colorList, (char *)gs->texCoordList);
}

// Draws a set without a geometry state: the token, or at once.
inline void draw(ztGeoSet *gs)
{
    if (ztCurDList != nullptr)
        ztCurDList->qv_recordPointer(DL_DRAW_GSET, gs);
    else
        drawNow(gs);
}

// A geometry state applied with a set drawn: recorded when a list is
// open, else at once.
inline void drawWith(ztGeoState *g, ztGeoSet *gs)
{
    if (ztCurDList != nullptr) {
        g->qv_dlApply(gs, ztCurDList);
    } else {
        g->qv_imApply();
        drawNow(gs);
    }
}

// Two triangles over most of the window with a colour per vertex.
inline ztGeoSet *newTriangles()
{
    static float coords[] = {-0.9f, -0.9f, 0, 0.9f, -0.8f, 0, 0, 0.9f, 0,
                             -0.9f, 0.3f, 0, -0.1f, 0.9f, 0, -0.9f, 0.9f, 0};
    static float colors[] = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 1,
                             1, 1, 0, 0.25f, 0, 1, 1, 1, 1, 0, 1, 0.75f};
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_TRIS);
    gs->setNumPrims(2);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, NULL);
    return gs;
}

} // namespace dltest

#endif
