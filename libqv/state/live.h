// Every context state alive, so that an object the states point at
// without a reference (a geometry state, an attribute) can be forgotten
// everywhere when it is destroyed.
#ifndef QV_STATE_LIVE_H
#define QV_STATE_LIVE_H

#include <ztGeoState.h>
#include <ztState.h>

#include <vector>

void qvAddLiveState(ztState *s);
// Every context state alive, in the order they were made.
const std::vector<ztState *> &qvLiveStates();
void qvRemoveLiveState(ztState *s);
// A destroyed geometry state: no state keeps it as the last applied one,
// and no saved level keeps its post callback pending.
void qvForgetGState(const ztGeoState *g);
// A destroyed list: no context keeps it as its table of indexed geometry
// states (current, at a stack level or in the list being recorded).
void qvForgetGStateTable(const ztList *table);
// A geometry state changed: every context that applied it last, and the
// display list recording, apply it in full the next time.
void qvGStateChanged(const ztGeoState *g);

#endif
