// Frusta: the viewing volume, its projection and the culling tests.
#include <ztFrustum.h>
#include <ztBox.h>
#include <ztDispList.h>
#include <ztMatrix.h>
#include <ztNotify.h>
#include <ztSphere.h>
#include <ztVec2.h>

#include "math/facets.h"
#include "runtime/classes.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

// Keeps a viewing frustum that looks along +y with z up, and answers culling and near-distance
// questions about it. The setters store the type, window and distances and then call qv_calc(),
// which derives the corners, the outward-facing facet planes and, for perspective types, the
// opening angles. The window's edges live in corners 0 and 2, so they are both input and output of
// that step. Whatever rewrites the facets must finish with qv_facetsChanged(), which refreshes a
// second copy of the planes laid out by component. The culling tests and recommendNear() work from
// the derived planes and corners.
ztType *ztFrustum::classType = NULL;

// Zero switches off the edge test: qv_sphereEdge() then answers ZTVOL_POSSIBLE.
int _ztCull2 = 1; // C linkage from the header

namespace {

const float kPi = 3.1415927f;
const int kCrossing = ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
const int kInside = ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;

// For the mask of two adjacent facets whose planes a sphere's centre lies
// outside of, the corner where the edge between them starts (-1: none).
const signed char Mask2EdgeStart[49] = {
    -1, -1, -1, -1, -1, 0,  1,  -1, -1, 4,  5,  -1, -1, -1, -1, -1, -1,
    0,  1,  -1, 0,  -1, -1, -1, 4,  -1, -1, -1, -1, -1, -1, -1, -1, 3,
    2,  -1, 3,  -1, -1, -1, 7,  -1, -1, -1, -1, -1, -1, -1, -1,
};

// acos(x) in degrees, as atan2(sqrt(1 - x^2), x).
float acosDegrees(float x) { return std::atan2(std::sqrt(1 - x * x), x) * 180.0f / kPi; }

ztPlane facet(float nx, float ny, float nz, float offset, bool unit)
{
    // Normalizing does not rescale the offset, so a normal that is not of unit length may only
    // come with offset 0, as for the side planes through the eye.
    ztPlane p;
    p.normal.set(nx, ny, nz);
    if (!unit)
        p.normal.normalize();
    p.offset = offset;
    return p;
}

} // namespace

void ztFrustum::init()
{
    // The constructor may call this as well as the class setup, so a second call must do nothing.
    if (classType != NULL)
        return;
    ztPolytope::init();
    classType = _qvClassType(QV_CLASS_FRUSTUM);
}

QV_CLASS_INIT(QV_CLASS_FRUSTUM, ztFrustum::init)

ztFrustum::ztFrustum() : ztPolytope(6)
{
    // Without the ztObject type the late setup is skipped and the frustum gets a null type.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    type = ZTFRUST_SYMMETRIC;
    eye.set(0, 0, 0);
    nearDist = 1;
    farDist = 1000;
    centreX = centreZ = 0;
    fovh = fovv = 45;
    aspect = 1;
    for (ztVec3 &c : corners)
        c.set(0, 0, 0);
    // Fills the columns even when makeSimple() cannot, since qv_calc() returns early without a
    // facet array.
    qv_facetsChanged();
    makeSimple(45);
}

ztFrustum::~ztFrustum() {}

void ztFrustum::qv_setEdges(float l, float r, float b, float t)
{
    // Two opposite corners hold all four edges. The other six corners and the facets are out of
    // date until qv_calc() runs.
    corners[0][0] = l;
    corners[0][2] = b;
    corners[2][0] = r;
    corners[2][2] = t;
}

void ztFrustum::makeSimple(float fov)
{
    type = ZTFRUST_SYMMETRIC;
    // fov is the full angle in degrees and applies to both directions: 45 at near distance 1 gives
    // a half size of about 0.414.
    float h = nearDist * std::tan(fov * 0.5f * kPi / 180.0f);
    qv_setEdges(-h, h, -h, h);
    centreX = centreZ = 0;
    qv_calc(ZTFRUST_ASPECT_NONE);
}

void ztFrustum::makePersp(float l, float r, float b, float t)
{
    int newType = (l == -r && b == -t) ? ZTFRUST_SYMMETRIC : ZTFRUST_OFFCENTRE;
    // The type is compared too, because an orthographic frustum with the same window has different
    // side planes.
    if (newType == type && l == left() && r == right() && b == bottom() && t == top())
        return;
    type = newType;
    qv_setEdges(l, r, b, t);
    centreX = (l + r) * 0.5f;
    centreZ = (b + t) * 0.5f;
    qv_calc(ZTFRUST_ASPECT_NONE);
}

void ztFrustum::makeOrtho(float l, float r, float b, float t)
{
    if (type == ZTFRUST_ORTHO && l == left() && r == right() && b == bottom() && t == top())
        return;
    type = ZTFRUST_ORTHO;
    qv_setEdges(l, r, b, t);
    // qv_calc() writes the angles for perspective types only, so the old ones are cleared here.
    fovh = fovv = 0;
    centreX = (l + r) * 0.5f;
    centreZ = (b + t) * 0.5f;
    qv_calc(ZTFRUST_ASPECT_NONE);
}

void ztFrustum::setNearFar(float n, float f)
{
    if (n == nearDist && f == farDist)
        return;
    if (type != ZTFRUST_ORTHO) {
        // The window scales with the near distance: a near distance of 0
        // or less would collapse it for good.
        if (!(n > 0) || !(f > n)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztFrustum::setNearFar() Bad near/far distances %.9g, %.9g for a perspective "
                     "frustum",
                     n, f);
            return;
        }
        if (n != nearDist) {
            // Scaling the window with the distance keeps the opening angles: moving near from 1 to
            // 2 turns edges of -0.5 and 0.5 into -1 and 1. This has to happen before nearDist is
            // overwritten.
            float s = n / nearDist;
            qv_setEdges(left() * s, right() * s, bottom() * s, top() * s);
            centreX = (left() + right()) * 0.5f;
            centreZ = (bottom() + top()) * 0.5f;
        }
    }
    nearDist = n;
    farDist = f;
    qv_calc(ZTFRUST_ASPECT_NONE);
}

void ztFrustum::setAspect(int mode, float a)
{
    // The negated test turns away NaN along with zero and negative ratios.
    if (!(a > 0)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFrust::setAspect() Bad width to height ratio %.9g", a);
        return;
    }
    aspect = a;
    // The ratio shapes the window just once, in this call. The other setters pass
    // ZTFRUST_ASPECT_NONE, so a later makePersp() does not apply it again.
    if (mode != ZTFRUST_ASPECT_NONE)
        qv_calc(mode);
}

void ztFrustum::qv_calc(int mode)
{
    if (facets == NULL || capacity < 6)
        return; // the facet array could not be allocated
    // The mode picks which side gives way: width 4 with aspect 2 sets the height to 2.
    float w = right() - left(), h = top() - bottom();
    if (mode == ZTFRUST_ASPECT_SETS_HEIGHT)
        h = w / aspect;
    else if (mode == ZTFRUST_ASPECT_SETS_WIDTH)
        w = h * aspect;
    // Resizing happens about the stored centre, so an off-centre window stays where it is: centre
    // 1 and width 4 give -1 to 3.
    float l = centreX - w * 0.5f, r = centreX + w * 0.5f;
    float b = centreZ - h * 0.5f, t = centreZ + h * 0.5f;
    float n = nearDist, f = farDist;

    // Corners run round the window from the lower left, and the far ones follow in the same order
    // at index + 4.
    corners[0].set(l, n, b);
    corners[1].set(r, n, b);
    corners[2].set(r, n, t);
    corners[3].set(l, n, t);
    eye.set(0, 0, 0);
    if (type == ZTFRUST_ORTHO) {
        facets[ZTFRUST_LEFT] = facet(-1, 0, 0, -l, true);
        facets[ZTFRUST_RIGHT] = facet(1, 0, 0, r, true);
        facets[ZTFRUST_NEAR] = facet(0, -1, 0, -n, true);
        facets[ZTFRUST_FAR] = facet(0, 1, 0, f, true);
        facets[ZTFRUST_BOTTOM] = facet(0, 0, -1, -b, true);
        facets[ZTFRUST_TOP] = facet(0, 0, 1, t, true);
        for (int i = 0; i < 4; i++)
            corners[4 + i].set(corners[i][0], f, corners[i][2]);
    } else if (type == ZTFRUST_SYMMETRIC || type == ZTFRUST_OFFCENTRE) {
        // Side planes pass through the eye at the origin, hence offset 0. With n = 1 and l = -0.5,
        // a point at y = 2 is inside while -x - 1 <= 0, that is from x = -1 on.
        facets[ZTFRUST_LEFT] = facet(-n, l, 0, 0, false);
        facets[ZTFRUST_RIGHT] = facet(n, -r, 0, 0, false);
        facets[ZTFRUST_NEAR] = facet(0, -1, 0, -n, true);
        facets[ZTFRUST_FAR] = facet(0, 1, 0, f, true);
        facets[ZTFRUST_BOTTOM] = facet(0, b, -n, 0, false);
        facets[ZTFRUST_TOP] = facet(0, -t, n, 0, false);
        // Outward normals of opposite sides meet at 180 degrees less the opening angle, so the
        // negated dot product is its cosine. For n = 1 and edges -1 and 1 the dot product is 0 and
        // the angle 90.
        fovh = acosDegrees(-facets[ZTFRUST_LEFT].normal.dot(facets[ZTFRUST_RIGHT].normal));
        fovv = acosDegrees(-facets[ZTFRUST_BOTTOM].normal.dot(facets[ZTFRUST_TOP].normal));
        float s = f / n;
        for (int i = 0; i < 4; i++)
            corners[4 + i].set(corners[i][0] * s, f, corners[i][2] * s);
    }
    qv_facetsChanged();
}

void ztFrustum::qv_facetsChanged()
{
    // Eight lanes for six facets: lanes 6 and 7 repeat facets 4 and 5, which cannot change the
    // outcome of a test over all facets.
    for (int lane = 0; lane < 8; lane++) {
        const int i = lane < 6 ? lane : lane - 2;
        const ztPlane p = facets != NULL && i < capacity ? facets[i] : ztPlane{};
        for (int k = 0; k < 3; k++)
            facetColumns[k][lane] = p.normal[k];
        facetColumns[3][lane] = p.offset;
    }
}

void ztFrustum::getNearFar(float *n, float *f) const
{
    *n = nearDist;
    *f = farDist;
}

void ztFrustum::getFOV(float *h, float *v) const
{
    *h = fovh;
    *v = fovv;
}

void ztFrustum::getNear(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const
{
    // The parameters go row by row but the corners go round the window, so the upper left is
    // corner 3 and the upper right corner 2.
    ll = corners[0];
    lr = corners[1];
    ul = corners[3];
    ur = corners[2];
}

void ztFrustum::getFar(ztVec3 &ll, ztVec3 &lr, ztVec3 &ul, ztVec3 &ur) const
{
    ll = corners[4];
    lr = corners[5];
    ul = corners[7];
    ur = corners[6];
}

int ztFrustum::getEye(ztVec3 &e) const
{
    // An orthographic frustum has no eye point; the 0 returned tells the caller that the origin is
    // a mere filler.
    if (type == ZTFRUST_ORTHO) {
        e.set(0, 0, 0);
        return 0;
    }
    e = eye;
    return 1;
}

void ztFrustum::getGLProjMat(ztMatrix &m) const
{
    float l = left(), r = right(), b = bottom(), t = top(), n = nearDist, f = farDist;
    float w = r - l, h = t - b, d = f - n;
    // Builds the matrices that glOrtho() and glFrustum() define, for row vectors with the
    // translation in row 3. They assume GL eye space, looking along -z, so the turn from this
    // class's y-forward space is not included.
    m = ztIdentMat;
    if (type == ZTFRUST_ORTHO) {
        m.mat[0][0] = 2 / w;
        m.mat[1][1] = 2 / h;
        m.mat[2][2] = -2 / d;
        m.mat[3][0] = -(r + l) / w;
        m.mat[3][1] = -(t + b) / h;
        m.mat[3][2] = -(f + n) / d;
    } else {
        m.mat[0][0] = 2 * n / w;
        m.mat[1][1] = 2 * n / h;
        m.mat[2][0] = (r + l) / w;
        m.mat[2][1] = (t + b) / h;
        // A point at z = -n gets depth -n and w = n, so -1 after the divide; one at z = -f gets
        // +1.
        m.mat[2][2] = -(f + n) / d;
        m.mat[2][3] = -1;
        m.mat[3][2] = -2 * f * n / d;
        m.mat[3][3] = 0;
    }
}

void ztFrustum::getPtope(ztPolytope *dst) const { dst->copy(this); }

void ztFrustum::qv_copyShape(const ztFrustum *src)
{
    // Copies the scalars only. Callers supply the eye, facets and corners themselves, either moved
    // or as they are.
    type = src->type;
    nearDist = src->nearDist;
    farDist = src->farDist;
    centreX = src->centreX;
    centreZ = src->centreZ;
    fovh = src->fovh;
    fovv = src->fovv;
    aspect = src->aspect;
}

void ztFrustum::orthoXform(const ztFrustum *src, const ztMatrix &m)
{
    // Distances, angles and aspect are taken over unchanged; the matrix acts on the facets, the
    // eye and the corners.
    qv_copyShape(src);
    for (int i = 0; i < 6; i++)
        facets[i].orthoXform(&src->facets[i], m);
    qv_facetsChanged();
    eye.xformPt(src->eye, m);
    for (int i = 0; i < 8; i++)
        corners[i].xformPt(src->corners[i], m);
}

void ztFrustum::apply() const
{
    // While a display list records, the projection is recorded: the list
    // holds this frustum without a reference, so the frustum must live,
    // unchanged, until the frames that replay the list are drawn.
    if (ztCurDList != NULL)
        ztCurDList->qv_recordPointer(DL_APPLYFRUST, this);
    else
        qv_apply();
}

void ztFrustum::qv_apply() const
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (type == ZTFRUST_ORTHO)
        glOrtho(left(), right(), bottom(), top(), nearDist, farDist);
    else
        glFrustum(left(), right(), bottom(), top(), nearDist, farDist);
    // Leaves GL in modelview mode, so that matrix calls that follow do not alter the projection.
    glMatrixMode(GL_MODELVIEW);
}

int ztFrustum::qv_sphereEdge(const ztSphere *s, unsigned int outMask) const
{
    if (__builtin_popcount(outMask) > 3 || !_ztCull2)
        return ZTVOL_POSSIBLE;
    // The size check keeps larger masks out of the table. A usable entry means exactly two bits
    // are set, which the bit scans below rely on.
    int k = outMask < sizeof Mask2EdgeStart ? Mask2EdgeStart[outMask] : -1;
    if (k < 0)
        return ZTVOL_POSSIBLE;
    // The plane through the edge, halfway between the two facets, holds
    // the whole frustum on its inner side.
    int first = __builtin_ctz(outMask), second = __builtin_ctz(outMask & (outMask - 1));
    // g is left unnormalized, so B / sqrt(V) is the centre's distance from the plane through the
    // edge. Take perpendicular facets, V = 2, and a centre 3 outside both, B = 6. Radius 4 reaches
    // past each facet, yet 32 <= 36 proves it outside; radius 7 crosses, as 14 > 12; radius 5
    // meets neither condition and stays possible.
    ztVec3 g = facets[first].normal + facets[second].normal;
    float B = g.dot(s->center - corners[k]), V = g.dot(g), r = s->radius;
    if (B < 0 || r * V > 2 * B)
        return kCrossing;
    // Squaring is valid because a negative B has returned above.
    if (V * r * r <= B * B)
        return ZTVOL_OUTSIDE;
    return ZTVOL_POSSIBLE;
}

int ztFrustum::qv_contains(const ztBox *b, unsigned int mask) const
{
    int code = kInside;
    for (int i = 0; i < 6 && i < count; i++) {
        // A set bit skips the facet and so treats it as passed; the caller must already know that
        // the box lies inside it.
        if (mask & (1u << i))
            continue;
        // The codes are combined with AND: the inside bit survives only if each tested facet
        // reports it.
        code &= facets[i].contains(b);
        if (code == ZTVOL_OUTSIDE)
            return ZTVOL_OUTSIDE;
    }
    if (count == 0 || b->max[0] < b->min[0])
        return ZTVOL_OUTSIDE;
    // A box that straddles planes may still miss the frustum near a corner, so the answer is
    // possible, not certain.
    return (code & ZTVOL_INSIDE) ? kInside : ZTVOL_POSSIBLE;
}

int ztFrustum::recommendNear(const ztSphere *s, ztVec3 &p, int sideTest) const
{
    const ztVec3 &nf = facets[ZTFRUST_FAR].normal;
    float df = facets[ZTFRUST_FAR].offset;
    const ztVec3 &c = s->center;
    float r = s->radius;
    auto fail = [&p, this]() {
        p = corners[4];
        return 0;
    };
    ztVec3 q;
    // The sphere's foremost point along the viewing direction, which is the far plane's outward
    // normal. If even this lies beyond the far plane, the whole sphere does.
    q.addScaled(c, -r, nf);
    if (r < 0 || nf.dot(q) > df)
        return fail();
    bool qInside = true;
    // The near facet is left out, because the near distance is what the result is meant to help
    // choose.
    for (int i = 0; i < 6; i++)
        if (i != ZTFRUST_NEAR && facets[i].normal.dot(q) > facets[i].offset)
            qInside = false;
    if (qInside) {
        p = q;
        return 1;
    }
    // Zero requests this rejection test; another value skips it.
    if (sideTest == 0)
        for (int i : {ZTFRUST_LEFT, ZTFRUST_RIGHT, ZTFRUST_BOTTOM, ZTFRUST_TOP})
            if (facets[i].normal.dot(c) > facets[i].offset + r)
                return fail();
    if (nf.dot(c) + r <= nf.dot(eye))
        return fail();
    // With the eye inside the sphere, no point in front of the eye would be near enough.
    if (r * r >= c.sqrDistance(eye)) {
        p = eye;
        return 1;
    }
    if (type == ZTFRUST_ORTHO) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
                 "ztFrustum::recommendNear() called on a non-perspective frustum-- result will be "
                 "crude\n");
        p = eye;
        return 1;
    }
    // The cone about the viewing direction through the farthest far corner encloses the whole
    // frustum; cosA is the cosine of its half angle.
    float far2 = 0;
    for (int k = 4; k < 8; k++)
        far2 = std::max(far2, corners[k].sqrDistance(eye));
    float cosA = (corners[4] - eye).dot(nf) / std::sqrt(far2);
    float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    ztVec3 toQ = q - eye;
    toQ.normalize();
    if (nf.dot(toQ) > cosA) {
        p = q;
        return 1;
    }
    // The edge of the view cone on the sphere's side.
    ztVec3 w = c - eye, u, g, f;
    // The part of w across the viewing direction. It has a length, since a centre on that axis has
    // already returned above.
    u.addScaled(w, -w.dot(nf), nf);
    u.normalize();
    g.combine(cosA, nf, sinA, u);
    // f is the foot of the perpendicular from the centre to the cone's edge line g. A sphere that
    // does not reach past f misses the cone on this side.
    f.addScaled(eye, w.dot(g), g);
    float off2 = c.sqrDistance(f);
    if (r * r <= off2)
        return fail();
    // Steps back from the foot to where the line enters the sphere: radius 5 with the foot 3 from
    // the centre gives a step of 4.
    p.addScaled(f, -std::sqrt(r * r - off2), g);
    return 0;
}

int ztFrustum::recommendNear(int n, const ztVec3 *verts, ztVec3 &p, const ztVec2 *texCoords,
                             ztVec2 &tc) const
{
    // Set first, so that the early returns leave tc defined as well.
    tc.set(0, 0);
    if (n <= 0) {
        p = corners[4];
        return 0;
    }
    // Room for a vertex more per clipping plane.
    std::vector<ztVec3> v(verts, verts + n);
    v.resize((size_t)n + 6);
    std::vector<float> t;
    if (texCoords) {
        t.resize(2 * ((size_t)n + 6));
        for (int i = 0; i < n; i++) {
            t[2 * i] = texCoords[i][0];
            t[2 * i + 1] = texCoords[i][1];
        }
    }
    int k = texCoords ? 2 : 0;
    int left = n;
    // Again without the near facet. Each pass clips the polygon left by the one before and keeps
    // the texture coordinates, k per vertex, in step with the vertices.
    for (int i : {ZTFRUST_FAR, ZTFRUST_LEFT, ZTFRUST_RIGHT, ZTFRUST_BOTTOM, ZTFRUST_TOP}) {
        left = facets[i].clipConvexPolygon(left, v.data(), k, texCoords ? t.data() : NULL);
        if (left <= 0)
            break;
    }
    if (left < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztFrustum::recommendNear(): vertices don't seem to be a convex polygon");
        p = eye;
        return 0;
    }
    if (left == 0) {
        p = corners[4];
        return 0;
    }
    const ztVec3 &nf = facets[ZTFRUST_FAR].normal;
    int best = 0;
    // The strict comparison keeps the first of equally near vertices: depths 5, 3, 3 pick index 1.
    for (int i = 1; i < left; i++)
        if (nf.dot(v[i]) < nf.dot(v[best]))
            best = i;
    p = v[best];
    if (texCoords)
        tc.set(t[2 * best], t[2 * best + 1]);
    return 1;
}

int ztFrustum::compare(const ztMemory *other) const
{
    // A difference found by the parent decides before the cast to ztFrustum. After that near, far
    // and aspect set the order, and the polytope comparison settles ties.
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztFrustum *o = (const ztFrustum *)other;
    if (nearDist != o->nearDist)
        return nearDist < o->nearDist ? -1 : 1;
    if (farDist != o->farDist)
        return farDist < o->farDist ? -1 : 1;
    if (aspect != o->aspect)
        return aspect < o->aspect ? -1 : 1;
    return ztPolytope::compare(other);
}

int ztFrustum::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 0);
    // Only a result of 2 goes on to the frustum's own fields; another one is final and is passed
    // to the caller.
    if (c != 2)
        return c;
    const ztFrustum *o = (const ztFrustum *)src;
    qv_copyShape(o);
    eye = o->eye;
    for (int i = 0; i < 6; i++)
        facets[i] = o->facets[i];
    // The columns are derived data and would still describe the old planes without this call.
    qv_facetsChanged();
    for (int i = 0; i < 8; i++)
        corners[i] = o->corners[i];
    return 1;
}

int ztFrustum::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    // The prefix goes on this first line only; the lines after it start at the margin.
    fprintf(file, "%sztFrustum: %p, frustType %d\n", prefix, (const void *)this, type);
    fprintf(file, "eye point (%.9g %.9g %.9g)\n", eye[0], eye[1], eye[2]);
    fprintf(file, "near clip plane %.9g, far clip plane %.9g\n", nearDist, farDist);
    fprintf(file, "FOV fovh %.9g, fovv %.9g\n", fovh, fovv);
    fprintf(file, "AspectRatio %.9g\n", aspect);
    for (int i = 0; i < 8; i++)
        fprintf(file, "corners[%d] (%.9g %.9g %.9g)\n", i, corners[i][0], corners[i][1],
                corners[i][2]);
    return 1;
}
