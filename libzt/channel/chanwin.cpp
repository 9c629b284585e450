// A channel's pipe window: where it draws and the pixel size its frustum
// follows.
#include <ztChannel.h>
#include <ztPipeVideoChannel.h>
#include <ztPipeWindow.h>
#include <ztVideoChannel.h>

#include "channel/chan.h"

namespace {

// The pipe window of an object: NULL for none, and for an id that a
// destroyed window left to another kind of object.
ztPipeWindow *asPWin(ztUpdatable *obj)
{
    if (obj == NULL || !obj->isOfType(ztPipeWindow::getClassType()))
        return NULL;
    return static_cast<ztPipeWindow *>(obj);
}

} // namespace

ztPipeWindow *ztChannel::zt_getPWin() const
{
    return asPWin(_ztIdLookup(_ztCurrentBuffer, parentPWin));
}

ztPipeWindow *ztChannel::nb_getPWin() const { return asPWin(_ztChanAppOrCurrent(parentPWin)); }

int ztChannel::nb_getPWinIndex() const
{
    const ztPipeWindow *pw = nb_getPWin();
    return pw ? pw->zt_getChanIndex(this) : -1;
}

ztCalligraphic *ztChannel::nb_getCurCallig() const
{
    if (callig)
        return callig;
    const ztPipeWindow *pw = nb_getPWin();
    const ztPipeVideoChannel *pv = pw ? pw->zt_getPVChan(pwinPVChanIndex) : NULL;
    const ztVideoChannel *vc = pv ? pv->zt_getVChan() : NULL;
    return vc ? vc->getCallig() : NULL;
}

int ztChannel::zt_getPixelSize(int *w, int *h) const
{
    const ztPipeWindow *pw = zt_getPWin();
    if (pw == NULL)
        return 0;
    pw->zt_getSize(w, h);
    if (*w <= 0 || *h <= 0) {
        // A window not sized yet: the pipe's screen.
        const ztPipe *pipe = nb_getPipe();
        if (pipe == NULL)
            return 0;
        pipe->nb_getSize(w, h);
    }
    return *w > 0 && *h > 0;
}

void ztChannel::zt_joinFirstPWin(ztPipe *pipe)
{
    if (ztPipeWindow *pw = pipe->nb_getPWin(0))
        pw->nb_addChan(this);
}

// The window may live in another buffer than the current one (the channel
// made in a user buffer and added to the application's window, or the
// other way round).
void ztChannel::zt_leavePWin()
{
    if (ztPipeWindow *pw = _ztChanFindAnywhere<ztPipeWindow>(parentPWin))
        pw->zt_removeChan(this);
}

void ztChannel::zt_setPWin(ztPipeWindow *pwin)
{
    zt_leavePWin();
    parentPWin = pwin ? pwin->zt_getztId() : -1;
    if (pwin) {
        zt_calcFrust();
        if (calligEnable && (share & (ZTCHAN_SHARE_LOCKED_PIPES | ZTCHAN_SHARE_SWAP_GROUP)) == 0)
            pwin->nb_setSwapBarrier(-1);
    }
    zt_addUpdate(ZTCHAN_UPDATE_PWIN);
}
