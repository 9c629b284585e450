// Reading a statistics object: numbered query tokens answering copies of
// its value blocks (one value or one block per token, or many tokens at
// once), and its print.
#include <ztStats.h>
#include <ztNotify.h>

#include "display/stats.h"

#include <limits.h>
#include <string.h>

namespace {

// The mode-word tokens of the mode-change and the mode-call block, by
// word.
const unsigned int kChangeTokens[ZTSM_WORDS] = {
    2810, 2880, 2890, 2900, 2910, 2920, 2930, 2820, 2830, 2840, 2850, 2860, 2870, 2873, 2875,
    2877, 2940, 2942, 2941, 2950, 2955, 2960, 2961, 2970, 2980, 2990, 3000, 3001, 3002, 3010,
    3011, 3012, 3020, 3021, 3030, 3040, 3050, 3060, 3070, 3080, 3082, 3084, 3086, 3088};
// Indexed by mode word, like the table above: the position of a token is the word it reads, so
// 3220, at index 7, answers modeCall.w[7]. The numbers do not run in word order, and the gap to
// the matching change token varies (2820 and 3220, but 2940 and 3400), so neither table can be
// computed from the other. Inserting or moving a word means changing both.
const unsigned int kCallTokens[ZTSM_WORDS] = {
    3210, 3280, 3290, 3300, 3310, 3320, 3330, 3220, 3230, 3240, 3250, 3260, 3270, 3273, 3275,
    3277, 3400, 3402, 3401, 3410, 3415, 3420, 3421, 3430, 3435, 3440, 3450, 3451, 3452, 3460,
    3461, 3462, 3470, 3475, 3480, 3490, 3500, 3510, 3520, 3540, 3542, 3544, 3546, 3548};

// Returns the index of the token, which is also the word index in the mode block, or -1 when the
// token is not in the table. lookup() relies on the negative result to go on to its next group.
int wordOf(const unsigned int *tokens, unsigned int token)
{
    for (int i = 0; i < ZTSM_WORDS; i++)
        if (tokens[i] == token)
            return i;
    return -1;
}

// The answer of a token: n floats from src, stride apart.
struct Run {
    // Points into the statistics object itself, so a Run holds nothing of its own and is good only
    // as long as that object.
    const float *src;
    int n;
    // Counted in floats: 1 for neighbouring words, ZTSU_CPU_WORDS to step from one processor
    // record to the next.
    int stride;
};

Run run(const float *src, int n = 1) { return Run{src, n, 1}; }

// One figure of each of the 64 per-processor records.
Run perCpu(const ztStats *s, int figure)
{
    // Starts at the figure inside record 0 and steps one whole record at a time, so answer i
    // belongs to processor i.
    return Run{s->cpu.w + ZTSU_PER_CPU + figure, ZTSU_MAX_CPUS, ZTSU_CPU_WORDS};
}

// Translates a token into the place of its answer without copying anything; qv_query() does the
// size check and the copy. Evenly numbered groups are computed, the mode words are searched, and
// the rest go through the switch. *r is set only when the result is true.
bool lookup(const ztStats *s, unsigned int t, Run *r)
{
    const float *g = s->geom.w, *u = s->cpu.w;
    int w;
    // One token per primitive type, ten apart: 2230 gives (2230 - 2210) / 10 = 2, the count
    // print() lists as ZTGS_LINESTRIPS. These nine tokens reach types 0 to 8; the later types are
    // read through the block token 2200.
    if (t >= 2210 && t <= 2290 && t % 10 == 0) {
        *r = run(g + ZTSG_PRIMS + (t - 2210) / 10);
        return true;
    }
    // Same spacing for the GL primitive counts, with 2300 as the token for the whole block.
    if (t >= 2310 && t <= 2390 && t % 10 == 0) {
        *r = run(g + ZTSG_GLPRIMS + (t - 2310) / 10);
        return true;
    }
    if (t >= 2481 && t <= 2489) {
        // Picked by t - 2481, so the order here is the order of the tokens. The range test above
        // must match the number of entries: a wider range without a new entry would read past the
        // end.
        static const int kWords[] = {ZTSG_ATTR_BYTES, ZTSG_VERTS,      ZTSG_COLORS,
                                     ZTSG_NORMALS,    ZTSG_TEXCOORDS,  ZTSG_WORD68,
                                     ZTSG_DLISTS,     ZTSG_STRIP_TRIS, ZTSG_TRIS_PER_STRIP};
        *r = run(g + kWords[t - 2481]);
        return true;
    }
    // The assignment inside the test keeps the word found; -1 fails the test and the search goes
    // on in the mode-call table.
    if ((w = wordOf(kChangeTokens, t)) >= 0) {
        *r = run(s->modeChange.w + w);
        return true;
    }
    if ((w = wordOf(kCallTokens, t)) >= 0) {
        *r = run(s->modeCall.w + w);
        return true;
    }
    // Eight tokens for words 0 to 7 of the transform block: 3650 gives word (3650 - 3610) / 10 =
    // 4.
    if (t >= 3610 && t <= 3680 && t % 10 == 0) {
        *r = run(s->xform.w + (t - 3610) / 10);
        return true;
    }
    // Five tokens for words 0 to 4 of the calligraphic block, by the same arithmetic.
    if (t >= 3810 && t <= 3850 && t % 10 == 0) {
        *r = run(s->callig.w + (t - 3810) / 10);
        return true;
    }
    const float *tl = s->texLoads.w;
    switch (t) {
    case 1010: *r = run(s->fill.w, ZTSF_WORDS); return true;
    case 1020: *r = run(s->fill.w + ZTSF_PIXELS); return true;
    case 1030: *r = run(s->fill.w + ZTSF_DEPTH_COMPLEXITY); return true;
    case 2010: *r = run(g, ZTSG_WORDS); return true;
    case 2020: *r = run(g + ZTSG_GSETS); return true;
    case 2030: *r = run(g + ZTSG_FLAT); return true;
    case 2040: *r = run(g + ZTSG_HLIGHT); return true;
    case 2050: *r = run(g + ZTSG_TRANSP); return true;
    // Slot 3 of the colour binding counts, the figure that print() shows as pvcolor; the normal
    // and texture coordinate tokens below pick the same slot of their own groups.
    case 2060: *r = run(g + ZTSG_COLOR_BIND + 3); return true;
    case 2070: *r = run(g + ZTSG_NORMAL_BIND + 3); return true;
    case 2080: *r = run(g + ZTSG_TEXCOORD_BIND + 3); return true;
    case 2200: *r = run(g + ZTSG_PRIMS, 18); return true;
    case 2300: *r = run(g + ZTSG_GLPRIMS, 18); return true;
    case 2400: *r = run(g + ZTSG_TOTAL_GLPRIMS); return true;
    case 2420: *r = run(g + ZTSG_TRIS); return true;
    case 2430: *r = run(g + ZTSG_LINES); return true;
    case 2440: *r = run(g + ZTSG_POINTS); return true;
    case 2450: *r = run(g + ZTSG_PRIMS_PER_GSET); return true;
    case 2460: *r = run(g + ZTSG_PRIMS_PER_GSTATE); return true;
    case 2470: *r = run(g + ZTSG_GSETS_PER_GSTATE); return true;
    case 2480: *r = run(g + ZTSG_ATTR_BYTES, 5); return true;
    case 2490: *r = run(g + ZTSG_STRIP_HIST, ZTSG_STRIP_HIST_WORDS); return true;
    case 2600: *r = run(s->state.w, ZTSS_WORDS); return true;
    case 2610: *r = run(s->state.w + ZTSS_GSTATES); return true;
    case 2620: *r = run(s->state.w + ZTSS_PUSHES); return true;
    case 2630: *r = run(s->state.w + ZTSS_POPS); return true;
    case 2640: *r = run(s->state.w + ZTSS_FLUSHES); return true;
    case 2650: *r = run(s->state.w + ZTSS_BASICS); return true;
    case 2651: *r = run(s->state.w + ZTSS_GSINDEXES); return true;
    case 2800: *r = run(s->modeChange.w, ZTSM_WORDS); return true;
    case 3200: *r = run(s->modeCall.w, ZTSM_WORDS); return true;
    case 3600: *r = run(s->xform.w, ZTSX_WORDS); return true;
    case 3800: *r = run(s->callig.w, ZTSC_WORDS); return true;
    // The length comes from the whole texLoads object, not just its w words, so the answer also
    // carries what follows w, and it grows when the struct does. This needs w to stay the first
    // member.
    case 3900: *r = run(tl, (int)(sizeof s->texLoads / sizeof(float))); return true;
    case 3910: *r = run(tl + ZTST_LOADS); return true;
    case 3920: *r = run(tl + ZTST_TEXELS); return true;
    case 3930: *r = run(tl + ZTST_TIME); return true;
    case 3940: *r = run(tl + ZTST_WORD3); return true;
    case 3950: *r = run(tl + ZTST_MIN_TEXELS); return true;
    case 3951: *r = run(tl + ZTST_MIN_WIDTH); return true;
    case 3952: *r = run(tl + ZTST_MIN_HEIGHT); return true;
    case 6000: *r = run(u, ZTSU_WORDS); return true;
    // Begins at the same word as 6200 but runs two words further: the first nine floats of both
    // answers are the same.
    case 6100: *r = run(u + ZTSU_USER, 11); return true;
    case 6110: *r = run(u + ZTSU_CXT_SWITCHES); return true;
    case 6120: *r = run(u + ZTSU_WORD11); return true;
    case 6200: *r = run(u + ZTSU_USER, 9); return true;
    case 6210: *r = run(u + ZTSU_BUSY); return true;
    case 6211: *r = run(u + ZTSU_USER); return true;
    case 6212: *r = run(u + ZTSU_KERNEL); return true;
    case 6213: *r = run(u + ZTSU_INTR); return true;
    case 6220: *r = run(u + ZTSU_IDLE); return true;
    case 6230: *r = run(u + ZTSU_WAIT); return true;
    case 6231: *r = run(u + ZTSU_WAIT_CPU); return true;
    case 6232: *r = run(u + ZTSU_WAIT_GFX); return true;
    case 6233: *r = run(u + ZTSU_WAIT_SWAP); return true;
    case 6310: *r = run(u + ZTSU_FIFO_NOWAIT); return true;
    case 6320: *r = run(u + ZTSU_FIFO_WAIT); return true;
    case 6330: *r = run(u + ZTSU_GFX_SWITCHES); return true;
    case 6350: *r = run(u + ZTSU_GFX_IOCTLS); return true;
    // Both tokens answer all the processor records, one after another.
    case 6700:
    case 6800: *r = run(u + ZTSU_PER_CPU, ZTSU_MAX_CPUS * ZTSU_CPU_WORDS); return true;
    // Inside a processor record each figure sits one word earlier than in the system-wide part of
    // the block, hence the - 1 on this and the following indexes. print() makes the same shift.
    case 6810: *r = perCpu(s, ZTSU_BUSY - 1); return true;
    case 6811: *r = perCpu(s, ZTSU_USER - 1); return true;
    case 6812: *r = perCpu(s, ZTSU_KERNEL - 1); return true;
    case 6813: *r = perCpu(s, ZTSU_INTR - 1); return true;
    case 6820: *r = perCpu(s, ZTSU_IDLE - 1); return true;
    case 6830: *r = perCpu(s, ZTSU_WAIT - 1); return true;
    case 6831: *r = perCpu(s, ZTSU_WAIT_CPU - 1); return true;
    case 6832: *r = perCpu(s, ZTSU_WAIT_GFX - 1); return true;
    case 6833: *r = perCpu(s, ZTSU_WAIT_SWAP - 1); return true;
    case 8000: *r = run(s->gfxPipe.w + ZTSP_WORD4, 9); return true;
    case 8001: *r = run(s->gfxPipe.w + ZTSP_WORD4); return true;
    default: return false;
    }
}

// Appends n words to dst at *at (words).
void put(void *dst, int *at, const float *src, int n)
{
    // There is no bounds check here: the caller must have compared its size with the full answer
    // first. *at counts floats, not bytes.
    memcpy((float *)dst + *at, src, n * sizeof(float));
    *at += n;
}

} // namespace

// Rebuilds the total words of both mode blocks and of the transform block from their counters. The
// counting sites do not keep these totals up to date, so they are right only after this call. The
// sums are assigned, not added, so calling it again does no harm.
void ztStats::qv_totalCounts()
{
    ztStatsValModes *blocks[2] = {&modeChange, &modeCall};
    for (ztStatsValModes *b : blocks) {
        float t = 0.0f;
        // Starts after word 0 and leaves out the byte count, which is an amount and not a number
        // of calls. A texture load of 4096 bytes adds 1 to ZTSM_TEXLOADS and 4096 to
        // ZTSM_TEXBYTES, but only 1 to the total.
        for (int i = 1; i < ZTSM_WORDS; i++)
            if (i != ZTSM_TEXBYTES)
                t += b->w[i];
        b->w[ZTSM_TOTAL] = t;
    }
    float t = 0.0f;
    for (int i = 1; i < ZTSX_WORDS; i++)
        t += xform.w[i];
    xform.w[ZTSX_TOTAL] = t;
}

// Answers one token into dst and returns the number of bytes written, or 0 when nothing was. size
// is the room in dst in bytes. Composite answers are built in the switch; the remaining tokens go
// through lookup(). An answer that does not fit is refused whole, never cut short, and without a
// message.
int ztStats::qv_query(unsigned int token, void *dst, int size)
{
    if (token < 1 || token >= ZTSTATS_MAX_TOKEN) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztStats::query() - bad stats token 0x%x.  Must be ZTSTATS_ALL or in (0, 0x%x).",
                 token, ZTSTATS_MAX_TOKEN);
        return 0;
    }
    if (dst == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::query() - NULL destination - no data written.");
        return 0;
    }
    // Must come before any copying, since the blocks copied below include the total words.
    qv_totalCounts();
    // A negative size is treated as no room; the smallest answer takes 4 bytes, so each size test
    // below then refuses.
    if (size < 0)
        size = 0;
    int at = 0;
    switch (token) {
    case ZTSTATS_ALL:
        // One test covers all the put() calls that follow, which do not check for themselves.
        if (size < ZTSTATS_ALL_BYTES)
            return 0;
        put(dst, &at, geom.w, ZTSG_WORDS);
        put(dst, &at, modeChange.w, ZTSM_WORDS);
        put(dst, &at, modeCall.w, ZTSM_WORDS);
        put(dst, &at, state.w, ZTSS_WORDS);
        put(dst, &at, xform.w, ZTSX_WORDS);
        put(dst, &at, fill.w, ZTSF_WORDS);
        // The processor block has a fixed place, float 196 (byte 784), whatever the blocks before
        // it add up to. Floats between the end of the fill block and this place are not written
        // and keep the caller's values. The earlier blocks together must not grow past 196 floats,
        // or this copy would overwrite their end.
        at = 196;
        put(dst, &at, cpu.w, ZTSU_WORDS);
        return ZTSTATS_ALL_BYTES;
    case ZTSTATS_GEOM_STATE_BLOCKS:
        // 189 floats, 756 bytes. The list of blocks below must keep adding up to this number, as
        // it is both the room demanded and the result.
        if (size < 189 * 4)
            return 0;
        put(dst, &at, geom.w, ZTSG_WORDS);
        put(dst, &at, gstateCounts, 2);
        put(dst, &at, modeChange.w, ZTSM_WORDS);
        put(dst, &at, modeCall.w, ZTSM_WORDS);
        put(dst, &at, state.w, ZTSS_WORDS);
        // Only the first six transform words belong to this answer; ZTSTATS_ALL copies the whole
        // block.
        put(dst, &at, xform.w, 6);
        return 189 * 4;
    case ZTSTATS_TEXLOAD_COUNTS:
    case ZTSTATS_TEXLOAD_TEXEL_TABLE:
    case ZTSTATS_TEXLOAD_THIRD: {
        // Counts the floats of the full table, ZTST_BUCKETS rows of ZTST_BUCKETS. It is the data
        // that is measured, not the array of row pointers in dst.
        const int bytes = ZTST_BUCKETS * ZTST_BUCKETS * (int)sizeof(float);
        if (size < bytes)
            return 0;
        const float(*table)[ZTST_BUCKETS] = token == ZTSTATS_TEXLOAD_COUNTS ? texLoads.counts
                                            : token == ZTSTATS_TEXLOAD_TEXEL_TABLE
                                                ? texLoads.texels
                                                : texLoads.third;
        // For these tokens dst is not a flat buffer but an array of ZTST_BUCKETS pointers, each to
        // a row with room for ZTST_BUCKETS floats.
        float **rows = (float **)dst;
        // All row pointers are tested before the first copy, so one NULL leaves every row
        // untouched instead of a half-filled table.
        for (int i = 0; i < ZTST_BUCKETS; i++)
            if (rows[i] == NULL) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztStats::query() - NULL destination - no data written.");
                return 0;
            }
        for (int i = 0; i < ZTST_BUCKETS; i++)
            memcpy(rows[i], table[i], sizeof table[i]);
        return bytes;
    }
    case ZTSTATS_CPU_NOT_IMPL1:
    case ZTSTATS_CPU_NOT_IMPL2:
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztStats::query() - query token 0x%x not implemented - no data written.", token);
        return 0;
    case ZTSTATS_SYSINFO_SIZE: {
        if (size < 4)
            return 0;
        // Handed out as a float, like the counters, although the member is a size in bytes.
        float v = (float)sysInfo.bufSize;
        put(dst, &at, &v, 1);
        return 4;
    }
    case ZTSTATS_SYSINFO_START:
    case ZTSTATS_SYSINFO_END:
    case ZTSTATS_SYSINFO_CPU_START:
    case ZTSTATS_SYSINFO_CPU_END: {
        // A negative buffer size counts as 0, which makes the byte total 0 and the query answer
        // nothing.
        int n = sysInfo.bufSize > 0 ? sysInfo.bufSize : 0;
        // Depends on the numbering of the tokens: both per-processor tokens must be at or above
        // ZTSTATS_SYSINFO_CPU_START and both system-wide ones below it.
        bool perCpu = token >= ZTSTATS_SYSINFO_CPU_START;
        int count = perCpu ? (sysInfo.numCPUs < ZTSU_MAX_CPUS ? sysInfo.numCPUs : ZTSU_MAX_CPUS)
                           : 1;
        if (count < 0)
            count = 0;
        // Multiplied in 64 bits, so that a large buffer size times the processor count cannot
        // overflow before the comparison. Once the product is known to be no larger than size, the
        // cast back to int on return is exact.
        long long bytes = (long long)n * count;
        if (bytes == 0 || bytes > size)
            return 0;
        for (int i = 0; i < count; i++) {
            const void *b = !perCpu ? (token == ZTSTATS_SYSINFO_START ? sysInfo.sysStart
                                                                      : sysInfo.sysEnd)
                            : token == ZTSTATS_SYSINFO_CPU_START ? sysInfo.cpuStart[i]
                                                                 : sysInfo.cpuEnd[i];
            // A buffer that does not exist is answered with zeros instead of being skipped, so
            // record i is found at byte i * n in any case: with n = 128, processor 2 starts at
            // byte 256.
            if (b != NULL)
                memcpy((char *)dst + (size_t)i * n, b, n);
            else
                memset((char *)dst + (size_t)i * n, 0, n);
        }
        return (int)bytes;
    }
    default:
        break;
    }
    Run r;
    // Tokens not handled by the switch are single figures or runs of floats; one that lookup()
    // does not know is reported and writes nothing.
    if (!lookup(this, token, &r)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztStats::query() - unknown query token 0x%x - no data written.", token);
        return 0;
    }
    int bytes = r.n * (int)sizeof(float);
    if (size < bytes)
        return 0;
    float *out = (float *)dst;
    // Closes up strided runs: the figures of a per-processor token lie ZTSU_CPU_WORDS apart in the
    // object but next to each other in dst.
    for (int i = 0; i < r.n; i++)
        out[i] = r.src[i * r.stride];
    return bytes;
}

// Answers a list of tokens ended by a 0, packing the answers one behind the other in dst. Returns
// the bytes written in all. A failing token ends the list, but the answers before it stay in dst
// and are counted, so a caller detects a partial result by comparing the return value with the
// size it expects.
int ztStats::mQuery(const unsigned int *tokens, void *dst, int size)
{
    if (tokens == NULL)
        return 0;
    if (dst == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztStats::mQuery() - NULL destination - no data written.");
        return 0;
    }
    // A size of 0 means no limit here, unlike in qv_query(), where it leaves no room for an
    // answer. The caller then vouches for the size of dst.
    int limit = size == 0 ? INT_MAX : size;
    int total = 0;
    for (int i = 0; tokens[i] != 0; i++) {
        // Each answer starts where the last one ended, with the room reduced to match. For the
        // tokens 2020 and 2200 the first writes 4 bytes and the second 18 * 4 = 72, so a third
        // would start at byte 76.
        int r = qv_query(tokens[i], (char *)dst + total, limit - total);
        // Going on after a failure would shift all later answers to places the caller does not
        // expect, so the loop stops.
        if (r <= 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztStats::mQuery() encountered an error during query %d token=%d", i,
                     (int)tokens[i]);
            break;
        }
        total += r;
    }
    return total;
}

/* ---------------- print ---------------- */

namespace {

// Indexed by primitive type, in step with the counts at ZTSG_PRIMS and ZTSG_GLPRIMS: the order
// must follow the type numbers, or print() puts names on the wrong counts.
const char *const kPrimNames[ZTGS_LAST_PRIM_TYPE + 1] = {
    "ZTGS_POINTS",        "ZTGS_LINES",       "ZTGS_LINESTRIPS",       "ZTGS_TRIS",
    "ZTGS_QUADS",         "ZTGS_TRISTRIPS",   "ZTGS_FLAT_LINESTRIPS",  "ZTGS_FLAT_TRISTRIPS",
    "ZTGS_POLYS",         "ZTGS_TRIFANS",     "ZTGS_FLAT_TRIFANS",     "ZTGS_WF_TRIS",
    "ZTGS_WF_QUADS",      "ZTGS_WF_TRISTRIPS", "ZTGS_FLAT_WF_TRISTRIPS", "ZTGS_WF_POLYS",
    "ZTGS_WF_TRIFANS",    "ZTGS_FLAT_WF_TRIFANS"};

// A float as a whole number for the %d figures (clamped to int).
int whole(float v)
{
    // True only for NaN, the one value that differs from itself; converting it to int is
    // undefined.
    if (!(v == v))
        return 0;
    // INT_MAX becomes 2147483648 as a float, one more than an int holds, so the comparison has to
    // include equality. The next float below is 2147483520, which converts without trouble.
    if (v >= (float)INT_MAX)
        return INT_MAX;
    if (v <= (float)INT_MIN)
        return INT_MIN;
    return (int)v;
}

// Decimal digits of a non-negative value.
int digits(double v)
{
    int n = 1;
    // 4096 passes through 409.6 and 40.96 to 4.096, three divisions, giving 4. Values below 10,
    // fractions and 0 included, count as one digit.
    while (v >= 10.0) {
        v /= 10.0;
        n++;
    }
    return n;
}

// Bucket 0 holds totals. Odd buckets stand for exact powers of 2 (1, 3, 5, 7 for sizes 1, 2, 4, 8)
// and even ones for the sizes between their neighbours, so bucket 6 lies between 4 and 8.
bool isPowerBucket(int b) { return (b & 1) == 1; }

// The size of a power-of-2 bucket 2n + 1.
long long bucketSize(int b) { return 1LL << ((b - 1) / 2); }

// The sum of the step x step buckets ending at (wb, hb); 0 for a total
// row or column.
double entrySum(const float (*table)[ZTST_BUCKETS], int wb, int hb, int step)
{
    double sum = 0.0;
    // With step 2, bucket 7 takes in 6 and 7, the sizes above 4 up to 8. Bucket 1 would reach back
    // to 0, so the start is held at 1 to keep totals out of the sum. An index of 0 asks for the
    // totals themselves and stays a single entry.
    int w0 = wb == 0 ? 0 : (wb - step + 1 < 1 ? 1 : wb - step + 1);
    int h0 = hb == 0 ? 0 : (hb - step + 1 < 1 ? 1 : hb - step + 1);
    for (int i = w0; i <= wb; i++)
        for (int j = h0; j <= hb; j++)
            sum += table[i][j];
    return sum;
}

// A cell: blanks for 0, else the value in the column's width and
// precision.
void fmtno0(FILE *f, const char *lead, double v, int width)
{
    // The width serves as the precision too: a whole number with no more digits than the width is
    // printed in full, while a longer one turns into exponent form and breaks the alignment. That
    // is why the caller derives the widths from the column totals.
    fputs(lead, f);
    if (v == 0.0)
        fprintf(f, "%*s", width, "");
    else
        fprintf(f, "%*.*g", width, width, v);
}

// The shape shared by the count table and the byte table, so that both print the same rows and
// columns. colWidth is filled in only for the buckets from w0 to w1 in steps of step; other
// entries are not set.
struct TableLayout {
    int step;
    int w0, w1; // width buckets printed (columns)
    int h0, h1; // height buckets printed (rows)
    int colWidth[ZTST_BUCKETS];
    int rowWidth;
    int totalWidth;
};

// The printed range of buckets whose totals are not 0; a single bucket
// between two powers of 2 is widened by one on each side.
void range(const float (*table)[ZTST_BUCKETS], bool widths, int step, int *first, int *last)
{
    *first = ZTST_BUCKETS;
    *last = 0;
    // Reads the total entries instead of summing cells. Starting at 1 means that step 2 visits odd
    // buckets only, each standing for itself and the even one below it. With no loads at all,
    // *first stays above *last and the loops over the range do nothing.
    for (int b = 1; b < ZTST_BUCKETS; b += step) {
        double t = widths ? entrySum(table, b, 0, step) : entrySum(table, 0, b, step);
        if (t != 0.0) {
            if (b < *first)
                *first = b;
            *last = b;
        }
    }
    // Happens only with step 1, since step 2 never stops at an even bucket. Loads in bucket 6
    // alone give the range 5 to 7, so the column marked \"..\" is printed between 4 and 8 and can
    // be understood.
    if (*first == *last && !isPowerBucket(*first)) {
        *first -= 1;
        *last = *last + 1 < ZTST_BUCKETS ? *last + 1 : ZTST_BUCKETS - 1;
    }
}

// Even buckets have no single size to show and are labelled with two dots.
void printLabel(FILE *f, int b, int width, const char *after)
{
    if (isPowerBucket(b))
        fprintf(f, "%*lld%s", width, bucketSize(b), after);
    else
        fprintf(f, "%*s%s", width, "..", after);
}

// Draws the line under the heading and above the totals. The precision cuts each piece from the
// string of dashes, so the widths must match those used for the cells.
void printRule(FILE *f, const TableLayout &l, const char *dashes)
{
    fprintf(f, "%*s%.*s-+", 0, "", l.rowWidth, dashes);
    for (int b = l.w0; b <= l.w1; b += l.step)
        fprintf(f, "-%.*s", l.colWidth[b], dashes);
    fprintf(f, "-+-%.*s\n", l.totalWidth, dashes);
}

// One table: width buckets as columns, height buckets as rows.
void printTable(FILE *f, const float (*table)[ZTST_BUCKETS], const TableLayout &l)
{
    // Also sets the widest column a rule can underline, as pieces are cut from this string.
    static const char dashes[] = "----------------------------------------";
    fprintf(f, "%*s%*s |", l.rowWidth, "", 0, "");
    for (int b = l.w0; b <= l.w1; b += l.step) {
        if (isPowerBucket(b))
            fprintf(f, " %*lld", l.colWidth[b], bucketSize(b));
        else
            fprintf(f, "%*s", l.colWidth[b] + 1, "..");
    }
    fprintf(f, " | %*s\n", l.totalWidth, "Totals");
    printRule(f, l, dashes);
    for (int h = l.h0; h <= l.h1; h += l.step) {
        printLabel(f, h, l.rowWidth, " |");
        // The table is indexed by width first, then height, while printing goes row by row, so the
        // column is the first index.
        for (int b = l.w0; b <= l.w1; b += l.step)
            fmtno0(f, " ", entrySum(table, b, h, l.step), l.colWidth[b]);
        fmtno0(f, " | ", entrySum(table, 0, h, l.step), l.totalWidth);
        fputs("\n", f);
    }
    printRule(f, l, dashes);
    fprintf(f, "%*s |", l.rowWidth, "Totals");
    for (int b = l.w0; b <= l.w1; b += l.step)
        fmtno0(f, " ", entrySum(table, b, 0, l.step), l.colWidth[b]);
    // The corner entry is the grand total, taken as stored instead of being added up from the
    // cells.
    fmtno0(f, " | ", table[0][0], l.totalWidth);
    fputs("\n", f);
}

} // namespace

// Prints one mode block by plain word number, so the labels here depend on the same word order as
// the token tables. Words 0 (the total) and 20 are not printed, and a few appear out of order,
// such as 18 before 17. It serves the change and the call block alike.
void ztStats::qv_printModeStats(const ztStatsValModes *b, const char *prefix, FILE *f) const
{
    const float *w = b->w;
    fprintf(f, "%s\tEnables: lighting=%.0f texturing=%.0f fog=%.0f ctab=%.0f wireframe=%.0f "
               "hlight=%.0f\n",
            prefix, w[1], w[2], w[3], w[4], w[5], w[6]);
    fprintf(f, "%s\tshade=%.0f cullface=%.0f afunction=%.0f aa=%.0f transp=%.0f decal=%.0f "
               "decalsStencil=%.0f decalsDisplaced=%.0f decalPlanes=%.0f\n",
            prefix, w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
    fprintf(f, "%s\ttextures=%.0f (detailed=%.0f,  sharpened=%.0f) detailTextures=%.0f "
               "texLoads=%.0f texBytes=%.0f texEnvs=%.0f (blended=%.0f)\n",
            prefix, w[16], w[18], w[17], w[19], w[23], w[24], w[21], w[22]);
    fprintf(f, "%s\tmaterials=%.0f lights=%.0f (inf=%.0f,  local=%.0f) lmodels=%.0f "
               "(twoSided=%.0f, localViewer=%.0f \n",
            prefix, w[25], w[26], w[27], w[28], w[29], w[30], w[31]);
    fprintf(f, "%s\tfog=%.0f (ramps=%.0f) ctabs=%.0f hlights=%.0f\n", prefix, w[32], w[33],
            w[34], w[35]);
    fprintf(f, "%s\tenlpState=%.0f lpStates=%.0f entexGen=%.0f texGens=%.0f\n", prefix, w[36],
            w[37], w[38], w[39]);
    fprintf(f, "%s\tentexLODs=%.0f texLODs=%.0f entexMats=%.0f texMats=%.0f\n", prefix, w[40],
            w[41], w[42], w[43]);
    fflush(f);
}

// Prints the totals, then, if sizes are being gathered, two tables by width and height: the number
// of loads and their bytes. The ranges are found first, then the column widths, since printTable()
// needs the finished layout.
void ztStats::qv_printTexLoadStats(unsigned int verbose, const char *prefix, FILE *f) const
{
    const float *t = texLoads.w;
    fprintf(f, "%sTexture Load Statistics: \n", prefix);
    fprintf(f, "%s\tTotals: loads: %d  bytes: %d  rate: %.2fMbytes/sec\n", prefix,
            whole(t[ZTST_LOADS]), whole(t[ZTST_TEXELS]), t[ZTST_RATE]);
    fprintf(f, "%s\tMin load: %d bytes  minX=%d texels, minY=%d Texels", prefix,
            whole(t[ZTST_MIN_TEXELS]), whole(t[ZTST_MIN_WIDTH]), whole(t[ZTST_MIN_HEIGHT]));
    fprintf(f, "%s\tMax load: %d bytes  maxX=%d texels, maxY=%d Texels", prefix,
            whole(t[ZTST_MAX_TEXELS]), whole(t[ZTST_MAX_WIDTH]), whole(t[ZTST_MAX_HEIGHT]));
    // The tables are printed only when the class mode includes sizes; the totals above appear in
    // any case.
    if (!(classMode[ZTSTATS_CLASS_TEXLOAD] & ZTSTATS_TEXLOAD_SIZES))
        return;
    TableLayout l;
    // More detail shows every bucket; otherwise each in-between bucket is merged into the power of
    // 2 above it, which the headings call rounding up.
    l.step = verbose > 1 ? 1 : 2;
    // Both ranges come from the counts, and the byte table reuses them.
    range(texLoads.counts, true, l.step, &l.w0, &l.w1);
    range(texLoads.counts, false, l.step, &l.h0, &l.h1);
    int rowLabel = 99;
    for (int h = l.h0; h <= l.h1; h += l.step)
        if (isPowerBucket(h) && bucketSize(h) > rowLabel)
            rowLabel = (int)(bucketSize(h) < INT_MAX ? bucketSize(h) : INT_MAX);
    // At least 6, the length of \"Totals\", which is printed in this column too.
    l.rowWidth = digits(rowLabel) > 6 ? digits(rowLabel) : 6;
    // Each column must hold its heading and its byte total, which is as large as any cell in it
    // when no cell is negative. A column headed 256 with 196608 bytes gets max(3, 6) = 6. The
    // floor of 99 leaves two places for the dots.
    for (int b = l.w0; b <= l.w1; b += l.step) {
        double label = isPowerBucket(b) ? (double)bucketSize(b) : 99.0;
        double total = entrySum(texLoads.texels, b, 0, l.step);
        double m = label > 99.0 ? label : 99.0;
        l.colWidth[b] = digits(total > m ? total : m);
    }
    double grand = texLoads.texels[0][0];
    l.totalWidth = digits(grand) > 6 ? digits(grand) : 6;
    const char *rounded = l.step == 2 ? " rounded up to powers of " : "";
    fprintf(f, "Number of tex loads indexed by x,y size");
    if (l.step == 2)
        fprintf(f, "%s%d", rounded, 2);
    fprintf(f, ":\n");
    printTable(f, texLoads.counts, l);
    fprintf(f, "\n");
    fprintf(f, "Total bytes of tex loads indexed by x,y size");
    if (l.step == 2)
        fprintf(f, "%s%d", rounded, 2);
    fprintf(f, ":\n");
    printTable(f, texLoads.texels, l);
    fprintf(f, "\n\n");
}

// Prints the classes chosen by the bits of which, each limited to the parts its class mode has
// switched on. It is const and does not call qv_totalCounts(); it only reads the figures as they
// stand. A NULL prefix prints as nothing, a NULL file means stderr, and the result is 1 in every
// case.
int ztStats::print(unsigned int which, unsigned int verbose, const char *prefix, FILE *f) const
{
    if (prefix == NULL)
        prefix = "";
    if (f == NULL)
        f = stderr;
    bool all = which == ZTSTATS_ALL_CLASSES;
    const float *u = cpu.w;
    if (all || (which & ZTSTATS_CPU)) {
        unsigned int mode = classMode[ZTSTATS_CLASS_CPU];
        if (mode & ZTSTATS_CPU_SYS) {
            fprintf(f, "%sCPU Sys Stats:\n", prefix);
            fprintf(f, "%s\tCxt Switches: Process: %.0f, Gfx: %.0f\n", prefix,
                    u[ZTSU_CXT_SWITCHES], u[ZTSU_GFX_SWITCHES]);
            fprintf(f, "%s\tCPU Usage: busy=%.2f: user=%.2f kernel=%.2f intr=%.2f\n", prefix,
                    u[ZTSU_BUSY], u[ZTSU_USER], u[ZTSU_KERNEL], u[ZTSU_INTR]);
            fprintf(f, "%s\t\twait=%.2f waitCPU=%.2f waitgfx=%.2f, waitSwap=%.2f\n", prefix,
                    u[ZTSU_WAIT], u[ZTSU_WAIT_CPU], u[ZTSU_WAIT_GFX], u[ZTSU_WAIT_SWAP]);
            fprintf(f, "%s\t\tidle=%.2f\n", prefix, u[ZTSU_IDLE]);
            fprintf(f, "%s\tFifo-Full: No Waits: %.0f Waits: %.0f\n", prefix,
                    u[ZTSU_FIFO_NOWAIT], u[ZTSU_FIFO_WAIT]);
            fprintf(f, "%s\tSwapBuffers: %.0f gfxIOCtls: %.0f\n", prefix, u[ZTSU_SWAPS],
                    u[ZTSU_GFX_IOCTLS]);
        }
        if (mode & ZTSTATS_CPU_IND) {
            fprintf(f, "%sIndividual CPU Stats:\n", prefix);
            for (int i = 0; i < sysInfo.numCPUs && i < ZTSU_MAX_CPUS; i++) {
                // Processors without a start buffer are left out, but the others keep their own
                // numbers in the output.
                if (sysInfo.cpuStart[i] == NULL)
                    continue;
                // Moved back one word so that the system-wide indexes also fit a processor record:
                // for processor 1, c[ZTSU_BUSY] is the word at ZTSU_PER_CPU + ZTSU_CPU_WORDS +
                // ZTSU_BUSY - 1, the same one that perCpu() finds.
                const float *c = u + ZTSU_PER_CPU + i * ZTSU_CPU_WORDS - 1;
                fprintf(f, "%s\tCPU %d:\n", prefix, i);
                fprintf(f, "%s\t    CPU Usage: busy=%.2f: user=%.2f kernel=%.2f intr=%.2f\n",
                        prefix, c[ZTSU_BUSY], c[ZTSU_USER], c[ZTSU_KERNEL], c[ZTSU_INTR]);
                fprintf(f, "%s\t\twait=%.2f waitCPU=%.2f waitGfx=%.2f, waitSwap=%.2f\n", prefix,
                        c[ZTSU_WAIT], c[ZTSU_WAIT_CPU], c[ZTSU_WAIT_GFX], c[ZTSU_WAIT_SWAP]);
                fprintf(f, "%s\t\tidle=%.2f\n", prefix, c[ZTSU_IDLE]);
            }
        }
    }
    // Printed only when asked for by its own bit; a request for all classes leaves it out.
    if (!all && (which & ZTSTATS_GFXPIPE)) {
        const float *p = gfxPipe.w;
        fprintf(f, "%sGE Stats: mode = ", prefix);
        fprintf(f, "%sBtlnck Counts host=%d:xform=%d fill=%d total=%d\n", prefix,
                whole(p[ZTSP_HOST]), whole(p[ZTSP_XFORM]), whole(p[ZTSP_FILL]),
                whole(p[ZTSP_TOTAL]));
    }
    if (all || (which & ZTSTATS_FILL)) {
        unsigned int mode = classMode[ZTSTATS_CLASS_FILL];
        fprintf(f, "%sFill Stats: ", prefix);
        // The fill mode changes only the wording, to say what the pixel figure below was counted
        // from.
        if (mode & ZTSTATS_FILL_TRANSPARENT)
            fprintf(f, "%sfully transparent + ", prefix);
        if (mode & ZTSTATS_FILL_DEPTHCMP)
            fprintf(f, "%sdepth-compared:\n", prefix);
        else
            fprintf(f, "%spixels written:\n", prefix);
        // Scaled to millions: 2500000 pixels print as 2.500MPixels.
        fprintf(f, "%s\t%.3fMPixels  Avg. depth complexity: %.2f\n", prefix,
                fill.w[ZTSF_PIXELS] / 1000000.0f, fill.w[ZTSF_DEPTH_COMPLEXITY]);
    }
    if (all || (which & ZTSTATS_GEOMETRY)) {
        unsigned int mode = classMode[ZTSTATS_CLASS_GEOMETRY];
        const float *g = geom.w;
        if (mode & ZTSTATS_GEOM_GSETS) {
            fprintf(f, "%sGSet Stats:\n", prefix);
            fprintf(f, "\tgsets=%.0f flat=%.0f transp=%.0f, highlighted=%.0f, pvcolor=%.0f "
                       "pvnormal=%.0f texcoord=%.0f\n",
                    g[ZTSG_GSETS], g[ZTSG_FLAT], g[ZTSG_TRANSP], g[ZTSG_HLIGHT],
                    g[ZTSG_COLOR_BIND + 3], g[ZTSG_NORMAL_BIND + 3], g[ZTSG_TEXCOORD_BIND + 3]);
            fprintf(f, "%sGeometry Stats:\n", prefix);
            // The table by primitive type adds a line for each type, used or not, so it is kept
            // for higher verbosity.
            if (verbose > 1) {
                fprintf(f, "%s\tZentro Rendering Primitives and Corresponding GL Primitives:\n",
                        prefix);
                for (int t = 0; t <= ZTGS_LAST_PRIM_TYPE; t++)
                    fprintf(f, "%s\t\t%s: ztprims=%4.0f\tglprims=%4.0f\n", prefix, kPrimNames[t],
                            g[ZTSG_PRIMS + t], g[ZTSG_GLPRIMS + t]);
            }
            fprintf(f, "%s\tGL Primitives: total=%.0f tris=%.0f lines=%.0f points=%.0f\n",
                    prefix, g[ZTSG_TOTAL_GLPRIMS], g[ZTSG_TRIS], g[ZTSG_LINES], g[ZTSG_POINTS]);
            fprintf(f, "%s\tprimsPerGSet=%.2f primsPerGState=%.2f gsetsPerGState=%.2f\n", prefix,
                    g[ZTSG_PRIMS_PER_GSET], g[ZTSG_PRIMS_PER_GSTATE], g[ZTSG_GSETS_PER_GSTATE]);
            fprintf(f, "%s\tAttrs: verts=%.0f colors=%.0f normals=%.0f texcoords=%.0f "
                       "bytes=%.0f\n",
                    prefix, g[ZTSG_VERTS], g[ZTSG_COLORS], g[ZTSG_NORMALS], g[ZTSG_TEXCOORDS],
                    g[ZTSG_ATTR_BYTES]);
        }
        if (mode & ZTSTATS_GEOM_TSTRIP_LENGTHS) {
            const float *h = g + ZTSG_STRIP_HIST;
            fprintf(f, "Tris: avg tris per strip = %.2f\n", g[ZTSG_TRIS_PER_STRIP]);
            fprintf(f, "\tNumber of tris in strips of length:\n\t\t");
            // Entry len holds the count for strips of that length; entry 14 gathers 14 and longer
            // and is printed apart with a plus sign. The line breaks after 5 and 10 split the list
            // into three rows.
            for (int len = 1; len <= 13; len++) {
                fprintf(f, "length %d: %.0f ", len, h[len]);
                if (len == 5 || len == 10)
                    fprintf(f, "\n\t\t");
            }
            fprintf(f, "length %d+: %.0f\n", 14, h[14]);
        }
        if (mode & ZTSTATS_GEOM_MODES) {
            fprintf(f, "%sMode Change Stats:\n", prefix);
            qv_printModeStats(&modeChange, prefix, f);
            fprintf(f, "%sMode Call Stats:\n", prefix);
            qv_printModeStats(&modeCall, prefix, f);
            const float *s = state.w;
            fprintf(f, "%sState Stats:\n", prefix);
            fprintf(f, "%s\tgstates=%.0f gsindexes=%.0f push=%.0f pop=%.0f flush=%.0f "
                       "basic=%.0f\n",
                    prefix, s[ZTSS_GSTATES], s[ZTSS_GSINDEXES], s[ZTSS_PUSHES], s[ZTSS_POPS],
                    s[ZTSS_FLUSHES], s[ZTSS_BASICS]);
        }
        if (mode & ZTSTATS_GEOM_XFORMS) {
            const float *x = xform.w;
            fprintf(f, "%sTransform Stats:\n", prefix);
            fprintf(f, "%s\tpushmat=%.0f popmat=%.0f loadmat=%.0f multmat=%.0f\n", prefix,
                    x[ZTSX_PUSHES], x[ZTSX_POPS], x[ZTSX_LOADS], x[ZTSX_MULTS]);
            fprintf(f, "%s\ttranslate=%.0f rotate=%.0f scale=%.0f\n", prefix, x[ZTSX_TRANSLATES],
                    x[ZTSX_ROTATES], x[ZTSX_SCALES]);
        }
    }
    if (all || (which & ZTSTATS_TEXLOAD))
        qv_printTexLoadStats(verbose, prefix, f);
    if (all || (which & ZTSTATS_CALLIG)) {
        const float *c = callig.w;
        fprintf(f, "%sCalligraphic Stats:\n", prefix);
        fprintf(f, "%s\tpoints processed=%.0f sent=%.0f drawn=%.0f msecs=%.2f overrun=%.0f\n",
                prefix, c[ZTSC_PROCESSED], c[ZTSC_SENT], c[ZTSC_DRAWN], c[ZTSC_MSECS],
                c[ZTSC_OVERRUNS]);
    }
    fflush(f);
    return 1;
}
