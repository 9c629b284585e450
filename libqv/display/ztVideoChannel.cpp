// Video channels: the channel's information from its screen, the output
// area and its scales, binding, selecting and applying, the calligraphic
// channel it carries, and copying, comparing and printing.
#include <ztVideoChannel.h>
#include <ztGfxType.h>
#include <ztNotify.h>

#include "display/display.h"
#include "runtime/classes.h"

#include <math.h>

// Keeps the description of a video channel in memory and works off changes to it later. Setters
// store a value and raise bits in dirty, the work still to do, and in changeMask, the record of
// what was modified. While the INFO bit is up, refresh() tries to read the channel size from the
// screen; size and scale requests are resolved against that size, or parked until it is known.
// select() makes the object current and calls apply(), which clears the bits it has dealt with.
// Setters of the output area do nothing without the resize bit of the GLX type.
ztType *ztVideoChannel::classType = NULL;

// The channel last passed through select(), or NULL. It is a plain pointer without a reference, so
// the destructor has to clear it.
ztVideoChannel *ztCurVideoChannel = NULL;
// Follows ztCurVideoChannel while that channel has auto apply on and is NULL otherwise; select()
// and setMode() set it, and qv_applyCurRT() reads it.
ztVideoChannel *ztCurRTVideoChannel = NULL;

namespace {

bool hasVideoChannels() { return (_ztGetGlxType() & ZTGLX_VIDEO_CHANNELS) != 0; }
bool hasVideoResize() { return (_ztGetGlxType() & ZTGLX_VIDEO_RESIZE) != 0; }

// Rounds to the nearest multiple of a granularity (none when g <= 0).
int roundTo(int v, int g) { return g > 0 ? ((v + g / 2) / g) * g : v; }

// A scale times a size, truncated.
int scaled(float s, int size) { return (int)(s * (float)size); }

} // namespace

// Runs its body once, with classType as both the result and the guard. The constructor calls it
// too, so an object built early still finds its type.
void ztVideoChannel::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_VIDEO_CHANNEL);
}

QV_CLASS_INIT(QV_CLASS_VIDEO_CHANNEL, ztVideoChannel::init)

ztVideoChannel::ztVideoChannel()
    : dirty(ZTVCHAN_DIRTY_INFO), changeMask(ZTVCHAN_CHANGED), modes(0), screen(0), id(0),
      screenSize{0, 0}, xWin(0), originGran{0, 0}, sizeGran{0, 0}, chanOrigin{0, 0},
      chanSize{-1, -1}, outOrigin{0, 0}, outSize{-1, -1}, scale{1.0f, 1.0f},
      minScale{0.25f, 0.25f}, maxScale{1.0f, 1.0f}, areaScale(0.0f), aspect(1.0f), info(NULL),
      callig(NULL)
{
    // The class type must exist before setType() can store it.
    init();
    setType(classType);
    // One zeroed 32-bit word in the arena of the object, owned by this channel and freed in the
    // destructor. Copying therefore transfers the word and leaves the pointer alone.
    info = (uint32_t *)ztMemory::calloc(1, sizeof(uint32_t), getArena());
}

// Gives back the reference on the calligraphic channel and clears the two global pointers if they
// name this object; they hold no reference and would otherwise dangle.
ztVideoChannel::~ztVideoChannel()
{
    ztMemory::free(info);
    info = NULL;
    setHeldCallig(NULL);
    if (ztCurVideoChannel == this)
        ztCurVideoChannel = NULL;
    if (ztCurRTVideoChannel == this)
        ztCurRTVideoChannel = NULL;
}

// Returns -1 when the GLX type has no video channels, otherwise 1 whatever the screen, with a
// warning that the number is fixed.
int ztVideoChannel::getNumScreenVChans()
{
    if (!hasVideoChannels())
        return -1;
    ztGetCurWSConnection();
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux: ztGetNumScreenVChans forced to return 1 [%s:%d]\n",
             "ztVideoChannel", __LINE__);
    return 1;
}

/* ---------------- which channel ---------------- */

void ztVideoChannel::setScreen(int s)
{
    // An unchanged screen raises no bits, so the channel information is not read again for
    // nothing.
    if (s == screen)
        return;
    screen = (int16_t)s;
    // INFO makes the next refresh() read the size of the new screen, and SCREEN makes apply()
    // renew screenSize and look at the binding.
    dirty |= ZTVCHAN_DIRTY_INFO | ZTVCHAN_DIRTY_SCREEN;
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_SCREEN;
}

void ztVideoChannel::setId(int i)
{
    if (i == id)
        return;
    id = i;
    dirty |= ZTVCHAN_DIRTY_INFO | ZTVCHAN_DIRTY_ID;
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_ID;
}

void ztVideoChannel::setWSWindow(ztXID w) { qv_setWSWindow(qvCurDisplay(), w); }

// Stores the window and, if X can describe it, moves the channel to the screen of that window.
// Window 0 or a missing display skips the query and keeps the present screen.
void ztVideoChannel::qv_setWSWindow(ztXDisplay *dsp, ztXID w)
{
    xWin = w;
    Display *d = w ? qvDisplayOr(dsp) : NULL;
    if (d) {
        XWindowAttributes wa;
        // The id may name a window that no longer exists. Xlib's default handler ends the process
        // on such an error, so the request runs in a protected section, and the screen is taken
        // over only when no error came back and the call succeeded.
        _ztStartXErrorProtectedSection(d, w);
        Status ok = XGetWindowAttributes(d, w, &wa);
        if (_ztEndXErrorProtectedSection(d, 1) == 0 && ok)
            setScreen(XScreenNumberOfScreen(wa.screen));
    }
    dirty |= ZTVCHAN_DIRTY_WINDOW;
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_WINDOW;
}

// Holds c (one reference) in place of the channel held before, which is
// released and deleted when nothing else holds it.
void ztVideoChannel::setHeldCallig(ztCalligraphic *c)
{
    // The new channel gets its reference before the old one is released. If both are the same
    // object, its count goes up and then down again and does not touch zero in between.
    if (c)
        c->ref();
    ztCalligraphic *old = callig;
    callig = c;
    if (old)
        old->unrefDelete();
}

// The same exchange as setHeldCallig(), except that the old channel is released with unref(), so
// it is not deleted here even if that was its last reference.
void ztVideoChannel::setCallig(ztCalligraphic *c)
{
    if (c)
        c->ref();
    ztCalligraphic *old = callig;
    callig = c;
    if (old)
        old->unref();
}

void ztVideoChannel::setMode(int mode, int on)
{
    switch (mode) {
    case ZTVCHAN_SYNC:
        // The sync bit is stored inverted: 0x2 set means off. A fresh object with modes 0
        // therefore reports sync as on.
        if (on)
            modes &= ~0x2;
        else
            modes |= 0x2;
        dirty |= ZTVCHAN_DIRTY_MODE;
        changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_CHANGED_MODES | ZTVCHAN_DIRTY_MODE;
        break;
    case ZTVCHAN_AUTO_APPLY:
        if (on)
            modes |= 0x4;
        else
            modes &= ~0x4;
        changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_CHANGED_MODES;
        // Only the current channel may change the auto-apply pointer; another channel takes effect
        // through its own select().
        if (ztCurVideoChannel == this)
            ztCurRTVideoChannel = on ? this : NULL;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVideoChannel::setMode() - bad mode %d", mode);
    }
}

// Returns 1 or 0 for a known mode and -1, with a warning, for an unknown one, so the result must
// not be used as a plain truth value.
int ztVideoChannel::getMode(int mode) const
{
    switch (mode) {
    case ZTVCHAN_SYNC:
        return (modes & 0x2) ? 0 : 1;
    case ZTVCHAN_AUTO_APPLY:
        return (modes & 0x4) ? 1 : 0;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVideoChannel::getMode() - - bad mode %d", mode);
        return -1;
    }
}

/* ---------------- channel information ---------------- */

int ztVideoChannel::qv_updateChanInfo()
{
    // Each failing exit returns -1 before the INFO bit is cleared. Callers rely on that: after
    // refresh() they test the bit to learn whether chanSize can be used.
    if (screen < 0) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                 "ztVideoChannel::qv_updateChanInfo() - screen is still unknown - can't get info");
        return -1;
    }
    if (id < 0) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                 "ztVideoChannel::qv_updateChanInfo() - video channel Id still unknown - can't get "
                 "info");
        return -1;
    }
    if (!hasVideoChannels())
        return -1;
    int w = 0, h = 0;
    ztGetScreenSize(screen, &w, &h);
    // A screen the display does not have (reported there) has no size.
    if (w <= 0 || h <= 0)
        return -1;
    chanOrigin[0] = chanOrigin[1] = 0;
    chanSize[0] = w;
    chanSize[1] = h;

    // A positive scale wins, then a stored output size, then the area scale, and with none of them
    // the full channel. Setters that ran before the size was known choose the branch by zeroing
    // scale. A new object has scale 1, so it gets the full size here.
    if (scale[0] > 0.0f) {
        outSize[0] = scaled(scale[0], w);
        outSize[1] = scaled(scale[1], h);
    } else if (outSize[0] > 0) {
        scale[0] = (float)outSize[0] / (float)w;
        scale[1] = (float)outSize[1] / (float)h;
    } else if (areaScale == 0.0f) {
        outSize[0] = w;
        outSize[1] = h;
        scale[0] = scale[1] = 1.0f;
    } else {
        // The area scale is spread evenly over both axes: 0.25 gives 0.5 per axis, so a 1280 by
        // 1024 channel gets an output of 640 by 512.
        float s = sqrtf(areaScale);
        scale[0] = scale[1] = s;
        outSize[0] = scaled(s, w);
        outSize[1] = scaled(s, h);
    }
    // Rounding comes before recompute(), so that the scales describe the size really used. With a
    // granularity of 8 a width of 645 becomes 648, and on a 1280 channel the scale becomes
    // 0.50625. A granularity of 0 changes nothing.
    outSize[0] = roundTo(outSize[0], sizeGran[0]);
    outSize[1] = roundTo(outSize[1], sizeGran[1]);
    recompute();

    // The calligraphic channel of the same number on this screen's board.
    if (ztCalligraphic::isBoardInited(screen) == 1) {
        // Created on first need in the arena of this channel and kept for later updates.
        if (callig == NULL)
            setHeldCallig(new (getArena()) ztCalligraphic());
        if (callig) {
            int b = -1, c = -1;
            bool ok = true;
            // setChannel() is called only if the object is not yet on this board and channel. If
            // it fails, the object is released again, so that callig does not stay on a channel
            // that could not be set.
            if (!callig->isInited() || !callig->getChannel(&b, &c) || b != screen || c != id)
                ok = callig->setChannel(screen, id) != 0;
            if (!ok)
                setHeldCallig(NULL);
        }
    }

    dirty &= ~ZTVCHAN_DIRTY_INFO;
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_INFO;
    return 1;
}

// Costs one bit test once the information is there. After a failed update the bit is still up, so
// the next call tries again.
void ztVideoChannel::refresh()
{
    if (dirty & ZTVCHAN_DIRTY_INFO)
        qv_updateChanInfo();
}

// Derived values of the output size: scales, area scale and aspect.
void ztVideoChannel::recompute()
{
    // The channel size is -1 until it has been read; returning here keeps the stored scales and
    // avoids dividing by a meaningless size.
    if (chanSize[0] <= 0 || chanSize[1] <= 0)
        return;
    scale[0] = (float)outSize[0] / (float)chanSize[0];
    scale[1] = (float)outSize[1] / (float)chanSize[1];
    areaScale = ((float)outSize[0] * (float)outSize[1]) /
                ((float)chanSize[0] * (float)chanSize[1]);
    if (outSize[1] != 0)
        aspect = (float)outSize[0] / (float)outSize[1];
}

// Takes a size in pixels that the caller has already limited, and rounds it before deriving the
// scales. The caller should know the channel size, since recompute() does nothing without it.
void ztVideoChannel::setOutput(int w, int h)
{
    outSize[0] = roundTo(w, sizeGran[0]);
    outSize[1] = roundTo(h, sizeGran[1]);
    recompute();
}

void ztVideoChannel::getOrigin(int *x, int *y)
{
    refresh();
    qvPutPair(chanOrigin, x, y);
}

void ztVideoChannel::getSize(int *w, int *h)
{
    refresh();
    qvPutPair(chanSize, w, h);
}

void ztVideoChannel::getOutputOrigin(int *x, int *y)
{
    refresh();
    // Without resize support nothing is written, so the variables of the caller keep what they
    // held.
    if (!hasVideoResize())
        return;
    qvPutPair(outOrigin, x, y);
}

void ztVideoChannel::getOutputSize(int *w, int *h)
{
    refresh();
    qvPutPair(outSize, w, h);
}

void ztVideoChannel::getScreenOutputOrigin(int *x, int *y)
{
    refresh();
    const int zero[2] = {0, 0};
    qvPutPair(zero, x, y);
}

// Hands out the internal word, which stays owned by the channel and is freed with it.
void *ztVideoChannel::getInfo()
{
    refresh();
    return info;
}

int ztVideoChannel::isActive()
{
    refresh();
    return 0;
}

// Unlike the size getters this does not refresh. It can return 0, 0 while a requested output size
// or area is waiting for the channel size.
void ztVideoChannel::getScale(float *x, float *y) const
{
    qvPutPair(scale, x, y);
}

void ztVideoChannel::getMinScale(float *x, float *y) const
{
    qvPutPair(minScale, x, y);
}

void ztVideoChannel::getMaxScale(float *x, float *y) const
{
    qvPutPair(maxScale, x, y);
}

void ztVideoChannel::getMinDeltas(int *x, int *y) const
{
    qvPutPair(sizeGran, x, y);
}

/* ---------------- the output area ---------------- */

namespace {
const unsigned int sizeChanged = ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_SIZE;
} // namespace

void ztVideoChannel::setOutputOrigin(int x, int y)
{
    if (!hasVideoResize())
        return;
    // Negative coordinates become 0 before rounding. With a granularity of 8, x = -5 gives 0 and x
    // = 13 gives 16.
    int v[2] = {x < 0 ? 0 : x, y < 0 ? 0 : y};
    for (int i = 0; i < 2; i++)
        outOrigin[i] = roundTo(v[i], originGran[i]);
    dirty |= ZTVCHAN_DIRTY_ORIGIN;
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_ORIGIN;
}

void ztVideoChannel::setOutputSize(int w, int h)
{
    if (!hasVideoResize())
        return;
    refresh();
    // The limits are fractions of a channel size that is still unknown, so the request is stored
    // as it came. The zero scale leads qv_updateChanInfo() to its second branch, which derives the
    // scale from this size.
    if (dirty & ZTVCHAN_DIRTY_INFO) {
        outSize[0] = w;
        outSize[1] = h;
        scale[0] = scale[1] = 0.0f;
    } else {
        int v[2] = {w, h};
        for (int i = 0; i < 2; i++) {
            // Turns the scale limits into pixels. On a 1280 wide channel with limits 0.25 and 1, a
            // width of 200 becomes 320 and 2000 becomes 1280. A maximum of -1 or less switches the
            // upper limit off.
            float most = maxScale[i] * (float)chanSize[i];
            float least = minScale[i] * (float)chanSize[i];
            if (maxScale[i] > -1.0f && most < (float)v[i])
                v[i] = (int)most;
            else if ((float)v[i] < least)
                v[i] = (int)least;
        }
        setOutput(v[0], v[1]);
    }
    dirty |= ZTVCHAN_DIRTY_SIZE;
    changeMask |= sizeChanged;
}

void ztVideoChannel::setScale(float sx, float sy)
{
    refresh();
    if (!hasVideoResize())
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(sx > 0.0f) || !(sy > 0.0f)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVideoChannel::setPixScale - bad scale %f %f",
                 (double)sx, (double)sy);
        return;
    }
    float s[2] = {sx, sy};
    for (int i = 0; i < 2; i++) {
        if (maxScale[i] > -1.0f && s[i] > maxScale[i])
            s[i] = maxScale[i];
        if (s[i] < minScale[i])
            s[i] = minScale[i];
    }
    if (dirty & ZTVCHAN_DIRTY_INFO) {
        scale[0] = s[0];
        scale[1] = s[1];
    } else {
        // The scale that ends up stored comes from whole pixels: 0.333 of 1280 is cut to 426, and
        // recompute() then stores 0.3328125.
        setOutput(scaled(s[0], chanSize[0]), scaled(s[1], chanSize[1]));
    }
    dirty |= ZTVCHAN_DIRTY_SIZE;
    changeMask |= sizeChanged;
}

// setMinScale and setMaxScale: a limit above 1, or on an axis without a
// size granularity, is 1; a scale outside the new limits moves to them.
void ztVideoChannel::setLimits(float sx, float sy, bool lower)
{
    refresh();
    if (!(sx > 0.0f) || !(sy > 0.0f)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVideoChannel::%s - bad scale %f %f",
                 lower ? "setMinPixScale" : "setMaxPixScale", (double)sx, (double)sy);
        return;
    }
    float *limit = lower ? minScale : maxScale;
    const float v[2] = {sx, sy};
    float s[2] = {scale[0], scale[1]};
    bool outside = false;
    for (int i = 0; i < 2; i++) {
        // With a granularity of 0, setMinScale(0.5, 0.5) stores a limit of 1, and a present scale
        // of 0.5 counts as outside and is raised to 1.
        limit[i] = (v[i] > 1.0f || sizeGran[i] == 0) ? 1.0f : v[i];
        if (lower ? s[i] < limit[i] : s[i] > limit[i]) {
            s[i] = limit[i];
            outside = true;
        }
    }
    if (outside) {
        // The limits are already stored at this point, which matters because setScale() clamps
        // against them.
        setScale(s[0], s[1]);
        dirty |= ZTVCHAN_DIRTY_SIZE;
        changeMask |= sizeChanged;
    }
    changeMask |= ZTVCHAN_CHANGED_LIMITS;
}

void ztVideoChannel::setMinScale(float sx, float sy) { setLimits(sx, sy, true); }

void ztVideoChannel::setMaxScale(float sx, float sy) { setLimits(sx, sy, false); }

void ztVideoChannel::setAreaScale(float a)
{
    refresh();
    if (!hasVideoResize())
        return;
    if (!(a > 0.0f)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVideoChannel::setPixScale - bad scale %f", (double)a);
        return;
    }
    float most = fminf(maxScale[0], maxScale[1]);
    if (most > 0.0f && a > most)
        a = most;
    float least = fmaxf(minScale[0], minScale[1]);
    float s[2];
    // With no axis pinned at a minimum of 1, both axes share the change: area 0.25 gives 0.5 and
    // 0.5. If one axis is pinned, the other takes it alone: minimums 0.25 and 1 give 0.25 and 1.
    // With both pinned the scale stays 1.
    if (least != 1.0f) {
        a = fmaxf(a, least);
        s[0] = s[1] = sqrtf(a);
    } else if (minScale[0] < 1.0f) {
        a = fmaxf(a, minScale[0]);
        s[0] = a;
        s[1] = 1.0f;
    } else if (minScale[1] < 1.0f) {
        a = fmaxf(a, minScale[1]);
        s[0] = 1.0f;
        s[1] = a;
    } else {
        s[0] = s[1] = 1.0f;
    }
    bool known = (dirty & ZTVCHAN_DIRTY_INFO) == 0;
    // The width is cut and rounded exactly as setOutput() does it, so the test below can tell a
    // request that would change nothing.
    int width = known ? roundTo(scaled(s[0], chanSize[0]), sizeGran[0]) : outSize[0];
    if (a == 0.0f || (a == areaScale && width == outSize[0]))
        return;
    areaScale = a;
    if (known) {
        setOutput(scaled(s[0], chanSize[0]), scaled(s[1], chanSize[1]));
    } else {
        scale[0] = scale[1] = 0.0f;
    }
    dirty |= ZTVCHAN_DIRTY_SIZE;
    changeMask |= sizeChanged;
}

void ztVideoChannel::setFullRect()
{
    if (!hasVideoResize())
        return;
    refresh();
    outOrigin[0] = outOrigin[1] = 0;
    // If the channel size is still unknown this stores -1, and the scale of 1 set below makes the
    // later update compute the full size.
    outSize[0] = chanSize[0];
    outSize[1] = chanSize[1];
    scale[0] = scale[1] = 1.0f;
    areaScale = 1.0f;
    if (chanSize[1] != 0)
        aspect = (float)chanSize[0] / (float)chanSize[1];
    dirty |= ZTVCHAN_DIRTY_SIZE;
    changeMask |= sizeChanged;
}

/* ---------------- binding and applying ---------------- */

void ztVideoChannel::bind()
{
    refresh();
    if (dirty & ZTVCHAN_DIRTY_INFO) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_RESOURCE,
                 "ztVideoChannel::bind - do not have complete ztVideoChannel.");
        return;
    }
    // Without a window there is nothing to bind to. The dirty bits stay up, so a later apply()
    // comes back here.
    if (isBound() || xWin == 0)
        return;
    if (hasVideoResize()) {
        if (Display *d = qvCurDisplay())
            XFlush(d);
        // No channel is ever active here, so binding never takes.
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztVideoChannel::bind - bound to inactive channel %d.",
                 id);
    }
    // With these bits down, apply() does not call bind() again until one of them is raised.
    dirty &= ~(ZTVCHAN_DIRTY_ID | ZTVCHAN_DIRTY_WINDOW | ZTVCHAN_DIRTY_SCREEN);
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_CHANGED_MODES;
}

void ztVideoChannel::unbind()
{
    if (!hasVideoResize() || !isBound())
        return;
    if (Display *d = qvCurDisplay())
        XFlush(d);
    // Raising the three bits lets the next apply() try the binding again.
    dirty |= ZTVCHAN_DIRTY_ID | ZTVCHAN_DIRTY_WINDOW | ZTVCHAN_DIRTY_SCREEN;
    modes &= ~0x1;
    changeMask |= ZTVCHAN_CHANGED | ZTVCHAN_CHANGED_MODES;
}

// The global pointers are set before apply() runs, and auto apply is looked up afresh for the
// newly selected channel.
void ztVideoChannel::select()
{
    ztCurVideoChannel = this;
    ztCurRTVideoChannel = qv_isAutoApply() ? this : NULL;
    apply();
}

void ztVideoChannel::apply()
{
    Display *d = qvCurDisplay();
    refresh();
    if (dirty & ZTVCHAN_DIRTY_INFO) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_RESOURCE,
                 "ztVideoChannel::apply - do not have complete ztVideoChannel.");
        return;
    }
    // The pixel size is read only for a screen the display has; otherwise the earlier screenSize
    // stays. The channel information is then computed again for this screen.
    if (dirty & ZTVCHAN_DIRTY_SCREEN) {
        if (d && screen < ScreenCount(d)) {
            screenSize[0] = DisplayWidth(d, screen);
            screenSize[1] = DisplayHeight(d, screen);
        }
        dirty &= ~ZTVCHAN_DIRTY_SCREEN;
        changeMask |= ZTVCHAN_CHANGED;
        qv_updateChanInfo();
        dirty &= ~ZTVCHAN_DIRTY_INFO;
    }
    if (!hasVideoResize())
        return;
    if (dirty & (ZTVCHAN_DIRTY_ID | ZTVCHAN_DIRTY_WINDOW | ZTVCHAN_DIRTY_SCREEN))
        bind();
    if (dirty & ZTVCHAN_DIRTY_MODE) {
        dirty &= ~ZTVCHAN_DIRTY_MODE;
        changeMask |= ZTVCHAN_CHANGED;
    }
    // Output changes would take effect here on a bound, active channel;
    // none is ever active on this platform, so they stay pending.
}

void ztVideoChannel::qv_applyCurRT()
{
    if (ztCurRTVideoChannel && ztCurRTVideoChannel->qv_needsAutoApply())
        ztCurRTVideoChannel->apply();
}

void ztVideoChannel::qv_copyModified(const ztVideoChannel *src, unsigned int mask)
{
    if (src == NULL || src == this)
        return;
    // What is still pending in the source is copied even if the mask leaves it out, so the target
    // does not miss a half-finished change. The target's own changeMask is not touched.
    unsigned int m = mask | src->dirty;
    if (m & ZTVCHAN_CHANGED)
        dirty = src->dirty;
    if (m & ZTVCHAN_CHANGED_MODES)
        modes = src->modes;
    if (m & ZTVCHAN_DIRTY_ID)
        id = src->id;
    if (m & ZTVCHAN_DIRTY_INFO) {
        id = src->id;
        if (info && src->info)
            *info = *src->info;
        for (int i = 0; i < 2; i++) {
            chanOrigin[i] = src->chanOrigin[i];
            chanSize[i] = src->chanSize[i];
            originGran[i] = src->originGran[i];
            sizeGran[i] = src->sizeGran[i];
            minScale[i] = src->minScale[i];
            maxScale[i] = src->maxScale[i];
        }
        // The calligraphic channel is shared, with one more reference, and not duplicated.
        setHeldCallig(src->callig);
    }
    if (m & ZTVCHAN_DIRTY_WINDOW)
        xWin = src->xWin;
    if (m & ZTVCHAN_DIRTY_SCREEN) {
        screen = src->screen;
        screenSize[0] = src->screenSize[0];
        screenSize[1] = src->screenSize[1];
    }
    // Either bit copies the whole group, because scale, area and aspect are derived from the
    // output size and must match it.
    if (m & (ZTVCHAN_DIRTY_ORIGIN | ZTVCHAN_DIRTY_SIZE)) {
        for (int i = 0; i < 2; i++) {
            outOrigin[i] = src->outOrigin[i];
            outSize[i] = src->outSize[i];
            scale[i] = src->scale[i];
        }
        areaScale = src->areaScale;
        aspect = src->aspect;
    }
    if (m & ZTVCHAN_CHANGED_LIMITS) {
        for (int i = 0; i < 2; i++) {
            minScale[i] = src->minScale[i];
            maxScale[i] = src->maxScale[i];
        }
    }
}

/* ---------------- object operations ---------------- */

int ztVideoChannel::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztVideoChannel *o = (const ztVideoChannel *)other;
#define ZT_CMP(f)                                                           \
    if ((r = qvCmp(f, o->f)) != 0)                                            \
        return r;
    // The first difference decides, so this order is also the sort order. Pending bits, modes,
    // window and calligraphic channel take no part.
    ZT_CMP(id)
    ZT_CMP(screen)
    ZT_CMP(outOrigin[0])
    ZT_CMP(outOrigin[1])
    ZT_CMP(outSize[0])
    ZT_CMP(outSize[1])
    ZT_CMP(minScale[0])
    ZT_CMP(minScale[1])
    ZT_CMP(maxScale[0])
    ZT_CMP(maxScale[1])
    ZT_CMP(areaScale)
    ZT_CMP(aspect)
#undef ZT_CMP
    return 0;
}

int ztVideoChannel::copy(const ztMemory *srcMem)
{
    int r = parentCopy(srcMem, 0);
    // Only a result of 2 from parentCopy() means that the fields are to be copied here; another
    // value is handed to the caller as it is.
    if (r != 2)
        return r;
    const ztVideoChannel *s = (const ztVideoChannel *)srcMem;
    dirty = s->dirty;
    changeMask = s->changeMask;
    modes = s->modes;
    id = s->id;
    xWin = s->xWin;
    if (info && s->info)
        *info = *s->info;
    screen = s->screen;
    for (int i = 0; i < 2; i++) {
        screenSize[i] = s->screenSize[i];
        sizeGran[i] = s->sizeGran[i];
        chanOrigin[i] = s->chanOrigin[i];
        chanSize[i] = s->chanSize[i];
        outOrigin[i] = s->outOrigin[i];
        outSize[i] = s->outSize[i];
        scale[i] = s->scale[i];
        minScale[i] = s->minScale[i];
        maxScale[i] = s->maxScale[i];
    }
    areaScale = s->areaScale;
    aspect = s->aspect;
    setHeldCallig(s->callig);
    return 1;
}

int ztVideoChannel::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    fprintf(file ? file : stderr, "%sztVideoChannel: %p(%d)\n", prefix ? prefix : "",
            (const void *)this, id);
    return 1;
}
