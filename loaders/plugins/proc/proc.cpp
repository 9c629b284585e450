// app,cull,draw.proc: a group that makes each of the application, cull
// and draw traversals of a frame last at least the given times (seconds),
// to load the frame stages in tests. Each spin writes a start and an end
// line on the standard error stream.
#include <ztdplugins.h>

#include <ztClock.h>
#include <ztGroup.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztProcess.h>
#include <ztSphere.h>

#include "common/plugin.h"
#include "common/pseudo.h"

#include <stdio.h>
#include <unistd.h>

namespace {

const char *const kEntry = "ztdLoadFile_proc";

// What a traversal's callback spins for: its label and time.
struct Spin {
    const char *name;
    float time;
};

int spin(ztTraverser *, void *data)
{
    const Spin *s = (const Spin *)data;
    const double start = ztGetTime();
    ztNotifyLock();
    fprintf(stderr, "%s(%d):%d start spin %f\n", s->name, (int)getpid(), ztGetFrameCount(),
            (double)s->time);
    ztNotifyUnlock();
    while (ztGetTime() - start < s->time) {
    }
    ztNotifyLock();
    fprintf(stderr, "%s(%d):%d end spin %f\n", s->name, (int)getpid(), ztGetFrameCount(),
            (double)s->time);
    ztNotifyUnlock();
    return ZTTRAV_NEXT;
}

} // namespace

static ztNode *loadProc(const char *fileName)
{
    if (!ztplugin::configured(kEntry))
        return NULL;
    float t[3];
    if (!ztplugin::parseTimes(fileName, t)) {
        ztplugin::badFileName(kEntry, fileName);
        return NULL;
    }
    ztGroup *group = ztNewGroup();
    if (group == NULL) {
        ztplugin::cannotMake("ztproc", __LINE__);
        return NULL;
    }
    // The group's user data: released with it.
    Spin *spins = (Spin *)ztMalloc(3 * sizeof(Spin), NULL);
    if (spins == NULL) {
        ztDelete(group);
        ztplugin::cannotMake("ztproc", __LINE__);
        return NULL;
    }
    const char *const names[3] = {"APP", "\t\t\t\tCULL", "\t\t\t\t\t\t\t\tDRAW"};
    const int travs[3] = {ZTTRAV_APP, ZTTRAV_CULL, ZTTRAV_DRAW};
    for (int i = 0; i < 3; i++) {
        spins[i].name = names[i];
        spins[i].time = t[i];
        ztNodeTravFuncs((ztNode *)group, travs[i], spin, NULL);
        ztNodeTravData((ztNode *)group, travs[i], &spins[i]);
    }
    ztUserData((ztObject *)group, spins);

    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztdLoadFile_proc: appTime=%f", (double)t[0]);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "                 cullTime=%f", (double)t[1]);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "                 drawTime=%f", (double)t[2]);

    ztSphere bound;
    bound.center.vec[0] = bound.center.vec[1] = bound.center.vec[2] = 0.0f;
    bound.radius = 1.0f;
    ztNodeBSphere((ztNode *)group, &bound, ZTNODE_BOUND_STATIC);
    return (ztNode *)group;
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_proc(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadProc);
}
