// What a deleted OpenFlight database gives back: its textures (their GL
// objects in every window's context, and the shared state that named
// them) once no loaded database uses them, while databases loaded at the
// same time share one texture per image file (however its path is
// spelled, two files of one name in two folders being two), and a later
// load of a file whose texture went reads the image again.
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

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

typedef std::array<int, 3> Rgb;

uint32_t packed(const Rgb &c) { return (uint32_t)(c[0] | c[1] << 8 | c[2] << 16); }

// Four shades of one primary (0 red, 1 green, 2 blue), one per image.
std::vector<Rgb> shades(int primary)
{
    std::vector<Rgb> out;
    for (int i = 0; i < 4; i++) {
        Rgb c = {0, 0, 0};
        c[(size_t)primary] = 0x3f + 0x40 * i;
        out.push_back(c);
    }
    return out;
}

std::set<uint32_t> packedSet(const std::vector<Rgb> &colours)
{
    std::set<uint32_t> out;
    for (const Rgb &c : colours)
        out.insert(packed(c));
    return out;
}

// The colours of a picture other than black, as 0xBBGGRR.
std::set<uint32_t> coloursOf(const std::vector<uint32_t> &picture)
{
    std::set<uint32_t> out;
    for (uint32_t p : picture)
        if ((p & 0xffffffu) != 0)
            out.insert(p & 0xffffffu);
    return out;
}

// A 4 x 4 SGI image of one colour, written by Pillow.
::testing::AssertionResult writeSolidImage(const std::string &path, const Rgb &c)
{
    const std::string command = "/usr/bin/python3 " ZT_TEST_TEXTURE_ORACLE " solid " + path + " " +
                                std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                                std::to_string(c[2]);
    if (system(command.c_str()) != 0)
        return ::testing::AssertionFailure() << "Pillow failed on " << path;
    return ::testing::AssertionSuccess();
}

// The folder made and the peer's "textures" file db.flt written from
// inside it, so that its palette names tex0.rgb .. tex3.rgb without a
// folder; image i then made one colour, colours[i], with an attribute
// file asking for 8-bit texels in the decal environment, so that the
// faces (lit by the file's material) show their image's colour exactly.
::testing::AssertionResult writeFolder(const std::string &folder, const std::vector<Rgb> &colours)
{
    flttest::Bytes decal(1592, 0);
    decal[63] = 2;  // environment type (big-endian, at 60): decal
    decal[131] = 6; // internal format (at 128): GL_RGBA8
    if (mkdir(folder.c_str(), 0755) != 0)
        return ::testing::AssertionFailure() << "cannot make " << folder;
    if (system(("cd '" + folder + "' && " ZT_PEER_ENV ZT_MAKE_FLT_OSG
                " db.flt 16.1 textures >/dev/null 2>&1")
                   .c_str()) != 0)
        return ::testing::AssertionFailure() << "the peer's writer failed in " << folder;
    for (size_t i = 0; i < colours.size(); i++) {
        ::testing::AssertionResult r =
            writeSolidImage(folder + "/tex" + std::to_string(i) + ".rgb", colours[i]);
        if (!r)
            return r;
        flttest::writeFile(folder + "/tex" + std::to_string(i) + ".rgb.attr", decal);
    }
    return ::testing::AssertionSuccess();
}

// The process's current folder, restored at the end of the scope.
struct KeepWorkingFolder {
    char was[PATH_MAX];
    KeepWorkingFolder()
    {
        if (getcwd(was, sizeof was) == NULL)
            was[0] = '\0';
    }
    ~KeepWorkingFolder()
    {
        if (was[0] != '\0' && chdir(was) != 0)
            ADD_FAILURE() << "cannot return to " << was;
    }
};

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

// Two folders each hold a db.flt naming tex0.rgb .. tex3.rgb, images of
// the same names and other colours (red shades in A, green in B). Loaded
// after changing into each folder, in either order, the two databases hold
// eight textures, eight GL textures, and each, drawn alone, shows exactly
// its own images' colours; deleting both gives all eight back.
TEST(FltUnload, ImagesOfOneNameInTwoFoldersAreTwoTextures)
{
    start();
    TempDir dir;
    const std::string folders[2] = {dir.path("A"), dir.path("B")};
    const std::vector<Rgb> colours[2] = {shades(0), shades(1)};
    for (int k = 0; k < 2; k++)
        ASSERT_TRUE(writeFolder(folders[k], colours[k]));
    KeepWorkingFolder cwd;
    OneWindow w;
    NotifyCapture quiet(ZT_NFY_WARN);
    for (const std::array<int, 2> &order : {std::array<int, 2>{0, 1}, std::array<int, 2>{1, 0}}) {
        SCOPED_TRACE(order[0] == 0 ? "A loaded first" : "B loaded first");
        ztNode *db[2] = {NULL, NULL};
        for (int k : order) {
            ASSERT_EQ(chdir(folders[k].c_str()), 0);
            db[k] = w.s.load("db.flt");
            ASSERT_NE(db[k], nullptr) << folders[k];
        }
        EXPECT_EQ(sharedTextures(), 8);
        const std::set<ztTexture *> a = texturesOf(db[0]), b = texturesOf(db[1]);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(b.size(), 4u);
        for (ztTexture *t : a)
            EXPECT_EQ(b.count(t), 0u) << ztGetTexName(t) << " drawn by both";
        for (int k = 0; k < 2; k++) {
            ztRemoveChild((ztGroup *)w.s.turn, db[1 - k]);
            w.rig.frames(2);
            // tex3's face stands edge-on to the eye.
            const std::vector<Rgb> seen(colours[k].begin(), colours[k].begin() + 3);
            EXPECT_EQ(coloursOf(w.rig.pixels(0)), packedSet(seen))
                << folders[k] << "'s database drawn alone";
            ztAddChild((ztGroup *)w.s.turn, db[1 - k]);
        }
        EXPECT_EQ(w.added(), 8);
        w.s.remove(db[0]);
        w.s.remove(db[1]);
        w.rig.frames(2);
        EXPECT_EQ(w.added(), 0);
        EXPECT_EQ(sharedTextures(), 0);
    }
    multiwin::expectNoGLError("two folders");
}

// One folder's database reached six ways (from inside its folder; by a
// relative, an absolute and a roundabout path; through a linked folder;
// through another file's external reference) draws one texture per image,
// each read once. An image rewritten meanwhile (a new file renamed over
// it) stays the texture the loaded databases draw, for a database loaded
// after the rewrite too, so that none draws another version; once the
// last database is deleted its textures go, and the next load reads the
// new image.
TEST(FltUnload, OneImageFileReachedAnyWayIsOneTexture)
{
    start();
    TempDir dir;
    const std::string A = dir.path("A");
    const std::vector<Rgb> colours = shades(0);
    ASSERT_TRUE(writeFolder(A, colours));
    ASSERT_EQ(symlink("A", dir.path("L").c_str()), 0);
    ASSERT_EQ(system(("cd '" + dir.dir() + "' && " ZT_PEER_ENV ZT_MAKE_FLT_OSG
                      " master.flt 16.1 quadref 3 A/db.flt >/dev/null 2>&1")
                         .c_str()),
              0);
    KeepWorkingFolder cwd;
    OneWindow w;
    NotifyCapture cap(ZT_NFY_DEBUG);
    const struct {
        std::string from, name;
    } ways[] = {{A, "db.flt"},
                {dir.dir(), "A/db.flt"},
                {dir.dir(), A + "/db.flt"},
                {dir.dir(), "./A/../A/db.flt"},
                {dir.dir(), "L/db.flt"},
                {dir.dir(), "master.flt"}};
    std::vector<ztNode *> dbs;
    std::set<ztTexture *> textures;
    for (const auto &way : ways) {
        ASSERT_EQ(chdir(way.from.c_str()), 0);
        ztNode *db = w.s.load(way.name);
        ASSERT_NE(db, nullptr) << way.name;
        dbs.push_back(db);
        const std::set<ztTexture *> t = texturesOf(db);
        EXPECT_EQ(t.size(), 4u) << way.name;
        textures.insert(t.begin(), t.end());
    }
    EXPECT_EQ(textures.size(), 4u);
    EXPECT_EQ(sharedTextures(), 4);
    EXPECT_EQ(imagesRead(cap, A), 4);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 4);
    const std::vector<uint32_t> drawn = w.rig.pixels(0);
    EXPECT_TRUE(coloursOf(drawn).count(packed(colours[0])));

    const Rgb blue = {0, 0, 0xff};
    ASSERT_TRUE(writeSolidImage(A + "/new.rgb", blue));
    ASSERT_EQ(rename((A + "/new.rgb").c_str(), (A + "/tex0.rgb").c_str()), 0);
    ASSERT_EQ(chdir(A.c_str()), 0);
    ztNode *late = w.s.load("db.flt");
    ASSERT_NE(late, nullptr);
    for (ztTexture *t : texturesOf(late))
        EXPECT_EQ(textures.count(t), 1u) << ztGetTexName(t) << " made anew";
    EXPECT_EQ(sharedTextures(), 4);
    EXPECT_EQ(imagesRead(cap, A), 4);
    w.rig.frames(2);
    EXPECT_EQ(multiwin::differing(w.rig.pixels(0), drawn), 0) << "one version of each image";

    for (ztNode *db : dbs)
        w.s.remove(db);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 4) << "the late database still draws them";
    w.s.remove(late);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 0);
    EXPECT_EQ(sharedTextures(), 0);

    ztNode *again = w.s.load("db.flt");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(imagesRead(cap, A), 8);
    w.rig.frames(2);
    const std::set<uint32_t> now = coloursOf(w.rig.pixels(0));
    EXPECT_TRUE(now.count(packed(blue))) << "the rewritten image";
    EXPECT_FALSE(now.count(packed(colours[0]))) << "the image it replaced";
    w.s.remove(again);
    w.rig.frames(2);
    EXPECT_EQ(w.added(), 0);
    multiwin::expectNoGLError("one file reached many ways");
}
