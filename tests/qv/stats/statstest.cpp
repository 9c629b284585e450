/*
 * Swaps the graphics feature hook for a scope, and fills or reads a statistics object through one
 * shared walk, so written and read values match by position.
 */
#include "statstest.h"

#include <qvInit.h>

#include <cstring>

namespace statstest {

void initToolkit()
{
    if (!qvIsInited())
        qvInit();
}

unsigned int Features::word_ = 0;

// The hooks are copied before the body replaces one, so the destructor can restore the whole set.
Features::Features(unsigned int word) : saved_(_qvStateHooks)
{
    word_ = word;
    _qvStateHooks.gfxFeatures = &Features::answer;
}

Features::~Features() { _qvStateHooks = saved_; }

namespace {

// The value blocks of an object in one fixed order.
template <typename S, typename F> void eachBlock(S *s, F f)
{
    f(s->geom.w, ZTSG_WORDS);
    f(s->gstateCounts, 2);
    f(s->modeChange.w, ZTSM_WORDS);
    f(s->modeCall.w, ZTSM_WORDS);
    f(s->state.w, ZTSS_WORDS);
    f(s->xform.w, ZTSX_WORDS);
    f(s->fill.w, ZTSF_WORDS);
    f(s->callig.w, ZTSC_WORDS);
    f(s->aux.w, 1);
    f(s->cpu.w, ZTSU_WORDS);
    f(s->texLoads.w, ZTST_WORDS);
    f(&s->texLoads.counts[0][0], ZTST_BUCKETS * ZTST_BUCKETS);
    f(&s->texLoads.texels[0][0], ZTST_BUCKETS * ZTST_BUCKETS);
    f(&s->texLoads.third[0][0], ZTST_BUCKETS * ZTST_BUCKETS);
    f(s->gfxPipe.w, ZTSP_WORDS);
}

} // namespace

void fillDistinct(ztStats *s, float base)
{
    float v = base;
    // Captured by reference, v runs on across blocks: from base 1, gstateCounts gets ZTSG_WORDS +
    // 1 and + 2. Values stay distinct only below 2^24, where adding 1 stops changing a float.
    eachBlock(s, [&v](float *w, int n) {
        for (int i = 0; i < n; i++)
            w[i] = v++;
    });
}

std::vector<float> allValues(const ztStats *s)
{
    std::vector<float> out;
    eachBlock(s, [&out](const float *w, int n) { out.insert(out.end(), w, w + n); });
    return out;
}

void closeAll()
{
    ztStats::qv_close(ZTSTATS_ALL_CLASSES);
    ztStats::qv_disableHw(ZTSTATS_ALL_CLASSES);
}

} // namespace statstest
