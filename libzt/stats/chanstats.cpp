// A channel's own frame statistics: made with the channel, found by id,
// released with its last copy; the culler reads their open counting
// classes.
#include <ztChannel.h>
#include <ztFrameStats.h>
#include <ztPipe.h>

#include "channel/chan.h"
#include "cull/hooks.h"
#include "runtime/capi.h"
#include "runtime/classes.h"

namespace {

unsigned int cullStatsMode(ztChannel *chan)
{
    const ztFrameStats *fs = chan->nb_getFStats();
    return fs ? fs->nb_getOpen(ZTFSTATS_ENDB | ZTFSTATS_ENCULL) : 0;
}

} // namespace

QV_AT_LOAD(ztFrameStatsCullHooks, _ztCullHooks.statsMode = cullStatsMode)

void ztChannel::zt_makeFrameStats(ztBuffer *buffer)
{
    ztFrameStats *fs = buffer == _ztCurrentBuffer ? new ztFrameStats() : new ztFrameStats(buffer);
    if (fs == NULL)
        return;
    fs->zt_setParent(this);
    fs->nb_setClass(ZTFSTATS_ENTIMES, ZTSTATS_ON);
    fs->nb_setClassMode(ZTFSTATS_TIMES, 0xffffffffu, ZTSTATS_ON);
    fs->nb_setClassMode(ZTSTATS_CLASS_GFXPIPE, ZTSTATS_GFXPIPE_TIMES, ZTSTATS_SET);
    fs->nb_setAttr(ZTFSTATS_UPDATE_SECS, 2.0f);
    frameStats = drawStats = statsToDraw = fs->zt_getztId();
    zt_addUpdate(ZTCHAN_UPDATE_STATS);
}

void ztChannel::zt_releaseFrameStats()
{
    ztUpdatable *fs = _ztChanAppOrCurrent(frameStats);
    if (fs && fs->isOfType(ztFrameStats::getClassType()) &&
        static_cast<ztFrameStats *>(fs)->parent == zt_getztId())
        fs->checkDelete();
    frameStats = drawStats = statsToDraw = -1;
}

ztFrameStats *ztChannel::nb_getFStats() const
{
    ztUpdatable *fs = _ztChanAppOrCurrent(drawStats);
    return fs && fs->isOfType(ztFrameStats::getClassType()) ? static_cast<ztFrameStats *>(fs)
                                                            : NULL;
}

void ztChannel::zt_drawStats(ztFrameStats *stats)
{
    ztPipe *pipe = nb_getPipe();
    statsRequestFrame = pipe ? pipe->zt_getFrameCount() : -1;
    statsToDraw = stats ? ztGetId(stats) : -1;
    zt_addUpdate(ZTCHAN_UPDATE_FRAMES);
}

extern "C" ztFrameStats *ztGetChanFStats(const ztChannel *chan)
{
    ZT_RESOLVE(chan, ztChannel, NULL);
    return chan->nb_getFStats();
}
