// NULL pointer arguments through the flat interface of strings, sets,
// hits, geometry states and flux buffers: refused with one usage warning, never a
// crash. (The volumes and matrix stacks have theirs with the math tests.)
#include "support/refusal.h"

#include <qv.h>
#include <ztString.h>

#include <gtest/gtest.h>

using zttest::RefusedCall;

TEST(NullArguments, FlatFunctionsRefuseThem)
{
    qvInit();
    ztInitState(nullptr);
    ztState *state = ztNewState(nullptr);
    ztString *str = ztNewString(nullptr);
    ztGeoSet *gset = ztNewGSet(nullptr);
    ztGeoState *gstate = ztNewGState(nullptr);
    ztHit *hit = ztGetHitsSpareHitAtom();
    ASSERT_TRUE(state && str && gset && gstate && hit);
    // One active segment crossing the plane z = 0.
    ztSegSet segs{};
    segs.activeSegs = 1;
    segs.segIsectMask = 0xffffffffu;
    ztVec3 from(0, 0, 1), to(0, 0, -1);
    segs.segments[0].makePts(from, to);
    ztHit **hits[ZT_MAX_SEGS] = {};
    ztHitsReset(&segs, hits);
    unsigned int tokens[] = {ZTGS_QUERY_TRIS, 0};
    unsigned int hitTokens[] = {ZTQHIT_STATUS, 0};
    int out[8] = {};
    const RefusedCall cases[] = {
        ZT_REFUSED(ztStringIsectSegs(str, nullptr, hits)),
        ZT_REFUSED(ztStringIsectSegs(str, &segs, nullptr)),
        ZT_REFUSED(ztQueryGSet(gset, ZTGS_QUERY_TRIS, nullptr)),
        ZT_REFUSED(ztMQueryGSet(gset, tokens, nullptr)),
        ZT_REFUSED(ztGSetIsectSegs(gset, nullptr, hits)),
        ZT_REFUSED(ztGSetIsectSegs(gset, &segs, nullptr)),
        ZT_REFUSED(ztHitsCheckNewProcess(nullptr)),
        ZT_REFUSED(ztHitsReset(nullptr, hits)),
        ZT_REFUSED(ztHitsReset(&segs, nullptr)),
        ZT_REFUSED(ztHitsAdd(nullptr, hits, hit, 0)),
        ZT_REFUSED(ztHitsAdd(&segs, nullptr, hit, 0)),
        ZT_REFUSED(ztGetHitsNofHits(nullptr, hits)),
        ZT_REFUSED(ztGetHitsNofHits(&segs, nullptr)),
        ZT_REFUSED(ztQueryHit(hit, ZTQHIT_STATUS, nullptr)),
        ZT_REFUSED(ztMQueryHit(hit, nullptr, out)),
        ZT_REFUSED(ztMQueryHit(hit, hitTokens, nullptr)),
        ZT_REFUSED(ztGStateMultiVal(gstate, 0, nullptr)),
        ZT_REFUSED(ztGetGStateMultiVal(gstate, 0, nullptr)),
        ZT_REFUSED(ztGetGStateCurMultiVal(gstate, 0, nullptr)),
        ZT_REFUSED(ztGetFluxMemory(nullptr)),
    };
    for (const RefusedCall &c : cases)
        EXPECT_EQ(zttest::refusalOutcome(c.call), "") << c.name;

    // A string's outputs are optional, as every other getter's: the ones
    // given are written.
    float x = 0, z = 0, r = 0, a = 0;
    ztStringSpacingScale(str, 2, 3, 4);
    ztGetStringSpacingScale(str, &x, nullptr, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(z, 4);
    ztStringColor(str, 0.25f, 0.5f, 0.75f, 1);
    ztGetStringColor(str, &r, nullptr, nullptr, &a);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(a, 1);
    // A list without tokens asks nothing.
    EXPECT_EQ(ztMQueryGSet(gset, nullptr, out), 0);
    qvDelete(str);
    qvDelete(gset);
    qvDelete(gstate);
    qvDelete(state);
}
