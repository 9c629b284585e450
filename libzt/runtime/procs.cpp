// The process model: the settings that choose it (one process, one pipe
// here), the registry of the pipeline's processes and the process-state
// record, the process queries, and the process-creation functions that
// configuration installs into libqv.
#include <ztInit.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztProcess.h>
#include <ztShims.h>

#include "runtime/ids.h"
#include "runtime/process.h"

#include <climits>
#include <mutex>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

/* ---------------- the process-state record ---------------- */

// A process a stage would have of its own: its name, pid and record.
struct Slot {
    char name[80] = "";
    int pid = 0;
    zt::ProcRecord *rec = NULL;
};

// One pipe's cull or light-point processes: the stage's own and one per
// extra thread.
struct PipeSlots {
    char name[40] = "";
    int numThreads = 0;
    Slot slot;
    std::vector<Slot> threads;
};

struct Group {
    char name[40] = "";
    std::vector<PipeSlots> pipes;
};

enum { SLOT_APP, SLOT_ISECT, SLOT_DBASE, SLOT_CLOCK, SLOT_COMPUTE, SLOT_SYNC, NUM_NAMED };

struct ProcState {
    Slot named[NUM_NAMED];
    Group cull, lpoint;
    std::vector<Slot> draw;
};

ProcState *procState = NULL;

template <size_t N>
void format(char (&buf)[N], const char *fmt, ...) ZT_PRINTF(2, 3);

template <size_t N>
void format(char (&buf)[N], const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, N, fmt, args);
    va_end(args);
}

void makeGroup(Group &g, const char *name, const int *threads, int pipes)
{
    format(g.name, "%s", name);
    g.pipes.resize((size_t)pipes);
    for (int p = 0; p < pipes; p++) {
        PipeSlots &ps = g.pipes[(size_t)p];
        format(ps.name, "%s Pipe:%d", name, p);
        ps.numThreads = threads[p];
        format(ps.slot.name, "%s", ps.name);
        ps.threads.resize((size_t)(threads[p] > 0 ? threads[p] : 0));
        for (size_t t = 0; t < ps.threads.size(); t++)
            format(ps.threads[t].name, "%s Thread:%d", ps.name, (int)t);
    }
}

// The slot of a cull or light-point process (thread in bits 12-15), or
// NULL for a pipe or thread the record does not have.
Slot *pipeSlot(Group &g, int pipe, unsigned int stage)
{
    if (pipe < 0 || pipe >= (int)g.pipes.size())
        return NULL;
    PipeSlots &ps = g.pipes[(size_t)pipe];
    int thread = (int)((stage & ZTPROC_THREAD_MASK) >> ZTPROC_THREAD_SHIFT);
    if (thread == 0)
        return &ps.slot;
    return thread < (int)ps.threads.size() ? &ps.threads[(size_t)thread] : NULL;
}

Slot *drawSlot(int pipe)
{
    if (pipe < 0 || pipe >= (int)procState->draw.size())
        return NULL;
    return &procState->draw[(size_t)pipe];
}

// The process state's slots of each stage of a new process take it.
void fillSlots(zt::ProcRecord *rec)
{
    if (procState == NULL)
        return;
    static const struct {
        unsigned int stage;
        int slot;
    } named[] = {{ZTPROC_ISECT, SLOT_ISECT}, {ZTPROC_DBASE, SLOT_DBASE}, {ZTPROC_CLOCK, SLOT_CLOCK},
                 {ZTPROC_COMPUTE, SLOT_COMPUTE}, {ZTPROC_SYNC, SLOT_SYNC}};
    std::vector<Slot *> slots;
    for (const auto &n : named)
        if (rec->stage & n.stage)
            slots.push_back(&procState->named[n.slot]);
    if (rec->stage & ZTPROC_DRAW)
        slots.push_back(drawSlot(rec->pipe));
    if (rec->stage & ZTPROC_CULL)
        slots.push_back(pipeSlot(procState->cull, rec->pipe, rec->stage));
    if (rec->stage & ZTPROC_LPOINT)
        slots.push_back(pipeSlot(procState->lpoint, rec->pipe, rec->stage));
    for (Slot *s : slots) {
        if (s) {
            s->pid = rec->pid;
            s->rec = rec;
        }
    }
}

// A process made for the pipeline: registered, in its slots, and told to
// the process-creation callback.
void registerChild(int pid, int pipe, unsigned int stage)
{
    fillSlots(zt::addProcess(pid, pipe, stage));
    zt::callCreateProcessFunc(pipe, stage, pid);
}

void printSlot(FILE *f, const Slot &s) { fprintf(f, "Proc: %s\tpid:%d\n", s.name, s.pid); }

void printGroup(FILE *f, const Group &g)
{
    fprintf(f, "Pipe Proc: %s\tPipes:%d\n", g.name, (int)g.pipes.size());
    for (const PipeSlots &ps : g.pipes) {
        fputc('\t', f);
        if (ps.numThreads <= 1) {
            printSlot(f, ps.slot);
            continue;
        }
        fprintf(f, "Thread Proc: %s\tThreads:%d\n", ps.name, ps.numThreads);
        printSlot(f, ps.slot);
        for (const Slot &t : ps.threads) {
            fputs("\t\t", f);
            printSlot(f, t);
        }
    }
}

zt::ProcRecord *findProcess(int pid)
{
    std::lock_guard<std::mutex> guard(zt::globalLock());
    for (zt::ProcRecord *r : zt::runtime.procs)
        if (r->pid == pid)
            return r;
    return NULL;
}

bool beforeConfig(const char *function)
{
    if (!_ztConfiged)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Must call before ztConfig.", function);
    return false;
}

bool afterConfig(const char *function)
{
    if (_ztConfiged)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Must call after ztConfig.", function);
    return false;
}

} // namespace

/* ---------------- registry ---------------- */

zt::ProcRecord *zt::addProcess(int pid, int pipe, unsigned int stage)
{
    if (ProcRecord *known = findProcess(pid))
        return known;
    ProcRecord *rec = new ProcRecord{pid, stage, pipe, ""};
    {
        std::lock_guard<std::mutex> guard(globalLock());
        if (!runtime.procs.empty())
            runtime.procs[0]->stage &= ~stage;
        runtime.procs.push_back(rec);
    }
    // The name, cut to fit.
    std::string name = "PID:" + std::to_string(pid) + " ";
    static const struct {
        unsigned int bit;
        const char *text;
    } words[] = {{ZTPROC_APP, "APP "},         {ZTPROC_CLOCK, "CLOCK "}, {ZTPROC_ISECT, "ISECT "},
                 {ZTPROC_DBASE, "DBASE "},     {ZTPROC_COMPUTE, "COMPUTE "}, {ZTPROC_SYNC, "SYNC "}};
    for (const auto &w : words)
        if (stage & w.bit)
            name += w.text;
    const unsigned int base = stage & ~(unsigned int)ZTPROC_THREAD_MASK;
    const int thread = (int)((stage & ZTPROC_THREAD_MASK) >> ZTPROC_THREAD_SHIFT);
    const std::string threadText = thread ? "Thread:" + std::to_string(thread) + " " : "";
    if ((stage & (ZTPROC_CULL | ZTPROC_DRAW)) || base == ZTPROC_LPOINT)
        name += "Pipe:" + std::to_string(pipe) + " ";
    if (stage & ZTPROC_CULL)
        name += "CULL " + threadText;
    if (stage & ZTPROC_LPOINT)
        name += "LPOINT " + threadText;
    if (stage & ZTPROC_DRAW)
        name += "DRAW ";
    format(rec->name, "%s", name.c_str());
    return rec;
}

void zt::makeProcState()
{
    const Runtime &rt = runtime;
    procState = new ProcState;
    static const char *const names[NUM_NAMED] = {"APP", "ISECT", "DBASE", "CLOCK", "COMPUTE", "SYNC"};
    const int pids[NUM_NAMED] = {_ztAppPID, _ztAppPID, _ztAppPID, rt.clockPID, _ztAppPID, rt.syncPID};
    for (int i = 0; i < NUM_NAMED; i++) {
        format(procState->named[i].name, "%s", names[i]);
        procState->named[i].pid = pids[i];
    }
    makeGroup(procState->cull, "CULL", rt.numCullThreads, rt.numDrawPipes);
    makeGroup(procState->lpoint, "LPOINT", rt.numLPointThreads, rt.numDrawPipes);
    procState->draw.resize((size_t)rt.numDrawPipes);
    for (int p = 0; p < rt.numDrawPipes; p++)
        format(procState->draw[(size_t)p].name, "DRAW Pipe:%d", p);
}

/* ---------------- process model ---------------- */

extern "C" int ztMultiprocess(int mode)
{
    zt::Runtime &rt = zt::runtime;
    if (!beforeConfig("ztMultiprocess"))
        return -1;
    if (mode != ZTMP_APP_CULL_DRAW && mode != ZTMP_DEFAULT) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux:  ztMultiprocess(%d) mode not supported.\n",
                 mode);
        mode = ZTMP_APP_CULL_DRAW;
    }
    if (mode == ZTMP_DEFAULT) {
        _ztPlineConfig = ZTMP_DEFAULT;
        _ztRingFlag = 0;
        rt.forkSync = rt.forkDBase = rt.forkLPoint = 0;
        return 1;
    }
    rt.forkIsect = rt.forkDBase = rt.forkLPoint = rt.forkSync = rt.forkCompute = 0;
    rt.cullDirect = 1;
    _ztPlineConfig = ZTMP_APP_CULL_DRAW;
    return 1;
}

extern "C" int ztGetMultiprocess(void) { return _ztPlineConfig == -1 ? -1 : ztGetMPBitmask(); }

extern "C" int ztGetMPBitmask(void)
{
    if (_ztMPBitmask == -1)
        return -1;
    int bits = _ztMPBitmask | (_ztRingFlag ? 0x10000 : 0);
    if (!(_ztMPBitmask & ZTMP_FORK_DRAW) && !zt::runtime.cullDirect)
        bits |= ZTMP_CULL_DL_DRAW;
    return bits;
}

extern "C" int ztMultipipe(int pipes)
{
    zt::Runtime &rt = zt::runtime;
    if (pipes < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMultipipe() Number of pipes must be > 0");
        return 0;
    }
    if (_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMultipipe() Must be called before ztConfig.");
        return 0;
    }
    if (pipes > 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux: ztMultipipe(%d) ignored - Not supported.\n",
                 pipes);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux: Use of ztPipes other than pipe 0 will fail\n");
        return 0;
    }
    rt.numDrawPipes = 1;
    int sum = 0;
    for (int g = 0; g < rt.numQuorbGroups; g++)
        sum += rt.quorbPipes[g];
    if (sum <= rt.numDrawPipes)
        return 1;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztMultipipe() Specified number of pipes, %d, is less than the total number of "
             "quorbpipes, %d. Defaulting to %d pipes",
             pipes, sum, sum);
    rt.numDrawPipes = sum;
    return 0;
}

extern "C" int ztGetMultipipe(void) { return zt::runtime.numDrawPipes; }

extern "C" int ztQuorbpipe(int pipes)
{
    if (pipes < 2)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztQuorbpipe() Number of pipes must be > 1");
    else if (_ztConfiged)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztQuorbpipe() Must be called before ztConfig.");
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux: ztQuorbpipe() ignored - Not supported.\n");
    return 0;
}

extern "C" int ztGetQuorbpipe(ztPipe *pipe)
{
    const zt::Runtime &rt = zt::runtime;
    const int id = pipe ? pipe->zt_getztId() : -1;
    int sum = 0;
    for (int g = 0; g < rt.numQuorbGroups; g++) {
        sum += rt.quorbPipes[g];
        if (sum > id)
            return rt.quorbPipes[g];
    }
    return 0;
}

extern "C" int ztMultithread(int, unsigned int, int)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Linux: ztMultithread() not supported.");
    return -1;
}

extern "C" int ztGetMultithread(int pipe, unsigned int stage)
{
    if (!beforeConfig("ztGetMultithread"))
        return -1;
    if (pipe < 0 || pipe >= zt::maxPipes)
        return -1;
    if (stage == ZTPROC_CULL)
        return zt::runtime.numCullThreads[pipe];
    if (stage == ZTPROC_LPOINT)
        return zt::runtime.numLPointThreads[pipe];
    return -1;
}

/* ---------------- process queries ---------------- */

extern "C" int ztGetPID(int pipe, unsigned int stage)
{
    const zt::Runtime &rt = zt::runtime;
    if (stage == ZTPROC_CLOCK)
        return rt.clockPID;
    if (!_ztConfiged) {
        if (stage == ZTPROC_APP)
            return (int)getpid();
        afterConfig("ztGetPID");
        return -1;
    }
    if (stage == ZTPROC_APP)
        return rt.procs[0]->pid;
    if (stage == ZTPROC_SYNC)
        return rt.syncPID;
    std::lock_guard<std::mutex> guard(zt::globalLock());
    const bool anyPipe = (stage & (ZTPROC_APP | ZTPROC_ISECT | ZTPROC_DBASE)) != 0;
    for (const zt::ProcRecord *r : rt.procs)
        if ((r->stage & stage) && (anyPipe || r->pipe == pipe))
            return r->pid ? r->pid : -1;
    return -1;
}

extern "C" unsigned int ztGetStage(int pid, int *pipe)
{
    const zt::Runtime &rt = zt::runtime;
    if (!afterConfig("ztGetStage"))
        return 0;
    if (pid <= 0)
        pid = (int)getpid();
    if (pid == rt.clockPID)
        return ZTPROC_CLOCK;
    if (pid == rt.syncPID)
        return ZTPROC_SYNC;
    unsigned int stage = 0;
    int where = -1;
    {
        std::lock_guard<std::mutex> guard(zt::globalLock());
        for (const zt::ProcRecord *r : rt.procs) {
            if (r->pid == pid) {
                stage = r->stage;
                where = r->pipe;
            }
        }
    }
    if (stage == 0)
        where = -1;
    if (pipe)
        *pipe = where;
    return stage;
}

extern "C" const char *ztGetPIDName(int pid)
{
    const zt::ProcRecord *r = findProcess(pid);
    return r ? r->name : NULL;
}

extern "C" const char *ztGetStageName(int pipe, unsigned int stage)
{
    if (procState == NULL)
        return NULL;
    const Slot *s = NULL;
    switch (stage) {
    case ZTPROC_APP: s = &procState->named[SLOT_APP]; break;
    case ZTPROC_ISECT: s = &procState->named[SLOT_ISECT]; break;
    case ZTPROC_DBASE: s = &procState->named[SLOT_DBASE]; break;
    case ZTPROC_COMPUTE: s = &procState->named[SLOT_COMPUTE]; break;
    case ZTPROC_CLOCK: s = &procState->named[SLOT_CLOCK]; break;
    case ZTPROC_DRAW: s = drawSlot(pipe); break;
    default:
        if (stage & ZTPROC_LPOINT)
            s = pipeSlot(procState->lpoint, pipe, stage);
        else if (stage & ZTPROC_CULL)
            s = pipeSlot(procState->cull, pipe, stage);
        break;
    }
    return s && s->rec ? s->rec->name : NULL;
}

extern "C" void ztPrintProcessState(FILE *f)
{
    if (procState == NULL) {
        afterConfig("ztPrintProcessState");
        return;
    }
    if (f == NULL)
        f = stderr;
    fputs("----------- Zentro Process State --------\n", f);
    for (const Slot &s : procState->named)
        printSlot(f, s);
    printGroup(f, procState->cull);
    fprintf(f, "Pipe Proc: %s\tPipes:%d\n", "DRAW", (int)procState->draw.size());
    for (const Slot &s : procState->draw) {
        fputc('\t', f);
        printSlot(f, s);
    }
    printGroup(f, procState->lpoint);
    fputs("-------------------------------------------\n", f);
}

/* ---------------- process creation ---------------- */

extern "C" int _ztSproc(int pipe, unsigned int stage, ztProcEntryFuncType entry, void *arg,
                        void *stackBase, int stackSize)
{
    _qvChooseSprocStack();
    if (stackBase == NULL)
        stackBase = _ztGetSprocStackBase();
    long size = stackSize;
    if (size == 0)
        size = _ztGetSprocStackSize();
    if (size == 0) {
        struct rlimit limit;
        if (getrlimit(RLIMIT_STACK, &limit) == 0)
            size = limit.rlim_cur > (rlim_t)LONG_MAX ? LONG_MAX : (long)limit.rlim_cur;
    }
    int pid = sprocsp(entry, 0, arg, stackBase, (size_t)size);
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "_ztSproc: pid=%d stack base: 0x%p size: 0x%ld",
             pid, stackBase, size);
    if (pid == 0)
        return 0;
    registerChild(pid, pipe, stage);
    return pid;
}

extern "C" int _ztFork(int pipe, unsigned int stage)
{
    pid_t pid = fork();
    if (pid <= 0)
        return (int)pid;
    registerChild((int)pid, pipe, stage);
    return (int)pid;
}
