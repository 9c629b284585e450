// Flat interface of ztWindow.
#include <ztWindow.h>

#include "display/display.h"
#include "runtime/capi.h"

// Puts windows within reach of C callers: one is built in an arena, given a position, screen,
// framebuffer configuration and, if wanted, window-system handles or a GLX context, and then
// opened, selected, swapped and closed. Windows can also refer to one another, as overlay or
// statistics windows, by attachment, or through a swap group, and those calls check both pointers.
// Raw X and GLX handles and attribute arrays pass through without inspection. One function opens a
// window by name and screen without being given an object.
extern "C" ztWindow *ztNewWin(void *arena) { return new (arena) ztWindow(); }

extern "C" ztType *ztGetWinClassType(void)
{
    // The class is initialised before its type is read, so a caller may ask for the type before
    // creating a window. Repeated calls reach init() again, which must therefore tolerate it.
    ztWindow::init();
    return ztWindow::getClassType();
}

extern "C" void ztWinName(ztWindow *win, const char *name)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setName(name);
}

extern "C" const char *ztGetWinName(ztWindow *win)
{
    // NULL means that the window failed the check, so test the result before using it as a C
    // string.
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getName();
}

extern "C" void ztWinMode(ztWindow *win, int mode, int on)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setMode(mode, on);
}

extern "C" int ztGetWinMode(ztWindow *win, int mode)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->getMode(mode);
}

extern "C" void ztWinType(ztWindow *win, unsigned int type)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setWinType(type);
}

extern "C" unsigned int ztGetWinType(ztWindow *win)
{
    // The type is unsigned, so failure is 0; -1 would convert to a value with all bits set.
    ZT_CHECK_TYPE(win, ztWindow, 0);
    return win->getWinType();
}

extern "C" void *ztGetWinCurState(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    // The cast turns the state pointer into the void * of the C signature, so C callers need no
    // knowledge of its type, but must cast it back themselves.
    return (void *)win->getCurState();
}

extern "C" void ztWinAspect(ztWindow *win, int x, int y)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setAspect(x, y);
}

extern "C" void ztGetWinAspect(ztWindow *win, int *x, int *y)
{
    // The outputs stay unwritten when the check fails, as in the other window getters that return
    // through pointers.
    ZT_CHECK_TYPE(win, ztWindow);
    win->getAspect(x, y);
}

extern "C" void ztWinOriginSize(ztWindow *win, int x, int y, int w, int h)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // Passes position and size in one call, while the two setters below change one pair each.
    win->setOriginSize(x, y, w, h);
}

extern "C" void ztWinOrigin(ztWindow *win, int x, int y)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setOrigin(x, y);
}

extern "C" void ztGetWinOrigin(ztWindow *win, int *x, int *y)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->getOrigin(x, y);
}

extern "C" void ztWinSize(ztWindow *win, int w, int h)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setSize(w, h);
}

extern "C" void ztGetWinSize(ztWindow *win, int *w, int *h)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->getSize(w, h);
}

extern "C" void ztGetWinScreenOrigin(ztWindow *win, int *x, int *y)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->getScreenOrigin(x, y);
}

extern "C" void ztWinFullScreen(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setFullScreen();
}

extern "C" void ztGetWinCurOriginSize(ztWindow *win, int *x, int *y, int *w, int *h)
{
    // All four pointers are forwarded untested; what a NULL among them does is up to
    // getCurOriginSize().
    ZT_CHECK_TYPE(win, ztWindow);
    win->getCurOriginSize(x, y, w, h);
}

extern "C" void ztGetWinCurScreenOriginSize(ztWindow *win, int *x, int *y, int *w, int *h)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->getCurScreenOriginSize(x, y, w, h);
}

extern "C" void ztWinOverlayWin(ztWindow *win, ztWindow *ow)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // The overlay is itself a ztWindow, so it is checked against the same class as the window that
    // receives it.
    ZT_CHECK_ARG(ow, ztWindow);
    win->setOverlayWin(ow);
}

extern "C" ztWindow *ztGetWinOverlayWin(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getOverlayWin();
}

extern "C" void ztWinStatsWin(ztWindow *win, ztWindow *sw)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // Both windows are checked before the link is made, so a refused one leaves win as it was.
    ZT_CHECK_ARG(sw, ztWindow);
    win->setStatsWin(sw);
}

extern "C" ztWindow *ztGetWinStatsWin(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getStatsWin();
}

extern "C" void ztWinScreen(ztWindow *win, int s)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setScreen(s);
}

extern "C" int ztGetWinScreen(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->getScreen();
}

extern "C" void ztWinShare(ztWindow *win, unsigned int mask)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setShare(mask);
}

extern "C" unsigned int ztGetWinShare(ztWindow *win)
{
    // An empty mask is the failure answer, which keeps a caller that tests single bits from
    // finding any set.
    ZT_CHECK_TYPE(win, ztWindow, 0);
    return win->getShare();
}

extern "C" void ztWinSwapBarrier(ztWindow *win, int b)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setSwapBarrier(b);
}

extern "C" int ztGetWinSwapBarrier(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->getSwapBarrier();
}

extern "C" int ztWinInSwapGroup(ztWindow *win)
{
    // A failed check gives -1, which C treats as true; test for > 0 where the difference matters.
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->inSwapGroup();
}

extern "C" void ztWinWSWindow(ztWindow *win, Display *dsp, Window w)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // An X window id has meaning only on its own display connection, so the two are passed
    // together.
    win->setWSWindow(dsp, w);
}

extern "C" Window ztGetWinWSWindow(ztWindow *win)
{
    // 0 is X's None, an id that no real window has, which makes it a clear failure value.
    ZT_CHECK_TYPE(win, ztWindow, 0);
    return win->getWSWindow();
}

extern "C" void ztWinWSDrawable(ztWindow *win, Display *dsp, Drawable d)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setWSDrawable(dsp, d);
}

extern "C" Drawable ztGetWinWSDrawable(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, 0);
    return win->getWSDrawable();
}

extern "C" Drawable ztGetWinCurWSDrawable(ztWindow *win)
{
    // None again stands for failure, here for the drawable currently in use rather than the one
    // set by the caller.
    ZT_CHECK_TYPE(win, ztWindow, 0);
    return win->getCurWSDrawable();
}

extern "C" void ztWinWSConnectionName(ztWindow *win, const char *name)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setWSConnectionName(name);
}

extern "C" const char *ztGetWinWSConnectionName(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getWSConnectionName();
}

extern "C" void ztWinFBConfigData(ztWindow *win, void *data)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // The data is untyped and is not looked at here; only the pointer is forwarded.
    win->setFBConfigData(data);
}

extern "C" void *ztGetWinFBConfigData(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getFBConfigData();
}

extern "C" void ztWinFBConfigAttrs(ztWindow *win, int *attrs)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // The array arrives without a length, so its extent has to be known from its contents or by
    // convention with the class.
    win->setFBConfigAttrs(attrs);
}

extern "C" int *ztGetWinFBConfigAttrs(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getFBConfigAttrs();
}

extern "C" void ztWinFBConfig(ztWindow *win, ztXVisualInfo *vi)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setFBConfig(vi);
}

extern "C" ztXVisualInfo *ztGetWinFBConfig(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getFBConfig();
}

extern "C" void ztWinFBConfigId(ztWindow *win, int id)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setFBConfigId(id);
}

extern "C" int ztGetWinFBConfigId(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->getFBConfigId();
}

extern "C" ztXVisualInfo *ztChooseWinFBConfig(ztWindow *win, int *attrs)
{
    // A failed check yields NULL, so the result needs a test before its fields are read.
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->chooseFBConfig(attrs);
}

extern "C" void ztWinIndex(ztWindow *win, int i)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setIndex(i);
}

extern "C" int ztGetWinIndex(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->getIndex();
}

extern "C" ztWindow *ztGetWinSelect(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getSelect();
}

extern "C" void ztWinGLCxt(ztWindow *win, GLXContext cxt)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->setGLCxt(cxt);
}

extern "C" GLXContext ztGetWinGLCxt(ztWindow *win)
{
    // GLXContext is a pointer type, so NULL fits as the failure value.
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getGLCxt();
}

extern "C" void ztWinList(ztWindow *win, ztList *list)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // The list is checked as a ztList only; its elements are not examined here.
    ZT_CHECK_ARG(list, ztList);
    win->setWinList(list);
}

extern "C" ztList *ztGetWinList(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->getWinList();
}

extern "C" void ztOpenWin(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->open();
}

extern "C" void ztCloseWin(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->close();
}

extern "C" void ztCloseWinGL(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->closeGL();
}

extern "C" ztWindow *ztSelectWin(ztWindow *win)
{
    // Selecting returns a window, so NULL from a failed check should not be passed on as one.
    ZT_CHECK_TYPE(win, ztWindow, NULL);
    return win->select();
}

extern "C" void ztSwapWinBuffers(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow);
    win->swapBuffers();
}

extern "C" int ztAttachWin(ztWindow *win, ztWindow *other)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    // This form of the argument check carries a return value because the function returns int; a
    // bad window on either side gives the same -1.
    ZT_CHECK_ARG(other, ztWindow, -1);
    return win->attach(other);
}

extern "C" int ztDetachWin(ztWindow *win, ztWindow *other)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    ZT_CHECK_ARG(other, ztWindow, -1);
    return win->detach(other);
}

extern "C" void ztAttachWinSwapGroup(ztWindow *win, ztWindow *other)
{
    ZT_CHECK_TYPE(win, ztWindow);
    // Unlike plain attachment this returns nothing, so a caller cannot learn from the call that a
    // window was refused.
    ZT_CHECK_ARG(other, ztWindow);
    win->attachSwapGroup(other);
}

extern "C" void ztDetachWinSwapGroup(ztWindow *win)
{
    // Only the window that leaves is named; no other member of the group is needed.
    ZT_CHECK_TYPE(win, ztWindow);
    win->detachSwapGroup();
}

extern "C" int ztIsWinOpen(ztWindow *win)
{
    // -1 for a failed check is neither open nor closed, yet it is nonzero, so a bare condition
    // would read it as open.
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->isOpen();
}

extern "C" int ztIsManagedWin(ztWindow *win)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    return win->isManaged();
}

extern "C" int ztQueryWin(ztWindow *win, int token, int *dst)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    // The answer goes to dst and the return value is the class's own, except for -1 after a failed
    // check.
    return win->query(token, dst);
}

extern "C" int ztMQueryWin(ztWindow *win, const int *tokens, int *dst)
{
    ZT_CHECK_TYPE(win, ztWindow, -1);
    // Neither array comes with a count, so the tokens must mark their own end in the way mQuery()
    // expects, and dst must have room for all the answers.
    return win->mQuery(tokens, dst);
}

extern "C" ztWindow *ztOpenNewNoPortWin(const char *name, int screen)
{
    // A static method makes the window, so there is no object to check and no arena to pass; name
    // and screen go through as given.
    return ztWindow::openNewNoPort(name, screen);
}
