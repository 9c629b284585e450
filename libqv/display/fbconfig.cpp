// Frame-buffer attribute lists, the visual choosers with their fall-back
// orders, and the window methods that set or read a window's frame-buffer
// configuration.
#include <ztWindow.h>
#include <ztNotify.h>
#include <ztQuery.h>
#include <ztGfxType.h>

#include "display/display.h"

#include <string.h>

// Built-in lists: never modified; choosers edit private copies. The
// multisample lists ask for sample buffers and the samples their names
// give.
const int qvAttrMs8[ZT_FB_ATTR_MAX] = {4, 5, 12, 1, 13, 1, GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, 8, 0};
const int qvAttrMs4[ZT_FB_ATTR_MAX] = {4,           5, 12, 1, 13, 4, 8, 1, GLX_SAMPLE_BUFFERS, 1,
                                       GLX_SAMPLES, 4, 0};
const int qvAttrNoms[ZT_FB_ATTR_MAX] = {4, 5, 12, 1, 13, 4, 8, 1, 0};
const int qvAttrMin[ZT_FB_ATTR_MAX] = {4, 5, 12, 1, 12, 1, 13, 1, 8, 1, 0};
const int qvAttrNostencil[ZT_FB_ATTR_MAX] = {4, 5, 12, 1, 8, 1, 0};
const int qvAttrNoport[ZT_FB_ATTR_MAX] = {0};
// The overlay branch of ztWindow::chooseFBConfig starts from this list when the window has no
// request, and falls back to it when a request finds no visual.
const int qvFBOverlayAttr[ZT_FB_ATTR_MAX] = {3, 1, 2, 2, 0};

namespace {

// Lists are copied whole with this size, so every source and destination of such a memcpy must be
// a full array of ZT_FB_ATTR_MAX ints, even when its entries end early.
constexpr size_t listBytes = ZT_FB_ATTR_MAX * sizeof(int);

// Ints an entry of `token` takes: 1 (stands alone), 2 (with a value), 0
// for a token lists may not hold.
int entryLength(int token)
{
    // The walks over a list step by this length, so a token missing here ends a copy in
    // _ztCopyFBConfigAttrs. A token given the wrong length would make the walks read a value as
    // the next token.
    switch (token) {
    case 1: case 4: case 5: case 6:
        return 1;
    case 2: case 3: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
    case 15: case 16: case 17: case 100000: case 100001:
        return 2;
    default:
        return 0;
    }
}

// The list is passed without const, so callers hand in a private buffer or the window's own list,
// not a built-in one. The visual found belongs to Xlib's allocator and is released with XFree;
// NULL means that nothing matched.
XVisualInfo *request(Display *dsp, int screen, int *list)
{
    return glXChooseVisual(dsp, screen, list);
}

// The visual `vi` handed to the caller: copied into the arena (the Xlib
// copy freed) when one is given.
XVisualInfo *finish(XVisualInfo *vi, void *arena)
{
    // The Xlib copy is freed even when the arena copy fails; the caller then gets NULL and owns
    // nothing.
    if (vi && arena) {
        XVisualInfo *c = qvCopyVisual(vi, arena);
        XFree(vi);
        return c;
    }
    return vi;
}

// A visual the window owns as a block of its arena.
XVisualInfo *asBlock(XVisualInfo *vi, void *arena)
{
    // With an arena, finish or qvMakeVisualInfo has already made the block, so it passes through.
    // Without one the visual is still Xlib's and is moved to a heap block here, because the window
    // records it as owned kind 1, which setVisual frees with ztMemory::free.
    if (vi == NULL || arena != NULL)
        return vi;
    XVisualInfo *c = qvCopyVisual(vi, NULL);
    XFree(vi);
    return c;
}

int multisampleFlag()
{
    return _ztGetGfxType() & ZTGFX_MULTISAMPLE;
}

} // namespace

// ---------------------------------------------------------------------
// list editing

extern "C" void _ztCopyFBConfigAttrs(int *dst, const int *src)
{
    // The destination needs room for ZT_FB_ATTR_MAX ints. Copying a list onto itself is harmless,
    // which matters when qv_createVInfo passes attrBuf while attrInUse is the same block.
    if (dst == NULL)
        return;
    if (src == NULL) {
        dst[0] = 0;
        return;
    }
    int i = 0;
    while (src[i] != 0) {
        // Entries are copied whole, and the ones before a bad token are kept: with an unknown
        // token after 4, 5, 12, 1, the result is 4, 5, 12, 1, 0.
        int n = entryLength(src[i]);
        if (n == 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztWindow::getFBConfig: unknown token %i = 0x%x. Use ZTFB_ token.", i,
                     src[i]);
            break;
        }
        // One int stays reserved for the terminator, so i never passes ZT_FB_ATTR_MAX - 1 and the
        // final store is within the array. An entry that does not fit is left out entirely rather
        // than cut between token and value.
        if (i + n > ZT_FB_ATTR_MAX - 1) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztWindow::copyFBConfigAttrs - source buffer greater than max size %d.",
                     ZT_FB_ATTR_MAX);
            break;
        }
        for (int k = 0; k < n; k++)
            dst[i + k] = src[i + k];
        i += n;
    }
    dst[i] = 0;
}

// Answers a pointer into the list itself, so for a token with a value the caller reads or changes
// it at index 1. Looking for 8 in 12, 8, 8, 1, 0 answers index 2, not the value at index 1.
extern "C" int *_ztFindFBAttr(int *list, int token)
{
    if (list == NULL)
        return NULL;
    // Entry by entry: a value equal to the token is not taken for it.
    for (int i = 0; i < ZT_FB_ATTR_MAX && list[i] != 0;) {
        if (list[i] == token)
            return &list[i];
        // An unknown token has length 0; stepping over it as one int keeps the loop from standing
        // still.
        int n = entryLength(list[i]);
        i += n ? n : 1;
    }
    return NULL;
}

// Changes the token's value in place, or appends the entry at the terminator. In 4, 5, 12, 1, 13,
// 4, 8, 1, 0, setting 13 to 1 overwrites index 5; setting the absent 7 to 8 writes 7, 8, 0 from
// index 8. Answers 0, also for a NULL list, and -1 when there is no room.
extern "C" int _ztSetFBAttr(int *list, int token, int value)
{
    if (list == NULL)
        return 0;
    int i = 0;
    while (i < ZT_FB_ATTR_MAX && list[i] != 0) {
        int n = entryLength(list[i]);
        if (n == 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztWindow::setFBConfigAttr: unknown token %i = 0x%x. Use ZTFB_ token.", i,
                     list[i]);
            i++;
            continue;
        }
        if (list[i] == token) {
            // A token that stands alone has no value to change: its presence is already the
            // setting.
            if (n == 2 && i + 1 < ZT_FB_ATTR_MAX)
                list[i + 1] = value;
            return 0;
        }
        i += n;
    }
    int n = entryLength(token);
    if (n == 0)
        n = 2;
    // The new entry and a terminator must fit in the list.
    if (i + n + 1 > ZT_FB_ATTR_MAX) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztWindow::setFBConfigAttr - no room for token 0x%x in a list of max size %d.",
                 token, ZT_FB_ATTR_MAX);
        return -1;
    }
    // The old terminator is overwritten by the token, so a new one must follow the entry. The room
    // check above has made sure that all of these stores fit.
    list[i] = token;
    if (n == 2)
        list[i + 1] = value;
    list[i + n] = 0;
    return 0;
}

// ---------------------------------------------------------------------
// visuals

XVisualInfo *qvCopyVisual(const void *vi, void *arena)
{
    if (vi == NULL)
        return NULL;
    // This is a shallow copy: the Visual that the structure points to still belongs to the display
    // connection, so the copy is of use only while that connection is open.
    XVisualInfo *c = (XVisualInfo *)ztMemory::malloc(sizeof(XVisualInfo), arena);
    if (c)
        *c = *(const XVisualInfo *)vi;
    return c;
}

// The flag must match how the visual was allocated: true for a block from qvCopyVisual, false for
// one that came straight from Xlib. The two allocators cannot free each other's memory.
void qvFreeVisual(void *vi, bool block)
{
    if (vi == NULL)
        return;
    if (block)
        ztMemory::free(vi);
    else
        XFree(vi);
}

XVisualInfo *qvMakeVisualInfo(Display *dsp, int screen, int visualId, void *arena)
{
    if (dsp == NULL)
        return NULL;
    XVisualInfo tmpl;
    // Just the id and the screen are compared, as the mask in the query says; the other template
    // fields are only cleared.
    memset(&tmpl, 0, sizeof tmpl);
    tmpl.visualid = (VisualID)visualId;
    tmpl.screen = screen;
    int n = 0;
    XVisualInfo *vi = XGetVisualInfo(dsp, VisualIDMask | VisualScreenMask, &tmpl, &n);
    // Xlib answers an allocated array, whose first element is the visual used. It is released here
    // when empty, otherwise by finish or by the caller.
    if (vi == NULL || n < 1) {
        if (vi)
            XFree(vi);
        return NULL;
    }
    return finish(vi, arena);
}

// A given list is asked for once, with no fall-back here; chooseWithFallbacks supplies that for
// windows. For a NULL list the requests go from eight samples to four, then to none, and last to
// no depth, the sample steps being skipped when the graphics type lacks multisampling.
XVisualInfo *qvChooseWSGLFBConfig(Display *dsp, int screen, const int *list, int *outList,
                                  void *arena)
{
    if (dsp == NULL)
        return NULL;
    int ms = multisampleFlag();
    int buf[ZT_FB_ATTR_MAX];
    XVisualInfo *vi = NULL;
    const int *used;
    if (list) {
        memcpy(buf, list, listBytes);
        // The copy always ends inside the buffer, even if the given list fills its array without a
        // terminator.
        buf[ZT_FB_ATTR_MAX - 1] = 0;
        vi = request(dsp, screen, buf);
        if (vi == NULL) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                     "ztChooseFBConfig: failed to make configuration matching specified "
                     "attributes");
            return NULL;
        }
        used = list;
    } else {
        if (ms) {
            // Eight samples, else four (asked twice, as the four-sample
            // request may fail once while the server is busy).
            memcpy(buf, qvAttrMs8, listBytes);
            // Asking for 1 means any non-zero size, which glXChooseVisual treats as a minimum. For
            // the four-sample list this lowers the value of token 13 from 4 to 1.
            _ztSetFBAttr(buf, GLX_DEPTH_SIZE, 1);
            _ztSetFBAttr(buf, GLX_STENCIL_SIZE, 1);
            vi = request(dsp, screen, buf);
            if (vi == NULL) {
                memcpy(buf, qvAttrMs4, listBytes);
                _ztSetFBAttr(buf, GLX_DEPTH_SIZE, 1);
                _ztSetFBAttr(buf, GLX_STENCIL_SIZE, 1);
                vi = request(dsp, screen, buf);
                if (vi == NULL)
                    vi = request(dsp, screen, buf);
            }
            if (vi == NULL)
                ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                         "ztChooseFBConfig(ztWindow*) - not enough pixel depth for Multisample");
        }
        if (vi == NULL) {
            memcpy(buf, qvAttrNoms, listBytes);
            _ztSetFBAttr(buf, GLX_DEPTH_SIZE, 1);
            _ztSetFBAttr(buf, GLX_STENCIL_SIZE, 1);
            vi = request(dsp, screen, buf);
            if (vi == NULL) {
                if (_ztGetGfxType() & ZTGFX_DECAL_STENCIL)
                    _ztSetFBAttr(buf, GLX_STENCIL_SIZE, 0);
                // The last attempt gives up the depth requirement, so a caller can receive a
                // visual without a depth buffer; readBits records what the window really got.
                _ztSetFBAttr(buf, GLX_DEPTH_SIZE, 0);
                vi = request(dsp, screen, buf);
                if (vi == NULL)
                    return NULL;
            }
        }
        // The edited buffer is reported, not the built-in list it came from, so outList shows the
        // sizes that were really asked for.
        used = buf;
    }
    // Reached only with a visual in hand: after a failed search outList keeps what it held before.
    if (outList)
        memcpy(outList, used, listBytes);
    return finish(vi, arena);
}

// Unlike qvChooseWSGLFBConfig, a given list that finds nothing leads on to the search without
// samples below, which keeps the depth of that list. The multisample lists are tried only when no
// list is given.
XVisualInfo *qvWSGLChooseStatsFBConfig(Display *dsp, int screen, const int *list, int *outList,
                                       void *arena)
{
    if (dsp == NULL)
        return NULL;
    int ms = multisampleFlag();
    int need = qvStatsDepthComplexityBits();
    int maxStencil = 0;
    static const int stencilQuery[] = {ZTQSYS_STENCIL_BITS, 0};
    ztMQuerySys(stencilQuery, &maxStencil);
    // The request is capped at what the system offers: 8 bits wanted where 4 are the maximum
    // become 4, as asking for more could not succeed.
    if (need > maxStencil)
        need = maxStencil;
    int depth;
    int buf[ZT_FB_ATTR_MAX];
    if (list) {
        memcpy(buf, list, listBytes);
        buf[ZT_FB_ATTR_MAX - 1] = 0;
    }
    int *d = list ? _ztFindFBAttr(buf, GLX_DEPTH_SIZE) : NULL;
    // A depth named in the given list carries over to the fall-back requests; otherwise the depth
    // set for statistics in the current graphics type is used.
    depth = d ? d[1] : _ztCurGfxType.statsDepthBits;
    XVisualInfo *vi = NULL;
    const int *used = list;
    if (list) {
        vi = request(dsp, screen, buf);
    } else if (ms) {
        memcpy(buf, qvAttrMs8, listBytes);
        _ztSetFBAttr(buf, GLX_STENCIL_SIZE, need);
        _ztSetFBAttr(buf, GLX_DEPTH_SIZE, depth);
        vi = request(dsp, screen, buf);
        if (vi == NULL) {
            memcpy(buf, qvAttrMs4, listBytes);
            _ztSetFBAttr(buf, GLX_STENCIL_SIZE, need);
            _ztSetFBAttr(buf, GLX_DEPTH_SIZE, depth);
            vi = request(dsp, screen, buf);
        }
        used = buf;
        if (vi == NULL)
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                     "ztChooseFBConfig(ztWindow*) - not enough pixel depth for Stats Multisample");
    }
    if (vi == NULL) {
        int bits = need;
        memcpy(buf, qvAttrNoms, listBytes);
        // Stencil bits are given up one at a time while the depth stays: a need of 3 asks for 3, 2
        // and 1. With a need of 0 or 1 there is a single request.
        for (;;) {
            _ztSetFBAttr(buf, GLX_STENCIL_SIZE, bits);
            _ztSetFBAttr(buf, GLX_DEPTH_SIZE, depth);
            vi = request(dsp, screen, buf);
            if (vi || bits <= 1)
                break;
            bits--;
        }
        used = buf;
        if (vi == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztChooseFBConfig(ztWindow*) - failed to find visual to support Stats HW "
                     "config.");
            return NULL;
        }
    }
    if (outList && used)
        memcpy(outList, used, listBytes);
    return finish(vi, arena);
}

// No arena is passed on, so the answer is Xlib's copy, to be released with XFree.
extern "C" ztXVisualInfo *ztChooseFBConfig(Display *dsp, int screen, int *attrs)
{
    dsp = qvDisplayOr(dsp);
    if (dsp == NULL)
        return NULL;
    if (screen < 0 || screen >= ScreenCount(dsp))
        screen = DefaultScreen(dsp);
    // The caller's list may be shorter than ZT_FB_ATTR_MAX, while the chooser copies full arrays.
    // This local copy provides the full size and stops at unknown tokens.
    int copy[ZT_FB_ATTR_MAX];
    if (attrs)
        _ztCopyFBConfigAttrs(copy, attrs);
    return qvChooseWSGLFBConfig(dsp, screen, attrs ? copy : NULL, NULL, NULL);
}

extern "C" ztXVisualInfo *ztChooseFBConfigData(void **data, Display *dsp, int screen, int *attrs,
                                             void *arena)
{
    dsp = qvDisplayOr(dsp);
    if (dsp == NULL)
        return NULL;
    if (screen < 0 || screen >= ScreenCount(dsp))
        screen = DefaultScreen(dsp);
    int copy[ZT_FB_ATTR_MAX];
    if (attrs)
        _ztCopyFBConfigAttrs(copy, attrs);
    int *out = NULL;
    // The list block is handed over even when no visual is found, and is then all zeros, an empty
    // list. When there is no display the function has already returned and *data is not written.
    if (data) {
        out = (int *)ztMemory::malloc(listBytes, arena);
        if (out)
            memset(out, 0, listBytes);
        *data = out;
    }
    return qvChooseWSGLFBConfig(dsp, screen, attrs ? copy : NULL, out, arena);
}

// ---------------------------------------------------------------------
// window methods

namespace {

// A window's visual from its request, then the fall-backs in order; only
// the first request copies its list into outList.
XVisualInfo *chooseWithFallbacks(Display *dsp, int screen, const int *req, int *outList,
                                 void *arena, bool stats)
{
    // Both choosers take the same arguments, so one loop serves both kinds of window.
    auto choose = stats ? qvWSGLChooseStatsFBConfig : qvChooseWSGLFBConfig;
    const char *kind = stats ? "stats " : "";
    struct Step {
        const int *list;
        const char *note;
    } steps[] = {
        {NULL, "failed to get requested %sframebuffer configuration - using default."},
        {qvAttrMin, "failed to get default %sframebuffer configuration - trying minimal."},
        {qvAttrNostencil, "failed to get default framebuffer configuration - trying nostencil."},
    };
    // A statistics window stops after the minimal list, since it needs stencil bits and the last
    // list asks for none.
    int nSteps = stats ? 2 : 3;
    XVisualInfo *vi = choose(dsp, screen, req, outList, arena);
    for (int i = 0; vi == NULL && i < nSteps; i++) {
        // Without a request the first call already tried the default, so this step would only
        // repeat it.
        if (i == 0 && req == NULL)
            continue;
        char text[160];
        // The notes are formats for the kind of window. The last has no place for it, and printf
        // ignores the extra argument.
        snprintf(text, sizeof text, steps[i].note, kind);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "ztWindow::chooseFBConfig() %s", text);
        vi = choose(dsp, screen, steps[i].list, NULL, arena);
    }
    if (vi == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztWindow::chooseFBConfig() failed to get framebuffer configuration for %s.",
                 stats ? "stats window" : "window");
    return vi;
}

} // namespace

// A zeroed list is a valid empty one, because token 0 is the terminator. The full size is needed
// by the memcpy calls that fill and read these lists.
int *ztWindowOps::newList(ztWindow *w)
{
    int *l = (int *)ztMemory::malloc(listBytes, w->getArena());
    if (l)
        memset(l, 0, listBytes);
    return l;
}

// Both fields may name the same block, so the list in use is freed separately only when it
// differs; otherwise the block would be freed twice.
void ztWindowOps::dropLists(ztWindow *w)
{
    if (w->attrInUse && w->attrInUse != w->attrBuf)
        ztMemory::free(w->attrInUse);
    ztMemory::free(w->attrBuf);
    w->attrBuf = w->attrInUse = NULL;
}

// The window takes over vi. The old visual is released only if the window owned it and it is not
// vi itself; owned 1 means a ztMemory block, another non-zero value an Xlib copy. visualId is left
// to the callers.
void ztWindowOps::setVisual(ztWindow *w, XVisualInfo *vi, unsigned char owned)
{
    if (w->fbConfig && w->fbConfig != vi && w->visualOwned)
        qvFreeVisual(w->fbConfig, w->visualOwned == 1);
    w->fbConfig = vi;
    w->visualOwned = vi ? owned : 0;
}

void ztWindowOps::readBits(ztWindow *w, Display *dsp)
{
    // Needs a visual in fbConfig. glXGetConfig answers 0 for success, and v is cleared before each
    // later query so that a failed one records 0 rather than the previous result.
    int v = 0;
    // The samples of a multisampled visual; 0 for one without sample
    // buffers.
    if (glXGetConfig(dsp, qvVis(w->fbConfig), GLX_SAMPLE_BUFFERS, &v) != 0 || v <= 0 ||
        glXGetConfig(dsp, qvVis(w->fbConfig), GLX_SAMPLES, &v) != 0 || v < 0)
        v = 0;
    w->multisamples = v;
    v = 0;
    glXGetConfig(dsp, qvVis(w->fbConfig), GLX_DEPTH_SIZE, &v);
    w->depthBits = v;
    v = 0;
    glXGetConfig(dsp, qvVis(w->fbConfig), GLX_STENCIL_SIZE, &v);
    w->stencilBits = v;
    w->zRange[0] = w->zRange[1] = -1;
}

void ztWindowOps::noteSamples(ztWindow *w)
{
    // A negative sample count means that the visual has not been read yet, so nothing is concluded
    // from it.
    if (w == NULL || w->multisamples < 0 || (_ztGfxTypeMod.gfx & ZTGFX_MULTISAMPLE))
        return;
    auto note = [w](int64_t &gfx) {
        if (w->multisamples > 0)
            gfx |= ZTGFX_MULTISAMPLE;
        else
            gfx &= ~(int64_t)ZTGFX_MULTISAMPLE;
    };
    // A type of -1 is not determined yet. Clearing the bit in it would give another value than -1,
    // and the type would then pass for a determined one.
    if (w->gfxType && !(w->gfxType->gfx == -1))
        note(w->gfxType->gfx);
    if (w == ztCurWindow && !_ztGfxTypeUndetermined())
        note(_ztCurGfxType.gfx);
}

// A window's own copy of another window's visual (never a shared pointer:
// each window frees its own).
void ztWindowOps::copyVisual(ztWindow *self, const ztWindow *src)
{
    if (src->fbConfig == self->fbConfig)
        return;
    // A source without a visual leaves this window without one too, and so does a failed copy;
    // setVisual releases the old visual in both cases.
    XVisualInfo *vi = src->fbConfig ? qvCopyVisual(src->fbConfig, self->getArena()) : NULL;
    setVisual(self, vi, 1);
}

void ztWindowOps::copyLists(ztWindow *self, const ztWindow *src)
{
    // The old lists go first, so self and src must be different windows: otherwise the lists would
    // be freed before they were copied.
    dropLists(self);
    if (src->attrBuf) {
        self->attrBuf = newList(self);
        if (self->attrBuf)
            memcpy(self->attrBuf, src->attrBuf, listBytes);
    }
    // The copy keeps the source's sharing: one block for both fields there gives one block here,
    // and dropLists frees it once.
    if (src->attrInUse == src->attrBuf) {
        self->attrInUse = self->attrBuf;
    } else if (src->attrInUse) {
        self->attrInUse = newList(self);
        if (self->attrInUse)
            memcpy(self->attrInUse, src->attrInUse, listBytes);
    }
}

ztXVisualInfo *ztWindow::chooseFBConfig(int *attrs)
{
    Display *dsp = qvCurDisplay();
    if (dsp == NULL)
        return NULL;
    if (screen < 0 || screen >= ScreenCount(dsp))
        screen = (int16_t)DefaultScreen(dsp);
    changeMask |= 0x22;
    if (!(winType & ZTWIN_TYPE_X))
        return NULL;
    // Taken before the list is created: a list made just below is empty and is no request, so req
    // stays NULL and the built-in order applies. With attrs NULL, a list that already existed is
    // asked for again.
    bool existed = attrInUse != NULL;
    if (attrInUse == NULL) {
        attrInUse = ztWindowOps::newList(this);
        if (attrInUse == NULL)
            return NULL;
    }
    if (attrs)
        _ztCopyFBConfigAttrs(attrInUse, attrs);
    const int *req = (existed || attrs) ? attrInUse : NULL;
    void *arena = getArena();
    XVisualInfo *vi = NULL;

    if (winType & ZTWIN_TYPE_OVERLAY) {
        // The request works directly on attrInUse, so the list must be stored there first;
        // afterwards it is also the record of what was asked.
        if (req == NULL)
            memcpy(attrInUse, qvFBOverlayAttr, listBytes);
        vi = request(dsp, screen, attrInUse);
        if (vi == NULL && req) {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                     "ztWindow::chooseFBConfig - failed to get visual for overlay window - using "
                     "default.");
            memcpy(attrInUse, qvFBOverlayAttr, listBytes);
            vi = request(dsp, screen, attrInUse);
        }
        if (vi == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "ztWindow::chooseFBConfig - failed to get visual for overlay window.");
            return NULL;
        }
        vi = finish(vi, arena);
    } else {
        vi = chooseWithFallbacks(dsp, screen, req, attrInUse, arena,
                                 (winType & ZTWIN_TYPE_STATS) != 0);
        if (vi == NULL)
            return NULL;
    }
    // From here on the window's visual is a ztMemory block whether or not it has an arena,
    // matching the ownership 1 passed to setVisual. A failure up to this point leaves the previous
    // visual in place.
    vi = asBlock(vi, arena);
    if (vi == NULL)
        return NULL;
    ztWindowOps::setVisual(this, vi, 1);
    // The two fields now share one block, which the code that frees either of them checks for.
    if (attrBuf == NULL)
        attrBuf = attrInUse;
    if (!(winType & ZTWIN_TYPE_OVERLAY))
        ztWindowOps::readBits(this, dsp);
    visualId = (int)vi->visualid;
    return vi;
}

void ztWindow::setFBConfigAttrs(int *attrs)
{
    if (attrs) {
        if (attrBuf == NULL) {
            attrBuf = ztWindowOps::newList(this);
            if (attrBuf == NULL)
                return;
        }
        // The copy comes before the old list in use is freed, since attrs may point into that
        // list.
        _ztCopyFBConfigAttrs(attrBuf, attrs);
        if (attrInUse && attrInUse != attrBuf)
            ztMemory::free(attrInUse);
        attrInUse = attrBuf;
    } else {
        ztWindowOps::dropLists(this);
    }
    // The sizes are marked as not read; noteSamples ignores the window until readBits has run
    // again.
    multisamples = depthBits = stencilBits = -1;
    changeMask |= 0x20;
}

int *ztWindow::getFBConfigAttrs() const
{
    if (attrBuf == NULL)
        return NULL;
    // The caller gets a separate copy, so changing it does not affect the window.
    int *c = (int *)ztMemory::malloc(listBytes, getArena());
    if (c)
        memcpy(c, attrBuf, listBytes);
    return c;
}

void ztWindow::setFBConfig(ztXVisualInfo *vi)
{
    if (vi == fbConfig)
        return;
    // Called for its effect alone: it opens the shared connection when there is none.
    qvCurDisplay();
    if (vi) {
        // The window keeps its own copy: the caller's visual stays the
        // caller's.
        XVisualInfo *c = qvCopyVisual(vi, getArena());
        if (c == NULL)
            return;
        ztWindowOps::setVisual(this, c, 1);
        // The id follows the visual, so that setFBConfigId with the same id keeps this visual.
        visualId = (int)c->visualid;
    }
    multisamples = depthBits = stencilBits = -1;
    changeMask |= 0x20;
}

void ztWindow::setFBConfig(struct __GLXFBConfigRec *)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztWindow::setFBConfig() with GLXFBConfigORUX only supported under OpenGL.");
}

void ztWindow::setFBConfigId(int id)
{
    if (id == visualId)
        return;
    // Only the id is stored here. With no visual left, qv_createVInfo makes one from the id later;
    // an id of 0 makes it choose from the attribute lists instead.
    ztWindowOps::setVisual(this, NULL, 0);
    visualId = id;
    multisamples = depthBits = stencilBits = -1;
    changeMask |= 0x20;
}

void ztWindow::setFBConfigData(void *data)
{
    // The data is an attribute list ended by 0. The status bit records that it came this way, and
    // getFBConfigData answers NULL without that bit even if a list is in use.
    if (data) {
        status |= ZTWIN_ST_FB_DATA;
        if (attrInUse == NULL) {
            attrInUse = ztWindowOps::newList(this);
            if (attrInUse == NULL)
                return;
        }
        _ztCopyFBConfigAttrs(attrInUse, (const int *)data);
        if (attrBuf && attrBuf != attrInUse)
            ztMemory::free(attrBuf);
        attrBuf = attrInUse;
    } else {
        status &= ~ZTWIN_ST_FB_DATA;
        ztWindowOps::dropLists(this);
    }
    multisamples = depthBits = stencilBits = -1;
    changeMask |= 0x20;
}

void *ztWindow::getFBConfigData() const
{
    if (!(status & ZTWIN_ST_FB_DATA) || attrInUse == NULL)
        return NULL;
    int *c = (int *)ztMemory::malloc(listBytes, getArena());
    if (c)
        memcpy(c, attrInUse, listBytes);
    return c;
}

void ztWindow::qv_createVInfo()
{
    // The window's own connection is preferred, but only while it is still open; otherwise the
    // shared one is used.
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : qvCurDisplay();
    if (dsp == NULL)
        return;
    // An id set by the application goes before the attribute lists. If no visual can be made from
    // it, fbConfig stays NULL and the choice below takes over, replacing visualId when it
    // succeeds.
    if (visualId != 0 && fbConfig == NULL) {
        // An unusable screen number is replaced for this query only; the window's field is not
        // changed here.
        int scr = screen >= 0 && screen < ScreenCount(dsp) ? screen : DefaultScreen(dsp);
        XVisualInfo *vi = asBlock(qvMakeVisualInfo(dsp, scr, visualId, getArena()), getArena());
        if (vi) {
            ztWindowOps::setVisual(this, vi, 1);
            ztWindowOps::readBits(this, dsp);
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztWindow::qv_createVInfo() - could not make visual for ID 0x%x", visualId);
        }
    }
    if (fbConfig == NULL)
        chooseFBConfig(attrBuf);
}
