// The object base: user-data slots and their callbacks, compare, copy,
// print and the static forms on object pointers.
#include <ztObject.h>
#include <ztList.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/runtime/printed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Two small classes of their own type, and a count of destructions.
int destructions = 0;

// Counts its destructions, so a test can tell a released object from a destroyed one.
class Plane : public ztObject {
public:
    static ztType *type;
    // The type is read at construction, so SetUp() must have created it before the first Plane is
    // made.
    Plane() { setType(type); }
    ~Plane() override { destructions++; }
};
ztType *Plane::type = NULL;

// A sibling of Plane rather than a subclass, so comparing or copying between the two is a type
// mismatch.
class Glider : public ztObject {
public:
    static ztType *type;
    Glider() { setType(type); }
};
ztType *Glider::type = NULL;

class Object : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to run before the types are made, since they take the ztObject class type as their
        // parent.
        qvInit();
        // Plane is registered before Glider; CompareAndParentCopy relies on that order for its -1
        // and 1.
        Plane::type = new ztType(ztObject::getClassType(), "Plane", 0);
        Glider::type = new ztType(ztObject::getClassType(), "Glider", 0);
        destructions = 0;
    }
};

// Formats up to two pointers with the same "%p" as the library, so expected texts match on any
// platform. Arguments the format does not use are ignored, and the result is cut at 255
// characters.
std::string text(const char *format, const void *a = NULL, const void *b = NULL)
{
    char buf[256];
    snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

TEST_F(Object, UserDataSlotsStoreAndCount)
{
    zttest::NotifyCapture capture;
    ztObject *a = new ztObject;
    EXPECT_EQ(a->getNumUserData(), 0);
    EXPECT_EQ(a->getUserData(), nullptr);
    EXPECT_EQ(a->setUserData(NULL), 0) << "NULL on an object without user data stores nothing";

    // Slot 0 is taken from the start under this name. New names get the next free number, and a
    // known name gives its old number back.
    EXPECT_EQ(ztObject::getNamedUserDataSlot("Zentro"), 0);
    int one = ztObject::getNamedUserDataSlot("terrain");
    int two = ztObject::getNamedUserDataSlot("weather");
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    EXPECT_EQ(ztObject::getNamedUserDataSlot("terrain"), 1);

    int x = 5;
    EXPECT_EQ(a->setUserData(two, &x), 1);
    // The count is the highest filled slot plus one, not the number of entries: only slot 2 is
    // filled, yet the answer is 3.
    EXPECT_EQ(a->getNumUserData(), 3);
    EXPECT_EQ(a->getUserData(two), &x);
    EXPECT_EQ(a->getUserData(one), nullptr);
    a->setUserData(two, NULL);
    EXPECT_EQ(a->getNumUserData(), 0) << "trailing NULL entries do not count";
    EXPECT_TRUE(capture.messages().empty());

    // Slots 0 to 2 exist here, so 3 is the first number out of range. Setters and getters alike
    // must answer 0 or NULL and name the bad slot.
    struct Case {
        // Casting ints and pointers to long lets one check against 0 serve both kinds of result.
        std::function<long()> call;
        const char *message;
    } cases[] = {
        {[&] { return (long)a->setUserData(3, &x); },
         "ztObject::setUserData() - 3 is not a named user data slot."},
        {[&] { return (long)a->setUserData(-1, &x); },
         "ztObject::setUserData() - -1 is not a named user data slot."},
        {[&] { return (long)(intptr_t)a->getUserData(7); },
         "ztObject::getUserData() - 7 is not a named user data slot."},
        {[&] { return (long)(intptr_t)ztObject::getUserDataSlotName(3); },
         "ztObject::getUserDataSlotName() - 3 is not a named user data slot."},
        {[&] { return (long)(intptr_t)ztObject::setCopyFunc(4, NULL); },
         "ztObject::setCopyFunc() - 4 is not a named user data slot."},
        {[&] { return (long)(intptr_t)ztObject::getMergeFunc(4); },
         "ztObject::getMergeFunc() - 4 is not a named user data slot."},
        {[&] { return (long)(intptr_t)ztObject::getDeleteFunc(-2); },
         "ztObject::getDeleteFunc() - -2 is not a named user data slot."},
        {[&] { return (long)(intptr_t)ztObject::setPrintFunc(9, NULL); },
         "ztObject::setPrintFunc() - 9 is not a named user data slot."},
    };
    for (const Case &k : cases) {
        // Without this, a message left by an earlier row could satisfy the check.
        capture.clear();
        EXPECT_EQ(k.call(), 0) << k.message;
        EXPECT_TRUE(capture.has(k.message)) << k.message;
    }
    EXPECT_EQ(a->getNumUserData(), 0);
    a->destroy();
}

TEST_F(Object, RegistryGrowsByDoubling)
{
    _ztUserDataSlotReg *reg = ztObject::userDataSlotReg;
    ASSERT_NE(reg, nullptr);
    // Only slot 0 may exist here; a name registered earlier in the same process would shift the
    // counts and numbers below.
    EXPECT_EQ(reg->count, 1);
    EXPECT_EQ(reg->capacity, 4);
    EXPECT_STREQ(ztGetUserDataSlotName(0), "Zentro");
    const char *names[] = {"s1", "s2", "s3", "s4"};
    // With slot 0 these make five entries, one more than the capacity of 4, so adding "s4" doubles
    // it to 8.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ztGetNamedUserDataSlot(names[i]), i + 1);
    // Fetched again because growing may have moved the registry.
    reg = ztObject::userDataSlotReg;
    EXPECT_EQ(reg->count, 5);
    EXPECT_EQ(reg->capacity, 8);
    EXPECT_STREQ(reg->entries[4].name, "s4");
    EXPECT_EQ(reg->entries[5].name, nullptr);
    EXPECT_EQ(ztGetNumNamedUserDataSlots(), 5);

    // Callbacks belong to the slot.
    ztMergeFuncType merge = [](ztObject *) {};
    // The setter answers the callback just set, not the previous one, which was unset.
    EXPECT_EQ(ztMergeFuncSlot(3, merge), merge);
    EXPECT_EQ(ztGetMergeFuncSlot(3), merge);
    EXPECT_EQ(reg->entries[3].mergeFunc, merge);
    // Setting slot 3 leaves the callback reached without a slot number untouched.
    EXPECT_EQ(ztGetMergeFunc(), nullptr);
}

TEST_F(Object, UserDataReferencesAndRelease)
{
    ztObject *a = new ztObject;
    Plane *b = new Plane;
    Plane *c = new Plane;
    a->setUserData(b);
    // A new object starts with no references; storing it as user data takes one.
    EXPECT_EQ(b->getRef(), 1);
    a->setUserData(c); // b released, c taken
    EXPECT_EQ(b->getRef(), 0);
    EXPECT_EQ(c->getRef(), 1);
    EXPECT_EQ(destructions, 0) << "releasing never destroys";

    // Destroying a releases c and destroys it once nobody holds it.
    a->destroy();
    EXPECT_EQ(destructions, 1);
    // Replacing b only dropped its count to 0, so the test still has to destroy it.
    b->destroy();
    EXPECT_EQ(destructions, 2);

    // A slot's delete callback replaces the destruction.
    static int deleteCalls;
    deleteCalls = 0;
    int slot = ztObject::getNamedUserDataSlot("owned");
    ztObject::setDeleteFunc(slot, [](ztObject *) { deleteCalls++; });
    ztObject *d = new ztObject;
    Plane *e = new Plane;
    d->setUserData(slot, e);
    d->destroy();
    EXPECT_EQ(deleteCalls, 1);
    // The reference is still given back, but with a callback in place e itself survives. The count
    // of destructions stays at 2 and the test destroys e at the end.
    EXPECT_EQ(e->getRef(), 0);
    EXPECT_EQ(destructions, 2);
    e->destroy();
}

TEST_F(Object, CopyOfUserDataNeverFreesTheOriginals)
{
    // Both modes must end the same way: the copy shares the pointer, and its destruction leaves
    // the one reference held by the original. Only destroying the original destroys the data.
    for (int withRefs : {0, 1}) {
        SCOPED_TRACE(withRefs);
        destructions = 0;
        ztObject *original = new ztObject;
        Plane *data = new Plane;
        original->setUserData(data);
        ztObject *copy = new ztObject;
        copy->qv_copyUserDatas(original, withRefs);
        EXPECT_EQ(copy->getUserData(), data);
        copy->destroy();
        EXPECT_EQ(destructions, 0);
        EXPECT_EQ(data->getRef(), 1);
        EXPECT_EQ(original->getUserData(), data);
        original->destroy();
        EXPECT_EQ(destructions, 1);
    }
}

TEST_F(Object, CopyCallbacksAndReplacedEntries)
{
    static std::vector<std::pair<ztObject *, const ztObject *>> calls;
    calls.clear();
    int slot = ztObject::getNamedUserDataSlot("copied by hand");
    // With no callback here, the entry set without a slot number is copied as a plain pointer, in
    // contrast to the named slot below.
    ztCopyFunc(NULL);
    // It records its arguments but stores nothing in dst, which is why the slot is still empty
    // after the copy.
    ztObject::setCopyFunc(slot, [](ztObject *dst, const ztObject *src) {
        calls.push_back({dst, src});
    });
    // User data need not be library objects; pointers to plain ints are stored and copied just the
    // same.
    int x = 1, y = 2;
    ztObject *src = new ztObject;
    ztObject *dst = new ztObject;
    Plane *old = new Plane;
    dst->setUserData(old);
    src->setUserData(&x);
    src->setUserData(slot, &y);

    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->getUserData(), &x);
    EXPECT_EQ(old->getRef(), 0) << "the replaced entry is released";
    EXPECT_EQ(dst->getUserData(slot), nullptr) << "the slot's callback did the copying";
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, dst);
    EXPECT_EQ(calls[0].second, src);
    // src has an entry in the named slot and dst has none, so the two differ even right after a
    // successful copy.
    EXPECT_EQ(dst->compare(src), 1) << "user data lists differ";
    src->destroy();
    dst->destroy();
    // The copy released old without destroying it, so it is still valid here and dst no longer
    // refers to it.
    old->destroy();
}

TEST_F(Object, CompareAndParentCopy)
{
    zttest::NotifyCapture capture;
    Plane *p = new Plane;
    Plane *q = new Plane;
    Glider *g = new Glider;
    EXPECT_EQ(p->compare(p), 0);
    // Comparing with NULL is an ordinary "different" and gives no message, whereas copying from
    // NULL warns further down.
    EXPECT_EQ(p->compare(NULL), 1);
    EXPECT_EQ(p->compare(q), 0) << "neither has user data";
    EXPECT_TRUE(capture.messages().empty());

    // Different types: ordered by registration, with a warning.
    EXPECT_EQ(p->compare(g), -1);
    EXPECT_TRUE(capture.has("Plane::compare() - Glider is not a Plane\n"));
    // The other way round gives the opposite sign, so the order is consistent.
    EXPECT_EQ(g->parentCompare(p), 1);

    // Drops the type warnings from the comparisons, so that the check for silence below sees only
    // the copies.
    capture.clear();
    EXPECT_EQ(p->parentCopy(q, 1), 1) << "equal: nothing to do";
    // With 0 as second argument the copy is made even though the objects are equal, and the answer
    // is 2. Copying an object onto itself answers 1, and a failure answers 0.
    EXPECT_EQ(p->parentCopy(q, 0), 2);
    EXPECT_EQ(p->parentCopy(p, 0), 1);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_EQ(p->parentCopy(g, 0), 0);
    EXPECT_TRUE(capture.has("Plane::copy() - Glider is not a Plane"));
    EXPECT_EQ(p->parentCopy(NULL, 0), 0);
    EXPECT_TRUE(capture.has("Plane::copy() - NULL source"));
    EXPECT_EQ(p->copy(g), 0);
    for (ztObject *o : {(ztObject *)p, (ztObject *)q, (ztObject *)g})
        o->destroy();
}

TEST_F(Object, PrintCallsSlotPrintersThenWritesEntries)
{
    static int printed;
    printed = 0;
    int slot = ztObject::getNamedUserDataSlot("printed");
    ztPrintFuncSlot(slot, [](const ztObject *, unsigned, unsigned, const char *prefix,
                             FILE *file) {
        printed++;
        fprintf(file, "%sslot printer\n", prefix);
    });
    ztObject *o = new ztObject;
    int x;
    o->setUserData(&x);
    o->setUserData(slot, &x);
    // Clears the entry set two lines above, so slot 0 is empty while slot 1 keeps the count at 2.
    o->setUserData(0, NULL);
    std::string out =
        zttest::printed([o](FILE *f) { EXPECT_EQ(o->print(0, 0, "# ", f), 1); });
    // The callback's line comes before the object's own heading. It adds to the standard output
    // and does not replace it, so the entry of slot 1 is still listed.
    std::string expected = "# slot printer\n" +
                           text("# ztObject:\t%p in %p\n", o, NULL) + "# \tNo userData.\n" +
                           text("# \tuserData[1]: \t%p\n", &x);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(printed, 1);
    o->destroy();
}

TEST_F(Object, GLHandleHooksAndStaticForms)
{
    zttest::NotifyCapture capture;
    ztObject *o = new ztObject;
    // The base class has no handle to offer and answers -1, the same value as for a NULL object
    // below.
    EXPECT_EQ(ztGetGLHandle(o), -1);
    ztDeleteGLHandle(o);
    int x;
    EXPECT_EQ(ztUserData(o, &x), 1);
    EXPECT_EQ(ztGetUserData(o), &x);
    EXPECT_EQ(ztGetNumUserData(o), 1);
    EXPECT_EQ(ztGetGLHandle(NULL), -1);
    // The static forms accept a NULL object and answer 0, NULL or -1 instead of following the
    // pointer.
    EXPECT_EQ(ztUserData(NULL, &x), 0);
    EXPECT_EQ(ztGetUserDataSlot(NULL, 0), nullptr);
    EXPECT_TRUE(capture.messages().empty()) << "warned only with ZTMEMDEBUG";
    o->destroy();
}

// A plain TEST, because the fixture would call qvInit() before the variable is set.
TEST(ObjectDebug, NullObjectsWarnWithZtMemDebug)
{
    setenv("ZTMEMDEBUG", "1", 1);
    qvInit();
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztGetGLHandle(NULL), -1);
    ztDeleteGLHandle(NULL);
    // The answers are the same as without the variable; only the warnings are added.
    EXPECT_EQ(ztUserDataSlot(NULL, 0, NULL), 0);
    EXPECT_EQ(ztGetUserData(NULL), nullptr);
    EXPECT_EQ(ztGetNumUserData(NULL), 0);
    for (const char *m :
         {"ztObject::getGLHandle() NULL ztObject*", "ztObject::deleteGLHandle() NULL ztObject*",
          "ztObject::setUserData() NULL ztObject*", "ztObject::getUserData() NULL ztObject*",
          "ztObject::getNumUserData() NULL ztObject*"})
        EXPECT_TRUE(capture.has(m)) << m;
}

TEST_F(Object, DestroyingAReferencedObjectWarns)
{
    zttest::NotifyCapture capture;
    ztObject *o = new ztObject;
    o->ref();
    // Kept for the expected message, since o must not be used after the delete.
    void *address = o;
    // A plain delete runs the destructor although a reference is still held, which is what sets
    // off the warning.
    delete o;
    EXPECT_TRUE(capture.has(
        text("ztObject::~ztObject() destroying object (%p)  with non-zero ref count", address)));
}

TEST_F(Object, ObjectsAreBlocksOfTheirType)
{
    // The pointer argument selects an allocating operator new of the class, not the standard
    // placement form, which would build the object at address zero.
    ztObject *o = new ((void *)NULL) ztObject;
    // The block's address is the object's own address, so no separate pointer has to be kept to
    // find its memory.
    EXPECT_EQ(ztMemory::getMemory(o), o);
    EXPECT_EQ(ztGetType(o), ztGetObjectClassType());
    EXPECT_TRUE(ztIsOfType(o, ztGetMemoryClassType()));
    EXPECT_EQ(o->getSize(), 0u);
    // Nobody holds a reference, so the object is deleted and the answer is 1; o must not be used
    // after this.
    EXPECT_EQ(qvUnrefDelete(o), 1);
}

} // namespace
