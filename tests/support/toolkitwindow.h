// A draw test's window with the toolkit started and its current state
// made, lit by one light ready to be switched on.
#ifndef ZT_TESTS_SUPPORT_TOOLKITWINDOW_H
#define ZT_TESTS_SUPPORT_TOOLKITWINDOW_H

#include "support/gltest.h"

#include <ztState.h>

namespace zttest {

// Depth test and face culling off, a black clear colour; light 0 from
// (0.3, 0.4, 1), white diffuse and dim ambient, with colour tracking for
// ambient and diffuse on both faces.
class ToolkitWindowTest : public GLWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A smooth shade model in OpenGL and in the toolkit's global state
    // with no shade flags; lighting and colour tracking on or off.
    void resetShading(bool lit);

    ztState *state_ = nullptr;
};

} // namespace zttest

#endif
