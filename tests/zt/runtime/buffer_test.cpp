// Buffers: construction, the id table, scope, selection, the per-kind
// lists, user buffers and the preparation of new objects, through the
// class and the flat interface.
#include "zt/runtime/updatables.h"

#include <zt.h>
#include <ztList.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <vector>

using zttest::NotifyCapture;
using zttest::Thing;

TEST(Buffer, Construction)
{
    ztBuffer *app = zttest::configure();
    EXPECT_EQ(ztGetCurBuffer(), app);
    EXPECT_EQ(app->idTable.count, 1024);
    EXPECT_EQ(app->idTable.capacity, 1024);
    EXPECT_EQ(app->idTable[0], ztGetPipe(0)) << "configuration's pipe";
    for (int i = 1; i < 1024; i++)
        ASSERT_EQ(app->idTable[i], nullptr) << i;
    EXPECT_EQ(app->create, 1);
    EXPECT_EQ(app->clientIndex, -1);
    EXPECT_GE(app->newIdList.capacity, 128);
    EXPECT_GE(app->deleteList.capacity, 128);
    EXPECT_EQ(app->needsUpdateList.capacity, 32);
    ASSERT_TRUE(app->sceneList && app->lsourceList && app->sequenceList);
    EXPECT_EQ(app->sceneList->capacity, 2);
    EXPECT_EQ(app->lsourceList->capacity, 2);
    EXPECT_EQ(app->sequenceList->capacity, 8);
    ASSERT_NE(app->mergeUpdateList, nullptr);
    EXPECT_EQ(app->mergeUpdateList->capacity, 16);
    EXPECT_EQ(app->mergeUpdateList->elements[15].code, -1);
    EXPECT_EQ(app->mergeUpdateList->elements[15].index, -1);

    // Stage client buffers: no lists of their own, indexes from their
    // parent, which advances past each client's own clients.
    ztBuffer *first = new ((void *)NULL) ztBuffer(app, 2, 0, 0);
    ztBuffer *second = new ((void *)NULL) ztBuffer(app, 0, 0, 0);
    EXPECT_EQ(first->clientIndex, 0);
    EXPECT_EQ(second->clientIndex, 3);
    EXPECT_EQ(first->sceneList, nullptr);
    EXPECT_EQ(first->mergeUpdateList, nullptr);
    EXPECT_EQ(first->newIdList.capacity, 1);
    {
        NotifyCapture capture;
        _ztCurrentBuffer = second;
        Thing *t = Thing::make();
        EXPECT_TRUE(capture.has("Cannot create objects in this buffer.\n"));
        EXPECT_EQ(second->idTable[t->zt_getztId()], t) << "the id is still given";
        second->zt_destroyUpdatable(t, 1);
        _ztCurrentBuffer = app;
    }
    delete first;
    delete second;

    // Growth of the id table: doubling until the id fits.
    app->zt_setId(2000, app->idTable[0]);
    EXPECT_EQ(app->idTable.capacity, 2048);
    EXPECT_EQ(app->idTable.count, 2048);
    NotifyCapture capture;
    app->zt_setId(-1, nullptr);
    EXPECT_TRUE(capture.has("ztBuffer::zt_setId() Bad id -1."));
    app->zt_propagateUpdates(app, 0);
    app->zt_quorbize();
    EXPECT_TRUE(capture.has("Called zt_propagateUpdates\n"));
    EXPECT_TRUE(capture.has("Called zt_quorbize\n"));
    EXPECT_EQ(capture.messages().back().errorClass, ZT_NFY_PRINTONLY);
}

TEST(Buffer, ScopeAndTheKindLists)
{
    ztBuffer *app = zttest::configure();
    ztBuffer *user = ztNewBuffer();
    ASSERT_NE(user, nullptr);
    Thing *t = Thing::make();
    int id = t->zt_getztId();

    // Into scope: the kind list hears of it once; again only enters it.
    ztBufferScope(user, t, 1);
    EXPECT_EQ(user->idTable[id], t);
    EXPECT_EQ(ztGetBufferScope(user, t), 1);
    ztBufferScope(user, t, 1);
    EXPECT_EQ(t->listCalls, std::vector<int>{1});
    ASSERT_EQ(user->needsUpdateList.count, 1);
    EXPECT_EQ(user->needsUpdateList.getId(0), id);
    // Out of scope.
    ztBufferScope(user, t, 0);
    EXPECT_EQ(user->idTable[id], nullptr);
    EXPECT_EQ(ztGetBufferScope(user, t), 0);
    EXPECT_EQ(t->listCalls, (std::vector<int>{1, 0}));
    EXPECT_EQ(user->needsUpdateList.count, 0);
    ztBufferScope(user, t, 0);
    EXPECT_EQ(t->listCalls.size(), 2u);
    EXPECT_EQ(app->idTable[id], t) << "the application buffer keeps it";

    // An object that is no live updatable is ignored; memory that holds no
    // object is refused with the class warning.
    NotifyCapture capture;
    ztList *list = new ztList(4, 1);
    ztBufferScope(user, (ztObject *)list, 1);
    EXPECT_EQ(ztGetBufferScope(user, (ztObject *)list), 0);
    EXPECT_EQ(ztGetBufferScope(user, nullptr), 0);
    EXPECT_TRUE(capture.messages().empty());
    int local = 0;
    ztBufferScope(user, (ztObject *)&local, 1);
    char warning[128];
    snprintf(warning, sizeof warning, "ztBufferScope() %p is not a ztObject*.", (void *)&local);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string("2/1 ") + warning});
    EXPECT_EQ(local, 0);
    list->checkDelete();

    // Selection.
    ztSelectBuffer(user);
    EXPECT_EQ(ztGetCurBuffer(), user);
    ztSelectBuffer(app);
    EXPECT_EQ(_ztCurrentBuffer, app);
}

TEST(Buffer, FlatFunctionsRefuseNull)
{
    zttest::configure();
    ztBuffer *current = ztGetCurBuffer();
    NotifyCapture capture;
    ztBufferScope(nullptr, nullptr, 1);
    EXPECT_EQ(ztGetBufferScope(nullptr, nullptr), -1);
    ztSelectBuffer(nullptr);
    EXPECT_EQ(ztGetCurBuffer(), current);
    const char *texts[] = {"ztBufferScope() NULL ztBuffer*.", "ztGetBufferScope() NULL ztBuffer*.",
                           "ztSelectBuffer() NULL ztBuffer*."};
    ASSERT_EQ(capture.messages().size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(capture.messages()[i].text, texts[i]);
        EXPECT_EQ(capture.messages()[i].severity, ZT_NFY_WARN);
        EXPECT_EQ(capture.messages()[i].errorClass, ZT_NFY_USAGE);
    }
}

TEST(Buffer, UserBuffersComeAndGo)
{
    _ztInitClasses();
    {
        NotifyCapture capture;
        EXPECT_EQ(ztNewBuffer(), nullptr);
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].text, "Cannot create ztBuffer before ztConfig.");
        EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    ztBuffer *app = zttest::configure();
    ztBuffer *a = ztNewBuffer(), *b = ztNewBuffer();
    ASSERT_EQ(app->registeredBuffers.count, 2);
    EXPECT_EQ(app->registeredBuffers[0], a);
    EXPECT_EQ(a->mergeUpdateList->capacity, 16);

    // Objects made in a user buffer get ids from the common spaces and
    // stay out of the application buffer until they are moved over.
    ztSelectBuffer(a);
    Thing *made = Thing::makeNode();
    Thing *other = Thing::make();
    EXPECT_EQ(made->zt_getztId(), 128);
    EXPECT_EQ(a->idTable[128], made);
    EXPECT_EQ(app->idTable[128], nullptr);
    EXPECT_EQ(app->zt_indexUpdatable(made), nullptr);
    a->zt_prepareNewUpdatables(1);
    EXPECT_EQ(app->idTable[128], made);
    EXPECT_EQ(a->idTable[128], nullptr);
    EXPECT_EQ(app->idTable[other->zt_getztId()], other);
    EXPECT_EQ(a->newIdList.count, 0);

    // A destroyed buffer leaves the registered ones, and the current
    // buffer falls back to the application buffer.
    delete a;
    EXPECT_EQ(app->registeredBuffers.count, 1);
    EXPECT_EQ(app->registeredBuffers[0], b);
    EXPECT_EQ(ztGetCurBuffer(), app);
    delete b;
    EXPECT_EQ(app->registeredBuffers.count, 0);
}

TEST(Buffer, PreparationPass)
{
    ztBuffer *app = zttest::configure();
    static std::vector<int> prepared;
    _ztNodePrepareFunc = [](ztUpdatable *node) { prepared.push_back(node->zt_getztId()); };

    // Deleted objects wait while no new object does.
    Thing *gone = Thing::makeNode();
    gone->cloned = 0;
    gone->needsUpdate = 0;
    app->newIdList.count = 0;
    app->deleteList.append({gone, 0, -1});
    app->zt_prepareNewUpdatables(0);
    EXPECT_EQ(app->deleteList.count, 1);
    EXPECT_TRUE(prepared.empty());

    // With new objects: the deleted ones that exist nowhere else go first
    // (their ids back to their pools), then every new node is prepared and
    // every new id is done.
    Thing *kept = Thing::makeNode();
    Thing *plain = Thing::make();
    Thing *cloned = Thing::makeNode();
    cloned->cloned = 0;
    void *raw = ztMemory::malloc(16);
    app->deleteList.append({kept, 0, -1});
    app->deleteList.append({ztMemory::getMemory(raw), 0, -1});
    int goneId = gone->zt_getztId();
    app->zt_prepareNewUpdatables(0);
    ASSERT_EQ(app->deleteList.count, 1);
    EXPECT_EQ(app->deleteList[0].object, kept);
    EXPECT_EQ(app->idTable[goneId], nullptr);
    ASSERT_EQ(_ztFreeNodeIdList.count, 1);
    EXPECT_EQ(_ztFreeNodeIdList[0], goneId);
    EXPECT_EQ(prepared, (std::vector<int>{kept->zt_getztId(), cloned->zt_getztId()}));
    EXPECT_EQ(app->newIdList.count, 0);
    EXPECT_EQ(app->idTable[plain->zt_getztId()], plain);

    // A clone request brings an object back into the next pass.
    prepared.clear();
    app->zt_requestBufferClone(cloned);
    EXPECT_EQ(app->newIdList.count, 1);
    app->zt_prepareNewUpdatables(0);
    EXPECT_EQ(prepared, std::vector<int>{cloned->zt_getztId()});
    EXPECT_EQ(app->newIdList.count, 0);
    _ztNodePrepareFunc = NULL;
}
