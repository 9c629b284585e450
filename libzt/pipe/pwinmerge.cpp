// A pipe window's channel operations as a merge applies them.
#include <ztPipeWindow.h>

#include "runtime/classes.h"
#include "runtime/merge.h"

namespace {

ztPipeWindow *pwin(void *p) { return static_cast<ztPipeWindow *>(p); }
ztChannel *chan(void *p) { return static_cast<ztChannel *>(p); }

const _ztMergeOps pwinMergeOps = {
    [](void *w, int i, void *c) {
        pwin(w)->nb_insertChan(i, chan(c));
        return 1;
    },
    [](void *w, void *c) { return pwin(w)->nb_removeChan(chan(c)); },
    [](void *w, void *c) { return pwin(w)->nb_addChan(chan(c)) >= 0 ? 1 : 0; },
    NULL, // a channel is never replaced
};

} // namespace

QV_AT_LOAD(ztPWinMergeOps, _ztSetMergeOps(ZT_MERGE_PWIN, &pwinMergeOps))
