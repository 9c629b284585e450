// Deleting pipe windows, channels and what they hold, between frames: a
// deleted pipe window leaves its pipe and lets its channels go on without
// a window; what a channel or pipe window references refuses deletion
// until it is let go; a deleted channel leaves its share group; the
// library's default states outlive every channel. Frames run before and
// after each deletion, with new objects made meanwhile to take the freed
// ids and memory.
#include <gtest/gtest.h>

#include "frametest.h"

#include <ztChannel.h>
#include <ztGeoState.h>
#include <ztLODState.h>
#include <ztList.h>
#include <ztPipeWindow.h>

#include "support/notifycapture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

// Under the sanitizers a report ends the process: it names the churn's
// step too.
#if defined(__SANITIZE_ADDRESS__) && defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define ZT_TEST_DEATH_CALLBACK 1
#endif
#endif

namespace {

void frames(int n)
{
    for (int i = 0; i < n; i++)
        ztFrame();
}

// Objects that take the ids deletions free.
void newObjects()
{
    for (int i = 0; i < 4; i++) {
        ztNewLODState();
        ztNewGroup();
        ztNewFStats();
    }
}

// A closed pipe window of w x h pixels at x, y.
ztPipeWindow *newWindow(int x, int y, int w, int h)
{
    ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pw, x, y, w, h);
    return pw;
}

std::vector<ztPipeWindow *> pipeWindows()
{
    ztPipe *pipe = ztGetPipe(0);
    std::vector<ztPipeWindow *> v;
    for (int i = 0; i < ztGetPipeNumPWins(pipe); i++)
        v.push_back(ztGetPipePWin(pipe, i));
    return v;
}

std::vector<ztChannel *> channelsOf(ztPipeWindow *pw)
{
    std::vector<ztChannel *> v;
    for (int i = 0; i < ztGetNumChans(pw); i++)
        v.push_back(ztGetChan(pw, i));
    return v;
}

// A quad in front of the default view, drawn with geometry state 0 of the
// channel's table, under a level of detail that reads LOD state 0 of the
// channel's list: every frame reads both.
ztScene *indexedScene()
{
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    float *v = static_cast<float *>(ztMemory::malloc(12 * sizeof(float), NULL));
    const float quad[12] = {-1, 5, -1, 1, 5, -1, 1, 5, 1, -1, 5, 1};
    std::copy(quad, quad + 12, v);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
    ztGSetGStateIndex(gs, 0);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, gs);
    ztLOD *lod = ztNewLOD();
    ztLODRange(lod, 0, 0);
    ztLODRange(lod, 1, 1000);
    ztLODLODStateIndex(lod, 0);
    ztAddChild((ztGroup *)lod, (ztNode *)geode);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)lod);
    return scene;
}

} // namespace

// A pipe window deleted closed, open, emptied of its channels or before
// it was ever drawn leaves its pipe: the count drops, the windows after it
// move up, its channels live on without a window and draw again in
// another, and objects made later never pass for it.
TEST(PipelineDeletion, PipeWindowsLeaveTheirPipe)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztScene *scene = frametest::litScene({{-1, -1, 1, 1, 0}});
    ztPipeWindow *first = newWindow(0, 0, 32, 24);
    ztOpenPWin(first);
    frames(1);

    enum How { CLOSED, OPEN, EMPTIED, NEVER_DRAWN };
    const struct {
        const char *name;
        How how;
    } rows[] = {{"closed first", CLOSED},
                {"still open", OPEN},
                {"emptied of its channels", EMPTIED},
                {"never drawn", NEVER_DRAWN}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ztPipeWindow *pw = newWindow(40, 0, 32, 24);
        ztPipeWindow *after = newWindow(80, 0, 16, 16);
        ztChannel *chans[2] = {ztNewChan(pipe), ztNewChan(pipe)};
        for (ztChannel *c : chans) {
            ztChanScene(c, scene);
            ztAddChan(pw, c);
        }
        ASSERT_EQ(pipeWindows(), (std::vector<ztPipeWindow *>{first, pw, after}));
        if (row.how != NEVER_DRAWN) {
            ztOpenPWin(pw);
            ztOpenPWin(after);
            frames(2);
            ASSERT_EQ(ztIsPWinOpen(pw), 1);
        }
        if (row.how == CLOSED)
            ztClosePWin(pw);
        if (row.how == EMPTIED)
            for (ztChannel *c : chans)
                ztRemoveChan(pw, c);

        EXPECT_EQ(ztDelete(pw), 1);
        EXPECT_EQ(ztGetPipeNumPWins(pipe), 2);
        EXPECT_EQ(pipeWindows(), (std::vector<ztPipeWindow *>{first, after}));
        EXPECT_EQ(ztGetPWinPipeIndex(after), 1);
        for (ztChannel *c : chans) {
            EXPECT_EQ(ztGetChanPWin(c), nullptr);
            EXPECT_EQ(ztGetChanPWinIndex(c), -1);
        }
        newObjects();
        ztPipeWindow *next = newWindow(40, 30, 32, 24);
        frames(2);
        EXPECT_EQ(pipeWindows(), (std::vector<ztPipeWindow *>{first, after, next}));

        // The channels draw again in another window.
        for (ztChannel *c : chans)
            ztAddChan(next, c);
        ztOpenPWin(next);
        frames(2);
        EXPECT_EQ(channelsOf(next), (std::vector<ztChannel *>{chans[0], chans[1]}));
        EXPECT_EQ(ztGetChanPWin(chans[1]), next);

        for (ztChannel *c : chans)
            EXPECT_EQ(ztDelete(c), 1);
        EXPECT_EQ(ztDelete(next), 1);
        EXPECT_EQ(ztDelete(after), 1);
        EXPECT_EQ(pipeWindows(), std::vector<ztPipeWindow *>{first});
        frames(1);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// What a channel or its pipe window holds, deleted: a held object refuses
// (answers 0, nothing changes) until its holder lets it go; objects held
// by id only (an earth/sky, frame statistics, another channel of the
// share group) go at once, and the channel lets them go itself. Frames
// run before and after, and objects made afterwards, which may take the
// freed ids, are never taken for them.
TEST(PipelineDeletion, WhatAChannelHoldsDeletedBetweenFrames)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = newWindow(0, 0, 48, 32);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    ztOpenPWin(pw);
    ztScene *scene = indexedScene();
    ztChanScene(chan, scene);
    frames(1);

    struct Row {
        const char *name;
        // Makes the object and gives it to its holder.
        std::function<void *()> give;
        // What ztDelete answers while it is held.
        int whileHeld;
        // The holder lets it go (nothing for objects deleted while held).
        std::function<void(void *)> letGo;
        // Whether the holder still names the object (of id `id`, -1 when
        // it has none); the object may be gone.
        std::function<bool(void *, int)> named;
    };
    ztChannel *member = NULL;
    const Row rows[] = {
        {"geometry state",
         [&]() -> void * {
             ztGeoState *gs = new ztGeoState;
             gs->setMode(ZTSTATE_ENLIGHTING, 0);
             ztChanGState(chan, gs);
             return gs;
         },
         0, [&](void *) { ztChanGState(chan, NULL); },
         [&](void *o, int) { return ztGetChanGState(chan) == o; }},
        {"state table",
         [&]() -> void * {
             ztList *table = ztNewList(sizeof(void *), 1, NULL);
             static ztGeoState *indexed = [] {
                 ztGeoState *g = new ztGeoState;
                 g->ref();
                 return g;
             }();
             ztAdd(table, indexed);
             ztChanGStateTable(chan, table);
             return table;
         },
         0, [&](void *) { ztChanGStateTable(chan, NULL); },
         [&](void *o, int) { return ztGetChanGStateTable(chan) == o; }},
        {"LOD-state list",
         [&]() -> void * {
             ztList *list = ztNewList(sizeof(void *), 1, NULL);
             ztAdd(list, ztNewLODState());
             ztChanLODStateList(chan, list);
             return list;
         },
         0, [&](void *) { ztChanLODStateList(chan, NULL); },
         [&](void *o, int) { return ztGetChanLODStateList(chan) == o; }},
        {"scene",
         [&]() -> void * {
             ztScene *other = frametest::litScene({{-1, -1, 1, 1, 0}});
             ztChanScene(chan, other);
             return other;
         },
         0, [&](void *) { ztChanScene(chan, scene); },
         [&](void *o, int) { return ztGetChanScene(chan) == o; }},
        {"earth/sky",
         [&]() -> void * {
             ztEarthSky *e = ztNewESky();
             ztESkyMode(e, ZTESKY_CLEAR_METHOD, ZTESKY_CLEAR_FULL_TENT);
             ztChanESky(chan, e);
             return e;
         },
         1, nullptr, [&](void *o, int) { return ztGetChanESky(chan) == o; }},
        {"statistics",
         [&]() -> void * { return ztGetChanFStats(chan); }, 1, nullptr,
         [&](void *o, int) {
             frames(4); // deleted statistics go once the pipe has drawn later frames
             return ztGetChanFStats(chan) == o;
         }},
        {"video channel",
         [&]() -> void * {
             ztPipeVideoChannel *pv = ztNewPVChan(pipe);
             ztPWinAddPVChan(pw, pv);
             ztChanPWinPVChanIndex(chan, 1);
             return pv;
         },
         0, [&](void *o) { ztPWinRemovePVChan(pw, (ztPipeVideoChannel *)o); },
         [&](void *o, int) { return ztGetPWinPVChan(pw, 1) == o; }},
        {"plain window of the window's share group",
         [&]() -> void * {
             ztWindow *w = ztNewWin(NULL);
             ztAttachPWinWin(pw, w);
             return w;
         },
         0, [&](void *o) { ztDetachPWinWin(pw, (ztWindow *)o); },
         [&](void *o, int) {
             const ztList *l = pw->zt_getShareList();
             return l && l->search(o) >= 0;
         }},
        {"share group member",
         [&]() -> void * {
             member = ztNewChan(pipe);
             ztChanScene(member, scene);
             ztAttachChan(chan, member);
             return member;
         },
         1, nullptr,
         [&](void *, int id) {
             for (int i = 0; i < chan->zt_getNumGroup(); i++)
                 if (chan->zt_getShareGroup().getId(i) == id)
                     return true;
             return false;
         }},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        void *obj = row.give();
        const int id = ztGetId(obj);
        frames(2);
        ASSERT_TRUE(row.named(obj, id));
        EXPECT_EQ(ztDelete(obj), row.whileHeld);
        if (row.whileHeld == 0) {
            EXPECT_TRUE(row.named(obj, id)) << "a refused deletion changes nothing";
            frames(2);
            row.letGo(obj);
            EXPECT_EQ(ztDelete(obj), 1);
            // The graphics context the last frame left current names it
            // no more either.
            EXPECT_NE((void *)ztGetCurGStateTable(), obj);
            EXPECT_NE((void *)ztGetCurIndexedGState(0), obj);
            EXPECT_NE((void *)ztGetCurGState(), obj);
        }
        newObjects();
        frames(2);
        // Whatever took the id, the holder does not name it.
        EXPECT_FALSE(row.named(obj, id));
        ztUpdatable *now = id >= 0 ? _ztIdLookup(_ztAppBuffer, id) : NULL;
        if (now) {
            EXPECT_FALSE(row.named(now, id)) << "the id now names another object";
        }
    }
    EXPECT_EQ(chan->zt_getNumGroup(), 0);
    EXPECT_EQ(channelsOf(pw), std::vector<ztChannel *>{chan});
    EXPECT_EQ(ztGetPWinPVChan(pw, 1), nullptr);
    // The window's own video channel is held by the window.
    EXPECT_EQ(ztDelete(ztGetPWinPVChan(pw, 0)), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

namespace held {

// The state a channel's DRAW callback deletes, once, after letting its
// table go and before drawing what the cull recorded with the state.
ztGeoState *doomed = NULL;
int answer = -2;

void draw(ztChannel *chan, void *)
{
    if (doomed) {
        ztChanGStateTable(chan, NULL);
        answer = ztDelete(doomed);
        doomed = NULL;
    }
    ztClearChan(chan);
    ztDraw();
}

} // namespace held

// A geometry state of the table of indexed states a channel holds, named
// by a geometry set's index or by the scene's: the channel holds the
// table's states while it holds the table, so deleting one answers 0 and
// changes nothing until the channel lets it go (the table let go, the
// state removed or replaced, the count dropped, the channel deleted, or a
// DRAW callback that lets the table go and deletes the state before it
// draws what the cull recorded with it); then the deletion answers 1 and
// the frames draw on. A list references nothing of its own, and the table
// nothing once no channel holds it. The LOD-state list references
// nothing: a LOD state deleted from it is looked up with a warning and
// the cull goes on.
TEST(PipelineDeletion, StatesOfAHeldTableGoOnceTheChannelLetsThemGo)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = newWindow(0, 0, 48, 32);
    ztOpenPWin(pw);
    ztScene *byScene = frametest::litScene({{-1, -1, 1, 1, 0}});
    ztSceneGStateIndex(byScene, 0);
    const struct {
        const char *name;
        ztScene *scene;
    } namings[] = {{"named by a geometry set's index", indexedScene()},
                   {"named by the scene's index", byScene}};
    enum LetGo { TABLE, REMOVED, REPLACED, COUNT, COMBINED, CHANNEL, DRAW };
    const struct {
        const char *name;
        LetGo how;
    } ways[] = {{"the channel lets the table go", TABLE},
                {"the state leaves the table", REMOVED},
                {"another state takes its place", REPLACED},
                {"the table's count drops", COUNT},
                {"the table is combined into fewer", COMBINED},
                {"the channel is deleted", CHANNEL},
                {"a DRAW callback lets go and deletes", DRAW}};
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    for (const auto &naming : namings)
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(naming.name) + ", " + way.name);
            ztChannel *chan = ztNewChan(pipe);
            ztChanScene(chan, naming.scene);
            ztChanTravFunc(chan, ZTTRAV_DRAW, held::draw);
            ztList *table = ztNewList(sizeof(void *), 1, NULL);
            ztGeoState *g = ztNewGState(NULL);
            ztGStateMode(g, ZTSTATE_ENLIGHTING, 0);
            ztAdd(table, g);
            EXPECT_EQ(ztGetRef(g), 0) << "a list references nothing of its own";
            ztChanGStateTable(chan, table);
            EXPECT_EQ(ztGetRef(g), 1);
            frames(2);
            ASSERT_EQ(ztGetChanPWin(chan), pw);
            EXPECT_EQ(ztDelete(g), 0);
            EXPECT_EQ(ztGet(table, 0), (void *)g);
            // A state stored while the channel holds the table is held.
            ztGeoState *added = ztNewGState(NULL);
            ztAdd(table, added);
            EXPECT_EQ(ztDelete(added), 0);
            frames(2);

            ztGeoState *other = NULL;
            switch (way.how) {
            case TABLE:
                ztChanGStateTable(chan, NULL);
                break;
            case REMOVED:
                EXPECT_EQ(ztRemove(table, g), 0);
                break;
            case REPLACED:
                other = ztNewGState(NULL);
                ztSet(table, 0, other);
                break;
            case COUNT:
                ztNum(table, 0);
                break;
            case COMBINED: {
                // The table becomes its second state alone: g leaves it.
                ztList *rest = ztNewList(sizeof(void *), 1, NULL);
                ztList *none = ztNewList(sizeof(void *), 1, NULL);
                ztAdd(rest, added);
                ztCombineLists(table, rest, none);
                EXPECT_EQ(ztDelete(rest), 1);
                EXPECT_EQ(ztDelete(none), 1);
                EXPECT_EQ(ztGetNum(table), 1);
                break;
            }
            case CHANNEL:
                EXPECT_EQ(ztDelete(chan), 1);
                chan = NULL;
                break;
            case DRAW:
                held::answer = -2;
                held::doomed = g;
                frames(1);
                EXPECT_EQ(held::answer, 1);
                EXPECT_EQ(ztGetChanGStateTable(chan), nullptr);
                break;
            }
            if (way.how != DRAW) {
                EXPECT_EQ(ztDelete(g), 1);
            }
            if (way.how == COMBINED) {
                // Grown back, the table reveals no state it let go.
                ztNum(table, 2);
                EXPECT_EQ(ztGet(table, 1), nullptr);
            }
            frames(2);
            if (other) {
                EXPECT_EQ(ztDelete(other), 0) << "the state that took its place is held";
            }
            if (chan)
                ztChanGStateTable(chan, NULL);
            // No channel holds the table: it references nothing.
            EXPECT_EQ(ztGetRef(added), 0);
            EXPECT_EQ(ztDelete(added), 1);
            if (other) {
                EXPECT_EQ(ztDelete(other), 1);
            }
            EXPECT_EQ(ztDelete(table), 1);
            if (chan) {
                EXPECT_EQ(ztDelete(chan), 1);
            }
            frames(1);
        }
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});

    // A table two channels hold keeps its states until both let it go.
    ztChannel *a = ztNewChan(pipe), *b = ztNewChan(pipe);
    ztList *table = ztNewList(sizeof(void *), 1, NULL);
    ztGeoState *g = ztNewGState(NULL);
    ztAdd(table, g);
    for (ztChannel *c : {a, b}) {
        ztChanScene(c, namings[0].scene);
        ztChanGStateTable(c, table);
    }
    frames(2);
    ztChanGStateTable(a, NULL);
    EXPECT_EQ(ztDelete(g), 0);
    frames(1);
    ztChanGStateTable(b, NULL);
    EXPECT_EQ(ztDelete(g), 1);
    frames(1);

    // The LOD-state list: its deleted state goes, and every later cull
    // looks it up, warns and goes on.
    ztList *lodStates = ztNewList(sizeof(void *), 1, NULL);
    ztLODState *ls = ztNewLODState();
    ztAdd(lodStates, ls);
    ztChanLODStateList(a, lodStates);
    frames(2);
    EXPECT_EQ(ztGetRef(ls), 0);
    EXPECT_EQ(ztDelete(ls), 1);
    frames(4);
    EXPECT_TRUE(cap.has("Attempt to access deleted object."));
    ztChanLODStateList(a, NULL);
    for (void *o : {(void *)lodStates, (void *)table, (void *)a, (void *)b}) {
        EXPECT_EQ(ztDelete(o), 1);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

namespace tables {

// A table of indexed states let go and deleted, once, from the CULL or
// DRAW callback of `deleter`: the table of `owner`, culled before. What
// the deletion answered, and whether the table was alive and current when
// its owner's DRAW callback ran afterwards.
enum Stage { NONE, CULL, DRAW };
Stage stage = NONE;
ztChannel *deleter = NULL, *owner = NULL;
ztList *doomed = NULL;
int answer = -2;
bool liveAtOwnersDraw = false;

void letGo(ztChannel *chan, Stage at)
{
    if (stage != at || chan != deleter || doomed == NULL || answer != -2)
        return;
    ztChanGStateTable(owner, NULL);
    answer = ztDelete(doomed);
}

void cull(ztChannel *chan, void *)
{
    letGo(chan, CULL);
    ztCull();
}

void draw(ztChannel *chan, void *)
{
    letGo(chan, DRAW);
    if (chan == owner && answer == 1 && doomed) {
        liveAtOwnersDraw =
            ztMemory::getMemory(doomed) == doomed && ztGetCurGStateTable() == doomed;
        doomed = NULL;
    }
    ztClearChan(chan);
    ztDraw();
}

} // namespace tables

// A channel's table of indexed states deleted inside the frame that
// recorded it, from the channel's own CULL callback or from the DRAW
// callback of a channel drawn before it: the deletion answers 1, the
// table stays until the frame is over (its owner draws through it), then
// goes, and the frames draw on without it.
TEST(PipelineDeletion, StateTablesDeletedInsideTheFrameLoop)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = newWindow(0, 0, 48, 32);
    ztOpenPWin(pw);
    ztScene *scene = indexedScene();
    const struct {
        const char *name;
        tables::Stage stage;
        bool byOther;
    } rows[] = {{"its own CULL callback", tables::CULL, false},
                {"the DRAW callback of a channel drawn before it", tables::DRAW, true}};
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ztChannel *first = ztNewChan(pipe), *second = ztNewChan(pipe);
        ztList *table = ztNewList(sizeof(void *), 1, NULL);
        ztGeoState *g = ztNewGState(NULL);
        ztGStateMode(g, ZTSTATE_ENLIGHTING, 0);
        ztAdd(table, g);
        for (ztChannel *c : {first, second}) {
            ztChanScene(c, scene);
            ztChanTravFunc(c, ZTTRAV_CULL, tables::cull);
            ztChanTravFunc(c, ZTTRAV_DRAW, tables::draw);
        }
        ztChanGStateTable(second, table);
        frames(2);
        ASSERT_EQ(channelsOf(pw), (std::vector<ztChannel *>{first, second}));

        tables::stage = row.stage;
        tables::deleter = row.byOther ? first : second;
        tables::owner = second;
        tables::doomed = table;
        tables::answer = -2;
        tables::liveAtOwnersDraw = false;
        frames(1);
        tables::stage = tables::NONE;
        EXPECT_EQ(tables::answer, 1);
        EXPECT_TRUE(tables::liveAtOwnersDraw);
        EXPECT_EQ(ztMemory::getMemory(table), nullptr) << "gone once the frame is over";
        EXPECT_NE((void *)ztGetCurGStateTable(), (void *)table);

        newObjects();
        frames(2);
        EXPECT_EQ(ztGetChanGStateTable(second), nullptr);
        EXPECT_EQ(ztDelete(g), 1);
        for (ztChannel *c : {first, second}) {
            EXPECT_EQ(ztDelete(c), 1);
        }
        frames(1);
    }
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A channel made in a user buffer, in the pipe alone or added to the
// application's pipe window, joined to a channel of the application and
// viewing a scene of its own buffer, deleted before the merge with either
// buffer current: it leaves the pipe's and the window's lists and the
// other channel's group, lets its scene go, and its statistics go a few
// frames later. Objects made afterwards take the freed ids, the frames
// draw on, and the merge that follows brings nothing of it over.
TEST(PipelineDeletion, ChannelsOfAnUnmergedBuffer)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = newWindow(0, 0, 48, 32);
    ztOpenPWin(pw);
    ztChannel *app = ztNewChan(pipe);
    ztChanScene(app, frametest::litScene({{-1, -1, 1, 1, 0}}));
    // Joining channels keep their own scenes.
    ztChanShare(app, ztGetChanShare(app) & ~(unsigned int)ZTCHAN_SHARE_SCENE);
    frames(1);
    ASSERT_EQ(channelsOf(pw), std::vector<ztChannel *>{app});

    const struct {
        const char *name;
        bool inWindow, userCurrent;
    } rows[] = {{"in the pipe, deleted with the user buffer current", false, true},
                {"in the pipe, deleted with the application buffer current", false, false},
                {"in a window, deleted with the user buffer current", true, true},
                {"in a window, deleted with the application buffer current", true, false}};
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ztBuffer *user = ztNewBuffer();
        ztSelectBuffer(user);
        ztChannel *chan = ztNewChan(pipe);
        ztScene *own = frametest::litScene({{-1, -1, 1, 1, 0}});
        ztChanScene(chan, own);
        if (row.inWindow) {
            EXPECT_EQ(ztAddChan(pw, chan), 1);
        }
        EXPECT_EQ(ztAttachChan(app, chan), 1);
        ztFrameStats *stats = ztGetChanFStats(chan);
        ASSERT_NE(stats, nullptr);
        ASSERT_EQ(ztGetPipeNumChans(pipe), 2);
        if (!row.userCurrent)
            ztSelectBuffer(_ztAppBuffer);
        EXPECT_EQ(ztDelete(chan), 1);
        ztSelectBuffer(_ztAppBuffer);

        EXPECT_EQ(ztGetPipeNumChans(pipe), 1);
        EXPECT_EQ(ztGetPipeChan(pipe, 0), app);
        EXPECT_EQ(channelsOf(pw), std::vector<ztChannel *>{app});
        EXPECT_EQ(app->zt_getNumGroup(), 0);
        EXPECT_EQ(ztDelete(own), 1) << "the channel let its scene go";
        newObjects();
        ztPipeWindow *other = newWindow(50, 0, 16, 16);
        frames(4);
        EXPECT_EQ(ztMemory::getMemory(stats), nullptr) << "its statistics went";
        EXPECT_EQ(ztGetPipeNumChans(pipe), 1);

        ztSelectBuffer(user);
        ztMergeBuffer();
        ztSelectBuffer(_ztAppBuffer);
        frames(2);
        EXPECT_EQ(ztGetPipeNumChans(pipe), 1);
        EXPECT_EQ(channelsOf(pw), std::vector<ztChannel *>{app});
        EXPECT_EQ(ztDelete(other), 1);
        EXPECT_EQ(ztDelete(user), 1);
    }
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The last channel that drew goes, and a window opened afterwards starts
// from the library's default texture environment, light model and
// material: they outlive every channel.
TEST(PipelineDeletion, DefaultStatesOutliveTheLastChannel)
{
    frametest::startLibrary();
    ztScene *scene = frametest::litScene({{-1, -1, 1, 1, 0}});
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ztPipeWindow *pw = newWindow(0, 0, 32, 24);
        ztChannel *chan = ztNewChan(ztGetPipe(0));
        ztAddChan(pw, chan);
        ztChanScene(chan, scene);
        ztOpenPWin(pw);
        frames(2);
        EXPECT_EQ(ztDelete(chan), 1);
        EXPECT_EQ(ztGetPipeNumChans(ztGetPipe(0)), 0);
        newObjects();
        frames(1);
        EXPECT_EQ(ztDelete(pw), 1);
    }
    // One more window, opened after them all.
    ztPipeWindow *pw = newWindow(0, 0, 32, 24);
    ztOpenPWin(pw);
    ASSERT_EQ(ztIsPWinOpen(pw), 1);
    float color[4] = {0, 0, 0, 0};
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, color);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

namespace {

// Deletions from inside the frame loop: the callback stage a row deletes
// from, the channel and pipe window whose callbacks delete (NULL: any),
// the deletion (run once, its answer kept) and the channels drawn
// meanwhile.
namespace loop {

enum Stage {
    CHAN_APP,
    CHAN_CULL,
    CHAN_DRAW,
    NODE_APP,
    NODE_CULL,
    NODE_DRAW,
    PWIN_CONFIG,
    STAGE_CONFIG,
    DBASE,
    SWAP,
    NONE
};

Stage stage = NONE;
ztChannel *actor = NULL;
ztPipeWindow *actorWin = NULL;
std::function<int()> deletion;
int answer = -2;
std::vector<ztChannel *> drawn;

void at(Stage s)
{
    if (s != stage || !deletion)
        return;
    std::function<int()> d;
    d.swap(deletion);
    answer = d();
}

void app(ztChannel *chan, void *)
{
    if (actor == NULL || chan == actor)
        at(CHAN_APP);
    ztApp();
}

void cull(ztChannel *chan, void *)
{
    if (actor == NULL || chan == actor)
        at(CHAN_CULL);
    ztCull();
}

// The deletion comes first: what it deleted is still drawn.
void draw(ztChannel *chan, void *)
{
    if (actor == NULL || chan == actor)
        at(CHAN_DRAW);
    ztClearChan(chan);
    ztDraw();
    drawn.push_back(chan);
}

int node(ztTraverser *, void *data)
{
    at((Stage)(intptr_t)data);
    return ZTTRAV_NEXT;
}

void config(ztPipeWindow *pw)
{
    if (pw == actorWin)
        at(PWIN_CONFIG);
}

void stageConfig(int, unsigned int) { at(STAGE_CONFIG); }

void dbase(void *)
{
    at(DBASE);
    ztDBase();
}

void swap(ztPipe *, ztPipeWindow *pw)
{
    if (pw == actorWin)
        at(SWAP);
    ztSwapPWinBuffers(pw);
}

} // namespace loop

} // namespace

// A channel, a pipe window or what a channel holds, deleted from inside a
// callback the frame loop runs: the deletion answers as between frames,
// the frame goes on without touching what went (a channel or window
// deleted before its turn is not drawn, every other one is), and once the
// frame is over the objects are gone as a deletion between frames leaves
// them. Objects made afterwards take the freed ids and draw.
TEST(PipelineDeletion, DeletionsFromInsideTheFrameLoop)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztScene *shared = frametest::litScene({{-1, -1, 1, 1, 5}});
    ztPipeSwapFunc(pipe, loop::swap);
    ztDBaseFunc(loop::dbase);
    ztStageConfigFunc(0, ZTPROC_DRAW, loop::stageConfig);

    // Each stage, with how many channels of the draw order Z, A, B, C are
    // drawn before the deletion: a callback before the draws, the
    // configuration of A's window (after W's channel), A's own draw, or
    // the swap after them all.
    const struct {
        const char *name;
        loop::Stage stage;
        int drawnBefore;
    } stages[] = {
        {"channel APP", loop::CHAN_APP, 0},     {"channel CULL", loop::CHAN_CULL, 0},
        {"channel DRAW", loop::CHAN_DRAW, 2},   {"node APP", loop::NODE_APP, 0},
        {"node CULL", loop::NODE_CULL, 2},      {"node DRAW", loop::NODE_DRAW, 2},
        {"pipe window config", loop::PWIN_CONFIG, 1},
        {"stage config", loop::STAGE_CONFIG, 0}, {"database", loop::DBASE, 0},
        {"swap", loop::SWAP, 4},
    };
    // The windows W, P, Q in the pipe's order hold Z; A, B; C. A's
    // callbacks (and its window P's) delete.
    enum { W, P, Q };
    enum { Z, A, B, C };
    const int windowOf[4] = {W, P, P, Q};
    enum What { CHANNEL, WINDOW, ESKY, SCENE, STATS };
    const struct {
        const char *name;
        What what;
        int which; // the channel or window deleted
    } targets[] = {
        {"its own channel", CHANNEL, A},    {"the next channel", CHANNEL, B},
        {"an earlier channel", CHANNEL, Z}, {"a channel of a later window", CHANNEL, C},
        {"its pipe window", WINDOW, P},     {"a later pipe window", WINDOW, Q},
        {"an earlier pipe window", WINDOW, W}, {"its earth/sky", ESKY, -1},
        {"its scene", SCENE, -1},           {"its statistics", STATS, -1},
    };

    // The windows stay from row to row; one deleted is made again in its
    // place.
    ztPipeWindow *wins[3];
    auto makeWindow = [&](int w) {
        wins[w] = newWindow(40 * w, 0, 32, 24);
        ASSERT_EQ(ztMovePWin(pipe, w, wins[w]), w);
        ztPWinConfigFunc(wins[w], loop::config);
        ztOpenPWin(wins[w]);
    };
    for (int w = 0; w < 3; w++)
        makeWindow(w);

    for (const auto &st : stages)
        for (const auto &tg : targets) {
            SCOPED_TRACE(std::string(tg.name) + " from the " + st.name + " callback");
            // A's scene: a group whose callbacks delete, over a quad in
            // view.
            ztScene *own = ztNewScene();
            ztGroup *hook = ztNewGroup();
            ztAddChild(hook, (ztNode *)frametest::litGeode({-1, -1, 1, 1, 5}));
            ztAddChild((ztGroup *)own, (ztNode *)hook);
            for (int which : {ZTTRAV_APP, ZTTRAV_CULL, ZTTRAV_DRAW}) {
                ztNodeTravFuncs((ztNode *)hook, which, loop::node, NULL);
                const loop::Stage s = which == ZTTRAV_APP    ? loop::NODE_APP
                                      : which == ZTTRAV_CULL ? loop::NODE_CULL
                                                             : loop::NODE_DRAW;
                ztNodeTravData((ztNode *)hook, which, (void *)(intptr_t)s);
            }
            ztEarthSky *esky = ztNewESky();
            ztChannel *chans[4];
            for (int i = 0; i < 4; i++) {
                ztChannel *c = chans[i] = ztNewChan(pipe);
                ztChanScene(c, i == A ? own : shared);
                ztChanTravFunc(c, ZTTRAV_APP, loop::app);
                ztChanTravFunc(c, ZTTRAV_CULL, loop::cull);
                ztChanTravFunc(c, ZTTRAV_DRAW, loop::draw);
                ztAddChan(wins[windowOf[i]], c);
            }
            ztChanESky(chans[A], esky);
            ztFrameStats *stats = ztGetChanFStats(chans[A]);
            frames(1);

            loop::stage = st.stage;
            loop::actor = chans[A];
            loop::actorWin = wins[P];
            loop::answer = -2;
            loop::deletion = [&]() -> int {
                switch (tg.what) {
                case CHANNEL:
                    return ztDelete(chans[tg.which]);
                case WINDOW:
                    return ztDelete(wins[tg.which]);
                case ESKY:
                    return ztDelete(esky);
                case STATS:
                    return ztDelete(stats);
                case SCENE:
                    break;
                }
                EXPECT_EQ(ztDelete(own), 0) << "the channel holds its scene";
                ztChanScene(chans[A], NULL);
                return ztDelete(own);
            };
            if (st.stage == loop::PWIN_CONFIG)
                ztConfigPWin(wins[P]);
            if (st.stage == loop::STAGE_CONFIG)
                ztConfigStage(0, ZTPROC_DRAW);
            loop::drawn.clear();
            ztFrame();
            ASSERT_EQ(loop::answer, 1) << "the deletion ran and answered";
            loop::stage = loop::NONE;

            // What lives on: every channel not deleted, in its window when
            // that was not deleted.
            const int goneChan = tg.what == CHANNEL ? tg.which : -1;
            const int goneWin = tg.what == WINDOW ? tg.which : -1;
            bool alive[4], windowed[4];
            for (int i = 0; i < 4; i++) {
                alive[i] = i != goneChan;
                windowed[i] = alive[i] && windowOf[i] != goneWin;
            }
            // The deletion's frame: drawn are the channels drawn on and
            // those whose turn came before the deletion, each once.
            std::vector<ztChannel *> expected;
            for (int i = 0; i < 4; i++)
                if (windowed[i] || i < st.drawnBefore)
                    expected.push_back(chans[i]);
            EXPECT_EQ(loop::drawn, expected);

            std::vector<ztPipeWindow *> liveWins;
            for (int w = 0; w < 3; w++)
                if (w != goneWin)
                    liveWins.push_back(wins[w]);
            EXPECT_EQ(ztGetPipeNumPWins(pipe), (int)liveWins.size());
            EXPECT_EQ(pipeWindows(), liveWins);
            // The pipe's list: the last channel takes a deleted one's place.
            std::vector<ztChannel *> liveChans(chans, chans + 4);
            if (goneChan >= 0) {
                liveChans[(size_t)goneChan] = liveChans.back();
                liveChans.pop_back();
            }
            EXPECT_EQ(ztGetPipeNumChans(pipe), (int)liveChans.size());
            for (int i = 0; i < (int)liveChans.size(); i++) {
                EXPECT_EQ(ztGetPipeChan(pipe, i), liveChans[(size_t)i]);
            }
            for (int w = 0; w < 3; w++) {
                if (w == goneWin)
                    continue;
                std::vector<ztChannel *> inside;
                for (int i = 0; i < 4; i++)
                    if (windowed[i] && windowOf[i] == w)
                        inside.push_back(chans[i]);
                EXPECT_EQ(channelsOf(wins[w]), inside) << "window " << w;
            }
            for (int i = 0; i < 4; i++) {
                if (alive[i] && !windowed[i]) {
                    EXPECT_EQ(ztGetChanPWin(chans[i]), nullptr);
                }
            }
            if (goneChan != A) {
                EXPECT_EQ(ztGetChanESky(chans[A]) == NULL, tg.what == ESKY);
                EXPECT_EQ(ztGetChanScene(chans[A]) == NULL, tg.what == SCENE);
            }

            // Objects made now may take the freed ids and memory: a
            // window deleted is made again, and a new channel draws in
            // it (else in Q) after the survivors.
            newObjects();
            if (goneWin >= 0)
                makeWindow(goneWin);
            ztChannel *fresh = ztNewChan(pipe);
            ztChanScene(fresh, shared);
            ztChanTravFunc(fresh, ZTTRAV_DRAW, loop::draw);
            ztAddChan(wins[goneWin >= 0 ? goneWin : Q], fresh);
            frames(tg.what == STATS ? 4 : 1);
            if (tg.what == STATS) {
                EXPECT_NE(ztGetChanFStats(chans[A]), stats);
            }
            loop::drawn.clear();
            frames(1);
            expected.clear();
            for (int w = 0; w < 3; w++) {
                for (int i = 0; i < 4; i++)
                    if (windowed[i] && windowOf[i] == w)
                        expected.push_back(chans[i]);
                if (w == (goneWin >= 0 ? goneWin : Q))
                    expected.push_back(fresh);
            }
            EXPECT_EQ(loop::drawn, expected);
            EXPECT_EQ(pipeWindows(), (std::vector<ztPipeWindow *>{wins[W], wins[P], wins[Q]}));

            // The row's objects go between frames.
            liveChans.push_back(fresh);
            for (ztChannel *c : liveChans) {
                EXPECT_EQ(ztDelete(c), 1);
            }
            if (tg.what != ESKY) {
                EXPECT_EQ(ztDelete(esky), 1);
            }
            if (tg.what != SCENE) {
                EXPECT_EQ(ztDelete(own), 1);
            }
            EXPECT_EQ(ztGetPipeNumChans(pipe), 0);
        }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

namespace {

// The churn's model: the pipe's windows in order, each with its channels
// in order and whether it is open, and the share groups of the channels.
struct Model {
    struct Win {
        ztPipeWindow *pw;
        bool open = false;
        std::vector<ztChannel *> chans;
    };
    std::vector<Win> wins;
    std::vector<ztChannel *> chans;                 // in the pipe's order
    std::vector<std::set<ztChannel *>> groups;      // disjoint, two or more

    Win *windowOf(ztChannel *c)
    {
        for (Win &w : wins)
            if (std::find(w.chans.begin(), w.chans.end(), c) != w.chans.end())
                return &w;
        return NULL;
    }
    // A channel leaves its window: the last channel takes its place.
    void leaveWindow(ztChannel *c)
    {
        if (Win *w = windowOf(c)) {
            auto it = std::find(w->chans.begin(), w->chans.end(), c);
            *it = w->chans.back();
            w->chans.pop_back();
        }
    }
    std::set<ztChannel *> *groupOf(ztChannel *c)
    {
        for (auto &g : groups)
            if (g.count(c))
                return &g;
        return NULL;
    }
    void leaveGroup(ztChannel *c)
    {
        if (std::set<ztChannel *> *g = groupOf(c)) {
            g->erase(c);
            if (g->size() < 2)
                groups.erase(groups.begin() + (g - groups.data()));
        }
    }
};

// The step the churn was at, for a report from the sanitizers.
unsigned churnSeed = 0;
int churnStep = -1;

#ifdef ZT_TEST_DEATH_CALLBACK
void reportStep() { fprintf(stderr, "churn seed %u, step %d\n", churnSeed, churnStep); }
#endif

} // namespace

// Windows and channels made, opened, closed, moved, grouped and deleted at
// random, with frames between, against the model above. Half the
// deletions run inside the next frame, from a channel's APP, CULL or DRAW
// callback or the database callback (between frames if no such callback
// ran).
TEST(PipelineDeletion, ChurnOfWindowsAndChannels)
{
    frametest::startLibrary();
#ifdef ZT_TEST_DEATH_CALLBACK
    __sanitizer_set_death_callback(reportStep);
#endif
    ztPipe *pipe = ztGetPipe(0);
    ztScene *scene = frametest::litScene({{-1, -1, 1, 1, 0}});
    ztDBaseFunc(loop::dbase);
    loop::actor = NULL;
    // A window that stays: no default window is made on the first frame.
    ztPipeWindow *base = newWindow(0, 0, 16, 16);
    ztOpenPWin(base);
    Model m;
    m.wins.push_back({base, true, {}});
    frames(1);

    churnSeed = 1080;
    std::mt19937 rng(churnSeed);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    auto anyChan = [&]() { return m.chans[(size_t)pick((int)m.chans.size())]; };
    auto deleteNowOrInFrame = [&](void *obj) {
        if (pick(2) == 0)
            return ztDelete(obj);
        const loop::Stage from[] = {loop::CHAN_APP, loop::CHAN_CULL, loop::CHAN_DRAW,
                                    loop::DBASE};
        loop::stage = from[pick(4)];
        loop::deletion = [obj] { return ztDelete(obj); };
        loop::answer = -2;
        ztFrame();
        loop::at(loop::stage);
        loop::stage = loop::NONE;
        loop::drawn.clear();
        return loop::answer;
    };
    const int steps = 2500;
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    for (churnStep = 0; churnStep < steps; churnStep++) {
        SCOPED_TRACE(testing::Message() << "seed " << churnSeed << " step " << churnStep);
        const int op = pick(100);
        if (op < 3 && m.wins.size() < 4) {
            m.wins.push_back({newWindow(20 * (int)m.wins.size(), 20, 16, 16), false, {}});
        } else if (op < 6 && m.wins.size() > 1) {
            Model::Win &w = m.wins[(size_t)(1 + pick((int)m.wins.size() - 1))];
            ztOpenPWin(w.pw);
            w.open = true;
        } else if (op < 8 && m.wins.size() > 1) {
            Model::Win &w = m.wins[(size_t)(1 + pick((int)m.wins.size() - 1))];
            ztClosePWin(w.pw);
            w.open = false;
        } else if (op < 11 && m.wins.size() > 1) {
            const size_t i = 1 + (size_t)pick((int)m.wins.size() - 1);
            ASSERT_EQ(deleteNowOrInFrame(m.wins[i].pw), 1);
            m.wins.erase(m.wins.begin() + (long)i);
        } else if (op < 21 && m.chans.size() < 8) {
            ztChannel *c = ztNewChan(pipe);
            ztChanScene(c, scene);
            ztChanTravFunc(c, ZTTRAV_APP, loop::app);
            ztChanTravFunc(c, ZTTRAV_CULL, loop::cull);
            ztChanTravFunc(c, ZTTRAV_DRAW, loop::draw);
            m.chans.push_back(c);
            // A new channel joins the pipe's first window.
            m.wins[0].chans.push_back(c);
        } else if (op < 29 && !m.chans.empty()) {
            ztChannel *c = anyChan();
            ASSERT_EQ(deleteNowOrInFrame(c), 1);
            m.leaveWindow(c);
            m.leaveGroup(c);
            // The last channel of the pipe takes its place.
            auto it = std::find(m.chans.begin(), m.chans.end(), c);
            *it = m.chans.back();
            m.chans.pop_back();
        } else if (op < 49 && !m.chans.empty()) {
            ztChannel *c = anyChan();
            Model::Win &w = m.wins[(size_t)pick((int)m.wins.size())];
            EXPECT_EQ(ztAddChan(w.pw, c), (int)(w.chans.size() - (m.windowOf(c) == &w)));
            m.leaveWindow(c);
            w.chans.push_back(c);
        } else if (op < 57 && !m.chans.empty()) {
            ztChannel *c = anyChan();
            Model::Win &w = m.wins[(size_t)pick((int)m.wins.size())];
            EXPECT_EQ(ztRemoveChan(w.pw, c), m.windowOf(c) == &w ? 1 : 0);
            m.leaveWindow(c);
        } else if (op < 68 && m.chans.size() >= 2) {
            ztChannel *a = anyChan(), *b = anyChan();
            EXPECT_EQ(ztAttachChan(a, b), a == b ? -1 : 1);
            if (a != b) {
                std::set<ztChannel *> g{a, b};
                for (ztChannel *c : {a, b})
                    if (std::set<ztChannel *> *old = m.groupOf(c)) {
                        g.insert(old->begin(), old->end());
                        m.groups.erase(m.groups.begin() + (old - m.groups.data()));
                    }
                m.groups.push_back(g);
            }
        } else if (op < 78 && m.chans.size() >= 2) {
            ztChannel *a = anyChan(), *b = anyChan();
            std::set<ztChannel *> *g = m.groupOf(a);
            const bool member = a != b && g && g->count(b);
            EXPECT_EQ(ztDetachChan(a, b), member ? 1 : 0);
            if (member)
                m.leaveGroup(b);
        } else {
            ztFrame();
        }

        // The library against the model.
        ASSERT_EQ(ztGetPipeNumPWins(pipe), (int)m.wins.size());
        for (size_t i = 0; i < m.wins.size(); i++) {
            const Model::Win &w = m.wins[i];
            ASSERT_EQ(ztGetPipePWin(pipe, (int)i), w.pw) << "window " << i;
            ASSERT_EQ(ztGetPWinPipeIndex(w.pw), (int)i);
            ASSERT_EQ(ztIsPWinOpen(w.pw), w.open ? 1 : 0) << "window " << i;
            ASSERT_EQ(channelsOf(w.pw), w.chans) << "window " << i;
        }
        ASSERT_EQ(ztGetPipeNumChans(pipe), (int)m.chans.size());
        for (size_t i = 0; i < m.chans.size(); i++) {
            ztChannel *c = m.chans[i];
            ASSERT_EQ(ztGetPipeChan(pipe, (int)i), c);
            const Model::Win *w = m.windowOf(c);
            ASSERT_EQ(ztGetChanPWin(c), w ? w->pw : nullptr) << "channel " << i;
            const std::set<ztChannel *> *g = m.groupOf(c);
            std::set<ztChannel *> members;
            for (int k = 0; k < c->zt_getNumGroup(); k++)
                members.insert(c->zt_getGroup(k));
            std::set<ztChannel *> expected;
            if (g)
                for (ztChannel *o : *g)
                    if (o != c)
                        expected.insert(o);
            ASSERT_EQ(members, expected) << "channel " << i;
            ASSERT_EQ(c->zt_getNumGroup(), (int)expected.size()) << "channel " << i;
        }
    }
    churnStep = -1;
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
