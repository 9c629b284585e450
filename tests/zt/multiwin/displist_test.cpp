// A display list in GL mode, compiled once in the first window, draws in
// every window of every set-up: a context with no GL list of it (a second
// unshared window, one opened late, one opened again, a share group begun
// afresh) compiles its cells there. A list whose GL calls went straight
// into its GL list draws only where that GL list is, and elsewhere draws
// nothing and leaves no GL error.
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"

#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>

#include <GL/gl.h>

#include <vector>

namespace {

using frametest::block;

const uint32_t kGreen = 0x00ff00, kBlue = 0xff0000; // 0xBBGGRR

// The lists of a set-up, made in its first window's first draw.
struct Lists {
    ztChannel *home = nullptr;
    ztDispList *cells = nullptr;  // a geometry set's cells, compiled
    ztDispList *direct = nullptr; // GL calls compiled by open in GL mode
} lists;

ztGeoSet *greenQuad()
{
    ztGeoState *state = new ztGeoState;
    state->setMode(ZTSTATE_ENLIGHTING, 0);
    state->setMode(ZTSTATE_ENTEXTURE, 0);
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims(1);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                 block<float>({-4, 0, -2, -0.5f, 0, -2, -0.5f, 0, 2, -4, 0, 2}), NULL);
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, block<float>({0, 1, 0, 1}), NULL);
    set->setGState(state);
    return set;
}

void makeLists()
{
    lists.cells = ztNewDList(ZTDL_FLAT, 256, NULL);
    static ztGeoSet *quad = greenQuad();
    ztOpenDList(lists.cells);
    quad->draw();
    ztCloseDList();
    ztDListMode(lists.cells, ZTDL_MODE_COMPILE_GL, 1);
    ztCompileDList(lists.cells);

    lists.direct = ztNewDList(ZTDL_FLAT, 256, NULL);
    ztDListMode(lists.direct, ZTDL_MODE_COMPILE_GL, 1);
    ztOpenDList(lists.direct);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(0.5f, 0, -2);
    glVertex3f(4, 0, -2);
    glVertex3f(4, 0, 2);
    glVertex3f(0.5f, 0, 2);
    glEnd();
    glPopAttrib();
    ztCloseDList();
}

void drawLists(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
    if (lists.cells == nullptr && chan == lists.home)
        makeLists();
    if (lists.cells != nullptr) {
        ztDrawDList(lists.cells);
        ztDrawDList(lists.direct);
    }
}

void viewAndDraw(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawLists);
}

} // namespace

TEST(MultiWindowDisplayList, AGLModeListDrawsInEveryWindow)
{
    multiwin::startLibrary();
    ztScene *scene = ztNewScene();
    ztRef(scene);
    std::vector<uint32_t> alone;
    for (const multiwin::Setup &s : multiwin::aloneAndEverySetup()) {
        SCOPED_TRACE(s.name);
        multiwin::Rig rig(s, scene, 64, 48, viewAndDraw);
        lists.home = rig.channel(0);
        rig.run(2, 2);
        std::vector<std::vector<uint32_t>> pictures;
        for (int i = 0; i < rig.count(); i++)
            pictures.push_back(rig.pixels(i));
        multiwin::expectNoGLError("drawing the lists");
        if (alone.empty()) {
            alone = pictures[0];
            ASSERT_GT(multiwin::exactly(alone, kGreen), 500) << "the compiled list draws its quad";
            ASSERT_GT(multiwin::exactly(alone, kBlue), 500) << "the GL calls draw theirs";
            ASSERT_EQ(multiwin::exactly(alone, kGreen) + multiwin::exactly(alone, kBlue),
                      multiwin::lit(alone));
        }
        // The GL calls went into the first window's name space: windows
        // sharing it draw them, while the first window was not opened
        // again.
        const bool homeKept = s.reopen != 0 && s.reopen != multiwin::kEveryWindow;
        for (int i = 0; i < rig.count(); i++) {
            std::vector<uint32_t> want = alone;
            if (!(homeKept && (i == 0 || s.share)))
                for (uint32_t &p : want)
                    if ((p & 0xffffffu) == kBlue)
                        p &= 0xff000000u;
            EXPECT_EQ(multiwin::differing(pictures[(size_t)i], want), 0) << "window " << i;
        }
        for (ztDispList *dl : {lists.cells, lists.direct})
            ztDelete(dl);
        lists.cells = lists.direct = nullptr;
    }
}
