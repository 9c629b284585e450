// Rates, phase and frame count: frames last a whole number of video
// fields, the phase says how the frame loop waits for a frame boundary,
// and every pipe keeps a copy of both.
#include <ztInit.h>
#include <ztGfxType.h>
#include <ztNotify.h>
#include <ztPipe.h>

#include "runtime/process.h"

#include <climits>
#include <cmath>

namespace {

// Every configured pipe gets the fields per frame in force.
void setPipesFieldsPerFrame()
{
    const zt::Runtime &rt = zt::runtime;
    if (rt.pipes == NULL)
        return;
    for (int p = 0; p < rt.pipes->count; p++)
        zt::pipe(p)->zt_setFieldsPerFrame(rt.vsyncArgs[0]);
}

} // namespace

extern "C" void ztPhase(int phase)
{
    if ((phase & 0xf) > ZTPHASE_LIMIT) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPhase() Bad phase value %ld.", (long)phase);
        return;
    }
    zt::Runtime &rt = zt::runtime;
    rt.mpPhase = phase;
    if (_ztConfiged)
        for (int p = 0; p < rt.pipes->count; p++)
            zt::pipe(p)->zt_setPhase(phase);
}

extern "C" int ztGetPhase(void)
{
    return _ztCurrentPipe ? _ztCurrentPipe->zt_getPhase() : zt::runtime.mpPhase;
}

extern "C" void ztOverload(unsigned int stage, int value)
{
    if (stage == ZTPROC_APP)
        zt::runtime.autoCull = value;
    else if (stage == ZTPROC_CULL)
        zt::runtime.extrapView = value != 0;
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztOverload() Unknown process %d", (int)stage);
}

extern "C" int ztGetOverloadResult(unsigned int stage)
{
    if (stage == ZTPROC_APP)
        return zt::runtime.cullSkipped;
    if (stage == ZTPROC_CULL)
        return 0;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetOverloadResult() Unknown process %d", (int)stage);
    return 0;
}

extern "C" void ztVideoRate(float rate)
{
    // A rate of 0 or one that is not a number would reach the divisions
    // and waits of the frame loop; a negative rate means unknown.
    if (rate == 0.0f || !std::isfinite(rate)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVideoRate() Bad video rate %f.", (double)rate);
        return;
    }
    _ztVideoRate = rate;
    setPipesFieldsPerFrame();
}

extern "C" float ztGetVideoRate(void)
{
    if (_ztVideoRate >= 0.0f)
        return _ztVideoRate;
    if (_ztGetGlxType() & 0x2)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGetVideoRate() Field rate is unknown until graphics window is opened.");
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGetVideoRate() Field rate is unknown without VSYNC hardware.");
    return -1.0f;
}

extern "C" float ztFrameRate(float rate)
{
    zt::Runtime &rt = zt::runtime;
    const float video = _ztVideoRate;
    // A video rate of 0 is as unknown as a negative one: no frame rate
    // can be made of it.
    if (!(video > 0.0f)) {
        rt.delayedFrameRate = rate;
        return -1.0f;
    }
    // Also what a rate that is not a number becomes.
    if (!(rate <= video && rate >= 1.0f / video))
        rate = video;
    const float fields = video / rate + 0.5f;
    rt.vsyncArgs[0] = fields < (float)INT_MAX ? (int)fields : INT_MAX;
    rt.vsyncArgs[1] = 0;
    setPipesFieldsPerFrame();
    return video / (float)rt.vsyncArgs[0];
}

extern "C" float ztGetFrameRate(void)
{
    if (_ztVideoRate >= 0.0f)
        return _ztVideoRate / (float)zt::runtime.vsyncArgs[0];
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztGetFrameRate() Actual frame rate is unknown until after graphics window is opened.");
    return -1.0f;
}

extern "C" int ztFieldRate(int fields)
{
    if (!_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFieldRate() Must call after ztConfig.");
        return -1;
    }
    if (fields <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFieldRate() Fields must be > 0");
        return -1;
    }
    zt::runtime.vsyncArgs[0] = fields;
    zt::runtime.vsyncArgs[1] = 0;
    setPipesFieldsPerFrame();
    return 1;
}

extern "C" int ztGetFieldRate(void) { return zt::runtime.vsyncArgs[0]; }

extern "C" int ztGetFrameCount(void) { return zt::runtime.frameCount; }

extern "C" int _ztGetAppFrameCount(void)
{
    const zt::Runtime &rt = zt::runtime;
    return rt.pipes && rt.pipes->count > 0 ? zt::pipe(0)->zt_getFrameCount() : -1;
}

extern "C" int _ztIsVClockInited(void) { return zt::runtime.appVClockInited; }

void zt::applyDelayedFrameRate()
{
    runtime.appVClockInited = 1;
    if (runtime.delayedFrameRate > 0.0f)
        ztFrameRate(runtime.delayedFrameRate);
}
