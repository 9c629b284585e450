#include "triangulate.h"

#include <ztdu.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace ztdu {

namespace {

// The work of splitting polygons, and the polygons found to cross
// themselves, in the process.
unsigned long long totalWork = 0, totalCrossing = 0;

// The bounds on the work of one split of n corners, in units of
// n log2 n (and a little more for the smallest): any polygon's, and that
// of one found to cross itself.
const double kWorkBound = 256;
const unsigned long long kWorkBase = 1ULL << 20;
const double kCrossingBound = 16;
const unsigned long long kCrossingBase = 4096;

// Polygons of up to this many corners clip the ear of the smallest index
// first.
const int kByIndex = 1024;

// How far single precision may have moved a corner, as a part of its
// largest coordinate: two steps of a float there (each coordinate is
// rounded by at most half a step).
const double kRounding = 1.0 / 4194304.0;

// How much wider the allowance of the last round is.
const double kWidest = 8;

// How far, in allowances of the polygon's corners (the largest), two
// edges must run across each other to be taken as crossing: twice what
// the last round allows, so that no ear it cuts makes a crossing of the
// rest.
const double kCrossing = 2 * kWidest;

// Places of more corners than this keep their rays in order of their
// direction, so that those entering a triangle are found without going
// through all of them.
const size_t kManyCorners = 8;

// A corner seen along the polygon's normal.
struct P2 {
    double x, y;
};

P2 minus(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
double cross2(P2 u, P2 v) { return u.x * v.y - u.y * v.x; }
double turn2(P2 o, P2 a, P2 b) { return cross2(minus(a, o), minus(b, o)); }
// (Coordinates of floats: their squares stay within a double's range.)
double length(P2 d) { return sqrt(d.x * d.x + d.y * d.y); }
double angleOf(P2 d) { return atan2(d.y, d.x); }

// Whether the corners a b c lie in line but for `allow` (a distance): the
// height of their triangle over its longest side no more than that.
bool inLine(P2 a, P2 b, P2 c, double allow)
{
    return fabs(turn2(a, b, c)) <=
           allow * std::max({length(minus(b, a)), length(minus(c, b)), length(minus(a, c))});
}

// How far single precision may have moved the corner: two steps of a
// float at its largest coordinate.
double allowance(const V3 &c) { return std::max({fabs(c.x), fabs(c.y), fabs(c.z)}) * kRounding; }

// Whether the segments ab and cd cross each other, each running from one
// side of the other's line to the other, its ends further than `margin`
// (a distance) from that line: so far that no rounding of the corners
// puts them in line, and no outline that does not cross itself has two
// such edges.
bool crossing(P2 a, P2 b, P2 c, P2 d, double margin)
{
    const P2 ab = minus(b, a), cd = minus(d, c);
    const double m1 = margin * length(ab), m2 = margin * length(cd);
    if (!(m1 > 0 && m2 > 0))
        return false;
    const double c1 = cross2(ab, minus(c, a)), c2 = cross2(ab, minus(d, a)),
                 c3 = cross2(cd, minus(a, c)), c4 = cross2(cd, minus(b, c));
    return ((c1 > m1 && c2 < -m1) || (c1 < -m1 && c2 > m1)) &&
           ((c3 > m2 && c4 < -m2) || (c3 < -m2 && c4 > m2));
}

// A line a point must lie to the left of by at least `reach` (times the
// line's length; negative to reach past it).
struct Side {
    P2 from, to;
    double reach;
};

// The places of a polygon's corners (each once, however many corners lie
// there) in a k-d tree seen along the normal, each cell bounded by the box
// of its places not yet removed: the places that may lie in a triangle or
// along a side are found by visiting the cells that meet it.
class PlaceIndex {
  public:
    explicit PlaceIndex(const std::vector<P2> &q) : q_(q), order_(q.size()), where_(q.size())
    {
        for (size_t i = 0; i < order_.size(); i++)
            order_[i] = (int)i;
        nodes_.reserve(2 * q.size() / kLeaf + 2);
        if (!q.empty())
            build(0, (int)q.size());
        for (size_t i = 0; i < order_.size(); i++)
            where_[(size_t)order_[i]] = (int)i;
    }

    // Takes the place out, and shrinks the boxes of the cells it was in
    // to the places left in them.
    void remove(int place)
    {
        const int at = where_[(size_t)place];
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

    // Calls visit(place) for the places left in the cells that meet the
    // box x0 y0 x1 y1 and lie left of every side by its reach, until it
    // answers true; answers whether it did. Each cell and place looked at
    // counts one in work.
    template <class Visit>
    bool search(double x0, double y0, double x1, double y1, const Side *sides, int count,
                unsigned long long &work, Visit visit) const
    {
        if (nodes_.empty())
            return false;
        int stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node &n = nodes_[(size_t)stack[--top]];
            work++;
            if (n.live == 0 || n.x0 > x1 || n.x1 < x0 || n.y0 > y1 || n.y1 < y0)
                continue;
            bool apart = false;
            for (int e = 0; e < count && !apart; e++) {
                // The box's corner farthest to the left of the side.
                const Side &s = sides[e];
                const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
                const double x = dy > 0 ? n.x0 : n.x1, y = dx > 0 ? n.y1 : n.y0;
                apart = dx * (y - s.from.y) - dy * (x - s.from.x) < s.reach;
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
        int lo, hi;        // places order_[lo .. hi - 1]
        int left, right;   // cells, -1 in a leaf
        int live;          // places not removed
    };

    // The box of the places left in order_[lo .. hi - 1].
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
    std::vector<int> order_; // places by cell, -1 once removed
    std::vector<int> where_; // each place's position in order_
    std::vector<Node> nodes_;
};

// Looks for two edges of an outline that cross each other (crossing()
// above) by sweeping a line across the plane: the edges the line meets
// are kept in their order along it, and each edge is held against its
// neighbours there when it comes and when an edge between them leaves
// (the line is taken as turned a little, so that of points on one
// vertical the lower is met first). Edges that cross nothing else before
// crossing each other come side by side before they cross: such a pair
// is found, in time about n log n. The order is kept in a tree (a treap)
// that comparisons rounding answers wrongly can misplace an edge in but
// not break; a pair is reported only when it does cross.
class CrossingSweep {
  public:
    // The outline's corners q in order; how far edges must cross.
    CrossingSweep(const std::vector<P2> &q, double margin) : margin_(margin)
    {
        const size_t n = q.size();
        for (size_t i = 0; i < n; i++) {
            P2 a = q[i], b = q[(i + 1) % n];
            if (a.x == b.x && a.y == b.y)
                continue;
            if (b.x < a.x || (b.x == a.x && b.y < a.y))
                std::swap(a, b);
            edges_.push_back({a, b});
        }
        nodes_.resize(edges_.size());
    }

    // Whether a pair crosses; the work (comparisons and checks) counted,
    // and the sweep given up past `limit`.
    bool find(unsigned long long &work, unsigned long long limit)
    {
        // The ends of the edges in the order met: each edge comes at its
        // lower end and leaves at its upper one, those leaving a point
        // before those coming at it.
        struct Event {
            P2 at;
            int comes, edge;
        };
        std::vector<Event> events;
        events.reserve(2 * edges_.size());
        for (size_t k = 0; k < edges_.size(); k++) {
            events.push_back({edges_[k].lo, 1, (int)k});
            events.push_back({edges_[k].hi, 0, (int)k});
        }
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
            return std::make_tuple(a.at.x, a.at.y, a.comes, a.edge) <
                   std::make_tuple(b.at.x, b.at.y, b.comes, b.edge);
        });
        for (size_t k = events.size(); k > 1; k >>= 1) // the sort's work
            work += events.size();
        work_ = &work;
        for (const Event &e : events) {
            if (work > limit)
                return false;
            at_ = e.at;
            if (e.comes) {
                insert(e.edge);
                if (meets(e.edge, neighbour(e.edge, 0)) || meets(e.edge, neighbour(e.edge, 1)))
                    return true;
            } else {
                const int below = neighbour(e.edge, 0), above = neighbour(e.edge, 1);
                remove(e.edge);
                if (meets(below, above))
                    return true;
            }
        }
        return false;
    }

  private:
    struct Edge {
        P2 lo, hi; // its ends, the lower (of x, then of y) first
    };
    struct Node {
        int child[2] = {-1, -1}, up = -1;
        unsigned rank = 0;
    };

    // Where the sweep meets the edge: y along it at the point's x (at
    // the point's y, within its ends, on a vertical edge).
    double yAt(const Edge &e) const
    {
        if (e.hi.x == e.lo.x)
            return std::min(std::max(at_.y, e.lo.y), e.hi.y);
        if (at_.x <= e.lo.x)
            return e.lo.y;
        if (at_.x >= e.hi.x)
            return e.hi.y;
        return e.lo.y + (e.hi.y - e.lo.y) * ((at_.x - e.lo.x) / (e.hi.x - e.lo.x));
    }

    // Whether edge e lies below edge f along the sweep: lower where it
    // meets them, else the one turned less from +x (below past that
    // point), else the first.
    bool below(int e, int f)
    {
        (*work_)++;
        const Edge &a = edges_[(size_t)e], &b = edges_[(size_t)f];
        const double ya = yAt(a), yb = yAt(b);
        if (ya != yb)
            return ya < yb;
        const double turn = cross2(minus(a.hi, a.lo), minus(b.hi, b.lo));
        return turn != 0 ? turn > 0 : e < f;
    }

    bool meets(int e, int f)
    {
        if (e < 0 || f < 0)
            return false;
        (*work_)++;
        const Edge &a = edges_[(size_t)e], &b = edges_[(size_t)f];
        return crossing(a.lo, a.hi, b.lo, b.hi, margin_);
    }

    // Node x takes its parent's place.
    void rotate(int x)
    {
        Node &nx = nodes_[(size_t)x];
        const int p = nx.up;
        Node &np = nodes_[(size_t)p];
        const int side = np.child[1] == x, g = np.up;
        np.child[side] = nx.child[!side];
        if (np.child[side] >= 0)
            nodes_[(size_t)np.child[side]].up = p;
        nx.child[!side] = p;
        np.up = x;
        nx.up = g;
        if (g < 0)
            root_ = x;
        else
            nodes_[(size_t)g].child[nodes_[(size_t)g].child[1] == p] = x;
    }

    void insert(int e)
    {
        Node &n = nodes_[(size_t)e];
        n = Node();
        seed_ ^= seed_ << 13, seed_ ^= seed_ >> 17, seed_ ^= seed_ << 5;
        n.rank = seed_;
        if (root_ < 0) {
            root_ = e;
            return;
        }
        for (int k = root_;;) {
            const int side = !below(e, k);
            Node &nk = nodes_[(size_t)k];
            if (nk.child[side] < 0) {
                nk.child[side] = e;
                n.up = k;
                break;
            }
            k = nk.child[side];
        }
        while (n.up >= 0 && nodes_[(size_t)n.up].rank < n.rank) {
            (*work_)++;
            rotate(e);
        }
    }

    void remove(int e)
    {
        Node &n = nodes_[(size_t)e];
        while (n.child[0] >= 0 && n.child[1] >= 0) {
            (*work_)++;
            const int l = n.child[0], r = n.child[1];
            rotate(nodes_[(size_t)l].rank > nodes_[(size_t)r].rank ? l : r);
        }
        const int child = n.child[0] >= 0 ? n.child[0] : n.child[1], p = n.up;
        if (child >= 0)
            nodes_[(size_t)child].up = p;
        if (p < 0)
            root_ = child;
        else
            nodes_[(size_t)p].child[nodes_[(size_t)p].child[1] == e] = child;
        n = Node();
    }

    // The edge next below (side 0) or above (side 1) edge e, or -1.
    int neighbour(int e, int side) const
    {
        int k = nodes_[(size_t)e].child[side];
        if (k >= 0) {
            while (nodes_[(size_t)k].child[!side] >= 0)
                k = nodes_[(size_t)k].child[!side];
            return k;
        }
        for (k = e; nodes_[(size_t)k].up >= 0; k = nodes_[(size_t)k].up)
            if (nodes_[(size_t)nodes_[(size_t)k].up].child[!side] == k)
                return nodes_[(size_t)k].up;
        return -1;
    }

    const double margin_;
    std::vector<Edge> edges_;
    std::vector<Node> nodes_; // each edge's, while the sweep meets it
    int root_ = -1;
    P2 at_ = {0, 0};       // the point the sweep is at
    unsigned seed_ = 2463534242u;
    unsigned long long *work_ = NULL;
};

// Ear clipping over the corners still in the polygon, kept as a ring.
//
// What it keeps true: the outline bounds a region it winds about once
// (the part of the polygon not yet split), and the triangles cut off so
// far cover the rest of the polygon's region once. A corner b between a
// and c that turns left is an ear when its triangle abc lies wholly in
// that region: nothing of the outline enters the triangle (no corner
// inside it, and no edge from a corner on its sides, at the place of one
// of its corners or just outside it, or running through such a place,
// crossing into it), and the outline winds once about its inside, not
// zero times (as where corners at the place of the ear's own lie along
// its sides, turned so that they go round it: a loop of no width).
// Cutting the ear off keeps both true. A corner where the outline turns
// back the way it came (a spike or slit of no width) encloses nothing and
// goes without a triangle.
//
// The winding about an ear's inside follows from how the outline passes
// the place of one of its corners: the rays of the corners there (and of
// edges that run through it) part the turn about it into sectors, each
// corner winding once about those between its ray to its next corner and
// its ray to its previous one, turning left; the ear's inside lies in one
// of them, and the outline winds about each once or not at all. Where a
// corner is alone at its place, once; where the sectors all count alike
// (the outline passes the place only along edges of no width) the
// winding is counted along a line from the ear's inside.
//
// The tests go in rounds, the next one when no ear is left: the first
// decides exactly where the corners lie; the second allows each corner
// the rounding of its place by single precision (the allowance: within
// it of a side counts as on it, and corners in line but for it as in
// line); the third eight times that. What has still no ear left crosses
// itself. The ear of the smallest index is clipped first, or (byRank) the
// ear whose new side is the shortest, which keeps the triangles, and the
// searches for corners inside them, small. The corners that turn left
// wait as candidates in that order; the first is tested when it comes up
// (the places in or near a triangle are found through the index): an ear
// is clipped, else it leaves the candidates until what barred it changes:
// the corner found inside its triangle is clipped, the corner whose edge
// crosses into it gets other edges, or one of its own neighbours changes
// (a corner's triangle changes with its neighbours only). Past the budget
// of work the clipping stops. An outline found to cross itself has a
// smaller budget: two of its edges crossing each other (found by a sweep
// first, or as an edge crossing into an ear crosses one of the ear's own
// sides), or the outline winding about an ear's inside three times or
// more, or twice or more the wrong way (rounding may leave slivers of an
// outline that does not cross itself wound about twice, or once the
// wrong way).
class EarClipper {
  public:
    EarClipper(const std::vector<V3> &p, const std::vector<P2> &q, unsigned long long budget,
               unsigned long long crossingBudget, bool byRank)
        : p_(p), q_(q), allow_(p.size()), budget_(budget), crossingBudget_(crossingBudget),
          byRank_(byRank), n_((int)p.size()), prev_((size_t)n_), next_((size_t)n_),
          stamp_((size_t)n_, 0), blocks_((size_t)n_), edgeBlocks_((size_t)n_),
          rank_((size_t)n_), waiting_((size_t)n_, false), place_((size_t)n_),
          nextAt_((size_t)n_), prevAt_((size_t)n_), rayKey_(2 * (size_t)n_), edge_((size_t)n_),
          owner_((size_t)n_)
    {
        for (int i = 0; i < n_; i++) {
            prev_[(size_t)i] = (i + n_ - 1) % n_, next_[(size_t)i] = (i + 1) % n_;
            edge_[(size_t)i] = owner_[(size_t)i] = i;
            allow_[(size_t)i] = allowance(p[(size_t)i]);
            crossMargin_ = std::max(crossMargin_, kCrossing * allow_[(size_t)i]);
        }
        makePlaces();
    }

    std::vector<int> run()
    {
        std::vector<int> tris;
        tris.reserve(3 * (size_t)(n_ - 2));
        if (CrossingSweep(q_, crossMargin_).find(work_, crossingBudget_))
            crossed();
        findThrough();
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
            Bar how = kNone;
            const int found = test(b, how);
            if (how == kCorner || how == kEdge) {
                (how == kEdge ? edgeBlocks_ : blocks_)[(size_t)found].push_back(
                    {b, stamp_[(size_t)b]});
                continue;
            }
            if (how == kWinding) // waits for its own neighbours to change
                continue;
            const int a = prev_[(size_t)b], c = next_[(size_t)b];
            tris.insert(tris.end(), {a, b, c});
            std::vector<int> on;
            on.swap(onNewSide_);
            unlink(b);
            newEdge(a);
            runThrough(a, on);
            on.swap(onNewSide_);
            changed(a);
            changed(c);
        }
        // What has no ear left, or was left when the work ran out.
        std::vector<int> rest;
        for (int i = 0; i < n_; i++)
            if (prev_[(size_t)i] >= 0)
                rest.push_back(i);
        // Three corners left in line but for the allowance, turned back,
        // enclose nothing.
        if (rest.size() == 3 && turn2(at(rest[0]), at(rest[1]), at(rest[2])) < 0 &&
            inLine(at(rest[0]), at(rest[1]), at(rest[2]),
                   kWidest * allowOf(rest[0], rest[1], rest[2])))
            rest.clear();
        for (size_t k = 1; k + 1 < rest.size(); k++)
            tris.insert(tris.end(), {rest[0], rest[k], rest[k + 1]});
        totalWork += work_;
        totalCrossing += crossing_;
        return tris;
    }

  private:
    typedef std::vector<std::pair<int, int>> Waiters; // corners, each with its stamp then
    // What bars an ear: nothing, a corner inside it, an edge that crosses
    // into it, or the outline winding zero times about it.
    enum Bar { kNone, kCorner, kEdge, kWinding };
    typedef std::multiset<std::pair<double, int>> Rays; // direction, ray

    // The corners at each place, and the edges that run through it
    // (records of through_, some of edges gone since); a place of many
    // corners also keeps their rays in order of direction (ray 2 i + 0
    // from corner i to its previous corner, 2 i + 1 to its next).
    struct Place {
        int first = -1, count = 0; // the corners left, listed through nextAt_
        std::vector<int> through;
        std::unique_ptr<Rays> rays;
    };
    // An edge found to run through a place: there it winds as a corner in
    // line would. Edges are known by number, each owned by the corner it
    // leaves (-1 once none): one cut shorter, or left of two in line, keeps
    // its number and the places it was found to run through. A record
    // holds while the edge runs through the place still (but for the
    // round's reach).
    struct Through {
        int edge, place;
    };
    bool holds(const Through &r) const
    {
        const int u = owner_[(size_t)r.edge];
        if (u < 0)
            return false;
        const int v = next_[(size_t)u];
        return place_[(size_t)u] != r.place && place_[(size_t)v] != r.place &&
               between(at(u), at(v), placeAt_[(size_t)r.place], reach_ * allowOf(u, v));
    }
    // The corner that owns the edge of a record.
    int from(int record) const { return owner_[(size_t)through_[(size_t)record].edge]; }

    // Corner u leaves by a new edge.
    void newEdge(int u)
    {
        owner_[(size_t)edge_[(size_t)u]] = -1;
        edge_[(size_t)u] = (int)owner_.size();
        owner_.push_back(u);
    }
    // The outline crosses itself: the smaller budget holds.
    void crossed()
    {
        crossing_ = true;
        budget_ = std::min(budget_, crossingBudget_);
    }

    // Corner a leaves by what was corner b's edge.
    void takeEdge(int a, int b)
    {
        owner_[(size_t)edge_[(size_t)a]] = -1;
        edge_[(size_t)a] = edge_[(size_t)b];
        owner_[(size_t)edge_[(size_t)a]] = a;
        edge_[(size_t)b] = -1;
    }

    // The triangle of an ear being tested: its corners counter-clockwise,
    // its sides' directions and lengths.
    struct Tri {
        P2 v[3];
        P2 d[3]; // side e from v[e] to v[(e + 1) % 3]
        double l[3];
        double tol, reach; // the round's allowance, and how far to look, about it
    };

    P2 at(int i) const { return q_[(size_t)i]; }
    // The allowance of the corners (the largest of theirs).
    double allowOf(int a, int b) const { return std::max(allow_[(size_t)a], allow_[(size_t)b]); }
    double allowOf(int a, int b, int c) const { return std::max(allowOf(a, b), allow_[(size_t)c]); }
    bool same(int i, int j) const { return place_[(size_t)i] == place_[(size_t)j]; }
    bool turnsLeft(int a, int b, int c) const { return turn2(at(a), at(b), at(c)) > 0; }
    int rayEnd(int ray) const { return ray % 2 ? next_[(size_t)(ray / 2)] : prev_[(size_t)(ray / 2)]; }

    // How far x lies inside side e of the triangle (negative outside).
    static double depth(const Tri &t, int e, P2 x) { return cross2(t.d[e], minus(x, t.v[e])) / t.l[e]; }

    void makePlaces()
    {
        std::vector<int> order((size_t)n_);
        for (int i = 0; i < n_; i++)
            order[(size_t)i] = i;
        auto key = [&](int i) {
            const V3 &v = p_[(size_t)i];
            return std::make_tuple(v.x, v.y, v.z);
        };
        std::sort(order.begin(), order.end(), [&](int i, int j) { return key(i) < key(j); });
        for (size_t k = 0; k < order.size(); k++) {
            const int i = order[k];
            if (k == 0 || key(order[k - 1]) != key(i)) {
                places_.emplace_back();
                placeAt_.push_back(at(i));
            }
            place_[(size_t)i] = (int)places_.size() - 1;
            Place &place = places_.back();
            nextAt_[(size_t)i] = place.first;
            if (place.first >= 0)
                prevAt_[(size_t)place.first] = i;
            prevAt_[(size_t)i] = -1;
            place.first = i;
            place.count++;
        }
        for (Place &pl : places_)
            if (pl.count > (int)kManyCorners)
                pl.rays.reset(new Rays);
        index_.reset(new PlaceIndex(placeAt_));
    }

    // The edges that run through the place still, the others forgotten.
    const std::vector<int> &throughAt(int pl)
    {
        std::vector<int> &t = places_[(size_t)pl].through;
        for (size_t k = 0; k < t.size();) {
            work_++;
            if (holds(through_[(size_t)t[k]]))
                k++;
            else
                t[k] = t.back(), t.pop_back();
        }
        return t;
    }

    // Whether one corner lies at the place, and no edge runs through it.
    bool alone(int pl) { return places_[(size_t)pl].count == 1 && throughAt(pl).empty(); }

    // Whether x lies on the segment ab but for `allow`, between its ends.
    static bool between(P2 a, P2 b, P2 x, double allow)
    {
        const P2 d = minus(b, a);
        const double l = length(d), t = (d.x * (x.x - a.x) + d.y * (x.y - a.y)) / (l * l);
        return fabs(cross2(d, minus(x, a))) <= allow * l && t > 0 && t < 1;
    }

    // The places each edge of the outline left runs through, between its
    // ends, but for the round's reach; within the budget of work.
    void findThrough()
    {
        std::vector<int> on;
        for (int i = 0; i < n_ && work_ <= budget_; i++) {
            const int j = next_[(size_t)i];
            if (j < 0 || same(i, j))
                continue;
            const P2 a = at(i), b = at(j);
            const double l = length(minus(b, a)), reach = reach_ * allowOf(i, j);
            const Side tube[2] = {{a, b, -reach * l}, {b, a, -reach * l}};
            on.clear();
            index_->search(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                           std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, tube, 2,
                           work_, [&](int pl) {
                               if (pl != place_[(size_t)i] && pl != place_[(size_t)j] &&
                                   between(a, b, placeAt_[(size_t)pl], reach))
                                   on.push_back(pl);
                               return work_ > budget_;
                           });
            runThrough(i, on);
        }
    }

    // The edge from corner u to its next runs through those of the places
    // it does run through (those it is known to run through already
    // aside).
    void runThrough(int u, const std::vector<int> &places)
    {
        for (int pl : places) {
            const Through r = {edge_[(size_t)u], pl};
            if (places_[(size_t)pl].count == 0 || !holds(r))
                continue;
            bool known = false;
            for (int k : throughAt(pl))
                known = known || through_[(size_t)k].edge == r.edge;
            if (known)
                continue;
            // More than an outline that does not cross itself makes: the
            // work is spent.
            if (through_.size() > 16 * (size_t)n_ + 4096) {
                work_ = budget_ + 1;
                return;
            }
            places_[(size_t)pl].through.push_back((int)through_.size());
            through_.push_back(r);
        }
    }

    // The places that records say the edge of corner u runs through (the
    // last round's: its work counted).
    std::vector<int> placesOf(int u)
    {
        work_ += through_.size();
        std::vector<int> out;
        for (const Through &r : through_)
            if (r.edge == edge_[(size_t)u])
                out.push_back(r.place);
        return out;
    }

    // The rays of corner i in its place's order, when it keeps one.
    void placeRays(int i, bool add)
    {
        Rays *rays = places_[(size_t)place_[(size_t)i]].rays.get();
        if (rays == NULL)
            return;
        for (int s = 0; s < 2; s++) {
            const int ray = 2 * i + s;
            if (add) {
                rayKey_[(size_t)ray] = angleOf(minus(at(rayEnd(ray)), at(i)));
                rays->insert({rayKey_[(size_t)ray], ray});
            } else {
                auto it = rays->find({rayKey_[(size_t)ray], ray});
                if (it != rays->end())
                    rays->erase(it);
            }
        }
    }

    // Whether corner b encloses nothing: the outline turns back there to
    // the place it came from, or back along the way it came (in the
    // second round but for the allowance); in the last round also where
    // it goes on in line but for the allowance.
    bool spike(int b) const
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        if (same(a, c))
            return true;
        const P2 pa = at(a), pb = at(b), pc = at(c);
        if (round_ == 0 ? turn2(pa, pb, pc) != 0 : !inLine(pa, pb, pc, tol_ * allowOf(a, b, c)))
            return false;
        const P2 u = minus(pb, pa), v = minus(pc, pb);
        return round_ == 2 || u.x * v.x + u.y * v.y < 0;
    }

    // Takes a spike out; its neighbours at one place become one corner.
    // The edge left is part of one of those it replaces, and keeps its
    // number: a's where the outline turned back short of a, else b's; both
    // in line (the last round), a's, and then it runs through what b's
    // did, and through b's place where other corners lie.
    void dropSpike(int b)
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        if (same(a, c)) {
            const int d = next_[(size_t)c];
            takeEdge(a, c);
            unlink(b);
            unlink(c);
            changed(a);
            changed(d);
            return;
        }
        const P2 ab = minus(at(b), at(a)), ac = minus(at(c), at(a));
        const double along = ab.x * ac.x + ab.y * ac.y;
        if (along <= 0) { // back past a, along b's edge
            takeEdge(a, b);
            unlink(b);
        } else if (along >= ab.x * ab.x + ab.y * ab.y) { // on in line past b
            std::vector<int> on = placesOf(b);
            unlink(b);
            on.push_back(place_[(size_t)b]);
            runThrough(a, on);
        } else { // back short of a, along a's edge
            unlink(b);
        }
        changed(a);
        changed(c);
    }

    void unlink(int b)
    {
        if (edge_[(size_t)b] >= 0 && owner_[(size_t)edge_[(size_t)b]] == b)
            owner_[(size_t)edge_[(size_t)b]] = -1;
        placeRays(b, false);
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        next_[(size_t)a] = c, prev_[(size_t)c] = a;
        prev_[(size_t)b] = next_[(size_t)b] = -1;
        if (waiting_[(size_t)b]) {
            candidates_.erase({rank_[(size_t)b], b});
            waiting_[(size_t)b] = false;
        }
        // Out of its place, and the place out of the index once empty.
        const int pl = place_[(size_t)b];
        Place &here = places_[(size_t)pl];
        const int before = prevAt_[(size_t)b], after = nextAt_[(size_t)b];
        (before >= 0 ? nextAt_[(size_t)before] : here.first) = after;
        if (after >= 0)
            prevAt_[(size_t)after] = before;
        if (--here.count == 0)
            index_->remove(pl);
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

    // A corner's neighbours changed (or it is new): its rays are placed
    // anew; it waits as a candidate when it turns left or is a spike; the
    // corners its edges barred are tested again.
    void changed(int b)
    {
        if (stamp_[(size_t)b] > 0)
            placeRays(b, false);
        placeRays(b, true);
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
        const P2 &a = at(prev_[(size_t)b]), &c = at(next_[(size_t)b]);
        rank_[(size_t)b] = spike(b)   ? -1.0
                           : byRank_ ? (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y)
                                     : 0.0;
        candidates_.insert({rank_[(size_t)b], b});
        waiting_[(size_t)b] = true;
    }

    // The next round: every corner left is a candidate again, under the
    // next round's test (in the last, edges hold the places they run
    // through as far as its allowance reaches).
    void nextRound()
    {
        round_++;
        tol_ = round_ == 1 ? 1 : kWidest;
        if (round_ == 2)
            reach_ = tol_;
        for (int i = 0; i < n_; i++) {
            Waiters().swap(blocks_[(size_t)i]);
            Waiters().swap(edgeBlocks_[(size_t)i]);
        }
        for (int i = 0; i < n_; i++)
            if (prev_[(size_t)i] >= 0)
                changed(i);
        work_ += (unsigned long long)n_;
    }

    // Whether the edge from u to v crosses into the triangle, deeper than
    // the round's allowance: no side of the triangle has both its ends
    // outside, and the triangle's corners lie on both sides of its line.
    bool crossesInto(const Tri &t, P2 u, P2 v)
    {
        work_++;
        const double tol = t.tol;
        for (int e = 0; e < 3; e++)
            if (depth(t, e, u) <= tol && depth(t, e, v) <= tol)
                return false;
        const P2 d = minus(v, u);
        const double l = length(d);
        if (!(l > 0))
            return false;
        bool left = false, right = false;
        for (int k = 0; k < 3; k++) {
            const double s = cross2(d, minus(t.v[k], u)) / l;
            left = left || s > tol;
            right = right || s < -tol;
        }
        // The edge and the ear's sides ab and bc are the outline's.
        if (left && right && !crossing_ &&
            (crossing(u, v, t.v[0], t.v[1], crossMargin_) ||
             crossing(u, v, t.v[1], t.v[2], crossMargin_)))
            crossed();
        return left && right;
    }

    // The first corner at place pl whose edge, or an edge running through
    // it, crosses into the triangle (its start then), or -1.
    int entering(const Tri &t, int pl, bool inside)
    {
        const Place &place = places_[(size_t)pl];
        const P2 x = placeAt_[(size_t)pl];
        for (int r : throughAt(pl)) {
            const int u = from(r);
            if (crossesInto(t, at(u), at(next_[(size_t)u])))
                return u;
        }
        if (place.rays == NULL || inside) {
            for (int q = place.first; q >= 0; q = nextAt_[(size_t)q])
                if (crossesInto(t, x, at(prev_[(size_t)q])) || crossesInto(t, x, at(next_[(size_t)q])))
                    return q;
            return -1;
        }
        // The rays toward the triangle: within the least turn that holds
        // the directions to its corners (but for the rounding of their
        // directions), each tested as above.
        double dir[3];
        int count = 0;
        for (int k = 0; k < 3; k++)
            if (!(t.v[k].x == x.x && t.v[k].y == x.y))
                dir[count++] = angleOf(minus(t.v[k], x));
        for (int k = 1; k < count; k++) // in order of direction
            for (int j = k; j > 0 && dir[j] < dir[j - 1]; j--)
                std::swap(dir[j], dir[j - 1]);
        double from = dir[0], span = 0, gap = 0;
        for (int k = 0; k < count; k++) {
            const double next = k + 1 < count ? dir[k + 1] : dir[0] + 2 * M_PI;
            if (next - dir[k] > gap)
                gap = next - dir[k], from = next, span = 2 * M_PI - gap;
        }
        const double slack = 1e-9;
        auto scan = [&](double lo, double hi) {
            for (auto it = place.rays->lower_bound({lo, -1});
                 it != place.rays->end() && it->first <= hi; ++it) {
                const int ray = it->second;
                if (crossesInto(t, x, at(rayEnd(ray))))
                    return ray / 2;
            }
            return -1;
        };
        double lo = from - slack, hi = from + span + slack;
        while (lo > M_PI)
            lo -= 2 * M_PI, hi -= 2 * M_PI;
        int found = scan(lo, std::min(hi, M_PI));
        if (found < 0 && hi > M_PI)
            found = scan(-M_PI, hi - 2 * M_PI);
        if (found < 0 && lo < -M_PI)
            found = scan(lo + 2 * M_PI, M_PI);
        return found;
    }

    // Whether the ear at b (a and c its neighbours) may be cut off: -1, or
    // what bars it (how) and the corner that does.
    int test(int b, Bar &how)
    {
        const int a = prev_[(size_t)b], c = next_[(size_t)b];
        Tri t;
        t.v[0] = at(a), t.v[1] = at(b), t.v[2] = at(c);
        for (int e = 0; e < 3; e++) {
            t.d[e] = minus(t.v[(e + 1) % 3], t.v[e]);
            t.l[e] = length(t.d[e]);
        }
        const double allow = allowOf(a, b, c);
        t.tol = tol_ * allow;
        t.reach = reach_ * allow;
        const double reach = t.reach, tol = t.tol;
        onNewSide_.clear();
        if (!(t.l[0] > 0 && t.l[1] > 0 && t.l[2] > 0)) {
            how = kWinding;
            return -1;
        }
        const Side sides[3] = {{t.v[0], t.v[1], -reach * t.l[0]},
                               {t.v[1], t.v[2], -reach * t.l[1]},
                               {t.v[2], t.v[0], -reach * t.l[2]}};
        const double x0 = std::min({t.v[0].x, t.v[1].x, t.v[2].x}) - reach,
                     x1 = std::max({t.v[0].x, t.v[1].x, t.v[2].x}) + reach,
                     y0 = std::min({t.v[0].y, t.v[1].y, t.v[2].y}) - reach,
                     y1 = std::max({t.v[0].y, t.v[1].y, t.v[2].y}) + reach;
        const int own[3] = {place_[(size_t)a], place_[(size_t)b], place_[(size_t)c]};
        int found = -1, edge = -1;
        index_->search(x0, y0, x1, y1, sides, 3, work_, [&](int pl) {
            const bool apex = pl == own[0] || pl == own[1] || pl == own[2];
            // A corner alone at its place: its own edges are the ear's.
            if (apex && alone(pl))
                return false;
            const P2 x = placeAt_[(size_t)pl];
            double in[3];
            for (int e = 0; e < 3; e++)
                in[e] = depth(t, e, x);
            if (in[0] < -reach || in[1] < -reach || in[2] < -reach)
                return false;
            const bool inside = in[0] > tol && in[1] > tol && in[2] > tol;
            if (!apex && inside) {
                // Inside: a corner there bars the ear, a reflex one by
                // choice (those stay longest).
                for (int q = places_[(size_t)pl].first; q >= 0; q = nextAt_[(size_t)q]) {
                    work_++;
                    const bool reflex = !turnsLeft(prev_[(size_t)q], q, next_[(size_t)q]);
                    if (found < 0 || reflex)
                        found = q;
                    if (reflex)
                        break;
                }
                return true;
            }
            if (edge < 0)
                edge = entering(t, pl, inside);
            // On the new side ac (not at its ends): it runs through the
            // place once the ear is cut off.
            if (!apex && fabs(in[2]) <= reach && between(t.v[2], t.v[0], x, reach))
                onNewSide_.push_back(pl);
            return false;
        });
        if (found >= 0) {
            how = kCorner;
            return found;
        }
        if (edge >= 0) {
            how = kEdge;
            return edge;
        }
        how = windsOnce(a, b, c, t) ? kNone : kWinding;
        return -1;
    }

    // Whether the outline winds once about the inside of the triangle of
    // the ear at b, which no part of it enters.
    bool windsOnce(int a, int b, int c, const Tri &t)
    {
        // Corner b alone at its place, no edge running through it: the
        // triangle is its sector.
        if (alone(place_[(size_t)b]))
            return true;
        // The sectors about the corners' places, those of fewer corners
        // and edges first.
        std::pair<size_t, int> order[3];
        const int apex[3] = {a, b, c};
        for (int k = 0; k < 3; k++) {
            const int pl = place_[(size_t)apex[k]];
            order[k] = {(size_t)places_[(size_t)pl].count + throughAt(pl).size(), k};
        }
        std::sort(order, order + 3);
        for (const auto &o : order) {
            const int w = sectorWinding(place_[(size_t)apex[o.second]], o.second, t);
            if (w >= 0)
                return w == 1;
        }
        const int w = windingAbout(t);
        if (w < -1 || w > 2)
            crossed();
        return w == 1;
    }

    // The winding of the outline about the triangle's inside near its
    // corner k, at place pl, from the sectors of the corners and edges
    // there: -1 when they do not tell (every sector counted alike, or
    // counts more than one apart).
    int sectorWinding(int pl, int k, const Tri &t)
    {
        const P2 x = t.v[k];
        // Into the triangle: between its two sides at x.
        const P2 s1 = minus(t.v[(k + 1) % 3], x), s2 = minus(t.v[(k + 2) % 3], x);
        const double l1 = length(s1), l2 = length(s2);
        const double into = angleOf({s1.x / l1 + s2.x / l2, s1.y / l1 + s2.y / l2});
        auto rel = [](double a, double from) {
            double r = a - from;
            while (r <= 0)
                r += 2 * M_PI;
            while (r > 2 * M_PI)
                r -= 2 * M_PI;
            return r;
        };
        std::vector<Turn> &turns = turns_;
        turns.clear();
        int count = 0;
        auto sector = [&](P2 back, P2 out) {
            work_++;
            const P2 o = minus(out, x), k2 = minus(back, x);
            const double ro = rel(angleOf(o), into), rb = rel(angleOf(k2), into);
            if (ro == rb)
                return; // a spike: winds about nothing
            count += rb < ro;
            turns.push_back({ro, 1, length(o)});
            turns.push_back({rb, -1, length(k2)});
        };
        for (int q = places_[(size_t)pl].first; q >= 0; q = nextAt_[(size_t)q])
            sector(at(prev_[(size_t)q]), at(next_[(size_t)q]));
        for (int r : throughAt(pl))
            sector(at(from(r)), at(next_[(size_t)from(r)]));
        std::sort(turns.begin(), turns.end());
        for (size_t k = turns.size(); k > 1; k >>= 1) // the sort's work
            work_ += turns.size();
        int least = count, most = count, now = count;
        // Rays in line but for the allowance part no sector (rounding may
        // have turned one either way of the other).
        const double allow = std::max(tol_, 1.0) * allow_[(size_t)places_[(size_t)pl].first];
        for (size_t j = 0; j < turns.size();) {
            const Turn &first = turns[j];
            while (j < turns.size() &&
                   (turns[j].at == first.at ||
                    (turns[j].at - first.at) * std::min(first.len, turns[j].len) <= allow))
                now += turns[j++].step;
            least = std::min(least, now), most = std::max(most, now);
        }
        if (most - least != 1)
            return -1;
        return count - least;
    }

    // The winding of the outline about the triangle's middle, counted over
    // every edge left.
    int windingAbout(const Tri &t)
    {
        const P2 m = {(t.v[0].x + t.v[1].x + t.v[2].x) / 3, (t.v[0].y + t.v[1].y + t.v[2].y) / 3};
        int start = 0;
        while (prev_[(size_t)start] < 0)
            start++;
        int w = 0, u = start;
        do {
            const int v = next_[(size_t)u];
            const P2 pu = at(u), pv = at(v);
            work_++;
            if (pu.y <= m.y && m.y < pv.y && turn2(pu, pv, m) > 0)
                w++;
            else if (pv.y <= m.y && m.y < pu.y && turn2(pu, pv, m) < 0)
                w--;
            u = v;
        } while (u != start);
        return w;
    }

    const std::vector<V3> &p_;
    const std::vector<P2> &q_;
    std::vector<double> allow_; // how far rounding may have moved each corner
    double crossMargin_ = 0;    // how far edges must cross (crossing())
    // What the round allows, and how far searches reach out of a triangle
    // or off an edge, in allowances of the corners: none in the first.
    double tol_ = 0, reach_ = 1;
    unsigned long long budget_;
    const unsigned long long crossingBudget_;
    bool crossing_ = false; // found to cross itself
    const bool byRank_;
    mutable unsigned long long work_ = 0;
    const int n_;
    int left_ = 0;
    int round_ = 0; // 0 exact, 1 and 2 under the allowance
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
    // Each corner's place and its neighbours in the place's list; the
    // places and where they lie, their index.
    std::vector<int> place_, nextAt_, prevAt_;
    std::vector<Place> places_;
    std::vector<P2> placeAt_;
    std::unique_ptr<PlaceIndex> index_;
    std::vector<double> rayKey_; // each ray's direction as its place keeps it
    // The records of edges through places.
    std::vector<Through> through_;
    std::vector<int> edge_, owner_; // each corner's edge to its next; each edge's corner
    std::vector<int> onNewSide_; // places on the new side of the ear being tested
    // Turning left about a place from into an ear: where each sector
    // starts (+1) and ends (-1), and the length of the ray there.
    struct Turn {
        double at;
        int step;
        double len;
        bool operator<(const Turn &o) const { return at < o.at; }
    };
    std::vector<Turn> turns_;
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
    // An outline that turns back on itself (a slit or spike of no width,
    // but for the rounding of its corners) is no convex polygon either.
    bool folded = false;
    if (!concave) {
        for (int i = 0; i < n && !folded; i++) {
            const int a = (i + n - 1) % n, c = (i + 1) % n;
            const V3 &pa = p[(size_t)a], &pb = p[(size_t)i], &pc = p[(size_t)c];
            const double allow =
                std::max({allowance(pa), allowance(pb), allowance(pc)}) * kWidest;
            folded = dot(sub(pb, pa), sub(pc, pb)) < 0 &&
                     fabs(turn(p, a, i, c, normal)) <=
                         allow * size *
                             std::max({len(sub(pb, pa)), len(sub(pc, pb)), len(sub(pa, pc))});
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
        bool finite = true;
        for (int i = 0; i < n; i++) {
            const P2 c = {dot(p[(size_t)i], u), dot(p[(size_t)i], v)};
            finite = finite && std::isfinite(c.x) && std::isfinite(c.y);
            q[(size_t)i] = c;
        }
        if (finite) {
            // A polygon that does not cross itself takes a small multiple
            // of n log n; only polygons that cross themselves come near
            // the first bound, and those found to get the second.
            double nlogn = n;
            for (int k = n; k > 1; k >>= 1)
                nlogn += n;
            const unsigned long long budget =
                kWorkBase + (unsigned long long)(kWorkBound * nlogn);
            const unsigned long long crossing =
                kCrossingBase + (unsigned long long)(kCrossingBound * nlogn);
            // Up to the corners a model commonly gives a polygon, the
            // triangles are those of the smallest index first, as they
            // always were.
            return EarClipper(p, q, budget, crossing, n > kByIndex).run();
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

extern "C" unsigned long long _ztdGetSplitCrossings(void) { return ztdu::totalCrossing; }
