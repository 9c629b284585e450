// Display lists: chunks, the recording protocol, the two interpreters,
// scratch memory, append and copy.
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztNotify.h>
#include <ztState.h>

#include "display/statscount.h"
#include "geoset/dlhandlers.h"
#include "geoset/drawpaths.h"
#include "geoset/drawtables.h"
#include "geoset/gsprivate.h"
#include "runtime/classes.h"
#include "state/glnames.h"
#include "state/xformops.h"

#include <GL/gl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

ztType *ztDispList::classType = NULL;
const ztDispList *ztDispList::replayingList = NULL;

extern "C" {
ZTDLLEXPORT ztDispList *ztCurDList = NULL;
ZTDLLEXPORT int ztCurGLDList = 0;
}

int qvCompilingDispList = 0;

namespace {

// Largest chunk: its cells and spare area must fit one memory block.
constexpr int maxChunkCells = (int)(ZT_MEMORY_MAX_SIZE / sizeof(DLElt)) - ZTDL_SPARE_CELLS - 1;

// Replay reads a long list once from start to end: the cells this far
// ahead are asked for early, so a list larger than the caches streams in
// while the tokens before them run.
constexpr int prefetchCells = 128;

// modeFlags bits.
constexpr uint16_t modeGL = 0x1;
constexpr uint16_t modeNoId = 0x100;

// Header of a scratch block: the previous block and this block's bytes
// (header included); the memory handed out follows it.
struct ScratchBlock {
    ScratchBlock *prev;
    size_t bytes;
};
constexpr size_t scratchAlign = 16;
static_assert(sizeof(ScratchBlock) % scratchAlign == 0, "scratch data stays aligned");

inline int loadCount(const int *c) { return __atomic_load_n(c, __ATOMIC_ACQUIRE); }
inline void storeCount(int *c, int v) { __atomic_store_n(c, v, __ATOMIC_RELEASE); }

// Tokens whose first argument cell may hold a reference on its object.
inline bool mayHoldRef(int opcode)
{
    return opcode == DL_APPLYTLOAD || opcode == DL_APPLYTLOAD_PARTIAL || opcode == DL_DRAWDL;
}

// Releases the reference a token holds, once. A nested list is only let
// go: its owner deletes it, and a list drawn into others and kept by its
// owner without a reference of its own must outlive them.
void releaseToken(const DLElt *t)
{
    if (t->i != DL_DRAWDL) {
        ztDispList::qv_releaseReferenced(t + 1);
        return;
    }
    if (!ztDispList::qv_holdsReference(t + 1))
        return;
    DLElt *c = const_cast<DLElt *>(t + 1);
    c->p = ztDispList::qv_referencedObject(c);
    ztMemory::unref(c->p);
}

// Walks the written tokens of a flat list from (chunk, pos) to its write
// position, by the token table; SKIPWORDS moves to the next chunk.
// Calls fn(token) for every token but SKIPWORDS. Stops at an opcode
// outside the table.
template <typename Fn>
void walkFlat(const ztDispList *dl, const ztDLChunk *chunk, const DLElt *pos, Fn fn)
{
    while (chunk != NULL) {
        const DLElt *limit = chunk == dl->tailChunk ? dl->writePos : chunk->end;
        const DLElt *p = pos;
        while (p < limit) {
            int op = p->i;
            if (op == DL_SKIPWORDS)
                break;
            if (op < 0 || op >= DL_NUM_OPCODES)
                return;
            fn(p);
            p += ztDispList::qv_tokenLength(p);
        }
        if (chunk == dl->tailChunk)
            return;
        chunk = chunk->next;
        if (chunk != NULL)
            pos = chunk->cells;
    }
}

// Walks the unread tokens of a ring list, SKIPWORDS included.
template <typename Fn>
void walkRing(const ztDispList *dl, Fn fn)
{
    const ztDLChunk *c = dl->tailChunk;
    const DLElt *p = dl->readPos;
    for (int left = dl->writeCount - dl->readCount; left > 0; left--) {
        int op = p->i;
        if (op < 0 || op >= DL_NUM_OPCODES)
            return;
        fn(p);
        p = op == DL_SKIPWORDS ? c->end : p + ztDispList::qv_tokenLength(p);
        if (p >= c->end)
            p = c->cells;
    }
}

// A list drawn inside itself, directly or through other lists.
const char *const recursiveDraw = "ztDispList::draw() - Recursive display list";

void warnRecursive() { ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", recursiveDraw); }

void badOpcode(int op)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztDispList::draw() Bad DL Command: %d", op);
}

} // namespace

/* ---------------- class ---------------- */

void ztDispList::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_DISP_LIST);
}

QV_CLASS_INIT(QV_CLASS_DISP_LIST, ztDispList::init)

ztDispList::ztDispList(int t, int s)
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    if (t != ZTDL_FLAT && t != ZTDL_RING) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDispList::ztDispList() Unknown list type %d; the list is flat.", t);
        t = ZTDL_FLAT;
    }
    if (s < ZTDL_SPARE_CELLS)
        s = ZTDL_SPARE_CELLS;
    if (s > maxChunkCells) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDispList::ztDispList() Chunk size %d is too large; %d is used.", s,
                 maxChunkCells);
        s = maxChunkCells;
    }
    type = t;
    size = s;
    shadowValidMask = 0;
    inGStateRecord = 0;
    modeFlags = modeNoId;
    objectId = 0;
    stamp = 1;
    shadowGState.qv_makeEmbedded();
    lastGState = NULL;
    matrixChanged = 1;
    lastOutsideMask = 0;
    gstateTable = NULL;
    readCount = 0;
    writeCount = 0;
    scratchBlocks = NULL;
    scratchPos = NULL;
    replaying = 0;
    heldRefs = 0;
    directStamp = 0;
    headChunk = qv_newChunk(size);
    if (headChunk == NULL && size > ZTDL_SPARE_CELLS) {
        size = ZTDL_SPARE_CELLS;
        headChunk = qv_newChunk(size);
    }
    tailChunk = readChunk = headChunk;
    readPos = writePos = headChunk ? headChunk->cells : NULL;
    qv_invalidateState();
}

ztDispList::~ztDispList()
{
    if (ztCurDList == this)
        ztCurDList = NULL;
    qv_releaseHeld();
    if (!(modeFlags & modeNoId)) {
        // The GL display list goes from every name space with the id.
        qvGLNames::giveBack(objectId);
        _ztDelId(objectId, classType);
    }
    for (ztDLChunk *c = headChunk; c != NULL;) {
        ztDLChunk *next = c->next;
        qv_freeChunk(c);
        c = next;
    }
    headChunk = tailChunk = readChunk = NULL;
    for (ScratchBlock *b = (ScratchBlock *)scratchBlocks; b != NULL;) {
        ScratchBlock *prev = b->prev;
        ::free(b);
        b = prev;
    }
    scratchBlocks = NULL;
}

void ztDispList::setMode(int mode, int value)
{
    if (mode != ZTDL_MODE_COMPILE_GL)
        return;
    if (value)
        modeFlags |= modeGL;
    else
        modeFlags &= (uint16_t)~modeGL;
}

int ztDispList::getMode(int mode) const
{
    if (mode != ZTDL_MODE_COMPILE_GL)
        return -1;
    return (modeFlags & modeGL) ? 1 : 0;
}

int ztDispList::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    if (other == this)
        return 0;
    return (uintptr_t)this < (uintptr_t)other ? -1 : 1;
}

int ztDispList::getGLHandle() const
{
    unsigned int name = qv_glName();
    return name != 0 ? (int)name : -1;
}

unsigned int ztDispList::qv_glName() const
{
    return (modeFlags & modeNoId) ? 0 : qv::gsGLListName(objectId);
}

// The list's GL display list, emptied, ready to be defined again: its
// GL object id and its name in the current name space are made first
// when there are none yet.
unsigned int ztDispList::qv_makeGLName()
{
    if (modeFlags & modeNoId) {
        modeFlags &= (uint16_t)~modeNoId;
        objectId = _ztNewId(classType, &stamp);
    }
    return qv::gsFreshGLList(objectId);
}

/* ---------------- chunks ---------------- */

ztDLChunk *ztDispList::qv_newChunk(int cells)
{
    void *arena = getArena();
    ztDLChunk *c = (ztDLChunk *)ztMemory::malloc(sizeof(ztDLChunk), arena);
    if (c == NULL)
        return NULL;
    size_t bytes = ((size_t)cells + ZTDL_SPARE_CELLS) * sizeof(DLElt);
    c->cells = (DLElt *)ztMemory::malloc((unsigned int)bytes, arena);
    if (c->cells == NULL) {
        ztMemory::free(c);
        return NULL;
    }
    c->end = c->cells + cells;
    c->next = NULL;
    return c;
}

void ztDispList::qv_freeChunk(ztDLChunk *chunk)
{
    ztMemory::free(chunk->cells);
    ztMemory::free(chunk);
}

void ztDispList::qv_appendLink()
{
    ztDLChunk *c = qv_newChunk(size);
    if (c == NULL) {
        // Out of memory (already reported): record over the last chunk
        // rather than write past it.
        writePos = tailChunk->cells;
        return;
    }
    if (tailChunk == NULL)
        headChunk = c;
    else
        tailChunk->next = c;
    tailChunk = c;
    writePos = c->cells;
}

void ztDispList::qv_endLink()
{
    if (type == ZTDL_RING) {
        writePos = tailChunk->cells;
        return;
    }
    if (tailChunk->next != NULL) {
        tailChunk = tailChunk->next;
        writePos = tailChunk->cells;
        return;
    }
    qv_appendLink();
}

void ztDispList::qv_forceCmdFit(int n)
{
    if (writePos + n < tailChunk->end)
        return;
    if (type == ZTDL_RING)
        qv_ringWait();
    writePos->u64 = (uint32_t)DL_SKIPWORDS;
    writePos = tailChunk->end;
    qv_endLink();
    storeCount(&writeCount, writeCount + 1);
}

void ztDispList::qv_invalidateState()
{
    lastGState = NULL;
    shadowValidMask = 0;
    shadowGState.modifiedMask = 0;
    matrixChanged = 1;
}

int ztDispList::qv_shadowHolds(uint64_t t, int same)
{
    if ((shadowValidMask & t) && same) {
        if (inGStateRecord) {
            shadowGState.modifiedMask &= ~t;
        } else {
            qv_recordUI64(DL_ORFLAG, t);
            shadowGState.modifiedMask |= t;
        }
        return 1;
    }
    shadowValidMask |= t;
    if (inGStateRecord)
        shadowGState.modifiedMask &= ~t;
    else
        shadowGState.modifiedMask |= t;
    return 0;
}

/* ---------------- ring lists ---------------- */

// The producer's wait. Two processes would spin here until the consumer
// has moved on; in one process the consumer cannot move while the
// producer waits, so a ring that would be overwritten grows instead.
void ztDispList::qv_ringWait()
{
    const DLElt *r = __atomic_load_n(&readPos, __ATOMIC_ACQUIRE);
    const DLElt *w = writePos;
    bool blocked = (w < r && r < w + ZTDL_SPARE_CELLS) ||
                   (r == w && loadCount(&readCount) != writeCount);
    if (blocked)
        qv_growRing();
}

// Moves the unread tokens, in order, to the start of a chunk twice as
// large (or large enough to hold them with room to spare).
void ztDispList::qv_growRing()
{
    long long unread = 0;
    int tokens = 0;
    walkRing(this, [&](const DLElt *t) {
        if (t->i != DL_SKIPWORDS)
            unread += ztDispList::qv_tokenLength(t);
    });
    long long want = (long long)size * 2;
    if (want < unread + 2 * ZTDL_SPARE_CELLS)
        want = unread + 2 * ZTDL_SPARE_CELLS;
    ztDLChunk *grown = want > maxChunkCells ? NULL : qv_newChunk((int)want);
    if (grown == NULL) {
        // The unread tokens are dropped, and the references they hold
        // with them.
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztDispList::ringWait() Ring display list of %d cells is full; its unread "
                 "tokens are dropped.",
                 size);
        qv_releaseHeld();
        readPos = writePos;
        storeCount(&readCount, writeCount);
        return;
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
             "ztDispList::ringWait() Ring display list of %d cells is full; grown to %lld "
             "cells.",
             size, want);
    DLElt *out = grown->cells;
    walkRing(this, [&](const DLElt *t) {
        if (t->i == DL_SKIPWORDS)
            return;
        int n = ztDispList::qv_tokenLength(t);
        memcpy((void *)out, t, (size_t)n * sizeof(DLElt));
        out += n;
        tokens++;
    });
    qv_freeChunk(tailChunk);
    headChunk = tailChunk = readChunk = grown;
    size = (int)want;
    readPos = grown->cells;
    writePos = out;
    storeCount(&writeCount, loadCount(&readCount) + tokens);
}

/* ---------------- recording ---------------- */

void ztDispList::open()
{
    if (modeFlags & modeGL) {
        // OpenGL defines one display list at a time: the one being
        // defined ends here, as opening a list replaces the one recording.
        if (ztCurGLDList != 0) {
            glEndList();
            ztCurGLDList = 0;
        }
        unsigned int name = qv_makeGLName();
        if (name != 0) {
            glNewList(name, GL_COMPILE);
            ztCurGLDList = (int)name;
            // Only this name space will hold what is compiled now.
            directStamp = ++stamp;
            _ztSharedDirtCheck(objectId, directStamp);
        }
        return;
    }
    stamp++;
    ztCurDList = this;
    gstateTable = ztCurGStateTable;
    // The geometry state recorded last may have changed since: the next
    // one is recorded in full.
    lastGState = NULL;
    bool empty = type == ZTDL_RING ? loadCount(&readCount) == writeCount : writeCount == 0;
    if (empty)
        qv_restartScratch();
}

ztDispList *ztDispList::close()
{
    if (ztCurDList != NULL) {
        ztDispList *dl = ztCurDList;
        ztCurDList = NULL;
        return dl;
    }
    if (ztCurGLDList != 0) {
        glEndList();
        ztCurGLDList = 0;
    }
    return NULL;
}

int ztDispList::reset()
{
    stamp++;
    qv_releaseHeld();
    heldRefs = 0;
    tailChunk = readChunk = headChunk;
    readPos = writePos = headChunk->cells;
    storeCount(&readCount, 0);
    storeCount(&writeCount, 0);
    qv_invalidateState();
    return 0;
}

int ztDispList::addCmd(int cmd)
{
    ztDispList *dl = ztCurDList;
    if (dl == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztDispList::addCmd() - Not in display list mode.");
        return -1;
    }
    int op;
    switch (cmd) {
    case ZTDL_END_OF_LIST:
        close();
        return dl->writeCount;
    case ZTDL_END_OF_FRAME:
        op = DL_ENDFRAME;
        break;
    case ZTDL_RETURN:
        op = DL_RETURN;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztDispList::addCmd() - Unknown command %d.", cmd);
        return -1;
    }
    dl->qv_recordOp(op);
    dl->qv_invalidateState();
    return dl->writeCount;
}

namespace {

// The data cells of nbytes, or -1 (with the warning) when the data may
// not be recorded beside cellsUsed cells.
int dataCells(int nbytes, const void *data, int cellsUsed)
{
    if (nbytes < 0 || (nbytes > 0 && data == NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDispList::callback() Callback data size is too large %d.\n", nbytes);
        return -1;
    }
    int n = (int)(((long long)nbytes + 7) / 8);
    if (n > ZTDL_SPARE_CELLS - 1 - cellsUsed) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDispList::callback() Callback data size is too large %d.\n", nbytes);
        return -1;
    }
    return n;
}

} // namespace

int ztDispList::qv_appendData(int nbytes, const void *data, int cellsUsed)
{
    int n = dataCells(nbytes, data, cellsUsed);
    if (n < 0)
        return -1;
    writePos->u64 = (uint32_t)n;
    ++writePos;
    if (n > 0) {
        writePos[n - 1].u64 = 0; // the bytes past the data are zero
        memcpy((void *)writePos, data, (size_t)nbytes);
    }
    writePos += n;
    return n + 1;
}

int ztDispList::qv_recordCallback(ztDListFuncType fn, int nbytes, const void *data)
{
    if (dataCells(nbytes, data, 2) < 0)
        return -1;
    qv_cmd(DL_CALLBACK);
    qv_appendPointer((const void *)fn);
    qv_appendData(nbytes, data, 2);
    qv_endCmd();
    return writeCount;
}

namespace {

bool refuseNullCallback(ztDListFuncType fn)
{
    if (fn != NULL)
        return false;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztDispList::callback() NULL callback function.");
    return true;
}

} // namespace

int ztDispList::callback(ztDListFuncType fn, int nbytes, void *data)
{
    if (refuseNullCallback(fn))
        return -1;
    ztDispList *dl = ztCurDList;
    if (dl == NULL) {
        fn(data);
        return 0;
    }
    int r = dl->qv_recordCallback(fn, nbytes, data);
    if (r >= 0)
        dl->qv_invalidateState();
    return r;
}

int ztDispList::qv_callbackValid(ztDListFuncType fn, int nbytes, void *data)
{
    if (refuseNullCallback(fn))
        return -1;
    return qv_recordCallback(fn, nbytes, data);
}

int ztDispList::qv_callbackInvalid(ztDListFuncType fn, int nbytes, void *data, uint64_t mask)
{
    if (refuseNullCallback(fn))
        return -1;
    int r = qv_recordCallback(fn, nbytes, data);
    if (r >= 0) {
        shadowGState.modifiedMask |= mask;
        shadowValidMask &= ~mask;
    }
    return r;
}

/* ---------------- references held by tokens ---------------- */

void ztDispList::qv_recordReferenced(int opcode, void *obj, int extraCell)
{
    qv_cmd(opcode);
    if (obj != NULL) {
        ztMemory::ref(obj);
        writePos->p = (void *)((uintptr_t)obj | 1);
        ++writePos;
        heldRefs++;
    } else {
        qv_appendPointer(NULL);
    }
    if (opcode == DL_APPLYTLOAD_PARTIAL)
        qv_appendI32(extraCell);
    qv_endCmd();
}

void ztDispList::qv_releaseReferenced(const DLElt *cell)
{
    if (!qv_holdsReference(cell))
        return;
    void *obj = qv_referencedObject(cell);
    // Only the first replay releases: the mark is cleared in the cell. An
    // object the list held last goes, and the cell forgets it.
    DLElt *c = const_cast<DLElt *>(cell);
    c->p = obj;
    if (ztMemory::unrefDelete(obj))
        c->p = NULL;
}

// Releases the references of the tokens not replayed yet (a ring's unread
// tokens; all of a flat list's).
void ztDispList::qv_releaseHeld()
{
    if (heldRefs == 0 || headChunk == NULL)
        return;
    auto release = [](const DLElt *t) {
        if (mayHoldRef(t->i))
            releaseToken(t);
    };
    if (type == ZTDL_RING)
        walkRing(this, release);
    else
        walkFlat(this, headChunk, headChunk->cells, release);
}

// A copy of `bytes` of the array at *cell in this list's scratch memory
// replaces the pointer (kept when no memory can be had).
void ztDispList::qv_adoptArray(DLElt *cell, size_t bytes)
{
    if (cell->p == NULL || bytes == 0 || bytes > (size_t)INT_MAX)
        return;
    void *own = _getTmpMemory((int)bytes);
    if (own != NULL) {
        memcpy(own, cell->p, bytes);
        cell->p = own;
    }
}

// A token copied in from another list takes a reference of its own where
// the source's token holds one, and arrays of its own in this list's
// scratch memory where the source's point into the source's (the lights,
// the light-point values of a raster draw, the points of a calligraphic
// chunk): the source's scratch memory starts again when the source is
// recorded anew, and goes with it.
void ztDispList::qv_adoptToken(DLElt *t, const ztDispList *src)
{
    if (mayHoldRef(t->i) && qv_holdsReference(t + 1)) {
        ztMemory::ref(qv_referencedObject(t + 1));
        heldRefs++;
    } else if (t->i == DL_APPLYLIGHTS) {
        qv_adoptArray(&t[1], ZT_MAX_LIGHTS * sizeof(ztLight *));
    } else if (t->i == DL_RASTER && t[1].p != NULL && (t[2].p != NULL || t[3].p != NULL)) {
        const int n = static_cast<ztGeoSet *>(t[1].p)->numPrims;
        qv_adoptRasterArray(&t[2], src, n);
        qv_adoptRasterArray(&t[3], src, n);
    } else if (t->i == DL_CALLIGRAPHIC && t[2].p != NULL && t[3].p != NULL && t[5].i > 0) {
        // The coordinates up to the highest point index the chunk names.
        const unsigned short *index = static_cast<const unsigned short *>(t[3].p);
        int last = 0;
        for (int k = 0; k < t[5].i; k++)
            if (index[k] > last)
                last = index[k];
        qv_adoptArray(&t[2], (size_t)(last + 1) * sizeof(ztVec3));
        qv_adoptArray(&t[3], (size_t)t[5].i * sizeof(unsigned short));
    }
}

// A raster command's array: as many values as the source recorded (the
// set may have grown since), or for an array no list recorded as many as
// the raster draw of the set reads; its count goes with the copy.
void ztDispList::qv_adoptRasterArray(DLElt *cell, const ztDispList *src, int points)
{
    if (cell->p == NULL)
        return;
    const long recorded = src != NULL ? src->qv_countedLength(cell->p) : -1;
    const int count = recorded >= 0 ? (int)recorded : (points > 0 ? points : 0);
    void *own = qv_getCountedMemory(count, (int)sizeof(float));
    if (own != NULL) {
        memcpy(own, cell->p, (size_t)(count > 0 ? count : 1) * sizeof(float));
        cell->p = own;
    }
}

// Every token appended from `from` on (out of src) is adopted.
void ztDispList::qv_adoptCopied(const DLElt *from, const ztDispList *src)
{
    ztDLChunk *chunk = headChunk;
    while (chunk != NULL && !(from >= chunk->cells && from < chunk->end + ZTDL_SPARE_CELLS))
        chunk = chunk->next;
    if (chunk == NULL)
        return;
    walkFlat(this, chunk, from,
             [this, src](const DLElt *t) { qv_adoptToken(const_cast<DLElt *>(t), src); });
}

/* ---------------- scratch memory ---------------- */

void *ztDispList::_getTmpMemory(int nbytes)
{
    if (nbytes <= 0)
        return NULL;
    size_t need = ((size_t)nbytes + scratchAlign - 1) & ~(scratchAlign - 1);
    ScratchBlock *b = (ScratchBlock *)scratchBlocks;
    if (b == NULL || scratchPos + need > (char *)b + b->bytes) {
        size_t bytes = sizeof(ScratchBlock) + 4 * (need > 4096 ? need : 4096);
        ScratchBlock *fresh = (ScratchBlock *)::malloc(bytes);
        if (fresh == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztDispList::_getTmpMemory() Cannot allocate %lu bytes.",
                     (unsigned long)bytes);
            return NULL;
        }
        fresh->prev = b;
        fresh->bytes = bytes;
        scratchBlocks = fresh;
        scratchPos = (char *)(fresh + 1);
    }
    void *p = scratchPos;
    scratchPos += need;
    return p;
}

namespace {

// Ahead of counted scratch memory: its count, and the address it was
// handed out at (which tells it from any other bytes).
struct CountedHeader {
    long count;
    const void *data;
};
static_assert(sizeof(CountedHeader) % scratchAlign == 0, "counted data stays aligned");

} // namespace

void *ztDispList::qv_getCountedMemory(int count, int elemBytes)
{
    if (count < 0 || elemBytes <= 0)
        return NULL;
    const size_t bytes =
        sizeof(CountedHeader) + (size_t)(count > 0 ? count : 1) * (size_t)elemBytes;
    if (bytes > (size_t)INT_MAX)
        return NULL;
    char *p = static_cast<char *>(_getTmpMemory((int)bytes));
    if (p == NULL)
        return NULL;
    CountedHeader *h = reinterpret_cast<CountedHeader *>(p);
    h->count = count;
    h->data = p + sizeof(CountedHeader);
    return p + sizeof(CountedHeader);
}

long ztDispList::qv_countedLength(const void *p) const
{
    const uintptr_t at = (uintptr_t)p;
    for (const ScratchBlock *b = (const ScratchBlock *)scratchBlocks; b != NULL; b = b->prev) {
        const uintptr_t first = (uintptr_t)(b + 1), end = (uintptr_t)b + b->bytes;
        if (at < first || at >= end)
            continue;
        if (at - first < sizeof(CountedHeader))
            return -1;
        const CountedHeader *h = reinterpret_cast<const CountedHeader *>(at - sizeof(CountedHeader));
        return h->data == p ? h->count : -1;
    }
    return -1;
}

// Starts the scratch memory again at the beginning of one block (as large
// as all blocks together when there were several).
void ztDispList::qv_restartScratch()
{
    ScratchBlock *b = (ScratchBlock *)scratchBlocks;
    if (b == NULL)
        return;
    if (b->prev != NULL) {
        size_t total = 0;
        for (ScratchBlock *k = b; k != NULL;) {
            ScratchBlock *prev = k->prev;
            total += k->bytes;
            ::free(k);
            k = prev;
        }
        b = (ScratchBlock *)::malloc(total);
        scratchBlocks = b;
        if (b == NULL) {
            scratchPos = NULL;
            return;
        }
        b->prev = NULL;
        b->bytes = total;
    }
    scratchPos = (char *)(b + 1);
}

/* ---------------- replay ---------------- */

int ztDispList::draw()
{
    ztDispList *cur = ztCurDList;
    if (cur != NULL) {
        if (type == ZTDL_RING) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztDispList::draw() - Can't add ring display list to another display list.");
            return -1;
        }
        if (cur == this) {
            warnRecursive();
            return -1;
        }
        // Held while the token is: deleting this list then is refused.
        cur->qv_recordReferenced(DL_DRAWDL, this, 0);
        cur->qv_invalidateState();
        return -1;
    }
    qvStatsCountDList();
    if (type == ZTDL_RING)
        return qv_drawRing();
    return qv_drawNested();
}

int ztDispList::qv_drawNested()
{
    if (!(modeFlags & modeGL) || (modeFlags & modeNoId))
        return qv_drawFlat();
    unsigned int name = qv_glName();
    // While its cells are compiled or its GL display list is defined,
    // calling that GL list would make it call itself.
    if (replaying || (name != 0 && (int)name == ztCurGLDList)) {
        warnRecursive();
        return ZTDL_END_OF_LIST;
    }
    if (name != 0 && !_ztSharedIsDirty(objectId, directStamp != 0 ? directStamp : stamp)) {
        glCallList(name);
        return 1;
    }
    // This name space has no GL list of the list's cells, or one of
    // earlier cells. Calls compiled straight into the GL list of another
    // name space cannot be had here: nothing is drawn.
    if (directStamp != 0 || writeCount == 0)
        return ZTDL_END_OF_LIST;
    // No GL list is begun inside another.
    if (!qv::gsGLListBeingBuilt() && qv_compileCells() != -1) {
        glCallList(qv_glName());
        return 1;
    }
    return qv_drawFlat();
}

// Runs one interpreter; a list already being replayed (drawn inside
// itself, directly or through other lists) is skipped with a warning.
int ztDispList::qv_replay(int (ztDispList::*run)(), const char *refusal)
{
    if (replaying) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", refusal);
        return ZTDL_END_OF_LIST;
    }
    replaying = 1;
    const ztDispList *outer = replayingList;
    replayingList = this;
    int r = (this->*run)();
    replayingList = outer;
    replaying = 0;
    return r;
}

int ztDispList::qv_drawFlat() { return qv_replay(&ztDispList::qv_runFlat, recursiveDraw); }

int ztDispList::qv_drawRing() { return qv_replay(&ztDispList::qv_runRing, recursiveDraw); }

int ztDispList::qv_runFlat() { return qv_runFlatWith(dlSwitch); }

int ztDispList::qv_runFlatWith(int (*const *table)(const DLElt *))
{
    return table == dlSwitch ? qv_runFlatLoop<true>(table) : qv_runFlatLoop<false>(table);
}

template <bool Replay> int ztDispList::qv_runFlatLoop(int (*const *table)(const DLElt *))
{
    const DLElt *p = readPos;
    for (;;) {
        const DLElt *limit = readChunk == tailChunk ? writePos : readChunk->end;
        while (p < limit) {
            int op = p->i;
            ++p;
            __builtin_prefetch(p + prefetchCells);
            if constexpr (Replay) {
                // The matrix tokens, the bulk of a list of transforms,
                // without the call through the table.
                const DLElt *const a = p;
                switch (op) {
#define QV_DL_MATRIX_CASE(name, ...)                                        \
    case DL_##name:                                                         \
        __VA_ARGS__;                                                        \
        p += ZTDL_CELLS_##name;                                             \
        continue;
                    QV_DL_MATRIX_TOKENS(QV_DL_MATRIX_CASE)
#undef QV_DL_MATRIX_CASE
                default:
                    break;
                }
            }
            if ((unsigned)op < (unsigned)DL_NUM_HANDLED) {
                const int step = table[op](p);
                if (__builtin_expect(step >= 0, 1)) {
                    p += step;
                    continue;
                }
                // A token that cannot be read (its handler warned):
                // nothing after it can be either.
                readChunk = tailChunk;
                p = limit;
                break;
            }
            if (op == DL_SKIPWORDS)
                break;
            if (op == DL_ENDFRAME || op == DL_RETURN) {
                if (p < limit) {
                    readPos = const_cast<DLElt *>(p);
                } else if (readChunk == tailChunk) {
                    readChunk = headChunk;
                    readPos = headChunk->cells;
                } else {
                    readChunk = readChunk->next;
                    readPos = readChunk->cells;
                    // A frame that ended exactly at a chunk's end, with
                    // nothing after it, starts again from the first token.
                    if (readChunk == tailChunk && readPos == writePos) {
                        readChunk = headChunk;
                        readPos = headChunk->cells;
                    }
                }
                return op == DL_ENDFRAME ? ZTDL_END_OF_FRAME : ZTDL_RETURN;
            }
            badOpcode(op);
            readChunk = tailChunk; // nothing after a bad opcode can be read
            p = limit;
            break;
        }
        if (readChunk != tailChunk) {
            readChunk = readChunk->next;
            p = readChunk->cells;
            continue;
        }
        readChunk = headChunk;
        readPos = headChunk->cells;
        return ZTDL_END_OF_LIST;
    }
}

// The consumer. Two processes would wait here for the producer; in one
// process nothing can arrive while it waits, so nothing unread ends the
// draw.
int ztDispList::qv_runRing()
{
    const DLElt *cells = tailChunk->cells;
    const DLElt *end = tailChunk->end;
    const DLElt *p = readPos;
    for (;;) {
        if (readCount == __atomic_load_n(&writeCount, __ATOMIC_ACQUIRE))
            return ZTDL_END_OF_LIST;
        int op = p->i;
        ++p;
        int result = 0;
        const int step = (unsigned)op < (unsigned)DL_NUM_HANDLED ? dlSwitch[op](p) : 0;
        if (step < 0) {
            // A token that cannot be read (its handler warned).
            __atomic_store_n(&readPos, writePos, __ATOMIC_RELEASE);
            storeCount(&readCount, writeCount);
            return ZTDL_END_OF_LIST;
        }
        if ((unsigned)op < (unsigned)DL_NUM_HANDLED) {
            // A token read from a ring is gone, and so is what it held.
            if (op == DL_DRAWDL)
                releaseToken(p - 1);
            p += step;
        } else if (op == DL_SKIPWORDS) {
            p = end;
        } else if (op == DL_ENDFRAME) {
            result = ZTDL_END_OF_FRAME;
        } else if (op == DL_RETURN) {
            result = ZTDL_RETURN;
        } else {
            badOpcode(op);
            __atomic_store_n(&readPos, writePos, __ATOMIC_RELEASE);
            storeCount(&readCount, writeCount);
            return ZTDL_END_OF_LIST;
        }
        storeCount(&readCount, readCount + 1);
        if (p >= end)
            p = cells;
        __atomic_store_n(&readPos, const_cast<DLElt *>(p), __ATOMIC_RELEASE);
        if (result != 0)
            return result;
    }
}

int ztDispList::compile()
{
    // Neither while a list records nor while a GL display list is being
    // defined (OpenGL does not nest their definitions).
    if (ztCurDList != NULL || ztCurGLDList != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCompileDispList is not display listable");
        return -1;
    }
    // The id comes first: the dirty check needs one. The GL list lives
    // in the name space: a context of the share group that compiled it
    // finds it up to date.
    if (modeFlags & modeNoId) {
        modeFlags &= (uint16_t)~modeNoId;
        objectId = _ztNewId(classType, &stamp);
    }
    if (directStamp == 0 && !_ztSharedIsDirty(objectId, stamp))
        return -1;
    return qv_compileCells();
}

int ztDispList::qv_compileCells()
{
    unsigned int name = qv_makeGLName();
    if (name == 0)
        return -1;
    glNewList(name, GL_COMPILE);
    // A list in GL mode would call the GL list being defined: its cells
    // are replayed, as for any other list.
    ++qvCompilingDispList;
    int r = type == ZTDL_RING ? qv_drawRing() : qv_drawFlat();
    --qvCompilingDispList;
    glEndList();
    directStamp = 0;
    _ztSharedDirtCheck(objectId, stamp);
    return r;
}

/* ---------------- append and copy ---------------- */

int ztDispList::append(const ztDispList *src)
{
    if (src == NULL)
        return 1;
    if (src->type == ZTDL_RING) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Unsupported: Failed attempt to append RING type ztDispList");
        return 1;
    }
    if (src->writeCount == 0)
        return 1;
    if (type == ZTDL_RING) {
        // A ring has one chunk: its tokens are recorded one by one.
        qv_copyTokens(src);
        qv_invalidateState();
        return 1;
    }
    const ztDLChunk *holder = headChunk;
    while (holder != NULL && !(writePos >= holder->cells && writePos < holder->end))
        holder = holder->next;
    if (holder == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Bad ztDispList - cannot append");
        return 1;
    }
    if (src->size != size) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Failed attempt to append ztDispLists of different chunk sizes");
        return 1;
    }
    // The source as it is now (it may be this list itself).
    const DLElt *srcWrite = src->writePos;
    int srcCount = src->writeCount;
    const ztDLChunk *srcHead = src->headChunk;
    const ztDLChunk *srcTail = src->tailChunk;
    const DLElt *from;
    if (srcWrite > srcHead->cells && srcWrite < srcHead->end) {
        int n = (int)(srcWrite - srcHead->cells);
        qv_forceCmdFit(n);
        from = writePos;
        memmove((void *)writePos, srcHead->cells, (size_t)n * sizeof(DLElt));
        writePos += n;
        if (writePos >= tailChunk->end)
            qv_endLink();
    } else {
        std::vector<const ztDLChunk *> chunks;
        for (const ztDLChunk *c = srcHead; c != NULL; c = c->next) {
            chunks.push_back(c);
            if (c == srcTail || (srcWrite >= c->cells && srcWrite <= c->end))
                break;
        }
        if (writePos != tailChunk->cells)
            qv_forceCmdFit(size);
        from = writePos;
        for (size_t k = 0; k < chunks.size(); k++) {
            const ztDLChunk *c = chunks[k];
            memmove((void *)tailChunk->cells, c->cells,
                    ((size_t)size + ZTDL_SPARE_CELLS) * sizeof(DLElt));
            if (k + 1 == chunks.size()) {
                writePos = tailChunk->cells + (srcWrite - c->cells);
                if (writePos >= tailChunk->end)
                    qv_endLink();
                break;
            }
            writePos = tailChunk->end;
            qv_endLink();
        }
    }
    storeCount(&writeCount, writeCount + srcCount);
    if (src->heldRefs > 0 || src->scratchBlocks != NULL)
        qv_adoptCopied(from, src);
    qv_invalidateState();
    return 1;
}

// Records every written token of a flat source behind this list's
// tokens, token by token (so chunk sizes need not match and no token is
// split); SKIPWORDS is not copied.
void ztDispList::qv_copyTokens(const ztDispList *src)
{
    // Snapshot the tokens first: the source may be this list.
    std::vector<DLElt> cells;
    walkFlat(src, src->headChunk, src->headChunk->cells, [&cells](const DLElt *t) {
        cells.insert(cells.end(), t, t + ztDispList::qv_tokenLength(t));
    });
    size_t k = 0;
    while (k < cells.size()) {
        const DLElt *t = &cells[k];
        int n = qv_tokenLength(t);
        qv_cmd(t->i);
        DLElt *copied = writePos - 1;
        memcpy((void *)writePos, t + 1, (size_t)(n - 1) * sizeof(DLElt));
        writePos += n - 1;
        qv_adoptToken(copied, src);
        qv_endCmd();
        k += (size_t)n;
    }
}

int ztDispList::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 0);
    if (c != 2)
        return c;
    const ztDispList *s = (const ztDispList *)src;
    stamp++;
    modeFlags = (uint16_t)((s->modeFlags & ~modeNoId) | (modeFlags & modeNoId));
    if (s->type == ZTDL_RING) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztDispList::copy() = Ring not implemented.");
        return 1;
    }
    reset();
    qv_copyTokens(s);
    qv_invalidateState();
    return 1;
}
