// Segments meeting billboards and text nodes under a turned and moved
// transform, against brute-force models: a billboard is met on its bound
// alone (the sphere its positions give), never on its sets; a text node
// is met on the triangles of its strings' characters, laid out and
// placed by each string's matrix, only where a string's intersection
// mask meets the request's, the nearest triangle winning.
#include "kinds.h"
#include "textfixture.h"

#include <ztBillboard.h>
#include <ztDCS.h>
#include <ztText.h>

#include <math.h>

#include <random>
#include <sstream>

namespace {

// The transform every leaf sits under: turned about all three axes and
// moved, no scale.
ztDCS *turnedAndMoved(ztGroup *root)
{
    ztDCS *dcs = new ztDCS;
    dcs->nb_setRot(35, -20, 50);
    dcs->nb_setTrans(1.5f, -0.5f, 2.0f);
    root->nb_addChild(dcs);
    return dcs;
}

ztVec3 point(const ztVec3 &p, const ztMatrix &m)
{
    ztVec3 w;
    w.xformPt(p, m);
    return w;
}

ztVec3 vector(const ztVec3 &v, const ztMatrix &m)
{
    ztVec3 w;
    w.xformVec(v, m);
    return w;
}

bool near(const ztVec3 &a, const ztVec3 &b, float tol)
{
    return (a - b).length() <= tol;
}

std::string str(const ztVec3 &v)
{
    std::ostringstream s;
    s << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return s.str();
}

// Where a segment (start p, unit direction d, length len) first meets a
// sphere, as a bound hit records it: the entry when it starts outside,
// else the exit when it ends outside. -1 when neither.
float sphereHit(const ztVec3 &p, const ztVec3 &d, float len, const ztSphere &s)
{
    const ztVec3 o = p - s.center;
    const float b = o.dot(d), c = o.dot(o) - s.radius * s.radius;
    const float disc = b * b - c;
    if (disc < 0)
        return -1;
    const float t0 = -b - sqrtf(disc), t1 = -b + sqrtf(disc);
    if (c > 0 && t0 >= 0 && t0 <= len)
        return t0;
    if (c <= 0 && t1 <= len)
        return t1;
    return -1;
}

// Moller-Trumbore: the distance along (p, d) to triangle abc, -1 for a
// miss; *margin the smallest barycentric weight.
float triHit(const ztVec3 &p, const ztVec3 &d, const ztVec3 &a, const ztVec3 &b,
             const ztVec3 &c, float *margin)
{
    const ztVec3 e1 = b - a, e2 = c - a;
    ztVec3 q;
    q.cross(d, e2);
    const float det = e1.dot(q);
    if (fabsf(det) < 1e-12f)
        return -1;
    const ztVec3 s = p - a;
    const float u = s.dot(q) / det;
    ztVec3 r;
    r.cross(s, e1);
    const float v = d.dot(r) / det;
    const float t = e2.dot(r) / det;
    *margin = fminf(fminf(u, v), 1 - u - v);
    return *margin < 0 ? -1 : t;
}

} // namespace

TEST(LeafIsect, BillboardsAreMetOnTheirBoundsOnly)
{
    walktest::configure();
    ztGroup *root = walktest::kept(new ztGroup);
    ztDCS *dcs = turnedAndMoved(root);
    ztMatrix m;
    dcs->nb_getMat(m);
    // Two billboards of quads made about their own origin, standing
    // elsewhere: nothing is at the origin of the transform.
    struct Board {
        ztBillboard *bb;
        std::vector<ztVec3> positions;
    } boards[] = {{new ztBillboard, {ztVec3(3, 0, 0), ztVec3(3, 1, 2.5f)}},
                  {new ztBillboard, {ztVec3(-2.5f, 0.5f, 1)}}};
    ztBboardMode(boards[1].bb, ZTBB_ROT, ZTSPRITE_FACE_AXIS_UP);
    for (Board &b : boards) {
        for (size_t i = 0; i < b.positions.size(); i++) {
            ztGeode *g = kinds::flatGeode({-0.6f, -0.4f, 0.6f, 0.8f, 0.0f}, 0xffffff);
            b.bb->nb_addGSet(g->nb_getGSet(0));
            b.bb->nb_setPos((int)i, b.positions[i]);
        }
        dcs->nb_addChild(b.bb);
    }
    // The model's spheres, in the world: each billboard's bound, which
    // must enclose its positions.
    std::vector<ztSphere> spheres;
    for (Board &b : boards) {
        ztSphere s;
        ztGetNodeBSphere((ztNode *)b.bb, &s);
        for (const ztVec3 &p : b.positions)
            EXPECT_LT((p - s.center).length(), s.radius);
        s.center = point(s.center, m);
        spheres.push_back(s);
    }

    std::mt19937 rng(9106);
    std::uniform_real_distribution<float> at(-6, 6);
    struct Request {
        const char *what;
        int mode;
    } requests[] = {{"the sets' triangles asked for", ZTSS_TRIS | ZTSS_NORMALS},
                    {"hits on bounds", ZTSS_TRIS | ZTSS_BOUND_HITS | ZTSS_NORMALS}};
    for (const Request &req : requests) {
        SCOPED_TRACE(req.what);
        const bool bounds = (req.mode & ZTSS_BOUND_HITS) != 0;
        int hits = 0;
        for (int batch = 0; batch < 8; batch++) {
            ztSegSet set = walktest::request(req.mode);
            std::vector<ztSeg> world(ZT_MAX_SEGS);
            for (int i = 0; i < ZT_MAX_SEGS; i++) {
                // Segment 0 crosses the transform's origin, where the sets'
                // own coordinates lie; the rest aim at random points of
                // the boards' neighbourhood.
                ztVec3 a, b;
                if (i == 0 && batch == 0) {
                    a = point(ztVec3(0.3f, -8, 0.1f), m);
                    b = point(ztVec3(0.3f, 8, 0.1f), m);
                } else {
                    const ztVec3 target = point(ztVec3(at(rng) * 0.7f, at(rng) * 0.3f, at(rng) * 0.5f + 1), m);
                    a = ztVec3(at(rng), at(rng), at(rng)) * 3.0f;
                    b = a + (target - a) * 2.0f;
                }
                world[i].makePts(a, b);
                set.segments[i] = world[i];
                set.activeSegs |= 1u << i;
            }
            ztHit **h[ZT_MAX_SEGS];
            const int n = root->nb_isect(&set, h);
            int expected = 0;
            for (int i = 0; i < ZT_MAX_SEGS; i++) {
                const ztSeg &w = world[i];
                float best = -1;
                int which = -1;
                for (size_t k = 0; k < spheres.size(); k++) {
                    const float t = sphereHit(w.pos, w.dir, w.length, spheres[k]);
                    if (t >= 0 && (best < 0 || t < best)) {
                        best = t;
                        which = (int)k;
                    }
                }
                const ztHit *r = h[i][0];
                std::ostringstream where;
                where << "batch " << batch << " segment " << i;
                if (!bounds || which < 0) {
                    EXPECT_FALSE(r->status & ZTHITF_HIT) << where.str();
                    continue;
                }
                expected++;
                ASSERT_TRUE(r->status & ZTHITF_HIT) << where.str();
                EXPECT_EQ(r->node, (ztNode *)boards[which].bb) << where.str();
                const ztVec3 want = w.pos + w.dir * best;
                const ztVec3 got = point(r->point, r->matrix);
                EXPECT_TRUE(near(got, want, 2e-3f)) << where.str() << ": " << str(got)
                                                    << " against " << str(want);
                ztVec3 normal = want - spheres[(size_t)which].center;
                normal.normalize();
                EXPECT_TRUE(near(vector(r->normal, r->matrix), normal, 2e-3f)) << where.str();
                hits++;
            }
            EXPECT_EQ(n, expected) << "batch " << batch;
        }
        if (bounds) {
            EXPECT_GT(hits, 20);
        }
    }
}

namespace {

// A string of the text fixture's glyphs, placed by m, with an
// intersection mask.
ztString *placed(ztFont *font, const char *text, const ztMatrix &m, unsigned int mask)
{
    ztString *s = walktest::kept(ztNewString(NULL));
    s->setFont(font);
    s->setString(text);
    s->setMat(m);
    s->setIsectMask(mask, ZTTRAV_SET_SELF, ZTBITOP_SET);
    return s;
}

// The nearest character triangle of the strings whose mask meets `mask`
// along (p, d) within len, in the text's coordinates.
struct CharHit {
    float t = -1;
    int string = -1;
    int entry = -1;
    ztVec3 normal;
    bool unsure = false;
};

CharHit nearestChar(const std::vector<ztString *> &strings, const std::vector<std::string> &texts,
                    unsigned int mask, const ztVec3 &p, const ztVec3 &d, float len)
{
    CharHit best;
    float second = -1;
    for (size_t k = 0; k < strings.size(); k++) {
        if (!(strings[k]->getIsectMask() & mask))
            continue;
        ztMatrix sm;
        strings[k]->getMat(sm);
        int entry = 0;
        for (char c : texts[k]) {
            const texttest::Glyph *g = texttest::glyphOf(c);
            if (g == nullptr || g->tris.empty())
                continue;
            const ztVec3 pos = *strings[k]->getCharPos(entry);
            for (size_t v = 0; v + 2 < g->tris.size(); v += 3) {
                const ztVec3 a = point(g->tris[v] + pos, sm), b = point(g->tris[v + 1] + pos, sm),
                             cc = point(g->tris[v + 2] + pos, sm);
                float margin = 0;
                const float t = triHit(p, d, a, b, cc, &margin);
                if (t < 0 || t > len)
                    continue;
                if (best.t < 0 || t < best.t) {
                    second = best.t;
                    best.t = t;
                    best.string = (int)k;
                    best.entry = entry;
                    best.unsure = margin < 1e-3f;
                    // The glyphs face -y before the string's matrix.
                    best.normal = vector(ztVec3(0, -1, 0), sm);
                    best.normal.normalize();
                } else if (second < 0 || t < second) {
                    second = t;
                }
            }
            entry++;
        }
    }
    // Two characters met at nearly one distance: either may be kept.
    if (best.t >= 0 && second >= 0 && second - best.t < 1e-3f)
        best.unsure = true;
    return best;
}

} // namespace

TEST(LeafIsect, TextNodesMeetTheirStringsCharacters)
{
    walktest::configure();
    ztFont *font = texttest::makeFont();
    ztGroup *root = walktest::kept(new ztGroup);
    root->nb_setName("root");
    ztDCS *dcs = turnedAndMoved(root);
    ztMatrix m;
    dcs->nb_getMat(m);
    ztText *text = ztNewText();
    text->nb_setName("words");
    dcs->nb_addChild(text);
    // Three strings, overlapping along y (the segments cross them from
    // -y): one at the back, one turned in the middle, one scaled in
    // front. Masks 1, 2 and 4.
    ztMatrix a, b, c;
    a.makeTrans(-2, 1, -0.5f);
    b.makeRot(25, 0, 0, 1);
    b.postTrans(b, -1, 0, 0);
    c.makeScale(1.5f, 1.5f, 1.5f);
    c.postTrans(c, -1.5f, -1.2f, 0.2f);
    const std::vector<std::string> texts = {"ABCA", "CAB\nAF", "BAC"};
    std::vector<ztString *> strings = {placed(font, texts[0].c_str(), a, 1),
                                       placed(font, texts[1].c_str(), b, 2),
                                       placed(font, texts[2].c_str(), c, 4)};
    for (ztString *s : strings)
        ASSERT_EQ(ztAddString(text, s), 1);

    std::mt19937 rng(9219);
    std::uniform_real_distribution<float> x(-3.5f, 4), z(-1, 2.5f), tilt(-0.3f, 0.3f);
    const unsigned int masks[] = {0xffffffffu, 1u | 4u, 2u, 8u};
    int hits = 0, unsure = 0;
    for (unsigned int mask : masks) {
        for (int batch = 0; batch < 6; batch++) {
            ztSegSet set = walktest::request(ZTSS_TRIS | ZTSS_NORMALS | ZTSS_PATHS);
            set.segIsectMask = mask;
            struct Local {
                ztVec3 p, d;
                float len;
            } local[ZT_MAX_SEGS];
            for (int i = 0; i < ZT_MAX_SEGS; i++) {
                // Crossing the text's plane from its front, a little
                // aslant, in the text's coordinates.
                const ztVec3 from(x(rng), -6, z(rng)), to(from[0] + tilt(rng) * 10, 6,
                                                          from[2] + tilt(rng) * 10);
                ztSeg s;
                s.makePts(from, to);
                local[i] = {s.pos, s.dir, s.length};
                set.segments[i].makePts(point(from, m), point(to, m));
                set.activeSegs |= 1u << i;
            }
            ztHit **h[ZT_MAX_SEGS];
            const int n = root->nb_isect(&set, h);
            int expected = 0, doubtful = 0;
            for (int i = 0; i < ZT_MAX_SEGS; i++) {
                const CharHit want =
                    nearestChar(strings, texts, mask, local[i].p, local[i].d, local[i].len);
                const ztHit *r = h[i][0];
                std::ostringstream where;
                where << "mask " << std::hex << mask << std::dec << " batch " << batch
                      << " segment " << i;
                if (want.unsure) {
                    unsure++;
                    doubtful++;
                    continue;
                }
                if (want.t >= 0)
                    expected++;
                if (want.t < 0) {
                    EXPECT_FALSE(r->status & ZTHITF_HIT) << where.str();
                    continue;
                }
                ASSERT_TRUE(r->status & ZTHITF_HIT) << where.str();
                hits++;
                EXPECT_EQ(r->node, (ztNode *)text) << where.str();
                EXPECT_STREQ(r->nodeName, "words") << where.str();
                EXPECT_EQ(r->string, strings[(size_t)want.string]) << where.str();
                EXPECT_EQ(r->charIndex, want.entry) << where.str();
                EXPECT_TRUE(r->status & ZTHITF_MATRIX) << where.str();
                EXPECT_TRUE(ztAlmostEqualMat(&r->matrix, &m, 1e-5f)) << where.str();
                const ztVec3 wantPoint = local[i].p + local[i].d * want.t;
                EXPECT_TRUE(near(r->point, wantPoint, 2e-3f))
                    << where.str() << ": " << str(r->point) << " against " << str(wantPoint);
                EXPECT_TRUE(near(r->normal, want.normal, 2e-3f)) << where.str();
                ASSERT_NE(r->path, nullptr);
                ASSERT_EQ(r->path->getNum(), 3) << where.str();
                EXPECT_EQ((*r->path)[0], root);
                EXPECT_EQ((*r->path)[2], text);
            }
            EXPECT_GE(n, expected) << "batch " << batch;
            EXPECT_LE(n, expected + doubtful) << "batch " << batch;
        }
    }
    EXPECT_GT(hits, 80);
    EXPECT_LT(unsure, 20);
}
