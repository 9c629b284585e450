// The scene of the cull benchmarks: 10^3 transforms of 100 geometry sets
// each (10^5 leaves, in 8 geometry states), on a grid the default channel
// frustum holds whole from its view, and the root node that hands it to
// a channel's culler as the nodes' cull visits do: the bound of each
// transform's subtree tested against the frustum (wholly inside, so the
// sets below are not tested), the transform pushed, its sets added.
#ifndef ZT_BENCH_CULLSCENE_H
#define ZT_BENCH_CULLSCENE_H

#include <zt.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztNotify.h>

#include <vector>

namespace cullbench {

const int kTransforms = 1000;
const int kPerTransform = 100;
const int kLeaves = kTransforms * kPerTransform;
const int kStates = 8;

// Each transform's quads lie in [0, 1]^2 around its origin: turned about
// Z by t degrees and placed at (t mod 32, t / 32, 0).
inline ztMatrix transformOf(int t)
{
    ztMatrix m;
    m.makeEuler((float)t, 0, 0);
    m.setRow(3, ztVec3((float)(t % 32), (float)(t / 32), 0));
    return m;
}

// The view: the eye at (16, -60, 16) looking along +Y.
inline ztMatrix viewOf()
{
    ztMatrix v;
    v.makeTrans(16, -60, 16);
    return v;
}

struct Scene {
    std::vector<ztMatrix> matrices;
    std::vector<ztSphere> bounds;       // each transform's subtree, in the world
    std::vector<ztGeoSet *> sets;       // kPerTransform per transform, by state
    std::vector<ztGeoState *> states;   // opaque
    std::vector<ztGeoState *> clear;    // transparent
};

inline Scene &scene()
{
    static Scene *s = nullptr;
    if (s)
        return *s;
    ztNotifyLevel(ZT_NFY_FATAL);
    ztInit();
    ztConfig();
    s = new Scene;
    for (int i = 0; i < kStates; i++) {
        s->states.push_back(new ztGeoState);
        ztGeoState *c = new ztGeoState;
        c->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA);
        s->clear.push_back(c);
    }
    static float coords[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    static float color[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int t = 0; t < kTransforms; t++) {
        const ztMatrix m = transformOf(t);
        s->matrices.push_back(m);
        ztSphere b;
        b.center.set(0.5f, 0.5f, 0);
        b.center.xformPt(b.center, m);
        b.radius = 0.71f;
        s->bounds.push_back(b);
        for (int k = 0; k < kPerTransform; k++) {
            ztGeoSet *gs = new ztGeoSet;
            gs->setPrimType(ZTGS_QUADS);
            gs->setNumPrims(1);
            gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
            gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, color, NULL);
            gs->setGState(s->states[k * kStates / kPerTransform]);
            s->sets.push_back(gs);
        }
    }
    return *s;
}

class Root : public ztNode {
public:
    Root() : ztNode(_ztCurrentBuffer) {}
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }
    void nb_clean(uint64_t, float *) override {}
    int nb_cull(int, int, _ztCuller *culler) override
    {
        const Scene &s = scene();
        const ztChannel *chan = culler->getCullChan();
        ztGeoSet *const *set = s.sets.data();
        int inside = 0;
        for (int t = 0; t < kTransforms; t++, set += kPerTransform) {
            if (chan->zt_cull(&s.bounds[t], 0) == 0)
                continue;
            inside++;
            culler->pushXform(s.matrices[t], 1, 0, 0);
            for (int k = 0; k < kPerTransform; k++)
                culler->add(set[k]);
            culler->popXform();
        }
        visible = inside;
        return ZTTRAV_NEXT;
    }
    int visible = 0;
};

// A channel of pipe 0 viewing the scene, with its root and the display
// list its cull records into while culling.
struct Cull {
    ztChannel *chan;
    _ztCuller *culler;
    Root *root;
    ztDispList *sceneList;

    Cull()
    {
        scene();
        chan = ztNewChan(ztGetPipe(0));
        chan->nb_setViewMat(viewOf());
        culler = chan->zt_getCuller();
        root = new Root;
        sceneList = new ztDispList(ZTDL_FLAT, 2048);
    }
    // One cull as the cull stage runs it: the scene list open around the
    // walk, then every bin recorded into its own list.
    void operator()()
    {
        culler->setChans(chan, chan);
        culler->zt_setRoot(root);
        sceneList->reset();
        sceneList->open();
        culler->nb_cull();
        ztDispList::addCmd(ZTDL_END_OF_FRAME);
        ztDispList::close();
        culler->nb_draw(1);
    }
};

} // namespace cullbench

#endif
