/*
 * Starts the toolkit if needed, then builds each test's window, state and light, and deletes the
 * state before the base teardown.
 */
#include "support/toolkitwindow.h"

#include <qvInit.h>
#include <ztGeoState.h>
#include <ztMemory.h>

namespace zttest {

void ToolkitWindowTest::SetUp()
{
    if (!qvIsInited())
        qvInit();
    GLWindowTest::SetUp();
    // A fatal failure in the base SetUp ends only that function; state_ then stays null.
    if (HasFatalFailure())
        return;
    state_ = ztNewState(nullptr);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const GLfloat dir[4] = {0.3f, 0.4f, 1.0f, 0.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat dim[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    // w = 0 makes the light directional; the current modelview matrix transforms it.
    glLightfv(GL_LIGHT0, GL_POSITION, dir);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, dim);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

void ToolkitWindowTest::TearDown()
{
    if (state_)
        ztMemory::checkDelete(state_);
    GLWindowTest::TearDown();
}

void ToolkitWindowTest::resetShading(bool lit)
{
    glShadeModel(GL_SMOOTH);
    // glShadeModel does not update the toolkit's record, so both are set.
    ztCurGState->shadeModel = GL_SMOOTH;
    ztCurGState->shadeFlags = 0;
    if (lit) {
        glEnable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    }
}

} // namespace zttest
