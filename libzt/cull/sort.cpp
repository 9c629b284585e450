// Bin sorting: range keys, the grouping of a state-sorted bin by
// geometry state refined token by token, the partition sort of range and
// draw-order bins, and the hash sizes.
#include <ztCuller.h>
#include <ztChannel.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztString.h>

#include "cull/cull.h"
#include "cull/hooks.h"

#include <math.h>

namespace {

// The largest primes below 2^2, 2^3, ... 2^31.
const int hashSizes[] = {3,        7,         13,        31,        61,        127,
                         251,      509,       1021,      2039,      4093,      8191,
                         16381,    32749,     65521,     131071,    262139,    524287,
                         1048573,  2097143,   4194301,   8388593,   16777213,  33554393,
                         67108859, 134217689, 268435399, 536870909, 1073741789, 2147483647};

// The words a descriptor has at most (its mode, 62 tokens, the end).
const int descriptorWords = 64;

// How a state token keys a group.
enum TokenKind { NotAToken, Enable, Mode, AlphaRef, Attribute };

// The kind decides two things: how zt_tokenKey turns the state's value into a key, and whether
// zt_refine uses that key as a direct bucket index (Enable) or merges by it (the other kinds).
// zt_prepareByState skips a NotAToken with a warning, so a token must be listed here before a
// descriptor can group by it.
TokenKind tokenKind(uint64_t token)
{
    switch (token) {
    case ZTSTATE_ENLIGHTING: case ZTSTATE_ENTEXTURE: case ZTSTATE_ENFOG:
    case ZTSTATE_ENCOLORTABLE: case ZTSTATE_ENWIREFRAME: case ZTSTATE_ENHIGHLIGHTING:
    case ZTSTATE_ENLPOINTSTATE: case ZTSTATE_ENTEXGEN:
        return Enable;
    case ZTSTATE_TRANSPARENCY: case ZTSTATE_ALPHAFUNC: case ZTSTATE_ANTIALIAS:
    case ZTSTATE_CULLFACE: case ZTSTATE_DECAL: case ZTSTATE_SHADEMODEL:
        return Mode;
    case ZTSTATE_ALPHAREF:
        return AlphaRef;
    case ZTSTATE_FRONTMTL: case ZTSTATE_TEXTURE: case ZTSTATE_TEXENV: case ZTSTATE_COLORTABLE:
    case ZTSTATE_BACKMTL: case ZTSTATE_FOG: case ZTSTATE_LIGHTMODEL: case ZTSTATE_LIGHTS:
    case ZTSTATE_HIGHLIGHT: case ZTSTATE_LPOINTSTATE: case ZTSTATE_TEXGEN:
        return Attribute;
    default:
        return NotAToken;
    }
}

// The partition sort: three-way, the run of keys equal to the pivot kept
// in the middle, recursing into the smaller side. cmp(r, key) < 0 when
// r's key is less than key.
template <class Key, class Cmp>
void partitionSort(_ztGSetState **a, int lo, int hi, Key keyOf, Cmp cmp)
{
    // The range is lo up to but not including hi, so one or no element is already sorted. The loop
    // goes on with the larger side while the call takes the smaller, which keeps the recursion
    // depth logarithmic.
    while (hi - lo > 1) {
        const int m = lo + (hi - lo) / 2;
        const auto pivot = keyOf(a[m]);
        // The run of pivot keys is a[el] to a[eh], both ends included, and starts as the middle
        // element alone. Elements before i are less than the pivot and those after j are greater;
        // the stretches from i to el and from eh to j are still unscanned.
        int el = m, eh = m;
        int i = lo, j = hi - 1;
    leftScan:
        while (i < el) {
            const int c = cmp(a[i], pivot);
            if (c < 0) {
                i++;
            } else if (c == 0) {
                el--;
                _ztGSetState *t = a[el];
                a[el] = a[i];
                a[i] = t;
            } else {
                break;
            }
        }
        while (j > eh) {
            _ztGSetState *y = a[j];
            const int c = cmp(y, pivot);
            if (c < 0) {
                // The left side has no greater element to trade, so the run shifts right by one:
                // the element just behind it goes to j, the run's first goes behind its end, and y
                // takes the freed place in front. j stays, since a[j] now holds an element not yet
                // compared.
                if (i == el) {
                    eh++;
                    a[j] = a[eh];
                    a[eh] = a[el];
                    a[el] = y;
                    el++;
                    i = el;
                    continue;
                }
                a[j] = a[i];
                a[i] = y;
                j--;
                i++;
                goto leftScan;
            }
            if (c > 0) {
                j--;
            } else {
                eh++;
                a[j] = a[eh];
                a[eh] = y;
            }
        }
        // With keys 3, 1, 2 the pivot is 1 at index 1. The 3 stops the left scan and the 2 stays
        // on the right, so this step moves the run to index 0 and puts the 3 at index 1. The left
        // side is then empty and the loop goes on with 3, 2.
        if (i < el) {
            // a[i] is greater than the pivot and nothing on the right is
            // less: it goes behind the run, which moves left by one.
            el--;
            _ztGSetState *x = a[i];
            a[i] = a[el];
            a[el] = a[j];
            a[j] = x;
            eh--;
            j = eh;
            goto leftScan;
        }
        // The run itself is in its final place and is left out of both sides, so a range of equal
        // keys finishes in one pass.
        if (el - lo >= hi - eh) {
            partitionSort(a, eh + 1, hi, keyOf, cmp);
            hi = el;
        } else {
            partitionSort(a, lo, el, keyOf, cmp);
            lo = eh + 1;
        }
    }
}

// A string has no draw order: it sorts as a set that was given none.
uint32_t drawOrderOf(const _ztGSetState *r) { return r->gset ? r->gset->getDrawOrder() : 0xffffffffu; }

} // namespace

// Picks the first prime that is not below n: 1000 gives 1021 and 2040 gives 4093. Zero and
// negative n give 3.
int _ztCuller::zt_getHashSize(int n)
{
    for (int size : hashSizes)
        if (size >= n)
            return size;
    // The last entry is the largest 32-bit int, so the loop has returned before this for any n of
    // that size.
    return hashSizes[sizeof hashSizes / sizeof hashSizes[0] - 1];
}

void _ztCuller::zt_qsortRangeBin(_ztGSetState **a, int lo, int hi)
{
    partitionSort(
        a, lo, hi, [](const _ztGSetState *r) { return r->rangeKey; },
        [](const _ztGSetState *r, float key) { return r->rangeKey < key ? -1 : (r->rangeKey > key ? 1 : 0); });
}

void _ztCuller::zt_qsortDrawOrderBin(_ztGSetState **a, int lo, int hi)
{
    partitionSort(a, lo, hi, drawOrderOf, [](const _ztGSetState *r, uint32_t key) {
        // The signed difference orders values less than 2^31 apart. A record without a draw order
        // has 0xffffffff, which against 5 gives -6, so it sorts ahead of sets with small orders, 0
        // included.
        const int32_t d = (int32_t)(drawOrderOf(r) - key);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    });
}

/* ---------------- range keys ---------------- */

void _ztCuller::zt_rangeKeys(_ztVoidList *records, int64_t mode)
{
    const int n = records->count;
    // Several records are keyed in the level's coordinates, one alone in
    // the world's.
    if (n > 1 && cachedEye == NULL)
        zt_getXEye();
    // The eye is fetched once above and shared by the records of the loop, so these must belong to
    // the current transform.
    for (int k = 0; k < n; k++) {
        _ztGSetState *r = static_cast<_ztGSetState *>((*records)[k]);
        ztBox box;
        if (r->gset)
            r->gset->getBound(&box);
        else
            box = *r->string->getBBox();
        // The key is measured to the centre of the bounding box, not to its nearest point, so
        // large sets that overlap in depth can sort differently from what their surfaces suggest.
        ztVec3 c = (box.min + box.max) * 0.5f;
        // The billboard's position is added because the set's bound is relative to it; without
        // this the sets of one billboard at several positions would get keys that ignore where
        // they stand.
        if (r->billboard && _ztCullHooks.bboardPos) {
            ztVec3 pos;
            _ztCullHooks.bboardPos(r->billboard, r->gsetIndex, pos);
            c += pos;
        }
        ztVec3 d;
        // A lone record has its centre taken to the world, which costs one point transform and no
        // matrix inverse. At depth 0 local and world coordinates are the same, so the matrix is
        // not applied.
        if (n > 1) {
            d = *cachedEye - c;
        } else {
            if (matDepth >= 1)
                c.xformPt(c, *matStack.topMat);
            d = worldEye - c;
        }
        // The squared distance orders as the distance does and saves the root. The sort is
        // ascending, so the other direction negates the key: distances 2 and 5 give 4 and 25 front
        // to back, but -4 and -25 otherwise, which puts the farther one first.
        const float key = d.dot(d);
        r->rangeKey = mode == ZTSORT_FRONT_TO_BACK ? key : -key;
    }
}

/* ---------------- grouping by state ---------------- */

_ztGStateState *_ztCuller::zt_getGStateState(const _ztGSetState *r)
{
    // Groups come from blocks of ztCullPoolBlock. The allocation is raw memory, so the record
    // lists are constructed in place here, once per block; the culler's destructor destroys them
    // by hand before it frees the block.
    if (groupPool.count == 0) {
        _ztGStateState *block = static_cast<_ztGStateState *>(
            ztStruct::malloc(sizeof(_ztGStateState) * ztCullPoolBlock));
        groupBlocks.append(block);
        for (int i = 0; i < ztCullPoolBlock; i++) {
            ::new (&block[i].records) _ztVoidList(4);
            groupPool.append(&block[i]);
        }
    }
    _ztGStateState *g = static_cast<_ztGStateState *>(groupPool[--groupPool.count]);
    // The group takes its state and inherit mask from one record, which then stands for the
    // records appended to it. Setting the count to 0 drops the records of an earlier use and keeps
    // the list's storage.
    g->gstate = r->gstate;
    g->inherit = (uint32_t)r->inherit;
    g->records.count = 0;
    return g;
}

long _ztCuller::zt_tokenKey(const _ztGStateState *g, uint64_t token) const
{
    // A token the state inherits has no value of its own there, so the key comes from the global
    // state that copyGlobalState took.
    const ztGeoState *gs = (g->inherit & token) ? globalState : g->gstate;
    switch (tokenKind(token)) {
    case Enable:
        // Reduced to exactly 0 or 1 because zt_refine uses the key as a bucket index within a
        // range of two.
        return gs->getMode(token) != 0 ? 1 : 0;
    case Mode:
        return (long)(uint16_t)gs->getMode(token);
    case AlphaRef: {
        const float ref = gs->alphaRef;
        // Converting a float outside the int range is undefined, so such a value keys as 0; a NaN
        // fails the comparison and keys as 0 too.
        return fabsf(ref) < 2147483648.0f ? (long)(int32_t)ref : 0;
    }
    case Attribute:
        // Attributes are keyed by address, so two separate objects with equal contents count as
        // different.
        return ztCullPtrKey(token == ZTSTATE_LIGHTS ? (const void *)gs->lights
                                                    : gs->getAttr(token));
    default:
        return 0;
    }
}

void _ztCuller::zt_refine(uint64_t token, int first, _ztHashTable *&prev, _ztHashTable *&next,
                          _ztVoidList *out)
{
    // Splits the buckets of prev by one more token into next. The first token has no table to
    // start from and takes groupList instead. Small buckets leave the process into out, which is
    // why out fills up before the last token is reached.
    const bool enable = tokenKind(token) == Enable;
    if (first) {
        for (int i = 0; i < groupList.count; i++) {
            _ztGStateState *g = static_cast<_ztGStateState *>(groupList[i]);
            const long key = zt_tokenKey(g, token);
            if (enable)
                next->add((int)key, g);
            else
                next->merge(key, g);
        }
    } else {
        int offset = 0;
        for (int n = 0; n < prev->getNumNonEmpty(); n++) {
            const _ztHashBucket *bucket = prev->getNonEmpty(n);
            const int k = bucket->count;
            if (k <= 2) {
                // Settled: no later token can split them.
                for (int e = 0; e < k; e++)
                    out->append(bucket->elements[e].value);
                continue;
            }
            // A bucket being split gets its own range of next, so groups that an earlier token
            // told apart cannot meet again. Under a Mode token, buckets of 5 and 3 groups use
            // indexes 0 to 9 and 10 to 15. The ranges add up to at most twice the number of
            // groups, which the table sizes in zt_prepareByState allow for.
            for (int e = 0; e < k; e++) {
                _ztGStateState *g = static_cast<_ztGStateState *>(bucket->elements[e].value);
                const long key = zt_tokenKey(g, token);
                if (enable)
                    next->add(offset + (int)key, g);
                else
                    next->merge(key, offset, 2 * k, g);
            }
            offset += enable ? 2 : 2 * k;
        }
    }
    // prev and next are the caller's pointers, so after the swap prev holds the new buckets and
    // next is empty, ready for the following token.
    _ztHashTable *filled = next;
    next = prev;
    prev = filled;
    next->reset();
}

void _ztCuller::zt_prepareByState(_ztVoidList *records, _ztVoidList *out, const uint64_t *sort)
{
    const int n = records->count;
    // One or two records get a group each, even when they share a geometry state, and the
    // descriptor is not read. No records leave out as it was.
    if (n <= 2) {
        for (int k = 0; k < n; k++) {
            _ztGSetState *r = static_cast<_ztGSetState *>((*records)[k]);
            _ztGStateState *g = zt_getGStateState(r);
            g->records.append(r);
            out->append(g);
        }
        return;
    }
    for (_ztHashTable *&t : stateTables) {
        // zt_refine needs up to two buckets per record. With 600 records a table of 1021 is
        // replaced by one of 2039; a larger table is kept for later bins.
        if (t->getNumBuckets() < 2 * n) {
            delete t;
            t = new _ztHashTable(zt_getHashSize(2 * n));
        }
        t->reset();
    }

    // One group per geometry state, in the order the states were met.
    _ztHashTable *byState = stateTables[0];
    for (int k = 0; k < n; k++) {
        _ztGSetState *r = static_cast<_ztGSetState *>((*records)[k]);
        byState->merge(ztCullPtrKey(r->gstate), r);
    }
    groupList.count = 0;
    for (int b = 0; b < byState->getNumNonEmpty(); b++) {
        const _ztHashBucket *bucket = byState->getNonEmpty(b);
        _ztGStateState *g =
            zt_getGStateState(static_cast<const _ztGSetState *>(bucket->elements[0].value));
        for (int e = 0; e < bucket->count; e++)
            g->records.append(bucket->elements[e].value);
        groupList.append(g);
    }
    byState->reset();

    // Refined by each state token between the brackets.
    _ztHashTable *prev = stateTables[0], *next = stateTables[1];
    // Counts the accepted tokens alone, so a bad token ahead of the first good one does not make
    // zt_refine read the empty prev table.
    int refinements = 0;
    // A NULL descriptor reads no words and leaves one group per geometry state. The word limit
    // stops the scan of a descriptor without its end token.
    for (int w = 0; w < descriptorWords && sort && sort[w] != ZTSORT_END_OF_TOKENS; w++) {
        if (sort[w] == ZTSORT_STATE_SORT)
            continue;
        if (sort[w] != ZTSORT_STATE_BGN) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Bad sort token %llx\n",
                     (unsigned long long)sort[w]);
            continue;
        }
        for (w++; w < descriptorWords && sort[w] != ZTSORT_END_OF_TOKENS &&
                  sort[w] != ZTSORT_STATE_END;
             w++) {
            if (tokenKind(sort[w]) == NotAToken) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "Bad sort token %llx between ZTSORT_STATE_BGN and ZTSORT_STATE_END\n",
                         (unsigned long long)sort[w]);
                continue;
            }
            zt_refine(sort[w], refinements++ == 0, prev, next, out);
        }
        // The bracket was still open when the descriptor ended. Without this break the outer
        // loop's step would pass over the end token and read the words after it.
        if (w >= descriptorWords || sort[w] == ZTSORT_END_OF_TOKENS)
            break;
    }

    if (refinements == 0) {
        for (int i = 0; i < groupList.count; i++)
            out->append(groupList[i]);
    } else {
        // These are the buckets that stayed larger than two through the last token; they follow
        // the settled ones already in out.
        for (int b = 0; b < prev->getNumNonEmpty(); b++) {
            const _ztHashBucket *bucket = prev->getNonEmpty(b);
            for (int e = 0; e < bucket->count; e++)
                out->append(bucket->elements[e].value);
        }
        prev->reset();
    }
}
