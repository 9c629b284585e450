// Multiprocess clip textures: settings pushed into the clip texture once
// an apply, in the clip texture's order, and read back through its own
// getters; the apply mask; masters and slaves with their share mask and
// refusals; destruction in both orders; the pipe's budget; the flat
// interface with its NULL checks.
#include "mpct.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using zttest::Lines;
using zttest::NotifyCapture;
using zttest::apply;
using zttest::clipTexture;

namespace {

// A clip texture that notes what the driver's last two pushes find
// already set: the LOD bias and range must come after everything else.
class Watched : public ztClipTexture {
public:
    // Entries are only ever appended, so a test calls clear() between applies to see what a single
    // apply did.
    std::vector<std::string> log;

    // Read through the object's own getters, so an entry shows what the clip texture really holds
    // and not what the driver was asked to push. Default stream formatting drops trailing zeros
    // (2.0f prints as "2", 0.25f as "0.25"), and the test compares these strings exactly.
    std::string state() const
    {
        std::ostringstream s;
        s << "dtr=" << getDTRMode() << " fade=" << getDTRFadeCount()
          << " load=" << getTexLoadTime() << " blur=" << getDTRBlurMargin()
          << " ib=" << getInvalidBorder() << " off=" << getVirtualLODOffset()
          << " lev=" << getNumEffectiveLevels();
        return s.str();
    }
    // The state is logged before the base class runs, so the entry holds just what earlier pushes
    // had set. The call is then passed on, so that setLODRange() below can find the new bias.
    void setLODBias(float s, float t, float r) override
    {
        log.push_back("bias " + state());
        ztClipTexture::setLODBias(s, t, r);
    }
    // Logs the bias found at this moment instead of the range: if the driver pushed the range
    // first, the old bias would show up in the entry and the comparison would fail.
    void setLODRange(float min, float max) override
    {
        float b[3];
        getLODBias(&b[0], &b[1], &b[2]);
        std::ostringstream s;
        s << "range after bias " << b[0] << "," << b[1] << "," << b[2];
        log.push_back(s.str());
        ztClipTexture::setLODRange(min, max);
    }
};

// Bit 7 and the bits from 12 up are left out. They are set in a new driver's mask and stay set
// through applies, so tests either compare with ~PUSHED or mask with PUSHED.
const unsigned int PUSHED = 0xf7f; // every bit an apply clears

} // namespace

// Follows one driver through its life: values taken over on attaching, a first apply that pushes
// everything, an apply with nothing to do, each setting marked again on its own, and last the load
// time and apply of a pipe. The steps build on each other: the later ones count on the values set
// and the bits cleared by the earlier ones.
TEST(MPClipTexture, SettingsReachTheClipTextureInItsOrder)
{
    zttest::configure();
    Watched *ct = clipTexture<Watched>();
    ztMPClipTexture *mp = ztNewMPClipTexture();
    // The remaining steps dereference mp, so the test stops here on failure instead of going on.
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->zt_getApplyMask(), ~0u) << "a new driver pushes everything once";

    // The clip texture's own settings are taken.
    ztMPClipTextureClipTexture(mp, ct);
    EXPECT_EQ(ztGetMPClipTextureClipTexture(mp), ct);
    // These comparisons come before any setter on the driver, so a match shows that attaching the
    // clip texture copied its values over the driver's own.
    EXPECT_EQ(ztGetMPClipTextureInvalidBorder(mp), ct->getInvalidBorder());
    EXPECT_EQ(ztGetMPClipTextureVirtualLODOffset(mp), ct->getVirtualLODOffset());
    EXPECT_EQ(ztGetMPClipTextureNumEffectiveLevels(mp), ct->getNumEffectiveLevels());
    // An unset filter is the exception: where the clip texture says ZTTEX_DEFAULT, the driver
    // answers 0x4000. Any other value is taken as it stands.
    EXPECT_EQ(ztGetMPClipTextureMagFilter(mp), ct->getFilter(ZTTEX_MAGFILTER) == ZTTEX_DEFAULT
                                                    ? 0x4000u
                                                    : (unsigned)ct->getFilter(ZTTEX_MAGFILTER));

    // The values differ from one another so that a mixed-up pair of settings would show in the log
    // or in the getters.
    ztMPClipTextureCenter(mp, 20, 24, 0);
    ztMPClipTextureInvalidBorder(mp, 24);
    ztMPClipTextureVirtualLODOffset(mp, 1);
    ztMPClipTextureNumEffectiveLevels(mp, 5);
    ztMPClipTextureLODRange(mp, 0.5f, 3.0f);
    ztMPClipTextureLODBias(mp, 1.0f, 2.0f, 3.0f);
    ztMPClipTextureDTRMode(mp, 3);
    ztMPClipTextureDTRFadeCount(mp, 4);
    ztMPClipTextureDTRBlurMargin(mp, 0.25f);
    ztMPClipTextureTexLoadTime(mp, 2.0f);
    ztMPClipTextureMagFilter(mp, ZTTEX_BILINEAR);
    // Each limit pair includes the value set above, for example levels 5 within 1 to 8, offset 1
    // within 0 to 4 and bias 1, 2, 3 at the upper ends, so clamping to the limits would not alter
    // the numbers expected below.
    ztMPClipTextureLODOffsetLimit(mp, 0, 4);
    ztMPClipTextureNumEffectiveLevelsLimit(mp, 1, 8);
    ztMPClipTextureMinLODLimit(mp, -2.0f, 2.0f);
    ztMPClipTextureMaxLODLimit(mp, 0.0f, 9.0f);
    ztMPClipTextureLODBiasLimit(mp, -1, 1, -2, 2, -3, 3);
    // A load time that is not negative is answered as it is, before any apply and without a pipe.
    EXPECT_EQ(ztGetMPClipTextureCurTexLoadTime(mp), 2.0f);
    // The log has been open since the object was built, so this also shows that neither
    // clipTexture() nor attaching to the driver went through the two watched setters.
    EXPECT_TRUE(ct->log.empty()) << "nothing reaches the clip texture before the apply";

    apply(mp);
    // Exactly two entries, so each watched setter ran once. The border reads 16 here although the
    // driver was given 24: the log shows the value the clip texture answers, not the one that was
    // set.
    EXPECT_EQ(ct->log, (Lines{"bias dtr=3 fade=4 load=2 blur=0.25 ib=16 off=1 lev=5",
                              "range after bias 1,2,3"}));
    // The mask started as all ones, and the apply cleared just the PUSHED bits: ~0xf7f is
    // 0xfffff080.
    EXPECT_EQ(mp->zt_getApplyMask(), ~PUSHED);
    int lo, hi;
    float f[6];
    ct->getLODRange(&f[0], &f[1]);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], 3.0f);
    EXPECT_EQ(ct->getFilter(ZTTEX_MAGFILTER), ZTTEX_BILINEAR);
    ct->getLODOffsetLimit(&lo, &hi);
    // Two limits are packed into one number to check them in one line: 0 * 10 + 4 is 4, the next
    // pair gives 1 * 10 + 8 = 18, and the LOD pair gives -2 * 10 + 2 = -18.
    EXPECT_EQ(lo * 10 + hi, 4);
    ct->getNumEffectiveLevelsLimit(&lo, &hi);
    EXPECT_EQ(lo * 10 + hi, 18);
    ct->getMinLODLimit(&f[0], &f[1]);
    EXPECT_EQ(f[0] * 10 + f[1], -18.0f);
    ct->getMaxLODLimit(&f[0], &f[1]);
    EXPECT_EQ(f[0] * 10 + f[1], 9.0f);
    ct->getLODBiasLimit(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{-1, 1, -2, 2, -3, 3}));

    // Nothing changed: nothing pushed again (the centre is set each time).
    ct->log.clear();
    apply(mp);
    EXPECT_TRUE(ct->log.empty());

    // The same value again: the load-control settings mark nothing, the
    // others their bit every time.
    const struct {
        const char *what;
        std::function<void()> set;
        // The bits of PUSHED expected in the mask after the repeated call; 0 where repeating the
        // call must leave nothing to push.
        unsigned int bit;
    } again[] = {
        {"fade count", [&] { ztMPClipTextureDTRFadeCount(mp, 4); }, 0},
        {"blur margin", [&] { ztMPClipTextureDTRBlurMargin(mp, 0.25f); }, 0},
        {"load time", [&] { ztMPClipTextureTexLoadTime(mp, 2.0f); }, 0},
        {"load time fraction", [&] { ztMPClipTextureTexLoadTimeFrac(mp, 1.0f); }, 0},
        {"centre", [&] { ztMPClipTextureCenter(mp, 20, 24, 0); }, 0},
        {"invalid border", [&] { ztMPClipTextureInvalidBorder(mp, 24); }, ZTMPCT_INVALID_BORDER},
        {"offset", [&] { ztMPClipTextureVirtualLODOffset(mp, 1); }, ZTMPCT_VIRTUAL_LOD_OFFSET},
        {"levels", [&] { ztMPClipTextureNumEffectiveLevels(mp, 5); }, ZTMPCT_EFFECTIVE_LEVELS},
        {"range", [&] { ztMPClipTextureLODRange(mp, 0.5f, 3.0f); }, ZTMPCT_LOD_RANGE},
        {"bias", [&] { ztMPClipTextureLODBias(mp, 1, 2, 3); }, ZTMPCT_LOD_BIAS},
        {"DTR mode", [&] { ztMPClipTextureDTRMode(mp, 3); }, ZTMPCT_DTR_MODE},
        {"filter", [&] { ztMPClipTextureMagFilter(mp, ZTTEX_BILINEAR); }, ZTMPCT_MAG_FILTER},
        {"limits", [&] { ztMPClipTextureLODOffsetLimit(mp, 0, 4); }, ZTMPCT_LIMITS},
    };
    // The apply at the end of each round clears the bit just marked, so the next entry starts from
    // a clean mask and its bit can be compared exactly. Masking with PUSHED hides the bits that an
    // apply leaves set.
    for (const auto &a : again) {
        a.set();
        EXPECT_EQ(mp->zt_getApplyMask() & PUSHED, a.bit) << a.what;
        apply(mp);
    }

    // A negative load time leaves the load time to the pipe's budget.
    ztPipe *pipe = ztGetPipe(0);
    ztAddMPClipTexture(pipe, mp);
    EXPECT_EQ(ztGetMPClipTexturePipe(mp), pipe);
    ztMPClipTextureTexLoadTime(mp, -1.0f);
    // The driver was just given -1, so 6 comes from the pipe, whose total this test has not set
    // yet. Changing the total to 3 shows at once, without an apply, and a driver time of 0.5 then
    // takes precedence over that total.
    EXPECT_EQ(ztGetMPClipTextureCurTexLoadTime(mp), 6.0f);
    ztPipeTotalTexLoadTime(pipe, 3.0f);
    EXPECT_EQ(ztGetMPClipTextureCurTexLoadTime(mp), 3.0f);
    ztMPClipTextureTexLoadTime(mp, 0.5f);
    EXPECT_EQ(ztGetMPClipTextureCurTexLoadTime(mp), 0.5f);

    // The pipe's draw stage applies it.
    pipe->zt_applyIncrementalState();
    // The last direct apply came before 0.5 was set, so the value can only have arrived through
    // the pipe's call.
    EXPECT_EQ(ct->getTexLoadTime(), 0.5f);
}

// The refusals that need no existing tie come first, then one tie is made, then the refusals that
// depend on it. After that the same pair is used to compare sharing under the default mask with
// sharing switched off.
TEST(MPClipTexture, MastersAndSlaves)
{
    zttest::configure();
    ztMPClipTexture *master = ztNewMPClipTexture(), *slave = ztNewMPClipTexture(),
                    *third = ztNewMPClipTexture(), *bare = ztNewMPClipTexture(),
                    *fourth = ztNewMPClipTexture(), *empty = ztNewMPClipTexture();
    // The two clip textures are kept in variables because later checks look at them directly, both
    // for their own tie and for the values an apply leaves in them.
    ztClipTexture *mct = clipTexture(), *sct = clipTexture();
    ztMPClipTextureClipTexture(master, mct);
    ztMPClipTextureClipTexture(slave, sct);
    ztMPClipTextureClipTexture(third, clipTexture());
    ztMPClipTextureClipTexture(fourth, clipTexture());
    // This driver does have a clip texture, so it gets past the driver's own check for one; the
    // refusal has to come from the clip texture. The driver named bare is left without one on
    // purpose.
    ztMPClipTextureClipTexture(empty, ztNewClipTexture(NULL)); // no levels

    // True only if the lines picked out by the name are exactly the one expected message. A second
    // matching message, or none, counts as a failure, so a call that quietly succeeds is caught
    // too.
    auto refused = [](const std::function<void()> &call, const std::string &message) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        call();
        return cap.linesWith({"ztMPClipTexture"}) == Lines{"2/5 " + message};
    };
    const std::string noClip =
        "ztMPClipTextures must have ztClipTextures before they can be made slaves";
    // The check covers both sides: first the master lacks a clip texture, then the slave does. A
    // NULL master gets the same message, so passing NULL does not untie a slave.
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(slave, bare); }, noClip));
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(bare, master); }, noClip));
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(slave, NULL); }, noClip));
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(master, master); },
                        "Can't make a ztMPClipTexture its own master\n"));
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(fourth, empty); },
                        "ztMPClipTexture::setMaster(): the ztClipTexture refused its master; no "
                        "master set\n"));
    // A refusal by the clip texture must not leave half a tie: the slave has no master, and the
    // would-be master lists no slaves.
    EXPECT_EQ(ztGetMPClipTextureMaster(fourth), nullptr);
    EXPECT_EQ(ztGetMPClipTextureSlaves(empty), nullptr);

    {
        NotifyCapture cap(ZT_NFY_WARN);
        ztMPClipTextureMaster(slave, master);
        EXPECT_EQ(cap.lines(), Lines{});
    }
    EXPECT_EQ(ztGetMPClipTextureMaster(slave), master);
    EXPECT_EQ(ztGetMPClipTextureMaster(master), nullptr);
    // The next check dereferences the list, so the test stops if there is none.
    ASSERT_NE(ztGetMPClipTextureSlaves(master), nullptr);
    EXPECT_EQ(ztGetMPClipTextureSlaves(master)->getNum(), 1);
    EXPECT_EQ(sct->getMaster(), mct) << "the clip textures are tied";
    EXPECT_NE(slave->zt_getSync(), nullptr);

    // Ties are one level deep: a driver with a master cannot be a master, one with slaves cannot
    // become a slave, and a slave keeps its first master. The driver named third has no role yet,
    // so each message can only come from the other driver's role.
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(third, slave); },
                        "Can't use a slave ztMPClipTexture as a master\n"));
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(master, third); },
                        "Can't use a master ztMPClipTexture as a slave\n"));
    EXPECT_TRUE(refused([&] { ztMPClipTextureMaster(slave, third); },
                        "Can't give a ztMPClipTexture a second master\n"));
    // The refused calls must leave the existing tie as it was and give the third driver no master.
    EXPECT_EQ(ztGetMPClipTextureMaster(slave), master);
    EXPECT_EQ(ztGetMPClipTextureMaster(third), nullptr);

    // Share mask 31: the slave's shared setters do nothing, its getters
    // and its clip texture take the master's values.
    ztMPClipTextureCenter(master, 16, 32, 0);
    // The master's and the slave's numbers differ, so 9 in a later answer would mean that a
    // slave's own setter had taken effect.
    ztMPClipTextureLODBias(master, 0.5f, 0.5f, 0.5f);
    ztMPClipTextureLODRange(master, 1.0f, 4.0f);
    ztMPClipTextureNumEffectiveLevels(master, 6);
    ztMPClipTextureDTRFadeCount(master, 7);
    ztMPClipTextureLODBias(slave, 9.0f, 9.0f, 9.0f);
    ztMPClipTextureLODRange(slave, 9.0f, 9.0f);
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztMPClipTextureDTRMode(slave, 8);
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"5/5 ZT_DTR_TEXSIZE is an obsolete DTR mode. Please don't use it in your "
                        "application."})
            << "given even when the slave ignores the call";
    }
    float lo, hi;
    ztGetMPClipTextureLODRange(slave, &lo, &hi);
    // The master's 1 and 4 pack to 1 * 10 + 4 = 14; the slave's own 9 and 9 would give 99. No
    // apply has run since the master was set, so the getter itself must look to the master.
    EXPECT_EQ(lo * 10 + hi, 14.0f);
    EXPECT_EQ(ztGetMPClipTextureDTRFadeCount(slave), 7);
    EXPECT_EQ(ztGetMPClipTextureDTRMode(slave), ztGetMPClipTextureDTRMode(master));
    ztPipe *pipe = ztGetPipe(0);
    ztAddMPClipTexture(pipe, master);
    ztAddMPClipTexture(pipe, slave);
    pipe->zt_applyIncrementalState();
    // Read from the slave's clip texture, this shows that the apply pushes the shared values too
    // and does not just answer them from the getters.
    sct->getLODRange(&lo, &hi);
    EXPECT_EQ(lo * 10 + hi, 14.0f);
    EXPECT_EQ(sct->getNumEffectiveLevels(), 6);
    EXPECT_EQ(sct->getDTRFadeCount(), 7);

    // Share mask 0: the slave answers its own settings (the centre the
    // apply took from the master) and keeps them.
    ztMPClipTextureShareMask(slave, 0);
    int s, t, r;
    ztGetMPClipTextureCenter(slave, &s, &t, &r);
    // 16 * 100 + 32 is 1632, the master's centre. The slave was never given one in this test, so
    // with sharing off this is the value the earlier apply stored in it.
    EXPECT_EQ(s * 100 + t, 1632);
    ztMPClipTextureLODRange(slave, 2.0f, 5.0f);
    ztMPClipTextureCenter(slave, 8, 8, 0);
    pipe->zt_applyIncrementalState();
    sct->getLODRange(&lo, &hi);
    // 2 * 10 + 5 is 25: the slave's own range now gets through to its clip texture, while the
    // master still holds 1 to 4.
    EXPECT_EQ(lo * 10 + hi, 25.0f);
    ztGetMPClipTextureCenter(slave, &s, &t, &r);
    // 8 * 100 + 8 is 808. An apply has run since the centre was set, so the master's 16, 32 would
    // be back here if the centre were still shared.
    EXPECT_EQ(s * 100 + t, 808);
}

// A master destroyed first leaves its slave without a master; a slave
// destroyed first leaves its master's lists. The sanitizers watch both.
TEST(MPClipTexture, DestructionInBothOrders)
{
    zttest::configure();
    ztPipe *pipe = ztGetPipe(0);
    // Both drivers are in the pipe and have been applied once, so the deletes below meet drivers
    // already in use and not just freshly made ones.
    auto pair = [&](ztMPClipTexture **m, ztMPClipTexture **s) {
        *m = ztNewMPClipTexture();
        *s = ztNewMPClipTexture();
        ztMPClipTextureClipTexture(*m, clipTexture());
        ztMPClipTextureClipTexture(*s, clipTexture());
        ztMPClipTextureMaster(*s, *m);
        ztAddMPClipTexture(pipe, *m);
        ztAddMPClipTexture(pipe, *s);
        pipe->zt_applyIncrementalState();
    };
    // Checks that an object is gone wait for these four frames after the delete, because the
    // delete call itself does not prove that the memory has been released.
    auto settle = [] {
        for (int i = 0; i < 4; i++)
            zttest::frame();
    };

    ztMPClipTexture *m, *s;
    pair(&m, &s);
    // The ids are read while both objects are alive. Afterwards held() gets the address together
    // with the id, so nothing has to be read through a pointer that may be dead.
    const int mid = m->zt_getztId(), sid = s->zt_getztId();
    ztRef(s); // the application's own reference
    // The delete succeeds at once even though the driver is still in the pipe and has a slave.
    EXPECT_EQ(ztDelete(m), 1);
    settle();
    EXPECT_FALSE(zttest::held(m, mid));
    EXPECT_EQ(ztGetMPClipTextureMaster(s), nullptr) << "a slave of a gone master finds none";
    EXPECT_EQ(ztGetPipeNumMPClipTextures(pipe), 0) << "the master left the pipe with its slave";
    // The slave was added to the pipe by its own call, yet the master's going takes it out and
    // clears its pipe as well.
    EXPECT_EQ(ztGetMPClipTexturePipe(s), nullptr);
    // An apply on the orphaned slave has to work on its own settings; following a stale link to
    // the master would touch freed memory.
    apply(s);
    // An id given back and taken again does not become its master.
    ztMPClipTexture *other = ztNewMPClipTexture();
    EXPECT_EQ(ztGetMPClipTextureMaster(s), nullptr);
    // Gives back the reference taken above, which had kept the slave readable after its master was
    // deleted.
    ztUnrefDelete(s);
    settle();
    EXPECT_FALSE(zttest::held(s, sid));
    EXPECT_EQ(ztGetPipeNumMPClipTextures(pipe), 0);
    ztDelete(other);

    pair(&m, &s);
    // The slave goes first, while its master still lists it.
    s->unref();
    // Destroys the slave on the spot, with no frames run in between, so its own destruction has to
    // take it out of the master's list and out of the pipe.
    ztBuffer::zt_destroyMem(s);
    // The list itself still exists with nothing in it, while the public getter turns an empty list
    // into NULL.
    EXPECT_EQ(m->zt_getSlaves()->count, 0);
    EXPECT_EQ(ztGetMPClipTextureSlaves(m), nullptr);
    // Run straight after the destruction: a pipe that still listed the slave would apply freed
    // memory here.
    pipe->zt_applyIncrementalState();
    EXPECT_EQ(ztDelete(m), 1);
    settle();
    EXPECT_EQ(ztGetPipeNumMPClipTextures(pipe), 0);
}

// Table driven: every entry passes a NULL driver and must return its neutral answer with one
// warning that carries the function's own name. A new flat function needs just another entry.
TEST(MPClipTexture, FlatInterfaceRefusesNull)
{
    zttest::configure();
    // The 3s are markers: a getter given a NULL driver must leave its outputs alone, so they
    // should still be 3 after the call.
    int i1 = 3, i2 = 3, i3 = 3;
    float f[6] = {3, 3, 3, 3, 3, 3};
    auto untouched = [&] {
        return i1 == 3 && i2 == 3 && i3 == 3 && f[0] == 3 && f[1] == 3 && f[2] == 3 &&
               f[5] == 3;
    };
    // The name is used to build the expected warning, so it must match the function's spelling
    // exactly. In each lambda the comma operator runs the call first and then yields the result,
    // so untouched() looks at the outputs after the getter has returned.
    const struct {
        const char *name;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztMPClipTextureClipTexture", [] { return ztMPClipTextureClipTexture(NULL, NULL), true; }},
        {"ztGetMPClipTextureClipTexture", [] { return ztGetMPClipTextureClipTexture(NULL) == NULL; }},
        {"ztMPClipTextureCenter", [] { return ztMPClipTextureCenter(NULL, 1, 2, 3), true; }},
        {"ztGetMPClipTextureCenter",
         [&] { return ztGetMPClipTextureCenter(NULL, &i1, &i2, &i3), untouched(); }},
        {"ztMPClipTextureInvalidBorder", [] { return ztMPClipTextureInvalidBorder(NULL, 8), true; }},
        {"ztGetMPClipTextureInvalidBorder",
         [] { return ztGetMPClipTextureInvalidBorder(NULL) == -1; }},
        {"ztMPClipTextureVirtualLODOffset",
         [] { return ztMPClipTextureVirtualLODOffset(NULL, 1), true; }},
        {"ztGetMPClipTextureVirtualLODOffset",
         [] { return ztGetMPClipTextureVirtualLODOffset(NULL) == -1; }},
        {"ztMPClipTextureNumEffectiveLevels",
         [] { return ztMPClipTextureNumEffectiveLevels(NULL, 1), true; }},
        {"ztGetMPClipTextureNumEffectiveLevels",
         [] { return ztGetMPClipTextureNumEffectiveLevels(NULL) == -1; }},
        {"ztMPClipTextureMaster", [] { return ztMPClipTextureMaster(NULL, NULL), true; }},
        {"ztGetMPClipTextureMaster", [] { return ztGetMPClipTextureMaster(NULL) == NULL; }},
        {"ztGetMPClipTextureSlaves", [] { return ztGetMPClipTextureSlaves(NULL) == NULL; }},
        {"ztMPClipTextureShareMask", [] { return ztMPClipTextureShareMask(NULL, 1), true; }},
        {"ztGetMPClipTextureShareMask", [] { return ztGetMPClipTextureShareMask(NULL) == 0; }},
        {"ztMPClipTextureLODRange", [] { return ztMPClipTextureLODRange(NULL, 0, 1), true; }},
        {"ztGetMPClipTextureLODRange",
         [&] { return ztGetMPClipTextureLODRange(NULL, &f[0], &f[1]), untouched(); }},
        {"ztGetMPClipTexturePipe", [] { return ztGetMPClipTexturePipe(NULL) == NULL; }},
        {"ztMPClipTextureDTRMode", [] { return ztMPClipTextureDTRMode(NULL, 1), true; }},
        {"ztGetMPClipTextureDTRMode", [] { return ztGetMPClipTextureDTRMode(NULL) == 0; }},
        {"ztMPClipTextureLODBias", [] { return ztMPClipTextureLODBias(NULL, 0, 0, 0), true; }},
        {"ztGetMPClipTextureLODBias",
         [&] { return ztGetMPClipTextureLODBias(NULL, &f[0], &f[1], &f[2]), untouched(); }},
        {"ztMPClipTextureMagFilter", [] { return ztMPClipTextureMagFilter(NULL, 1), true; }},
        {"ztGetMPClipTextureMagFilter", [] { return ztGetMPClipTextureMagFilter(NULL) == 0; }},
        {"ztMPClipTextureDTRFadeCount", [] { return ztMPClipTextureDTRFadeCount(NULL, 1), true; }},
        {"ztGetMPClipTextureDTRFadeCount",
         [] { return ztGetMPClipTextureDTRFadeCount(NULL) == -1; }},
        {"ztMPClipTextureDTRBlurMargin",
         [] { return ztMPClipTextureDTRBlurMargin(NULL, 1), true; }},
        {"ztGetMPClipTextureDTRBlurMargin",
         [] { return ztGetMPClipTextureDTRBlurMargin(NULL) == -1.0f; }},
        {"ztMPClipTextureTexLoadTime", [] { return ztMPClipTextureTexLoadTime(NULL, 1), true; }},
        {"ztGetMPClipTextureTexLoadTime",
         [] { return ztGetMPClipTextureTexLoadTime(NULL) == -1.0f; }},
        {"ztMPClipTextureTexLoadTimeFrac",
         [] { return ztMPClipTextureTexLoadTimeFrac(NULL, 1), true; }},
        {"ztGetMPClipTextureTexLoadTimeFrac",
         [] { return ztGetMPClipTextureTexLoadTimeFrac(NULL) == -1.0f; }},
        {"ztGetMPClipTextureCurTexLoadTime",
         [] { return ztGetMPClipTextureCurTexLoadTime(NULL) == -1.0f; }},
        {"ztMPClipTextureBeginRecord", [] { return ztMPClipTextureBeginRecord(NULL, "x"), true; }},
        {"ztMPClipTextureEndRecord", [] { return ztMPClipTextureEndRecord(NULL), true; }},
        {"ztMPClipTextureIsRecording", [] { return ztMPClipTextureIsRecording(NULL) == -1; }},
        {"ztMPClipTextureBeginPlay", [] { return ztMPClipTextureBeginPlay(NULL, "x"), true; }},
        {"ztMPClipTextureEndPlay", [] { return ztMPClipTextureEndPlay(NULL), true; }},
        {"ztMPClipTextureIsPlaying", [] { return ztMPClipTextureIsPlaying(NULL) == -1; }},
        {"ztMPClipTextureLODOffsetLimit",
         [] { return ztMPClipTextureLODOffsetLimit(NULL, 0, 1), true; }},
        {"ztGetMPClipTextureLODOffsetLimit",
         [&] { return ztGetMPClipTextureLODOffsetLimit(NULL, &i1, &i2), untouched(); }},
        {"ztMPClipTextureNumEffectiveLevelsLimit",
         [] { return ztMPClipTextureNumEffectiveLevelsLimit(NULL, 0, 1), true; }},
        {"ztGetMPClipTextureNumEffectiveLevelsLimit",
         [&] { return ztGetMPClipTextureNumEffectiveLevelsLimit(NULL, &i1, &i2), untouched(); }},
        {"ztMPClipTextureMinLODLimit", [] { return ztMPClipTextureMinLODLimit(NULL, 0, 1), true; }},
        {"ztGetMPClipTextureMinLODLimit",
         [&] { return ztGetMPClipTextureMinLODLimit(NULL, &f[0], &f[1]), untouched(); }},
        {"ztMPClipTextureMaxLODLimit", [] { return ztMPClipTextureMaxLODLimit(NULL, 0, 1), true; }},
        {"ztGetMPClipTextureMaxLODLimit",
         [&] { return ztGetMPClipTextureMaxLODLimit(NULL, &f[0], &f[1]), untouched(); }},
        {"ztMPClipTextureLODBiasLimit",
         [] { return ztMPClipTextureLODBiasLimit(NULL, 0, 1, 0, 1, 0, 1), true; }},
        {"ztGetMPClipTextureLODBiasLimit",
         [&] {
             return ztGetMPClipTextureLODBiasLimit(NULL, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]),
                    untouched();
         }},
        {"ztApplyMPClipTexture", [] { return ztApplyMPClipTexture(NULL), true; }},
    };
    // A fresh capture for each entry keeps warnings from adding up, so the comparison proves that
    // one call gives exactly one line.
    for (const auto &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL ztMPClipTexture*."})
            << c.name;
    }
    // A driver without a master answers NULL without a warning.
    ztMPClipTexture *mp = ztNewMPClipTexture();
    // Opened after the driver is made, so only what the getter says is counted.
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztGetMPClipTextureMaster(mp), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{});
}

// Limits the clip texture lacks a C getter for in the driver: they answer
// what was stored, NULL outputs skipped.
TEST(MPClipTexture, LimitGettersAnswerTheStoredLimits)
{
    zttest::configure();
    // No clip texture is attached and no apply is made, so every answer below has to come from the
    // driver's own storage.
    ztMPClipTexture *mp = ztNewMPClipTexture();
    int lo = 0, hi = 0;
    float f[6];
    ztGetMPClipTextureLODOffsetLimit(mp, &lo, &hi);
    // Without a setter call the limits are -1000 and 1000. The factor 10000 is larger than either
    // limit, so the two cannot be confused in the sum, which is -9999000.
    EXPECT_EQ(lo * 10000 + hi, -1000 * 10000 + 1000);
    ztMPClipTextureNumEffectiveLevelsLimit(mp, 2, 9);
    ztGetMPClipTextureNumEffectiveLevelsLimit(mp, &lo, NULL);
    EXPECT_EQ(lo, 2);
    ztGetMPClipTextureNumEffectiveLevelsLimit(mp, NULL, &hi);
    EXPECT_EQ(hi, 9);
    ztMPClipTextureMinLODLimit(mp, -0.5f, 0.5f);
    ztGetMPClipTextureMinLODLimit(mp, &f[0], &f[1]);
    // -0.5 + 10 * 0.5 is 4.5, and the next pair gives 1.5 + 10 * 2.5 = 26.5. These values are
    // exact in binary, so plain equality on floats is enough.
    EXPECT_EQ(f[0] + 10 * f[1], 4.5f);
    ztMPClipTextureMaxLODLimit(mp, 1.5f, 2.5f);
    ztGetMPClipTextureMaxLODLimit(mp, &f[0], &f[1]);
    EXPECT_EQ(f[0] + 10 * f[1], 26.5f);
    ztGetMPClipTextureLODBiasLimit(mp, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    // The bias limits were never set here, so all three axes still answer the starting -1000 and
    // 1000.
    EXPECT_EQ(std::vector<float>(f, f + 6),
              (std::vector<float>{-1000, 1000, -1000, 1000, -1000, 1000}));
}
