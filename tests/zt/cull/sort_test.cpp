// Bin sorting: state-sorted bins grouped by geometry state and refined by
// state tokens, bad tokens, the partition sort of range and draw-order
// bins (random arrays, and the positions of equal keys against a
// transcription of the sort in the oracle), and the hash sizes.
#include "zt/cull/cull.h"

#include <ztFog.h>
#include <ztTexture.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace culltest;

namespace {

const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
const int stateBin = 6;
const uint64_t END = ZTSORT_END_OF_TOKENS;

// The sets drawn into a list, by name.
Names drawn(const ztDispList *dl, const std::vector<std::pair<const void *, std::string>> &names)
{
    Names out;
    for (const std::string &t : tokens(dl, names))
        if (t.compare(0, 5, "DRAW ") == 0)
            out.push_back(t.substr(5));
    return out;
}

// Culls the sets into the state bin sorted by `sortTokens` and answers
// the order its list draws them in.
Names stateOrder(const std::vector<uint64_t> &sortTokens, const std::vector<ztGeoSet *> &sets,
                 const std::vector<std::pair<const void *, std::string>> &names)
{
    ztChannel *chan = newChannel();
    chan->nb_setBinOrder(stateBin, 2);
    chan->nb_setBinSort(stateBin, ZTSORT_STATE_SORT, sortTokens.data());
    cullInto(chan, [&](_ztCuller *cu) {
        for (ztGeoSet *gs : sets)
            cu->add(gs);
        return 0;
    });
    chan->zt_getCuller()->nb_draw(1);
    return drawn(chan->zt_getBinDList(stateBin), names);
}

} // namespace

TEST(CullSort, StateTokensRefineTheGroups)
{
    configure();
    // The tables of a five-record bin have 1021 buckets; the second
    // refinement gives the four sets of one texture buckets 0 to 7.
    std::vector<ztGeoState *> g = separate<ztGeoState>(5, 1021);
    std::vector<ztTexture *> tex = separate<ztTexture>(2, 1021);
    std::vector<ztFog *> fog = separate<ztFog>(4, 8);
    const int textureOf[5] = {0, 1, 0, 0, 0};
    std::vector<ztGeoSet *> sets;
    std::vector<std::pair<const void *, std::string>> names;
    for (int i = 0; i < 5; i++) {
        g[i]->setAttr(ZTSTATE_TEXTURE, tex[textureOf[i]]);
        sets.push_back(quad(0, 0, 1, 1, 0, grey, g[i]));
        sets.back()->setDrawBin(stateBin);
        names.push_back({sets.back(), "g" + std::to_string(i + 1)});
    }
    // g1, g3, g4 and g5 share a texture and have a fog each.
    const int fogOf[5] = {3, 0, 2, 1, 0};
    for (int i = 0; i < 5; i++)
        g[i]->setAttr(ZTSTATE_FOG, fog[fogOf[i]]);

    EXPECT_EQ(stateOrder({ZTSORT_STATE_BGN, ZTSTATE_TEXTURE, ZTSORT_STATE_END, END}, sets, names),
              (Names{"g1", "g3", "g4", "g5", "g2"}));
    // g2 is alone in its texture bucket: out at the second refinement,
    // then the others in the order of their fog buckets' first use.
    EXPECT_EQ(stateOrder({ZTSORT_STATE_BGN, ZTSTATE_TEXTURE, ZTSTATE_FOG, ZTSORT_STATE_END, END},
                         sets, names),
              (Names{"g2", "g1", "g3", "g4", "g5"}));
    // No token: the groups as their states were met; several records of
    // one state stay together in cull order.
    std::vector<ztGeoSet *> twice = {sets[0], sets[1], sets[0], sets[2]};
    EXPECT_EQ(stateOrder({END}, twice, names), (Names{"g1", "g1", "g2", "g3"}));
}

TEST(CullSort, EnableValuesNameTwoBuckets)
{
    configure();
    std::vector<ztGeoState *> g = separate<ztGeoState>(3, 1021);
    // An enable of 7 is on: with g3 (1) apart from g2 (0).
    const int lighting[3] = {7, 0, 1};
    std::vector<ztGeoSet *> sets;
    std::vector<std::pair<const void *, std::string>> names;
    for (int i = 0; i < 3; i++) {
        g[i]->setMode(ZTSTATE_ENLIGHTING, lighting[i]);
        sets.push_back(quad(0, 0, 1, 1, 0, grey, g[i]));
        sets.back()->setDrawBin(stateBin);
        names.push_back({sets.back(), "g" + std::to_string(i + 1)});
    }
    EXPECT_EQ(stateOrder({ZTSORT_STATE_BGN, ZTSTATE_ENLIGHTING, ZTSORT_STATE_END, END}, sets, names),
              (Names{"g1", "g3", "g2"}));
}

TEST(CullSort, BadTokensAreReportedAndSkipped)
{
    configure();
    std::vector<ztGeoState *> g = separate<ztGeoState>(3, 1021);
    std::vector<ztTexture *> tex = separate<ztTexture>(2, 1021);
    std::vector<ztGeoSet *> sets;
    std::vector<std::pair<const void *, std::string>> names;
    const int textureOf[3] = {0, 1, 0};
    for (int i = 0; i < 3; i++) {
        g[i]->setAttr(ZTSTATE_TEXTURE, tex[textureOf[i]]);
        sets.push_back(quad(0, 0, 1, 1, 0, grey, g[i]));
        sets.back()->setDrawBin(stateBin);
        names.push_back({sets.back(), "g" + std::to_string(i + 1)});
    }
    zttest::NotifyCapture capture(ZT_NFY_WARN);
    // A token outside the brackets, a texture-matrix token inside them,
    // and brackets never closed: the walk ends at the end word.
    EXPECT_EQ(stateOrder({99, ZTSORT_STATE_BGN, 0x4000000, ZTSTATE_TEXTURE, END}, sets, names),
              (Names{"g1", "g3", "g2"}));
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "2/1 Bad sort token 63\n",
                  "2/1 Bad sort token 4000000 between ZTSORT_STATE_BGN and ZTSORT_STATE_END\n"}));
}

TEST(CullSort, PartitionSortOrdersAndPermutes)
{
    std::mt19937 random(48);
    for (int round = 0; round < 300; round++) {
        const int n = (int)(random() % 300);
        const int spread = 1 + (int)(random() % (round % 2 ? 5 : 100000));
        std::vector<_ztGSetState> records(n);
        std::vector<_ztGSetState *> a(n);
        for (int i = 0; i < n; i++) {
            records[i].rangeKey = (float)(random() % spread) - spread / 2;
            a[i] = &records[i];
        }
        _ztCuller::zt_qsortRangeBin(a.data(), 0, n);
        for (int i = 1; i < n; i++)
            ASSERT_LE(a[i - 1]->rangeKey, a[i]->rangeKey) << "round " << round << " at " << i;
        std::vector<_ztGSetState *> sorted = a;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; i++)
            ASSERT_EQ(sorted[i], &records[i]) << "round " << round << ": not a permutation";
    }
}

TEST(CullSort, EqualKeysWhereTheSortPutsThem)
{
    configure();
    std::mt19937 random(4848);
    struct Case {
        std::string name;
        std::vector<int> keys;
    };
    std::vector<Case> cases = {{"p3121", {3, 1, 2, 1}}, {"equal", {2, 2, 2, 2, 2}}};
    for (int i = 0; i < 60; i++) {
        Case c{"r" + std::to_string(i), {}};
        const int n = 2 + (int)(random() % 14);
        for (int k = 0; k < n; k++)
            c.keys.push_back((int)(random() % 4));
        cases.push_back(c);
    }
    std::vector<std::string> lines;
    for (const Case &c : cases) {
        std::ostringstream out;
        out << c.name << ' ' << c.keys.size();
        for (int k : c.keys)
            out << ' ' << k;
        lines.push_back(out.str());
    }
    const auto want = oracle("partition", lines);
    ztGeoSet *sets[4];
    for (unsigned int o = 0; o < 4; o++) {
        sets[o] = quad(0, 0, 1, 1, 0, grey);
        sets[o]->setDrawOrder(o);
    }
    for (const Case &c : cases) {
        const int n = (int)c.keys.size();
        // The same order from range keys and from draw orders.
        std::vector<_ztGSetState> byRange(n), byOrder(n);
        std::vector<_ztGSetState *> a(n), b(n);
        for (int i = 0; i < n; i++) {
            byRange[i].rangeKey = (float)c.keys[i];
            byOrder[i].gset = sets[c.keys[i]];
            a[i] = &byRange[i];
            b[i] = &byOrder[i];
        }
        _ztCuller::zt_qsortRangeBin(a.data(), 0, n);
        _ztCuller::zt_qsortDrawOrderBin(b.data(), 0, n);
        std::vector<double> gotRange, gotOrder;
        for (int i = 0; i < n; i++) {
            gotRange.push_back((double)(a[i] - byRange.data()));
            gotOrder.push_back((double)(b[i] - byOrder.data()));
        }
        EXPECT_EQ(gotRange, want.at(c.name)) << c.name;
        EXPECT_EQ(gotOrder, want.at(c.name)) << c.name;
    }
    // Orders 3, 1, 2, 1 leave the second 1 first.
    EXPECT_EQ(want.at("p3121"), (std::vector<double>{3, 1, 2, 0}));
}

TEST(CullSort, DrawOrdersCompareByTheirSignedDifference)
{
    configure();
    // 0xfffffffe is "before" 1 (its difference is -3), as a set without
    // an order (0xffffffff) is before every small order.
    ztGeoSet *s[3];
    const unsigned int orders[3] = {1, 0xfffffffeu, 0xffffffffu};
    std::vector<_ztGSetState> r(3);
    std::vector<_ztGSetState *> a(3);
    for (int i = 0; i < 3; i++) {
        s[i] = quad(0, 0, 1, 1, 0, grey);
        s[i]->setDrawOrder(orders[i]);
        r[i].gset = s[i];
        a[i] = &r[i];
    }
    _ztCuller::zt_qsortDrawOrderBin(a.data(), 0, 3);
    EXPECT_EQ(a[0], &r[1]);
    EXPECT_EQ(a[1], &r[2]);
    EXPECT_EQ(a[2], &r[0]);
}

TEST(CullSort, HashSizesAreTheLargestPrimesBelowPowersOfTwo)
{
    auto prime = [](long long p) {
        if (p < 2)
            return false;
        for (long long d = 2; d * d <= p; d++)
            if (p % d == 0)
                return false;
        return true;
    };
    std::vector<long long> primes;
    for (int k = 2; k <= 31; k++) {
        long long p = (1ll << k) - 1;
        while (!prime(p))
            p--;
        primes.push_back(p);
    }
    for (size_t i = 0; i < primes.size(); i++) {
        const long long p = primes[i];
        EXPECT_EQ(_ztCuller::zt_getHashSize((int)p), p) << p;
        EXPECT_EQ(_ztCuller::zt_getHashSize((int)(i ? primes[i - 1] + 1 : -5)), p) << p;
    }
    EXPECT_EQ(_ztCuller::zt_getHashSize(2147483647), 2147483647);
    EXPECT_EQ(_ztCuller::zt_getHashSize(10), 13);
}
