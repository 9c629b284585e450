// A channel's sort bins: each bin's sort descriptor (a sort mode and its
// tokens in 64 words), its draw order, the bins drawn in ascending
// order, and the display list the culler records each bin into.
#include <ztChannel.h>
#include <ztArena.h>
#include <ztDispList.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztProcess.h>

#include "channel/chan.h"

#include <limits.h>

namespace {

const int descriptorWords = 64;
// The last bin anything can be drawn in: a geometry set names its bin in
// a short. The bin lists grow to the bin given, so one past it is refused.
const int lastBin = SHRT_MAX;
// The sort mode whose tokens a descriptor keeps: state tokens.
const int stateTokenSort = 1;

void setDescriptor(uint64_t *d, int mode, const uint64_t *tokens)
{
    d[0] = (uint64_t)(int64_t)mode;
    int n = 0;
    if (mode == stateTokenSort && tokens)
        while (n < ZTSORT_MAX_TOKENS && tokens[n] != ZTSORT_END_OF_TOKENS) {
            d[1 + n] = tokens[n];
            n++;
        }
    d[1 + n] = ZTSORT_END_OF_TOKENS;
}

} // namespace

uint64_t *ztChannel::zt_binDescriptor(int bin) const
{
    const _ztVoidList &sorts = shared->binSorts;
    return bin >= 0 && bin < sorts.count ? static_cast<uint64_t *>(sorts[bin]) : NULL;
}

uint64_t *ztChannel::zt_newBinDescriptor(int bin)
{
    void *d = ztMemory::malloc(descriptorWords * sizeof(uint64_t), _ztSharedArena);
    if (d == NULL)
        return NULL;
    shared->binSorts.set(bin, d);
    return static_cast<uint64_t *>(d);
}

void ztChannel::zt_initSortBins()
{
    // Bins 0 to 3 exist: 0 (opaque) and 1 (transparent) are drawn in that
    // order; the light-point bin 2 has no stage of its own to draw it
    // here, so 2 and 3 are not drawn until given an order.
    for (int bin = 0; bin < 4; bin++)
        if (uint64_t *d = zt_newBinDescriptor(bin))
            setDescriptor(d, 0, NULL);
    for (int bin = 0; bin < 4; bin++)
        shared->binOrders.append(-1);
    const int modes[2] = {2, 4};
    for (int bin = 0; bin < 2; bin++) {
        shared->binOrders[bin] = bin;
        shared->binIds.append(bin);
        if (uint64_t *d = zt_binDescriptor(bin))
            setDescriptor(d, modes[bin], NULL);
    }
}

void ztChannel::nb_setBinSort(int bin, int sortType, const uint64_t *sortOrders)
{
    if (bin < 0 || bin > lastBin) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChanBinSort() Bad bin %d.", bin);
        return;
    }
    uint64_t *d = zt_binDescriptor(bin);
    if (d == NULL && (d = zt_newBinDescriptor(bin)) == NULL)
        return;
    setDescriptor(d, sortType, sortOrders);
}

int ztChannel::nb_getBinSort(int bin, uint64_t *sortOrders) const
{
    const uint64_t *d = zt_binDescriptor(bin);
    if (d == NULL)
        return ZTSORT_NO_SORT;
    if (sortOrders) {
        int i = 1;
        for (; d[i] != ZTSORT_END_OF_TOKENS; i++)
            sortOrders[i - 1] = d[i];
        sortOrders[i - 1] = ZTSORT_END_OF_TOKENS;
    }
    return (int)(uint32_t)d[0];
}

void ztChannel::nb_setBinOrder(int bin, int order)
{
    if (bin < 0 || bin > lastBin) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChanBinOrder() Bad bin %d.", bin);
        return;
    }
    _ztIntList &orders = shared->binOrders;
    _ztIntList &drawn = shared->binIds;
    const int oldCount = orders.count;
    orders.set(bin, order);
    if (bin >= orders.count)
        return; // the list could not grow
    for (int i = oldCount; i < bin; i++)
        orders[i] = -1;
    // A bin keeps the sort it was given; one without gets sort 0.
    if (!drawn.orderedRemove(bin) && zt_binDescriptor(bin) == NULL)
        if (uint64_t *d = zt_newBinDescriptor(bin))
            setDescriptor(d, 0, NULL);
    int at = 0;
    while (at < drawn.count && orders[drawn[at]] <= order)
        at++;
    drawn.insert(at, bin);
}

int ztChannel::nb_getBinOrder(int bin) const
{
    const _ztIntList &orders = shared->binOrders;
    return bin >= 0 && bin < orders.count ? orders[bin] : 0;
}

int ztChannel::nb_getFreeBin() const
{
    const _ztIntList &drawn = shared->binIds;
    int bin = drawn.count + 1 < 3 ? 3 : drawn.count + 1;
    while (drawn.search(bin) >= 0)
        bin++;
    return bin;
}

const uint64_t *ztChannel::zt_getBinSortOrders(int bin) const { return zt_binDescriptor(bin); }

int ztChannel::zt_getNumBinsDrawn() const { return shared->binIds.count; }

const _ztIntList &ztChannel::zt_getBinOrders() const { return shared->binOrders; }

int ztChannel::zt_getBinDrawn(int i) const
{
    const _ztIntList &drawn = shared->binIds;
    return i >= 0 && i < drawn.count ? drawn[i] : -1;
}

ztDispList *ztChannel::zt_getBinDList(int bin) const
{
    return bin >= 0 && bin < binDLists.count ? static_cast<ztDispList *>(binDLists[bin]) : NULL;
}

void ztChannel::zt_openBin(int bin)
{
    if (bin < 0)
        return;
    ztDispList *dl = zt_getBinDList(bin);
    if (dl == NULL) {
        dl = new ztDispList(_ztRingFlag ? ZTDL_RING : ZTDL_FLAT, 2048);
        if (dl == NULL)
            return;
        binDLists.set(bin, dl);
    }
    dl->reset();
    dl->open();
}

void ztChannel::zt_closeBin() const
{
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztDispList::close();
}
