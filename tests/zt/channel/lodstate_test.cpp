// LOD states: attributes and their defaults, activity, names and the name
// table (lookup, renames, copies with and without the name, deletion),
// buffer copies and their updates. The name table must never point at a
// deleted state: the sanitizers watch every lookup after a deletion.
#include <zt.h>

#include "support/notifycapture.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

ztLODState *make()
{
    ztLODState *s = ztNewLODState();
    EXPECT_NE(s, nullptr);
    return s;
}

} // namespace

TEST(LODState, AttributesDefaultsAndActivity)
{
    zttest::configure();
    ztLODState *s = make();
    const float defaults[10] = {0, 1, 0, 1, 0, 1, 1, 0, 0, 1};
    for (int i = 0; i < ZTLODSTATE_NUM_ATTRS; i++)
        EXPECT_EQ(s->nb_getAttr(i), defaults[i]) << i;
    EXPECT_EQ(s->zt_isActive(), 0);
    EXPECT_EQ(s->nb_getName(), nullptr);

    struct {
        int index;
        float value;
        int active;
    } steps[] = {
        {ZTLODSTATE_TRANSITION_STRESS_OFFSET, 2.0f, 1},
        {ZTLODSTATE_TRANSITION_STRESS_OFFSET, 1.0f, 0},
        {ZTLODSTATE_RANGE_OFFSET, -0.0f, 0}, // -0 equals 0
        {ZTLODSTATE_FOV_SCALE, 3.0f, 1},
        {ZTLODSTATE_FOV_SCALE, NAN, 1}, // refused: 3 stays
        {ZTLODSTATE_FOV_SCALE, 1.0f, 0},
        {ZTLODSTATE_TRANSITION_STRESS_SCALE, 0.5f, 1},
    };
    for (const auto &st : steps) {
        s->nb_setAttr(st.index, st.value);
        EXPECT_EQ(s->zt_isActive(), st.active) << st.index << " = " << st.value;
    }

    // Indexes outside 0-9 are refused and change nothing.
    for (int bad : {10, -1, 1000000}) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        s->nb_setAttr(bad, 3.0f);
        EXPECT_EQ(s->nb_getAttr(bad), -1.0f);
        const std::string text = "2/1 ztLODStateAttr() Unknown attribute " + std::to_string(bad) + ".";
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), (Lines{text, text})) << bad;
    }
    EXPECT_EQ(s->nb_getAttr(ZTLODSTATE_TRANSITION_STRESS_SCALE), 0.5f);
    EXPECT_EQ(s->nb_getAttr(ZTLODSTATE_RANGE_SCALE), 1.0f);
}

TEST(LODState, NamesLookupAndRenames)
{
    zttest::configure();
    ztLODState *a = make(), *b = make();
    EXPECT_EQ(a->nb_setName("far"), 1);
    EXPECT_EQ(b->nb_setName("far"), 0);     // another state has the name
    EXPECT_EQ(ztFindLODState("far"), nullptr); // two: none is answered
    EXPECT_EQ(b->nb_setName("near"), 1);
    EXPECT_EQ(ztFindLODState("far"), a);
    EXPECT_EQ(ztFindLODState("near"), b);
    EXPECT_EQ(ztFindLODState("nowhere"), nullptr);

    // Renaming a state to its own name (the same memory) keeps it found.
    EXPECT_EQ(a->nb_setName(a->nb_getName()), 1);
    EXPECT_STREQ(a->nb_getName(), "far");
    EXPECT_EQ(ztFindLODState("far"), a);

    // The name is the state's own copy.
    char buf[8] = "mine";
    EXPECT_EQ(b->nb_setName(buf), 1);
    buf[0] = 'x';
    EXPECT_EQ(ztFindLODState("mine"), b);
    EXPECT_EQ(ztFindLODState("near"), nullptr);

    // No name: the entry leaves the table.
    EXPECT_EQ(a->nb_setName(NULL), 1);
    EXPECT_EQ(a->nb_getName(), nullptr);
    EXPECT_EQ(ztFindLODState("far"), nullptr);

    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztFindLODState(NULL), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 ztFindNode(): Null name."});
}

// Copies with the name enter the table; copies without share the source's
// name and leave the table first, so the table never names a state by a
// name it no longer has, and never a deleted state.
TEST(LODState, CopiesAndDeletionKeepTheTableTrue)
{
    zttest::configure();
    ztLODState *src = make(), *named = make(), *plain = make();
    src->nb_setName("src");
    src->nb_setAttr(ZTLODSTATE_RANGE_SCALE, 4.0f);
    plain->nb_setName("plain");

    named->zt_copy(src, 1);
    EXPECT_STREQ(named->nb_getName(), "src");
    EXPECT_NE(named->nb_getName(), src->nb_getName());
    EXPECT_EQ(named->nb_getAttr(ZTLODSTATE_RANGE_SCALE), 4.0f);
    EXPECT_EQ(ztFindLODState("src"), nullptr); // two states of that name

    plain->zt_copy(src, 0);
    EXPECT_EQ(plain->nb_getName(), src->nb_getName()); // shared
    EXPECT_EQ(plain->nb_getAttr(ZTLODSTATE_RANGE_SCALE), 4.0f);
    EXPECT_EQ(ztFindLODState("plain"), nullptr); // it left the table

    // An unnamed source leaves a name-copy's name as it was.
    ztLODState *unnamed = make();
    unnamed->nb_setAttr(ZTLODSTATE_FOV_OFFSET, 0.25f);
    named->zt_copy(unnamed, 1);
    EXPECT_STREQ(named->nb_getName(), "src");
    EXPECT_EQ(named->nb_getAttr(ZTLODSTATE_FOV_OFFSET), 0.25f);

    // Deleting: a referenced state stays; an unreferenced one leaves the
    // table, and the shared name lives on in the other copy.
    ztMemory::ref(named);
    EXPECT_EQ(ztMemory::checkDelete(named), 0);
    ztMemory::unref(named);
    EXPECT_EQ(ztMemory::checkDelete(named), 1);
    EXPECT_EQ(ztFindLODState("src"), src);
    EXPECT_EQ(ztMemory::checkDelete(src), 1);
    EXPECT_STREQ(plain->nb_getName(), "src");
    EXPECT_EQ(ztFindLODState("src"), nullptr);
    EXPECT_EQ(ztMemory::checkDelete(plain), 1);
    EXPECT_EQ(ztFindLODState("src"), nullptr);
}

// A buffer's copy holds the attributes and shares the name without
// entering the table; updates 86 and 87 bring later changes.
TEST(LODState, BufferCopiesFollowUpdates)
{
    zttest::configure();
    ztLODState *s = make();
    s->nb_setName("orig");
    s->nb_setAttr(ZTLODSTATE_RANGE_OFFSET, 2.0f);
    ztBuffer *other = new ztBuffer();
    ztLODState *copy = static_cast<ztLODState *>(s->zt_bufferClone(other));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->zt_getztId(), s->zt_getztId());
    EXPECT_EQ(copy->getType(), ztLODState::getClassType());
    EXPECT_EQ(copy->nb_getAttr(ZTLODSTATE_RANGE_OFFSET), 2.0f);
    EXPECT_EQ(copy->nb_getName(), s->nb_getName());
    EXPECT_EQ(ztFindLODState("orig"), s);

    s->nb_setAttr(ZTLODSTATE_TRANSITION_SCALE, 3.0f);
    s->nb_setName("renamed");
    EXPECT_STREQ(copy->nb_getName(), "orig"); // kept alive by the copy
    copy->zt_applyUpdate(s, 86);
    copy->zt_applyUpdate(s, 87);
    EXPECT_EQ(copy->nb_getAttr(ZTLODSTATE_TRANSITION_SCALE), 3.0f);
    EXPECT_EQ(copy->nb_getName(), s->nb_getName());
    EXPECT_EQ(ztFindLODState("renamed"), s);
    delete copy;
    EXPECT_EQ(ztFindLODState("renamed"), s);
    EXPECT_STREQ(s->nb_getName(), "renamed");
}
