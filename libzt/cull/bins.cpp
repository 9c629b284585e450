// Cull bins: the bin each leaf goes into, the records of binned leaves,
// the sort levels that collect them and the quick tables of the opaque
// bin, drawn grouped by geometry state when their level closes.
#include <ztCuller.h>
#include <ztChannel.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztSprite.h>
#include <ztStats.h>
#include <ztString.h>

#include "cull/cull.h"
#include "cull/hooks.h"

#include <type_traits>

/* ---------------- levels, records, descriptors ---------------- */

_ztCuller::Level *_ztCuller::zt_level(int l)
{
    // A level is made the first time its depth is reached and is then reused.
    if (levels[l] == NULL)
        levels[l] = new Level;
    return levels[l];
}

_ztVoidList *_ztCuller::zt_levelRecords(Level *level, int bin)
{
    // The list is indexed by bin number, so a bin past its end and an empty slot both mean that no
    // records list exists yet.
    _ztVoidList *records = bin < level->bins.count
                               ? static_cast<_ztVoidList *>(level->bins[bin])
                               : NULL;
    if (records == NULL) {
        records = new _ztVoidList(1);
        level->bins.set(bin, records);
    }
    return records;
}

_ztGSetState *_ztCuller::zt_newRecord()
{
    // The pool is refilled a block at a time and handed out from its end. Only the block's start
    // is an allocation, so recordBlocks keeps that pointer. Records come back through zt_recycle
    // with their old contents, so the caller must set the fields.
    if (recordPool.count == 0) {
        _ztGSetState *block = static_cast<_ztGSetState *>(
            ztStruct::malloc(sizeof(_ztGSetState) * ztCullPoolBlock));
        recordBlocks.append(block);
        for (int i = 0; i < ztCullPoolBlock; i++)
            recordPool.append(&block[i]);
    }
    return static_cast<_ztGSetState *>(recordPool[--recordPool.count]);
}

const uint64_t *_ztCuller::zt_binSort(int bin) const
{
    return chan ? chan->zt_getBinSortOrders(bin) : NULL;
}

int64_t _ztCuller::zt_binMode(int bin) const
{
    // With no channel or no sort orders the mode reads as 0.
    const uint64_t *sort = zt_binSort(bin);
    return sort ? (int64_t)sort[0] : 0;
}

/* ---------------- the bin of a leaf ---------------- */

int _ztCuller::zt_getGSetState(ztGeoSet *g, ztBillboard *b, int i, ztString *s)
{
    // A return of 0 means that nothing was stored for the leaf, and 1 means that it went into a
    // quick table or a bin's record list.
    if (binOrders == NULL || sortLevel < 0)
        return 0;
    ztGeoState *gstate = g ? g->getGState() : (s ? s->getGState() : NULL);
    if (gstate == NULL)
        return 0;
    const uint64_t inherit = ~(uint64_t)gstate->modifiedMask;

    // A set's own bin wins when it is not negative. Otherwise only transparency that resolves to
    // blended alpha selects bin 1. For example, a state that does not modify transparency under a
    // global value of 0 gives t = 0 and bin 0.
    int bin = g ? g->getDrawBin() : -1;
    if (bin < 0) {
        // No light-point stage runs beside the cull here, so the
        // light-point bin is reached only through a set's own bin.
        const int t = ztCullTransparency(gstate, globalTransparency);
        bin = t != 0 && _ztResolveTransp(t, multisample, transparencyOverride) == ZTTR_BLEND_ALPHA
                  ? 1
                  : 0;
    }
    // With sorting off, only the light-point bin still collects.
    if (!sortEnable && bin != ZTSORT_LPSTATE_BIN)
        return 0;
    if (bin >= binOrders->count)
        return 0;
    // A negative order refuses the leaf, 0 allows the quick tables if the bin sorts by geometry
    // state, and a positive order leads to a record.
    const int order = (*binOrders)[bin];
    if (order < 0)
        return 0;

    Level *level = levels[sortLevel] ? levels[sortLevel] : zt_level(sortLevel);
    const uint64_t *sort = order == 0 ? zt_binSort(bin) : NULL;
    if (sort && (int64_t)sort[0] == ZTSORT_GSTATE_SORT) {
        if (!level->gsets || !level->bboards || !level->strings)
            level->makeQuick();
        const long key = ztCullPtrKey(gstate);
        // Three entries go in together, because zt_drawQuickBillboards walks this list in steps of
        // three.
        if (b) {
            level->bboards->append(gstate);
            level->bboards->append(b);
            level->bboards->append(ztCullIntPtr(i));
        } else if (s) {
            level->strings->merge(key, s);
        } else if (gstate == level->lastGState) {
            level->lastBucket->append({(int32_t)(uint32_t)key, g});
        } else {
            level->gsets->merge(key, g);
            level->lastGState = gstate;
            level->lastBucket = ztCullMergedBucket(level->gsets, key);
            level->lastOpaqueSort = bin == 0 && g->getDrawBin() < 0 ? sort : NULL;
        }
        return 1;
    }

    _ztGSetState *r = zt_newRecord();
    zt_levelRecords(level, bin)->append(r);
    // popSort subtracts the records it moves and skips its bin scan when this count is 0, so each
    // append must be counted.
    level->recordCount++;
    // The mode is copied by value, because the stack entry may be overwritten before the record is
    // drawn.
    r->mode = modeStack[modeDepth];
    r->gset = g;
    r->string = s;
    r->gstate = gstate;
    r->inherit = inherit;
    r->gsetIndex = i;
    r->billboard = b;
    r->rangeKey = 0.0f;
    // Both indices stay -1 until popSort gives the level's records their transform and snapshot.
    r->xformIndex = -1;
    r->snapshotIndex = -1;
    return 1;
}

/* ---------------- sort levels ---------------- */

void _ztCuller::pushSort()
{
    // Refused pushes are counted so that pops still pair up. After two refusals the next two
    // popSort calls only lower the count, and the third closes a real level. The warning comes
    // only with the first refusal of a run.
    if (refusedSorts > 0 || sortLevel + 1 >= ZTCULL_MAX_SORTS) {
        if (refusedSorts++ == 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "_ztCuller::pushSort stack overflow. Hierarchy deeper than %d",
                     ZTCULL_MAX_SORTS);
        return;
    }
    sortLevel++;
    Level *level = zt_level(sortLevel);
    if (binOrders)
        for (int bin = 0; bin < binOrders->count; bin++)
            if ((*binOrders)[bin] >= 0 && (bin >= level->bins.count || level->bins[bin] == NULL))
                zt_levelRecords(level, bin);
    level->makeQuick();
}

void _ztCuller::pushQuick()
{
    if (sortLevel >= 0)
        zt_level(sortLevel)->makeQuick();
}

void _ztCuller::popSort()
{
    if (refusedSorts > 0) {
        refusedSorts--;
        return;
    }
    if (sortLevel < 0)
        return;
    // The quick tables are drawn before any records are moved, while the level is still current.
    popQuick();
    Level *level = zt_level(sortLevel);
    const int drawn = chan && level->recordCount > 0 ? chan->zt_getNumBinsDrawn() : 0;
    bool contextTaken = false;
    int xform = -1, snap = -1;
    for (int p = 0; p < drawn; p++) {
        const int bin = chan->zt_getBinDrawn(p);
        _ztVoidList *records = bin >= 0 && bin < level->bins.count
                                   ? static_cast<_ztVoidList *>(level->bins[bin])
                                   : NULL;
        if (records == NULL || records->count == 0)
            continue;
        // The context is fetched once, and only when a bin really has records, so an empty level
        // uses up no snapshot. All records of the level share it.
        if (!contextTaken) {
            if (matDepth >= 1 && curXform == -1)
                zt_getXform();
            if (funcDepth >= 0 && curSnapshot == -1)
                zt_getFuncs();
            xform = curXform;
            snap = curSnapshot;
            contextTaken = true;
        }
        const uint64_t *sort = zt_binSort(bin);
        const int64_t mode = sort ? (int64_t)sort[0] : 0;
        // Only the keys are computed here. The sort waits for nb_drawBin, because the output list
        // joins records from several levels.
        if (mode == ZTSORT_FRONT_TO_BACK || mode == ZTSORT_BACK_TO_FRONT)
            zt_rangeKeys(records, mode);
        if (xform != -1 || snap != -1)
            for (int k = 0; k < records->count; k++) {
                _ztGSetState *r = static_cast<_ztGSetState *>((*records)[k]);
                r->xformIndex = xform;
                r->snapshotIndex = snap;
            }
        _ztVoidList *out = zt_binOutput(bin);
        if (out == NULL) {
            out = new _ztVoidList(1);
            binOutput.set(bin, out);
        }
        // A bin whose sort changed during the cull keeps the kind of list
        // it began with: groups, or records.
        const bool groups = out->count > 0 ? binGrouped[bin] != 0 : mode == ZTSORT_STATE_SORT;
        if (groups && mode == ZTSORT_STATE_SORT) {
            zt_prepareByState(records, out, sort);
        } else if (groups) {
            // The list already holds groups, so each record is wrapped in a group of its own.
            // nb_drawBin and zt_recycle cast the entries by binGrouped, so the two kinds must not
            // mix in one list.
            for (int k = 0; k < records->count; k++) {
                _ztGSetState *r = static_cast<_ztGSetState *>((*records)[k]);
                _ztGStateState *g = zt_getGStateState(r);
                g->records.append(r);
                out->append(g);
            }
        } else {
            for (int k = 0; k < records->count; k++)
                out->append((*records)[k]);
        }
        binGrouped.set(bin, groups ? 1 : 0);
        // The records now belong to the output list. The level keeps its emptied list for the next
        // use.
        level->recordCount -= records->count;
        records->count = 0;
    }
    // Level 0 is drawn and emptied like the others but stays current.
    if (sortLevel > 0)
        sortLevel--;
}

/* ---------------- quick tables ---------------- */

namespace {

// Draws a quick table's geometry sets or strings, bucket by bucket in the
// order the buckets were first used, and empties it.
template <class T> void drawQuick(_ztHashTable *t)
{
    for (int n = 0; n < t->getNumNonEmpty(); n++) {
        const _ztHashBucket *bucket = t->getNonEmpty(n);
        if constexpr (std::is_same<T, ztGeoSet>::value) {
            // The sets lie inside the hash elements, so the address of the first value is passed
            // with the element size as the stride.
            ztGeoSet::qv_drawSets(&bucket->elements[0].value, sizeof bucket->elements[0],
                                  bucket->count);
        } else {
            for (int k = 0; k < bucket->count; k++)
                static_cast<T *>(bucket->elements[k].value)->draw();
        }
    }
    t->reset();
}

} // namespace

void _ztCuller::popQuick()
{
    if (sortLevel < 0 || levels[sortLevel] == NULL)
        return;
    Level *level = levels[sortLevel];
    if (level->gsets && level->gsets->getNumNonEmpty() > 0) {
        // Pending transform, callback and mode changes have to be recorded before the geometry
        // that depends on them.
        if (dirty)
            zt_flushStackState();
        drawQuick<ztGeoSet>(level->gsets);
        // The table was just emptied, so the remembered bucket must not be appended to again.
        level->lastGState = NULL;
        level->lastOpaqueSort = NULL;
    }
    if (level->bboards && level->bboards->count > 0)
        zt_drawQuickBillboards(level);
    if (level->strings && level->strings->getNumNonEmpty() > 0) {
        if (dirty)
            zt_flushStackState();
        drawQuick<ztString>(level->strings);
    }
}

void _ztCuller::zt_drawQuickBillboards(Level *level)
{
    const ztCullHooks &h = _ztCullHooks;
    _ztVoidList &triples = *level->bboards;
    ztDispList *dl = ztCurDList;
    ztStatsValGeom *stats = ztCurGeomStats;
    if (dirty)
        zt_flushStackState();
    if (cachedEye == NULL)
        zt_getXEye();
    // The triples are grouped by geometry state through the set table.
    _ztHashTable *t = level->gsets;
    // The set table is free for this because popQuick has already drawn and reset it. The value
    // stored is the triple's offset: the second triple is entered as 3, and its billboard is read
    // from triples[4].
    for (int k = 0; k + 2 < triples.count; k += 3)
        t->merge(ztCullPtrKey(triples[k]), ztCullIntPtr(k));
    bool begun = false;
    for (int n = 0; n < t->getNumNonEmpty(); n++) {
        const _ztHashBucket *bucket = t->getNonEmpty(n);
        for (int e = 0; e < bucket->count; e++) {
            const int k = ztCullPtrInt(bucket->elements[e].value);
            ztGeoState *gstate = static_cast<ztGeoState *>(triples[k]);
            ztBillboard *b = static_cast<ztBillboard *>(triples[k + 1]);
            if (!begun) {
                h.bboardBegin(b);
                begun = true;
            }
            h.bboardDrawInto(b, gstate, dl, stats, ztCullPtrInt(triples[k + 2]), this, cachedEye);
        }
    }
    if (begun)
        ztSprite::end();
    // The entries are offsets, not sets, so they must be gone before zt_getGSetState merges
    // geometry into this table again.
    t->reset();
    triples.count = 0;
}
