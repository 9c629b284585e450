// Buffer merge: a user buffer's objects and pending work reach the
// application buffer; child changes naming objects of different buffers
// wait in merge records until both meet.
#include "zt/delete/frames.h"

#include <ztGeoSet.h>
#include <ztString.h>

#include "runtime/classes.h"
#include "runtime/merge.h"

using zttest::frame;
using zttest::Leaf;
using zttest::Lines;
using zttest::NotifyCapture;
using zttest::ptr;

namespace {

// Stand-ins for containers and children of classes this test does not
// build on: nodes or updatables carrying another class's type record.
class StandIn : public ztNode {
public:
    explicit StandIn(int index) : ztNode(_ztCurrentBuffer) { setType(_ztClassType(index)); }
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }
};

class Plain : public ztUpdatable {
public:
    explicit Plain(int index) : ztUpdatable(_ztCurrentBuffer) { setType(_ztClassType(index)); }
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }
};

// The calls a stand-in container's operations receive.
std::vector<std::string> calls;

std::string call(const char *op, void *c, void *child)
{
    return std::string(op) + " " + ptr(c) + " " + ptr(child);
}

const _ztMergeOps loggingOps = {
    [](void *c, int i, void *ch) {
        calls.push_back(call("insert", c, ch) + " " + std::to_string(i));
        return 1;
    },
    [](void *c, void *ch) {
        calls.push_back(call("remove", c, ch));
        return 1;
    },
    [](void *c, void *ch) {
        calls.push_back(call("add", c, ch));
        return 1;
    },
    [](void *c, void *o, void *n) {
        calls.push_back(call("replace", c, o) + " " + ptr(n));
        return 1;
    },
};

std::vector<ztNode *> children(const ztGroup *g)
{
    std::vector<ztNode *> out;
    for (int i = 0; i < g->nb_getNumChildren(); i++)
        out.push_back(g->nb_getChild(i));
    return out;
}

} // namespace

TEST(Merge, ObjectsAndTheirWorkMoveOver)
{
    zttest::configure();
    ztBuffer *app = _ztAppBuffer;
    ztBuffer *user = ztNewBuffer();
    ztSelectBuffer(user);
    Leaf *a = new Leaf;
    _ztNodeIdCount = 3000; // beyond the application buffer's table
    Leaf *far = new Leaf;
    Leaf *gone = new Leaf;
    gone->flags |= ztNode::BUFFER_CLONED; // waits for the database stage
    ztDelete(gone);
    user->needsUpdateList.appendId(a->zt_getztId());
    user->sceneList->appendId(11);
    user->sequenceList->appendId(12);
    user->lsourceList->appendId(13);

    // The merge callback of a user-data slot sees each new object holding
    // user data.
    static std::vector<ztObject *> merged;
    ztObject::setMergeFunc([](ztObject *obj) { merged.push_back(obj); });
    far->setUserData(ztMemory::malloc(4));

    EXPECT_EQ(app->zt_indexUpdatable(a), nullptr);
    ztMergeBuffer();
    EXPECT_EQ(merged, std::vector<ztObject *>{far});
    EXPECT_EQ(app->zt_indexUpdatable(a), a);
    EXPECT_EQ(app->zt_indexUpdatable(far), far);
    EXPECT_EQ(user->idTable[a->zt_getztId()], nullptr);
    EXPECT_EQ(user->idTable[far->zt_getztId()], nullptr);
    EXPECT_EQ(user->newIdList.count, 0);
    ASSERT_EQ(app->deleteList.count, 1);
    EXPECT_EQ(app->deleteList[0].object, gone);
    EXPECT_EQ(user->deleteList.count, 0);
    EXPECT_EQ(app->needsUpdateList.search(a->zt_getztId()), app->needsUpdateList.count - 1);
    EXPECT_EQ(app->sceneList->getId(0), 11);
    EXPECT_EQ(app->sequenceList->getId(0), 12);
    EXPECT_EQ(app->lsourceList->getId(0), 13);
    EXPECT_EQ(user->needsUpdateList.count + user->sceneList->count + user->sequenceList->count +
                  user->lsourceList->count,
              0);
    ztObject::setMergeFunc(NULL);

    // The application buffer merges into nothing; without a current
    // buffer nothing merges.
    NotifyCapture cap(ZT_NFY_WARN);
    ztSelectBuffer(app);
    ztMergeBuffer();
    _ztCurrentBuffer = NULL;
    ztMergeBuffer();
    EXPECT_EQ(ztBufferAdd(a, far), -1);
    _ztCurrentBuffer = app;
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztBuffer::merge() Cannot merge APP buffer\n",
                                  "2/1 ztBuffer::merge() NULL current ztBuffer\n",
                                  "2/1 ztBuffer::add() NULL current ztBuffer\n"}));

    // The merge pass answers merge requests of other processes only.
    user->mergeRequest = 1;
    ztSelectBuffer(user);
    Leaf *late = new Leaf;
    ztSelectBuffer(app);
    app->zt_mergeBuffers();
    EXPECT_EQ(user->mergeRequest, 0);
    EXPECT_EQ(app->zt_indexUpdatable(late), late);
    EXPECT_EQ(app->registeredSnapshot.count, 1);
}

// Changes a user buffer asks of groups: done at once when it holds both
// objects, else kept in order and done when a merge brings both together.
TEST(Merge, GroupChangesWaitForBothObjects)
{
    zttest::configure();
    ztGroup *g = ztNewGroup();
    Leaf *old = new Leaf;
    g->nb_addChild(old);
    ztBuffer *u1 = ztNewBuffer(), *u2 = ztNewBuffer();
    ztSelectBuffer(u2);
    Leaf *fromU2 = new Leaf;
    ztSelectBuffer(u1);
    ztGroup *own = ztNewGroup();
    Leaf *a = new Leaf, *b = new Leaf, *c = new Leaf;
    NotifyCapture cap(ZT_NFY_WARN);

    EXPECT_EQ(ztBufferAdd(own, a), 0);
    EXPECT_EQ(children(own), std::vector<ztNode *>{a});
    EXPECT_EQ(ztBufferAdd(g, fromU2), 1);
    EXPECT_EQ(ztBufferAdd(g, a), 1);
    EXPECT_EQ(ztBufferAddChild(g, b), 1);
    EXPECT_EQ(ztBufferInsert(g, 0, c), 1);
    EXPECT_EQ(ztBufferReplace(g, old, fromU2), 1);
    EXPECT_EQ(ztBufferRemoveChild(g, b), 1);
    EXPECT_EQ(children(g), std::vector<ztNode *>{old});
    EXPECT_EQ(u1->mergeUpdateList->count, 6);
    EXPECT_EQ((*u1->mergeUpdateList)[2].code, 10);
    EXPECT_EQ((*u1->mergeUpdateList)[3].code, 101);
    EXPECT_EQ((*u1->mergeUpdateList)[3].index, 0);
    EXPECT_EQ((*u1->mergeUpdateList)[5].code, 11);

    // What names u2's node stays, in order, in u1's list.
    ztMergeBuffer();
    EXPECT_EQ(children(g), (std::vector<ztNode *>{c, old, a}));
    ASSERT_EQ(u1->mergeUpdateList->count, 2);
    EXPECT_EQ((*u1->mergeUpdateList)[0].child, fromU2);
    EXPECT_EQ((*u1->mergeUpdateList)[0].code, 301);
    EXPECT_EQ((*u1->mergeUpdateList)[1].code, 401);
    ztSelectBuffer(u2);
    ztMergeBuffer();
    ztSelectBuffer(u1);
    ztMergeBuffer();
    EXPECT_EQ(children(g), (std::vector<ztNode *>{c, fromU2, a, fromU2}));
    EXPECT_EQ(old->nb_getNumParents(), 0);
    EXPECT_EQ(u1->mergeUpdateList->count, 0);

    // Removal and insertion in the application buffer itself are done at
    // once.
    ztSelectBuffer(_ztAppBuffer);
    EXPECT_EQ(ztBufferRemove(g, fromU2), 0);
    EXPECT_EQ(ztBufferInsert(g, 1, b), 0);
    EXPECT_EQ(children(g), (std::vector<ztNode *>{c, b, a, fromU2}));
    EXPECT_EQ(cap.lines(), Lines{});
}

// Geometry sets and strings are no updatables: only the container
// decides, and a waiting record holds the child (the containers' own
// operations stand in for a log here). Pairings no container takes and
// settings are refused.
TEST(Merge, OtherContainersAndRefusals)
{
    zttest::configure();
    StandIn *geode = new StandIn(ZT_CLASS_GEODE), *text = new StandIn(ZT_CLASS_TEXT);
    StandIn *scene = new StandIn(ZT_CLASS_SCENE);
    Plain *pwin = new Plain(ZT_CLASS_PIPE_WINDOW), *chan = new Plain(ZT_CLASS_CHANNEL),
          *chan2 = new Plain(ZT_CLASS_CHANNEL);
    ztGeoSet *gset = ztNewGSet(NULL);
    ztString *str = ztNewString(NULL);
    _ztSetMergeOps(ZT_MERGE_GEODE, &loggingOps);
    _ztSetMergeOps(ZT_MERGE_PWIN, &loggingOps);
    calls.clear();

    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztBufferAdd(geode, gset), 0);
    EXPECT_EQ(calls, std::vector<std::string>{call("add", geode, gset)});
    ztBuffer *user = ztNewBuffer();
    ztSelectBuffer(user);
    EXPECT_EQ(ztBufferReplace(geode, gset, gset), 1);
    EXPECT_EQ(ztBufferInsert(pwin, 2, chan), 1);
    EXPECT_EQ(gset->getRef(), 2);
    EXPECT_EQ(ztDelete(gset), 0) << "held by the records";
    ztMergeBuffer();
    EXPECT_EQ(calls, (std::vector<std::string>{call("add", geode, gset),
                                               call("replace", geode, gset) + " " + ptr(gset),
                                               call("insert", pwin, chan) + " 2"}));
    EXPECT_EQ(gset->getRef(), 0);
    EXPECT_EQ(cap.lines(), Lines{});

    int local = 0;
    const struct {
        std::function<int()> request;
        std::string warning;
    } refused[] = {
        {[&] { return ztBufferSet(geode, 1, gset); },
         "ztBuffer::set() Don't know how to set " + ptr(gset) + "(ztGeoSet) into " + ptr(geode) +
             "(ztGeode) at 1\n"},
        {[&] { return ztBufferAdd(text, gset); },
         "ztBuffer::add() Don't know how to add " + ptr(gset) + "(ztGeoSet) to " + ptr(text) +
             "(ztText)\n"},
        {[&] { return ztBufferRemove(scene, str); },
         "ztBuffer::remove() Don't know how to remove " + ptr(str) + "(ztString) from " +
             ptr(scene) + "(ztScene)\n"},
        {[&] { return ztBufferInsert(geode, 0, chan); },
         "ztBuffer::insert() Don't know how to insert " + ptr(chan) + "(ztChannel) into " +
             ptr(geode) + "(ztGeode) at 0\n"},
        {[&] { return ztBufferReplace(geode, gset, str); },
         "ztBuffer::replace() Don't know how to replace " + ptr(gset) + "(ztGeoSet) with " +
             ptr(str) + "(ztString) on " + ptr(geode) + "(ztGeode)\n"},
        {[&] { return ztBufferReplace(pwin, chan, chan2); },
         "ztBuffer::replace() Channel replacement not yet supported"},
        {[&] { return ztBufferAdd(NULL, gset); }, "ztBuffer::add() (nil) is not a ztMemory*."},
        {[&] { return ztBufferRemove(geode, &local); },
         "ztBuffer::remove() " + ptr(&local) + " is not a ztMemory*."},
    };
    for (const auto &r : refused) {
        cap.clear();
        EXPECT_EQ(r.request(), -1) << r.warning;
        EXPECT_EQ(cap.lines(), Lines{"2/1 " + r.warning});
    }
    EXPECT_EQ(user->mergeUpdateList->count, 0);

    // A record of no known kind is dropped with a warning; a client buffer
    // keeps no records.
    user->mergeUpdateList->append({999, 0, geode, NULL, NULL});
    cap.clear();
    ztMergeBuffer();
    EXPECT_EQ(cap.lines(ZT_NFY_WARN),
              Lines{"2/6 ztBuffer::zt_applyMergeUpdate() Unknown update id 999\n"});
    ztBuffer *client = new ((void *)NULL) ztBuffer(_ztAppBuffer, 0, 0, 0);
    EXPECT_EQ(client->zt_addGenericMergeUpdate(300, geode, 0, gset, NULL), -1);
    EXPECT_EQ(client->zt_addMergeUpdate(10, geode, gset), -1);
    delete client;
    _ztSetMergeOps(ZT_MERGE_GEODE, NULL);
    ztSelectBuffer(_ztAppBuffer);
    gset->checkDelete();
    str->checkDelete();
}

// Objects destroyed before a merge take the records that name them along;
// a buffer destroyed before its merge gives up the children it held.
TEST(Merge, ObjectsGoneBeforeTheMerge)
{
    zttest::configure();
    ztGroup *g = ztNewGroup();
    StandIn *geode = new StandIn(ZT_CLASS_GEODE);
    ztGeoSet *gset = ztNewGSet(NULL);
    _ztSetMergeOps(ZT_MERGE_GEODE, &loggingOps);
    frame();
    ztBuffer *user = ztNewBuffer();
    ztSelectBuffer(user);
    Leaf *n = new Leaf;
    EXPECT_EQ(ztBufferAddChild(g, n), 1);
    EXPECT_EQ(ztBufferAdd(geode, gset), 1);
    EXPECT_EQ(gset->getRef(), 1);
    ztSelectBuffer(_ztAppBuffer);
    const int id = g->zt_getztId();
    ztDelete(g);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(_ztIdLookup(_ztAppBuffer, id), nullptr);
    EXPECT_EQ((*user->mergeUpdateList)[0].code, -1);
    ztSelectBuffer(user);
    NotifyCapture cap(ZT_NFY_WARN);
    calls.clear();
    ztMergeBuffer();
    EXPECT_EQ(cap.lines(), Lines{});
    EXPECT_EQ(calls, std::vector<std::string>{call("add", geode, gset)});
    EXPECT_EQ(n->nb_getNumParents(), 0);

    ztBuffer *other = ztNewBuffer();
    ztSelectBuffer(other);
    const int refs = gset->getRef();
    EXPECT_EQ(ztBufferAdd(geode, gset), 1);
    EXPECT_EQ(gset->getRef(), refs + 1);
    EXPECT_EQ(ztDelete(other), 1);
    EXPECT_EQ(gset->getRef(), refs);
    _ztSetMergeOps(ZT_MERGE_GEODE, NULL);
}
