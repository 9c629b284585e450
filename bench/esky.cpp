// Earth/sky costs.
//
// Fog texture: building the layered fog texture of 16 elevations (256 x
// 256 x 16 texels) from a ground fog, a cloud layer and a distant fog.
//
// Frame: whole frames of a small scene in a 320 x 240 pipe window with
// the channel cleared by a full sky/horizon/ground tent in a ground fog,
// and without an earth/sky (a plain clear), in alternating batches of the
// same run: "ratio" is the frame time with the earth/sky over the time
// without.
#include "benchgl.h"
#include "smallscene.h"

#include <ztFog.h>

#include <benchmark/benchmark.h>

namespace {

ztFog *fogOf(float opaque)
{
    ztFog *f = new ztFog();
    f->setRange(0, opaque);
    return f;
}

ztEarthSky *layeredSky()
{
    ztEarthSky *e = ztNewESky();
    e->nb_setAttr(ZTESKY_CLOUD_BOTTOM, 3000);
    e->nb_setAttr(ZTESKY_CLOUD_TOP, 5000);
    e->nb_setAttr(ZTESKY_LOWER_BLEND_BOTTOM, 2000);
    e->nb_setAttr(ZTESKY_UPPER_BLEND_TOP, 6000);
    e->nb_setFog(ZTESKY_GROUND_FOG, fogOf(400));
    e->nb_setFog(ZTESKY_DISTANT_FOG, fogOf(20000));
    e->nb_setFog(ZTESKY_CLOUD_FOG, fogOf(60));
    return e;
}

ztChannel *chan = NULL;

void setUp()
{
    if (chan)
        return;
    ztInit();
    ztConfig();
    chan = smallbench::windowChannel(320, 240);
    ztChanNearFar(chan, 1, 2000);
    ztChanScene(chan, smallbench::scene16());
    ztVec3 xyz(0, -8, 0.5f), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztPhase(ZTPHASE_FREE_RUN);
    for (int i = 0; i < 10; i++)
        ztFrame();
}

void BM_FogTexture16(benchmark::State &state)
{
    setUp();
    ztEarthSky *e = layeredSky();
    float elevations[16];
    for (int k = 0; k < 16; k++)
        elevations[k] = (float)k * 500;
    e->nb_setFogTextureElevations(16, elevations);
    for (auto _ : state)
        e->nb_makeFogTexture();
}
BENCHMARK(BM_FogTexture16)->Unit(benchmark::kMillisecond);

void BM_FrameWithAndWithoutEarthSky(benchmark::State &state)
{
    setUp();
    ztEarthSky *e = layeredSky();
    e->nb_setMode(ZTESKY_CLEAR_METHOD, ZTESKY_CLEAR_FULL_TENT);
    const int batch = 20;
    double with = 0, without = 0;
    long frames = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            ztChanESky(chan, pass == 0 ? e : NULL);
            ztFrame();
            const double t0 = benchNow();
            for (int i = 0; i < batch; i++)
                ztFrame();
            (pass == 0 ? with : without) += benchNow() - t0;
        }
        frames += batch;
    }
    state.counters["with_ms"] = with / (double)frames * 1e3;
    state.counters["without_ms"] = without / (double)frames * 1e3;
    state.counters["ratio"] = with / without;
}
BENCHMARK(BM_FrameWithAndWithoutEarthSky)->Iterations(25)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
