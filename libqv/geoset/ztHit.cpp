// Hit records, their queries, and the per-process pools of records and
// hit lists that every intersection of a process reuses.
#include <ztHit.h>
#include <ztArena.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "geoset/hitpool.h"
#include "runtime/classes.h"

#include <string.h>
#include <unistd.h>

// Keeps the result records of intersections and hands them out from pools that are divided by
// process id. hitPoolsFor() finds or builds the calling process's share, reset() points the active
// segments at one-record lists from it, add() copies a found hit into the segment's record, and
// getNofHits() counts the records marked as hit. Callers then read a record through query() or
// mQuery(), which use its status bits to decide between stored values and defaults. The pools are
// file-wide globals, so hitPoolsFor() has to run before anything indexes them.
ztType *ztHit::classType = NULL;
ztType *ztHits::classType = NULL;

// Process ids, stored as pointer-sized values. The position p of an id selects that process's
// share of the two pools below, so entries must keep their positions.
ztList *_qvHitPIDList = NULL;
// Records of all processes in one flat list: process p owns the ZTHIT_RECORDS_PER_PROCESS entries
// from p * ZTHIT_RECORDS_PER_PROCESS on.
ztList *_qvHitList = NULL;
// Lists that present a record as a NULL-terminated array, divided by process in the same way with
// ZTHIT_LISTS_PER_PROCESS.
ztList *_qvHitListList = NULL;
// A single int taken from _ztSemaArena on first use; it stays NULL while there is no such arena.
int *_qvHitLock = NULL;

// Runs its body once, as a set classType ends it early. The base class is initialised before the
// hit's own type is looked up.
void ztHit::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_HIT);
}

QV_CLASS_INIT(QV_CLASS_HIT, ztHit::init)

extern "C" ztType *ztGetHitClassType(void) { return ztHit::getClassType(); }

/* ---------------- the record ---------------- */

ztHit::ztHit() : ztHit(NULL) {}

// Starts with status 0, so query() answers defaults for the fields that depend on a status bit.
// pathList is kept as the pointer given, not copied.
ztHit::ztHit(ztList *pathList)
    : segSet(NULL), segIndex(0), status(0), seg(), point(), normal(), triVerts(), triIndex(0),
      primIndex(0), gset(NULL), string(NULL), charIndex(0), node(NULL), nodeName(NULL),
      matrix(), path(pathList), reserved(0)
{
    // Covers a hit built before its class was initialised, but only once the base type exists;
    // until then the type set below is NULL.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    seg.pos.set(0, 0, 0);
    seg.dir.set(0, 0, 0);
    seg.length = 0;
    point.set(0, 0, 0);
    normal.set(0, 0, 0);
    for (ztVec3 &v : triVerts)
        v.set(0, 0, 0);
    matrix.makeIdent();
}

ztHit::~ztHit() { qv_dropUserData(); }

// A hit's user data holds no references: its list goes without releasing
// anything it names.
void ztHit::qv_dropUserData()
{
    // A reference to the object's own field, so the assignment below clears the field itself.
    ztList *&list = qv_userDataList();
    if (list == NULL)
        return;
    ztList *old = list;
    // Cleared before the list is destroyed, so a second call, such as the destructor's after
    // destroy(), finds nothing to do.
    list = NULL;
    old->destroy();
}

void ztHit::destroy()
{
    // Must come before the base class's destroy(), so that the base part no longer finds a list to
    // work on.
    qv_dropUserData();
    ztObject::destroy();
}

int ztHit::setUserData(void *data) { return setUserData(0, data); }

// Stores data in the slot, creating the list on first need. Answers 1 when stored and 0 for a
// negative slot, a failed allocation, or NULL data on a hit that has no list yet.
int ztHit::setUserData(int slot, void *data)
{
    if (slot < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztHit::setUserData() negative slot %d.", slot);
        return 0;
    }
    ztList *&list = qv_userDataList();
    if (list == NULL) {
        // Clearing a slot of a list that does not exist needs no allocation.
        if (data == NULL)
            return 0;
        // The list comes from the hit's own arena, so it lives in the same memory as the hit that
        // points to it.
        list = new (getArena()) ztList(ZTLIST_ELT_SIZE, slot);
        if (list == NULL)
            return 0;
    }
    list->set(slot, data);
    return 1;
}

// query() copies a segment as one raw block: position 12 bytes, direction 12 and length 4. Padding
// or an added member would change what callers receive.
static_assert(sizeof(ztSeg) == 28, "a segment answers 28 bytes");

namespace {

// Nine floats cover the largest default, the 36 bytes of three vertices; points and normals use
// the first 12 bytes.
const float zeros[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

// Writes n bytes of src at dst and answers n (dst need not be aligned).
int put(void *dst, const void *src, int n)
{
    memcpy(dst, src, (size_t)n);
    return n;
}

int putInt(void *dst, int v) { return put(dst, &v, (int)sizeof v); }

int putPointer(void *dst, const void *p) { return put(dst, &p, (int)sizeof p); }

} // namespace

// Writes the answer for one token at dst and returns its size in bytes, or 0 for a NULL dst or an
// unknown token. The caller must provide room for the answer, up to 64 bytes for the matrix.
int ztHit::query(unsigned int token, void *dst) const
{
    if (dst == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztHit::query() - NULL destination.\n");
        return 0;
    }
    // Triangle and primitive indices mean something only with this bit set; without it both are
    // answered as -1, since 0 is a valid index.
    bool prim = (status & ZTHITF_PRIM) != 0;
    switch (token) {
    case ZTQHIT_STATUS:
        return put(dst, &status, 4);
    case ZTQHIT_SEGINDEX:
        return putInt(dst, segIndex);
    case ZTQHIT_SEGMENT:
        return put(dst, &seg, 28);
    case ZTQHIT_POINT:
        // Without its status bit the stored point may be left over from earlier use, so zeros are
        // answered instead.
        return put(dst, (status & ZTHITF_POINT) ? point.vec : zeros, 12);
    case ZTQHIT_NORMAL:
        return put(dst, (status & ZTHITF_NORMAL) ? normal.vec : zeros, 12);
    case ZTQHIT_TRIVERTS:
        if (!(status & ZTHITF_VERTS))
            return put(dst, zeros, 36);
        // The vertices are packed at offsets 0, 12 and 24.
        for (int k = 0; k < 3; k++)
            put((char *)dst + 12 * k, triVerts[k].vec, 12);
        return 36;
    case ZTQHIT_TRIINDEX:
        return putInt(dst, prim ? triIndex : -1);
    case ZTQHIT_PRIMINDEX:
        return putInt(dst, prim ? primIndex : -1);
    case ZTQHIT_GEOSET:
        return putPointer(dst, gset);
    case ZTQHIT_STRING:
        return putPointer(dst, string);
    case ZTQHIT_CHARINDEX:
        return putInt(dst, charIndex);
    case ZTQHIT_RESERVED:
        return putInt(dst, reserved);
    case ZTQHIT_NODE:
        return putPointer(dst, node);
    case ZTQHIT_NODENAME:
        return putPointer(dst, nodeName);
    case ZTQHIT_MATRIX:
        // A hit without a matrix answers the identity, so callers can apply the result without
        // testing the status first.
        return put(dst, (status & ZTHITF_MATRIX) ? &matrix : &ztIdentMat, 64);
    case ZTQHIT_PATH:
        return putPointer(dst, path);
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztHit::query() - unknown query token %d\n",
                 (int)token);
        return 0;
    }
}

// Answers a zero-terminated token list, packing the results one after another without padding, and
// returns the total size. For a segment index followed by a point, the index takes bytes 0-3, the
// point bytes 4-15, and the result is 16. A pointer can thus land on an unaligned offset, which is
// why the answers are written with memcpy.
int ztHit::mQuery(const unsigned int *tokens, void *dst) const
{
    if (dst == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztHit::mQuery() - NULL destination.\n");
        return 0;
    }
    int total = 0;
    // An unknown token adds 0, so the next answer takes the place it would have had. A NULL token
    // list gives a total of 0.
    for (; tokens != NULL && *tokens != 0; tokens++)
        total += query(*tokens, (char *)dst + total);
    return total;
}

// Copies another hit's result into this one and answers 1. A NULL source, or one that is not of
// this hit's type, is left to the base class to answer.
int ztHit::copy(const ztMemory *src)
{
    // A hit's user data is not copied: the object part's copy would take
    // references on it, which a hit never gives back.
    if (src == this)
        return 1;
    if (src == NULL || !src->isOfType(getType()))
        return ztObject::copy(src);
    const ztHit *h = (const ztHit *)src;
    segIndex = h->segIndex;
    status = h->status;
    seg = h->seg;
    point = h->point;
    normal = h->normal;
    // The vertices are skipped when the source has none; the copied status then makes query()
    // answer zeros, whatever is still stored here.
    if (h->status & ZTHITF_VERTS)
        for (int k = 0; k < 3; k++)
            triVerts[k] = h->triVerts[k];
    triIndex = h->triIndex;
    primIndex = h->primIndex;
    gset = h->gset;
    string = h->string;
    node = h->node;
    nodeName = h->nodeName;
    if (h->status & ZTHITF_MATRIX)
        matrix = h->matrix;
    // The path's contents are copied into this hit's own list, so the two hits never come to share
    // one. If either has no path, this hit's stays as it was.
    if (path != NULL && h->path != NULL)
        path->copy(h->path);
    return 1;
}

// The copy add() uses to fill a pooled record. It takes the vertices whatever the status says, and
// leaves the record's node, matrix and path alone.
void ztHit::qv_copyResult(const ztHit *src)
{
    segIndex = src->segIndex;
    status = src->status;
    seg = src->seg;
    point = src->point;
    normal = src->normal;
    for (int k = 0; k < 3; k++)
        triVerts[k] = src->triVerts[k];
    triIndex = src->triIndex;
    primIndex = src->primIndex;
    gset = src->gset;
    string = src->string;
}

// Orders hits by address once the base comparison finds no difference, so two distinct hits never
// compare equal, even with the same contents.
int ztHit::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    if ((const void *)this == (const void *)other)
        return 0;
    // Compared as integers, because C++ leaves the order of pointers to unrelated objects
    // unspecified.
    return (uintptr_t)this < (uintptr_t)other ? -1 : 1;
}

// A NULL file means stderr and a NULL prefix means none. The first two arguments are ignored.
int ztHit::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    fprintf(file ? file : stderr, "%sztHit: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

/* ---------------- the pools ---------------- */

namespace qv {

// Sets *index to the calling process's position in the pools, building what does not exist yet.
// Answers 1 if this call created anything and 0 if all was there, which tells add() whether the
// caller's table needs rebuilding.
int hitPoolsFor(void *arena, int *index)
{
    int made = 0;
    if (_ztSemaArena != NULL && _qvHitLock == NULL) {
        _ztuslockstub((int *)ztRefLock);
        if (_qvHitLock == NULL) {
            _qvHitLock = (int *)ztMemory::calloc(1, sizeof(int), _ztSemaArena);
            made = 1;
        }
        _ztuslockstub((int *)ztRefLock);
    }
    if (_qvHitList == NULL) {
        _ztuslockstub(_qvHitLock);
        if (_qvHitList == NULL) {
            // Sized for one process to begin with; shares of later processes are stored beyond
            // that size through set().
            _qvHitList = new (arena) ztList(ZTLIST_ELT_SIZE, ZTHIT_RECORDS_PER_PROCESS);
            _qvHitListList = new (arena) ztList(ZTLIST_ELT_SIZE, ZTHIT_LISTS_PER_PROCESS);
            _qvHitPIDList = new (arena) ztList(ZTLIST_ELT_SIZE, 1);
            made = 1;
        }
        _ztuslockstub(_qvHitLock);
    }
    // The id is looked up on each call, so a forked child, having a new id, gets records of its
    // own instead of writing into its parent's.
    void *pid = (void *)(intptr_t)getpid();
    int p = 0;
    int n = _qvHitPIDList->getNum();
    while (p < n && (*_qvHitPIDList)[p] != pid)
        p++;
    // No match was found, so p is the first free position. For the third process p is 2, and its
    // records start at 2 * ZTHIT_RECORDS_PER_PROCESS.
    if (p == n) {
        _ztuslockstub(_qvHitLock);
        // Relies on set() at the current end making the list longer, as the next search runs up to
        // getNum().
        _qvHitPIDList->set(p, pid);
        for (int i = 0; i < ZTHIT_RECORDS_PER_PROCESS; i++)
            _qvHitList->set(p * ZTHIT_RECORDS_PER_PROCESS + i, new (arena) ztHit());
        // Two entries are enough for one record and the closing NULL that hitListOf() writes.
        for (int i = 0; i < ZTHIT_LISTS_PER_PROCESS; i++)
            _qvHitListList->set(p * ZTHIT_LISTS_PER_PROCESS + i,
                                new (arena) ztList(ZTLIST_ELT_SIZE, 2));
        _ztuslockstub(_qvHitLock);
        made = 1;
    }
    *index = p;
    return made;
}

// Answers the array { record i of process p, NULL }. It belongs to the pool, and the same p and i
// give the same list again, so a later reset() reuses it. The process's share must already exist.
ztHit **hitListOf(int p, int i)
{
    ztList *list = (ztList *)(*_qvHitListList)[p * ZTHIT_LISTS_PER_PROCESS + i];
    list->set(0, hitRecord(p, i));
    list->set(1, NULL);
    // Fetched after both set() calls, so it is the array that holds the two entries.
    return (ztHit **)list->getArray();
}

} // namespace qv

/* ---------------- ztHits ---------------- */

ztHits::ztHits() {}

ztHits::~ztHits() {}

void ztHits::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = new ztType(ztObject::getClassType(), "ztHits", 1);
}

// Takes the pools from the shared arena, because one set of lists serves all the processes that
// share it.
int ztHits::checkNewProcess(int *index) { return qv::hitPoolsFor(ztGetSharedArena(), index); }

// Fills the caller's table for a new intersection: an active segment gets its pooled list, an
// inactive one NULL. add() and getNofHits() rely on that NULL to recognise a segment without a
// record.
void ztHits::reset(ztSegSet *segSet, ztHit **hits[])
{
    int p;
    checkNewProcess(&p);
    qv::forEachSlot(segSet->activeSegs, [&](int i, bool active) {
        hits[i] = active ? qv::hitListOf(p, i) : NULL;
    });
}

// Copies hit into the record of segment index. There is one record per segment, so a second hit on
// the same segment replaces the first. The caller's hit is not kept and can be reused at once.
void ztHits::add(ztSegSet *segSet, ztHit **hits[], ztHit *hit, int index)
{
    if (index < 0 || index >= ZT_MAX_SEGS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztHits::add() Segment %d out of range 0-%d.",
                 index, ZT_MAX_SEGS - 1);
        return;
    }
    int p;
    // When the pools or this process's share have just been made, the table cannot point into that
    // share yet, so it is rebuilt before use.
    if (checkNewProcess(&p) == 1)
        reset(segSet, hits);
    // A slip of the caller's, not of the toolkit: reported, and the hit
    // goes nowhere.
    if (hits[index] == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztHits::addHit to an inactive segment\n");
        return;
    }
    ztHit *r = hits[index][0];
    // Set here because qv_copyResult() does not carry the segment set; the character index below
    // is added for the same reason.
    r->segSet = segSet;
    r->qv_copyResult(hit);
    r->charIndex = hit->charIndex;
}

// Counts the active segments whose record has the hit bit set. An active segment without a list is
// reported and left out of the count.
int ztHits::getNofHits(ztSegSet *segSet, ztHit **hits[])
{
    int count = 0;
    qv::forEachSlot(segSet->activeSegs, [&](int i, bool active) {
        if (!active)
            return;
        if (hits[i] == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
                     "ztHits::getNofHits active segment has no ztHit.\n");
            return;
        }
        if (hits[i][0]->status & ZTHITF_HIT)
            count++;
    });
    return count;
}

// Answers the last record of the process's share, a scratch hit to fill before passing it to
// add(). It is the same record on each call within a process, so its contents last only until the
// next user fills it.
ztHit *ztHits::getSpareHitAtom()
{
    int p;
    checkNewProcess(&p);
    return qv::hitRecord(p, ZTHIT_RECORDS_PER_PROCESS - 1);
}
