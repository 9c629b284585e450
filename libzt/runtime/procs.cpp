// The process model: the settings that choose it (one process, one pipe
// here), the registry of the pipeline's processes and the process-state
// record, the process queries, and the process-creation functions that
// configuration installs into libqv.
#include <ztInit.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztProcess.h>
#include <ztShims.h>

#include "runtime/capi.h"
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
    // Stays NULL until fillSlots() meets a record of a matching stage. ztGetStageName() takes its
    // answer from here, not from the slot's own name, and returns NULL while this is unset.
    zt::ProcRecord *rec = NULL;
};

// The processes of a per-pipe stage, one per pipe (no pipe has extra
// cull or light-point threads here).
struct Group {
    char name[40] = "";
    std::vector<Slot> pipes;
};

// Indexes into ProcState::named. makeProcState() spells out the names in this same order, so a new
// entry goes before NUM_NAMED and at the same place in that list.
enum { SLOT_APP, SLOT_ISECT, SLOT_DBASE, SLOT_CLOCK, SLOT_COMPUTE, SLOT_SYNC, NUM_NAMED };

struct ProcState {
    Slot named[NUM_NAMED];
    Group cull, draw, lpoint;
};

// NULL until makeProcState() runs; the functions that read it have to test for that first.
ProcState *procState = NULL;

template <size_t N>
void format(char (&buf)[N], const char *fmt, ...) ZT_PRINTF(2, 3);

// N is deduced from the array argument, so the text is cut to the buffer and still ends in a null
// byte: an 80-byte name holds at most 79 characters. A plain char pointer does not compile here,
// which keeps a wrong size from being passed.
template <size_t N>
void format(char (&buf)[N], const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, N, fmt, args);
    va_end(args);
}

// Slots are numbered from 0, so "DRAW" with one pipe gives the single slot "DRAW Pipe:0".
// pipeSlot() hands out pointers into this vector, so it must not be resized while one of them is
// in use.
void makeGroup(Group &g, const char *name, int pipes)
{
    format(g.name, "%s", name);
    g.pipes.resize((size_t)pipes);
    for (int p = 0; p < pipes; p++)
        format(g.pipes[(size_t)p].name, "%s Pipe:%d", name, p);
}

// The slot of a pipe's process of the group (NULL for a pipe the record
// does not have, or a thread).
Slot *pipeSlot(Group &g, int pipe, unsigned int stage)
{
    if (pipe < 0 || pipe >= (int)g.pipes.size() || (stage & ZTPROC_THREAD_MASK))
        return NULL;
    return &g.pipes[(size_t)pipe];
}

// The process state's slots of each stage of a new process take it.
void fillSlots(zt::ProcRecord *rec)
{
    // A process registered before the record exists is not entered later: makeProcState() does not
    // go back over the registry.
    if (procState == NULL)
        return;
    static const struct {
        unsigned int stage;
        int slot;
    } named[] = {{ZTPROC_ISECT, SLOT_ISECT}, {ZTPROC_DBASE, SLOT_DBASE}, {ZTPROC_CLOCK, SLOT_CLOCK},
                 {ZTPROC_COMPUTE, SLOT_COMPUTE}, {ZTPROC_SYNC, SLOT_SYNC}};
    // The stage is a mask, so one record may land in several slots: ISECT and DBASE together fill
    // both. pipeSlot() can add a NULL here, which the last loop passes over.
    std::vector<Slot *> slots;
    for (const auto &n : named)
        if (rec->stage & n.stage)
            slots.push_back(&procState->named[n.slot]);
    if (rec->stage & ZTPROC_DRAW)
        slots.push_back(pipeSlot(procState->draw, rec->pipe, rec->stage));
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
    // The slots are filled before the callback runs, so the callback can already look the new
    // process up.
    fillSlots(zt::addProcess(pid, pipe, stage));
    zt::callCreateProcessFunc(pipe, stage, pid);
}

void printSlot(FILE *f, const Slot &s) { fprintf(f, "Proc: %s\tpid:%d\n", s.name, s.pid); }

void printGroup(FILE *f, const Group &g)
{
    fprintf(f, "Pipe Proc: %s\tPipes:%d\n", g.name, (int)g.pipes.size());
    for (const Slot &s : g.pipes) {
        fputc('\t', f);
        printSlot(f, s);
    }
}

// Takes the global lock itself, so a caller must not hold it: std::mutex is not recursive and a
// second lock by the same thread would hang. addProcess() therefore calls this before it takes its
// own guard.
zt::ProcRecord *findProcess(int pid)
{
    std::lock_guard<std::mutex> guard(zt::globalLock());
    for (zt::ProcRecord *r : zt::runtime.procs)
        if (r->pid == pid)
            return r;
    return NULL;
}

// Gives the warning itself, so a caller has nothing left to do on false but return its own failure
// value.
bool beforeConfig(const char *function)
{
    if (!_ztConfiged)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Must call before ztConfig.", function);
    return false;
}

// The mirror of beforeConfig(). Some callers already know the answer and call it just for the
// warning.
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
    // A pid that is already registered keeps its first record: the new pipe and stage are ignored,
    // and the application process gives up nothing.
    if (ProcRecord *known = findProcess(pid))
        return known;
    // The name says the stages, cut to fit.
    std::string name = "PID:" + std::to_string(pid) + " ";
    static const struct {
        unsigned int bit;
        const char *text;
    } words[] = {{ZTPROC_APP, "APP "},     {ZTPROC_CLOCK, "CLOCK "},     {ZTPROC_ISECT, "ISECT "},
                 {ZTPROC_DBASE, "DBASE "}, {ZTPROC_COMPUTE, "COMPUTE "}, {ZTPROC_SYNC, "SYNC "}};
    for (const auto &w : words)
        if (stage & w.bit)
            name += w.text;
    // Without the thread bits, base equals ZTPROC_LPOINT when light points are the sole stage, so
    // such a process also gets its pipe in the name. Pid 1234 with CULL and DRAW on pipe 0 becomes
    // "PID:1234 Pipe:0 CULL DRAW "; with CULL alone as thread 2 it becomes "PID:1234 Pipe:0 CULL
    // Thread:2 ".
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
    ProcRecord *rec = new ProcRecord{pid, stage, pipe, ""};
    format(rec->name, "%s", name.c_str());

    // The application process gives up the stages another takes over.
    std::lock_guard<std::mutex> guard(globalLock());
    // Entry 0 is the first process registered, which ztGetPID() also takes for the application. If
    // it holds APP, CULL and DRAW and a DRAW process is added, it keeps APP and CULL, so a search
    // by stage finds the new process and not entry 0. The very first record has no one to take
    // stages from.
    if (!runtime.procs.empty())
        runtime.procs[0]->stage &= ~stage;
    runtime.procs.push_back(rec);
    return rec;
}

// Copies _ztAppPID and the pipe count, so both must have their final values before this runs.
void zt::makeProcState()
{
    procState = new ProcState;
    static const char *const names[NUM_NAMED] = {"APP", "ISECT", "DBASE", "CLOCK", "COMPUTE", "SYNC"};
    for (int i = 0; i < NUM_NAMED; i++) {
        format(procState->named[i].name, "%s", names[i]);
        // The clock and sync processes do not exist here.
        procState->named[i].pid = i == SLOT_CLOCK || i == SLOT_SYNC ? 0 : _ztAppPID;
    }
    // The slots of these groups keep pid 0 until fillSlots() sets them, and ztPrintProcessState()
    // shows them that way.
    makeGroup(procState->cull, "CULL", runtime.numDrawPipes);
    makeGroup(procState->draw, "DRAW", runtime.numDrawPipes);
    makeGroup(procState->lpoint, "LPOINT", runtime.numDrawPipes);
}

/* ---------------- process model ---------------- */

extern "C" int ztMultiprocess(int mode)
{
    if (!beforeConfig("ztMultiprocess"))
        return -1;
    // An unsupported mode is not an error: it is replaced after the warning, and the call still
    // returns 1. The failure value -1 is kept for a call that comes too late.
    if (mode != ZTMP_APP_CULL_DRAW && mode != ZTMP_DEFAULT) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux:  ztMultiprocess(%d) mode not supported.\n",
                 mode);
        mode = ZTMP_APP_CULL_DRAW;
    }
    // The mode is stored unresolved, so _ztPlineConfig can hold ZTMP_DEFAULT itself. Clearing the
    // flag takes bit 0x10000 out of what ztGetMPBitmask() reports.
    if (mode == ZTMP_DEFAULT)
        _ztRingFlag = 0;
    _ztPlineConfig = mode;
    return 1;
}

// -1 says that no mode has been chosen. After that the answer is the bitmask, not the mode that
// was passed in, and it can still be -1 while the bitmask is unset.
extern "C" int ztGetMultiprocess(void) { return _ztPlineConfig == -1 ? -1 : ztGetMPBitmask(); }

extern "C" int ztGetMPBitmask(void)
{
    if (_ztMPBitmask == -1)
        return -1;
    // The ring flag travels as an extra bit: a bitmask of 0x3 with the flag set is returned as
    // 0x10003.
    return _ztMPBitmask | (_ztRingFlag ? 0x10000 : 0);
}

extern "C" int ztMultipipe(int pipes)
{
    if (pipes < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMultipipe() Number of pipes must be > 0");
        return 0;
    }
    if (_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMultipipe() Must be called before ztConfig.");
        return 0;
    }
    // A larger count is refused, not cut down to one: numDrawPipes keeps its value and the caller
    // gets 0.
    if (pipes > 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux: ztMultipipe(%d) ignored - Not supported.\n",
                 pipes);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Linux: Use of ztPipes other than pipe 0 will fail\n");
        return 0;
    }
    // No quorbpipe group is ever formed to ask for more.
    zt::runtime.numDrawPipes = 1;
    return 1;
}

extern "C" int ztGetMultipipe(void) { return zt::runtime.numDrawPipes; }

// The result is 0 whatever the argument; the branches just choose which warning is given.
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
    ZT_CHECK_ARG(pipe, ztPipe, 0);
    return 0;
}

extern "C" int ztMultithread(int, unsigned int, int)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Linux: ztMultithread() not supported.");
    return -1;
}

// The stage must be exactly CULL or LPOINT. A mask of both, or one with thread bits, gives -1, the
// same answer as a bad pipe or a call after configuration.
extern "C" int ztGetMultithread(int pipe, unsigned int stage)
{
    if (!beforeConfig("ztGetMultithread"))
        return -1;
    // No pipe has extra cull or light-point threads.
    if (pipe < 0 || pipe >= 32 || (stage != ZTPROC_CULL && stage != ZTPROC_LPOINT))
        return -1;
    return 0;
}

/* ---------------- process queries ---------------- */

extern "C" int ztGetPID(int pipe, unsigned int stage)
{
    const zt::Runtime &rt = zt::runtime;
    // Answered ahead of the configuration test, so this pid can be asked for at any time.
    if (stage == ZTPROC_CLOCK)
        return rt.clockPID;
    if (!_ztConfiged) {
        // Before configuration there is no registry to search, so the calling process is taken for
        // the application.
        if (stage == ZTPROC_APP)
            return (int)getpid();
        afterConfig("ztGetPID");
        return -1;
    }
    // Needs the registry to hold the application's record first, before that of any other process.
    if (stage == ZTPROC_APP)
        return rt.procs[0]->pid;
    if (stage == ZTPROC_SYNC)
        return 0; // no sync process
    std::lock_guard<std::mutex> guard(zt::globalLock());
    // A request that includes one of these stages matches whatever pipe the caller passes; for the
    // rest the record's pipe must be equal too.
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
    // Zero or a negative pid asks about the calling process.
    if (pid <= 0)
        pid = (int)getpid();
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
    // A process that has given up all its stages is reported just like an unknown pid: stage 0 and
    // pipe -1.
    if (stage == 0)
        where = -1;
    if (pipe)
        *pipe = where;
    return stage;
}

extern "C" const char *ztGetPIDName(int pid)
{
    const zt::ProcRecord *r = findProcess(pid);
    // The text lives inside the registry's record, so it is not the caller's to free.
    return r ? r->name : NULL;
}

extern "C" const char *ztGetStageName(int pipe, unsigned int stage)
{
    if (procState == NULL)
        return NULL;
    const Slot *s = NULL;
    // A single stage is matched exactly; a mask of several falls to the default branch, where
    // light points are tried before cull. CULL with DRAW is thus looked up in the cull group,
    // which works because fillSlots() enters such a process in both groups.
    switch (stage) {
    case ZTPROC_APP: s = &procState->named[SLOT_APP]; break;
    case ZTPROC_ISECT: s = &procState->named[SLOT_ISECT]; break;
    case ZTPROC_DBASE: s = &procState->named[SLOT_DBASE]; break;
    case ZTPROC_COMPUTE: s = &procState->named[SLOT_COMPUTE]; break;
    case ZTPROC_CLOCK: s = &procState->named[SLOT_CLOCK]; break;
    case ZTPROC_DRAW: s = pipeSlot(procState->draw, pipe, stage); break;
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
    // afterConfig() is called for its warning; without the record nothing is printed.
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
    printGroup(f, procState->draw);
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
    // The size has three sources, tried in order: the caller's, the configured one, then the soft
    // stack limit. It stays 0 if getrlimit() fails as well.
    long size = stackSize;
    if (size == 0)
        size = _ztGetSprocStackSize();
    if (size == 0) {
        struct rlimit limit;
        // An unlimited stack is reported as the largest rlim_t, which a plain cast would turn into
        // -1, so it is capped at LONG_MAX.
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
    // The child (0) and a failed fork (-1) leave here unregistered. The parent adds the record
    // after the fork, so the child's own copy of the registry does not contain it.
    if (pid <= 0)
        return (int)pid;
    registerChild((int)pid, pipe, stage);
    return (int)pid;
}
