// Simple polygons of many corners, as models give them, and a plain model
// of what splitting one must give: triangles that cover the polygon once
// and nothing outside it, checked by areas and by sampling points.
#ifndef ZT_TESTS_LOADERS_POLYGONS_H
#define ZT_TESTS_LOADERS_POLYGONS_H

#include <math.h>

#include <algorithm>
#include <array>
#include <functional>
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

// The faces the keyhole fixtures hold (the peer writer's "keyholes" file
// and the ezdxf "keyhole" drawing), each flat at its own height z: the
// keyhole, the U and the keyhole again, with the areas they enclose.
struct LayeredFace {
    int z;
    Ring outline;
    double area;
};
inline std::vector<LayeredFace> keyholeFixtureFaces()
{
    return {{0, keyhole(), 12}, {1, repeatedU(), 7}, {2, keyhole(), 12}};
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
// outside it: their areas add up to its area within 1e-4 of it, and each
// of `samples` points (random ones in the polygon's box, and one in each
// of as many random triangles) lies in as many triangles as the polygon
// holds it (one inside, none outside: an odd number of its sides crossed
// on the way out), those within `margin` of a triangle's side left aside
// (slivers the builder leaves out, corners moved by rounding); else the
// first fault.
inline std::string covers(const Ring &poly, const std::vector<Tri2> &tris, int samples,
                          unsigned seed, double margin = 0)
{
    const double want = area(poly), sum = area(tris);
    if (!(fabs(sum - want) <= 1e-4 * fabs(want)))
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
    std::vector<std::vector<size_t>> grid(g * g);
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

} // namespace polytest

#endif
