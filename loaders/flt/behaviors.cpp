// Behaviours: the filters through which an outside engine drives the
// loaded degree-of-freedom and switch nodes within their files' limits,
// and the calls such an engine makes.
#include "filters.h"
#include "hier.h"

#include <ztDCS.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztSwitch.h>

#include <limits.h>
#include <math.h>
#include <string.h>

namespace {

// An unnamed node yields an empty string, so the %s in the notices below is never handed NULL.
const char *nameOf(ztNode *node)
{
    const char *n = ztGetNodeName(node);
    return n != NULL ? n : "";
}

// The field is printed in hexadecimal, while fltDofFieldType lists the numbers in decimal: field
// 1546 appears as 60a.
void unsupported(ztNode *node, int field)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "\tunsupported field %s:%x", nameOf(node), field);
}

// The lower limit is applied first, so the upper one wins when the two are reversed: x = 5 with lo
// = 10 and hi = 0 becomes 10, then 0. A NaN fails both comparisons and comes back unchanged, which
// is why the callers test for it.
float clampTo(float x, float lo, float hi)
{
    if (lo > x)
        x = lo;
    if (hi < x)
        x = hi;
    return x;
}

// ---------------- DOF apply routines ----------------

// A value that is not a number, or infinite where no limit holds it (or
// where a limit is infinite itself), leaves the field as it was: the DCS
// takes only a finite matrix.
float dofPlain(fltDofRange *r, float v)
{
    if (isfinite(v))
        r->current = v;
    return r->current;
}
// Unlike dofPlain this accepts an infinite v when the limit on that side is finite: with limits
// -10 and 10, plus infinity stores 10. The second test catches a result that is still infinite
// because the limit is.
float dofClamped(fltDofRange *r, float v)
{
    if (!isnan(v)) {
        const float x = clampTo(v, r->min, r->max);
        if (isfinite(x))
            r->current = x;
    }
    return r->current;
}
// The value is scaled before it is limited, because the limits in the record already carry the
// file's unit multiplier. With scale 0.5 and a maximum of 10, an input of 30 becomes 15 and is
// then held at 10.
float dofScaled(fltDofRange *r, float v) { return dofPlain(r, v * r->scale); }
float dofScaledClamped(fltDofRange *r, float v) { return dofClamped(r, v * r->scale); }

// Whether a field's routine takes v: run on a copy of the range that holds
// no value yet, it gives one.
template <class Range> bool takes(const Range &r, float v)
{
    Range probe = r;
    // The apply routines leave current alone when they refuse a value, so a NaN still there
    // afterwards means refusal. The caller must have checked that apply is set, and the real range
    // is not touched because the probe is a copy.
    probe.current = NAN;
    return !isnan(probe.apply(&probe, v));
}

// Per field type: the record's {minimum, current, maximum}, its increment,
// the limit flag bit and whether the value is a length.
struct DofField {
    float *triple;
    float increment;
    unsigned bit;
    bool length;
};

// The triple points into the record itself, so the record must outlive the result. The rotation
// increments are stored as pitch, roll, yaw. The default branch answers for roll, so callers have
// to turn away a negative type first.
DofField dofField(fltDOFCb *d, int t)
{
    switch (t) {
    case FLT_DOF_X: return {d->xTrans, d->transIncr[0], 0x01, true};
    case FLT_DOF_Y: return {d->yTrans, d->transIncr[1], 0x02, true};
    case FLT_DOF_Z: return {d->zTrans, d->transIncr[2], 0x04, true};
    case FLT_DOF_YAW: return {d->yaw, d->rotIncr[2], 0x20, false};
    case FLT_DOF_PITCH: return {d->pitch, d->rotIncr[0], 0x08, false};
    default: return {d->roll, d->rotIncr[1], 0x10, false};
    }
}

// The DCS matrix from the filter's current values: the composition of the
// DCS's first matrix with these values in place of the record's.
void rebuildDof(fltFilterDof *f)
{
    // Working on a copy keeps the file's own values in the record. The scale factors are not among
    // the filter's six values and so come from the record unchanged.
    fltDOFCb d = *f->dofRecord;
    d.xTrans[1] = f->current[FLT_DOF_X];
    d.yTrans[1] = f->current[FLT_DOF_Y];
    d.zTrans[1] = f->current[FLT_DOF_Z];
    d.yaw[1] = f->current[FLT_DOF_YAW];
    d.pitch[1] = f->current[FLT_DOF_PITCH];
    d.roll[1] = f->current[FLT_DOF_ROLL];
    ztMatrix m;
    SetDOF_DCS(&m, &d);
    ztDCSMat(f->dcs, &m);
}

// Prepares one field for dofPut, which refuses a field whose apply is still NULL. The choice among
// the four apply routines depends on two things: whether the value is a length, which needs
// scaling, and whether the record's limit flag for the field is set.
int dofSetup(void *filter, int field)
{
    fltFilterDof *f = static_cast<fltFilterDof *>(filter);
    const int t = fltDofFieldType(field);
    if (t < 0) {
        unsupported(f->dcs, field);
        return 0;
    }
    const DofField src = dofField(f->dofRecord, t);
    fltDofRange *r = &f->ranges[t];
    const bool limited = (f->dofRecord->limitFlags[0] & src.bit) != 0;
    r->apply = src.length ? (limited ? dofScaledClamped : dofScaled)
                          : (limited ? dofClamped : dofPlain);
    r->min = src.triple[0];
    r->max = src.triple[2];
    // The filter's own value is used here, not the record's, so linking a field again after a put
    // keeps the position the node has reached.
    r->current = f->current[t];
    r->increment = src.increment;
    // For limits -10 and 10 with an increment of 1 this gives 21.
    r->wrap = r->max - r->min + r->increment;
    r->scale = (float)f->unitMult;
    return 1;
}

// Moves one degree of freedom and rebuilds the whole matrix from all six current values, so the
// other five keep their positions. A NULL value counts as 0. The result is 1 only when the node
// was updated.
int dofPut(void *filter, int field, const float *value)
{
    fltFilterDof *f = static_cast<fltFilterDof *>(filter);
    const int t = fltDofFieldType(field);
    if (t < 0)
        return 0;
    fltDofRange *r = &f->ranges[t];
    if (r->apply == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  VKSRCHD_PutLinkValue(%s) field %x not linked",
                 nameOf(f->dcs), field);
        return 0;
    }
    const float v = value != NULL ? *value : 0.0f;
    // A refusing apply routine returns the old value, which cannot be told from success. Asking
    // first lets the call return 0 and leave the matrix alone.
    if (!takes(*r, v))
        return 0;
    f->current[t] = r->apply(r, v);
    rebuildDof(f);
    return 1;
}

// Needs no earlier setup, since current holds the record's value from creation on. A length is
// read back after scaling and limiting: with scale 0.5, a put of 30 reads back as 15 when no limit
// is lower.
int dofGet(void *filter, int field, float *value)
{
    fltFilterDof *f = static_cast<fltFilterDof *>(filter);
    const int t = fltDofFieldType(field);
    if (t < 0) {
        unsupported(f->dcs, field);
        return 0;
    }
    if (value != NULL)
        *value = f->current[t];
    return 1;
}

// ---------------- the switch filter ----------------

float swhClamped(fltSwhRange *r, float v)
{
    if (!isnan(v)) {
        const float x = clampTo(v, r->min, r->max);
        if (isfinite(x))
            r->current = x;
    }
    return r->current;
}

int swhSetup(void *filter, int field)
{
    fltFilterSwh *f = static_cast<fltFilterSwh *>(filter);
    if (field != FLT_FIELD_SWITCH) {
        unsupported(f->node, field);
        return 0;
    }
    f->range.apply = swhClamped;
    f->range.min = 0.0f;
    // A negative mask count gives an upper limit of 0, so the maximum never falls below the
    // minimum.
    f->range.max = (float)(f->switchRecord->numMasks > 0 ? f->switchRecord->numMasks : 0);
    f->range.current = (float)f->switchRecord->curMask;
    return 1;
}

int swhPut(void *filter, int field, const float *value)
{
    fltFilterSwh *f = static_cast<fltFilterSwh *>(filter);
    if (field != FLT_FIELD_SWITCH)
        return 0;
    if (f->range.apply == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  VKSRCHD_PutLinkValue(%s) field %x not linked",
                 nameOf(f->node), field);
        return 0;
    }
    const float v = value != NULL ? *value : 0.0f;
    if (!takes(f->range, v))
        return 0;
    // The value is not rounded: an input of 1.5 within the limits reaches the switch as 1.5.
    f->current = f->range.apply(&f->range, v);
    ztSwitchVal(f->node, f->current);
    return 1;
}

int swhGet(void *filter, int field, float *value)
{
    fltFilterSwh *f = static_cast<fltFilterSwh *>(filter);
    if (field != FLT_FIELD_SWITCH) {
        unsupported(f->node, field);
        return 0;
    }
    if (value != NULL)
        *value = f->current;
    return 1;
}

// The void pointer is the address of the filter's header. The setup, put and get routines cast
// that same address to the whole filter, so h must stay the first member of both filter types.
void storeLink(void *filter, intptr_t word) { static_cast<fltFilterHeader *>(filter)->linkWord = word; }

// The filter of a DCS's or a switch's handle, or NULL. A copy of a node
// shares the original's user data, so a filter counts only on the node it
// was made for: a copy's engine calls must not move the original (which
// the load may have freed, as with instance definitions).
fltFilterHeader *GetNodeFilter(ztNode *node)
{
    if (node == NULL)
        return NULL;
    if (ztIsOfType(node, ztDCS::getClassType())) {
        auto *h = static_cast<fltFilterDofHandle *>(
            fltGetNodeUserData(node, fltGetFilterDofHndlClassType()));
        fltFilterDof *f = h != NULL ? h->GetFilter() : NULL;
        return f != NULL && f->dcs == static_cast<ztDCS *>(node) ? &f->h : NULL;
    }
    if (ztIsOfType(node, ztSwitch::getClassType())) {
        auto *h = static_cast<fltFilterSwhHandle *>(
            fltGetNodeUserData(node, fltGetFilterSwhHndlClassType()));
        fltFilterSwh *f = h != NULL ? h->GetFilter() : NULL;
        return f != NULL && f->node == static_cast<ztSwitch *>(node) ? &f->h : NULL;
    }
    return NULL;
}

const char *typeOf(ztNode *node) { return node != NULL ? ztGetTypeName(node) : "NULL"; }

// The node's filter; without one, the call is reported.
fltFilterHeader *filterFor(ztNode *node, const char *call, int field)
{
    fltFilterHeader *h = GetNodeFilter(node);
    if (h == NULL)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  %s(%s:%s) missing filter for field %x", call,
                 node != NULL ? nameOf(node) : "", typeOf(node), field);
    return h;
}

} // namespace

// Several field numbers lead to one type: 1546 to 1549 and 1574 all mean the x translation, so a
// value put through one of them is read back through the others. The result indexes ranges and
// current, so -1 must be tested for before use.
int fltDofFieldType(int field)
{
    switch (field) {
    case 1546: case 1547: case 1548: case 1549: case 1574: return FLT_DOF_X;
    case 1542: case 1543: case 1544: case 1545: case 1575: return FLT_DOF_Y;
    case 1538: case 1539: case 1540: case 1541: case 1576: return FLT_DOF_Z;
    case 1558: case 1559: case 1560: case 1561: case 1579: return FLT_DOF_YAW;
    case 1550: case 1551: case 1552: case 1553: case 1577: return FLT_DOF_PITCH;
    case 1554: case 1555: case 1556: case 1557: case 1578: return FLT_DOF_ROLL;
    default: return -1;
    }
}

// Returns NULL when there is no record or no memory; the record and comment then still belong to
// the caller. On success the filter keeps both pointers. The zeroed block leaves each range's
// apply NULL, which marks the field as not linked yet.
extern "C" fltFilterDof *fltNewFilterDof(ztDCS *dcs, fltDOFCb *dof, fltCommentCb *comment,
                                         double unitMultiplier)
{
    if (dof == NULL)
        return NULL;
    auto *f = static_cast<fltFilterDof *>(ztCalloc(1, sizeof(fltFilterDof), ztGetSharedArena()));
    if (f == NULL)
        return NULL;
    f->h = {dofSetup, dofPut, dofGet, storeLink, 0, comment};
    f->dofRecord = dof;
    f->dcs = dcs;
    f->unitMult = unitMultiplier;
    // The order has to match the FLT_DOF_ values, because current is indexed by them in rebuildDof
    // and elsewhere.
    const float cur[6] = {dof->xTrans[1], dof->yTrans[1], dof->zTrans[1],
                          dof->yaw[1],    dof->pitch[1],  dof->roll[1]};
    // A current value that is not finite starts at 0, so that the first
    // put gives the node a finite matrix.
    for (int t = 0; t < 6; t++)
        f->current[t] = isfinite(cur[t]) ? cur[t] : 0.0f;
    return f;
}

// Ownership follows the same rule as in fltNewFilterDof: after a NULL result the caller still has
// to free the record and comment.
extern "C" fltFilterSwh *fltNewFilterSwh(ztSwitch *sw, fltSwitchCb *record, fltCommentCb *comment)
{
    if (record == NULL)
        return NULL;
    auto *f = static_cast<fltFilterSwh *>(ztCalloc(1, sizeof(fltFilterSwh), ztGetSharedArena()));
    if (f == NULL)
        return NULL;
    f->h = {swhSetup, swhPut, swhGet, storeLink, 0, comment};
    f->node = sw;
    f->switchRecord = record;
    f->current = (float)record->curMask;
    return f;
}

// An engine calls this once for a field before putting values to it. It returns 0 if the node has
// no filter of its own or the filter does not know the field.
extern "C" int fltNodeLinkField(ztNode *node, int field)
{
    fltFilterHeader *h = filterFor(node, "fltNodeLinkField", field);
    return h != NULL ? h->setup(h, field) : 0;
}

extern "C" int fltNodeLink(ztNode *node, intptr_t link)
{
    fltFilterHeader *h = GetNodeFilter(node);
    if (h == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  fltNodeLink(%s:%s) missing filter",
                 node != NULL ? nameOf(node) : "", typeOf(node));
        return 0;
    }
    h->link(h, link);
    return 1;
}

// Reports nothing when the filter is missing, so a result of 0 can mean either no filter or no
// link stored yet.
extern "C" intptr_t fltGetNodeLink(ztNode *node)
{
    fltFilterHeader *h = GetNodeFilter(node);
    return h != NULL ? h->linkWord : 0;
}

extern "C" int VKSRCHD_PutLinkValue(ztNode *node, int field, const float *value)
{
    fltFilterHeader *h = filterFor(node, "VKSRCHD_PutLinkValue", field);
    return h != NULL ? h->put(h, field, value) : 0;
}

extern "C" int VKSRCHD_GetLinkValue(ztNode *node, int field, float *value)
{
    fltFilterHeader *h = filterFor(node, "VKSRCHD_GetLinkValue", field);
    return h != NULL ? h->get(h, field, value) : 0;
}

extern "C" void fltRootNodeLinkGraph(ztNode *node, fltKeyTable *table)
{
    if (node == NULL)
        return;
    fltKeyTableHandle *h = fltNewKeyTableHndl(table);
    if (h != NULL)
        fltNodeUserData(node, h);
}

extern "C" void *fltGetRootNodeLinkGraph(ztNode *node)
{
    if (node == NULL)
        return NULL;
    auto *h = static_cast<fltKeyTableHandle *>(
        fltGetNodeUserData(node, fltGetKeyTableHndlClassType()));
    // The caller gets the table's data, not the table object that was passed to
    // fltRootNodeLinkGraph.
    return h != NULL ? fltGetKeyTableData(h->GetKeyTable()) : NULL;
}

// The allocator is given an unsigned size. Without the test, a request of 4294967312 bytes would
// be cut to 16 and appear to succeed.
extern "C" void *IMM_getmemory(size_t n)
{
    return n <= UINT_MAX ? ztMalloc((unsigned)n, ztGetSharedArena()) : NULL;
}
extern "C" void *IMM_getmemoryz(size_t n)
{
    return n <= UINT_MAX ? ztCalloc(1, (unsigned)n, ztGetSharedArena()) : NULL;
}
extern "C" void IMM_freememory(void *p)
{
    if (p != NULL)
        ztFree(p);
}

// Ownership moves in steps. Until the filter exists, the record and comment are freed here; once
// it does, they go with the filter; once the handle exists, the node's user data holds it all.
void AttachDofFilter(ztDCS *dcs, const fltRecord &r, const uint8_t *comment, double unit)
{
    fltDOFCb *rec = NewDOFcb(r, unit);
    fltCommentCb *c = NewCOMMENTcb(comment);
    fltFilterDof *f = fltNewFilterDof(dcs, rec, c, unit);
    if (f == NULL) {
        ztFree(rec);
        fltFreeComment(c);
        return;
    }
    fltFilterDofHandle *h = fltNewFilterDofHndl(f);
    if (h != NULL)
        fltNodeUserData(dcs, h);
    else
        fltDelFilterDof(f);
}

void AttachSwitchFilter(ztSwitch *sw, const fltRecord &r, const uint8_t *comment, ztNode *scs)
{
    fltSwitchCb *rec = NewSWITCHcb(r, scs);
    fltCommentCb *c = NewCOMMENTcb(comment);
    fltFilterSwh *f = fltNewFilterSwh(sw, rec, c);
    if (f == NULL) {
        ztFree(rec);
        fltFreeComment(c);
        return;
    }
    fltFilterSwhHandle *h = fltNewFilterSwhHndl(f);
    if (h != NULL)
        fltNodeUserData(sw, h);
    else
        fltDelFilterSwh(f);
}

// Steps over the run of opcode 90 records at the cursor and leaves the cursor on the first record
// after it. Two such records of 12 and 20 bytes move it 32 bytes.
extern "C" uint8_t *fltConvBehaviors(VkFile *file)
{
    if (file == NULL || file->cursor == NULL)
        return NULL;
    uint8_t *p = file->cursor;
    while (p + 4 <= file->end && fltRecord::at(p, 0).opcode == 90) {
        const int n = fltRecord::at(p, 0).length;
        // A length below 4 cannot cover the record's own head, and 0 would keep the loop in place
        // for ever. A length beyond the remaining bytes would carry the cursor past the end.
        if (n < 4 || n > file->end - p)
            break;
        p += n;
    }
    file->cursor = p;
    return p;
}
