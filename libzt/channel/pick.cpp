// Picking: a segment through the channel's frustum under a point of its
// viewport, intersected with the channel's scene, answering the nearest
// hit or every hit sorted by distance from the eye. Intersections of any
// node with the channel.
#include <ztChannel.h>
#include <ztFrustum.h>
#include <ztHit.h>
#include <ztIsector.h>
#include <ztNotify.h>
#include <ztPath.h>
#include <ztScene.h>

#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// One hit of an all-hits pick: its own copy of the hit, the key it sorts
// by (squared distance from the eye) and the next element of the list.
struct PickElt {
    ztHit *hit;
    float key;
    PickElt *next;
};

// A process's pool: elements made ten at a time and never moved (the
// sorted list points at them), reused from the first at every pick, and
// the list of hit pointers a pick answers through.
struct PickPIDElt {
    pid_t pid;
    int next = 0;
    std::vector<std::unique_ptr<PickElt>> elements;
    ztList *returnList = nullptr;
};

// The sorted hits of one all-hits pick, given as the segment set's user
// data.
struct PickRecord {
    ztVec3 eye;
    int mode;
    float radius;
    PickElt *head, *tail, *cursor;
    int count;
    PickPIDElt *pool;
};

constexpr int poolGrowth = 10;

std::mutex pickLock;
std::vector<std::unique_ptr<PickPIDElt>> *pickEltList = nullptr;

PickPIDElt *getPickPIDElt()
{
    std::lock_guard<std::mutex> hold(pickLock);
    if (pickEltList == nullptr)
        pickEltList = new std::vector<std::unique_ptr<PickPIDElt>>();
    const pid_t pid = getpid();
    for (auto &p : *pickEltList)
        if (p->pid == pid)
            return p.get();
    pickEltList->emplace_back(new PickPIDElt());
    PickPIDElt *p = pickEltList->back().get();
    p->pid = pid;
    p->elements.reserve(poolGrowth);
    p->returnList = new ztList(ZTLIST_ELT_SIZE, poolGrowth);
    p->returnList->ref();
    return p;
}

PickElt *getPickElt(PickPIDElt *pool)
{
    if (pool->next >= (int)pool->elements.size()) {
        for (int i = 0; i < poolGrowth; i++) {
            ztPath *path = new ztPath(ZTLIST_ELT_SIZE, 32);
            path->ref();
            PickElt *e = new PickElt{new ztHit(path), 0.0f, nullptr};
            e->hit->ref();
            pool->elements.emplace_back(e);
        }
    }
    return pool->elements[pool->next++].get();
}

// The hit's point in world coordinates (its matrix carries it out of the
// coordinates of the geometry it was found in).
ztVec3 worldPoint(const ztHit *hit)
{
    ztVec3 p = hit->point;
    if (hit->status & ZTHITF_MATRIX)
        p.xformPt(hit->point, hit->matrix);
    return p;
}

void insertSortedHit(PickRecord *list, ztHit *hit)
{
    PickElt *e = getPickElt(list->pool);
    e->hit->copy(hit);
    if (hit->status & ZTHITF_POINT) {
        e->key = (worldPoint(hit) - list->eye).dot(worldPoint(hit) - list->eye);
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "insertSortedHit: no point for pick");
        e->key = 0.0f;
    }
    // Before the first element whose key is not smaller: among equal keys
    // the newest comes first.
    PickElt **at = &list->head;
    while (*at && (*at)->key < e->key)
        at = &(*at)->next;
    e->next = *at;
    *at = e;
    if (e->next == nullptr)
        list->tail = e;
    list->count++;
}

ztHit **copyPickList(PickRecord *list)
{
    if (list == nullptr) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "copyPickList: Error - nil pick list");
        return nullptr;
    }
    ztList *ret = list->pool->returnList;
    ret->reset();
    PickElt *e = list->head;
    for (int i = 0; i < list->count && e; i++, e = e->next) {
        if (e->hit == nullptr) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "copyPickList: null pic list elt!");
            return nullptr;
        }
        ret->add(e->hit);
    }
    list->head = list->tail = list->cursor = nullptr;
    return (ztHit **)ret->getArray();
}

int discrim(ztHit *hit)
{
    PickRecord *list = static_cast<PickRecord *>(hit->getUserData());
    if (list == nullptr)
        return ZTDISC_CLIP_END;
    insertSortedHit(list, hit);
    return ZTDISC_CONT;
}

} // namespace

int ztChannel::nb_isect(ztNode *node, ztSegSet *segs, ztHit **hits[], const ztMatrix *m)
{
    if (node == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::isect() NULL ztNode*.");
        return 0;
    }
    return node->zt_isect(segs, hits, this, m);
}

int ztChannel::nb_pick(int mode, float x, float y, float radius, ztHit ***hits)
{
    PickPIDElt *pool = getPickPIDElt();
    pool->next = 0;

    // The segment runs from the point of the near rectangle under (x, y)
    // to the point of the far rectangle under it: for every frustum, also
    // an off-centre or orthographic one, the line of sight of that point.
    ztVec3 nll, nlr, nul, nur, fll, flr, ful, fur;
    viewFrust->getNear(nll, nlr, nul, nur);
    viewFrust->getFar(fll, flr, ful, fur);
    ztVec3 a = nll + (nlr - nll) * x + (nul - nll) * y;
    ztVec3 b = fll + (flr - fll) * x + (ful - fll) * y;
    ztSegSet set;
    set.segments[0].makePts(a, b);
    ztSeg &seg = set.segments[0];

    ztCylinder cyl;
    int segMode = mode;
    if (radius != 0.0f) {
        cyl.center = seg.pos + seg.dir * (seg.length * 0.5f);
        cyl.axis = seg.dir;
        cyl.radius = radius;
        cyl.halfLength = seg.length * 0.5f;
        segMode |= ZTSS_CYLINDER;
    }
    PickRecord list{};
    list.pool = pool;
    if (mode & ZTCHAN_PICK_ALL) {
        // Distances from the eye the lines of sight start at (the start of
        // the segment for a frustum without an eye point).
        if (!viewFrust->getEye(list.eye))
            list.eye = a;
        list.mode = mode;
        list.radius = radius;
    }
    set.segMode = segMode;
    set.segUserData = (mode & ZTCHAN_PICK_ALL) ? &list : NULL;
    set.activeSegs = 1;
    set.segIsectMask = ZTCHAN_PICK_MASK;
    set.segBound = radius != 0.0f ? &cyl : NULL;
    set.discriminator = discrim;

    ztScene *scene = nb_getScene();
    if (scene == NULL)
        return 0;
    ztHit **h[ZT_MAX_SEGS];
    const int n = (mode & ZTSS_TRAV_KIND) ? scene->nb_isect(&set, h)
                                          : nb_isect(scene, &set, h, NULL);
    if (hits)
        *hits = NULL;
    if (n == 0)
        return 0;
    if (mode & ZTCHAN_PICK_ALL) {
        if (list.count > 0 && hits)
            *hits = copyPickList(&list);
        return list.count;
    }
    pool->returnList->reset();
    pool->returnList->add(h[0][0]);
    if (hits)
        *hits = (ztHit **)pool->returnList->getArray();
    return 1;
}
