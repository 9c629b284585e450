// Image caches applied in every window's draw keep their texture regions
// in every window's copy of their textures: a master's, its slave's, and
// a clip texture's level cache updated into an application texture, with
// the regions still or moving. A context whose copy lacks the region (a
// second unshared window, one opened late, one opened again, a share
// group begun afresh) gets what it lacks, as one window alone shows it.
#include <gtest/gtest.h>

#include "multiwin.h"
#include "pyramid.h"
#include "tilefiles.h"

#include <ztImageCache.h>

#include "support/notifycapture.h"

#include <GL/gl.h>

#include <string>
#include <vector>

namespace {

const unsigned char kBase[3] = {40, 0, 0}; // the destinations' own texels
const int kSide = 64;                      // the images: kSide x kSide texels
const int kTex = 32;                       // the master's and slave's textures
const int kClipTex = 16;                   // the clip texture's level 0 texture

// The tile files of the master's image, in tiles of 16 x 16 texels, and
// of the clip texture's level 0, in tiles of 8 x 8.
const cachetest::TileImage &image(int tile)
{
    static imgtest::TempDir dirs[2];
    static const cachetest::TileImage images[2] = {
        cachetest::writeTiles(dirs[0], kSide, kSide, 16, 16, 1, 1, 61),
        cachetest::writeTiles(dirs[1], kSide, kSide, 8, 8, 1, 1, 67)};
    return images[tile == 16 ? 0 : 1];
}

// Everything the windows' draws apply: the caches, their textures, the
// place of the regions, and a scene of a quad for each texture.
struct Caches {
    ztImageCache *master = nullptr, *slave = nullptr;
    ztClipTexture *clip = nullptr;
    ztScene *scene = nullptr;
    int centre[2] = {32, 32}; // in image texels

    Caches()
    {
        // The whole image resident; a region as large as the texture.
        master = cachetest::cacheOver(image(16), 4, 4);
        master->setTexSize(kTex, kTex, 1);
        master->setTex(multiwin::solidTexture(kTex, kBase[0], kBase[1], kBase[2]), 0, 0);
        slave = new ztImageCache;
        slave->ref();
        slave->setMaster(master);
        slave->setTexSize(kTex, kTex, 1);
        slave->setTex(multiwin::solidTexture(kTex, kBase[0], kBase[1], kBase[2]), 0, 0);
        // A clip texture whose one level, a clipped one, loads into a
        // texture of the application's.
        clip = new ztClipTexture;
        clip->ref();
        clip->setVirtualSize(kSide, kSide, 1);
        clip->setClipSize(kClipTex);
        clip->setDTRMode(0);
        ztImageCache *level = cliptest::levelCache(image(8), 4, kClipTex);
        ztTexture *levelTex = multiwin::solidTexture(kClipTex, kBase[0], kBase[1], kBase[2]);
        level->setTex(levelTex, 0, 0);
        clip->setLevel(0, level);
        scene = ztNewScene();
        ztTexture *shown[3] = {master->getTex(), slave->getTex(), levelTex};
        for (int i = 0; i < 3; i++) {
            const float x0 = -4.5f + 3.1f * (float)i;
            ztAddChild((ztGroup *)scene,
                       (ztNode *)multiwin::texturedQuad(x0, x0 + 2.8f, shown[i], GL_REPLACE));
        }
        ztRef(scene);
    }

    // The caches applied in the current context.
    void apply()
    {
        master->setTexRegionOrg(centre[0] - kTex / 2, centre[1] - kTex / 2, 0);
        master->setTexRegionSize(kTex, kTex, 1);
        master->apply();
        slave->setTexRegionOrg(centre[0] - kTex / 2, centre[1] - kTex / 2, 0);
        slave->setTexRegionSize(kTex, kTex, 1);
        slave->apply();
        clip->setCenter(centre[0], centre[1], 0);
        clip->clean();
        clip->update();
    }
};

Caches *caches = nullptr;

void applyAndDraw(ztChannel *chan, void *)
{
    caches->apply();
    ztClearChan(chan);
    ztDraw();
}

void viewAndApply(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_DRAW, applyAndDraw);
}

} // namespace

TEST(MultiWindowImageCache, EveryWindowsCopyHoldsTheRegion)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    caches = new Caches;
    const struct {
        const char *name;
        int step[2]; // how far the centre moves each frame
    } stories[] = {{"a still region", {0, 0}}, {"a moving region", {8, -8}}};
    const std::vector<multiwin::Setup> setups = multiwin::aloneAndEverySetup();
    for (const auto &story : stories) {
        SCOPED_TRACE(story.name);
        std::vector<uint32_t> alone;
        for (const multiwin::Setup &s : setups) {
            SCOPED_TRACE(s.name);
            multiwin::Rig rig(s, caches->scene, 64, 48, viewAndApply);
            // Four frames, the set-up's events before the third; the
            // centre moves before each frame.
            for (int f = 0; f < 4; f++) {
                if (f == 2)
                    rig.events();
                caches->centre[0] = 20 + story.step[0] * f;
                caches->centre[1] = 44 + story.step[1] * f;
                rig.frames(1);
            }
            if (alone.empty()) {
                alone = rig.pixels(0);
                ASSERT_GT(multiwin::lit(alone), 1500) << "the quads are in view";
                ASSERT_EQ(multiwin::exactly(alone, kBase[0] | kBase[1] << 8 | kBase[2] << 16), 0)
                    << "every texel of the textures comes from the images";
                continue;
            }
            multiwin::expectEveryWindowShows(rig, alone);
        }
    }
}
