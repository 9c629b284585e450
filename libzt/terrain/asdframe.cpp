// Terrain nodes in the frame: the terrain walk that records channels and
// matrices, the frame step that takes the eyes, the compute stage's
// evaluation, the sync engine that hangs the output under the internal
// group, and the application and cull walks.
//
// The evaluation lists alternate: the terrain walk registers a node in
// list `appList`, the compute stage evaluates list `computeList`. A node
// registers a copy of its record as the last frame that used the same
// list left it, so each evaluation works on the channels and matrices
// recorded two frames earlier, with the channels' current eyes.
#include <ztASD.h>
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztEngine.h>
#include <ztFlux.h>
#include <ztFrame.h>
#include <ztFrustum.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLODState.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztPolytope.h>
#include <ztProcess.h>
#include <ztTraverser.h>

#include "channel/lodattrs.h"
#include "runtime/process.h"
#include "terrain/asd.h"
#include "terrain/queryarrays.h"

#include <math.h>

#include <algorithm>

namespace {

struct EvalLists {
    // Records beyond a list's count stay allocated for reuse.
    std::vector<ztASDTerrainInfo *> entries[2];
    int count[2] = {0, 0};
    int appList = 0;
    int computeList = 1;
    // The evaluation's work objects, made on the first evaluation with a
    // channel and kept.
    ztMatrix offsetMat;
    ztFrustum *frust = NULL;
    ztFrustum *dstfrust = NULL;
    ztFrustum *viewfrust = NULL;
    // The views of a node's evaluation, one a channel, with polytopes kept
    // for reuse.
    std::vector<zt::QueryView> views;
    std::vector<ztPolytope *> ptopes;
};

EvalLists &lists()
{
    static EvalLists *l = new EvalLists;
    return *l;
}

// The channel of an id recorded earlier, or NULL when it is gone.
ztChannel *channelOf(int id)
{
    ztUpdatable *obj = _ztIdLookup(_ztCurrentBuffer, id);
    if (obj == NULL && _ztAppBuffer != _ztCurrentBuffer)
        obj = _ztIdLookup(_ztAppBuffer, id);
    return obj && obj->isOfType(ztChannel::getClassType()) ? static_cast<ztChannel *>(obj) : NULL;
}

// The terrain-sharing channels a channel stands for: its attached ones,
// or itself.
template <class F>
void forEachServed(const ztChannel *chan, F fn)
{
    const int n = chan->zt_getNumASDGroup();
    if (n == 0) {
        fn(chan);
        return;
    }
    for (int i = 0; i < n; i++)
        if (const ztChannel *c = chan->zt_getASDGroup(i))
            fn(c);
}

} // namespace

void zt::asdForget(const ztASD *node)
{
    EvalLists &l = lists();
    for (auto &list : l.entries)
        for (ztASDTerrainInfo *e : list)
            if (e->owner == node)
                e->owner = NULL;
}

extern "C" void _ztASDConfig(void)
{
    EvalLists &l = lists();
    l.appList = 0;
    l.computeList = 1;
    l.count[0] = l.count[1] = 0;
}

/* ---------------- the terrain walk ---------------- */

int ztASD::ASDtrav(ztTraverser *trav)
{
    ztChannel *ch = trav ? trav->chan : NULL;
    if (ch == NULL || tlist == NULL)
        return ZTTRAV_NEXT;
    EvalLists &l = lists();
    if (!traversed) {
        info[0]->tlist = info[1]->tlist = tlist;
        *info[0]->changeFlag = 0;
        traversed = 1;
        if (paging && pageMaster)
            tlist->terrain->initPaging(1);
    }
    // The static bound follows the terrain's box: a paged terrain computes
    // its box once its base faces are read.
    if ((flags & STATIC_BOUND) && tlist->terrain->getBBoxSerial() != boundSerial)
        zt_setBound(false);
    zt::asdQueriesTraversed(tlist);
    if (ch->zt_getNumASDGroup() > 0)
        return ZTTRAV_NEXT;

    const int appList = l.appList;
    const int frame = ztGetFrameCount();
    if (frame != lastAppFrame) {
        if (lastAppList != appList) {
            std::vector<ztASDTerrainInfo *> &list = l.entries[appList];
            const int at = l.count[appList]++;
            if (at >= (int)list.size())
                list.push_back(new ztASDTerrainInfo());
            *list[(size_t)at] = *info[appList];
            lastAppList = appList;
        }
        chansThisFrame = 0;
        lastChan = -1;
        std::fill(chanTable.begin(), chanTable.begin() + (highestChan + 1), -1);
        lastAppFrame = frame;
    }

    const int id = ch->zt_getztId();
    ztASDTerrainInfo *rec = info[appList];
    if (id != lastChan && id >= 0) {
        lastChan = id;
        highestChan = std::max(highestChan, id);
        if ((int)chanTable.size() <= id)
            chanTable.resize((size_t)id + 1, -1);
        const int k = chansThisFrame++;
        chanTable[(size_t)id] = k;
        if ((int)rec->chans.size() <= k) {
            rec->chans.resize((size_t)k + 1);
            rec->mats.resize((size_t)k + 1);
        }
        rec->chans[(size_t)k] = id;
        trav->getMat(rec->mats[(size_t)k]);
        zt_addUpdate(UPDATE_CHANNELS);
    }
    rec->numChans = chansThisFrame;
    return ZTTRAV_NEXT;
}

/* ---------------- the frame step ---------------- */

extern "C" void _ztASDFrame(void)
{
    EvalLists &l = lists();
    const int list = l.appList;
    for (int i = 0; i < l.count[list]; i++) {
        ztASDTerrainInfo *e = l.entries[list][(size_t)i];
        if (e->owner == NULL || e->tlist == NULL)
            continue;
        if ((int)e->eyes.size() < e->numChans)
            e->eyes.resize((size_t)e->numChans);
        for (int k = 0; k < e->numChans; k++)
            if (ztChannel *ch = channelOf(e->chans[(size_t)k]))
                ch->zt_getViewFrust()->getEye(e->eyes[(size_t)k]);
        e->tlist->terrain->update();
    }
    l.appList = 1 - l.computeList;
}

/* ---------------- the evaluation ---------------- */

struct ztASDFrameAccess {
    // The evaluation frustum of ch for node n under m, in terrain
    // coordinates, into l.dstfrust.
    static void frustum(EvalLists &l, const ztASD *n, const ztChannel *ch, const ztMatrix &inv)
    {
        const ztFrustum *base = ch->zt_getBaseFrust();
        float fovH, fovV, nearD, farD;
        base->getFOV(&fovH, &fovV);
        base->getNearFar(&nearD, &farD);
        const float aspect = base->getAspect();
        ztFrustum &f = *l.frust;
        f.makeSimple(fovH + n->fovEnlarge);
        f.setNearFar(nearD * n->nearScale, farD * n->farScale);
        f.setAspect(2, aspect);
        // The apex moves 800 units back along the view; the frustum is
        // placed by the view as the channel draws it, its offsets applied.
        l.viewfrust->orthoXform(&f, l.offsetMat);
        ztMatrix view;
        ch->nb_getOffsetViewMat(view);
        f.orthoXform(l.viewfrust, view);
        l.dstfrust->orthoXform(&f, inv);
    }

    static void evaluate(EvalLists &l, ztASDTerrainInfo *e)
    {
        ztASD *n = e->owner;
        ztTerrain *t = n && e->tlist ? e->tlist->terrain : NULL;
        if (t == NULL || e->numChans <= 0)
            return;
        zt::asdApplyQueryChanges(e->tlist);
        // Every channel's view first, so that each query array is answered
        // by the channel that refines it finest.
        l.views.assign((size_t)e->numChans, zt::QueryView());
        while ((int)l.ptopes.size() < e->numChans)
            l.ptopes.push_back(new ztPolytope);
        for (int k = 0; k < e->numChans; k++) {
            ztChannel *ch = channelOf(e->chans[(size_t)k]);
            if (ch == NULL || k >= (int)e->eyes.size())
                continue;
            if (l.frust == NULL) {
                l.frust = new ztFrustum;
                l.viewfrust = new ztFrustum;
                l.dstfrust = new ztFrustum;
            }
            zt::QueryView &v = l.views[(size_t)k];
            ztMatrix inv;
            if (!inv.invertFull(e->mats[(size_t)k]))
                inv.makeIdent();
            v.eye.xformPt(e->eyes[(size_t)k], inv);
            frustum(l, n, ch, inv);
            v.ptope = l.ptopes[(size_t)k];
            l.dstfrust->getPtope(v.ptope);
            v.rangeScale = n->computeLODScale(ch);
        }
        zt::asdChooseQueryViews(e->tlist, l.views);
        t->beginMesh();
        for (int k = 0; k < e->numChans; k++) {
            const zt::QueryView &v = l.views[(size_t)k];
            if (v.ptope == NULL)
                continue;
            t->setPtope(v.ptope);
            t->setEyePoint(v.eye, v.eye);
            if (k == 0 && n->paging && n->pageMaster)
                t->pageTiles();
            t->evaluateMesh(0, 1, v.rangeScale);
            zt::asdQueryArrays(e->tlist, v.ptope, ztGetFrameTimeStamp(), ztGetFrameCount(), k);
        }
        t->endMesh();
        // The output flux's client engine binds the output at once.
        if (void **rec = static_cast<void **>(n->outFlux->getWritableData())) {
            rec[0] = n;
            rec[1] = t->getOutputList();
            n->outFlux->writeComplete();
        }
    }
};

extern "C" void terrainEval(void)
{
    EvalLists &l = lists();
    const int list = l.computeList;
    if (l.count[list] == 0) {
        l.computeList = 1 - list;
        return;
    }
    l.offsetMat.makeTrans(0.0f, -800.0f, 0.0f);
    for (int i = 0; i < l.count[list]; i++)
        ztASDFrameAccess::evaluate(l, l.entries[list][(size_t)i]);
    l.count[list] = 0;
    l.computeList = 1 - list;
}

/* ---------------- the LOD scale ---------------- */

float ztASD::computeLODScale(const ztChannel *ch) const
{
    // The node's LOD state (or the channel's list's) with the channel's
    // own; none: the channel's LOD scale and view resolution alone.
    float combined[ZTLODSTATE_NUM_ATTRS];
    const float *a = zt::lodAttrs(ch, lodState, lodStateIndex, combined);
    const float lodScale = ch->zt_getLODScale();
    const float res = sqrtf(sqrtf(ch->zt_getLODFovFactorSq()));
    const float scale =
        a ? (lodScale * a[ZTLODSTATE_RANGE_SCALE] + a[ZTLODSTATE_RANGE_OFFSET]) *
                (res * a[ZTLODSTATE_FOV_SCALE] + a[ZTLODSTATE_FOV_OFFSET])
          : res * lodScale;
    return scale == 0.0f ? 1.0f : 1.0f / scale;
}

/* ---------------- the sync engine ---------------- */

void zt::asdSyncEngine(ztEngine *engine)
{
    void *data = NULL;
    engine->getSrc(0, &data, NULL, NULL, NULL, NULL);
    ztFlux *flux = static_cast<ztFlux *>(data);
    void **rec = flux ? static_cast<void **>(flux->getCurData()) : NULL;
    if (rec == NULL || rec[0] == NULL || rec[1] == NULL)
        return;
    ztASD *n = static_cast<ztASD *>(rec[0]);
    const ztASDDataList *out = static_cast<const ztASDDataList *>(rec[1]);
    n->zt_mapTree(out);
}

namespace {

// Tree record i of the list: {kind, value}.
const int32_t *record(const ztASDDataList *l, int i)
{
    return static_cast<const int32_t *>(l->treeRecords->array[i]);
}

// Hangs count geosets from position `first` of the list on the geode;
// answers whether the first was there.
bool hangGSets(ztGeode *geode, const ztASDDataList *l, int first, int count)
{
    const int n = l->gsets->num;
    if (first < 0 || first >= n)
        return false;
    for (int i = first; i < first + count && i < n; i++)
        if (ztGeoSet *g = static_cast<ztGeoSet *>(l->gsets->array[i]))
            geode->nb_addGSet(g);
    return true;
}

} // namespace

bool ztASD::zt_sameShape(const ztASDDataList *l) const
{
    const int n = l->treeRecords->num;
    if ((int)builtShape.size() != n)
        return false;
    for (int i = 0; i < n; i++) {
        const int32_t *r = record(l, i);
        const int shape = r[0] == 3 ? (r[1] << 4 | 3) : r[0];
        if (builtShape[(size_t)i] != shape)
            return false;
    }
    return true;
}

void ztASD::zt_clearTree()
{
    for (auto &g : geodes)
        for (int i = g.first->nb_getNumGSets() - 1; i >= 0; i--)
            g.first->nb_removeGSet(g.first->nb_getGSet(i));
    geodes.clear();
    if (ztGroup *group = zt_getGroup())
        for (int i = group->nb_getNumChildren() - 1; i >= 0; i--) {
            ztNode *child = group->zt_child(i);
            if (child && group->nb_removeChild(child))
                ztDelete(child);
        }
}

void ztASD::zt_assignTree(const ztASDDataList *l)
{
    if (l == NULL || l->gsets == NULL || l->treeRecords == NULL)
        return;
    ztGroup *top = zt_getGroup();
    if (top == NULL)
        return;
    zt_clearTree();
    builtSerial = l->changeCount;
    const int n = l->treeRecords->num;
    builtShape.resize((size_t)n);
    for (int i = 0; i < n; i++) {
        const int32_t *r = record(l, i);
        builtShape[(size_t)i] = r[0] == 3 ? (r[1] << 4 | 3) : r[0];
    }
    const ztSphere sphere = top->bound;
    // Groups still waiting for children, with their number (-1: any).
    std::vector<std::pair<ztGroup *, int>> stack{{top, -1}};
    for (int i = 0; i < n; i++) {
        const int32_t *r = record(l, i);
        while (!stack.empty() && stack.back().second >= 0 &&
               stack.back().first->nb_getNumChildren() >= stack.back().second)
            stack.pop_back();
        if (stack.empty()) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "no more root nodes in stack");
            break;
        }
        ztGroup *parent = stack.back().first;
        if (r[0] == 1) {
            ztGeode *geode = new ztGeode();
            geode->nb_setBound(&sphere, ZTNODE_BOUND_STATIC);
            parent->nb_addChild(geode);
            geodes.emplace_back(geode, i);
            if (numClipRings > 0)
                zt_attachClipRing(geode, parent->nb_getNumChildren() - 1);
            if (r[1] >= 1) {
                const int first = i + 1 < n ? record(l, i + 1)[1] : -1;
                if (!hangGSets(geode, l, first, r[1]))
                    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "gset %d is not in the gsets list",
                             first);
            }
            i++;
        } else if (r[0] == 3) {
            ztGroup *group = new ztGroup();
            group->nb_setBound(&sphere, ZTNODE_BOUND_STATIC);
            parent->nb_addChild(group);
            stack.emplace_back(group, r[1]);
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "don't deal with this type %d yet", r[0]);
        }
    }
}

void ztASD::zt_mapTree(const ztASDDataList *l)
{
    if (l == NULL || l->gsets == NULL || l->treeRecords == NULL)
        return;
    // A new serial number or another shape of the records: the tree
    // they describe is not the one built.
    if (geodes.empty() || l->changeCount != builtSerial || !zt_sameShape(l)) {
        zt_assignTree(l);
        return;
    }
    const int n = l->treeRecords->num;
    for (auto &g : geodes) {
        ztGeode *geode = g.first;
        for (int i = geode->nb_getNumGSets() - 1; i >= 0; i--)
            geode->nb_removeGSet(geode->nb_getGSet(i));
        const int32_t *r = record(l, g.second);
        if (r[1] >= 1 && g.second + 1 < n)
            hangGSets(geode, l, record(l, g.second + 1)[1], r[1]);
    }
}

/* ---------------- the application and cull walks ---------------- */

int ztASD::app(ztTraverser *trav)
{
    if (!(trav->travMask[ZTTRAV_APP] & travMask[ZTTRAV_APP]) || !(flags & NEEDS_APP))
        return ZTTRAV_NEXT;
    trav->node = this;
    trav->appVisits++;
    const _ztCallback::Entry *cb = callbacks ? &callbacks->trav[ZTTRAV_APP] : NULL;
    if (cb && (trav->statsMode & ZTTRAV_COUNT_CALLBACKS))
        trav->callbackCount += (cb->pre != NULL) + (cb->post != NULL);
    if (cb && cb->pre)
        if (const int r = cb->pre(trav, cb->data) & 0xf)
            return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r;
    if (ztGroup *group = zt_getGroup())
        group->app(trav);
    trav->node = this;
    if (cb && cb->post)
        if (const int r = cb->post(trav, cb->data) & 0xf)
            return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r;
    return ZTTRAV_NEXT;
}

int ztASD::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_ASD, v);
    if (entered >= 0)
        return entered;
    ztGroup *group = zt_getGroup();
    bool stopped = false;
    if (group && culler->chan)
        forEachServed(culler->chan, [&](const ztChannel *c) {
            const int i = zt_getChannelChild(c->zt_getztId());
            if (stopped || i < 0 || i >= group->nb_getNumChildren())
                return;
            if (ztNode *child = group->zt_child(i))
                stopped = child->nb_cull(v.mode, v.result, culler) == ZTTRAV_STOP;
        });
    return zt_cullLeave(culler, v, stopped);
}

void ztASD::nb_getActiveGeom(ztChannel *chan, ztList *list)
{
    if (list == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "getActiveGeom: _geom is NULL. Allocate a ztList of ztGroups for _geom");
        return;
    }
    list->setNum(0);
    ztGroup *group = zt_getGroup();
    if (group == NULL)
        return;
    if (chan == NULL) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                 "getActiveGeom: _chan is NULL. return active mesh for 1st channel");
        if (group->nb_getNumChildren() > 0)
            list->add(group->zt_child(0));
        return;
    }
    forEachServed(chan, [&](const ztChannel *c) {
        const int i = zt_getChannelChild(c->zt_getztId());
        if (i >= 0 && i < group->nb_getNumChildren())
            list->add(group->zt_child(i));
    });
}
