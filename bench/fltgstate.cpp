// The OpenFlight loader's geostate search: 10^5 faces looked up in a
// palette holding 1 distinct state against one holding 1,000, timed in
// one run (goal: the 1,000-state search within 2x of the 1-state one).
#include "sidebyside.h"

#include "sharedstate.h"

#include <zt.h>
#include <ztArena.h>
#include <ztMaterial.h>

#include <vector>

namespace {

const int faces = 100000;

// A palette whose faces use `states` distinct materials, every geostate
// already made, and the faces to look up.
struct Palette {
    fltSharedPalette *palette;
    std::vector<vkPolyState> polys;
    explicit Palette(int states)
    {
        palette = fltNewSharedPalette(1, NULL, ztGetSharedArena());
        fltApplySharedPalette(palette);
        for (int i = 0; i < states; i++) {
            ztMaterial *m = ztNewMtl(ztGetSharedArena());
            ztMtlColor(m, ZTMTL_DIFFUSE, (float)i / states, 0.5f, 0.5f);
            vkAddSharedObj(SharedMtlList, m, FLT_KEY_MATERIAL, i);
        }
        polys.resize(faces);
        for (int i = 0; i < faces; i++) {
            vkInitPolyState(&polys[(size_t)i], 1.0);
            polys[(size_t)i].material = i % states;
        }
        for (const vkPolyState &p : polys)
            fltGetPaletteGStateIndex(palette, &p);
    }
};

void BM_GeoStateSearch(benchmark::State &state)
{
    static bool once = (ztInit(), ztConfig(), true);
    (void)once;
    static Palette one(1), thousand(1000);
    double spent[2];
    long long sum = 0;
    auto search = [&](Palette &p) {
        for (const vkPolyState &ps : p.polys)
            sum += fltGetPaletteGStateIndex(p.palette, &ps);
    };
    alternate(state, [&] { search(one); }, [&] { search(thousand); }, spent);
    benchmark::DoNotOptimize(sum);
    state.counters["geostates"] = (double)fltGetRenderMapGStates(thousand.palette, 0)->getNum();
    state.counters["thousand_over_one"] = spent[1] / spent[0];
}

} // namespace

BENCHMARK(BM_GeoStateSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
