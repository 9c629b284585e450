// GL object ids, their dirty stamps per context and per GL name space, and
// the GL names of display lists and textures.
#include "statetest.h"

#include "runtime/classes.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using zttest::NotifyCapture;
using zttest::StateGLTest;

namespace {

ztType *classA() { return _qvClassType(QV_CLASS_MATERIAL); }
ztType *classB() { return _qvClassType(QV_CLASS_FOG); }

} // namespace

TEST(GLIds, IdsWorkBeforeStartUpAndStartUpKeepsThem)
{
    int stamp = 0;
    EXPECT_EQ(_ztNewId(classA(), &stamp), 2048);
    EXPECT_EQ(stamp, 1);
    EXPECT_EQ(_ztNewId(classA(), &stamp), 2049);
    _ztDelId(2048, classA());
    ztInitState(NULL);
    EXPECT_EQ(_ztNewId(classB(), &stamp), 2050) << "no id handed out twice";
    EXPECT_EQ(_ztNewId(classA(), &stamp), 2048) << "the id released before start-up";
    EXPECT_EQ(_ztNewId(classA(), NULL), 2051);
}

TEST(GLIds, DirtyStampsPerContextAndRecycledIds)
{
    qvInit();
    ztInitState(NULL);
    ztState *first = ztNewState(NULL);
    int stamp = 0;
    int id = _ztNewId(classA(), &stamp);
    ASSERT_EQ(id, 2048);
    EXPECT_EQ(_ztIsDirty(id, stamp), 1);
    EXPECT_EQ(_ztDirtCheck(id, stamp), 1) << "not yet sent in this context";
    EXPECT_EQ(_ztDirtCheck(id, stamp), 0);
    EXPECT_EQ(_ztIsDirty(id, stamp), 0);
    EXPECT_EQ(_ztDirtCheck(id, stamp + 5), 1) << "changed since";

    // Another context has sent nothing yet.
    ztState *second = ztNewState(NULL);
    EXPECT_EQ(_ztDirtCheck(id, stamp + 5), 1);
    ztSelectState(first);
    EXPECT_EQ(_ztDirtCheck(id, stamp + 5), 0);

    // A released id goes only to the same class, stamped above every
    // stamp recorded anywhere.
    _ztDelId(id, classA());
    int other = _ztNewId(classB(), &stamp);
    EXPECT_NE(other, id);
    EXPECT_EQ(stamp, 1);
    EXPECT_EQ(_ztNewId(classA(), &stamp), id);
    EXPECT_EQ(stamp, 7);
    EXPECT_EQ(_ztDirtCheck(id, stamp), 1);
    ztSelectState(second);
    EXPECT_EQ(_ztDirtCheck(id, stamp), 1);

    // Ids never handed out, ids below 2048, no current state: sent.
    NotifyCapture notes;
    EXPECT_EQ(_ztDirtCheck(9999, 1), 1);
    EXPECT_TRUE(notes.has("_ztDirtCheck: bad ztObject index 9999\n"));
    EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_INTERNAL);
    EXPECT_EQ(second->dirtySize, ZT_DIRTY_TABLE_SIZE) << "no table grows for it";
    EXPECT_EQ(_ztDirtCheck(5, 1), 1);
    EXPECT_EQ(_ztDirtCheck(5, 1), 1);
    notes.clear();
    for (int bad : {9999, 0x7fffffff}) {
        EXPECT_EQ(_ztLightDirtCheck(bad), 1) << bad;
        EXPECT_EQ(second->lightDirtySize, ZT_DIRTY_TABLE_SIZE) << "no table grows for " << bad;
    }
    EXPECT_TRUE(notes.has("_ztLightDirtCheck: bad ztObject index 2147483647\n"));
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 2u);
    qvDelete(second);
    qvDelete(first);
    EXPECT_EQ(_ztDirtCheck(id, stamp), 1);
    EXPECT_EQ(_ztIsDirty(id, stamp), 1);
    EXPECT_EQ(_ztLightDirtCheck(id), 1);
}

TEST(GLIds, TablesGrowByDoublingWithZeroedEntries)
{
    qvInit();
    ztState *st = ztNewState(NULL);
    int last = 0;
    for (int i = 0; i <= 256; i++)
        last = _ztNewId(classA(), NULL);
    ASSERT_EQ(last, 2048 + 256);
    EXPECT_EQ(_ztIsDirty(last, 1), 1) << "beyond the table";
    EXPECT_EQ(_ztDirtCheck(last, 3), 1);
    EXPECT_EQ(st->dirtySize, 512);
    for (int i = 257; i < 512; i++)
        ASSERT_EQ(st->dirtyTable[i], 0) << i;
    EXPECT_EQ(st->dirtyTable[256], 3);
    EXPECT_EQ(_ztLightDirtCheck(last), 1);
    EXPECT_EQ(st->lightDirtySize, 512);
    EXPECT_EQ(_ztLightDirtCheck(last), 0);
    st->matrixVersion++;
    EXPECT_EQ(_ztLightDirtCheck(last), 1) << "the model-view changed";
    EXPECT_EQ(_ztLightDirtCheck(last), 0);
    _ztForceState(0);
    EXPECT_EQ(_ztDirtCheck(last, 3), 1) << "a forced state sends everything again";
    EXPECT_EQ(_ztLightDirtCheck(last), 1);
    qvDelete(st);
}

TEST_F(StateGLTest, DisplayListNamesComeInBlocks)
{
    _ztGLNameSpace *ns = ztCurGLNames;
    unsigned int first = _ztNewDLName(ns);
    ASSERT_NE(first, 0u);
    unsigned int name = first;
    for (int i = 1; i < 256; i++) {
        name = _ztNewDLName(ns);
        ASSERT_EQ(name, first + i);
    }
    unsigned int next = _ztNewDLName(ns);
    EXPECT_NE(next, 0u);
    EXPECT_TRUE(next < first || next > name) << "a second block";
    // glGenLists reserves its names: a third block overlaps neither.
    EXPECT_EQ(glGenLists(1) >= next + 256 || glGenLists(1) < first, true);
    unsigned int tex = _ztNewTexName(ns);
    EXPECT_NE(tex, 0u);
    EXPECT_EQ(ns->lastTexName, tex);
    EXPECT_NO_GL_ERROR("names");
}

TEST_F(StateGLTest, StampsOfSharedObjectsBelongToTheNameSpace)
{
    // What lives in the GL name space (a texture's GL object) is recorded
    // there: a context that joins a share group takes over what the group
    // has defined, while its own context state is still sent to it.
    ztState *first = state_;
    int stamp = 0;
    const int id = _ztNewId(classA(), &stamp);
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp), 1);
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp), 0);

    ztState *second = ztNewState(NULL);
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp), 1) << "another group defines its own";
    ztAttachState(first, second);
    ztLoadState(second); // a window opening in the group
    EXPECT_EQ(_ztSharedIsDirty(id, stamp), 0) << "the group holds it";
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp), 0);
    EXPECT_EQ(_ztDirtCheck(id, stamp), 1) << "context state is still sent to the new context";

    // Changed since: defined once for the whole group.
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp + 1), 1);
    ztSelectState(first);
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp + 1), 0);

    // The last state of the group: loading it again (a lost context, a
    // window opened again) defines everything again.
    qvDelete(first);
    state_ = second;
    ztSelectState(second);
    EXPECT_EQ(_ztSharedIsDirty(id, stamp + 1), 0);
    ztLoadState(second);
    EXPECT_EQ(_ztSharedIsDirty(id, stamp + 1), 1);
    EXPECT_EQ(_ztSharedDirtCheck(id, stamp + 1), 1);

    // A reused id is stamped above every name space's record.
    _ztDelId(id, classA());
    int again = 0;
    EXPECT_EQ(_ztNewId(classA(), &again), id);
    EXPECT_GT(again, stamp + 1);
    EXPECT_EQ(_ztSharedDirtCheck(id, again), 1);
    EXPECT_NO_GL_ERROR("loading the states");
}

TEST(GLIds, IdsNeverHandedOutOrGivenBackTwiceAreRefused)
{
    ztInitState(NULL);
    int first = _ztNewId(classA(), NULL);
    int second = _ztNewId(classA(), NULL);
    NotifyCapture notes;
    // Never handed out: below the first id, past the last, far past it.
    for (int bad : {0, -1, ZT_FIRST_GL_ID - 1, second + 1, 0x7fffffff}) {
        notes.clear();
        _ztDelId(bad, classA());
        EXPECT_TRUE(notes.has("_ztDelId: bad ztObject index " + std::to_string(bad) + "\n"))
            << bad;
        ASSERT_EQ(notes.messages().size(), 1u) << bad;
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN) << bad;
        EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE) << bad;
    }
    // Given back twice, also under another class.
    notes.clear();
    _ztDelId(first, classA());
    EXPECT_EQ(notes.messages().size(), 0u);
    _ztDelId(first, classA());
    _ztDelId(first, classB());
    EXPECT_TRUE(notes.has("_ztDelId: ztObject index " + std::to_string(first) +
                          " is already free\n"));
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 2u);

    // No id is handed out twice: the refused ones never come back.
    std::set<int> seen = {second};
    for (int i = 0; i < 8; i++) {
        for (ztType *type : {classA(), classB()}) {
            int id = _ztNewId(type, NULL);
            EXPECT_TRUE(seen.insert(id).second) << "id " << id << " again, round " << i;
            EXPECT_GE(id, ZT_FIRST_GL_ID);
        }
    }
    EXPECT_EQ(seen.count(first), 1u) << "the id given back once comes back once";

    // An id handed out again may be given back again.
    notes.clear();
    _ztDelId(first, classA());
    EXPECT_EQ(_ztNewId(classA(), NULL), first);
    EXPECT_EQ(notes.messages().size(), 0u);
}
