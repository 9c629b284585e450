// A channel's pipe window: where it draws and the pixel size its frustum
// follows.
#include <ztChannel.h>

#include "channel/chan.h"
#include "pipe/hooks.h"

ztPipeWindow *ztChannel::zt_getPWin() const
{
    return zt_element<ztPipeWindow>(_ztIdLookup(_ztCurrentBuffer, parentPWin));
}

ztPipeWindow *ztChannel::nb_getPWin() const
{
    return zt_element<ztPipeWindow>(_ztChanAppOrCurrent(parentPWin));
}

int ztChannel::nb_getPWinIndex() const { return -1; }

int ztChannel::zt_getPixelSize(int *, int *) const { return 0; }

void ztChannel::zt_joinFirstPWin(ztPipe *) {}

void ztChannel::zt_leavePWin() {}

void ztChannel::zt_setPWin(ztPipeWindow *pwin)
{
    parentPWin = pwin ? zt_updatable(pwin)->zt_getztId() : -1;
    if (pwin)
        zt_calcFrust();
    zt_addUpdate(ZTCHAN_UPDATE_PWIN);
}
