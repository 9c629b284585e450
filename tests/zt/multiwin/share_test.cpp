// Windows of a share group hold the same GL objects: a block subloaded
// into a texture and the imagery an image cache loads into one, both in
// the first window's draw, stay in every window when a window opens late
// in the group or is closed and opened again (the first one too), as in
// one window alone; a texture changed meanwhile is sent again, and a
// group whose windows all closed starts anew.
#include <gtest/gtest.h>

#include "multiwin.h"

#include <ztImageCache.h>
#include <ztImageTile.h>
#include <ztMemory.h>
#include <ztTexture.h>

#include <GL/gl.h>

#include <vector>

namespace {

const int kSub = 16;   // the subloaded texture: kSub x kSub texels
const int kBlock = 8;  // the block subloaded into it at (4, 4)
const int kCache = 32; // the cache's texture and image: kCache x kCache, tiles of 16

using multiwin::solidImage;

ztTexture *texture(int n, bool subload)
{
    ztTexture *tex = multiwin::solidTexture(n, 200, 0, 0);
    if (subload)
        tex->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
    return tex;
}

// Tiles read without files: each painted a blue of its own.
int paintTile(ztImageTile *tile, int n)
{
    int s = 0, t = 0, r = 0;
    tile->getOrigin(&s, &t, &r);
    auto *mem = (unsigned char *)tile->getMem();
    const long long texels = tile->getNumTexels();
    const int bytes = tile->getMemImageTexelSize();
    for (long long i = 0; mem != nullptr && i < texels; i++) {
        mem[i * bytes] = 0;
        mem[i * bytes + 1] = (unsigned char)(60 + (40 * (s + 2 * t)) % 200);
        mem[i * bytes + 2] = 230;
    }
    return n;
}

// What the first window's draw loads once asked: the block into the
// subloaded texture and the cache's region into its texture.
struct Loads {
    ztTexture *sub = nullptr;
    ztImageCache *cache = nullptr;
    unsigned int *green = nullptr;
    ztChannel *loader = nullptr;
    bool pending = false;
} loads;

void drawAndLoad(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
    if (!loads.pending || chan != loads.loader)
        return;
    loads.pending = false;
    ztSubloadTex(loads.sub, ZTTEX_SRC_IMAGE, loads.green, 0, 0, kBlock, 4, 4, kBlock, kBlock);
    ztApplyImageCache(loads.cache);
}

ztImageCache *cacheInto(ztTexture *tex)
{
    ztImageCache *c = ztNewImageCache(NULL);
    c->ref();
    c->setName("zt-share-cache");
    c->setImageSize(kCache, kCache, 1);
    ztImageTile *proto = ztNewImageTile(NULL);
    proto->setSize(16, 16, 1);
    proto->setReadFunc(paintTile);
    c->setProtoTile(proto);
    ztDelete(proto);
    c->setMemRegionSize(2, 2, 1);
    c->setMemRegionOrg(0, 0, 0);
    c->setTexSize(kCache, kCache, 1);
    c->setTexRegionOrg(0, 0, 0);
    c->setTexRegionSize(kCache, kCache, 1);
    c->setTex(tex, 0, 0);
    return c;
}

// What the windows of a set-up live through: two frames, the loads in
// the first window's draw, optionally the subloaded texture given a new
// image, the set-up's events (a window opening late, or closed and
// opened again), two more frames.
struct Story {
    const char *name;
    bool changeImage;
};

void tell(multiwin::Rig &rig, const Story &story, std::vector<uint32_t> *plain)
{
    loads.sub->setImage(solidImage(kSub, 200, 0, 0), 3, kSub, kSub, 1);
    loads.cache->invalidate();
    loads.loader = rig.channel(0);
    rig.frames(2);
    if (plain != nullptr)
        *plain = rig.pixels(0);
    loads.pending = true;
    rig.frames(1);
    EXPECT_FALSE(loads.pending) << "the first window drew";
    if (story.changeImage)
        loads.sub->setImage(solidImage(kSub, 200, 200, 0), 3, kSub, kSub, 1);
    rig.events();
    rig.frames(2);
}

void viewAndLoad(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawAndLoad);
}

int greens(const std::vector<uint32_t> &px)
{
    int n = 0;
    for (uint32_t p : px)
        n += (p & 0xffffff) == 0x00ff00;
    return n;
}

// The pixels showing the cache's imagery.
int blues(const std::vector<uint32_t> &px)
{
    int n = 0;
    for (uint32_t p : px)
        n += (p & 0xff) == 0 && ((p >> 16) & 0xff) == 230;
    return n;
}

} // namespace

TEST(ShareGroups, WhatTheGroupsTexturesHoldStaysWhenAWindowJoinsOrReopens)
{
    multiwin::startLibrary();
    loads.sub = texture(kSub, true);
    ztTexture *cached = texture(kCache, false);
    loads.cache = cacheInto(cached);
    loads.green = solidImage(kBlock, 0, 255, 0);
    ztScene *scene = ztNewScene();
    for (ztGeode *quad : {multiwin::texturedQuad(-4.5f, -0.5f, loads.sub, GL_REPLACE),
                          multiwin::texturedQuad(0.5f, 4.5f, cached, GL_REPLACE)})
        ztAddChild((ztGroup *)scene, (ztNode *)quad);
    ztRef(scene);

    const std::vector<multiwin::Setup> setups = {
        {"two sharing windows", 2, true, -1, -1},
        {"a third sharing window opened late", 3, true, 2, -1},
        {"a second sharing window reopened", 2, true, -1, 1},
        {"the first of two sharing windows reopened", 2, true, -1, 0},
        {"the first of three sharing windows reopened", 3, true, -1, 0},
    };
    const Story stories[] = {{"the group keeps its loads", false},
                             {"the subloaded texture changed meanwhile", true}};
    for (const Story &story : stories) {
        SCOPED_TRACE(story.name);
        std::vector<uint32_t> alone, plainAlone;
        {
            multiwin::Rig rig(multiwin::kAlone, scene, 64, 48, viewAndLoad);
            tell(rig, story, &plainAlone);
            alone = rig.pixels(0);
        }
        ASSERT_EQ(greens(plainAlone), 0) << "no block before the loads";
        ASSERT_EQ(blues(plainAlone), 0) << "no cache imagery before the loads";
        ASSERT_EQ(greens(alone) > 0, !story.changeImage) << "the block, unless a new image came";
        ASSERT_GT(blues(alone), 200) << "the cache's imagery";
        for (const multiwin::Setup &s : setups) {
            SCOPED_TRACE(s.name);
            multiwin::Rig rig(s, scene, 64, 48, viewAndLoad);
            std::vector<uint32_t> plain;
            tell(rig, story, &plain);
            // The windows of the case before have all closed: their GL
            // objects went with them, and the new group sends everything.
            EXPECT_EQ(multiwin::differing(plain, plainAlone), 0) << "a new group";
            multiwin::expectEveryWindowShows(rig, alone);
        }
    }
    loads.cache->unrefDelete();
    multiwin::expectNoGLError("the share groups");
}
