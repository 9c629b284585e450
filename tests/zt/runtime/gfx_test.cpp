// Graphics start-up of a newly opened window: the default modes reach
// OpenGL, and opening more windows makes no more default objects.
#include <zt.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztTexEnv.h>
#include <ztWindow.h>

#include "support/gltest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

// Sets a window's OpenGL state to values unlike the defaults, so that the checks after ztInitGfx
// can only pass if it really set the modes and cleared. The default objects it made are then
// remembered and compared by address after a second window is set up.
TEST(Gfx, DefaultModesOfANewWindow)
{
    {
        zttest::NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztInit(), 1);
    }
    ztWindow *w = new ztWindow();
    w->setOriginSize(0, 0, 16, 16);
    w->open();
    ASSERT_TRUE(w->isOpen());
    w->select();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ztCullFace(GL_FRONT);
    ztShadeModel(GL_FLAT);

    ztInitGfx();
    EXPECT_NO_GL_ERROR("ztInitGfx");
    GLint mode = 0;
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    EXPECT_EQ(mode, GL_BACK);
    glGetIntegerv(GL_SHADE_MODEL, &mode);
    EXPECT_EQ(mode, GL_SMOOTH);
    // The 9s are a marker that neither the red clear nor a black one leaves in the colour
    // channels. The pixel read is in the middle of the 16 by 16 window.
    unsigned char pixel[4] = {9, 9, 9, 9};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0) << "cleared to black";
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    ztTexEnv *texEnv = ztGetCurTEnv();
    ztLightModel *lightModel = ztGetCurLModel();
    ztMaterial *material = ztGetCurMtl(ZTMTL_FRONT);
    ASSERT_TRUE(texEnv && lightModel && material);
    EXPECT_EQ(material->getColorMode(ZTMTL_FRONT), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(material->getColorMode(ZTMTL_BACK), GL_AMBIENT_AND_DIFFUSE);

    // A second window takes the same default objects.
    ztWindow *second = new ztWindow();
    // Starting at x 20 keeps this window clear of the first, which ends at 16.
    second->setOriginSize(20, 0, 16, 16);
    second->open();
    ASSERT_TRUE(second->isOpen());
    second->select();
    // Only the modes are set up here. The equal addresses below show that this step reuses the
    // default objects.
    _ztInitGfxModes();
    EXPECT_NO_GL_ERROR("_ztInitGfxModes");
    EXPECT_EQ(ztGetCurTEnv(), texEnv);
    EXPECT_EQ(ztGetCurLModel(), lightModel);
    EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), material);
}
