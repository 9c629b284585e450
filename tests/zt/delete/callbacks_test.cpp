// Deletions from a node's callbacks in the frame loop: a node's own geode,
// one of its geometry sets, a text node's string or the node's parent,
// deleted from the application, cull or draw callback, with sets drawn at
// once or sorted into bins first. The frame goes on with what it started,
// and every deleted object is destroyed a few frames later.
#include <gtest/gtest.h>

#include "frametest.h"
#include "textfixture.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztString.h>

#include <GL/gl.h>

#include <functional>
#include <set>
#include <string>

namespace {

using frametest::block;

// The objects destroyed, seen through a user-data slot's delete callback.
int slot = -1;
std::set<const void *> destroyed;

void noteDestroyed(ztObject *obj)
{
    destroyed.insert(obj);
    ztMemory::checkDelete(obj->getUserData(slot));
}

template <class T> T *tracked(T *obj)
{
    void *mark = ztMemory::malloc(4, NULL);
    obj->setUserData(slot, mark);
    return obj;
}

// A quad over x0..x1, z0..z1 facing the eye; with a geometry state it is
// sorted into a bin, without one it is drawn as the cull meets it.
ztGeoSet *quadSet(float x0, float x1, ztGeoState *state)
{
    ztGeoSet *gs = tracked(new ztGeoSet);
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                block<float>({x0, 0, -1, x1, 0, -1, x1, 0, 1, x0, 0, 1}), NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, block<float>({1, 1, 1, 1}), NULL);
    if (state)
        gs->setGState(state);
    return gs;
}

void clearAndDraw(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
}

// A scene: a group holding a geode of two quads, one partly out of view,
// and a text node of one string.
struct Scene {
    ztScene *scene;
    ztGroup *parent;
    ztGeode *geode;
    ztGeoSet *sets[2];
    ztText *text;
    ztString *string;
};

Scene makeScene(ztFont *font, bool sorted)
{
    ztGeoState *state = NULL;
    if (sorted) {
        state = new ztGeoState;
        state->setMode(ZTSTATE_ENLIGHTING, 0);
    }
    Scene s;
    s.scene = ztNewScene();
    s.parent = tracked(ztNewGroup());
    s.geode = tracked(ztNewGeode());
    s.sets[0] = quadSet(-2, -1, state);
    // Partly outside the view: the cull tests each set's box.
    s.sets[1] = quadSet(1, 8, state);
    s.text = tracked(ztNewText());
    s.string = tracked(ztNewString(NULL));
    s.string->setFont(font);
    s.string->setString("AB");
    if (state)
        s.string->setGState(state);
    for (ztGeoSet *g : s.sets)
        ztAddGSet(s.geode, g);
    ztAddString(s.text, s.string);
    ztAddChild(s.parent, (ztNode *)s.geode);
    ztAddChild(s.parent, (ztNode *)s.text);
    ztAddChild((ztGroup *)s.scene, (ztNode *)s.parent);
    return s;
}

// What a callback deletes, once.
struct Deletion {
    std::function<void()> remove;
    bool done = false;
};

int deleteOnce(ztTraverser *, void *data)
{
    Deletion *d = static_cast<Deletion *>(data);
    if (!d->done) {
        d->done = true;
        d->remove();
    }
    return ZTTRAV_NEXT;
}

} // namespace

TEST(DeletionFromCallbacks, DeletedObjectsLiveUntilTheFrameEndsThenGo)
{
    frametest::startLibrary();
    slot = ztGetNamedUserDataSlot("deletion test");
    ztObject::setDeleteFunc(slot, noteDestroyed);
    ztFont *font = texttest::makeFont();
    ztChannel *chan = frametest::windowChannel(64, 48);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.375f, 0.375f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanTravFunc(chan, ZTTRAV_DRAW, clearAndDraw);
    ztFrame();

    // Each deletion: the node whose callback deletes, what it deletes, the
    // objects that must then be destroyed and those that must live on.
    typedef std::set<const void *> Objects;
    struct Kind {
        const char *name;
        std::function<ztNode *(Scene &)> node;
        std::function<void(Scene &)> remove;
        std::function<Objects(const Scene &)> gone;
        std::function<Objects(const Scene &)> kept = [](const Scene &) { return Objects{}; };
    };
    const Kind kinds[] = {
        {"its own geode", [](Scene &s) { return (ztNode *)s.geode; },
         [](Scene &s) {
             ztRemoveChild(s.parent, (ztNode *)s.geode);
             qvDelete(s.geode);
         },
         [](const Scene &s) { return Objects{s.geode, s.sets[0], s.sets[1]}; }},
        {"one of its sets", [](Scene &s) { return (ztNode *)s.geode; },
         [](Scene &s) {
             ztRemoveGSet(s.geode, s.sets[0]);
             qvDelete(s.sets[0]);
         },
         [](const Scene &s) { return Objects{s.sets[0]}; }},
        {"one of its sets, then taken again", [](Scene &s) { return (ztNode *)s.geode; },
         [](Scene &s) {
             ztRemoveGSet(s.geode, s.sets[0]);
             qvDelete(s.sets[0]);
             ztAddGSet(s.geode, s.sets[0]);
         },
         [](const Scene &) { return Objects{}; },
         [](const Scene &s) { return Objects{s.sets[0], s.sets[1]}; }},
        {"a text node's string", [](Scene &s) { return (ztNode *)s.text; },
         [](Scene &s) {
             ztRemoveString(s.text, s.string);
             qvDelete(s.string);
         },
         [](const Scene &s) { return Objects{s.string}; }},
        {"its parent", [](Scene &s) { return (ztNode *)s.geode; },
         [](Scene &s) {
             ztRemoveChild((ztGroup *)s.scene, (ztNode *)s.parent);
             qvDelete(s.parent);
         },
         [](const Scene &s) {
             return Objects{s.parent, s.geode, s.sets[0], s.sets[1], s.text, s.string};
         }},
    };
    const struct {
        const char *name;
        int which;
    } stages[] = {{"APP", ZTTRAV_APP}, {"CULL", ZTTRAV_CULL}, {"DRAW", ZTTRAV_DRAW}};

    for (const Kind &k : kinds)
        for (const auto &stage : stages)
            for (bool sorted : {false, true}) {
                const std::string name = std::string(k.name) + " from " + stage.name +
                                         (sorted ? ", sorted" : ", drawn at once");
                SCOPED_TRACE(name);
                Scene s = makeScene(font, sorted);
                Deletion d;
                d.remove = [&] { k.remove(s); };
                ztNodeTravFuncs(k.node(s), stage.which, deleteOnce, NULL);
                ztNodeTravData(k.node(s), stage.which, &d);
                ztChanScene(chan, s.scene);
                const Objects gone = k.gone(s), kept = k.kept(s);
                destroyed.clear();
                ztFrame();
                ASSERT_TRUE(d.done) << "the callback ran";
                for (int f = 0; f < 6; f++)
                    ztFrame();
                for (const void *obj : gone)
                    EXPECT_EQ(destroyed.count(obj), 1u) << obj << " is destroyed";
                for (const void *obj : kept)
                    EXPECT_EQ(destroyed.count(obj), 0u) << obj << " lives on";
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            }
}
