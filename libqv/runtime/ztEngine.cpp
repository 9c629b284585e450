// Engines: construction, sources and destination with their flux links,
// modes, evaluation and the configuration check.
#include <ztEngine.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "runtime/engineworkers.h"

#include <string.h>

// Computes a destination from sources by running one worker function that depends on the engine's
// type. setSrc() and setDst() record the pointers and register the engine with a ztFlux at either
// end, and srcChanged() passes a change on to the destination flux. The worker pointer starts at
// qv_config_func(), which checks the setup at the first evaluation, puts the real worker in its
// own place and runs it; changing a source's data or index list brings the check back. evaluate()
// also tells a destination flux that the write is complete, which qv_evaluate() does not.
ztType *ztEngine::classType = NULL;

namespace {

// Sources of the types without a limit: the array never grows past this,
// so a wild index cannot overflow its size.
constexpr int unlimitedSources = 65536;

// What is fixed per type: the name for messages, the limit on source indices, and the number of
// slots allocated at first.
struct TypeRow {
    const char *name;
    int maxSrcs;
    int capacity;
};

// Indexed by the function type itself, so the rows must keep the order of the ZTENG_ constants;
// validType() is asked before a lookup.
const TypeRow typeRows[12] = {
    {NULL, 0, 0},
    {"ZTENG_SUM", unlimitedSources, 4},
    {"ZTENG_MORPH", unlimitedSources, 4},
    {"ZTENG_TRANSFORM", 2, 2},
    {"ZTENG_ALIGN", 3, 3},
    {"ZTENG_MATRIX", 5, 5},
    {"ZTENG_ANIMATE", 7, 7},
    {"ZTENG_BBOX", 1, 1},
    {"ZTENG_USER_FUNCTION", unlimitedSources, 4},
    {"ZTENG_TIME", 2, 2},
    {"ZTENG_BLEND", 3, 3},
    {"ZTENG_STROBE", 4, 4},
};

inline bool validType(int f) { return f >= ZTENG_SUM && f <= ZTENG_STROBE; }

// The ztFlux that `data` is, else NULL.
ztFlux *asFlux(void *data)
{
    ztMemory *m = ztMemory::getMemory(data);
    if (m == NULL || (void *)m != data || !m->isOfType(ztFlux::getClassType()))
        return NULL;
    return (ztFlux *)m;
}

// A buffer of a flux or of a cycle buffer (or its data): 1 while its owner
// holds it, -1 once the owner went and left it to those still holding a
// reference, 0 for any other pointer.
int bufferState(const void *p)
{
    ztMemory *m = ztMemory::getMemory(p);
    if (m == NULL)
        return 0;
    if (m->isOfType(ztFluxMemory::getClassType()))
        return ((ztFluxMemory *)m)->getFlux() ? 1 : -1;
    if (m->isOfType(ztCycleMemory::getClassType()))
        return ((ztCycleMemory *)m)->getCBuffer() ? 1 : -1;
    return 0;
}

// Drops the engine's reference on a source, index list or their
// replacement. A block of another owner goes with the last reference only
// when `last` (the engine itself goes); a buffer is never freed while its
// owner holds it (the owner frees it), and one its owner left goes with
// its last reference.
void drop(void *p, bool last)
{
    switch (bufferState(p)) {
    case 1:
        ztMemory::unref(p);
        break;
    case -1:
        ztMemory::unrefDelete(p);
        break;
    default:
        if (last)
            ztMemory::unrefDelete(p);
        else
            ztMemory::unref(p);
    }
}

// qv_config_func() works out these two low bits of modeWord; setMode() keeps the caller's modes
// from 0x4 upwards, so the two sets do not collide.
constexpr int MODE_FLUX_SOURCE = 0x1;
constexpr int MODE_INDEXED = 0x2;

} // namespace

/* ---------------- class and construction ---------------- */

void ztEngine::init()
{
    if (classType)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_ENGINE);
}

QV_CLASS_INIT(QV_CLASS_ENGINE, ztEngine::init)

ztEngine::ztEngine(int fn)
    : worker(NULL), function(fn), maxSrcs(0), srcCapacity(0), numSrcs(0), srcs(NULL),
      dstData(NULL), dstIlist(NULL), dstOffset(0), dstStride(0), dstFlags(0), iterations(1),
      items(1), modeWord(0), mask(1), rangeNear(0.0f), rangeFar(1e8f), userFunc(NULL),
      runs(0)
{
    setType(classType);
    qv_wave = WaveMark{0, 0};
    rangeCentre.set(0.0f, 0.0f, 0.0f);
    if (!validType(fn)) {
        // Such an engine has no sources and never evaluates.
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEngine::ztEngine() Unknown function type %d.", fn);
        return;
    }
    maxSrcs = typeRows[fn].maxSrcs;
    srcs = (Source *)ztMemory::calloc((unsigned int)typeRows[fn].capacity, sizeof(Source),
                                      getArena());
    // After a failed allocation the capacity stays 0 and setSrc() tries again through
    // qv_growSources().
    if (srcs)
        srcCapacity = typeRows[fn].capacity;
    worker = qv_config_func;
}

ztEngine::~ztEngine()
{
    ztFlux::qv_engineGone(this);
    // The links are undone before any reference is dropped. One flux can fill several slots or be
    // the destination too, and a drop could free it while a later step still had to call it.
    for (int i = 0; i < numSrcs; i++)
        if (srcs[i].isFlux && srcs[i].data)
            ((ztFlux *)srcs[i].data)->qv_removeClientEngine(this);
    if (dstFlags & 1)
        ((ztFlux *)dstData)->qv_forgetSrcEngine(this);
    for (int i = 0; i < numSrcs; i++) {
        drop(srcs[i].data, true);
        drop(srcs[i].ilist, true);
    }
    ztMemory::free(srcs);
    drop(dstIlist, true);
}

void ztEngine::qv_fluxGone(ztFlux *flux)
{
    // The flux is going away, so its pointer is cleared without dropping a reference. The loop
    // does not stop at the first match, as the same flux may fill several slots.
    for (int i = 0; i < numSrcs; i++)
        if (srcs[i].isFlux && srcs[i].data == (void *)flux) {
            srcs[i].data = NULL;
            srcs[i].isFlux = 0;
            qv_resetWorker();
        }
    if ((dstFlags & 1) && dstData == (void *)flux) {
        dstData = NULL;
        dstFlags = 0;
    }
}

/* ---------------- object operations ---------------- */

int ztEngine::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    return this < other ? -1 : (this > other ? 1 : 0);
}

int ztEngine::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    if (((const ztEngine *)src)->function == function)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztEngine::copy() not implemented.");
    return 0;
}

int ztEngine::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    fprintf(file ? file : stderr, "%sztEngine: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

/* ---------------- sources and destination ---------------- */

void ztEngine::qv_resetWorker()
{
    // The next evaluation then checks the configuration again and picks a worker anew. A user
    // function stays installed, as there is no choice to make for it.
    if (function != ZTENG_USER_FUNCTION && validType(function))
        worker = qv_config_func;
}

bool ztEngine::qv_growSources(int i)
{
    if (i < srcCapacity)
        return true;
    // Doubles until index i fits, in long long so that it cannot overflow, then cuts back to the
    // type's limit. With 4 slots, index 9 gives 8 and then 16. From 0 slots with a limit of 3,
    // index 2 gives 1, 2, 4 and is cut to 3, which still holds it because setSrc() has checked i
    // against the limit.
    long long cap = srcCapacity > 0 ? srcCapacity : 1;
    while (cap <= i)
        cap *= 2;
    if (cap > maxSrcs)
        cap = maxSrcs;
    Source *grown = (Source *)(srcs ? ztMemory::realloc(srcs, (unsigned int)(cap * sizeof(Source)))
                                    : ztMemory::calloc((unsigned int)cap, sizeof(Source),
                                                       getArena()));
    if (grown == NULL)
        return false;
    // setSrc() reads the old data and isFlux of a slot before filling it, so new slots must start
    // as zero.
    memset(grown + srcCapacity, 0, (size_t)(cap - srcCapacity) * sizeof(Source));
    srcs = grown;
    srcCapacity = (int)cap;
    return true;
}

void ztEngine::setSrc(int i, void *data, unsigned short *ilist, int icount, int offset, int stride)
{
    if (i < 0 || i >= maxSrcs) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEngine::setSrc() illegal source index %d.", i);
        return;
    }
    if (!qv_growSources(i))
        return;
    // Taken after the growth, which may move the array.
    Source &s = srcs[i];
    if (data != s.data) {
        if (s.isFlux && s.data)
            ((ztFlux *)s.data)->qv_removeClientEngine(this);
        // The new block is referenced before the old one is dropped, in case the end of the old
        // one releases the new.
        ztMemory::ref(data);
        drop(s.data, false);
        ztFlux *flux = asFlux(data);
        s.isFlux = flux != NULL;
        if (flux)
            flux->qv_addClientEngine(this);
        s.data = data;
        qv_resetWorker();
    }
    if (ilist != s.ilist) {
        ztMemory::ref(ilist);
        drop(s.ilist, false);
        s.ilist = ilist;
        qv_resetWorker();
    }
    s.icount = icount;
    s.offset = offset;
    s.stride = stride;
    // The count is the highest index set so far plus one. Setting only source 2 gives 3, with
    // empty slots 0 and 1, and setting a source to NULL does not lower it.
    if (numSrcs < i + 1)
        numSrcs = i + 1;
}

void ztEngine::getSrc(int i, void **data, unsigned short **ilist, int *icount, int *offset,
                      int *stride) const
{
    Source none = {NULL, NULL, 0, 0, 0, 0};
    const Source &s = (i >= 0 && i < numSrcs) ? srcs[i] : none;
    if (data)
        *data = s.data;
    if (ilist)
        *ilist = s.ilist;
    if (icount)
        *icount = s.icount;
    if (offset)
        *offset = s.offset;
    if (stride)
        *stride = s.stride;
}

void ztEngine::setDst(void *data, unsigned short *ilist, int offset, int stride)
{
    if (data != dstData) {
        ztFlux *old = (dstFlags & 1) ? (ztFlux *)dstData : NULL;
        // Unlike the index list, the destination data is not referenced. Bit 0 of dstFlags says
        // that dstData is a ztFlux, and other methods cast on that bit alone.
        dstData = data;
        dstFlags = 0;
        ztFlux *flux = asFlux(data);
        if (flux) {
            dstFlags = 1;
            flux->qv_addSrcEngine(this);
        }
        // Last: leaving the old flux may release the reference that
        // keeps this engine alive for its caller.
        if (old)
            old->qv_removeSrcEngine(this);
    }
    if (ilist != dstIlist) {
        ztMemory::ref(ilist);
        drop(dstIlist, false);
        dstIlist = ilist;
    }
    dstOffset = offset;
    dstStride = stride;
}

void ztEngine::getDst(void **data, unsigned short **ilist, int *offset, int *stride) const
{
    if (data)
        *data = dstData;
    if (ilist)
        *ilist = dstIlist;
    if (offset)
        *offset = dstOffset;
    if (stride)
        *stride = dstStride;
}

void ztEngine::setIterations(int n, int m)
{
    iterations = n;
    items = m;
}

void ztEngine::getIterations(int *n, int *m) const
{
    if (n)
        *n = iterations;
    if (m)
        *m = items;
}

void ztEngine::setUserFunction(ztEngineFuncType fn)
{
    if (function != ZTENG_USER_FUNCTION) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztEngine::setUserFunction() function is not ZTENG_USER_FUNCTION.");
        return;
    }
    userFunc = fn;
    // Clearing the function brings back qv_config_func(), which warns at the next evaluation that
    // none is supplied.
    worker = fn ? fn : qv_config_func;
}

ztEngineFuncType ztEngine::getUserFunction() const
{
    return function == ZTENG_USER_FUNCTION ? userFunc : NULL;
}

/* ---------------- modes, mask, range ---------------- */

void ztEngine::setMode(int mode, int val)
{
    if (mode < 0 || mode > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEngine::setMode() Unrecognized mode %d", mode);
        return;
    }
    if ((mode == ZTENG_MATRIX_MODE || mode == ZTENG_TIME_MODE) && val != 0 && val != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEngine::setMode() Unrecognized value %d for %s.",
                 val, mode == ZTENG_MATRIX_MODE ? "ZTENG_MATRIX_MODE" : "ZTENG_TIME_MODE");
        return;
    }
    // Modes 0 to 4 take the bits 0x4 to 0x40. Only set or clear is kept, so where a value of 5 is
    // accepted, getMode() answers 1 for it.
    int bit = 0x4 << mode;
    if (val)
        modeWord |= bit;
    else
        modeWord &= ~bit;
}

int ztEngine::getMode(int mode) const
{
    if (mode < 0 || mode > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEngine::setMode() Unrecognized mode %d", mode);
        return -1;
    }
    return (modeWord & (0x4 << mode)) ? 1 : 0;
}

void ztEngine::setEvaluationRange(const ztVec3 &centre, float nearDist, float farDist)
{
    rangeCentre = centre;
    rangeNear = nearDist;
    rangeFar = farDist;
}

void ztEngine::getEvaluationRange(ztVec3 &centre, float *nearDist, float *farDist) const
{
    centre = rangeCentre;
    if (nearDist)
        *nearDist = rangeNear;
    if (farDist)
        *farDist = rangeFar;
}

/* ---------------- evaluation ---------------- */

void ztEngine::srcChanged()
{
    // Nothing is computed here; a destination that is no flux hears nothing of the change.
    if (dstFlags & 1)
        ((ztFlux *)dstData)->srcChanged();
}

bool ztEngine::qv_inRange(const ztVec3 &eye) const
{
    if (!(modeWord & (0x4 << ZTENG_EVAL_RANGE)))
        return true;
    float d = rangeCentre.distance(eye);
    // The near distance is inside and the far one outside: with 10 and 100, a distance of 10
    // passes and 100 does not. A NaN distance fails the second test.
    return !(d < rangeNear) && d < rangeFar;
}

// Runs the worker. While it runs, the destination flux counts as being
// computed: a read of it made meanwhile (this engine reading its own
// destination, or a cycle of fluxes leading back to it) answers its last
// data instead of evaluating it again.
void ztEngine::qv_run()
{
    // A count, not a flag, so that the end of a nested run of this engine does not mark the outer
    // one as finished.
    runs++;
    worker(this);
    runs--;
}

void ztEngine::qv_evaluate(int m)
{
    // One shared bit is enough: with the initial mask of 1, m = 3 runs the engine and m = 2 does
    // not.
    if (((unsigned int)m & mask) != 0 && worker)
        qv_run();
}

void ztEngine::qv_evaluate(int m, const ztVec3 &eye)
{
    if (((unsigned int)m & mask) != 0 && worker && qv_inRange(eye))
        qv_run();
}

void ztEngine::evaluate(int m)
{
    if (((unsigned int)m & mask) == 0 || worker == NULL)
        return;
    qv_run();
    if (dstFlags & 1)
        ((ztFlux *)dstData)->writeComplete();
}

void ztEngine::evaluate(int m, const ztVec3 &eye)
{
    if (((unsigned int)m & mask) == 0 || worker == NULL || !qv_inRange(eye))
        return;
    qv_run();
    if (dstFlags & 1)
        ((ztFlux *)dstData)->writeComplete();
}

/* ---------------- configuration ---------------- */

void ztEngine::qv_config_func(ztEngine *e)
{
    if (!validType(e->function))
        return;
    const char *name = typeRows[e->function].name;

    bool missing = false;
    e->modeWord &= ~(MODE_FLUX_SOURCE | MODE_INDEXED);
    if (e->dstIlist)
        e->modeWord |= MODE_INDEXED;
    for (int i = 0; i < e->numSrcs; i++) {
        if (e->srcs[i].isFlux)
            e->modeWord |= MODE_FLUX_SOURCE;
        if (e->srcs[i].ilist)
            e->modeWord |= MODE_INDEXED;
        if (e->srcs[i].data == NULL)
            missing = true;
    }
    auto has = [e](int i) { return i < e->numSrcs && e->srcs[i].data != NULL; };
    bool dst = e->dstData != NULL;

    bool ok = true, both = false;
    switch (e->function) {
    case ZTENG_SUM:
        // A hole counts as missing: sources 0 and 2 without 1 leave the sum unconfigured.
        ok = dst && e->numSrcs > 0 && !missing;
        break;
    case ZTENG_MORPH:
    case ZTENG_ANIMATE:
        both = has(0) && has(1);
        // Exactly one of sources 0 and 1 must be set; neither and both are refused, each with its
        // own message below.
        ok = dst && (has(0) != has(1));
        break;
    case ZTENG_TRANSFORM:
        // items comes from the second argument of setIterations() and has to be 2, 3 or 4 here;
        // its initial value of 1 fails.
        ok = dst && has(0) && has(1) && e->items >= 2 && e->items <= 4;
        break;
    case ZTENG_ALIGN:
    case ZTENG_MATRIX:
        // For these two types the sources are not checked, only the destination.
        ok = dst;
        break;
    case ZTENG_BBOX:
        ok = dst && has(0);
        break;
    case ZTENG_USER_FUNCTION:
        if (e->userFunc == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztEngine::qv_config_func() ZTENG_USER_FUNCTION no user function "
                     "supplied.");
            return;
        }
        // No source or destination is demanded. The function replaces this check, so later
        // evaluations call it directly.
        e->worker = e->userFunc;
        e->worker(e);
        return;
    case ZTENG_TIME:
        ok = dst && has(0) && has(1);
        break;
    case ZTENG_BLEND:
        both = has(0) && has(1);
        ok = dst && has(2) && (has(0) != has(1));
        break;
    case ZTENG_STROBE:
        ok = dst && has(0) && has(1) && has(2);
        break;
    }
    // Reported first, because having both set also makes ok false and would get the vaguer
    // message.
    if (both) {
        const char *pair = e->function == ZTENG_MORPH     ? "ZTENG_MORPH_FRAME and ZTENG_MORPH_WEIGHTS"
                           : e->function == ZTENG_ANIMATE ? "ZTENG_ANIMATE_FRAME and ZTENG_ANIMATE_WEIGHTS"
                                                          : "ZTENG_BLEND_FRAME and ZTENG_BLEND_WEIGHTS";
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztEngine::qv_config_func() %s can not both be set.", pair);
        return;
    }
    // The worker stays qv_config_func(), so the check and its warning come back at each evaluation
    // until the setup is complete.
    if (!ok) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztEngine::qv_config_func() %s not fully configured.",
                 name);
        return;
    }
    // One index list, on the destination or on any source, is enough to choose the indexed worker.
    // It is run right away, so the evaluation that made the check also yields a result.
    e->worker = qvEngineWorkers::workerFor(e->function, (e->modeWord & MODE_INDEXED) != 0);
    e->worker(e);
}
