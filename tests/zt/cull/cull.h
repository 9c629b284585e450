// What the culler tests share: the configured library with a channel, a
// node whose cull visit runs the test's own steps on the culler, small
// geometry, the tokens a display list holds, and stand-in billboards and
// light sources through the culler's hooks.
#ifndef ZT_TESTS_ZT_CULL_CULL_H
#define ZT_TESTS_ZT_CULL_CULL_H

#include <zt.h>
#include <ztCuller.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztSprite.h>

#include "cull/cull.h"
#include "cull/hooks.h"
#include "support/dlcells.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace culltest {

typedef std::vector<std::string> Names;

inline void configure()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

// Objects of the toolkit the tests make: each is referenced here and
// released when the process ends, whoever else held it meanwhile.
void keepObject(void *obj);
template <class T> T *made(T *obj)
{
    keepObject(obj);
    return obj;
}

// Objects whose hash keys land in buckets of their own in a table (or
// range) of n buckets: a first bucket no other key's first or second
// bucket is. Grouping by such keys is the order they were met in.
template <class T> std::vector<T *> separate(int count, int n = 1021)
{
    std::vector<T *> objs;
    std::vector<int> used;
    while ((int)objs.size() < count) {
        T *obj = made(new T);
        const uint32_t mixed = _ztHashTable::_hashKey(ztCullPtrKey(obj));
        const int first = (int)(mixed % (uint32_t)n);
        const int second = (int)((mixed * 16381u) % (uint32_t)n);
        bool clash = false;
        for (int b : used)
            clash = clash || b == first || b == second;
        if (clash)
            continue;
        used.push_back(first);
        used.push_back(second);
        objs.push_back(obj);
    }
    return objs;
}

// A node whose cull visit is the test's function.
class Visit : public ztNode {
public:
    explicit Visit(std::function<int(_ztCuller *)> f) : ztNode(_ztCurrentBuffer), visit(f) {}
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override
    {
        cullMode = mode;
        parent = parentResult;
        return visit(culler);
    }
    void nb_clean(uint64_t bits, float *) override { cleanBits = bits; }

    std::function<int(_ztCuller *)> visit;
    int cullMode = -1;
    int parent = -1;
    uint64_t cleanBits = 0;
};

// A new channel of pipe 0 whose culler culls and draws for it.
inline ztChannel *newChannel()
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->zt_getCuller()->setChans(chan, chan);
    return chan;
}

// Culls `visit` with the channel's culler into a new display list, which
// it answers (the culler's answer in *result).
inline ztDispList *cullInto(ztChannel *chan, std::function<int(_ztCuller *)> visit,
                            int *result = nullptr)
{
    _ztCuller *culler = chan->zt_getCuller();
    Visit *root = new Visit(visit);
    culler->zt_setRoot(root);
    ztDispList *dl = made(new ztDispList(ZTDL_FLAT, 256));
    dl->open();
    const int r = culler->nb_cull();
    ztDispList::close();
    if (result)
        *result = r;
    return dl;
}

// The token names of a list, with the names of the objects `names` knows
// after the tokens that hold them ("DRAW a"). A set's draw is "DRAW"
// whether its geometry state is recorded with it or was the last one;
// the geometry state saved before each set drawn is left out.
inline Names tokens(const ztDispList *dl,
                    const std::vector<std::pair<const void *, std::string>> &names = {})
{
    Names out;
    for (const std::vector<uint64_t> &t : zttest::dlCells(dl)) {
        std::string name = ztDispList::qv_getCmdString((int)t[0]);
        if (name == "SAVEGS")
            continue;
        if (name == "DRAW_GSET_GSTATE" || name == "DRAW_GSET")
            name = "DRAW";
        for (size_t k = 1; k < t.size(); k++)
            for (const auto &n : names)
                if ((const void *)(uintptr_t)t[k] == n.first)
                    name += " " + n.second;
        out.push_back(name);
    }
    return out;
}

// A quad in the plane z = `z` over [x0, x1] x [y0, y1], of one colour
// (with normals +Z), drawn with `gstate` (a new empty one when NULL).
ztGeoSet *quad(float x0, float y0, float x1, float y1, float z, const float rgba[4],
               ztGeoState *gstate = nullptr);

// The stand-in billboards: a list of geometry sets; the hooks record what
// the culler asks of them.
struct FakeBillboard {
    std::vector<ztGeoSet *> gsets;
    std::vector<ztVec3> positions;
    ztSprite *sprite;
};
void installBillboardHooks();
inline ztBillboard *asBillboard(FakeBillboard *b) { return reinterpret_cast<ztBillboard *>(b); }
// What the billboard hooks saw: "begin", "draw i", "into i".
extern std::vector<std::string> billboardCalls;

// What recorded draw callbacks saw: recordSeen, as a callback, appends
// the channel, node, data and index its traverser gives.
struct Seen {
    ztChannel *chan;
    ztNode *node;
    void *data;
    int index;
};
extern std::vector<Seen> seen;
int recordSeen(ztTraverser *trav, void *data);

// The oracle script's answers (cull_oracle.py `mode`) to the case lines,
// by case name.
std::map<std::string, std::vector<double>> oracle(const std::string &mode,
                                                  const std::vector<std::string> &lines);

} // namespace culltest

#endif
