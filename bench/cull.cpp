// The culler: 10^5 geometry sets under 10^3 transforms (cullscene.h)
// culled each frame into a channel's display lists (the scene list while
// culling, then every bin), against recording the same draws straight
// into a display list (push, multiply and model matrix, the sets, pop).
// The two are timed alternately in each iteration; "x_direct" is the
// culler's time over the direct recording. Also: display-list cells per
// leaf on both sides, and allocations per frame after warm-up (goal: 0).
//
// Cases: the opaque bin (the sets grouped by geometry state when each
// transform's level closes, drawn into the scene list), and the same sets
// in the transparent bin (a record each, sorted far to near over the
// whole frame and recorded into the bin's own list); each with the sets
// naming their geometry states by pointer, or by index into a table the
// channel holds.
#include <ztModes.h>
#include <ztState.h>

#include <benchmark/benchmark.h>


#include "alloccount.h"
#include "cullscene.h"
#include "sidebyside.h"

namespace {

using namespace cullbench;

// The cells of the tokens a list holds.
long cells(const ztDispList *dl)
{
    long n = 0;
    for (const ztDLChunk *c = dl->headChunk; c != NULL; c = c->next) {
        const DLElt *limit = c == dl->tailChunk ? dl->writePos : c->end;
        for (const DLElt *t = c->cells; t < limit && t->i != DL_SKIPWORDS;) {
            const int k = ztDispList::qv_tokenLength(t);
            n += k;
            t += k;
        }
        if (c == dl->tailChunk)
            break;
    }
    return n;
}

void CullAndRecord(benchmark::State &state)
{
    Scene &s = scene();
    const std::vector<ztGeoState *> &states = state.range(0) ? s.clear : s.states;
    const bool indexed = state.range(1) != 0;
    for (int i = 0; i < kLeaves; i++) {
        const int k = (i % kPerTransform) * kStates / kPerTransform;
        if (indexed)
            s.sets[i]->setGStateIndex(k);
        else
            s.sets[i]->setGState(states[k]);
    }
    Cull cull;
    // Indexed: the sets name their states in a table the channel holds,
    // current while both sides record, as the cull stage makes it.
    ztList *table = NULL;
    if (indexed) {
        table = ztNewList(sizeof(void *), kStates, NULL);
        for (ztGeoState *g : states)
            ztAdd(table, g);
        ztChanGStateTable(cull.chan, table);
    }
    ztGeoState::applyTable(table);
    ztDispList *direct = new ztDispList(ZTDL_FLAT, 2048);
    ztMatrix ident;
    ident.makeIdent();
    auto record = [&] {
        direct->reset();
        direct->open();
        ztGeoSet *const *set = s.sets.data();
        _ztGLNormalize(0);
        for (int t = 0; t < kTransforms; t++) {
            ztPushMatrix();
            ztMultMatrix(&s.matrices[t]);
            ztModelMat(&s.matrices[t]);
            for (int k = 0; k < kPerTransform; k++)
                (*set++)->draw();
            ztPopMatrix();
        }
        ztModelMat(&ident);
        ztDispList::addCmd(ZTDL_END_OF_FRAME);
        ztDispList::close();
    };
    // Warm-up: pools, tables and lists reach their size.
    for (int i = 0; i < 3; i++) {
        cull();
        record();
    }
    const long before = allocations;
    cull();
    record();
    const long frameAllocations = allocations - before;

    double spent[2]; // culler, direct
    alternate(state, cull, record, spent);
    long culled = cells(cull.sceneList);
    for (int p = 0; p < cull.chan->zt_getNumBinsDrawn(); p++)
        culled += cells(cull.chan->zt_getBinDList(cull.chan->zt_getBinDrawn(p)));
    const double n = (double)state.iterations() * kLeaves;
    state.counters["visible"] = cull.root->visible;
    state.counters["ns_leaf"] = spent[0] * 1e9 / n;
    state.counters["direct_ns_leaf"] = spent[1] * 1e9 / n;
    state.counters["x_direct"] = spent[0] / spent[1];
    state.counters["cells_leaf"] = (double)culled / kLeaves;
    state.counters["direct_cells_leaf"] = (double)cells(direct) / kLeaves;
    state.counters["allocs_frame"] = (double)frameAllocations;
    ztGeoState::applyTable(NULL);
    if (table) {
        ztChanGStateTable(cull.chan, NULL);
        ztDelete(table);
    }
}

BENCHMARK(CullAndRecord)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"transparent", "indexed"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
