// Intersection of segments with strings: which character each segment
// hits (laid out, justified, under a matrix, flattened), the hit in the
// string's space, the nearest hit across characters, what a
// discriminator sees and how its answers act, and the requests that
// touch nothing.
#include "textfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using texttest::glyphOf;

bool near(const ztVec3 &a, const ztVec3 &b, float tol = 1e-4f)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > tol)
            return false;
    return true;
}

// Distance of p from the line of s.
float offLine(const ztSeg &s, const ztVec3 &p)
{
    ztVec3 d = p - s.pos;
    ztVec3 c;
    c.cross(d, s.dir);
    return c.length();
}

class StringIsect : public ::testing::Test {
protected:
    void SetUp() override
    {
        texttest::initToolkit();
        font_ = texttest::makeFont();
        reset();
    }
    void TearDown() override
    {
        for (ztString *s : strings_)
            ztMemory::checkDelete(s);
        ztMemory::unrefDelete(font_);
    }
    // An empty request; every hit list a sentinel.
    void reset()
    {
        std::memset(&segs_, 0, sizeof segs_);
        segs_.segMode = ZTSS_TRIS;
        segs_.segIsectMask = 0xffffffffu;
        for (auto &h : hits_)
            h = sentinel();
    }
    static ztHit **sentinel() { return reinterpret_cast<ztHit **>(0x10); }

    ztString *newString(const char *text, int justify, const ztMatrix *m, bool flatten)
    {
        ztString *s = new ztString();
        strings_.push_back(s);
        s->setFont(font_);
        s->setMode(ZTSTR_JUSTIFY, justify);
        s->setString(text);
        if (m)
            s->setMat(*m);
        if (flatten)
            s->flatten();
        return s;
    }
    void aim(int slot, const ztVec3 &from, const ztVec3 &to)
    {
        segs_.segments[slot].makePts(from, to);
        segs_.activeSegs |= 1u << slot;
    }

    ztFont *font_ = nullptr;
    std::vector<ztString *> strings_;
    ztSegSet segs_;
    ztHit **hits_[32];
};

// A quarter turn about z at twice the size, moved: the glyphs' plane
// (normal -y) turns to face +x.
ztMatrix turned()
{
    ztMatrix m, t;
    m.makeRot(90, 0, 0, 1);
    t.makeScale(2, 2, 2);
    m.postMult(t);
    t.makeTrans(1, 2, 3);
    m.postMult(t);
    return m;
}

TEST_F(StringIsect, SegmentsHitTheCharactersTheyAreAimedAt)
{
    struct Aim {
        int slot;
        int entry;    // the character aimed at, -1 for a miss
        ztVec3 miss;  // a miss: where, before the matrix
    };
    struct Case {
        const char *what;
        const char *text;
        std::string codes; // the characters that get glyphs, in order
        int justify;
        bool matrix, flatten;
        std::vector<Aim> aims;
    };
    const ztVec3 none(0, 0, 0);
    const Case cases[] = {
        {"one line", "AB", "AB", ZTSTR_LEFT, false, false,
         {{0, 1, none}, {3, 0, none}, {5, -1, ztVec3(0.9f, 0, 0.5f)}}},
        {"centred lines", "A\nBC", "ABC", ZTSTR_CENTER, false, false,
         {{0, 0, none}, {1, 1, none}, {2, 2, none}, {31, -1, ztVec3(0.6f, 0, 0.5f)}}},
        {"under a matrix", "AB\nC", "ABC", ZTSTR_RIGHT, true, false,
         {{1, 2, none}, {4, 0, none}, {7, 1, none}, {8, -1, ztVec3(0.1f, 0, 0.5f)}}},
        {"flattened under a matrix", "AB\nC", "ABC", ZTSTR_RIGHT, true, true,
         {{1, 2, none}, {4, 0, none}, {7, 1, none}, {8, -1, ztVec3(0.1f, 0, 0.5f)}}},
        {"flattened", "CA", "CA", ZTSTR_LEFT, false, true,
         {{0, 0, none}, {1, 1, none}, {2, -1, ztVec3(2.4f, 0, 0.9f)}}},
        {"spaces only", "  ", "", ZTSTR_LEFT, false, false, {{0, -1, ztVec3(0.25f, 0, 0.5f)}}},
    };
    const ztMatrix m = turned();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        segs_.segMode = ZTSS_TRIS | ZTSS_NORMALS;
        ztString *s = newString(c.text, c.justify, c.matrix ? &m : nullptr, c.flatten);
        // The glyphs' normal (-y) in the string's space (M scales evenly).
        ztVec3 normal(0, -1, 0);
        if (c.matrix) {
            normal.xformVec(normal, m);
            normal.normalize();
        }
        // Each segment crosses the glyph plane at its target, from the
        // front.
        std::vector<ztVec3> targets;
        int expectHits = 0;
        for (const Aim &a : c.aims) {
            ztVec3 p = a.miss;
            if (a.entry >= 0) {
                const std::vector<ztVec3> &t = glyphOf(c.codes[a.entry])->tris;
                p = (t[0] + t[1] + t[2]) * (1.0f / 3) + *s->getCharPos(a.entry);
                expectHits++;
            }
            if (c.matrix)
                p.xformPt(p, m);
            targets.push_back(p);
            aim(a.slot, p + normal * 5.0f, p - normal * 5.0f);
        }
        const ztSegSet before = segs_;

        EXPECT_EQ(s->isect(&segs_, hits_), expectHits);
        EXPECT_EQ(std::memcmp(&before, &segs_, sizeof segs_), 0) << "the request changed";
        for (size_t i = 0; i < c.aims.size(); i++) {
            const Aim &a = c.aims[i];
            SCOPED_TRACE("slot " + std::to_string(a.slot));
            ASSERT_NE(hits_[a.slot], sentinel());
            ztHit *h = hits_[a.slot][0];
            EXPECT_EQ(hits_[a.slot][1], nullptr);
            if (a.entry < 0) {
                EXPECT_FALSE(h->status & ZTHITF_HIT);
                continue;
            }
            ASSERT_TRUE(h->status & ZTHITF_HIT);
            EXPECT_EQ(h->charIndex, a.entry);
            EXPECT_EQ(h->string, s);
            EXPECT_EQ(h->gset, s->getCharGSet(a.entry));
            EXPECT_EQ(h->segSet, &segs_);
            EXPECT_EQ(h->segIndex, a.slot);
            EXPECT_TRUE(near(h->point, targets[i]))
                << h->point[0] << ", " << h->point[1] << ", " << h->point[2];
            EXPECT_TRUE(near(h->normal, normal));
            // The triangle's corners and the segment, in the string's
            // space too.
            for (const ztVec3 &v : h->triVerts)
                EXPECT_LT(std::fabs(normal.dot(v - targets[i])), 1e-4f);
            EXPECT_TRUE(near(h->seg.pos, segs_.segments[a.slot].pos));
        }
        // Slots not asked for keep what they had.
        for (int k = 0; k < 32; k++) {
            if (!(segs_.activeSegs & (1u << k))) {
                EXPECT_EQ(hits_[k], sentinel()) << k;
            }
        }
    }
}

// The string "AF": A in the plane y = 0 at x 0..0.75, F in the plane
// y = -1 at x 1..2. One line crosses F at (1.4, -1, 0.5) and A at
// (0.4, 0, 0.5).
const ztVec3 onF(1.4f, -1, 0.5f), onA(0.4f, 0, 0.5f);

TEST_F(StringIsect, EachSegmentKeepsItsNearestCharacter)
{
    ztString *s = newString("AF", ZTSTR_LEFT, nullptr, false);
    ztVec3 d = onA - onF;
    aim(0, onF - d, onA + d); // reaches F first
    aim(1, onA + d, onF - d); // reaches A first
    EXPECT_EQ(s->isect(&segs_, hits_), 2);
    ztHit *h0 = hits_[0][0], *h1 = hits_[1][0];
    EXPECT_EQ(h0->charIndex, 1);
    EXPECT_TRUE(near(h0->point, onF));
    EXPECT_EQ(h1->charIndex, 0);
    EXPECT_TRUE(near(h1->point, onA));

    // The same under a matrix and flattened.
    const ztMatrix m = turned();
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flattened" : "under the matrix");
        reset();
        ztString *t = newString("AF", ZTSTR_LEFT, &m, flat);
        ztVec3 f, a;
        f.xformPt(onF, m);
        a.xformPt(onA, m);
        ztVec3 e = a - f;
        aim(2, f - e, a + e);
        aim(5, a + e, f - e);
        EXPECT_EQ(t->isect(&segs_, hits_), 2);
        EXPECT_EQ(hits_[2][0]->charIndex, 1);
        EXPECT_TRUE(near(hits_[2][0]->point, f));
        EXPECT_EQ(hits_[5][0]->charIndex, 0);
        EXPECT_TRUE(near(hits_[5][0]->point, a));
    }
}

struct Seen {
    ztSegSet *segSet;
    void *string;
    int charIndex;
    ztVec3 point;
    ztSeg seg;
};
std::vector<Seen> seen;
int answer = 0;

int discriminate(ztHit *h)
{
    seen.push_back({h->segSet, h->string, h->charIndex, h->point, h->seg});
    return answer;
}

TEST_F(StringIsect, TheDiscriminatorSeesEveryCandidateInTheStringsSpace)
{
    const ztMatrix m = turned();
    ztString *s = newString("AF", ZTSTR_LEFT, &m, false);
    ztVec3 f, a;
    f.xformPt(onF, m);
    a.xformPt(onA, m);
    ztVec3 e = a - f;
    struct Case {
        const char *what;
        int answer;
        int calls;
        int hits;
        int charIndex; // of the record, when hit
    };
    const Case cases[] = {
        {"clip to the nearest", ZTDISC_CLIP_END, 1, 1, 1},
        {"go on: every candidate recorded, the last stays", ZTDISC_CONT, 2, 1, 0},
        {"ignore all", ZTDISC_IGNORE, 2, 0, -1},
        {"stop everything at the first", ZTDISC_STOP | ZTDISC_ALL, 1, 1, 1},
        {"stop this segment at the first", ZTDISC_STOP, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        segs_.discriminator = discriminate;
        segs_.segUserData = &seen;
        aim(3, f - e, a + e);
        seen.clear();
        answer = c.answer;
        EXPECT_EQ(s->isect(&segs_, hits_), c.hits);
        ASSERT_EQ(static_cast<int>(seen.size()), c.calls);
        for (size_t i = 0; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].segSet, &segs_);
            EXPECT_EQ(seen[i].string, s);
            EXPECT_EQ(seen[i].charIndex, 1 - static_cast<int>(i)); // last character first
            EXPECT_LT(offLine(segs_.segments[3], seen[i].point), 1e-4f);
            EXPECT_TRUE(near(seen[i].point, i == 0 ? f : a));
            EXPECT_TRUE(near(seen[i].seg.dir, segs_.segments[3].dir));
        }
        ztHit *h = hits_[3][0];
        EXPECT_EQ(h->getUserData(), &seen);
        if (c.hits) {
            EXPECT_EQ(h->charIndex, c.charIndex);
            EXPECT_TRUE(near(h->point, c.charIndex == 1 ? f : a));
        } else {
            EXPECT_FALSE(h->status & ZTHITF_HIT);
        }
    }
}

TEST_F(StringIsect, RequestsThatTouchNothing)
{
    ztString *s = newString("A", ZTSTR_LEFT, nullptr, false);
    aim(0, ztVec3(0.3f, -5, 0.5f), ztVec3(0.3f, 5, 0.5f));

    // No shared mask bit, or both sides culled: nothing, not even the
    // hit lists.
    segs_.segIsectMask = 0x2;
    s->setIsectMask(0x1, ZTGS_ISECT_SET_MASK, 1);
    EXPECT_EQ(s->isect(&segs_, hits_), 0);
    EXPECT_EQ(hits_[0], sentinel());
    segs_.segIsectMask = 0x3;
    segs_.segMode = ZTSS_TRIS | ZTSS_CULL_BACK | ZTSS_CULL_FRONT;
    EXPECT_EQ(s->isect(&segs_, hits_), 0);
    EXPECT_EQ(hits_[0], sentinel());

    // One culled side: the glyphs face -y, the segment comes from -y.
    segs_.segMode = ZTSS_TRIS | ZTSS_CULL_BACK;
    EXPECT_EQ(s->isect(&segs_, hits_), 1);
    segs_.segMode = ZTSS_TRIS | ZTSS_CULL_FRONT;
    EXPECT_EQ(s->isect(&segs_, hits_), 0);
    EXPECT_FALSE(hits_[0][0]->status & ZTHITF_HIT);

    // A string without font or text hits nothing but answers its lists.
    ztString *empty = new ztString();
    strings_.push_back(empty);
    segs_.segMode = ZTSS_TRIS;
    EXPECT_EQ(empty->isect(&segs_, hits_), 0);
    ASSERT_NE(hits_[0], sentinel());
    EXPECT_FALSE(hits_[0][0]->status & ZTHITF_HIT);

    // Box entries of each character's set are reported in the string's
    // space as well, without touching the request.
    segs_.segMode = ZTSS_BOX;
    const ztSegSet before = segs_;
    EXPECT_EQ(s->isect(&segs_, hits_), 1);
    EXPECT_EQ(std::memcmp(&before, &segs_, sizeof segs_), 0);
    EXPECT_TRUE(near(hits_[0][0]->point, ztVec3(0.3f, 0, 0.5f)));
}

} // namespace
