// Lazy bounds in a tree of 111,111 nodes (ten children per group, five
// levels of groups above 100,000 leaves): one leaf given a new sphere and
// the clean that follows ("LeafChange"), against a clean after every leaf
// changed ("FullClean"). The leaf change marks and cleans only the groups
// on the leaf's path, so "x_full" (its time against the full clean's, in
// the same run) follows the depth, not the size. "allocs" counts heap
// allocations per change and clean after warm-up, which must be 0.
#include <zt.h>
#include <ztNotify.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "alloccount.h"

namespace {

struct Tree {
    ztGroup *root = NULL;
    std::vector<ztGroup *> leaves;
};

Tree &tree()
{
    static Tree t = [] {
        ztNotifyLevel(ZT_NFY_FATAL);
        ztInit();
        ztConfig();
        Tree made;
        made.root = ztNewGroup();
        std::vector<ztGroup *> level{made.root};
        for (int depth = 1; depth <= 5; depth++) {
            std::vector<ztGroup *> next;
            for (ztGroup *g : level)
                for (int k = 0; k < 10; k++) {
                    next.push_back(ztNewGroup());
                    g->nb_addChild(next.back());
                }
            level.swap(next);
        }
        made.leaves = level;
        for (size_t i = 0; i < made.leaves.size(); i++) {
            ztSphere s;
            s.center.set((float)(i % 317), (float)(i % 101), (float)(i % 7));
            s.radius = 1.0f;
            made.leaves[i]->nb_setBound(&s, ZTNODE_BOUND_STATIC);
        }
        made.root->nb_clean(0x7100, NULL);
        return made;
    }();
    return t;
}

// A new sphere for leaf i (a static bound: only the ancestors follow).
void move(ztGroup *leaf, int i)
{
    ztSphere s;
    s.center.set((float)(i % 97), (float)(i % 13), 0.5f);
    s.radius = 1.0f + (float)(i % 3);
    leaf->nb_setBound(&s, ZTNODE_BOUND_STATIC);
}

double fullNs = 0;

void FullClean(benchmark::State &state)
{
    Tree &t = tree();
    double ns = 0;
    int round = 0;
    for (auto _ : state) {
        round++;
        for (size_t i = 0; i < t.leaves.size(); i++)
            move(t.leaves[i], (int)i + round);
        auto start = std::chrono::steady_clock::now();
        t.root->nb_clean(0x7100, NULL);
        auto end = std::chrono::steady_clock::now();
        double d = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(d * 1e-9);
        ns += d;
    }
    fullNs = ns / (double)state.iterations();
    state.counters["nodes"] = 111111;
}

void LeafChange(benchmark::State &state)
{
    Tree &t = tree();
    int i = 0;
    move(t.leaves[0], 1);
    t.root->nb_clean(0x7100, NULL);
    double ns = 0;
    long allocated = 0;
    for (auto _ : state) {
        i = (i + 7919) % (int)t.leaves.size();
        long before = allocations;
        auto start = std::chrono::steady_clock::now();
        move(t.leaves[i], i);
        t.root->nb_clean(0x7100, NULL);
        auto end = std::chrono::steady_clock::now();
        allocated += allocations - before;
        double d = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(d * 1e-9);
        ns += d;
    }
    ns /= (double)state.iterations();
    if (fullNs > 0)
        state.counters["x_full"] = ns / fullNs;
    state.counters["allocs"] = (double)allocated / (double)state.iterations();
}

} // namespace

BENCHMARK(FullClean)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LeafChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
