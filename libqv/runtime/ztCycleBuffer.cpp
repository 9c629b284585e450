// Cycle buffers: copies per pipeline stage, carried forward frame by frame.
#include <ztCycleBuffer.h>
#include <ztList.h>
#include <ztArena.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "runtime/classes.h"

#include <string.h>

// Holds several copies of one block of data per cycle buffer, so that a change made in one copy
// reaches the others a frame at a time. config() sets the number of copies and makes the two
// lists, and must run before the first buffer is built. Within a frame, setCurIndex() picks the
// copy that getData() answers and changed() stamps it and puts the buffer on the dynamic list.
// frame() then carries data from the previous index to the current one for buffers on the static
// list, and moves the dynamic list over to it. A buffer leaves the static list once its copies
// bear one stamp.
ztType *ztCycleMemory::classType = NULL;
ztType *ztCycleBuffer::classType = NULL;
int ztCycleBuffer::curCBufIndex = 0;
// While this is NULL, listLock() and listUnlock() do nothing. Each tests the pointer for itself,
// so it must not change while the lists are held.
void *ztCBufLock = NULL;

// getData() finds the data by this fixed offset, so the members of ztCycleMemory must end exactly
// there.
static_assert(ztMemoryLayout::trailingOffset(sizeof(ztCycleMemory)) ==
                  ztMemoryLayout::extDataOffset,
              "cycle memory data follows the owner and stamp words");

namespace {

int numBuffers = 0;
int cBufFrame = 0;
int prevCBufIndex = 0;
// Matches no frame, so the first setCurIndex() of frame 0 already records the previous index.
int prevCBufFrame = -1;
ztList *staticList = NULL;
ztList *dynamicList = NULL;
int liveBuffers = 0; // cycle buffers holding copies

void listLock()
{
    if (ztCBufLock)
        ussetlock(ztCBufLock);
}

void listUnlock()
{
    if (ztCBufLock)
        usunsetlock(ztCBufLock);
}

void removeAll(ztList *list, const void *e)
{
    while (list && list->fastRemove(e) >= 0) {
    }
}

} // namespace

/* ---------------- ztCycleMemory ---------------- */

ztCycleMemory::ztCycleMemory(ztCycleBuffer *cbuf) : owner(cbuf), frame(-1)
{
    setType(classType);
    memset(getData(), 0, ztMemory::getSize());
}

ztCycleMemory::~ztCycleMemory()
{
    // A block under four bytes is left alone, as the 32-bit write would run past its end.
    if (ztMemory::getSize() >= 4)
        *(uint32_t *)getData() = 0;
}

void ztCycleMemory::init()
{
    if (classType)
        return;
    ztMemory::init();
    classType = _qvClassType(QV_CLASS_CYCLE_MEMORY);
}

QV_CLASS_INIT(QV_CLASS_CYCLE_MEMORY, ztCycleMemory::init)

void *ztCycleMemory::getData() const
{
    return (char *)this + ztMemoryLayout::extDataOffset;
}

/* ---------------- ztCycleBuffer ---------------- */

void ztCycleBuffer::init()
{
    if (classType)
        return;
    ztObject::init();
    ztCycleMemory::init();
    classType = _qvClassType(QV_CLASS_CYCLE_BUFFER);
}

QV_CLASS_INIT(QV_CLASS_CYCLE_BUFFER, ztCycleBuffer::init)

ztCycleBuffer::ztCycleBuffer(unsigned int size) : copies(NULL), numCopies(0), listedFrame(-1)
{
    setType(classType);
    if (numBuffers <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCycleBuffer: Must first call ztCBuffer::config before creating any "
                 "ztCycleBuffers.");
        return;
    }
    void *arena = getArena();
    copies = (ztCycleMemory **)ztMemory::calloc((unsigned int)numBuffers,
                                                sizeof(ztCycleMemory *), arena);
    if (copies == NULL)
        return;
    for (int i = 0; i < numBuffers; i++) {
        copies[i] = new (size, arena) ztCycleMemory(this);
        // numCopies is still 0 here and the buffer is on no list, so getCMem() answers NULL and
        // the destructor returns at once.
        if (copies[i] == NULL) {
            for (int j = 0; j < i; j++)
                copies[j]->destroy();
            ztMemory::free(copies);
            copies = NULL;
            return;
        }
    }
    numCopies = numBuffers;
    liveBuffers++;
    listLock();
    staticList->add(this);
    listUnlock();
}

ztCycleBuffer::~ztCycleBuffer()
{
    if (copies == NULL)
        return;
    listLock();
    removeAll(staticList, this);
    removeAll(dynamicList, this);
    listUnlock();
    for (int i = 0; i < numCopies; i++) {
        // A copy somebody still references outlives the buffer; the cleared owner makes
        // getCBuffer() answer NULL for it.
        copies[i]->owner = NULL;
        copies[i]->checkDelete();
    }
    ztMemory::free(copies);
    copies = NULL;
    numCopies = 0;
    liveBuffers--;
}

int ztCycleBuffer::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    return this < other ? -1 : (this > other ? 1 : 0);
}

int ztCycleBuffer::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    const ztCycleBuffer *s = (const ztCycleBuffer *)src;
    if (numCopies == 0 || s->numCopies == 0 ||
        copies[0]->ztMemory::getSize() < s->copies[0]->ztMemory::getSize())
        return 0;
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztCycleBuffer::copy() not implemented.");
    return 1;
}

int ztCycleBuffer::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    fprintf(file ? file : stderr, "%sztCycleBuffer: %p\n", prefix ? prefix : "",
            (const void *)this);
    return 1;
}

void *ztCycleBuffer::getData() const
{
    // The address depends on the current index, so a pointer kept across setCurIndex() may belong
    // to another copy.
    ztCycleMemory *c = getCMem(curCBufIndex);
    return c ? c->getData() : NULL;
}

ztCycleMemory *ztCycleBuffer::getCMem(int i) const
{
    return (i >= 0 && i < numCopies) ? copies[i] : NULL;
}

void ztCycleBuffer::changed()
{
    ztCycleMemory *c = getCMem(curCBufIndex);
    if (c == NULL || c->getFrame() == cBufFrame)
        return;
    c->setFrame(cBufFrame);
    // Listed once per frame even when the index moves within the frame.
    if (listedFrame == cBufFrame)
        return;
    listedFrame = cBufFrame;
    listLock();
    // While listed as changed, the buffer has to be off the static list: frame() would see
    // differing stamps there and overwrite the new data with the previous copy.
    dynamicList->add(this);
    staticList->fastRemove(this);
    listUnlock();
}

void ztCycleBuffer::init(const void *src)
{
    if (src == NULL)
        return;
    for (int i = 0; i < numCopies; i++) {
        void *data = copies[i]->getData();
        // src may be the data of one of the copies, which must not be copied onto itself. Stamps
        // stay as they are, so this load starts no propagation.
        if (data != src)
            memcpy(data, src, copies[i]->ztMemory::getSize());
    }
}

ztCycleBuffer *ztCycleBuffer::getCBuffer(const void *data)
{
    ztMemory *m = ztMemory::getMemory(data);
    if (m == NULL || !m->isOfType(ztCycleMemory::getClassType()))
        return NULL;
    return ((ztCycleMemory *)m)->getCBuffer();
}

/* ---------------- the frame loop's calls ---------------- */

int ztCycleBuffer::config(int n)
{
    if (n < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCycleBuffer::config() Bad number of buffers %d",
                 n);
        return 0;
    }
    // Existing buffers hold the copies of the count they were made with;
    // the count cannot change under them.
    if (liveBuffers > 0 && n != numBuffers) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCycleBuffer::config() %d cycle buffers exist with %d buffers each; "
                 "cannot change to %d.",
                 liveBuffers, numBuffers, n);
        return 0;
    }
    init();
    numBuffers = n;
    curCBufIndex = 0;
    prevCBufIndex = 0;
    listLock();
    ztList *oldStatic = staticList, *oldDynamic = dynamicList;
    staticList = new ztList(ZTLIST_ELT_SIZE, 32);
    dynamicList = new ztList(ZTLIST_ELT_SIZE, 32);
    // Buffers still propagating keep doing so.
    if (oldStatic) {
        for (int i = 0; i < oldStatic->num; i++)
            staticList->add(oldStatic->array[i]);
        for (int i = 0; i < oldDynamic->num; i++)
            dynamicList->add(oldDynamic->array[i]);
        oldStatic->destroy();
        oldDynamic->destroy();
    }
    listUnlock();
    return 1;
}

int ztCycleBuffer::getConfig() { return numBuffers; }

int ztCycleBuffer::setCurIndex(int i)
{
    if (i < 0 || i >= numBuffers) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCycleBuffer::setCurIndex() index %d outside 0 .. %d.", i, numBuffers - 1);
        return -1;
    }
    // Only the first call in a frame records where the data was. With index 0 current, calls with
    // 1 and then 2 leave prevCBufIndex at 0, the copy frame() must carry from.
    if (cBufFrame != prevCBufFrame) {
        prevCBufFrame = cBufFrame;
        prevCBufIndex = curCBufIndex;
    }
    curCBufIndex = i;
    return i;
}

int ztCycleBuffer::frame()
{
    int was = cBufFrame;
    listLock();
    // With three copies and a change to copy 0 in frame 5, copy 0 is stamped 5. At index 1 in
    // frame 6 the data and the stamp go to copy 1, at index 2 in frame 7 to copy 2; the three
    // stamps then agree and the buffer leaves the list.
    for (int i = 0; staticList && i < staticList->num;) {
        ztCycleBuffer *b = (ztCycleBuffer *)staticList->array[i];
        ztCycleMemory *p = b->getCMem(prevCBufIndex);
        ztCycleMemory *c = b->getCMem(curCBufIndex);
        if (p == NULL || c == NULL) {
            staticList->fastRemoveIndex(i);
            continue;
        }
        if (p->getFrame() != c->getFrame()) {
            c->setFrame(p->getFrame());
            unsigned int n = c->ztMemory::getSize();
            unsigned int m = p->ztMemory::getSize();
            memcpy(c->getData(), p->getData(), n < m ? n : m);
        }
        bool equal = true;
        for (int k = 0; k < b->numCopies && equal; k++)
            equal = b->copies[k]->getFrame() == c->getFrame();
        // The index stays put after a removal, so the entry now in slot i is looked at next.
        if (equal) {
            staticList->fastRemoveIndex(i);
            continue;
        }
        i++;
    }
    // Added only after the walk, so a buffer changed in this frame is first carried on by the next
    // frame() call.
    if (dynamicList) {
        for (int i = 0; i < dynamicList->num; i++)
            staticList->add(dynamicList->array[i]);
        dynamicList->num = 0;
    }
    cBufFrame++;
    listUnlock();
    return was;
}

int ztCycleBuffer::getFrameCount() { return cBufFrame; }

ztList *ztCycleBuffer::qv_getStaticList() { return staticList; }
ztList *ztCycleBuffer::qv_getDynamicList() { return dynamicList; }
