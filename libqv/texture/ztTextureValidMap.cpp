// Valid maps: per level, one bit per quantum of a toroidally stored window
// of a virtual texture, with the window's position in the level.
#include <ztTextureValidMap.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <limits.h>
#include <string.h>

namespace {

// Clearing the lowest set bit leaves zero for a power of two: 8 & 7 is 0, but 12 & 11 is 8. The
// test n > 0 is needed because 0 would otherwise pass.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int minInt(int a, int b) { return a < b ? a : b; }
int maxInt(int a, int b) { return a > b ? a : b; }

// One axis of a box cut where it crosses a multiple of the map size: one
// or two pieces in map coordinates.
struct AxisPieces {
    // Pieces are half-open, [lo, hi). With n == 1 the second entries stay unset and must not be
    // read.
    int n;
    int lo[2], hi[2];
};

// Needs v1 > v0 and mapMask == mapSize - 1 with mapSize a power of two. With mapSize 8, the range
// [6, 11) becomes [6, 8) and [0, 3). Negative positions wrap the same way, since the mask works on
// two's complement.
AxisPieces splitAxis(int v0, int v1, int mapSize, int mapMask)
{
    AxisPieces p;
    // A longer range touches every stored position anyway; the cut keeps the result to two pieces.
    if (v1 > v0 + mapSize)
        v1 = v0 + mapSize;
    // The last position inside the range is used, not its end, so that a range ending on a
    // multiple of the map size stays whole: [0, 8) in a map of 8 gives last 7 and the piece [0,
    // 8).
    int last = v1 - 1;
    if ((v0 & ~mapMask) == (last & ~mapMask)) {
        p.n = 1;
        p.lo[0] = v0 & mapMask;
        p.hi[0] = (last & mapMask) + 1;
    } else {
        p.n = 2;
        p.lo[0] = v0 & mapMask;
        p.hi[0] = mapSize;
        p.lo[1] = 0;
        p.hi[1] = (last & mapMask) + 1;
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------- levels

void ztTextureValidMapLevel::clear()
{
    // Rows follow each other without padding, so the bit count is rounded up to words once, for
    // the whole level. construct() sizes the allocation with the same formula; the two must stay
    // equal.
    size_t words = ((size_t)columns() * (size_t)rows() + 31) / 32;
    memset(bits, 0, words * sizeof(uint32_t));
}

namespace {

// Calls f(c0, r0, c1, r1) for the bit rectangle of every piece of a box
// given in virtual texels of the level; the rectangle is widened outward
// to whole quanta. `aligned` tells whether the piece's four bounds are
// multiples of the quanta; `bounds` are the piece in map coordinates.
template <typename F>
void forEachPiece(const ztTextureValidMapLevel &l, int s0, int t0, int s1, int t1, F f)
{
    // splitAxis() needs non-empty ranges, so an empty or reversed box ends here without a call to
    // f.
    if (s0 >= s1 || t0 >= t1)
        return;
    AxisPieces ps = splitAxis(s0, s1, l.mapSize[0], l.mapMask[0]);
    AxisPieces pt = splitAxis(t0, t1, l.mapSize[1], l.mapMask[1]);
    int qs = l.quantum[0], qt = l.quantum[1];
    // A box that crosses the map edge on both axes gives four pieces, and f sees each on its own.
    for (int j = 0; j < pt.n; j++) {
        for (int i = 0; i < ps.n; i++) {
            int bounds[4] = {ps.lo[i], pt.lo[j], ps.hi[i], pt.hi[j]};
            // Cuts at 0 and at the map size lie on quantum bounds by themselves, because sizes are
            // powers of two and no quantum exceeds its map. What can fail is an edge that comes
            // from the box.
            bool aligned = bounds[0] % qs == 0 && bounds[2] % qs == 0 &&
                           bounds[1] % qt == 0 && bounds[3] % qt == 0;
            // Starts round down and ends round up: with a quantum of 4, [5, 9) gives columns [1,
            // 3), which cover texels 4 to 11.
            f(bounds[0] >> l.log2Quantum[0], bounds[1] >> l.log2Quantum[1],
              (bounds[2] + qs - 1) >> l.log2Quantum[0], (bounds[3] + qt - 1) >> l.log2Quantum[1],
              aligned, bounds);
        }
    }
}

// Sets (on) or clears the bits of columns [c0, c1) and rows [r0, r1).
void fillBits(ztTextureValidMapLevel &l, int c0, int r0, int c1, int r1, bool on)
{
    int cols = l.columns();
    for (int r = r0; r < r1; r++) {
        for (int c = c0; c < c1; c++) {
            // Bits are numbered row by row: with 8 columns, row 5 and column 3 give k = 43, which
            // is bit 11 of word 1. allBits() and isBitSet() use the same numbering.
            size_t k = (size_t)r * (size_t)cols + (size_t)c;
            uint32_t bit = 1u << (k & 31u);
            if (on)
                l.bits[k >> 5] |= bit;
            else
                l.bits[k >> 5] &= ~bit;
        }
    }
}

// Stops at the first clear bit; an empty rectangle counts as set.
bool allBits(const ztTextureValidMapLevel &l, int c0, int r0, int c1, int r1)
{
    int cols = l.columns();
    for (int r = r0; r < r1; r++) {
        for (int c = c0; c < c1; c++) {
            size_t k = (size_t)r * (size_t)cols + (size_t)c;
            if ((l.bits[k >> 5] & (1u << (k & 31u))) == 0)
                return false;
        }
    }
    return true;
}

} // namespace

// Marks a box as loaded. A quantum has a single bit, so a partly loaded one cannot be expressed,
// and a piece with an unaligned edge is reported and left as it was. The decision is made per
// piece: one piece of a wrapped box can be set while another is refused.
void ztTextureValidMapLevel::setBits(int s0, int t0, int s1, int t1)
{
    forEachPiece(*this, s0, t0, s1, t1,
                 [this](int c0, int r0, int c1, int r1, bool aligned, const int *b) {
                     if (!aligned) {
                         // The printed bounds are those of the piece in map coordinates, not the
                         // virtual box the caller passed.
                         fprintf(stderr,
                                 "zt WARNING: %dx%d level: load s0=%d,t0=%d,s1=%d,t1=%d not "
                                 "aligned to quanta %d,%d, not setting bits\n",
                                 levelSize[0], levelSize[1], b[0], b[1], b[2], b[3],
                                 quantum[0], quantum[1]);
                         return;
                     }
                     fillBits(*this, c0, r0, c1, r1, true);
                 });
}

// Pieces not aligned to the quanta clear every quantum they touch: a
// partly replaced quantum is no longer wholly valid.
void ztTextureValidMapLevel::clearBits(int s0, int t0, int s1, int t1)
{
    forEachPiece(*this, s0, t0, s1, t1,
                 [this](int c0, int r0, int c1, int r1, bool, const int *) {
                     fillBits(*this, c0, r0, c1, r1, false);
                 });
}

// Takes map coordinates and clips them to the map instead of wrapping. Like clearBits(), it widens
// to whole quanta, so a partly covered quantum is cleared.
void ztTextureValidMapLevel::clearBitsNoWrap(int s0, int t0, int s1, int t1)
{
    s0 = maxInt(s0, 0);
    t0 = maxInt(t0, 0);
    s1 = minInt(s1, mapSize[0]);
    t1 = minInt(t1, mapSize[1]);
    if (s0 >= s1 || t0 >= t1)
        return;
    fillBits(*this, s0 >> log2Quantum[0], t0 >> log2Quantum[1],
             (s1 + quantum[0] - 1) >> log2Quantum[0], (t1 + quantum[1] - 1) >> log2Quantum[1],
             false);
}

// Clips in s but wraps in t. recordTexLoad() passes the full map width, for which the s origin
// does not matter, together with a band of virtual rows that may cross the map edge.
void ztTextureValidMapLevel::clearBitsNoWrapS(int s0, int t0, int s1, int t1)
{
    s0 = maxInt(s0, 0);
    s1 = minInt(s1, mapSize[0]);
    // An empty t range must not reach splitAxis().
    if (s0 >= s1 || t0 >= t1)
        return;
    AxisPieces pt = splitAxis(t0, t1, mapSize[1], mapMask[1]);
    for (int j = 0; j < pt.n; j++)
        clearBitsNoWrap(s0, pt.lo[j], s1, pt.hi[j]);
}

// Pieces not aligned to the quanta test every quantum they touch.
int ztTextureValidMapLevel::areBitsSet(int s0, int t0, int s1, int t1) const
{
    // An empty box has nothing that could be invalid.
    if (s0 >= s1 || t0 >= t1)
        return 1;
    // A box larger than the map cannot be stored whole, and splitAxis() would cut it short and
    // leave the rest untested. The differences are taken in 64 bits because they can overflow an
    // int.
    if ((long long)s1 - s0 > mapSize[0] || (long long)t1 - t0 > mapSize[1])
        return 0;
    bool all = true;
    // forEachPiece() cannot be stopped early, so the flag makes the remaining calls do nothing
    // once a piece has failed.
    forEachPiece(*this, s0, t0, s1, t1,
                 [this, &all](int c0, int r0, int c1, int r1, bool, const int *) {
                     if (all && !allBits(*this, c0, r0, c1, r1))
                         all = false;
                 });
    return all ? 1 : 0;
}

// Positions are wrapped, not range checked: with a map of 8, s = 2 and s = 10 read the same bit.
// The answer is about the virtual texel only if that texel lies in the map range.
int ztTextureValidMapLevel::isBitSet(int s, int t) const
{
    size_t c = (size_t)((s & mapMask[0]) >> log2Quantum[0]);
    size_t r = (size_t)((t & mapMask[1]) >> log2Quantum[1]);
    size_t k = r * (size_t)columns() + c;
    return (bits[k >> 5] >> (k & 31u)) & 1u;
}

// Tests the position alone and does not look at bits. Callers need it before areBitsSet(), which
// wraps and would answer for whichever texel shares the storage. The upper bounds are summed in 64
// bits so that they cannot overflow.
int ztTextureValidMapLevel::inRange(int s0, int t0, int s1, int t1) const
{
    return s0 >= origin[0] && t0 >= origin[1] && (long long)s1 <= (long long)origin[0] + mapSize[0] &&
           (long long)t1 <= (long long)origin[1] + mapSize[1];
}

// ---------------------------------------------------------------- the map

ztTextureValidMap::ztTextureValidMap() : numLevels(0), levels(NULL) {}

ztTextureValidMap::~ztTextureValidMap() { destruct(); }

// Rounds down: 1 gives 0, 8 and 9 both give 3. Zero and negative values give -1.
int ztTextureValidMap::floorlog2int(int n)
{
    if (n <= 0)
        return -1;
    int l = 0;
    while (n > 1) {
        n >>= 1;
        l++;
    }
    return l;
}

namespace {

// n is the number of leading levels that own a bit array, which is less than the array length when
// construct() fails midway. The bit arrays go first, since the pointers to them live in the level
// array.
void releaseLevels(ztTextureValidMapLevel *levels, int n)
{
    if (levels == NULL)
        return;
    for (int i = 0; i < n; i++)
        ztMemory::unrefDelete(levels[i].bits);
    ztMemory::unrefDelete(levels);
}

} // namespace

// Builds the complete new level array aside and swaps it in at the end, so a failure returns 0 and
// leaves the present map as it was. Returns 1 on success.
int ztTextureValidMap::construct(int vs, int vt, int ms, int mt, int ps, int pt, int qs, int qt,
                                 void *arena)
{
    // The masks and shifts used for wrapping and for finding quanta hold only for powers of two.
    if (!isPowerOfTwo(vs) || !isPowerOfTwo(vt) || !isPowerOfTwo(ms) || !isPowerOfTwo(mt) ||
        !isPowerOfTwo(ps) || !isPowerOfTwo(pt) || !isPowerOfTwo(qs) || !isPowerOfTwo(qt)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTextureValidMap::construct() Sizes must be powers of two: virtual %dx%d, "
                 "map %dx%d, period %dx%d, quantum %dx%d.",
                 vs, vt, ms, mt, ps, pt, qs, qt);
        return 0;
    }
    // Levels go down until the longer side is 1: 1024x256 gives 11 levels.
    int n = floorlog2int(maxInt(vs, vt)) + 1;
    // Origins, tracing flags and bits are not set below; they rely on calloc returning zeroed
    // memory.
    ztTextureValidMapLevel *fresh = (ztTextureValidMapLevel *)ztMemory::calloc(
        (unsigned int)n, (unsigned int)sizeof(ztTextureValidMapLevel), arena);
    if (fresh == NULL)
        return 0;
    // This reference, like the one taken on each bit array, is given back by unrefDelete() in
    // releaseLevels().
    ztMemory::ref(fresh);
    const int virt[2] = {vs, vt}, map[2] = {ms, mt}, per[2] = {ps, pt}, quant[2] = {qs, qt};
    for (int i = 0; i < n; i++) {
        ztTextureValidMapLevel &l = fresh[i];
        for (int a = 0; a < 2; a++) {
            // The shorter side stays at 1 once it gets there: 8x2 goes on as 4x1, 2x1 and 1x1.
            l.levelSize[a] = maxInt(virt[a] >> i, 1);
            // On levels no larger than the map, the map holds the whole level, so its origin stays
            // at 0. Period and quantum shrink along with the level, the quantum after the period
            // because it is limited by it.
            l.mapSize[a] = minInt(l.levelSize[a], map[a]);
            l.period[a] = minInt(l.levelSize[a], per[a]);
            l.quantum[a] = minInt(l.period[a], quant[a]);
            l.levelMask[a] = l.levelSize[a] - 1;
            l.mapMask[a] = l.mapSize[a] - 1;
            l.log2Quantum[a] = floorlog2int(l.quantum[a]);
        }
        // Happens when the map is smaller than both period and quantum: a map of 8 with period and
        // quantum 16 on a level of 64 leaves a quantum of 16, which does not fit.
        if (l.quantum[0] > l.mapSize[0] || l.quantum[1] > l.mapSize[1]) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTextureValidMap::construct() Quantum %dx%d of level %d is larger "
                     "than its map %dx%d.",
                     l.quantum[0], l.quantum[1], i, l.mapSize[0], l.mapSize[1]);
            // Level i has no bits yet, so just the levels before it are released.
            releaseLevels(fresh, i);
            return 0;
        }
        size_t words = ((size_t)l.columns() * (size_t)l.rows() + 31) / 32;
        // calloc takes unsigned int counts; the test keeps the casts and the byte size from
        // overflowing.
        if (words > UINT_MAX / sizeof(uint32_t) ||
            (l.bits = (uint32_t *)ztMemory::calloc((unsigned int)words,
                                                   (unsigned int)sizeof(uint32_t), arena)) ==
                NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztTextureValidMap::construct() Cannot allocate the bits of level %d.", i);
            releaseLevels(fresh, i);
            return 0;
        }
        ztMemory::ref(l.bits);
    }
    // From here on nothing can fail, so the old levels may go.
    destruct();
    levels = fresh;
    numLevels = n;
    return 1;
}

void ztTextureValidMap::destruct()
{
    releaseLevels(levels, numLevels);
    levels = NULL;
    numLevels = 0;
}

// After destruct() the count is 0, so each index gives NULL.
ztTextureValidMapLevel *ztTextureValidMap::getLevel(int i) const
{
    return (i >= 0 && i < numLevels) ? &levels[i] : NULL;
}

ztTextureValidMapLevel *ztTextureValidMap::checkLevel(const char *function, int level) const
{
    ztTextureValidMapLevel *l = getLevel(level);
    if (l == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Level %d out of range: the map has %d levels.",
                 function, level, numLevels);
    return l;
}

// The flag is stored in the levels themselves, so levels built by a later construct() start
// without it.
void ztTextureValidMap::setTracing(int flag)
{
    for (int i = 0; i < numLevels; i++)
        levels[i].tracing = flag;
}

// Records that a box of texels was loaded. The order matters: the map range moves first and drops
// the bits whose storage changes owner, then other texels that share the box's storage are
// cleared, and last the box is set. Returns 0 for a bad level or a box that does not fit, with the
// map unchanged.
int ztTextureValidMap::recordTexLoad(int level, int s, int t, int ws, int wt)
{
    ztTextureValidMapLevel *l = checkLevel("ztTextureValidMapRecordTexLoad", level);
    if (l == NULL)
        return 0;
    // Summed in 64 bits, so that the test against the level size below sees the true end even for
    // huge arguments.
    long long s1 = (long long)s + ws, t1 = (long long)t + wt;
    // Traced before the checks, so rejected loads show up too.
    if (l->tracing)
        fprintf(stderr, "%dx%d tex load %d,%d .. %lld,%lld\n", l->levelSize[0], l->levelSize[1],
                s, t, s1, t1);
    if (s < 0 || t < 0 || ws < 0 || wt < 0 || s1 > l->levelSize[0] || t1 > l->levelSize[1] ||
        ws > l->mapSize[0] || wt > l->mapSize[1]) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTextureValidMapRecordTexLoad() Load %d,%d size %dx%d does not fit level %d "
                 "(%dx%d, map %dx%d).",
                 s, t, ws, wt, level, l->levelSize[0], l->levelSize[1], l->mapSize[0],
                 l->mapSize[1]);
        return 0;
    }
    // An empty load succeeds without moving the map range.
    if (ws == 0 || wt == 0)
        return 1;
    const int box0[2] = {s, t}, box1[2] = {(int)s1, (int)t1};

    // Move the map range minimally so that it holds the box.
    int old[2] = {l->origin[0], l->origin[1]};
    // With a map of 8 at origin 0, the box [6, 10) moves the origin to 2. The box is no longer
    // than the map, so at most one of the two tests moves an axis, and because the box lies in the
    // level the range stays in it too.
    int now[2] = {old[0], old[1]};
    for (int a = 0; a < 2; a++) {
        if (box0[a] < now[a])
            now[a] = box0[a];
        if (box1[a] > now[a] + l->mapSize[a])
            now[a] = box1[a] - l->mapSize[a];
    }
    if (now[0] != old[0] || now[1] != old[1]) {
        int ms = l->mapSize[0], mt = l->mapSize[1];
        // The old and new ranges share texels only if both axes moved by less than the map size;
        // otherwise no bit can be kept.
        bool overlap = (now[0] > old[0] ? now[0] - old[0] : old[0] - now[0]) < ms &&
                       (now[1] > old[1] ? now[1] - old[1] : old[1] - now[1]) < mt;
        if (overlap) {
            // Clear the storage the new range takes over from the old.
            if (now[1] < old[1])
                l->clearBitsNoWrapS(0, now[1], ms, old[1]);
            else if (now[1] > old[1])
                l->clearBitsNoWrapS(0, old[1] + mt, ms, now[1] + mt);
            // Rows common to both ranges, [2, 8) in that example. The other rows were cleared over
            // their full width above, so the columns need clearing here alone.
            int r0 = maxInt(now[1], old[1]), r1 = minInt(now[1], old[1]) + mt;
            if (now[0] < old[0])
                l->clearBits(now[0], r0, old[0], r1);
            else if (now[0] > old[0])
                l->clearBits(old[0] + ms, r0, now[0] + ms, r1);
        } else {
            l->clear();
        }
        // The search for copies below reads the origin, so it must be the new one by then.
        l->origin[0] = now[0];
        l->origin[1] = now[1];
    }

    // Every copy of the box moved by whole periods shares its storage:
    // clear it where it overlaps the map range.
    int ps = l->period[0], pt = l->period[1];
    long long r0[2] = {l->origin[0], l->origin[1]};
    long long r1[2] = {r0[0] + l->mapSize[0], r0[1] + l->mapSize[1]};
    // Shifts k with box0 + k p < r1 and box1 + k p > r0.
    auto firstShift = [](long long b1, long long lo, long long p) {
        long long d = lo - b1 + 1; // k p >= d
        return d >= 0 ? (d + p - 1) / p : -((-d) / p);
    };
    // The counterpart, d / p rounded down: with b0 = 6, hi = 16 and p = 4, d is 9 and k is 2,
    // which moves the start to 14.
    auto lastShift = [](long long b0, long long hi, long long p) {
        long long d = hi - 1 - b0; // k p <= d
        return d >= 0 ? d / p : -((-d + p - 1) / p);
    };
    // The box itself lies in the range, so shift 0 is always included. With a map of 16 at origin
    // 0, period 8 and box [2, 4), k runs from 0 to 1 and the copy [10, 12) is cleared. A period at
    // least as long as the map leaves no other shift on that axis.
    long long kLo = firstShift(box1[0], r0[0], ps), kHi = lastShift(box0[0], r1[0], ps);
    long long jLo = firstShift(box1[1], r0[1], pt), jHi = lastShift(box0[1], r1[1], pt);
    for (long long j = jLo; j <= jHi; j++) {
        for (long long k = kLo; k <= kHi; k++) {
            if (j == 0 && k == 0)
                continue;
            long long a0 = box0[0] + k * ps, a1 = box1[0] + k * ps;
            long long b0 = box0[1] + j * pt, b1 = box1[1] + j * pt;
            // The shift limits guarantee that the clipped copy is not empty, and clipping brings
            // its bounds back into int range for the casts.
            a0 = a0 > r0[0] ? a0 : r0[0];
            a1 = a1 < r1[0] ? a1 : r1[0];
            b0 = b0 > r0[1] ? b0 : r0[1];
            b1 = b1 < r1[1] ? b1 : r1[1];
            l->clearBits((int)a0, (int)b0, (int)a1, (int)b1);
        }
    }

    // Must come after the clearing: a box longer than a period overlaps its own copies, which
    // would otherwise wipe bits just set.
    l->setBits(box0[0], box0[1], box1[0], box1[1]);
    return 1;
}

// Tells whether a box is in the map range with each quantum it touches set. A bad level or
// negative size is reported and gives 0; an empty box on an existing level gives 1.
int ztTextureValidMap::isValid(int level, int s, int t, int ws, int wt) const
{
    const ztTextureValidMapLevel *l = checkLevel("ztTextureValidMapIsValid", level);
    if (l == NULL)
        return 0;
    if (ws < 0 || wt < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTextureValidMapIsValid() Negative box size %dx%d.", ws, wt);
        return 0;
    }
    if (ws == 0 || wt == 0)
        return 1;
    long long s1 = (long long)s + ws, t1 = (long long)t + wt;
    // The limit tests come first so that the casts to int are exact, and the range test comes
    // before the bits because bit lookups wrap.
    if (s1 > INT_MAX || t1 > INT_MAX || !l->inRange(s, t, (int)s1, (int)t1))
        return 0;
    return l->areBitsSet(s, t, (int)s1, (int)t1);
}

// Tests, level by level, the window of one period around a center given in texels of level 0,
// shrunk by iborder on each side. Returns 1 if no level fails. The loop does not stop at a
// failure, so that verbose output can list each failing level.
int ztTextureValidMap::isValidCenter(int cs, int ct, int iborder, int verbose) const
{
    int invalid = 0;
    bool first = true;
    if (verbose)
        fflush(stdout);
    for (int i = 0; i < numLevels; i++) {
        const ztTextureValidMapLevel &l = levels[i];
        int lo[2], hi[2];
        // A period that spans the level needs no centering: the level is tested whole and without
        // border.
        if (l.period[0] == l.levelSize[0]) {
            lo[0] = lo[1] = 0;
            hi[0] = l.levelSize[0];
            hi[1] = l.levelSize[1];
        } else {
            const int c[2] = {cs, ct};
            for (int a = 0; a < 2; a++) {
                // Taken from the sizes rather than from i, because a side that has reached 1 stops
                // shrinking: for 1024x4, level 3 has t size 1 and a t shift of 2.
                int shift = floorlog2int(levels[0].levelSize[a]) - floorlog2int(l.levelSize[a]);
                // The low edge is rounded down to a quantum. A center of 1000 with shift 1, period
                // 256 and quantum 32 gives 500 - 128 = 372, then 352; with iborder 16 the window
                // is [368, 592).
                long long v = ((long long)c[a] >> shift) - l.period[a] / 2;
                v &= ~(long long)(l.quantum[a] - 1);
                long long a0 = v + iborder, a1 = v + l.period[a] - iborder;
                // A window wholly outside the level collapses to an empty one.
                a0 = a0 < 0 ? 0 : (a0 > l.levelSize[a] ? l.levelSize[a] : a0);
                a1 = a1 < 0 ? 0 : (a1 > l.levelSize[a] ? l.levelSize[a] : a1);
                lo[a] = (int)a0;
                hi[a] = (int)a1;
            }
        }
        // An empty window, off the level or used up by the border, counts as valid.
        bool valid = lo[0] >= hi[0] || lo[1] >= hi[1] ||
                     (l.inRange(lo[0], lo[1], hi[0], hi[1]) &&
                      l.areBitsSet(lo[0], lo[1], hi[0], hi[1]));
        if (!valid) {
            invalid++;
            if (verbose) {
                printf("%s%d", first ? "Levels " : ", ", i);
                first = false;
            }
        }
    }
    if (verbose) {
        if (invalid == 0)
            printf("All levels valid");
        else
            printf(" invalid");
        printf(" at center=%d,%d, iborder=%d\n", cs, ct, iborder);
        fflush(stdout);
    }
    return invalid == 0 ? 1 : 0;
}

namespace {

// Draws the map in virtual order, highest t first, with two rows of quanta per text line: '.' is
// the lower one set, '"' the upper, ':' both.
void printLevel(const ztTextureValidMapLevel &l, int index, FILE *f)
{
    int cols = l.columns(), rows = l.rows();
    int qs = l.quantum[0], qt = l.quantum[1], mt = l.mapSize[1];
    fprintf(f, "%dx%d level %d:\n", l.levelSize[0], l.levelSize[1], index);
    fprintf(f, "   Map range = %d,%d .. %d,%d of %d,%d .. %d,%d\n", l.origin[0], l.origin[1],
            l.origin[0] + l.mapSize[0], l.origin[1] + mt, 0, 0, l.levelSize[0], l.levelSize[1]);
    auto border = [&]() {
        fputs("   +", f);
        for (int c = 0; c < cols; c++)
            fputc('-', f);
        fputs("+\n", f);
    };
    border();
    // With an odd number of rows the top line has a lower half only. Four rows of quantum 8 start
    // at y = 16 and then 0; a single row starts at y = 0.
    for (int y = (rows % 2) ? mt - qt : mt - 2 * qt; y >= 0; y -= 2 * qt) {
        fputs("   |", f);
        for (int c = 0; c < cols; c++) {
            // Starting from the origin undoes the toroidal storage, since isBitSet() wraps the
            // position back.
            int s = l.origin[0] + c * qs;
            int lower = l.isBitSet(s, l.origin[1] + y);
            // Past the top of the range the lookup would wrap to the bottom row, so the upper half
            // is taken as clear.
            int upper = y + qt < mt ? l.isBitSet(s, l.origin[1] + y + qt) : 0;
            fputc(lower ? (upper ? ':' : '.') : (upper ? '"' : ' '), f);
        }
        fputs("|\n", f);
    }
    border();
}

} // namespace

// Prints the levels whose two sides both lie in [minSize, maxSize]. A NULL file means stdout.
void ztTextureValidMap::printLevels(FILE *file, int minSize, int maxSize) const
{
    if (file == NULL)
        file = stdout;
    for (int i = 0; i < numLevels; i++) {
        const ztTextureValidMapLevel &l = levels[i];
        if (l.levelSize[0] >= minSize && l.levelSize[0] <= maxSize &&
            l.levelSize[1] >= minSize && l.levelSize[1] <= maxSize)
            printLevel(l, i, file);
    }
}

int ztTextureValidMap::print(unsigned int, unsigned int maxSize, const char *prefix,
                             FILE *file) const
{
    if (file == NULL)
        file = stdout;
    fprintf(file, "%sztTextureValidMap: %p\n", prefix ? prefix : "", (const void *)this);
    // The limit is unsigned here but an int in printLevels(), so larger values are capped instead
    // of turning negative.
    printLevels(file, 0, maxSize > INT_MAX ? INT_MAX : (int)maxSize);
    return 1;
}
