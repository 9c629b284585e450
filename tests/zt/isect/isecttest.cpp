/*
 * Makes the geometry of the intersection tests and describes it in text for a separate oracle
 * program. A random set's vertices are gathered in one list that fills both its coordinate block
 * and its V lines, so the library and the oracle work on the same shape. Segments get a line of
 * their own, and the collected lines go to the oracle together.
 */
#include "isecttest.h"

#include <math.h>

#include <algorithm>
#include <sstream>

namespace isecttest {

namespace {

// Packs the vertices three floats apiece, so vertex 2 fills c[6] to c[8].
float *coordBlock(const std::vector<ztVec3> &v)
{
    float *c = static_cast<float *>(ztMemory::malloc((unsigned int)(v.size() * 3 * sizeof(float))));
    for (size_t i = 0; i < v.size(); i++)
        for (int k = 0; k < 3; k++)
            c[3 * i + k] = v[i][k];
    return c;
}

// k corners of a convex flat polygon of radius up to r around c.
std::vector<ztVec3> convex(int k, const ztVec3 &c, float r, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> unit(-1, 1), angle(0, 6.2831853f), rad(0.5f, 1.0f);
    ztVec3 n(unit(rng), unit(rng), unit(rng)), a(unit(rng), unit(rng), unit(rng)), u, v;
    n.normalize();
    // With n of unit length, u and v become perpendicular unit vectors in the polygon's plane.
    u.cross(n, a);
    u.normalize();
    v.cross(n, u);
    std::vector<float> angles;
    for (int i = 0; i < k; i++)
        angles.push_back(angle(rng));
    // Corners on one circle taken in rising angle form a convex outline; unsorted, the edges could
    // cross.
    std::sort(angles.begin(), angles.end());
    std::vector<ztVec3> out;
    const float radius = r * rad(rng);
    for (float t : angles)
        out.push_back(c + u * (radius * cosf(t)) + v * (radius * sinf(t)));
    return out;
}

} // namespace

ztGeoSet *randomSet(int type, int nprims, const ztVec3 &centre, float size, std::mt19937 &rng,
                    const ztMatrix &m, Lines *lines)
{
    std::uniform_real_distribution<float> near(-size, size);
    std::uniform_int_distribution<int> count(3, 7);
    auto point = [&] { return centre + ztVec3(near(rng), near(rng), near(rng)); };
    std::vector<ztVec3> v;
    std::vector<int> lengths;
    for (int i = 0; i < nprims; i++) {
        switch (type) {
        case ZTGS_TRIS:
            for (int k = 0; k < 3; k++)
                v.push_back(point());
            break;
        case ZTGS_QUADS:
            // The circle's radius is 0.25 to 0.5 of size: 1.5 to 3 for a size of 6.
            for (const ztVec3 &p : convex(4, point(), size * 0.5f, rng))
                v.push_back(p);
            break;
        case ZTGS_POLYS: {
            const int n = count(rng);
            for (const ztVec3 &p : convex(n, point(), size * 0.5f, rng))
                v.push_back(p);
            lengths.push_back(n);
            break;
        }
        default: { // strips and fans
            const int n = count(rng);
            for (int k = 0; k < n; k++)
                v.push_back(point());
            lengths.push_back(n);
            break;
        }
        }
    }
    ztGeoSet *gset = new ztGeoSet();
    gset->setPrimType(type);
    gset->setNumPrims(nprims);
    // Triangles and quads have a fixed corner count, so lengths stays empty for them and the S
    // line carries no counts.
    if (!lengths.empty()) {
        int *l = static_cast<int *>(ztMemory::malloc((unsigned int)(lengths.size() * sizeof(int))));
        std::copy(lengths.begin(), lengths.end(), l);
        gset->setPrimLengths(l);
    }
    gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coordBlock(v), NULL);

    std::ostringstream s;
    s.precision(9);
    s << "S " << type << ' ' << nprims;
    for (int n : lengths)
        s << ' ' << n;
    // The matrix goes out row by row, while the V lines below keep the set's own coordinates; m is
    // not applied here.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            s << ' ' << m.mat[r][c];
    lines->push_back(s.str());
    for (const ztVec3 &p : v) {
        std::ostringstream l;
        l.precision(9);
        l << "V " << p[0] << ' ' << p[1] << ' ' << p[2];
        lines->push_back(l.str());
    }
    return gset;
}

ztGeoSet *triangle(const ztVec3 &a, const ztVec3 &b, const ztVec3 &c)
{
    ztGeoSet *gset = new ztGeoSet();
    gset->setPrimType(ZTGS_TRIS);
    gset->setNumPrims(1);
    gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coordBlock({a, b, c}), NULL);
    return gset;
}

ztGeode *square(float lo, float hi, float z, const char *name)
{
    ztGeode *geode = new ztGeode();
    // The halves are separate sets sharing the diagonal from (lo, lo) to (hi, hi): set 0 covers x
    // >= y, set 1 covers y >= x. A hit at (-0.1, 0.2) is therefore in set 1.
    geode->nb_addGSet(triangle(ztVec3(lo, lo, z), ztVec3(hi, lo, z), ztVec3(hi, hi, z)));
    geode->nb_addGSet(triangle(ztVec3(lo, lo, z), ztVec3(hi, hi, z), ztVec3(lo, hi, z)));
    if (name)
        geode->nb_setName(name);
    return geode;
}

std::string segLine(const ztSeg &seg)
{
    std::ostringstream s;
    // Nine significant digits are enough to restore a float exactly.
    s.precision(9);
    s << "G " << seg.pos[0] << ' ' << seg.pos[1] << ' ' << seg.pos[2] << ' ' << seg.dir[0] << ' '
      << seg.dir[1] << ' ' << seg.dir[2] << ' ' << seg.length;
    return s.str();
}

Lines oracle(const std::string &mode, const Lines &input)
{
    return walktest::oracle(ZT_ISECT_ORACLE, mode, input);
}

} // namespace isecttest
