// What the channel sources share: the update codes, the storage every
// copy of a channel shares, and the resolution of the ids a channel
// keeps.
#ifndef ZT_CHANNEL_CHAN_H
#define ZT_CHANNEL_CHAN_H

#include <ztBuffer.h>
#include <ztChannel.h>
#include <ztValueList.h>

#include "runtime/ids.h"

// Update codes: each copies one group of fields to another buffer's copy.
enum {
    ZTCHAN_UPDATE_LOD = 18,          // LOD scale, fade, stress size limit, LOD states, flags
    ZTCHAN_UPDATE_TRAV = 19,         // callbacks and modes
    ZTCHAN_UPDATE_TRAV_MASK = 20,
    ZTCHAN_UPDATE_DATA = 21,         // channel data
    ZTCHAN_UPDATE_VIEW = 22,         // view, offset view, world frustum and polytope
    ZTCHAN_UPDATE_FRUST = 23,        // frustum shape, fields of view, pixel quantities
    ZTCHAN_UPDATE_VIEWPORT = 24,
    ZTCHAN_UPDATE_SHARE = 25,
    ZTCHAN_UPDATE_SCENE = 26,
    ZTCHAN_UPDATE_GROUP = 27,
    ZTCHAN_UPDATE_STRESS = 28,       // stress, LOD multipliers, load; and code 39's fields
    ZTCHAN_UPDATE_FRAMES = 29,       // APP frame, statistics request
    ZTCHAN_UPDATE_ESKY = 30,
    ZTCHAN_UPDATE_STRESS_FILTER = 31,
    ZTCHAN_UPDATE_STATS = 32,
    ZTCHAN_UPDATE_STATS_MODE = 33,
    ZTCHAN_UPDATE_PIPE = 34,
    ZTCHAN_UPDATE_OFFSETS = 35,
    ZTCHAN_UPDATE_CULL_PTOPE = 36,
    ZTCHAN_UPDATE_GSTATE = 37,
    ZTCHAN_UPDATE_PWIN = 38,
    ZTCHAN_UPDATE_OUTPUT = 39,       // pixel scales, projection mode, calligraphic board
    ZTCHAN_UPDATE_ASD_GROUP = 40,
};

// The pixel distance of the image plane of a channel 1024 pixels wide
// with a field of view of 45 degrees: the one at which the field-of-view
// factor of LOD ranges is 1.
constexpr float ztChanRefPixDist = 1236.0773f;

// Shared by every copy of a channel; the last copy frees it.
struct _ztChanShared {
    int copies = 1;
    _ztVoidList binSorts{4}; // 64-word sort descriptors by bin (NULL: none)
    _ztIntList binOrders{4}; // draw order by bin
    _ztIntList binIds{4};    // the bins drawn, by ascending order
    float stressHistory[256];
    float loadHistory[256];
    ztLight *lights[8] = {};
    int numLights = 0;
    // The light sources with passes of their own (NULL until one is met).
    struct _ztLSourceStateList *lsourceStates = NULL;
    void freeLights();
    _ztCuller *culler = NULL;
    // The draw side's hand-over to the application side, one per culler.
    ztChanUpBuffer *upBuffers = NULL;
    int numUpBuffers = 0;
    // The APP and terrain traversers' stacks, made on first use.
    struct TravStorage *travStorage = NULL;
    void freeTravStorage();
};

// The copy of id in the application buffer when it holds one, else in
// the current buffer; NULL for a negative id.
inline ztUpdatable *_ztChanAppOrCurrent(int id)
{
    if (id < 0)
        return NULL;
    ztUpdatable *obj = _ztIdLookup(_ztAppBuffer, id);
    return obj ? obj : _ztIdLookup(_ztCurrentBuffer, id);
}

// The object of class T with id in whichever buffer holds it: a channel
// made in a user buffer may go before the merge, whichever buffer is
// current, and so may what it names. NULL for none, and for an id another
// kind of object took.
template <class T> T *_ztChanFindAnywhere(int id)
{
    ztUpdatable *obj = zt::findAnywhere(id);
    return obj && obj->isOfType(T::getClassType()) ? static_cast<T *>(obj) : NULL;
}

// Applies f to each other channel of the share group when the share mask
// holds `bit`. A member deleted meanwhile is passed over (zt_member).
template <class F> void ztChannel::zt_forShared(unsigned int bit, F f)
{
    if ((share & bit) == 0)
        return;
    for (int i = 0; i < shareGroup.count; i++)
        if (ztChannel *member = zt_member(shareGroup, i))
            if (member != this)
                f(member);
}

#endif
