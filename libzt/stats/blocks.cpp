// One block of frame statistics: clearing, copying, accumulating and
// averaging its classes. Blocks are handled by field ranges: the
// statistics pointer at their end is never cleared or copied with them.
#include <ztFrameStats.h>
#include <ztNotify.h>

#include <stddef.h>
#include <string.h>

// Clears, copies, sums and averages one block of frame statistics, with a mask choosing the
// classes touched. The low 16 bits of the mask go to the counters behind the stats pointer, and
// higher bits choose the block's own fields, handled mostly as byte ranges between two field
// offsets. accumulate adds one block at a time into a running sum, and average then turns such a
// sum into per-frame figures in another block. The ranges depend on the order of the fields in the
// structure, so moving a field can change which class it belongs to.
typedef _ztFrameStatsData Block;

static_assert(offsetof(Block, stats) > offsetof(Block, numUpdates),
              "the statistics pointer ends the block");

namespace {

// The bytes of a block from field `first` up to, not including, `end`.
struct Range {
    size_t first, end;
};

constexpr Range kEverything{offsetof(Block, frame), offsetof(Block, misses) + sizeof(float) * 8};
constexpr Range kNodes{offsetof(Block, nodeCounts), offsetof(Block, cullTraversed)};
constexpr Range kCull{offsetof(Block, cullTraversed), offsetof(Block, statsDrawTime)};
constexpr Range kTimes{offsetof(Block, frameStart), offsetof(Block, misses) + sizeof(float) * 8};

// floats() treats these ranges as plain float arrays, so a field of another size or padding
// between fields must not slip in. The node range is 26 * 9 + 3 = 237 floats and the cull range 26
// + 7 + 7 + 1 = 41.
static_assert(kNodes.end - kNodes.first == sizeof(float) * (26 * 9 + 3), "node classes");
static_assert(kCull.end - kCull.first == sizeof(float) * (26 + 7 + 7 + 1), "cull class");

void zero(Block *b, Range r) { memset(reinterpret_cast<char *>(b) + r.first, 0, r.end - r.first); }

// The two blocks must be different, since memcpy does not allow overlapping memory; copy() returns
// early for that reason.
void take(Block *b, const Block *s, Range r)
{
    memcpy(reinterpret_cast<char *>(b) + r.first, reinterpret_cast<const char *>(s) + r.first,
           r.end - r.first);
}

// The floats of a range, summed (scale 0) or scaled into b.
void floats(Block *b, const Block *s, Range r, float scale, bool add)
{
    float *d = reinterpret_cast<float *>(reinterpret_cast<char *>(b) + r.first);
    const float *f = reinterpret_cast<const float *>(reinterpret_cast<const char *>(s) + r.first);
    const size_t n = (r.end - r.first) / sizeof(float);
    // When adding, scale is ignored. Otherwise the old contents of b are overwritten, so a scale
    // of 0 clears the range.
    for (size_t i = 0; i < n; i++)
        d[i] = add ? d[i] + f[i] : f[i] * scale;
}

// The stages every frame runs in one process (total, app, cull, draw,
// lpoint), and the ones that report now and then.
const int kFrameStages[] = {ZTFSTATS_STAGE_TOTAL, ZTFSTATS_STAGE_APP, ZTFSTATS_STAGE_CULL,
                            ZTFSTATS_STAGE_DRAW, ZTFSTATS_STAGE_LPOINT};
const int kOtherStages[] = {ZTFSTATS_STAGE_ISECT, ZTFSTATS_STAGE_COMPUTE, ZTFSTATS_STAGE_DBASE};

} // namespace

// The counters behind stats are not cleared here, even with a full mask.
void _ztFrameStatsData::clear(unsigned int mask)
{
    if ((mask & 0xffffff) == 0xffffff) {
        zero(this, kEverything);
        numUpdates = 0;
        return;
    }
    if (mask & ZTFSTATS_ENTIMES) {
        zero(this, kTimes);
        statsDrawTime = 0.0f;
        numStatsDraws = 0;
    }
    if (mask & ZTFSTATS_ENDB)
        zero(this, kNodes);
    if (mask & ZTFSTATS_ENCULL)
        zero(this, kCull);
    if (mask & ZTFSTATS_ENCALLIG)
        memset(calligData, 0, sizeof calligData);
}

void _ztFrameStatsData::copy(const _ztFrameStatsData *src, unsigned int mask)
{
    // frame and numFrames are copied whatever the mask, even when it is 0.
    if (src == this)
        return;
    frame = src->frame;
    numFrames = src->numFrames;
    if (mask & 0xffff)
        stats->qv_copy(src->stats, mask & 0xffff);
    if ((mask & 0xff0000) == 0)
        return;
    if ((mask & 0xff0000) == 0xff0000) {
        take(this, src, kEverything);
        return;
    }
    // A source that has not drawn the overlay leaves the last known drawing time in place.
    if (src->numStatsDraws > 0) {
        statsDrawTime = src->statsDrawTime;
        numStatsDraws = src->numStatsDraws;
    }
    if (mask & (ZTFSTATS_ENTIMES | ZTSTATS_GFXPIPE)) {
        take(this, src, kTimes);
        swapTimeF = src->swapTimeF;
    }
    // 0xf70000 is 0xff0000 without the bit 0x080000, so a mask with that bit alone among the upper
    // eight ends here.
    if ((mask & 0xf70000) == 0)
        return;
    // Just entries 0, 1, 3 and 5 are copied and the others keep their old values, whereas the full
    // mask above takes the whole range.
    if (mask & ZTFSTATS_ENDB)
        for (int r : {0, 1, 3, 5})
            nodeCounts[r] = src->nodeCounts[r];
    if (mask & ZTFSTATS_ENCULL)
        take(this, src, kCull);
    if (mask & ZTSTATS_GFXPIPE)
        memcpy(gfxPipe, src->gfxPipe, sizeof gfxPipe);
}

void _ztFrameStatsData::accumulate(const _ztFrameStatsData *src, unsigned int mask)
{
    stats->accumulate(src->stats, mask & 0xffff);
    if (mask & ZTFSTATS_ENDB)
        floats(this, src, kNodes, 0.0f, true);
    if (mask & ZTFSTATS_ENCULL)
        floats(this, src, kCull, 0.0f, true);
    if (mask & ZTSTATS_GFXPIPE) {
        for (int i = 1; i <= 4; i++)
            gfxPipe[i] += src->gfxPipe[i];
        // Entries 1 to 4 are summed, but entry 8 takes the latest value.
        gfxPipe[8] = src->gfxPipe[8];
    }
    // These counts grow whatever the mask, because average() uses them as divisors.
    for (int s : kFrameStages)
        counts[s] += src->counts[s];
    if (mask & ZTFSTATS_ENTIMES) {
        for (int s : kFrameStages) {
            times[s] += src->times[s];
            misses[s] += src->misses[s];
        }
        gfxPipeTimeA += src->gfxPipeTimeA;
        gfxPipeTimeB += src->gfxPipeTimeB;
        gfxPipeDrawTime += src->gfxPipeDrawTime;
        statsDrawTime += src->statsDrawTime;
        numStatsDraws += src->numStatsDraws;
        // A stage that did not report in this block adds nothing, so its stale time is not counted
        // again.
        for (int s : kOtherStages)
            if (src->counts[s] > 0.0f) {
                times[s] += src->times[s];
                misses[s] += src->misses[s];
                counts[s] += src->counts[s];
            }
    } else if (mask & ZTSTATS_GFXPIPE) {
        gfxPipeTimeA += src->gfxPipeTimeA;
        gfxPipeTimeB += src->gfxPipeTimeB;
        gfxPipeDrawTime += src->gfxPipeDrawTime;
    }
}

// A nonzero count divides both groups; with 0, node and cull classes are divided by the culls
// counted in src, and the rest by its draws. With 4 culls, f is 0.25 and a node sum of 100 becomes
// 25. No culls gives f = 0, which zeroes those ranges.
void _ztFrameStatsData::average(const _ztFrameStatsData *src, unsigned int mask, int count)
{
    const int n = count ? count : (int)src->counts[ZTFSTATS_STAGE_CULL];
    const float f = n > 0 ? 1.0f / (float)n : 0.0f;
    if (mask & ZTFSTATS_ENDB)
        floats(this, src, kNodes, f, false);
    if (mask & ZTFSTATS_ENCULL)
        floats(this, src, kCull, f, false);

    const int m = count ? count : (int)src->counts[ZTFSTATS_STAGE_DRAW];
    // With no draws g stays 0, so the total, draw and pipe times below become 0, while stats and
    // gfxPipe keep their earlier values.
    float g = 0.0f;
    if (m <= 0) {
        if (mask & 1)
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "ztFrameStats::average() - total frames drawn is <= 0: %d", m);
    } else {
        g = 1.0f / (float)m;
        stats->average(src->stats, mask & 0xffff, m);
        if (mask & ZTSTATS_GFXPIPE) {
            // These stay sums; entries 5 to 7 become percentages of entry 4. With 30 in entry 1
            // and 120 in entry 4, entry 5 is 25.
            for (int i = 1; i <= 4; i++)
                gfxPipe[i] = src->gfxPipe[i];
            // A total of 0 leaves no percentage to take.
            if (src->gfxPipe[8] > 0.0f)
                for (int i = 0; i < 3; i++)
                    gfxPipe[5 + i] = gfxPipe[4] > 0.0f ? gfxPipe[1 + i] * 100.0f / gfxPipe[4] : 0.0f;
        }
    }
    times[ZTFSTATS_STAGE_TOTAL] = src->times[ZTFSTATS_STAGE_TOTAL] * g;
    times[ZTFSTATS_STAGE_DRAW] = src->times[ZTFSTATS_STAGE_DRAW] * g;
    gfxPipeTimeA = src->gfxPipeTimeA * g;
    gfxPipeDrawTime = src->gfxPipeDrawTime * g;

    // These stages are divided by their own counts, not by count or m. One that never ran keeps
    // its previous time.
    for (int s : {ZTFSTATS_STAGE_APP, ZTFSTATS_STAGE_CULL, ZTFSTATS_STAGE_LPOINT})
        if (src->counts[s] > 0.0f)
            times[s] = src->times[s] / src->counts[s];
    // Counts and misses are carried over as totals, not averaged.
    for (int s : kFrameStages) {
        counts[s] = src->counts[s];
        misses[s] = src->misses[s];
    }
    for (int s : kOtherStages) {
        if (src->counts[s] > 0.0f) {
            times[s] = src->times[s] / src->counts[s];
            misses[s] = src->misses[s];
        } else {
            times[s] = misses[s] = 0.0f;
        }
    }
    // The overlay's drawing time per draw, over the source's own draws.
    if (src->numStatsDraws > 0) {
        statsDrawTime = src->statsDrawTime / (float)src->numStatsDraws;
        // The time is now per draw, so the number of draws must be 1 for a later division to leave
        // it unchanged.
        numStatsDraws = 1;
    }
}
