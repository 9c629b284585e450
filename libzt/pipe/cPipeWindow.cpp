// The flat C interface of pipe windows: each function resolves the pipe
// window to the current buffer's copy and forwards.
#include <ztChannel.h>
#include <ztList.h>
#include <ztPipeVideoChannel.h>
#include <ztPipeWindow.h>
#include <ztWindow.h>

#include "runtime/capi.h"

// Exposes ztPipeWindow to C: creation, window settings, opening, closing, selecting and swapping,
// and the lists of channels and pipe video channels. Calls on an existing window follow one path:
// ZT_RESOLVE replaces pwin, ZT_CHECK_ARG vets a window, list or channel argument if there is one,
// and only then does a single nb_ method run. Failure at either step returns early with NULL, 0 or
// -1 according to the return type, or with nothing from a void function, and the window is left as
// it was. No state is kept at this level, so whatever a setter changes lives in the pipe window
// itself.
extern "C" ztPipeWindow *ztNewPWin(ztPipe *pipe)
{
    // A pipe window belongs to a pipe: none is made without one.
    ZT_CHECK_TYPE(pipe, ztPipe, NULL);
    // The raw pointer from new goes straight to the caller; no record of the new window is kept
    // here.
    return new ztPipeWindow(pipe);
}

extern "C" ztType *ztGetPWinClassType(void) { return ztPipeWindow::getClassType(); }

extern "C" void ztPWinName(ztPipeWindow *pwin, const char *name)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setName(name);
}

// No duplicate of the string is made at this level: the caller receives the very pointer
// nb_getName returns, and const bars writing through it.
extern "C" const char *ztGetPWinName(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getName();
}

extern "C" void ztPWinWSConnectionName(ztPipeWindow *pwin, const char *name)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setWSConnectionName(name);
}

extern "C" const char *ztGetPWinWSConnectionName(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getWSConnectionName();
}

extern "C" void ztPWinMode(ztPipeWindow *pwin, int mode, int value)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setMode(mode, value);
}

extern "C" int ztGetPWinMode(const ztPipeWindow *pwin, int mode)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getMode(mode);
}

extern "C" void ztPWinType(ztPipeWindow *pwin, unsigned int type)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setWinType(type);
}

extern "C" unsigned int ztGetPWinType(const ztPipeWindow *pwin)
{
    // The return type is unsigned, so -1 would turn into 4294967295 with a 32-bit int and pass for
    // a type with every bit set; 0 avoids that.
    ZT_RESOLVE(pwin, ztPipeWindow, 0);
    return pwin->nb_getWinType();
}

extern "C" void *ztGetPWinCurState(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getCurState();
}

extern "C" void ztPWinAspect(ztPipeWindow *pwin, int x, int y)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setAspect(x, y);
}

extern "C" void ztGetPWinAspect(const ztPipeWindow *pwin, int *x, int *y)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_getAspect(x, y);
}

// Position and size travel in one call to one nb_ method, whereas ztPWinOrigin and ztPWinSize each
// change one half. Prefer this when both change, so that no half-updated state lies between two
// calls.
extern "C" void ztPWinOriginSize(ztPipeWindow *pwin, int x, int y, int w, int h)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setOriginSize(x, y, w, h);
}

extern "C" void ztPWinOrigin(ztPipeWindow *pwin, int x, int y)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setOrigin(x, y);
}

extern "C" void ztGetPWinOrigin(const ztPipeWindow *pwin, int *x, int *y)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_getOrigin(x, y);
}

// Window origin and screen origin are read by separate methods, but only the former can be set
// from here, through ztPWinOrigin.
extern "C" void ztGetPWinScreenOrigin(const ztPipeWindow *pwin, int *x, int *y)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_getScreenOrigin(x, y);
}

extern "C" void ztPWinSize(ztPipeWindow *pwin, int w, int h)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setSize(w, h);
}

extern "C" void ztGetPWinSize(const ztPipeWindow *pwin, int *w, int *h)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_getSize(w, h);
}

extern "C" void ztPWinFullScreen(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setFullScreen();
}

// Unlike ztGetPWinOrigin and ztGetPWinSize, this takes a non-const pwin, so a caller holding a
// const pointer cannot use it. All four outputs stay untouched if the resolve fails.
extern "C" void ztGetPWinCurOriginSize(ztPipeWindow *pwin, int *x, int *y, int *w, int *h)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_getCurOriginSize(x, y, w, h);
}

extern "C" void ztGetPWinCurScreenOriginSize(ztPipeWindow *pwin, int *x, int *y, int *w, int *h)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_getCurScreenOriginSize(x, y, w, h);
}

extern "C" void ztPWinOverlayWin(ztPipeWindow *pwin, ztWindow *win)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    // A rejected win stops the call before nb_setOverlayWin, so the current overlay window stays
    // in place. ztPWinStatsWin works the same way.
    ZT_CHECK_ARG(win, ztWindow);
    pwin->nb_setOverlayWin(win);
}

extern "C" ztWindow *ztGetPWinOverlayWin(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getOverlayWin();
}

extern "C" void ztPWinStatsWin(ztPipeWindow *pwin, ztWindow *win)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    ZT_CHECK_ARG(win, ztWindow);
    pwin->nb_setStatsWin(win);
}

extern "C" ztWindow *ztGetPWinStatsWin(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getStatsWin();
}

extern "C" void ztPWinScreen(ztPipeWindow *pwin, int screen)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setScreen(screen);
}

extern "C" int ztGetPWinScreen(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getScreen();
}

extern "C" void ztPWinShare(ztPipeWindow *pwin, unsigned int mask)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setShare(mask);
}

extern "C" unsigned int ztGetPWinShare(const ztPipeWindow *pwin)
{
    // For a mask, 0 reads as nothing shared, while -1 would read as every bit shared.
    ZT_RESOLVE(pwin, ztPipeWindow, 0);
    return pwin->nb_getShare();
}

// An X id has meaning only on the display it came from, so the display is passed along with the
// window. ztGetPWinWSWindow returns the id alone, and the caller has to know which display it
// belongs to.
extern "C" void ztPWinWSWindow(ztPipeWindow *pwin, ztXDisplay *dsp, ztXID window)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setWSWindow(dsp, window);
}

extern "C" ztXID ztGetPWinWSWindow(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, 0);
    return pwin->nb_getWSWindow();
}

extern "C" void ztPWinWSDrawable(ztPipeWindow *pwin, ztXDisplay *dsp, ztXID drawable)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setWSDrawable(dsp, drawable);
}

extern "C" ztXID ztGetPWinWSDrawable(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, 0);
    return pwin->nb_getWSDrawable();
}

// Goes to a different method from ztGetPWinWSDrawable, so the two ids need not match; do not merge
// them. A failed resolve gives 0 from both.
extern "C" ztXID ztGetPWinCurWSDrawable(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, 0);
    return pwin->nb_getCurWSDrawable();
}

extern "C" void ztPWinFBConfigData(ztPipeWindow *pwin, void *data)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setFBConfigData(data);
}

extern "C" void *ztGetPWinFBConfigData(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getFBConfigData();
}

// No length goes with attrs, so where the list ends has to be clear from its contents. The same
// holds for ztChoosePWinFBConfig.
extern "C" void ztPWinFBConfigAttrs(ztPipeWindow *pwin, int *attrs)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setFBConfigAttrs(attrs);
}

extern "C" int *ztGetPWinFBConfigAttrs(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getFBConfigAttrs();
}

extern "C" void ztPWinFBConfig(ztPipeWindow *pwin, ztXVisualInfo *vi)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setFBConfig(vi);
}

extern "C" ztXVisualInfo *ztGetPWinFBConfig(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getFBConfig();
}

extern "C" void ztPWinFBConfigId(ztPipeWindow *pwin, int id)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setFBConfigId(id);
}

// Here -1 is usable as the failure value because the id is a plain signed int, unlike the ztXID
// getters above.
extern "C" int ztGetPWinFBConfigId(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getFBConfigId();
}

extern "C" void ztPWinIndex(ztPipeWindow *pwin, int index)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setIndex(index);
}

extern "C" int ztGetPWinIndex(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getIndex();
}

extern "C" ztWindow *ztGetPWinSelect(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getSelect();
}

extern "C" void ztPWinGLCxt(ztPipeWindow *pwin, ztGLXContext cxt)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setGLCxt(cxt);
}

extern "C" ztGLXContext ztGetPWinGLCxt(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getGLCxt();
}

extern "C" void ztPWinSwapBarrier(ztPipeWindow *pwin, int barrier)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setSwapBarrier(barrier);
}

extern "C" int ztGetPWinSwapBarrier(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getSwapBarrier();
}

extern "C" void ztPWinList(ztPipeWindow *pwin, ztList *list)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    // Only the list object itself is checked against ztList; the types of its elements are not
    // looked at here.
    ZT_CHECK_ARG(list, ztList);
    pwin->nb_setWinList(list);
}

extern "C" ztList *ztGetPWinList(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getWinList();
}

// C has no overloading, so attaching a ztWindow and attaching another ztPipeWindow need two names:
// this one and ztAttachPWin. Each checks its argument against its own type, so the two cannot
// stand in for each other.
extern "C" int ztAttachPWinWin(ztPipeWindow *pwin, ztWindow *win)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(win, ztWindow, -1);
    return pwin->nb_attachWin(win);
}

extern "C" int ztDetachPWinWin(ztPipeWindow *pwin, ztWindow *win)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(win, ztWindow, -1);
    return pwin->nb_detachWin(win);
}

extern "C" int ztAttachPWin(ztPipeWindow *pwin, ztPipeWindow *other)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    // Only pwin is resolved. The other window is checked for its type and passed on, so nb_attach
    // has to work with the pointer as the caller gave it.
    ZT_CHECK_ARG(other, ztPipeWindow, -1);
    return pwin->nb_attach(other);
}

extern "C" int ztDetachPWin(ztPipeWindow *pwin, ztPipeWindow *other)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(other, ztPipeWindow, -1);
    return pwin->nb_detach(other);
}

// Returns nothing, unlike ztAttachPWin, so a rejected argument goes unreported; ztPWinInSwapGroup
// can be asked afterwards.
extern "C" void ztAttachPWinSwapGroup(ztPipeWindow *pwin, ztPipeWindow *other)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    ZT_CHECK_ARG(other, ztPipeWindow);
    pwin->nb_attachSwapGroup(other);
}

extern "C" void ztAttachPWinWinSwapGroup(ztPipeWindow *pwin, ztWindow *win)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    ZT_CHECK_ARG(win, ztWindow);
    pwin->nb_attachWinSwapGroup(win);
}

// Takes no partner window, in contrast to the two attach calls, so nothing but pwin has to be
// valid.
extern "C" void ztDetachPWinSwapGroup(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_detachSwapGroup();
}

// Needs a non-const pwin because it acts on the window; to ask for the selection through a const
// pointer, use ztGetPWinSelect. Both give NULL on a failed resolve.
extern "C" ztWindow *ztSelectPWin(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_select();
}

extern "C" void ztSwapPWinBuffers(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_swapBuffers();
}

extern "C" ztXVisualInfo *ztChoosePWinFBConfig(ztPipeWindow *pwin, int *attrs)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_chooseFBConfig(attrs);
}

// The result has three outcomes, not two. In if (!ztIsPWinOpen(pwin)) ztOpenPWin(pwin), a failed
// resolve gives -1, !(-1) is 0, and the open is skipped as if the window were already open.
// ztIsManagedPWin and ztPWinInSwapGroup need the same care.
extern "C" int ztIsPWinOpen(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_isOpen();
}

extern "C" int ztIsManagedPWin(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_isManaged();
}

extern "C" int ztPWinInSwapGroup(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_inSwapGroup();
}

// The answer arrives in dst, while the return value reports on the call; after a -1 from the
// resolve, dst has not been written.
extern "C" int ztQueryPWin(ztPipeWindow *pwin, int which, int *dst)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_query(which, dst);
}

// Takes an array of queries where ztQueryPWin takes one. No count is passed, so the end of which
// must be marked in the array itself, and dst must have room for all the answers it asks for.
extern "C" int ztMQueryPWin(ztPipeWindow *pwin, const int *which, int *dst)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_mQuery(which, dst);
}

extern "C" ztPipe *ztGetPWinPipe(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getPipe();
}

extern "C" int ztGetPWinPipeIndex(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getPipeIndex();
}

extern "C" void ztPWinConfigFunc(ztPipeWindow *pwin, ztPWinConfigFuncType func)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_setConfigFunc(func);
}

extern "C" ztPWinConfigFuncType ztGetPWinConfigFunc(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getConfigFunc();
}

extern "C" int ztGetPWinChanIndex(ztPipeWindow *pwin, ztChannel *chan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    // The channel is checked before the search, so -1 can mean a bad window or a bad channel; do
    // not use the result as an index until it is known to be non-negative.
    ZT_CHECK_ARG(chan, ztChannel, -1);
    return pwin->nb_getChanIndex(chan);
}

extern "C" void ztConfigPWin(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_config();
}

extern "C" void ztOpenPWin(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_open();
}

extern "C" void ztClosePWin(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_close();
}

// Kept apart from ztClosePWin because each forwards to its own method, nb_closeGL and nb_close;
// one does not call the other at this level.
extern "C" void ztClosePWinGL(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_closeGL();
}

extern "C" int ztRemoveChan(ztPipeWindow *pwin, ztChannel *chan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(chan, ztChannel, -1);
    return pwin->nb_removeChan(chan);
}

extern "C" int ztAddChan(ztPipeWindow *pwin, ztChannel *chan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(chan, ztChannel, -1);
    return pwin->nb_addChan(chan);
}

// Returns nothing, although ztAddChan, ztMoveChan and ztRemoveChan return an int, so callers who
// need to know that the window or channel was rejected get no sign of it here.
extern "C" void ztInsertChan(ztPipeWindow *pwin, int index, ztChannel *chan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    ZT_CHECK_ARG(chan, ztChannel);
    pwin->nb_insertChan(index, chan);
}

// The index comes before the channel, as in ztInsertChan and ztMovePWin.
extern "C" int ztMoveChan(ztPipeWindow *pwin, int index, ztChannel *chan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(chan, ztChannel, -1);
    return pwin->nb_moveChan(index, chan);
}

extern "C" ztChannel *ztGetChan(const ztPipeWindow *pwin, int index)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getChan(index);
}

// This counts one window's channels; ztGetPipeNumChans asks the pipe instead.
extern "C" int ztGetNumChans(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getNumChans();
}

extern "C" int ztPWinAddPVChan(ztPipeWindow *pwin, ztPipeVideoChannel *pvchan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(pvchan, ztPipeVideoChannel, -1);
    return pwin->nb_addPVChan(pvchan);
}

// The index is chosen by the caller, whereas ztPWinAddPVChan takes none and returns an int. As
// this one is void, a rejected pvchan shows only in that the window is unchanged.
extern "C" void ztPWinPVChan(ztPipeWindow *pwin, int index, ztPipeVideoChannel *pvchan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    ZT_CHECK_ARG(pvchan, ztPipeVideoChannel);
    pwin->nb_setPVChan(index, pvchan);
}

extern "C" void ztPWinRemovePVChan(ztPipeWindow *pwin, ztPipeVideoChannel *pvchan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    ZT_CHECK_ARG(pvchan, ztPipeVideoChannel);
    pwin->nb_removePVChan(pvchan);
}

// With only an index there is no object to check, so judging its range is left to
// nb_removePVChanIndex.
extern "C" void ztPWinRemovePVChanIndex(ztPipeWindow *pwin, int index)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_removePVChanIndex(index);
}

extern "C" ztPipeVideoChannel *ztGetPWinPVChan(const ztPipeWindow *pwin, int index)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getPVChan(index);
}

// The id is not a position in the list: ztGetPWinPVChan takes an index, and passing one for the
// other compiles without complaint because both are ints. Keep the two apart, and test for NULL in
// either case.
extern "C" ztPipeVideoChannel *ztGetPWinPVChanId(const ztPipeWindow *pwin, int id)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getPVChanId(id);
}

extern "C" ztPipeVideoChannel *ztGetPWinPosPVChan(const ztPipeWindow *pwin, int x, int y)
{
    ZT_RESOLVE(pwin, ztPipeWindow, NULL);
    return pwin->nb_getPosPVChan(x, y);
}

// Both parameters are const because this only looks up a position.
extern "C" int ztGetPWinPVChanIndex(const ztPipeWindow *pwin, const ztPipeVideoChannel *pvchan)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    ZT_CHECK_ARG(pvchan, ztPipeVideoChannel, -1);
    return pwin->nb_getPVChanIndex(pvchan);
}

extern "C" int ztGetPWinNumPVChans(const ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, -1);
    return pwin->nb_getNumPVChans();
}

// Works through one pipe window; ztBindPipeVChans makes the matching call on the whole pipe.
extern "C" void ztBindPWinPVChans(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_bindPVChans();
}

extern "C" void ztUnbindPWinPVChans(ztPipeWindow *pwin)
{
    ZT_RESOLVE(pwin, ztPipeWindow, );
    pwin->nb_unbindPVChans();
}
