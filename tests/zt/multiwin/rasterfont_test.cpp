// The raster font the application chose is the font every window draws:
// a window opened late, one opened again, a share group begun afresh and
// the windows that stayed open all draw it, not the default font their
// set-up would make; ztFontBase stays what the application's call
// answered.
#include <gtest/gtest.h>

#include "multiwin.h"

#include <GL/gl.h>

#include <vector>

namespace {

const int W = 96, H = 24;

// The font the first window of a set-up chooses in its first draw.
struct Choice {
    ztChannel *home = nullptr;
    const char *name = nullptr;
    bool made = false;
    unsigned int base = 0; // what the choice answered
} choice;

// A string in window pixels, over whatever the channel drew.
void drawText(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
    if (!choice.made && chan == choice.home) {
        choice.base = _ztMakeRasterFont(choice.name);
        choice.made = true;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_FOG, GL_BLEND})
        glDisable(cap);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(1, 1, 1);
    _ztDrawStringPos("Zentro 140", 3.0f, 7.0f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void viewAndText(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawText);
}

// One window alone's picture, its first draw choosing `name`.
std::vector<uint32_t> aloneWith(ztScene *scene, const char *name)
{
    choice = Choice();
    choice.name = name;
    multiwin::Rig rig(multiwin::kAlone, scene, W, H, viewAndText);
    choice.home = rig.channel(0);
    rig.run(2, 2);
    return rig.pixels(0);
}

} // namespace

TEST(MultiWindowRasterFont, EveryWindowDrawsTheFontTheApplicationChose)
{
    multiwin::startLibrary();
    ztScene *scene = ztNewScene();
    ztRef(scene);
    const std::vector<uint32_t> alone = aloneWith(scene, "fixed");
    ASSERT_TRUE(choice.made);
    ASSERT_NE(choice.base, 0u);
    const unsigned int base = choice.base;
    ASSERT_GT(multiwin::lit(alone), 40) << "the string is drawn";

    std::vector<multiwin::Setup> setups = multiwin::kSetups;
    setups.insert(setups.end(), multiwin::kRemade.begin(), multiwin::kRemade.end());
    for (const multiwin::Setup &s : setups) {
        SCOPED_TRACE(s.name);
        multiwin::Rig rig(s, scene, W, H, viewAndText);
        rig.run(2, 2);
        multiwin::expectEveryWindowShows(rig, alone);
        EXPECT_EQ(ztFontBase, base) << "changed only by the application";
    }

    // The default font draws the string otherwise.
    EXPECT_GT(multiwin::differing(aloneWith(scene, NULL), alone), 40);
}
