// Updatable objects and their ids: the two id spaces, reuse per kind, the
// deleted stamp, resolution to a buffer's copy, and the check-and-forward
// of libzt's C functions on NULL and destroyed objects.
#include "zt/runtime/updatables.h"

#include <ztList.h>

#include "runtime/capi.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zttest::NotifyCapture;
using zttest::Thing;

namespace {

// A C function of a class of libzt, as its c<Class>.cpp would write it.
extern "C" int thingGetId(Thing *thing)
{
    ZT_RESOLVE(thing, Thing, -1);
    return thing->zt_getztId();
}

extern "C" void thingSetNeedsUpdate(Thing *thing, int on)
{
    ZT_RESOLVE(thing, Thing);
    thing->needsUpdate = on;
}

// One step of a run of id assignments: make an object (`m` not a node,
// `n` a node), destroy the object made at step `arg` through the buffer
// (`d`), or set a counter first (`M` the misc, `N` the node counter).
struct Step {
    char op;
    int arg;
    int id; // the id the object made gets
};

void run(const char *name, const std::vector<Step> &steps)
{
    SCOPED_TRACE(name);
    std::vector<Thing *> made(steps.size(), nullptr);
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        switch (s.op) {
        case 'M':
            _ztMiscIdCount = s.arg;
            continue;
        case 'N':
            _ztNodeIdCount = s.arg;
            continue;
        case 'd':
            _ztAppBuffer->zt_destroyUpdatable(made[s.arg], 1);
            continue;
        }
        // Ids far out are not entered in a buffer: its table would grow
        // to hold them.
        ztBuffer *buffer = s.id < 100000 ? _ztAppBuffer : nullptr;
        made[i] = s.op == 'n' ? Thing::makeNode(buffer) : Thing::make(buffer);
        EXPECT_EQ(made[i]->zt_getztId(), s.id) << "step " << i;
        if (buffer == nullptr)
            delete made[i];
    }
}

} // namespace

TEST(Ids, AssignmentAndReuse)
{
    zttest::configure();
    const int stamp = ZT_DELETED_ID;
    // Configuration's pipe holds misc id 0.
    run("two spaces, reuse per kind, last in first out",
        {{'m', 0, 1},   {'n', 0, 128}, {'m', 0, 2},   {'n', 0, 129}, {'n', 0, 130},
         {'d', 1, -1},  {'n', 0, 128}, {'d', 0, -1},  {'n', 0, 131}, {'m', 0, 1},
         {'d', 3, -1},  {'d', 4, -1},  {'n', 0, 130}, {'n', 0, 129}, {'n', 0, 132}});
    run("the misc space spills into the node counter",
        {{'M', 127, 0}, {'m', 0, 127}, {'m', 0, 133}, {'n', 0, 134}, {'m', 0, 135},
         {'d', 2, -1},  {'n', 0, 136}, {'m', 0, 133}, {'m', 0, 137}});
    EXPECT_EQ(_ztMiscIdCount, 137) << "the misc counter holds the last id it gave";
    run("the deleted stamp is never an id",
        {{'N', stamp - 1, 0}, {'n', 0, stamp - 1}, {'n', 0, stamp + 1}, {'N', stamp, 0},
         {'m', 0, stamp + 1}, {'n', 0, stamp + 2}});
}

TEST(Ids, ObjectsAndCopies)
{
    ztBuffer *app = zttest::configure();
    Thing *a = Thing::make();
    EXPECT_EQ(a->getType(), Thing::type());
    EXPECT_NE(a->isOfType(ztUpdatable::getClassType()), 0);
    EXPECT_EQ(app->idTable[a->zt_getztId()], a);
    EXPECT_NE(app->newIdList.search(a->zt_getztId()), -1);

    // A copy keeps the id and is entered in its own buffer; its user data
    // comes along.
    int data = 7;
    a->setUserData(&data);
    ztBuffer *user = new ((void *)NULL) ztBuffer(NULL, 0, 0, 1);
    Thing *copy = static_cast<Thing *>(a->zt_bufferClone(user));
    EXPECT_EQ(copy->zt_getztId(), a->zt_getztId());
    EXPECT_EQ(user->idTable[a->zt_getztId()], copy);
    EXPECT_EQ(copy->getUserData(), &data);

    // Update 109 copies the user data; any other code is reported.
    int other = 8;
    a->setUserData(&other);
    NotifyCapture capture;
    copy->zt_applyUpdate(a, ZT_UPDATE_USER_DATA);
    EXPECT_EQ(copy->getUserData(), &other);
    EXPECT_TRUE(capture.messages().empty());
    copy->zt_applyUpdate(a, 5);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_INTERNAL);
    EXPECT_EQ(capture.messages()[0].text,
              "Attempt to apply unknown ztUpdatable update 5 to object of type Thing whose id "
              "is " + std::to_string(a->zt_getztId()) + ".");
    capture.clear();
    _ztMergeUp rec = {10, -1, a, nullptr, nullptr};
    copy->zt_applyMergeUpdate(rec);
    EXPECT_TRUE(capture.has("zt_applyMergeUpdate() Attempt to apply unknown ztUpdatable "
                            "merge update 10 to object of type Thing whose id is " +
                            std::to_string(a->zt_getztId()) + "."));

    // Destroyed, a copy leaves its buffer's table (and only its own entry).
    int id = a->zt_getztId();
    user->zt_destroyUpdatable(copy, 0);
    EXPECT_EQ(user->idTable[id], nullptr);
    EXPECT_EQ(app->idTable[id], a);
    delete user;
}

TEST(Ids, ConstructionRefusedBeforeConfiguration)
{
    _ztInitClasses();
    NotifyCapture capture;
    // The new-expression gets NULL and runs no constructor.
    Thing *t = new Thing(nullptr);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "Cannot create libzt object before ztConfig.");
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);
    EXPECT_EQ(_ztMiscIdCount, 0) << "no id was taken";
}

TEST(Ids, ResolutionFallsBackToTheApplicationBuffer)
{
    ztBuffer *app = zttest::configure();
    _ztNodeIdCount = 2000;
    Thing *far = Thing::makeNode();
    Thing *near = Thing::makeNode();
    ASSERT_EQ(far->zt_getztId(), 2000);

    ztBuffer *user = new ((void *)NULL) ztBuffer;
    Thing *copy = static_cast<Thing *>(near->zt_bufferClone(user));
    user->select();
    NotifyCapture capture;
    // Beyond the user buffer's table, and not in it: the application's.
    EXPECT_EQ(user->zt_indexUpdatable(far), far);
    EXPECT_EQ(zt_indexUpdatable(_ztCurrentBuffer, far), far);
    // Held by the user buffer: its own copy, also through C.
    EXPECT_EQ(user->zt_indexUpdatable(near), copy);
    near->needsUpdate = 1;
    thingSetNeedsUpdate(near, 0);
    EXPECT_EQ(copy->needsUpdate, 0);
    EXPECT_EQ(near->needsUpdate, 1);
    EXPECT_EQ(app->zt_indexUpdatable(near), near);
    EXPECT_EQ(user->zt_indexUpdatable(nullptr), nullptr);
    EXPECT_TRUE(capture.messages().empty());

    // A user buffer's own object is not found from the application buffer.
    Thing *own = Thing::make();
    EXPECT_EQ(app->zt_indexUpdatable(own), nullptr);
    EXPECT_EQ(user->zt_indexUpdatable(own), own);
    EXPECT_TRUE(capture.messages().empty());
    app->select();
}

TEST(Ids, DestroyedObjectsResolveToNothing)
{
    zttest::configure();
    Thing *a = Thing::make();
    Thing *b = Thing::makeNode();
    int idA = a->zt_getztId();
    EXPECT_EQ(thingGetId(a), idA);

    NotifyCapture capture;
    EXPECT_EQ(thingGetId(nullptr), -1);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "thingGetId() NULL Thing*.");
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);

    // Destroyed through the buffer, and destroyed directly: either way the
    // pointer reaches nothing and no id resolves to the object.
    _ztAppBuffer->zt_destroyUpdatable(a, 1);
    int idB = b->zt_getztId();
    b->checkDelete();
    EXPECT_EQ(_ztAppBuffer->idTable[idA], nullptr);
    EXPECT_EQ(_ztAppBuffer->idTable[idB], nullptr);
    capture.clear();
    EXPECT_EQ(thingGetId(a), -1);
    thingSetNeedsUpdate(b, 1);
    EXPECT_EQ(_ztAppBuffer->zt_indexUpdatable(a), nullptr);
    ASSERT_EQ(capture.messages().size(), 3u);
    for (const zttest::Message &m : capture.messages()) {
        EXPECT_EQ(m.text, "Attempt to access deleted object.");
        EXPECT_EQ(m.severity, ZT_NFY_WARN);
        EXPECT_EQ(m.errorClass, ZT_NFY_USAGE);
    }
    // Either way its id returns to the pool of its kind.
    EXPECT_EQ(_ztFreeMiscIdList.count, 1);
    EXPECT_EQ(_ztFreeNodeIdList.count, 1);

    // A block of another class is refused as one.
    capture.clear();
    ztList *list = new ztList(4, 1);
    EXPECT_EQ(thingGetId((Thing *)list), -1);
    ASSERT_EQ(capture.messages().size(), 1u);
    const std::string &text = capture.messages()[0].text;
    EXPECT_EQ(text.rfind("thingGetId() ", 0), 0u) << text;
    EXPECT_NE(text.find(" is a ztList, not a Thing*."), std::string::npos) << text;
    list->checkDelete();
}
