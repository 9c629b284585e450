/*
 * Builds the scenes the calligraphic tests run on: matrices in double precision, point sets with
 * known contents, and a fixture that sets up a debug or a fake board. A Placement gives its
 * matrices to the library through use() and works out the same path itself in toClip(), so a test
 * can hold one against the other. In the fixture, SetUp makes the state, channel and display list;
 * a test then picks a board and a placement before it records any points.
 */
#include "calligscene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace calligtest {

M4 identity()
{
    M4 m{};
    for (int i = 0; i < 4; i++)
        m[i][i] = 1;
    return m;
}

// Points are row vectors, so the product applies a first and then b, and a move sits in row 3.
M4 mul(const M4 &a, const M4 &b)
{
    M4 m{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++)
                m[r][c] += a[r][k] * b[k][c];
    return m;
}

V4 xform(const V3 &p, const M4 &m)
{
    V4 v;
    for (int c = 0; c < 4; c++)
        v[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    return v;
}

ztMatrix toZt(const M4 &m)
{
    ztMatrix z;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            z.mat[r][c] = (float)m[r][c];
    return z;
}

double dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

namespace {

// A turn of `deg` degrees about Z, then a move.
M4 placed(double deg, const V3 &at)
{
    const double a = deg * M_PI / 180;
    M4 m = identity();
    m[0][0] = std::cos(a);
    m[0][1] = std::sin(a);
    m[1][0] = -std::sin(a);
    m[1][1] = std::cos(a);
    for (int c = 0; c < 3; c++)
        m[3][c] = at[c];
    return m;
}

// The inverse of a turn and a move.
M4 inverted(const M4 &m)
{
    // Transposing the 3x3 part inverts it only while its rows are perpendicular and of unit
    // length, so a matrix with scale must not be passed in.
    M4 i = identity();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            i[r][c] = m[c][r];
    for (int c = 0; c < 3; c++)
        i[3][c] = -(m[3][0] * m[c][0] + m[3][1] * m[c][1] + m[3][2] * m[c][2]);
    return i;
}

} // namespace

Placement standardPlacement()
{
    Placement p;
    p.model = placed(10, {1, 2, 0.5});
    p.view = placed(20, {2, -10, 3});
    // The half angle is 30 degrees both ways, which makes s about 1.732. After the divide by w, an
    // eye-space z of -1 lands at depth -1 and one of -200 at depth 1.
    const double n = 1, f = 200, s = 1 / std::tan(30 * M_PI / 180);
    p.proj = M4{};
    p.proj[0][0] = s;
    p.proj[1][1] = s;
    p.proj[2][2] = (f + n) / (n - f);
    p.proj[2][3] = -1;
    p.proj[3][2] = 2 * f * n / (n - f);
    return p;
}

void Placement::use() const
{
    const ztMatrix m = toZt(model), v = toZt(view), pr = toZt(proj);
    _ztModelMat(&m);
    _ztViewMat(&v);
    _ztProjMat(&pr);
}

// view places the eye in the world, hence its inverse here. With model and view at identity, (5,
// 20, -3) turns into (5, -3, -20) and leaves the projection with x about 8.66 and w = 20.
M4 Placement::toClip() const
{
    // Y forward to -Z, Z up to Y.
    M4 gl{};
    gl[0][0] = 1;
    gl[1][2] = -1;
    gl[2][1] = 1;
    gl[3][3] = 1;
    return mul(mul(mul(model, inverted(view)), gl), proj);
}

V3 Placement::eyeInModel() const
{
    const V4 e = xform({view[3][0], view[3][1], view[3][2]}, inverted(model));
    return {e[0], e[1], e[2]};
}

V3 Placement::fromEye(double right, double forward, double up) const
{
    V3 world;
    for (int c = 0; c < 3; c++)
        world[c] = view[3][c] + right * view[0][c] + forward * view[1][c] + up * view[2][c];
    const V4 m = xform(world, inverted(model));
    return {m[0], m[1], m[2]};
}

// Uses only the 3x3 parts, since a direction must not pick up either move. The arguments must not
// all be zero, because the result is scaled to unit length.
V3 Placement::dirFromEye(double right, double forward, double up) const
{
    V3 d = {0, 0, 0};
    const M4 inv = inverted(model);
    for (int c = 0; c < 3; c++) {
        const double w = right * view[0][c] + forward * view[1][c] + up * view[2][c];
        for (int k = 0; k < 3; k++)
            d[k] += w * inv[c][k];
    }
    const double l = std::sqrt(dot(d, d));
    return {d[0] / l, d[1] / l, d[2] / l};
}

// A null start gives an empty list, and a tail shorter than one Record is dropped.
std::vector<Record> recordsBetween(const char *from, const char *to)
{
    std::vector<Record> out;
    for (const char *p = from; p && p + sizeof(Record) <= to; p += sizeof(Record)) {
        Record r;
        memcpy(r.w, p, sizeof r.w);
        out.push_back(r);
    }
    return out;
}

// The set holds pointers into this object's vectors. A destructor's body runs before the members
// are destroyed, so the set goes first.
PointSet::~PointSet()
{
    if (set)
        qvDelete(set);
}

namespace {

// The list as the set holds it, and its index list when indexed.
template <size_t W>
void fill(const std::vector<std::array<double, W>> &in, bool indexed, std::vector<float> &data,
          std::vector<unsigned short> &index)
{
    const size_t n = in.size();
    if (!indexed) {
        for (const auto &v : in)
            for (double x : v)
                data.push_back((float)x);
        return;
    }
    // A decoy first, then the elements from the last to the first.
    for (size_t k = 0; k < W; k++)
        data.push_back(-99.0f);
    // Element i lands at n - i: three elements are stored as decoy, 2, 1, 0 with the index 3, 2,
    // 1. A reader that ignores the index gets wrong values.
    for (size_t i = n; i-- > 0;)
        for (double x : in[i])
            data.push_back((float)x);
    for (size_t i = 0; i < n; i++)
        index.push_back((unsigned short)(n - i));
}

// A single value is overall only when there are several points to share it. Any other nonzero
// count has to equal the number of points.
int binding(size_t count, size_t points)
{
    if (count == 0)
        return ZTGS_OFF;
    return count == 1 && points > 1 ? ZTGS_OVERALL : ZTGS_PER_VERTEX;
}

} // namespace

std::unique_ptr<PointSet> makeSet(const std::vector<V3> &coords, const std::vector<V3> &normals,
                                  const std::vector<V4> &colors, bool indexed)
{
    auto s = std::make_unique<PointSet>();
    fill(coords, indexed, s->coords, s->coordIndex);
    fill(normals, indexed, s->normals, s->normalIndex);
    fill(colors, indexed, s->colors, s->colorIndex);
    ztGeoSet *g = ztNewGSet(nullptr);
    s->set = g;
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims((int)coords.size());
    // Pointers are taken only after the vectors are filled, as growth could move their storage.
    auto idx = [](std::vector<unsigned short> &v) { return v.empty() ? nullptr : v.data(); };
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, s->coords.data(), idx(s->coordIndex));
    if (int b = binding(normals.size(), coords.size()))
        g->setAttr(ZTGS_NORMAL3, b, s->normals.data(), idx(s->normalIndex));
    if (int b = binding(colors.size(), coords.size()))
        g->setAttr(ZTGS_COLOR4, b, s->colors.data(), idx(s->colorIndex));
    return s;
}

void CalligTest::SetUp()
{
    // debugBoard leaves this variable set in the process, so it is cleared before each test.
    unsetenv("ZT_LPOINT_BOARD");
    if (!qvIsInited())
        qvInit();
    GLWindowTest::SetUp();
    // A failed ASSERT in the base returns from the base function alone, so it has to be checked
    // for here.
    if (HasFatalFailure())
        return;
    state_ = ztNewState(nullptr);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    lps = ztNewLPState(nullptr);
    lps->setMode(ZTLPS_BOARD, 1);
    c = ztNewCallig(nullptr);
    dl = ztNewDList(ZTDL_FLAT, 256, nullptr);
}

void CalligTest::TearDown()
{
    // A test that stops at a failed ASSERT between open and close leaves its list open.
    if (ztCurDList)
        ztDispList::close();
    EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u);
    qvDelete(dl);
    qvDelete(c);
    qvDelete(lps);
    if (state_)
        ztMemory::checkDelete(state_);
    fake.reset();
    GLWindowTest::TearDown();
}

void CalligTest::debugBoard(int ch)
{
    setenv("ZT_LPOINT_BOARD", "1", 1);
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    ASSERT_EQ(c->setChannel(0, ch), 1);
    _ztSelectCallig(c);
}

void CalligTest::fakeBoard(const LPB_info &info, int ch)
{
    fake = std::make_unique<zttest::FakeBoard>();
    fake->info = info;
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    ASSERT_EQ(c->setChannel(0, ch), 1);
    _ztSelectCallig(c);
}

// Empties the list first, so afterwards it holds this call's recording alone. No list may be open
// on entry.
int CalligTest::offer(ztGeoSet *g)
{
    dl->reset();
    dl->open();
    const int r = c->qv_pre(lps, g);
    ztDispList::close();
    return r;
}

// Keeps the standard projection but puts the eye at the origin looking along +Y, so model
// coordinates read directly as right, forward, up.
void CalligTest::fromOrigin()
{
    Placement pl = standardPlacement();
    pl.model = pl.view = identity();
    pl.use();
}

} // namespace calligtest
