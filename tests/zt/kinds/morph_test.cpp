// Morphs: blends of 1 to 5 floats per element, dense and indexed, equal
// numpy's float32 sums taken in the same order (within one ulp); the
// hostile counts, sizes and indexes are refused; the records' bookkeeping.
#include "kinds.h"

#include <ztCycleBuffer.h>
#include <ztGeoSet.h>
#include <ztMorph.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <math.h>
#include <random>
#include <functional>
#include <sstream>
#include <string.h>

using walktest::Lines;
using zttest::NotifyCapture;

namespace {

// One source of a blend, holding count * f floats. With an index, its element k goes to
// destination element index[k]; a dense source's element k goes to element k. A count below the
// destination's leaves the elements it does not name without a share from this source.
struct Source {
    std::vector<float> data;
    std::vector<unsigned short> index; // empty: dense
    int count = -1;                    // -1: the element count
    float w = 0;
};

// Writes one case as a single line for the oracle, with the destination as it stands before the
// blend, since elements no source names, or all of them under zero weights, depend on it.
std::string json(int f, int n, const std::vector<float> &dst, const std::vector<Source> &srcs)
{
    std::ostringstream s;
    // Nine significant digits are enough for a float to survive the trip through decimal text, so
    // the oracle starts from the same float32 values.
    s.precision(9);
    s << "{\"f\": " << f << ", \"n\": " << n << ", \"dst\": [";
    for (size_t i = 0; i < dst.size(); i++)
        s << (i ? ", " : "") << dst[i];
    s << "], \"srcs\": [";
    for (size_t k = 0; k < srcs.size(); k++) {
        const Source &src = srcs[k];
        s << (k ? ", " : "") << "{\"data\": [";
        for (size_t i = 0; i < src.data.size(); i++)
            s << (i ? ", " : "") << src.data[i];
        s << "], \"index\": ";
        // null stands for a dense source here and for a full-length one at the count below.
        if (src.index.empty()) {
            s << "null";
        } else {
            s << "[";
            for (size_t i = 0; i < src.index.size(); i++)
                s << (i ? ", " : "") << src.index[i];
            s << "]";
        }
        s << ", \"count\": ";
        if (src.count < 0)
            s << "null";
        else
            s << src.count;
        s << ", \"w\": " << src.w << "}";
    }
    s << "]}";
    return s.str();
}

// Floats within one unit in the last place (NaNs equal).
bool near(float a, float b)
{
    // A NaN compares unequal even to itself, so this pair is settled before the bits are looked
    // at.
    if (isnan(a) || isnan(b))
        return isnan(a) && isnan(b);
    // Read as integers, neighbouring floats of one sign differ by 1: 1.0f is 0x3f800000 and the
    // next float up is 0x3f800001.
    int32_t ia, ib;
    memcpy(&ia, &a, 4);
    memcpy(&ib, &b, 4);
    // Across zero the integers lie far apart, so only equal values pass, which lets 0.0f match
    // -0.0f.
    if ((ia < 0) != (ib < 0))
        return a == b;
    return std::abs((long long)ia - ib) <= 1;
}

} // namespace

// Builds 5 * 6 * 3 = 90 cases, each one record of a single morph, evaluates them all in one call
// and compares every float with the oracle's answer. The input lines are written before the
// evaluation, since that overwrites the destinations.
TEST(MorphBlend, EqualsNumpyInTheSameOrder)
{
    walktest::configure();
    std::mt19937 rng(54);
    std::uniform_real_distribution<float> value(-10, 10);
    struct Case {
        std::string name;
        int f, n;
        std::vector<Source> srcs;
    };
    std::vector<Case> cases;
    // The rows cover a lone source at weight 1, sources skipped at 0 in front of and behind used
    // ones, a negative weight and one above 1, no weight at all, and a plain sum.
    const float weights[][4] = {{1, 0, 0, 0},        {0.5f, 0.5f, 0, 0},   {0.25f, 1, -0.75f, 2},
                                {0, 0.3f, 1, 0.125f}, {0, 0, 0, 0},         {1, 1, 1, 1}};
    for (int f = 1; f <= 5; f++) {
        for (int w = 0; w < 6; w++) {
            for (int sparse = 0; sparse < 3; sparse++) {
                Case c;
                c.f = f;
                c.n = 7;
                std::ostringstream name;
                name << f << " floats, weights " << w << ", "
                     << (sparse == 0 ? "dense" : sparse == 1 ? "indexed" : "mixed, short");
                c.name = name.str();
                for (int s = 0; s < 4; s++) {
                    Source src;
                    // In the mixed cases sources 0 and 2 are indexed and 1 and 3 dense, with 3, 4,
                    // 5 and 6 of the 7 elements.
                    const bool indexed = sparse == 1 || (sparse == 2 && s % 2 == 0);
                    const int count = sparse == 2 ? 3 + s : c.n;
                    if (sparse == 2)
                        src.count = count;
                    for (int k = 0; k < count * f; k++)
                        src.data.push_back(value(rng));
                    // As 3 and 7 share no factor, a list never names an element twice: source 0
                    // gets 0, 3, 6, 2, 5, 1, 4 when full and 0, 3, 6 when short.
                    for (int k = 0; indexed && k < count; k++)
                        src.index.push_back((unsigned short)((k * 3 + s) % c.n));
                    src.w = weights[w][s];
                    c.srcs.push_back(src);
                }
                cases.push_back(c);
            }
        }
    }
    Lines input;
    std::vector<std::vector<float>> got;
    // Room for every case up front keeps the vectors in place while the records are being added;
    // their data are the morph's destinations until the evaluation.
    got.reserve(cases.size());
    ztMorph *morph = ztNewMorph();
    for (size_t i = 0; i < cases.size(); i++) {
        // A reference, not a copy: the record is given pointers into this case's sources, which
        // have to live until ztEvaluateMorph below.
        const Case &c = cases[i];
        std::vector<float> dst((size_t)(c.f * c.n));
        for (float &v : dst)
            v = value(rng);
        input.push_back(json(c.f, c.n, dst, c.srcs));
        std::vector<float *> srcs;
        std::vector<unsigned short *> lists;
        std::vector<int> counts;
        // When every source is full length the counts are passed as NULL, so both forms of the
        // call are exercised.
        bool anyCount = false;
        for (const Source &s : c.srcs) {
            srcs.push_back(const_cast<float *>(s.data.data()));
            lists.push_back(s.index.empty() ? nullptr : const_cast<unsigned short *>(s.index.data()));
            counts.push_back(s.count < 0 ? c.n : s.count);
            anyCount |= s.count >= 0;
        }
        got.push_back(dst);
        ASSERT_EQ(ztMorphAttr(morph, (int)i, c.f, c.n, got.back().data(), 4, srcs.data(),
                              lists.data(), anyCount ? counts.data() : NULL),
                  1)
            << c.name;
        float w[4];
        for (int s = 0; s < 4; s++)
            w[s] = c.srcs[(size_t)s].w;
        ASSERT_EQ(ztMorphWeights(morph, (int)i, w), 1) << c.name;
    }
    ztEvaluateMorph(morph);
    const Lines want = kinds::oracle("morph", input);
    ASSERT_EQ(want.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        // The oracle answers with one line per case, each float as the hexadecimal of its 32 bits,
        // so no decimal rounding enters the comparison.
        std::istringstream in(want[i]);
        for (size_t k = 0; k < got[i].size(); k++) {
            uint32_t bits = 0;
            in >> std::hex >> bits;
            float expect;
            memcpy(&expect, &bits, 4);
            EXPECT_TRUE(near(got[i][k], expect))
                << cases[i].name << " float " << k << ": " << got[i][k] << " against " << expect;
        }
    }
}

// Every bad call must return -1, give exactly one warning and leave the morph without records. The
// sizes used by most cases, 3 floats and 4 elements, are valid in themselves, so that the one bad
// argument is what gets refused.
TEST(MorphHostile, BadCountsSizesAndIndexesAreRefused)
{
    walktest::configure();
    ztMorph *morph = ztNewMorph();
    // A library block's size can be looked up, unlike that of the array plain. Its 48 bytes hold
    // 12 floats: too few for a destination of 3 * 5 floats, or for a source of 4 elements of 4
    // floats.
    float *block = static_cast<float *>(ztMemory::malloc(12 * sizeof(float)));
    walktest::keep(block);
    float plain[64] = {};
    float *srcs[2] = {plain, plain};
    // Two indexes take 4 bytes, where 4 elements need 8.
    unsigned short *shortList = static_cast<unsigned short *>(ztMemory::malloc(2 * sizeof(unsigned short)));
    walktest::keep(shortList);
    // With 4 elements the valid indexes are 0 to 3, so only the last entry is out of range. The
    // list is passed as source 1 behind a good one, which shows that the check goes on past the
    // first source.
    unsigned short big[4] = {0, 1, 2, 4};
    unsigned short fine[4] = {3, 2, 1, 0};
    unsigned short *bigLists[2] = {fine, big};
    unsigned short *shortLists[2] = {shortList, NULL};
    // Source 0 sits exactly at the limit of 4 and has to pass; source 1 is one over.
    int tooMany[2] = {4, 5};
    int negative[2] = {-1, 4};
    float *blockSrcs[2] = {plain, block};
    // The calls are wrapped in functions so that each runs only once its own NotifyCapture is in
    // place. Among the sizes, 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and 2^30 floats
    // take 2^32 bytes.
    const struct {
        const char *name;
        std::function<int()> call;
        const char *warning;
    } cases[] = {
        {"negative index", [&] { return ztMorphAttr(morph, -1, 3, 4, plain, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Index -1 out of bounds."},
        {"an index the records cannot reach",
         [&] { return ztMorphAttr(morph, INT_MAX, 3, 4, plain, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Index 2147483647 out of bounds."},
        {"an index past what any scene uses",
         [&] { return ztMorphAttr(morph, 1 << 16, 3, 4, plain, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Index 65536 out of bounds."},
        {"negative floats per element",
         [&] { return ztMorphAttr(morph, 0, -3, 4, plain, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: -3 floats per element, 4 elements, 2 sources."},
        {"negative elements", [&] { return ztMorphAttr(morph, 0, 3, -4, plain, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 3 floats per element, -4 elements, 2 sources."},
        {"negative sources", [&] { return ztMorphAttr(morph, 0, 3, 4, plain, -2, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 3 floats per element, 4 elements, -2 sources."},
        {"sizes that overflow",
         [&] { return ztMorphAttr(morph, 0, 65536, 65536, NULL, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 65536 floats per element, 65536 elements, 2 sources."},
        // Products past a signed 64-bit value, or at its edge, given a
        // destination or not.
        {"the largest sizes",
         [&] { return ztMorphAttr(morph, 0, INT_MAX, INT_MAX, plain, 1, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 2147483647 floats per element, 2147483647 elements, 1 sources."},
        {"the largest sizes without a destination",
         [&] { return ztMorphAttr(morph, 0, INT_MAX, INT_MAX, NULL, 1, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 2147483647 floats per element, 2147483647 elements, 1 sources."},
        {"one float past the largest destination",
         [&] { return ztMorphAttr(morph, 0, 1, 1 << 30, plain, 1, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 1 floats per element, 1073741824 elements, 1 sources."},
        {"the most sources",
         [&] { return ztMorphAttr(morph, 0, 3, 4, plain, INT_MAX, srcs, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 3 floats per element, 4 elements, 2147483647 sources."},
        {"sources missing", [&] { return ztMorphAttr(morph, 0, 3, 4, plain, 2, NULL, NULL, NULL); },
         "ztMorphAttr() Bad sizes: 3 floats per element, 4 elements, 2 sources."},
        {"a source longer than the destination",
         [&] { return ztMorphAttr(morph, 0, 3, 4, plain, 2, srcs, NULL, tooMany); },
         "ztMorphAttr() Source 1 has 5 elements, outside 0 .. 4."},
        {"a negative source count",
         [&] { return ztMorphAttr(morph, 0, 3, 4, plain, 2, srcs, NULL, negative); },
         "ztMorphAttr() Source 0 has -1 elements, outside 0 .. 4."},
        {"an index at the element count",
         [&] { return ztMorphAttr(morph, 0, 3, 4, plain, 2, srcs, bigLists, NULL); },
         "ztMorphAttr() Source 1 index 3 names element 4 of 4."},
        {"a destination block too small",
         [&] { return ztMorphAttr(morph, 0, 3, 5, block, 2, srcs, NULL, NULL); },
         "ztMorphAttr() Destination of 48 bytes holds no 15 floats."},
        {"a source block too small",
         [&] { return ztMorphAttr(morph, 0, 4, 4, plain, 2, blockSrcs, NULL, NULL); },
         "ztMorphAttr() Source 1 of 48 bytes holds no 4 elements."},
        {"an index list block too small",
         [&] { return ztMorphAttr(morph, 0, 3, 4, plain, 2, srcs, shortLists, NULL); },
         "ztMorphAttr() Index list 0 of 4 bytes holds no 4 indexes."},
    };
    for (const auto &c : cases) {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(c.call(), -1) << c.name;
        EXPECT_EQ(cap.lines(), Lines{std::string("2/1 ") + c.warning}) << c.name;
        // A refusal must come before the record list grows, even when the index itself was good.
        EXPECT_EQ(ztGetMorphNumAttrs(morph), 0) << c.name;
    }
    ztEvaluateMorph(morph);
    // Two of the refused calls were given this block, one as destination and one as source, and
    // neither may have kept a reference.
    EXPECT_EQ(ztMemory::getRef(block), 0);
}

// Follows one record at index 3 through its life: made with default weights, reweighted, queried,
// replaced. The reference counts of a and b are checked along the way.
TEST(MorphRecords, BookkeepingOfTheAttributes)
{
    walktest::configure();
    ztMorph *morph = ztNewMorph();
    float *a = static_cast<float *>(ztMemory::malloc(6 * sizeof(float)));
    float *b = static_cast<float *>(ztMemory::malloc(6 * sizeof(float)));
    // The test's own references keep them alive whatever the morph does.
    ztMemory::ref(a);
    ztMemory::ref(b);
    walktest::keep(a);
    walktest::keep(b);
    for (int i = 0; i < 6; i++) {
        a[i] = (float)i;
        b[i] = 10.0f * (float)i;
    }
    float *srcs[2] = {a, b};
    // A record at 3 makes the count 4; records 0-2 are empty.
    ASSERT_EQ(ztMorphAttr(morph, 3, 3, 2, NULL, 2, srcs, NULL, NULL), 1);
    EXPECT_EQ(ztGetMorphNumAttrs(morph), 4);
    float w[2] = {9, 9};
    // An empty record below the count is in range, so these calls answer 0 or NULL without the -1
    // that an index past the end gets further down.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ztGetMorphNumSrcs(morph, i), 0);
        EXPECT_EQ(ztGetMorphWeights(morph, i, w), 0);
        EXPECT_EQ(ztGetMorphDst(morph, i), nullptr);
        EXPECT_EQ(ztMorphWeights(morph, i, w), 0);
    }
    // One reference is the test's own, the other the record's.
    EXPECT_EQ(ztMemory::getRef(a), 2);
    // A NULL destination becomes a cycle buffer of 6 floats; source 0
    // alone is copied into it.
    void *dst = ztGetMorphDst(morph, 3);
    // The type is asserted first because the cast to ztCycleBuffer below relies on it.
    ASSERT_TRUE(ztMemory::isExactType(dst, ztCycleBuffer::getClassType()));
    // A new record starts with weight 1 for source 0 and 0 for the rest.
    EXPECT_EQ(ztGetMorphWeights(morph, 3, w), 2);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 0.0f);
    ztEvaluateMorph(morph);
    // This pointer is read again after the later evaluations, so the test counts on the buffer's
    // current data staying the same until then.
    const float *out = static_cast<const float *>(static_cast<ztCycleBuffer *>(dst)->getCurData());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i], (float)i);
    // Weights (0.5, 0.5): the average; for every record at once.
    const float half[2] = {0.5f, 0.5f};
    // Index -1 addresses every record. The empty ones are passed over and the call still returns
    // 1, although naming one of them directly returned 0 above. Element i becomes 0.5 * i + 0.5 *
    // 10 * i.
    EXPECT_EQ(ztMorphWeights(morph, -1, const_cast<float *>(half)), 1);
    ztEvaluateMorph(morph);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i], 5.5f * (float)i);
    // (0, 0) leaves the destination alone.
    const float none[2] = {0, 0};
    ztMorphWeights(morph, 3, const_cast<float *>(none));
    ztEvaluateMorph(morph);
    // Still the average from the evaluation before, 5.5 * 5, and not 0.
    EXPECT_EQ(out[5], 27.5f);
    // The getters.
    float *src = NULL;
    // The odd pointer and the count of -1 are values the getter has to overwrite; a result left
    // unwritten would fail the checks below.
    unsigned short *list = (unsigned short *)1;
    int count = -1;
    // On success the getter returns the floats per element, here 3.
    EXPECT_EQ(ztGetMorphSrc(morph, 3, 1, &src, &list, &count), 3);
    EXPECT_EQ(src, b);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 2);
    {
        // The block ends the capture before the record is replaced. Index -1 is refused by the
        // destination getter: it means every record only when weights are set.
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztGetMorphSrc(morph, 3, 2, &src, &list, &count), -1);
        EXPECT_EQ(ztGetMorphSrc(morph, 4, 0, &src, &list, &count), -1);
        EXPECT_EQ(ztGetMorphDst(morph, -1), nullptr);
        EXPECT_EQ(ztGetMorphWeights(morph, 4, w), -1);
        EXPECT_EQ(ztGetMorphNumSrcs(morph, 4), -1);
        EXPECT_EQ(ztMorphWeights(morph, 4, w), -1);
        // The texts are compared exactly and in call order, down to the two spaces after
        // ztGetMorphWeights().
        EXPECT_EQ(cap.lines(), (Lines{"2/1 ztGetMorphSrc() Source 2 out of bounds.",
                                      "2/1 ztGetMorphSrc() Index 4 out of bounds.",
                                      "2/1 ztGetMorphDst() Index -1 out of bounds.",
                                      "2/1 ztGetMorphWeights()  Index 4 out of bounds.",
                                      "2/1 ztGetMorphNumSrcs() Index 4 out of bounds.",
                                      "2/1 ztMorphWeights() Index 4 out of bounds."}));
    }
    // Replacing a record releases what it held.
    float *only[1] = {b};
    // Only b is named again, so a falls back to the test's own reference, while b is let go by the
    // old record and held once by the new one.
    ASSERT_EQ(ztMorphAttr(morph, 3, 3, 2, NULL, 1, only, NULL, NULL), 1);
    EXPECT_EQ(ztMemory::getRef(a), 1);
    EXPECT_EQ(ztMemory::getRef(b), 2);
    // A record without sources is one evaluation leaves alone.
    ASSERT_EQ(ztMorphAttr(morph, 0, 3, 2, NULL, 0, NULL, NULL, NULL), 1);
    EXPECT_EQ(ztGetMorphNumSrcs(morph, 0), 0);
    ztEvaluateMorph(morph);
    EXPECT_EQ(ztMorphWeights(morph, -1, w), 1);
    ztMorph *none2 = ztNewMorph();
    // Setting the weights of every record succeeds on a morph that has none.
    EXPECT_EQ(ztMorphWeights(none2, -1, w), 1);
}

// Runs app() twice on one morph, and the destination tells whether the blend took place.
TEST(MorphApp, EvaluatedByTheApplicationWalkUnlessSkipped)
{
    walktest::configure();
    ztMorph *morph = ztNewMorph();
    float src[3] = {1, 2, 3};
    float dst[3] = {0, 0, 0};
    float *srcs[1] = {src};
    ASSERT_EQ(ztMorphAttr(morph, 0, 3, 1, dst, 1, srcs, NULL, NULL), 1);
    ztTraverser trav;
    ztNodeName((ztNode *)morph, "m");
    ztNodeTravFuncs((ztNode *)morph, ZTTRAV_APP, walktest::logPre, walktest::logPost);
    morph->nb_clean(ztNode::DIRTY_BITS, NULL);
    // The first answer is the one given before the node's own work, the second the one after. A
    // skip there leaves dst untouched, yet the walk itself still answers ZTTRAV_NEXT.
    walktest::setAnswers("m", {ZTTRAV_SKIP, ZTTRAV_NEXT});
    EXPECT_EQ(morph->app(&trav), ZTTRAV_NEXT);
    EXPECT_EQ(dst[2], 0.0f);
    walktest::setAnswers("m", {ZTTRAV_NEXT, ZTTRAV_NEXT});
    EXPECT_EQ(morph->app(&trav), ZTTRAV_NEXT);
    // No weights were set, so the default 1 for the only source copies it.
    EXPECT_EQ(dst[2], 3.0f);
}

// The sets below a morph that draw its destination as their coordinates
// keep the bound they had when the attribute was set, however far the
// blending then moves the coordinates; other sets keep a dynamic bound.
TEST(MorphBounds, MorphedSetsKeepTheBoundOfWhenTheAttributeWasSet)
{
    walktest::configure();
    auto triangleSet = [](float *coords) {
        ztGeoSet *g = ztNewGSet(NULL);
        ztGSetPrimType(g, ZTGS_TRIS);
        ztGSetNumPrims(g, 1);
        ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
        return g;
    };
    // The first set and the morph's destination share this one array, which is what marks that set
    // as morphed; the second set has the same shape in an array of its own.
    float *coords = (float *)ztMalloc(9 * sizeof(float), NULL);
    float *still = (float *)ztMalloc(9 * sizeof(float), NULL);
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    float far[9];
    for (int i = 0; i < 9; i++) {
        coords[i] = still[i] = tri[i];
        // Only x moves: floats 0, 3 and 6 gain 100, so the far triangle spans x from 100 to 101.
        far[i] = tri[i] + (i % 3 == 0 ? 100.0f : 0.0f);
    }
    ztGeoSet *morphed = triangleSet(coords), *other = triangleSet(still);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, morphed);
    ztAddGSet(geode, other);
    ztMorph *morph = ztNewMorph();
    ztGroup *below = ztNewGroup();
    // The geode hangs two levels down, so its sets have to be found through the group in between.
    ztAddChild((ztGroup *)morph, (ztNode *)below);
    ztAddChild(below, (ztNode *)geode);

    float src0[9], src1[9];
    memcpy(src0, tri, sizeof tri);
    memcpy(src1, far, sizeof far);
    float *srcs[2] = {src0, src1};
    // Comes after the tree is built and while coords still hold the near triangle, since the bound
    // to be kept is the one of this moment.
    ASSERT_EQ(ztMorphAttr(morph, 0, 3, 3, coords, 2, srcs, NULL, NULL), 1);
    ztBox box;
    EXPECT_EQ(ztGetGSetBBox(morphed, &box), 1) << "made static";
    EXPECT_EQ(ztGetGSetBBox(other, &box), 2) << "left dynamic";
    ztSphere before;
    ztGetNodeBSphere((ztNode *)morph, &before);

    float w[2] = {0, 1};
    ztMorphWeights(morph, 0, w);
    ztEvaluateMorph(morph);
    // Proves that the coordinates really moved; without it the unchanged bounds below would prove
    // nothing.
    ASSERT_EQ(coords[0], 100.0f);
    ztGetGSetBBox(morphed, &box);
    EXPECT_EQ(box.min[0], 0.0f);
    // A bound taken afresh would reach 101.
    EXPECT_EQ(box.max[0], 1.0f);
    ztSphere after;
    ztGetNodeBSphere((ztNode *)morph, &after);
    EXPECT_EQ(after.radius, before.radius);
    EXPECT_EQ(after.center[0], before.center[0]);
}

// Arrays of the application's own (plain, never counted) placed where a
// block lookup would meet the header of a small library block in front of
// them: geometry sets and morphs take them and replace them in random
// order, and only library blocks are counted. The plain arrays lie 16
// bytes into the data of blocks the test holds (the distance at which the
// default allocator puts an array after a 4-byte block), so the fault
// shows under every allocator; with the default allocator arrays it put
// right after 4-byte blocks join them. ZT_RANDOM_STEPS sets the number of
// steps (300 by default; scripts/random.sh runs 10^5 in an optimised
// build).
TEST(MorphRecords, PlainArraysAfterSmallBlocksAreNeverCounted)
{
    walktest::configure();
    const int kBlocks = 6, kFloats = 12;
    const size_t ext = ztMemoryLayout::extDataOffset - ztMemoryLayout::dataOffset;
    // Blocks whose data holds a plain array at the extended distance, each
    // with the test's one reference.
    std::vector<char *> hosts;
    std::vector<float *> plain;
    for (int i = 0; i < kBlocks; i++) {
        // Each host has room for the gap and the 12 floats behind it, so whatever is written
        // through the plain pointer stays inside the host's data.
        hosts.push_back(static_cast<char *>(ztMemory::malloc(ext + kFloats * sizeof(float))));
        ztMemory::ref(hosts.back());
        walktest::keep(hosts.back());
        plain.push_back(reinterpret_cast<float *>(hosts.back() + ext));
    }
    std::vector<void *> smalls;
    // Tries up to 64 times for C arrays that happen to land right behind a 4-byte block, and stops
    // once there are as many of them as hosts. Under an allocator that places them elsewhere none
    // may join, and the test runs on the host arrays alone.
    for (int i = 0; i < 64 && (int)plain.size() < 2 * kBlocks; i++) {
        smalls.push_back(ztMemory::malloc(4));
        ztMemory::ref(smalls.back());
        walktest::keep(smalls.back());
        float *p = static_cast<float *>(malloc(kFloats * sizeof(float)));
        const char *after = (char *)ztMemory::getMemory(smalls.back());
        // Only this exact distance is of use; an array anywhere else is handed back.
        if ((char *)p == after + ztMemoryLayout::extDataOffset)
            plain.push_back(p); // the process's end frees it
        else
            free(p);
    }
    // Library arrays, also held by the test.
    std::vector<float *> blocks;
    for (int i = 0; i < kBlocks; i++) {
        blocks.push_back(static_cast<float *>(ztMemory::malloc(kFloats * sizeof(float))));
        ztMemory::ref(blocks.back());
        walktest::keep(blocks.back());
    }
    // Who holds each library array: a morph record's destination and
    // sources, a geometry set's coordinates.
    std::map<const void *, int> holders;
    const int kRecords = 3, kSets = 3;
    std::vector<std::vector<float *>> records(kRecords);
    ztMorph *morph = ztNewMorph();
    std::vector<ztGeoSet *> sets;
    std::vector<float *> coords(kSets, nullptr);
    for (int i = 0; i < kSets; i++) {
        sets.push_back(ztNewGSet(NULL));
        // The test's own reference keeps the set alive through all the steps.
        ztMemory::ref(sets.back());
        walktest::keep(sets.back());
        ztGSetPrimType(sets.back(), ZTGS_POINTS);
        ztGSetNumPrims(sets.back(), 4);
    }
    auto isBlock = [&](const float *p) {
        return std::find(blocks.begin(), blocks.end(), p) != blocks.end();
    };
    // Hosts and small blocks must stay at the test's single reference, and each library array at 1
    // plus its holders in the model. A plain array mistaken for a block would show as a changed
    // count on the block in front of it.
    auto expectCounts = [&](int step) {
        for (char *h : hosts)
            ASSERT_EQ(ztMemory::getRef(h), 1) << "a plain array's host block, step " << step;
        for (void *b : smalls)
            ASSERT_EQ(ztMemory::getRef(b), 1) << "a block before a plain array, step " << step;
        for (float *b : blocks)
            ASSERT_EQ(ztMemory::getRef(b), 1 + holders[b]) << "step " << step;
    };

    // The fixed seed makes a failing step number repeatable for the same number of plain arrays,
    // as pick() draws from a range of that size.
    std::mt19937 rng(96);
    // Positions below plain.size() name plain arrays and the rest library blocks, so every array
    // is equally likely.
    auto pick = [&]() -> float * {
        const int k = (int)(rng() % (plain.size() + blocks.size()));
        return k < (int)plain.size() ? plain[k] : blocks[k - plain.size()];
    };
    const char *env = getenv("ZT_RANDOM_STEPS");
    const int steps = env ? atoi(env) : 300;
    for (int step = 0; step < steps; step++) {
        if (rng() % 3 == 0) {
            const int i = (int)(rng() % kSets);
            float *c = pick();
            ztGSetAttr(sets[i], ZTGS_COORD3, ZTGS_PER_VERTEX, c, NULL);
            // The model lets go of the old array and then takes the new one, so setting the same
            // array again leaves its count as it was. A set has no old array the first time.
            if (coords[i] && isBlock(coords[i]))
                holders[coords[i]]--;
            if (isBlock(c))
                holders[c]++;
            coords[i] = c;
        } else {
            const int r = (int)(rng() % kRecords);
            std::vector<float *> now;
            float *dst = pick();
            // A braced list is evaluated from left to right, which keeps the order of the random
            // draws fixed.
            float *srcs[2] = {pick(), pick()};
            // 3 floats for 4 elements use exactly the 12 floats of an array.
            ASSERT_EQ(ztMorphAttr(morph, r, 3, 4, dst, 2, srcs, NULL, NULL), 1) << "step " << step;
            now = {dst, srcs[0], srcs[1]};
            for (float *p : records[r])
                if (isBlock(p))
                    holders[p]--;
            for (float *p : now)
                if (isBlock(p))
                    holders[p]++;
            records[r] = now;
            // Blending after every replacement also puts the pointers just stored to use, not only
            // their counts.
            ztEvaluateMorph(morph);
        }
        // Checked after each step, so a wrong count is reported with the step that caused it.
        expectCounts(step);
    }
}
