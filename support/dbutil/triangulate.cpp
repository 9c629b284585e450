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

// How far single precision may have moved corners that lie in line, as a
// part of the largest coordinate: about 16 of its steps.
const double kRounding = 1e-6;

// A corner seen along the polygon's normal.
struct P2 {
    double x, y;
};

double cross2(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether the corners a b c lie in line but for `noise` (a distance times
// the normal's length): their triangle no higher than that.
bool inLine(const std::vector<V3> &p, int a, int b, int c, V3 normal, double noise)
{
    const V3 &pa = p[(size_t)a], &pb = p[(size_t)b], &pc = p[(size_t)c];
    return fabs(turn(p, a, b, c, normal)) <=
           noise * std::max({len(sub(pb, pa)), len(sub(pc, pb)), len(sub(pa, pc))});
}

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
// corner is an ear when it turns left and nothing of the outline lies
// inside its triangle. The ear of the smallest index is clipped first, or
// (byRank) the ear whose new side is the shortest, which keeps the
// triangles, and the searches for corners inside them, small. The corners
// that turn left wait as candidates in that order; the first is tested
// when it comes up (the corners inside a triangle are found through the
// index): an ear is clipped, else it leaves the candidates until what
// barred it changes: the corner found inside its triangle is clipped, the
// corner whose edge leaves into it gets other edges, or one of its own
// neighbours changes (a corner's triangle changes with its neighbours
// only). A corner where the outline turns back to the place it came from
// (a spike of no area) goes first, without a triangle.
//
// The test of an ear goes in rounds, the next one when no ear is left. In
// the first, any other corner left in the triangle, on its sides
// included, bars it; but one at the place of one of its own corners
// (where the outline passes one place twice), or outside its sides by no
// more than the rounding of the corners' places, bars it only with an
// edge that leaves into the triangle. In the second, so does any corner
// on its sides (an outline that touches itself there), and a corner where
// the outline turns back along the way it came is a spike. In the third,
// so does a corner inside its sides by no more than the rounding, and a
// corner in line with its neighbours but for the rounding is a spike.
// What has still no ear left crosses itself. Past the budget of work the
// clipping stops.
class EarClipper {
  public:
    EarClipper(const std::vector<V3> &p, V3 normal, const std::vector<P2> &q, double reach,
               unsigned long long budget, bool byRank)
        : p_(p), normal_(normal), noise_(reach * kRounding * len(normal)), q_(q),
          tol_(reach * 2 * kRounding), budget_(budget), byRank_(byRank),
          n_((int)p.size()), prev_((size_t)n_), next_((size_t)n_), stamp_((size_t)n_, 0),
          blocks_((size_t)n_), edgeBlocks_((size_t)n_), rank_((size_t)n_),
          waiting_((size_t)n_, false), index_(q)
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
        left_ = n_;
        while (left_ > 3 && work_ <= budget_) {
            if (candidates_.empty()) {
                if (round_ == 2)
                    break;
                nextRound();
                continue;
            }
            const int b = candidates_.begin()->second;
            candidates_.erase(candidates_.begin());
            waiting_[(size_t)b] = false;
            if (spike(b)) {
                dropSpike(b);
                continue;
            }
            bool byEdge = false;
            const int found = inside(b, byEdge);
            if (found >= 0) {
                (byEdge ? edgeBlocks_ : blocks_)[(size_t)found].push_back({b, stamp_[(size_t)b]});
                continue;
            }
            const int a = prev_[(size_t)b], c = next_[(size_t)b];
            tris.insert(tris.end(), {a, b, c});
            unlink(b);
            changed(a);
            changed(c);
        }
        // What has no ear left, or was left when the work ran out.
        std::vector<int> rest;
        for (int i = 0; i < n_; i++)
            if (prev_[(size_t)i] >= 0)
                rest.push_back(i);
        // Three corners left in line but for rounding, turned back, enclose
        // nothing.
        if (rest.size() == 3 && turn(p_, rest[0], rest[1], rest[2], normal_) < 0 &&
            spikeWithin(rest[0], rest[1], rest[2]))
            rest.clear();
        for (size_t k = 1; k + 1 < rest.size(); k++)
            tris.insert(tris.end(), {rest[0], rest[k], rest[k + 1]});
        totalWork += work_;
        return tris;
    }

  private:
    typedef std::vector<std::pair<int, int>> Waiters; // corners, each with its stamp then
    // How a corner bears on a triangle: not at all, as a corner in it, or
    // through an edge that leaves into it.
    enum Bar { kNone, kCorner, kEdge };

    bool turnsLeft(int a, int b, int c) const { return turn(p_, a, b, c, normal_) > 0; }
    bool same(int i, int j) const
    {
        const V3 &a = p_[(size_t)i], &b = p_[(size_t)j];
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    // How far a turn about the side uv may be from 0 for a corner to lie
    // on the side but for the rounding of the corners' places.
    double slack(int u, int v) const
    {
        return noise_ * len(sub(p_[(size_t)v], p_[(size_t)u]));
    }

    // Whether the edge d from a point on the side uv leaves to its left,
    // into the triangle, by more than the slack e.
    bool into(int u, int v, V3 d, double e) const
    {
        return dot(cross(sub(p_[(size_t)v], p_[(size_t)u]), d), normal_) > e;
    }

    // How corner q bears on the triangle abc (counter-clockwise): inside
    // it it bars the ear, and so on its sides in the first round unless it
    // lies at the place of one of the ear's corners. On the sides
    // otherwise, or outside them by no more than the rounding of the
    // corners' places, it bars the ear only when one of its edges leaves
    // into the triangle; in the last round so also inside them by no
    // more.
    // (ea, eb and ec: the slacks of its sides ab, bc and ca.)
    Bar bars(int a, int b, int c, int q, double ea, double eb, double ec) const
    {
        const double ta = turn(p_, a, b, q, normal_), tb = turn(p_, b, c, q, normal_),
                     tc = turn(p_, c, a, q, normal_);
        if (!(ta >= -ea && tb >= -eb && tc >= -ec))
            return kNone;
        if (round_ < 2 ? (ta > 0 && tb > 0 && tc > 0) : (ta > ea && tb > eb && tc > ec))
            return kCorner;
        if (round_ == 0 && ta >= 0 && tb >= 0 && tc >= 0 && !same(q, a) && !same(q, b) &&
            !same(q, c))
            return kCorner;
        for (int r : {prev_[(size_t)q], next_[(size_t)q]}) {
            const V3 d = sub(p_[(size_t)r], p_[(size_t)q]);
            if ((ta > ea || into(a, b, d, ea)) && (tb > eb || into(b, c, d, eb)) &&
                (tc > ec || into(c, a, d, ec)))
                return kEdge;
        }
        return kNone;
    }

    // Whether corner b encloses nothing: the outline turns back there to
    // the place it came from; in the second round also back along the way
    // it came; in the last where its corners lie in line but for the
    // rounding of their places.
    bool spike(int b) const
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        if (same(a, c))
            return true;
        if (round_ == 0)
            return false;
        if (round_ == 2)
            return spikeWithin(a, b, c);
        return turn(p_, a, b, c, normal_) == 0 &&
               dot(sub(p_[(size_t)b], p_[(size_t)a]), sub(p_[(size_t)c], p_[(size_t)b])) < 0;
    }

    // Whether the corners a b c lie in line but for the rounding of their
    // places.
    bool spikeWithin(int a, int b, int c) const { return inLine(p_, a, b, c, normal_, noise_); }

    // Takes a spike out; its neighbours at one place become one corner.
    void dropSpike(int b)
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        unlink(b);
        if (same(a, c)) {
            const int d = next_[(size_t)c];
            unlink(c);
            changed(a);
            changed(d);
        } else {
            changed(a);
            changed(c);
        }
    }

    void unlink(int b)
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        next_[(size_t)a] = c, prev_[(size_t)c] = a;
        prev_[(size_t)b] = next_[(size_t)b] = -1;
        if (waiting_[(size_t)b]) {
            candidates_.erase({rank_[(size_t)b], b});
            waiting_[(size_t)b] = false;
        }
        index_.remove(b);
        left_--;
        wake(blocks_[(size_t)b]);
        wake(edgeBlocks_[(size_t)b]);
    }

    // The corners that waited on what changed are candidates again, those
    // whose own neighbours did not change meanwhile (those wait already).
    void wake(Waiters &w)
    {
        for (const auto &f : w)
            if (prev_[(size_t)f.first] >= 0 && stamp_[(size_t)f.first] == f.second &&
                !waiting_[(size_t)f.first])
                wait(f.first);
        Waiters().swap(w);
    }

    // A corner's neighbours changed: it waits as a candidate when it
    // turns left or is a spike; the corners its edges barred are tested
    // again.
    void changed(int b)
    {
        stamp_[(size_t)b]++;
        if (waiting_[(size_t)b]) {
            candidates_.erase({rank_[(size_t)b], b});
            waiting_[(size_t)b] = false;
        }
        if (spike(b) || turnsLeft(prev_[(size_t)b], b, next_[(size_t)b]))
            wait(b);
        wake(edgeBlocks_[(size_t)b]);
    }

    void wait(int b)
    {
        const P2 &a = q_[(size_t)prev_[(size_t)b]], &c = q_[(size_t)next_[(size_t)b]];
        rank_[(size_t)b] = spike(b)   ? -1.0
                           : byRank_ ? (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y)
                                     : 0.0;
        candidates_.insert({rank_[(size_t)b], b});
        waiting_[(size_t)b] = true;
    }

    // The next round: every corner left is a candidate again, under the
    // next round's test.
    void nextRound()
    {
        round_++;
        for (int i = 0; i < n_; i++) {
            Waiters().swap(blocks_[(size_t)i]);
            Waiters().swap(edgeBlocks_[(size_t)i]);
        }
        for (int i = 0; i < n_; i++)
            if (prev_[(size_t)i] >= 0)
                changed(i);
        work_ += (unsigned long long)n_;
    }

    // A corner that bars the ear of corner b, or -1: one inside its
    // triangle (a reflex one by choice: those stay longest), else one
    // whose edge leaves into it (byEdge).
    int inside(int b, bool &byEdge)
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        const double ea = slack(a, b), eb = slack(b, c), ec = slack(c, a);
        int found = -1, edge = -1;
        index_.search(q_[(size_t)a], q_[(size_t)b], q_[(size_t)c], tol_, work_, [&](int q) {
            if (q == a || q == b || q == c)
                return false;
            const Bar k = bars(a, b, c, q, ea, eb, ec);
            if (k == kNone)
                return false;
            if (k == kEdge) {
                if (edge < 0)
                    edge = q;
                return false;
            }
            if (found < 0)
                found = q;
            if (!turnsLeft(prev_[(size_t)q], q, next_[(size_t)q])) {
                found = q;
                return true;
            }
            return false;
        });
        byEdge = found < 0 && edge >= 0;
        return found >= 0 ? found : edge;
    }

    const std::vector<V3> &p_;
    const V3 normal_;
    // How far rounding may have moved the corners, times the normal's
    // length.
    const double noise_;
    const std::vector<P2> &q_;
    const double tol_; // how far the search for corners reaches out of a triangle
    const unsigned long long budget_;
    const bool byRank_;
    unsigned long long work_ = 0;
    const int n_;
    int left_ = 0;
    int round_ = 0; // of the test of an ear: 0, 1 or 2
    std::vector<int> prev_, next_; // -1 once clipped
    std::vector<int> stamp_;       // how often a corner's neighbours changed
    // The corners that wait on a corner's removal, and those that wait on
    // its edges.
    std::vector<Waiters> blocks_, edgeBlocks_;
    // The candidates by rank (0 without byRank, -1 for spikes), then
    // index; each one's rank.
    std::set<std::pair<double, int>> candidates_;
    std::vector<double> rank_;
    std::vector<bool> waiting_;
    CornerIndex index_;
};

// The split of a polygon without zero-length edges.
std::vector<int> splitRing(const std::vector<V3> &p, V3 normal, bool &concave)
{
    const int n = (int)p.size();
    concave = false;
    for (int i = 0; i < n && !concave; i++)
        if (turn(p, (i + n - 1) % n, i, (i + 1) % n, normal) < 0)
            concave = true;
    const double size = len(normal);
    // An outline that turns back on itself (a slit or spike of no width)
    // is no convex polygon either.
    bool folded = false;
    if (!concave) {
        double reach = 0;
        for (const V3 &c : p)
            reach = std::max({reach, fabs(c.x), fabs(c.y), fabs(c.z)});
        for (int i = 0; i < n && !folded; i++) {
            const int a = (i + n - 1) % n, c = (i + 1) % n;
            folded = dot(sub(p[(size_t)i], p[(size_t)a]), sub(p[(size_t)c], p[(size_t)i])) < 0 &&
                     inLine(p, a, i, c, normal, reach * kRounding * size);
        }
    }
    if ((concave || folded) && size > 0 && std::isfinite(size)) {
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
            return EarClipper(p, normal, q, reach, budget, n > kByIndex).run();
        }
    }
    // Convex, or with corners past any number: a fan.
    std::vector<int> tris;
    for (int k = 1; k + 1 < n; k++)
        tris.insert(tris.end(), {0, k, k + 1});
    return tris;
}

} // namespace

std::vector<int> splitPolygon(const std::vector<V3> &p, V3 normal, bool &concave)
{
    // A corner at the place of the one before it (a zero-length edge)
    // adds nothing to the outline.
    std::vector<int> kept;
    kept.reserve(p.size());
    auto same = [&](int i, int j) {
        return p[(size_t)i].x == p[(size_t)j].x && p[(size_t)i].y == p[(size_t)j].y &&
               p[(size_t)i].z == p[(size_t)j].z;
    };
    for (int i = 0; i < (int)p.size(); i++)
        if (kept.empty() || !same(i, kept.back()))
            kept.push_back(i);
    while (kept.size() > 1 && same(kept.back(), kept.front()))
        kept.pop_back();
    if (kept.size() == p.size())
        return splitRing(p, normal, concave);
    std::vector<V3> ring;
    ring.reserve(kept.size());
    for (int i : kept)
        ring.push_back(p[(size_t)i]);
    std::vector<int> tris = splitRing(ring, normal, concave);
    for (int &t : tris)
        t = kept[(size_t)t];
    return tris;
}

} // namespace ztdu

extern "C" unsigned long long _ztdGetSplitWork(void) { return ztdu::totalWork; }
