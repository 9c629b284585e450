// Sibling LODs that share a centre merged into multi-range LODs, at each
// pop of the hierarchy conversion. A LOD joins the first set (in the order
// the sets were made) whose centre lies within its own reach in x, y and
// z and whose members all take it; otherwise it starts a set.
//
// The sets are found through their centres hashed into cells of a power
// of two, one grid per reach the siblings have: a LOD looks at the few
// cells its reach overlaps in the grid of the least cell more than twice
// as wide as its reach. Sets that hold the same members at the same
// centre take and refuse alike: of such twins only the first is a
// candidate. A set of many members answers through an index of its
// ranges. So the work follows the number of siblings: a large LOD among
// small ones looks further but alone, and siblings of one centre and range
// (which never merge) meet one set each. Siblings that overlap one another
// and refuse one another all the same are bounded by a count of the work.
#include "hier.h"

#include <ztGroup.h>
#include <ztLOD.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztu.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

long long LODMergeWork = 0;

namespace {

// The grids' levels: a cell of level e is 2^e wide.
const int MinLevel = -149; // the least float step
const int MaxLevels = 16;  // grids kept at most (levels are coarsened past that)
const int Few = 8;         // members of a level that keeps no grid, at most
const int Scan = 1 << 30;  // the level of a member that scans the sets
const int WorkPerSibling = 256; // sets and members looked at, on average, at most

struct Member {
    ztLOD *lod;
    int child; // its index among the group's children
    float nearD, farD, r;
    ztVec3 c;
    int level; // of its reach's grid
};

// Whether member M refuses L: their near or far distances agree, or one of
// L's lies strictly inside M's interval.
bool refuses(const Member &M, const Member &L)
{
    LODMergeWork++;
    return fabsf(M.nearD - L.nearD) <= 1e-7f || fabsf(M.farD - L.farD) <= 1e-7f ||
           (L.farD > M.nearD && L.farD < M.farD) || (L.nearD > M.nearD && L.nearD < M.farD);
}

bool within(const ztVec3 &a, const ztVec3 &b, float r)
{
    for (int k = 0; k < 3; k++)
        if (!(fabsf(a.vec[k] - b.vec[k]) <= r))
            return false;
    return true;
}

bool finite3(const ztVec3 &c)
{
    return isfinite(c.vec[0]) && isfinite(c.vec[1]) && isfinite(c.vec[2]);
}

// Every bit of x moved into every bit of the answer: numbers of cells and
// of distances differ in few bits.
uint64_t mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

uint32_t bitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

// The members of one set. Past a few, an index answers whether one
// refuses a LOD: the near and far distances (a set's differ pairwise by
// more than the tolerance, so few lie near any value), and the widest
// intervals. Each member a set took is, for every earlier one, outside
// its interval or around it, so the widest intervals are apart and a
// distance lies strictly inside some member's interval exactly when it
// lies strictly inside the widest one that starts below it.
class Set {
  public:
    ztVec3 centre;
    std::vector<int> members;
    int kind = -1; // its twins' class

    bool takes(const Member *ms, const Member &L) const
    {
        if (members.size() < Indexed) {
            for (int m : members)
                if (refuses(ms[m], L))
                    return false;
            return true;
        }
        return !agrees(nears_, L.nearD) && !agrees(fars_, L.farD) && !inside(L.farD) &&
               !inside(L.nearD);
    }

    void add(const Member *ms, int m)
    {
        members.push_back(m);
        if (members.size() == Indexed)
            for (int k : members)
                index(ms[k]);
        else if (members.size() > Indexed)
            index(ms[m]);
    }

  private:
    static const size_t Indexed = 8;
    std::multiset<float> nears_, fars_; // the finite ones (the others agree with none)
    std::map<float, float> widest_;     // start -> end, intervals apart

    void index(const Member &M)
    {
        if (isfinite(M.nearD))
            nears_.insert(M.nearD);
        if (isfinite(M.farD))
            fars_.insert(M.farD);
        if (!(M.nearD < M.farD))
            return; // holds no distance strictly inside
        // It holds the widest ones that start inside it.
        auto it = widest_.lower_bound(M.nearD);
        while (it != widest_.end() && it->first < M.farD)
            it = widest_.erase(it);
        widest_[M.nearD] = M.farD;
    }

    static bool agrees(const std::multiset<float> &values, float d)
    {
        if (!isfinite(d))
            return false;
        for (auto it = values.lower_bound((float)((double)d - 1e-6));
             it != values.end() && (double)*it <= (double)d + 1e-6; ++it) {
            LODMergeWork++;
            if (fabsf(*it - d) <= 1e-7f)
                return true;
        }
        return false;
    }

    bool inside(float d) const
    {
        if (d != d)
            return false;
        LODMergeWork++;
        auto it = widest_.lower_bound(d);
        if (it == widest_.begin())
            return false;
        --it;
        return d > it->first && d < it->second;
    }
};

// The sets' centres in cells of each level in use; a cell lists the sets
// it holds by their number, in order. The cells are found through an
// open-addressed table of their numbers (one memory access a look, as a
// rule: there are as many looks as siblings, times a few).
class Cells {
  public:
    explicit Cells(const std::vector<int> &levels) : levels_(levels), slots_(64) {}

    void put(const ztVec3 &c, int set)
    {
        for (int level : levels_)
            lists_[(size_t)cell(level, number(c.vec[0], level), number(c.vec[1], level),
                                number(c.vec[2], level), true)]
                .insert(set);
    }

    void take(const ztVec3 &c, int set)
    {
        for (int level : levels_) {
            const int list = cell(level, number(c.vec[0], level), number(c.vec[1], level),
                                  number(c.vec[2], level), false);
            if (list >= 0)
                lists_[(size_t)list].erase(set);
        }
    }

    // The sets in the cells of the level that hold a point within r of c
    // in x, y and z (a little more, for the rounding of the distances),
    // in order.
    void near(const ztVec3 &c, float r, int level, std::vector<int> &out) const
    {
        out.clear();
        double lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            const double q = ldexp((double)c.vec[i], -level) + Offset;
            if (fabs(q) >= 0x1p30) {
                // Floats this far out in cells are more than a hundred
                // cells apart: only c's own number is within reach.
                lo[i] = hi[i] = number(c.vec[i], level);
                continue;
            }
            const double t = ldexp((double)r * (1.0 + 0x1p-20), -level) + 0x1p-40;
            lo[i] = floor(q - t);
            hi[i] = floor(q + t);
        }
        // At most three cells an axis: a cell is more than twice as wide
        // as the reach.
        int n[3];
        for (int i = 0; i < 3; i++)
            n[i] = hi[i] - lo[i] >= 2.0 ? 3 : (int)(hi[i] - lo[i]) + 1;
        for (int a = 0; a < n[0]; a++)
            for (int b = 0; b < n[1]; b++)
                for (int d = 0; d < n[2]; d++) {
                    LODMergeWork++;
                    const double x = lo[0] + a, y = lo[1] + b, z = lo[2] + d;
                    const int list = find(level, x == 0.0 ? 0.0 : x, y == 0.0 ? 0.0 : y,
                                          z == 0.0 ? 0.0 : z);
                    if (list >= 0)
                        out.insert(out.end(), lists_[(size_t)list].begin(),
                                   lists_[(size_t)list].end());
                }
        std::sort(out.begin(), out.end());
    }

  private:
    struct Slot {
        uint64_t hash = 0;
        int level = 0;
        int list = -1; // -1: an empty slot
        double k[3] = {0, 0, 0};
    };

    // The cells are moved off the powers of two, where data most often
    // lies.
    static constexpr double Offset = 0.381966011250105;

    // The number of the cell holding v along an axis, as a double (exact
    // for any float and level: 2^128 * 2^149 lies far inside a double's
    // range).
    static double number(double v, int level)
    {
        const double q = floor(ldexp(v, -level) + Offset);
        return q == 0.0 ? 0.0 : q; // one zero
    }

    static uint64_t hashOf(int level, double x, double y, double z)
    {
        uint64_t h = mix((uint64_t)(uint32_t)level);
        for (double d : {x, y, z}) {
            uint64_t u;
            memcpy(&u, &d, sizeof u);
            h = mix(h ^ u);
        }
        return h;
    }

    int find(int level, double x, double y, double z) const
    {
        const uint64_t h = hashOf(level, x, y, z);
        const size_t mask = slots_.size() - 1;
        for (size_t i = (size_t)h & mask;; i = (i + 1) & mask) {
            const Slot &s = slots_[i];
            if (s.list < 0)
                return -1;
            if (s.hash == h && s.level == level && s.k[0] == x && s.k[1] == y && s.k[2] == z)
                return s.list;
        }
    }

    // The list of the cell; made when `make` (else -1 when it has none).
    int cell(int level, double x, double y, double z, bool make)
    {
        const int list = find(level, x, y, z);
        if (list >= 0 || !make)
            return list;
        if (2 * (lists_.size() + 1) > slots_.size())
            grow();
        const uint64_t h = hashOf(level, x, y, z);
        const size_t mask = slots_.size() - 1;
        size_t i = (size_t)h & mask;
        while (slots_[i].list >= 0)
            i = (i + 1) & mask;
        slots_[i] = Slot{h, level, (int)lists_.size(), {x, y, z}};
        lists_.emplace_back();
        return slots_[i].list;
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot &s : old) {
            if (s.list < 0)
                continue;
            size_t i = (size_t)s.hash & mask;
            while (slots_[i].list >= 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<int> levels_;
    std::vector<Slot> slots_; // a power of two of them, at most half used
    std::vector<std::set<int>> lists_;
};

// The level of the least cell more than twice as wide as the reach r
// (finite, not negative): a reach overlaps one or two cells an axis.
int levelOf(float r)
{
    if (!(r > 0.0f))
        return MinLevel;
    int e;
    frexpf(r, &e); // r = m * 2^e, 0.5 <= m < 1: 2^e > r
    return e < MinLevel - 1 ? MinLevel : e + 1;
}

// The smallest multiple of step at least e.
int roundUp(int e, int step)
{
    const int q = e >= 0 ? (e + step - 1) / step : -((-e) / step);
    return q * step;
}

// Twins' classes: sets of one centre that took the same distances in the
// same order share a class, named by the path of takes from the first
// member: (centre, near, far) for a set's first member, (class, near, far)
// for each later one.
class Kinds {
  public:
    int first(const Member &L)
    {
        return intern({(uint64_t)bitsOf(L.c.vec[0]) << 32 | bitsOf(L.c.vec[1]),
                       (uint64_t)bitsOf(L.c.vec[2]) << 32 | bitsOf(L.nearD),
                       (uint64_t)bitsOf(L.farD) << 32});
    }
    int next(int kind, const Member &L)
    {
        return intern({(uint64_t)kind, (uint64_t)bitsOf(L.nearD) << 32 | bitsOf(L.farD), 1});
    }
    // The sets of each class, in order: the first is its candidate.
    std::vector<std::set<int>> sets;

  private:
    typedef std::array<uint64_t, 3> Key;
    struct Hash {
        size_t operator()(const Key &k) const
        {
            uint64_t h = 0;
            for (uint64_t u : k)
                h = mix(h ^ u);
            return (size_t)h;
        }
    };
    int intern(const Key &k)
    {
        auto it = ids_.find(k);
        if (it != ids_.end())
            return it->second;
        const int id = (int)sets.size();
        ids_.emplace(k, id);
        sets.emplace_back();
        return id;
    }
    std::unordered_map<Key, int, Hash> ids_;
};

// The sets the LODs of a group fall into.
class Grouping {
  public:
    Grouping(const Member *ms, const std::vector<int> &levels) : ms_(ms), cells_(levels) {}

    std::vector<Set> sets;

    // The set L joins, or a new one.
    void place(int m)
    {
        const Member &L = ms_[m];
        candidates(L);
        for (int s : found_) {
            LODMergeWork++;
            if (within(sets[(size_t)s].centre, L.c, L.r) && sets[(size_t)s].takes(ms_, L)) {
                join(s, m);
                return;
            }
        }
        const int s = (int)sets.size();
        sets.emplace_back();
        sets.back().centre = L.c;
        sets.back().add(ms_, m);
        const int kind = kinds_.first(L);
        sets.back().kind = kind;
        std::set<int> &twins = kinds_.sets[(size_t)kind];
        twins.insert(s);
        if (*twins.begin() == s)
            list(s);
    }

  private:
    // The candidates whose centre may lie within L's reach, in order: from
    // the cells of its level, or (an infinite reach, or a level too few
    // LODs have to keep a grid for) every class's first set.
    void candidates(const Member &L)
    {
        found_.clear();
        if (L.r != L.r)
            return; // a reach that is not a number holds nothing
        // A finite reach from a centre out of range reaches no centre;
        // centres out of range are reached only by an infinite reach.
        if (!isinf(L.r) && !finite3(L.c))
            return;
        if (L.level != Scan) {
            cells_.near(L.c, L.r, L.level, found_);
            return;
        }
        LODMergeWork += (long long)sets.size();
        for (int s = 0; s < (int)sets.size(); s++)
            if (*kinds_.sets[(size_t)sets[(size_t)s].kind].begin() == s)
                found_.push_back(s);
    }

    // s takes the member: it leaves its twins for the class of what it
    // holds now; the cells list the first of each class.
    void join(int s, int m)
    {
        Set &set = sets[(size_t)s];
        const int was = set.kind;
        set.add(ms_, m);
        const int kind = kinds_.next(was, ms_[m]);
        set.kind = kind;
        std::set<int> &old = kinds_.sets[(size_t)was];
        const bool wasFirst = *old.begin() == s;
        old.erase(s);
        if (wasFirst && !old.empty())
            list(*old.begin());
        std::set<int> &twins = kinds_.sets[(size_t)kind];
        const int before = twins.empty() ? -1 : *twins.begin();
        twins.insert(s);
        const bool first = *twins.begin() == s;
        if (first && before >= 0)
            unlist(before);
        if (first != wasFirst)
            first ? list(s) : unlist(s);
    }

    void list(int s)
    {
        if (finite3(sets[(size_t)s].centre))
            cells_.put(sets[(size_t)s].centre, s);
    }

    void unlist(int s)
    {
        if (finite3(sets[(size_t)s].centre))
            cells_.take(sets[(size_t)s].centre, s);
    }

    const Member *ms_;
    Cells cells_;
    Kinds kinds_;
    std::vector<int> found_;
};

const char *nameOf(const ztNode *n)
{
    const char *s = n != NULL ? n->nb_getName() : NULL;
    return s != NULL ? s : "";
}

// The grid levels of the members' reaches: at most MaxLevels, each
// reach's level rounded up to one of them (a wider cell still holds every
// centre within reach). A level of few members keeps no grid: they look
// in the grid of the next wider level that has one, or, wider than all,
// scan the sets (at most Few of them a level).
std::vector<int> chooseLevels(Member *ms, int count)
{
    std::map<int, int> used; // level -> members
    for (int i = 0; i < count; i++)
        if (isfinite(ms[i].r))
            used[levelOf(ms[i].r)]++;
    int step = 1;
    std::map<int, int> levels = used;
    while ((int)levels.size() > MaxLevels) {
        step *= 2;
        levels.clear();
        for (const auto &u : used)
            levels[roundUp(u.first, step)] += u.second;
    }
    std::vector<int> grids;
    for (const auto &l : levels)
        if (l.second > Few)
            grids.push_back(l.first);
    for (int i = 0; i < count; i++) {
        ms[i].level = Scan;
        if (isfinite(ms[i].r)) {
            auto wider = std::lower_bound(grids.begin(), grids.end(),
                                          roundUp(levelOf(ms[i].r), step));
            if (wider != grids.end())
                ms[i].level = *wider;
        }
    }
    return grids;
}

// The set's members merged into a new LOD: ranges by near distance (the
// later member first on ties; one whose distance is not a number only
// when it comes first of those left), named after the first taken, at the
// set's centre; the members' children move to it in that order.
ztLOD *merge(Member *ms, const Set &set)
{
    auto before = [&](int a, int b) {
        return ms[a].nearD < ms[b].nearD || (ms[a].nearD == ms[b].nearD && a > b);
    };
    std::set<int> left(set.members.begin(), set.members.end());
    std::set<int, decltype(before)> byNear(before);
    for (int j : set.members)
        if (ms[j].nearD == ms[j].nearD)
            byNear.insert(j);
    ztLOD *merged = ztNewLOD();
    std::vector<unsigned char> all;
    for (int range = 0; !left.empty(); range++) {
        const int first = *left.begin();
        const int best = ms[first].nearD != ms[first].nearD ? first : *byNear.begin();
        left.erase(best);
        if (ms[best].nearD == ms[best].nearD)
            byNear.erase(best);
        Member &M = ms[best];
        merged->nb_setRange(range, M.nearD);
        merged->nb_setRange(range + 1, M.farD);
        if (range == 0) {
            merged->nb_setName(M.lod->nb_getName());
            merged->nb_setCenter(set.centre);
        }
        const int n = M.lod->nb_getNumChildren();
        for (int i = 0; i < n; i++)
            ztAddChild(merged, M.lod->nb_getChild(i));
        all.assign((size_t)n, 1);
        M.lod->zt_removeChildrenAt(all.data(), n);
    }
    return merged;
}

} // namespace

void combineLODs(ztGroup *group)
{
    const int n = group->nb_getNumChildren();
    Member *ms = static_cast<Member *>(ztCalloc((unsigned)n + 1, sizeof(Member), NULL));
    if (ms == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, " ztCalloc() error.");
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, " combineLODs() unable to process group %s.",
                 nameOf(group));
        return;
    }
    int count = 0;
    for (int i = 0; i < n; i++) {
        ztNode *c = group->nb_getChild(i);
        if (!ztIsOfType(c, ztLOD::getClassType()))
            continue;
        Member &L = ms[count++];
        L.lod = static_cast<ztLOD *>(c);
        L.child = i;
        L.nearD = L.lod->nb_getRange(0);
        L.farD = L.lod->nb_getRange(1);
        L.lod->nb_getCenter(L.c);
        ztBox box;
        L.r = 0.0f;
        if (ztuTravCalcBBox(L.lod, &box)) {
            const float dx = box.max.vec[0] - box.min.vec[0], dy = box.max.vec[1] - box.min.vec[1],
                        dz = box.max.vec[2] - box.min.vec[2];
            L.r = sqrtf(dx * dx + dy * dy + dz * dz) / 5.0f;
        }
    }
    if (count < 2) {
        ztFree(ms);
        return;
    }
    // Siblings that overlap every other and refuse each other are the
    // square of their number to sort: past a bound that follows the
    // siblings, the rest stay as they are.
    const long long bound = (long long)WorkPerSibling * count + (1LL << 20);
    const long long start = LODMergeWork;
    Grouping sets(ms, chooseLevels(ms, count));
    for (int i = 0; i < count; i++) {
        if (LODMergeWork - start > bound) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                     " combineLODs() group %s: %d sibling LODs of %d left as they are.",
                     nameOf(group), count - i, count);
            break;
        }
        sets.place(i);
    }

    // The merged LODs replace their members, which leave the group
    // together, and follow the group's other children in the order of
    // their sets.
    std::vector<ztLOD *> merged;
    std::vector<unsigned char> drop((size_t)n, 0);
    std::vector<ztLOD *> gone;
    for (const Set &set : sets.sets) {
        if (set.members.size() < 2)
            continue; // a LOD alone stays as it is, in its place
        merged.push_back(merge(ms, set));
        for (int m : set.members) {
            drop[(size_t)ms[m].child] = 1;
            gone.push_back(ms[m].lod);
        }
    }
    if (!gone.empty()) {
        if (group->zt_removeChildrenAt(drop.data(), n) < 0)
            for (ztLOD *lod : gone)
                ztRemoveChild(group, lod);
        for (ztLOD *lod : gone)
            ztDelete(lod);
        for (ztLOD *lod : merged)
            ztAddChild(group, lod);
    }
    ztFree(ms);
}
