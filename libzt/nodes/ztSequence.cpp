// Sequences: the display times, the interval, the steps through the
// children by time, the walks over the shown child, copies and updates.
#include <ztNotify.h>
#include <ztSequence.h>

#include "nodes/choose.h"
#include "nodes/setindex.h"
#include "runtime/classes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

ztType *ztSequence::classType = NULL;

void ztSequence::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_SEQUENCE);
}

ZT_CLASS_INIT(ZT_CLASS_SEQUENCE, ztSequence::init)

ztSequence::ztSequence()
    : ztGroup(_ztCurrentBuffer), begin(0), end(-1), intervalMode(ZTSEQ_LOOP), frame(-1),
      startTime(-1.0), frameEnd(0.0), defaultTime(0.05), times(4), scale(1.0f), spare(0.0f),
      repsDone(0), reps(1), mode(ZTSEQ_HALT), allSame(1), timesRead(0)
{
    if (classType == NULL)
        init();
    setType(classType);
    _ztCurrentBuffer->zt_updateList(this, 1);
}

ztSequence::ztSequence(const ztSequence *src, ztBuffer *buffer)
    : ztGroup(src, buffer), times(4), timesRead(0)
{
    setType(classType);
    zt_copy(src, 0);
}

ztUpdatable *ztSequence::zt_bufferClone(ztBuffer *buffer) { return new ztSequence(this, buffer); }

void ztSequence::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

/* ---------------- children and times ---------------- */

int ztSequence::nb_addChild(ztNode *child)
{
    const int r = ztGroup::nb_addChild(child);
    if (r > 0 && times.count < children.count) {
        times.append((float)defaultTime);
        zt_addUpdate(UPDATE_TIMES);
    }
    return r;
}

int ztSequence::nb_insertChild(int index, ztNode *child)
{
    const int r = ztGroup::nb_insertChild(index, child);
    if (r > 0 && times.count < children.count) {
        if (index < times.count)
            times.insert(index, (float)defaultTime);
        else
            times.set(index, (float)defaultTime);
        zt_addUpdate(UPDATE_TIMES);
    }
    return r;
}

int ztSequence::nb_removeChild(ztNode *child)
{
    const int index = nb_searchChild(child);
    const int r = ztGroup::nb_removeChild(child);
    if (r > 0 && index >= 0 && index < times.count && times.count > children.count) {
        times.orderedRemoveIndex(index);
        zt_addUpdate(UPDATE_TIMES);
    }
    return r;
}

void ztSequence::nb_setTime(int i, double t)
{
    // A negative index sets every child's time.
    if (i >= 0 && !zt::setterIndexFits(i, "ztSeqTime"))
        return;
    if (i >= 0) {
        times.set(i, (float)t);
        allSame = 0;
    } else {
        defaultTime = t;
        for (int k = 0; k < children.count; k++)
            times.set(k, (float)t);
        allSame = 1;
    }
    zt_addUpdate(UPDATE_TIMES);
}

float ztSequence::nb_getTime(int i) const
{
    if (i < 0 || i >= times.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztSequence::getTime() Index %d out of range 0, %d.", i, times.count - 1);
        return -1.0f;
    }
    return times[i];
}

/* ---------------- interval, duration, mode ---------------- */

void ztSequence::nb_setInterval(int m, int b, int e)
{
    intervalMode = m;
    begin = b;
    end = e;
    zt_addUpdate(UPDATE_INTERVAL);
}

void ztSequence::nb_getInterval(int *m, int *b, int *e) const
{
    int first = begin, last = end;
    if (intervalMode == ZTSEQ_PINGPONG && (repsDone & 1))
        std::swap(first, last);
    if (m)
        *m = intervalMode;
    if (b)
        *b = zt_last(first);
    if (e)
        *e = zt_last(last);
}

void ztSequence::nb_setDuration(float speed, int r)
{
    scale = speed != 0.0f ? 1.0f / speed : 1.0f;
    if (r == 0)
        frame = -1;
    reps = r;
    zt_addUpdate(UPDATE_DURATION);
}

void ztSequence::nb_getDuration(float *speed, int *r) const
{
    if (speed)
        *speed = 1.0f / scale;
    if (r)
        *r = reps;
}

void ztSequence::nb_setMode(int m)
{
    mode = (m == ZTSEQ_CONTINUE && mode == ZTSEQ_HOLD) ? (int)CONTINUE_PENDING : m;
    if (mode < ZTSEQ_HOLD) {
        startTime = -1.0;
        frame = -1;
        repsDone = 0;
    }
    zt_addUpdate(UPDATE_STATE);
}

int ztSequence::nb_getMode() const { return mode == CONTINUE_PENDING ? ZTSEQ_CONTINUE : mode; }

int ztSequence::nb_getFrame(int *done) const
{
    if (done)
        *done = repsDone;
    return frame;
}

/* ---------------- stepping ---------------- */

double ztSequence::zt_childTime(int f)
{
    timesRead++;
    if (f < 0 || f >= children.count || f >= times.count)
        return std::numeric_limits<double>::quiet_NaN();
    return (allSame ? defaultTime : (double)times[f]) * scale;
}

int ztSequence::zt_getFrameTime()
{
    if (frame < 0 || frame >= children.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSequence: Frame %ld indexes out of child array %ld.",
                 (long)frame, (long)children.count);
        frame = -1;
        return -1;
    }
    if (frame >= times.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSequence: Frame %ld indexes out of time array %ld.",
                 (long)frame, (long)times.count);
        frame = -1;
        return -1;
    }
    const double t = zt_childTime(frame);
    if (t < 0.0) {
        nb_setMode(ZTSEQ_HOLD);
        return 0;
    }
    frameEnd += t;
    return 1;
}

void ztSequence::zt_countReps(double n)
{
    // Past an int's range a count that runs forever goes on modulo 2^30,
    // an even number: its parity, the swing's direction, is kept (a count
    // past every number, at a clock stamped infinite, starts again at 0).
    double done = (double)repsDone + n;
    if (done > (double)INT32_MAX)
        done = std::isfinite(done) ? std::fmod(done, 1073741824.0) : 0.0;
    repsDone = (int32_t)done;
}

bool ztSequence::zt_skipPeriods(double now, int b, int e, int dir, bool swing, int untimed)
{
    // A period is one pass when cycling, there and back when swinging;
    // the last pass of the repetitions is left to the steps, which halt.
    const int passes = swing ? 2 : 1;
    const double room = reps < 0 ? HUGE_VAL : (double)(((long long)reps - 1 - repsDone) / passes);
    const double gap = now - frameEnd;
    if (room < 1.0 || !(gap > 0.0))
        return false;
    // The period's time, child by child as the steps would take them. A
    // period that does not fit the gap ends the look early, so a frame on
    // time reads no more children than its steps do.
    double period = 0.0;
    int f = frame, zeros = 0;
    for (int pass = 0; pass < passes; pass++) {
        for (;;) {
            const double t = zt_childTime(f);
            // A bad frame or a negative time (a hold) is left to the steps.
            if (!(t >= 0.0))
                return false;
            period += t;
            if (period > gap)
                return false;
            // Steps that met only zero times stop past one pass over the
            // children: where they would, they are left to do so.
            if (period == 0.0 && untimed >= 0 && untimed + ++zeros > children.count)
                return false;
            const int next = f + dir;
            if (dir * next > dir * e)
                break;
            f = next;
        }
        if (swing) {
            f = b == e ? b : e - dir;
            std::swap(b, e);
            dir = -dir;
        } else {
            f = b;
        }
    }
    if (!(period > 0.0))
        return false;
    double k = std::min(std::floor(gap / period), room);
    // Rounding must not carry the end past now; where one period is lost
    // in the rounding of frameEnd, the steps would not have moved either.
    for (int i = 0; i < 2 && k >= 1.0 && frameEnd + k * period > now; i++)
        k -= 1.0;
    if (k < 1.0)
        return false;
    frameEnd += k * period;
    zt_countReps(k * passes);
    if (swing)
        zt_addUpdate(UPDATE_INTERVAL);
    return true;
}

void ztSequence::zt_doFrame(double now)
{
    if (mode == CONTINUE_PENDING) {
        frameEnd = now;
        nb_setMode(ZTSEQ_CONTINUE);
    } else if (!zt_isRunning()) {
        return;
    }
    if (startTime < 0.0) {
        startTime = now;
        frame = zt_last(begin);
        zt_addUpdate(UPDATE_STATE);
        frameEnd = startTime;
        zt_getFrameTime();
        return;
    }
    if (now < frameEnd)
        return;
    zt_addUpdate(UPDATE_STATE);
    int b = zt_last(begin), e = zt_last(end);
    int dir = e < b ? -1 : 1;
    const bool swing = intervalMode == ZTSEQ_PINGPONG;
    if (!swing && intervalMode != ZTSEQ_LOOP)
        return;
    if (swing && (repsDone & 1)) {
        std::swap(b, e);
        dir = -dir;
    }
    int steps = 0, still = 0;
    bool timed = false;
    do {
        const int next = frame + dir;
        if (dir * next > dir * e) {
            if (swing) {
                // The end child is not shown twice; a one-child interval
                // stays on its child.
                frame = b == e ? b : e - dir;
                std::swap(b, e);
                zt_addUpdate(UPDATE_INTERVAL);
                dir = -dir;
            } else {
                frame = b;
            }
            zt_countReps(1.0);
            if (reps > 0 && repsDone >= reps) {
                nb_setMode(ZTSEQ_HALT);
                return;
            }
            // A late frame: the whole periods that fit before now are
            // taken at once, so the frame's work does not grow with the
            // time it is late.
            if (zt_skipPeriods(now, b, e, dir, swing, timed ? -1 : steps))
                timed = true;
        } else {
            frame = next;
        }
        const double before = frameEnd;
        if (zt_getFrameTime() < 1)
            return;
        steps++;
        if (frameEnd != before) {
            timed = true;
            still = 0;
        } else if (++still > 2 * children.count) {
            // Times lost in the rounding of frameEnd (tiny times at a late
            // clock) cannot bring it to now: the frame ends here.
            return;
        }
        if (steps > children.count && !timed)
            return;
    } while (now >= frameEnd);
}

/* ---------------- copies and updates ---------------- */

void ztSequence::zt_copy(const ztSequence *src, int m)
{
    if (m == 1)
        ztGroup::zt_copy(src, 1);
    begin = src->begin;
    end = src->end;
    intervalMode = src->intervalMode;
    frame = src->frame;
    startTime = src->startTime;
    frameEnd = src->frameEnd;
    defaultTime = src->defaultTime;
    times = src->times;
    scale = src->scale;
    spare = src->spare;
    repsDone = src->repsDone;
    reps = src->reps;
    mode = src->mode;
    allSame = src->allSame;
}

void ztSequence::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztSequence *src = static_cast<const ztSequence *>(from);
    switch (code) {
    case UPDATE_STATE:
        mode = src->mode;
        frameEnd = src->frameEnd;
        startTime = src->startTime;
        frame = src->frame;
        repsDone = src->repsDone;
        break;
    case UPDATE_TIMES:
        times = src->times;
        defaultTime = src->defaultTime;
        allSame = src->allSame;
        break;
    case UPDATE_INTERVAL:
        begin = src->begin;
        end = src->end;
        intervalMode = src->intervalMode;
        frame = src->frame;
        break;
    case UPDATE_DURATION:
        reps = src->reps;
        scale = src->scale;
        break;
    default: ztGroup::zt_applyUpdate(from, code);
    }
}

ztNode *ztSequence::nb_clone()
{
    ztSequence *clone = new ztSequence();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}

/* ---------------- the walks ---------------- */

int ztSequence::zt_walk(int (ztNode::*walk)(ztTraverser *), ztTraverser *trav)
{
    return zt::walkChosen(this, walk, trav, [&]() {
        const unsigned int choice = trav->mode & ZTTRAV_SEQ_MASK;
        if (choice == ZTTRAV_SEQ_ALL) {
            for (int i = 0; i < children.count; i++) {
                const int r = zt::visitChild(this, i, walk, trav);
                if (r == ZTTRAV_STOP)
                    return ZTTRAV_STOP;
                if (r == ZTTRAV_SKIP)
                    break;
            }
        } else if (choice == ZTTRAV_SEQ_CUR && frame >= 0) {
            if (zt::visitChild(this, frame, walk, trav) == ZTTRAV_STOP)
                return ZTTRAV_STOP;
        }
        return -1;
    });
}

int ztSequence::app(ztTraverser *trav) { return zt_walk(&ztNode::app, trav); }

int ztSequence::nb_traverse(ztTraverser *trav) { return zt_walk(&ztNode::nb_traverse, trav); }

int ztSequence::ASDtrav(ztTraverser *trav) { return zt_walk(&ztNode::ASDtrav, trav); }

int ztSequence::nb_intersect(_ztIsector *isector)
{
    int level;
    int r = zt_isectEnter(isector, false, &level);
    if (r >= 0)
        return r;
    const unsigned int choice = isector->mode & ZTTRAV_SEQ_MASK;
    if (choice == ZTTRAV_SEQ_ALL) {
        for (int i = 0; i < children.count && r < 0; i++)
            if (zt::isectChild(this, i, isector) == ZTTRAV_STOP)
                r = ZTTRAV_STOP;
    } else if (choice == ZTTRAV_SEQ_CUR && frame >= 0) {
        if (zt::isectChild(this, frame, isector) == ZTTRAV_STOP)
            r = ZTTRAV_STOP;
    }
    return zt_isectLeave(isector, level, r);
}

int ztSequence::nb_cull(int m, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnter(m, parentResult, culler, ZTSTATS_NODE_SEQUENCE, v);
    if (entered >= 0)
        return entered;
    const int sort = (v.mode & 2) ? 1 : 0;
    culler->setSortEnable(sort);
    int child = -1;
    if (culler->following) {
        const int i = culler->zt_nextInPath(this);
        if (!(culler->followMode & 4) || i == frame)
            child = i;
    } else {
        child = frame;
    }
    const bool stopped =
        child >= 0 &&
        zt::cullChild(this, child, v.mode, v.result, v.special, culler) == ZTTRAV_STOP;
    culler->setSortEnable(sort);
    return zt_cullLeave(culler, v, stopped);
}
