// A channel's rectangle in its pipe window and the draw stage's view set-up:
// the viewport and output viewport, their pixel rectangles, the pixel
// scale and projection mode, the calligraphic output, and zt_applyView.
#include <ztChannel.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztPipeVideoChannel.h>
#include <ztPipeWindow.h>
#include <ztState.h>
#include <ztVideoChannel.h>

#include "channel/chan.h"

#include <GL/gl.h>
#include <math.h>

#include <cmath>

namespace {

// A float as an int, held within a range that sums and differences of two
// such values keep (NaN as 0): a viewport far beyond its window gives
// pixels far beyond it, never an overflow.
int pixels(float v)
{
    const float most = 536870912.0f; // 2^29
    if (!(v == v))
        return 0;
    if (v > most)
        return (int)most;
    if (v < -most)
        return -(int)most;
    return (int)truncf(v);
}

// 16 bits, as OpenGL's rectangles are recorded: held at the ends of the
// range rather than wrapped to the other end.
int16_t narrow16(int v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A pixel edge of a normalized one: rounded to the nearest pixel.
int pixelEdge(float e, int size) { return pixels(e * (float)size + 0.5f); }

// The pixel rectangle of (l, r, b, t) in a w x h window, each value
// narrowed to 16 bits.
struct PixelRect {
    int x, y, w, h;
};

PixelRect pixelRect(const float v[4], int w, int h)
{
    const int x0 = pixelEdge(v[0], w), x1 = pixelEdge(v[1], w);
    const int y0 = pixelEdge(v[2], h), y1 = pixelEdge(v[3], h);
    return {narrow16(x0), narrow16(y0), narrow16(x1 - x0), narrow16(y1 - y0)};
}

// The origin of a normalized rectangle in a w x h window, truncated, and
// its size, rounded.
void originOf(const float v[4], int w, int h, int *x, int *y)
{
    *x = pixels(v[0] * (float)w);
    *y = pixels(v[2] * (float)h);
}

void sizeOf(const float v[4], int w, int h, int *sw, int *sh)
{
    *sw = pixels((v[1] - v[0]) * (float)w + 0.5f);
    *sh = pixels((v[3] - v[2]) * (float)h + 0.5f);
}

// A viewport is finite (its width and height too) and not empty.
bool badViewport(float l, float r, float b, float t)
{
    if (l < r && b < t && std::isfinite(r - l) && std::isfinite(t - b))
        return false;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChanViewport() Bad viewport (%f, %f, %f, %f)", l, r, b,
             t);
    return true;
}

// The pixel scale under dynamic video resize: the channel's own when set,
// else the larger of the video scales within the channel's limits.
float dvrPixScale(const ztChannel *chan, float sx, float sy)
{
    if (chan->nb_getPixScale() > 0.0f)
        return chan->nb_getPixScale();
    const float m = sx > sy ? sx : sy;
    if (chan->nb_getMinPixScale() > m)
        return chan->nb_getMinPixScale();
    if (chan->nb_getMaxPixScale() > 0.0f && chan->nb_getMaxPixScale() < m)
        return chan->nb_getMaxPixScale();
    return m;
}

// Stores a float setting when it changes, with update 39.
void setOutputSetting(ztChannel *chan, float &field, float value)
{
    if (field == value)
        return;
    field = value;
    chan->zt_addUpdate(ZTCHAN_UPDATE_OUTPUT);
}

} // namespace

/* ---------------- viewports ---------------- */

void ztChannel::nb_setViewport(float l, float r, float b, float t)
{
    if (badViewport(l, r, b, t))
        return;
    auto set = [=](ztChannel *c) {
        c->viewport[0] = l;
        c->viewport[1] = r;
        c->viewport[2] = b;
        c->viewport[3] = t;
        c->viewportSize[0] = r - l;
        c->viewportSize[1] = t - b;
        c->zt_calcFrust();
        c->zt_addUpdate(ZTCHAN_UPDATE_VIEWPORT);
    };
    set(this);
    zt_forShared(ZTCHAN_SHARE_VIEWPORT, set);
}

void ztChannel::nb_setOutputViewport(float l, float r, float b, float t)
{
    if (badViewport(l, r, b, t))
        return;
    outputViewport[0] = l;
    outputViewport[1] = r;
    outputViewport[2] = b;
    outputViewport[3] = t;
    outputViewportSize[0] = r - l;
    outputViewportSize[1] = t - b;
    zt_addUpdate(ZTCHAN_UPDATE_VIEWPORT);
}

void ztChannel::nb_getOutputViewport(float *l, float *r, float *b, float *t) const
{
    const float *v = outputViewport[0] > -1.0f ? outputViewport : viewport;
    *l = v[0];
    *r = v[1];
    *b = v[2];
    *t = v[3];
}

void ztChannel::nb_getOrigin(int *x, int *y) const
{
    int w = 0, h = 0;
    zt_getPixelSize(&w, &h);
    originOf(viewport, w, h, x, y);
}

void ztChannel::nb_getSize(int *w, int *h) const
{
    int W = 0, H = 0;
    zt_getPixelSize(&W, &H);
    sizeOf(viewport, W, H, w, h);
}

void ztChannel::nb_getOutputOrigin(int *x, int *y) const
{
    float v[4];
    nb_getOutputViewport(&v[0], &v[1], &v[2], &v[3]);
    int w = 0, h = 0;
    zt_getPixelSize(&w, &h);
    originOf(v, w, h, x, y);
}

void ztChannel::nb_getOutputSize(int *w, int *h) const
{
    float v[4];
    nb_getOutputViewport(&v[0], &v[1], &v[2], &v[3]);
    int W = 0, H = 0;
    zt_getPixelSize(&W, &H);
    sizeOf(v, W, H, w, h);
}

/* ---------------- output settings ---------------- */

void ztChannel::nb_setPixScale(float s) { setOutputSetting(this, pixScale, s); }

void ztChannel::nb_setMinPixScale(float s) { setOutputSetting(this, minPixScale, s); }

void ztChannel::nb_setMaxPixScale(float s) { setOutputSetting(this, maxPixScale, s); }

void ztChannel::nb_setProjMode(int mode)
{
    if (projMode == mode)
        return;
    projMode = mode;
    zt_addUpdate(ZTCHAN_UPDATE_OUTPUT);
}

void ztChannel::nb_setCalligEnable(int enable)
{
    if (enable == calligEnable)
        return;
    calligEnable = enable;
    if (ztPipeWindow *pw = nb_getPWin())
        if ((share & ZTCHAN_SHARE_SWAP_GROUP) == 0) {
            if (enable)
                pw->nb_setSwapBarrier(-1);
            else
                pw->nb_detachSwapGroup();
        }
    zt_addUpdate(ZTCHAN_UPDATE_OUTPUT);
}

void ztChannel::nb_setCallig(ztCalligraphic *c)
{
    if (c == callig)
        return;
    ztMemory::ref(c);
    ztMemory::unref(callig);
    callig = c;
    zt_addUpdate(ZTCHAN_UPDATE_OUTPUT);
}

void ztChannel::nb_setPWinPVChanIndex(int index)
{
    if (index == pwinPVChanIndex)
        return;
    pwinPVChanIndex = index;
    zt_addUpdate(ZTCHAN_UPDATE_PWIN);
}

ztPipeVideoChannel *ztChannel::nb_getPVChan() const
{
    const ztPipeWindow *pw = nb_getPWin();
    return pw ? pw->nb_getPVChan(pwinPVChanIndex) : NULL;
}

ztPipeVideoChannel *ztChannel::nb_getFramePVChan() const
{
    const ztPipeWindow *pw = zt_getPWin();
    return pw ? pw->zt_getPVChan(pwinPVChanIndex) : NULL;
}

/* ---------------- the draw stage's view ---------------- */

// The scales of a frame's video channel that resizes its output; false
// when it is off, or knows no scale yet (then it resizes nothing).
static bool dvrScale(ztPipeVideoChannel *pv, float *sx, float *sy)
{
    *sx = *sy = 1.0f;
    if (pv == NULL || pv->nb_getDVRMode() == ZTPVCHAN_DVR_OFF)
        return false;
    float x = 0.0f, y = 0.0f;
    pv->nb_getScale(&x, &y);
    if (!(x > 0.0f) || !(y > 0.0f))
        return false;
    *sx = x;
    *sy = y;
    return true;
}

void ztChannel::zt_calcDVROutputViewport()
{
    // The video output scales the frame buffer about its own origin: the
    // channel's rectangle shrinks toward that point, in window fractions.
    const ztPipeWindow *pw = zt_getPWin();
    ztPipeVideoChannel *pv = nb_getFramePVChan();
    float sx, sy;
    int W = 0, H = 0;
    if (!dvrScale(pv, &sx, &sy) || !zt_getPixelSize(&W, &H)) {
        for (int i = 0; i < 4; i++)
            outputViewport[i] = viewport[i];
        outputViewportSize[0] = viewportSize[0];
        outputViewportSize[1] = viewportSize[1];
        return;
    }
    int ox = 0, oy = 0, wx = 0, wy = 0;
    pv->nb_getOrigin(&ox, &oy);
    pw->nb_getScreenOrigin(&wx, &wy);
    const float fx = (float)(ox - wx) / (float)W, fy = (float)(oy - wy) / (float)H;
    const float l = fx + (viewport[0] - fx) * sx, b = fy + (viewport[2] - fy) * sy;
    outputViewport[0] = l;
    outputViewport[1] = l + (viewport[1] - viewport[0]) * sx;
    outputViewport[2] = b;
    outputViewport[3] = b + (viewport[3] - viewport[2]) * sy;
    outputViewportSize[0] = outputViewport[1] - outputViewport[0];
    outputViewportSize[1] = outputViewport[3] - outputViewport[2];
}

void ztChannel::zt_applyView(int lpointPass)
{
    int W = 0, H = 0;
    zt_getPixelSize(&W, &H);

    // The frame's video channel is selected when it applies its changes
    // itself; with video resize it decides the output rectangle.
    ztPipeVideoChannel *pv = nb_getFramePVChan();
    if (pv && pv->zt_getVChan()->getMode(ZTVCHAN_AUTO_APPLY))
        pv->nb_select();
    const bool resize = (_ztGetGlxType() & ZTGLX_VIDEO_RESIZE) != 0;
    if (resize)
        zt_calcDVROutputViewport();

    // Scissor: the output rectangle.
    float out[4];
    nb_getOutputViewport(&out[0], &out[1], &out[2], &out[3]);
    const PixelRect scissor = pixelRect(out, W, H);
    glScissor(scissor.x, scissor.y, scissor.w, scissor.h);

    float sx = 1.0f, sy = 1.0f;
    const bool resized = resize && dvrScale(pv, &sx, &sy);
    ztPixScale(resized ? dvrPixScale(this, sx, sy) : 1.0f);

    ztCalligraphic *board = lpointPass ? nb_getCurCallig() : NULL;
    if (projMode == ZTCHAN_PROJ_WINDOW) {
        // The whole window; the rectangle is placed by the projection.
        // Plain OpenGL calls: the graphics state tracks the model-view
        // matrix alone.
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslatef(2.0f * out[0] - 1.0f, 2.0f * out[2] - 1.0f, 0.0f);
        glScalef((viewport[1] - viewport[0]) * sx, (viewport[3] - viewport[2]) * sy, 1.0f);
        glTranslatef(1.0f, 1.0f, 0.0f);
        if (board) {
            ztMatrix proj;
            glGetFloatv(GL_PROJECTION_MATRIX, &proj.mat[0][0]);
            board->setProjMatrix(&proj);
        }
        ztMatrix frust;
        baseFrust->getGLProjMat(frust);
        glMultMatrixf(&frust.mat[0][0]);
        glMatrixMode(GL_MODELVIEW);
    } else {
        PixelRect vp = scissor;
        if (!resized && projMode == ZTCHAN_PROJ_CLIPPED && outputViewport[0] > -1.0f)
            vp = pixelRect(viewport, W, H);
        glViewport(vp.x, vp.y, vp.w, vp.h);
        if (board) {
            ztMatrix ident;
            ident.makeIdent();
            board->setProjMatrix(&ident);
        }
        baseFrust->apply();
    }

    if (travFunc[ZTTRAV_DRAW] == zt_getDefaultFunc(ZTTRAV_DRAW))
        nb_clear();

    // The eye: the inverse of the view, orthonormal or not; a view given
    // in double precision is inverted in double.
    ztMatrix inv;
    zt_invertView(inv);
    glLoadIdentity();
    ztRotate(0, -90.0f);
    ztMultMatrix(&inv);
    if (gstate)
        gstate->load();
    // What light points drawn from here are placed by, a calligraphic
    // board's pre-pass among them: the view and the channel's own
    // projection.
    ztMatrix proj;
    baseFrust->getGLProjMat(proj);
    ztViewMat(&offsetViewMat);
    ztInvViewMat(&inv);
    ztProjMat(&proj);
    ztNearPixDist(nearPixDist);
}

void ztChannel::nb_clear()
{
    if (ztEarthSky *e = zt_getESky())
        e->zt_draw(this);
    else
        ztClear(ZTCL_COLOR | ZTCL_DEPTH, NULL);
}
