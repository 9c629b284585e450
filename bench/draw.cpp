// Triangles per second of the draw routines against plain OpenGL drawing
// the same triangles, in one window: compare, within one run,
//  - VertexArrayPath against PlainDrawArraysPacked (the same interleaved
//    array of byte colours and float coordinates; goal: within 1.1x);
//  - ImmediateTris, ImmediateTrisIndexed and ImmediateStrips against
//    PlainDrawArrays (float colours and coordinates);
//  - SetsDrawnStatsOff (many small sets through ztGeoSet::draw while no
//    statistics are open) against SetsDrawnNoCountingSite (the same draw
//    path spelled without the statistics test; goal: no measurable
//    difference), and SetsDrawnStatsOn (geometry statistics open with
//    their default modes) for what collecting costs; the same three for
//    the sets recorded into a display list (no OpenGL: the per-set work
//    alone);
//  - SetsDrawnFlat and SetsRecordedFlat (the same sets through the flat
//    ztDrawGSet, which checks its set's class first) against
//    SetsDrawnStatsOff and SetsRecordedStatsOff: what the check costs a
//    set drawn or recorded from C.
// The triangles are a pixel or less each, so that OpenGL's own work per
// vertex, not the filling of pixels, is what is measured.
#include "geoset/drawpaths.h"
#include "geoset/drawtables.h"

#include <qv.h>
#include <qvInit.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// 30,000 triangles make 90,000 vertices, more than an unsigned short can number, so the index list
// built below wraps at 60,000. The small sets take their vertices from the same arrays: 3000 sets
// of 6 vertices use the first 18,000.
const int kTris = 30000;
const int kSmallSets = 3000; // two triangles each
const int kStripLength = 32; // 30 triangles a strip

// Holds the window, the GL context, the vertex arrays and the sets that the benchmarks share. The
// constructor returns early when the display, visual or context cannot be had, which leaves ok
// false and the set pointers null; run and recordRun test ok before they touch a set.
struct Scene {
    Display *display = nullptr;
    GLXContext context = nullptr;
    bool ok = false;
    std::vector<float> coords, colors;   // three vertices per triangle
    std::vector<unsigned char> packed;   // colour bytes, then coordinates
    std::vector<unsigned short> index;
    std::vector<float> stripCoords, stripColors;
    std::vector<int> stripLengths;
    ztGeoSet *tris = nullptr, *trisIndexed = nullptr, *strips = nullptr, *va = nullptr;
    std::vector<ztGeoSet *> smallSets;
    ztGeoState *smallState = nullptr;
    ztStats *stats = nullptr;

    Scene()
    {
        qvInit();
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                         GLX_BLUE_SIZE, 8, None};
        XVisualInfo *vi = glXChooseVisual(display, DefaultScreen(display), attribs);
        if (!vi)
            return;
        Window root = RootWindow(display, DefaultScreen(display));
        XSetWindowAttributes swa = {};
        // X wants a colormap that matches the window's visual, and the visual chosen here need not
        // be the root window's.
        swa.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
        Window w = XCreateWindow(display, root, 0, 0, 128, 128, 0, vi->depth, InputOutput,
                                 vi->visual, CWColormap, &swa);
        context = glXCreateContext(display, vi, nullptr, True);
        // The visual description is needed up to the creation of the context and can be released
        // from here on.
        XFree(vi);
        XMapWindow(display, w);
        // Waits until the server has handled the requests so far, so the window exists there
        // before the context is bound to it.
        XSync(display, False);
        if (!context || !glXMakeCurrent(display, w, context))
            return;
        glViewport(0, 0, 128, 128);
        ztNewState(nullptr);

        // The fixed seed gives the same triangles on each run, so results of separate runs cover
        // the same work.
        std::mt19937 rng(3);
        // Centres within 0.95 and offsets within 0.01 keep each vertex inside 0.96, so nothing is
        // clipped. The viewport has 128 pixels for 2 units, hence an offset is at most 0.64 pixel
        // and a triangle spans at most 1.28 pixels.
        std::uniform_real_distribution<float> pos(-0.95f, 0.95f), jitter(-0.01f, 0.01f),
            col(0.0f, 1.0f);
        for (int t = 0; t < kTris; ++t) {
            const float x = pos(rng), y = pos(rng);
            for (int v = 0; v < 3; ++v) {
                const float c[4] = {col(rng), col(rng), col(rng), 1.0f};
                const float p[3] = {x + jitter(rng), y + jitter(rng), 0.0f};
                colors.insert(colors.end(), c, c + 4);
                coords.insert(coords.end(), p, p + 3);
                // Conversion to bytes cuts off the fraction: 0.5 becomes 127 and the alpha of 1
                // becomes 255.
                for (float f : c)
                    packed.push_back(static_cast<unsigned char>(f * 255));
                const auto *b = reinterpret_cast<const unsigned char *>(p);
                // With 4 colour bytes in front, the 12 bytes of coordinates complete a 16-byte
                // vertex; PlainDrawArraysPacked uses these numbers as its stride and offset.
                packed.insert(packed.end(), b, b + sizeof p);
                // The size is read before the push, so entry n holds n % 60000. As 60,000 is a
                // multiple of 3, triangles stay whole: triangle 20,000 names vertices 0, 1 and 2
                // again.
                index.push_back(static_cast<unsigned short>(index.size() % 60000));
            }
        }
        // A strip of 32 vertices yields 30 triangles, so 1000 strips give the same 30,000
        // triangles as the separate ones. All vertices of a strip lie around one centre, which
        // keeps its triangles as small as the others.
        for (int s = 0; s < kTris / (kStripLength - 2); ++s) {
            const float x = pos(rng), y = pos(rng);
            for (int v = 0; v < kStripLength; ++v) {
                const float c[4] = {col(rng), col(rng), col(rng), 1.0f};
                const float p[3] = {x + jitter(rng), y + jitter(rng), 0.0f};
                stripColors.insert(stripColors.end(), c, c + 4);
                stripCoords.insert(stripCoords.end(), p, p + 3);
            }
            stripLengths.push_back(kStripLength);
        }

        // The arrays are complete before the first set is given a pointer into them; a later
        // push_back could move the storage and leave such pointers dangling.
        tris = ztNewGSet(nullptr);
        tris->setPrimType(ZTGS_TRIS);
        tris->setNumPrims(kTris);
        tris->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), nullptr);
        tris->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data(), nullptr);

        // Indexed: the index lists name the first 60000 vertices again and
        // again.
        trisIndexed = ztNewGSet(nullptr);
        trisIndexed->setPrimType(ZTGS_TRIS);
        trisIndexed->setNumPrims(kTris);
        trisIndexed->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), index.data());
        trisIndexed->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data(), index.data());

        strips = ztNewGSet(nullptr);
        strips->setPrimType(ZTGS_TRISTRIPS);
        strips->setNumPrims(static_cast<int>(stripLengths.size()));
        strips->setPrimLengths(stripLengths.data());
        strips->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, stripCoords.data(), nullptr);
        strips->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, stripColors.data(), nullptr);

        va = ztNewGSet(nullptr);
        va->setPrimType(ZTGS_TRIS);
        va->setNumPrims(kTris);
        // The colour attribute is declared per vertex with no list of its own; the colour bytes
        // are in the packed array set next.
        va->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
        va->setAttr(ZTGS_PACKED, 1, packed.data(), nullptr);
        va->setDrawMode(ZTGS_DRAW_PACKED, 1);
        // Small sets of two triangles sharing one geometry state.
        smallState = ztNewGState(nullptr);
        for (int i = 0; i < kSmallSets; ++i) {
            ztGeoSet *g = ztNewGSet(nullptr);
            g->setPrimType(ZTGS_TRIS);
            g->setNumPrims(2);
            // Set i starts at vertex 6 * i: 18 floats of coordinates and 24 of colour per set. Set
            // 2, for instance, begins at vertex 12, coordinate float 36 and colour float 48.
            g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data() + 18 * i, nullptr);
            g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data() + 24 * i, nullptr);
            g->setGState(smallState);
            smallSets.push_back(g);
        }
        stats = ztNewStats(nullptr);
        stats->setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
        // Confirms that the sets are routed to the draw routines to be measured: index 248 for the
        // plain triangles, 216 for the indexed ones and the vertex array routine for va. With
        // another index the benchmarks would time a different path under the same name, so they
        // report an error instead.
        ok = tris->drawIndex == 3 * 64 + 32 + 24 && trisIndexed->drawIndex == 3 * 64 + 24 &&
             va->drawIndex == QV_DRAW_VA;
    }
};

Scene &scene()
{
    // Built on the first call. The benchmark functions reach it through run, recordRun or directly
    // before their timed loops, so set-up is not counted, and later calls return the same scene.
    static Scene s;
    return s;
}

// Calls the routine chosen by the set's drawIndex straight from the table, passing the attribute
// lists as byte pointers. No geometry state is applied here; a caller that needs one applies it
// first.
void draw(ztGeoSet *g)
{
    _ztGSetDrawFuncs[g->drawIndex](g, static_cast<char *>(g->coordList),
                                   static_cast<char *>(g->normalList),
                                   static_cast<char *>(g->colorList),
                                   static_cast<char *>(g->texCoordList));
}

// Times drawOnce once per iteration, where triangles is the number one call draws. The clear is
// inside the timing for each contender alike, so it adds the same cost to both sides of a
// comparison.
template <typename F>
void run(benchmark::State &state, int triangles, F drawOnce)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL window or unexpected draw index");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawOnce();
        // GL may queue commands and return at once; waiting here charges each iteration with the
        // drawing it asked for.
        glFinish();
    }
    // The library multiplies the value by the iterations and divides by the time: 30,000 triangles
    // at 3 ms an iteration show as 10 million per second.
    state.counters["tris/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

void PlainDrawArrays(benchmark::State &state)
{
    Scene &s = scene();
    run(state, kTris, [&] {
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, s.colors.data());
        glVertexPointer(3, GL_FLOAT, 0, s.coords.data());
        glDrawArrays(GL_TRIANGLES, 0, 3 * kTris);
        // The arrays are switched off again so that the toolkit's routines, run later in the same
        // context, do not inherit them.
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    });
}

void PlainDrawArraysPacked(benchmark::State &state)
{
    Scene &s = scene();
    run(state, kTris, [&] {
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, s.packed.data());
        glVertexPointer(3, GL_FLOAT, 16, s.packed.data() + 4);
        glDrawArrays(GL_TRIANGLES, 0, 3 * kTris);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    });
}

void VertexArrayPath(benchmark::State &state)
{
    run(state, kTris, [] { draw(scene().va); });
}

void ImmediateTris(benchmark::State &state)
{
    run(state, kTris, [] { draw(scene().tris); });
}

void ImmediateTrisIndexed(benchmark::State &state)
{
    run(state, kTris, [] { draw(scene().trisIndexed); });
}

void ImmediateStrips(benchmark::State &state)
{
    // Counts the triangles really built: the division drops a partial strip, should kTris stop
    // being a multiple of 30.
    const int tris = (kTris / (kStripLength - 2)) * (kStripLength - 2);
    run(state, tris, [] { draw(scene().strips); });
}

// ztGeoSet::draw's immediate path without the statistics test.
void drawWithoutCountingSite(ztGeoSet *g)
{
    // The state goes first because it must be in force when the triangles are issued. This
    // sequence has to follow ztGeoSet::draw; if the two drift apart, the comparison no longer
    // isolates the statistics test.
    if (ztGeoState *gs = g->qv_getGState())
        gs->qv_imApply();
    qv::gsVideoStep();
    draw(g);
}

void SetsDrawnNoCountingSite(benchmark::State &state)
{
    run(state, 2 * kSmallSets, [] {
        for (ztGeoSet *g : scene().smallSets)
            drawWithoutCountingSite(g);
    });
}

void SetsDrawnStatsOff(benchmark::State &state)
{
    run(state, 2 * kSmallSets, [] {
        for (ztGeoSet *g : scene().smallSets)
            g->draw();
    });
}

void SetsDrawnFlat(benchmark::State &state)
{
    run(state, 2 * kSmallSets, [] {
        for (ztGeoSet *g : scene().smallSets)
            ztDrawGSet(g);
    });
}

void SetsDrawnStatsOn(benchmark::State &state)
{
    Scene &s = scene();
    // Opened and closed outside the timed loop, so only the collecting is measured; the close
    // keeps statistics out of the benchmarks that follow.
    if (s.ok)
        s.stats->open(ZTSTATS_GEOMETRY);
    run(state, 2 * kSmallSets, [&s] {
        for (ztGeoSet *g : s.smallSets)
            g->draw();
    });
    ztStats::close(ZTSTATS_GEOMETRY);
}

// ztGeoSet::draw's recording path without the statistics test.
void recordWithoutCountingSite(ztGeoSet *g)
{
    // Needs an open list, which recordRun provides. A set with a state is handed over together
    // with it in one call; only a set without one is recorded as a bare draw token. The small sets
    // all share smallState, so they take the first branch.
    ztDispList *dl = ztCurDList;
    if (ztGeoState *gs = g->qv_getGState())
        gs->qv_dlApply(g, dl);
    else
        dl->qv_recordPointer(DL_DRAW_GSET, g);
}

template <typename F> void recordRun(benchmark::State &state, F recordOne)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL window or unexpected draw index");
        return;
    }
    // Created once and shared by the recording benchmarks, after the check that the scene is
    // usable.
    static ztDispList *dl = ztNewDList(ZTDL_FLAT, 1 << 16, nullptr);
    for (auto _ : state) {
        // Emptying the list each time keeps an iteration at 3000 sets; without it the recordings
        // would pile up. The list is not drawn, so there is no glFinish to wait for.
        dl->reset();
        dl->open();
        for (ztGeoSet *g : s.smallSets)
            recordOne(g);
        dl->close();
    }
    state.counters["sets/s"] = benchmark::Counter(static_cast<double>(kSmallSets),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void SetsRecordedNoCountingSite(benchmark::State &state)
{
    recordRun(state, recordWithoutCountingSite);
}

void SetsRecordedStatsOff(benchmark::State &state)
{
    // The same call as in SetsDrawnStatsOff, but with a list open it records the set instead of
    // drawing it.
    recordRun(state, [](ztGeoSet *g) { g->draw(); });
}

void SetsRecordedFlat(benchmark::State &state)
{
    recordRun(state, [](ztGeoSet *g) { ztDrawGSet(g); });
}

void SetsRecordedStatsOn(benchmark::State &state)
{
    Scene &s = scene();
    if (s.ok)
        s.stats->open(ZTSTATS_GEOMETRY);
    recordRun(state, [](ztGeoSet *g) { g->draw(); });
    ztStats::close(ZTSTATS_GEOMETRY);
}

// The differences sought are small, so these are repeated to show the spread between runs. The
// drawing benchmarks below go by real time, since processor time can miss what is spent waiting in
// glFinish.
BENCHMARK(SetsRecordedNoCountingSite)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(SetsRecordedStatsOff)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(SetsRecordedFlat)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(SetsRecordedStatsOn)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(SetsDrawnNoCountingSite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(SetsDrawnStatsOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(SetsDrawnFlat)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(SetsDrawnStatsOn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(PlainDrawArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImmediateTris)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImmediateTrisIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImmediateStrips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainDrawArraysPacked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VertexArrayPath)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
