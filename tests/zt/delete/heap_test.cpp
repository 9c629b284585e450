// Every deleted object gives back all it took: objects of each kind made
// and deleted between frames a couple of thousand times leave the heap in
// use (as the allocator counts it) where it was once the first few
// hundred cycles have filled the pools and tables. The frames draw a
// channel in a small window; each kind's objects meet it the way an
// application's would (a channel drawn beside it, an earth/sky or a state
// table given to it, a scene viewed by it).
#include <gtest/gtest.h>

#include "frametest.h"

#include <ztGeoState.h>
#include <ztList.h>

#include "support/heap.h"

#include <GL/gl.h>

#include <functional>
#include <stdio.h>
#include <vector>

namespace {

const int kCycles = 2000;
const int kSettled = 300;
// Bytes the heap in use may differ by between the settled cycle and the
// last: one id kept per cycle already grows a table by kilobytes.
const long kSlack = 1024;

struct Kind {
    const char *name;
    // Makes the object and gives it to what uses it.
    std::function<void *()> make;
    // Lets it go and deletes it: answers ztDelete's answer (1).
    std::function<int(void *)> remove;
};

int deleteIt(void *obj) { return ztDelete(obj); }

struct Pipeline {
    ztPipe *pipe;
    ztPipeWindow *pw;
    ztChannel *chan;
    ztScene *scene;

    Pipeline()
    {
        frametest::startLibrary();
        pipe = ztGetPipe(0);
        pw = ztNewPWin(pipe);
        ztPWinOriginSize(pw, 0, 0, 16, 16);
        ztOpenPWin(pw);
        scene = frametest::litScene({{-1, -1, 1, 1, 0}});
        chan = ztNewChan(pipe);
        ztChanScene(chan, scene);
        ztFrame();
    }
};

// Runs the cycles of each kind: make, frame, delete; the heap in use is
// read at the start of a cycle, when the deferred deletions of the cycles
// before are as far along as ever, at the settled cycle and the last.
void cycle(const std::vector<Kind> &kinds, int cycles = kCycles, int settledAt = kSettled)
{
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        long settled = 0, last = 0;
        int answers = 0;
        for (int c = 0; c < cycles; c++) {
            if (c == settledAt)
                settled = (long)zttest::heapInUse();
            if (c == cycles - 1)
                last = (long)zttest::heapInUse();
            void *obj = k.make();
            ztFrame();
            answers += k.remove(obj);
        }
        printf("%-28s heap %ld at cycle %d, %+ld at cycle %d\n", k.name, settled, settledAt,
               last - settled, cycles - 1);
        EXPECT_EQ(answers, cycles) << "every deletion answers 1";
        EXPECT_LE(last - settled, kSlack);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace

// Channels, the costliest to make, have a test of their own.
TEST(HeapAfterDeletions, ChannelsGiveBackAllTheyTook)
{
    Pipeline p;
    cycle({{"channel",
            [&]() -> void * {
                ztChannel *c = ztNewChan(p.pipe); // drawn in the first window
                ztChanScene(c, p.scene);
                return c;
            },
            deleteIt}});
}

// Channels made in a user buffer, in the pipe alone or in a pipe window of
// the application, and deleted before any merge with either buffer
// current: a few dozen leave the heap where it was, their frame
// statistics included. The frames run with the application buffer
// current; the buffer goes after its channel, unmerged.
TEST(HeapAfterDeletions, ChannelsOfUnmergedBuffersGiveBackAllTheyTook)
{
    Pipeline p;
    ztBuffer *user = NULL;
    auto kind = [&](const char *name, bool inWindow, bool userCurrent) -> Kind {
        return {name,
                [&p, &user, inWindow]() -> void * {
                    user = ztNewBuffer();
                    ztSelectBuffer(user);
                    ztChannel *c = ztNewChan(p.pipe);
                    if (inWindow)
                        ztAddChan(p.pw, c);
                    ztSelectBuffer(_ztAppBuffer);
                    return c;
                },
                [&user, userCurrent](void *c) {
                    if (userCurrent)
                        ztSelectBuffer(user);
                    const int answer = ztDelete(c);
                    ztSelectBuffer(_ztAppBuffer);
                    return answer + ztDelete(user) - 1;
                }};
    };
    cycle({kind("in the pipe, user buffer current", false, true),
           kind("in the pipe, app buffer current", false, false),
           kind("in a window, user buffer current", true, true),
           kind("in a window, app buffer current", true, false)},
          48, 16);
}

TEST(HeapAfterDeletions, PipelineObjectsGiveBackAllTheyTook)
{
    Pipeline p;
    cycle({
        {"pipe window", [&]() -> void * { return ztNewPWin(p.pipe); }, deleteIt},
        {"pipe video channel", [&]() -> void * { return ztNewPVChan(p.pipe); }, deleteIt},
        {"earth/sky of a channel",
         [&]() -> void * {
             ztEarthSky *e = ztNewESky();
             ztChanESky(p.chan, e);
             return e;
         },
         deleteIt},
        {"frame statistics", []() -> void * { return ztNewFStats(); }, deleteIt},
        {"MP clip texture", []() -> void * { return ztNewMPClipTexture(); }, deleteIt},
    });
}

TEST(HeapAfterDeletions, NodesAndStatesGiveBackAllTheyTook)
{
    Pipeline p;
    cycle({
        {"group of a lit geode",
         []() -> void * {
             ztGroup *g = ztNewGroup();
             ztAddChild(g, (ztNode *)frametest::litGeode({-1, -1, 1, 1, 0}));
             return g;
         },
         deleteIt},
        {"scene a channel views",
         [&]() -> void * {
             ztScene *s = frametest::litScene({{-1, -1, 1, 1, 0}});
             ztChanScene(p.chan, s);
             return s;
         },
         [&](void *s) {
             ztChanScene(p.chan, p.scene);
             return ztDelete(s);
         }},
        {"light source", []() -> void * { return ztNewLSource(); }, deleteIt},
        {"LOD state", []() -> void * { return ztNewLODState(); }, deleteIt},
        {"geometry state", []() -> void * { return ztNewGState(NULL); }, deleteIt},
        {"state table of a channel",
         [&]() -> void * {
             ztList *table = ztNewList(sizeof(void *), 1, NULL);
             ztAdd(table, ztNewGState(NULL));
             ztChanGStateTable(p.chan, table);
             return table;
         },
         [&](void *t) {
             ztChanGStateTable(p.chan, NULL);
             ztList *table = static_cast<ztList *>(t);
             const int state = ztDelete(ztGet(table, 0));
             return state + ztDelete(table) - 1;
         }},
        {"list", []() -> void * { return ztNewList(sizeof(void *), 4, NULL); }, deleteIt},
        {"display list", []() -> void * { return ztNewDList(ZTDL_FLAT, 64, NULL); }, deleteIt},
    });
}
