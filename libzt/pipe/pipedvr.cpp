// The pipe's side of dynamic video resolution: its mode and sync flag
// from its pipe video channels, the field-synchronous applies, and the
// frame's draw times handed to the pipe video channels after the swap.
#include <ztChannel.h>
#include <ztGfxType.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>
#include <ztPipeWindow.h>
#include <ztVideoChannel.h>

#include <functional>

namespace {

enum { UPDATE_DVR = 5 };

bool videoResize() { return (_ztGetGlxType() & ZTGLX_VIDEO_RESIZE) != 0; }

// A pipe video channel applied on fields: sync on field and automatic
// apply.
bool fieldSync(const ztPipeVideoChannel *pv)
{
    return pv->nb_getMode(0) == 0 && pv->zt_isAutoApply();
}

// Every pipe video channel of the pipe's open windows, in order.
void forEachOpen(const ztPipe *pipe, const std::function<void(ztPipeVideoChannel *)> &fn)
{
    for (int w = 0; w < pipe->nb_getNumPWins(); w++) {
        ztPipeWindow *pwin = pipe->nb_getPWin(w);
        if (pwin == NULL || !pwin->zt_isOpen())
            continue;
        for (int i = 0; i < pwin->nb_getNumPVChans(); i++)
            if (ztPipeVideoChannel *pv = pwin->zt_getPVChan(i))
                fn(pv);
    }
}

} // namespace

void ztPipe::zt_changeDVRSync(int on)
{
    if ((on != 0) == (dvrSync != 0))
        return;
    if (on)
        zt_computeDVRSync();
    else
        dvrSync = 0;
    zt_addUpdate(UPDATE_DVR);
}

void ztPipe::zt_computeDVRSync()
{
    int sync = 1;
    forEachOpen(this, [&](ztPipeVideoChannel *pv) {
        if (fieldSync(pv) && pv->nb_getDVRMode() != ZTPVCHAN_DVR_AUTO)
            sync = 0;
    });
    if (sync != dvrSync) {
        dvrSync = sync;
        zt_addUpdate(UPDATE_DVR);
    }
}

void ztPipe::zt__checkFieldDVR()
{
    forEachOpen(this, [](ztPipeVideoChannel *pv) {
        if (fieldSync(pv))
            pv->nb_apply();
    });
}

void ztPipe::zt_checkFieldDVR()
{
    if (dvrSync == 0)
        zt__checkFieldDVR();
}

void ztPipe::zt_changeDVRMode(int mode)
{
    if (mode == dvrMode)
        return;
    if (mode > dvrMode) {
        dvrMode = mode;
        zt_addUpdate(UPDATE_DVR);
    } else {
        zt_computeDVRMode();
    }
}

void ztPipe::zt_computeDVRMode()
{
    int mode = 0;
    bool found = false;
    forEachOpen(this, [&](ztPipeVideoChannel *pv) {
        const int m = pv->nb_getDVRMode();
        if (!found || (m & 3) > (mode & 3)) {
            mode = m;
            found = true;
        }
    });
    dvrMode = mode;
    zt_addUpdate(UPDATE_DVR);
}

// Mode and sync flag follow the windows open: a window that opens again
// after another's mode went down resizes as it does alone.
void ztPipe::zt_openPWinsChanged()
{
    zt_computeDVRMode();
    zt_computeDVRSync();
}

int ztPipe::zt_isDVRActive() const { return dvrMode != 0 && ((dvrMode & 4) || videoResize()); }

// The draw times of the channels a window shows through each of its
// video-channel ids (0..31), summed, handed to the window's first pipe
// video channel of that id: every window numbers its own video channels,
// so each window's pipe video channels get the load of that window's
// channels alone.
void ztPipe::zt_feedDVR()
{
    enum { IDS = 32 };
    for (int w = 0; w < pwins.count; w++) {
        ztPipeWindow *pwin = nb_getPWin(w);
        if (pwin == NULL)
            continue;
        float sums[IDS] = {};
        ztPipeVideoChannel *firsts[IDS] = {};
        int highest = -1;
        for (int c = 0; c < pwin->nb_getNumChans(); c++) {
            const ztChannel *chan = pwin->nb_getChan(c);
            ztPipeVideoChannel *pv =
                chan ? pwin->zt_getPVChan(chan->nb_getPWinPVChanIndex()) : NULL;
            const int id = pv ? pv->nb_getId() : -1;
            if (id < 0 || id >= IDS)
                continue;
            sums[id] += chan->zt_getDrawTime();
            if (firsts[id] == NULL)
                firsts[id] = pv;
            if (id > highest)
                highest = id;
        }
        for (int id = 0; id <= highest; id++) {
            if (firsts[id] == NULL)
                continue;
            firsts[id]->zt_setLoad(sums[id]);
            if (dvrMode == ZTPVCHAN_DVR_AUTO)
                firsts[id]->zt_computeDVR();
        }
    }
}

void ztPipe::zt_applyPVChans()
{
    if (videoResize())
        forEachOpen(this, [](ztPipeVideoChannel *pv) { pv->nb_apply(); });
}
