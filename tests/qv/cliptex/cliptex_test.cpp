// Clip textures without drawing: defaults and the sizes derived from
// them, the centre taken at clean, refused settings with their texts, the
// environment settings read safely, masters and slaves, copies, the two
// banks of invalidation loads, and deletion releasing levels and caches
// in order (the leak checker and AddressSanitizer watch).
#include <ztClipTexture.h>
#include <ztMemory.h>
#include <qvInit.h>

#include "pyramid.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace cliptest;
using zttest::NotifyCapture;

namespace {

class ClipTexture : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

TEST_F(ClipTexture, DefaultsAndDerivedSizes)
{
    ztClipTexture *ct = ztNewClipTexture(NULL);
    ASSERT_NE(ct, nullptr);
    EXPECT_TRUE(ct->isOfType(ztTexture::getClassType()));
    EXPECT_TRUE(ct->isExactType(ztClipTexture::getClassType()));
    int v[3];
    ct->getVirtualSize(&v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 32768);
    EXPECT_EQ(v[1], 32768);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(ct->getClipSize(), 1024);
    EXPECT_EQ(ct->getNumClippedLevels(), 5);
    EXPECT_EQ(ct->getInvalidBorder(), 8);
    EXPECT_EQ(ct->getNumEffectiveLevels(), 16);
    EXPECT_EQ(ct->getVirtualLODOffset(), 0);
    EXPECT_EQ(ct->getNumAllocatedLevels(), 0); // the levels set: none
    EXPECT_EQ(ct->getDTRMode(), 7);
    EXPECT_EQ(ct->getDTRFadeCount(), 5);
    EXPECT_FLOAT_EQ(ct->getTexLoadTime(), 6.0f);
    EXPECT_FLOAT_EQ(ct->getDTRBlurMargin(), 0.5f);
    EXPECT_FLOAT_EQ(ct->getMinDTRLOD(), -1000.0f);
    float lo, hi;
    ct->getLODRange(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, -1000.0f);
    EXPECT_FLOAT_EQ(hi, 1000.0f);
    ct->getCenter(&v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], -1);
    ct->getCurCenter(&v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 512);
    EXPECT_EQ(v[1], 512);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(ct->isVirtual(), 0); // 2^15 is not below 32768
    EXPECT_EQ(ct->qv_getTexture(), ct);
    // The texture part: the clip-map filter, clamped wraps, subloads.
    EXPECT_EQ(ct->glMinFilter, 0x8170);
    EXPECT_EQ(ct->minFilter, 0x28000);
    EXPECT_EQ(ct->getRepeat(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(ct->getRepeat(GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(ct->getRepeat(GL_TEXTURE_WRAP_R), GL_CLAMP);
    EXPECT_TRUE(ct->modeFlags & ZTTEX_MODE_SUBLOAD);

    // Phase shifts (1 << (level + 2)) - 4, held in an int; margins 0 then 8.
    const struct {
        int level, shift, margin;
    } phases[] = {{0, 0, 0}, {1, 4, 8}, {2, 12, 8}, {10, 4092, 8},
                  {29, 2147483644, 8}, {30, INT_MAX, 8}, {31, INT_MAX, 8}};
    for (const auto &p : phases) {
        int s = 0, t = 0, r = -1;
        ct->getLevelPhaseShift(p.level, &s, &t, &r);
        EXPECT_EQ(s, p.shift) << "level " << p.level;
        EXPECT_EQ(t, p.shift) << "level " << p.level;
        EXPECT_EQ(r, 0) << "level " << p.level;
        EXPECT_EQ(ct->getLevelPhaseMargin(p.level), p.margin) << "level " << p.level;
    }

    // Clipped levels: bits(max(virtual s, t)) - bits(clip size).
    const struct {
        int s, t, clip, clipped;
    } sizes[] = {{32768, 32768, 1024, 5}, {65536, 16384, 1024, 6}, {16384, 65536, 1024, 6},
                 {1024, 1024, 1024, 0}, {512, 512, 1024, 0},     {4096, 4096, 64, 6},
                 {4096, 4096, 0, 13}};
    for (const auto &k : sizes) {
        ct->setVirtualSize(k.s, k.t, 1);
        ct->setClipSize(k.clip);
        EXPECT_EQ(ct->getNumClippedLevels(), k.clipped) << k.s << "x" << k.t << " clip " << k.clip;
    }
    ct->setVirtualSize(65536, 65536, 1);
    EXPECT_EQ(ct->isVirtual(), 1);
    ct->setNumEffectiveLevels(17);
    EXPECT_EQ(ct->isVirtual(), 0);
    ct->qv_setIsVirtual(1);
    EXPECT_EQ(ct->isVirtual(), 1);
    ct->setNumEffectiveLevels(INT_MIN);
    ct->qv_setIsVirtual(-1);
    EXPECT_EQ(ct->isVirtual(), 1);

    // The invalid border: a multiple of 8, at most half the clip size, at
    // least 16.
    const struct {
        int clip, asked, border;
    } borders[] = {{1024, 100, 96}, {1024, 4, 16}, {64, 100, 32}, {1024, -5, 16},
                   {1024, 1000, 512}, {1024, 16, 16}, {16, 100, 16}};
    for (const auto &b : borders) {
        ct->setClipSize(b.clip);
        ct->setInvalidBorder(b.asked);
        EXPECT_EQ(ct->getInvalidBorder(), b.border) << b.asked << " with clip " << b.clip;
    }
    qvDelete(ct);
}

TEST_F(ClipTexture, CentreIsTakenAtClean)
{
    ztClipTexture *ct = new ztClipTexture;
    int c[3];
    ct->setCenter(1003, -5, 7);
    ct->clean();
    ct->getCurCenter(&c[0], &c[1], &c[2]);
    EXPECT_EQ(c[0], 1000);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 0);
    // The same centre again sets nothing: clean keeps the centre in use.
    ct->setVirtualSize(512, 512, 1);
    ct->setCenter(1003, -5, 7);
    ct->clean();
    ct->getCurCenter(&c[0], &c[1], &c[2]);
    EXPECT_EQ(c[0], 1000);
    // Another one is rounded down to 8, then held inside the image.
    ct->setCenter(509, 77, 0);
    ct->clean();
    ct->getCurCenter(&c[0], &c[1], &c[2]);
    EXPECT_EQ(c[0], 504);
    EXPECT_EQ(c[1], 72);
    ct->setCenter(4000, INT_MIN, INT_MAX);
    ct->clean();
    ct->getCurCenter(&c[0], &c[1], &c[2]);
    EXPECT_EQ(c[0], 511);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 0);
    ct->getCenter(&c[0], NULL, &c[2]);
    EXPECT_EQ(c[0], 4000);
    EXPECT_EQ(c[2], INT_MAX);
    qvDelete(ct);
}

TEST_F(ClipTexture, RefusedSettingsChangeNothing)
{
    ztClipTexture *ct = new ztClipTexture;
    NotifyCapture cap;
    for (int level : {-1, 32, INT_MAX}) {
        cap.clear();
        ct->setLevelPhaseMargin(level, 1);
        ct->setLevelPhaseShift(level, 1, 2, 3);
        EXPECT_EQ(ct->getLevelPhaseMargin(level), -1);
        int s = 99;
        ct->getLevelPhaseShift(level, &s, NULL, NULL);
        EXPECT_EQ(s, 99);
        const std::string text = "Attempt to set phase of invalid level - " + std::to_string(level);
        ASSERT_EQ(cap.messages().size(), 4u) << level;
        for (const auto &m : cap.messages()) {
            EXPECT_EQ(m.text, text);
            EXPECT_EQ(m.severity, ZT_NFY_WARN);
        }
    }
    ct->setLevelPhaseMargin(31, 5);
    EXPECT_EQ(ct->getLevelPhaseMargin(31), 5);

    // Fade counts: 1 / n per update, 0 no limit, negative refused.
    for (int n : {4, 3, 7, 1, 0, 1000}) {
        ct->setDTRFadeCount(n);
        EXPECT_EQ(ct->getDTRFadeCount(), n);
    }
    ct->setDTRFadeCount(4);
    cap.clear();
    ct->setDTRFadeCount(-1);
    EXPECT_TRUE(cap.has("ztClipTexture::setFadeCount: a negative fade count (-1) is invalid; "
                        "count (4) unchanged"));
    EXPECT_EQ(ct->getDTRFadeCount(), 4);

    // Obsolete calls: a notice each, the ratio still stored.
    cap.clear();
    ct->setMinClipSizeRatio(0.25f);
    EXPECT_FLOAT_EQ(ct->getMinClipSizeRatio(), 0.25f);
    EXPECT_TRUE(cap.has("ztClipTexture::setMinClipSizeRatio: is an obsolete function and doesn't "
                        "do anything. please remove it from your application."));
    EXPECT_TRUE(cap.has("ztClipTexture::getMinClipSizeRatio: is an obsolete function and doesn't "
                        "do anything. please remove it from your application."));
    ct->setMinClipSizeRatio(2.0f);
    EXPECT_TRUE(cap.has("ztClipTexture::setMinClipSizeRatio: effective clip size ratio (2.00) "
                        "not in 0 to 1 range; setting to .5"));
    EXPECT_FLOAT_EQ(ct->getMinClipSizeRatio(), 0.5f);

    // Levels past the masks are refused.
    cap.clear();
    ztImageTile *tile = new ztImageTile;
    tile->ref();
    ct->setLevel(32, tile);
    ct->setLevel(-1, tile);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 2u);
    EXPECT_EQ(ct->getLevel(32), nullptr);
    EXPECT_EQ(tile->getRef(), 1);

    // Limits are stored and answered (NULL outputs skipped).
    ct->setLODOffsetLimit(-3, 4);
    ct->setNumEffectiveLevelsLimit(2, 9);
    ct->setMinLODLimit(-1.5f, 2.5f);
    ct->setMaxLODLimit(3.5f, 4.5f);
    ct->setLODBiasLimit(1, 2, 3, 4, 5, 6);
    int a = 0, b = 0;
    float f[6] = {};
    ct->getLODOffsetLimit(&a, &b);
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, 4);
    ct->getNumEffectiveLevelsLimit(NULL, &b);
    EXPECT_EQ(b, 9);
    ct->getMinLODLimit(&f[0], &f[1]);
    ct->getMaxLODLimit(&f[2], NULL);
    EXPECT_FLOAT_EQ(f[0], -1.5f);
    EXPECT_FLOAT_EQ(f[1], 2.5f);
    EXPECT_FLOAT_EQ(f[2], 3.5f);
    ct->getLODBiasLimit(&f[0], &f[1], &f[2], NULL, &f[4], &f[5]);
    EXPECT_FLOAT_EQ(f[0], 1);
    EXPECT_FLOAT_EQ(f[2], 3);
    EXPECT_FLOAT_EQ(f[5], 6);
    // The own LOD range and bias (virtual), and the apply texture's.
    ztTexture *asTex = ct;
    asTex->setLODRange(1.0f, 5.0f);
    ct->setLODBias(0.5f, 0.25f, 0.0f);
    float lo, hi, bs;
    ct->getLODRange(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, 1.0f);
    EXPECT_FLOAT_EQ(hi, 5.0f);
    ct->getCurLODRange(&lo, &hi);
    EXPECT_FLOAT_EQ(hi, 5.0f);
    ct->getLODBias(&bs, NULL, NULL);
    EXPECT_FLOAT_EQ(bs, 0.5f);
    {
        // A bias that is not finite is refused.
        zttest::NotifyCapture notes(ZT_NFY_WARN);
        ct->setLODBias(0.0f, INFINITY, 0.0f);
        EXPECT_TRUE(notes.has("ztClipTexture::setLODBias - bias s=0 t=inf r=0 is not finite: "
                              "ignored."));
        ct->getLODBias(&bs, NULL, NULL);
        EXPECT_FLOAT_EQ(bs, 0.5f);
    }
    qvDelete(ct);
    tile->unrefDelete();
}

TEST_F(ClipTexture, DTRModeReachesTheClippedLevels)
{
    const Pyramid p = writePyramid(64, 3, 3, 8, 1);
    ztClipTexture *ct = new ztClipTexture;
    ct->setVirtualSize(64, 64, 1);
    ct->setClipSize(16);                 // 2 clipped levels
    ztImageCache *caches[3];
    for (int l = 0; l < 3; l++) {
        caches[l] = levelCache(p.levels[l], 2, 16);
        ct->setLevel(l, caches[l]);
        EXPECT_EQ(caches[l]->getDTRMode(), 7) << "a level cache takes the clip texture's mode";
        EXPECT_EQ(caches[l]->getRef(), 1);
    }
    NotifyCapture cap;
    ct->setDTRMode(ZT_DTR_LOADTIME | ZT_DTR_TEXSIZE);
    EXPECT_TRUE(cap.has("ZT_DTR_TEXSIZE is an obsolete DTR mode. Please don't use it in your "
                        "application."));
    EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_DEBUG);
    EXPECT_EQ(ct->getDTRMode(), 9);
    EXPECT_EQ(caches[0]->getDTRMode(), 9);
    EXPECT_EQ(caches[1]->getDTRMode(), 9);
    EXPECT_EQ(caches[2]->getDTRMode(), 7) << "a pyramid level keeps its mode";
    cap.clear();
    ct->setDTRMode(9);
    EXPECT_TRUE(cap.messages().empty()) << "an unchanged mode does nothing";
    qvDelete(ct);
}

TEST_F(ClipTexture, DTRModeFromTheEnvironment)
{
    const struct {
        const char *value;
        int mode;
        bool warns;
    } cases[] = {{"0x3", 3, false}, {"010", 8, false}, {"5", 5, false}, {"7z", 7, true},
                 {"", 7, true},     {"-1", 7, true},   {"0x1ffffffff", 7, true}};
    for (const auto &k : cases) {
        setenv("_ZTDTRMODE", k.value, 1);
        NotifyCapture cap;
        ztClipTexture *ct = new ztClipTexture;
        EXPECT_EQ(ct->getDTRMode(), k.mode) << '"' << k.value << '"';
        EXPECT_EQ(cap.count(ZT_NFY_WARN), k.warns ? 1u : 0u) << '"' << k.value << '"';
        qvDelete(ct);
    }
    unsetenv("_ZTDTRMODE");
}

TEST_F(ClipTexture, ApplyCountFromTheEnvironment)
{
    setenv("_ZTCLIPTEX_DTR_APPLY_COUNT", "3", 1);
    NotifyCapture cap;
    ztClipTexture *ct = new ztClipTexture;
    EXPECT_EQ(_ztClipTexDTRApplyCount, 3);
    EXPECT_TRUE(cap.has("_ZTCLIPTEX_DTR_APPLY_COUNT set to 3"));
    // Read once per process.
    setenv("_ZTCLIPTEX_DTR_APPLY_COUNT", "4", 1);
    qvDelete(new ztClipTexture);
    EXPECT_EQ(_ztClipTexDTRApplyCount, 3);
    qvDelete(ct);
}

TEST_F(ClipTexture, ApplyCountThatIsNoNumberIsIgnored)
{
    setenv("_ZTCLIPTEX_DTR_APPLY_COUNT", "2x", 1);
    NotifyCapture cap;
    qvDelete(new ztClipTexture);
    EXPECT_EQ(_ztClipTexDTRApplyCount, 1);
    EXPECT_TRUE(cap.contains("_ZTCLIPTEX_DTR_APPLY_COUNT=\"2x\""));
}

TEST_F(ClipTexture, MastersAndSlaves)
{
    const Pyramid p = writePyramid(64, 5, 3, 8, 7);
    ztClipTexture *m = clipOver(p, 16, 3, 2); // caches at 0-2, tiles at 3-4
    m->ref();
    ztClipTexture *s = new ztClipTexture;
    s->ref();
    NotifyCapture cap;

    // A master without levels cannot have slaves.
    ztClipTexture *empty = new ztClipTexture;
    s->setMaster(empty);
    EXPECT_TRUE(cap.contains("Master must be initialized before slaves can be made from it."));
    EXPECT_TRUE(cap.has("ztClipTexture::setMaster() failed when copying from master"));
    EXPECT_EQ(s->getMaster(), nullptr);
    EXPECT_EQ(s->qv_getTexture(), s);
    EXPECT_EQ(s->getRef(), 1);
    qvDelete(empty);

    m->setInvalidBorder(40);
    m->setLevelPhaseMargin(1, 3);
    s->setMaster(m);
    ASSERT_EQ(s->getMaster(), m);
    EXPECT_EQ(s->qv_getTexture(), m);
    EXPECT_EQ(s->getRef(), 2) << "the master's slave list holds the slave";
    ASSERT_NE(m->getSlaves(), nullptr);
    EXPECT_EQ(m->getSlaves()->search(s), 0);
    EXPECT_EQ(s->getClipSize(), 16);
    EXPECT_EQ(s->getNumClippedLevels(), 2);
    EXPECT_EQ(s->getInvalidBorder(), 16); // the master's (a new one has 8)
    EXPECT_EQ(s->getLevelPhaseMargin(1), 3);
    for (int l = 0; l < 5; l++) {
        ztObject *mine = s->getLevel(l), *theirs = m->getLevel(l);
        if (l < 3) {
            ztImageCache *c = (ztImageCache *)mine;
            ASSERT_TRUE(c->isOfType(ztImageCache::getClassType())) << l;
            EXPECT_NE(mine, theirs) << l;
            EXPECT_EQ(c->getMaster(), theirs) << l;
            int level = -1;
            EXPECT_EQ(c->getTex(&level), m) << "a slave cache loads into the master's texture";
            EXPECT_EQ(level, l);
        } else {
            EXPECT_EQ(mine, theirs) << "tiles are shared, level " << l;
        }
    }
    cap.clear();
    ztClipTexture *third = new ztClipTexture;
    third->setMaster(s);
    EXPECT_TRUE(cap.has("Can't use a slave ztClipTexture as a master\n"));
    m->setMaster(third);
    EXPECT_TRUE(cap.has("Can't use a master ztClipTexture as a slave\n"));
    EXPECT_EQ(third->getMaster(), nullptr);
    EXPECT_EQ(m->getMaster(), nullptr);
    qvDelete(third);

    // The master goes first: the slave the test holds is cut loose and
    // its caches forget the master's texture.
    ztImageCache *slaveCache = (ztImageCache *)s->getLevel(0);
    m->unrefDelete();
    EXPECT_EQ(s->getMaster(), nullptr);
    EXPECT_EQ(s->qv_getTexture(), s);
    EXPECT_EQ(slaveCache->getTex(), nullptr);
    EXPECT_EQ(s->getRef(), 1);
    s->unrefDelete();
}

TEST_F(ClipTexture, SlaveDeletedBeforeItsMaster)
{
    const Pyramid p = writePyramid(32, 4, 2, 8, 3);
    ztClipTexture *m = clipOver(p, 16, 2, 2);
    m->ref();
    ztClipTexture *s = new ztClipTexture;
    s->setMaster(m);
    ztImageCache *mc = (ztImageCache *)m->getLevel(0);
    ASSERT_NE(mc->getSlaves(), nullptr);
    EXPECT_EQ(mc->getSlaves()->getNum(), 1);
    // Only the master's list holds the slave: taking it out destroys it,
    // and its caches leave the master's caches.
    ASSERT_EQ(m->getSlaves()->remove(s), 0);
    s->unrefDelete();
    EXPECT_EQ(mc->getSlaves()->getNum(), 0);
    m->unrefDelete();
}

TEST_F(ClipTexture, DeletionReleasesLevelsAndCaches)
{
    const Pyramid p = writePyramid(64, 7, 3, 16, 11);
    ztClipTexture *ct = clipOver(p, 16, 3, 2);
    ct->ref();
    // A level cache that loads into the clip texture: the reference its
    // caller took for it is given back, so the clip texture can go.
    ztImageCache *kept = (ztImageCache *)ct->getLevel(2);
    kept->ref();
    ct->ref();
    kept->setTex(ct, 2, 0);
    EXPECT_EQ(ct->getRef(), 2);
    ct->updateMemReg();
    EXPECT_EQ(ct->getRef(), 1);
    // Setting a level again changes nothing; replacing one releases it.
    ct->setLevel(2, kept);
    EXPECT_EQ(kept->getRef(), 2);
    EXPECT_EQ(kept->getTex(), ct);
    ztImageTile *tile = (ztImageTile *)ct->getLevel(6);
    tile->ref();
    ct->setLevel(6, NULL);
    EXPECT_EQ(tile->getRef(), 1);
    tile->unrefDelete();
    ct->unrefDelete();
    // The cache the test still holds forgot its destination.
    EXPECT_EQ(kept->getTex(), nullptr);
    EXPECT_EQ(kept->getRef(), 1);
    kept->unrefDelete();
}

// A level cache the application points at a texture of its own (taking
// the reference the cache keeps, as setTex asks) releases only what it
// holds: not its clip texture, which lives while the application holds
// it and goes with the application's last reference. A slave's cache
// loads into its master's texture; a master's caches were first set up
// by the application to load into it.
TEST_F(ClipTexture, ALevelCacheGivenTheApplicationsTextureLeavesItsClipTextureAlive)
{
    const Pyramid p = writePyramid(64, 5, 2, 8, 17); // caches at 0-1, tiles at 2-4
    for (bool slaveCase : {true, false}) {
        SCOPED_TRACE(slaveCase ? "a slave's level cache" : "a master's level cache");
        ztTexture *app = new ztTexture;
        app->ref(); // the application's
        ztClipTexture *m = NULL, *s = NULL;
        ztImageCache *given = NULL, *kept = NULL;
        if (slaveCase) {
            m = clipOver(p, 16, 2, 2);
            m->ref();
            s = new ztClipTexture;
            s->ref();
            s->setMaster(m);
            ASSERT_EQ(s->getMaster(), m);
            given = (ztImageCache *)s->getLevel(0);
            kept = (ztImageCache *)s->getLevel(1);
            ASSERT_EQ(given->getTex(), m);
        } else {
            m = new ztClipTexture;
            m->setVirtualSize(64, 64, 1);
            m->setClipSize(16);
            ASSERT_EQ(m->getNumClippedLevels(), 2);
            for (int l = 0; l < 5; l++) {
                if (l >= 2) {
                    m->setLevel(l, levelTile(p.levels[(size_t)l]));
                    continue;
                }
                ztImageCache *c = levelCache(p.levels[(size_t)l], 2, 16);
                m->ref(); // the reference the cache keeps, as the header asks
                c->setTex(m, l, 0);
                m->setLevel(l, c);
                EXPECT_EQ(m->getRef(), 0) << "the level " << l << " cache gave it back";
            }
            m->ref(); // the application's
            given = (ztImageCache *)m->getLevel(0);
            kept = (ztImageCache *)m->getLevel(1);
        }
        kept->ref();
        EXPECT_EQ(m->getRef(), 1);
        NotifyCapture cap(ZT_NFY_WARN);
        app->ref(); // the reference the cache keeps
        given->setTex(app, 0, 0);
        EXPECT_EQ(m->getRef(), 1) << "the clip texture lives while the application holds it";
        EXPECT_EQ(app->getRef(), 2);
        EXPECT_EQ(ztGetClipTextureClipSize(m), 16);
        EXPECT_EQ(kept->getTex(), m);
        // Updated, the caches page their tiles; the references stay as
        // they are.
        (s != NULL ? s : m)->updateMemReg();
        EXPECT_EQ(m->getRef(), 1);
        EXPECT_EQ(given->getTex(), app);
        EXPECT_EQ(app->getRef(), 2);
        EXPECT_TRUE(cap.linesWith({"is not a ztClipTexture*"}).empty());
        // The application lets go: the clip texture goes (the slave held
        // by the test is cut loose) and its caches forget it.
        m->unrefDelete();
        EXPECT_EQ(kept->getTex(), nullptr) << "the clip texture went";
        if (s != NULL) {
            EXPECT_EQ(s->getMaster(), nullptr);
            EXPECT_EQ(s->getRef(), 1);
            s->unrefDelete();
        }
        EXPECT_EQ(app->getRef(), 1) << "the cache given it went and released it";
        EXPECT_EQ(kept->getRef(), 1);
        kept->unrefDelete();
        app->unrefDelete();
    }
}

TEST_F(ClipTexture, CopiesTakeTheParametersAndLevels)
{
    const Pyramid p = writePyramid(32, 3, 1, 8, 5);
    ztClipTexture *a = clipOver(p, 16, 1, 2);
    a->setCenter(20, 12, 0);
    a->setTexLoadTime(2.5f);
    a->setDTRBlurMargin(0.75f);
    a->setLevelPhaseShift(2, 1, 2, 3);
    ztClipTexture *b = new ztClipTexture;
    EXPECT_NE(b->compare(a), 0);
    EXPECT_EQ(b->copy(a), 1);
    int c[3];
    b->getCenter(&c[0], &c[1], &c[2]);
    EXPECT_EQ(c[0], 20);
    EXPECT_EQ(b->getClipSize(), 16);
    EXPECT_EQ(b->getNumClippedLevels(), 1);
    EXPECT_FLOAT_EQ(b->getTexLoadTime(), 2.5f);
    EXPECT_FLOAT_EQ(b->getDTRBlurMargin(), 0.75f);
    b->getLevelPhaseShift(2, &c[0], &c[1], &c[2]);
    EXPECT_EQ(c[2], 3);
    for (int l = 0; l < 3; l++) {
        EXPECT_EQ(b->getLevel(l), a->getLevel(l)) << l;
        EXPECT_EQ(b->getLevel(l)->getRef(), 2) << l;
    }
    EXPECT_EQ(b->compare(a), 0);
    ztTexture *plain = new ztTexture;
    EXPECT_EQ(b->copy(plain), 0) << "a plain texture is no clip texture";
    qvDelete(plain);

    char *text = NULL;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    b->print(0, 2, "> ", f);
    fclose(f);
    const std::string printed(text);
    free(text);
    EXPECT_NE(printed.find("> ztClipTexture: clip size = 16\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("> Level 0 is an ImageCache\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("> Level 2 is an ImageTile\n"), std::string::npos) << printed;
    qvDelete(b);
    EXPECT_EQ(a->getLevel(0)->getRef(), 1);
    qvDelete(a);
}

// Copies hold their source's level caches: a copy (plain or a slave's)
// neither takes over nor gives back what a cache holds on the texture it
// loads into, so the source keeps its count and its caches keep loading
// into it, whichever goes first.
TEST_F(ClipTexture, CopiesLeaveTheSourcesCachesAlone)
{
    const Pyramid p = writePyramid(64, 5, 3, 8, 13);
    for (bool slave : {false, true}) {
        SCOPED_TRACE(slave ? "a slave's copy" : "a plain copy");
        ztClipTexture *a = clipOver(p, 16, 3, 2); // clipped 0-1, a cache at 2, tiles 3-4
        a->ref();
        a->qv_clipTexSupport(); // the cache, now level 0, loads into a
        ztImageCache *shared = (ztImageCache *)a->getLevel(0);
        ASSERT_TRUE(shared->isOfType(ztImageCache::getClassType()));
        ASSERT_EQ(shared->getTex(), a);
        ASSERT_EQ(a->getRef(), 1);
        ztClipTexture *b = new ztClipTexture;
        b->ref();
        if (slave) {
            b->setMaster(a);
            ASSERT_EQ(b->getMaster(), a);
        }
        const int held = a->getRef();
        EXPECT_EQ(b->copy(a), 1);
        EXPECT_EQ(b->getLevel(0), shared);
        b->qv_clipTexSupport();
        b->update();
        EXPECT_EQ(a->getRef(), held) << "the copy gave back the source's count";
        EXPECT_EQ(shared->getTex(), a);
        EXPECT_EQ(shared->getRef(), 2);
        if (slave) {
            a->unrefDelete(); // cuts the slave loose
            EXPECT_EQ(b->getMaster(), nullptr);
            EXPECT_EQ(shared->getTex(), nullptr) << "its clip texture went";
            EXPECT_EQ(b->getRef(), 1);
            b->unrefDelete();
        } else {
            b->unrefDelete();
            EXPECT_EQ(shared->getTex(), a) << "the copy went: the source's cache loads on";
            EXPECT_EQ(shared->getRef(), 1);
            EXPECT_EQ(a->getRef(), 1);
            a->unrefDelete();
        }
    }
}

TEST_F(ClipTexture, InvalidationLoadsComeFromTwoBanks)
{
    const Pyramid p = writePyramid(32, 4, 1, 8, 9);
    ztClipTexture *ct = clipOver(p, 16, 1, 2); // one clipped level, pyramid 1-3
    EXPECT_EQ(ct->qv_getInvalidateTexLoad(0), nullptr) << "a clipped level has none";
    EXPECT_EQ(ct->qv_getInvalidateTexLoad(4), nullptr) << "no such level";
    ztTexLoad *a = ct->qv_getInvalidateTexLoad(2);
    ztTexLoad *b = ct->qv_getInvalidateTexLoad(2);
    ztTexLoad *c = ct->qv_getInvalidateTexLoad(2);
    ztTexLoad *d = ct->qv_getInvalidateTexLoad(3);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    a->ref(); // held elsewhere (a display list): outlives the clip texture
    qvDelete(ct);
    EXPECT_EQ(a->getSrc(), nullptr);
    EXPECT_EQ(a->getDst(), nullptr);
    a->unrefDelete();
}

// The DTR smoothing coefficient (read once per process, so one case a
// process): a pyramid cache not yet valid raises the floor to 1 in the
// first update, then, valid, lets the minimum DTR LOD fall from 1 by the
// coefficient: to 1 - k.
struct Coefficient {
    const char *value;
    int fadeCount;
    float lodAfter;
    const char *warning; // part of the warning, "" for none
};

class DTRSmoothing : public ::testing::TestWithParam<Coefficient> {
protected:
    void SetUp() override { qvInit(); }
};

TEST_P(DTRSmoothing, CoefficientComesFromTheEnvironment)
{
    const Coefficient &k = GetParam();
    setenv("_ZTDTR_FILTER_COEFF", k.value, 1);
    const Pyramid p = writePyramid(16, 1, 1, 4, 17);
    ztClipTexture *ct = new ztClipTexture;
    ct->ref();
    ct->setVirtualSize(16, 16, 1);
    ct->setClipSize(16); // no clipped level: level 0 is the pyramid's
    ct->setDTRFadeCount(k.fadeCount);
    ztImageCache *c = levelCache(p.levels[0], 4, 16);
    c->setTexRegionOrg(0, 0, 0);
    c->setTexRegionSize(16, 16, 1);
    ct->setLevel(0, c);
    NotifyCapture cap;
    ct->clean();
    ct->update(); // tiles read: the level is not valid before
    EXPECT_EQ(ct->getDTRLevelFloor(), 1);
    EXPECT_FLOAT_EQ(ct->getMinDTRLOD(), 1.0f);
    ct->update();
    EXPECT_EQ(ct->getDTRLevelFloor(), 0);
    EXPECT_NEAR(ct->getMinDTRLOD(), k.lodAfter, 1e-6);
    if (*k.warning)
        EXPECT_TRUE(cap.contains(k.warning)) << k.value;
    else
        EXPECT_FALSE(cap.contains("_ZTDTR_FILTER_COEFF")) << k.value;
    ct->unrefDelete();
    unsetenv("_ZTDTR_FILTER_COEFF");
}

INSTANTIATE_TEST_SUITE_P(
    Values, DTRSmoothing,
    ::testing::Values(Coefficient{"0.5", 0, 0.5f, ""},
                      Coefficient{"2", 0, 0.0f, "_ZTDTR_FILTER_COEFF=2 is above 1; 1 is used"},
                      Coefficient{"abc", 5, 0.8f, "_ZTDTR_FILTER_COEFF=\"abc\" is not a number"},
                      Coefficient{"nan", 5, 0.8f, "_ZTDTR_FILTER_COEFF=\"nan\" is not a number"},
                      Coefficient{"-1", 5, 0.8f, "_ZTDTR_FILTER_COEFF=-1 is not in (0, 1]"}),
    // Each case named after its value ("0.5" is v0_5).
    [](const ::testing::TestParamInfo<Coefficient> &info) {
        std::string name = "v";
        for (const char *c = info.param.value; *c; c++)
            name += isalnum((unsigned char)*c) ? *c : '_';
        return name;
    });

} // namespace
