// A draw of known cost for the graphics-pipe times: quads over the whole
// of a channel's viewport, each in a colour of its own, drawn by the
// statistics tests and by bench_overlay.
#ifndef ZT_TESTS_OVERLAY_QUADS_H
#define ZT_TESTS_OVERLAY_QUADS_H

#include <zt.h>

#include <GL/gl.h>

namespace overlaytest {

// Clears the channel and draws `quads` quads over its viewport.
inline void drawQuads(ztChannel *chan, int quads)
{
    ztClearChan(chan);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    for (int i = 0; i < quads; i++) {
        glColor3f((float)(i & 255) / 255.0f, 0.5f, 0.25f);
        glRectf(-1, -1, 1, 1);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace overlaytest

#endif
