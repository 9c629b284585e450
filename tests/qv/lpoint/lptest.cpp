/*
 * Works out the size and alpha factor expected for each point, reading the state through its
 * getters so that its derived fields play no part. modelValues takes the distance from the view,
 * chooses a directional rule, then multiplies in intensity, fog and fade. Elliptical lobes pass
 * through modelFrame and modelLobe, while circular ones are computed from the angle in place.
 * Separate from this, fillFromCase is a raster callback that exchanges data with a test through
 * gRasterCase.
 */
#include "lptest.h"

#include <cmath>

namespace lptest {

// Borrowed, not owned: it must point to a live record before the callback can run.
RasterCase *gRasterCase = nullptr;

void fillFromCase(ztRasterData *rd)
{
    RasterCase &c = *gRasterCase;
    ++c.calls;
    c.last = *rd;
    c.fogEnable = ztGetEnable(ZTEN_FOG);
    const int n = rd->gset->getNumPrims();
    // Copied before the loops below overwrite the arrays, so a test can see what the callback was
    // handed.
    c.seenSizes.assign(rd->sizes, rd->sizes + n);
    c.seenAlphas.assign(rd->alphas, rd->alphas + n);
    // Bounded by the case's list, not by the number of points: a case may list fewer values,
    // leaving the rest untouched, but never more than the set has.
    for (size_t i = 0; i < c.sizes.size(); ++i)
        rd->sizes[i] = c.sizes[i];
    for (size_t i = 0; i < c.alphas.size(); ++i)
        rd->alphas[i] = c.alphas[i];
}

double FogModel::visibility(double fd) const
{
    // Testing opaque first also covers an onset equal to it: every distance then returns early and
    // the division by zero is not reached.
    if (fd >= opaque)
        return 0;
    if (fd <= onset)
        return 1;
    // A linear fog's table: entry k holds 1 - k / 4095.
    const double k = std::floor((fd - onset) * 4095 / (opaque - onset));
    return 1 - k / 4095;
}

namespace {

V3 cross(const V3 &a, const V3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

V3 scaled(const V3 &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
V3 plus(const V3 &a, const V3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

double coefOf(double spread)
{
    if (std::fabs(spread - 180) < 1e-15)
        return 0;
    // Dividing by 360 halves the spread and converts it to radians in one step.
    const double t = std::tan(spread * M_PI / 360);
    return 1 / (t * t);
}

} // namespace

std::array<V3, 3> modelFrame(const ztLPointState *s, const V3 &n)
{
    V3 x = cross(n, {0, 0, 1}), y;
    // A normal along Z makes the cross product vanish, and scaling it to unit length would divide
    // by zero, so fixed axes stand in.
    if (dot(x, x) < 1e-5) {
        x = {1, 0, 0};
        y = {0, n[2] > 0 ? -1.0 : 1.0, 0};
    } else {
        x = scaled(x, 1 / std::sqrt(dot(x, x)));
        y = cross(x, n);
    }
    float h, v, roll, falloff, ambient;
    s->getShape(&h, &v, &roll, &falloff, &ambient);
    if (roll == 0)
        return {x, n, y};
    // Turned about the axis: the horizontal axis towards the vertical.
    const double r = roll * M_PI / 180, c = std::cos(r), sn = std::sin(r);
    return {plus(scaled(x, c), scaled(y, -sn)), n, plus(scaled(x, sn), scaled(y, c))};
}

double modelLobe(const ztLPointState *s, double x, double z, double y)
{
    float h, v, roll, falloff, ambient;
    s->getShape(&h, &v, &roll, &falloff, &ambient);
    const int back = s->getMode(ZTLPS_BACKSIDE);
    // Also catches a point seen side-on, where the divisions by z below would blow up.
    if ((back == 0 && z < 0) || std::fabs(z) < 1e-15)
        return ambient;
    const double o = 1 - ((x / z) * (x / z) * coefOf(h) + (y / z) * (y / z) * coefOf(v));
    double r = o <= 0 ? ambient : o >= 1 ? 1 : ambient + (1 - ambient) * std::pow(o, falloff);
    // The negative sign marks the back colour; the size of the value is the intensity.
    return back == 2 && z < 0 ? -r : r;
}

Values modelValues(const ztLPointState *s, const View &view, const FogModel &fog,
                   const std::vector<float> &coords, const std::vector<float> &normals,
                   bool overallNormal)
{
    const int sizing = s->getMode(ZTLPS_SIZING), fading = s->getMode(ZTLPS_FADING);
    const int fogging = s->getMode(ZTLPS_FOGGING), dirMode = s->getMode(ZTLPS_DIRECTIONALITY);
    const int back = s->getMode(ZTLPS_BACKSIDE);
    const double real = s->getVal(ZTLPS_REAL_SIZE), intensity = s->getVal(ZTLPS_INTENSITY);
    float h, v, roll, falloff, ambient;
    s->getShape(&h, &v, &roll, &falloff, &ambient);
    const bool elliptical = std::fabs(coefOf(h) - coefOf(v)) >= 1e-5;
    // d runs from the point to the eye, so the distance along the view needs the minus sign to be
    // positive in front.
    const bool alongView = s->getMode(ZTLPS_DISTANCE) == 0 && elliptical;
    const bool withSizes = sizing != 0 || fading == 1;
    const double cone = std::cos(h * M_PI / 360);
    const int n = static_cast<int>(coords.size() / 3);
    Values out;
    double first = 1;
    for (int i = 0; i < n; ++i) {
        const V3 p = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};
        const V3 d = {view.eye[0] - p[0], view.eye[1] - p[1], view.eye[2] - p[2]};
        const double dist = alongView ? -dot(d, view.forward) : std::sqrt(dot(d, d));
        // A real size of 0.25 at distance 100 with 1236 near pixels gives 3.09 pixels.
        const double pixels = real * view.nearPix / dist;
        const bool hasNormal = !normals.empty();
        V3 nrm = {0, 0, 0};
        if (hasNormal) {
            const int k = overallNormal ? 0 : i;
            nrm = {normals[3 * k], normals[3 * k + 1], normals[3 * k + 2]};
        }
        double f = 1;
        if (dirMode == 2 && back != 1 && hasNormal) {
            f = dot(d, nrm) >= 0 ? 1 : (back != 0 ? -1 : ambient);
        } else if (dirMode != 1 || !hasNormal) {
            f = 1;
        } else if (elliptical) {
            const auto fr = modelFrame(s, nrm);
            f = modelLobe(s, dot(d, fr[0]), dot(d, fr[1]), dot(d, fr[2]));
        } else if (overallNormal && i > 0) {
            // With one normal for all, a circular lobe is worked out for point 0 and reused;
            // elliptical lobes, handled above, are still done per point.
            f = first;
        } else {
            const double t = dot(d, nrm) / dist;
            double sign = 1, w;
            if (t < 0) {
                sign = -1;
                // Both terms are negative within the rear cone, so w again runs from 0 at its edge
                // to 1 straight behind.
                w = back == 0 ? -1 : (cone + t) / (cone - 1);
            } else {
                w = cone >= t ? -1 : (t - cone) / (1 - cone);
            }
            f = w <= 0 ? ambient : w >= 1 ? sign : sign * (ambient + (1 - ambient) * std::pow(w, falloff));
            first = f;
        }
        double a = f * intensity;
        if (fog.on && fogging == 1) {
            const double fd = dist * s->getVal(ZTLPS_FOG_DISTANCE_SCALE);
            a *= fog.visibility(fd);
        }
        double size = pixels;
        if (withSizes) {
            // The fade uses the size before clamping: 0.1 pixels against a limit of 0.25 gives e =
            // 0.15, and a factor of 0.85 at scale and exponent 1.
            const double e = s->getVal(ZTLPS_FADE_PIXELS) - pixels;
            if (fading == 1 && e > 0)
                a *= std::max<double>(s->getVal(ZTLPS_FADE_FLOOR),
                                      1 - s->getVal(ZTLPS_FADE_SCALE) *
                                              std::pow(e, s->getVal(ZTLPS_FADE_EXPONENT)));
            size = std::min<double>(std::max<double>(pixels, s->getVal(ZTLPS_MIN_PIXELS)),
                                    s->getVal(ZTLPS_MAX_PIXELS));
        }
        out.sizes.push_back(size);
        out.alphas.push_back(a);
    }
    return out;
}

} // namespace lptest
