// Object utilities: ids of objects, copies between objects of related
// classes, and the arena-exercise settings.
#include "zt/runtime/updatables.h"

#include <zt.h>
#include <ztChannel.h>
#include <ztGeoSet.h>
#include <ztLODState.h>
#include <ztList.h>

#include "runtime/process.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <stdio.h>

using zttest::NotifyCapture;
using zttest::Thing;

namespace {

// Only the address matters: as a copy source it lies in static storage, which ztCopy() is expected
// to refuse with -1 and no message, whereas the stack variable in the same table gets a "type
// unknown" line.
int staticWord;

// The expected message holds an address known only at run time, so it is built with %p; 32
// characters hold a 64-bit address in hexadecimal.
std::string ptr(const void *p)
{
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

} // namespace

TEST(Utilities, Ids)
{
    ztBuffer *app = zttest::configure();
    ztBuffer *user = ztNewBuffer();
    Thing *t = Thing::make(app);
    // This object appears in two rows that differ only in the selected buffer: -1 while app is
    // current, its own id while user is.
    Thing *elsewhere = Thing::make(user);
    // A block from ztMemory that holds no object gives -1 silently; the address of a stack
    // variable gives -1 and a debug line.
    void *raw = ztMemory::malloc(8);
    int local = 0;
    const struct {
        const char *name;
        const void *obj;
        ztBuffer *current;
        int id;
        std::vector<std::string> lines;
    } cases[] = {
        {"NULL", NULL, app, -1, {}},
        {"updatable", t, app, t->zt_getztId(), {}},
        {"copy in another buffer", elsewhere, app, -1, {}},
        {"copy in the current buffer", elsewhere, user, elsewhere->zt_getztId(), {}},
        {"raw block", raw, app, -1, {}},
        {"no block", &local, app, -1, {"5/1 ztGetId() " + ptr(&local) + " Unknown type."}},
    };
    for (const auto &c : cases) {
        // A fresh capture for each row keeps one row's messages out of the next, and the filter on
        // the function's name drops unrelated debug output.
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztSelectBuffer(c.current);
        EXPECT_EQ(ztGetId(c.obj), c.id) << c.name;
        EXPECT_EQ(cap.linesWith({"ztGetId"}), c.lines) << c.name;
    }
    ztSelectBuffer(app);
    ztMemory::free(raw);
}

TEST(Utilities, Copies)
{
    zttest::configure();
    ztList *a = new ztList(4, 1), *b = new ztList(4, 1);
    b->add((void *)1);
    b->add((void *)2);
    Thing *t = Thing::make();
    ztGeoSet *gset = ztNewGSet(NULL);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanFOV(chan, 60.0f, 40.0f);
    ztChanNearFar(chan, 2.0f, 500.0f);
    ztFrustum *frust = ztNewFrust(NULL);
    ztLODState *from = ztNewLODState(), *to = ztNewLODState();
    ztLODStateAttr(from, 3, 2.5f);
    ztLODStateName(from, "from");
    int local = 0;
    const struct {
        const char *name;
        void *dst;
        const void *src;
        // 1 also covers the rows with nothing to copy (same address, both NULL); -1 is a refusal.
        int answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"same address", t, t, 1, {}},
        {"NULL and NULL", NULL, NULL, 1, {}},
        {"NULL destination", NULL, t, -1, {"5/1 ztCopy() NULL destination memory."}},
        {"NULL source", t, NULL, -1, {"5/1 ztCopy() NULL source memory."}},
        {"static data", a, &staticWord, -1, {}},
        {"memory blocks", a, b, 1, {}},
        {"channel into a frustum", frust, chan, 1, {}},
        {"LOD state into a LOD state", to, from, 1, {}},
        {"channel into a geometry set", gset, chan, -1,
         {"2/1 ztCopy() Cannot copy type ztChannel to ztGeoSet\n"}},
        {"LOD state into a channel", chan, from, -1,
         {"2/1 ztCopy() Cannot copy type ztLODState to ztChannel\n"}},
        {"other updatable", gset, t, -1, {"2/1 ztCopy() Cannot copy type Thing to ztGeoSet\n"}},
        {"no block", a, &local, -1, {"2/1 ztCopy() Cannot copy type unknown to ztList\n"}},
    };
    // The rows share objects, so their order counts: a is filled by the "memory blocks" row and
    // must come through the refused "no block" row unchanged.
    for (const auto &c : cases) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztCopy(c.dst, c.src), c.answer) << c.name;
        EXPECT_EQ(cap.linesWith({"ztCopy"}), c.lines) << c.name;
    }
    // The list a began empty and b held two entries, so 2 shows the copy was made.
    EXPECT_EQ(a->getNum(), 2);
    ztVec3 mine[4], theirs[4];
    frust->getNear(mine[0], mine[1], mine[2], mine[3]);
    chan->nb_getNear(theirs[0], theirs[1], theirs[2], theirs[3]);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(mine[i] == theirs[i]) << i;
    EXPECT_EQ(ztGetLODStateAttr(to, 3), 2.5f);
    EXPECT_STREQ(ztGetLODStateName(to), "from");
    a->checkDelete();
    b->checkDelete();
    gset->checkDelete();
    frust->checkDelete();
}

TEST(Utilities, ExerciseArenaBeforeConfiguration)
{
    ztInit();
    // configure() calls ztInit() again, and these settings must outlast that.
    ztExerciseArena(0x10, 3);
    zttest::configure();
    NotifyCapture cap(ZT_NFY_WARN);
    // Both values differ from the first call's, so a refused call that still stored either would
    // show below.
    ztExerciseArena(0x2, 5);
    EXPECT_EQ(cap.lines(),
              std::vector<std::string>{"2/1 ztExerciseArena must be called before ztConfig()"});
    EXPECT_EQ(zt::runtime.exerciseArenaMask, 0x10);
    EXPECT_EQ(zt::runtime.exerciseArenaTimes, 3);
}
