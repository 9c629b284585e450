// Answers of frame-statistics query tokens: a block, the history region,
// or single values. Every answer is checked against the room the caller
// gives before a byte is written.
#include <ztFrameStats.h>
#include <ztNotify.h>

#include <limits.h>
#include <stddef.h>
#include <string.h>

// Turns a numeric token into bytes written at the caller's address and returns how many were
// written, or 0 when nothing could be answered. zt_query splits the token into a buffer selection
// and a plain number, picks the block, and passes both to zt_queryStatsData, which tries fixed
// tokens first, then history rings, then single values found by family and suffix. nb_mQuery
// repeats this for a zero-terminated list and packs the answers one behind the other. Sizes and
// offsets are literal numbers, so these assertions stop the build when a structure no longer
// matches them.
static_assert(sizeof(ztFStatsValNode) == 104, "node counts: 26 floats");
static_assert(sizeof(ztFStatsAppHist) == 56, "APP history entry");
static_assert(sizeof(ztFStatsCullHist) == 56, "CULL history entry");
static_assert(sizeof(ztFStatsDrawHist) == 80, "DRAW history entry");
static_assert(sizeof(ztFStatsStageHist) == 24, "stage history entry");
static_assert(offsetof(_ztFStatsHistory, app) == 40, "history header");
static_assert(sizeof(_ztFStatsHistory) == 2920, "history region");

namespace {

typedef _ztFrameStatsData Block;

// The process that evaluates each node type.
const float nodeEvalProc[ZTFSTATS_NODE_TYPES] = {-1, 2, 2, -1, -1, 2, 2, 2, 1, 2, 1, 2, 2,
                                                 2,  2, 2, 2, 2,  2,  2, 2, 2, 2, 0, 0, 0};

// Writes floats, ints converted to floats, doubles and raw bytes at byte
// offsets of an answer; the answer's room was checked before.
struct Out {
    // Every write goes through memcpy or memset because offsets need not be aligned: the answer
    // for all statistics puts a double at byte 12.
    char *base;
    void f(size_t at, float v) const { memcpy(base + at, &v, sizeof v); }
    // Single integers are answered as floats, which hold whole numbers exactly only up to
    // 16777216.
    void i(size_t at, int v) const { f(at, (float)v); }
    void raw(size_t at, const void *p, size_t n) const { memcpy(base + at, p, n); }
    void d(size_t at, double v) const { raw(at, &v, sizeof v); }
    void floats(size_t at, const float *p, size_t n) const { raw(at, p, n * sizeof(float)); }
    void zeros(size_t at, size_t n) const { memset(base + at, 0, n); }
};

// The node count index a suffix names in each suffix scheme, -1 for none.
int nodeSuffix(int s)
{
    // Suffix 11 was squeezed in after 10, and 115 between 110 and 120, so the arithmetic shifts by
    // one: 110 gives 11, 115 gives 12, 120 gives 13 and 210 gives 22. Index 23 has no suffix.
    if (s == 10) return 0;
    if (s == 11) return 1;
    if (s >= 20 && s <= 110 && s % 10 == 0) return s / 10;
    if (s == 115) return 12;
    if (s >= 120 && s <= 210 && s % 10 == 0) return s / 10 + 1;
    if (s == 220) return 24;
    if (s == 230) return 25;
    return -1;
}

int processSuffix(int s)
{
    if (s == 5) return 0;
    if (s == 10) return 1;
    // Suffix 11 is refused because 10 already names index 1 here. Indices 18 to 21, reached by
    // suffixes 170 to 200, have no single value in this scheme.
    const int i = s == 11 ? -1 : nodeSuffix(s);
    return i >= 18 && i <= 21 ? -1 : i;
}

int recordTwoSuffix(int s)
{
    if (s == 10) return 0;
    if (s == 20) return 1;
    // From 40 on the index is the tens less two: 40 gives 2 and 240 gives 22. Suffix 30 and index
    // 23 have no counterpart.
    if (s >= 40 && s <= 240 && s % 10 == 0) return s / 10 - 2;
    if (s == 250) return 24;
    if (s == 260) return 25;
    return -1;
}

int cullSuffix(int s)
{
    static const int tail[][2] = {{162, 18}, {164, 19}, {166, 20}, {168, 21},
                                  {170, 22}, {180, 24}, {190, 25}};
    // The table must be searched before nodeSuffix, which reads some of the same numbers
    // differently: 170 is index 22 here but 18 there.
    for (const auto &t : tail)
        if (s == t[0])
            return t[1];
    const int i = nodeSuffix(s);
    return i >= 0 && i <= 17 ? i : -1;
}

// Stage suffixes: +10 total ... +70 lpoint, in the order of the groups of
// eight (the dbase entry is 5, lpoint 6).
int stageSuffix(int s)
{
    return s >= 10 && s <= 70 && s % 10 == 0 ? s / 10 - 1 : -1;
}

// A ring's entries, the newest first: `count` entries from the current
// index down, wrapping at n. An empty ring gives nothing.
template <class E>
void ringEntries(const Out &o, size_t at, const E *ring, int index, int n, int count)
{
    if (index < 0 || index >= n)
        return;
    for (int k = 0; k < count; k++)
        o.raw(at + k * sizeof(E), &ring[((index - k) % n + n) % n], sizeof(E));
}

// The entry just below the current index (wrapping), zeros for an empty
// ring.
template <class E>
void latestEntry(const Out &o, size_t at, const E *ring, int index, int n)
{
    // An index of -1 marks a ring without entries, and one at or above n lies outside the part in
    // use.
    if (index < 0 || index >= n) {
        o.zeros(at, sizeof(E));
        return;
    }
    // Adding n before the remainder keeps it from going negative: with n = 6 and index 0 the entry
    // read is 5.
    o.raw(at, &ring[(index - 1 + n) % n], sizeof(E));
}

} // namespace

int ztFrameStats::zt_queryStatsData(const _ztFrameStatsData *b, unsigned int token, void *dst,
                                    int size) const
{
    if (b == NULL || dst == NULL || size <= 0)
        return 0;
    const Out o{static_cast<char *>(dst)};
    // A count outside the room of the rings is replaced by 1, so the remainders below never divide
    // by zero or step past a ring.
    const int n = hist.numHistFrames >= 1 && hist.numHistFrames <= ZTFSTATS_HIST_ROOM
                      ? hist.numHistFrames
                      : 1;
    const int *ix = hist.index;
    // Answers `bytes` when the room holds them, after writing them with w.
    auto answer = [size](int bytes, auto w) {
        // A short room gives 0 and leaves the destination untouched; an answer is never cut.
        if (size < bytes)
            return 0;
        w();
        return bytes;
    };
    // Layout from `at`: start and end time, the eight times at 16, the misses at 112 and the
    // history at 144, ending at 144 + 2920 = 3064. Bytes 48 to 111 are not written.
    auto times = [&](size_t at) {
        o.d(at, b->frameStart);
        o.d(at + 8, b->frameEnd);
        o.floats(at + 16, b->times, 8);
        o.floats(at + 112, b->misses, 8);
        o.raw(at + 144, &hist, sizeof hist);
    };
    auto record = [&](size_t at, const float *r) { o.floats(at, r, ZTFSTATS_NODE_TYPES); };
    // Cull results: tested, accepted, rejected, partly inside.
    auto results = [&](size_t at, const float *r) {
        // k = 0 reads entry 1, and k = 1, 2, 3 read entries 4, 5, 6.
        for (int k = 0; k < 4; k++)
            o.f(at + 4 * k, r[k ? 3 + k : 1]);
    };
    auto cullResults = [&](size_t at) {
        results(at, b->nodeCull);
        results(at + 16, b->gsetCull);
        o.f(at + 32, b->numSortedGSets);
    };

    // The offsets are those of the group answers laid end to end: 12 bytes of header, the times
    // group (3064) from 12, the node counts (832) from 3076, the cull group (156) from 3908, and
    // the ztStats answer from 4064. A change to one group's layout has to be made here too.
    if (token == ZTFSTATS_QUERY_ALL)
        return answer(ZTFSTATS_QUERY_ALL_BYTES, [&] {
            // The two counters are copied as ints here, while their own tokens, 1001000 and
            // 1001020, answer with floats.
            memcpy(o.base, &b->frame, 4);
            memcpy(o.base + 4, &b->numFrames, 4);
            o.d(12, b->frameStart);
            o.d(20, b->frameEnd);
            o.floats(28, b->times, 8);
            o.floats(124, b->misses, 8);
            o.raw(156, &hist, sizeof hist);
            record(3076, b->nodeCounts[0].w);
            record(3180, nodeEvalProc);
            record(3284, b->nodeCounts[3].w);
            record(3492, b->nodeCounts[5].w);
            record(3596, b->nodeCounts[6].w);
            record(3700, b->nodeCounts[7].w);
            record(3908, b->cullTraversed.w);
            cullResults(4012);
            b->stats->qv_query(ZTSTATS_ALL, o.base + 4064, ZTSTATS_ALL_BYTES);
        });
    // Small tokens belong to ztStats, which does its own size check and whose return value is
    // passed on.
    if (token < ZTSTATS_MAX_TOKEN)
        return b->stats->qv_query(token, dst, size);

    const int t = (int)token;
    switch (t) {
    case 1001000: return answer(4, [&] { o.i(0, b->frame); });
    case 1001020: return answer(4, [&] { o.i(0, b->numFrames); });
    case 1002000: return answer(3064, [&] { times(0); });
    case 1002010: return answer(8, [&] { o.d(0, b->frameStart); });
    case 1002020: return answer(8, [&] { o.d(0, b->frameEnd); });
    case 1002100: return answer(32, [&] { o.floats(0, b->counts, 8); });
    case 1003000: return answer(32, [&] { o.floats(0, b->lastFrame, 8); });
    case 1003100: return answer(32, [&] { o.floats(0, b->times, 8); });
    case 1003200: return answer(32, [&] { o.floats(0, b->misses, 8); });
    case 1003400: return answer(2920, [&] { o.raw(0, &hist, sizeof hist); });
    case 1003410:
    case 1003510: return answer(4, [&] { o.i(0, hist.frameNumber); });
    case 1003420: return answer(4, [&] { o.i(0, hist.numHistFrames); });
    case 1003500:
        return answer(292, [&] {
            o.i(0, hist.frameNumber);
            latestEntry(o, 4, hist.app, ix[ZTFSTATS_HIST_APP], n);
            latestEntry(o, 60, hist.cull, ix[ZTFSTATS_HIST_CULL], n);
            latestEntry(o, 116, hist.draw, ix[ZTFSTATS_HIST_DRAW], n);
            latestEntry(o, 196, hist.isect, ix[ZTFSTATS_HIST_ISECT], n);
            latestEntry(o, 244, hist.lpoint, ix[ZTFSTATS_HIST_LPOINT], n);
        });
    case 1003520: return answer(56, [&] { latestEntry(o, 0, hist.app, ix[ZTFSTATS_HIST_APP], n); });
    case 1003530: return answer(56, [&] { latestEntry(o, 0, hist.cull, ix[ZTFSTATS_HIST_CULL], n); });
    case 1003540: return answer(80, [&] { latestEntry(o, 0, hist.draw, ix[ZTFSTATS_HIST_DRAW], n); });
    case 1003550: return answer(24, [&] { latestEntry(o, 0, hist.isect, ix[ZTFSTATS_HIST_ISECT], n); });
    case 1003560: return answer(24, [&] { latestEntry(o, 0, hist.dbase, ix[ZTFSTATS_HIST_DBASE], n); });
    case 1003570:
        return answer(24, [&] { latestEntry(o, 0, hist.lpoint, ix[ZTFSTATS_HIST_LPOINT], n); });
    case 1006000:
        return answer(832, [&] {
            const float *r[8] = {b->nodeCounts[0].w, nodeEvalProc,       b->nodeCounts[3].w,
                                 NULL,               b->nodeCounts[5].w, b->nodeCounts[6].w,
                                 b->nodeCounts[7].w, NULL};
            // Slots 3 and 7 have no record; their 104 bytes keep what the caller had there, and
            // the later records stay at their fixed offsets.
            for (int k = 0; k < 8; k++)
                if (r[k])
                    record(104 * k, r[k]);
        });
    case 1008000:
        return answer(728, [&] {
            record(0, nodeEvalProc);
            for (int k = 1; k <= 6; k++)
                record(104 * k, b->nodeCounts[2 + k].w);
        });
    case 1012000:
        return answer(156, [&] {
            record(0, b->cullTraversed.w);
            cullResults(104);
        });
    case 1012400:
        return answer(16, [&] { results(0, b->nodeCull); });
    case 1012500:
        return answer(16, [&] { results(0, b->gsetCull); });
    case 1012410:
    case 1012420:
    case 1012430:
    case 1012440: {
        // Token 1012410 gives k = 0 and entry 1; 1012430 gives k = 2 and entry 5.
        const int k = (t - 1012410) / 10;
        return answer(4, [&] { o.f(0, b->nodeCull[k ? 3 + k : 1]); });
    }
    case 1012510:
    case 1012520:
    case 1012530:
    case 1012540: {
        const int k = (t - 1012510) / 10;
        return answer(4, [&] { o.f(0, b->gsetCull[k ? 3 + k : 0]); });
    }
    default:
        break;
    }

    // Rings of the history: N entries written, the rest of the fixed size
    // zeros.
    struct Ring {
        int token, r;
        const void *entries;
        size_t entry;
    };
    const Ring rings[] = {
        {1003440, ZTFSTATS_HIST_APP, hist.app, sizeof hist.app[0]},
        {1003450, ZTFSTATS_HIST_CULL, hist.cull, sizeof hist.cull[0]},
        {1003460, ZTFSTATS_HIST_DRAW, hist.draw, sizeof hist.draw[0]},
        {1003470, ZTFSTATS_HIST_ISECT, hist.isect, sizeof hist.isect[0]},
        {1003480, ZTFSTATS_HIST_DBASE, hist.dbase, sizeof hist.dbase[0]},
        {1003490, ZTFSTATS_HIST_LPOINT, hist.lpoint, sizeof hist.lpoint[0]},
    };
    for (const Ring &ring : rings) {
        if (t != ring.token)
            continue;
        // The answer has the size of a full ring however many entries are in use, so its length
        // doesn't depend on the history setting.
        const int bytes = (int)(ring.entry * ZTFSTATS_HIST_ROOM);
        return answer(bytes, [&] {
            o.zeros(0, bytes);
            const int index = ix[ring.r];
            // This leaves only the writer: the caller still gets the full byte count, with zeros
            // for an empty ring.
            if (index < 0 || index >= n)
                return;
            const char *e = static_cast<const char *>(ring.entries);
            // Entries go out newest first, starting with the current one. With n = 6 and index 2
            // the order is 2, 1, 0, 5, 4, 3.
            for (int k = 0; k < n; k++)
                o.raw(k * ring.entry, e + ((index - k) % n + n) % n * ring.entry, ring.entry);
        });
    }

    // Single values of the groups of eight.
    struct Stage {
        int family;
        const float *group;
        bool dbase;
    };
    const Stage stages[] = {{1002100, b->counts, false},
                            {1003000, b->lastFrame, false},
                            {1003100, b->times, true},
                            {1003200, b->misses, true}};
    for (const Stage &s : stages) {
        const int i = stageSuffix(t - s.family);
        // For counts and lastFrame the dbase suffix is refused and ends as an unknown token.
        // 1003140 is family 1003100 with suffix 40, entry 3 of the times.
        if (i >= 0 && (s.dbase || i != ZTFSTATS_STAGE_DBASE))
            return answer(4, [&] { o.f(0, s.group[i]); });
    }

    // Single node counts under each record's suffixes.
    struct Family {
        int family;
        const float *rec;
        int (*suffix)(int);
        bool noLightPoints;
    };
    const Family families[] = {
        {1007100, b->nodeCounts[0].w, nodeSuffix, false},
        {1008100, nodeEvalProc, processSuffix, false},
        {1008400, b->nodeCounts[3].w, nodeSuffix, false},
        {1008700, b->nodeCounts[5].w, nodeSuffix, false},
        {1009000, b->nodeCounts[6].w, nodeSuffix, false},
        {1010000, b->nodeCounts[7].w, nodeSuffix, true},
        {1011000, b->nodeCounts[8].w, nodeSuffix, false},
        {1011300, b->nodeCounts[4].w, recordTwoSuffix, false},
        {1012100, b->cullTraversed.w, cullSuffix, false},
    };
    for (const Family &f : families) {
        if (t == f.family)
            return answer(104, [&] { record(0, f.rec); });
        const int s = t - f.family;
        // Families start at least 300 apart and no suffix exceeds 260, so a token can match only
        // one of them. A new family must keep that distance.
        if (s <= 0 || s > 260)
            continue;
        const int i = f.suffix(s);
        // Indices 18 to 21 are refused for the record whose flag is set.
        if (i >= 0 && !(f.noLightPoints && i >= 18 && i <= 21))
            return answer(4, [&] { o.f(0, f.rec[i]); });
    }

    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrameStats::query() - unknown query token %d. returning.\n",
             t);
    return 0;
}

int ztFrameStats::zt_query(unsigned int token, void *dst, int size)
{
    unsigned int sel = token & ZTFSTATS_BUF_MASK;
    const unsigned int rest = token & ~ZTFSTATS_BUF_MASK;
    // The answer for all statistics is taken from the current block whatever buffer bits came with
    // the token.
    if (rest == ZTFSTATS_QUERY_ALL)
        sel = 0;
    // Out of range numbers, zero included, are refused without a message.
    if (rest < 1 || rest > 10999999)
        return 0;
    const _ztFrameStatsData *b = zt_block(sel);
    // This happens when more than one buffer bit is set, since zt_block matches exactly one.
    if (b == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztFrameStats::query() - bad buffer select 0x%x.",
                 sel >> 16);
        return 0;
    }
    return zt_queryStatsData(b, rest, dst, size);
}

int ztFrameStats::nb_mQuery(const unsigned int *tokens, void *dst, int size)
{
    if (tokens == NULL || dst == NULL)
        return 0;
    char *out = static_cast<char *>(dst);
    int written = 0;
    for (int q = 0; tokens[q] != 0; q++) {
        // A size of 0 means the caller states no limit, so the buffer must then be large enough
        // for every token in the list.
        const int room = size == 0 ? INT_MAX - written : size - written;
        const int r = zt_query(tokens[q], out + written, room);
        // The first failing query ends the list; answers already written stay, and the return
        // value counts just those bytes.
        if (r == 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztFrameStats::mQuery() encountered an error during query %d token=%d", q,
                     (int)tokens[q]);
            break;
        }
        if (r < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztFrameStats::mQuery() - not enough space to write results. Failed to "
                     "write %d bytes at query %d token=%d.",
                     -r, q, (int)tokens[q]);
            break;
        }
        // Answers follow each other without padding, so a double behind a 4-byte answer may be
        // unaligned and should be copied out.
        written += r;
    }
    return written;
}
