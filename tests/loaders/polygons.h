// Simple polygons of many corners, as models give them, and a plain model
// of what splitting one must give: triangles that cover the polygon once
// and nothing outside it, checked by areas and by sampling points.
#ifndef ZT_TESTS_LOADERS_POLYGONS_H
#define ZT_TESTS_LOADERS_POLYGONS_H

#include <math.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace polytest {

struct P2 {
    double x, y;
};
typedef std::vector<P2> Ring;
typedef std::array<P2, 3> Tri2;

// The corners as a file holds them: in single precision.
inline Ring rounded(const Ring &r)
{
    Ring out;
    for (const P2 &p : r)
        out.push_back({(double)(float)p.x, (double)(float)p.y});
    return out;
}

// A thin crescent of n corners: an arc of radius 10 over half a turn and
// back along radius 9.9.
inline Ring crescent(int n)
{
    Ring v;
    const int outer = (n + 1) / 2, inner = n - outer;
    for (int i = 0; i < outer; i++) {
        const double a = M_PI * i / (outer - 1);
        v.push_back({10 * cos(a), 10 * sin(a)});
    }
    for (int i = 0; i < inner; i++) {
        const double a = M_PI * (inner - 1 - i) / (inner - 1);
        v.push_back({9.9 * cos(a), 9.9 * sin(a)});
    }
    return rounded(v);
}

// A comb of n corners (n even): teeth 9 high on a back 1 high.
inline Ring comb(int n)
{
    Ring v;
    for (int i = 0; i < n - 2; i++)
        v.push_back({(double)i, i % 2 ? 10.0 : 1.0});
    v.push_back({(double)(n - 3), 0});
    v.push_back({0, 0});
    return v;
}

// A band of width 0.5 wound 3 times about the origin, of n corners.
inline Ring spiral(int n)
{
    Ring v;
    const int half = n / 2;
    for (int i = 0; i < half; i++) {
        const double a = 6 * M_PI * i / half, r = 1 + a;
        v.push_back({r * cos(a), r * sin(a)});
    }
    for (int i = half - 1; i >= 0; i--) {
        const double a = 6 * M_PI * i / half, r = 1.5 + a;
        v.push_back({r * cos(a), r * sin(a)});
    }
    return rounded(v);
}

// n corners at even turns about the origin, each at a random distance.
inline Ring star(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Ring v;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n, r = 0.1 + unit(gen);
        v.push_back({r * cos(a), r * sin(a)});
    }
    return rounded(v);
}

// k wedges about the origin, each a triangle of it and two corners on a
// circle of radius 10 (their turns apart, a tenth of a turn between
// neighbours), the origin given once for every wedge: 3 k corners, all
// wedges meeting at one place.
inline Ring wedges(int k)
{
    Ring v;
    for (int i = 0; i < k; i++) {
        const double a0 = 2 * M_PI * i / k, a1 = 2 * M_PI * (i + 0.9) / k;
        v.push_back({0, 0});
        v.push_back({10 * cos(a0), 10 * sin(a0)});
        v.push_back({10 * cos(a1), 10 * sin(a1)});
    }
    return rounded(v);
}

// Outlines that cross themselves, as hostile files give them.

// n corners drawn at random from k places (random points of a square of
// side 100), from the seed: edges crossing one another everywhere, each
// place passed about n / k times.
inline Ring fromPlaces(int n, int k, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 100.0);
    Ring places;
    for (int i = 0; i < k; i++)
        places.push_back({unit(gen), unit(gen)});
    places = rounded(places);
    Ring v;
    for (int i = 0; i < n; i++)
        v.push_back(places[gen() % (unsigned)k]);
    return v;
}

// n corners of a walk round the k corners of a regular polygon, two steps
// on for each one back (from the seed): no two edges cross, but the
// outline winds about the middle about n / 3 k times, and passes every
// corner along the sides both ways.
inline Ring walkRound(int n, int k, unsigned seed)
{
    std::mt19937 gen(seed);
    Ring v;
    int at = 0;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * at / k;
        v.push_back({50 + 50 * cos(a), 50 + 50 * sin(a)});
        at = (at + (gen() % 3 ? 1 : k - 1)) % k;
    }
    return rounded(v);
}

// Outlines that pass one place twice, as exporters write faces with
// holes and as models give them.

// The keyhole: a 4 x 4 square with a 2 x 2 hole in its middle, reached
// from a corner of the square by a slit of no width (area 12).
inline Ring keyhole()
{
    return {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}};
}

// A U of area 7 (a 3 x 3 square less a notch of 1 x 2) with one corner
// given twice in a row.
inline Ring repeatedU()
{
    return {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
}

// A triangle (0,0) (4,0) (0,4) with a bent tail of no width hanging from
// its corner (0,0), a corner in line along the tail (area 8).
inline Ring bentTail()
{
    return {{0, 0}, {-1, -2}, {-3, -2}, {-2, -2}, {-1, -2}, {0, 0}, {4, 0}, {0, 4}};
}

// Spikes of no width running in line through a corner, a corner given
// twice: the face is the triangle (0,4) (3,1) (1,4), of area 1.5.
inline Ring spikesThroughACorner()
{
    return {{0, 4}, {0, 2}, {0, 0}, {0, 4}, {4, 0}, {4, 0}, {3, 1}, {1, 4}};
}

// k unit squares in a row along the diagonal, each touching the next at
// a corner (the outline passes each of those places twice), with a
// corner added in line on about every other side at a quarter, half or
// three quarters along it, by the seed (area k).
inline Ring squaresAtCorners(int k, unsigned seed)
{
    Ring v{{0, 0}};
    for (int i = 0; i < k; i++) {
        v.push_back({(double)i + 1, (double)i});
        v.push_back({(double)i + 1, (double)i + 1});
    }
    for (int i = k - 1; i >= 0; i--) {
        v.push_back({(double)i, (double)i + 1});
        if (i > 0)
            v.push_back({(double)i, (double)i});
    }
    std::mt19937 gen(seed);
    Ring out;
    for (size_t i = 0; i < v.size(); i++) {
        const P2 a = v[i], b = v[(i + 1) % v.size()];
        out.push_back(a);
        if (gen() % 2 == 0) {
            const double t = (double)(1 + gen() % 3) / 4;
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

// The faces the keyhole fixtures hold (the peer writer's "keyholes" file
// and the ezdxf "keyhole" drawing), each at its own height z: flat ones
// (corners (x, y, z)) the keyhole, the U and the keyhole again, the bent
// tail and the spikes through a corner; tilted ones (corners at
// x u + y v + z w of the frame below) the bent tail and the spikes again;
// with the areas they enclose.
struct LayeredFace {
    int z;
    Ring outline;
    double area;
    bool tilted;
};
inline std::vector<LayeredFace> keyholeFixtureFaces()
{
    return {{0, keyhole(), 12, false},          {1, repeatedU(), 7, false},
            {2, keyhole(), 12, false},          {3, bentTail(), 8, false},
            {4, spikesThroughACorner(), 1.5, false}, {20, bentTail(), 8, true},
            {21, spikesThroughACorner(), 1.5, true}};
}

// The frame of the tilted faces (orthonormal, w = u x v).
const double kTiltU[3] = {0.6, 0, 0.8}, kTiltV[3] = {-0.64, 0.6, 0.48},
             kTiltW[3] = {-0.48, -0.8, 0.36};

// The face of `faces` a drawn point lies on (-1 for none), and where in
// its plane (x, y).
inline int fixtureFaceAt(const std::vector<LayeredFace> &faces, const double *p, P2 &seen)
{
    for (size_t k = 0; k < faces.size(); k++) {
        const LayeredFace &f = faces[k];
        if (!f.tilted && fabs(p[2] - f.z) < 1e-4) {
            seen = {p[0], p[1]};
            return (int)k;
        }
        const double h = p[0] * kTiltW[0] + p[1] * kTiltW[1] + p[2] * kTiltW[2];
        if (f.tilted && fabs(h - f.z) < 1e-3) {
            seen = {p[0] * kTiltU[0] + p[1] * kTiltU[1] + p[2] * kTiltU[2],
                    p[0] * kTiltV[0] + p[1] * kTiltV[1] + p[2] * kTiltV[2]};
            return (int)k;
        }
    }
    return -1;
}

// Triangles side by side that touch at corners lying on the outline's
// closing side (each a corner on another edge): n corners (n odd, at
// least 5), of area 5 (n - 1).
inline Ring touchingTeeth(int n)
{
    Ring v;
    for (int i = 0; i < n; i++)
        v.push_back({(double)i, i % 2 ? 10.0 : 0.0});
    // The outline is closed along y = 0, through the teeth's feet.
    return v;
}

// The ring with corners given twice in a row (about one in `twice`) and
// corners added in line along its sides (about one in `along`), from the
// seed.
inline Ring withRepeats(const Ring &r, unsigned seed, int twice = 8, int along = 8)
{
    std::mt19937 gen(seed);
    Ring out;
    for (size_t i = 0; i < r.size(); i++) {
        const P2 a = r[i], b = r[(i + 1) % r.size()];
        out.push_back(a);
        if (gen() % (unsigned)twice == 0)
            out.push_back(a);
        if (gen() % (unsigned)along == 0) {
            const double t = (double)(1 + gen() % 3) / 4;
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

// How the holes of keyholes() are reached.
enum HoleWay {
    kSlits,    // each by a slit of no width from the bottom side up
    kChain,    // the first so, each further one by a slit from the one before
    kPinched,  // the first touches the bottom side at a corner of both
    kTouching, // each by a slit from the top side, the first touching the
               // bottom side with a corner that lies on it
};

// A rectangle with `holes` holes in a row (star-shaped, of random
// depths), the outline about n corners, the rectangle's sides in runs of
// corners in line; the holes reached as `way` says.
inline Ring keyholes(int n, int holes, HoleWay way, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Each hole's corners: a multiple of 4, at even turns from angle 0
    // (its rightmost and leftmost corners on its centre's level, one
    // straight below its centre).
    const int m = std::max(4, (n / 2 / holes) & ~3);
    const int outer = std::max(4, n - holes * (m + 3));
    const bool touches = way == kPinched || way == kTouching;
    const double top = 12, cy = 6;
    struct Hole {
        Ring c;           // counter-clockwise from angle 0
        size_t low, high; // its lowest and highest corners
    };
    std::vector<Hole> hs((size_t)holes);
    for (int h = 0; h < holes; h++) {
        Hole &hole = hs[(size_t)h];
        const double cx = 10.0 * h + 5;
        for (int k = 0; k < m; k++) {
            const double a = 2 * M_PI * k / m, r = 1.5 + 2.5 * unit(gen);
            hole.c.push_back({cx + r * cos(a), cy + r * sin(a)});
        }
        hole.c = rounded(hole.c);
        if (touches && h == 0) // down to the bottom side
            hole.c[(size_t)(3 * m / 4)] = {cx, 0.0};
        hole.low = hole.high = 0;
        for (size_t k = 0; k < hole.c.size(); k++) {
            if (hole.c[k].y < hole.c[hole.low].y)
                hole.low = k;
            if (hole.c[k].y > hole.c[hole.high].y)
                hole.high = k;
        }
    }
    // Hole h clockwise from corner `from`, the next one of a chain entered
    // at its leftmost corner from this one's rightmost.
    std::function<void(size_t, size_t, Ring &)> walk = [&](size_t h, size_t from, Ring &out) {
        const Ring &c = hs[h].c;
        for (size_t s = 0; s <= c.size(); s++) {
            const size_t k = (from + c.size() - s % c.size()) % c.size();
            out.push_back(c[k]);
            if (way == kChain && k == 0 && h + 1 < hs.size() && s < c.size()) {
                walk(h + 1, c.size() / 2, out);
                out.push_back(c[k]);
            }
        }
    };
    // A side from `from` to `to` in `steps` corners; with `reach` the
    // holes reached from it on the way, by slits straight from the side
    // to each hole's lowest corner (with `highest`, its highest).
    const double w = 10.0 * holes;
    Ring v;
    const int steps = std::max(1, outer / 4);
    auto side = [&](P2 from, P2 to, bool reach, bool highest) {
        for (int i = 0; i < steps; i++) {
            const double t0 = (double)i / steps, t1 = (double)(i + 1) / steps;
            v.push_back({from.x + t0 * (to.x - from.x), from.y + t0 * (to.y - from.y)});
            for (size_t h = 0; reach && h < hs.size(); h++) {
                if (way == kChain && h > 0)
                    break;
                const size_t k = highest ? hs[h].high : hs[h].low;
                const P2 foot = {hs[h].c[k].x, from.y};
                const double t = (foot.x - from.x) / (to.x - from.x);
                if (!(t > t0 && t <= t1))
                    continue;
                v.push_back(foot);
                walk(h, k, v);
                v.push_back(foot);
            }
        }
    };
    side({0, 0}, {w, 0}, way != kTouching, false);
    side({w, 0}, {w, top}, false, false);
    side({w, top}, {0, top}, way == kTouching, true);
    side({0, top}, {0, 0}, false, false);
    return v;
}

inline double cross(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The area enclosed, positive counter-clockwise.
inline double area(const Ring &r)
{
    double s = 0;
    for (size_t i = 0; i < r.size(); i++) {
        const P2 &a = r[i], &b = r[(i + 1) % r.size()];
        s += a.x * b.y - a.y * b.x;
    }
    return s / 2;
}

// The summed area of triangles, each positive counter-clockwise.
inline double area(const std::vector<Tri2> &tris)
{
    double s = 0;
    for (const Tri2 &t : tris)
        s += cross(t[0], t[1], t[2]) / 2;
    return s;
}

// Whether points lie inside the polygon (an odd number of its sides
// crossed on the way out), through its sides in bands across each axis:
// the way out is along the axis whose band at the point holds fewer.
class Inside {
  public:
    explicit Inside(const Ring &r) : r_(r), across_{Bands(r, false), Bands(r, true)} {}
    bool operator()(P2 p) const
    {
        const Bands &b = across_[0].at(p).size() <= across_[1].at(p).size() ? across_[0]
                                                                             : across_[1];
        return b.inside(r_, p);
    }

  private:
    // The sides by bands of y (of x when turned), a ray along x (along y).
    struct Bands {
        bool turned;
        double lo, hi;
        std::vector<std::vector<size_t>> sides;
        static P2 axes(P2 p, bool turned) { return turned ? P2{p.y, p.x} : p; }
        Bands(const Ring &r, bool t) : turned(t)
        {
            lo = hi = axes(r[0], t).y;
            for (const P2 &p : r)
                lo = std::min(lo, axes(p, t).y), hi = std::max(hi, axes(p, t).y);
            sides.resize(std::max<size_t>(1, r.size() / 4));
            for (size_t i = 0; i < r.size(); i++) {
                const double a = axes(r[i], t).y, b = axes(r[(i + 1) % r.size()], t).y;
                for (size_t k = band(std::min(a, b)); k <= band(std::max(a, b)); k++)
                    sides[k].push_back(i);
            }
        }
        size_t band(double y) const
        {
            const double f = (y - lo) / (hi - lo + 1e-300) * (double)sides.size();
            return std::min(sides.size() - 1, (size_t)std::max(0.0, f));
        }
        const std::vector<size_t> &at(P2 p) const { return sides[band(axes(p, turned).y)]; }
        bool inside(const Ring &r, P2 q) const
        {
            const P2 p = axes(q, turned);
            if (p.y < lo || p.y > hi)
                return false;
            bool in = false;
            for (size_t i : at(q)) {
                const P2 a = axes(r[i], turned), b = axes(r[(i + 1) % r.size()], turned);
                if ((a.y > p.y) != (b.y > p.y) &&
                    p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    in = !in;
            }
            return in;
        }
    };
    const Ring &r_;
    Bands across_[2];
};

// Distance from p to the segment ab.
inline double distance(P2 p, P2 a, P2 b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
    double t = l > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l : 0;
    t = std::max(0.0, std::min(1.0, t));
    return hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// "" when the triangles cover the polygon's region once and nothing
// outside it: their areas add up to its area within 1e-4 of it (or
// within `slack`, when more), and each of `samples` points (random ones
// in the polygon's box, and one in each of as many random triangles)
// lies in as many triangles as the polygon holds it (one inside, none
// outside: an odd number of its sides crossed on the way out), those
// within `margin` of a triangle's side or of the polygon's left aside
// (slivers the builder leaves out, corners moved by rounding, slits of no
// width that rounding opened); else the first fault.
inline std::string covers(const Ring &poly, const std::vector<Tri2> &tris, int samples,
                          unsigned seed, double margin = 0, double slack = 0)
{
    const double want = area(poly), sum = area(tris);
    if (!(fabs(sum - want) <= std::max(1e-4 * fabs(want), slack)))
        return "the triangles' area " + std::to_string(sum) + " for the polygon's " +
               std::to_string(want);
    // The triangles by the cells of a grid over the box that they meet.
    double x0 = poly[0].x, x1 = x0, y0 = poly[0].y, y1 = y0;
    for (const P2 &p : poly)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
        y1 = std::max(y1, p.y);
    const int g = 64;
    auto cell = [&](double v, double lo, double hi) {
        return std::min(g - 1, std::max(0, (int)((v - lo) / (hi - lo + 1e-300) * g)));
    };
    std::vector<std::vector<size_t>> grid(g * g), sides(margin > 0 ? g * g : 0);
    for (size_t i = 0; i < poly.size() && margin > 0; i++) {
        const P2 &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const int i0 = cell(std::min(a.x, b.x) - margin, x0, x1),
                  i1 = cell(std::max(a.x, b.x) + margin, x0, x1),
                  j0 = cell(std::min(a.y, b.y) - margin, y0, y1),
                  j1 = cell(std::max(a.y, b.y) + margin, y0, y1);
        for (int ci = i0; ci <= i1; ci++)
            for (int cj = j0; cj <= j1; cj++)
                sides[(size_t)(cj * g + ci)].push_back(i);
    }
    for (size_t k = 0; k < tris.size(); k++) {
        const Tri2 &t = tris[k];
        const int i0 = cell(std::min({t[0].x, t[1].x, t[2].x}) - margin, x0, x1),
                  i1 = cell(std::max({t[0].x, t[1].x, t[2].x}) + margin, x0, x1),
                  j0 = cell(std::min({t[0].y, t[1].y, t[2].y}) - margin, y0, y1),
                  j1 = cell(std::max({t[0].y, t[1].y, t[2].y}) + margin, y0, y1);
        for (int i = i0; i <= i1; i++)
            for (int j = j0; j <= j1; j++)
                grid[(size_t)(j * g + i)].push_back(k);
    }
    const Inside inside(poly);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int s = 0; s < samples; s++) {
        P2 p;
        if (s % 2 == 0 || tris.empty()) {
            p = {x0 + unit(gen) * (x1 - x0), y0 + unit(gen) * (y1 - y0)};
        } else {
            const Tri2 &t = tris[(size_t)(unit(gen) * (double)tris.size()) % tris.size()];
            double u = unit(gen), v = unit(gen);
            if (u + v > 1)
                u = 1 - u, v = 1 - v;
            p = {t[0].x + u * (t[1].x - t[0].x) + v * (t[2].x - t[0].x),
                 t[0].y + u * (t[1].y - t[0].y) + v * (t[2].y - t[0].y)};
        }
        int covered = 0;
        bool near = false;
        if (margin > 0)
            for (size_t i : sides[(size_t)(cell(p.y, y0, y1) * g + cell(p.x, x0, x1))])
                near = near || distance(p, poly[i], poly[(i + 1) % poly.size()]) <= margin;
        for (size_t k : grid[(size_t)(cell(p.y, y0, y1) * g + cell(p.x, x0, x1))]) {
            const Tri2 &t = tris[k];
            const double a = cross(t[0], t[1], p), b = cross(t[1], t[2], p),
                         c = cross(t[2], t[0], p);
            covered += (a > 0 && b > 0 && c > 0) || (a < 0 && b < 0 && c < 0);
            for (int e = 0; e < 3 && margin > 0; e++)
                near = near || distance(p, t[(size_t)e], t[(size_t)(e + 1) % 3]) <= margin;
        }
        if (covered != (inside(p) ? 1 : 0) && !near)
            return "the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") lies in " +
                   std::to_string(covered) + " triangles, " + (inside(p) ? "inside" : "outside") +
                   " the polygon";
    }
    return "";
}

// "" when the triangles split the polygon: each turns as it does, and
// they cover its region (covers() above); else the first fault.
inline std::string splits(const Ring &poly, const std::vector<Tri2> &tris, int samples,
                          unsigned seed)
{
    const double want = area(poly);
    for (const Tri2 &t : tris)
        if (!(cross(t[0], t[1], t[2]) * want > 0))
            return "a triangle turns against the polygon";
    return covers(poly, tris, samples, seed);
}

// ---- Exact checks on outlines of whole-number corners ----
//
// An outline that does not cross itself bounds a region whose every point
// it winds about once or not at all (counter-clockwise; clockwise, -1 or
// 0): its sides cross no other, meet only at corners or along each
// other, never one over another in the same direction, and no two turns
// at one place interleave. Its split is exact when every triangle turns
// as it does and the triangles' sides, added up with their directions,
// cancel down to its own sides: then the triangles cover every point as
// often as the outline winds about it, once inside and never outside.

typedef long long Whole;
struct W2 {
    Whole x, y;
};

inline __int128 turnOf(W2 o, W2 a, W2 b)
{
    return (__int128)(a.x - o.x) * (b.y - o.y) - (__int128)(a.y - o.y) * (b.x - o.x);
}

inline Whole gcdOf(Whole a, Whole b)
{
    a = a < 0 ? -a : a, b = b < 0 ? -b : b;
    while (b != 0) {
        const Whole t = a % b;
        a = b, b = t;
    }
    return a;
}

// The corners as whole numbers; false when one is not (or lies past
// 2^20, where the products below could overflow).
inline bool wholeCorners(const Ring &r, std::vector<W2> &out)
{
    out.clear();
    for (const P2 &p : r) {
        if (!(fabs(p.x) <= 1048576 && fabs(p.y) <= 1048576) || p.x != floor(p.x) ||
            p.y != floor(p.y))
            return false;
        out.push_back({(Whole)p.x, (Whole)p.y});
    }
    return true;
}

// Whether direction u comes before v turning left from the direction
// of angle 0 (the positive x axis) included.
inline bool turnsBefore(W2 u, W2 v)
{
    auto half = [](W2 d) { return d.y > 0 || (d.y == 0 && d.x > 0) ? 0 : 1; };
    if (half(u) != half(v))
        return half(u) < half(v);
    return turnOf({0, 0}, u, v) > 0;
}

// Whether the outline, broken into pieces between the places its corners
// lie at, can be pulled apart into one that passes no place twice: where
// pieces run along one another they lie side by side in some order, the
// same all along, and at every place the passages through it (a piece in,
// the next one out) then cross none of the others. Tries the orders
// (within `tries` steps): 1 when one is found, 0 when none is, -1 when it
// gave up.
inline int pullsApart(const std::vector<W2> &c, long tries = 20000)
{
    // The places, and each side's pieces between the places on it.
    std::vector<W2> at;
    auto placeOf = [&](W2 p) {
        for (size_t k = 0; k < at.size(); k++)
            if (at[k].x == p.x && at[k].y == p.y)
                return (int)k;
        at.push_back(p);
        return (int)at.size() - 1;
    };
    for (const W2 &p : c)
        placeOf(p);
    std::vector<int> walk; // the places passed, in order
    const size_t n = c.size();
    for (size_t i = 0; i < n; i++) {
        const W2 a = c[i], b = c[(i + 1) % n];
        const W2 d = {b.x - a.x, b.y - a.y};
        const Whole l2 = d.x * d.x + d.y * d.y;
        if (l2 == 0)
            continue;
        std::vector<std::pair<Whole, int>> on;
        for (size_t k = 0; k < at.size(); k++) {
            const Whole t = d.x * (at[k].x - a.x) + d.y * (at[k].y - a.y);
            if (turnOf(a, b, at[k]) == 0 && t > 0 && t < l2)
                on.push_back({t, (int)k});
        }
        std::sort(on.begin(), on.end());
        walk.push_back(placeOf(a));
        for (const auto &o : on)
            walk.push_back(o.second);
    }
    const size_t m = walk.size(); // piece k runs from walk[k] to walk[k + 1]
    if (m < 2)
        return 0;
    // The stretches between two places, each with its pieces (those from
    // its lower place counted forward) in their order across it.
    std::map<std::pair<int, int>, int> stretchOf;
    std::vector<std::vector<int>> pieces;
    std::vector<int> stretch(m);
    for (size_t k = 0; k < m; k++) {
        const int a = walk[k], b = walk[(k + 1) % m];
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto f = stretchOf.find(key);
        if (f == stretchOf.end()) {
            f = stretchOf.emplace(key, (int)pieces.size()).first;
            pieces.emplace_back();
        }
        stretch[k] = f->second;
        pieces[(size_t)f->second].push_back((int)k);
    }
    // Each place's piece ends: (piece, 0 its start or 1 its end), and the
    // passages, each a pair of them.
    std::vector<std::vector<std::pair<int, int>>> ends(at.size());
    for (size_t k = 0; k < m; k++) {
        ends[(size_t)walk[k]].push_back({(int)k, 0});
        ends[(size_t)walk[(k + 1) % m]].push_back({(int)k, 1});
    }
    // A place's passages cross none of the others when, going round it
    // (by direction, pieces along one stretch by their order across it),
    // they nest as brackets do.
    std::vector<int> across(m); // each piece's rank across its stretch
    auto nests = [&](int x) {
        std::vector<std::pair<int, int>> e = ends[(size_t)x];
        auto dir = [&](std::pair<int, int> s) {
            const int other = s.second == 0 ? walk[((size_t)s.first + 1) % m] : walk[(size_t)s.first];
            return W2{at[(size_t)other].x - at[(size_t)x].x, at[(size_t)other].y - at[(size_t)x].y};
        };
        // Across a stretch left to right seen from its lower place: going
        // round that place, the leftmost comes last; round the other, first.
        auto rank = [&](std::pair<int, int> s) {
            const size_t k = (size_t)s.first;
            const bool lower = x == std::min(walk[k], walk[(k + 1) % m]);
            return lower ? -across[k] : across[k];
        };
        std::sort(e.begin(), e.end(), [&](std::pair<int, int> u, std::pair<int, int> v) {
            const W2 du = dir(u), dv = dir(v);
            if (turnsBefore(du, dv))
                return true;
            if (turnsBefore(dv, du))
                return false;
            return rank(u) < rank(v);
        });
        // The passage of an end: the piece in and the next one out.
        std::vector<int> open;
        for (const auto &s : e) {
            const int pass = s.second == 1 ? s.first : (int)((s.first + m - 1) % m);
            if (!open.empty() && open.back() == pass)
                open.pop_back();
            else
                open.push_back(pass);
        }
        return open.empty();
    };
    // The stretches of more than one piece, ordered one by one; a place is
    // checked once every stretch through it is.
    std::vector<int> multi;
    for (size_t s = 0; s < pieces.size(); s++)
        if (pieces[s].size() > 1)
            multi.push_back((int)s);
    std::vector<int> lastAt(at.size(), -1); // the last of multi through each place
    for (size_t j = 0; j < multi.size(); j++)
        for (int k : pieces[(size_t)multi[j]])
            for (int x : {walk[(size_t)k], walk[((size_t)k + 1) % m]})
                lastAt[(size_t)x] = (int)j;
    for (size_t x = 0; x < at.size(); x++)
        if (lastAt[x] < 0 && !nests((int)x))
            return 0;
    long steps = 0;
    std::function<int(size_t)> choose = [&](size_t j) -> int {
        if (j == multi.size())
            return 1;
        std::vector<int> order = pieces[(size_t)multi[j]];
        std::sort(order.begin(), order.end());
        do {
            if (++steps > tries)
                return -1;
            for (size_t r = 0; r < order.size(); r++)
                across[(size_t)order[r]] = (int)r;
            bool ok = true;
            for (size_t x = 0; x < at.size() && ok; x++)
                if (lastAt[x] == (int)j)
                    ok = nests((int)x);
            if (ok) {
                const int got = choose(j + 1);
                if (got != 0)
                    return got;
            }
        } while (std::next_permutation(order.begin(), order.end()));
        return 0;
    };
    return choose(0);
}

// How the outline of whole-number corners winds: 1 when about every
// point once (counter-clockwise) or not at all, -1 when so clockwise, 0
// when it crosses itself (or this could not be told) or encloses
// nothing. Exact: sides that cross are looked for pair by pair, then an
// order of the pieces that run along one another that pulls it apart
// (above), and last, as a check of that, the winding is taken just
// beside every piece of every side (between two whole-number points on
// it), where the pieces of the arrangement of sides bound every region.
inline int windingOf(const Ring &r)
{
    std::vector<W2> c;
    if (!wholeCorners(r, c) || c.size() < 3)
        return 0;
    const size_t n = c.size();
    Whole lo = c[0].x, hi = c[0].x;
    for (const W2 &p : c)
        lo = std::min({lo, p.x, p.y}), hi = std::max({hi, p.x, p.y});
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++) {
            const W2 a = c[i], b = c[(i + 1) % n], d = c[j], e = c[(j + 1) % n];
            const __int128 t1 = turnOf(a, b, d), t2 = turnOf(a, b, e), t3 = turnOf(d, e, a),
                           t4 = turnOf(d, e, b);
            if (((t1 > 0 && t2 < 0) || (t1 < 0 && t2 > 0)) &&
                ((t3 > 0 && t4 < 0) || (t3 < 0 && t4 > 0)))
                return 0;
        }
    if (pullsApart(c) != 1)
        return 0;
    // A point beside the middle of a piece lies nearer to it than to any
    // side or corner off its line: scaled by 2 g s (g the piece's side's
    // whole-number points less one, s above twice the square of the
    // span), it lies one side's length off the piece.
    const Whole span = hi - lo + 1, s = 4 * span * span;
    int least = 0, most = 0;
    for (size_t i = 0; i < n; i++) {
        const W2 a = c[i], b = c[(i + 1) % n];
        const Whole dx = b.x - a.x, dy = b.y - a.y, g = gcdOf(dx, dy);
        if (g == 0)
            continue;
        const Whole k = 2 * g * s;
        for (Whole j = 0; j < g; j++)
            for (int side = -1; side <= 1; side += 2) {
                const W2 t = {k * a.x + (2 * j + 1) * s * dx - side * dy,
                              k * a.y + (2 * j + 1) * s * dy + side * dx};
                int w = 0;
                for (size_t m = 0; m < n; m++) {
                    const W2 u = {k * c[m].x, k * c[m].y},
                             v = {k * c[(m + 1) % n].x, k * c[(m + 1) % n].y};
                    if (u.y <= t.y && t.y < v.y && turnOf(u, v, t) > 0)
                        w++;
                    else if (v.y <= t.y && t.y < u.y && turnOf(u, v, t) < 0)
                        w--;
                }
                least = std::min(least, w), most = std::max(most, w);
            }
    }
    if (least == 0 && most == 1)
        return 1;
    if (least == -1 && most == 0)
        return -1;
    return 0;
}

// "" when the triangles split the outline of whole-number corners, which
// winds about its points once or not at all in the direction `way` (1
// counter-clockwise, -1 clockwise) exactly: no triangle turns against it
// and their sides add up to its own; else the first fault.
inline std::string splitsWhole(const Ring &r, int way, const std::vector<Tri2> &tris)
{
    std::vector<W2> c;
    if (!wholeCorners(r, c))
        return "the outline's corners are not whole numbers";
    // Directed pieces of sides by their line (direction made whole and
    // pointing right or up, and the line's offset) and place along it.
    std::map<std::array<Whole, 4>, long long> ends;
    auto add = [&](W2 a, W2 b, long long weight) {
        Whole dx = b.x - a.x, dy = b.y - a.y;
        const Whole g = gcdOf(dx, dy);
        if (g == 0)
            return;
        dx /= g, dy /= g;
        if (dx < 0 || (dx == 0 && dy < 0)) {
            dx = -dx, dy = -dy, weight = -weight;
            std::swap(a, b);
        }
        const Whole offset = dx * a.y - dy * a.x;
        ends[{dx, dy, offset, dx * a.x + dy * a.y}] += weight;
        ends[{dx, dy, offset, dx * b.x + dy * b.y}] -= weight;
    };
    for (size_t i = 0; i < c.size(); i++)
        add(c[i], c[(i + 1) % c.size()], -1);
    std::vector<W2> t;
    for (const Tri2 &tri : tris) {
        if (!wholeCorners(Ring(tri.begin(), tri.end()), t))
            return "a triangle's corner is not a corner of whole numbers";
        if (turnOf(t[0], t[1], t[2]) * way < 0)
            return "a triangle turns against the outline";
        for (int k = 0; k < 3; k++)
            add(t[(size_t)k], t[(size_t)(k + 1) % 3], 1);
    }
    for (const auto &e : ends)
        if (e.second != 0) {
            // The first place along a line where the triangles' sides
            // and the outline's differ.
            const Whole dx = e.first[0], dy = e.first[1], off = e.first[2], at = e.first[3];
            const Whole l2 = dx * dx + dy * dy;
            // The point at `at` along the line: (at dx - off dy, at dy + off dx) / l2.
            return "the triangles' sides differ from the outline's along the line through (" +
                   std::to_string((double)(at * dx - off * dy) / (double)l2) + ", " +
                   std::to_string((double)(at * dy + off * dx) / (double)l2) + ") in direction (" +
                   std::to_string(dx) + ", " + std::to_string(dy) + ")";
        }
    return "";
}

// "" when the triangles drawn of a fixture face (seen in its plane)
// split it: a flat one exactly (its corners are whole numbers), a tilted
// one facing as it does and covering it but for the rounding of its
// corners; else the first fault.
inline std::string splitsFixtureFace(const LayeredFace &f, const std::vector<Tri2> &tris,
                                     unsigned seed)
{
    if (!f.tilted)
        return splitsWhole(f.outline, 1, tris);
    for (const Tri2 &t : tris)
        if (!(cross(t[0], t[1], t[2]) > 0))
            return "a triangle turns against the outline";
    return covers(f.outline, tris, 20000, seed, 1e-5);
}

// Outlines of whole-number corners that pass places more than once.

// Rings nested about the origin, each inside the one before (an outline,
// a hole in it, an island in the hole, a hole in the island: 2 to 4
// rings of 8 to 17 corners, turning alternately counter-clockwise and
// clockwise), joined by slits of no width that all run along one line
// through the origin, each from a corner of one ring to a corner of the
// next, so that at a ring between two slits they meet in line at a
// corner. A ring may run an edge along that line too (a second corner on
// it, one step out), the slits then reaching it at either end, through
// the other. At each ring the rings within are gone round before or after
// it, by the seed, and corners are given twice and added in line along
// sides and slits at random. Counter-clockwise.
inline Ring nestedKeyholes(unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const W2 ways[] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1},
                              {3, 1}, {-1, 3}, {2, 3}, {-3, 2}};
    const W2 dir = ways[gen() % (sizeof ways / sizeof ways[0])];
    const double along = hypot((double)dir.x, (double)dir.y), slit = atan2((double)dir.y, (double)dir.x);
    const double radius[] = {48, 34, 22, 11};
    const int rings = 2 + (int)(gen() % 3);
    std::vector<Ring> ring((size_t)rings); // each from the corner the slits reach it at
    for (int i = 0; i < rings; i++) {
        const double r = radius[i];
        // The corner on the slits' line, then the rest at about even
        // turns, rounded to whole numbers and kept in order of their turn.
        const Whole m = (Whole)floor(r / along);
        const int k = 8 + (int)(gen() % 9);
        std::vector<std::pair<double, P2>> at;
        at.push_back({0.0, P2{(double)(m * dir.x), (double)(m * dir.y)}});
        for (int j = 1; j < k; j++) {
            const double a = slit + 2 * M_PI * (j + 0.6 * (unit(gen) - 0.5)) / k,
                         rho = r * (0.86 + 0.14 * unit(gen));
            const P2 p = {std::round(rho * cos(a)), std::round(rho * sin(a))};
            double turn = atan2(p.y, p.x) - slit;
            while (turn <= 0)
                turn += 2 * M_PI;
            while (turn > 2 * M_PI)
                turn -= 2 * M_PI;
            at.push_back({turn, p});
        }
        std::sort(at.begin() + 1, at.end(), [](const std::pair<double, P2> &a,
                                               const std::pair<double, P2> &b) {
            return a.first < b.first;
        });
        Ring c;
        for (size_t j = 0; j < at.size(); j++)
            if (j == 0 || at[j].first != at[j - 1].first)
                c.push_back(at[j].second);
        // An edge along the line: a corner one step out beside the first,
        // before or after it.
        if (i > 0 && gen() % 2 == 0) {
            const P2 out = {c[0].x + (double)dir.x, c[0].y + (double)dir.y};
            if (gen() % 2 == 0)
                c.insert(c.begin() + 1, out);
            else
                c.push_back(out);
            // The slits may reach the ring at the corner further out.
            if (gen() % 2 == 0)
                std::rotate(c.begin(), c[1].x == out.x && c[1].y == out.y ? c.begin() + 1 : c.end() - 1,
                            c.end());
        }
        if (i % 2 == 1) // holes turn clockwise
            std::reverse(c.begin() + 1, c.end());
        ring[(size_t)i] = c;
    }
    // Ring i from the corner the slits reach it at, with the rings within
    // before or after it.
    Ring v;
    std::function<void(int)> walk = [&](int i) {
        const Ring &c = ring[(size_t)i];
        const bool deeperFirst = gen() % 2 == 0;
        v.push_back(c[0]);
        auto deeper = [&] {
            if (i + 1 < rings) {
                walk(i + 1);
                v.push_back(c[0]);
            }
        };
        if (deeperFirst)
            deeper();
        for (size_t j = 1; j < c.size(); j++)
            v.push_back(c[j]);
        v.push_back(c[0]);
        if (!deeperFirst)
            deeper();
    };
    walk(0);
    // Corners given twice, and whole-number points of a side added on it.
    Ring out;
    for (size_t i = 0; i < v.size(); i++) {
        const P2 a = v[i], b = v[(i + 1) % v.size()];
        out.push_back(a);
        if (gen() % 8 == 0)
            out.push_back(a);
        const Whole g = gcdOf((Whole)(b.x - a.x), (Whole)(b.y - a.y));
        if (g > 1 && gen() % 3 == 0) {
            const Whole k = 1 + (Whole)(gen() % (unsigned)(g - 1));
            out.push_back({a.x + (double)(k * ((Whole)(b.x - a.x) / g)),
                           a.y + (double)(k * ((Whole)(b.y - a.y) / g))});
        }
    }
    return out;
}

} // namespace polytest

#endif
