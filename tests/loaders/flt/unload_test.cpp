// What a deleted OpenFlight database gives back: its textures (their GL
// objects in every window's context, and the shared state that named
// them) once no loaded database uses them, while databases loaded at the
// same time share one texture per image path, and a later load of a path
// whose texture went reads the image again.
#include "flt_peer.h"

#include "multiwin.h"

#include "support/heap.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztSCS.h>
#include <ztTexture.h>
#include <ztflt.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

using zttest::NotifyCapture;
using zttest::TempDir;

namespace {

// The peer's "textures" file at `path`: quads of four textures, each
// image (tex0.rgb .. tex3.rgb) beside the file.
::testing::AssertionResult writeTexturedFile(const std::string &path)
{
    if (system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 textures >/dev/null 2>&1")
                   .c_str()) != 0)
        return ::testing::AssertionFailure() << "the peer's writer failed on " << path;
    return ::testing::AssertionSuccess();
}

// A scene whose transform turns and shrinks the file's faces (lying over
// x -20..15, y -6..8 about z = 0) to face the rig's eye on -Y and fill
// its view.
struct TurnedScene {
    ztScene *scene;
    ztSCS *turn;
    TurnedScene()
    {
        const float s = 0.25f;
        const float m[16] = {s, 0, 0, 0, 0, 0, s, 0, 0, -s, 0, 0, 0.6f, 0, -0.25f, 1};
        ztMatrix mat;
        memcpy(mat.mat, m, sizeof m);
        scene = ztNewScene();
        turn = ztNewSCS(&mat);
        ztAddChild((ztGroup *)scene, (ztNode *)turn);
        ztRef(scene);
    }
    ztNode *load(const std::string &path)
    {
        ztNode *db = ztdLoadFile_flt(path.c_str());
        if (db != NULL)
            ztAddChild((ztGroup *)turn, db);
        return db;
    }
    void remove(ztNode *db)
    {
        ztRemoveChild((ztGroup *)turn, db);
        ztDelete(db);
    }
};

void start()
{
    multiwin::startLibrary();
    ztdInitConverter_flt();
}

// The GL texture objects alive in the current context.
int liveGLTextures()
{
    int n = 0;
    for (GLuint name = 1; name <= 8192; name++)
        n += glIsTexture(name) == GL_TRUE;
    return n;
}

// The GL textures alive in each window's context.
std::vector<int> liveGLTextures(multiwin::Rig &rig)
{
    std::vector<int> n;
    for (int i = 0; i < rig.count(); i++) {
        rig.pixels(i); // makes the window's context current
        n.push_back(liveGLTextures());
    }
    return n;
}

// One window alone over a turned scene, and the GL textures its context
// held before anything was loaded.
struct OneWindow {
    TurnedScene s;
    multiwin::Rig rig{multiwin::kAlone, s.scene};
    int empty;
    OneWindow()
    {
        rig.frames(2);
        empty = liveGLTextures(rig)[0];
    }
    // The GL textures the window's context holds beyond those.
    int added() { return liveGLTextures(rig)[0] - empty; }
};

// The textures the geometry sets below `node` draw.
void collectTextures(ztNode *node, std::set<ztTexture *> &out)
{
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        for (int i = 0; i < ztGetNumGSets((ztGeode *)node); i++) {
            ztGeoState *gs = ztGetGSetGState(ztGetGSet((ztGeode *)node, i));
            if (gs != NULL && ztGetGStateAttr(gs, ZTSTATE_TEXTURE) != NULL)
                out.insert((ztTexture *)ztGetGStateAttr(gs, ZTSTATE_TEXTURE));
        }
    } else if (ztIsOfType(node, ztGetGroupClassType())) {
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            collectTextures(ztGetChild((ztGroup *)node, i), out);
    }
}

std::set<ztTexture *> texturesOf(ztNode *node)
{
    std::set<ztTexture *> out;
    collectTextures(node, out);
    return out;
}

// The images under `dir` the loader read from disk since `cap` began.
int imagesRead(const NotifyCapture &cap, const std::string &dir)
{
    int n = 0;
    for (const zttest::Message &m : cap.messages())
        n += m.text.rfind("  loaded texture file " + dir + "/", 0) == 0;
    return n;
}

int sharedTextures()
{
    return fltGetSharedList(fltGetCurSharedPalette(), FLT_KEY_TEXTURE)->getNum();
}

int sharedGeoStates() { return fltGetRenderMapGStates(fltGetCurSharedPalette(), 0)->getNum(); }

} // namespace

// Twelve copies of one file in twelve folders (so twelve sets of texture
// paths), each loaded, drawn, taken out and deleted in turn: after every
// deletion each window's context holds no more GL textures than after the
// first, the shared state holds no more textures and geostates, and the
// heap in use stays within a few kilobytes of where it was (a file's
// textures and state take over a hundred). In one window, three windows
// and three windows sharing their GL objects.
TEST(FltUnload, EveryWindowGetsBackTheTexturesOfDeletedDatabases)
{
    start();
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 12; i++) {
        const std::string folder = dir.path("db" + std::to_string(i));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        files.push_back(folder + "/textures.flt");
        ASSERT_TRUE(writeTexturedFile(files.back()));
    }
    TurnedScene s;
    NotifyCapture quiet(ZT_NFY_WARN);
    for (const multiwin::Setup &setup :
         {multiwin::kAlone, multiwin::kSetups[1], multiwin::kSetups[3]}) {
        SCOPED_TRACE(setup.name);
        multiwin::Rig rig(setup, s.scene);
        rig.frames(2);
        const std::vector<int> empty = liveGLTextures(rig);
        std::vector<int> first;
        int firstTextures = 0, firstStates = 0;
        long firstHeap = 0;
        for (size_t c = 0; c < files.size(); c++) {
            SCOPED_TRACE(files[c]);
            ztNode *db = s.load(files[c]);
            ASSERT_NE(db, nullptr);
            rig.frames(2);
            if (c == 0) {
                const std::vector<int> loaded = liveGLTextures(rig);
                for (int w = 0; w < rig.count(); w++) {
                    EXPECT_GT(multiwin::lit(rig.pixels(w)), 300) << "window " << w << " draws";
                    EXPECT_GE(loaded[(size_t)w] - empty[(size_t)w], 4)
                        << "window " << w << " holds the file's four textures";
                }
            }
            s.remove(db);
            rig.frames(2);
            const std::vector<int> live = liveGLTextures(rig);
            if (c == 0) {
                first = live;
                firstTextures = sharedTextures();
                firstStates = sharedGeoStates();
                firstHeap = (long)zttest::heapInUse();
                continue;
            }
            for (int w = 0; w < rig.count(); w++)
                EXPECT_LE(live[(size_t)w], first[(size_t)w]) << "window " << w;
            EXPECT_EQ(sharedTextures(), firstTextures);
            EXPECT_EQ(sharedGeoStates(), firstStates);
            EXPECT_LT((long)zttest::heapInUse() - firstHeap, 8192);
        }
        multiwin::expectNoGLError(setup.name);
    }
}

// Three files in one folder name the same four images. Loaded at once they
// draw the same four textures, read once; the texture stays while any of
// them is loaded (one deleted, another loaded meanwhile shares it), goes
// with the last one, and the next load of the folder reads its images
// again.
TEST(FltUnload, DatabasesLoadedTogetherShareTexturesUntilTheLastGoes)
{
    start();
    TempDir dir;
    for (const char *name : {"a.flt", "b.flt", "c.flt"})
        ASSERT_TRUE(writeTexturedFile(dir.path(name)));
    OneWindow w;
    NotifyCapture cap(ZT_NFY_DEBUG);

    ztNode *a = w.s.load(dir.path("a.flt"));
    ztNode *b = w.s.load(dir.path("b.flt"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::set<ztTexture *> shared = texturesOf(a);
    EXPECT_EQ(shared.size(), 4u);
    EXPECT_EQ(texturesOf(b), shared);
    EXPECT_EQ(imagesRead(cap, dir.dir()), 4);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 4);
    const std::vector<uint32_t> both = w.rig.pixels(0);

    w.s.remove(a);
    w.rig.frames(2);
    EXPECT_EQ(texturesOf(b), shared);
    EXPECT_EQ(w.added(), 4) << "b still draws them";
    EXPECT_EQ(multiwin::differing(w.rig.pixels(0), both), 0) << "b covers what a covered";
    ztNode *c = w.s.load(dir.path("c.flt"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(texturesOf(c), shared);
    EXPECT_EQ(imagesRead(cap, dir.dir()), 4) << "c shares what b uses";

    w.s.remove(b);
    w.s.remove(c);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 0);
    EXPECT_EQ(sharedTextures(), 0);

    a = w.s.load(dir.path("a.flt"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(imagesRead(cap, dir.dir()), 8) << "the freed paths are read again";
    w.rig.frames(2);
    EXPECT_EQ(multiwin::differing(w.rig.pixels(0), both), 0);
    w.s.remove(a);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 0);
    multiwin::expectNoGLError("sharing");
}

// Exiting the converter releases the loader's shared state: a database
// still loaded keeps drawing what it drew and gives its textures back when
// deleted; a later load makes its state anew, reading its images again.
TEST(FltUnload, ExitingTheConverterLeavesLoadedDatabasesWhole)
{
    start();
    TempDir dir;
    ASSERT_TRUE(writeTexturedFile(dir.path("a.flt")));
    OneWindow w;
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztNode *a = w.s.load(dir.path("a.flt"));
    ASSERT_NE(a, nullptr);
    w.rig.frames(2);
    const std::vector<uint32_t> drawn = w.rig.pixels(0);
    ASSERT_GT(multiwin::lit(drawn), 300);

    EXPECT_EQ(ztdExitConverter_flt(), 0);
    EXPECT_EQ(fltGetCurSharedPalette(), nullptr);
    w.rig.frames(2);
    EXPECT_EQ(multiwin::differing(w.rig.pixels(0), drawn), 0);
    ztNode *again = w.s.load(dir.path("a.flt"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(imagesRead(cap, dir.dir()), 8);
    w.s.remove(a);
    w.s.remove(again);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 0);
    multiwin::expectNoGLError("after the converter's exit");
}
