// Clip textures under Xvfb, over pyramids of tile files the tests wrote.
// Applied, a clip texture becomes a plain mipmap pyramid (no clip-map
// extension here): every GL level holds its level's file, also after an
// invalidation and for a slave loading into its master's texture.
// Updated, its clipped levels keep the window around a moving centre
// loaded into the textures the test gave them: the regions follow the
// sizes, borders, margins and phases, each region's texels sit at their
// toroidal places (glGetTexImage against the images the test wrote),
// and under a time budget no frame loads more than the budget allows,
// dynamic texture resolution raising the minimum LOD as it must.
#include <ztClipTexture.h>
#include <ztDispList.h>
#include <ztMemory.h>

#include "pyramid.h"
#include "texfixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace cliptest;
using textest::Texels;
using zttest::NotifyCapture;

// The frame counter the clip texture stamps its DTR records with: the
// scene library's, looked up in the process; here the test's.
static unsigned int testFrame = 0;
extern "C" __attribute__((visibility("default"))) unsigned int ztGetFrameCount(void)
{
    return testFrame;
}

namespace {

// Bytes per texel and the fixed rate of loads without a cost table.
const double kCostPerTexel = 3.0 / 2000000.0;

struct Box {
    int s0, t0, s1, t1;
    bool operator==(const Box &o) const
    {
        return s0 == o.s0 && t0 == o.t0 && s1 == o.s1 && t1 == o.t1;
    }
};

std::string text(const Box &b)
{
    return "[" + std::to_string(b.s0) + "," + std::to_string(b.t0) + ")..(" +
           std::to_string(b.s1) + "," + std::to_string(b.t1) + ")";
}

Box curTexRegion(ztImageCache *c)
{
    int o[3], s[3];
    c->getCurTexRegionOrg(&o[0], &o[1], &o[2]);
    c->getCurTexRegionSize(&s[0], &s[1], &s[2]);
    return {o[0], o[1], o[0] + s[0], o[1] + s[1]};
}

int roundDown8(int v) { return v & ~7; }
int roundUp8(int v) { return (v + 7) & ~7; }

// The texture region of a clipped level as the clip texture asks for it
// and the cache clamps it: a window of w texels around the level's
// centre, held in the texture and the image, its ends aligned to 8.
Box expectedWindow(int centre[2], int w, int tex, int image)
{
    int org[2], size[2];
    for (int a = 0; a < 2; a++) {
        size[a] = std::min(std::min(w, tex), image);
        org[a] = centre[a] - w / 2;
        if (org[a] + size[a] > image)
            org[a] = image - size[a];
        org[a] = std::max(org[a], 0);
        const int end = roundUp8(org[a] + size[a]);
        org[a] = roundDown8(org[a]);
        size[a] = std::min(std::min(end - org[a], tex), image);
    }
    return {org[0], org[1], org[0] + size[0], org[1] + size[1]};
}

class ClipTextureGL : public textest::TexGLTest {
protected:
    // A formatted side x side RGB texture of 8-bit texels, referenced
    // for the cache that loads into it.
    ztTexture *destination(int side)
    {
        ztTexture *tex = ztNewTex(NULL);
        tex->ref();
        tex->setImage((unsigned int *)ztMemory::calloc(1, (unsigned int)(side * side * 3)), 3,
                      side, side, 1);
        nearest(tex);
        tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        tex->format();
        return tex;
    }

    // A clip texture whose levels are all clipped, each cache loading into
    // a texture of its own (clip side texels).
    ztClipTexture *clippedOnly(const Pyramid &p, int clip, int mem)
    {
        ztClipTexture *ct = clipOver(p, clip, (int)p.levels.size(), mem);
        EXPECT_EQ(ct->getNumClippedLevels(), (int)p.levels.size());
        for (int l = 0; l < ct->getNumClippedLevels(); l++)
            cache(ct, l)->setTex(destination(clip), 0, 0);
        ct->ref();
        return ct;
    }

    static ztImageCache *cache(ztClipTexture *ct, int level)
    {
        return (ztImageCache *)ct->getLevel(level);
    }

    // Level `level` of a texture as OpenGL holds it.
    static Texels glLevel(ztTexture *tex, int level)
    {
        glBindTexture(GL_TEXTURE_2D, (GLuint)tex->getGLHandle());
        return levelOf(level, 3);
    }

    // "" when the texels are the whole image, else the first difference.
    static std::string sameImage(const Texels &t, const TileImage &img)
    {
        if (t.w != img.w || t.h != img.h)
            return "level of " + std::to_string(t.w) + "x" + std::to_string(t.h) + ", image of " +
                   std::to_string(img.w) + "x" + std::to_string(img.h);
        for (int y = 0; y < img.h; y++)
            for (int x = 0; x < img.w; x++)
                if (memcmp(&t.b[((size_t)y * t.w + x) * 3], img.texel(x, y), 3) != 0)
                    return "texel " + std::to_string(x) + "," + std::to_string(y);
        return "";
    }

    // "" when the cache's texture holds every texel of its current
    // region at its toroidal place, else the first that it does not.
    static std::string holdsRegion(ztImageCache *c, const TileImage &img)
    {
        int ts[3];
        c->getTexSize(&ts[0], &ts[1], &ts[2]);
        const int off[2] = {ts[0] < img.w ? ts[0] / 2 : 0, ts[1] < img.h ? ts[1] / 2 : 0};
        const Texels t = glLevel(c->getTex(), 0);
        const Box r = curTexRegion(c);
        for (int y = r.t0; y < r.t1; y++)
            for (int x = r.s0; x < r.s1; x++) {
                const int dx = (x + off[0]) % ts[0], dy = (y + off[1]) % ts[1];
                if (memcmp(&t.b[((size_t)dy * t.w + dx) * 3], img.texel(x, y), 3) != 0)
                    return "image texel " + std::to_string(x) + "," + std::to_string(y) +
                           " of region " + text(r);
            }
        return "";
    }

    static void moveTo(ztClipTexture *ct, int s, int t)
    {
        ct->setCenter(s, t, 0);
        ct->clean();
        ct->update();
    }

    // Every GL level of the clip texture against the pyramid's levels
    // from `first` on.
    static void expectPyramid(ztTexture *tex, const Pyramid &p, int first, const char *when)
    {
        for (int l = 0; first + l < (int)p.levels.size(); l++)
            EXPECT_EQ(sameImage(glLevel(tex, l), p.levels[first + l]), "")
                << when << ", GL level " << l;
    }
};

TEST_F(ClipTextureGL, AppliedItBecomesAMipmapPyramid)
{
    // 256 x 256 in 9 levels; clip size 64: levels 0 and 1 clipped
    // (caches), level 2 a cache kept whole, levels 3-8 tiles.
    const Pyramid p = writePyramid(256, 9, 3, 16, 31);
    ztClipTexture *ct = clipOver(p, 64, 3, 6);
    ct->ref();
    ASSERT_EQ(ct->getNumClippedLevels(), 2);
    ztImageCache *dropped[2] = {cache(ct, 0), cache(ct, 1)};
    ztObject *top = ct->getLevel(2);
    for (ztImageCache *c : dropped)
        c->ref();
    NotifyCapture cap;
    const int path[][2] = {{128, 128}, {140, 100}, {30, 250}, {200, 10}};
    for (int i = 0; i < 4; i++) {
        ct->setCenter(path[i][0], path[i][1], 0);
        ct->apply();
        EXPECT_NO_GL_ERROR("apply " + std::to_string(i));
    }
    EXPECT_TRUE(cap.has("ztClipTexture::apply(); this system doesn't support cliptexturing"));
    EXPECT_TRUE(cap.has("Altering cliptexture to just use mipmap pyramid.Clipmap querys will show "
                        "altered parameters."));
    // The clipped levels are gone (forgetting the clip texture); the
    // pyramid from the clip size down is left, at level 0 on.
    EXPECT_EQ(ct->getNumClippedLevels(), 0);
    EXPECT_EQ(ct->getClipSize(), 64);
    int v[3];
    ct->getVirtualSize(&v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 64);
    EXPECT_EQ(v[1], 64);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(ct->getLevel(0), top);
    EXPECT_EQ(ct->getLevel(7), nullptr);
    for (ztImageCache *c : dropped) {
        EXPECT_EQ(c->getRef(), 1);
        EXPECT_EQ(c->getTex(), nullptr);
    }
    int level = -1;
    EXPECT_EQ(((ztImageCache *)top)->getTex(&level), ct);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(ct->getRef(), 1) << "its level caches do not hold the clip texture";

    expectPyramid(ct, p, 2, "after four applies");
    glBindTexture(GL_TEXTURE_2D, (GLuint)ct->getGLHandle());
    GLint minFilter = 0, maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(maxLevel, 6);
    // The LOD sent is the minimum DTR LOD (above the range's minimum).
    GLfloat minLOD = -1;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &minLOD);
    EXPECT_FLOAT_EQ(minLOD, ct->getMinDTRLOD());
    EXPECT_GE(ct->getMinDTRLOD(), 0.0f);

    // Zeroed and invalidated, every level loads again (tiles at once,
    // the cache within its budget).
    std::vector<unsigned char> zeros(64 * 64 * 3, 0);
    for (int l = 0; l < 7; l++)
        glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, 64 >> l, 64 >> l, GL_RGB, GL_UNSIGNED_BYTE,
                        zeros.data());
    ct->invalidate();
    ct->apply();
    ct->apply();
    expectPyramid(ct, p, 2, "after an invalidation");
    EXPECT_NO_GL_ERROR("invalidated applies");
    // The consistency checks of the caches ran (threshold above Info) and
    // found nothing: the only warnings are the two above.
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 2u);
    for (ztImageCache *c : dropped)
        c->unrefDelete();
    ct->unrefDelete();
}

// With a filter of the application's in place of the clip-map filter the
// clip texture formats as a texture whose level list holds no textures:
// each level is defined empty at its size and the pyramid loads into it.
// A setting of the clip texture changed once its levels loaded formats
// it again, its cached level empty: the next apply loads that level again.
TEST_F(ClipTextureGL, FormattedAgainItLoadsItsCachedLevelAgain)
{
    const Pyramid p = writePyramid(64, 7, 3, 8, 59);
    ztClipTexture *ct = clipOver(p, 16, 3, 4);
    ct->ref();
    ct->apply();
    ct->apply();
    expectPyramid(ct, p, 2, "applied");
    // A level defined again without data holds what OpenGL pleases (here
    // often what it held): zeroed first, its texels come from the load.
    std::vector<unsigned char> zeros(16 * 16 * 3, 0);
    glBindTexture(GL_TEXTURE_2D, (GLuint)ct->getGLHandle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGB, GL_UNSIGNED_BYTE, zeros.data());
    ct->ztTexture::setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    ct->apply();
    expectPyramid(ct, p, 2, "its filter set, applied again");
    EXPECT_NO_GL_ERROR("applies");
    ct->unrefDelete();
}

TEST_F(ClipTextureGL, AnotherFilterStillGivesThePyramid)
{
    const Pyramid p = writePyramid(64, 7, 3, 8, 47);
    ztClipTexture *ct = clipOver(p, 16, 3, 4);
    ct->ref();
    ct->ztTexture::setFilter(ZTTEX_MINFILTER, ZTTEX_TRILINEAR | ZTTEX_MIPMAP);
    ct->apply();
    ct->apply();
    EXPECT_NO_GL_ERROR("applies");
    expectPyramid(ct, p, 2, "applied");
    ct->unrefDelete();
}

// Updated before its first apply, with its level caches loading into it
// as its set-up has them: the first load formats it, and the fitting to
// memory that comes with that first format is done before any level is
// walked (it drops the clipped levels).
TEST_F(ClipTextureGL, UpdatedBeforeItsFirstApply)
{
    const Pyramid p = writePyramid(128, 6, 3, 16, 49);
    const struct {
        const char *name;
        std::function<void(ztClipTexture *)> update;
    } ways[] = {
        {"centred and updated (tiles reload first)",
         [](ztClipTexture *ct) {
             ct->setCenter(64, 64, 0);
             ct->clean();
             ct->update();
         }},
        {"texture regions alone (clipped levels load first)",
         [](ztClipTexture *ct) { ct->updateTexReg(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ztClipTexture *ct = clipOver(p, 32, 3, 4); // clipped 0-1, a cache at 2, tiles 3-5
        ct->ref();
        for (int l = 0; l < 3; l++) {
            ct->ref(); // the reference a cache keeps on its destination
            cache(ct, l)->setTex(ct, l, 0);
        }
        NotifyCapture cap;
        way.update(ct);
        way.update(ct);
        EXPECT_NO_GL_ERROR("updates");
        // Only the two messages of the change to a mipmap pyramid: no load
        // went to a level it does not fit.
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 2u);
        EXPECT_EQ(ct->getNumClippedLevels(), 0);
        EXPECT_EQ(ct->getRef(), 1);
        ct->apply();
        ct->apply();
        expectPyramid(ct, p, 2, "updated, then applied");
        EXPECT_NO_GL_ERROR("applies");
        ct->unrefDelete();
    }
}

TEST_F(ClipTextureGL, ASlaveLoadsItsMastersTexture)
{
    const Pyramid p = writePyramid(128, 8, 3, 16, 41);
    ztClipTexture *m = clipOver(p, 32, 3, 4);
    m->ref();
    ztClipTexture *s = new ztClipTexture;
    s->setMaster(m);
    ASSERT_EQ(s->getMaster(), m);
    m->apply();
    m->apply();
    s->apply();
    expectPyramid(m, p, 2, "the master applied");
    // The master's texture zeroed: invalidating the master invalidates
    // its slave, and the slave alone reloads it from the master's tiles.
    std::vector<unsigned char> zeros(32 * 32 * 3, 0);
    glBindTexture(GL_TEXTURE_2D, (GLuint)m->getGLHandle());
    for (int l = 0; l < 6; l++)
        glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, 32 >> l, 32 >> l, GL_RGB, GL_UNSIGNED_BYTE,
                        zeros.data());
    m->invalidate();
    s->apply();
    s->apply();
    expectPyramid(m, p, 2, "the slave applied");
    EXPECT_EQ(s->getNumClippedLevels(), 0);
    EXPECT_EQ(((ztImageCache *)s->getLevel(0))->getMaster(), m->getLevel(0));
    EXPECT_NO_GL_ERROR("slave applies");
    m->unrefDelete(); // and its slave
}

// A LOD range that is infinite or not a number is refused with a warning
// by a texture, a clip texture and a slave (whose range its bind sends to
// its master's GL object); the range set before stays, and what OpenGL
// holds for the bound texture stays that range.
TEST_F(ClipTextureGL, ANonFiniteLODRangeIsRefused)
{
    const Pyramid p = writePyramid(64, 7, 3, 8, 53);
    ztClipTexture *m = clipOver(p, 16, 3, 4);
    m->ref();
    ztClipTexture *s = new ztClipTexture;
    s->ref();
    s->setMaster(m);
    ASSERT_EQ(s->getMaster(), m);
    ztTexture *plain = destination(8);
    const float nan = NAN, inf = INFINITY;
    const struct {
        float min, max;
        const char *shown;
    } ranges[] = {
        {nan, 4, "min=nan max=4"},   {1, nan, "min=1 max=nan"},   {nan, nan, "min=nan max=nan"},
        {inf, 4, "min=inf max=4"},   {-inf, 4, "min=-inf max=4"}, {1, inf, "min=1 max=inf"},
        {1, -inf, "min=1 max=-inf"}, {-inf, inf, "min=-inf max=inf"},
        {ZTTEX_DEFAULT_FLOAT, nan, "min=32767 max=nan"},
    };
    const struct {
        const char *who;
        ztTexture *tex;
    } textures[] = {{"ztTexture", plain}, {"ztClipTexture", m}, {"ztClipTexture", s}};
    for (const auto &t : textures) {
        SCOPED_TRACE(std::string(t.who) + (t.tex == s ? " (a slave)" : ""));
        // The range GL holds once the texture is applied.
        auto applied = [&](float *lo, float *hi) {
            if (t.tex == plain)
                plain->apply();
            else
                ((ztClipTexture *)t.tex)->apply();
            // A slave draws with its master's GL object.
            const GLuint name = (GLuint)(t.tex == plain ? plain : m)->getGLHandle();
            *lo = texParam(name, GL_TEXTURE_MIN_LOD);
            *hi = texParam(name, GL_TEXTURE_MAX_LOD);
        };
        t.tex->setLODRange(1, 4);
        float was[2];
        applied(&was[0], &was[1]);
        EXPECT_FLOAT_EQ(was[1], 4);
        for (const auto &r : ranges) {
            SCOPED_TRACE(r.shown);
            NotifyCapture cap(ZT_NFY_WARN);
            t.tex->setLODRange(r.min, r.max);
            EXPECT_TRUE(cap.has(std::string(t.who) + "::setLODRange - range " + r.shown +
                                " is not finite: ignored."));
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
            float lo = 0, hi = 0;
            t.tex->getLODRange(&lo, &hi);
            EXPECT_FLOAT_EQ(lo, 1);
            EXPECT_FLOAT_EQ(hi, 4);
            applied(&lo, &hi);
            EXPECT_FLOAT_EQ(lo, was[0]);
            EXPECT_FLOAT_EQ(hi, was[1]);
            EXPECT_NO_GL_ERROR("applied after the refused range");
        }
    }
    s->unrefDelete();
    m->unrefDelete();
    plain->unrefDelete();
}

TEST_F(ClipTextureGL, ClippedLevelsFollowTheCentre)
{
    const struct Config {
        const char *name;
        int border;  // 0: the default (8)
        int margin0, margin1; // -1: the defaults (0, 8)
        int shift1;  // -1: the default (4)
    } configs[] = {
        {"defaults", 0, -1, -1, -1},
        {"border 24", 24, -1, -1, -1},
        {"border 24, margins 20 and 12, no phase at level 1", 24, 20, 12, 0},
    };
    std::vector<std::pair<int, int>> path = {{128, 128}, {129, 128}, {136, 128}, {143, 140},
                                             {200, 64},  {0, 0},     {255, 255}, {-40, 300},
                                             {128, 8},   {64, 250},  {128, 128}};
    std::mt19937 rng(36);
    int cx = 128, cy = 128;
    for (int i = 0; i < 30; i++) {
        cx = std::max(-20, std::min(275, cx + (int)(rng() % 81) - 40));
        cy = std::max(-20, std::min(275, cy + (int)(rng() % 81) - 40));
        path.push_back({cx, cy});
    }
    const Pyramid p = writePyramid(256, 2, 2, 16, 36); // two clipped levels
    for (const Config &k : configs) {
        SCOPED_TRACE(k.name);
        ztClipTexture *ct = clippedOnly(p, 64, 6);
        if (k.border)
            ct->setInvalidBorder(k.border);
        if (k.margin0 >= 0)
            ct->setLevelPhaseMargin(0, k.margin0);
        if (k.margin1 >= 0)
            ct->setLevelPhaseMargin(1, k.margin1);
        if (k.shift1 >= 0)
            ct->setLevelPhaseShift(1, k.shift1, k.shift1, 0);
        for (size_t step = 0; step < path.size(); step++) {
            SCOPED_TRACE("step " + std::to_string(step) + " centre " +
                         std::to_string(path[step].first) + "," +
                         std::to_string(path[step].second));
            moveTo(ct, path[step].first, path[step].second);
            int cur[3];
            ct->getCurCenter(&cur[0], &cur[1], &cur[2]);
            EXPECT_EQ(cur[0], std::min(255, std::max(0, roundDown8(path[step].first))));
            EXPECT_EQ(cur[1], std::min(255, std::max(0, roundDown8(path[step].second))));
            for (int l = 0; l < 2; l++) {
                ztImageCache *c = cache(ct, l);
                const TileImage &img = p.levels[l];
                ASSERT_EQ(c->isTexRegChanged(), 0) << "level " << l << ": DTR shrank it";
                int shift[3];
                ct->getLevelPhaseShift(l, &shift[0], &shift[1], &shift[2]);
                int centre[2] = {(shift[0] + cur[0]) >> l, (shift[1] + cur[1]) >> l};
                const int margin2 = 2 * ct->getLevelPhaseMargin(l);
                const int border = ct->getInvalidBorder();
                const int w =
                    64 - 2 * border + (margin2 > 15 ? margin2 : 16) + (l > 0 ? border : 0);
                EXPECT_EQ(curTexRegion(c), expectedWindow(centre, w, 64, img.w))
                    << "level " << l << " window " << w << ": " << text(curTexRegion(c));
                EXPECT_EQ(holdsRegion(c, img), "") << "level " << l;
                // The memory region: 6 tiles around the level's centre.
                int mo[3];
                c->getCurMemRegionOrg(&mo[0], &mo[1], &mo[2]);
                for (int a = 0; a < 2; a++) {
                    int org = (int)std::trunc(centre[a] / 16.0 - 2.5);
                    org = std::max(0, std::min(org, img.tilesS() - 6));
                    EXPECT_EQ(mo[a], org) << "level " << l << " axis " << a;
                }
                // Its tiles are read nearest first, measured in tiles from
                // the centre asked for (not the one in use) at this level.
                const int asked[2] = {path[step].first >> l, path[step].second >> l};
                std::string far;
                for (int t = mo[1]; t < mo[1] + 6 && far.empty(); t++)
                    for (int s = mo[0]; s < mo[0] + 6 && far.empty(); s++) {
                        const ztImageTile *tile = c->getTile(s, t, 0);
                        const double d = std::max(std::fabs((s + 0.5) * 16 - asked[0]),
                                                  std::fabs((t + 0.5) * 16 - asked[1])) /
                                         16.0;
                        if (tile == nullptr || (tile->getPriority() & 0x3ffffff) != std::lround(d))
                            far = "tile " + std::to_string(s) + "," + std::to_string(t);
                    }
                EXPECT_EQ(far, "") << "level " << l;
            }
            EXPECT_EQ(ct->getDTRLevelFloor(), 0);
        }
        EXPECT_NO_GL_ERROR(k.name);
        ct->unrefDelete();
    }
    // A phase margin as wide as an int goes: the window asked for starts
    // far below the image, so the cache holds it at the image's corner,
    // as wide as the texture (and loads what its tiles hold of it).
    ztClipTexture *ct = clippedOnly(p, 64, 6);
    ct->setLevelPhaseMargin(1, INT_MAX);
    for (int x : {128, 0, 255}) {
        moveTo(ct, x, 128);
        int o[3], n[3];
        cache(ct, 1)->getTexRegionOrg(&o[0], &o[1], &o[2]);
        cache(ct, 1)->getTexRegionSize(&n[0], &n[1], &n[2]);
        EXPECT_EQ(Box({o[0], o[1], o[0] + n[0], o[1] + n[1]}), (Box{0, 0, 64, 64}))
            << "centre " << x;
        EXPECT_EQ(holdsRegion(cache(ct, 1), p.levels[1]), "") << "centre " << x;
    }
    EXPECT_NO_GL_ERROR("the widest margin");
    ct->unrefDelete();
}

TEST_F(ClipTextureGL, NoFrameLoadsMoreThanItsBudget)
{
    const Pyramid p = writePyramid(256, 2, 2, 16, 37);
    ztClipTexture *ct = clippedOnly(p, 64, 6);
    ct->setInvalidBorder(24); // windows of 32 and 56 texels
    moveTo(ct, 128, 128);     // loaded whole
    // 1600 texels of RGB a frame: about what a step of 16 texels both
    // ways exposes at the two levels; jumps of 64 need more.
    const float budget = 2.4e-3f;
    ct->setTexLoadTime(budget);
    std::mt19937 rng(38);
    int cx = 128, cy = 128, shrunk = 0, loadedFrames = 0;
    double most = 0;
    for (int frame = 0; frame < 80; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int jump = frame % 20 == 10 ? (cx < 128 ? 64 : -64) : 0;
        cx = std::max(0, std::min(255, cx + jump + (int)(rng() % 33) - 16));
        cy = std::max(0, std::min(255, cy + (int)(rng() % 33) - 16));
        const double texels = texelsLoaded([&] { moveTo(ct, cx, cy); });
        EXPECT_LE(texels * kCostPerTexel, budget * (1 + 1e-6)) << texels << " texels";
        most = std::max(most, texels);
        loadedFrames += texels > 0;
        shrunk += ct->getDTRLevelFloor() > 0;
        EXPECT_GE(ct->getMinDTRLOD(), (float)ct->getDTRLevelFloor());
        // What is loaded is right, however DTR cut the regions.
        for (int l = 0; l < 2; l++)
            EXPECT_EQ(holdsRegion(cache(ct, l), p.levels[l]), "") << "level " << l;
    }
    // The run tests something: DTR cut some frames, most frames loaded.
    EXPECT_GT(shrunk, 3);
    EXPECT_GT(loadedFrames, 40);
    EXPECT_GT(most * kCostPerTexel, budget * 0.5);
    ct->unrefDelete();
}

TEST_F(ClipTextureGL, DTRAnswersFollowTheBudget)
{
    // One clipped level: a window of 32 texels (border 24).
    const Pyramid p1 = writePyramid(128, 1, 1, 16, 39);
    ztClipTexture *ct = clippedOnly(p1, 64, 6);
    ct->setInvalidBorder(24);
    moveTo(ct, 64, 64);
    EXPECT_FLOAT_EQ(ct->getMinDTRLOD(), 0.0f) << "-1000 moved at most 0.2, then the floor";
    EXPECT_EQ(curTexRegion(cache(ct, 0)), (Box{48, 48, 80, 80}));

    // A move of 8 exposes 8 x 32 texels. With a budget it fits leaving
    // less than the blur margin: the fraction of the margin it took.
    const double cost = 8 * 32 * kCostPerTexel;
    const float budget = (float)(cost / 0.6);
    ct->setTexLoadTime(budget);
    const double left = budget - cost, blur = 0.5 * budget;
    const double fraction = (blur - left) / (budget - left);
    testFrame = 41;
    const int n0 = _ztDTRrecordN;
    moveTo(ct, 72, 64);
    EXPECT_EQ(ct->getDTRLevelFloor(), 0);
    EXPECT_EQ(curTexRegion(cache(ct, 0)), (Box{56, 48, 88, 80})) << "loaded whole";
    // Smoothed with the fade step (0.2) as coefficient.
    EXPECT_NEAR(ct->getMinDTRLOD(), 0.2 * fraction, 1e-5);
    ASSERT_EQ(_ztDTRrecordN, n0 + 1);
    const _ztDTRRecord &rec = _ztDTRrecord[n0];
    EXPECT_EQ(rec.frame, 41);
    EXPECT_EQ(rec.levelFloor, 0);
    EXPECT_NEAR(rec.targetLOD, fraction, 1e-5);
    EXPECT_FLOAT_EQ(rec.minDTRLOD, ct->getMinDTRLOD());
    moveTo(ct, 80, 64);
    EXPECT_NEAR(ct->getMinDTRLOD(), 0.2 * fraction + 0.8 * 0.2 * fraction, 1e-5);
    // The record stops at its end; recording can be switched off.
    _ztDTRrecordN = ZT_DTR_RECORD_MAX - 1;
    moveTo(ct, 88, 64);
    moveTo(ct, 96, 64);
    EXPECT_EQ(_ztDTRrecordN, ZT_DTR_RECORD_MAX);
    _ztDTRrecordN = 0;
    _ztDTRrecording = 0;
    moveTo(ct, 104, 64);
    EXPECT_EQ(_ztDTRrecordN, 0);
    _ztDTRrecording = 1;
    ct->unrefDelete();

    // Two clipped levels (windows of 32 and 56). Without budget nothing
    // loads, both regions shrink: the floor is 2, the minimum DTR LOD
    // jumps to it, and the next update leaves level 0 alone.
    const Pyramid p2 = writePyramid(256, 2, 2, 16, 40);
    ct = clippedOnly(p2, 64, 6);
    ct->setInvalidBorder(24);
    moveTo(ct, 128, 128);
    ct->setTexLoadTime(0.0f);
    EXPECT_EQ(texelsLoaded([&] { moveTo(ct, 192, 128); }), 0.0);
    const Box level0 = curTexRegion(cache(ct, 0));
    int mem0[3];
    cache(ct, 0)->getCurMemRegionOrg(&mem0[0], &mem0[1], &mem0[2]);
    EXPECT_EQ(ct->getDTRLevelFloor(), 2);
    EXPECT_FLOAT_EQ(ct->getMinDTRLOD(), 2.0f);
    ASSERT_GT(_ztDTRrecordN, 0);
    EXPECT_EQ(_ztDTRrecord[_ztDTRrecordN - 1].levelFloor, 2);
    EXPECT_FLOAT_EQ(_ztDTRrecord[_ztDTRrecordN - 1].targetLOD, 2.0f);
    EXPECT_EQ(cache(ct, 0)->isTexRegChanged(), 1);
    EXPECT_EQ(cache(ct, 1)->isTexRegChanged(), 1);
    ct->setTexLoadTime(6.0f);
    moveTo(ct, 192, 128);
    EXPECT_EQ(curTexRegion(cache(ct, 0)), level0) << "finer than the minimum DTR LOD - 1";
    int mem[3];
    cache(ct, 0)->getCurMemRegionOrg(&mem[0], &mem[1], &mem[2]);
    EXPECT_EQ(mem[0], mem0[0]) << "its memory region stays too";
    EXPECT_EQ(ct->getDTRLevelFloor(), 0);
    EXPECT_FLOAT_EQ(ct->getMinDTRLOD(), 1.8f) << "falling by the fade step";
    EXPECT_EQ(holdsRegion(cache(ct, 1), p2.levels[1]), "");
    moveTo(ct, 192, 128);
    EXPECT_EQ(curTexRegion(cache(ct, 0)).s0, 192 - 16) << "level 0 updated again";
    EXPECT_EQ(holdsRegion(cache(ct, 0), p2.levels[0]), "");
    EXPECT_FLOAT_EQ(ct->getMinDTRLOD(), 1.6f);
    // A negative budget sets no limit: a jump loads both windows whole.
    ct->setTexLoadTime(-1.0f);
    moveTo(ct, 40, 200);
    EXPECT_EQ(ct->getDTRLevelFloor(), 0);
    for (int l = 0; l < 2; l++) {
        const Box b = curTexRegion(cache(ct, l));
        EXPECT_EQ(b.s1 - b.s0, l ? 56 : 32) << "level " << l << " " << text(b);
        EXPECT_EQ(holdsRegion(cache(ct, l), p2.levels[l]), "") << "level " << l;
    }
    EXPECT_NO_GL_ERROR("DTR updates");
    ct->unrefDelete();
}

TEST_F(ClipTextureGL, TextureMemoryHalvesTheClipSize)
{
    // 4096 x 4096, clip 1024: two clipped levels; the pyramid's top a
    // tile never read (the check reads nothing).
    auto build = [](std::vector<ztImageCache *> &held) {
        ztClipTexture *ct = new ztClipTexture;
        ct->ref();
        ct->setVirtualSize(4096, 4096, 1);
        ct->setClipSize(1024);
        ct->setImage(NULL, 3, 1024, 1024, 1);
        ct->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8); // 4 bytes a texel
        for (int l = 0; l < 2; l++) {
            ztImageCache *c = new ztImageCache;
            c->ref();
            c->setImageSize(4096 >> l, 4096 >> l, 1);
            c->setTexSize(1024, 1024, 1);
            ct->setLevel(l, c);
            held.push_back(c);
        }
        ztImageTile *top = new ztImageTile;
        top->setSize(1024, 1024, 1);
        ct->setLevel(2, top);
        return ct;
    };
    // The pyramid estimate: 4 bytes x (z^2 + (z/4)^2 + ...).
    auto need = [](long long z) {
        long long sum = 0;
        for (; z > 0; z /= 4) {
            sum += z * z;
            if (z <= 3)
                break;
        }
        return 4 * sum;
    };
    std::vector<ztImageCache *> held;
    {
        setenv("_ZTCLIPTEXTURE_MEMORY_MBYTES", "1", 1);
        NotifyCapture cap;
        ztClipTexture *ct = build(held);
        ct->qv_clipTexSupport();
        int z = 1024;
        while (need(z) > (1 << 20))
            z /= 2;
        ASSERT_EQ(z, 256);
        EXPECT_EQ(ct->getClipSize(), 256);
        EXPECT_EQ(ct->getNumClippedLevels(), 0);
        EXPECT_TRUE(cap.has("ztClipTexture::apply(); cliptexture memory required exceeds "
                            "available texture memory. Shrinking clipsize to 512 trying to make "
                            "it fit"));
        EXPECT_TRUE(cap.has("ztClipTexture::apply(); cliptexture memory required exceeds "
                            "available texture memory. Shrinking clipsize to 256 trying to make "
                            "it fit"));
        EXPECT_TRUE(cap.has("ztClipTexture::apply(); before shrinking: effective texture memory "
                            "required 4.3 Mbytes"));
        EXPECT_TRUE(cap.has("effective texture memory available 1 Mbytes"));
        EXPECT_TRUE(cap.has("bytes/texel = 4, num texel components = 3."));
        // The clipped levels were sized to the new clip size, then dropped.
        for (ztImageCache *c : held) {
            int ts[3], rs[3];
            c->getTexSize(&ts[0], &ts[1], &ts[2]);
            c->getTexRegionSize(&rs[0], &rs[1], &rs[2]);
            EXPECT_EQ(ts[0], 256);
            EXPECT_EQ(rs[1], 256);
            EXPECT_EQ(c->getRef(), 1);
        }
        int s, t, r;
        ct->getImage(NULL, NULL, &s, &t, &r);
        EXPECT_EQ(s, 256);
        EXPECT_EQ(t, 256);
        ct->unrefDelete();
    }
    {
        // Nothing fits: a warning and a texture without levels, the
        // process goes on.
        setenv("_ZTCLIPTEXTURE_MEMORY_MBYTES", "0", 1);
        NotifyCapture cap;
        ztClipTexture *ct = build(held);
        ct->format();
        EXPECT_TRUE(cap.has("ztTexture::qv_clipTexSupport() couldn't find a non-zero clipsize "
                            "that fit in texture memory!"));
        EXPECT_TRUE(cap.contains("fits no texture memory; no level defined"));
        EXPECT_TRUE(cap.contains("Shrinking clipsize to 1 trying"));
        glBindTexture(GL_TEXTURE_2D, (GLuint)ct->getGLHandle());
        GLint w = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, 0);
        EXPECT_NO_GL_ERROR("format of a clip texture that fits nowhere");
        ct->unrefDelete();
    }
    {
        // The largest clip size: its estimate is beyond 64 bits, and the
        // halving still finds the size that fits.
        setenv("_ZTCLIPTEXTURE_MEMORY_MBYTES", "1", 1);
        NotifyCapture cap;
        ztClipTexture *ct = build(held);
        ct->setClipSize(INT_MAX);
        ct->qv_clipTexSupport();
        auto fits = [](long long z) {
            long double sum = 0;
            for (; z > 0; z /= 4) {
                sum += (long double)z * z;
                if (z <= 3)
                    break;
            }
            return 4 * sum <= (long double)(1 << 20);
        };
        int z = INT_MAX;
        while (!fits(z))
            z /= 2;
        EXPECT_EQ(ct->getClipSize(), z);
        EXPECT_TRUE(cap.contains("Shrinking clipsize to 1073741823 trying"));
        ct->unrefDelete();
    }
    {
        // A value that is no number is ignored: 64 MB hold clip size 1024.
        setenv("_ZTCLIPTEXTURE_MEMORY_MBYTES", "12abc", 1);
        NotifyCapture cap;
        ztClipTexture *ct = build(held);
        ct->qv_clipTexSupport();
        EXPECT_TRUE(cap.contains("_ZTCLIPTEXTURE_MEMORY_MBYTES=\"12abc\""));
        EXPECT_EQ(ct->getClipSize(), 1024);
        ct->unrefDelete();
    }
    unsetenv("_ZTCLIPTEXTURE_MEMORY_MBYTES");
    for (ztImageCache *c : held)
        c->unrefDelete();
}

// A pyramid level larger than OpenGL takes is left undefined with a
// warning (no GL error); the levels that fit are defined.
TEST_F(ClipTextureGL, LevelsLargerThanOpenGLTakes)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ASSERT_GT(maxSide, 0);
    setenv("_ZTCLIPTEXTURE_MEMORY_MBYTES", "1000000", 1);
    const int clip = maxSide * 2;
    ztClipTexture *ct = new ztClipTexture;
    ct->ref();
    ct->setVirtualSize(clip * 2, clip * 2, 1);
    ct->setClipSize(clip); // one clipped level
    ct->setImage(NULL, 3, clip, clip, 1);
    ct->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    ztImageCache *c = new ztImageCache;
    c->setImageSize(clip * 2, clip * 2, 1);
    c->setTexSize(clip, clip, 1);
    ct->setLevel(0, c);
    const int sides[] = {clip, 4}; // the top, then a small level
    for (int i = 0; i < 2; i++) {
        ztImageTile *t = new ztImageTile;
        t->setSize(sides[i], sides[i], 1);
        ct->setLevel(1 + i, t);
    }
    NotifyCapture cap;
    ct->format();
    EXPECT_NO_GL_ERROR("format");
    EXPECT_TRUE(cap.contains("texels is larger than OpenGL takes (" + std::to_string(maxSide) +
                             ")."));
    glBindTexture(GL_TEXTURE_2D, (GLuint)ct->getGLHandle());
    GLint w[2] = {-1, -1};
    for (int l = 0; l < 2; l++)
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &w[l]);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 4);
    ct->unrefDelete();
    unsetenv("_ZTCLIPTEXTURE_MEMORY_MBYTES");
}

TEST_F(ClipTextureGL, RecordedAppliesReplayTheirValues)
{
    const Pyramid p = writePyramid(64, 7, 3, 8, 43);
    ztClipTexture *ct = clipOver(p, 16, 3, 4);
    ct->ref();
    ct->apply();
    ct->setLODRange(2.5f, 9.0f);
    ct->setLODBias(0.5f, 0.25f, 0.125f);
    ct->setCenter(10, 6, 0);
    ct->applyMemReg(); // the centre in use: (8, 0, 0)

    // Recording sends nothing (the clip texture stays bound, as the
    // context state has it, with a LOD changed behind its back).
    glBindTexture(GL_TEXTURE_2D, (GLuint)ct->getGLHandle());
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -7.0f);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    ct->applyTexReg();
    ct->applyVirtualParams(1, 5);
    ct->applyCenter(3, 4, 5);
    ztDispList::close();
    GLfloat lod[2] = {0, 0};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &lod[0]);
    EXPECT_FLOAT_EQ(lod[0], -7.0f);
    EXPECT_NO_GL_ERROR("recording");

    std::vector<std::vector<DLElt>> tokens;
    for (const DLElt *c = dl->headChunk->cells; c < dl->writePos;) {
        const int n = ztDispList::qv_tokenLength(c);
        if (c->i != DL_SKIPWORDS)
            tokens.emplace_back(c, c + n);
        c += n;
    }
    ASSERT_EQ(tokens.size(), 3u);
    const std::vector<DLElt> &a = tokens[0];
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[0].i, DL_APPLYCLIPTEX);
    EXPECT_EQ(a[1].p, ct);
    EXPECT_EQ(a[2].i, 8);
    EXPECT_EQ(a[3].i, 0);
    EXPECT_EQ(a[4].i, 0);
    EXPECT_EQ(a[5].i, ct->getInvalidBorder());
    EXPECT_FLOAT_EQ(a[6].f, std::max(2.5f, ct->getMinDTRLOD()));
    EXPECT_FLOAT_EQ(a[7].f, 9.0f);
    EXPECT_FLOAT_EQ(a[8].f, 0.5f);
    EXPECT_FLOAT_EQ(a[9].f, 0.25f);
    EXPECT_FLOAT_EQ(a[10].f, 0.125f);
    ASSERT_EQ(tokens[1].size(), 4u);
    EXPECT_EQ(tokens[1][0].i, DL_APPLYVIRTUALCLIP);
    EXPECT_EQ(tokens[1][2].i, 1);
    EXPECT_EQ(tokens[1][3].i, 5);
    ASSERT_EQ(tokens[2].size(), 5u);
    EXPECT_EQ(tokens[2][0].i, DL_APPLYCLIPCENTER);
    EXPECT_EQ(tokens[2][4].i, 5);

    // The replay applies the recorded values.
    dl->draw();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, ct->getGLHandle());
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &lod[0]);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &lod[1]);
    EXPECT_FLOAT_EQ(lod[0], a[6].f);
    EXPECT_FLOAT_EQ(lod[1], 9.0f);
    float cur[3];
    ct->getCurLODBias(&cur[0], &cur[1], &cur[2]);
    EXPECT_FLOAT_EQ(cur[2], 0.125f);
    int off[3];
    ct->getOffset(&off[0], &off[1], &off[2]);
    EXPECT_EQ(off[0], (8 + 8) % 16); // (centre + virtual size / 2) mod virtual size
    EXPECT_EQ(off[1], 8);
    EXPECT_NO_GL_ERROR("replay");
    // At once, the virtual parameters and the centre bind the clip
    // texture when another texture is the current one.
    ztTexture *other = newTex();
    other->setImage((unsigned int *)ztMemory::calloc(1, 4 * 4 * 3), 3, 4, 4, 1);
    const std::function<void()> immediate[] = {[&] { ct->applyVirtualParams(0, 4); },
                                               [&] { ct->applyCenter(8, 8, 0); }};
    for (const auto &f : immediate) {
        other->apply();
        ASSERT_EQ(boundName(), (int)other->getGLHandle());
        f();
        EXPECT_EQ(boundName(), (int)ct->getGLHandle());
    }
    EXPECT_NO_GL_ERROR("virtual parameters and centre");
    // What it answers: the levels in use from the virtual LOD offset on.
    int levels = 0;
    while (ct->getLevel(levels) != NULL)
        levels++;
    ASSERT_EQ(levels, 5) << "the pyramid from the clip size on";
    const struct {
        int offset, effective, answer;
    } inUse[] = {{0, 16, 5}, {2, 16, 3}, {1, 2, 2}, {0, 4, 4}};
    for (const auto &k : inUse) {
        ct->setVirtualLODOffset(k.offset);
        ct->setNumEffectiveLevels(k.effective);
        EXPECT_EQ(ct->qv_apply(8, 0, 0, 16, 0.0f, 1000.0f, 0.0f, 0.0f, 0.0f), k.answer)
            << "offset " << k.offset << ", " << k.effective << " effective levels";
    }
    delete dl;
    ct->unrefDelete();
}

} // namespace
