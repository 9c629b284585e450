// Flux multi-buffered data, its buffers, the process frame table and the
// named sync groups.
#include <ztFlux.h>
#include <ztEngine.h>
#include <ztArena.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "runtime/headerpages.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <pthread.h>
#include <string.h>
#include <unistd.h>
#include <vector>

using qv::HeaderPages;

ztType *ztFluxMemory::classType = NULL;
ztType *ztFlux::classType = NULL;

static_assert(ztMemoryLayout::trailingOffset(sizeof(ztFluxMemory)) ==
                  ztMemoryLayout::extDataOffset,
              "flux buffer data follows the owner and reserved words");

namespace {

// One process's entry in the frame table.
struct FrameEntry {
    int frame;
    int keepFrame;
    int pid;
};

// A write waiting on a sync group, or a ready marker (flux NULL, frame =
// the ready count it marks).
struct PendingEntry {
    ztFlux *flux;
    int frame;
};

// One named sync group.
struct SyncGroup {
    int lock;
    char *name;
    int enabled;
    int readyCount;
    int numPending;
    int capPending;
    PendingEntry *pending;
};

// The process-wide flux record, kept in the shared arena.
struct FluxShared {
    int defaultNumBuffers;
    int frameLock;
    int frameCap;
    int frameCount;
    FrameEntry *frames;
    int groupListLock;
    int numGroups;
    int groupCap;
    SyncGroup *groups;
};

constexpr int READABLE = ZTFLUX_BUF_READABLE;
constexpr int COPY_PREV = ZTFLUX_BUF_COPY_PREVIOUS;
constexpr int DIRTY = ZTFLUX_BUF_DIRTY;
constexpr int QUEUED = ZTFLUX_BUF_QUEUED;

// Mode bits: bit n for mode number n.
constexpr unsigned char modeBit(int mode) { return (unsigned char)(1u << mode); }

// The current flux frame of this process.
int fluxFrame = 0;

FluxShared *flux_shared = NULL;

// The calling process's id, asked of the system once per process (a
// forked child asks again).
int cachedPid = 0;

void forgetPid() { cachedPid = 0; }

int ownPid()
{
    if (cachedPid == 0) {
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            pthread_atfork(NULL, NULL, forgetPid);
        }
        cachedPid = (int)getpid();
    }
    return cachedPid;
}

// Lock words: one process runs, so nothing ever waits. A lock counts its
// holders, so the nested paths (a sync group completing a flux whose
// client engine writes another flux of the same group) take it again.
inline void takeLock(int *word) { ++*word; }
inline void dropLock(int *word) { --*word; }

// A frame stamp newer than the current frame. Idle buffers (negative
// stamps) are older than every frame.
inline bool after(int frame) { return frame >= 0 && frame > fluxFrame; }

void initSyncGroup(SyncGroup *g, void *arena)
{
    memset(g, 0, sizeof *g);
    g->capPending = 16;
    g->pending = (PendingEntry *)ztMemory::calloc(16, sizeof(PendingEntry), arena);
    if (g->pending == NULL)
        g->capPending = 0;
}

FluxShared *makeShared(void *arena)
{
    FluxShared *s = (FluxShared *)ztMemory::calloc(1, sizeof(FluxShared), arena);
    if (s == NULL)
        return NULL;
    s->defaultNumBuffers = 1;
    s->frameCap = 16;
    s->frames = (FrameEntry *)ztMemory::calloc(16, sizeof(FrameEntry), arena);
    if (s->frames == NULL)
        s->frameCap = 0;
    s->groupCap = 4;
    s->groups = (SyncGroup *)ztMemory::calloc(4, sizeof(SyncGroup), arena);
    if (s->groups == NULL) {
        s->groupCap = 0;
        return s;
    }
    s->numGroups = 1;
    s->groups[0].name = ztMemory::strdup("Zentro", arena);
    for (int i = 1; i < 4; i++)
        initSyncGroup(&s->groups[i], arena);
    return s;
}

FluxShared *shared()
{
    if (flux_shared == NULL)
        ztFlux::init();
    return flux_shared;
}

SyncGroup *group(unsigned int g)
{
    FluxShared *s = shared();
    return (s && g < (unsigned int)s->numGroups) ? &s->groups[g] : NULL;
}

// Index of process `pid` in the frame table, else -1.
int findProcess(int pid)
{
    FluxShared *s = shared();
    if (s == NULL)
        return -1;
    for (int i = 0; i < s->frameCount; i++)
        if (s->frames[i].pid == pid)
            return i;
    return -1;
}

// Appends a frame-table entry (the table doubles when full).
void appendProcess(int frame, int keep, int pid)
{
    FluxShared *s = shared();
    if (s == NULL)
        return;
    if (s->frameCount == s->frameCap) {
        int cap = s->frameCap > 0 ? s->frameCap * 2 : 16;
        FrameEntry *grown = (FrameEntry *)ztMemory::realloc(
            s->frames, (unsigned int)(cap * sizeof(FrameEntry)));
        if (grown == NULL)
            return;
        for (int i = s->frameCap; i < cap; i++)
            grown[i] = FrameEntry{0, 0, -1};
        s->frames = grown;
        s->frameCap = cap;
    }
    s->frames[s->frameCount++] = FrameEntry{frame, keep, pid};
}

// Appends {flux, frame} to a group's pending list; false when the list
// cannot grow.
bool appendPending(unsigned int g, ztFlux *flux, int frame)
{
    SyncGroup *grp = group(g);
    if (grp == NULL)
        return false;
    if (grp->numPending == grp->capPending) {
        int cap = grp->capPending > 0 ? grp->capPending * 2 : 16;
        PendingEntry *grown;
        if (grp->pending == NULL)
            grown = (PendingEntry *)ztMemory::calloc((unsigned int)cap, sizeof(PendingEntry),
                                                     ztMemory::getArena(flux_shared));
        else
            grown = (PendingEntry *)ztMemory::realloc(
                grp->pending, (unsigned int)(cap * sizeof(PendingEntry)));
        if (grown == NULL)
            return false;
        grp->pending = grown;
        grp->capPending = cap;
    }
    grp->pending[grp->numPending++] = PendingEntry{flux, frame};
    return true;
}

// Checks, without the address sanitizer's view (the bytes may belong to
// another allocation), whether `data` is the data of a flux buffer: the
// header in front of it must be a live header and carry the flux-buffer
// type.
__attribute__((no_sanitize("address"))) ztFluxMemory *bufferOf(const void *data)
{
    constexpr uintptr_t ext = ztMemoryLayout::extDataOffset;
    uintptr_t a = (uintptr_t)data;
    ztType *type = ztFluxMemory::getClassType();
    if (type == NULL || a < ext + 4096 || (a & 7u) != 0)
        return NULL;
    uintptr_t h = a - ext;
    if (!HeaderPages::has(h + ztMemoryLayout::typeOffset))
        return NULL;
    ztType *t = __atomic_load_n((ztType *const *)(h + ztMemoryLayout::typeOffset),
                                __ATOMIC_RELAXED);
    return t == type ? (ztFluxMemory *)h : NULL;
}

// The flux of an object placed in a flux buffer: the hook that forwards
// such an object's reference counting to its flux.
ztMemory *fluxOwnerOf(const ztMemory *block)
{
    ztFluxMemory *buffer = bufferOf(block);
    return buffer ? buffer->getFlux() : NULL;
}

void remakeShared(void *arena) { ztFlux::qv_remakeGlobalData(arena); }

void reportNoReadable()
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztFlux::getCurDate could not find readable buffer.");
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Returning oldest buffer.");
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Perhaps numBuffers should have been higher");
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "to handle multiprocessing model.");
}

// Validates a group index for the named operation; answers the group or
// NULL after the warning.
SyncGroup *checkedGroup(unsigned int g, const char *op)
{
    if (g == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztFlux::%s() SyncGroup 0 can never be enabled.", op);
        return NULL;
    }
    SyncGroup *grp = group(g);
    if (grp == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFlux::%s() - %d is not a named sync group.",
                 op, (int)g);
    return grp;
}

// One change spreading from a flux that evaluates its client engines: the
// engines it can reach through fluxes that evaluate theirs, in an order
// where every engine comes after the engines writing the fluxes it reads
// (within a cycle the order is arbitrary). Each runs once, in its turn,
// when a flux it reads was published meanwhile. A flux outside the change
// published while it runs (by a read that evaluated it, or by a user
// function) starts a change of its own, run at once inside the first: its
// engines still to come in an enclosing change wait for their turn there.
// The levels and their arrays are kept from change to change, so a change
// allocates nothing once they have grown.
struct Wave {
    unsigned long long serial = 0; // of the change; marks its engines and fluxes
    std::vector<ztEngine *> order; // NULL where an engine went meanwhile
    std::vector<char> due;         // order[i] is to run
    size_t next = 0;               // the next place of order to run
    std::vector<ztEngine *> starts; // the engines the change starts with
    struct Step {
        ztFlux *flux;
        int next;       // the next client engine to follow
        ztEngine *via;  // the engine that led here
    };
    std::vector<Step> stack;
};

// The changes under way, outermost first (a deque: places stay put while
// inner levels are added).
std::deque<Wave> waves;
size_t waveDepth = 0;
unsigned long long waveCount = 0;

// The change under way that planned mark `serial`, else NULL.
Wave *waveOf(unsigned long long serial)
{
    for (size_t l = 0; l < waveDepth; l++)
        if (waves[l].serial == serial)
            return &waves[l];
    return NULL;
}

// The level a new change runs at (its start engines are gathered in it
// first).
Wave &nextWave()
{
    if (waves.size() <= waveDepth)
        waves.emplace_back();
    return waves[waveDepth];
}

} // namespace

/* ---------------- ztFluxMemory ---------------- */

ztFluxMemory::ztFluxMemory(ztFlux *flux) : owner(flux), reserved(NULL)
{
    setType(classType);
    memset(getData(), 0, ztMemory::getSize());
}

ztFluxMemory::~ztFluxMemory()
{
    if (ztMemory::getSize() >= 4)
        *(uint32_t *)getData() = 0;
}

void ztFluxMemory::init()
{
    if (classType)
        return;
    ztMemory::init();
    classType = _qvClassType(QV_CLASS_FLUX_MEMORY);
}

QV_CLASS_INIT(QV_CLASS_FLUX_MEMORY, ztFluxMemory::init)

ztFluxMemory *ztFluxMemory::getFluxMemory(void *data)
{
    return (ztFluxMemory *)((char *)data - ztMemoryLayout::extDataOffset);
}

void *ztFluxMemory::getData() const
{
    return (char *)this + ztMemoryLayout::extDataOffset;
}

/* ---------------- class and construction ---------------- */

void ztFlux::init()
{
    if (classType)
        return;
    ztObject::init();
    ztFluxMemory::init();
    classType = _qvClassType(QV_CLASS_FLUX);
    flux_shared = makeShared(_ztSharedArena);
    _qvFluxOwnerFunc = fluxOwnerOf;
    _ztAddArenaRemakeFunc(remakeShared);
}

QV_CLASS_INIT(QV_CLASS_FLUX, ztFlux::init)

ztFlux::ztFlux(unsigned int size, int n) : requestedBuffers(n), initFunc(NULL)
{
    setType(classType);
    qv_construct(size);
}

ztFlux::ztFlux(ztFluxInitFuncType fn, int n) : requestedBuffers(n), initFunc(fn)
{
    setType(classType);
    qv_construct(fn ? (unsigned int)fn(NULL) : 0u);
}

ztFluxMemory *ztFlux::qv_newBuffer()
{
    ztFluxMemory *buffer = new (dataSize, (void *)getArena()) ztFluxMemory(this);
    if (buffer && initFunc)
        initFunc(buffer);
    return buffer;
}

void ztFlux::qv_construct(unsigned int size)
{
    dataSize = size;
    buffers = NULL;
    numBuffers = 0;
    modes = 0;
    maxFrameToSyncComplete = -1;
    mask = 1;
    lockWord = 0;
    numSrcEngines = srcEngineCapacity = 0;
    numClientEngines = clientEngineCapacity = 0;
    srcEngines = NULL;
    clientEngines = NULL;
    syncGroup = 0;
    notifying = 0;
    cycleReported = false;
    waveMark = 0;
    remark = false;

    // The count: a raw count, or the default plus an offset; at least one
    // buffer and at most 0xffff, so a wild count cannot exhaust memory.
    long long n = requestedBuffers;
    if (n > 0xffff)
        n = (long long)getDefaultNumBuffers() + (n - ZTFLUX_DEFAULT_NUM_BUFFERS);
    if (n < 1)
        n = 1;
    if (n > 0xffff)
        n = 0xffff;

    buffers = (Entry *)ztMemory::calloc((unsigned int)n, sizeof(Entry), getArena());
    if (buffers == NULL)
        return;
    for (int i = 0; i < (int)n; i++) {
        ztFluxMemory *buffer = qv_newBuffer();
        if (buffer == NULL)
            break;
        buffers[i] = Entry{buffer->getData(), -1, READABLE};
        numBuffers = i + 1;
    }
}

ztFlux::~ztFlux()
{
    // No sync group may keep a pointer to this flux.
    FluxShared *s = shared();
    for (int g = 1; s && g < s->numGroups; g++) {
        SyncGroup *grp = &s->groups[g];
        int kept = 0;
        for (int i = 0; i < grp->numPending; i++)
            if (grp->pending[i].flux != this)
                grp->pending[kept++] = grp->pending[i];
        grp->numPending = kept;
    }

    for (int i = 0; i < numBuffers; i++) {
        void *data = buffers[i].data;
        ztFluxMemory *buffer = ztFluxMemory::getFluxMemory(data);
        // Detached first: an object placed in the buffer then no longer
        // forwards to this flux, and its own destroy releases its user
        // data and runs its destructor in place.
        buffer->qv_setFlux(NULL);
        ztMemory *placed = ztMemory::getMemory(data);
        if (placed == (ztMemory *)data && placed->isFluxed())
            placed->destroy();
        buffer->checkDelete();
    }
    ztMemory::free(buffers);
    buffers = NULL;
    numBuffers = 0;

    for (int i = 0; i < numClientEngines; i++)
        clientEngines[i].engine->qv_fluxGone(this);
    ztMemory::free(clientEngines);
    clientEngines = NULL;
    numClientEngines = 0;

    ztEngine **engines = srcEngines;
    int n = numSrcEngines;
    srcEngines = NULL;
    numSrcEngines = 0;
    for (int i = 0; i < n; i++) {
        engines[i]->qv_fluxGone(this);
        engines[i]->unrefDelete();
    }
    ztMemory::free(engines);
}

/* ---------------- object operations ---------------- */

int ztFlux::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    return this < other ? -1 : (this > other ? 1 : 0);
}

int ztFlux::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    if (dataSize >= ((const ztFlux *)src)->dataSize)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztFlux::copy() not implemented.");
    return 0;
}

int ztFlux::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    fprintf(file ? file : stderr, "%sztFlux: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

void *ztFlux::getData() const { return numBuffers > 0 ? buffers[0].data : NULL; }

void *ztFlux::getBufferData(int i) const
{
    return (i >= 0 && i < numBuffers) ? buffers[i].data : NULL;
}

int ztFlux::getBufferFrame(int i) const
{
    return (i >= 0 && i < numBuffers) ? buffers[i].frame : -1;
}

int ztFlux::getBufferFlags(int i) const
{
    return (i >= 0 && i < numBuffers) ? buffers[i].flags : -1;
}

/* ---------------- the buffer table ---------------- */

void ztFlux::qv_lock() const { takeLock(&lockWord); }
void ztFlux::qv_unlock() const { dropLock(&lockWord); }

bool ztFlux::qv_singleBuffer() const
{
    return numBuffers == 1 && (requestedBuffers == 1 || getDefaultNumBuffers() == 1);
}

// Scans from the newest entry: answers the entry stamped with the current
// frame, or -1; *index is where the scan ended (the first older entry, or
// the end of the table).
int ztFlux::qv_scanFrame(int *index) const
{
    for (int i = 0; i < numBuffers; i++) {
        int f = buffers[i].frame;
        if (after(f))
            continue;
        *index = i;
        return (f == fluxFrame) ? i : -1;
    }
    *index = numBuffers;
    return -1;
}

// Restamps entry i and moves it to the place its stamp belongs (newest
// first, idle entries last); answers its new index.
int ztFlux::qv_restamp(int i, int frame)
{
    Entry e = buffers[i];
    e.frame = frame;
    int n = numBuffers - 1;
    memmove(&buffers[i], &buffers[i + 1], (size_t)(n - i) * sizeof(Entry));
    int pos = 0;
    if (frame < 0)
        pos = n;
    else
        while (pos < n && buffers[pos].frame >= frame)
            pos++;
    memmove(&buffers[pos + 1], &buffers[pos], (size_t)(n - pos) * sizeof(Entry));
    buffers[pos] = e;
    return pos;
}

// The choice of a buffer no process can still be reading, shared by the
// claim and its debugging report. Answers the entry index, or -1.
namespace {

struct Chooser {
    const ztFlux::Entry *buffers;
    int n;
    int flagMask;
    bool report;

    bool inUse(int f, int e, int own, bool slotZero) const
    {
        FluxShared *s = shared();
        bool used = false;
        for (int p = 0; s && p < s->frameCount; p++) {
            const FrameEntry &fe = s->frames[p];
            bool frameUsed = p != own && fe.frame >= f && fe.frame <= e;
            bool keepUsed = fe.keepFrame >= 0 && fe.keepFrame >= f && fe.keepFrame <= e;
            if (report) {
                if (frameUsed)
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\t\tUSED by %d. (frame = %d)\n",
                             fe.pid, fe.frame);
                else
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\t\tUNUSED by %d (frame = %d)\n",
                             fe.pid, fe.frame);
                if (keepUsed && slotZero)
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                             "\t\t\tUSED (keep) by %d. (keep_frame=%d)\n", fe.pid, fe.keepFrame);
                else if (keepUsed)
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                             "\t\t\tUSED (keep) by %d. (keep_frame = %d)\n", fe.pid,
                             fe.keepFrame);
                else
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                             "\t\t\tUNUSED (keep) by %d (keep_frame = %d)\n", fe.pid,
                             fe.keepFrame);
            }
            used = used || frameUsed || keepUsed;
        }
        return used;
    }

    int choose() const
    {
        int own = findProcess(ownPid());
        if (report)
            ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "We are process # %d\n", own);
        for (int c = n - 1; c >= 1; c--) {
            if (buffers[c].flags & flagMask)
                continue;
            int f = buffers[c].frame;
            if (f < 0) {
                if (report)
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\tFOUND %d\n", c);
                return c;
            }
            int e = buffers[c - 1].frame - 1;
            if (report)
                ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\tcheck slot %d, min=%d, max=%d\n", c,
                         f, e);
            if (!inUse(f, e, own, false)) {
                if (report)
                    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\tFOUND %d\n", c);
                return c;
            }
        }
        if (report)
            ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Try slot # 0\n");
        bool found = false;
        if (n > 0 && !(buffers[0].flags & flagMask)) {
            int f = buffers[0].frame;
            found = f < 0 || !inUse(f, INT_MAX, own, true);
        }
        if (report) {
            if (found)
                ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\tFOUND %d\n", 0);
            else
                ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "\t\tNOT FOUND\n");
        }
        return found ? 0 : -1;
    }
};

} // namespace

int ztFlux::qv_makeWritableData(int, int flagMask)
{
    int c = 0;
    if (!qv_singleBuffer()) {
        c = Chooser{buffers, numBuffers, flagMask, false}.choose();
        if (c < 0) {
            // Every buffer may still be read: one more; should even that
            // fail, the oldest buffer is reused.
            qv_addBuffer();
            c = numBuffers - 1;
        }
    }
    buffers[c].flags = (modes & modeBit(ZTFLUX_COPY_PREVIOUS)) ? COPY_PREV : 0;
    return qv_restamp(c, fluxFrame);
}

int ztFlux::qv_findDataByMask(int index, int flagMask)
{
    int c = 0;
    if (!qv_singleBuffer()) {
        int count = 0, last = -1;
        for (int i = index; i < numBuffers; i++)
            if (!after(buffers[i].frame) && (buffers[i].flags & flagMask)) {
                count++;
                last = i;
            }
        if (count < 2)
            return -1;
        c = last;
    }
    buffers[c].flags = (modes & modeBit(ZTFLUX_COPY_PREVIOUS)) ? COPY_PREV : 0;
    return qv_restamp(c, fluxFrame);
}

void ztFlux::qv_debugMakeWritableData(int flagMask) const
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "DEBUG makeWritableData\n\n");
    if (qv_singleBuffer()) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Special case: One buffer ... \n");
        return;
    }
    Chooser{buffers, numBuffers, flagMask, true}.choose();
}

void ztFlux::qv_copyLastData(int i)
{
    for (int j = i + 1; j < numBuffers; j++)
        if (buffers[j].flags & READABLE) {
            memcpy(buffers[i].data, buffers[j].data, dataSize);
            break;
        }
    buffers[i].flags &= ~COPY_PREV;
}

bool ztFlux::qv_addBuffer()
{
    qv_printBuffers("qv_addBuffer");
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Adding a buffer(%d) to ztFlux(%p).",
             numBuffers + 1, (void *)this);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "Perhaps numBuffers should have been higher");
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "to handle multiprocessing model.");
    if (numBuffers >= 0xffff)
        return false;
    Entry *grown = (Entry *)ztMemory::realloc(
        buffers, (unsigned int)((numBuffers + 1) * sizeof(Entry)));
    if (grown == NULL)
        return false;
    buffers = grown;
    ztFluxMemory *buffer = new (dataSize, (void *)getArena()) ztFluxMemory(this);
    if (buffer == NULL)
        return false;
    if (initFunc)
        initFunc(buffer);
    else if (numBuffers > 0)
        memcpy(buffer->getData(), buffers[0].data, dataSize);
    buffers[numBuffers++] = Entry{buffer->getData(), -1, READABLE};
    return true;
}

// Claims a buffer for the current frame, trying the sync-group reuse
// first for a grouped flux; answers its index.
int ztFlux::qv_claim(int index, bool grouped, int findMask, int makeMask)
{
    if (qv_singleBuffer()) {
        // Both choices take the one buffer, restamped; it has no older
        // buffer to copy from.
        buffers[0].frame = fluxFrame;
        buffers[0].flags = 0;
        return 0;
    }
    int i = grouped ? qv_findDataByMask(index, findMask) : -1;
    if (i < 0)
        i = qv_makeWritableData(index, makeMask);
    // The claimed entry, wherever its stamp placed it (a frame past the
    // signed range sorts with the idle buffers).
    if (buffers[i].flags & COPY_PREV)
        qv_copyLastData(i);
    return i;
}

/* ---------------- reading and writing ---------------- */

void *ztFlux::getCurData()
{
    if (numBuffers <= 0)
        return NULL;
    qv_lock();
    if (modes & modeBit(ZTFLUX_EVALUATE_ON_READ)) {
        // One evaluation at most: when it cannot make the data readable
        // and clean (a zero mask, a sync group holding the write back),
        // the read is answered as without this mode. A read made while
        // this flux is being computed (its engine reads it back, directly
        // or through other fluxes) answers the last data in the same way:
        // evaluating again would never end.
        for (bool evaluated = false;;) {
            int i = 0;
            while (i < numBuffers && after(buffers[i].frame))
                i++;
            if (i == numBuffers)
                break;
            if ((buffers[i].flags & (READABLE | DIRTY)) == READABLE) {
                void *data = buffers[i].data;
                qv_unlock();
                return data;
            }
            if (evaluated)
                break;
            if (qv_beingComputed()) {
                if (!cycleReported) {
                    cycleReported = true;
                    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                             "ztFlux::getCurData() ztFlux %p is read by its own evaluation; "
                             "such reads answer its last data.",
                             (void *)this);
                }
                break;
            }
            qv_unlock();
            evaluate(-1);
            evaluated = true;
            qv_lock();
        }
    }
    void *found = NULL;
    for (int i = 0; i < numBuffers && found == NULL; i++)
        if (!after(buffers[i].frame) && (buffers[i].flags & READABLE))
            found = buffers[i].data;
    for (int i = numBuffers - 1; i >= 0 && found == NULL; i--)
        if (buffers[i].flags & READABLE)
            found = buffers[i].data;
    if (found) {
        qv_unlock();
        return found;
    }
    found = buffers[numBuffers - 1].data;
    qv_unlock();
    reportNoReadable();
    return found;
}

void *ztFlux::getWritableData()
{
    if (numBuffers <= 0)
        return NULL;
    qv_lock();
    int index;
    int i = qv_scanFrame(&index);
    if (i >= 0) {
        if ((modes & modeBit(ZTFLUX_SINGLE_WRITE)) && (buffers[i].flags & READABLE)) {
            qv_unlock();
            return NULL;
        }
        if (buffers[i].flags & COPY_PREV)
            qv_copyLastData(i);
        buffers[i].flags = 0;
    } else {
        i = qv_claim(index, syncGroup != 0, DIRTY | QUEUED, DIRTY | QUEUED);
    }
    void *data = buffers[i].data;
    qv_unlock();
    return data;
}

void ztFlux::writeComplete()
{
    if (numBuffers <= 0)
        return;
    SyncGroup *grp = syncGroup ? group(syncGroup) : NULL;
    unsigned int g = (grp && grp->enabled) ? syncGroup : 0;
    if (g)
        takeLock(&group(g)->lock);
    qv_lock();
    int index;
    int i = qv_scanFrame(&index);
    bool publish = i >= 0;
    if (i >= 0 && !(buffers[i].flags & READABLE)) {
        if (buffers[i].flags & COPY_PREV)
            qv_copyLastData(i);
        if (g) {
            if (!(buffers[i].flags & QUEUED)) {
                if (appendPending(g, this, fluxFrame))
                    buffers[i].flags |= QUEUED;
                else
                    buffers[i].flags |= READABLE; // the list cannot grow: published now
            }
            publish = (buffers[i].flags & READABLE) != 0;
        } else {
            buffers[i].flags |= READABLE;
        }
    }
    qv_unlock();
    if (g)
        dropLock(&group(g)->lock);
    if (publish)
        qv_tellClients(true);
}

// Tells the client engines of a change: a publication evaluates them in
// evaluate-clients mode, anything else marks their destinations stale.
// Each flux passes a change on once (see srcChanged and
// qv_evaluateClients), so a change costs one visit per link it reaches.
void ztFlux::qv_tellClients(bool published)
{
    if (numClientEngines == 0)
        return;
    if (notifying) {
        // A cycle led back to this flux while it tells its clients. A
        // publication is followed once. A mark is passed on when the
        // telling is done: clients evaluated before it was made are
        // clean, and later marks stop at this flux.
        if (!published)
            remark = true;
        return;
    }
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
             "ztFlux %p tells its %d client engines of a change", (void *)this,
             numClientEngines);
    notifying++;
    if (published && (modes & modeBit(ZTFLUX_EVALUATE_CLIENTS)))
        qv_evaluateClients();
    else
        for (int k = 0; k < numClientEngines; k++)
            clientEngines[k].engine->srcChanged();
    if (remark) {
        remark = false;
        for (int k = 0; k < numClientEngines; k++)
            clientEngines[k].engine->srcChanged();
    }
    notifying--;
}

// The order of a change starting at this flux with the engines gathered
// in the next level (see Wave): a depth-first walk through those engines
// and the fluxes they write that evaluate their own clients, each engine
// and flux entered once; an engine is placed when everything downstream
// of it is, and the placing reversed. Engines running and engines still to
// come in an enclosing change are left out, and so is what lies beyond
// the fluxes an enclosing change planned: the enclosing change runs them.
void ztFlux::qv_planWave()
{
    Wave &w = waves[waveDepth - 1];
    const unsigned long long serial = w.serial;
    w.order.clear();
    w.stack.clear();
    if (waveOf(waveMark) == NULL)
        waveMark = serial;
    auto enter = [&w, serial](ztEngine *e) {
        if (e->qv_wave.serial == serial || e->qv_isRunning())
            return;
        if (Wave *outer = waveOf(e->qv_wave.serial))
            if (e->qv_wave.place >= outer->next)
                return;
        e->qv_wave.serial = serial;
        ztFlux *d = e->qv_dstFlux();
        if (d && (d->modes & modeBit(ZTFLUX_EVALUATE_CLIENTS)) && waveOf(d->waveMark) == NULL) {
            d->waveMark = serial;
            w.stack.push_back(Wave::Step{d, 0, e});
        } else {
            w.order.push_back(e);
        }
    };
    for (ztEngine *start : w.starts) {
        enter(start);
        while (!w.stack.empty()) {
            Wave::Step &top = w.stack.back();
            if (top.next >= top.flux->numClientEngines) {
                w.order.push_back(top.via);
                w.stack.pop_back();
                continue;
            }
            enter(top.flux->clientEngines[top.next++].engine); // may move `top`
        }
    }
    std::reverse(w.order.begin(), w.order.end());
    for (size_t i = 0; i < w.order.size(); i++)
        w.order[i]->qv_wave.place = i;
    w.due.assign(w.order.size(), 0);
}

void ztFlux::qv_evaluateClients()
{
    // Each client engine still to come in a change under way runs in its
    // turn there. One a change already passed runs again only for a flux
    // outside that change; for one of its own fluxes that is a cycle back
    // to it, followed once. The others, and engines outside every change,
    // start a change of their own. No engine runs again while it runs (its
    // read that evaluated the flux answers the new data).
    Wave &w = nextWave();
    w.starts.clear();
    for (int k = 0; k < numClientEngines; k++) {
        ztEngine *e = clientEngines[k].engine;
        if (Wave *in = waveOf(e->qv_wave.serial)) {
            if (e->qv_wave.place >= in->next) {
                in->due[e->qv_wave.place] = 1;
                continue;
            }
            if (waveMark == in->serial)
                continue;
        }
        if (!e->qv_isRunning())
            w.starts.push_back(e);
    }
    if (w.starts.empty())
        return;
    w.serial = ++waveCount;
    w.next = 0;
    waveDepth++;
    qv_planWave();
    for (ztEngine *e : w.starts)
        w.due[e->qv_wave.place] = 1;
    for (size_t i = 0; i < w.order.size(); i++) {
        w.next = i + 1;
        if (w.due[i] && w.order[i] && !w.order[i]->qv_isRunning())
            w.order[i]->evaluate(-1);
    }
    waveDepth--;
    w.serial = 0;
}

void ztFlux::qv_engineGone(ztEngine *engine)
{
    if (Wave *w = waveOf(engine->qv_wave.serial))
        w->order[engine->qv_wave.place] = NULL;
}

void ztFlux::srcChanged()
{
    if (numBuffers <= 0)
        return;
    qv_lock();
    int index;
    int i = qv_scanFrame(&index);
    if (i < 0)
        i = qv_claim(index, syncGroup != 0, DIRTY, QUEUED);
    // A flux whose entry of this frame is marked already has passed the
    // change on: each change visits a flux once.
    bool marked = (buffers[i].flags & DIRTY) != 0;
    buffers[i].flags |= DIRTY;
    qv_unlock();
    if (!marked)
        qv_tellClients(false);
}

// Whether one of the engines writing this flux is running now (so a read
// of the flux is made by its own evaluation).
bool ztFlux::qv_beingComputed() const
{
    for (int i = 0; i < numSrcEngines; i++)
        if (srcEngines[i]->qv_isRunning())
            return true;
    return false;
}

void ztFlux::qv_cleanBuffer()
{
    qv_lock();
    int index;
    int i = qv_scanFrame(&index);
    if (i >= 0)
        buffers[i].flags &= ~DIRTY;
    qv_unlock();
}

void ztFlux::initData(const void *src)
{
    if (src == NULL)
        return;
    qv_lock();
    for (int i = 0; i < numBuffers; i++)
        if (buffers[i].data != src)
            memcpy(buffers[i].data, src, dataSize);
    qv_unlock();
}

void ztFlux::callDataFunc(ztFluxDataFuncType fn, void *user)
{
    if (fn == NULL)
        return;
    qv_lock();
    for (int i = 0; i < numBuffers; i++)
        fn(buffers[i].data, user);
    qv_unlock();
}

void ztFlux::evaluate(int m)
{
    if (((unsigned int)m & mask) == 0)
        return;
    for (int i = 0; i < numSrcEngines; i++)
        srcEngines[i]->qv_evaluate(m);
    writeComplete();
    qv_cleanBuffer();
}

void ztFlux::evaluate(int m, const ztVec3 &eye)
{
    if (((unsigned int)m & mask) == 0)
        return;
    for (int i = 0; i < numSrcEngines; i++)
        srcEngines[i]->qv_evaluate(m, eye);
    writeComplete();
    qv_cleanBuffer();
}

ztFlux *ztFlux::getFlux(const void *data)
{
    ztFluxMemory *buffer = bufferOf(data);
    return buffer ? buffer->getFlux() : NULL;
}

void *ztFlux::getCurData(void *data)
{
    ztFlux *flux = getFlux(data);
    return flux ? flux->getCurData() : data;
}

void *ztFlux::getWritableData(void *data)
{
    ztFlux *flux = getFlux(data);
    return flux ? flux->getWritableData() : data;
}

void ztFlux::writeComplete(void *data)
{
    if (ztFlux *flux = getFlux(data))
        flux->writeComplete();
}

/* ---------------- settings ---------------- */

void ztFlux::setMode(int mode, int val)
{
    if (mode < 0 || mode > 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFlux::setMode() Unrecognized mode %d\n", mode);
        return;
    }
    if (val)
        modes |= modeBit(mode);
    else
        modes &= (unsigned char)~modeBit(mode);
}

int ztFlux::getMode(int mode) const
{
    if (mode < 0 || mode > 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFlux::setMode() Unrecognized mode %d\n", mode);
        return -1;
    }
    return (modes & modeBit(mode)) ? 1 : 0;
}

void ztFlux::setSyncGroup(unsigned int g)
{
    if (group(g) == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztFlux::setSyncGroup() - %d is not a named sync group.", (int)g);
        return;
    }
    syncGroup = g;
}

int ztFlux::getNumBuffers(int type) const
{
    if (type == ZTFLUX_NUM_BUFFERS_REQUESTED)
        return requestedBuffers;
    if (type == ZTFLUX_NUM_BUFFERS_ACTUAL)
        return numBuffers;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFlux::getNumBuffers() Bad buffer type %d", type);
    return 0;
}

ztEngine *ztFlux::getSrcEngine(int i) const
{
    return (i >= 0 && i < numSrcEngines) ? srcEngines[i] : NULL;
}

ztEngine *ztFlux::getClientEngine(int i) const
{
    return (i >= 0 && i < numClientEngines) ? clientEngines[i].engine : NULL;
}

int ztFlux::setDefaultNumBuffers(int n)
{
    if (n <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFlux::config() Bad number of buffers %d", n);
        return 0;
    }
    if (FluxShared *s = shared())
        s->defaultNumBuffers = n;
    return 1;
}

int ztFlux::getDefaultNumBuffers()
{
    FluxShared *s = shared();
    return s ? s->defaultNumBuffers : 1;
}

/* ---------------- frames ---------------- */

namespace {

// Updates process pid's frame-table entry under the table lock, or
// appends `fresh` when the process has none.
template <typename Update> void recordProcess(int pid, FrameEntry fresh, Update update)
{
    FluxShared *s = shared();
    if (s == NULL)
        return;
    takeLock(&s->frameLock);
    int i = findProcess(pid);
    if (i >= 0)
        update(s->frames[i]);
    else
        appendProcess(fresh.frame, fresh.keepFrame, pid);
    dropLock(&s->frameLock);
}

} // namespace

void ztFlux::setFrame(int frame)
{
    fluxFrame = frame;
    recordProcess(ownPid(), FrameEntry{frame, -5, 0}, [frame](FrameEntry &e) { e.frame = frame; });
}

void ztFlux::shiftFrameByPID(int pid, int frame)
{
    recordProcess(pid, FrameEntry{frame, -5, 0}, [frame](FrameEntry &e) {
        e.keepFrame = e.frame;
        e.frame = frame;
    });
}

void ztFlux::keepFrame(int frame)
{
    recordProcess(ownPid(), FrameEntry{-5, frame, 0},
                  [frame](FrameEntry &e) { e.keepFrame = frame; });
}

int ztFlux::getFrame() { return fluxFrame; }

/* ---------------- sync groups ---------------- */

unsigned int ztFlux::getNamedSyncGroup(const char *name)
{
    FluxShared *s = shared();
    if (s == NULL || name == NULL || s->groupCap == 0)
        return 0;
    takeLock(&s->groupListLock);
    for (int i = 0; i < s->numGroups; i++)
        if (s->groups[i].name && strcmp(s->groups[i].name, name) == 0) {
            dropLock(&s->groupListLock);
            return (unsigned int)i;
        }
    void *arena = ztMemory::getArena(s);
    if (s->numGroups == s->groupCap) {
        int cap = s->groupCap * 2;
        SyncGroup *grown =
            (SyncGroup *)ztMemory::realloc(s->groups, (unsigned int)(cap * sizeof(SyncGroup)));
        if (grown == NULL) {
            dropLock(&s->groupListLock);
            return 0;
        }
        for (int i = s->groupCap; i < cap; i++)
            initSyncGroup(&grown[i], arena);
        s->groups = grown;
        s->groupCap = cap;
    }
    int g = s->numGroups++;
    s->groups[g].name = ztMemory::strdup(name, arena);
    dropLock(&s->groupListLock);
    return (unsigned int)g;
}

const char *ztFlux::getSyncGroupName(unsigned int g)
{
    SyncGroup *grp = group(g);
    if (grp == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztFlux::getSyncGroupName() - %d is not a named sync group.", (int)g);
        return NULL;
    }
    return grp->name;
}

int ztFlux::getNumNamedSyncGroups()
{
    FluxShared *s = shared();
    return s ? s->numGroups : 0;
}

void ztFlux::enableSyncGroup(unsigned int g)
{
    SyncGroup *grp = checkedGroup(g, "enableSyncGroup");
    if (grp == NULL)
        return;
    takeLock(&grp->lock);
    grp->enabled = 1;
    dropLock(&grp->lock);
}

void ztFlux::disableSyncGroup(unsigned int g)
{
    if (checkedGroup(g, "disableSyncGroup") == NULL)
        return;
    takeLock(&group(g)->lock);
    group(g)->enabled = 0;
    // Every pending write is published now. Client engines may write
    // further fluxes meanwhile (the group's arrays may move): entries are
    // read by index, through the group each time.
    for (int i = 0; i < group(g)->numPending; i++) {
        PendingEntry e = group(g)->pending[i];
        if (e.flux)
            e.flux->qv_syncComplete(e.frame);
    }
    group(g)->numPending = 0;
    group(g)->readyCount = 0;
    dropLock(&group(g)->lock);
}

int ztFlux::getEnableSyncGroup(unsigned int g)
{
    SyncGroup *grp = checkedGroup(g, "getEnableSyncGroup");
    return grp ? grp->enabled : 0;
}

void ztFlux::syncGroupReady(unsigned int g)
{
    if (g == 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "syncGroupReady - zero id\n");
        return;
    }
    SyncGroup *grp = group(g);
    if (grp == NULL) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "syncGroupReady - bad group\n");
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztFlux::syncGroupReady() - %d is not a named sync group.", (int)g);
        return;
    }
    takeLock(&grp->lock);
    if (grp->enabled) {
        grp->readyCount++;
        appendPending(g, NULL, grp->readyCount);
    }
    dropLock(&group(g)->lock);
}

void ztFlux::syncComplete()
{
    FluxShared *s = shared();
    if (s == NULL)
        return;
    takeLock(&s->groupListLock);
    for (unsigned int g = 1; g < (unsigned int)s->numGroups; g++) {
        if (group(g)->readyCount <= 0)
            continue;
        takeLock(&group(g)->lock);
        int ready = group(g)->readyCount;
        // The last marker: the first whose value reaches the ready count.
        int m = 0;
        while (m < group(g)->numPending &&
               !(group(g)->pending[m].flux == NULL && group(g)->pending[m].frame >= ready))
            m++;
        for (int i = 0; i < m; i++)
            if (ztFlux *f = group(g)->pending[i].flux)
                f->maxFrameToSyncComplete = -1;
        for (int i = 0; i < m; i++) {
            PendingEntry e = group(g)->pending[i];
            if (e.flux && e.frame > e.flux->maxFrameToSyncComplete)
                e.flux->maxFrameToSyncComplete = e.frame;
        }
        // Publishing tells client engines, which may queue further writes
        // on this group: those land after the marker and stay queued.
        for (int i = 0; i < m; i++)
            if (ztFlux *f = group(g)->pending[i].flux)
                f->qv_syncCompleteByMaxFrame();
        SyncGroup *grp = group(g);
        int rest = m < grp->numPending ? grp->numPending - (m + 1) : 0;
        if (rest > 0)
            memmove(grp->pending, grp->pending + m + 1, (size_t)rest * sizeof(PendingEntry));
        grp->numPending = rest;
        grp->readyCount = 0;
        dropLock(&grp->lock);
    }
    dropLock(&s->groupListLock);
}

void ztFlux::qv_syncCompleteByMaxFrame()
{
    int maxFrame = maxFrameToSyncComplete;
    if (maxFrame < 0)
        return;
    qv_lock();
    int c = -1;
    for (int i = 0; i < numBuffers && c < 0; i++)
        if (buffers[i].frame == maxFrame && (buffers[i].flags & QUEUED))
            c = i;
    if (c < 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                 "ztFlux::qv_syncCompleteByMaxFrame - ### Bad frame %d, non-existant \n",
                 maxFrame);
        qv_printBuffers("syncCompleteByMaxFrame");
        for (int i = 0; i < numBuffers; i++)
            if ((buffers[i].flags & QUEUED) && buffers[i].frame <= maxFrame &&
                (c < 0 || buffers[i].frame > buffers[c].frame))
                c = i;
    }
    if (c >= 0)
        buffers[c].flags = READABLE;
    bool published = qv_publish(c, fluxFrame - 1);
    maxFrameToSyncComplete = -1;
    qv_unlock();
    if (published)
        qv_tellClients(true);
}

bool ztFlux::qv_publish(int c, int through)
{
    int published = c >= 0 ? qv_restamp(c, fluxFrame) : -1;
    // Buffers of the frames through `through` still waiting or stale go
    // back to idle, readable with what they hold.
    for (int i = 0; i < numBuffers; i++) {
        if (i == published)
            continue;
        if (buffers[i].frame <= through && (buffers[i].flags & (DIRTY | QUEUED))) {
            buffers[i].flags = READABLE;
            int to = qv_restamp(i, -1);
            if (published > i)
                published--;
            if (to != i)
                i--; // the next entry moved into place i
        }
    }
    return published >= 0;
}

void ztFlux::qv_syncComplete(int frame)
{
    qv_lock();
    int c = -1;
    for (int i = 0; i < numBuffers && c < 0; i++)
        if (buffers[i].frame == frame && (buffers[i].flags & QUEUED))
            c = i;
    if (c >= 0)
        buffers[c].flags = (buffers[c].flags & ~QUEUED) | READABLE;
    bool published = qv_publish(c, frame);
    qv_unlock();
    if (published)
        qv_tellClients(true);
}

/* ---------------- engine links ---------------- */

void ztFlux::qv_addSrcEngine(ztEngine *engine)
{
    if (engine == NULL)
        return;
    for (int i = 0; i < numSrcEngines; i++)
        if (srcEngines[i] == engine)
            return;
    if (numSrcEngines == SHRT_MAX)
        return;
    ztEngine **grown = (ztEngine **)(srcEngines
        ? ztMemory::realloc(srcEngines, (unsigned int)((numSrcEngines + 1) * sizeof(ztEngine *)))
        : ztMemory::calloc(1, sizeof(ztEngine *), getArena()));
    if (grown == NULL)
        return;
    srcEngines = grown;
    srcEngineCapacity = (short)(numSrcEngines + 1);
    srcEngines[numSrcEngines++] = engine;
    engine->ref();
}

void ztFlux::qv_removeSrcEngine(ztEngine *engine)
{
    for (int i = 0; i < numSrcEngines; i++)
        if (srcEngines[i] == engine) {
            memmove(&srcEngines[i], &srcEngines[i + 1],
                    (size_t)(numSrcEngines - i - 1) * sizeof(ztEngine *));
            numSrcEngines--;
            engine->unref();
            return;
        }
}

void ztFlux::qv_forgetSrcEngine(ztEngine *engine)
{
    for (int i = 0; i < numSrcEngines; i++)
        if (srcEngines[i] == engine) {
            memmove(&srcEngines[i], &srcEngines[i + 1],
                    (size_t)(numSrcEngines - i - 1) * sizeof(ztEngine *));
            numSrcEngines--;
            return;
        }
}

void ztFlux::qv_addClientEngine(ztEngine *engine)
{
    if (engine == NULL)
        return;
    for (int i = 0; i < numClientEngines; i++)
        if (clientEngines[i].engine == engine) {
            if (clientEngines[i].useCount < SHRT_MAX)
                clientEngines[i].useCount++;
            return;
        }
    if (numClientEngines == SHRT_MAX)
        return;
    ClientEntry *grown = (ClientEntry *)(clientEngines
        ? ztMemory::realloc(clientEngines,
                            (unsigned int)((numClientEngines + 1) * sizeof(ClientEntry)))
        : ztMemory::calloc(1, sizeof(ClientEntry), getArena()));
    if (grown == NULL)
        return;
    clientEngines = grown;
    clientEngineCapacity = (short)(numClientEngines + 1);
    clientEngines[numClientEngines++] = ClientEntry{engine, 1};
}

void ztFlux::qv_removeClientEngine(ztEngine *engine)
{
    for (int i = 0; i < numClientEngines; i++)
        if (clientEngines[i].engine == engine) {
            if (--clientEngines[i].useCount > 0)
                return;
            memmove(&clientEngines[i], &clientEngines[i + 1],
                    (size_t)(numClientEngines - i - 1) * sizeof(ClientEntry));
            numClientEngines--;
            return;
        }
}

/* ---------------- debugging and arena moves ---------------- */

void ztFlux::qv_printBuffers(const char *name) const
{
    FluxShared *s = shared();
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "### %s: fluxFrame %d, we=%d, Buffers:\n",
             name ? name : "", fluxFrame, findProcess(ownPid()));
    for (int i = 0; i < numBuffers; i++)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "\t\t[%d]: frame=%d, data=%p, read=%d, sync=%d, dirty=%d\n", i,
                 buffers[i].frame, buffers[i].data, (buffers[i].flags & READABLE) != 0,
                 (buffers[i].flags & QUEUED) != 0, (buffers[i].flags & DIRTY) != 0);
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "\n");
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Frame-In-Use:\n");
    for (int i = 0; s && i < s->frameCount; i++)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "\t\t[%d] frame=%d, keep_frame=%d\n", i,
                 s->frames[i].frame, s->frames[i].keepFrame);
    qv_debugMakeWritableData(DIRTY | QUEUED);
}

void ztFlux::qv_remakeGlobalData(void *arena)
{
    FluxShared *old = flux_shared;
    if (old == NULL)
        return;
    FluxShared *s = (FluxShared *)ztMemory::calloc(1, sizeof(FluxShared), arena);
    FrameEntry *frames = (FrameEntry *)ztMemory::calloc(
        (unsigned int)(old->frameCap > 0 ? old->frameCap : 1), sizeof(FrameEntry), arena);
    SyncGroup *groups = (SyncGroup *)ztMemory::calloc(
        (unsigned int)(old->groupCap > 0 ? old->groupCap : 1), sizeof(SyncGroup), arena);
    if (s == NULL || frames == NULL || groups == NULL) {
        ztMemory::free(s);
        ztMemory::free(frames);
        ztMemory::free(groups);
        return;
    }
    *s = *old;
    if (old->frameCap > 0)
        memcpy(frames, old->frames, (size_t)old->frameCap * sizeof(FrameEntry));
    s->frames = frames;
    s->groups = groups;
    for (int i = 0; i < old->groupCap; i++) {
        const SyncGroup &from = old->groups[i];
        SyncGroup &to = groups[i];
        to = from;
        to.name = from.name ? ztMemory::strdup(from.name, arena) : NULL;
        to.pending = NULL;
        if (from.capPending > 0) {
            to.pending = (PendingEntry *)ztMemory::calloc((unsigned int)from.capPending,
                                                         sizeof(PendingEntry), arena);
            if (to.pending)
                memcpy(to.pending, from.pending, (size_t)from.numPending * sizeof(PendingEntry));
            else
                to.capPending = to.numPending = 0;
        }
    }
    flux_shared = s;
    for (int i = 0; i < old->groupCap; i++) {
        ztMemory::free(old->groups[i].name);
        ztMemory::free(old->groups[i].pending);
    }
    ztMemory::free(old->groups);
    ztMemory::free(old->frames);
    ztMemory::free(old);
}
