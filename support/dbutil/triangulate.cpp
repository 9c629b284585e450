#include "triangulate.h"

#include <ztdu.h>

#include <algorithm>
#include <set>
#include <utility>

namespace ztdu {

namespace {

unsigned long long totalWork = 0;

// Polygons of up to this many corners clip the ear of the smallest index
// first.
const int kByIndex = 1024;

// A corner seen along the polygon's normal.
struct P2 {
    double x, y;
};

double cross2(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The corners of a polygon in a k-d tree of their places seen along the
// normal, each cell bounded by the box of its corners not yet removed:
// the corners that may lie in a triangle are found by visiting the cells
// that meet it.
class CornerIndex {
  public:
    explicit CornerIndex(const std::vector<P2> &q) : q_(q), order_(q.size()), where_(q.size())
    {
        for (size_t i = 0; i < order_.size(); i++)
            order_[i] = (int)i;
        nodes_.reserve(2 * q.size() / kLeaf + 2);
        build(0, (int)q.size());
        for (size_t i = 0; i < order_.size(); i++)
            where_[(size_t)order_[i]] = (int)i;
    }

    // Takes the corner out, and shrinks the boxes of the cells it was in
    // to the corners left in them.
    void remove(int corner)
    {
        const int at = where_[(size_t)corner];
        int path[64];
        int depth = 0;
        for (int k = 0;;) {
            path[depth++] = k;
            const Node &n = nodes_[(size_t)k];
            if (n.left < 0)
                break;
            k = at < nodes_[(size_t)n.left].hi ? n.left : n.right;
        }
        order_[(size_t)at] = -1;
        Node &leaf = nodes_[(size_t)path[depth - 1]];
        leaf.live--;
        bound(leaf, leaf.lo, leaf.hi);
        for (int d = depth - 2; d >= 0; d--) {
            Node &n = nodes_[(size_t)path[d]];
            const Node &l = nodes_[(size_t)n.left], &r = nodes_[(size_t)n.right];
            n.live--;
            if (l.live == 0 || r.live == 0) {
                const Node &only = l.live == 0 ? r : l;
                n.x0 = only.x0, n.y0 = only.y0, n.x1 = only.x1, n.y1 = only.y1;
            } else {
                n.x0 = std::min(l.x0, r.x0), n.y0 = std::min(l.y0, r.y0);
                n.x1 = std::max(l.x1, r.x1), n.y1 = std::max(l.y1, r.y1);
            }
        }
    }

    // Calls visit(corner) for the corners left in the cells that meet the
    // triangle abc (counter-clockwise) widened by tol, until it answers
    // true; answers whether it did. Each cell and corner looked at counts
    // one in work.
    template <class Visit>
    bool search(P2 a, P2 b, P2 c, double tol, unsigned long long &work, Visit visit) const
    {
        const double x0 = std::min({a.x, b.x, c.x}) - tol, x1 = std::max({a.x, b.x, c.x}) + tol;
        const double y0 = std::min({a.y, b.y, c.y}) - tol, y1 = std::max({a.y, b.y, c.y}) + tol;
        // Sides whose outer half-planes bound the search: none when the
        // triangle seen along the normal does not turn left (rounding).
        const bool sides = cross2(a, b, c) > 0;
        const P2 from[3] = {a, b, c}, to[3] = {b, c, a};
        double reach[3];
        for (int e = 0; e < 3; e++)
            reach[e] = -tol * hypot(to[e].x - from[e].x, to[e].y - from[e].y);
        int stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node &n = nodes_[(size_t)stack[--top]];
            work++;
            if (n.live == 0 || n.x0 > x1 || n.x1 < x0 || n.y0 > y1 || n.y1 < y0)
                continue;
            bool apart = false;
            for (int e = 0; e < 3 && sides && !apart; e++) {
                // The box's corner farthest to the left of the side.
                const double dx = to[e].x - from[e].x, dy = to[e].y - from[e].y;
                const double x = dy > 0 ? n.x0 : n.x1, y = dx > 0 ? n.y1 : n.y0;
                apart = dx * (y - from[e].y) - dy * (x - from[e].x) < reach[e];
            }
            if (apart)
                continue;
            if (n.left >= 0) {
                stack[top++] = n.left;
                stack[top++] = n.right;
                continue;
            }
            for (int i = n.lo; i < n.hi; i++) {
                if (order_[(size_t)i] < 0)
                    continue;
                work++;
                if (visit(order_[(size_t)i]))
                    return true;
            }
        }
        return false;
    }

  private:
    static const int kLeaf = 8;
    struct Node {
        double x0, y0, x1, y1;
        int lo, hi;        // corners order_[lo .. hi - 1]
        int left, right;   // cells, -1 in a leaf
        int live;          // corners not removed
    };

    // The box of the corners left in order_[lo .. hi - 1].
    void bound(Node &n, int lo, int hi) const
    {
        n.x0 = n.y0 = HUGE_VAL;
        n.x1 = n.y1 = -HUGE_VAL;
        for (int i = lo; i < hi; i++) {
            if (order_[(size_t)i] < 0)
                continue;
            const P2 &p = q_[(size_t)order_[(size_t)i]];
            n.x0 = std::min(n.x0, p.x), n.x1 = std::max(n.x1, p.x);
            n.y0 = std::min(n.y0, p.y), n.y1 = std::max(n.y1, p.y);
        }
    }

    int build(int lo, int hi)
    {
        const int k = (int)nodes_.size();
        nodes_.push_back(Node{0, 0, 0, 0, lo, hi, -1, -1, hi - lo});
        Node n = nodes_.back();
        bound(n, lo, hi);
        if (hi - lo > kLeaf) {
            // Halved across the box's longer side.
            const bool alongX = n.x1 - n.x0 >= n.y1 - n.y0;
            const int mid = lo + (hi - lo) / 2;
            std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi,
                             [&](int i, int j) {
                                 const P2 &a = q_[(size_t)i], &b = q_[(size_t)j];
                                 return alongX ? a.x < b.x : a.y < b.y;
                             });
            n.left = build(lo, mid);
            n.right = build(mid, hi);
        }
        nodes_[(size_t)k] = n;
        return k;
    }

    const std::vector<P2> &q_;
    std::vector<int> order_; // corners by cell, -1 once removed
    std::vector<int> where_; // each corner's place in order_
    std::vector<Node> nodes_;
};

// Ear clipping over the corners still in the polygon, kept as a ring. A
// corner is an ear when it turns left and its triangle holds no other
// corner left; the ear of the smallest index is clipped first, or (byRank)
// the ear whose new side is the shortest, which keeps the triangles, and
// the searches for corners inside them, small. The corners that turn left
// wait as candidates in that order; the first is tested when it comes up
// (the corners inside a triangle are found through the index): an ear is
// clipped, else it leaves the candidates until the corner found inside
// its triangle is clipped or one of its neighbours is (a corner's
// triangle changes with its neighbours only). Past the budget of work the
// clipping stops.
class EarClipper {
  public:
    EarClipper(const std::vector<V3> &p, V3 normal, const std::vector<P2> &q, double tol,
               unsigned long long budget, bool byRank)
        : p_(p), normal_(normal), q_(q), tol_(tol), budget_(budget), byRank_(byRank),
          n_((int)p.size()), prev_((size_t)n_), next_((size_t)n_), stamp_((size_t)n_, 0),
          blocks_((size_t)n_), rank_((size_t)n_), waiting_((size_t)n_, false), index_(q)
    {
        for (int i = 0; i < n_; i++)
            prev_[(size_t)i] = (i + n_ - 1) % n_, next_[(size_t)i] = (i + 1) % n_;
    }

    std::vector<int> run()
    {
        std::vector<int> tris;
        tris.reserve(3 * (size_t)(n_ - 2));
        for (int i = 0; i < n_; i++)
            changed(i);
        int left = n_;
        while (left > 3 && !candidates_.empty() && work_ <= budget_) {
            const int b = candidates_.begin()->second;
            candidates_.erase(candidates_.begin());
            waiting_[(size_t)b] = false;
            const int found = inside(b);
            if (found >= 0) {
                blocks_[(size_t)found].push_back({b, stamp_[(size_t)b]});
                continue;
            }
            const int a = prev_[(size_t)b], c = next_[(size_t)b];
            tris.insert(tris.end(), {a, b, c});
            next_[(size_t)a] = c, prev_[(size_t)c] = a;
            prev_[(size_t)b] = next_[(size_t)b] = -1;
            index_.remove(b);
            left--;
            changed(a);
            changed(c);
            for (const auto &f : blocks_[(size_t)b])
                if (prev_[(size_t)f.first] >= 0 && stamp_[(size_t)f.first] == f.second)
                    wait(f.first);
            std::vector<std::pair<int, int>>().swap(blocks_[(size_t)b]);
        }
        // What has no ear left, or was left when the work ran out.
        std::vector<int> rest;
        for (int i = 0; i < n_; i++)
            if (prev_[(size_t)i] >= 0)
                rest.push_back(i);
        for (size_t k = 1; k + 1 < rest.size(); k++)
            tris.insert(tris.end(), {rest[0], rest[k], rest[k + 1]});
        totalWork += work_;
        return tris;
    }

  private:
    bool turnsLeft(int a, int b, int c) const { return turn(p_, a, b, c, normal_) > 0; }
    bool holds(int a, int b, int c, int q) const
    {
        return turn(p_, a, b, q, normal_) >= 0 && turn(p_, b, c, q, normal_) >= 0 &&
               turn(p_, c, a, q, normal_) >= 0;
    }

    // A corner's neighbours changed: it waits as a candidate when it
    // turns left.
    void changed(int b)
    {
        stamp_[(size_t)b]++;
        if (waiting_[(size_t)b]) {
            candidates_.erase({rank_[(size_t)b], b});
            waiting_[(size_t)b] = false;
        }
        if (turnsLeft(prev_[(size_t)b], b, next_[(size_t)b]))
            wait(b);
    }

    void wait(int b)
    {
        const P2 &a = q_[(size_t)prev_[(size_t)b]], &c = q_[(size_t)next_[(size_t)b]];
        rank_[(size_t)b] = byRank_ ? (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y) : 0.0;
        candidates_.insert({rank_[(size_t)b], b});
        waiting_[(size_t)b] = true;
    }

    // A corner left inside the triangle of corner b (a reflex one by
    // choice: those stay longest), or -1.
    int inside(int b)
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        int found = -1;
        index_.search(q_[(size_t)a], q_[(size_t)b], q_[(size_t)c], tol_, work_, [&](int q) {
            if (q == a || q == b || q == c || !holds(a, b, c, q))
                return false;
            if (found < 0)
                found = q;
            if (!turnsLeft(prev_[(size_t)q], q, next_[(size_t)q])) {
                found = q;
                return true;
            }
            return false;
        });
        return found;
    }

    const std::vector<V3> &p_;
    const V3 normal_;
    const std::vector<P2> &q_;
    const double tol_;
    const unsigned long long budget_;
    const bool byRank_;
    unsigned long long work_ = 0;
    const int n_;
    std::vector<int> prev_, next_; // -1 once clipped
    std::vector<int> stamp_;       // how often a corner's neighbours changed
    // The corners that wait on a corner, each with its stamp then.
    std::vector<std::vector<std::pair<int, int>>> blocks_;
    // The candidates by rank (0 without byRank), then index; each one's
    // rank.
    std::set<std::pair<double, int>> candidates_;
    std::vector<double> rank_;
    std::vector<bool> waiting_;
    CornerIndex index_;
};

} // namespace

std::vector<int> splitPolygon(const std::vector<V3> &p, V3 normal, bool &concave)
{
    const int n = (int)p.size();
    concave = false;
    for (int i = 0; i < n && !concave; i++)
        if (turn(p, (i + n - 1) % n, i, (i + 1) % n, normal) < 0)
            concave = true;
    const double size = len(normal);
    if (concave && size > 0 && std::isfinite(size)) {
        // The corners seen along the normal, in axes across it.
        const V3 w = {normal.x / size, normal.y / size, normal.z / size};
        const V3 e = fabs(w.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
        const double d = dot(e, w);
        V3 u = {e.x - d * w.x, e.y - d * w.y, e.z - d * w.z};
        const double l = len(u);
        u = {u.x / l, u.y / l, u.z / l};
        const V3 v = cross(w, u);
        std::vector<P2> q((size_t)n);
        double reach = 0;
        bool finite = true;
        for (int i = 0; i < n; i++) {
            const P2 c = {dot(p[(size_t)i], u), dot(p[(size_t)i], v)};
            finite = finite && std::isfinite(c.x) && std::isfinite(c.y);
            reach = std::max({reach, fabs(c.x), fabs(c.y)});
            q[(size_t)i] = c;
        }
        if (finite) {
            // A simple polygon takes a small multiple of n log n; only
            // polygons that cross themselves come near this.
            double log2n = 1;
            for (int k = n; k > 1; k >>= 1)
                log2n++;
            const unsigned long long budget =
                (1ULL << 20) + (unsigned long long)(256.0 * n * log2n);
            // Up to the corners a model commonly gives a polygon, the
            // triangles are those of the smallest index first, as they
            // always were.
            return EarClipper(p, normal, q, reach * 1e-9, budget, n > kByIndex).run();
        }
    }
    // Convex, or with corners past any number: a fan.
    std::vector<int> tris;
    for (int k = 1; k + 1 < n; k++)
        tris.insert(tris.end(), {0, k, k + 1});
    return tris;
}

} // namespace ztdu

extern "C" unsigned long long _ztdGetSplitWork(void) { return ztdu::totalWork; }
