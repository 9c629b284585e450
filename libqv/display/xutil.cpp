// X utilities of the window code: error protection around calls that may
// fail for one resource, the process-wide error report, drawable
// classification, window-manager decoration, mapping and colormaps.
#include <ztWindow.h>
#include <ztNotify.h>

#include "display/display.h"

#include <X11/Xatom.h>
#include <X11/Xmu/StdCmap.h>
#include <string.h>

namespace {

// One record serves the whole process: the guarded resource, the first serial that counts, the
// error caught and the handler to put back. With a single slot, protected sections must not nest,
// since a second start would overwrite the handler that the first has to restore.
_ztWSThread wsRecord;

// The library's report of X errors no protected section claims: the
// error goes to ztNotify and the program goes on (Xlib's default handler
// would end the process, for instance when the user or another client
// destroyed one of our windows).
XErrorHandler appHandler = NULL; // a handler the application installed
XErrorHandler xlibDefault = NULL;
bool reportInstalled = false;

int reportHandler(Display *dsp, XErrorEvent *ev)
{
    if (appHandler)
        return appHandler(dsp, ev);
    char text[256] = "";
    XGetErrorText(dsp, ev->error_code, text, sizeof text);
    ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
             "X error: %s (request %d.%d, resource 0x%lx, serial %lu)", text,
             (int)ev->request_code, (int)ev->minor_code, (unsigned long)ev->resourceid,
             (unsigned long)ev->serial);
    return 0;
}

int protectedHandler(Display *dsp, XErrorEvent *ev)
{
    _ztWSThread *r = ztCurWSThread;
    // An error belongs to the section only if it names the guarded resource and comes from a
    // request sent since the start. With a start serial of 120, an error with serial 118 on the
    // same resource goes to the previous handler.
    if (ev->resourceid == r->id && ev->serial >= r->serial) {
        r->errorCode = ev->error_code;
        return 0;
    }
    if (r->prevHandler)
        return r->prevHandler(dsp, ev);
    return 0;
}

Atom motifAtom = None;
bool motifTried = false;

} // namespace

_ztWSThread *ztCurWSThread = &wsRecord;

void qvInstallXErrorReport()
{
    if (reportInstalled)
        return;
    // XSetErrorHandler(NULL) installs Xlib's default and answers the one
    // in force; putting that back answers the default's address.
    XErrorHandler cur = XSetErrorHandler(NULL);
    xlibDefault = XSetErrorHandler(cur);
    // Keeping reportHandler here would make the report call itself without end, and keeping Xlib's
    // default would end the process on an error.
    appHandler = (cur == xlibDefault || cur == reportHandler) ? NULL : cur;
    XSetErrorHandler(reportHandler);
    reportInstalled = true;
}

extern "C" void _ztStartXErrorProtectedSection(Display *dsp, XID id)
{
    if (dsp == NULL)
        return;
    _ztWSThread *r = ztCurWSThread;
    r->prevHandler = XSetErrorHandler(protectedHandler);
    r->id = id;
    r->serial = NextRequest(dsp);
    r->errorCode = 0;
}

extern "C" int _ztEndXErrorProtectedSection(Display *dsp, int sync)
{
    if (dsp == NULL)
        return 0;
    _ztWSThread *r = ztCurWSThread;
    // Xlib buffers requests and errors come back later, so without this round trip an error could
    // arrive after the old handler is back. A caller can pass 0 when its last request has already
    // waited for the server.
    if (sync)
        XSync(dsp, False);
    int code = r->errorCode;
    r->errorCode = 0;
    XSetErrorHandler(r->prevHandler);
    r->prevHandler = NULL;
    return code;
}

extern "C" unsigned int _ztGetXWindowType(Display *dsp, Drawable d, int screen)
{
    if (dsp == NULL || d == 0)
        return 0;
    if (screen < 0 || screen >= ScreenCount(dsp))
        screen = DefaultScreen(dsp);
    _ztWSThread *r = ztCurWSThread;
    _ztStartXErrorProtectedSection(dsp, d);
    unsigned int kind = 0;
    Status ok = XGetWindowAttributes(dsp, d, &r->attrs);
    XSync(dsp, False);
    if (ok && r->errorCode == 0) {
        kind = ZTWIN_KIND_XWIN;
    } else {
        // A pixmap makes XGetWindowAttributes fail, while XGetGeometry takes both kinds of
        // drawable. The first error must be cleared, or it would also reject the pixmap; if the
        // second query fails too, the answer is 0.
        r->errorCode = 0;
        Window root = RootWindow(dsp, screen);
        int x, y;
        unsigned int w, h, bw, depth;
        ok = XGetGeometry(dsp, d, &root, &x, &y, &w, &h, &bw, &depth);
        XSync(dsp, False);
        if (ok && r->errorCode == 0)
            kind = ZTWIN_KIND_PIXMAP;
    }
    _ztEndXErrorProtectedSection(dsp, 0);
    return kind;
}

void qvSetXWindowDecoration(Display *dsp, Window w, int on)
{
    if (dsp == NULL || w == 0)
        return;
    if (!motifTried) {
        motifAtom = XInternAtom(dsp, "_MOTIF_WM_HINTS", False);
        motifTried = true;
    }
    if (motifAtom == None) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "_MOTIF_WM_HINTS Atom not defined for this window manager.  Window borders not "
                 "removed.\n");
        return;
    }
    // Format-32 property data is an array of long in Xlib, whatever the
    // size of long.
    long hints[5] = {0, 0, 0, 0, 0};
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = NULL;
    // The present hints are read first so that the words not about decoration survive the
    // replacement below. A missing property, or one of another type, leaves the zeros.
    if (XGetWindowProperty(dsp, w, motifAtom, 0, 5, False, motifAtom, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (type == motifAtom && format == 32) {
            const long *got = (const long *)data;
            for (unsigned long i = 0; i < n && i < 5; i++)
                hints[i] = got[i];
        }
        XFree(data);
    }
    hints[2] = on ? 1 : 0;
    // The value 2 in the first word marks the decorations word as meaningful. It is or-ed in to
    // keep flags already set, so 1 becomes 3.
    hints[0] |= 2;
    XChangeProperty(dsp, w, motifAtom, motifAtom, 32, PropModeReplace, (unsigned char *)hints, 5);
}

void qvMapWindow(Display *dsp, Window w, int onlyIfUnmapped)
{
    if (dsp == NULL || w == 0)
        return;
    if (onlyIfUnmapped) {
        XWindowAttributes wa;
        // The window may already be gone; the section then catches the error and nothing is
        // mapped. IsUnviewable also counts as mapped, because only an ancestor is unmapped.
        _ztStartXErrorProtectedSection(dsp, w);
        Status ok = XGetWindowAttributes(dsp, w, &wa);
        _ztEndXErrorProtectedSection(dsp, 0);
        if (!ok || wa.map_state != IsUnmapped)
            return;
    }
    XMapWindow(dsp, w);
    XFlush(dsp);
}

Colormap qvGetColormap(Display *dsp, const XVisualInfo *vi, bool *created)
{
    *created = false;
    Window root = RootWindow(dsp, vi->screen);
    if (vi->c_class == TrueColor) {
        // False keeps a standard map that is already defined, and True lets a new one outlive this
        // client's connection.
        if (XmuLookupStandardColormap(dsp, vi->screen, vi->visualid, (unsigned)vi->depth,
                                      XA_RGB_DEFAULT_MAP, False, True)) {
            XStandardColormap *maps = NULL;
            int n = 0;
            if (XGetRGBColormaps(dsp, root, &maps, &n, XA_RGB_DEFAULT_MAP) && maps) {
                Colormap found = 0;
                for (int i = 0; i < n; i++)
                    if (maps[i].visualid == vi->visualid) {
                        found = maps[i].colormap;
                        break;
                    }
                XFree(maps);
                if (found)
                    return found;
            }
        }
    }
    *created = true;
    // Reached for other visual classes, or when no standard map fits the visual. *created tells
    // the caller that this colormap is new and not one shared through the root window.
    return XCreateColormap(dsp, root, vi->visual, AllocNone);
}
