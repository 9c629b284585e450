// The pipe configuration makes: its screen and size against what the X
// server reports, display names, its lists of pipe windows, channels and
// multiprocess clip textures (through stand-ins of the last two), its
// copies and updates, and its flat interface.
#include <zt.h>

#include "pipe/hooks.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Expected and captured notify messages are compared as whole vectors, so an extra message or a
// changed order fails a test just as a missing one does.
typedef std::vector<std::string> Lines;

// The ASSERT macros return from this helper only, so a failed start is recorded but the calling
// test runs on; callers that need the pipe check it again with their own ASSERT_NE. The capture
// lasts until the helper returns, so it covers start-up and no later message.
void configure()
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}


// The size of each screen, as xdpyinfo reports it.
std::vector<std::pair<int, int>> screenSizes(const std::string &display)
{
    // Standard error is merged in, so when xdpyinfo cannot reach the display its complaint is the
    // text searched here. The search for the screen count then finds nothing and the result is
    // empty, which callers must treat as a failure.
    const std::string s = zttest::run("xdpyinfo -display " + display + " 2>&1");
    std::smatch m;
    std::vector<std::pair<int, int>> sizes;
    if (!std::regex_search(s, m, std::regex("number of screens:\\s+(\\d+)")))
        return sizes;
    const int n = std::stoi(m[1]);
    std::regex dims("dimensions:\\s+(\\d+)x(\\d+) pixels");
    // The dimensions lines are taken in the order xdpyinfo prints them, so the position in the
    // vector serves as the screen number. A default-constructed sregex_iterator marks the end of
    // the matches.
    for (auto it = std::sregex_iterator(s.begin(), s.end(), dims); it != std::sregex_iterator();
         ++it)
        sizes.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    // If the announced number of screens and the dimensions found disagree, the positions can't be
    // relied on as screen numbers. An empty answer makes the caller's size check fail instead of
    // comparing a pipe with the wrong screen.
    if ((int)sizes.size() != n)
        sizes.clear();
    return sizes;
}

// A stand-in for the objects a pipe lists: an updatable with what the
// pipe asks of channels and multiprocess clip textures.
class Item : public ztUpdatable {
public:
    Item() : ztUpdatable(_ztCurrentBuffer) {}
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }

    static Item *make() { return new ((void *)NULL) Item; }
    // The downcast is unchecked. It holds only while each object that reaches the hooks was
    // created as an Item; a real channel or clip texture passed here would be read with the wrong
    // layout.
    static Item *of(ztUpdatable *u) { return static_cast<Item *>(u); }

    ztPipe *pipe = NULL;
    // Slaves are kept by zt id, not by pointer, so whoever adds one must append zt_getztId().
    _ztMPClipTextureList slaves{1};
    // A negative own load time stands for none, which makes the pipe work out a share from its
    // budget and the fraction. The value current starts at -1 so that a test can tell a texture
    // the pipe never gave a time from one that was given 0.
    float own = -1.0f, fraction = 1.0f, current = -1.0f;
    int applied = 0;
    // Set only by the mpctNewSlave hook, so a non-null master shows that the pipe asked for this
    // item itself.
    Item *master = NULL;
};

// Shared by all tests that install the hooks and never emptied by them, so a test must clear it
// before the calls it wants to count.
std::vector<std::string> hookCalls;

// Routes what the pipe asks of a clip texture to the fields of an Item, so the tests can set the
// answers and read back what the pipe stored. The hooks are global and nothing here puts the
// earlier ones back, so they stay in force after the test that installed them.
void installHooks()
{
    _ztPipeHooks.mpctPipe = [](ztUpdatable *u) { return Item::of(u)->pipe; };
    _ztPipeHooks.mpctSetPipe = [](ztUpdatable *u, ztPipe *p) { Item::of(u)->pipe = p; };
    _ztPipeHooks.mpctSlaves = [](ztUpdatable *u) {
        return (const _ztMPClipTextureList *)&Item::of(u)->slaves;
    };
    // Links both ways: the slave points to its master, and the master lists the slave's id, which
    // is how the pipe later finds the slaves when the master is removed. The slave's pipe is left
    // NULL here, since the pipe sets it through mpctSetPipe. The return type is spelled out
    // because the lambda would otherwise return Item *.
    _ztPipeHooks.mpctNewSlave = [](ztUpdatable *u) -> ztUpdatable * {
        Item *slave = Item::make();
        slave->master = Item::of(u);
        Item::of(u)->slaves.appendId(slave->zt_getztId());
        return slave;
    };
    _ztPipeHooks.mpctLoadTimes = [](ztUpdatable *u, float *own, float *fraction) {
        *own = Item::of(u)->own;
        *fraction = Item::of(u)->fraction;
    };
    _ztPipeHooks.mpctSetCurLoadTime = [](ztUpdatable *u, float t) { Item::of(u)->current = t; };
    _ztPipeHooks.mpctApply = [](ztUpdatable *u) {
        Item::of(u)->applied++;
        hookCalls.push_back("apply " + std::to_string(u->zt_getztId()));
    };
}

// The result is only a handle of the right type for the call. The object is no ztChannel, so tests
// must not call channel methods on it; they cast what the pipe returns back to Item * and compare
// addresses.
ztChannel *asChan(Item *i) { return zt_element<ztChannel>(i); }
// (Stand-ins go to the pipe's methods: the flat functions refuse what is
// no MP clip texture.)
ztMPClipTexture *asMPCT(Item *i) { return zt_element<ztMPClipTexture>(i); }

} // namespace

// Walks one pipe through a table of screen and connection name requests. The rows depend on their
// order: each starts from the screen, name and size the row before left, so a row can't be moved
// or dropped without checking those after it.
TEST(Pipe, ScreensAndSizesAgreeWithTheServer)
{
    // Static, so that the server outlives the test body; the library's connection to it would
    // otherwise lose its server while the process still runs. The two screens differ in size,
    // which lets a size alone show which screen the pipe took.
    static std::unique_ptr<zttest::PrivateServer> server(
        new zttest::PrivateServer("-screen 0 320x240x24 -screen 1 200x100x24"));
    ASSERT_TRUE(server->ok());
    const std::string name = server->name();
    // DISPLAY has to be set before configure(), because Xlib takes the default display name from
    // the environment when a connection is opened.
    setenv("DISPLAY", name.c_str(), 1);
    configure();
    const auto sizes = screenSizes(name);
    ASSERT_EQ(sizes.size(), 2u) << "xdpyinfo";
    ASSERT_NE(sizes[0], sizes[1]);
    ztPipe *pipe = ztGetPipe(0);
    ASSERT_NE(pipe, nullptr);
    // The last row needs a connection that fails. A local X server for display 7777 would listen
    // on this socket, so its absence is checked first.
    ASSERT_EQ(access("/tmp/.X11-unix/X7777", F_OK), -1) << "no server at :7777";
    const std::string longName(300, 'x');
    const std::string warn = "2/1 ";
    // Screens 0 and 1 exist, so a request for 7 ends at 1 with a warning. A name ending in .5 is
    // clamped the same way, and the stored name is rewritten to end in .1. A name without a screen
    // number is stored as given, and a later screen change leaves it alone. The 300-character name
    // is refused, leaving the empty name and screen 1 of the row before.
    const struct {
        const char *what;
        std::function<void()> call;
        int screen;
        int size;          // screen whose size the pipe has; -1: none yet, -2: unchanged
        std::string named; // the connection name after the call
        Lines messages;
    } rows[] = {
        {"a new pipe", [] {}, -1, -1, "", {}},
        {"screen 1", [=] { ztPipeScreen(pipe, 1); }, 1, 1, "", {}},
        {"screen 0", [=] { ztPipeScreen(pipe, 0); }, 0, 0, "", {}},
        {"screen 7 of 2", [=] { ztPipeScreen(pipe, 7); }, 1, 1, "",
         {warn + "ztPipe::setScreen() ztPipe 0 screen request of 7 is greater than number of "
                 "available hardware screens (0 - 1). Clamping to screen 1\n"}},
        {"a negative screen", [=] { ztPipeScreen(pipe, -3); }, 1, 1, "", {}},
        {"back to 0", [=] { ztPipeScreen(pipe, 0); }, 0, 0, "", {}},
        {"a name asking for screen 5",
         [=] { ztPipeWSConnectionName(pipe, (name + ".5").c_str()); }, 1, 1, name + ".1",
         {"5/2 ztPipe::setWSConnectionName - selected screen 5 istoo high - clamping to max 1",
          warn + "ztPipe::setScreen() ztPipe 0 screen request of 5 is greater than number of "
                 "available hardware screens (0 - 1). Clamping to screen 1\n"}},
        {"a name of screen 0", [=] { ztPipeWSConnectionName(pipe, (name + ".0").c_str()); }, 0,
         0, name + ".0", {}},
        {"a name without a screen", [=] { ztPipeWSConnectionName(pipe, name.c_str()); }, 0, 0,
         name, {}},
        {"screen 1 through the named connection", [=] { ztPipeScreen(pipe, 1); }, 1, 1, name,
         {}},
        {"no name", [=] { ztPipeWSConnectionName(pipe, ""); }, 1, 1, "", {}},
        {"a name too long", [=] { ztPipeWSConnectionName(pipe, longName.c_str()); }, 1, 1, "",
         {warn + "ztPipe::setWSConnectionName() Connection name of 300 characters is too long "
                 "(at most 255)."}},
        {"a name of no server", [=] { ztPipeWSConnectionName(pipe, ":7777.3"); }, 0, -2,
         ":7777.0",
         {"5/2 ztPipe::setWSConnectionName - selected screen 3 istoo high - clamping to max 0",
          warn + "ztPipe::setScreen() Cannot open connection to :7777.0 for ztPipe 0.Defaulting "
                 "to screen 0\n"}},
    };
    // Kept across rows, since a size of -2 means compare with what the previous row expected. In
    // the last row the screen falls back to 0, but the size must still be the 200x100 of screen 1,
    // because no server answered to give a new one.
    int w = -1, h = -1;
    for (const auto &r : rows) {
        // A fresh capture for each row keeps the messages of one call from being counted against
        // the next. The filter on ztPipe leaves out whatever else the library reports at debug
        // level.
        NotifyCapture cap(ZT_NFY_DEBUG);
        r.call();
        EXPECT_EQ(cap.linesWith({"ztPipe"}), r.messages) << r.what;
        EXPECT_EQ(ztGetPipeScreen(pipe), r.screen) << r.what;
        EXPECT_STREQ(ztGetPipeWSConnectionName(pipe), r.named.c_str()) << r.what;
        if (r.size != -2) {
            w = r.size < 0 ? -1 : sizes[(size_t)r.size].first;
            h = r.size < 0 ? -1 : sizes[(size_t)r.size].second;
        }
        int gw = 0, gh = 0;
        ztGetPipeSize(pipe, &gw, &gh);
        EXPECT_EQ(gw, w) << r.what;
        EXPECT_EQ(gh, h) << r.what;
        EXPECT_EQ(pipe->nb_getHeight(), h) << r.what;
    }
}

TEST(Pipe, DefaultsAndSettings)
{
    configure();
    ztPipe *pipe = ztGetPipe(0);
    ASSERT_NE(pipe, nullptr);
    EXPECT_STREQ(ztGetPipeClassType()->getName(), "ztPipe");
    EXPECT_NE(pipe->isOfType(ztUpdatable::getClassType()), 0);
    EXPECT_EQ(pipe->getType(), ztGetPipeClassType());
    EXPECT_EQ(ztGetPipeLoad(pipe), 0.0f);
    EXPECT_EQ(ztGetPipeSwapFunc(pipe), nullptr);
    EXPECT_EQ(ztGetPipeQuorbId(pipe), -1);
    EXPECT_EQ(pipe->zt_getQuorbpipeCount(), 0);
    EXPECT_EQ(ztGetQuorbpipe(pipe), 0);
    EXPECT_EQ(ztGetPipeNumChans(pipe), 0);
    EXPECT_EQ(ztGetPipeNumPWins(pipe), 0);
    EXPECT_EQ(ztGetPipeNumMPClipTextures(pipe), 0);
    EXPECT_EQ(ztGetPipeChan(pipe, 0), nullptr);
    EXPECT_EQ(ztGetPipePWin(pipe, 0), nullptr);
    EXPECT_EQ(ztGetPipeMPClipTexture(pipe, -1), nullptr);
    EXPECT_EQ(ztGetPipeIncrementalStateChanNum(pipe), -1);
    EXPECT_EQ(ztGetPipeTotalTexLoadTime(pipe), 6.0f);
    EXPECT_EQ(pipe->zt_hasIncState(), 0);
    EXPECT_EQ(pipe->zt_isVClockInited(), 0);
    EXPECT_EQ(pipe->zt_getVClockOffset(), 0);
    EXPECT_EQ(pipe->zt_getAfterSwap(), 0.0);

    // Kept in a variable so that the setter and the comparison convert the same lambda, and so
    // yield the same function pointer; two lambdas with equal bodies would be different functions.
    auto swap = [](ztPipe *, ztPipeWindow *) {};
    ztPipeSwapFunc(pipe, swap);
    EXPECT_EQ(ztGetPipeSwapFunc(pipe), (ztPipeSwapFuncType)swap);
    ztPipeIncrementalStateChanNum(pipe, 2);
    EXPECT_EQ(ztGetPipeIncrementalStateChanNum(pipe), 2);
    ztPipeTotalTexLoadTime(pipe, 3.5f);
    EXPECT_EQ(ztGetPipeTotalTexLoadTime(pipe), 3.5f);
    pipe->nb_setSize(10, 20);
    int w, h;
    ztGetPipeSize(pipe, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
    // Both results are optional: the call has to accept NULL for each.
    ztGetPipeSize(pipe, NULL, NULL);

    // Without pipe windows or clip textures the list calls find nothing.
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztMovePWin(pipe, 0, NULL), -1);
    ztAddMPClipTexture(pipe, NULL);
    // On a valid pipe, removing what is not listed answers 0. The -1 is kept for a NULL pipe, as
    // FlatInterfaceRefusesNull checks.
    EXPECT_EQ(ztRemoveMPClipTexturePipe(pipe, NULL), 0);
    ztBindPipeVChans(pipe);
    ztUnbindPipePVChans(pipe);
    EXPECT_TRUE(cap.lines().empty());

    // The incremental state records and replays an empty list.
    pipe->zt_applyIncrementalState();
    pipe->zt_drawIncrementalState();
}

TEST(Pipe, ListsOfPipeWindowsAndChannels)
{
    configure();
    installHooks();
    ztPipe *pipe = ztGetPipe(0);
    ztPipe *other = new ztPipe(_ztAppBuffer, NULL);
    ztPipeWindow *a = new ztPipeWindow(pipe), *b = new ztPipeWindow(pipe),
                 *c = new ztPipeWindow(pipe), *d = new ztPipeWindow(other);
    // The window already joined the pipe when it was constructed. Adding it again must leave one
    // entry at its old place, which the order and indexes checked below confirm.
    pipe->zt_addPWin(a);
    auto order = [&] {
        std::vector<ztPipeWindow *> v;
        for (int i = 0; i < ztGetPipeNumPWins(pipe); i++)
            v.push_back(ztGetPipePWin(pipe, i));
        return v;
    };
    // Each window holds its own index in the pipe's list, and a move has to renumber every window
    // it shifts, not only the one moved. This is compared with the real order after each step.
    auto indexes = [&] {
        return std::vector<int>{a->nb_getPipeIndex(), b->nb_getPipeIndex(), c->nb_getPipeIndex()};
    };
    EXPECT_EQ(order(), (std::vector<ztPipeWindow *>{a, b, c}));
    EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ztGetPipePWin(pipe, 3), nullptr);
    EXPECT_EQ(ztGetPipePWin(pipe, -1), nullptr);

    // Each move starts from the order the one before left, and a failed move must change nothing.
    // Moving c to 0 turns a, b, c into c, a, b, so the indexes of a, b and c become 1, 2 and 0.
    // With three windows the highest index is 2, so 3 is refused with a message, while a window of
    // another pipe is refused silently.
    const struct {
        const char *what;
        int index;
        ztPipeWindow *pwin;
        int answer;
        std::vector<ztPipeWindow *> order;
        std::vector<int> indexes; // of a, b, c
        Lines messages;
    } moves[] = {
        {"the third first", 0, c, 0, {c, a, b}, {1, 2, 0}, {}},
        {"back to the end", 2, c, 2, {a, b, c}, {0, 1, 2}, {}},
        {"past the end", 3, a, -1, {a, b, c}, {0, 1, 2},
         {"2/2 ztList::move() - index of 3 is beyond max of 2"}},
        {"a negative index", -1, a, -1, {a, b, c}, {0, 1, 2},
         {"2/1 ztList::move() - index of -1 is negative"}},
        {"a window of another pipe", 0, d, -1, {a, b, c}, {0, 1, 2}, {}},
        {"the middle one last", 2, b, 2, {a, c, b}, {0, 2, 1}, {}},
    };
    for (const auto &m : moves) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztMovePWin(pipe, m.index, m.pwin), m.answer) << m.what;
        EXPECT_EQ(order(), m.order) << m.what;
        EXPECT_EQ(indexes(), m.indexes) << m.what;
        EXPECT_EQ(cap.lines(), m.messages) << m.what;
    }

    // Channels: registered once, in order; the last takes a removed one's
    // place.
    Item *x = Item::make(), *y = Item::make(), *z = Item::make();
    // The answer is the channel's index, so adding x a second time gives 0 again and the next new
    // channel, z, still gets 2.
    EXPECT_EQ(pipe->zt_addChan(asChan(x)), 0);
    EXPECT_EQ(pipe->zt_addChan(asChan(y)), 1);
    EXPECT_EQ(pipe->zt_addChan(asChan(x)), 0);
    EXPECT_EQ(pipe->zt_addChan(asChan(z)), 2);
    // Removal answers 1 if the channel was listed and 0 if not. Out of x, y, z, taking x away
    // moves z into slot 0 and leaves y at 1, so a channel's index is not stable across removals.
    EXPECT_EQ(pipe->zt_removeChan(asChan(x)), 1);
    EXPECT_EQ(pipe->zt_removeChan(asChan(x)), 0);
    ASSERT_EQ(ztGetPipeNumChans(pipe), 2);
    EXPECT_EQ((Item *)ztGetPipeChan(pipe, 0), z);
    EXPECT_EQ((Item *)ztGetPipeChan(pipe, 1), y);

    // The screen size for a pipe window to open comes from the pipe's
    // first window.
    ztPipe *third = new ztPipe(_ztAppBuffer, NULL);
    third->zt_initScreenApp();
    EXPECT_EQ(third->nb_getScreen(), -1) << "no window";
    ztPipeWindow *w = new ztPipeWindow(third);
    // The screen is set on the window's own render window, not on the pipe, so the pipe can only
    // get 0 by asking its first window. Until then the pipe's screen stays at -1.
    w->zt_getPRWin()->setScreen(0);
    third->zt_initScreenApp();
    EXPECT_EQ(third->nb_getScreen(), 0);
    int sw, sh;
    third->nb_getSize(&sw, &sh);
    EXPECT_EQ(sw, DisplayWidth(ztCurXDisplay, 0));
    EXPECT_EQ(sh, DisplayHeight(ztCurXDisplay, 0));
    third->zt_initScreenDraw();
    EXPECT_EQ(third->nb_getScreen(), 0);
}

TEST(Pipe, MultiprocessClipTextures)
{
    configure();
    installHooks();
    ztPipe *pipe = ztGetPipe(0);
    ztPipe *other = new ztPipe(_ztAppBuffer, NULL);
    auto ids = [](ztPipe *p) {
        std::vector<Item *> v;
        for (int i = 0; i < ztGetPipeNumMPClipTextures(p); i++)
            v.push_back((Item *)ztGetPipeMPClipTexture(p, i));
        return v;
    };

    // Two textures without a load time of their own share the budget by
    // their fractions; one with its own keeps it.
    Item *u = Item::make(), *v = Item::make(), *k = Item::make();
    // The figures follow from the total of 6 less the own times, divided by the number of textures
    // without one, times the fraction. Alone, u gets 6. With k keeping 3, the other 3 is split
    // over two textures, 1.5 each, so u gets 1.5 and v, with fraction 2, gets 3. The fractions are
    // not normalised: u and v together get 4.5.
    v->fraction = 2.0f;
    k->own = 3.0f;
    pipe->nb_addMPClipTexture(asMPCT(u));
    EXPECT_EQ(u->current, 6.0f);
    pipe->nb_addMPClipTexture(asMPCT(v));
    pipe->nb_addMPClipTexture(asMPCT(k));
    EXPECT_EQ(ids(pipe), (std::vector<Item *>{u, v, k}));
    EXPECT_EQ(u->pipe, pipe);
    EXPECT_EQ(pipe->zt_hasIncState(), 1);
    EXPECT_FLOAT_EQ(u->current, 1.5f);
    EXPECT_FLOAT_EQ(v->current, 3.0f);
    EXPECT_EQ(k->current, -1.0f);
    // Changing the total shares it out again at once. Here k's own 3 exceeds the total of 0, and
    // the shares must stop at 0 instead of going negative.
    ztPipeTotalTexLoadTime(pipe, 0.0f);
    EXPECT_EQ(u->current, 0.0f);
    EXPECT_EQ(v->current, 0.0f);

    // Added again, or beside a slave already there: noted, nothing added.
    Item *master = Item::make();
    // The master itself is on no pipe, but it lists k, which is already on this one. The pipe has
    // to look through the slave ids to notice that.
    master->slaves.appendId(k->zt_getztId());
    NotifyCapture cap(ZT_NFY_DEBUG);
    pipe->nb_addMPClipTexture(asMPCT(u));
    pipe->nb_addMPClipTexture(asMPCT(master));
    // The messages hold addresses, so the expected text is built at run time with the same %p
    // formatting.
    char expect[2][256];
    snprintf(expect[0], sizeof expect[0],
             "5/5 ztPipe::nb_addMPClipTexture: clip texture %p is already attached to pipe %p\n",
             (void *)u, (void *)pipe);
    snprintf(expect[1], sizeof expect[1],
             "5/5 ztPipe::nb_addMPClipTexture: slave of clip texture %p (%p) is already attached "
             "to pipe %p\n",
             (void *)master, (void *)k, (void *)pipe);
    EXPECT_EQ(cap.linesWith({"ztPipe"}), (Lines{expect[0], expect[1]}));
    EXPECT_EQ(ids(pipe).size(), 3u);

    // One attached to another pipe is attached through a new slave.
    Item *shared = Item::make();
    // The order matters: this first call makes other the owner, so the next one finds the texture
    // taken and asks the hook for a slave. The slave lands at index 3, after u, v and k, and
    // shared keeps its own pipe.
    other->nb_addMPClipTexture(asMPCT(shared));
    pipe->nb_addMPClipTexture(asMPCT(shared));
    ASSERT_EQ(ids(pipe).size(), 4u);
    Item *slave = ids(pipe)[3];
    EXPECT_EQ(slave->master, shared);
    EXPECT_EQ(slave->pipe, pipe);
    EXPECT_EQ(shared->pipe, other);

    // Applied once a frame, in list order, through a display list or not.
    hookCalls.clear();
    pipe->zt_applyIncrementalState();
    pipe->zt_applyIncrementalStateNoDList();
    Lines applied;
    for (Item *i : ids(pipe))
        applied.push_back("apply " + std::to_string(i->zt_getztId()));
    // Both calls walk the same list of four textures, so eight entries are expected: the list in
    // order, then the same again.
    Lines twice = applied;
    twice.insert(twice.end(), applied.begin(), applied.end());
    EXPECT_EQ(hookCalls, twice);

    // Removing a master takes its slaves off their pipes.
    EXPECT_EQ(other->nb_removeMPClipTexture(asMPCT(shared)), 1);
    EXPECT_EQ(shared->pipe, nullptr);
    EXPECT_EQ(slave->pipe, nullptr);
    EXPECT_EQ(ids(pipe), (std::vector<Item *>{u, v, k}));
    EXPECT_EQ(other->nb_removeMPClipTexture(asMPCT(shared)), 0);
    EXPECT_EQ(pipe->nb_removeMPClipTexture(asMPCT(v)), 1);
    EXPECT_EQ(ids(pipe), (std::vector<Item *>{u, k}));
    EXPECT_EQ(pipe->zt_hasIncState(), 1) << "kept for good";
}

TEST(Pipe, CopiesTakeTheUpdates)
{
    configure();
    ztPipe *pipe = ztGetPipe(0);
    ztBuffer *user = new ((void *)NULL) ztBuffer(NULL, 0, 0, 1);
    Item *chan = Item::make(), *mpct = Item::make();
    pipe->zt_addChan(asChan(chan));
    new ztPipeWindow(pipe);
    ztPipe *copy = static_cast<ztPipe *>(pipe->zt_bufferClone(user));
    ASSERT_NE(copy, nullptr);
    // A copy keeps the id of its original, and the buffer's idTable maps that id to the buffer's
    // own copy.
    EXPECT_EQ(copy->zt_getztId(), pipe->zt_getztId());
    EXPECT_EQ(user->idTable[copy->zt_getztId()], copy);
    EXPECT_EQ(copy->nb_getNumPWins(), 1) << "the window list comes along";
    EXPECT_EQ(copy->nb_getNumChans(), 0) << "the channels arrive as an update";

    auto swap = [](ztPipe *, ztPipeWindow *) {};
    pipe->zt_setPhase(ZTPHASE_LIMIT);
    pipe->nb_setSwapFunc(swap);
    pipe->zt_setFieldsPerFrame(4);
    pipe->zt_setFrameCount(9);
    pipe->nb_setIncrementalStateChanNum(3);
    pipe->nb_setTotalTexLoadTime(2.0f);
    pipe->nb_addMPClipTexture(asMPCT(mpct));
    // Pairs each update code with a test of the one setting it carries. The settings above are
    // changed after the clone was made, so the copy still holds the old values until the matching
    // code is applied.
    const struct {
        int code;
        std::function<bool()> copied;
    } updates[] = {
        {3, [&] { return copy->zt_getPhase() == ZTPHASE_LIMIT; }},
        {4, [&] { return copy->nb_getSwapFunc() == (ztPipeSwapFuncType)swap; }},
        {6, [&] { return copy->zt_getFieldsPerFrame() == 4; }},
        {7, [&] { return copy->nb_getNumChans() == 1; }},
        {9, [&] { return copy->zt_getFrameCount() == 9; }},
        {15, [&] { return copy->nb_getNumMPClipTextures() == 1 && copy->zt_hasIncState(); }},
        {16, [&] { return copy->nb_getTotalTexLoadTime() == 2.0f; }},
        {17, [&] { return copy->nb_getIncrementalStateChanNum() == 3; }},
    };
    for (const auto &u : updates) {
        // Checked before as well as after, so that a setting which came along with the clone or
        // with an earlier code can't pass for the work of this one.
        EXPECT_FALSE(u.copied()) << u.code << " before";
        copy->zt_applyUpdate(pipe, u.code);
        EXPECT_TRUE(u.copied()) << u.code;
    }
    NotifyCapture cap(ZT_NFY_WARN);
    copy->zt_applyUpdate(pipe, 12);
    EXPECT_EQ(cap.lines(), Lines{"2/6 Attempt to apply unknown ztUpdatable update 12 to object "
                                 "of type ztPipe whose id is 0."});

    // The draw stage's copy takes all but the texture-load budget.
    ztPipe *draw = static_cast<ztPipe *>(pipe->zt_bufferClone(user));
    // Both settings are changed after the draw copy was made. The copy then takes the new phase
    // but keeps the budget of 2 that the pipe had when it was cloned, not the 4 set here.
    pipe->zt_setPhase(ZTPHASE_FLOAT);
    pipe->nb_setTotalTexLoadTime(4.0f);
    draw->zt_copyToDraw(pipe);
    EXPECT_EQ(draw->zt_getPhase(), ZTPHASE_FLOAT);
    EXPECT_EQ(draw->nb_getTotalTexLoadTime(), 2.0f);

    // Copies share what the draw stage hands back; the last one frees it.
    user->zt_destroyUpdatable(copy, 0);
    // Both copies are destroyed before their buffer is deleted, and the original pipe must still
    // be able to read its after-swap time once they are gone.
    user->zt_destroyUpdatable(draw, 0);
    delete user;
    EXPECT_EQ(pipe->zt_getAfterSwap(), 0.0);
}

TEST(Pipe, FlatInterfaceRefusesNull)
{
    configure();
    // Each entry answers true if the call gave its neutral result. Functions that return nothing
    // are called through the comma operator and yield true, so for those only the message below is
    // a real check. A new flat pipe function has to be added here by hand.
    const struct {
        const char *name;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztPipeSwapFunc", [] { return ztPipeSwapFunc(NULL, NULL), true; }},
        {"ztGetPipeSwapFunc", [] { return ztGetPipeSwapFunc(NULL) == NULL; }},
        {"ztGetPipeLoad", [] { return ztGetPipeLoad(NULL) == -1.0f; }},
        {"ztGetPipeSize",
         [] {
             int w = 3, h = 4;
             // The results must be left untouched on a NULL pipe, so the 3 and 4 put in beforehand
             // have to survive.
             ztGetPipeSize(NULL, &w, &h);
             return w == 3 && h == 4;
         }},
        {"ztPipeScreen", [] { return ztPipeScreen(NULL, 0), true; }},
        {"ztGetPipeScreen", [] { return ztGetPipeScreen(NULL) == -1; }},
        {"ztPipeWSConnectionName", [] { return ztPipeWSConnectionName(NULL, ":0"), true; }},
        {"ztGetPipeWSConnectionName", [] { return ztGetPipeWSConnectionName(NULL) == NULL; }},
        {"ztGetPipeMPClipTexture", [] { return ztGetPipeMPClipTexture(NULL, 0) == NULL; }},
        {"ztGetPipeNumMPClipTextures", [] { return ztGetPipeNumMPClipTextures(NULL) == -1; }},
        {"ztGetPipeChan", [] { return ztGetPipeChan(NULL, 0) == NULL; }},
        {"ztGetPipeNumChans", [] { return ztGetPipeNumChans(NULL) == -1; }},
        {"ztGetPipePWin", [] { return ztGetPipePWin(NULL, 0) == NULL; }},
        {"ztGetPipeNumPWins", [] { return ztGetPipeNumPWins(NULL) == -1; }},
        {"ztPipeIncrementalStateChanNum",
         [] { return ztPipeIncrementalStateChanNum(NULL, 1), true; }},
        {"ztGetPipeIncrementalStateChanNum",
         [] { return ztGetPipeIncrementalStateChanNum(NULL) == -1; }},
        {"ztGetPipeQuorbId", [] { return ztGetPipeQuorbId(NULL) == -1; }},
        {"ztBindPipeVChans", [] { return ztBindPipeVChans(NULL), true; }},
        {"ztUnbindPipePVChans", [] { return ztUnbindPipePVChans(NULL), true; }},
        {"ztMovePWin", [] { return ztMovePWin(NULL, 0, NULL) == -1; }},
        {"ztAddMPClipTexture", [] { return ztAddMPClipTexture(NULL, NULL), true; }},
        {"ztRemoveMPClipTexturePipe", [] { return ztRemoveMPClipTexturePipe(NULL, NULL) == -1; }},
        {"ztPipeTotalTexLoadTime", [] { return ztPipeTotalTexLoadTime(NULL, 1.0f), true; }},
        {"ztGetPipeTotalTexLoadTime", [] { return ztGetPipeTotalTexLoadTime(NULL) == -1.0f; }},
    };
    for (const auto &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        // Exactly one message is expected, naming the function called, so a function that passes
        // NULL on to another flat function and draws a second complaint fails.
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL ztPipe*."})
            << c.name;
    }
}

// Every flat function of start-up, the process model, the stage table,
// the rates and the pipe is in libzt's dynamic symbol table.
TEST(Pipe, FlatFunctionsAreExported)
{
    // Lists only the dynamic symbols the library defines itself, so a function it merely refers to
    // does not count as exported.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztInit", "ztIsInited", "_ztInitClasses", "ztCreateProcessFunc", "ztGetCreateProcessFunc",
        "ztProcessMiscCPU", "ztGetProcessMiscCPU", "_ztEnableKavelStats", "_ztEnableCleanStats",
        "_ztEnableUpdateStats", "ztInitGfx", "_ztInitGfxModes", "ztGetPipe", "ztInitPipe",
        "ztMultiprocess", "ztGetMultiprocess", "ztGetMPBitmask", "ztMultipipe", "ztGetMultipipe",
        "ztQuorbpipe", "ztGetQuorbpipe", "ztMultithread", "ztGetMultithread", "ztGetPID",
        "ztGetStage", "ztGetPIDName", "ztGetStageName", "ztPrintProcessState", "_ztSproc",
        "_ztFork", "ztConfig", "ztIsConfiged", "ztPhase", "ztGetPhase", "ztOverload",
        "ztGetOverloadResult", "ztVideoRate", "ztGetVideoRate", "ztFrameRate", "ztGetFrameRate",
        "ztFieldRate", "ztGetFieldRate", "ztGetFrameCount", "_ztGetAppFrameCount",
        "_ztIsVClockInited", "ztStageConfigFunc", "ztGetStageConfigFunc", "ztConfigStage",
        "ztGetPipeClassType", "ztPipeSwapFunc", "ztGetPipeSwapFunc", "ztGetPipeLoad",
        "ztGetPipeSize", "ztPipeScreen", "ztGetPipeScreen", "ztPipeWSConnectionName",
        "ztGetPipeWSConnectionName", "ztGetPipeMPClipTexture", "ztGetPipeNumMPClipTextures",
        "ztGetPipeChan", "ztGetPipeNumChans", "ztGetPipePWin", "ztGetPipeNumPWins",
        "ztPipeIncrementalStateChanNum", "ztGetPipeIncrementalStateChanNum", "ztGetPipeQuorbId",
        "ztBindPipeVChans", "ztUnbindPipePVChans", "ztMovePWin", "ztAddMPClipTexture",
        "ztRemoveMPClipTexturePipe", "ztPipeTotalTexLoadTime", "ztGetPipeTotalTexLoadTime",
    };
    // The T marks a global symbol in the code section. The space before the name and the newline
    // after it force a whole-name match: without the newline, ztGetPipe would be found inside
    // ztGetPipeLoad. A function that lost its C linkage would be listed under a mangled name and
    // fail here.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
